// Text boxes: line tables from the text (with and without wrapping), the character
// helpers, editing by replayed key, text and mouse events, drawing of carets and
// selections, and hit testing and scrolling that stay defined without a font.
#include "guilib/textBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guilib/scrollPane.h"
#include "qjcommon/freetypeFont.h"
#include "support/recordingrenderer.h"

namespace
{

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
    EXPECT_EQ(box.VisualLineOfOffset(7), -1);
    EXPECT_EQ(box.LineAt(7), 1);
    EXPECT_EQ(box.LastVisualLineOf(1), 1);
}

TEST_F(TextBoxTest, AFinalNewlineAddsAnEmptyTrailingLine)
{
    TextBox box;
    box.SetText("abc\n");
    ASSERT_EQ(box.GetLines().size(), 2u);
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
    EXPECT_EQ(Utf8PrevCharLength("\xC3\xA9", 2), 2);
    EXPECT_EQ(Utf8PrevCharLength("\xC3\xA9", 1), 1);
    EXPECT_EQ(Utf8PrevCharLength("a\xF0\x9F\x98\x80", 5), 4);
    EXPECT_EQ(Utf8CharLength("\xE2\x82\xAC"), 3);
    EXPECT_EQ(Utf8CharLength("\xC0"), 1);
    EXPECT_EQ(WordEndAfter("foo  bar", 0, true), 5);
    EXPECT_EQ(WordEndAfter("foo  bar", 3, true), 8);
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
        box.m_carets[0].position = 5;
        Key(box, eKeyEnd);
        EXPECT_EQ(CaretOf(box).position, 5);
        box.m_carets[0].position = 0;
        Key(box, eKeyEnd);
        EXPECT_EQ(CaretOf(box).position, 3);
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
    box.m_carets[0] = {8, 8, 1, 0};
    box.GetSelectionStyle().m_textNormal = 0x0000FF;
    box.GetSelectionStyle().m_opacity = 0.5f;
    box.RequestFocus();
    ASSERT_TRUE(box.HasFocus());
    g_origin = {0, 0};
    box.DrawCaretsAndSelection();
    TFreetypeFont& font = GetGuiDefaultFont();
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
