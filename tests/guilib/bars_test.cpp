// Progress bars fill their track by value / maximum; resizer handles change their
// target's maximum width; bars and status bars are strips of fixed thickness.
#include "guilib/progressBar.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "guilib/baseContainer.h"
#include "guilib/sizer.h"
#include "guilib/statusBar.h"
#include "qjcommon/freetypeFont.h"
#include "support/logcapture.h"
#include "support/recordingrenderer.h"

namespace
{

// The style sheet behind GetStyleSheet() is shared, so it is cleared before and after each test.
// Otherwise a rule parsed in one test would still colour the bars of the next.
class BarsTest : public ::testing::Test
{
  protected:
    void SetUp() override { GetStyleSheet().Clear(); }
    void TearDown() override { GetStyleSheet().Clear(); }
    TRecordingRenderer m_renderer;
};

// The position is passed on as given, so its meaning depends on the receiver: root coordinates
// when sent through the root, the handle's own when sent straight to the handle.
Event BarsMouse(int type, int x, int y)
{
    const bool none[5] = {};
    return Event(type, x, y, none, 0, false, false, false, false);
}

/// Counts layouts of its container through eLayout.
struct LayoutCounter {
    explicit LayoutCounter(Container& c)
    {
        // The listener holds this, so the counter must stay where it was built and still exist
        // whenever the container sends eLayout. It returns false so that the event goes on to
        // later listeners.
        c.AddListener(eLayout, [this](Event*) {
            ++count;
            return false;
        });
    }
    int count = 0;
};

} // namespace

TEST_F(BarsTest, ProgressFillsItsShareFromTheLeft)
{
    // The plain rule colours the track and the glyph:checked rule the filled part, which makes the
    // two fills easy to tell apart.
    GetStyleSheet().Parse("progressbar { background: #202020; }\nprogressbar glyph:checked { background: #00ff00; }");
    BaseContainer root;
    root.SetSize(300, 100);
    auto* bar = new ProgressBar;
    root.AdoptChild(bar);
    bar->SetBounds({10, 5, 120, 20});
    bar->ApplyStyle();
    EXPECT_EQ(bar->GetMaxSize().y, 20.0f);
    EXPECT_EQ(bar->GetMaxSize().x, kGuiUnlimited);

    struct TCase {
        int max, value, filled;
    };
    // The filled width is 120 * value / max, held between 0 and 120: 50 of 200 gives 30, 250 of
    // 200 stops at 120, and -5 gives 0. A maximum of 0 must not be divided by: the bar is then
    // empty at value 0 and full at value 7.
    const TCase cases[] = {{200, 50, 30}, {200, 250, 120}, {200, -5, 0}, {0, 0, 0}, {0, 7, 120}, {200, 0, 0}};
    for (const TCase& c : cases) {
        bar->SetMaximum(c.max);
        bar->SetValue(c.value);
        m_renderer.fills.clear();
        // Paint draws at this global origin and does not add the bar's own position again: the
        // track is expected at x 10, not 20.
        g_origin = {10, 5};
        bar->Paint();
        // Two fills are expected even for an empty bar. The second then has width 0, so reading
        // fills[1] below works in each case.
        ASSERT_EQ(m_renderer.fills.size(), 2u) << c.max << " " << c.value;
        EXPECT_EQ(m_renderer.fills[0].rect, wxRect(10, 5, 120, 20)) << "the track";
        EXPECT_EQ(m_renderer.fills[1].colour, 0x0000FF00u);
        EXPECT_EQ(m_renderer.fills[1].rect.GetWidth(), c.filled) << c.max << " " << c.value;
        EXPECT_EQ(m_renderer.fills[1].rect.GetX(), 10);
    }
    g_origin = {};

    ProgressBar fresh;
    EXPECT_EQ(fresh.m_max, 0);
    EXPECT_EQ(fresh.m_value, 0);
    EXPECT_EQ(fresh.GetFraction(), 0.0f) << "a new bar is empty";
}

