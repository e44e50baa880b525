// Text boxes: line tables from the text (with and without wrapping), the character
// helpers, editing by replayed key, text and mouse events, drawing of carets and
// selections, and hit testing and scrolling that stay defined without a font.
#include "guilib/textBox.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "guilib/scrollPane.h"
#include "qjcommon/freetypeFont.h"
#include "support/recordingrenderer.h"

namespace
{

// Checks a text field by setting text, replaying events and reading back its line tables, caret
// and recorded fills. Text is UTF-8 and positions are byte offsets into it, so moves and deletions
// must respect character boundaries. Two tables describe the text: lines, cut at newlines, and
// visual lines, which wrapping may cut further and which carry the index of their line. Vertical
// caret moves and scrolling count in visual lines. Pixel values come from a fixed-width font
// loaded afresh for each test.
const char* const kTextBoxMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

class TextBoxTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitFreetype()); }
    void SetUp() override
    {
        GetStyleSheet().Clear();
        ASSERT_TRUE(GetGuiDefaultFont().LoadFont(FromUTF8(kTextBoxMono), 12.0f, 0xFFFFFF, false, 0, 0, false,
                                                 wxPoint()));
        m_charWidth = GetGuiDefaultFont().GetTextWidthString("a");
        m_lineHeight = GetGuiDefaultFont().GetLineHeight();
    }
    void TearDown() override { GetGuiDefaultFont().ReleaseResources(); }

    static void Key(TextBox& box, int key, bool shift = false, bool ctrl = false)
    {
        Event event(eKeyPressed);
        event.m_key = key;
        event.m_shift = shift;
        event.m_ctrl = ctrl;
        box.HandleEvent(&event);
    }
    static void Type(TextBox& box, char16_t unit)
    {
        Event event(eTextInput);
        event.m_key = unit;
        box.HandleEvent(&event);
    }
    static std::vector<std::string> VisualTexts(const TextBox& box)
    {
        std::vector<std::string> texts;
        for (const VisualLine& line : box.GetVisualLines())
            texts.push_back(box.GetText().substr(size_t(line.start), size_t(line.length)));
        return texts;
    }
    static const Caret& CaretOf(const TextBox& box) { return box.m_carets.front(); }

    int m_charWidth = 0;
    int m_lineHeight = 0;
};

} // namespace

TEST_F(TextBoxTest, TwoLinesMapEveryOffsetToItsVisualLine)
{
    TextBox box;
    box.SetText("abc\ndef");
    ASSERT_EQ(box.GetLines().size(), 2u);
    EXPECT_EQ(box.GetLines()[0].start, 0);
    // The newline counts to the line it ends: offsets 0 to 3 are the first line, 4 to 6 the
    // second.
    EXPECT_EQ(box.GetLines()[0].length, 4);
    EXPECT_EQ(box.GetLines()[1].start, 4);
    EXPECT_EQ(box.GetLines()[1].length, 3);
    ASSERT_EQ(box.GetVisualLines().size(), 2u);
    const VisualLine& second = box.GetVisualLines()[1];
    EXPECT_EQ(box.GetVisualLines()[0].start, 0);
    EXPECT_EQ(box.GetVisualLines()[0].length, 4);
    EXPECT_EQ(box.GetVisualLines()[0].line, 0);
    EXPECT_EQ(second.start, 4);
    EXPECT_EQ(second.length, 3);
    EXPECT_EQ(second.line, 1);
    for (int offset = 0; offset < 7; ++offset)
        EXPECT_EQ(box.VisualLineOfOffset(offset), offset < 4 ? 0 : 1) << offset;
    // Offset 7 is the end of the text and lies on no visual line, hence -1; LineAt answers with
    // the last line instead, which suits a caret standing at the end.
    EXPECT_EQ(box.VisualLineOfOffset(7), -1);
    EXPECT_EQ(box.LineAt(7), 1);
    EXPECT_EQ(box.LastVisualLineOf(1), 1);
}

