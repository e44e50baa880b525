/*
 * Pins down the integer geometry used on polygons, segments, rectangles and directions, mostly
 * through tables of inputs and expected results. Polygons appear in two forms, a list of point
 * lists and one flat list with separator points, and the first tests fix how one turns into the
 * other. Later tests settle edge cases that callers can depend on: which outlines count as inside,
 * when touching counts as crossing, and what happens with empty input or coordinates at the ends
 * of the int range. Point-in-polygon is also compared with a slower reference written out here.
 */
#include "qjcommon/geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>

#include "support/logcapture.h"

namespace
{

// A separator has the reserved value in both coordinates.
const wxPoint kSep(kPolygonSeparatorCoord, kPolygonSeparatorCoord);
// Two small triangles, A B C and D E F, serve as the polygons of the flat lists below.
const wxPoint A(1, 1), B(2, 1), C(2, 2), D(5, 5), E(6, 5), F(6, 6);

std::string PointText(const wxPoint& p)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

// Corners run from the top-left clockwise on screen, so index 2 is the bottom-right and the
// closing edge from 3 to 0 is the left side. The edge tests depend on this order.
TPolygon Square(int left, int top, int size)
{
    return {{left, top}, {left + size, top}, {left + size, top + size}, {left, top + size}};
}

// --- the flat form ---------------------------------------------------------

struct SplitCase {
    std::vector<wxPoint> flat;
    bool result;
    // Expected point count of each polygon. It is checked on failure too, since a failed split
    // still delivers the polygons it found.
    std::vector<size_t> sizes;
};

TEST(GeometrySplit, SeparatorsEndPolygonsAndShortPolygonsFail)
{
    // Leading, repeated and trailing separators create no empty polygons. A polygon with fewer
    // than three points makes the result false, but splitting goes on. A repeated first point is
    // kept, so A B C A has four points.
    const SplitCase cases[] = {
        {{A, B, C, kSep, kSep, D, E, F, kSep}, true, {3, 3}},
        {{A, B, kSep, C, D, E}, false, {2, 3}},
        {{}, true, {}},
        {{kSep, kSep}, true, {}},
        {{kSep, A, B, C}, true, {3}},
        {{A, B, C, kSep, D}, false, {3, 1}}, // the last polygon is tested at the end
        {{A, B, C, A}, true, {4}},
    };
    for (const SplitCase& c : cases) {
        TPolygonList polygons{{A}, {B}}; // earlier content is replaced
        EXPECT_EQ(SplitPolygons(c.flat, polygons), c.result) << c.flat.size();
        ASSERT_EQ(polygons.size(), c.sizes.size());
        for (size_t i = 0; i < c.sizes.size(); ++i)
            EXPECT_EQ(polygons[i].size(), c.sizes[i]);
    }
}

TEST(GeometrySplit, JoinGivesBackTheFlatListWithoutEmptyPolygons)
{
    const std::vector<wxPoint> flat{A, B, C, kSep, D, E, F};
    TPolygonList polygons;
    ASSERT_TRUE(SplitPolygons(flat, polygons));
    // Starts with a leftover point to show that JoinPolygons replaces the content instead of
    // appending.
    std::vector<wxPoint> joined{F};
    JoinPolygons(polygons, joined);
    EXPECT_EQ(joined, flat);

    // The middle one is inserted first, while position 1 still lies between the two triangles. The
    // list ends up as empty, A B C, empty, D E F.
    polygons.insert(polygons.begin() + 1, TPolygon{});
    polygons.insert(polygons.begin(), TPolygon{});
    JoinPolygons(polygons, joined);
    EXPECT_EQ(joined, flat);

    // The start index is the given base plus, for each polygon before it, its points and one
    // separator. Empty polygons still count one here, although JoinPolygons leaves them out. An
    // index past the end sums the whole list: 1 + 4 + 1 + 4 = 10.
    EXPECT_EQ(GetPolygonStartIndex(polygons, 0, 7), 7);
    EXPECT_EQ(GetPolygonStartIndex(polygons, 2, 0), 0 + 1 + 4); // empty, then A B C
    EXPECT_EQ(GetPolygonStartIndex(polygons, 99, 0), 1 + 4 + 1 + 4);
}

TEST(GeometryBounds, RectanglesSpanAllPoints)
{
    // Both outermost points belong to the rectangle, hence the extra 1: x from -2 to 3 is 6 wide,
    // and a single point gives 1 by 1. Empty polygons contribute nothing, not even the origin.
    EXPECT_EQ(GetPointsBoundingRect({{3, 4}}), wxRect(3, 4, 1, 1));
    EXPECT_EQ(GetPointsBoundingRect({{3, 4}, {-2, 10}, {0, 0}}), wxRect(-2, 0, 6, 11));
    EXPECT_EQ(GetPolygonsBoundingRect({{{3, 4}}, {}, {{10, -1}}}), wxRect(3, -1, 8, 6));
    EXPECT_EQ(GetPolygonsBoundingRect({}), wxRect());
    EXPECT_EQ(GetPolygonsBoundingRect({{}, {}}), wxRect());
    // The widest span does not overflow the width.
    EXPECT_EQ(GetPointsBoundingRect({{INT_MIN, 0}, {INT_MAX, 0}}).width, INT_MAX);
}

TEST(GeometryBounds, EmptyPointListAssertsAndGivesZero)
{
    // Must exist before the call, so that the assertion message is caught.
    TLogCapture capture;
    EXPECT_EQ(GetPointsBoundingRect({}), wxRect());
    EXPECT_TRUE(capture.Contains("assert failed: false in"));
    EXPECT_TRUE(capture.Contains("geometry"));
}

// --- point in polygon ------------------------------------------------------

struct InsideCase {
    wxPoint point;
    bool inside;
};

TEST(GeometryInside, SquareInteriorIsInsideAndItsOutlineIsOutside)
{
    // Points on an edge or a corner count as outside, so the inside of this square runs from 1 to
    // 9 in both directions.
    const TPolygon square = Square(0, 0, 10);
    const InsideCase cases[] = {
        {{5, 5}, true},   {{1, 1}, true},    {{9, 9}, true},   {{1, 9}, true},
        {{0, 5}, false},  {{10, 5}, false},  {{5, 0}, false},  {{5, 10}, false},
        {{0, 0}, false},  {{10, 10}, false}, {{0, 10}, false}, {{10, 0}, false},
        {{-1, 5}, false}, {{11, 5}, false},  {{5, -1}, false}, {{5, 11}, false},
    };
    for (const InsideCase& c : cases) {
        EXPECT_EQ(IsPointInPolygon(c.point, square), c.inside) << PointText(c.point);
        // A list with one polygon has to agree with the single test.
        EXPECT_EQ(IsPointInPolygons(c.point, {square}), c.inside) << PointText(c.point);
    }
}

TEST(GeometryInside, TouchingVertexCountsTwice)
{
    // (10, 5) touches the horizontal y = 5 from above and turns back.
    const TPolygon notch{{0, 0}, {10, 5}, {20, 0}, {20, 10}, {0, 10}};
    const InsideCase cases[] = {
        {{5, 5}, true},   {{15, 5}, true},  {{10, 5}, false},
        {{25, 5}, false}, {{-5, 5}, false}, {{10, 7}, true},
    };
    for (const InsideCase& c : cases)
        EXPECT_EQ(IsPointInPolygon(c.point, notch), c.inside) << PointText(c.point);
}

TEST(GeometryInside, FewerThanThreePointsContainNothing)
{
    EXPECT_FALSE(IsPointInPolygon({0, 0}, {}));
    // The point lies right between the two given points, yet two points enclose nothing.
    EXPECT_FALSE(IsPointInPolygon({1, 0}, {{0, 0}, {2, 0}}));
    // Only the outer square counts when the other polygons are too short.
    EXPECT_TRUE(IsPointInPolygons({5, 5}, {Square(0, 0, 10), {{5, 5}, {6, 6}}}));
}

TEST(GeometryInside, NestedPolygonsAlternate)
{
    const TPolygonList one{Square(0, 0, 100)};
    // Each enclosing polygon flips the answer. The centre lies in one, two or three squares and is
    // inside, outside and inside again; the hole point lies in two of the three.
    const TPolygonList two{Square(0, 0, 100), Square(20, 20, 60)};
    const TPolygonList three{Square(0, 0, 100), Square(20, 20, 60), Square(40, 40, 20)};
    const wxPoint centre(50, 50);
    const wxPoint ring(10, 50);
    const wxPoint hole(30, 50);
    EXPECT_TRUE(IsPointInPolygons(centre, one));
    EXPECT_FALSE(IsPointInPolygons(centre, two));
    EXPECT_TRUE(IsPointInPolygons(centre, three));
    EXPECT_TRUE(IsPointInPolygons(ring, three));
    EXPECT_FALSE(IsPointInPolygons(hole, three));
    // To the single-list test the separator is an ordinary vertex of one polygon.
    std::vector<wxPoint> flat;
    JoinPolygons(two, flat);
    // The edges to and from the separator vertex sweep over this point, left of both squares.
    // Tested as separate polygons, the same shapes do not contain it.
    EXPECT_TRUE(IsPointInPolygon({-40, 50}, flat));
    EXPECT_FALSE(IsPointInPolygons({-40, 50}, two));
}

// The crossing-list rule written out: record, sort, look for a pair around the point.
bool CrossingListByHand(const wxPoint& p, const TPolygon& polygon)
{
    const size_t n = polygon.size();
    if (n < 3)
        return false;
    // The whole calculation stays in float, so crossings and their comparisons are rounded at one
    // precision.
    const float px = float(p.x), py = float(p.y);
    std::vector<float> xs;
    for (size_t i = 0; i < n; ++i) {
        const float ax = float(polygon[i].x), ay = float(polygon[i].y);
        const float bx = float(polygon[(i + 1) % n].x), by = float(polygon[(i + 1) % n].y);
        // The vertex after the edge is needed to tell a touch from a crossing when the edge ends
        // on the test line.
        const float cy = float(polygon[(i + 2) % n].y);
        if (by != ay) {
            const float t = (py - ay) / (by - ay);
            // Leaving out t = 0 but keeping t = 1 assigns a shared vertex to the edge that ends
            // there; otherwise both edges would record it.
            if (t > 0.0f && t <= 1.0f) {
                xs.push_back(ax + t * (bx - ax));
                // Both neighbours on the same side mean the outline touches the line and turns
                // back. Recording the point twice forms an empty pair and keeps the following
                // pairs aligned.
                if (t == 1.0f && ((ay > py && cy > py) || (ay < py && cy < py)))
                    xs.push_back(ax + t * (bx - ax));
            }
        } else if (ay == py) {
            // A horizontal edge on the line adds its start, which the edge before it has already
            // added as its end. For the top of a square from 0 to 10 the list is 0, 0: an empty
            // pair, so points along that edge are outside.
            xs.push_back(ax);
        }
    }
    // Pairing neighbours works once the crossings are in order from left to right; edges deliver
    // them in outline order.
    std::sort(xs.begin(), xs.end());
    // Strict comparisons on both sides keep points that lie exactly on a crossing outside.
    for (size_t k = 0; k + 1 < xs.size(); k += 2)
        if (xs[k] < px && px < xs[k + 1])
            return true;
    return false;
}

TEST(GeometryInside, CountingMatchesTheSortedCrossingList)
{
    // Coarse grids make vertices, horizontal edges and touching points on the test lines common.
    std::mt19937 random(5);
    int inside = 0;
    for (int round = 0; round < 400; ++round) {
        TPolygon polygon;
        // Makes 3 to 11 corners on multiples of 5 from 0 to 30. Outlines may cross themselves or
        // repeat points, and both methods must still agree.
        const int corners = 3 + static_cast<int>(random() % 9);
        for (int i = 0; i < corners; ++i)
            polygon.emplace_back(static_cast<int>(random() % 7) * 5, static_cast<int>(random() % 7) * 5);
        // Goes two pixels beyond the grid on each side, so that points outside every polygon are
        // tested as well.
        for (int y = -2; y <= 32; y += 1) {
            for (int x = -2; x <= 32; x += 1) {
                const bool expected = CrossingListByHand({x, y}, polygon);
                ASSERT_EQ(IsPointInPolygon({x, y}, polygon), expected)
                    << "round " << round << " " << x << "," << y;
                inside += expected ? 1 : 0;
            }
        }
    }
    // Guards against an empty success: if nearly all points were outside, two methods that answer
    // false would agree too.
    EXPECT_GT(inside, 1000);
}

// --- segments ----------------------------------------------------------------

struct SegmentCase {
    wxPoint p1, p2, p3, p4;
    bool intersect;
};

TEST(GeometrySegments, TouchingCountsCollinearAndEmptyDoNot)
{
    // One shared point is enough, even at an end, but parallel, collinear and zero-length segments
    // never intersect in these cases. The rows with INT_MIN and INT_MAX have differences near
    // 2^32, whose products come close to 2^64 and would overflow a signed 64-bit integer.
    const SegmentCase cases[] = {
        {{0, 0}, {10, 0}, {10, 0}, {10, 10}, true},  // end on end
        {{0, 0}, {10, 0}, {5, 0}, {20, 0}, false},   // collinear overlap
        {{0, 0}, {10, 0}, {5, -5}, {5, 5}, true},    // proper crossing
        {{0, 0}, {10, 0}, {5, 0}, {5, 5}, true},     // end on the other segment
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false},   // parallel
        {{0, 0}, {10, 0}, {11, -5}, {11, 5}, false}, // beyond the end
        {{5, 5}, {5, 5}, {0, 0}, {10, 10}, false},   // no length
        {{0, 0}, {10, 10}, {5, 5}, {5, 5}, false},
        {{-100000, 0}, {100000, 0}, {0, -100000}, {0, 100000}, true}, // large coordinates
        {{INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, true}, // whole range
        {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MAX}, false},
        {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}, {0, 0}, true},
    };
    for (const SegmentCase& c : cases) {
        EXPECT_EQ(SegmentsIntersect(c.p1, c.p2, c.p3, c.p4), c.intersect)
            << PointText(c.p1) << PointText(c.p2) << PointText(c.p3) << PointText(c.p4);
        // Swapping the two segments must not change the answer.
        EXPECT_EQ(SegmentsIntersect(c.p3, c.p4, c.p1, c.p2), c.intersect);
    }
}

