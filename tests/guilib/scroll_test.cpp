// Scroll bars: thumb geometry, paging, dragging and clamping; scroll panes: the
// vertical bar that comes and goes with the content's height, and the wheel.
#include "guilib/scrollBar.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "guilib/scrollPane.h"
#include "guilib/textBox.h"
#include "support/recordingrenderer.h"

namespace
{

// The button state is independent of the event type: a press built with left false still pages or
// grabs the thumb, while the moves that drag a thumb pass true.
Event ScrollMouse(int type, int x, int y, bool left = false, int delta = 0)
{
    bool buttons[5] = {};
    buttons[0] = left;
    return Event(type, x, y, buttons, delta, false, false, false, false);
}

/// Content of a fixed natural height that takes no wheel events.
class TallContent : public Container
{
  public:
    explicit TallContent(float height) : Container("content"), m_natural(height) {}
    // The height is taken from m_natural at each measurement, so a test can change that field and
    // have the pane pick it up at its next layout or paint.
    void UpdateSize() override { m_maxSize = {100.0f, m_natural}; }
    bool HandleEvent(Event* event) override
    {
        // Refusing the wheel leaves it to the pane; if the content took it, the wheel tests would
        // never see the bar move.
        if (event->m_type == eWheelUp || event->m_type == eWheelDown)
            return false;
        return Container::HandleEvent(event);
    }
    float m_natural;
};

/// Remembers where the last mouse event reached it.
class PointerProbe : public Component
{
  public:
    // The bounds end at 100, so a pointer far below them gets here only while the probe holds the
    // mouse capture.
    PointerProbe() : Component("probe") { SetBounds({0, 0, 100, 100}); }
    bool HandleEvent(Event* event) override
    {
        lastY = event->m_y;
        return true;
    }
    int lastY = 0;
};

} // namespace

TEST(ScrollBarTest, ThumbGeometryPagingAndClamping)
{
    ScrollBar bar(0);
    bar.SetBounds({0, 0, 10, 200});
    bar.SetRange(100);
    bar.SetPageSize(10);
    bar.SetValue(45);
    float length = 0, position = 0;
    // The thumb is to the track as the page is to the range: 200 * 10 / 100 = 20 long, starting at
    // 200 * 45 / 100 = 90.
    bar.GetThumb(length, position);
    EXPECT_FLOAT_EQ(length, 20.0f);
    EXPECT_FLOAT_EQ(position, 90.0f);
    int notified = 0;
    bar.m_valueChanged.Connect([&](int) { ++notified; });
    // The thumb covers 90 to 110, so y 150 lies below it and the press adds one page of 10. At 55
    // the thumb covers 110 to 130, still above the pointer, so the same press pages again.
    Event press = ScrollMouse(eMousePressed, 5, 150);
    bar.HandleEvent(&press);
    EXPECT_EQ(bar.GetValue(), 55);
    bar.HandleEvent(&press);
    EXPECT_EQ(bar.GetValue(), 65);
    EXPECT_EQ(notified, 2);
    // The largest value is the range less the page, 100 - 10 = 90, which puts the thumb's end
    // exactly at the end of the track.
    bar.SetValue(1000);
    EXPECT_EQ(bar.GetValue(), 90);
}

TEST(ScrollBarTest, DraggingTheThumbFollowsThePointerWithinTheRange)
{
    ScrollBar bar(0);
    bar.SetBounds({0, 0, 10, 200});
    bar.SetRange(100);
    bar.SetPageSize(10);
    bar.SetValue(0);
    Event press = ScrollMouse(eMousePressed, 5, 20); // the thumb's last pixel
    bar.HandleEvent(&press);
    EXPECT_TRUE(bar.IsDragging());
    // Grabbing the thumb must not move it: a press on its edge that counted as below it would page
    // to 10 here.
    EXPECT_EQ(bar.GetValue(), 0);
    // Only the distance from the grab point counts: 120 - 20 = 100 pixels on a track of 200 for a
    // range of 100 gives 50.
    Event move = ScrollMouse(eMouseMove, 5, 120, true);
    bar.HandleEvent(&move);
    EXPECT_EQ(bar.GetValue(), 50);
    // 880 pixels from the grab point would be 440, so the value stops at 90; the drag goes on
    // although the pointer has left the bar.
    Event below = ScrollMouse(eMouseMove, 5, 900, true);
    bar.HandleEvent(&below);
    EXPECT_EQ(bar.GetValue(), 90);
    Event above = ScrollMouse(eMouseMove, 5, -900, true);
    bar.HandleEvent(&above);
    EXPECT_EQ(bar.GetValue(), 0);
    Event release = ScrollMouse(eMouseReleased, 5, 0);
    bar.HandleEvent(&release);
    EXPECT_FALSE(bar.IsDragging());
}

