/*
 * Converts polygon lists between one flat point list and separate polygons, and answers hit,
 * crossing and direction questions about them. Side and intersection tests use exact integer
 * arithmetic, while point-in-polygon, edge hits, angles and projection work in floats. The
 * functions for whole lists apply the single-polygon ones in order; searches stop at the first
 * hit, while containment counts all polygons so that nested ones act as holes. Searches write
 * their reference results only on a hit, so callers must check the return value first.
 */
#include "qjcommon/geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "baselib/log.h"

namespace
{

// Sign of p * q - r * s for differences of two ints: a difference takes 33 bits, so each
// product up to 66 and int64_t would overflow for points far apart across the int range.
int SignOfCross(int64_t p, int64_t q, int64_t r, int64_t s)
{
    const __int128 v = static_cast<__int128>(p) * q - static_cast<__int128>(r) * s;
    return (v > 0) - (v < 0);
}

// Sign of q relative to the directed line a->b.
int SideOf(const wxPoint& a, const wxPoint& b, const wxPoint& q)
{
    return SignOfCross(int64_t{q.x} - a.x, int64_t{b.y} - a.y, int64_t{q.y} - a.y, int64_t{b.x} - a.x);
}

// Starts inside out, with minimum above maximum, so the first point added sets all four limits.
// any keeps these start values from reaching a rectangle.
struct TBounds {
    int64_t minX = INT64_MAX;
    int64_t minY = INT64_MAX;
    int64_t maxX = INT64_MIN;
    int64_t maxY = INT64_MIN;
    bool any = false;

    void Add(const wxPoint& p)
    {
        minX = std::min<int64_t>(minX, p.x);
        minY = std::min<int64_t>(minY, p.y);
        maxX = std::max<int64_t>(maxX, p.x);
        maxY = std::max<int64_t>(maxY, p.y);
        any = true;
    }
    wxRect ToRect() const
    {
        if (!any)
            return {};
        // Both end points count, so x from 3 to 7 is 5 wide. The span is computed in 64 bits and
        // clamped, because points far apart can exceed an int.
        return {static_cast<int>(minX), static_cast<int>(minY), ClampToInt(maxX - minX + 1),
                ClampToInt(maxY - minY + 1)};
    }
};

// Both ends of the square are included: with q.x 100, offset 3 and size 6, x from 97 to 103 hits,
// seven positions.
bool IsInHandle(const wxPoint& p, const wxPoint& q, int handleSize, int handleOffset)
{
    const int64_t left = int64_t{q.x} - handleOffset;
    const int64_t top = int64_t{q.y} - handleOffset;
    return left <= p.x && p.x <= left + handleSize && top <= p.y && p.y <= top + handleSize;
}

} // namespace

// A polygon that is too short makes the result false but stays in the list, so callers still get
// all points. An empty flat list gives no polygons and true.
bool SplitPolygons(const std::vector<wxPoint>& flat, TPolygonList& polygons)
{
    polygons.clear();
    bool ok = true;
    bool open = false;
    auto closeCurrent = [&] {
        if (open && polygons.back().size() < 3)
            ok = false;
        open = false;
    };
    for (const wxPoint& p : flat) {
        if (IsPolygonSeparator(p)) {
            closeCurrent();
            continue;
        }
        // A polygon is created only at its first point, so leading, trailing or doubled separators
        // add no empty ones.
        if (!open) {
            polygons.emplace_back();
            open = true;
        }
        polygons.back().push_back(p);
    }
    // The last polygon usually has no separator after it and is checked here.
    closeCurrent();
    return ok;
}

void JoinPolygons(const TPolygonList& polygons, std::vector<wxPoint>& flat)
{
    flat.clear();
    for (const TPolygon& polygon : polygons) {
        if (polygon.empty())
            continue;
        // Written before every polygon but the first, so the flat list never ends in a separator
        // that was added here.
        if (!flat.empty())
            flat.emplace_back(kPolygonSeparatorCoord, kPolygonSeparatorCoord);
        flat.insert(flat.end(), polygon.begin(), polygon.end());
    }
}