TEST_F(TextBoxTest, AFinalNewlineAddsAnEmptyTrailingLine)
{
    TextBox box;
    box.SetText("abc\n");
    ASSERT_EQ(box.GetLines().size(), 2u);
    // The empty line's record starts at the newline itself, offset 3 and not 4. Code that wants
    // the caret's place on that line must not use start as it stands.
    EXPECT_EQ(box.GetLines()[1].start, 3);
    EXPECT_EQ(box.GetLines()[1].length, 0);
    ASSERT_EQ(box.GetVisualLines().size(), 2u);
    EXPECT_EQ(box.GetVisualLines()[1].start, 3);
    EXPECT_EQ(box.GetVisualLines()[1].length, 0);
    EXPECT_EQ(box.GetVisualLines()[1].line, 1);
    EXPECT_EQ(box.LastVisualLineOf(1), 1);
}

TEST_F(TextBoxTest, EmptyTextHasNoLinesButANewBoxHasOne)
{
    TextBox box;
    EXPECT_EQ(box.GetLines().size(), 1u);
    EXPECT_EQ(box.GetVisualLines().size(), 1u);
    box.SetText("");
    EXPECT_TRUE(box.GetLines().empty());
    EXPECT_TRUE(box.GetVisualLines().empty());
    // With both tables empty the lookups still answer 0, so the result must not be used as an
    // index without checking the size.
    EXPECT_EQ(box.LineAt(0), 0);
    EXPECT_EQ(box.VisualLineAt(0), 0);
}

TEST_F(TextBoxTest, WrappingCutsAfterTheLastSpaceOrBeforeTheOverflowingCharacter)
{
    struct Case {
        std::string text;
        int widthInChars;
        std::vector<std::string> lines;
        int lessPixels = 0;
    };
    // The first text is cut after its space. A word without spaces is cut after as many characters
    // as fit, and an exact fit counts. Two-byte characters stay whole. At width 0 a line still
    // takes one character, or cutting would not advance.
    const std::vector<Case> cases = {
        {"aaa bbb", 5, {"aaa ", "bbb"}, 1},
        {"abcdefgh", 3, {"abc", "def", "gh"}},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
        {"abc", 0, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        TextBox box;
        box.SetBounds({0, 0, float(c.widthInChars * m_charWidth - c.lessPixels), 50});
        box.SetText(c.text);
        box.EnableWordWrap();
        EXPECT_EQ(VisualTexts(box), c.lines) << c.text;
        for (const VisualLine& line : box.GetVisualLines())
            EXPECT_EQ(line.line, 0) << c.text;
    }
}

TEST_F(TextBoxTest, CharacterHelpers)
{
    // The offset is the end of the character looked for: at 2 both bytes of it are seen, at 1 only
    // the first one, which then counts alone.
    EXPECT_EQ(Utf8PrevCharLength("\xC3\xA9", 2), 2);
    EXPECT_EQ(Utf8PrevCharLength("\xC3\xA9", 1), 1);
    EXPECT_EQ(Utf8PrevCharLength("a\xF0\x9F\x98\x80", 5), 4);
    EXPECT_EQ(Utf8CharLength("\xE2\x82\xAC"), 3);
    EXPECT_EQ(Utf8CharLength("\xC0"), 1);
    EXPECT_EQ(WordEndAfter("foo  bar", 0, true), 5);
    EXPECT_EQ(WordEndAfter("foo  bar", 3, true), 8);
    // A bracket separates words: going back from 7 stops at 4, behind it, and from 4 at 3, in
    // front of it.
    EXPECT_EQ(WordStartBefore("foo(bar", 7, true), 4);
    EXPECT_EQ(WordStartBefore("foo(bar", 4, false), 3);
    EXPECT_EQ(WordStartBefore("   x", 3, true), 0);
    EXPECT_EQ(ByteOffsetOfColumn("\xC3\xA9x", 0, 2), 3);
    EXPECT_EQ(ColumnOfByteOffset("\xC3\xA9x", 0, 3), 2);
}

TEST_F(TextBoxTest, ChangesAreReportedWithTheAffectedBytes)
{
    TextBox box;
    std::vector<TextChange> changes;
    box.m_changed.Connect([&](TextChange change) { changes.push_back(change); });
    box.SetText("abcdef");
    EXPECT_TRUE(changes.empty());
    // A negative length stands for removal. The call comes while the text is still whole, because
    // the removed bytes 2 to 4, cde, are read from it.
    box.OnTextChanged(2, -3);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].removed);
    EXPECT_EQ(changes[0].position, 2);
    EXPECT_EQ(changes[0].length, -3);
    EXPECT_EQ(changes[0].text, "cde");
}

