#include "qjplayer/runtime/waySystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <queue>
#include <random>

#include "qjplayer/polygons.h"
#include "support/logcapture.h"
#include "support/waysearchreference.h"

namespace
{

TWaySystem Make(const TWaySystemData& data)
{
    TWaySystem waySystem;
    waySystem.Triangulate(std::make_unique<TWaySystemData>(data));
    return waySystem;
}

struct TWalkResult {
    std::vector<TVec2f> m_positions;
    std::vector<int> m_directions; // -1 where none was reported
    int m_iArrivals = 0;
    float m_longestStep = 0.0f;
};

// Steps until arrival (or a bound), as the character's frame update does.
TWalkResult Walk(TWaySystem& waySystem, TVec2f from, float stepLength, int bound = 100000)
{
    TWalkResult result;
    TVec2f at = from;
    for (int i = 0; i < bound; ++i) {
        int direction = -1;
        const TVec2f before = at;
        const bool arrived = waySystem.Step(at.x, at.y, direction, stepLength);
        result.m_longestStep = std::max(result.m_longestStep, std::hypot(at.x - before.x, at.y - before.y));
        result.m_positions.push_back(at);
        result.m_directions.push_back(direction);
        if (arrived) {
            ++result.m_iArrivals;
            break;
        }
    }
    return result;
}

bool Visits(const TWalkResult& walk, const wxPoint& p)
{
    for (const TVec2f& at : walk.m_positions)
        if (at.x == static_cast<float>(p.x) && at.y == static_cast<float>(p.y))
            return true;
    return false;
}

// A corridor around a wall: walkable square (0,0)-(400,400) minus (100,100)-(300,300),
// way points at the corridor's corners and middles, linked in a ring.
struct TCorridor {
    TWaySystemData m_data;
    TWayPointHandle w0, m01, w1, m12, w2, m23, w3, m30;