int GetPolygonStartIndex(const TPolygonList& polygons, int k, int base)
{
    int64_t index = base;
    // A negative k counts as 0, and one past the end adds up all polygons.
    const size_t count = std::min(static_cast<size_t>(std::max(k, 0)), polygons.size());
    for (size_t i = 0; i < count; ++i)
        index += static_cast<int64_t>(polygons[i].size()) + 1;
    return ClampToInt(index);
}

wxRect GetPolygonsBoundingRect(const TPolygonList& polygons)
{
    TBounds bounds;
    for (const TPolygon& polygon : polygons)
        for (const wxPoint& p : polygon)
            bounds.Add(p);
    return bounds.ToRect();
}

wxRect GetPointsBoundingRect(const std::vector<wxPoint>& points)
{
    if (points.empty()) {
        Assert(false, "false", __FILE__, __LINE__);
        return {};
    }
    TBounds bounds;
    for (const wxPoint& p : points)
        bounds.Add(p);
    return bounds.ToRect();
}

// Collects where the outline crosses the horizontal line through p. For the square (0, 0) to (10,
// 10) and p = (5, 5), the two upright edges cross at x = 0 and x = 10: one left, one right, so p
// is inside.
bool IsPointInPolygon(const wxPoint& p, const std::vector<wxPoint>& polygon)
{
    const size_t n = polygon.size();
    if (n < 3)
        return false;
    const float px = static_cast<float>(p.x);
    const float py = static_cast<float>(p.y);
    // With the crossings sorted, p is inside when it lies strictly between crossings 2k and
    // 2k + 1: an odd number of them lie left of p, none at p, and at least one right of it.
    // Counting gives that answer without keeping or sorting the list.
    size_t left = 0;
    size_t at = 0;
    size_t right = 0;
    auto record = [&](float x, size_t times) {
        if (x < px)
            left += times;
        else if (x == px)
            at += times;
        else
            right += times;
    };
    for (size_t i = 0; i < n; ++i) {
        const size_t next = i + 1 < n ? i + 1 : 0;
        const wxPoint& a = polygon[i];
        const wxPoint& b = polygon[next];
        const wxPoint& c = polygon[next + 1 < n ? next + 1 : 0];
        const float ax = static_cast<float>(a.x);
        const float ay = static_cast<float>(a.y);
        const float bx = static_cast<float>(b.x);
        const float by = static_cast<float>(b.y);
        const float cy = static_cast<float>(c.y);
        if (by != ay) {
            const float t = (py - ay) / (by - ay);
            // The start of an edge is left out and its end included, so a vertex on the line is
            // counted by the edge that ends there and not again by the next.
            if (t > 0.0f && t <= 1.0f) {
                // A vertex where the outline only touches the line counts twice.
                const bool touches = t == 1.0f && ((ay > py && cy > py) || (ay < py && cy < py));
                record(ax + t * (bx - ax), touches ? 2 : 1);
            }
        } else if (ay == py) {
            // An edge lying on the line has no single crossing, and the division above would be by
            // zero. Its start point is recorded instead.
            record(ax, 1);
        }
    }
    return (left % 2) == 1 && at == 0 && right > 0;
}

bool IsPointInPolygons(const wxPoint& p, const TPolygonList& polygons)
{
    int count = 0;
    for (const TPolygon& polygon : polygons)
        if (polygon.size() >= 3 && IsPointInPolygon(p, polygon))
            ++count;
    // A point in an outer polygon and in a hole is in two, so it is outside; an island within the
    // hole makes three and is inside again.
    return (count % 2) == 1;
}

bool SegmentsIntersect(const wxPoint& p1, const wxPoint& p2, const wxPoint& p3, const wxPoint& p4)
{
    // Side 0 differs from both +1 and -1, which is why an end touching the other segment counts.
    // When all four points are collinear, every side is 0 and nothing differs.
    return SideOf(p1, p2, p3) != SideOf(p1, p2, p4) && SideOf(p3, p4, p1) != SideOf(p3, p4, p2);
}

