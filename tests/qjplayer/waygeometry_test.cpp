/*
 * Checks the geometry helpers behind walking: point-in-polygon and point-in-triangle tests,
 * segment and angle arithmetic, straight walks, routes around holes and circle crossings. Most
 * tests run small tables of hand-worked points, while one compares the triangle functions with a
 * plain barycentric calculation over pseudo-random triangles. Borders are lists of polygons in
 * which a square inside another acts as a hole, and the walking and routing tests build on that
 * rule. The tests share no state, so they can run in any order.
 */
#include "qjplayer/runtime/wayGeometry.h"

#include <gtest/gtest.h>

#include <random>

#include "qjplayer/polygons.h"
#include "support/logcapture.h"

namespace
{

std::string PointText(const wxPoint& p)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

struct RayCase {
    wxPoint point;
    bool inside;
};

TEST(WayRay, SquareWithHoleByParity)
{
    // The second square spans 40 to 60 inside the first. A point at (50,50) lies within two
    // borders, an even number, and so counts as outside, while (50,39) and (50,61) lie just past
    // the hole's edges and stay inside.
    const TPolygonList borders{Square(0, 0, 100), Square(40, 40, 20)};
    const RayCase cases[] = {
        {{10, 10}, true},  {{50, 50}, false}, {{30, 50}, true}, {{150, 50}, false},
        {{-5, 50}, false}, {{99, 99}, true},  {{50, 39}, true}, {{50, 61}, true},
    };
    for (const RayCase& c : cases)
        EXPECT_EQ(IsPointInPolygonsByRay(c.point.x, c.point.y, borders), c.inside) << PointText(c.point);
    // Taken singly, each square contains (50,50), so the combined false above comes from parity
    // and not from either polygon.
    EXPECT_TRUE(IsPointInPolygonByRay(50, 50, borders[0]));
    EXPECT_TRUE(IsPointInPolygonByRay(50, 50, borders[1]));
    EXPECT_FALSE(IsPointInPolygonByRay(50, 50, {}));
}

TEST(WayTriangle, InsideNearAndClosestPoint)
{
    const TWalkTriangle triangle(TCdtTriangle{{{{0, 0}, {10, 0}, {0, 10}}}});
    // The same corners in opposite order flip the sign of the area. Both windings run through the
    // cases below, so the tests must not depend on orientation.
    const TWalkTriangle reversed(TCdtTriangle{{{{0, 10}, {10, 0}, {0, 0}}}});
    EXPECT_DOUBLE_EQ(triangle.GetArea(), 50.0);
    EXPECT_DOUBLE_EQ(reversed.GetArea(), -50.0);

    struct TCase {
        wxPoint point;
        bool inside;
        bool near;
    };
    // Corners and edges count as inside. Near tolerates slightly negative barycentric weights:
    // (6,6) has weights 0.6, 0.6 and -0.2 and passes, while (7,7) reaches -0.4 and fails.
    const TCase cases[] = {
        {{0, 0}, true, true},   {{5, 5}, true, true},   {{10, 0}, true, true},   {{6, 6}, false, true},
        {{-1, 5}, false, true}, {{7, 7}, false, false}, {{-5, 5}, false, false}, {{3, 3}, true, true},
    };
    for (const TCase& c : cases) {
        for (const TWalkTriangle* t : {&triangle, &reversed}) {
            EXPECT_EQ(IsPointInTriangle(*t, c.point), c.inside) << PointText(c.point);
            EXPECT_EQ(IsPointNearTriangle(*t, c.point), c.near) << PointText(c.point);
        }
    }

    const TCdtPoint p0{0, 0}, p1{10, 0}, p2{0, 10};
    struct TClosest {
        wxPoint point;
        float x, y;
    };
    // Inside points come back unchanged, and others go to the nearest edge or corner. (8,8) drops
    // onto the slanted edge at (5,5); (12,1) would project to (10.5,-0.5), past that edge's end,
    // so it is held at (10,0).
    const TClosest closest[] = {
        {{-1, 5}, 0, 5}, {{12, -1}, 10, 0}, {{3, 3}, 3, 3},  {{-4, -4}, 0, 0},
        {{8, 8}, 5, 5},  {{12, 1}, 10, 0},  {{5, -3}, 5, 0}, {{-2, 14}, 0, 10},
    };
    for (const TClosest& c : closest) {
        const TVec2f result = GetClosestPointOnTriangle(p0, p1, p2, c.point);
        EXPECT_FLOAT_EQ(result.x, c.x) << PointText(c.point);
        EXPECT_FLOAT_EQ(result.y, c.y) << PointText(c.point);
    }
}

TEST(WayTriangle, DegenerateTrianglesContainNothing)
{
    // Collinear corners give an area of exactly zero. Even (5,0), which is one of the corners,
    // must be refused, because the weights are divided by the area.
    const TWalkTriangle flat(TCdtTriangle{{{{0, 0}, {5, 0}, {10, 0}}}});
    EXPECT_EQ(flat.GetArea(), 0.0);
    EXPECT_FALSE(IsPointInTriangle(flat, {5, 0}));
    EXPECT_FALSE(IsPointNearTriangle(flat, {5, 0}));
    // The closest point of a point-like triangle is that point, without dividing by zero.
    const TVec2f result = GetClosestPointOnTriangle({3, 4}, {3, 4}, {3, 4}, {10, 10});
    EXPECT_FLOAT_EQ(result.x, 3.0f);
    EXPECT_FLOAT_EQ(result.y, 4.0f);
}

TEST(WayTriangle, BoxesNeverHideAPointTheTestWouldAccept)
{
    // The barycentric tests written out without the boxes that skip far triangles.
    auto byHand = [](const TWalkTriangle& tri, const wxPoint& p, double margin) {
        const double area = tri.GetArea();
        if (area == 0.0)
            return false;
        const TCdtPoint& p0 = tri.GetPoint(0);
        const TCdtPoint& p1 = tri.GetPoint(1);
        const TCdtPoint& p2 = tri.GetPoint(2);
        // Weight of p1; t is that of p2. For corners (0,0), (10,0), (0,10) and point (6,6) it is
        // 60 / 100 = 0.6. Dividing by the signed area cancels the winding.
        const double s =
            (p0.y * p2.x - p0.x * p2.y + (p2.y - p0.y) * p.x + (p0.x - p2.x) * p.y) / (2.0 * area);
        const double t =
            (p0.x * p1.y - p0.y * p1.x + (p0.y - p1.y) * p.x + (p1.x - p0.x) * p.y) / (2.0 * area);
        // The margin is a share of the triangle and not a pixel distance, so the accepted band
        // widens with the triangle's size.
        return s >= -margin && t >= -margin && 1.0 - s - t >= -margin;
    };
    // The fixed seed repeats the same triangles on each run, so a reported round can be
    // reproduced.
    std::mt19937 random(11);
    int near = 0;
    for (int round = 0; round < 300; ++round) {
        TCdtTriangle corners;
        for (TCdtPoint& c : corners.m_corners)
            c = {double(random() % 40), double(random() % 40)};
        const TWalkTriangle triangle(corners);
        // Corners lie in 0 to 39, so a margin of 0.2 reaches at most from -15.6 to 54.6. The grid
        // covers that whole band and far points beyond it.
        for (int y = -30; y <= 70; y += 2) {
            for (int x = -30; x <= 70; x += 2) {
                ASSERT_EQ(IsPointInTriangle(triangle, {x, y}), byHand(triangle, {x, y}, 0.0));
                const bool expected = byHand(triangle, {x, y}, 0.2);
                ASSERT_EQ(IsPointNearTriangle(triangle, {x, y}), expected) << round << ": " << x << "," << y;
                // Inside has to be asked first, since an inside point also passes the wider near
                // test.
                const eTriangleReach reach = byHand(triangle, {x, y}, 0.0) ? eTriangleInside
                                             : expected                    ? eTriangleNear
                                                                           : eTriangleFar;
                ASSERT_EQ(ClassifyPointForTriangle(triangle, {x, y}), reach);
                near += expected ? 1 : 0;
            }
        }
    }
    // Guards against an empty comparison: agreement on rejected points alone would prove little.
    EXPECT_GT(near, 10000);
}

TEST(WayTriangle, SegmentHelpers)
{
    EXPECT_DOUBLE_EQ(GetPointDistance({0, 0}, {3, 4}), 5.0);
    EXPECT_DOUBLE_EQ(GetPointSegmentDistance({5, 3}, {0, 0}, {10, 0}), 3.0);
    // Past either end the distance is measured to that end, here an offset of 3 and 4. A segment
    // without length is treated as its single point.
    EXPECT_DOUBLE_EQ(GetPointSegmentDistance({-3, 4}, {0, 0}, {10, 0}), 5.0);
    EXPECT_DOUBLE_EQ(GetPointSegmentDistance({13, 4}, {0, 0}, {10, 0}), 5.0);
    EXPECT_DOUBLE_EQ(GetPointSegmentDistance({3, 4}, {0, 0}, {0, 0}), 5.0);
    // The point is mirrored across the segment, but one beyond an end gives that end.
    EXPECT_EQ(GetPointBesideSegment({5, 3}, {0, 0}, {10, 0}), wxPoint(5, -3));
    EXPECT_EQ(GetPointBesideSegment({-3, 4}, {0, 0}, {10, 0}), wxPoint(0, 0));
    EXPECT_EQ(GetPointBesideSegment({5, 0}, {0, 0}, {10, 0}), wxPoint(5, 0));
    // Differences wrap around the circle: 340 becomes 20, and 345 becomes 15.
    EXPECT_EQ(GetAngleDifference(10, 350), 20);
    EXPECT_EQ(GetAngleDifference(-165, 180), 15);
    EXPECT_EQ(GetAngleDifference(90, 90), 0);
    EXPECT_DOUBLE_EQ(GetDistance(1, 1, 4, 5), 5.0);
    EXPECT_FLOAT_EQ(GetLength({3, 4}), 5.0f);
    EXPECT_FLOAT_EQ(Normalize({3, 4}).x, 0.6f);
    EXPECT_FLOAT_EQ(Normalize({0, 0}).x, 0.0f);
    // Truncated as direct walking uses them; the float steps put these just beyond the whole degree.
    const struct {
        float x, y;
        int degrees;
    } angles[] = {{-10, 0, 180},         {0, -10, -90},        {10, 0, 0},   {0, 10, 90}, {-10, -0.0f, -180},
                  {-10.5f, -2.7f, -165}, {-7.7f, -5.5f, -144}, {10, 10, 45}, {-1, 1, 135}};
    // Truncation goes toward zero, so about -165.6 becomes -165 where rounding down would give
    // -166. The sign of a zero y matters too: it selects 180 or -180.
    for (const auto& a : angles)
        EXPECT_EQ(TruncateToInt(GetWalkAngle(a.x, a.y)), a.degrees) << a.x << "," << a.y;
}

struct WalkCase {
    wxPoint a, b;
    bool allowed;
};

TEST(WayStraight, WalksStayOnWalkableGround)
{
    const TPolygonList square{Square(0, 0, 100)};
    const TPolygonList withHole{Square(0, 0, 100), Square(40, 40, 20)};
    // Crossing no border is not enough: a walk wholly outside is refused, even one of no length. A
    // full edge from corner to corner is allowed, which routes over corners depend on.
    const WalkCase squareCases[] = {
        {{10, 10}, {90, 90}, true},    {{0, 0}, {100, 0}, true},   {{100, 0}, {0, 0}, true},
        {{10, 10}, {150, 10}, false},  {{50, 50}, {50, 50}, true}, {{150, 50}, {150, 50}, false},
        {{-10, 50}, {-20, 50}, false}, {{10, 0}, {90, 0}, false}, // along part of an edge
        {{-10, 0}, {50, 0}, false},                               // along an edge, leaving it
    };
    for (const WalkCase& c : squareCases)
        EXPECT_EQ(CanWalkStraight(c.a.x, c.a.y, c.b.x, c.b.y, square), c.allowed)
            << PointText(c.a) << PointText(c.b);
    const WalkCase holeCases[] = {
        {{10, 50}, {90, 50}, false},
        {{10, 10}, {90, 10}, true},
        {{10, 50}, {40, 40}, true},
        {{50, 50}, {50, 50}, false},
    };
    for (const WalkCase& c : holeCases)
        EXPECT_EQ(CanWalkStraight(c.a.x, c.a.y, c.b.x, c.b.y, withHole), c.allowed)
            << PointText(c.a) << PointText(c.b);
}

TEST(WayRoute, GoesAroundTheHoleOverItsCorners)
{
    const TPolygonList borders{Square(0, 0, 100), Square(40, 40, 20)};
    std::vector<wxPoint> route;
    ASSERT_TRUE(RouteAroundBorders(10, 50, 90, 50, borders, route));
    const std::vector<wxPoint> above{{40, 40}, {60, 40}};
    const std::vector<wxPoint> below{{40, 60}, {60, 60}};
    // At y = 50 both ways round are equally long, so either is accepted. The route holds just the
    // corners here, without the destination.
    EXPECT_TRUE(route == above || route == below) << route.size();

    // A longer way round on one side: the other side wins.
    route.clear();
    // From y = 45 the hole's top edge is 5 away and its bottom edge 15, so the upper corners win;
    // y = 56 reverses this.
    ASSERT_TRUE(RouteAroundBorders(10, 45, 90, 45, borders, route));
    EXPECT_EQ(route, above);
    route.clear();
    ASSERT_TRUE(RouteAroundBorders(10, 56, 90, 56, borders, route));
    EXPECT_EQ(route, below);

    // Appends, and gives the destination alone for a straight walk.
    route.assign(1, wxPoint(7, 7));
    ASSERT_TRUE(RouteAroundBorders(10, 10, 90, 10, borders, route));
    EXPECT_EQ(route, (std::vector<wxPoint>{{7, 7}, {90, 10}}));
}

TEST(WayRoute, FailsForUnwalkableEndsOrSeparateAreas)
{
    const TPolygonList borders{Square(0, 0, 100), Square(40, 40, 20)};
    std::vector<wxPoint> route;
    EXPECT_FALSE(RouteAroundBorders(150, 50, 90, 50, borders, route));
    EXPECT_FALSE(RouteAroundBorders(10, 50, 50, 50, borders, route)); // destination in the hole
    const TPolygonList islands{Square(0, 0, 100), Square(200, 0, 100)};
    // Both ends are walkable, but no ground joins the two squares.
    EXPECT_FALSE(RouteAroundBorders(50, 50, 250, 50, islands, route));
    EXPECT_TRUE(route.empty());
}

TEST(WayRoute, TooManyCornersAreRefusedNotOverrun)
{
    // The 500 teeth give 1000 corners, and the two below and the small square's four make 1006.
    TPolygon comb;
    for (int i = 0; i < 500; ++i) {
        comb.emplace_back(i * 4, 0);
        comb.emplace_back(i * 4 + 2, 50);
    }
    comb.emplace_back(2000, 100);
    comb.emplace_back(0, 100);
    TLogCapture capture(eLogWarning);
    std::vector<wxPoint> route;
    // The small square spans y from 80 to 95 and blocks the line at y = 90. Without it the walk
    // would be straight and need no corner search.
    EXPECT_FALSE(RouteAroundBorders(1, 90, 1990, 90, {comb, Square(900, 80, 15)}, route));
    EXPECT_TRUE(capture.Contains("route around borders refused"));
    EXPECT_TRUE(route.empty());
}

TEST(WayCircle, SegmentCircleCrossings)
{
    TVec2f i1, i2;
    // On the line x = y the circle is met at (85 ± 13.23) / 2, and the crossing farther from the
    // segment's start comes first.
    ASSERT_TRUE(IntersectSegmentCircle({0, 0}, {100, 100}, {40, 45}, 10.0, i1, i2));
    EXPECT_NEAR(i1.x, 49.11, 0.01);
    EXPECT_NEAR(i1.y, 49.11, 0.01);
    EXPECT_NEAR(i2.x, 35.89, 0.01);
    EXPECT_NEAR(i2.y, 35.89, 0.01);

    // Only one crossing on the segment: both outputs hold it.
    ASSERT_TRUE(IntersectSegmentCircle({0, 0}, {20, 0}, {0, 0}, 10.0, i1, i2));
    EXPECT_FLOAT_EQ(i1.x, 10.0f);
    EXPECT_FLOAT_EQ(i2.x, 10.0f);
    ASSERT_TRUE(IntersectSegmentCircle({20, 0}, {0, 0}, {0, 0}, 10.0, i1, i2));
    EXPECT_FLOAT_EQ(i1.x, 10.0f);
    EXPECT_FLOAT_EQ(i2.x, 10.0f);

    EXPECT_FALSE(IntersectSegmentCircle({0, 20}, {10, 20}, {0, 0}, 10.0, i1, i2)); // misses
    // The endless line would meet the circle at x = 10, but the segment stops at 1, so nothing is
    // reported.
    EXPECT_FALSE(IntersectSegmentCircle({0, 0}, {1, 0}, {0, 0}, 10.0, i1, i2));    // inside
    EXPECT_FALSE(IntersectSegmentCircle({10, 0}, {10, 0}, {0, 0}, 10.0, i1, i2));  // no length
}

} // namespace