TEST(GeometrySegments, PolygonTestsIncludeTheClosingEdge)
{
    const TPolygon square = Square(0, 0, 10);
    // Crosses only the closing edge (0,10)-(0,0).
    EXPECT_TRUE(SegmentIntersectsPolygon({-5, 5}, {5, 5}, square));
    // Going from x = -5 to 5 meets the left side; going on to 15 meets the right side as well.
    EXPECT_EQ(CountSegmentIntersections({-5, 5}, {5, 5}, square), 1);
    EXPECT_EQ(CountSegmentIntersections({-5, 5}, {15, 5}, square), 2);
    // A segment wholly inside meets no edge, so false here says nothing about containment.
    EXPECT_FALSE(SegmentIntersectsPolygon({2, 2}, {8, 8}, square));
    EXPECT_EQ(CountSegmentIntersections({-5, 5}, {5, 5}, {{0, 0}, {0, 10}}), 0); // too short
    // The empty polygon and the distant square are passed over, and the hit comes from the last
    // polygon.
    EXPECT_TRUE(SegmentIntersectsPolygons({50, 5}, {5, 5}, {{}, Square(100, 100, 5), square}));
    EXPECT_FALSE(SegmentIntersectsPolygons({2, 2}, {8, 8}, {{}, square}));
}

