/*
 * Answers geometric questions about walking: which triangle or border polygon holds a point, which
 * point of a triangle or segment is closest, and how to get from one point to another inside
 * borders. Triangle tests work on barycentric coordinates, and the grid narrows them to a few
 * candidates; it must be built from the same triangle list that its indices are later used with.
 * Routing first tries the straight walk and otherwise searches over the border corners, using the
 * straight-walk test as its visibility check. That test in turn relies on the even-odd point test.
 * The functions keep no state between calls; only the triangle and grid objects hold precomputed
 * data.
 */
#include "qjplayer/runtime/wayGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "baselib/log.h"

namespace
{

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// A quotient whose divisor is zero (a degenerate triangle edge) counts as 0.
float SafeDivide(float numerator, float denominator)
{
    return denominator == 0.0f ? 0.0f : numerator / denominator;
}

// Barycentric coordinates s and t of p; false for a triangle of area 0.
bool GetBarycentric(const TWalkTriangle& tri, const wxPoint& p, double& s, double& t)
{
    // The area is signed, so the quotients below come out the same for both corner orders.
    const double area = tri.GetArea();
    if (area == 0.0)
        return false;
    const TCdtPoint& p0 = tri.GetPoint(0);
    const TCdtPoint& p1 = tri.GetPoint(1);
    const TCdtPoint& p2 = tri.GetPoint(2);
    const double px = p.x;
    const double py = p.y;
    // s is the weight of corner 1 and t that of corner 2; corner 0 has the rest, 1 - s - t. With
    // corners (0,0), (10,0), (0,10) the area is 50, and the point (2,3) gives s = 20 / 100 = 0.2
    // and t = 30 / 100 = 0.3.
    s = (p0.y * p2.x - p0.x * p2.y + (p2.y - p0.y) * px + (p0.x - p2.x) * py) / (2.0 * area);
    t = (p0.x * p1.y - p0.y * p1.x + (p0.y - p1.y) * px + (p1.x - p0.x) * py) / (2.0 * area);
    return true;
}

bool IsInsideWithMargin(const TWalkTriangle& tri, const wxPoint& p, double margin)
{
    if (!tri.MayContain(p, margin > 0.0))
        return false;
    double s = 0.0;
    double t = 0.0;
    if (!GetBarycentric(tri, p, s, t))
        return false;
    // Comparisons include the limit, so with margin 0 a point exactly on an edge or corner counts
    // as inside.
    return s >= -margin && t >= -margin && 1.0 - s - t >= -margin;
}

// The closest point of segment ab to p with its projection parameter (0 for no length).
TCdtPoint ClosestOnSegment(const TCdtPoint& p, const TCdtPoint& a, const TCdtPoint& b, double& u)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    // Narrowed to float before the zero test, so a segment so short that its squared length rounds
    // to 0 in float is treated as a single point.
    const float lengthSquared = static_cast<float>(dx * dx + dy * dy);
    if (lengthSquared == 0.0f) {
        u = 0.0;
        return a;
    }
    // u stays unclamped even when an end point is returned, so callers can tell from a value
    // outside 0 to 1 that the projection missed the segment. For a = (0,0), b = (10,0) and p =
    // (4,3), u is 40 / 100 = 0.4 and the result (4,0).
    u = ((p.x - a.x) * dx + (p.y - a.y) * dy) / static_cast<double>(lengthSquared);
    if (u < 0.0)
        return a;
    if (u > 1.0)
        return b;
    return {a.x + u * dx, a.y + u * dy};
}

struct TRouteNode {
    int m_iX = 0;
    int m_iY = 0;
    // Index of the preceding node in the node array; -1 for the start and for nodes not reached
    // yet.
    int m_iPrevious = -1;
    // Length of the path from the start to this node, final once the node is settled.
    float m_length = 0.0f;
    int m_iOrigin = 0; // index before any exchange, for the visibility cache
};

} // namespace