TEST_F(TextBoxTest, EditingKeys)
{
    {
        TextBox box;
        box.SetText("x\xC3\xA9");
        box.m_carets[0].position = 3;
        int edits = 0;
        box.m_edited.Connect([&](int) { ++edits; });
        Key(box, eKeyBackSpace);
        EXPECT_EQ(box.GetText(), "x");
        Key(box, eKeyHome);
        // At the start nothing can be removed, yet the key still counts as an edit, so the total
        // is 2.
        Key(box, eKeyBackSpace);
        EXPECT_EQ(box.GetText(), "x");
        EXPECT_EQ(edits, 2);
    }
    {
        TextBox box;
        box.SetText("hello");
        Key(box, eKeyA, false, true);
        Key(box, eKeyDelete);
        EXPECT_EQ(box.GetText(), "hello");
        Key(box, eKeyBackSpace);
        EXPECT_EQ(box.GetText(), "");
    }
    {
        TextBox box;
        box.SetText("abcdef");
        for (int i = 0; i < 3; ++i)
            Key(box, eKeyRight, true);
        EXPECT_EQ(CaretOf(box).selectionStart, 0);
        EXPECT_EQ(CaretOf(box).selectionEnd, 3);
        Key(box, eKeyLeft, true);
        EXPECT_EQ(CaretOf(box).selectionStart, 0);
        EXPECT_EQ(CaretOf(box).selectionEnd, 2);
        EXPECT_EQ(CaretOf(box).position, 2);
    }
    {
        TextBox box;
        box.SetText("abc\nx\nlonger");
        // The lines start at 0, 4 and 6. End stops in front of the newline, so 5 is already the
        // end of the line x.
        box.m_carets[0].position = 5;
        Key(box, eKeyEnd);
        EXPECT_EQ(CaretOf(box).position, 5);
        box.m_carets[0].position = 0;
        Key(box, eKeyEnd);
        EXPECT_EQ(CaretOf(box).position, 3);
        // Column 3 does not fit on the line x, which gives 5, but it is remembered: the next Down
        // lands on 6 + 3 = 9.
        Key(box, eKeyDown);
        EXPECT_EQ(CaretOf(box).position, 5);
        Key(box, eKeyDown);
        EXPECT_EQ(CaretOf(box).position, 9);
    }
    {
        TextBox box;
        box.SetText("foo(bar");
        box.m_carets[0].position = 7;
        std::vector<int> stops;
        for (int i = 0; i < 3; ++i) {
            Key(box, eKeyLeft, false, true);
            stops.push_back(CaretOf(box).position);
        }
        EXPECT_EQ(stops, (std::vector<int>{4, 3, 0}));
    }
}

TEST_F(TextBoxTest, TabIndentsAndShiftTabUnindentsEverySelectedLine)
{
    TextBox box;
    box.SetText("  a\n\tb\nc");
    Caret& caret = box.m_carets[0];
    caret.selectionStart = 0;
    // Three lines each gain two blanks, so the end of the selection moves from 8 to 8 + 6 = 14.
    caret.selectionEnd = 8;
    Key(box, eKeyTab);
    EXPECT_EQ(box.GetText(), "    a\n  \tb\n  c");
    EXPECT_EQ(caret.selectionEnd, 14);
    std::vector<int> removed;
    box.m_changed.Connect([&](TextChange change) { removed.push_back(-change.length); });
    box.SetText("  a\n\tb\nc");
    caret.selectionStart = 0;
    caret.selectionEnd = 8;
    Key(box, eKeyTab, true);
    EXPECT_EQ(box.GetText(), "a\nb\nc");
    // The reports come from the bottom up, first the tab and then the two blanks, which keeps the
    // starts of lines not yet handled valid. The line c has nothing to remove and makes no report.
    // The end moves to 8 - 3 = 5.
    EXPECT_EQ(removed, (std::vector<int>{1, 2}));
    EXPECT_EQ(caret.selectionEnd, 5);

    TextBox plain;
    plain.SetText("ab");
    plain.m_carets[0].position = 1;
    Key(plain, eKeyTab);
    EXPECT_EQ(plain.GetText(), "a  b");
}

