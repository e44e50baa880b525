#include "qjplayer/runtime/waySystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <unordered_set>

#include "baselib/log.h"
#include "qjplayer/runtime/waySystemRows.h"

namespace
{

std::vector<TCdtPoint> ToCdtOutline(const TPolygon& polygon)
{
    std::vector<TCdtPoint> outline;
    outline.reserve(polygon.size());
    for (const wxPoint& p : polygon)
        outline.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    return outline;
}

int64_t SquaredDistance(const wxPoint& a, const wxPoint& b)
{
    const int64_t dx = int64_t{a.x} - b.x;
    const int64_t dy = int64_t{a.y} - b.y;
    // Points at the ends of the int range lie 2^32 apart: the squares and their sum saturate.
    int64_t xx = 0;
    int64_t yy = 0;
    int64_t sum = 0;
    if (__builtin_mul_overflow(dx, dx, &xx) || __builtin_mul_overflow(dy, dy, &yy) ||
        __builtin_add_overflow(xx, yy, &sum))
        return INT64_MAX;
    return sum;
}

int64_t ManhattanDistance(const wxPoint& a, const wxPoint& b)
{
    return std::llabs(int64_t{a.x} - b.x) + std::llabs(int64_t{a.y} - b.y);
}

TVec2f ToVec(const wxPoint& p)
{
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// True when the walking position stands on p: its truncation is p, or it is p as near as a float
// comes (beyond 2^24 an odd coordinate has no float of its own, and the step stops on the nearest).
bool IsAt(float x, float y, const wxPoint& p)
{
    return (TruncateToInt(x) == p.x && TruncateToInt(y) == p.y) ||
           (x == static_cast<float>(p.x) && y == static_cast<float>(p.y));
}

struct TCandidate {
    TVec2f m_point;
    int m_iDeviation = 0;
};

} // namespace

// Working storage of the way-point search, kept between requests so that a request
// allocates nothing once the buffers have grown to the graph's size.
struct TWaySystem::TSearch {
    std::vector<int> m_indexOf; // by handle; -1 when not reached
    std::vector<TWayPointHandle> m_nodes;
    std::vector<wxPoint> m_positions;
    std::vector<size_t> m_legStart; // legs of node i: [m_legStart[i], m_legStart[i + 1])
    std::vector<size_t> m_legTo;
    std::vector<size_t> m_legFrom;
    std::vector<long long> m_legLength; // -1 until first needed
    std::vector<size_t> m_backStart;    // legs reversed, grouped by their end
    std::vector<size_t> m_backFrom;
    std::vector<size_t> m_backLeg; // the forward leg, for its length
    std::vector<long long> m_toGoal;
    std::vector<std::pair<long long, size_t>> m_heap;
    std::vector<char> m_onPath;
    std::vector<size_t> m_order; // the frames' legs in the order they are tried
    std::vector<TWayPointHandle> m_relations;

    struct TFrame {
        size_t m_node;
        long long m_inLength;
        size_t m_orderBegin;
        size_t m_next;
    };
    std::vector<TFrame> m_frames;

    /// The node index of a handle, adding the node when it is new; -1 for a handle out of range.
    int IndexOf(TWayPointHandle point, const TWaySystemSource& source)
    {
        if (point < 0 || point >= kMaxHandle) {
            QJ_ASSERT(point >= 0 && point < kMaxHandle);
            return -1;
        }
        if (static_cast<size_t>(point) >= m_indexOf.size())
            m_indexOf.resize(static_cast<size_t>(point) + 1, -1);
        int& index = m_indexOf[static_cast<size_t>(point)];
        if (index == -1) {
            index = static_cast<int>(m_nodes.size());
            m_nodes.push_back(point);
            m_positions.push_back(source.GetPosition(point));
        }
        return index;
    }

    void Clear()
    {
        for (TWayPointHandle point : m_nodes)
            m_indexOf[static_cast<size_t>(point)] = -1;
        m_nodes.clear();
        m_positions.clear();
        m_legStart.clear();
        m_legTo.clear();
        m_legFrom.clear();
        m_legLength.clear();
    }

