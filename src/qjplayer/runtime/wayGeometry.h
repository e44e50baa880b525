#pragma once
// The geometry the way systems walk on: the ray rule for walkable ground, the
// triangles of the walkable area with their inside, near and closest-point
// tests, the straight-walk test, the route around borders over their corners,
// and the segment-circle crossing of direct walking. Free functions; the way
// system itself holds the data.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/cdt.h"
#include "qjcommon/geometry.h"

/// A pair of 32-bit floats (positions and directions of the walking code).
struct TVec2f {
    float x = 0.0f;
    float y = 0.0f;
};

/// Ray rule: parity of the edges crossed on the way from (x, y) to (-10000, y).
bool IsPointInPolygonByRay(int x, int y, const TPolygon& polygon);
/// Ray rule over all edges of all polygons (holes cut out by parity).
bool IsPointInPolygonsByRay(int x, int y, const TPolygonList& polygons);

/// One triangle of the walkable area: three corners and its area, computed once.
class TWalkTriangle
{
  public:
    explicit TWalkTriangle(const TCdtTriangle& triangle);
    const TCdtPoint& GetPoint(int i) const { return m_corners[static_cast<size_t>(i)]; }
    /// trunc(doubled signed area) * 0.5; its sign follows the corner order.
    double GetArea() const { return m_area; }
    /// False when p is certainly not inside (or, with near, not within the margin).
    bool MayContain(const wxPoint& p, bool near) const
    {
        const std::array<double, 4>& box = near ? m_nearBox : m_box;
        return p.x >= box[0] && p.y >= box[1] && p.x <= box[2] && p.y <= box[3];
    }
    /// Left, top, right, bottom of the region within the near margin.
    const std::array<double, 4>& GetNearBox() const { return m_nearBox; }

  private:
    std::array<TCdtPoint, 3> m_corners;
    double m_area = 0.0;
    std::array<double, 4> m_box{};     // left, top, right, bottom of the corners
    std::array<double, 4> m_nearBox{}; // the same for the triangle grown by the near margin
};

/// The triangles' near boxes sorted into the cells of a coarse grid, so that a point's scan
/// visits only the triangles that may reach it: a scan over all of them grows with the border
/// while a point lies in few triangles' reach.
class TTriangleGrid
{
  public:
    /// Sorts the triangles in; an empty list gives a grid without cells.
    void Build(const std::vector<TWalkTriangle>& triangles);
    void Clear();
    /// Indices, ascending, of the triangles whose near box may hold p; a triangle left out is
    /// neither near p nor holds it.
    std::span<const uint32_t> GetCandidates(const wxPoint& p) const;

  private:
    bool Fill(const std::vector<TWalkTriangle>& triangles, int columns, int rows, size_t limit);

    std::array<double, 4> m_bounds{}; // the union of the near boxes
    double m_cellWidth = 1.0;
    double m_cellHeight = 1.0;
    int m_iColumns = 0;
    int m_iRows = 0;
    std::vector<uint32_t> m_cellStarts; // one more than cells: cell c is [starts[c], starts[c+1])
    std::vector<uint32_t> m_indices;
};

/// Barycentric test, edges inside; a triangle of area 0 contains nothing.
bool IsPointInTriangle(const TWalkTriangle& triangle, const wxPoint& p);
/// The same test with a margin of 0.2 in each barycentric coordinate.
bool IsPointNearTriangle(const TWalkTriangle& triangle, const wxPoint& p);
enum eTriangleReach { eTriangleFar, eTriangleNear, eTriangleInside };
/// Both tests at once: inside, near only, or neither.
eTriangleReach ClassifyPointForTriangle(const TWalkTriangle& triangle, const wxPoint& p);
/// The closest point of the triangle to p (region method, in floats).
TVec2f GetClosestPointOnTriangle(const TCdtPoint& p0, const TCdtPoint& p1, const TCdtPoint& p2,
                                 const wxPoint& p);
/// Euclidean distance of two triangulator points.
double GetPointDistance(const TCdtPoint& a, const TCdtPoint& b);
/// Distance from p to the segment ab (to a when the segment has no length).
double GetPointSegmentDistance(const TCdtPoint& p, const TCdtPoint& a, const TCdtPoint& b);
/// The closest point of segment ab to p, moved 3 units further from p when it lies
/// inside the segment; an end point itself otherwise.
wxPoint GetPointBesideSegment(const TCdtPoint& p, const TCdtPoint& a, const TCdtPoint& b);

/// True when the walk from a to b crosses no border edge and its midpoint is walkable.
bool CanWalkStraight(double ax, double ay, double bx, double by, const TPolygonList& borders);
/// Most nodes (start, border corners, destination) a route around borders considers.
constexpr int kMaxRouteNodes = 1000;
/// Appends to route the corners of the shortest chain of straight walks from a to b (neither
/// end included; b alone when the straight walk is allowed); false when an end is not
/// walkable, nothing connects them, or the borders have too many corners.
bool RouteAroundBorders(double ax, double ay, double bx, double by, const TPolygonList& borders,
                        std::vector<wxPoint>& route);
/// The points where segment e0e1 meets the circle (centre, radius); false when none lies on
/// the segment; with one point both outputs hold it. A segment of no length meets nothing.
bool IntersectSegmentCircle(const TVec2f& e0, const TVec2f& e1, const TVec2f& centre, double radius,
                            TVec2f& i1, TVec2f& i2);

/// The direction of (x, y) in degrees, -180 to 180, as direct walking measures it.
double GetWalkAngle(float x, float y);
/// The smallest difference of two whole-degree angles (0 to 180 for angles in range).
int GetAngleDifference(int a, int b);
/// Distance between (x1, y1) and (x2, y2).
double GetDistance(double x1, double y1, double x2, double y2);
/// Length of a float pair.
float GetLength(const TVec2f& v);
/// The pair scaled to length 1; (0, 0) stays (0, 0).
TVec2f Normalize(const TVec2f& v);
