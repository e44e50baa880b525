/*
 * Triangulates outlines with holes and checks the result by geometry rather than by a fixed list
 * of triangles, so another valid triangulation passes as well. Outline and holes go in first,
 * Triangulate does the work, and GetTriangles is read afterwards. The helpers then compare the
 * covered area with the outline's area minus the holes, probe single points, and look for corners
 * that are not in the input. Input that cannot be triangulated has to throw with a reason and
 * leave no triangles behind.
 */
#include "platform/cdt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

using TRing = std::vector<TCdtPoint>;

// The corners follow one another around the square from (left, top); opposite corners side by side
// would make it cross itself.
TRing RingSquare(double left, double top, double size)
{
    return {{left, top}, {left + size, top}, {left + size, top + size}, {left, top + size}};
}

// Shoelace formula: half the absolute sum of the edges' cross products, so the winding direction
// does not matter. A 10 x 10 square sums to 200 and gives 100; an empty ring gives 0.
double RingArea(const TRing& ring)
{
    double doubled = 0.0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const TCdtPoint& a = ring[i];
        // The modulo joins the last point back to the first.
        const TCdtPoint& b = ring[(i + 1) % ring.size()];
        doubled += a.x * b.y - b.x * a.y;
    }
    return std::fabs(doubled) * 0.5;
}

// Adds the triangles up without looking for overlaps: an overlap raises the sum and a gap lowers
// it. The two could cancel, which is why some tests probe points too.
double CoveredArea(const CDT& cdt)
{
    double area = 0.0;
    for (const TCdtTriangle& t : cdt.GetTriangles())
        area += RingArea({t.m_corners[0], t.m_corners[1], t.m_corners[2]});
    return area;
}

// Strictly inside some triangle (edges excluded).
bool IsCovered(const CDT& cdt, double x, double y)
{
    for (const TCdtTriangle& t : cdt.GetTriangles()) {
        double sign[3];
        for (int i = 0; i < 3; ++i) {
            const TCdtPoint& a = t.m_corners[i];
            const TCdtPoint& b = t.m_corners[(i + 1) % 3];
            // The cross product tells on which side of the edge the point lies. Three equal signs
            // mean inside for either winding, and a zero means the point is on an edge's line.
            sign[i] = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        }
        if ((sign[0] > 0 && sign[1] > 0 && sign[2] > 0) || (sign[0] < 0 && sign[1] < 0 && sign[2] < 0))
            return true;
    }
    return false;
}

// Every corner of every triangle is a point of the given outlines.
bool UsesOnlyOutlinePoints(const CDT& cdt, const std::vector<TRing>& rings)
{
    // Compares corners exactly, so an extra point added by the triangulation is found even if the
    // area is right.
    for (const TCdtTriangle& t : cdt.GetTriangles()) {
        for (const TCdtPoint& corner : t.m_corners) {
            bool found = false;
            for (const TRing& ring : rings)
                for (const TCdtPoint& p : ring)
                    found = found || p == corner;
            if (!found)
                return false;
        }
    }
    return true;
}

TEST(Cdt, TrianglesCoverOutlineMinusHoles)
{
    CDT plain(RingSquare(0, 0, 10));
    plain.Triangulate();
    // A simple polygon with n corners splits into n - 2 triangles, here 4 - 2.
    EXPECT_EQ(plain.GetTriangles().size(), 2u);
    EXPECT_DOUBLE_EQ(CoveredArea(plain), 100.0);

    const TRing outline = RingSquare(0, 0, 100);
    const TRing hole = RingSquare(40, 40, 20);
    CDT cdt(outline);
    cdt.AddHole(hole);
    EXPECT_TRUE(cdt.GetTriangles().empty()); // nothing before Triangulate
    cdt.Triangulate();
    EXPECT_DOUBLE_EQ(CoveredArea(cdt), 10000.0 - 400.0);
    EXPECT_TRUE(UsesOnlyOutlinePoints(cdt, {outline, hole}));
    EXPECT_FALSE(IsCovered(cdt, 50, 50));
    EXPECT_TRUE(IsCovered(cdt, 10, 50));
}

