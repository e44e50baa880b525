// Buttons, static boxes, lines and spacers, bitmaps and viewports, dialogs and the
// answer dialogs: clicks, sizes, drags, closing and what they hand the renderer.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "guilib/baseContainer.h"
#include "guilib/bitmap.h"
#include "guilib/button.h"
#include "guilib/dialog.h"
#include "guilib/messageDialog.h"
#include "guilib/sizer.h"
#include "guilib/staticBox.h"
#include "qjcommon/freetypeFont.h"
#include "support/guiskins.h"
#include "support/logcapture.h"
#include "support/recordingrenderer.h"

namespace
{

// SetUp asserts that this file loads, so on a machine without the font at this path the fixture's
// tests fail before their bodies run.
const char* const kWidgetsMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Coordinates are those of whoever receives the event. Tests that go through the root pass root
// positions, such as 101 for a dialog at x 100, while tests that call a dialog directly count from
// its own corner, such as 1.
Event WidgetMouse(int type, int x, int y)
{
    const bool none[5] = {};
    return Event(type, x, y, none, 0, false, false, false, false);
}

// The style sheet and the default font are global, so SetUp resets both for each test. Expected
// sizes below rely on this: no skin rules, and one known monospaced face.
class WidgetsTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitFreetype()); }
    void SetUp() override
    {
        // Rules left by an earlier test could change the margins and sizes of widgets, so they go
        // before the test creates its first one.
        GetStyleSheet().Clear();
        ASSERT_TRUE(
            GetGuiDefaultFont().LoadFont(FromUTF8(kWidgetsMono), 12.0f, 0xFFFFFF, false, 0, 0, false, wxPoint()));
        // Read from the loaded face rather than written as a number, so it must come after
        // LoadFont.
        m_lineHeight = GetGuiDefaultFont().GetLineHeight();
    }
    // Runs before the fixture's members are destroyed, so the font gives up its resources while
    // m_renderer still exists.
    void TearDown() override { GetGuiDefaultFont().ReleaseResources(); }

    /// The buttons of an answer dialog, in row order.
    static std::vector<Button*> Buttons(Dialog& dialog)
    {
        // Looks at direct children of the content area only; a button nested deeper would not be
        // found. The pointers are borrowed and dangle once the dialog is deleted.
        std::vector<Button*> buttons;
        for (Component* child : dialog.GetContent()->GetChildren())
            if (auto* button = dynamic_cast<Button*>(child))
                buttons.push_back(button);
        return buttons;
    }
    // Gives the first label among the direct children, or null when there is none, so callers
    // check before using it.
    static Label* TextOf(Dialog& dialog)
    {
        for (Component* child : dialog.GetContent()->GetChildren())
            if (auto* label = dynamic_cast<Label*>(child))
                return label;
        return nullptr;
    }

    TRecordingRenderer m_renderer;
    int m_lineHeight = 0;
};

/// Counts its destruction, so tests see when the root deletes it.
class CountedDialog : public Dialog
{
  public:
    // Keeps a reference, so the counter must outlive the dialog. Tests declare it before the root,
    // whose destructor could still delete a dialog and count.
    explicit CountedDialog(int& deleted) : m_deleted(deleted) {}
    ~CountedDialog() override { ++m_deleted; }

  private:
    int& m_deleted;
};

} // namespace

TEST_F(WidgetsTest, ALeadingAmpersandIsDroppedFromTextsLongerThanTwoBytes)
{
    struct Case {
        const char* given;
        const char* shown;
    };
    // "&OK" has three bytes and loses its mark, while "&O" has two and keeps it. "&&x" shows that
    // just one ampersand goes, and "O&K" that only the first position counts.
    for (const Case& c : {Case{"&OK", "OK"}, Case{"&O", "&O"}, Case{"&", "&"}, Case{"O&K", "O&K"}, Case{"&&x", "&x"}}) {
        Button button(c.given);
        EXPECT_EQ(button.GetText(), c.shown) << c.given;
        // The setter is checked apart from the constructor, since both must apply the same rule.
        Button later("x");
        later.SetText(c.given);
        EXPECT_EQ(later.GetText(), c.shown) << c.given;
    }
    // The width must be that of "OK": measuring the given text would leave room for an ampersand
    // that is not shown.
    Button measured("&OK");
    measured.UpdateSize();
    EXPECT_EQ(measured.m_maxSize.x, float(GetGuiDefaultFont().GetTextWidthString("OK")));
    EXPECT_EQ(measured.m_maxSize.y, float(m_lineHeight));
    EXPECT_EQ(Button("x").m_maxSize.y, 30.0f) << "before UpdateSize";
}