// Even-odd test: each edge crossed by a horizontal ray from the point flips the answer. An empty
// polygon has no edges and so contains nothing.
bool IsPointInPolygonByRay(int x, int y, const TPolygon& polygon)
{
    bool inside = false;
    const size_t n = polygon.size();
    const wxPoint from(x, y);
    const wxPoint to(kPolygonSeparatorCoord, y);
    for (size_t i = 0; i < n; ++i) {
        const wxPoint& pi = polygon[i];
        // The last corner is joined to the first, so polygons need no repeated closing point.
        const wxPoint& pj = polygon[i + 1 < n ? i + 1 : 0];
        // One end must lie strictly below y in value and the other at or above it, so a corner on
        // the ray is not counted twice and horizontal edges are not counted. With y = 5, the edge
        // from (0,0) to (0,5) qualifies, but the next one from (0,5) to (0,10) does not. Edges
        // wholly to the right of x are skipped before the costlier intersection test.
        if (((pi.y < y && pj.y >= y) || (pj.y < y && pi.y >= y)) && (pi.x <= x || pj.x <= x) &&
            SegmentsIntersect(pi, pj, from, to))
            inside = !inside;
    }
    return inside;
}

// The answers are combined by even-odd as well, so a polygon inside another acts as a hole: a
// point in both is outside, a point in three nested ones is inside again.
bool IsPointInPolygonsByRay(int x, int y, const TPolygonList& polygons)
{
    bool inside = false;
    for (const TPolygon& polygon : polygons)
        if (IsPointInPolygonByRay(x, y, polygon))
            inside = !inside;
    return inside;
}

TWalkTriangle::TWalkTriangle(const TCdtTriangle& triangle) : m_corners(triangle.m_corners)
{
    const TCdtPoint& p0 = m_corners[0];
    const TCdtPoint& p1 = m_corners[1];
    const TCdtPoint& p2 = m_corners[2];
    const double doubled = p0.x * (p1.y - p2.y) + p1.x * (p2.y - p0.y) + p2.x * (p0.y - p1.y);
    // The doubled area loses its fraction, so a triangle whose doubled area is below 1 gets area
    // 0. The barycentric tests reject such a triangle for every point.
    m_area = std::trunc(doubled) * 0.5;

    // Boxes that let the scans skip far triangles. The near region (every barycentric
    // coordinate at least -0.2) is the triangle grown by 1.6 about its centroid; one unit
    // more keeps rounding on the safe side.
    const double cx = (p0.x + p1.x + p2.x) / 3.0;
    const double cy = (p0.y + p1.y + p2.y) / 3.0;
    m_box = {std::min({p0.x, p1.x, p2.x}), std::min({p0.y, p1.y, p2.y}), std::max({p0.x, p1.x, p2.x}),
             std::max({p0.y, p1.y, p2.y})};
    // The factor follows from the 0.2 margin: the centroid has coordinates of 1/3, and (1/3 + 0.2)
    // / (1/3) is 1.6. Corners at x = 0, 10 and 0 have their centroid at 3.33, so the near box runs
    // from -3 to 15. A larger margin in the near tests needs a larger factor here, or the box
    // would cut off points.
    m_nearBox = {cx + 1.6 * (m_box[0] - cx) - 1.0, cy + 1.6 * (m_box[1] - cy) - 1.0,
                 cx + 1.6 * (m_box[2] - cx) + 1.0, cy + 1.6 * (m_box[3] - cy) + 1.0};
}

bool IsPointInTriangle(const TWalkTriangle& triangle, const wxPoint& p)
{
    return IsInsideWithMargin(triangle, p, 0.0);
}

bool IsPointNearTriangle(const TWalkTriangle& triangle, const wxPoint& p)
{
    return IsInsideWithMargin(triangle, p, 0.2);
}

namespace
{

// The cell of a coordinate; monotonic in v, so a box's first and last cells bracket the cell of
// every point inside it.
int GridCell(double v, double start, double cellSize, int cells)
{
    const double cell = std::floor((v - start) / cellSize);
    // Clamping puts a coordinate exactly on the far bound, which would compute to the index cells,
    // into the last cell.
    return cell < 0.0 ? 0 : (cell >= cells ? cells - 1 : static_cast<int>(cell));
}

// Grids are at most this many cells a side, and hold at most this many entries per triangle
// before a coarser one is taken (long slivers reach across many cells).
constexpr int kMaxGridSide = 64;
constexpr size_t kMaxEntriesPerTriangle = 32;

} // namespace

