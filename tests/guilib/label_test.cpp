// Labels break their text into lines, report clicks and size themselves; tooltips
// show after the pointer rests and go when it leaves; line caches are built once.
#include "guilib/label.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "guilib/baseContainer.h"
#include "guilib/formSizer.h"
#include "guilib/sizer.h"
#include "guilib/skin.h"
#include "qjcommon/freetypeFont.h"
#include "support/guiskins.h"
#include "support/recordingbackend.h"
#include "support/recordingrenderer.h"

namespace
{

// Checks labels and tooltips mostly without pixels: line records, sizes, popup lists and the draws
// a recording renderer notes. Text is measured with a real monospaced font, so widths can be given
// as a number of characters. Label lines come from Layout, while a tooltip's lines are ready after
// SetText. A shown tooltip belongs to its label but is listed among the root's popups, and several
// tests destroy or move one side while that link exists. The last test uses its own renderer to
// count uploads over several frames.
const char* const kLabelMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// The style sheet and default font are global, so SetUp empties the one and loads the other for
// each test; a test that parses rules affects nothing after it.
class LabelTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitFreetype()); }
    void SetUp() override
    {
        GetStyleSheet().Clear();
        ASSERT_TRUE(GetGuiDefaultFont().LoadFont(FromUTF8(kLabelMono), 12.0f, 0xFFFFFF, false, 0, 0, false, wxPoint()));
        // The font is monospaced, so this is the width of every plain character in these tests.
        m_charWidth = GetGuiDefaultFont().GetTextWidthString("a");
    }
    void TearDown() override { GetGuiDefaultFont().ReleaseResources(); }

    // Cuts the text by the line records, so a newline shows up in the line it ends. The records
    // must fit the text now held: substr throws when a start lies past its end.
    std::vector<std::string> LineTexts(const Label& label)
    {
        std::vector<std::string> texts;
        for (const LabelLine& line : label.GetLines())
            texts.push_back(label.GetText().substr(size_t(line.start), size_t(line.length)));
        return texts;
    }
    // A pointer event of the given type with no button down and no modifier key.
    static Event Move(int type, int x, int y)
    {
        const bool none[5] = {};
        return Event(type, x, y, none, 0, false, false, false, false);
    }

    TRecordingRenderer m_renderer;
    int m_charWidth = 0;
};

} // namespace

TEST_F(LabelTest, LinesEndAtNewlinesAndAFinalNewlineAddsAnEmptyLine)
{
    Label label("a\nb\n");
    label.SetBounds({0, 0, 100, 20});
    label.Layout();
    // A newline belongs to the line it ends, so the first two records are two bytes long.
    EXPECT_EQ(LineTexts(label), (std::vector<std::string>{"a\n", "b\n", ""}));

    Label empty("");
    empty.SetBounds({0, 0, 100, 20});
    empty.Layout();
    // Empty text gives no line record at all, unlike the empty line after a final newline, yet the
    // label still asks for the height of one line.
    EXPECT_TRUE(empty.GetLines().empty());
    empty.UpdateSize();
    EXPECT_EQ(empty.m_maxSize.y, float(GetGuiDefaultFont().GetLineHeight())) << "one line all the same";
}

TEST_F(LabelTest, AZeroWidthKeepsTheOldLines)
{
    Label label("one");
    label.SetBounds({0, 0, 100, 20});
    label.Layout();
    // With no width there is nothing to lay out against, so SetText changes the text and leaves
    // the records alone. Records can therefore describe an earlier text, and code that uses them
    // must keep within the current one.
    label.m_width = 0;
    label.SetText("two\nlines");
    ASSERT_EQ(label.GetLines().size(), 1u) << "the old line records stay";
    EXPECT_EQ(label.GetLines()[0].length, 3);
    EXPECT_EQ(label.GetText(), "two\nlines");
}