TEST_F(WidgetsTest, AClickUnderADisabledAncestorGoesToTheListenersInstead)
{
    Container parent("panel");
    auto* button = new Button("Go");
    parent.AdoptChild(button);
    int clicks = 0, heard = 0;
    button->m_clicked.Connect([&](Button* b) {
        EXPECT_EQ(b, button);
        ++clicks;
    });
    // Returning true consumes the event. While the button is enabled it handles the release
    // itself, so this listener stays at 0 calls.
    button->AddListener(eMouseReleased, [&](Event*) {
        ++heard;
        return true;
    });
    Event release = WidgetMouse(eMouseReleased, 5, 5);
    EXPECT_TRUE(button->HandleEvent(&release));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(heard, 0);

    // The parent is disabled, not the button, so this proves that a click depends on the ancestors
    // too.
    parent.SetEnabled(false);
    EXPECT_TRUE(button->HandleEvent(&release));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(heard, 1);

    // Enabled again first, so that the false below can come only from the predicate.
    parent.SetEnabled(true);
    button->m_useEnabledWhen = true;
    button->m_enabledWhen = [] { return false; };
    button->Paint();
    EXPECT_FALSE(button->IsEnabled()) << "the predicate decides at paint time";
    Event press = WidgetMouse(eMousePressed, 5, 5);
    EXPECT_FALSE(button->HandleEvent(&press)) << "nothing listens for presses";
}

// A close button whose listener deletes it (and with it the signal that is emitting).
TEST_F(WidgetsTest, AClickListenerMayDeleteItsButtonAndTheListenersAfterItAreSkipped)
{
    BaseContainer root;
    root.SetSize(200, 100);
    auto* button = new Button("Close");
    button->SetBounds({10, 10, 50, 20});
    root.AdoptChild(button);
    std::vector<std::string> calls;
    button->m_clicked.Connect([&calls](Button*) { calls.push_back("first"); });
    button->m_clicked.Connect([&calls](Button* b) {
        calls.push_back("deletes");
        delete b;
    });
    button->m_clicked.Connect([&calls](Button*) { calls.push_back("after"); });
    // The move makes the button the hovered one. The root then holds a second pointer to it,
    // besides its child list, and the deletion must clear both.
    Event move = WidgetMouse(eMouseMove, 20, 20);
    root.HandleEvent(&move);
    ASSERT_EQ(root.GetHovered(), button);
    Event release = WidgetMouse(eMouseReleased, 20, 20);
    // The second listener deletes the button in the middle of this call, so neither the emission
    // nor the root's routing may touch it afterwards.
    EXPECT_TRUE(root.HandleEvent(&release));
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "deletes"}));
    EXPECT_TRUE(root.GetChildren().empty());
    EXPECT_EQ(root.GetHovered(), nullptr);
}