TEST_F(BarsTest, ResizerChangesTheTargetAtTheRelease)
{
    BaseContainer root;
    root.SetSize(400, 100);
    auto* row = new AlignSizer(0);
    root.SetSizer(row);
    auto* target = new Component("target");
    // The maximum holds the target at 100, which puts the handle at x 100. The minimum of 40 is
    // well below the widths this drag reaches.
    target->m_maxSize = {100, kGuiUnlimited};
    target->m_minSize = {40, 0};
    row->Add(target);
    auto* handle = new ResizerHandle(target, 0, false);
    row->Add(handle);
    auto* rest = new Component("rest");
    row->Add(rest);
    root.Layout();
    EXPECT_EQ(handle->GetMinSize().x, 3.0f);
    EXPECT_EQ(handle->GetMaxSize().x, 3.0f);
    EXPECT_EQ(handle->GetCursor(nullptr), eCursorSizeWE);
    ASSERT_EQ(handle->m_x, 100.0f);
    // Attached after the first Layout, so the count starts at 0 and shows only the layouts that
    // the handle causes.
    LayoutCounter layouts(root);

    // Moves outside a drag change nothing.
    Event idle = BarsMouse(eMouseMove, 50, 5);
    // The handle consumes the move although no drag is on, but it keeps its offset and asks for no
    // repaint.
    EXPECT_TRUE(handle->HandleEvent(&idle));
    EXPECT_EQ(handle->m_offset, 0);
    EXPECT_FALSE(handle->NeedsRepaint());

    // The handle is 3 wide from x 100, so 101 lies on it.
    Event over = BarsMouse(eMouseMove, 101, 5);
    root.HandleEvent(&over);
    Event press = BarsMouse(eMousePressed, 101, 5);
    root.HandleEvent(&press);
    EXPECT_TRUE(handle->m_dragging);
    EXPECT_EQ(root.GetCaptured(), handle);
    // 150 is far outside the narrow handle, which gets the move because it has captured the mouse.
    // The offset is in its own coordinates: 150 - 100 = 50.
    Event drag = BarsMouse(eMouseMove, 150, 5);
    root.HandleEvent(&drag);
    EXPECT_EQ(handle->m_offset, 50) << "the pointer's x in the handle";
    EXPECT_TRUE(handle->NeedsRepaint());
    EXPECT_EQ(target->GetMaxSize().x, 100.0f) << "nothing changes before the release";
    Event release = BarsMouse(eMouseReleased, 150, 5);
    root.HandleEvent(&release);
    // The offset is added to the old maximum at the release: 100 + 50 = 150.
    EXPECT_EQ(target->GetMaxSize().x, 150.0f);
    EXPECT_EQ(target->m_width, 150.0f) << "the container laid out again";
    EXPECT_EQ(layouts.count, 1);
    EXPECT_FALSE(handle->m_dragging);
    EXPECT_EQ(handle->m_offset, 0);
    EXPECT_EQ(root.GetCaptured(), nullptr);

    // A press and release without a move: no change, but a layout all the same.
    Event again = BarsMouse(eMousePressed, 1, 1);
    // This time the events go straight to the handle, past the root. The offset is still 0, so the
    // width stays 150 + 0, yet the release lays the container out again and the count becomes 2.
    handle->HandleEvent(&again);
    Event up = BarsMouse(eMouseReleased, 1, 1);
    handle->HandleEvent(&up);
    EXPECT_EQ(target->GetMaxSize().x, 150.0f);
    EXPECT_EQ(layouts.count, 2);
}

TEST_F(BarsTest, InvertedResizerNarrowsDownToTheMinimum)
{
    Container holder("holder");
    holder.SetSize(400, 50);
    auto* target = new Component("target");
    holder.Add(target);
    // A minimum of 9900 lies just under the 10000 that an unlimited width counts as, so a drag of
    // moderate length can reach the limit.
    target->m_minSize.x = 10000.0f - 100.0f;
    // Orientation 1 puts the thickness of 3 in y, but the drag below still works on x and changes
    // the target's width. With the last argument true, a move to the right makes the target
    // narrower.
    ResizerHandle handle(target, 1, true);
    EXPECT_EQ(handle.GetMinSize().y, 3.0f);
    EXPECT_EQ(handle.GetMaxSize().y, 3.0f);
    Event press = BarsMouse(eMousePressed, 0, 0);
    handle.HandleEvent(&press);
    Event move = BarsMouse(eMouseMove, 30, 0);
    handle.HandleEvent(&move);
    Event release = BarsMouse(eMouseReleased, 30, 0);
    handle.HandleEvent(&release);
    EXPECT_EQ(target->GetMaxSize().x, 10000.0f - 30.0f) << "the unlimited width became a real one";
    // The release ended the first drag, so a new press is needed. The second drag starts from
    // 9970, and 9970 - 500 = 9470 is below the minimum, so the width stops at 9900.
    handle.HandleEvent(&press);
    Event far = BarsMouse(eMouseMove, 500, 0);
    handle.HandleEvent(&far);
    handle.HandleEvent(&release);
    EXPECT_EQ(target->GetMaxSize().x, 9900.0f) << "stops at the minimum width";
}

