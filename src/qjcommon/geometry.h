#pragma once
// Integer polygon geometry for hit tests and walking: the flat polygon-list
// format with its separator point, splitting and joining it, bounding
// rectangles, the crossing-list point-in-polygon rule, segment intersection
// and the direction angle of a vector. Pure functions without state; the ray
// rule for walkable ground lives with the way systems.

#include <vector>

#include "baselib/geometry.h"

/// One polygon: its edges join each point to the next and the last back to the first.
using TPolygon = std::vector<wxPoint>;
/// The split form of a polygon list; polygons inside others act as holes.
using TPolygonList = std::vector<TPolygon>;

/// Both coordinates of the point that ends a polygon in the flat form.
constexpr int kPolygonSeparatorCoord = -10000;

/// True for the separator point (-10000, -10000).
inline bool IsPolygonSeparator(const wxPoint& p)
{
    return p.x == kPolygonSeparatorCoord && p.y == kPolygonSeparatorCoord;
}

/// Replaces polygons by the polygons of the flat list; false when one has one or two points.
bool SplitPolygons(const std::vector<wxPoint>& flat, TPolygonList& polygons);
/// Replaces flat by the points of every non-empty polygon, separators between them.
void JoinPolygons(const TPolygonList& polygons, std::vector<wxPoint>& flat);
/// base plus the flat-form index of polygon k's first point.
int GetPolygonStartIndex(const TPolygonList& polygons, int k, int base);

/// Bounding rectangle of all points (width = max - min + 1); zero rectangle without points.
wxRect GetPolygonsBoundingRect(const TPolygonList& polygons);
/// Bounding rectangle of the points; asserts and gives the zero rectangle when empty.
wxRect GetPointsBoundingRect(const std::vector<wxPoint>& points);

/// Crossing-list rule in floats; points on a crossing are outside; fewer than 3 points: false.
bool IsPointInPolygon(const wxPoint& p, const std::vector<wxPoint>& polygon);
/// True when an odd number of the polygons (of at least 3 points) contain p.
bool IsPointInPolygons(const wxPoint& p, const TPolygonList& polygons);

/// Segment p1p2 against p3p4: each segment's ends lie on different sides of the
/// other's line; touching counts, collinear overlap and zero length do not.
bool SegmentsIntersect(const wxPoint& p1, const wxPoint& p2, const wxPoint& p3, const wxPoint& p4);
/// True when the segment meets an edge of the polygon (closing edge included).
bool SegmentIntersectsPolygon(const wxPoint& a, const wxPoint& b, const TPolygon& polygon);
/// True when the segment meets an edge of any polygon.
bool SegmentIntersectsPolygons(const wxPoint& a, const wxPoint& b, const TPolygonList& polygons);
/// Number of edges the segment meets; 0 for fewer than 3 points.
int CountSegmentIntersections(const wxPoint& a, const wxPoint& b, const TPolygon& polygon);

/// Whole degrees 0 to 359, counter-clockwise from +x as seen on screen (90 up, 270 down).
int GetVectorAngle(float dx, float dy);
/// +1, -1 or 0 by the sign of the cross product of ab and ac (+1 when negative).
int GetOrientation(const wxPoint& a, const wxPoint& b, const wxPoint& c);
/// p projected on the line through a and b, not clamped; a when a equals b.
wxPoint ProjectPointOnLine(const wxPoint& a, const wxPoint& b, const wxPoint& p);
/// p within the box spanned by a and b, edges included.
bool IsPointInSegmentBox(const wxPoint& a, const wxPoint& b, const wxPoint& p);
/// x1 * x2 + y1 * y2.
float DotProduct(float x1, float y1, float x2, float y2);

/// Index of the first rectangle containing p with all four edges inclusive, else -1.
int FindRectContaining(const wxPoint& p, const std::vector<wxRect>& rects);
/// Index of the first point whose handle square (q - offset, size) holds p, else -1.
int FindPointAt(const wxPoint& p, const std::vector<wxPoint>& points, int handleSize, int handleOffset);
/// FindPointAt over all polygons in order; false when no handle holds p.
bool FindPolygonPointAt(const wxPoint& p, const TPolygonList& polygons, int& polygon, int& index,
                        int handleSize, int handleOffset);
/// The point, or (-1, -1) with an assertion when out of range.
wxPoint GetPolygonPoint(const TPolygonList& polygons, int polygon, int index);
/// First edge passing within 1.5 units of p: insertion index (i + 1) and the point on it.
bool FindEdgeAt(const wxPoint& p, const TPolygon& polygon, int& insertIndex, wxPoint& edgePoint);
/// FindEdgeAt over all polygons in order, with the polygon number.
bool FindPolygonEdgeAt(const wxPoint& p, const TPolygonList& polygons, int& polygon, int& insertIndex,
                       wxPoint& edgePoint);