// --- directions --------------------------------------------------------------

struct AngleCase {
    float dx;
    float dy;
    int degrees;
};

TEST(GeometryAngle, DirectionsCountCounterClockwiseOnScreen)
{
    // Screen y grows downwards, so a negative dy points up. The angle to the horizontal axis is
    // truncated first and then placed in its quadrant: (2, 1) has 26.57, cut to 26, which gives
    // 360 - 26 = 334 and not 333. An angle that truncates to 0 below the axis gives 0, never 360.
    // A zero vector gives 270, and NaN gives 0.
    const AngleCase cases[] = {
        {1, 0, 0},      {1, -1, 45},     {-1, -1, 135},  {-1, 1, 225},    {1, 1, 315},  {2, -1, 26},
        {0, 0, 270},    {0, -5, 90},     {0, 5, 270},    {1, 0.001f, 0},  {-1, 0, 180}, {-3, 0, 180},
        {1, -1000, 89}, {-1, 1000, 269}, {100, 1, 0},    {1, 0.02f, 359}, {2, 1, 334},  {-2, -1, 154},
        {-2, 1, 206},   {5, -5, 45},     {1, 1e-30f, 0}, {NAN, 1, 0},     {1, NAN, 0},
    };
    for (const AngleCase& c : cases) {
        const int angle = GetVectorAngle(c.dx, c.dy);
        EXPECT_EQ(angle, c.degrees) << c.dx << "," << c.dy;
        EXPECT_GE(angle, 0);
        EXPECT_LE(angle, 359);
    }
}