    explicit TCorridor(const wxPoint& leftMiddle = {50, 180})
    {
        m_data.m_border = Flat({Square(0, 0, 400), Square(100, 100, 200)});
        w0 = m_data.AddPoint({50, 50});
        m01 = m_data.AddPoint({200, 50});
        w1 = m_data.AddPoint({350, 50});
        m12 = m_data.AddPoint({350, 200});
        w2 = m_data.AddPoint({350, 350});
        m23 = m_data.AddPoint({200, 350});
        w3 = m_data.AddPoint({50, 350});
        m30 = m_data.AddPoint(leftMiddle);
        m_data.Link(m30, w0);
        m_data.Link(w0, m01);
        m_data.Link(m01, w1);
        m_data.Link(w1, m12);
        m_data.Link(m12, w2);
        m_data.Link(w2, m23);
        m_data.Link(m23, w3);
        m_data.Link(w3, m30);
    }
    wxPoint Pos(TWayPointHandle h) const { return m_data.GetPosition(h); }
};

TEST(WaySystemPath, ShortestWayPointRouteTrimmedToWhatTheStartSees)
{
    TCorridor corridor;
    TWaySystem waySystem = Make(corridor.m_data);
    const wxPoint start(60, 200);
    ASSERT_EQ(waySystem.FindNearestWayPoint({340, 200}), corridor.m12);

    // No destination beyond the graph: the whole route from the start's farthest visible
    // route point to the goal; the shorter way is over the top.
    ASSERT_TRUE(waySystem.RequestPath(corridor.m12, start, {-1, -1}));
    const std::vector<wxPoint> overTheTop{corridor.Pos(corridor.w0), corridor.Pos(corridor.m01),
                                          corridor.Pos(corridor.w1), corridor.Pos(corridor.m12)};
    EXPECT_EQ(waySystem.GetRoute(), overTheTop);
    EXPECT_TRUE(waySystem.RouteEndsAtLastPoint());
    EXPECT_EQ(waySystem.GetFinalTarget(), corridor.Pos(corridor.m12));
    EXPECT_EQ(waySystem.GetRouteIndex(), 0);

    // With a destination the route ends at the first point that sees it.
    const wxPoint destination(340, 200);
    ASSERT_TRUE(waySystem.RequestPath(corridor.m12, start, destination));
    const std::vector<wxPoint> toW1(overTheTop.begin(), overTheTop.begin() + 3);
    EXPECT_EQ(waySystem.GetRoute(), toW1);
    EXPECT_FALSE(waySystem.RouteEndsAtLastPoint());
    EXPECT_EQ(waySystem.GetFinalTarget(), destination);
    EXPECT_EQ(waySystem.GetDirectionTo(start), GetVectorAngle(280, 0));

    // Moving the left middle point down makes the way under the wall shorter.
    TCorridor lower({50, 220});
    TWaySystem other = Make(lower.m_data);
    ASSERT_TRUE(other.RequestPath(lower.m12, {60, 200}, {-1, -1}));
    EXPECT_EQ(other.GetRoute(), (std::vector<wxPoint>{lower.Pos(lower.w3), lower.Pos(lower.m23),
                                                      lower.Pos(lower.w2), lower.Pos(lower.m12)}));
}

TEST(WaySystemPath, WalksTheRouteStepByStepWithoutOvershooting)
{
    TCorridor corridor;
    TWaySystem waySystem = Make(corridor.m_data);
    const wxPoint start(60, 200);
    const wxPoint destination(340, 200);
    ASSERT_TRUE(waySystem.RequestPath(corridor.m12, start, destination));

    for (float stepLength : {7.0f, 1000.0f}) {
        ASSERT_TRUE(waySystem.RequestPath(corridor.m12, start, destination));
        const TWalkResult walk = Walk(waySystem, {60, 200}, stepLength);
        EXPECT_EQ(walk.m_iArrivals, 1);
        EXPECT_LE(walk.m_longestStep, stepLength + 0.01f);
        ASSERT_FALSE(walk.m_positions.empty());
        EXPECT_EQ(walk.m_positions.back().x, 340.0f);
        EXPECT_EQ(walk.m_positions.back().y, 200.0f);
        // Every route point is stood on exactly.
        for (const wxPoint& p : waySystem.GetRoute())
            EXPECT_TRUE(Visits(walk, p)) << p.x << "," << p.y;
        // The first step reports the direction toward w0 (up), the last leg toward the destination.
        EXPECT_EQ(walk.m_directions.front(), GetVectorAngle(-10, -150));
    }
    // A long step: one call per leg, ending on each point.
    ASSERT_TRUE(waySystem.RequestPath(corridor.m12, start, destination));
    const TWalkResult longSteps = Walk(waySystem, {60, 200}, 1000.0f);
    EXPECT_EQ(longSteps.m_positions.size(), 4u);
    EXPECT_EQ(longSteps.m_directions, (std::vector<int>{94, 0, 0, 266}));
}

TEST(WaySystemPath, DestinationNoRoutePointSeesEndsOnTheGoal)
{
    TCorridor corridor;
    // (250, 10) lies inside a small wall piece in the top corridor: no route point sees it.
    TWaySystemData data = corridor.m_data;
    data.m_border = Flat({Square(0, 0, 400), Square(100, 100, 200), {{240, 20}, {260, 20}, {250, 5}}});
    TWaySystem blocked = Make(data);
    ASSERT_TRUE(blocked.RequestPath(corridor.m01, {60, 200}, {250, 10}));
    EXPECT_TRUE(blocked.RouteEndsAtLastPoint());
    EXPECT_EQ(blocked.GetFinalTarget(), corridor.Pos(corridor.m01));
    const TWalkResult walk = Walk(blocked, {60, 200}, 5.0f);
    EXPECT_EQ(walk.m_iArrivals, 1);
    EXPECT_EQ(walk.m_positions.back().x, 200.0f);
    EXPECT_EQ(walk.m_positions.back().y, 50.0f);
}

TEST(WaySystemPath, StartPointEqualToGoal)
{
    TCorridor corridor;
    TWaySystem waySystem = Make(corridor.m_data);
    // Start sees m30 (nearest) which is the goal: the route is the goal's position.
    ASSERT_TRUE(waySystem.RequestPath(corridor.m30, {60, 200}, {-1, -1}));
    EXPECT_EQ(waySystem.GetRoute(), std::vector<wxPoint>{corridor.Pos(corridor.m30)});
    // Standing on it, the route becomes empty and the request fails.
    EXPECT_FALSE(waySystem.RequestPath(corridor.m30, corridor.Pos(corridor.m30), {70, 150}));
    EXPECT_TRUE(waySystem.GetRoute().empty());
}

TEST(WaySystemPath, RelationsAreDirected)
{
    TWaySystemData data;
    const TWayPointHandle a = data.AddPoint({0, 0});
    const TWayPointHandle b = data.AddPoint({10, 0});
    const TWayPointHandle c = data.AddPoint({20, 0});
    const TWayPointHandle lonely = data.AddPoint({30, 0});
    data.Link(a, b, false);
    data.Link(b, c, false);
    data.m_points[c].m_relations.push_back(99); // a row that is gone counts as none
    TWaySystem waySystem = Make(data);
    EXPECT_TRUE(waySystem.IsConnected(a, c));
    EXPECT_FALSE(waySystem.IsConnected(c, a));
    EXPECT_TRUE(waySystem.IsConnected(lonely, lonely));
    EXPECT_FALSE(waySystem.IsConnected(a, lonely));
    EXPECT_FALSE(waySystem.IsConnected(a, kNoWayPoint));
}

TEST(WaySystemPath, UnreachableGoalFails)
{
    TCorridor corridor;
    TWaySystemData data = corridor.m_data;
    const TWayPointHandle island = data.AddPoint({350, 380});
    TWaySystem waySystem = Make(data);
    EXPECT_FALSE(waySystem.RequestPath(island, {60, 200}, {340, 380}));
    EXPECT_TRUE(waySystem.GetRoute().empty());
    EXPECT_FALSE(waySystem.RequestPath(kNoWayPoint, {60, 200}, {340, 380}));
}

TEST(WaySystemPath, EqualPathsKeepTheFirstFound)
{
    // m30 exactly in the middle: both ways are 600 long; relations tried in list order
    // on equal Manhattan distance, so the first linked neighbour decides.
    for (bool upFirst : {true, false}) {
        TCorridor corridor({50, 200});
        auto& relations = corridor.m_data.m_points[corridor.m30].m_relations;
        relations = upFirst ? std::vector<TWayPointHandle>{corridor.w0, corridor.w3}
                            : std::vector<TWayPointHandle>{corridor.w3, corridor.w0};
        // Start beside m30 and seeing only it: a small box around both.
        corridor.m_data.m_border.emplace_back(kPolygonSeparatorCoord, kPolygonSeparatorCoord);
        for (const wxPoint& p : Square(45, 195, 20))
            corridor.m_data.m_border.push_back(p);
        TWaySystem waySystem = Make(corridor.m_data);
        ASSERT_TRUE(waySystem.RequestPath(corridor.m12, {55, 200}, {-1, -1}));
        ASSERT_EQ(waySystem.GetRoute().size(), 5u);
        EXPECT_EQ(waySystem.GetRoute()[1], corridor.Pos(upFirst ? corridor.w0 : corridor.w3));
    }
}

TEST(WaySystemPath, SearchFindsTheShortestPathOfRandomGraphs)
{
    std::mt19937 random(99);
    for (int round = 0; round < 40; ++round) {
        TWaySystemData data;
        std::vector<wxPoint> points;
        while (points.size() < 30) {
            const wxPoint p(static_cast<int>(random() % 1000), static_cast<int>(random() % 1000));
            bool spaced = true;
            for (const wxPoint& q : points)
                spaced = spaced && std::abs(p.x - q.x) + std::abs(p.y - q.y) > 20;
            if (spaced)
                points.push_back(p);
        }
        for (const wxPoint& p : points)
            data.AddPoint(p);
        auto length = [&](int a, int b) {
            return static_cast<long long>(
                std::hypot(double(points[a].x - points[b].x), double(points[a].y - points[b].y)));
        };
        for (int i = 0; i < 30; ++i) {
            std::vector<int> order(30);
            for (int j = 0; j < 30; ++j)
                order[j] = j;
            std::sort(order.begin(), order.end(), [&](int a, int b) { return length(i, a) < length(i, b); });
            for (int k = 1; k <= 3; ++k)
                data.Link(i, order[k], false);
        }
        const int from = static_cast<int>(random() % 30);
        const int to = static_cast<int>(random() % 30);
        // The start sees only its own way point.
        data.m_border = Square(points[from].x - 3, points[from].y - 3, 6);

        // Dijkstra over the same truncated lengths.
        std::vector<long long> best(30, -1);
        std::priority_queue<std::pair<long long, int>, std::vector<std::pair<long long, int>>, std::greater<>>
            queue;
        queue.push({0, from});
        while (!queue.empty()) {
            const auto [d, at] = queue.top();
            queue.pop();
            if (best[at] != -1)
                continue;
            best[at] = d;
            for (TWayPointHandle next : data.m_points[at].m_relations)
                if (best[next] == -1)
                    queue.push({d + length(at, next), next});
        }

        TWaySystem waySystem = Make(data);
        const wxPoint start(points[from].x + 1, points[from].y);
        const bool found = waySystem.RequestPath(to, start, {-1, -1});
        ASSERT_EQ(found, best[to] != -1) << "round " << round;
        if (!found)
            continue;
        const std::vector<wxPoint>& route = waySystem.GetRoute();
        ASSERT_FALSE(route.empty());
        EXPECT_EQ(route.front(), points[from]);
        EXPECT_EQ(route.back(), points[to]);
        long long total = 0;
        for (size_t i = 1; i < route.size(); ++i)
            total += static_cast<long long>(
                std::hypot(double(route[i].x - route[i - 1].x), double(route[i].y - route[i - 1].y)));
        EXPECT_EQ(total, best[to]) << "round " << round;
        EXPECT_EQ(waySystem.GetLastSearchLength(), best[to]);

        // The very route the exhaustive search keeps.
        TReferenceWaySearch reference(data, to);
        ASSERT_TRUE(reference.Run(from));
        EXPECT_EQ(route, reference.GetRoute()) << "round " << round;
    }
}

TEST(WaySystemPath, TiesAndPointsOnTopOfEachOtherGiveTheExhaustiveSearchsRoute)
{
    // Grids have many paths of equal length; some points are doubled (legs of length 0)
    // and some links go one way only.
    std::mt19937 random(7);
    int routes = 0;
    for (int round = 0; round < 60; ++round) {
        const int columns = 3 + static_cast<int>(random() % 4);
        const int rows = 3 + static_cast<int>(random() % 3);
        const int spacing = 10 + static_cast<int>(random() % 3) * 5;
        TWaySystemData data;
        auto at = [&](int c, int r) { return r * columns + c; };
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                data.AddPoint({100 + c * spacing + static_cast<int>(random() % 2), 100 + r * spacing});
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const bool both = random() % 5 != 0;
                if (c + 1 < columns)
                    data.Link(at(c, r), at(c + 1, r), both);
                if (r + 1 < rows)
                    data.Link(at(c, r), at(c, r + 1), random() % 5 != 0);
            }
        }
        // Doubles: a point at the same place as another, linked both ways with it and onward.
        for (int d = 0; d < 3; ++d) {
            const int original = static_cast<int>(random() % data.m_points.size());
            const TWayPointHandle twin = data.AddPoint(data.m_points[original].m_position);
            data.Link(original, twin);
            data.Link(twin, static_cast<int>(random() % twin));
        }
        const int count = static_cast<int>(data.m_points.size());
        const int from = static_cast<int>(random() % count);
        const int to = static_cast<int>(random() % count);
        const wxPoint fromPosition = data.m_points[from].m_position;
        data.m_border = Square(fromPosition.x - 2, fromPosition.y - 2, 4);
        // Twins of the start would be seen too; keep the start at its own point by moving them.
        for (TWaySystemData::TPoint& point : data.m_points)
            if (&point != &data.m_points[from] && point.m_position == fromPosition)
                point.m_position.y += 3;

