#include "qjplayer/runtime/waySystem.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

#include "qjplayer/polygons.h"
#include "support/logcapture.h"

namespace
{

const wxPoint kSep(kPolygonSeparatorCoord, kPolygonSeparatorCoord);
constexpr const char* kNotRegular = "is not regular and cannot be triangulated";

double CoveredArea(const TWaySystem& waySystem)
{
    double area = 0.0;
    for (const TWalkTriangle& triangle : waySystem.GetTriangles())
        area += std::fabs(triangle.GetArea());
    return area;
}

bool IsWalkable(const TWaySystem& waySystem, const wxPoint& p)
{
    for (const TWalkTriangle& triangle : waySystem.GetTriangles())
        if (IsPointInTriangle(triangle, p))
            return true;
    return false;
}

std::unique_ptr<TWaySystemData> Source(std::vector<wxPoint> border)
{
    auto data = std::make_unique<TWaySystemData>();
    data->m_iObjectNumber = 7;
    data->m_name = u"Walkway";
    data->m_sceneName = u"Harbour";
    data->m_border = std::move(border);
    return data;
}

TEST(WayTriangulation, SquareWithHoleCoversExactlyTheWalkableGround)
{
    TWaySystem waySystem;
    ASSERT_TRUE(waySystem.Triangulate(Source(Flat({Square(0, 0, 100), Square(40, 40, 20)}))));
    EXPECT_DOUBLE_EQ(CoveredArea(waySystem), 10000.0 - 400.0);
    EXPECT_FALSE(IsWalkable(waySystem, {50, 50}));
    EXPECT_TRUE(IsWalkable(waySystem, {10, 50}));
    EXPECT_TRUE(IsWalkable(waySystem, {40, 50})); // the hole's edge is walkable ground

    // Triangles and the ray rule agree wherever no border edge passes.
    const TPolygonList& borders = waySystem.GetBorders();
    for (int x = -5; x <= 105; x += 3) {
        for (int y = -5; y <= 105; y += 3) {
            if (x % 10 == 0 || y % 10 == 0)
                continue;
            EXPECT_EQ(IsWalkable(waySystem, {x, y}), IsPointInPolygonsByRay(x, y, borders)) << x << "," << y;
        }
    }
}

TEST(WayTriangulation, NearestWalkablePointOfOneTriangle)
{
    TWaySystem waySystem;
    waySystem.Triangulate(Source({{0, 0}, {10, 0}, {0, 10}}));
    ASSERT_EQ(waySystem.GetTriangles().size(), 1u);
    struct TCase {
        wxPoint point;
        wxPoint nearest;
    };
    const TCase cases[] = {
        {{0, 0}, {0, 0}},    {{5, 5}, {5, 5}}, {{10, 0}, {10, 0}},   {{-1, 5}, {0, 5}},
        {{12, -1}, {10, 0}}, {{6, 6}, {5, 5}}, {{50, 50}, {50, 50}}, {{-5, 5}, {-5, 5}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(waySystem.GetNearestWalkablePoint(c.point), c.nearest) << c.point.x << "," << c.point.y;
}

TEST(WayTriangulation, NearestWalkablePointAroundAHole)
{
    TWaySystem waySystem;
    waySystem.Triangulate(Source(Flat({Square(0, 0, 100), Square(40, 40, 20)})));
    auto nearCount = [&](const wxPoint& p) {
        int near = 0;
        for (const TWalkTriangle& triangle : waySystem.GetTriangles())
            near += IsPointNearTriangle(triangle, p) ? 1 : 0;
        return near;
    };
    // On the ground: the point itself. Far from every triangle (also the hole's middle): unchanged.
    EXPECT_EQ(waySystem.GetNearestWalkablePoint({10, 50}), wxPoint(10, 50));
    EXPECT_EQ(waySystem.GetNearestWalkablePoint({500, 500}), wxPoint(500, 500));
    ASSERT_EQ(nearCount({50, 50}), 0);
    EXPECT_EQ(waySystem.GetNearestWalkablePoint({50, 50}), wxPoint(50, 50));

    // Just outside the outline, near one triangle only: pulled onto the outline.
    struct TCase {
        wxPoint point;
        wxPoint nearest;
    };
    const TCase outside[] = {
        {{50, -2}, {50, 0}}, {{-1, 30}, {0, 30}}, {{103, 50}, {100, 50}}, {{30, 101}, {30, 100}}};
    for (const TCase& c : outside) {
        ASSERT_EQ(nearCount(c.point), 1) << c.point.x << "," << c.point.y;
        EXPECT_EQ(waySystem.GetNearestWalkablePoint(c.point), c.nearest) << c.point.x << "," << c.point.y;
    }

    // Just inside the hole, near several triangles: whichever comes first, the point lands
    // on (or, truncated, within a unit of) walkable ground.
    for (const wxPoint& p : {wxPoint(41, 50), wxPoint(50, 41), wxPoint(58, 50), wxPoint(50, 59)}) {
        ASSERT_GE(nearCount(p), 1) << p.x << "," << p.y;
        const wxPoint result = waySystem.GetNearestWalkablePoint(p);
        EXPECT_NE(result, p);
        bool besideGround = false;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                besideGround = besideGround || IsWalkable(waySystem, {result.x + dx, result.y + dy});
        EXPECT_TRUE(besideGround) << p.x << "," << p.y << " -> " << result.x << "," << result.y;
    }
}

TEST(WayTriangulation, NestedPolygonsBelongToTheOutermost)
{
    // j inside i, k inside j: both are holes of i; j is not ground of its own, so k's inside
    // stays unwalkable.
    TWaySystem waySystem;
    ASSERT_TRUE(
        waySystem.Triangulate(Source(Flat({Square(0, 0, 100), Square(20, 20, 60), Square(40, 40, 20)}))));
    EXPECT_DOUBLE_EQ(CoveredArea(waySystem), 10000.0 - 3600.0);
    EXPECT_TRUE(IsWalkable(waySystem, {10, 50}));
    EXPECT_FALSE(IsWalkable(waySystem, {30, 50}));
    EXPECT_FALSE(IsWalkable(waySystem, {50, 50}));
}

TEST(WayTriangulation, SeparateAreasAreTriangulatedEach)
{
    TWaySystem waySystem;
    ASSERT_TRUE(
        waySystem.Triangulate(Source(Flat({Square(0, 0, 100), Square(200, 0, 50), Square(210, 10, 10)}))));
    EXPECT_DOUBLE_EQ(CoveredArea(waySystem), 10000.0 + 2500.0 - 100.0);
    EXPECT_TRUE(IsWalkable(waySystem, {230, 30}));
    EXPECT_FALSE(IsWalkable(waySystem, {215, 15}));
    EXPECT_FALSE(IsWalkable(waySystem, {150, 50}));
}

TEST(WayTriangulation, ShortBordersAndEmptyBordersLeaveNoGround)
{
    TWaySystem waySystem;
    ASSERT_TRUE(waySystem.Triangulate(Source(Flat({Square(0, 0, 100)}))));
    ASSERT_FALSE(waySystem.GetTriangles().empty());

    // Two points: no border; the old ground is gone too.
    EXPECT_FALSE(waySystem.Triangulate(Source({{0, 0}, {10, 10}})));
    EXPECT_TRUE(waySystem.GetTriangles().empty());
    EXPECT_EQ(waySystem.GetBorders().size(), 1u);

    ASSERT_TRUE(waySystem.Triangulate(Source(Flat({Square(0, 0, 100)}))));
    EXPECT_FALSE(waySystem.Triangulate(Source({})));
    EXPECT_TRUE(waySystem.GetTriangles().empty());
    EXPECT_TRUE(waySystem.GetBorders().empty());
    EXPECT_EQ(waySystem.GetNearestWalkablePoint({50, 50}), wxPoint(50, 50));

    // Three separators count as three raw points but make no polygon.
    EXPECT_TRUE(waySystem.Triangulate(Source({kSep, kSep, kSep})));
    EXPECT_TRUE(waySystem.GetBorders().empty());
    EXPECT_TRUE(waySystem.GetTriangles().empty());

    // A polygon of two points beside a good one stays in the borders but is not ground.
    EXPECT_TRUE(waySystem.Triangulate(Source({{200, 200}, {210, 210}, kSep, {0, 0}, {10, 0}, {10, 10}})));
    EXPECT_EQ(waySystem.GetBorders().size(), 2u);
    EXPECT_DOUBLE_EQ(CoveredArea(waySystem), 50.0);
}

TEST(WayTriangulation, IrregularOutlineIsLoggedOnceAndLeftOut)
{
    TLogCapture capture;
    TWaySystem waySystem;
    const TPolygon bowTie{{200, 0}, {300, 100}, {300, 0}, {200, 100}};
    ASSERT_TRUE(waySystem.Triangulate(Source(Flat({Square(0, 0, 100), bowTie}))));
    EXPECT_DOUBLE_EQ(CoveredArea(waySystem), 10000.0);
    EXPECT_FALSE(IsWalkable(waySystem, {290, 50}));

    int lines = 0;
    for (const std::string& text : capture.Texts()) {
        if (text.find(kNotRegular) == std::string::npos)
            continue;
        ++lines;
        EXPECT_EQ(
            text.rfind("waysystem 7 Walkway on scene Harbour is not regular and cannot be triangulated: ", 0),
            0u)
            << text;
    }
    EXPECT_EQ(lines, 1);

    // A repeated point is refused the same way, with the point named.
    capture.Clear();
    const TPolygon repeated{{0, 0}, {50, 0}, {100, 0}, {100, 100}, {50, 0}, {0, 100}};
    waySystem.Triangulate(Source(Flat({repeated})));
    EXPECT_TRUE(waySystem.GetTriangles().empty());
    ASSERT_EQ(capture.Texts().size(), 1u);
    EXPECT_NE(capture.Texts()[0].find("repeats the point (50, 0)"), std::string::npos) << capture.Texts()[0];
}

TEST(WayTriangulation, RandomBrokenBordersNeverCrash)
{
    std::mt19937 random(2024);
    TLogCapture capture;
    int refusals = 0;
    int roundsWithGround = 0;
    for (int round = 0; round < 150; ++round) {
        // Points on a coarse grid, so that repeats, crossings and collinear runs are common.
        std::vector<wxPoint> border;
        const int count = static_cast<int>(random() % 30);
        int polygons = 1;
        for (int i = 0; i < count; ++i) {
            if (random() % 7 == 0) {
                border.push_back(kSep);
                ++polygons;
            } else {
                border.emplace_back(static_cast<int>(random() % 6) * 20, static_cast<int>(random() % 6) * 20);
            }
        }
        auto data = Source(border);
        for (int i = 0; i < 6; ++i)
            data->AddPoint({static_cast<int>(random() % 100), static_cast<int>(random() % 100)});
        for (int i = 0; i < 8; ++i)
            data->Link(static_cast<int>(random() % 6), static_cast<int>(random() % 6));

        capture.Clear();
        TWaySystem waySystem;
        EXPECT_EQ(waySystem.Triangulate(std::move(data)), border.size() >= 3);
        waySystem.BuildScaling();

        // The ground never exceeds the borders' bounding box, and each refusal is one line.
        const wxRect box = GetPolygonsBoundingRect(waySystem.GetBorders());
        EXPECT_LE(CoveredArea(waySystem), static_cast<double>(box.width) * box.height + 1e-6)
            << "round " << round;
        EXPECT_LE(static_cast<int>(capture.Lines().size()), polygons) << "round " << round;
        for (const std::string& line : capture.Lines())
            EXPECT_NE(line.find(kNotRegular), std::string::npos) << line;
        refusals += static_cast<int>(capture.Lines().size());
        roundsWithGround += waySystem.GetTriangles().empty() ? 0 : 1;

        // Every query on the result stays bounded and well-defined.
        for (int q = 0; q < 10; ++q) {
            const wxPoint a(static_cast<int>(random() % 140) - 20, static_cast<int>(random() % 140) - 20);
            const wxPoint b(static_cast<int>(random() % 140) - 20, static_cast<int>(random() % 140) - 20);
            waySystem.GetNearestWalkablePoint(a);
            if (waySystem.RequestDirectWalk(a, b)) {
                EXPECT_EQ(waySystem.GetRoute().size(), 1u);
            }
            if (waySystem.RequestPath(waySystem.FindNearestWayPoint(b), a, b)) {
                TVec2f at{static_cast<float>(a.x), static_cast<float>(a.y)};
                int direction = -1;
                bool arrived = false;
                for (int step = 0; step < 2000 && !arrived; ++step)
                    arrived = waySystem.Step(at.x, at.y, direction, 3.0f);
                EXPECT_TRUE(arrived) << "round " << round;
            }
        }
    }
    // The rounds are a mix of refused and triangulated borders.
    EXPECT_GT(refusals, 20);
    EXPECT_GT(roundsWithGround, 20);
}

// What GetNearestWalkablePoint answers when every triangle is looked at in order: a triangle
// holding the point keeps it, otherwise the closest point of the first triangle it is near.
wxPoint NearestByFullScan(const TWaySystem& waySystem, const wxPoint& p)
{
    const TWalkTriangle* firstNear = nullptr;
    for (const TWalkTriangle& triangle : waySystem.GetTriangles()) {
        const eTriangleReach reach = ClassifyPointForTriangle(triangle, p);
        if (reach == eTriangleInside)
            return p;
        if (reach == eTriangleNear && !firstNear)
            firstNear = &triangle;
    }
    if (!firstNear)
        return p;
    const TVec2f closest =
        GetClosestPointOnTriangle(firstNear->GetPoint(0), firstNear->GetPoint(1), firstNear->GetPoint(2), p);
    return {TruncateToInt(closest.x), TruncateToInt(closest.y)};
}

TEST(WayTriangulation, NearestWalkablePointAndDirectWalksAgreeWithAScanOfEveryTriangle)
{
    // Borders from a few corners to hundreds, with holes and with long slivers (a ring of
    // corners whose triangles reach across the whole ground): the lookup by place must answer
    // exactly as the scan over every triangle, inside, near and far, at the int range's ends too.
    struct TShape {
        const char* name;
        int corners;
        double stretch; // width over height of the outline
        int holes;
    };
    const TShape shapes[] = {{"triangle", 3, 1.0, 0},    {"square with hole", 4, 1.0, 1},
                             {"ring of 60", 60, 1.8, 4}, {"ring of 400", 400, 1.8, 4},
                             {"flat ring", 200, 40.0, 0}};
    std::mt19937 random(11);
    for (const TShape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        TPolygonList borders;
        TPolygon outline;
        for (int i = 0; i < shape.corners; ++i) {
            const double angle = 2.0 * M_PI * i / shape.corners;
            const double radius = 380.0 + static_cast<double>(random() % 40);
            outline.emplace_back(static_cast<int>(800 + shape.stretch * radius * std::cos(angle)),
                                 static_cast<int>(450 + radius * std::sin(angle)));
        }
        borders.push_back(outline);
        for (int h = 0; h < shape.holes; ++h) {
            const int left = 620 + h * 90;
            borders.push_back({{left, 420}, {left + 40, 420}, {left + 40, 480}, {left, 480}});
        }
        std::vector<wxPoint> flat;
        JoinPolygons(borders, flat);
        TWaySystem waySystem;
        waySystem.Triangulate(Source(flat));
        ASSERT_FALSE(waySystem.GetTriangles().empty());

        std::vector<wxPoint> queries = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, 450},
                                        {800, INT_MAX},     {-1, -1},           {0, 0}};
        for (const TWalkTriangle& triangle : waySystem.GetTriangles())
            for (int corner = 0; corner < 3; ++corner) {
                const TCdtPoint& c = triangle.GetPoint(corner);
                for (int d = -3; d <= 3; d += 3)
                    queries.emplace_back(static_cast<int>(c.x) + d, static_cast<int>(c.y) - d);
            }
        for (int i = 0; i < 3000; ++i)
            queries.emplace_back(static_cast<int>(random() % 2400) - 400, static_cast<int>(random() % 1300) - 200);
        int inside = 0;
        int moved = 0;
        size_t i = 0;
        for (const wxPoint& p : queries) {
            const wxPoint& from = queries[(i++) % 7 + 6];
            const wxPoint expected = NearestByFullScan(waySystem, p);
            ASSERT_EQ(waySystem.GetNearestWalkablePoint(p), expected) << p.x << "," << p.y;
            inside += IsWalkable(waySystem, p) ? 1 : 0;
            moved += expected != p ? 1 : 0;
            // A direct walk to a walkable point is taken as it is.
            if (IsWalkable(waySystem, p) && IsWalkable(waySystem, from)) {
                ASSERT_TRUE(waySystem.RequestDirectWalk(from, p)) << p.x << "," << p.y;
                ASSERT_EQ(waySystem.GetRoute().back(), p);
            }
        }
        // The queries reach every kind of answer.
        EXPECT_GT(inside, 0);
        EXPECT_GT(moved, 0);
    }
}

} // namespace