TEST(ScrollBarTest, ARangeOfZeroTakesClicksAndPaints)
{
    TRecordingRenderer renderer;
    ScrollBar bar(0);
    bar.SetBounds({0, 0, 10, 200});
    bar.SetRange(0);
    bar.SetPageSize(10);
    // Starting both at -1 shows that GetThumb really writes them. With no range there is nothing
    // to divide by, and the thumb fills the whole track.
    float length = -1, position = -1;
    bar.GetThumb(length, position);
    EXPECT_FLOAT_EQ(length, 200.0f);
    EXPECT_FLOAT_EQ(position, 0.0f);
    // The first two positions lie on the full-length thumb and 250 lies past the track; each goes
    // through press, drag, wheel and release, and the value has to remain 0 through them all.
    for (int y : {0, 100, 250}) {
        Event press = ScrollMouse(eMousePressed, 5, y);
        EXPECT_TRUE(bar.HandleEvent(&press));
        Event move = ScrollMouse(eMouseMove, 5, y + 7, true);
        bar.HandleEvent(&move);
        Event wheel = ScrollMouse(eWheelDown, 5, y, false, -1);
        bar.HandleEvent(&wheel);
        Event release = ScrollMouse(eMouseReleased, 5, y);
        bar.HandleEvent(&release);
    }
    bar.Paint();
    EXPECT_EQ(bar.GetValue(), 0);
}

TEST(ScrollBarTest, RangesAndPagesNearTheIntLimitKeepTheValueInRange)
{
    struct Case {
        // The page is set twice, before and after the value, so that a value legal for the first
        // page can be too large for the second. A negative pressY or moveY skips that event.
        int range, page, value, pageAfter, pressY, moveY, expected;
    };
    // In the first case the drag asks for 100000 / 200 = 500 times INT_MAX. In the second, range
    // minus page is INT_MAX + 1. In the third, adding a page of 100 to INT_MAX - 10 would pass the
    // limit. Computed in int, each would overflow before the clamp could act.
    const Case cases[] = {
        {INT_MAX, 0, 0, 0, 0, 100000, INT_MAX},                   // dragged far past the end
        {INT_MAX, -1, 5, -1, -1, -1, 5},                          // a negative page when clamping
        {INT_MAX, 10, INT_MAX - 10, 100, 201, -1, INT_MAX - 100}, // paged after the page grew
    };
    for (const Case& c : cases) {
        ScrollBar bar(0);
        bar.SetBounds({0, 0, 10, 200});
        bar.SetRange(c.range);
        bar.SetPageSize(c.page);
        bar.SetValue(c.value);
        bar.SetPageSize(c.pageAfter);
        if (c.pressY >= 0) {
            Event press = ScrollMouse(eMousePressed, 5, c.pressY, true);
            bar.HandleEvent(&press);
        }
        if (c.moveY >= 0) {
            Event move = ScrollMouse(eMouseMove, 5, c.moveY, true);
            bar.HandleEvent(&move);
        }
        EXPECT_EQ(bar.GetValue(), c.expected) << c.range << " " << c.page << " " << c.value;
    }

    ScrollBar wide(0);
    wide.SetBounds({0, 0, 10, 200});
    // The proportional length would be 200 * INT_MAX / 1, far past what an int holds, so it is
    // capped. The comparison is made in float, where INT_MAX rounds to 2147483648.
    wide.SetRange(1);
    wide.SetPageSize(INT_MAX);
    float length = 0, position = -1;
    wide.GetThumb(length, position);
    EXPECT_EQ(length, float(INT_MAX))
        << "a page far larger than the range gives the longest thumb an int holds";
    EXPECT_EQ(position, 0.0f);
}