// The tooltip appears with its corner at the resting pointer; a click there still reaches the button.
TEST_F(WidgetsTest, AClickAtTheRestingPointerReachesTheButtonUnderItsTooltip)
{
    BaseContainer root;
    root.SetSize(400, 300);
    auto* button = new Button("Go");
    button->SetBounds({10, 10, 80, 30});
    root.AdoptChild(button);
    button->SetTooltip("goes");
    int clicks = 0;
    button->m_clicked.Connect([&clicks](Button*) { ++clicks; });
    // The second round proves that the tooltip comes back after it was hidden, and that clicking
    // under it keeps working.
    for (int round = 1; round <= 2; ++round) {
        Event move = WidgetMouse(eMouseMove, 20, 20);
        root.HandleEvent(&move);
        // The pointer rests while the root paints; 31 paints without a move are enough to bring
        // the tooltip up.
        for (int i = 0; i < 31; ++i)
            root.Paint();
        ASSERT_TRUE(button->IsTooltipShown()) << round;
        ASSERT_EQ(button->GetTooltip().m_x, 20.0f);
        // The tooltip's corner is at x 20, right where the search looks, so the search has to pass
        // over it to find the button.
        EXPECT_EQ(root.FindComponentAt(20, 20), button) << round;
        Event press = WidgetMouse(eMousePressed, 20, 20);
        root.HandleEvent(&press);
        Event release = WidgetMouse(eMouseReleased, 20, 20);
        root.HandleEvent(&release);
        EXPECT_EQ(clicks, round);
        EXPECT_EQ(root.GetHovered(), button) << round;
        EXPECT_TRUE(button->IsTooltipShown()) << "the pointer never left the button";
        // The button covers x 10 to 90 and y 10 to 40, so this point is off it. Leaving hides the
        // tooltip and lets the next round start afresh.
        Event away = WidgetMouse(eMouseMove, 300, 200);
        root.HandleEvent(&away);
        EXPECT_FALSE(button->IsTooltipShown()) << round;
    }
}

TEST_F(WidgetsTest, AStaticBoxReservesRoomForItsTitle)
{
    StaticBox box("Group");
    box.UpdateSize();
    EXPECT_EQ(box.m_marginLeft, 5.0f);
    // The title needs one text line plus the 5 that the other sides get as well.
    EXPECT_EQ(box.m_marginTop, float(m_lineHeight + 5));
    EXPECT_EQ(box.m_marginRight, 5.0f);
    EXPECT_EQ(box.m_marginBottom, 5.0f);
    EXPECT_EQ(box.GetTitle(), "Group");
}

TEST_F(WidgetsTest, SpacersKeepTheirSizeInARow)
{
    BaseContainer root;
    root.SetSize(200, 50);
    auto* row = new AlignSizer(0);
    root.SetSizer(row);
    auto* space = new EmptySpace(10, 20);
    auto* filler = new Component("filler");
    // A spacer of no size must take no room: with it in the row, the filler still starts at 10.
    auto* nothing = new EmptySpace(0, 0);
    row->Add(space);
    row->Add(nothing);
    row->Add(filler);
    // Minimum and maximum are equal, which leaves the row nothing to stretch or shrink along its
    // direction.
    EXPECT_EQ(space->GetMinSize().x, 10.0f);
    EXPECT_EQ(space->GetMinSize().y, 20.0f);
    EXPECT_EQ(space->GetMaxSize().x, 10.0f);
    EXPECT_EQ(space->GetMaxSize().y, 20.0f);
    root.Layout();
    EXPECT_EQ(space->m_width, 10.0f);
    EXPECT_EQ(space->m_height, 50.0f) << "across, the row stretches it";
    EXPECT_EQ(nothing->m_width, 0.0f);
    EXPECT_EQ(filler->m_x, 10.0f);
    // The row is 200 wide; 10 goes to the first spacer and 0 to the second, so the filler gets the
    // remaining 190.
    EXPECT_EQ(filler->m_width, 190.0f);
}

TEST_F(WidgetsTest, AStaticLineConsumesNoEventAndIsAtMostFiveHigh)
{
    StaticLine line;
    int heard = 0;
    line.AddListener(-1, [&](Event*) {
        ++heard;
        return true;
    });
    for (int type : {eMousePressed, eMouseReleased, eMouseMove, eKeyPressed, eWheelUp}) {
        Event event = WidgetMouse(type, 1, 1);
        EXPECT_FALSE(line.HandleEvent(&event)) << type;
    }
    EXPECT_EQ(heard, 0) << "the listener list is never asked";
    EXPECT_EQ(line.GetMaxSize().y, 5.0f);
    line.Paint();
    // With the style sheet cleared the line has no look of its own, so painting it records neither
    // a sprite nor a fill.
    EXPECT_TRUE(m_renderer.draws.empty() && m_renderer.fills.empty());
}