TEST_F(LabelTest, WrappingBreaksAtTheLastBlankOrInsideAWord)
{
    Label words("abc defg");
    words.EnableWordWrap();
    words.SetBounds({0, 0, float(5 * m_charWidth), 20});
    words.Layout();
    // Five characters fit, which would end the line inside the second word. The break goes back to
    // the blank, and the blank stays on the first line.
    EXPECT_EQ(LineTexts(words), (std::vector<std::string>{"abc ", "defg"}));

    Label long_("abcdefgh");
    long_.EnableWordWrap();
    long_.SetBounds({0, 0, float(3 * m_charWidth), 20});
    long_.Layout();
    // Without a blank, the character that crosses the limit stays on its line: three fit, so lines
    // are four long.
    EXPECT_EQ(LineTexts(long_), (std::vector<std::string>{"abcd", "efgh"}));

    Label narrow("abc");
    narrow.EnableWordWrap();
    // A padding of 50 in a label 10 wide leaves a text width of -40. Each line still takes one
    // character, or the layout would not get to the end.
    narrow.m_paddingLeft = 50;
    narrow.SetBounds({0, 0, 10, 20});
    narrow.Layout();
    EXPECT_EQ(LineTexts(narrow), (std::vector<std::string>{"a", "b", "c"})) << "no width at all still moves on";
}

TEST_F(LabelTest, AZeroByteEndsTheTextWhereverItStands)
{
    struct Case {
        std::string text;
        bool wrap;
        std::vector<std::string> lines;
    };
    // The lengths are written out because a string built from a plain literal would stop at the
    // zero byte. Text that starts with a zero byte gives one empty line, whereas truly empty text
    // gives none.
    const Case cases[] = {
        {std::string("ab\0cd\nef", 8), false, {"ab"}},
        {std::string("\0cd\nef", 6), false, {""}},
        {std::string("\0cd\nef", 6), true, {""}},
        {std::string("\0 cd", 4), true, {""}},
    };
    for (const Case& c : cases) {
        Label label(c.text);
        if (c.wrap)
            label.EnableWordWrap();
        label.SetBounds({0, 0, 100, 20});
        label.Layout();
        EXPECT_EQ(LineTexts(label), c.lines) << "zero byte at " << c.text.find('\0') << ", wrap " << c.wrap;
    }
}

TEST_F(LabelTest, OnlyALabelWithAClickListenerShowsItsHoverFace)
{
    GetStyleSheet().Parse("label { background: #0000ff; }\nlabel:hover { background: #ff0000; }");
    BaseContainer root;
    root.SetSize(800, 600);
    auto* label = new Label("hover me");
    label->SetBounds({100, 100, 80, 20});
    root.AdoptChild(label);
    label->ApplyStyle();
    // The point (110, 105) lies inside the label, which covers x 100 to 179 and y 100 to 119.
    Event move = Move(eMouseMove, 110, 105);
    root.HandleEvent(&move);
    ASSERT_EQ(root.GetHovered(), label);
    g_origin = {100, 100};
    label->Paint();
    ASSERT_FALSE(m_renderer.fills.empty());
    // Style sheet colours are red first, recorded fills 0xBBGGRR: the normal blue #0000ff is
    // recorded as 0xFF0000 and the hover red as 0x0000FF.
    EXPECT_EQ(m_renderer.fills.back().colour, 0xFF0000u) << "the normal face";
    // No event follows, so the label is hovered in both paints and the listener alone makes the
    // difference.
    label->m_clicked.Connect([](int) {});
    label->Paint();
    EXPECT_EQ(m_renderer.fills.back().colour, 0x0000FFu) << "the hover face";
    GetStyleSheet().Clear();
}

TEST_F(LabelTest, AtMost101Lines)
{
    Label many(std::string(300, '\n'));
    many.SetBounds({0, 0, 100, 20});
    many.Layout();
    // Of 300 newlines the first 101 make lines; the rest are dropped, so a very long text is cut
    // short.
    EXPECT_EQ(many.GetLines().size(), 102u) << "101 lines and the final empty one";
}

TEST_F(LabelTest, ClicksAreReportedEvenWhenDisabled)
{
    Label label("x");
    std::vector<int> clicks;
    label.m_clicked.Connect([&clicks](int v) { clicks.push_back(v); });
    label.Disable();
    // A release counts as a click without a press before it. The press is taken too, since
    // HandleEvent returns true, but reports nothing, so a single 0 is recorded.
    Event release(eMouseReleased);
    EXPECT_TRUE(label.HandleEvent(&release));
    Event press(eMousePressed);
    EXPECT_TRUE(label.HandleEvent(&press));
    EXPECT_EQ(clicks, (std::vector<int>{0}));
}