TEST_F(TextBoxTest, TypingNewlinesSurrogatesAndSingleLineBoxes)
{
    TextBox box;
    box.SetText("");
    // 0xD83D and 0xDE00 together make U+1F600, four bytes in UTF-8. The first is held back until
    // its partner comes; a further 0xDE00 on its own is dropped.
    Type(box, 0xD83D);
    Type(box, 0xDE00);
    EXPECT_EQ(box.GetText(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(CaretOf(box).position, 4);
    Type(box, 0xDE00);
    EXPECT_EQ(box.GetText().size(), 4u);
    Type(box, 13);
    EXPECT_EQ(box.GetText(), "\xF0\x9F\x98\x80\n");
    TextBox single;
    single.SetSingleLine();
    single.SetText("");
    Type(single, 13);
    Type(single, 'q');
    EXPECT_EQ(single.GetText(), "q");
    single.Disable();
    Type(single, 'r');
    EXPECT_EQ(single.GetText(), "q");
}

TEST_F(TextBoxTest, MousePressAndDragSelectAndDoubleClickTakesTheWord)
{
    TextBox box;
    box.SetBounds({0, 0, 300, 100});
    box.SetText("foo bar");
    const bool none[5] = {};
    Event press(eMousePressed, 5 * m_charWidth + 1, 2, none, 0, false, false, false, false);
    box.HandleEvent(&press);
    EXPECT_EQ(CaretOf(box).position, 5);
    Event dbl(eDoubleClick, 5 * m_charWidth + 1, 2, none, 0, false, false, false, false);
    box.HandleEvent(&dbl);
    EXPECT_EQ(CaretOf(box).selectionStart, 4);
    EXPECT_EQ(CaretOf(box).selectionEnd, 7);
    EXPECT_EQ(CaretOf(box).position, 7);
    EXPECT_EQ(box.PositionFromPoint(-5, -40), 0);
    EXPECT_EQ(box.PositionFromPoint(1000, 1000), 7);
}

TEST_F(TextBoxTest, ScrollingKeepsTheCaretLineInView)
{
    TextBox box;
    box.SetBounds({0, 0, 100, float(3 * m_lineHeight)});
    box.ScrollToVisualLine(5);
    EXPECT_EQ(box.GetScrollOffsetY(), -4 * m_lineHeight);
    box.ScrollToVisualLine(0);
    EXPECT_EQ(box.GetScrollOffsetY(), 0);

    // Lines at the ends of the ints: the offset stops at the end of its range, a scroll pane follows
    // (asked for the distance, which it takes as far as an int goes).
    box.ScrollToVisualLine(INT_MAX);
    EXPECT_EQ(box.GetScrollOffsetY(), INT_MIN);
    box.ScrollToVisualLine(INT_MIN);
    EXPECT_EQ(box.GetScrollOffsetY(), 0);
    auto* shown = new TextBox;
    ScrollPane pane(shown);
    pane.SetBounds({0, 0, 100, float(3 * m_lineHeight)});
    shown->SetBounds({0, 0, 100, float(3 * m_lineHeight)});
    shown->ScrollToVisualLine(INT_MAX);
    EXPECT_EQ(shown->GetScrollOffsetY(), -INT_MAX);
    shown->ScrollToVisualLine(INT_MIN);
    EXPECT_EQ(shown->GetScrollOffsetY(), 0);
}

TEST_F(TextBoxTest, ItsSizeIsOneLineAndItsPaneScrollsALineAWheelStep)
{
    auto* box = new TextBox;
    ScrollPane pane(box);
    // Extra spacing per line, not the font's line height, in spite of the equal name in the
    // fixture. It goes into the wheel step but not into the size, which adds the paddings alone: 2
    // + 5 = 7.
    box->m_lineHeight = 3;
    box->m_paddingTop = 2;
    box->m_paddingBottom = 5;
    box->UpdateSize();
    EXPECT_EQ(pane.m_step, m_lineHeight + 3);
    for (const Vec2 size : {box->GetMinSize(), box->GetMaxSize()}) {
        EXPECT_EQ(size.x, 10000.0f);
        EXPECT_EQ(size.y, float(m_lineHeight + 7));
    }
    box->SetWidthHint(120);
    box->UpdateSize();
    EXPECT_EQ(box->GetMinSize().x, 120.0f);
    EXPECT_EQ(box->GetMaxSize().x, 120.0f);
    box->SetMaxSize(50, 60);
    box->UpdateSize();
    EXPECT_EQ(box->GetMaxSize().y, 60.0f) << "a fixed size stays";
}

TEST_F(TextBoxTest, SelectionOverThreeLinesDrawsThreeRectangles)
{
    TRecordingRenderer renderer;
    Container parent("form");
    auto* owned = new TextBox;
    TextBox& box = *owned;
    parent.AdoptChild(owned);
    box.SetBounds({0, 0, 300, 100});
    box.SetText("ab\ncde\nfg");
    // Position 8, then a selection from 8 back to 1. Drawing must order the two ends itself and
    // leave the caret as it was, as the last two checks show.
    box.m_carets[0] = {8, 8, 1, 0};
    box.GetSelectionStyle().m_textNormal = 0x0000FF;
    box.GetSelectionStyle().m_opacity = 0.5f;
    box.RequestFocus();
    ASSERT_TRUE(box.HasFocus());
    g_origin = {0, 0};
    box.DrawCaretsAndSelection();
    TFreetypeFont& font = GetGuiDefaultFont();
    // The measured widths include the newlines, which are selected too. The first rectangle begins
    // behind a, the second spans its line, and the third covers f alone.
    const int firstWidth = font.GetPrefixWidth(box.GetText(), 0, 3, 3);
    const int middleWidth = font.GetPrefixWidth(box.GetText(), 3, 4, 4);
    ASSERT_EQ(renderer.fills.size(), 3u);
    EXPECT_EQ(renderer.fills[0].rect, wxRect(m_charWidth, 0, firstWidth - m_charWidth, m_lineHeight));
    EXPECT_EQ(renderer.fills[1].rect, wxRect(0, m_lineHeight, middleWidth, m_lineHeight));
    EXPECT_EQ(renderer.fills[2].rect, wxRect(0, 2 * m_lineHeight, m_charWidth, m_lineHeight));
    EXPECT_EQ(renderer.fills[0].colour, 0x0000FFu);
    EXPECT_FLOAT_EQ(renderer.fills[0].alpha, 0.5f);
    EXPECT_EQ(CaretOf(box).selectionStart, 8);
    EXPECT_EQ(CaretOf(box).selectionEnd, 1);
}

TEST_F(TextBoxTest, WithoutALoadedFontClicksWheelAndPaintStayDefined)
{
    GetGuiDefaultFont().ReleaseResources();
    // Nothing is loaded into this font, so it has no glyphs to measure. It is declared before the
    // box, which points to it and is destroyed first.
    TFreetypeFont flat(0);
    TextBox box;
    box.m_font = &flat;
    box.SetBounds({0, 0, 100, 40});
    box.SetText("abc\ndef");
    box.EnableWordWrap();
    const bool none[5] = {};
    for (int type : {eMousePressed, eMouseMove, eMouseReleased, eWheelDown, eDoubleClick}) {
        Event event(type, 30, 30, none, -1, false, false, false, false);
        EXPECT_TRUE(box.HandleEvent(&event));
    }
    Key(box, eKeyDown);
    TRecordingRenderer renderer;
    box.Paint();
    box.ScrollToVisualLine(3);
    SUCCEED();
}

TEST_F(TextBoxTest, VerticalMovesHomeAndEndLandOnCharactersAndTheEmptyLastLine)
{
    struct Case {
        std::string text;
        int caret;
        int key;
        int expected;
    };
    // Columns count characters, not bytes: in the second case the caret at 10 is three bytes but
    // two characters into its line, so Up lands on column 2.
    const Case cases[] = {
        // The shorter line's last character is two bytes: the caret stops in front of it.
        {"abcdef\nc\xC3\xA9", 5, eKeyDown, 8},
        {"abcdef\nc\xC3\xA9", 10, eKeyUp, 2},
        {"abc\nxyz", 1, eKeyDown, 5},
        // The empty line after a final newline has one place: the end of the text.
        {"abc\n", 4, eKeyHome, 4},
        {"abc\n", 4, eKeyEnd, 4},
        {"abc\n", 4, eKeyUp, 0},
        {"abc\n", 0, eKeyDown, 4},
        {"abc\n", 2, eKeyDown, 4},
        {"ab\ncd\n", 6, eKeyUp, 3},
        {"abc\n", 3, eKeyHome, 0},
        {"abc\n", 1, eKeyEnd, 3},
    };
    for (const Case& c : cases) {
        TextBox box;
        box.SetText(c.text);
        box.m_carets[0].position = c.caret;
        Key(box, c.key);
        EXPECT_EQ(CaretOf(box).position, c.expected) << c.text << " from " << c.caret << " key " << c.key;
    }
    TextBox box;
    box.SetText("abcdef\nc\xC3\xA9");
    box.m_carets[0].position = 5;
    // The caret goes to 8, in front of the last character; one byte further on, the typed x would
    // split it.
    Key(box, eKeyDown);
    Type(box, 'x');
    EXPECT_EQ(box.GetText(), "abcdef\ncx\xC3\xA9");
    box.SetBounds({0, 0, 300, float(4 * m_lineHeight)});
    box.SetText("abc\n");
    EXPECT_EQ(box.PositionFromPoint(m_charWidth, m_lineHeight + m_lineHeight / 2), 4) << "a click on the last line";
}

TEST_F(TextBoxTest, VerticalMovesOverWrappedLinesLandOnCharacters)
{
    std::string text;
    // 196 two-byte characters without a blank give 392 bytes in which the even offsets are
    // character starts; that makes position % 2 a test for a split character.
    for (int i = 0; i < 196; ++i)
        text += "\xC3\xA9";
    TextBox box;
    box.SetBounds({0, 0, 100, 50});
    box.SetText(text);
    box.EnableWordWrap();
    const int lines = int(box.GetVisualLines().size());
    ASSERT_GT(lines, 3);
    box.m_carets[0].position = int(text.size());
    for (int line = lines - 2; line >= 0; --line) {
        Key(box, eKeyUp);
        EXPECT_EQ(CaretOf(box).position % 2, 0) << "up to line " << line;
        EXPECT_EQ(box.VisualLineAt(CaretOf(box).position), line);
    }
    for (int line = 1; line < lines; ++line) {
        Key(box, eKeyDown);
        EXPECT_EQ(CaretOf(box).position % 2, 0) << "down to line " << line;
        EXPECT_EQ(box.VisualLineAt(CaretOf(box).position), line);
    }
}

TEST_F(TextBoxTest, IndentingSkipsTheEmptyLastLine)
{
    TextBox box;
    box.SetText("a\nb\n");
    // Selecting everything reaches to 4. Two lines gain two blanks each, 4 + 4 = 8, and the empty
    // last line gains nothing, so no blanks follow the final newline.
    Key(box, eKeyA, false, true);
    Key(box, eKeyTab);
    EXPECT_EQ(box.GetText(), "  a\n  b\n");
    EXPECT_EQ(CaretOf(box).selectionEnd, 8);
    Key(box, eKeyTab, true);
    EXPECT_EQ(box.GetText(), "a\nb\n");
    EXPECT_EQ(CaretOf(box).selectionEnd, 4);
    ASSERT_EQ(box.GetLines().size(), 3u);
    EXPECT_EQ(box.GetLines()[2].start, 3) << "the line record still starts at the final newline";
}

TEST_F(TextBoxTest, AHighSurrogateWaitsOnlyForTheNextEvent)
{
    /// One event: typed text (a UTF-16 unit), the Left key, or a press at the box's left edge.
    struct Step {
        int type;
        char16_t unit = 0;
    };
    const Step left{eKeyPressed}, press{eMousePressed};
    const Step high{eTextInput, 0xD83D}, low{eTextInput, 0xDE00}, letter{eTextInput, 'x'};
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string text;
        int caret;
    };
    // A high unit is joined only with the event right after it. A key, press or letter between
    // them drops it, and the low unit that follows has no partner and adds nothing; a second high
    // replaces the first. A joined pair moves the caret from 2 to 2 + 4 = 6.
    const std::vector<Case> cases = {
        {"a pair", {high, low}, "ab\xF0\x9F\x98\x80", 6},
        {"a key between", {high, left, low}, "ab", 1},
        {"a press between", {high, press, low}, "ab", 0},
        {"a letter between", {high, letter, low}, "abx", 3},
        {"two highs", {high, high, low}, "ab\xF0\x9F\x98\x80", 6},
        {"a lone low", {low}, "ab", 2},
    };
    const bool none[5] = {};
    for (const Case& c : cases) {
        TextBox box;
        box.SetBounds({0, 0, 300, 50});
        box.SetText("ab");
        box.m_carets[0].position = 2;
        std::vector<int> lengths;
        box.m_changed.Connect([&](TextChange change) { lengths.push_back(change.length); });
        for (const Step& step : c.steps) {
            Event event(step.type, 1, 1, none, 0, false, false, false, false);
            event.m_key = step.type == eKeyPressed ? int(eKeyLeft) : int(step.unit);
            box.HandleEvent(&event);
        }
        EXPECT_EQ(box.GetText(), c.text) << c.name;
        EXPECT_EQ(CaretOf(box).position, c.caret) << c.name;
        // Half a pair written out by itself would show up as a length of 3.
        for (int length : lengths)
            EXPECT_TRUE(length == 0 || length == 1 || length == 4) << c.name << ": " << length;
    }
}

TEST_F(TextBoxTest, AByteThatIsNotUtf8StandsAlone)
{
    // 0xE9 announces three bytes, but a newline is not a continuation byte, so it counts as one.
    // Where some of the announced bytes are present they are taken: two in the next check, three
    // in the one after.
    EXPECT_EQ(Utf8CharLength("\xE9\nx"), 1);
    EXPECT_EQ(Utf8CharLength("\xE2\x82x"), 2);
    EXPECT_EQ(Utf8CharLength("\xF0\x9F\x98"), 3);
    EXPECT_EQ(Utf8CharLength("\xF0\x9F\x98\x80"), 4);
    EXPECT_EQ(Utf8PrevCharLength("caf\xE9\nx", 6), 1);
    EXPECT_EQ(Utf8PrevCharLength("caf\xE9\nx", 4), 1);
    EXPECT_EQ(Utf8PrevCharLength("a\xE2\x82x", 3), 2);
    EXPECT_EQ(Utf8PrevCharLength("\xA9\xA9", 2), 1);
    // 0xE9 reaches over bytes 1 to 3, so the one at 4 belongs to nothing and counts as 1.
    EXPECT_EQ(Utf8PrevCharLength("x\xE9\xA9\xA9\xA9", 5), 1);

    TextBox wrapped;
    wrapped.SetBounds({0, 0, 300, 50});
    // If the odd byte took the two after it, the newline would vanish into it and the first two
    // lines would run together.
    wrapped.SetText("-- caf\xE9\nx = 1\ny = 2\n");
    wrapped.EnableWordWrap();
    EXPECT_EQ(wrapped.GetLines().size(), 4u);
    EXPECT_EQ(VisualTexts(wrapped), (std::vector<std::string>{"-- caf\xE9\n", "x = 1\n", "y = 2\n", ""}));

    TextBox box;
    box.SetText("caf\xE9\nx");
    box.m_carets[0].position = 6;
    Key(box, eKeyBackSpace);
    EXPECT_EQ(box.GetText(), "caf\xE9\n");
    box.SetText("caf\xE9\nx");
    box.m_carets[0].position = 3;
    Key(box, eKeyDelete);
    EXPECT_EQ(box.GetText(), "caf\nx");
}