TEST_F(WidgetsTest, ABitmapMeasuresAndDrawsItsPictureAtThePaddingOffset)
{
    // Both pictures have the same size, so the later comparison of destinations tests the
    // placement and not a difference between the files.
    const std::string normal = TGuiSkins::Get().WritePng("bitmaps/normal.png", 24, 16, 255, 0, 0);
    const std::string disabled = TGuiSkins::Get().WritePng("bitmaps/disabled.png", 24, 16, 0, 0, 255);
    Bitmap bitmap(normal, disabled);
    EXPECT_EQ(bitmap.GetPictureWidth(), 24);
    EXPECT_EQ(bitmap.GetPictureHeight(), 16);
    EXPECT_EQ(bitmap.GetMinSize().x, 24.0f);
    EXPECT_EQ(bitmap.GetMaxSize().y, 16.0f);
    // The paddings add to the 24 by 16 picture: 3 + 24 + 1 = 28 across and 4 + 16 + 2 = 22 down.
    bitmap.m_paddingLeft = 3, bitmap.m_paddingTop = 4, bitmap.m_paddingRight = 1, bitmap.m_paddingBottom = 2;
    bitmap.m_sizeFixed = true;
    bitmap.UpdateSize();
    EXPECT_EQ(bitmap.GetMinSize().x, 28.0f) << "fixed or not";
    EXPECT_EQ(bitmap.GetMaxSize().y, 22.0f);

    bitmap.SetBounds({0, 0, 28, 22});
    // No root paints here, so the global origin is set by hand. The picture lands at 100 + 3 and
    // 50 + 4, in its own size and not stretched over the padding.
    g_origin = {100, 50};
    bitmap.Paint();
    ASSERT_EQ(m_renderer.draws.size(), 1u);
    const TSpriteDraw draw = m_renderer.draws[0];
    EXPECT_EQ(m_renderer.drawnSprites[0], bitmap.GetNormalPicture()->GetSprite());
    EXPECT_EQ(draw.source, wxRect(0, 0, 24, 16));
    EXPECT_EQ(draw.destination, (TFloatRect{103, 54, 24, 16}));
    EXPECT_EQ(draw.alpha, 1.0f);
    EXPECT_EQ(draw.colour, 0xFFFFFFu);
    EXPECT_EQ(draw.shader, -1);

    bitmap.SetEnabled(false);
    bitmap.Paint();
    ASSERT_EQ(m_renderer.draws.size(), 2u);
    EXPECT_EQ(m_renderer.drawnSprites[1], bitmap.GetDisabledPicture()->GetSprite());
    EXPECT_NE(m_renderer.drawnSprites[1], m_renderer.drawnSprites[0]);
    EXPECT_EQ(m_renderer.draws[1].alpha, 1.0f);
    EXPECT_EQ(m_renderer.draws[1].destination, draw.destination);
    // The origin is global and would shift what later tests paint.
    g_origin = {0, 0};
}

TEST_F(WidgetsTest, AMissingPictureIsReportedOnceAndNotDrawn)
{
    // Must exist before the bitmap, because the picture is loaded, and its failure logged, in the
    // constructor.
    TLogCapture log;
    Bitmap bitmap("bitmaps/none.png", "");
    EXPECT_TRUE(log.Contains("couldn't load bitmaps/none.png"));
    EXPECT_EQ(bitmap.GetPictureWidth(), 0);
    EXPECT_EQ(bitmap.GetMaxSize().x, 0.0f);
    // Emptied so that the last check covers the paints alone: they must not try the load again and
    // report it once per frame.
    log.Clear();
    bitmap.Paint();
    bitmap.SetEnabled(false);
    bitmap.Paint();
    EXPECT_TRUE(m_renderer.draws.empty());
    EXPECT_FALSE(log.Contains("couldn't load"));

    Bitmap empty;
    empty.Paint();
    EXPECT_TRUE(m_renderer.draws.empty());
}