TEST_F(LabelTest, TooltipLinesCountAsALabelsAndWrapAtItsTextWidth)
{
    Tooltip tip;
    tip.SetText("a\nb\n");
    ASSERT_EQ(tip.GetLines().size(), 3u);
    // The final empty line has offset 3, the place of the last newline, and not 4, the end of the
    // text. Its length of 0 means that no text is read from there.
    const int offsets[] = {0, 2, 3}, lengths[] = {2, 2, 0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tip.GetLines()[i].offset, offsets[i]) << i;
        EXPECT_EQ(tip.GetLines()[i].length, lengths[i]) << i;
    }
    // Wrapping is always on: a text wider than the tooltip's text width breaks at its spaces.
    const std::string word(size_t(300 / m_charWidth), 'w');
    tip.SetText(word + " " + word);
    ASSERT_EQ(tip.GetLines().size(), 2u);
    EXPECT_EQ(tip.GetLines()[1].offset, int(word.size()) + 1);
    EXPECT_EQ(tip.GetLines()[1].length, int(word.size()));
}

TEST_F(LabelTest, TooltipShowsOnThe31stPaintAtRestAndGoesOnLeave)
{
    BaseContainer root;
    root.SetSize(800, 600);
    auto* label = new Label("hover me");
    label->SetBounds({100, 100, 80, 20});
    root.AdoptChild(label);
    label->SetTooltip("the tip");
    Event move = Move(eMouseMove, 110, 105);
    root.HandleEvent(&move);
    ASSERT_EQ(root.GetHovered(), label);
    // The wait is counted in paints, not in time: 30 are still too few and the next one shows the
    // tooltip.
    for (int i = 0; i < 30; ++i)
        root.Paint();
    EXPECT_FALSE(label->IsTooltipShown());
    Event small = Move(eMouseMove, 114, 105);
    root.HandleEvent(&small);
    root.Paint();
    EXPECT_TRUE(label->IsTooltipShown()) << "a 4-pixel move keeps counting";
    ASSERT_TRUE(root.IsPopup(&label->GetTooltip()));
    // The tooltip stands where the pointer first came to rest, at 110, and not at 114, where the
    // small move left it.
    EXPECT_EQ(label->GetTooltip().m_x, 110.0f);
    EXPECT_EQ(label->GetTooltip().m_y, 105.0f);

    Event leave = Move(eMouseMove, 500, 500);
    root.HandleEvent(&leave);
    EXPECT_FALSE(label->IsTooltipShown());
    EXPECT_FALSE(root.IsPopup(&label->GetTooltip()));

    root.HandleEvent(&move);
    for (int i = 0; i < 20; ++i)
        root.Paint();
    // Five pixels from the resting point at 110 is the smallest move here that starts the count
    // again. The 20 paints before it no longer count, so another 31 are needed.
    Event far = Move(eMouseMove, 115, 105);
    root.HandleEvent(&far);
    EXPECT_EQ(label->GetHoverFrames(), 0) << "a 5-pixel move restarts the count";
    for (int i = 0; i < 30; ++i)
        root.Paint();
    EXPECT_FALSE(label->IsTooltipShown());
    root.Paint();
    EXPECT_TRUE(label->IsTooltipShown());
}

TEST_F(LabelTest, DestroyingTheRootWhileATooltipShowsIsClean)
{
    auto root = std::make_unique<BaseContainer>();
    root->SetSize(800, 600);
    auto* label = new Label("hover me");
    label->SetBounds({100, 100, 80, 20});
    root->AdoptChild(label);
    label->SetTooltip("the tip");
    label->ShowTooltip();
    ASSERT_TRUE(label->IsTooltipShown());
    // The root destroys the label, and with it a tooltip still listed among the root's own popups.
    // The tooltip must go once, with its label; reaching the next line is the check.
    root.reset();
    SUCCEED();

    // And the other way round: a label deleted while its tooltip shows takes it off the root.
    BaseContainer second;
    second.SetSize(800, 600);
    auto* other = new Label("x");
    second.AdoptChild(other);
    other->SetTooltip("tip");
    other->ShowTooltip();
    ASSERT_EQ(second.GetPopups().size(), 1u);
    // The label must also leave the list of children, or the root would delete it a second time at
    // the end of the test.
    delete other;
    EXPECT_TRUE(second.GetPopups().empty());
    EXPECT_TRUE(second.GetChildren().empty());
}

