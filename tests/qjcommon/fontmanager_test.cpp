// The font manager: selection by row and by index, working on the current font, wrapping
// lines, and the text-drawing messages.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "qjcommon/fontManager.h"
#include "support/fontrows.h"
#include "support/logcapture.h"

namespace
{

class FontManagerTest : public FontTest
{
  protected:
    /// Three fonts: two measuring fonts with line heights 23 and 13, then a picture font.
    void AddThree()
    {
        rows.push_back(MeasureFont("first"));
        rows.push_back(MakeBitmapFontRow(game, "second", u"ab", 2, 10, 10));
        rows.push_back(PictureFont(u"abc", "third"));
        TZorObjList list;
        for (const TZorObjRef& row : rows)
            list.AddRef(row);
        // The order of adding is the order of GetFonts(), so rows[i] and GetFonts()[i] belong
        // together and the tests compare them by position.
        manager.AddFonts(list);
    }
    TSignal Send(int code, const std::u16string& text, int x, int y, int key)
    {
        TSignal message(code);
        message.m_strText = wxString(text);
        message.m_iValues[0] = x;
        message.m_iValues[1] = y;
        message.m_iValues[2] = key;
        // The reply starts with a code no test expects. A handled message must replace it by the
        // message's own code and an unhandled one by 0, so an untouched reply fails either way.
        TSignal reply(12345);
        manager.HandleSignal(message, reply);
        return reply;
    }

    std::vector<TZorObjRef> rows;
};

} // namespace

TEST_F(FontManagerTest, SelectsByRowAndByIndex)
{
    AddThree();
    ASSERT_EQ(manager.GetFontCount(), 3);
    EXPECT_EQ(manager.SelectFont(rows[1]), manager.GetFonts()[1].get());
    EXPECT_EQ(manager.GetLineHeight(), 13);
    EXPECT_EQ(manager.FindFont(rows[2]), manager.GetFonts()[2].get());
    EXPECT_EQ(manager.GetCurrentFont(), manager.GetFonts()[1].get());

    // Each pair is the index passed in and the index written back through the reference. Indexes
    // wrap around the three fonts: -1 becomes 3 - 1 = 2, 7 becomes 7 - 6 = 1 and 3 becomes 0.
    const std::pair<int, int> cases[] = {{-1, 2}, {7, 1}, {0, 0}, {3, 0}};
    for (const auto& [index, expected] : cases) {
        int i = index;
        manager.SelectFontByIndex(i);
        EXPECT_EQ(i, expected) << index;
        EXPECT_EQ(manager.GetCurrentFont(), manager.GetFonts()[size_t(expected)].get()) << index;
    }
    // An unknown or empty row leaves no current font.
    EXPECT_EQ(manager.SelectFont(TZorObjRef()), nullptr);
    EXPECT_EQ(manager.GetLineHeight(), 0);
    int w = -1, h = -1;
    manager.GetTextSize(u"ab", w, h);
    EXPECT_EQ(wxSize(w, h), wxSize(0, 0));
    std::vector<wxString> lines;
    manager.SplitText(u"ab", lines);
    EXPECT_TRUE(lines.empty());
}

TEST_F(FontManagerTest, AnEmptyListLeavesTheIndex)
{
    // Without fonts there is no count to wrap by, so the index comes back as given.
    int index = 5;
    manager.SelectFontByIndex(index);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(manager.GetCurrentFont(), nullptr);
}

TEST_F(FontManagerTest, AddingARowAgainPointsItsKeyAtTheNewFont)
{
    AddThree();
    TZorObjList again;
    // The row is already known. Adding it again appends a fourth font instead of replacing the
    // first, and lookups by this row now lead to position 3.
    again.AddRef(rows[0]);
    manager.AddFonts(again);
    EXPECT_EQ(manager.GetFontCount(), 4);
    EXPECT_EQ(manager.FindFont(rows[0]), manager.GetFonts()[3].get());
    manager.SelectFont(rows[1]);
    manager.Clear();
    EXPECT_EQ(manager.GetFontCount(), 0);
    EXPECT_EQ(manager.GetCurrentFont(), nullptr);
    EXPECT_EQ(manager.FindFont(rows[0]), nullptr);
}

TEST_F(FontManagerTest, SplitTextBreaksAtTheFontsLineWidthWhenAutomatic)
{
    AddThree();
    manager.SelectFont(rows[0]);
    std::vector<wxString> lines;
    manager.SplitText(u"aa bb cc", lines);
    EXPECT_EQ(lines, std::vector<wxString>{u"aa bb cc"});
    // The row is changed after its font was added, and the next SplitText has to follow it.
    rows[0].SetBool(XmlId::FontAutoLineBreak, true, 2);
    rows[0].SetInt(XmlId::FontLineWidth, 45, 2);
    lines.clear();
    manager.SplitText(u"aa bb cc", lines);
    EXPECT_EQ(lines, (std::vector<wxString>{u"aa", u"bb", u"cc"}));
    int w = 0, h = 0;
    manager.MeasureLines(lines, w, h);
    // The width is that of the widest line. The height is 66 and not 3 x 23 = 69, so it is not
    // simply the line count times GetLineHeight().
    EXPECT_EQ(wxSize(w, h), wxSize(20, 66));
}

