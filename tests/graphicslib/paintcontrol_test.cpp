#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "graphicslib/paintControl.h"

namespace {

/// A control over a 2000 x 600 content seen through a 1024 x 768 view.
struct ScrolledControl : ::testing::Test
{
    void SetUp() override
    {
        control.Init(2000, 600);
        control.SetViewSize(1024, 768);
    }
    TPaintControl control;
};

} // namespace

TEST(PaintControl, StartsVisibleUnscrolledAndEmpty)
{
    TPaintControl control;
    EXPECT_TRUE(control.IsVisible());
    EXPECT_FALSE(control.GetScrollOnEdges());
    EXPECT_EQ(control.GetScrollPosition(), wxPoint(0, 0));
    EXPECT_EQ(control.GetOrigin(), wxPoint(0, 0));
    EXPECT_EQ(control.GetScrollRect(), wxRect(0, 0, 0, 0));
    EXPECT_EQ(control.GetWidth(), 0);
}

TEST(PaintControl, InitSetsSizeViewAndScrollRect)
{
    TPaintControl control;
    control.SetOrigin(5, 6);
    control.SetScrollPositionF(3.5f, 2.0f);
    control.Init(640, 480);
    EXPECT_EQ(control.GetScrollPosition(), wxPoint(0, 0));
    EXPECT_EQ(control.GetScrollX(), 0.0f);
    EXPECT_EQ(control.GetOrigin(), wxPoint(0, 0));
    EXPECT_EQ(control.GetViewSize(), wxPoint(640, 480));
    EXPECT_EQ(control.GetScrollRect(), wxRect(0, 0, 640, 480));
    EXPECT_EQ(control.GetHeight(), 480);
}

TEST_F(ScrolledControl, FarEdgeIsAcceptedAndOneMoreIsPulledBack)
{
    // right = 1999: x = right + 1 - view width = 976.
    control.SetScrollX(976.0f);
    EXPECT_EQ(control.GetScrollX(), 976.0f);
    control.SetScrollX(977.0f);
    EXPECT_EQ(control.GetScrollX(), 976.0f);
    EXPECT_EQ(control.GetScrollPosition().x, 976);
}

TEST_F(ScrolledControl, ViewWiderThanTheRectangleGivesItsLeftEdge)
{
    control.SetScrollRect(wxRect(100, 0, 500, 600), 2000, 600);
    for (float x : {-50.0f, 0.0f, 100.0f, 300.0f, 1500.0f}) {
        control.SetScrollX(x);
        EXPECT_EQ(control.GetScrollX(), 100.0f) << x;
        EXPECT_EQ(control.GetScrollPosition().x, 100) << x;
    }
    // The view is taller than the content too: y is pinned to the top.
    control.SetScrollY(40.0f);
    EXPECT_EQ(control.GetScrollY(), 0.0f);
}

TEST_F(ScrolledControl, NegativeFractionKeepsItsFloatAndTruncatesTowardZero)
{
    control.SetScrollPositionF(-0.5f, -0.5f);
    EXPECT_EQ(control.GetScrollX(), -0.5f);
    EXPECT_EQ(control.GetScrollY(), -0.5f);
    EXPECT_EQ(control.GetScrollPosition(), wxPoint(0, 0));
}

TEST(PaintControl, NegativeFractionInsideTheRectangleStays)
{
    TPaintControl control;
    control.Init(100, 100);
    control.SetViewSize(10, 10);
    control.SetScrollPositionF(0.0f, 0.0f);
    // Scroll rectangles never start left of 0, so the clamp pulls -0.5 to the edge.
    control.SetScrollX(-0.5f);
    EXPECT_EQ(control.GetScrollX(), 0.0f);
    control.SetScrollX(12.75f);
    EXPECT_EQ(control.GetScrollX(), 12.75f);
    EXPECT_EQ(control.GetScrollPosition().x, 12);
}

TEST(PaintControl, ScrollSettersBypassTheClamp)
{
    TPaintControl control;
    control.Init(100, 100);
    control.SetScrollPosition(wxPoint(500, -20));
    EXPECT_EQ(control.GetScrollPosition(), wxPoint(500, -20));
    EXPECT_EQ(control.GetScrollY(), -20.0f);
    control.SetScrollPositionF(-7.9f, 300.25f);
    EXPECT_EQ(control.GetScrollPosition(), wxPoint(-7, 300));
    EXPECT_EQ(control.GetScrollX(), -7.9f);
}