void TTriangleGrid::Clear()
{
    // Zero columns mark the grid as empty; GetCandidates checks this first, so the old bounds may
    // stay.
    m_iColumns = 0;
    m_iRows = 0;
    m_cellStarts.clear();
    m_indices.clear();
}

void TTriangleGrid::Build(const std::vector<TWalkTriangle>& triangles)
{
    Clear();
    if (triangles.empty())
        return;
    // The bounds join the near boxes, not the tight ones, so that points just outside a triangle
    // still find it as a candidate.
    m_bounds = triangles.front().GetNearBox();
    for (const TWalkTriangle& triangle : triangles) {
        const std::array<double, 4>& box = triangle.GetNearBox();
        m_bounds = {std::min(m_bounds[0], box[0]), std::min(m_bounds[1], box[1]),
                    std::max(m_bounds[2], box[2]), std::max(m_bounds[3], box[3])};
    }
    const size_t limit = kMaxEntriesPerTriangle * triangles.size();
    // Starts with about one cell per triangle: 100 triangles give a side of 11. If that holds more
    // than 3200 entries, sides of 5, 2 and 1 are tried in turn.
    int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(triangles.size()))) + 1, 1,
                          kMaxGridSide);
    // A grid of one cell holds every triangle once, so the search ends.
    while (!Fill(triangles, side, side, side == 1 ? triangles.size() : limit))
        side /= 2;
}

// Stores the cell lists back to back in one array by a counting sort: count the entries per cell,
// sum the counts into start offsets, then place the indices. On false the offsets still hold raw
// counts, so the grid is usable only after a later call succeeds.
bool TTriangleGrid::Fill(const std::vector<TWalkTriangle>& triangles, int columns, int rows, size_t limit)
{
    m_iColumns = columns;
    m_iRows = rows;
    // The lower limit keeps GridCell from dividing by zero when the bounds have no extent.
    m_cellWidth = std::max((m_bounds[2] - m_bounds[0]) / columns, 1e-9);
    m_cellHeight = std::max((m_bounds[3] - m_bounds[1]) / rows, 1e-9);
    const size_t cells = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    m_cellStarts.assign(cells + 1, 0);
    // Both passes must visit the same cells, or the placing pass would write outside the ranges
    // the counting pass reserved; hence the shared lambda.
    auto forEachCell = [&](const TWalkTriangle& triangle, auto visit) {
        const std::array<double, 4>& box = triangle.GetNearBox();
        const int left = GridCell(box[0], m_bounds[0], m_cellWidth, columns);
        const int right = GridCell(box[2], m_bounds[0], m_cellWidth, columns);
        const int top = GridCell(box[1], m_bounds[1], m_cellHeight, rows);
        const int bottom = GridCell(box[3], m_bounds[1], m_cellHeight, rows);
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                visit(static_cast<size_t>(y) * static_cast<size_t>(columns) + static_cast<size_t>(x));
    };
    size_t total = 0;
    for (const TWalkTriangle& triangle : triangles)
        forEachCell(triangle, [&](size_t cell) {
            // Counted one slot further on, so that after summing, slot cell holds the start of its
            // list and slot cell + 1 the end. Counts of 2, 0 and 1 become the offsets 0, 2, 2, 3.
            ++m_cellStarts[cell + 1];
            ++total;
        });
    if (total > limit)
        return false;
    for (size_t cell = 0; cell < cells; ++cell)
        m_cellStarts[cell + 1] += m_cellStarts[cell];
    m_indices.assign(total, 0);
    // A copy of the offsets serves as write positions, which leaves m_cellStarts intact for
    // lookups.
    std::vector<uint32_t> next(m_cellStarts.begin(), m_cellStarts.end() - 1);
    // Triangles go in in their order, so each cell's list is ascending.
    for (size_t i = 0; i < triangles.size(); ++i)
        forEachCell(triangles[i], [&](size_t cell) { m_indices[next[cell]++] = static_cast<uint32_t>(i); });
    return true;
}