    static constexpr TWayPointHandle kMaxHandle = 1 << 24;
};

TWaySystem::TWaySystem() = default;
TWaySystem::~TWaySystem() = default;
TWaySystem::TWaySystem(TWaySystem&&) noexcept = default;
TWaySystem& TWaySystem::operator=(TWaySystem&&) noexcept = default;

bool TWaySystem::Triangulate(std::unique_ptr<TWaySystemSource> source)
{
    m_pSource = std::move(source);
    m_route.clear();
    m_iRouteIndex = -1;
    m_wayPoints.clear();
    // An empty border leaves no ground from the previous way system behind.
    m_triangles.clear();
    m_triangleGrid.Clear();
    if (!m_pSource) {
        QJ_ASSERT(m_pSource);
        m_borders.clear();
        return false;
    }
    m_wayPoints = m_pSource->GetWayPoints();
    const std::vector<wxPoint> raw = m_pSource->GetBorder();
    SplitPolygons(raw, m_borders); // polygons of one or two points stay; the triangulator skips them
    if (!m_borders.empty())
        TriangulateBorders();
    return raw.size() >= 3;
}

bool TWaySystem::Triangulate(const TZorObjRef& waySystem)
{
    return Triangulate(std::make_unique<TWaySystemRows>(waySystem));
}

void TWaySystem::TriangulateBorders()
{
    const size_t count = m_borders.size();
    std::vector<bool> isHole(count, false);
    std::vector<std::vector<size_t>> holes(count);
    for (size_t i = 0; i < count; ++i) {
        for (size_t j = 0; j < count; ++j) {
            if (i == j || m_borders[j].empty())
                continue;
            const wxPoint& first = m_borders[j].front();
            if (IsPointInPolygonByRay(first.x, first.y, m_borders[i])) {
                isHole[j] = true;
                holes[i].push_back(j);
            }
        }
    }

    for (size_t i = 0; i < count; ++i) {
        if (isHole[i] || m_borders[i].size() < 3)
            continue;
        CDT cdt(ToCdtOutline(m_borders[i]));
        try {
            for (size_t j : holes[i])
                cdt.AddHole(ToCdtOutline(m_borders[j]));
            cdt.Triangulate();
            std::vector<TWalkTriangle> made;
            for (const TCdtTriangle& triangle : cdt.GetTriangles())
                made.emplace_back(triangle);
            m_triangles.insert(m_triangles.end(), made.begin(), made.end());
        } catch (const std::exception& error) {
            LogAt(eLogError, u"waysystem %d %s on scene %s is not regular and cannot be triangulated: %s",
                  m_pSource->GetObjectNumber(), m_pSource->GetName(), m_pSource->GetSceneName(),
                  FromUTF8(error.what()));
        }
    }
    m_triangleGrid.Build(m_triangles);
}

void TWaySystem::BuildScaling()
{
    std::vector<TScalePoint> points;
    if (m_pSource) {
        points.reserve(m_wayPoints.size());
        for (TWayPointHandle point : m_wayPoints)
            points.push_back({m_pSource->GetPosition(point), m_pSource->GetSize(point)});
    }
    m_scaling.Build(points);
}

float TWaySystem::GetScaleAt(const wxPoint& point) const
{
    return m_scaling.GetScale(point);
}

wxPoint TWaySystem::GetNearestWalkablePoint(const wxPoint& point) const
{
    // One pass: a triangle containing the point wins; otherwise the first one it is near.
    const TWalkTriangle* firstNear = nullptr;
    for (const uint32_t index : m_triangleGrid.GetCandidates(point)) {
        const TWalkTriangle& triangle = m_triangles[index];
        const eTriangleReach reach = ClassifyPointForTriangle(triangle, point);
        if (reach == eTriangleInside)
            return point;
        if (reach == eTriangleNear && !firstNear)
            firstNear = &triangle;
    }
    if (!firstNear)
        return point;
    const TVec2f closest = GetClosestPointOnTriangle(firstNear->GetPoint(0), firstNear->GetPoint(1),
                                                     firstNear->GetPoint(2), point);
    return {TruncateToInt(closest.x), TruncateToInt(closest.y)};
}

TWayPointHandle TWaySystem::FindNearestWayPoint(const wxPoint& point) const
{
    TWayPointHandle nearest = kNoWayPoint;
    int64_t best = 0;
    for (TWayPointHandle candidate : m_wayPoints) {
        const int64_t distance = SquaredDistance(GetWayPointPosition(candidate), point);
        if (nearest == kNoWayPoint || distance < best) {
            nearest = candidate;
            best = distance;
        }
    }
    return nearest;
}

wxPoint TWaySystem::GetWayPointPosition(TWayPointHandle point) const
{
    return m_pSource ? m_pSource->GetPosition(point) : wxPoint();
}

bool TWaySystem::CrossesBorder(const wxPoint& a, const wxPoint& b) const
{
    return SegmentIntersectsPolygons(a, b, m_borders);
}

bool TWaySystem::IsConnected(TWayPointHandle a, TWayPointHandle b) const
{
    if (!m_pSource || a == kNoWayPoint || b == kNoWayPoint)
        return false;
    if (a == b)
        return true;
    std::vector<TWayPointHandle> queue;
    m_pSource->GetRelations(a, queue);
    std::unordered_set<TWayPointHandle> queued(queue.begin(), queue.end());
    std::vector<TWayPointHandle> relations;
    for (size_t k = 0; k < queue.size(); ++k) {
        const TWayPointHandle point = queue[k];
        if (point == b)
            return true;
        m_pSource->GetRelations(point, relations);
        for (TWayPointHandle related : relations)
            if (queued.insert(related).second)
                queue.push_back(related);
    }
    return false;
}

void TWaySystem::ResetRequest()
{
    m_bestLength = -1;
    m_route.clear();
    m_iRouteIndex = -1;
    m_bDirectionReported = false;
    m_bFinalLeg = false;
    m_searchVisits = 0;
}

std::vector<TWayPointHandle> TWaySystem::FindVisibleWayPoints(const wxPoint& start,
                                                              TWayPointHandle& nearest) const
{
    std::vector<TWayPointHandle> visible;
    nearest = kNoWayPoint;
    int64_t best = 0;
    for (TWayPointHandle point : m_wayPoints) {
        const wxPoint position = GetWayPointPosition(point);
        if (SegmentIntersectsPolygons(start, position, m_borders))
            continue;
        visible.push_back(point);
        const int64_t distance = SquaredDistance(start, position);
        if (nearest == kNoWayPoint || distance < best) {
            nearest = point;
            best = distance;
        }
    }
    return visible;
}

bool TWaySystem::RequestPath(TWayPointHandle goal, const wxPoint& start, const wxPoint& destination)
{
    ResetRequest();
    m_goal = goal;

    TWayPointHandle startPoint = kNoWayPoint;
    const std::vector<TWayPointHandle> visible = FindVisibleWayPoints(start, startPoint);
    if (visible.empty()) {
        if (CanWalkStraight(start.x, start.y, destination.x, destination.y, m_borders)) {
            m_route.push_back(destination);
        } else if (!RouteAroundBorders(start.x, start.y, destination.x, destination.y, m_borders, m_route)) {
            m_route.clear();
            return false;
        }
        m_iRouteIndex = 0;
        m_destination = destination;
        m_bRouteEndsAtLastPoint = false;
        m_bFinalLeg = false;
        return true;
    }

    // The search itself finds out whether the goal is reachable over the relations.
    SearchRoute(startPoint);

    if (!m_route.empty()) {
        // Start at the farthest route point that the start sees directly.
        if (visible.size() >= 2 && m_route.size() >= 2) {
            size_t farthest = 0;
            for (TWayPointHandle point : visible) {
                const wxPoint position = GetWayPointPosition(point);
                for (size_t j = 1; j < m_route.size(); ++j) {
                    if (m_route[j] == position) {
                        farthest = std::max(farthest, j);
                        break;
                    }
                }
            }
            if (farthest >= 1)
                m_route.erase(m_route.begin(), m_route.begin() + static_cast<std::ptrdiff_t>(farthest));
        }
        if (m_route.front() == start)
            m_route.erase(m_route.begin());
    }
    m_iRouteIndex = 0;

    if (destination.x == -1 || destination.y == -1) {
        m_bRouteEndsAtLastPoint = true;
        return !m_route.empty();
    }
    if (m_route.empty()) {
        m_bRouteEndsAtLastPoint = false;
        return false;
    }
    m_bRouteEndsAtLastPoint = true;
    for (size_t r = 0; r < m_route.size(); ++r) {
        if (!SegmentIntersectsPolygons(m_route[r], destination, m_borders)) {
            m_bRouteEndsAtLastPoint = false;
            m_destination = destination;
            m_route.resize(r + 1);
            return true;
        }
    }
    return true; // no route point sees the destination: the walk ends on the goal
}

// The route is the one a depth-first search over every simple path keeps when it tries the
// relations nearest to the goal first and cuts every path no shorter than the best so far:
// of the shortest paths (each leg's length truncated), the first in that order. Such a search
// takes exponential time; here the distances to the goal are computed first, so that the
// same depth-first order follows only legs that stay on a shortest path.
bool TWaySystem::SearchRoute(TWayPointHandle start)
{
    if (!m_pSearch)
        m_pSearch = std::make_unique<TSearch>();
    TSearch& search = *m_pSearch;
    search.Clear();

    // Everything reachable from the start, with the legs in link order.
    if (search.IndexOf(start, *m_pSource) < 0)
        return false;
    for (size_t i = 0; i < search.m_nodes.size(); ++i) {
        search.m_legStart.push_back(search.m_legTo.size());
        if (search.m_nodes[i] == m_goal)
            continue; // no path goes on from the goal
        m_pSource->GetRelations(search.m_nodes[i], search.m_relations);
        for (TWayPointHandle related : search.m_relations) {
            const int to = search.IndexOf(related, *m_pSource);
            if (to < 0)
                continue;
            search.m_legTo.push_back(static_cast<size_t>(to));
            search.m_legFrom.push_back(i);
            search.m_legLength.push_back(-1);
        }
    }
    // Leg lengths, truncated, computed for the legs the search looks at.
    auto legLength = [&search](size_t leg) {
        long long& length = search.m_legLength[leg];
        if (length < 0)
            length = static_cast<long long>(std::sqrt(static_cast<double>(SquaredDistance(
                search.m_positions[search.m_legFrom[leg]], search.m_positions[search.m_legTo[leg]]))));
        return length;
    };
    const size_t count = search.m_nodes.size();
    search.m_legStart.push_back(search.m_legTo.size());
    if (m_goal < 0 || static_cast<size_t>(m_goal) >= search.m_indexOf.size() ||
        search.m_indexOf[static_cast<size_t>(m_goal)] < 0)
        return false;
    const size_t goal = static_cast<size_t>(search.m_indexOf[static_cast<size_t>(m_goal)]);

    // The legs reversed, grouped by the node they end at.
    search.m_backStart.assign(count + 1, 0);
    for (size_t to : search.m_legTo)
        ++search.m_backStart[to + 1];
    for (size_t i = 0; i < count; ++i)
        search.m_backStart[i + 1] += search.m_backStart[i];
    search.m_backFrom.resize(search.m_legTo.size());
    search.m_backLeg.resize(search.m_legTo.size());
    {
        std::vector<size_t>& fill = search.m_order; // borrowed as the fill cursors
        fill.assign(search.m_backStart.begin(), search.m_backStart.end() - 1);
        for (size_t from = 0; from < count; ++from) {
            for (size_t k = search.m_legStart[from]; k < search.m_legStart[from + 1]; ++k) {
                const size_t slot = fill[search.m_legTo[k]]++;
                search.m_backFrom[slot] = from;
                search.m_backLeg[slot] = k;
            }
        }
    }

    // Distances to the goal, settled up to the start's own: farther nodes lie on no shortest path.
    search.m_toGoal.assign(count, -1);
    auto& heap = search.m_heap;
    heap.clear();
    heap.push_back({0, goal});
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), std::greater<>());
        const auto [distance, node] = heap.back();
        heap.pop_back();
        if (search.m_toGoal[node] != -1)
            continue;
        if (search.m_toGoal[0] != -1 && distance > search.m_toGoal[0])
            break;
        search.m_toGoal[node] = distance;
        for (size_t k = search.m_backStart[node]; k < search.m_backStart[node + 1]; ++k) {
            if (search.m_toGoal[search.m_backFrom[k]] == -1) {
                heap.push_back({distance + legLength(search.m_backLeg[k]), search.m_backFrom[k]});
                std::push_heap(heap.begin(), heap.end(), std::greater<>());
            }
        }
    }
    if (search.m_toGoal[0] == -1)
        return false;
    const long long best = search.m_toGoal[0];

    // Depth first from the start, relations nearest to the goal first, along shortest legs only.
    const wxPoint goalPosition = search.m_positions[goal];
    auto pushFrame = [&](size_t node, long long inLength) {
        const size_t begin = search.m_order.size();
        for (size_t k = search.m_legStart[node]; k < search.m_legStart[node + 1]; ++k)
            search.m_order.push_back(k);
        std::stable_sort(search.m_order.begin() + static_cast<std::ptrdiff_t>(begin), search.m_order.end(),
                         [&](size_t a, size_t b) {
                             return ManhattanDistance(search.m_positions[search.m_legTo[a]], goalPosition) <
                                    ManhattanDistance(search.m_positions[search.m_legTo[b]], goalPosition);
                         });
        search.m_frames.push_back({node, inLength, begin, begin});
        search.m_onPath[node] = 1;
    };
    search.m_onPath.assign(count, 0);
    search.m_order.clear();
    search.m_frames.clear();
    pushFrame(0, 0);
    long long current = 0;
    m_searchVisits = 1;
    while (!search.m_frames.empty()) {
        TSearch::TFrame& frame = search.m_frames.back();
        if (frame.m_node == goal) {
            m_bestLength = best;
            m_route.clear();
            for (const TSearch::TFrame& onRoute : search.m_frames)
                m_route.push_back(search.m_positions[onRoute.m_node]);
            return true;
        }
        if (frame.m_next == search.m_order.size()) {
            search.m_onPath[frame.m_node] = 0;
            current -= frame.m_inLength;
            search.m_order.resize(frame.m_orderBegin);
            search.m_frames.pop_back();
            continue;
        }
        const size_t leg = search.m_order[frame.m_next++];
        const size_t to = search.m_legTo[leg];
        if (search.m_onPath[to] || search.m_toGoal[to] == -1)
            continue;
        const long long length = legLength(leg);
        // Only zero-length legs (points on top of each other) can lead into a dead end here.
        if (current + length + search.m_toGoal[to] != best)
            continue;
        if (++m_searchVisits > kMaxSearchSteps) {
            LogAt(eLogWarning, u"way-point search stopped after %d steps", static_cast<int>(kMaxSearchSteps));
            return false;
        }
        current += length;
        pushFrame(to, length);
    }
    return false;
}