// --- smaller helpers -----------------------------------------------------------

TEST(GeometryHelpers, OrientationProjectionAndBoxes)
{
    // The sign is that of the cross product: 10 * 5 - 0 * 5 = 50 gives 1. The cases with the int
    // limits need products beyond 64 signed bits to get the sign right.
    EXPECT_EQ(GetOrientation({0, 0}, {10, 0}, {5, 5}), 1); // below the line on screen
    EXPECT_EQ(GetOrientation({0, 0}, {10, 0}, {5, -5}), -1);
    EXPECT_EQ(GetOrientation({0, 0}, {10, 0}, {20, 0}), 0);
    EXPECT_EQ(GetOrientation({INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}), 1);
    EXPECT_EQ(GetOrientation({INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MAX, INT_MIN}), -1);

    EXPECT_EQ(ProjectPointOnLine({0, 0}, {10, 0}, {5, 7}), wxPoint(5, 0));
    EXPECT_EQ(ProjectPointOnLine({0, 0}, {10, 10}, {10, 0}), wxPoint(5, 5));
    EXPECT_EQ(ProjectPointOnLine({0, 0}, {10, 0}, {-5, 3}), wxPoint(-5, 0)); // not clamped
    EXPECT_EQ(ProjectPointOnLine({3, 3}, {3, 3}, {9, 9}), wxPoint(3, 3));    // no line: a

    // The two ends may come in any order, and the borders of the box belong to it.
    EXPECT_TRUE(IsPointInSegmentBox({10, 0}, {0, 10}, {0, 0}));
    EXPECT_TRUE(IsPointInSegmentBox({10, 0}, {0, 10}, {10, 10}));
    EXPECT_FALSE(IsPointInSegmentBox({10, 0}, {0, 10}, {11, 5}));
    EXPECT_FLOAT_EQ(DotProduct(1, 2, 3, 4), 11.0f);
    EXPECT_EQ(TruncateToInt(-2.7), -2);
    // Values beyond the int range are limited to its ends and NaN becomes 0; a plain cast would be
    // undefined for all three.
    EXPECT_EQ(TruncateToInt(1e300), INT_MAX);
    EXPECT_EQ(TruncateToInt(-1e300), INT_MIN);
    EXPECT_EQ(TruncateToInt(NAN), 0);
}