TEST_F(WidgetsTest, ABitmapClickIsReportedOnlyWhileEnabledAndListenersComeFirst)
{
    Container parent("panel");
    auto* bitmap = new Bitmap(0);
    parent.AdoptChild(bitmap);
    int clicks = 0;
    bitmap->m_clicked.Connect([&](Bitmap*) { ++clicks; });
    Event release = WidgetMouse(eMouseReleased, 1, 1);
    EXPECT_TRUE(bitmap->HandleEvent(&release));
    EXPECT_EQ(clicks, 1);
    // Under a disabled parent the release is still consumed; only the signal stays silent.
    parent.SetEnabled(false);
    EXPECT_TRUE(bitmap->HandleEvent(&release));
    EXPECT_EQ(clicks, 1);
    parent.SetEnabled(true);
    bool consumed = false;
    // The assignment also yields the true that consumes the event. The order is the reverse of a
    // button's, whose own click comes before its listeners.
    bitmap->AddListener(eMouseReleased, [&](Event*) { return consumed = true; });
    EXPECT_TRUE(bitmap->HandleEvent(&release));
    EXPECT_TRUE(consumed);
    EXPECT_EQ(clicks, 1) << "a consuming listener ends the handling";
}

TEST_F(WidgetsTest, AViewportCallsItsPainterAtItsOwnCorner)
{
    // The painter below captures nothing, so what it sees leaves through these statics.
    static Vec2 s_seen;
    static Viewport* s_which;
    BaseContainer root;
    root.SetSize(300, 200);
    auto* viewport = new Viewport;
    viewport->SetBounds({40, 30, 100, 80});
    root.AdoptChild(viewport);
    // No painter is set yet; this paint must get by without one.
    root.Paint();
    viewport->m_paintCallback = [](Viewport* v) {
        s_seen = g_origin;
        s_which = v;
    };
    root.Paint();
    EXPECT_EQ(s_which, viewport);
    // The root lies at 0, 0, so the origin during the call is just the viewport's own position.
    EXPECT_EQ(s_seen.x, 40.0f);
    EXPECT_EQ(s_seen.y, 30.0f);
}

TEST_F(WidgetsTest, DraggingTheLeftEdgeStopsAt300WithTheRightEdgeInPlace)
{
    BaseContainer root;
    root.SetSize(800, 600);
    auto* dialog = new Dialog;
    dialog->Show(&root);
    // Set after Show, so the numbers below hold whatever place Show gave the dialog.
    dialog->SetBounds({100, 100, 320, 400});
    dialog->Layout();
    Event over = WidgetMouse(eMouseMove, 101, 200);
    root.HandleEvent(&over);
    EXPECT_EQ(root.GetCursor(nullptr), eCursorSizeWE);
    Event press = WidgetMouse(eMousePressed, 101, 200);
    EXPECT_TRUE(root.HandleEvent(&press));
    // The drag modes seen in these tests are 0 for none, 1 for the left edge, 4 for the bottom
    // edge and 5 for the title bar.
    EXPECT_EQ(dialog->GetDragMode(), 1);
    // Moving 50 to the right would leave a width of 270. It stops at 300, and since the right edge
    // stays at 100 + 320 = 420, x becomes 120 and not 150.
    Event drag = WidgetMouse(eMouseMove, 151, 200);
    root.HandleEvent(&drag);
    EXPECT_EQ(dialog->m_width, 300.0f);
    EXPECT_EQ(dialog->m_x + dialog->m_width, 420.0f);
    Event release = WidgetMouse(eMouseReleased, 151, 200);
    root.HandleEvent(&release);
    EXPECT_EQ(dialog->GetDragMode(), 0);
    EXPECT_FALSE(dialog->HasCapture());

    // The bottom edge never goes below 300 either; the left edge wins at a corner.
    Event corner = WidgetMouse(eMousePressed, 1, 398);
    // The dialog is called directly from here on, so positions count from its corner. At 1, 398 in
    // a height of 400 both the left and the bottom edge are in reach.
    dialog->HandleEvent(&corner);
    EXPECT_EQ(dialog->GetDragMode(), 1);
    dialog->ReleaseMouse();
    Event bottom = WidgetMouse(eMousePressed, 150, 398);
    dialog->HandleEvent(&bottom);
    EXPECT_EQ(dialog->GetDragMode(), 4);
    // 298 upwards from a height of 400 would leave 102, so the limit of 300 applies.
    Event up = WidgetMouse(eMouseMove, 150, 100);
    dialog->HandleEvent(&up);
    EXPECT_EQ(dialog->m_height, 300.0f);
    dialog->ReleaseMouse();
}