void TWaySystem::SetDirectRoute(const wxPoint& destination)
{
    m_bFinalLeg = true;
    m_bRouteEndsAtLastPoint = false;
    m_destination = destination;
    m_route.clear();
    m_iRouteIndex = -1;
    m_bDirectionReported = false;
}

bool TWaySystem::AcceptDirectWalk(const wxPoint& point)
{
    m_route.assign(1, point);
    m_destination = point;
    m_iRouteIndex = 0;
    return true;
}

bool TWaySystem::RequestDirectWalk(const wxPoint& start, const wxPoint& destination)
{
    m_route.clear();
    m_iRouteIndex = -1;
    m_bDirectionReported = false;
    m_bFinalLeg = false;

    auto isWalkable = [this](const wxPoint& p) {
        const std::span<const uint32_t> candidates = m_triangleGrid.GetCandidates(p);
        return std::any_of(candidates.begin(), candidates.end(),
                           [&](uint32_t t) { return IsPointInTriangle(m_triangles[t], p); });
    };
    const std::span<const uint32_t> startCandidates = m_triangleGrid.GetCandidates(start);
    const bool startNear = std::any_of(startCandidates.begin(), startCandidates.end(),
                                       [&](uint32_t t) { return IsPointNearTriangle(m_triangles[t], start); });
    if (isWalkable(destination))
        return AcceptDirectWalk(destination);
    if (!startNear)
        return false;

    // Candidates on the circle of the wanted walking distance, 2 units to either side of
    // each border edge it crosses.
    const TVec2f centre = ToVec(start);
    const float ddx = static_cast<float>(destination.x) - centre.x;
    const float ddy = static_cast<float>(destination.y) - centre.y;
    const float radius = std::sqrt(ddx * ddx + ddy * ddy);
    std::vector<TCandidate> candidates;
    for (const TPolygon& polygon : m_borders) {
        const size_t n = polygon.size();
        for (size_t m = 0; m < n; ++m) {
            const TVec2f e0 = ToVec(polygon[m]);
            const TVec2f e1 = ToVec(polygon[(m + 1) % n]);
            TVec2f i1;
            TVec2f i2;
            if (!IntersectSegmentCircle(e0, e1, centre, radius, i1, i2))
                continue;
            const TVec2f v{e0.x - e1.x, e0.y - e1.y};
            const float length = GetLength(v);
            if (length == 0.0f)
                continue;
            const TVec2f o{2.0f * v.y / length, -2.0f * v.x / length};
            candidates.push_back({{i1.x + o.x, i1.y + o.y}, 0});
            candidates.push_back({{i1.x - o.x, i1.y - o.y}, 0});
            candidates.push_back({{i2.x + o.x, i2.y + o.y}, 0});
            candidates.push_back({{i2.x - o.x, i2.y - o.y}, 0});
        }
    }
    if (candidates.empty())
        return false;

    const int reference = TruncateToInt(GetWalkAngle(centre.x - static_cast<float>(destination.x),
                                                     centre.y - static_cast<float>(destination.y)));
    for (TCandidate& candidate : candidates) {
        const int angle =
            TruncateToInt(GetWalkAngle(centre.x - candidate.m_point.x, centre.y - candidate.m_point.y));
        candidate.m_iDeviation = GetAngleDifference(angle, reference);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const TCandidate& a, const TCandidate& b) {
        return a.m_iDeviation < b.m_iDeviation;
    });
    for (const TCandidate& candidate : candidates) {
        if (candidate.m_iDeviation > 80)
            break;
        const wxPoint point(TruncateToInt(candidate.m_point.x), TruncateToInt(candidate.m_point.y));
        if (isWalkable(point))
            return AcceptDirectWalk(point);
    }
    return false;
}

