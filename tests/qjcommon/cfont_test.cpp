// Fonts of the Fonts table: the glyph and kerning tables of bitmap fonts, measuring and
// breaking, the alignment rule, recorded drawing (one batch per call, positions, the text
// matrix and keeping on screen, aliases), the glyph atlas, and TrueType fonts and aliases.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "datastruct/gloamcrest.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/textMatrix.h"
#include "qjcommon/cfont.h"
#include "qjcommon/fontManager.h"
#include "qjcommon/freetypeFont.h"
#include "support/fontrows.h"
#include "support/logcapture.h"
#include "support/recordingbackend.h"
#include "support/recordingrenderer.h"
#include "support/tempdir.h"

namespace
{

// The path is absolute, so the TrueType tests need this font installed at exactly this place;
// otherwise the FreeType fonts built from it do not load.
const char16_t* const kCfontDejaVu = u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Both outputs start at -1, a size no case expects, so a GetTextSize that left them untouched
// would fail the comparison instead of passing as 0 by 0.
wxSize SizeOf(TCFont& font, const std::u16string& text)
{
    int w = -1, h = -1;
    font.GetTextSize(wxString(text), w, h);
    return {w, h};
}

// Converts the wxString lines to std::u16string so that the cases can be written and compared as
// plain UTF-16 literals.
std::vector<std::u16string> Split(TCFont& font, const std::u16string& text, int maxWidth)
{
    std::vector<wxString> lines;
    font.SplitText(wxString(text), lines, maxWidth);
    return std::vector<std::u16string>(lines.begin(), lines.end());
}

} // namespace

// --- glyph and kerning tables ---

TEST_F(FontTest, KerningTable)
{
    // The expected messages keep a literal %d where the font's key belongs, because the key is
    // known only once the font exists; the loop puts it in.
    struct TCase {
        std::u16string text;
        std::map<int, int> table;
        std::vector<std::string> log;
    };
    // A pair's key holds the second letter in the high 16 bits and the first in the low ones: 'AV'
    // is 0x56 above 0x41, so 0x560041. A single letter is its own code. An empty entry between two
    // bars discards the whole table, while one trailing bar is accepted. A key of three letters
    // loses just that entry, a value that is no number becomes 0, and one too large stops at
    // 2147483647.
    const TCase cases[] = {
        {u"AV=2|To=1|", {{0x560041, 2}, {0x6F0054, 1}}, {}},
        {u"AV=2||To=1", {}, {"Invalid kerning for font 'kern' (id: %d). Kerning is ignored."}},
        {u"ABC=1|V=x", {{'V', 0}}, {"Invalid kerning value in font 'kern' (id: %d) for 'ABC=1'."}},
        {u"A=-3|V=99999999999", {{'A', -3}, {'V', 2147483647}}, {}},
    };
    for (const TCase& c : cases) {
        TZorObjRef row = MeasureFont("kern");
        row.SetString(XmlId::FontKerning, wxString(c.text), 2);
        // The capture has to exist before the font, since the kerning text is parsed and
        // complained about while the font is being built.
        TLogCapture log(eLogInfo);
        TCFont font(row, &manager);
        EXPECT_EQ(font.GetKerningTable(), c.table) << std::string(wxString(c.text).ToUTF8());
        std::vector<std::string> expected;
        for (const std::string& line : c.log) {
            const size_t at = line.find("%d");
            expected.push_back(line.substr(0, at) + std::to_string(font.GetKey()) + line.substr(at + 2));
        }
        EXPECT_EQ(log.Texts(), expected);
    }
}

TEST_F(FontTest, AlphabetAndLetterCountsAndTheSpace)
{
    // Two alphabet letters against three letter rectangles. The surplus rectangle gets no glyph,
    // so the three glyphs expected below are a, b and the space that the font adds itself.
    TZorObjRef row = MakeBitmapFontRow(game, "short", u"ab", 3, 12, 20);
    row.SetInt(XmlId::FontSpaceWidth, 7, 2);
    {
        TLogCapture log(eLogInfo);
        TCFont font(row, &manager);
        ASSERT_EQ(log.Texts().size(), 1u);
        EXPECT_EQ(log.Texts()[0],
                  "Font \"short\" (Id: " + std::to_string(font.GetKey()) +
                      "): Number of font characters does not match with alphabet. Alphabet has 2 "
                      "characters, but there are 3 characters in the font picture.");
        ASSERT_EQ(font.GetGlyphs().size(), 3u);
        // The second letter starts at x 12, one letter width in. The advance is the bare width of
        // 12; letter spacing is not part of it.
        EXPECT_EQ(font.FindGlyph('b'), (TFontGlyph{'b', wxRect(12, 0, 12, 20), 12, 0, 0}));
        // The space has no picture area, and its advance comes from the row's space width instead
        // of a rectangle.
        EXPECT_EQ(font.FindGlyph(' '), (TFontGlyph{' ', wxRect(), 7, 0, 0}));
        EXPECT_EQ(font.GetGlyphHeight(), 20);
    }
    {
        // The message is written at level Info only.
        TLogCapture log(eLogWarning);
        TCFont font(row, &manager);
        EXPECT_TRUE(log.Texts().empty());
    }
    TZorObjRef empty = MakeBitmapFontRow(game, "empty", u"", 0, 10, 20);
    TLogCapture log(eLogInfo);
    TCFont font(empty, &manager);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"Font 'empty' (id: " + std::to_string(font.GetKey()) +
                                                    ") does not have a single character."});
    // Without a letter there is no rectangle to take a height from, so it is 0; the one remaining
    // glyph is the space.
    EXPECT_EQ(font.GetGlyphHeight(), 0);
    EXPECT_EQ(font.GetGlyphs().size(), 1u);
}