bool SegmentIntersectsPolygon(const wxPoint& a, const wxPoint& b, const TPolygon& polygon)
{
    const size_t n = polygon.size();
    // The modulo adds the closing edge. An empty polygon never reaches it, so there is no division
    // by zero.
    for (size_t i = 0; i < n; ++i)
        if (SegmentsIntersect(a, b, polygon[i], polygon[(i + 1) % n]))
            return true;
    return false;
}

bool SegmentIntersectsPolygons(const wxPoint& a, const wxPoint& b, const TPolygonList& polygons)
{
    for (const TPolygon& polygon : polygons)
        if (SegmentIntersectsPolygon(a, b, polygon))
            return true;
    return false;
}

// A segment passing through a vertex, along neither of its edges, meets both and counts two.
int CountSegmentIntersections(const wxPoint& a, const wxPoint& b, const TPolygon& polygon)
{
    const size_t n = polygon.size();
    if (n < 3)
        return 0;
    int count = 0;
    for (size_t i = 0; i < n; ++i)
        if (SegmentsIntersect(a, b, polygon[i], polygon[(i + 1) % n]))
            ++count;
    return count;
}

int GetVectorAngle(float dx, float dy)
{
    // Avoids the division by zero. The zero vector also lands here and gives 270.
    if (dx == 0.0f)
        return dy < 0.0f ? 90 : 270;
    // The arctangent in single precision: with the factor below (180 / 3.141592654)
    // a double arctangent would give 44 for the diagonal instead of 45.
    const float quotient = -dy / dx;
    int degrees = TruncateToInt(static_cast<double>(std::atan(quotient)) * 57.29577950560105);
    // The arctangent covers only the right half, so left-pointing vectors are turned by 180: (-1,
    // -1) gives -45, then 135. Right and down gets 360 added: (1, 1) gives -45, then 315.
    if (dx < 0.0f)
        degrees += 180;
    else if (dy >= 0.0f)
        degrees += 360;
    // Folds 360 to 0, which is the case for (1, 0).
    return ((degrees % 360) + 360) % 360;
}

int GetOrientation(const wxPoint& a, const wxPoint& b, const wxPoint& c)
{
    // The opposite sign of SideOf for the same points: a = (0, 0), b = (1, 0), c = (0, 1) gives
    // +1.
    return -SignOfCross(int64_t{b.y} - a.y, int64_t{c.x} - a.x, int64_t{c.y} - a.y, int64_t{b.x} - a.x);
}

wxPoint ProjectPointOnLine(const wxPoint& a, const wxPoint& b, const wxPoint& p)
{
    const float dx = static_cast<float>(int64_t{b.x} - a.x);
    const float dy = static_cast<float>(int64_t{b.y} - a.y);
    const float numerator =
        static_cast<float>(int64_t{p.y} - a.y) * dy + static_cast<float>(int64_t{p.x} - a.x) * dx;
    const float denominator = dx * dx + dy * dy;
    if (denominator == 0.0f)
        return a; // no line through a single point
    // The position along the line, 0 at a and 1 at b. For a = (0, 0), b = (10, 0) and p = (15, 4)
    // it is 150 / 100 = 1.5, so the result (15, 0) lies beyond b. IsPointInSegmentBox can tell
    // such a point from one within the segment.
    const double c = static_cast<double>(numerator) / static_cast<double>(denominator);
    // The offset is truncated, not rounded, so the result leans towards a.
    return {ClampToInt(int64_t{a.x} + TruncateToInt(dx * c)),
            ClampToInt(int64_t{a.y} + TruncateToInt(dy * c))};
}

bool IsPointInSegmentBox(const wxPoint& a, const wxPoint& b, const wxPoint& p)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

float DotProduct(float x1, float y1, float x2, float y2)
{
    return x1 * x2 + y1 * y2;
}