TEST_F(LabelTest, ATooltipHiddenOnLeaveKeepsNoLinkToARootThatGoesFirst)
{
    auto root = std::make_unique<BaseContainer>();
    root->SetSize(800, 600);
    auto* label = new Label("hover me");
    label->SetBounds({100, 100, 80, 20});
    root->AdoptChild(label);
    label->SetTooltip("the tip");
    label->ShowTooltip();
    Event leave(eMouseLeave);
    // Hiding has to clear the tooltip's parent as well as the root's popup list; a parent kept
    // here would point at a destroyed root further down.
    label->HandleEvent(&leave);
    EXPECT_TRUE(root->GetPopups().empty());
    EXPECT_EQ(label->GetTooltip().GetParent(), nullptr);
    // Taken out of the root and cut loose from it, so the label survives the root and is deleted
    // by the test afterwards.
    root->RemoveChild(label);
    label->SetParent(nullptr);
    root.reset();
    delete label;
}

// A widget moved to another window while its tooltip shows: the tooltip leaves the first root when
// the pointer leaves, and deleting the widget later leaves no root listing it.
TEST_F(LabelTest, ATooltipLeavesTheRootItWasShownInWhenItsOwnerMovesOn)
{
    BaseContainer first;
    first.SetSize(800, 600);
    auto second = std::make_unique<BaseContainer>();
    second->SetSize(800, 600);
    auto* label = new Label("moves");
    label->SetBounds({100, 100, 80, 20});
    first.AdoptChild(label);
    label->SetTooltip("the tip");
    label->ShowTooltip();
    // Kept for comparison with the popup lists; it is valid until the label is deleted.
    Tooltip* tip = &label->GetTooltip();
    ASSERT_TRUE(first.IsPopup(tip));

    // The label changes roots while the first root still lists its tooltip.
    first.RemoveChild(label);
    second->AdoptChild(label);
    Event leave(eMouseLeave);
    // The label's parent is now in the second root, so the tooltip must be hidden through the root
    // it was shown in. Looking up the label's present root would leave it listed in the first.
    label->HandleEvent(&leave);
    EXPECT_FALSE(first.IsPopup(tip)) << "off the root it was shown in";
    EXPECT_FALSE(label->IsTooltipShown());

    label->ShowTooltip();
    EXPECT_TRUE(second->IsPopup(tip));
    EXPECT_EQ(tip->GetParent(), second.get());
    EXPECT_EQ(first.GetPopups().size(), 0u);

    delete label;
    EXPECT_TRUE(second->GetPopups().empty());
    EXPECT_TRUE(first.GetPopups().empty());
    // Painting would reach the deleted tooltip if either root still listed it.
    first.Paint();
    second->Paint();
}

// A skin with a negative line height: a line takes no room (never a wrapped unsigned size), in the
// label's size, the form row it fills and the tooltip's box.
TEST_F(LabelTest, ANegativeLineHeightGivesLinesNoHeight)
{
    const float lineHeight = float(GetGuiDefaultFont().GetLineHeight());
    struct Case {
        const char* css;
        float labelHeight;   // one line and its paddings
        float tooltipHeight; // two lines and its paddings
    };
    // The style's line-height is added to the font's, and a sum below zero counts as 0. With -100
    // only the two paddings of 3 are left, 6 in all. With -2 and a font height of 14, a line takes
    // 12: the label is 12 + 2 = 14 high and the two-line tooltip 24 + 2 = 26.
    const Case cases[] = {
        {"label { line-height: -100; padding: 3; } tooltip { line-height: -100; padding: 3; }", 6.0f, 6.0f},
        {"label { line-height: -1000000; } tooltip { line-height: -1000000; }", 0.0f, 0.0f},
        {"label { line-height: -2; padding: 1; } tooltip { line-height: -2; padding: 1; }", lineHeight,
         2.0f + 2.0f * (lineHeight - 2.0f)},
    };
    for (const Case& c : cases) {
        GetStyleSheet().Parse(c.css);
        BaseContainer root;
        root.SetSize(800, 600);
        auto* panel = new Container("panel");
        panel->SetBounds({0, 0, 400, 300});
        root.AdoptChild(panel);
        auto* form = new FormSizer(1);
        form->SetMargin(10);
        form->SetSpacing(5);
        panel->SetSizer(form);
        auto* label = new Label("one line");
        auto* below = new Label("x");
        form->Add(label);
        form->Add(below);
        panel->Layout();
        EXPECT_EQ(label->m_maxSize.y, c.labelHeight) << c.css;
        EXPECT_EQ(label->m_height, c.labelHeight) << c.css;
        // The second row starts below the margin of 10, the first label and the spacing of 5, so
        // at 21 in the first case. A wrong line height would push it away.
        EXPECT_EQ(below->m_y, 10.0f + c.labelHeight + 5.0f) << c.css;

        label->SetTooltip("tip\nin two lines");
        label->ShowTooltip();
        EXPECT_EQ(float(label->GetTooltip().GetBoxHeight()), c.tooltipHeight) << c.css;
        root.Paint();
        // The next case must start from an empty sheet, since its rules may leave out a padding
        // set by this one.
        GetStyleSheet().Clear();
    }
}