TEST_F(FontTest, KerningReplacesTheLetterSpacing)
{
    TZorObjRef row = MeasureFont();
    row.SetInt(XmlId::FontLetterSpacing, -4, 2);
    row.SetString(XmlId::FontKerning, u"AV=3", 2);
    TCFont pair(row, &manager);
    // GetKerning takes the following letter first and the preceding one second, so this asks for V
    // after A, the pair 'AV'. The stored 3 comes back negated and replaces the spacing of -4
    // instead of adding to it.
    EXPECT_EQ(pair.GetKerning('V', 'A'), -3);
    // The reverse order, A after V, is not in the table and falls back to the letter spacing.
    EXPECT_EQ(pair.GetKerning('A', 'V'), -4);
    row.SetString(XmlId::FontKerning, u"A=2", 2);
    TCFont single(row, &manager);
    // An entry with a single letter applies after that letter whatever comes next, hence the same
    // -2 before x and before V, and no effect when A is the following letter.
    EXPECT_EQ(single.GetKerning('x', 'A'), -2);
    EXPECT_EQ(single.GetKerning('V', 'A'), -2);
    EXPECT_EQ(single.GetKerning('A', 'x'), -4);
}

// The fallback is the glyph with the lowest character code, not the smallest picture. That is
// normally the space at 0x20, but a tab in the alphabet, at 0x09, comes before it.
TEST_F(FontTest, UnknownCharactersTakeTheSmallestGlyph)
{
    TCFont font(MeasureFont(), &manager);
    EXPECT_EQ(font.FindGlyph(u'\u00e9').character, u' ');
    EXPECT_EQ(font.GetGlyphAdvance(u'\u00e9'), 10);
    // A character below the space in the alphabet becomes the fallback.
    TZorObjRef row = MakeBitmapFontRow(game, "low", u"\ta", 2, 10, 20);
    TCFont low(row, &manager);
    EXPECT_EQ(low.FindGlyph('z').character, u'\t');
}

TEST_F(FontTest, WideLettersKeepTheirWholeAdvance)
{
    // The widths 200 and 300 lie above what a signed and an unsigned byte can hold, so storing an
    // advance in either would change it.
    TZorObjRef row = MakeBitmapFontRow(game, "wide", u"a", 1, 200, 20);
    row.SetInt(XmlId::FontSpaceWidth, 300, 2);
    TCFont font(row, &manager);
    EXPECT_EQ(font.GetGlyphAdvance('a'), 200);
    EXPECT_EQ(font.GetGlyphAdvance(' '), 300);
    // The row's letter spacing is -4 here. It is applied between characters and not after the last
    // one, which gives 692.
    EXPECT_EQ(SizeOf(font, u"a a").x, 200 - 4 + 300 - 4 + 200);
}

// --- measuring and breaking ---

TEST_F(FontTest, BitmapSizes)
{
    TCFont& font = *Add(MeasureFont());
    // Letters are 10 wide and 20 high, with 3 between lines, so n lines are n * 23 - 3 high: 20,
    // 43, 66. A CR and LF next to each other count as one break in either order, but two equal
    // break characters count as two and leave an empty line between them. The unknown letter is as
    // wide as the space, 10.
    const std::pair<std::u16string, wxSize> cases[] = {
        {u"ab", {20, 20}},     {u"", {0, 20}},        {u"ab\r\nc", {20, 43}},  {u"a\n\nb", {10, 66}},
        {u"a\n\rb", {10, 43}}, {u"a\r\rb", {10, 66}}, {u"ab\u00e9", {30, 20}},
    };
    for (const auto& [text, size] : cases)
        EXPECT_EQ(SizeOf(font, text), size) << std::string(wxString(text).ToUTF8());
    EXPECT_EQ(font.GetLineHeight(), 23);
    int w = 0, h = 0;
    font.MeasureLines({u"ab", u"c"}, w, h);
    EXPECT_EQ(wxSize(w, h), wxSize(20, 43));
    // The spacing is read at each call.
    font.SetInt(XmlId::FontLetterSpacing, -4, 2);
    EXPECT_EQ(SizeOf(font, u"ab"), wxSize(16, 20));
}

