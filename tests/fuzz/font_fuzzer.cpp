// A font file through TFreetypeFont: loaded at a size, glyphs rendered into an atlas page
// (grey, sub-pixel or bordered), then texts of them measured and laid out. The input's first
// bytes hold the options, the rest is the font file:
//   byte 0      the size in pixels: 6 + (byte & 63).
//   byte 1      bit 0 sub-pixel glyphs, bit 1 bordered glyphs, bit 2 a shadow.
//   bytes 2-10  three code points (3 bytes each, big-endian, below 0x110000) rendered besides
//               a few fixed ones.
// The glyphs are rendered for an owner font, as the player renders a fallback's glyphs: a glyph
// the face cannot give then ends as an empty record, and no system font is looked up. Texts are
// measured only from code points rendered before, so measuring renders nothing. Checks: nothing
// crashes, leaks or hangs; every code point rendered has a record.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "qjcommon/freetypeFont.h"

namespace
{

void AppendUtf8(std::string& text, uint32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(false);
    static const bool s_freetype = InitFreetype();
    FUZZ_CHECK(s_freetype);
    static const fuzz::TScratchFile s_file("font.dat");

    fuzz::TInput input(data, size);
    const int pixels = 6 + (input.Byte() & 63);
    const uint8_t mode = input.Byte();
    std::vector<uint32_t> codePoints = {'A', 'g', 'W', '.', ' ', 0xE9, 0x4E00};
    for (int i = 0; i < 3; ++i) {
        uint32_t c = uint32_t(input.Byte()) << 16;
        c |= uint32_t(input.Byte()) << 8;
        c |= input.Byte();
        // Surrogates have no UTF-8 form to measure them by.
        if (c < 0x110000 && (c < 0xD800 || c > 0xDFFF) && c != '\n' && c != '\t' && c != 0)
            codePoints.push_back(c);
    }
    if (!s_file.Write(input.Data(), input.Size()))
        return 0;

    TFreetypeFont owner;
    owner.GetPage().Create(TFreetypeFont::kPageSize, TFreetypeFont::kPageSize);
    TFreetypeFont font;
    if (!font.LoadFont(s_file.Path(), static_cast<float>(pixels), 0xFFFFFF, (mode & 2) != 0, 2.0f, 0x000000,
                       (mode & 4) != 0, wxPoint(2, 2)))
        return 0;
    font.SetSubpixelMode((mode & 1) != 0);
    std::string text;
    for (uint32_t c : codePoints) {
        font.RenderGlyph(static_cast<int>(c), &owner);
        const TFreetypeGlyph* glyph = font.FindOwnGlyph(static_cast<int>(c));
        // Every code point ends with a record, so that measuring renders nothing.
        FUZZ_CHECK(glyph != nullptr);
        AppendUtf8(text, c);
    }
    // Measuring also looks up the line break, and a text cut inside a sequence the malformed
    // rest as code point -1.
    for (int c : {int('\n'), -1}) {
        font.RenderGlyph(c, &owner);
        FUZZ_CHECK(font.FindOwnGlyph(c) != nullptr);
    }
    text += '\n';
    text += text;
    (void)font.GetTextWidthString(text);
    (void)font.GetFitPosition(text, 0, static_cast<int>(text.size()), pixels * 3);
    (void)font.GetPrefixWidth(text, 0, static_cast<int>(text.size()), static_cast<int>(text.size()) / 2);
    font.LayoutText(0.0f, 0.0f, text.data(), text.data() + text.size(), 1.0f, false);
    return 0;
}