int FindRectContaining(const wxPoint& p, const std::vector<wxRect>& rects)
{
    for (size_t i = 0; i < rects.size(); ++i) {
        const wxRect& r = rects[i];
        // The sums are widened so that a rectangle near the int limit cannot overflow. As far
        // edges are included, a point on an edge shared by two rectangles goes to the earlier one.
        if (r.x <= p.x && p.x <= int64_t{r.x} + r.width && r.y <= p.y && p.y <= int64_t{r.y} + r.height)
            return static_cast<int>(i);
    }
    return -1;
}

int FindPointAt(const wxPoint& p, const std::vector<wxPoint>& points, int handleSize, int handleOffset)
{
    for (size_t i = 0; i < points.size(); ++i)
        if (IsInHandle(p, points[i], handleSize, handleOffset))
            return static_cast<int>(i);
    return -1;
}

// index counts within the polygon found. Adding it to GetPolygonStartIndex for that polygon gives
// the position in the flat list.
bool FindPolygonPointAt(const wxPoint& p, const TPolygonList& polygons, int& polygon, int& index,
                        int handleSize, int handleOffset)
{
    for (size_t k = 0; k < polygons.size(); ++k) {
        const int found = FindPointAt(p, polygons[k], handleSize, handleOffset);
        if (found >= 0) {
            polygon = static_cast<int>(k);
            index = found;
            return true;
        }
    }
    return false;
}

wxPoint GetPolygonPoint(const TPolygonList& polygons, int polygon, int index)
{
    if (polygon < 0 || static_cast<size_t>(polygon) >= polygons.size() || index < 0 ||
        static_cast<size_t>(index) >= polygons[polygon].size()) {
        Assert(false, "false", __FILE__, __LINE__);
        return {-1, -1};
    }
    return polygons[polygon][index];
}

bool FindEdgeAt(const wxPoint& p, const TPolygon& polygon, int& insertIndex, wxPoint& edgePoint)
{
    const size_t n = polygon.size();
    const float px = static_cast<float>(p.x);
    const float py = static_cast<float>(p.y);
    for (size_t i = 0; i < n; ++i) {
        const wxPoint& a = polygon[i];
        const wxPoint& b = polygon[(i + 1) % n];
        const float ax = static_cast<float>(a.x);
        const float ay = static_cast<float>(a.y);
        const float dx = static_cast<float>(b.x) - ax;
        const float dy = static_cast<float>(b.y) - ay;
        if (dx == 0.0f && dy == 0.0f)
            continue; // a repeated point has no edge to hit
        float t = 0.0f;
        bool near = false;
        wxPoint onEdge;
        // Steps along the longer axis, so the divisor is never zero and the slope is at most 1.
        // The distance is measured along the other axis, not at right angles to the edge. For (0,
        // 0) to (10, 4) and p = (5, 3), t is 0.5 and y is 2, so p is 1 away and the point on the
        // edge is (5, 2).
        if (std::fabs(std::trunc(dx)) > std::fabs(std::trunc(dy))) {
            t = (px - ax) / dx;
            const float y = ay + t * dy;
            onEdge = {TruncateToInt(px), TruncateToInt(y)};
            // The fraction is dropped before comparing, so any difference below 2 passes.
            near = std::fabs(std::trunc(py - y)) < 1.5f;
        } else {
            t = (py - ay) / dy;
            const float x = ax + t * dx;
            onEdge = {TruncateToInt(x), TruncateToInt(py)};
            near = std::fabs(std::trunc(px - x)) < 1.5f;
        }
        // t = 1 is left to the next edge, which starts at that point. For the closing edge the
        // insertion index equals the number of points, which means appending.
        if (t >= 0.0f && t < 1.0f && near) {
            insertIndex = static_cast<int>(i) + 1;
            edgePoint = onEdge;
            return true;
        }
    }
    return false;
}

bool FindPolygonEdgeAt(const wxPoint& p, const TPolygonList& polygons, int& polygon, int& insertIndex,
                       wxPoint& edgePoint)
{
    for (size_t k = 0; k < polygons.size(); ++k) {
        if (FindEdgeAt(p, polygons[k], insertIndex, edgePoint)) {
            polygon = static_cast<int>(k);
            return true;
        }
    }
    return false;
}