TEST_F(FontTest, BitmapBreaking)
{
    TCFont& font = *Add(MeasureFont());
    struct TCase {
        std::u16string text;
        int maxWidth;
        std::vector<std::u16string> lines;
    };
    // At 45, 'aa bb' is 50 wide and has to break. At 55 it would fit by itself, but its following
    // space brings it to 60, so the break falls after the first word, and 'bb cc' ends the text at
    // 50. A word wider than the limit stays whole. A width of -1 sets no limit. Unlike measuring,
    // splitting drops the empty line of a doubled break, yet a final break yields an empty last
    // line and an empty text yields one empty line.
    const TCase cases[] = {
        {u"aa bb cc", 45, {u"aa", u"bb", u"cc"}},
        {u"aa bb cc", 55, {u"aa", u"bb cc"}},
        {u"aa bb cc", -1, {u"aa bb cc"}},
        {u"aaaaaa b", 30, {u"aaaaaa", u"b"}},
        {u"a\n\nb", -1, {u"a", u"b"}},
        {u"a\r\nb", -1, {u"a", u"b"}},
        {u"abc\n", -1, {u"abc", u""}},
        {u"", -1, {u""}},
        {u"", 30, {u""}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Split(font, c.text, c.maxWidth), c.lines)
            << std::string(wxString(c.text).ToUTF8()) << " at " << c.maxWidth;
}

TEST(FontAlignment, AlignedX)
{
    // The index is the alignment value; the arguments are position 100, line width 30 or 31 and
    // block width 50. For width 30: 0 keeps 100, 1 subtracts the line (70), 2 half the line (85),
    // 3 half the block (75), 4 puts the line at the right edge of the block centred on 100 (75 +
    // 20 = 95), and 5 adds half the difference between block and line (110).
    const std::vector<int> w30{100, 70, 85, 75, 95, 110};
    // The odd width pins the rounding: 31 / 2 is cut to 15 for value 2, and (50 - 31) / 2 is cut
    // to 9 for value 5.
    const std::vector<int> w31{100, 69, 85, 75, 94, 109};
    for (int a = 0; a < 6; ++a) {
        EXPECT_EQ(GetAlignedX(a, 100, 30, 50), w30[size_t(a)]) << a;
        EXPECT_EQ(GetAlignedX(a, 100, 31, 50), w31[size_t(a)]) << a;
    }
    TLogCapture log;
    // A value past the known ones is reported by an assertion in the log and yields 0, not the
    // position passed in.
    EXPECT_EQ(GetAlignedX(6, 100, 30, 50), 0);
    EXPECT_TRUE(log.Contains("assert failed: false in qjcommon\\cfont:674"));
}

// --- drawing ---

TEST_F(FontTest, CentredLinesCentreOnTheirOwnWidthInOneBatch)
{
    TCFont& font = *Add(PictureFont(u"abcdef"));
    // The first line starts at 100 - 32 / 2 = 84 and its trimmed letter at 84 + 3 = 87. The second
    // starts at 100 - 64 / 2 = 68, so its first letter is at 71, and it lies 23 lower: 50 + 23 + 4
    // = 77.
    font.DrawText(u"ab\ncdef", eAlignCentered, wxPoint(100, 50), 1.0f, -1);
    EXPECT_EQ(renderer.calls,
              (std::vector<std::string>{"begin", "draw", "draw", "draw", "draw", "draw", "draw", "end"}));
    // 'ab' is 32 wide, 'cdef' 64; each letter starts 3 columns and 4 rows into its cell.
    EXPECT_EQ(renderer.Corners(), (std::vector<std::pair<int, int>>{
                                      {87, 54}, {103, 54}, {71, 77}, {87, 77}, {103, 77}, {119, 77}}));
    for (const TSpriteDraw& d : renderer.draws) {
        EXPECT_EQ(d.source.width, 10);
        EXPECT_EQ(d.source.height, 14);
        EXPECT_EQ(d.colour, 0xFFFFFFFFu);
    }
}

TEST_F(FontTest, AFinalBreakOfAnAlignedTextHasNoWidth)
{
    TCFont& font = *Add(PictureFont(u"abcdef"));
    {
        TLogCapture log;
        // The break leaves an empty last line. With centring this trips the assertion exactly
        // once, but the letter before the break is still drawn, as the count of two draws at the
        // end confirms.
        font.DrawText(u"a\n", eAlignCentered, wxPoint(100, 50), 1.0f, -1);
        int asserts = 0;
        for (const std::string& line : log.Texts())
            asserts += line.find("assert failed: eAlignment == eAlignLeft") != std::string::npos;
        EXPECT_EQ(asserts, 1);
    }
    TLogCapture log;
    font.DrawText(u"a\n", eAlignLeft, wxPoint(100, 50), 1.0f, -1);
    EXPECT_FALSE(log.Contains("assert failed"));
    EXPECT_EQ(renderer.draws.size(), 2u);
}

TEST_F(FontTest, UnknownCharactersAdvanceByTheSpaceWidthAndDrawNothing)
{
    TZorObjRef row = PictureFont(u"abcdef");
    // A space width other than the letter width of 16 shows which of the two an unknown character
    // advances by.
    row.SetInt(XmlId::FontSpaceWidth, 25, 2);
    TCFont& font = *Add(row);
    font.DrawText(u"a\u00e9b", eAlignLeft, wxPoint(0, 0), 1.0f, -1);
    // The unknown character leaves no draw of its own; b starts after the 16 of a and the 25 of
    // the space.
    EXPECT_EQ(renderer.Corners(), (std::vector<std::pair<int, int>>{{3, 4}, {16 + 25 + 3, 4}}));
}

TEST_F(FontTest, TheTextMatrixMovesTextsOfTheSceneAndKeepsThemOnScreen)
{
    TCFont& font = *Add(PictureFont(u"abcdef"));
    // The elements at index 6 and 7 are the x and y offsets. The first draw happens outside the
    // scene and ignores them, giving 10 + 3 and 10 + 4; the second, inside it, adds 5 and 7.
    GetTextMatrix() = {1, 0, 0, 0, 1, 0, 5, 7, 1};
    font.DrawText(u"a", eAlignLeft, wxPoint(10, 10), 1.0f, -1);
    SetPaintingScene(true);
    font.DrawText(u"a", eAlignLeft, wxPoint(10, 10), 1.0f, -1);
    EXPECT_EQ(renderer.Corners(), (std::vector<std::pair<int, int>>{{13, 14}, {18, 21}}));
    // The offsets are added before the position is cut to whole pixels.
    // (x starts at the whole position, y keeps its fraction.)
    GetTextMatrix() = {1, 0, 0, 0, 1, 0, -0.5f, -0.5f, 1};
    renderer.Clear();
    font.DrawText(u"a", eAlignLeft, wxPoint(0, 0), 1.0f, -1);
    // For x, -0.5 is cut to 0 before the letter's 3 columns are added, giving 3. For y, -0.5 + 4
    // is 3.5, which is cut to 3.
    EXPECT_EQ(renderer.Corners(), (std::vector<std::pair<int, int>>{{3, 3}}));

    // Right-aligned lines 300 wide: one at x 100 moves right to 300, one at x 2000 left to 1920.
    GetTextMatrix() = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Each pair is the position asked for and the right edge expected. At 100 the line would span
    // -200 to 100, so it moves until its left edge is at 0; at 2000 it passes the right edge of
    // the 1920 wide screen and moves back to it.
    const std::vector<std::pair<int, int>> moves{{100, 300}, {2000, 1920}};
    for (const auto& [from, to] : moves) {
        renderer.Clear();
        font.DrawLines({u"a"}, {300}, eAlignRight, wxPoint(from, 0), 1.0f, -1, true);
        ASSERT_EQ(renderer.draws.size(), 1u);
        EXPECT_EQ(int(renderer.draws[0].destination.x), to - 300 + 3) << from;
    }
    // Without keep on screen, and outside the scene, nothing moves.
    renderer.Clear();
    font.DrawLines({u"a"}, {300}, eAlignRight, wxPoint(100, 0), 1.0f, -1, false);
    SetPaintingScene(false);
    font.DrawLines({u"a"}, {300}, eAlignRight, wxPoint(100, 0), 1.0f, -1, true);
    // Unmoved, the line starts at 100 - 300 = -200, and its letter is 3 columns further in.
    EXPECT_EQ(renderer.Corners(), (std::vector<std::pair<int, int>>{{-197, 4}, {-197, 4}}));

    // 50 pixels below the bottom edge: the first line's top ends one line height above it.
    SetPaintingScene(true);
    renderer.Clear();
    font.DrawLines({u"a"}, {16}, eAlignLeft, wxPoint(10, 1080 + 50), 1.0f, -1, true);
    ASSERT_EQ(renderer.draws.size(), 1u);
    // The line height of 23 includes the gap of 3, so the line's top goes to 1057 and the trimmed
    // letter to 1061.
    EXPECT_EQ(int(renderer.draws[0].destination.y), 1080 - 23 + 4);
}

TEST_F(FontTest, DrawLinesAlignsEachLineByItsWidthAndDrawsBreaksAsGlyphs)
{
    TCFont& font = *Add(PictureFont(u"abcdef"));
    // DrawLines relies on the widths its caller passes and does not split its lines again. The
    // widest, 48, puts the block's left edge at 100 - 24 = 76, and both lines start there: 76 + 3
    // = 79. In the second line d comes after c and the break, 2 * 16 further on.
    font.DrawLines({u"ab", u"c\nd"}, {32, 48}, eAlignLeftWithCenterPos, wxPoint(100, 0), 1.0f, -1, false);
    EXPECT_EQ(renderer.calls.front(), "begin");
    EXPECT_EQ(renderer.calls.back(), "end");
    // The block of 48 is centred on 100; '\n' advances like the space (16).
    EXPECT_EQ(renderer.Corners(),
              (std::vector<std::pair<int, int>>{{79, 4}, {95, 4}, {79, 27}, {76 + 32 + 3, 27}}));
}

TEST_F(FontTest, AnAliasDrawsItsTargetInItsOwnColour)
{
    TZorObjRef target = PictureFont(u"abcdef");
    TZorObjRef aliasRow = MakeBitmapFontRow(game, "alias", u"xyz", 3, 10, 10);
    aliasRow.AddLink(XmlId::FontFont, target, false);
    aliasRow.SetInt(XmlId::FontColor, 0x0000FF, 2);
    // The alias gets the target's picture as well, so the checks below show that it still has no
    // glyphs and no atlas of its own when it has a picture to build them from.
    aliasRow.SetSprite(XmlId::FontSprite, target.GetSprite(XmlId::FontSprite), 2);
    TCFont& font = *Add(target);
    TCFont& alias = *Add(aliasRow);
    EXPECT_TRUE(alias.IsAlias());
    EXPECT_TRUE(alias.GetGlyphs().empty());
    EXPECT_EQ(alias.GetLineHeight(), font.GetLineHeight());
    EXPECT_EQ(SizeOf(alias, u"ab"), SizeOf(font, u"ab"));
    alias.DrawText(u"ab", eAlignLeft, wxPoint(0, 0), 0.5f, -1);
    ASSERT_EQ(renderer.draws.size(), 2u);
    // Glyphs and metrics come from the target, but the colour comes from the alias's row and the
    // alpha from the call.
    EXPECT_EQ(renderer.draws[0].colour, 0x0000FFu);
    EXPECT_EQ(renderer.draws[0].alpha, 0.5f);
    EXPECT_EQ(alias.GetPicture().GetSprite(), nullptr);
    font.DrawText(u"a", eAlignLeft, wxPoint(0, 0), 1.0f, -1);
    // Drawing through the alias must not leave its colour behind in the target.
    EXPECT_EQ(renderer.draws.back().colour, 0xFFFFFFFFu);
}

TEST_F(FontTest, AliasesWithoutTargetMeasureNothingAndDrawNothing)
{
    // Three ways to have no usable target: a and b link to each other in a circle, and the third
    // links to a row that has no font in the manager.
    TZorObjRef a = MakeBitmapFontRow(game, "a", u"a", 1, 10, 10);
    TZorObjRef b = MakeBitmapFontRow(game, "b", u"a", 1, 10, 10);
    TZorObjRef other = MeasureFont("not added");
    a.AddLink(XmlId::FontFont, b, false);
    b.AddLink(XmlId::FontFont, a, false);
    TZorObjRef lost = MakeBitmapFontRow(game, "lost", u"a", 1, 10, 10);
    lost.AddLink(XmlId::FontFont, other, false);
    // The list is complete before the loop body runs, so both fonts of the circle exist when the
    // first is measured; following the links has to end by itself.
    for (TCFont* font : {Add(a), Add(b), Add(lost)}) {
        EXPECT_EQ(SizeOf(*font, u"ab"), wxSize(0, 0));
        EXPECT_EQ(font->GetLineHeight(), 0);
        EXPECT_TRUE(Split(*font, u"a b", -1).empty());
        int w = -1, h = -1;
        font->MeasureLines({u"a", u"b"}, w, h);
        // Lines of height 0 still have the gap of 3 between them: 0 + 3 + 0.
        EXPECT_EQ(wxSize(w, h), wxSize(0, 3));
        font->DrawText(u"ab", eAlignLeft, wxPoint(0, 0), 1.0f, -1);
        font->DrawLines({u"ab"}, {20}, eAlignLeft, wxPoint(0, 0), 1.0f, -1, false);
    }
    // Not even a begin and end pair is recorded, in contrast to a font that has glyphs but no
    // picture.
    EXPECT_TRUE(renderer.calls.empty());
}

// --- glyph atlas ---

TEST_F(FontTest, TheAtlasIsBuiltOnceAtTheFirstDrawFromTheTrimmedLetters)
{
    TCFont& font = *Add(PictureFont(u"abcdef"));
    EXPECT_EQ(font.GetPicture().GetSprite(), nullptr);
    // Until the atlas exists, a glyph's rectangle is its full 16 by 20 cell in the font picture.
    // Afterwards it is the trimmed area inside the atlas, and the offsets hold what was cut off at
    // the left and top.
    EXPECT_EQ(font.FindGlyph('c').rect, wxRect(32, 0, 16, 20));
    font.DrawText(u"abc", eAlignLeft, wxPoint(0, 0), 1.0f, -1);
    ASSERT_NE(font.GetPicture().GetSprite(), nullptr);
    EXPECT_EQ(font.GetPicture().GetWidth(), 512);
    EXPECT_EQ(font.GetPicture().GetHeight(), font.GetAtlasHeight());
    // Six trimmed letters of 10 columns fit side by side within 512, so the atlas is one row high,
    // and that row is as high as a trimmed letter.
    EXPECT_EQ(font.GetAtlasHeight(), 14);
    ASSERT_EQ(font.GetLetterRects().size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(font.GetSourceRects()[k], wxRect(int(k) * 16 + 3, 4, 10, 14));
        EXPECT_EQ(font.GetLetterRects()[k].GetSize(), wxSize(10, 14));
        const TFontGlyph glyph = font.FindGlyph(u"abcdef"[k]);
        EXPECT_EQ(glyph.rect, font.GetLetterRects()[k]);
        EXPECT_EQ(glyph.offsetX, 3);
        EXPECT_EQ(glyph.offsetY, 4);
        // The advance stays at the cell width although the rectangle is now 10 wide; otherwise
        // trimming would pull the letters together.
        EXPECT_EQ(glyph.advance, 16);
    }
    // The atlas holds the letters' pixels where the glyphs point: the middle of c is red.
    const size_t textures = renderer.textureRequests.size();
    const TRenderSprite* sprite = font.GetPicture().GetSprite();
    ASSERT_FALSE(sprite->GetPieces().empty());
    const TTextureHandle& piece = *sprite->GetPieces().front();
    const auto* texture = renderer.PageTexture(piece.texture);
    const wxRect c = font.FindGlyph('c').rect;
    // Adding 5 and 7 goes to the middle of the 10 by 14 letter. The piece then maps atlas to
    // texture page: take off where the piece starts in the atlas and add where it lies on the
    // page.
    const int tx = c.x + 5 - piece.srcLeft + piece.pageLeft, ty = c.y + 7 - piece.srcTop + piece.pageTop;
    const uint8_t* texel = &texture->texels[(size_t(ty) * size_t(texture->m_nWidth) + size_t(tx)) * 4];
    // The four bytes are in the order blue, green, red, alpha, so opaque red reads 0, 0, 255, 255.
    EXPECT_EQ((std::vector<uint8_t>(texel, texel + 4)), (std::vector<uint8_t>{0, 0, 255, 255}));

    // Later draws reuse it.
    font.DrawText(u"abc", eAlignLeft, wxPoint(0, 0), 1.0f, -1);
    // An unchanged count of texture requests shows that the second draw uploaded nothing. Draws 0
    // and 3 are both the letter a.
    EXPECT_EQ(renderer.textureRequests.size(), textures);
    EXPECT_EQ(renderer.draws[0].source, renderer.draws[3].source);
}

TEST_F(FontTest, ARebuiltAtlasKeepsTheFirstOffsets)
{
    TCFont& font = *Add(PictureFont(u"ab"));
    font.BuildAtlas();
    // Releasing the texture makes the second build do its work again, at a time when the glyphs
    // already hold trimmed rectangles. Offsets measured afresh from those would be 0 instead of 3
    // and 4.
    font.GetPicture().ReleaseTexture();
    font.BuildAtlas();
    ASSERT_NE(font.GetPicture().GetSprite(), nullptr);
    EXPECT_EQ(font.FindGlyph('b').offsetX, 3);
    EXPECT_EQ(font.FindGlyph('b').offsetY, 4);
}

TEST_F(FontTest, LettersOutsideThePictureAreClipped)
{
    TZorObjRef row = PictureFont(u"ab");
    // b reaches 20 columns past the picture's right edge and above its top.
    row.SetRects(XmlId::FontLetters, {wxRect(0, 0, 16, 20), wxRect(16, -6, 36, 26)}, 2);
    TCFont& font = *Add(row);
    font.BuildAtlas();
    EXPECT_EQ(font.GetSourceRects()[1], wxRect(19, 4, 10, 14));
    EXPECT_EQ(font.FindGlyph('b').offsetX, 3);
    // The offset counts from the rectangle's own top at -6, not from the picture's: 4 - (-6) = 10.
    // The advance likewise keeps the unclipped width of 36.
    EXPECT_EQ(font.FindGlyph('b').offsetY, 10);
    EXPECT_EQ(font.FindGlyph('b').advance, 36);
}

TEST_F(FontTest, TwoFontsOnOnePictureKeepTheirOwnAtlas)
{
    TZorObjRef first = PictureFont(u"abcdef");
    // The reversed alphabet gives the same picture areas to different letters, so sharing one
    // atlas between the two fonts would mix them up.
    TZorObjRef second = MakeBitmapFontRow(game, "second", u"fedcba", 6, 16, 20);
    second.SetSprite(XmlId::FontSprite, first.GetSprite(XmlId::FontSprite), 2);
    TCFont& a = *Add(first);
    TCFont& b = *Add(second);
    a.BuildAtlas();
    b.BuildAtlas();
    ASSERT_NE(a.GetPicture().GetSprite(), nullptr);
    EXPECT_NE(a.GetPicture().GetSprite(), b.GetPicture().GetSprite());
    // The picture itself still loads as itself.
    TPictureIO plain(first.GetSprite(XmlId::FontSprite), false);
    ASSERT_TRUE(plain.Load(plain.GetPath(), 0));
    // The width is that of six cells of 16; an atlas stored in place of the picture would report
    // 512.
    EXPECT_EQ(plain.GetWidth(), 96);
}

TEST_F(FontTest, AFontWithoutPictureDrawsNothingButMeasures)
{
    TZorObjRef row = MeasureFont();
    row.SetSprite(XmlId::FontSprite, PictureSprite(folder / "missing.png"), 2);
    TCFont& font = *Add(row);
    font.DrawText(u"ab", eAlignLeft, wxPoint(0, 0), 1.0f, -1);
    // The batch is opened and closed without a draw. Measuring works because sizes come from the
    // letter rectangles in the row, not from the pixels.
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(SizeOf(font, u"ab"), wxSize(20, 20));
}

// --- TrueType fonts ---

namespace
{

/// TrueType fonts drawn by the OpenGL renderer over a recording back end.
class TrueTypeFontTest : public FontTest
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitFreetype()); }
    void SetUp() override
    {
        ogl = MakeRecordedRenderer(backEnd, 640, 480);
        ASSERT_NE(ogl, nullptr);
    }
    void TearDown() override
    {
        // The fonts' textures go back to the renderer that made them.
        manager.Clear();
        SetGraphicsInterface(&renderer);
    }
    // Returns the values given to the "color" uniform in the order they were set, so a test can
    // match them to its draw calls.
    std::vector<std::vector<float>> Colours() const
    {
        std::vector<std::vector<float>> out;
        for (const auto& u : backEnd->Uniforms("color"))
            out.push_back(u.values);
        return out;
    }

    TRecordingBackEnd* backEnd = nullptr;
    std::unique_ptr<TGraphicsOGL> ogl;
};

} // namespace