TEST_F(BarsTest, BarsAre25WideInEitherOrientation)
{
    for (int orientation : {0, 1}) {
        // The thickness is the width for both orientations; the argument does not turn it into a
        // height.
        Bar bar(orientation);
        EXPECT_EQ(bar.GetMinSize().x, 25.0f);
        EXPECT_EQ(bar.GetMaxSize().x, 25.0f);
        ASSERT_NE(dynamic_cast<AlignSizer*>(bar.GetSizer()), nullptr);
    }
    Bar column(1);
    // No parent lays this bar out, so its size is set by hand. Layout then shares the height of
    // 100 equally between two children without limits, 50 each, at the full width of 25.
    column.m_width = 25, column.m_height = 100;
    auto* a = new Component("a");
    auto* b = new Component("b");
    column.Add(a);
    column.Add(b);
    column.Layout();
    EXPECT_EQ(a->GetRect(), (Rect{0, 0, 25, 50}));
    EXPECT_EQ(b->GetRect(), (Rect{0, 50, 25, 50}));
}

TEST_F(BarsTest, StatusBarKeepsTextsAndFields)
{
    StatusBar status;
    EXPECT_EQ(status.GetMinSize().y, 20.0f);
    EXPECT_EQ(status.GetMaxSize().y, 20.0f);
    // Setting field 2 of an empty bar creates fields 0 and 1 as empty texts, and the caches grow
    // to the same count.
    status.SetFieldText(2, "third");
    EXPECT_EQ(status.GetFieldTexts(), (std::vector<std::string>{"", "", "third"}));
    EXPECT_EQ(status.GetFieldCacheCount(), 3u);
    status.SetFieldText(-1, "ignored");
    EXPECT_EQ(status.GetFieldTexts().size(), 3u);
    status.ClearFields();
    EXPECT_TRUE(status.GetFieldTexts().empty());
    EXPECT_EQ(status.GetFieldCacheCount(), 3u) << "the caches stay";
    // The texts grow again from nothing to one, while the cache count stays at 3, so the two
    // counts may differ after ClearFields.
    status.SetFieldText(0, "first");
    EXPECT_EQ(status.GetFieldTexts(), (std::vector<std::string>{"first"}));
    EXPECT_EQ(status.GetFieldCacheCount(), 3u);

    status.SetText("ready");
    EXPECT_EQ(status.GetText(), "ready");
    EXPECT_TRUE(status.GetTextCache().IsStale());

    // A field number no status bar has is refused with a log line, not allocated up to.
    TLogCapture log;
    status.SetFieldText(INT_MAX, "far");
    EXPECT_EQ(status.GetFieldTexts(), (std::vector<std::string>{"first"}));
    EXPECT_EQ(status.GetFieldCacheCount(), 3u);
    // back() on an empty list is undefined, so the failure message checks for lines first.
    EXPECT_TRUE(log.Contains("status bar field 2147483647")) << (log.Lines().empty() ? "" : log.Lines().back());
}

TEST_F(BarsTest, StatusBarFillsItsColourAndPaintsNoChildren)
{
    StatusBar status;
    status.SetBounds({0, 0, 200, 20});
    auto* child = new ProgressBar;
    child->SetBounds({0, 0, 50, 20});
    status.AdoptChild(child);
    GetStyleSheet().Parse("progressbar { background: #ff0000; }");
    // The default font outlives this test, so its two colours are saved here and put back at the
    // end, keeping later tests free of what painting sets.
    TFreetypeFont& font = GetGuiDefaultFont();
    const uint32_t colour = font.GetColor(), background = font.GetSubpixelBackground();
    g_origin = {3, 4};
    status.Paint();
    EXPECT_TRUE(m_renderer.fills.empty()) << "no colour, no face, no children";
    status.SetColour(0xFF0000);
    status.Paint();
    ASSERT_EQ(m_renderer.fills.size(), 1u);
    EXPECT_EQ(m_renderer.fills[0].rect, wxRect(3, 4, 200, 20));
    EXPECT_EQ(m_renderer.fills[0].colour, 0x00FF0000u);
    EXPECT_EQ(m_renderer.fills[0].alpha, 1.0f);
    EXPECT_EQ(status.GetFont()->GetColor(), 0u) << "black text";
    // The font's subpixel background has to match the bar's fill, because the edges of subpixel
    // glyphs are mixed with that colour.
    EXPECT_EQ(status.GetFont()->GetSubpixelBackground(), 0x00FF0000u);
    g_origin = {};
    font.SetColor(colour);
    font.SetSubpixelBackground(background);
}