TEST_F(FontManagerTest, WrapLinesReplacesBrokenLinesByTheirParts)
{
    std::vector<wxString> lines{u"x", u"aa bb cc", u"", u"dd"};
    // Without a current font nothing can be measured, so the list keeps its four lines.
    manager.WrapLines(lines, 45);
    EXPECT_EQ(lines.size(), 4u);
    AddThree();
    manager.SelectFont(rows[0]);
    // The width comes from the argument, so the row's automatic line break need not be on. One
    // line becomes three and the empty line must survive: 4 - 1 + 3 = 6.
    manager.WrapLines(lines, 45);
    EXPECT_EQ(lines, (std::vector<wxString>{u"x", u"aa", u"bb", u"cc", u"", u"dd"}));
}

TEST_F(FontManagerTest, WrapLinesOfALongListingTakesNoQuadraticTime)
{
    // Thousands of lines that each break in two (a console listing): splicing the parts in
    // place cost seconds. The watchdog only ends a run that takes that long.
    AddThree();
    manager.SelectFont(rows[0]);
    constexpr size_t kLines = 20000;
    std::vector<wxString> lines(kLines, wxString(u"aa bb"));
    // The task works on the test's own list by reference. The future from std::async waits for its
    // task when destroyed, which happens before the list goes, so the references hold even if the
    // assertion below leaves the test early.
    auto wrap = std::async(std::launch::async, [&] { manager.WrapLines(lines, 45); });
    ASSERT_EQ(wrap.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    wrap.get();
    ASSERT_EQ(lines.size(), 2 * kLines);
    EXPECT_EQ(lines[2 * kLines - 2], u"aa");
    EXPECT_EQ(lines[2 * kLines - 1], u"bb");
}

TEST_F(FontManagerTest, DrawsOnlyNonEmptyTextsInTheFontsOwnColour)
{
    AddThree();
    manager.SelectFont(rows[2]);
    manager.DrawText(u"", eAlignLeft, wxPoint(0, 0), 1.0f);
    EXPECT_TRUE(renderer.calls.empty());
    manager.DrawText(u"ab", eAlignLeft, wxPoint(10, 20), 0.5f);
    // The images lie 3 right of and 4 below the given point and 'a' advances by 16: (10 + 3, 20 +
    // 4), then 13 + 16 = 29.
    EXPECT_EQ(renderer.Corners(), (std::vector<std::pair<int, int>>{{13, 24}, {29, 24}}));
    EXPECT_EQ(renderer.draws[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(renderer.draws[0].alpha, 0.5f);
    renderer.Clear();
    manager.DrawLines({u"a", u"b"}, {16, 16}, eAlignLeft, wxPoint(0, 0), 1.0f, false);
    EXPECT_EQ(renderer.Corners(), (std::vector<std::pair<int, int>>{{3, 4}, {3, 27}}));
}

TEST_F(FontManagerTest, MessageDrawTextCentresInTheCurrentFont)
{
    AddThree();
    manager.SelectFont(rows[2]);
    EXPECT_EQ(Send(eFontSignalDrawText, u"ab", 100, 10, -1).m_iCode, eFontSignalDrawText);
    // "ab" is 2 x 16 = 32 wide, so centring on 100 starts it at 84, and the image offset of 3
    // gives 87.
    EXPECT_EQ(renderer.Corners(), (std::vector<std::pair<int, int>>{{87, 14}, {103, 14}}));
    renderer.Clear();
    EXPECT_EQ(Send(eFontSignalDrawText, u"", 100, 10, -1).m_iCode, eFontSignalDrawText);
    EXPECT_TRUE(renderer.calls.empty());
}

TEST_F(FontManagerTest, MessageDrawLinesSelectsTheFontByKey)
{
    AddThree();
    manager.SelectFont(rows[0]);
    // An unknown key leaves no current font.
    EXPECT_EQ(Send(eFontSignalDrawLines, u"ab", 0, 0, 9999).m_iCode, eFontSignalDrawLines);
    EXPECT_TRUE(renderer.calls.empty());
    EXPECT_EQ(manager.GetLineHeight(), 0);

    // Three lines, the middle one empty, each centred by its own width; the text matrix
    // of the scene does not apply.
    SetPaintingScene(true);
    // A shift by 500 both ways, which would show in the corners below if it were applied.
    GetTextMatrix() = {1, 0, 0, 0, 1, 0, 500, 500, 1};
    const int key = manager.GetFonts()[2]->GetKey();
    Send(eFontSignalDrawLines, u"a\n\nbc", 100, 10, key);
    EXPECT_TRUE(IsPaintingScene());
    EXPECT_EQ(manager.GetCurrentFont(), manager.GetFonts()[2].get());
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"begin", "draw", "draw", "draw", "end"}));
    // 'a' lands at 100 - 8 + 3 = 95. The empty line draws nothing but keeps its height, so the
    // third line is at 10 + 2 x 23 + 4 = 60, where "bc" begins at 100 - 16 + 3 = 87.
    EXPECT_EQ(renderer.Corners(), (std::vector<std::pair<int, int>>{{95, 14}, {87, 60}, {103, 60}}));
    renderer.Clear();
    Send(eFontSignalDrawLines, u"a\n", 100, 10, key);
    EXPECT_EQ(renderer.Corners(), (std::vector<std::pair<int, int>>{{95, 14}}));
}

TEST_F(FontManagerTest, OtherMessagesAreNotHandled)
{
    // The capture has to exist before the message is sent, because the failed assertion is only
    // logged and the call still returns with code 0.
    TLogCapture log;
    EXPECT_EQ(Send(0x1000, u"ab", 0, 0, 0).m_iCode, 0);
    EXPECT_TRUE(log.Contains("assert failed: false in qjcommon\\fontManager:75"));
}