TEST_F(LabelTest, TooltipsStayInsideTheRightAndBottomEdges)
{
    BaseContainer root;
    root.SetSize(200, 100);
    auto* label = new Label("x");
    // The label sits in the bottom right corner, so a tooltip placed there has to be moved back to
    // fit.
    label->SetBounds({190, 90, 10, 10});
    root.AdoptChild(label);
    label->SetTooltip("a rather long tip");
    label->ShowTooltip();
    const Tooltip& tip = label->GetTooltip();
    EXPECT_EQ(tip.GetBoxWidth(), GetGuiDefaultFont().GetTextWidthString("a rather long tip"));
    // The box ends exactly on the edge. With 7-pixel characters the 17 letters and blanks are 119
    // wide, which puts the left side at 81.
    EXPECT_EQ(tip.m_x + float(tip.GetBoxWidth()), 200.0f);
    EXPECT_EQ(tip.m_y + float(tip.GetBoxHeight()), 100.0f);
}

TEST_F(LabelTest, EmptyTooltipTextNeverShows)
{
    BaseContainer root;
    root.SetSize(200, 100);
    auto* label = new Label("x");
    label->SetBounds({0, 0, 50, 20});
    root.AdoptChild(label);
    Event move = Move(eMouseMove, 5, 5);
    root.HandleEvent(&move);
    // More than the 31 paints that would show a tooltip with text.
    for (int i = 0; i < 40; ++i)
        root.Paint();
    EXPECT_FALSE(label->IsTooltipShown());
}

TEST(LabelCaches, LinesAreBuiltOnceAndAgainAfterASkinLoad)
{
    // This test is outside the fixture's suite, so it prepares the font library itself.
    ASSERT_TRUE(InitFreetype());
    TRecordingBackEnd* backEnd = nullptr;
    auto renderer = MakeRecordedRenderer(backEnd, 640, 480);
    ASSERT_NE(renderer, nullptr);
    TGuiSkins::Get().Write("skins/6/skin.css", "label { color: #ffffff; }");
    {
        // The block destroys the root and its labels before the font resources and the graphics
        // interface they were painted with are given up.
        BaseContainer root;
        TGuiSkins::Get().Load(*root.GetSkin(), "", 6);
        // Tall enough for 200 rows of 20 pixels, so that the labels have room inside the root.
        root.SetSize(640, 4000);
        auto* column = new AlignSizer(1);
        root.SetSizer(column);
        for (int i = 0; i < 200; ++i)
            root.Add(new Label("line " + std::to_string(i)));
        root.Layout();
        renderer->BeginDraw(true, 0);
        // Uploads made before the first paint are dropped, so the count covers painting alone.
        backEnd->byteUploads.clear();
        root.Paint();
        const size_t first = backEnd->byteUploads.size();
        // At least one upload for each of the 200 labels. The exact number is kept as the measure
        // for later frames, not fixed here.
        EXPECT_GE(first, 200u);
        root.Paint();
        root.Paint();
        EXPECT_EQ(backEnd->byteUploads.size(), first) << "later frames build no glyph quads";

        // Loading the same skin again must still discard the line caches, because they were built
        // with the fonts and styles of the earlier load. The next paint therefore repeats the
        // uploads of the first, and the one after it adds none.
        TGuiSkins::Get().Load(*root.GetSkin(), "", 6);
        root.Paint();
        EXPECT_EQ(backEnd->byteUploads.size(), 2 * first) << "each line once more";
        root.Paint();
        EXPECT_EQ(backEnd->byteUploads.size(), 2 * first);
        renderer->EndDraw();
    }
    GetGuiDefaultFont().ReleaseResources();
    SetGraphicsInterface(nullptr);
}