TEST(SliderTest, HoldsItsValuesAndTakesNoEvents)
{
    Slider slider(5, 0, 10);
    slider.SetRange(-3, 3);
    // 8 lies outside -3 to 3 and is kept as given: unlike the scroll bar, the slider does not
    // clamp its value.
    slider.SetValue(8);
    EXPECT_EQ(slider.GetValue(), 8);
    EXPECT_EQ(slider.GetMin(), -3);
    Event press = ScrollMouse(eMousePressed, 1, 1);
    EXPECT_FALSE(slider.HandleEvent(&press));
}

TEST(ScrollPaneTest, TallContentShowsTheBarAndTheWheelScrollsToTheEnd)
{
    // Allocated with new because the pane owns the content it shows and deletes it.
    auto* content = new TallContent(400.0f);
    ScrollPane pane(content);
    pane.SetBounds({0, 0, 200, 300});
    pane.Layout();
    ASSERT_TRUE(pane.IsVerticalBarShown());
    ScrollBar* bar = pane.GetVerticalBar();
    EXPECT_TRUE(pane.HasChild(bar));
    // The bar takes the rightmost 10 pixels, 200 - 10 = 190, over the full height. Its page is the
    // visible height and its range the content's height.
    EXPECT_EQ(bar->GetRect(), (Rect{190, 0, 10, 300}));
    EXPECT_EQ(bar->m_pageSize, 300);
    EXPECT_EQ(bar->m_range, 400);
    std::vector<int> values;
    // Each step moves 50 pixels until 400 - 300 = 100, where the third stops. The content's offset
    // is the bar's value negated.
    for (int i = 0; i < 3; ++i) {
        Event wheel = ScrollMouse(eWheelDown, 50, 50, false, -1);
        EXPECT_TRUE(pane.HandleEvent(&wheel));
        values.push_back(bar->GetValue());
    }
    EXPECT_EQ(values, (std::vector<int>{50, 100, 100}));
    EXPECT_EQ(content->GetScrollOffsetY(), -100);

    TRecordingRenderer renderer;
    // 250 fits into 300, so painting has to measure again, drop the bar and also reset the offset;
    // otherwise the content would stay shifted up by 100 with no bar to bring it back.
    content->m_natural = 250.0f;
    pane.Paint();
    EXPECT_FALSE(pane.IsVerticalBarShown());
    EXPECT_EQ(bar->GetValue(), 0);
    EXPECT_EQ(content->GetScrollOffsetY(), 0);
}

TEST(ScrollPaneTest, ScrollToSetsTheOffsetAndTheClampedBar)
{
    auto* content = new TallContent(400.0f);
    ScrollPane pane(content);
    pane.SetBounds({0, 0, 200, 300});
    pane.Layout();
    pane.ScrollTo(-1, 70);
    EXPECT_EQ(content->GetScrollOffsetY(), -70);
    EXPECT_EQ(pane.GetVerticalBar()->GetValue(), 70);
    // The offset takes the request as it is, while the bar stops at 400 - 300 = 100, so past the
    // end the two no longer agree.
    pane.ScrollTo(-1, 500);
    EXPECT_EQ(content->GetScrollOffsetY(), -500);
    EXPECT_EQ(pane.GetVerticalBar()->GetValue(), 100);
}

TEST(ScrollPaneTest, ContentHeightsBeyondTheIntRangeAndHugeWheelStepsStayInRange)
{
    // 3e9 exceeds INT_MAX, about 2.147e9, and converting such a float to int is undefined in C++,
    // so the height must be limited before the conversion.
    auto* content = new TallContent(3e9f);
    ScrollPane pane(content);
    pane.SetBounds({0, 0, 200, 300});
    pane.Layout();
    ASSERT_TRUE(pane.IsVerticalBarShown());
    ScrollBar* bar = pane.GetVerticalBar();
    EXPECT_EQ(bar->m_range, INT_MAX) << "a height past the int range counts as the largest int";
    // About 1.07e9 steps of 50 pixels overflow an int many times over; the result still has to be
    // the ordinary end of the range, INT_MAX - 300.
    Event wheel = ScrollMouse(eWheelDown, 50, 50, false, INT_MIN / 2);
    EXPECT_TRUE(pane.HandleEvent(&wheel));
    EXPECT_EQ(bar->GetValue(), INT_MAX - 300);
    EXPECT_EQ(content->GetScrollOffsetY(), -(INT_MAX - 300));

    // NaN compares false with every number, so limiting by comparison alone can let it through to
    // the int conversion.
    content->m_natural = NAN;
    pane.Paint();
    EXPECT_FALSE(pane.IsVerticalBarShown()) << "a NaN height is no height: the bar goes";
    EXPECT_EQ(content->GetScrollOffsetY(), 0);

    // A request at the low end of the ints: the offsets stop at the other end, the bars at 0.
    content->m_natural = 3e9f;
    // An offset is the request negated, and -INT_MIN is one more than INT_MAX, so it cannot be
    // formed in int.
    pane.ScrollTo(INT_MIN, INT_MIN);
    EXPECT_EQ(content->m_scrollOffsetX, INT_MAX);
    EXPECT_EQ(content->GetScrollOffsetY(), INT_MAX);
    EXPECT_EQ(bar->GetValue(), 0);
    EXPECT_EQ(pane.GetHorizontalBar()->GetValue(), 0);
}