// Returns indices of triangles whose near box touches the cell of p, in ascending order. They are
// only candidates and still need an exact test. The span points into the grid and becomes invalid
// with the next Build or Clear.
std::span<const uint32_t> TTriangleGrid::GetCandidates(const wxPoint& p) const
{
    if (m_iColumns == 0 || p.x < m_bounds[0] || p.y < m_bounds[1] || p.x > m_bounds[2] || p.y > m_bounds[3])
        return {};
    const size_t cell =
        static_cast<size_t>(GridCell(p.y, m_bounds[1], m_cellHeight, m_iRows)) * static_cast<size_t>(m_iColumns) +
        static_cast<size_t>(GridCell(p.x, m_bounds[0], m_cellWidth, m_iColumns));
    return std::span<const uint32_t>(m_indices).subspan(m_cellStarts[cell], m_cellStarts[cell + 1] - m_cellStarts[cell]);
}

// Gives the inside and near answers from one barycentric calculation. Inside has to be tested
// first because such points also pass the near test; the 0.2 must match IsPointNearTriangle.
eTriangleReach ClassifyPointForTriangle(const TWalkTriangle& triangle, const wxPoint& p)
{
    double s = 0.0;
    double t = 0.0;
    if (!triangle.MayContain(p, true) || !GetBarycentric(triangle, p, s, t))
        return eTriangleFar;
    if (s >= 0.0 && t >= 0.0 && 1.0 - s - t >= 0.0)
        return eTriangleInside;
    if (s >= -0.2 && t >= -0.2 && 1.0 - s - t >= -0.2)
        return eTriangleNear;
    return eTriangleFar;
}

// Writes points of the triangle as p0 + s * e0 + t * e1 and minimises the squared distance to p.
// The signs of s, t and their sum tell which edge or corner region p lies in, and the minimum is
// then taken along the edge concerned. For corners (0,0), (10,0), (0,10) and p = (10,10), the last
// branch gives s = t = 0.5, the point (5,5).
TVec2f GetClosestPointOnTriangle(const TCdtPoint& p0, const TCdtPoint& p1, const TCdtPoint& p2,
                                 const wxPoint& p)
{
    const TVec2f e0{static_cast<float>(p1.x - p0.x), static_cast<float>(p1.y - p0.y)};
    const TVec2f e1{static_cast<float>(p2.x - p0.x), static_cast<float>(p2.y - p0.y)};
    const TVec2f d0{static_cast<float>(p0.x) - static_cast<float>(p.x),
                    static_cast<float>(p0.y) - static_cast<float>(p.y)};
    const float a = e0.x * e0.x + e0.y * e0.y;
    const float b = e0.x * e1.x + e0.y * e1.y;
    const float c = e1.x * e1.x + e1.y * e1.y;
    const float d = e0.x * d0.x + e0.y * d0.y;
    const float e = e1.x * d0.x + e1.y * d0.y;
    const float det = a * c - b * b;
    // s and t are still multiplied by det here, so they can be compared with 0 and det without
    // dividing; only the interior case needs the quotient.
    float s = b * e - c * d;
    float t = b * d - a * e;
    const float edgeDenominator = a - 2.0f * b + c;

    if (s + t < det) {
        if (s < 0.0f && t < 0.0f && d < 0.0f) {
            s = Clamp01(SafeDivide(-d, a));
            t = 0.0f;
        } else if (s < 0.0f) {
            s = 0.0f;
            t = Clamp01(SafeDivide(-e, c));
        } else if (t < 0.0f) {
            s = Clamp01(SafeDivide(-d, a));
            t = 0.0f;
        } else {
            s = SafeDivide(s, det);
            t = SafeDivide(t, det);
        }
    } else if (s < 0.0f) {
        // Beyond corner 2: the closest point lies on the edge between corners 1 and 2 if the
        // distance falls when leaving corner 2 along it, otherwise on the edge from corner 0 to
        // corner 2.
        if (c + e > b + d) {
            s = Clamp01(SafeDivide(c + e - b - d, edgeDenominator));
            t = 1.0f - s;
        } else {
            s = 0.0f;
            t = Clamp01(SafeDivide(-e, c));
        }
    } else if (t < 0.0f) {
        // The same choice beyond corner 1, between the edge to corner 2 and the edge to corner 0.
        if (a + d > b + e) {
            s = Clamp01(SafeDivide(c + e - b - d, edgeDenominator));
            t = 1.0f - s;
        } else {
            s = Clamp01(SafeDivide(-d, a));
            t = 0.0f;
        }
    } else {
        s = Clamp01(SafeDivide(c + e - b - d, edgeDenominator));
        t = 1.0f - s;
    }
    return {static_cast<float>(p0.x + static_cast<double>(s * e0.x) + static_cast<double>(t * e1.x)),
            static_cast<float>(p0.y + static_cast<double>(s * e0.y) + static_cast<double>(t * e1.y))};
}