        TWaySystem waySystem = Make(data);
        TReferenceWaySearch reference(data, to);
        const bool expected = waySystem.IsConnected(from, to) && reference.Run(from);
        const bool found = waySystem.RequestPath(to, {fromPosition.x + 1, fromPosition.y}, {-1, -1});
        ASSERT_EQ(found, expected) << "round " << round;
        if (found) {
            EXPECT_EQ(waySystem.GetRoute(), reference.GetRoute()) << "round " << round;
            routes += waySystem.GetRoute().size() > 2 ? 1 : 0;
        }
    }
    EXPECT_GT(routes, 25); // most rounds compare real routes, not failures
}

TEST(WaySystemPath, NearestWayPoint)
{
    TWaySystemData data;
    EXPECT_EQ(Make(data).FindNearestWayPoint({5, 5}), kNoWayPoint);
    const TWayPointHandle first = data.AddPoint({0, 0});
    data.AddPoint({10, 10});
    data.AddPoint({0, 0});
    TWaySystem waySystem = Make(data);
    EXPECT_EQ(waySystem.FindNearestWayPoint({5, 5}), first); // ties: the first
    EXPECT_EQ(waySystem.FindNearestWayPoint({9, 8}), 1);
    EXPECT_EQ(waySystem.GetWayPointPosition(1), wxPoint(10, 10));
}