TEST_F(TrueTypeFontTest, MeasuresOneLineAndBreaksAtLineBreaks)
{
    TZorObjRef row = MakeTrueTypeFontRow(game, "tt", kCfontDejaVu, 20.0f);
    TCFont& font = *Add(row);
    TFreetypeFont* ft = font.GetFreetypeFont();
    ASSERT_TRUE(ft && ft->IsLoaded());
    EXPECT_EQ(ft->GetLetterSpacing(), -4);
    const int lineHeight = ft->GetLineHeight() + 3;
    EXPECT_EQ(font.GetLineHeight(), lineHeight);
    row.SetInt(XmlId::FontLetterSpacing, 0, 2);
    ft->SetLetterSpacing(0);
    // A TrueType text reports the height of a single line even when it contains a break, unlike
    // bitmap fonts; the width is that of 'bbb', not of both lines together.
    EXPECT_EQ(SizeOf(font, u"a\nbbb"), wxSize(ft->GetTextWidthString("bbb"), lineHeight));
    EXPECT_EQ(Split(font, u"x\r\ny", -1), (std::vector<std::u16string>{u"x", u"y"}));
    // Measuring counts '\r' as a glyph of its own (it takes a letter spacing), '\n' not.
    ft->SetLetterSpacing(5);
    EXPECT_EQ(SizeOf(font, u"ab\n").x, SizeOf(font, u"ab").x);
    EXPECT_GT(SizeOf(font, u"ab\r").x, SizeOf(font, u"ab").x);
    ft->SetLetterSpacing(0);
    // Breaking at spaces: a line breaks once it reaches the maximum.
    const int word = ft->GetTextWidthString("aa");
    // Two words and the space between them are wider than two words alone, so no two words share a
    // line.
    const std::vector<std::u16string> lines = Split(font, u"aa aa aa", 2 * word);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"aa", u"aa", u"aa"}));
}