wxPoint TWaySystem::GetFinalTarget() const
{
    if (m_bRouteEndsAtLastPoint)
        return m_route.empty() ? wxPoint(-1, -1) : m_route.back();
    return m_destination;
}

int TWaySystem::GetDirectionTo(const wxPoint& point) const
{
    const wxPoint target = GetFinalTarget();
    return GetVectorAngle(static_cast<float>(int64_t{target.x} - point.x),
                          static_cast<float>(int64_t{target.y} - point.y));
}

bool TWaySystem::Step(float& x, float& y, int& direction, float stepLength)
{
    const int last = static_cast<int>(m_route.size()) - 1;
    if (!m_bFinalLeg && (m_iRouteIndex < 0 || m_iRouteIndex > last))
        return true; // no active route: nothing to walk

    wxPoint target = m_bFinalLeg ? m_destination : m_route[static_cast<size_t>(m_iRouteIndex)];
    bool reachedPoint = false;
    if (IsAt(x, y, target)) {
        reachedPoint = true;
        if (m_iRouteIndex < last) {
            ++m_iRouteIndex;
            target = m_route[static_cast<size_t>(m_iRouteIndex)];
        }
    }

    const float tx = static_cast<float>(target.x);
    const float ty = static_cast<float>(target.y);
    const float dx = tx - x;
    const float dy = ty - y;
    if (reachedPoint || !m_bDirectionReported)
        direction = GetVectorAngle(dx, dy);

    const float distance = std::sqrt(dx * dx + dy * dy);
    // A negative or NaN step (a negative speed or walk-step entry, a size scaled below zero)
    // would walk away or lose the position for good: it moves by the smallest step toward the
    // target instead. A zero step stands still, as a frame without time or a walk animation's
    // resting frame asks; the walker turns a step that stays zero into the smallest one.
    const float step = stepLength >= 0.0f ? stepLength : kSmallestWalkStep;
    const float k = distance > 0.0f ? step / distance : 0.0f;
    x += k * dx;
    y += k * dy;

    const bool reached = (dx > 0.0f && x >= tx) || (dx < 0.0f && x <= tx) || (dy > 0.0f && y >= ty) ||
                         (dy < 0.0f && y <= ty) || (dx == 0.0f && dy == 0.0f);
    if (!reached) {
        m_bDirectionReported = true;
        return false;
    }

    x = tx;
    y = ty;
    if (m_iRouteIndex < last) {
        m_bDirectionReported = true;
        return false; // the next call turns toward the next route point
    }
    if (m_bRouteEndsAtLastPoint)
        return true;
    if (IsAt(x, y, m_destination))
        return true;
    m_bFinalLeg = true;
    m_bDirectionReported = false;
    return false;
}