TEST(Cdt, ConcaveOutlinesAndSeveralHoles)
{
    // A comb: three teeth hanging down.
    const TRing comb{{0, 0},   {70, 0},  {70, 50}, {60, 50}, {60, 10}, {40, 10},
                     {40, 50}, {30, 50}, {30, 10}, {10, 10}, {10, 50}, {0, 50}};
    CDT cdt(comb);
    cdt.Triangulate();
    EXPECT_DOUBLE_EQ(CoveredArea(cdt), RingArea(comb));
    // The first probe lies in the gap between two teeth (x 10..30), the second inside the middle
    // tooth (x 30..40). The odd fractions keep the probes off triangle edges, where IsCovered says
    // no.
    EXPECT_FALSE(IsCovered(cdt, 20.5, 30.3));
    EXPECT_TRUE(IsCovered(cdt, 34.5, 29.3));

    const TRing big = RingSquare(0, 0, 300);
    const std::vector<TRing> holes{
        RingSquare(20, 20, 50), RingSquare(100, 100, 30), RingSquare(200, 40, 60), {{150, 200}, {250, 260}, {160, 280}}};
    CDT withHoles(big);
    double expected = RingArea(big);
    for (const TRing& h : holes) {
        withHoles.AddHole(h);
        expected -= RingArea(h);
    }
    withHoles.Triangulate();
    EXPECT_NEAR(CoveredArea(withHoles), expected, 1e-6);
}

TEST(Cdt, HoleInsideHoleIsDroppedAndStaysCutOut)
{
    CDT cdt(RingSquare(0, 0, 100));
    cdt.AddHole(RingSquare(20, 20, 60));
    cdt.AddHole(RingSquare(40, 40, 20));
    cdt.Triangulate();
    // The outer hole alone is taken off, 60 x 60 = 3600. Subtracting the inner one as well, or
    // filling it again, would change the sum by 400.
    EXPECT_DOUBLE_EQ(CoveredArea(cdt), 10000.0 - 3600.0);
    EXPECT_FALSE(IsCovered(cdt, 50, 50)); // inside the inner hole
    EXPECT_FALSE(IsCovered(cdt, 30, 50)); // between the holes
    EXPECT_TRUE(IsCovered(cdt, 10, 50));

    // The same hole twice cuts out once.
    CDT twice(RingSquare(0, 0, 100));
    twice.AddHole(RingSquare(40, 40, 20));
    twice.AddHole(RingSquare(40, 40, 20));
    twice.Triangulate();
    EXPECT_DOUBLE_EQ(CoveredArea(twice), 10000.0 - 400.0);
}

TEST(Cdt, DegenerateHolesEncloseNothing)
{
    CDT cdt(RingSquare(0, 0, 10));
    // A segment, a point, an empty ring and a point given three times have no area; each is
    // accepted and cuts nothing out.
    cdt.AddHole({{5, 5}, {6, 6}});
    cdt.AddHole({{3, 3}});
    cdt.AddHole({});
    cdt.AddHole({{2, 2}, {2, 2}, {2, 2}});
    cdt.Triangulate();
    EXPECT_DOUBLE_EQ(CoveredArea(cdt), 100.0);
}

struct RefusedCase {
    const char* name;
    TRing outline;
    std::vector<TRing> holes;
    const char* reason; // part of the exception's text
};

