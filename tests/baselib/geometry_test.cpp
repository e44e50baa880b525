/*
 * Pins down the integer arithmetic of rectangles, points and colours, mainly at edges and at the
 * limits of int. Three edge conventions live side by side and must not be mixed up: GetRight and
 * GetBottom name the last unit inside, Contains accepts one unit beyond that, and Intersects wants
 * a real overlap. Calls that change a rectangle are checked on a copy or on a preset output, so
 * that both the result and what stays untouched can be seen.
 */
#include <gtest/gtest.h>

#include <climits>

#include "baselib/geometry.h"

namespace {

TEST(GeometryRect, EdgesAreInclusive)
{
    // The last column is 10 + 5 - 1 = 14.
    wxRect r(10, 10, 5, 5);
    EXPECT_EQ(r.GetRight(), 14);
    EXPECT_EQ(r.GetBottom(), 14);
    // Setting an edge keeps the origin and changes the size: 20 - 10 + 1 = 11. A bottom of 9, just
    // above y = 10, gives a height of 0.
    r.SetRight(20);
    EXPECT_EQ(r.GetWidth(), 11);
    r.SetBottom(9);
    EXPECT_EQ(r.GetHeight(), 0);
    EXPECT_EQ(r.GetX(), 10);
    EXPECT_EQ(r.GetY(), 10);
}

struct ContainsCase {
    wxRect rect;
    wxPoint point;
    bool inside;
};

TEST(GeometryRect, ContainsReachesOnePastRightAndBottom)
{
    // For a rectangle at 10 of width 5, x = 15 is still inside and 16 is not. By the same rule a
    // rectangle of size zero contains its own origin.
    const ContainsCase cases[] = {
        {{10, 10, 5, 5}, {15, 15}, true}, // x + width, y + height
        {{10, 10, 5, 5}, {16, 10}, false},
        {{10, 10, 5, 5}, {10, 16}, false},
        {{10, 10, 5, 5}, {10, 10}, true},
        {{10, 10, 5, 5}, {9, 12}, false},
        {{10, 10, 5, 5}, {12, 9}, false},
        {{10, 10, 5, 5}, {14, 14}, true},
        {{0, 0, 0, 0}, {0, 0}, true},
        {{INT_MAX - 1, 0, 10, 10}, {INT_MAX, 5}, true}, // no overflow at the top of the range
    };
    for (const ContainsCase& c : cases) {
        EXPECT_EQ(c.rect.Contains(c.point), c.inside)
            << c.rect.x << "," << c.rect.y << " " << c.point.x << "," << c.point.y;
        // The overload with two numbers must agree with the one that takes a point.
        EXPECT_EQ(c.rect.Contains(c.point.x, c.point.y), c.inside);
    }
}

// The last field is what a holds after it has been clipped to b.
struct IntersectCase {
    wxRect a;
    wxRect b;
    bool intersects;
    wxRect intersection;
};

TEST(GeometryRect, IntersectsIgnoresTouchingEdgesAndIntersectClips)
{
    // When there is no overlap, the result sits at the larger left and top edges and both sizes
    // become 0, even if just one axis misses, as in the first row. In the last row x overlaps from
    // -5 to -2 and y from 0 to 3, which gives 3 by 3.
    const IntersectCase cases[] = {
        {{0, 0, 10, 10}, {10, 0, 10, 10}, false, {10, 0, 0, 0}},
        {{0, 0, 10, 10}, {5, 5, 10, 10}, true, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {0, 10, 10, 10}, false, {0, 10, 0, 0}},
        {{0, 0, 10, 10}, {9, 9, 10, 10}, true, {9, 9, 1, 1}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
        {{0, 0, 10, 10}, {20, 20, 5, 5}, false, {20, 20, 0, 0}},
        {{-5, -5, 10, 10}, {-10, 0, 8, 3}, true, {-5, 0, 3, 3}},
    };
    for (const IntersectCase& c : cases) {
        // Asked in both directions, since the answer must not depend on which rectangle is the
        // receiver.
        EXPECT_EQ(c.a.Intersects(c.b), c.intersects);
        EXPECT_EQ(c.b.Intersects(c.a), c.intersects);
        // Intersect changes the rectangle it is called on, so it works on a copy.
        wxRect r = c.a;
        r.Intersect(c.b);
        EXPECT_EQ(r, c.intersection) << r.x << "," << r.y << "," << r.width << "," << r.height;
    }
}

TEST(GeometryRect, IsEmptyNeedsAllFourZero)
{
    EXPECT_TRUE(wxRect(0, 0, 0, 0).IsEmpty());
    // A rectangle without area but away from the origin doesn't count as empty, so IsEmpty can't
    // stand in for a test of the area.
    EXPECT_FALSE(wxRect(3, 4, 0, 0).IsEmpty());
    EXPECT_FALSE(wxRect(0, 0, 1, 0).IsEmpty());
}

TEST(GeometryRect, PositionSizeAndOffset)
{
    wxRect r(wxPoint(1, 2), wxSize(3, 4));
    EXPECT_EQ(r, wxRect(1, 2, 3, 4));
    r.Offset(10, -2);
    EXPECT_EQ(r.GetPosition(), wxPoint(11, 0));
    r.Offset(wxPoint(-1, 1));
    EXPECT_EQ(r.GetPosition(), wxPoint(10, 1));
    r.SetSize(wxSize(7, 8));
    EXPECT_EQ(r.GetSize(), wxSize(7, 8));
    EXPECT_NE(r, wxRect(10, 1, 7, 9));
}

struct CombineCase {
    wxRect a;
    wxRect b;
    int distance;
    bool strict;
    bool ok;
    wxRect result;
    const char16_t* error;
};

TEST(GeometryRect, CombineRects)
{
    const char16_t* kAdjacency =
        u"combined(a,b): a and b don't satisfy adjacency requirements (are the coords normalized?)";
    const char16_t* kStrict = u"combined(a,b): strict combination not available";
    // The distance runs from one rectangle's last unit to the other's first: 0..9 and 10..19 are 1
    // apart, so a limit of 0 refuses them. In the last row it is 30 - 9 = 21, exactly the limit,
    // and the order of a and b doesn't matter. Strict refuses two neighbours even if they join
    // without a gap, but accepts a rectangle that already contains the other.
    const CombineCase cases[] = {
        {{0, 0, 10, 10}, {10, 0, 10, 10}, 1, false, true, {0, 0, 20, 10}, nullptr},
        {{0, 0, 10, 10}, {10, 0, 10, 10}, 0, false, false, {}, kAdjacency},
        {{0, 0, 10, 10}, {10, 0, 10, 10}, 1, true, false, {}, kStrict},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, 0, true, true, {0, 0, 10, 10}, nullptr},
        {{0, 0, 10, 10}, {0, 10, 10, 5}, 1, false, true, {0, 0, 10, 15}, nullptr},
        {{0, 0, 10, 10}, {30, 0, 10, 10}, 5, false, false, {}, kAdjacency},
        {{30, 0, 10, 10}, {0, 0, 10, 10}, 21, false, true, {0, 0, 40, 10}, nullptr},
    };
    for (const CombineCase& c : cases) {
        // A preset no row expects as a result, which shows that a refused combination leaves the
        // output alone.
        wxRect result(-1, -1, -1, -1);
        wxString error;
        EXPECT_EQ(CombineRects(c.a, c.b, c.distance, c.strict, result, &error), c.ok);
        if (c.ok) {
            EXPECT_EQ(result, c.result);
            EXPECT_TRUE(error.empty());
        } else {
            EXPECT_EQ(result, wxRect(-1, -1, -1, -1));
            EXPECT_EQ(error, wxString(c.error));
        }
    }
}

TEST(GeometryPoint, Arithmetic)
{
    const wxPoint a(3, -3);
    // Products are cut toward zero on both sides: 1.5 becomes 1 and -1.5 becomes -1, not -2.
    EXPECT_EQ(a * 0.5f, wxPoint(1, -1));
    EXPECT_EQ(a * 2.9f, wxPoint(8, -8));
    EXPECT_EQ(wxPoint(1, 2) + wxPoint(10, 20), wxPoint(11, 22));
    EXPECT_EQ(wxPoint(1, 2) - wxPoint(10, 20), wxPoint(-9, -18));
    EXPECT_EQ(-wxPoint(4, -5), wxPoint(-4, 5));
    wxPoint p(1, 1);
    p += wxPoint(2, 3);
    EXPECT_EQ(p, wxPoint(3, 4));
    p -= wxPoint(3, 4);
    EXPECT_EQ(p, wxPoint(0, 0));
    EXPECT_NE(p, wxPoint(0, 1));
    p.Set(7, 8);
    EXPECT_EQ(p, wxPoint(7, 8));
    // Out-of-range products clamp instead of being undefined.
    EXPECT_EQ(wxPoint(INT_MAX, INT_MIN) * 4.0f, wxPoint(INT_MAX, INT_MIN));
    // Moved sums stop at the int range's ends instead of wrapping to the other one.
    EXPECT_EQ(OffsetPoint(wxPoint(1, 2), 10, -20), wxPoint(11, -18));
    EXPECT_EQ(OffsetPoint(wxPoint(INT_MAX, INT_MIN), 1, -1), wxPoint(INT_MAX, INT_MIN));
    // The offsets are 64 bits wide because the negative of INT_MIN, 2147483648, doesn't fit an
    // int; the sum does and lands on 0.
    EXPECT_EQ(OffsetPoint(wxPoint(INT_MIN, INT_MAX), -int64_t{INT_MIN}, -int64_t{INT_MAX}), wxPoint(0, 0));
    // Here the offsets themselves lie far outside int, and the sum still stops at the nearer end.
    EXPECT_EQ(OffsetPoint(wxPoint(0, 0), int64_t{INT_MIN} * 4, int64_t{INT_MAX} * 4),
              wxPoint(INT_MIN, INT_MAX));
}

TEST(GeometryColour, SetStoresBytesInOrder)
{
    wxColour c;
    c.Set(1, 2, 3, 4);
    EXPECT_EQ(c.Red(), 1);
    EXPECT_EQ(c.Green(), 2);
    EXPECT_EQ(c.Blue(), 3);
    EXPECT_EQ(c.Alpha(), 4);
    // Each component keeps its low byte: 265 becomes 9 and -1 becomes 255.
    c.Set(256 + 9, -1, 0, 255);
    EXPECT_EQ(c, wxColour(9, 255, 0, 255));
}

} // namespace