TEST_F(WidgetsTest, AFittedDialogStopsAtTheLargestIntWhenItsContentIsTallerThanThat)
{
    // Content that needs more height than an int holds (a list of very many rows, say).
    auto* dialog = new Dialog;
    // No root ever takes this dialog, so the test has to delete it.
    std::unique_ptr<Dialog> owned(dialog);
    dialog->EnableFitHeight();
    auto* sizer = new AlignSizer(1);
    dialog->SetSizer(sizer);
    auto* tall = new EmptySpace(10, 0);
    // 3e9 is above the largest int, 2147483647, and converting such a float to int is undefined in
    // C++, so the fitted height must be limited first. Equal minimum and maximum leave the sizer
    // no smaller height to choose.
    tall->m_minSize.y = tall->m_maxSize.y = 3e9f;
    dialog->GetContent()->AdoptChild(tall);
    sizer->Add(tall);
    dialog->Layout();
    EXPECT_EQ(dialog->m_height, float(INT_MAX));
    EXPECT_EQ(dialog->m_width, 600.0f);
}

TEST_F(WidgetsTest, ADialogWhoseContentAreaIsDeletedLaysOutPaintsAndRoutesWithoutIt)
{
    TRecordingRenderer renderer;
    BaseContainer root;
    root.SetSize(800, 600);
    auto* dialog = new Dialog;
    dialog->EnableFitHeight();
    dialog->ShowModal(&root, {});
    // Taken while the content still exists, to compare with after the layouts that have nothing to
    // measure.
    const Rect fitted = dialog->GetRect();
    // Deleted behind the dialog's back: the dialog must drop its own pointer, or the calls below
    // would use freed memory.
    delete dialog->GetContent();
    EXPECT_EQ(dialog->GetContent(), nullptr);
    dialog->Layout();
    dialog->SetSizer(new AlignSizer(0));
    root.Paint();
    Event move = WidgetMouse(eMouseMove, 400, 300);
    root.HandleEvent(&move);
    EXPECT_EQ(dialog->GetRect(), fitted) << "nothing to fit to: the dialog stays as it was";
}

TEST_F(WidgetsTest, TheTitleBarMovesTheDialog)
{
    BaseContainer root;
    root.SetSize(800, 600);
    auto* dialog = new Dialog;
    dialog->Show(&root);
    dialog->SetBounds({100, 100, 320, 400});
    dialog->m_paddingTop = 20; // a title bar without a skin: the band above the content
    // y 10 lies inside the 20 high band, and x 50 is well away from the edges that would start a
    // resize.
    Event press = WidgetMouse(eMousePressed, 50, 10);
    EXPECT_TRUE(dialog->HandleEvent(&press));
    EXPECT_EQ(dialog->GetDragMode(), 5);
    // The pointer goes 20 right and 5 up, so the dialog moves from 100, 100 to 120, 95 and keeps
    // its size.
    Event move = WidgetMouse(eMouseMove, 70, 5);
    dialog->HandleEvent(&move);
    EXPECT_EQ(dialog->m_x, 120.0f);
    EXPECT_EQ(dialog->m_y, 95.0f);
    EXPECT_EQ(dialog->m_width, 320.0f);
    dialog->ReleaseMouse();
}

TEST_F(WidgetsTest, EscapeReportsFalseAndTheDialogLivesUntilTheNextInput)
{
    int deleted = 0;
    std::vector<bool> results;
    BaseContainer root;
    root.SetSize(800, 600);
    auto* dialog = new CountedDialog(deleted);
    dialog->ShowModal(&root, [&](bool result) {
        EXPECT_TRUE(root.IsPopup(dialog)) << "the callback runs before the dialog leaves the popups";
        results.push_back(result);
    });
    // The release of the key closes the dialog; no press is sent before it.
    Event escape(eKeyReleased);
    escape.m_key = eKeyEscape;
    EXPECT_TRUE(root.HandleEvent(&escape));
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_FALSE(root.IsPopup(dialog));
    // The dialog has left the popups but is not deleted within the same event, so the pointer may
    // still be used until the next one is routed.
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(dialog->IsClosed()) << "still there to be asked";
    dialog->Close(true);
    EXPECT_EQ(results.size(), 1u) << "a second close calls nothing";
    // Any input will do here; a plain mouse move is enough to make the root delete the closed
    // dialog.
    Event next = WidgetMouse(eMouseMove, 1, 1);
    root.HandleEvent(&next);
    EXPECT_EQ(deleted, 1);
}