TEST(PaintControl, ScrollRectEdgesOutsideTheSizeAreReplaced)
{
    struct Case {
        wxRect given;
        wxRect kept;
    };
    const Case cases[] = {
        {{100, 50, 300, 200}, {100, 50, 300, 200}},  // inside
        {{100, 0, 1000, 600}, {100, 0, 800, 600}},   // right past the width: the full width
        {{-5, 0, 100, 600}, {0, 0, 100, 600}},       // left below 0
        {{900, 0, 10, 600}, {0, 0, 800, 600}},       // x past the width, and its right edge too
        {{0, 10, 800, 700}, {0, 10, 800, 600}},      // bottom past the height
        {{0, -20, 800, 30}, {0, 0, 800, 30}},        // top below 0
        {{0, -20, 800, 10}, {0, 0, 800, 600}},       // bottom below 0 too
        {{0, 0, 0, 0}, {0, 0, 800, 600}},            // no area: its edges (-1) stand outside
        // A scene's data or its script may give any numbers: edges beyond the int range.
        {{100, 0, INT_MAX, 600}, {100, 0, 800, 600}},
        {{INT_MAX, INT_MAX, 10, 10}, {0, 0, 800, 600}},
        {{0, 10, 800, INT_MAX}, {0, 10, 800, 600}},
        {{-10, 0, INT_MIN, 600}, {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        TPaintControl control;
        control.Init(10, 10);
        control.SetScrollRect(c.given, 800, 600);
        EXPECT_EQ(control.GetScrollRect(), c.kept) << c.given.x << "," << c.given.y;
        EXPECT_EQ(control.GetWidth(), 800);
        EXPECT_EQ(control.GetHeight(), 600);
    }
}

TEST(PaintControl, AnAreaLeftOutScrollsTheWholePicture)
{
    // A 1000-wide scene whose data leaves the scrollable area out holds (0, 0, 0, 0): the view
    // follows a character at x 960 to the picture's right edge, as it does with the area given.
    for (const wxRect& area : {wxRect(0, 0, 0, 0), wxRect(0, 0, 1000, 600)}) {
        TPaintControl control;
        control.Init(640, 480);
        control.SetScrollRect(area, 1000, 600);
        EXPECT_EQ(control.GetScrollRect(), wxRect(0, 0, 1000, 600)) << area.width;
        control.SetScrollX(960.0f - 320.0f);
        control.SetScrollY(70.0f);
        EXPECT_EQ(control.GetScrollPosition(), wxPoint(360, 70)) << area.width;
        control.SetScrollX(200.5f);
        EXPECT_EQ(control.GetScrollX(), 200.5f) << area.width;
    }
}

TEST_F(ScrolledControl, NewScrollRectClampsTheCurrentPosition)
{
    control.SetScrollX(900.0f);
    control.SetScrollRect(wxRect(0, 0, 1500, 600), 2000, 600);
    EXPECT_EQ(control.GetScrollX(), 476.0f);
    control.SetSize(3000, 600);
    EXPECT_EQ(control.GetScrollRect(), wxRect(0, 0, 3000, 600));
    EXPECT_EQ(control.GetScrollX(), 476.0f);
}

TEST_F(ScrolledControl, ScreenToSceneAddsScrollAndTakesOrigin)
{
    control.SetScrollX(200.5f);
    control.SetOrigin(10, 20);
    EXPECT_EQ(control.ScreenToScene(wxPoint(50, 60)), wxPoint(240, 40));
}

TEST(PaintControl, DestroyingTheCurrentControlClearsIt)
{
    auto first = std::make_unique<TPaintControl>();
    TPaintControl second;
    TPaintControl::SetCurrent(&second);
    first.reset();
    EXPECT_EQ(TPaintControl::GetCurrent(), &second);
    {
        TPaintControl current;
        TPaintControl::SetCurrent(&current);
    }
    EXPECT_EQ(TPaintControl::GetCurrent(), nullptr);
}

TEST_F(ScrolledControl, AScriptsNotANumberScrollIsClampedToTheRectanglesNearEdge)
{
    // A script may store any float, unclamped; the next clamp makes a valid position of it.
    control.SetScrollRect(wxRect(100, 50, 1800, 550), 2000, 600);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    control.SetScrollPositionF(nan, nan);
    EXPECT_EQ(control.GetScrollPosition(), wxPoint(0, 0));
    control.SetScrollRect(wxRect(100, 50, 1800, 550), 2000, 600);
    EXPECT_EQ(control.GetScrollX(), 100.0f);
    EXPECT_EQ(control.GetScrollPosition(), wxPoint(100, 50));
    control.SetScrollX(nan);
    EXPECT_EQ(control.GetScrollX(), 100.0f);
}

TEST(PaintControl, ViewSizesAtTheEndsOfTheIntRange)
{
    // A game file's window size may be any int: the far edge the view leaves stays a number, and
    // the whole position stops at the int range's end.
    struct TCase {
        int view;
        float scroll;
        float exact;
        int whole;
    } cases[] = {
        {INT_MIN, 3e9f, 2147484928.0f, 2147483520},
        {INT_MIN, 200.0f, 200.0f, 200},
        {INT_MAX, 200.0f, 0.0f, 0},
        {INT_MAX, -3e9f, 0.0f, 0},
    };
    for (const TCase& c : cases) {
        TPaintControl control;
        control.Init(1280, 360);
        control.SetViewSize(c.view, c.view);
        control.SetScrollX(c.scroll);
        EXPECT_EQ(control.GetScrollX(), c.exact) << c.view << " " << c.scroll;
        EXPECT_EQ(control.GetScrollPosition().x, c.whole) << c.view << " " << c.scroll;
    }
}

TEST(PaintControl, ScreenToSceneAtTheEndsOfTheIntRange)
{
    struct TCase {
        wxPoint scroll, origin, screen, scene;
    } cases[] = {
        {{2147483520, INT_MIN}, {-5, 5}, {448, -448}, {INT_MAX, INT_MIN}},
        {{INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {0, 0}, {INT_MIN, INT_MAX}},
        {{INT_MAX, INT_MIN}, {INT_MAX, INT_MIN}, {-1, 1}, {-1, 1}},
    };
    for (const TCase& c : cases) {
        TPaintControl control;
        control.SetScrollPosition(c.scroll);
        control.SetPosition(c.origin);
        EXPECT_EQ(control.ScreenToScene(c.screen), c.scene) << c.scroll.x << "," << c.origin.x;
    }
}