TEST(WaySystemWalk, AroundTheHoleWithoutWayPoints)
{
    TWaySystemData data;
    data.m_border = Flat({Square(0, 0, 100), Square(40, 40, 20)});
    TWaySystem waySystem = Make(data);
    EXPECT_TRUE(waySystem.CrossesBorder({10, 50}, {90, 50}));
    ASSERT_TRUE(waySystem.RequestPath(kNoWayPoint, {10, 50}, {90, 50}));
    const std::vector<wxPoint> above{{40, 40}, {60, 40}};
    const std::vector<wxPoint> below{{40, 60}, {60, 60}};
    EXPECT_TRUE(waySystem.GetRoute() == above || waySystem.GetRoute() == below);
    EXPECT_FALSE(waySystem.RouteEndsAtLastPoint());
    EXPECT_EQ(waySystem.GetFinalTarget(), wxPoint(90, 50));

    const TWalkResult walk = Walk(waySystem, {10, 50}, 3.0f);
    EXPECT_EQ(walk.m_iArrivals, 1);
    EXPECT_EQ(walk.m_positions.back().x, 90.0f);
    EXPECT_EQ(walk.m_positions.back().y, 50.0f);
    for (const wxPoint& corner : waySystem.GetRoute())
        EXPECT_TRUE(Visits(walk, corner));
    // No position of the walk is inside the hole.
    for (const TVec2f& at : walk.m_positions)
        EXPECT_FALSE(at.x > 40 && at.x < 60 && at.y > 40 && at.y < 60) << at.x << "," << at.y;

    // Straight when nothing is in the way; failure from outside.
    ASSERT_TRUE(waySystem.RequestPath(kNoWayPoint, {10, 10}, {90, 10}));
    EXPECT_EQ(waySystem.GetRoute(), std::vector<wxPoint>{wxPoint(90, 10)});
    EXPECT_FALSE(waySystem.RequestPath(kNoWayPoint, {150, 50}, {90, 50}));
}