TEST_F(TrueTypeFontTest, DrawsInItsColourIgnoringTheAlignment)
{
    TZorObjRef row = MakeTrueTypeFontRow(game, "tt", kCfontDejaVu, 20.0f);
    row.SetInt(XmlId::FontColor, 0x00FF00, 2);
    TZorObjRef aliasRow = MakeBitmapFontRow(game, "alias", u"", 0, 1, 1);
    aliasRow.AddLink(XmlId::FontFont, row, false);
    aliasRow.SetInt(XmlId::FontColor, 0x0000FF, 2);
    TCFont& font = *Add(row);
    TCFont& alias = *Add(aliasRow);

    font.DrawText(u"ab", eAlignRight, wxPoint(100, 10), 1.0f, -1);
    // The first two floats are the x and y of the first vertex. Right and left alignment at the
    // same point must give the same start.
    const std::vector<float> start(GetTextPositions().begin(), GetTextPositions().begin() + 2);
    alias.DrawText(u"ab", eAlignLeft, wxPoint(100, 10), 1.0f, -1);
    EXPECT_EQ(std::vector<float>(GetTextPositions().begin(), GetTextPositions().begin() + 2), start);
    const auto colours = Colours();
    ASSERT_EQ(colours.size(), 2u);
    // Row colours hold red in the lowest byte: 0x00FF00 becomes green and the alias's 0x0000FF
    // becomes red.
    EXPECT_EQ(colours[0], (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(colours[1], (std::vector<float>{1, 0, 0, 1}));
    // The alias draws through the target's FreeType font, whose own colour has to be intact
    // afterwards.
    EXPECT_EQ(font.GetFreetypeFont()->GetColor(), 0x00FF00u);

    // FreeType drawing takes CR and LF of a pair as two line breaks.
    font.DrawText(u"a\r\na", eAlignLeft, wxPoint(0, 0), 1.0f, -1);
    const auto& p = GetTextPositions();
    // A glyph has four corners of two floats, so index 9 is the y of the second glyph's first
    // corner. The distance is measured in FreeType's own line height, without the 3 that the
    // font's GetLineHeight adds.
    EXPECT_EQ(p[9] - p[1], float(2 * font.GetFreetypeFont()->GetLineHeight()));
}

TEST_F(TrueTypeFontTest, ReloadsOnEveryChangeAndBecomesAnAlias)
{
    TZorObjRef other = MeasureFont();
    TZorObjRef row = MakeTrueTypeFontRow(game, "tt", kCfontDejaVu, 20.0f);
    TCFont& target = *Add(other);
    TCFont& font = *Add(row);
    const int small = font.GetLineHeight();
    // The row alone is changed here; the font has to follow it without any call on the font
    // itself.
    row.SetFloat(XmlId::FontSize, 40.0f, 0);
    EXPECT_GT(font.GetLineHeight(), small);
    row.SetInt(XmlId::FontLetterSpacing, 5, 0);
    EXPECT_EQ(font.GetFreetypeFont()->GetLetterSpacing(), 5);

    row.AddLink(XmlId::FontFont, other, true);
    EXPECT_TRUE(font.IsAlias());
    EXPECT_EQ(font.GetLineHeight(), target.GetLineHeight());
    row.ClearLink(XmlId::FontFont, true);
    EXPECT_FALSE(font.IsAlias());
    // With the link gone the font loads from its row again, and the size there is still 40, so it
    // is larger than at the start.
    EXPECT_GT(font.GetLineHeight(), small);
}

TEST_F(TrueTypeFontTest, AMissingFontFileIsLogged)
{
    TZorObjRef row = MakeTrueTypeFontRow(game, "lost", u"/no/such/font.ttf", 20.0f);
    TLogCapture log(eLogError);
    // A font whose file cannot be loaded is still added and usable: it keeps an unloaded FreeType
    // font, and drawing with it issues no indexed draw.
    TCFont& font = *Add(row);
    EXPECT_TRUE(log.Contains("Failed to create Freetype font 'lost' (id: " + std::to_string(font.GetKey()) +
                             ") with font file '"));
    EXPECT_FALSE(font.GetFreetypeFont()->IsLoaded());
    font.DrawText(u"ab", eAlignLeft, wxPoint(0, 0), 1.0f, -1);
    EXPECT_TRUE(backEnd->indexedDraws.empty());
}

TEST_F(TrueTypeFontTest, AFontGoneBeforeItsRowNoLongerListens)
{
    TZorObjRef row = MakeTrueTypeFontRow(game, "tt", kCfontDejaVu, 20.0f);
    TCFont& kept = *Add(row);
    const int small = kept.GetLineHeight();
    {
        TCFont gone(row, &manager);
        EXPECT_EQ(gone.GetLineHeight(), small);
    }
    // The change reaches the font that is left, and only it (a dangling listener would be
    // called after its font was freed).
    row.SetFloat(XmlId::FontSize, 40.0f, 0);
    EXPECT_GT(kept.GetLineHeight(), small);
}

TEST_F(FontTest, ExtremeSpacingAndKerningSaturateTheWidths)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    struct TCase {
        int letterSpacing;
        const char16_t* kerning;
        int width; // of 'abab'; a line narrower than nothing counts as 0 wide
    };
    // Negating the smallest int does not fit in an int, so the kerning that saturates there has to
    // come out as the largest advance. Sums above the maximum stay at it, and a line whose sum is
    // negative counts as 0 wide.
    const TCase cases[] = {
        {kMax, u"", kMax},
        {kMin, u"", 0},
        // Kerning is applied negated: the smallest value stands for the largest advance.
        {0, u"a=-99999999999", kMax},
        {0, u"a=99999999999", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.letterSpacing);
        TZorObjRef row = MeasureFont();
        row.SetInt(XmlId::FontLetterSpacing, c.letterSpacing, 2);
        row.SetString(XmlId::FontKerning, wxString(c.kerning), 2);
        TCFont font(row, &manager);
        EXPECT_EQ(SizeOf(font, u"abab").x, c.width);
        // A saturated width exceeds the limit of 30 and breaks at the space; a line that counts as
        // 0 wide does not reach the limit and stays whole.
        if (c.width > 0)
            EXPECT_EQ(Split(font, u"ab ab", 30), (std::vector<std::u16string>{u"ab", u"ab"}));
        else
            EXPECT_EQ(Split(font, u"ab ab", 30), (std::vector<std::u16string>{u"ab ab"}));
        // Nothing is compared for this draw; it takes the extreme widths through the right-aligned
        // drawing path as well.
        font.DrawText(u"ab\nab", eAlignRight, wxPoint(0, 0), 1.0f, -1);
    }
}

TEST_F(FontTest, ExtremeLineSpacingSaturatesLineAndBlockHeights)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    struct TCase {
        int spacing;
        int lineHeight;
        int twoLines;   // 'ab' and 'c'
        int threeLines; // 'ab', 'c' and 'd'
    };
    // Glyphs are 20 high, so a line is the spacing plus 20, and n lines are n - 1 line heights
    // plus 20. Three lines at 2000000000 would be 4000000060 and stop at the maximum. Heights may
    // go negative and then stop at the minimum; they are not raised to 0 as widths are.
    const TCase cases[] = {
        {2000000000, 2000000020, 2000000040, kMax},
        {kMax, kMax, kMax, kMax},
        {kMin, kMin + 20, kMin + 40, kMin},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.spacing);
        TZorObjRef row = MeasureFont();
        row.SetInt(XmlId::VerticalLetterSpacing, c.spacing, 2);
        TCFont font(row, &manager);
        EXPECT_EQ(font.GetLineHeight(), c.lineHeight);
        int w = 0, h = 0;
        font.MeasureLines({u"ab", u"c"}, w, h);
        EXPECT_EQ(wxSize(w, h), wxSize(20, c.twoLines));
        font.MeasureLines({u"ab", u"c", u"d"}, w, h);
        EXPECT_EQ(wxSize(w, h), wxSize(20, c.threeLines));
    }
}

