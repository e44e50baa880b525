// FreeType fonts: measuring a warm text against FreeType's own advance lookup.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <string>

#include "qjcommon/freetypeFont.h"
#include "support/benchtable.h"

using namespace qjbench;

namespace
{

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// 10,000 characters of ordinary text.
const std::string& SampleText()
{
    static const std::string text = [] {
        const std::string sentence = "The quick brown fox jumps over the lazy dog, 1234567890 times! ";
        std::string out;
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
    if (FT_New_Face(GetFreetypeLibrary(), kDejaVu, 0, &face) != 0) {
        state.SkipWithError("face");
        return;
    }
    FT_Set_Char_Size(face, 0, 30 * 64, 0, 0);
    const std::string& text = SampleText();
    for (auto _ : state) {
        FT_Fixed sum = 0;
        for (unsigned char c : text) {
            FT_Fixed advance = 0;
            FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT, &advance);
            sum += advance;
        }
        benchmark::DoNotOptimize(sum);
    }
    FT_Done_Face(face);
}

} // namespace

int main(int argc, char** argv)
{
    InitFreetype();
    Compare("ft_text_width", "warm text width (`TFreetypeFont::GetTextWidth`)",
            "10,000 characters, DejaVu Sans 30", "FT_Get_Advance loop over the same characters",
            TimeAtMost(0.3), BM_GetTextWidth, BM_FreetypeAdvances);
    const int result = RunComparisons(argc, argv);
    DoneFreetype();
    return result;
}