TEST_F(WidgetsTest, ASecondCloseNeitherCallsNorDeletesAgain)
{
    int deleted = 0, calls = 0;
    {
        // The inner block destroys the root after the dialog is gone, so the count checked behind
        // it would show a second deletion.
        BaseContainer root;
        root.SetSize(800, 600);
        auto* dialog = new CountedDialog(deleted);
        dialog->ShowModal(&root, [&](bool) { ++calls; });
        dialog->Close(true);
        dialog->Close(false);
        EXPECT_EQ(calls, 1);
        Event next = WidgetMouse(eMouseMove, 1, 1);
        root.HandleEvent(&next);
        EXPECT_EQ(deleted, 1);
    }
    EXPECT_EQ(deleted, 1);

    // This dialog lives on the stack: if Close led to a deletion, its destructor would run twice.
    CountedDialog unshown(deleted);
    unshown.Close(true);
    EXPECT_TRUE(unshown.IsClosed()) << "a dialog never shown stays its owner's";
}

TEST_F(WidgetsTest, AnOptionDialogShowsOnlyTheGivenOptionsAndKeepsTheirIndexes)
{
    BaseContainer root;
    root.SetSize(800, 600);
    // Empty options get no button, yet the others keep their place among the four: "third" is the
    // second button but reports choice 2.
    auto* dialog = new OptionDialog("Pick one", "Options", "first", "", "third", "");
    EXPECT_EQ(dialog->m_choice, -1);
    const std::vector<Button*> buttons = Buttons(*dialog);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->GetText(), "first");
    EXPECT_EQ(buttons[1]->GetText(), "third");
    int calls = 0;
    dialog->ShowModal(&root, [&](bool result) {
        EXPECT_TRUE(result);
        EXPECT_EQ(dialog->m_choice, 2) << "set before the callback runs";
        ++calls;
    });
    EXPECT_EQ(dialog->m_width, 600.0f);
    // Handed straight to the button, so the root's hover and hit testing play no part.
    Event release = WidgetMouse(eMouseReleased, 1, 1);
    buttons[1]->HandleEvent(&release);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(root.IsPopup(dialog));
}

TEST_F(WidgetsTest, AnOptionDialogClosedByEscapeKeepsNoChoice)
{
    BaseContainer root;
    root.SetSize(800, 600);
    auto* dialog = new OptionDialog("?", "t", "", "", "", "");
    EXPECT_TRUE(Buttons(*dialog).empty());
    // Starts as true, so a false at the end proves that the callback ran.
    bool reported = true;
    dialog->ShowModal(&root, [&](bool result) {
        reported = result;
        EXPECT_EQ(dialog->m_choice, -1);
    });
    Event escape(eKeyReleased);
    escape.m_key = eKeyEscape;
    root.HandleEvent(&escape);
    EXPECT_FALSE(reported);
}

TEST_F(WidgetsTest, YesStandsLeftOfNoAndNoReportsFalse)
{
    BaseContainer root;
    root.SetSize(800, 600);
    auto* dialog = new MessageDialog("Sure?", "Question", true);
    EXPECT_EQ(dialog->GetContent()->GetName(), "message");
    const std::vector<Button*> buttons = Buttons(*dialog);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->GetText(), "Yes");
    EXPECT_EQ(buttons[1]->GetText(), "No");
    std::vector<bool> results;
    dialog->ShowModal(&root, [&](bool result) { results.push_back(result); });
    EXPECT_EQ(dialog->m_width, 400.0f);
    // The added 1 allows the right edge of Yes to touch the left edge of No, which a plain
    // less-than would reject.
    EXPECT_LT(buttons[0]->m_x + buttons[0]->m_width, buttons[1]->m_x + 1.0f);
    Event release = WidgetMouse(eMouseReleased, 1, 1);
    buttons[1]->HandleEvent(&release);
    EXPECT_EQ(results, std::vector<bool>{false});

    // With false as the last argument there is a single button, OK, and it reports true.
    auto* ok = new MessageDialog("Done.", "Info", false);
    ASSERT_EQ(Buttons(*ok).size(), 1u);
    EXPECT_EQ(Buttons(*ok)[0]->GetText(), "OK");
    bool okResult = false;
    ok->ShowModal(&root, [&](bool result) { okResult = result; });
    Buttons(*ok)[0]->HandleEvent(&release);
    EXPECT_TRUE(okResult);
}