TEST_F(TrueTypeFontTest, ExtremeLetterSpacingSaturatesTheWidths)
{
    TZorObjRef row = MakeTrueTypeFontRow(game, "wide", kCfontDejaVu, 20.0f);
    row.SetInt(XmlId::FontLetterSpacing, std::numeric_limits<int>::max(), 2);
    TCFont& font = *Add(row);
    EXPECT_EQ(SizeOf(font, u"a b").x, std::numeric_limits<int>::max());
    EXPECT_EQ(Split(font, u"ab ab", 30), (std::vector<std::u16string>{u"ab", u"ab"}));
    // Changed after the font was built: the line height has to reflect it and stay at the maximum
    // when the glyph height is added.
    row.SetInt(XmlId::VerticalLetterSpacing, std::numeric_limits<int>::max(), 2);
    EXPECT_EQ(font.GetLineHeight(), std::numeric_limits<int>::max());
}

TEST_F(FontTest, TextMatricesWithoutUsableNumbersKeepGlyphsAtFinitePlaces)
{
    TCFont& font = *Add(PictureFont(u"abcdef"));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SetPaintingScene(true);
    for (const float v : {nan, 1e30f, -1e30f}) {
        for (const bool scaleBy : {false, true}) {
            SCOPED_TRACE(testing::Message() << v << (scaleBy ? " scaled" : ""));
            SetScaleTextByMatrix(scaleBy);
            // The first matrix puts the value in the x scale, the second in both offsets, so each
            // place is tried separately, with and without scaling by the matrix.
            const std::vector<std::vector<float>> matrices{{v, 0, 0, 0, 1, 0, 0, 0, 1},
                                                           {1, 0, 0, 0, 1, 0, v, v, 1}};
            for (const std::vector<float>& matrix : matrices) {
                GetTextMatrix() = matrix;
                renderer.Clear();
                font.DrawText(u"ab\nab", eAlignCentered, wxPoint(10, 10), 1.0f, -1);
                font.DrawLines({u"a"}, {300}, eAlignRight, wxPoint(100, 0), 1.0f, -1, true);
                // Four letters from the two centred lines and one from the line kept on screen: no
                // glyph may be dropped because of the matrix.
                ASSERT_EQ(renderer.draws.size(), 5u);
                for (const auto& draw : renderer.draws) {
                    EXPECT_TRUE(std::isfinite(draw.destination.x) && std::isfinite(draw.destination.y));
                    // Being finite is not enough, since 1e30 is finite too; positions have to stay
                    // within 33554432 either way.
                    EXPECT_LE(std::fabs(draw.destination.x), float(1 << 25));
                    EXPECT_LE(std::fabs(draw.destination.y), float(1 << 25));
                }
            }
        }
    }
    // Both switches live outside the font object, so they are put back here.
    SetScaleTextByMatrix(false);
    SetPaintingScene(false);
}

TEST_F(TrueTypeFontTest, TextMatricesWithoutUsableNumbersStillDrawTheLines)
{
    TCFont& font = *Add(MakeTrueTypeFontRow(game, "tt", kCfontDejaVu, 20.0f));
    SetPaintingScene(true);
    SetScaleTextByMatrix(true);
    for (const float v : {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f}) {
        SCOPED_TRACE(v);
        GetTextMatrix() = {v, 0, 0, 0, 1, 0, v, v, 1};
        // Cleared in each round, so that each value has to produce draws of its own. Where the
        // glyphs land is not checked here.
        backEnd->indexedDraws.clear();
        font.DrawLines({u"ab", u"c"}, {300, 20}, eAlignRight, wxPoint(100, 0), 1.0f, -1, true);
        EXPECT_FALSE(backEnd->indexedDraws.empty());
    }
    SetScaleTextByMatrix(false);
    SetPaintingScene(false);
}