double GetPointDistance(const TCdtPoint& a, const TCdtPoint& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

double GetPointSegmentDistance(const TCdtPoint& p, const TCdtPoint& a, const TCdtPoint& b)
{
    double u = 0.0;
    return GetPointDistance(p, ClosestOnSegment(p, a, b, u));
}

// Steps 3 units past the segment, on the side away from p. For p = (4,3) and the segment (0,0) to
// (10,0), the closest point is (4,0) and the result (4,-3). If the projection falls on or beyond
// an end, or p lies on the segment, there is no step and the closest point itself is returned.
wxPoint GetPointBesideSegment(const TCdtPoint& p, const TCdtPoint& a, const TCdtPoint& b)
{
    double u = 0.0;
    TCdtPoint closest = ClosestOnSegment(p, a, b, u);
    const double distance = GetPointDistance(p, closest);
    if (u > 0.0 && u < 1.0 && distance > 0.0) {
        closest.x += (closest.x - p.x) / distance * 3.0;
        closest.y += (closest.y - p.y) / distance * 3.0;
    }
    return {TruncateToInt(closest.x), TruncateToInt(closest.y)};
}

// Measures each border edge in a frame that starts at a and points along the walk: "along" is the
// distance in walking direction, "perp" the distance to the side. Crossing edges block the walk.
// One that crosses none lies on one side of the borders throughout, so a single point at its
// middle decides whether that side is walkable.
bool CanWalkStraight(double ax, double ay, double bx, double by, const TPolygonList& borders)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double length = std::sqrt(dx * dx + dy * dy);
    // A walk of no length has no direction: every edge then lies "on" its line and
    // none blocks, so only the midpoint test below decides.
    const double ux = length > 0.0 ? dx / length : 0.0;
    const double uy = length > 0.0 ? dy / length : 0.0;

    for (const TPolygon& polygon : borders) {
        const size_t n = polygon.size();
        for (size_t k = 1; k <= n; ++k) {
            const wxPoint& from = polygon[k - 1];
            const wxPoint& to = polygon[k % n];
            const double px = from.x - ax;
            const double py = from.y - ay;
            const double qx = to.x - ax;
            const double qy = to.y - ay;
            const bool pIsA = px == 0.0 && py == 0.0;
            const bool qIsA = qx == 0.0 && qy == 0.0;
            const bool pIsB = px == dx && py == dy;
            const bool qIsB = qx == dx && qy == dy;
            if ((pIsA && qIsB) || (qIsA && pIsB))
                return true; // the walk runs exactly along this edge
            const double alongP = py * uy + px * ux;
            const double perpP = py * ux - px * uy;
            const double alongQ = qy * uy + qx * ux;
            const double perpQ = qy * ux - qx * uy;
            // Strict signs: an edge that merely touches the line of the walk with one end does not
            // block, so a route may pass over border corners.
            if ((perpP < 0.0 && 0.0 < perpQ) || (perpQ < 0.0 && 0.0 < perpP)) {
                // Where the edge meets the line of the walk, by linear interpolation. For a walk
                // from (0,0) to (10,0), the edge (2,-2) to (6,2) gives (6 - 2) * 2 / 4 + 2 = 4,
                // which lies within the length 10 and blocks.
                const double c = (alongQ - alongP) * (0.0 - perpP) / (perpQ - perpP) + alongP;
                if (0.0 <= c && c <= length)
                    return false;
            }
            // An edge on the line of the walk blocks if it meets the walk and extends past one of
            // its ends. For a walk of length 10, an edge from 8 to 12 blocks, while one from 2 to
            // 5 does not.
            if (perpP == 0.0 && perpQ == 0.0) {
                const bool reachesStart = alongP >= 0.0 || alongQ >= 0.0;
                const bool reachesEnd = alongP <= length || alongQ <= length;
                const bool leaves = alongP < 0.0 || alongP > length || alongQ < 0.0 || alongQ > length;
                if (reachesStart && reachesEnd && leaves)
                    return false;
            }
        }
    }
    return IsPointInPolygonsByRay(TruncateToInt(ax + dx * 0.5), TruncateToInt(ay + dy * 0.5), borders);
}