TEST_F(WidgetsTest, ALongTextWrapsAndTheDialogFitsItsHeight)
{
    BaseContainer root;
    root.SetSize(800, 600);
    std::string text;
    // Ten words of 6 characters and thirty of 7, spaces included, make 270 characters, far too
    // many for one line.
    for (int i = 0; i < 40; ++i)
        text += "word" + std::to_string(i) + " ";
    auto* dialog = new MessageDialog(text, "Long", false);
    dialog->ShowModal(&root, {});
    Label* label = TextOf(*dialog);
    ASSERT_NE(label, nullptr);
    EXPECT_GT(label->GetLines().size(), 1u);
    // Each word ends in a space, so length - 1 leaves out the one that closes the line and only
    // the visible text is held against 400.
    for (const LabelLine& line : label->GetLines())
        EXPECT_LE(GetGuiDefaultFont().GetTextWidthString(text.substr(size_t(line.start), size_t(line.length - 1))),
                  400);
    const Button* ok = Buttons(*dialog)[0];
    EXPECT_EQ(label->m_height, float(label->GetLines().size()) * float(m_lineHeight));
    EXPECT_EQ(dialog->m_height, float(dialog->GetTitleHeight()) + label->m_height + ok->m_height)
        << "the title's face gives no height here: -1";
    EXPECT_EQ(ok->m_y, label->m_height) << "the row right below the text";
    // The root is 600 high, so its middle is 300. Placing the dialog before its height was fitted
    // would put it off centre.
    EXPECT_EQ(dialog->m_y, 300.0f - dialog->m_height * 0.5f) << "centred by its fitted height";
}

TEST_F(WidgetsTest, OnlyASizedCloseBoxClosesAndOnlyOnAReleaseInside)
{
    BaseContainer root;
    root.SetSize(800, 600);
    auto* dialog = new Dialog;
    bool closed = false;
    dialog->ShowModal(&root, [&](bool result) {
        EXPECT_FALSE(result);
        closed = true;
    });
    dialog->SetBounds({100, 100, 320, 400});
    Event inside = WidgetMouse(eMouseMove, 150, 200);
    dialog->HandleEvent(&inside);
    Event press = WidgetMouse(eMousePressed, 150, 200);
    Event release = WidgetMouse(eMouseReleased, 150, 200);
    dialog->HandleEvent(&press);
    dialog->HandleEvent(&release);
    EXPECT_FALSE(closed) << "a close holder the skin gives no size is no box";

    CssFace* face = dialog->GetCloseStyle().GetFace();
    ASSERT_NE(face, nullptr);
    // The box is placed from the right edge: 320 - 4 - 16 = 300. So 305, 10 is inside it and 150,
    // 200 is not.
    face->m_width = face->m_height = 16;
    face->m_right = face->m_top = 4; // x 300..316, y 4..20
    Event onBox = WidgetMouse(eMouseMove, 305, 10);
    dialog->HandleEvent(&onBox);
    Event pressBox = WidgetMouse(eMousePressed, 305, 10);
    EXPECT_TRUE(dialog->HandleEvent(&pressBox));
    EXPECT_EQ(dialog->GetDragMode(), 0) << "no title drag on the box";
    Event off = WidgetMouse(eMouseMove, 150, 200);
    // The press was on the box, but the pointer leaves before the release, which must not close
    // the dialog.
    dialog->HandleEvent(&off);
    Event releaseOff = WidgetMouse(eMouseReleased, 150, 200);
    dialog->HandleEvent(&releaseOff);
    EXPECT_FALSE(closed) << "released outside the box";
    // No new press comes before this release, yet the dialog closes: what counts is where the
    // pointer is when the button goes up.
    dialog->HandleEvent(&onBox);
    Event releaseOn = WidgetMouse(eMouseReleased, 305, 10);
    EXPECT_TRUE(dialog->HandleEvent(&releaseOn));
    EXPECT_TRUE(closed);
}