TEST(ScrollPaneTest, AReplacedContentIsLeftDetachedAndOutlivesThePane)
{
    auto* first = new TallContent(500.0f);
    auto* second = new TallContent(50.0f);
    // On the heap so that the pane can be destroyed while the first content is still in use.
    auto* pane = new ScrollPane(first);
    pane->SetBounds({0, 0, 100, 100});
    pane->Layout();
    // Replacing the content hands the old one back to the caller. Both its links, parent and
    // scroll pane, must be cleared, or the event and paint calls after the delete could follow
    // them into freed memory.
    pane->SetContent(second);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(first->GetScrollPane(), nullptr);
    EXPECT_EQ(second->GetParent(), pane);
    delete pane; // deletes the content it shows, not the one it showed before
    Event move = ScrollMouse(eMouseMove, 5, 5);
    first->HandleEvent(&move);
    first->Paint();
    delete first;
}

TEST(ScrollPaneTest, AContentDeletedOrTakenElsewhereIsNoLongerThePanes)
{
    TRecordingRenderer renderer;
    auto* content = new TallContent(400.0f);
    ScrollPane pane(content);
    pane.SetBounds({0, 0, 200, 300});
    pane.Layout();
    ASSERT_TRUE(pane.IsVerticalBarShown());
    // The pane must learn of this deletion, since otherwise its own destructor would delete the
    // content a second time. The calls that follow run the pane with no content at all.
    delete content;
    EXPECT_EQ(pane.GetContent(), nullptr);
    pane.Paint();
    Event wheel = ScrollMouse(eWheelDown, 50, 50, false, -1);
    pane.HandleEvent(&wheel);
    pane.Layout();
    pane.ScrollTo(0, 10);

    // A text box that moves to another container no longer reaches back into the pane it left.
    Container other("form");
    auto* box = new TextBox;
    {
        ScrollPane shown(box);
        shown.SetBounds({0, 0, 200, 300});
        shown.Layout();
        // Adoption moves ownership to the form, so the pane's destructor at the end of this block
        // must leave the box alone.
        other.AdoptChild(box);
        EXPECT_EQ(shown.GetContent(), nullptr);
        EXPECT_EQ(box->GetScrollPane(), nullptr);
    }
    // The pane is gone by now; both calls would touch freed memory if the box still held a link to
    // it.
    box->UpdateSize();
    box->ScrollToVisualLine(3);
    EXPECT_EQ(box->GetParent(), &other);
}

TEST(ScrollPaneTest, AMouseHeldFarBelowAVeryTallScrolledContentStaysInRange)
{
    auto* content = new TallContent(3e9f);
    auto* probe = new PointerProbe;
    content->AdoptChild(probe);
    ScrollPane pane(content);
    pane.SetBounds({0, 0, 200, 300});
    pane.Layout();
    Event wheel = ScrollMouse(eWheelDown, 50, 50, false, INT_MIN / 2);
    pane.HandleEvent(&wheel);
    ASSERT_EQ(content->GetScrollOffsetY(), -(INT_MAX - 300));
    probe->CaptureMouse();
    // In content coordinates the pointer is at 1000 + (INT_MAX - 300), which is 700 past the
    // largest int.
    Event far = ScrollMouse(eMouseMove, 50, 1000, true);
    EXPECT_TRUE(pane.HandleEvent(&far));
    EXPECT_EQ(probe->lastY, INT_MAX) << "the content's coordinate stops at the largest int";
    // Subtracting the scroll distance from the limited coordinate would give 300, not 1000, so the
    // original has to be saved rather than computed back.
    EXPECT_EQ(far.m_y, 1000) << "the event is given back as it came";
}