// Shortest path in Dijkstra's manner over the start, all border corners and the goal. Points are
// appended to route, which is not cleared first; on false it is left as it was.
bool RouteAroundBorders(double ax, double ay, double bx, double by, const TPolygonList& borders,
                        std::vector<wxPoint>& route)
{
    if (!IsPointInPolygonsByRay(TruncateToInt(ax), TruncateToInt(ay), borders) ||
        !IsPointInPolygonsByRay(TruncateToInt(bx), TruncateToInt(by), borders))
        return false;
    if (CanWalkStraight(ax, ay, bx, by, borders)) {
        route.emplace_back(TruncateToInt(bx), TruncateToInt(by));
        return true;
    }

    size_t cornerCount = 0;
    for (const TPolygon& polygon : borders)
        cornerCount += polygon.size();
    // The visibility table below grows with the square of the node count, so the limit bounds
    // memory as well as time.
    if (cornerCount + 2 > static_cast<size_t>(kMaxRouteNodes)) {
        LogAt(eLogWarning, u"route around borders refused: %d border points, at most %d",
              static_cast<int>(cornerCount), kMaxRouteNodes - 2);
        return false;
    }

    std::vector<TRouteNode> nodes;
    nodes.reserve(cornerCount + 2);
    // The start has to be node 0: the walk back along the links ends at index 0.
    nodes.push_back({TruncateToInt(ax), TruncateToInt(ay), -1, 0.0f, 0});
    for (const TPolygon& polygon : borders)
        for (const wxPoint& p : polygon)
            nodes.push_back({p.x, p.y, -1, 0.0f, static_cast<int>(nodes.size())});
    nodes.push_back({TruncateToInt(bx), TruncateToInt(by), -1, 0.0f, static_cast<int>(nodes.size())});
    const size_t count = nodes.size();
    const int goalOrigin = static_cast<int>(count - 1);

    // Straight-walk answers never change during one search: each pair is tested once.
    std::vector<int8_t> visible(count * count, -1);
    auto canWalk = [&](const TRouteNode& from, const TRouteNode& to) {
        int8_t& known =
            visible[static_cast<size_t>(from.m_iOrigin) * count + static_cast<size_t>(to.m_iOrigin)];
        if (known < 0)
            known = CanWalkStraight(from.m_iX, from.m_iY, to.m_iX, to.m_iY, borders) ? 1 : 0;
        return known == 1;
    };

    constexpr double kNoPath = 9999999.0;
    // Nodes before this index are settled, with final lengths; the others are still open.
    size_t settled = 1;
    while (true) {
        double best = kNoPath;
        size_t bestFrom = 0;
        size_t bestTo = 0;
        for (size_t i = 0; i < settled; ++i) {
            for (size_t j = settled; j < count; ++j) {
                if (!canWalk(nodes[i], nodes[j]))
                    continue;
                const double d = GetDistance(nodes[i].m_iX, nodes[i].m_iY, nodes[j].m_iX, nodes[j].m_iY) +
                                 static_cast<double>(nodes[i].m_length);
                // On equal lengths the pair found first stays, so the result depends on the order
                // of the borders.
                if (d < best) {
                    best = d;
                    bestFrom = i;
                    bestTo = j;
                }
            }
        }
        // No open node can be reached from a settled one, so the goal is cut off.
        if (best == kNoPath)
            return false;
        nodes[bestTo].m_iPrevious = static_cast<int>(bestFrom);
        nodes[bestTo].m_length = static_cast<float>(best);
        // The swap only touches positions from settled on. Settled nodes therefore keep their
        // places, and the indices stored in m_iPrevious stay valid.
        std::swap(nodes[bestTo], nodes[settled]);
        ++settled;
        if (nodes[settled - 1].m_iOrigin == goalOrigin)
            break;
    }

    std::vector<wxPoint> corners;
    for (int at = nodes[settled - 1].m_iPrevious; at > 0; at = nodes[static_cast<size_t>(at)].m_iPrevious)
        corners.emplace_back(nodes[static_cast<size_t>(at)].m_iX, nodes[static_cast<size_t>(at)].m_iY);
    // The links lead from the goal towards the start, so the corners are inserted in reverse to
    // give walking order.
    route.insert(route.end(), corners.rbegin(), corners.rend());
    return true;
}