TEST(Cdt, IrregularOutlinesAreRefusedWithAReason)
{
    // Holes are numbered from 1 in the order they were added, and an empty one keeps its number:
    // in the last case the faulty ring comes after an empty one and is reported as hole 2.
    const RefusedCase cases[] = {
        {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, {}, "the outline crosses itself"},
        {"repeated point",
         {{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}, {5, 5}},
         {},
         "repeats the point (5, 5)"},
        {"consecutive repeat", {{0, 0}, {10, 0}, {10, 0}, {10, 10}}, {}, "repeats the point (10, 0)"},
        {"two points", {{0, 0}, {10, 0}}, {}, "fewer than 3"},
        {"one point thrice", {{1, 1}, {1, 1}, {1, 1}}, {}, "fewer than 3"},
        {"collinear", {{0, 0}, {5, 0}, {10, 0}}, {}, "the outline"},
        {"not finite", {{0, 0}, {NAN, 0}, {10, 10}}, {}, "not a finite number"},
        {"hole crosses outline", RingSquare(0, 0, 100), {RingSquare(80, 40, 40)}, "cross"},
        {"hole outside", RingSquare(0, 0, 100), {RingSquare(200, 200, 10)}, "cross"},
        {"holes overlap", RingSquare(0, 0, 100), {RingSquare(10, 10, 40), RingSquare(30, 30, 40)}, "cross"},
        {"hole crosses itself",
         RingSquare(0, 0, 100),
         {{{10, 10}, {20, 20}, {20, 10}, {10, 20}}},
         "hole 1 crosses itself"},
        {"hole repeats", RingSquare(0, 0, 100), {{}, {{10, 10}, {20, 10}, {20, 20}, {10, 10}}}, "hole 2 repeats"},
    };
    for (const RefusedCase& c : cases) {
        CDT cdt(c.outline);
        for (const TRing& hole : c.holes)
            cdt.AddHole(hole);
        try {
            cdt.Triangulate();
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
                << c.name << ": " << error.what();
        }
        // A refusal must leave no partial result behind.
        EXPECT_TRUE(cdt.GetTriangles().empty()) << c.name;
    }
}

TEST(Cdt, AFailureClearsEarlierTriangles)
{
    CDT cdt(RingSquare(0, 0, 10));
    cdt.Triangulate();
    ASSERT_FALSE(cdt.GetTriangles().empty());
    // This hole spans 5..15 and so crosses the outline, which ends at 10. The triangles of the
    // earlier successful run have to go as well.
    cdt.AddHole(RingSquare(5, 5, 10));
    EXPECT_THROW(cdt.Triangulate(), TCdtError);
    EXPECT_TRUE(cdt.GetTriangles().empty());
}

TEST(Cdt, RandomSimplePolygonsWithHolesAreCoveredExactly)
{
    // A fixed seed, so a failing round comes back with the same polygon.
    std::mt19937 random(12345);
    for (int round = 0; round < 60; ++round) {
        // A star-shaped outline: increasing angles, random radii, integer corners.
        const int corners = 8 + static_cast<int>(random() % 120);
        TRing outline;
        for (int i = 0; i < corners; ++i) {
            const double angle = 2.0 * M_PI * i / corners;
            const double radius = 600.0 + static_cast<double>(random() % 400);
            outline.push_back(
                {std::round(1000 + radius * std::cos(angle)), std::round(1000 + radius * std::sin(angle))});
        }
        // Small square holes on a grid near the centre, never touching each other.
        CDT cdt(outline);
        double expected = RingArea(outline);
        std::vector<TRing> rings{outline};
        // The bound is drawn anew at each check, so there are at most five holes and often fewer.
        for (int h = 0; h < static_cast<int>(random() % 6); ++h) {
            // Cells are 160 apart and holes 40 to 99 wide, which leaves at least 61 between
            // neighbours. The farthest corner (700, 700) is about 424 from the centre, well inside
            // radii of 600 and more.
            const TRing hole = RingSquare(700 + 160 * (h % 3), 700 + 160 * (h / 3), 40 + random() % 60);
            cdt.AddHole(hole);
            rings.push_back(hole);
            expected -= RingArea(hole);
        }
        cdt.Triangulate();
        EXPECT_NEAR(CoveredArea(cdt), expected, 1e-6 * expected) << "round " << round;
        EXPECT_TRUE(UsesOnlyOutlinePoints(cdt, rings)) << "round " << round;
    }
}

} // namespace