TEST(GeometryHelpers, FindRectsPointsAndEdges)
{
    // The right and bottom borders at x + width and y + height still count, and the first match
    // wins: (10, 10) lies in both rectangles and gives 0.
    const std::vector<wxRect> rects{{0, 0, 10, 10}, {5, 5, 10, 10}};
    EXPECT_EQ(FindRectContaining({10, 10}, rects), 0); // edges inclusive
    EXPECT_EQ(FindRectContaining({11, 11}, rects), 1);
    EXPECT_EQ(FindRectContaining({16, 5}, rects), -1);

    const std::vector<wxPoint> points{{10, 10}, {20, 20}};
    // With 4 and 2 as the last arguments a point is hit from two pixels before it to two after: 8
    // and 12 find 10, 13 does not.
    EXPECT_EQ(FindPointAt({8, 8}, points, 4, 2), 0);
    EXPECT_EQ(FindPointAt({12, 12}, points, 4, 2), 0);
    EXPECT_EQ(FindPointAt({13, 12}, points, 4, 2), -1);
    EXPECT_EQ(FindPointAt({21, 19}, points, 4, 2), 1);

    const TPolygonList polygons{Square(0, 0, 10), Square(100, 100, 10)};
    int polygon = -1;
    int index = -1;
    // Hits corner (110, 110), which is index 2 of the second square.
    EXPECT_TRUE(FindPolygonPointAt({109, 111}, polygons, polygon, index, 4, 2));
    EXPECT_EQ(polygon, 1);
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(FindPolygonPointAt({50, 50}, polygons, polygon, index, 4, 2));

    EXPECT_EQ(GetPolygonPoint(polygons, 1, 3), wxPoint(100, 110));
    {
        // In a scope of its own, so that it records just the three lookups below. Each bad index,
        // negative or one past the end, returns (-1, -1) and logs one line.
        TLogCapture capture;
        EXPECT_EQ(GetPolygonPoint(polygons, 2, 0), wxPoint(-1, -1));
        EXPECT_EQ(GetPolygonPoint(polygons, 0, 4), wxPoint(-1, -1));
        EXPECT_EQ(GetPolygonPoint(polygons, -1, 0), wxPoint(-1, -1));
        EXPECT_EQ(capture.Lines().size(), 3u);
    }

    int insert = -1;
    wxPoint onEdge;
    // The insert index is where a new point would go to split the edge: 1 for the edge from corner
    // 0 to 1, and 4, the end of the list, for the closing edge. The returned point is the click
    // moved onto the edge.
    EXPECT_TRUE(FindEdgeAt({5, 1}, polygons[0], insert, onEdge));
    EXPECT_EQ(insert, 1);
    EXPECT_EQ(onEdge, wxPoint(5, 0));
    EXPECT_TRUE(FindEdgeAt({1, 5}, polygons[0], insert, onEdge)); // the closing edge
    EXPECT_EQ(insert, 4);
    EXPECT_EQ(onEdge, wxPoint(0, 5));
    // The centre is five pixels from each side, too far for a hit, whereas one pixel was near
    // enough.
    EXPECT_FALSE(FindEdgeAt({5, 5}, polygons[0], insert, onEdge));
    // A repeated point has no edge and divides by nothing.
    EXPECT_FALSE(FindEdgeAt({3, 3}, {{3, 3}, {3, 3}, {3, 3}}, insert, onEdge));
    // The bottom side runs from corner 2 to corner 3, so a new point goes in at 3 of the second
    // square.
    EXPECT_TRUE(FindPolygonEdgeAt({105, 111}, polygons, polygon, insert, onEdge));
    EXPECT_EQ(polygon, 1);
    EXPECT_EQ(insert, 3);
    EXPECT_EQ(onEdge, wxPoint(105, 110));
}

} // namespace