// Puts e0 + v * d into the circle equation and solves the quadratic for v. For (0,0) to (10,0) and
// a circle of radius 3 about (5,0), g is -50, dd 100 and disc 900, so v = 0.8 and w = 0.2: i1 is
// (8,0) and i2 is (2,0). A segment wholly within the circle returns false, since only its outline
// counts.
bool IntersectSegmentCircle(const TVec2f& e0, const TVec2f& e1, const TVec2f& centre, double radius,
                            TVec2f& i1, TVec2f& i2)
{
    const TVec2f d{e1.x - e0.x, e1.y - e0.y};
    const TVec2f o{e0.x - centre.x, e0.y - centre.y};
    const float g = d.x * o.x + d.y * o.y;
    const float dd = d.x * d.x + d.y * d.y;
    if (dd == 0.0f)
        return false;
    const float oLength = std::sqrt(o.x * o.x + o.y * o.y);
    const float oo = oLength * oLength;
    const double disc = static_cast<double>(g * g) - (static_cast<double>(oo) - radius * radius) * dd;
    if (disc < 0.0)
        return false;
    const double root = std::sqrt(disc);
    const double v = (root - g) / dd;
    const double w = (-g - root) / dd;
    // Both points are written before the range check, so after a false result they may lie off the
    // segment and must not be used.
    i1 = {static_cast<float>(e0.x + v * d.x), static_cast<float>(e0.y + v * d.y)};
    i2 = {static_cast<float>(e0.x + w * d.x), static_cast<float>(e0.y + w * d.y)};
    const bool vOn = v >= 0.0 && v <= 1.0;
    const bool wOn = w >= 0.0 && w <= 1.0;
    if (vOn && wOn)
        return true;
    if (vOn) {
        // With a single hit both outputs get the same point, so callers can read either one.
        i2 = i1;
        return true;
    }
    if (wOn) {
        i1 = i2;
        return true;
    }
    return false;
}

// Returns degrees between about -180 and 180: (1,0) gives 0, (0,1) about 90 and (0,-1) about -90.
double GetWalkAngle(float x, float y)
{
    const float radians = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
    return static_cast<double>(radians * 180.0f) / 3.14159265359;
}

// Smallest turn between two angles in degrees: 350 and 10 differ by 340, and 340 - 360 leaves 20.
// Only one full turn is taken off or added, so angles further apart are not reduced completely; 0
// and 720 give 360.
int GetAngleDifference(int a, int b)
{
    // Widened to 64 bits so that the subtraction and the shift by 360 cannot overflow.
    const int64_t diff = int64_t{a} - b;
    return static_cast<int>(std::min({std::llabs(diff), std::llabs(diff + 360), std::llabs(diff - 360)}));
}

double GetDistance(double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

float GetLength(const TVec2f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

TVec2f Normalize(const TVec2f& v)
{
    const float length = GetLength(v);
    // A vector without length has no direction; returning early avoids the division by zero.
    if (length == 0.0f)
        return {};
    return {v.x / length, v.y / length};
}
