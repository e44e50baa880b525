// FreeType fonts: measuring a warm text against FreeType's own advance lookup. Bitmap
// fonts: measuring a text against the bare map lookups of its glyphs and kerning.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <map>
#include <string>

#include "qjcommon/cfont.h"
#include "qjcommon/fontManager.h"
#include "qjcommon/freetypeFont.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/benchtable.h"

using namespace qjbench;

namespace
{

// An absolute path: the font has to be installed there, or BM_FreetypeAdvances ends with an error
// instead of a timing.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// 10,000 characters of ordinary text.
const std::string& SampleText()
{
    static const std::string text = [] {
        const std::string sentence = "The quick brown fox jumps over the lazy dog, 1234567890 times! ";
        std::string out;
        // The sentence has 63 characters, so the loop stops after 159 copies at 10,017 and the
        // resize cuts off the last 17.
        while (out.size() < 10000)
            out += sentence;
        out.resize(10000);
        return out;
    }();
    return text;
}

void BM_GetTextWidth(benchmark::State& state)
{
    TFreetypeFont font(kDejaVu);
    const std::string& text = SampleText();
    font.GetTextWidthString(text); // warm: every glyph rendered once
    for (auto _ : state)
        benchmark::DoNotOptimize(font.GetTextWidth(text.data(), text.data() + text.size()));
}

void BM_FreetypeAdvances(benchmark::State& state)
{
    FT_Face face = nullptr;
    // Needs the library handle, so InitFreetype in main has to run before the benchmarks do.
    if (FT_New_Face(GetFreetypeLibrary(), kDejaVu, 0, &face) != 0) {
        state.SkipWithError("face");
        return;
    }
    // FreeType takes sizes in 1/64 point, so 30 points are passed as 1,920. A zero width means the
    // same as the height, and zero resolutions mean 72 dpi, which makes a point one pixel.
    FT_Set_Char_Size(face, 0, 30 * 64, 0, 0);
    const std::string& text = SampleText();
    for (auto _ : state) {
        FT_Fixed sum = 0;
        // The sample is plain ASCII, so a byte is also its character code; unsigned keeps the
        // value from turning negative.
        for (unsigned char c : text) {
            FT_Fixed advance = 0;
            FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT, &advance);
            sum += advance;
        }
        benchmark::DoNotOptimize(sum);
    }
    FT_Done_Face(face);
}

/// A bitmap font row: 64 letters of 12 x 20 for the default alphabet and a few kerning pairs.
TZorObjRef BitmapFontRow(TGloamcrestGame& game)
{
    TZorObjRef row = game.CreateObject(eFonts, TZorObjRef(), -1);
    std::vector<wxRect> rects;
    // Makes 62 rectangles, 12 apart and 10, 11 or 12 wide in turn, so neighbours touch at most and
    // do not overlap. The last starts at x = 732.
    for (int i = 0; i < 62; ++i)
        rects.emplace_back(i * 12, 0, 10 + i % 3, 20);
    row.SetRects(XmlId::FontLetters, rects, 2);
    row.SetString(XmlId::FontKerning, u"AV=2|To=1|Wa=1|ck=1|ow=2|,=1", 2);
    return row;
}

wxString SampleWideText()
{
    // One byte of the ASCII sample becomes one wide character, so both bitmap benchmarks walk
    // 10,000 characters.
    return FromUTF8(SampleText());
}

void BM_BitmapTextSize(benchmark::State& state)
{
    TGloamcrestGame game;
    TFontManager manager;
    // Declared after game and manager, so the font is destroyed while both still exist.
    TCFont font(BitmapFontRow(game), &manager);
    const wxString text = SampleWideText();
    for (auto _ : state) {
        int width = 0, height = 0;
        font.GetTextSize(text, width, height);
        benchmark::DoNotOptimize(width);
    }
}

void BM_TwoMapLookups(benchmark::State& state)
{
    TGloamcrestGame game;
    TFontManager manager;
    TCFont font(BitmapFontRow(game), &manager);
    // The maps are fetched before the loop, which leaves the finds and the additions as the timed
    // work.
    const std::map<char16_t, TFontGlyph> glyphs = font.GetGlyphs();
    const std::map<int, int> kerning = font.GetKerningTable();
    const wxString text = SampleWideText();
    for (auto _ : state) {
        int width = 0;
        char16_t previous = 0;
        for (const char16_t c : text) {
            // The key packs the previous character into the low 16 bits and the current one into
            // the high 16: "AV" gives 0x00560041. For the first character previous is 0.
            const auto k = kerning.find(int(uint32_t(previous) | uint32_t(c) << 16));
            // A pair found narrows the text by its stored amount; other pairs add a fixed -4, so
            // the result of the find affects the sum either way.
            width += k != kerning.end() ? -k->second : -4;
            const auto g = glyphs.find(c);
            // Characters without a glyph, such as the space, count as 10 wide.
            width += g != glyphs.end() ? g->second.advance : 10;
            previous = c;
        }
        benchmark::DoNotOptimize(width);
    }
}

} // namespace

int main(int argc, char** argv)
{
    InitFreetype();
    Compare("ft_text_width", "warm text width (`TFreetypeFont::GetTextWidth`)",
            "10,000 characters, DejaVu Sans 30", "FT_Get_Advance loop over the same characters",
            TimeAtMost(0.3), BM_GetTextWidth, BM_FreetypeAdvances);
    Compare("bitmap_text_size", "bitmap text size (`TCFont::GetTextSize`)",
            "10,000 characters, 62 letters, 6 kerning entries", "two std::map::find per character",
            TimeAtMost(2.0), BM_BitmapTextSize, BM_TwoMapLookups);
    // The result is kept so that FreeType can be shut down after the benchmarks, which use its
    // library handle, and before main returns.
    const int result = RunComparisons(argc, argv);
    DoneFreetype();
    return result;
}