TEST(WaySystemWalk, DirectRouteReportsDirectionThenArrives)
{
    TWaySystem waySystem;
    waySystem.SetDirectRoute({20, 10});
    EXPECT_EQ(waySystem.GetFinalTarget(), wxPoint(20, 10));
    EXPECT_EQ(waySystem.GetDirectionTo({10, 10}), 0);
    const TWalkResult walk = Walk(waySystem, {10, 10}, 4.0f);
    EXPECT_EQ(walk.m_directions, (std::vector<int>{0, -1, -1}));
    EXPECT_EQ(walk.m_iArrivals, 1);
    EXPECT_EQ(walk.m_positions.back().x, 20.0f);

    // Already there: arrives at once.
    waySystem.SetDirectRoute({10, 10});
    EXPECT_EQ(Walk(waySystem, {10.5f, 10.25f}, 4.0f).m_positions.size(), 1u);
}

TEST(WaySystemWalk, WalksEndOnPointsThatNoFloatHolds)
{
    // Beyond 2^24 = 16777216 an odd coordinate has no float: the step stops on the nearest one.
    TWaySystemData data;
    const TWayPointHandle first = data.AddPoint({16777401, 1});
    const TWayPointHandle last = data.AddPoint({16777501, 101});
    data.Link(first, last);
    // A wall hides the last way point from the start, so the route goes through the first.
    data.m_border = {{16777420, 45}, {16777430, 45}, {16777425, 55}};
    TWaySystem throughPoints = Make(data);
    ASSERT_TRUE(throughPoints.RequestPath(last, {16777350, 0}, {-1, -1}));
    ASSERT_EQ(throughPoints.GetRoute().size(), 2u);

    TWaySystem straight;
    straight.SetDirectRoute({16777217, 3});

    const struct {
        const char* name;
        TWaySystem& waySystem;
        TVec2f from;
        TVec2f end;
    } cases[] = {
        {"route points", throughPoints, {16777350.0f, 0.0f}, {16777500.0f, 101.0f}},
        {"straight walk", straight, {16777200.0f, 3.0f}, {16777216.0f, 3.0f}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const TWalkResult walk = Walk(test.waySystem, test.from, 4.0f, 1000);
        EXPECT_EQ(walk.m_iArrivals, 1) << walk.m_positions.size() << " steps";
        EXPECT_EQ(walk.m_positions.back().x, test.end.x);
        EXPECT_EQ(walk.m_positions.back().y, test.end.y);
    }
}

TEST(WaySystemWalk, AStepThatIsNoPositiveNumberStillArrivesBySmallSteps)
{
    TCorridor corridor;
    TWaySystem waySystem = Make(corridor.m_data);
    const wxPoint start(60, 200);
    const wxPoint destination(340, 200);
    for (float stepLength : {std::nanf(""), -5.0f, -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(stepLength);
        ASSERT_TRUE(waySystem.RequestPath(corridor.m12, start, destination));
        const TWalkResult walk = Walk(waySystem, {60, 200}, stepLength, 5000);
        EXPECT_EQ(walk.m_iArrivals, 1) << walk.m_positions.back().x << "," << walk.m_positions.back().y;
        EXPECT_EQ(walk.m_positions.back().x, 340.0f);
        EXPECT_EQ(walk.m_positions.back().y, 200.0f);
        EXPECT_LE(walk.m_longestStep, kSmallestWalkStep + 0.01f);
        // Along the route (about 601 pixels over w0, m01 and w1), one small step a call.
        EXPECT_NEAR(static_cast<double>(walk.m_positions.size()), 601.0, 6.0);
    }
}

TEST(WaySystemWalk, AZeroStepStandsStill)
{
    TCorridor corridor;
    TWaySystem waySystem = Make(corridor.m_data);
    ASSERT_TRUE(waySystem.RequestPath(corridor.m12, wxPoint(60, 200), wxPoint(340, 200)));
    float x = 60.0f;
    float y = 200.0f;
    int direction = -1;
    EXPECT_FALSE(waySystem.Step(x, y, direction, 0.0f));
    EXPECT_EQ(x, 60.0f);
    EXPECT_EQ(y, 200.0f);
}

TEST(WaySystemWalk, StepWithoutRouteStaysAndArrives)
{
    TWaySystem waySystem;
    float x = 3.5f;
    float y = 4.5f;
    int direction = -1;
    EXPECT_TRUE(waySystem.Step(x, y, direction, 10.0f));
    EXPECT_EQ(x, 3.5f);
    EXPECT_EQ(y, 4.5f);
    EXPECT_EQ(direction, -1);
}

TEST(WaySystemDirect, AcceptsOnlyWalkableDestinationsAndSlidesAlongWalls)
{
    TWaySystemData diagonal;
    diagonal.m_border = {{0, 0}, {100, 100}, {0, 100}};
    TWaySystem waySystem = Make(diagonal);
    ASSERT_FALSE(waySystem.GetTriangles().empty());

    EXPECT_TRUE(waySystem.RequestDirectWalk({40, 45}, {20, 60}));
    EXPECT_EQ(waySystem.GetRoute(), std::vector<wxPoint>{wxPoint(20, 60)});
    EXPECT_EQ(waySystem.GetRouteIndex(), 0);

    // Beyond the diagonal: the candidate 15 degrees off lands outside, the one 36 degrees off inside.
    ASSERT_TRUE(waySystem.RequestDirectWalk({40, 45}, {50, 45}));
    EXPECT_EQ(waySystem.GetRoute(), std::vector<wxPoint>{wxPoint(47, 50)});
    EXPECT_EQ(waySystem.GetDestination(), wxPoint(47, 50));
    const TWalkResult walk = Walk(waySystem, {40, 45}, 2.0f);
    EXPECT_EQ(walk.m_iArrivals, 1);
    EXPECT_EQ(walk.m_positions.back().x, 47.0f);

    TWaySystemData square;
    square.m_border = Square(0, 0, 100);
    TWaySystem box = Make(square);
    // Straight out through the bottom wall: every candidate is outside or 90 degrees off.
    EXPECT_FALSE(box.RequestDirectWalk({50, 98}, {50, 108}));
    EXPECT_TRUE(box.GetRoute().empty());
    // A start far from the ground and a destination off it: refused.
    EXPECT_FALSE(box.RequestDirectWalk({500, 500}, {510, 500}));
    EXPECT_TRUE(box.RequestDirectWalk({500, 500}, {50, 50}));
}

TEST(WaySystemScaling, BuiltFromTheWayPoints)
{
    TWaySystemData data;
    data.AddPoint({0, 300}, 100);
    data.AddPoint({0, 200}, -1);
    data.AddPoint({0, 100}, 50);
    TWaySystem waySystem = Make(data);
    EXPECT_FLOAT_EQ(waySystem.GetScaleAt({0, 0}), 100.0f); // not built yet
    waySystem.BuildScaling();
    EXPECT_FLOAT_EQ(waySystem.GetScaleAt({0, 0}), 25.0f);
    EXPECT_FLOAT_EQ(waySystem.GetScaleAt({0, 200}), 75.0f);
    EXPECT_FLOAT_EQ(waySystem.GetScaleAt({0, 400}), 125.0f);
}

} // namespace


