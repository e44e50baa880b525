/*
 * Checks FreeType-backed fonts from loading a file to the texels on a glyph page, mostly by
 * comparing them with what FreeType itself renders. Asking a font for a glyph renders it, turns
 * its coverage into four-byte texels, finds it a place on the font's page and uploads it; the
 * recording renderer keeps the texture so that tests can read it back. The image builders, the
 * page and the code point table are also tested on their own with hand-made input. The FreeType
 * library and the count of shared font files outlive a single test, so a test that shuts the
 * library down has to start it again, and fonts must be gone before the next test counts files.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "qjcommon/freetypeFont.h"
#include "support/logcapture.h"
#include "support/recordingrenderer.h"

namespace
{

// An absolute system path: tests that load this font fail on a machine without it.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string TestFont(const char* name)
{
    // Without the environment variable the path is relative, so the tests must then run from the
    // directory that holds tests/data.
    const char* data = std::getenv("QJ_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/fonts/" + name;
}

wxString Wide(const std::string& path)
{
    wxString wide;
    AssignUTF8(wide, path.c_str());
    return wide;
}

// The renderer is a member, so it outlives the fonts a test body creates as locals, and they can
// still release their textures through it.
class FreetypeFontTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitFreetype()); }

    /// A font loaded from path at size in white, optionally bordered.
    static std::unique_ptr<TFreetypeFont> Load(const std::string& path, float size = 30.0f,
                                               bool border = false, uint32_t colour = 0xFFFFFF,
                                               uint32_t borderColour = 0)
    {
        auto font = std::make_unique<TFreetypeFont>();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. A font comes back even when loading failed, so callers check IsLoaded()
        // where it matters.
        EXPECT_TRUE(
            font->LoadFont(Wide(path), size, colour, border, 2.0f, borderColour, false, wxPoint(0, 0)));
        return font;
    }

    /// The texel at page position (x, y) of the font's page as the renderer holds it.
    const uint8_t* PageTexel(TFreetypeFont& font, int x, int y)
    {
        // A page can be a piece of a larger texture, so its own offset is added before the row is
        // multiplied by the width of the whole texture. Each texel takes 4 bytes.
        const TTextureHandle* piece = font.GetPage().GetPiece();
        const auto* texture = renderer.PageTexture(piece->texture);
        const size_t at =
            (size_t(piece->pageTop + y) * size_t(texture->m_nWidth) + size_t(piece->pageLeft + x)) * 4;
        return &texture->texels[at];
    }

    TRecordingRenderer renderer;
};

/// FreeType's own advance of a character at a pixel size, for comparison.
int ReferenceAdvance(const char* path, int size, unsigned long code)
{
    FT_Face face = nullptr;
    if (FT_New_Face(GetFreetypeLibrary(), path, 0, &face) != 0)
        return -1;
    // FreeType takes the size in 1/64 units. A width of 0 means the same as the height, and a
    // resolution of 0 means 72 dpi, where one point is one pixel.
    FT_Set_Char_Size(face, 0, size * 64, 0, 0);
    // Stays -1 if the character cannot be loaded, which no advance in these tests equals.
    int advance = -1;
    if (FT_Load_Char(face, code, FT_LOAD_RENDER) == 0)
        advance = static_cast<int>(face->glyph->metrics.horiAdvance / 64);
    FT_Done_Face(face);
    return advance;
}

} // namespace

TEST_F(FreetypeFontTest, MetricsFollowFreetype)
{
    auto font = Load(kDejaVu);
    EXPECT_TRUE(font->IsLoaded());
    // Before a glyph is rendered, the line height is the requested size and the ascent is still 0.
    // The checks after the loop depend on the glyphs rendered in it.
    EXPECT_EQ(font->GetLineHeight(), 30);
    EXPECT_EQ(font->GetMaxAscent(), 0);
    for (char c : std::string("aAgW1.")) {
        SCOPED_TRACE(c);
        EXPECT_EQ(font->GetGlyph(c).advance, ReferenceAdvance(kDejaVu, 30, static_cast<unsigned char>(c)));
    }
    // Rendering raises the line height to the tallest image + 1 and the ascent to the largest bearing.
    EXPECT_GE(font->GetMaxAscent(), 21);
    EXPECT_GE(font->GetLineHeight(), 30);
    // Text with line breaks is as wide as its widest line.
    EXPECT_EQ(font->GetTextWidthString("a\nbbb"), font->GetTextWidthString("bbb"));
    EXPECT_EQ(font->GetTextWidthString("bbb"), 3 * font->GetGlyph('b').advance);
    EXPECT_EQ(font->GetTextWidthString(""), 0);
    const char* ab = "ab";
    // The end lies before the start; such a range measures 0 instead of being read.
    EXPECT_EQ(font->GetTextWidth(ab + 1, ab), 0);
    font->SetLetterSpacing(3);
    // The spacing follows each character, the last one too: 2 x 3 = 6.
    EXPECT_EQ(font->GetTextWidthString("ab"), font->GetGlyph('a').advance + font->GetGlyph('b').advance + 6);
}

TEST_F(FreetypeFontTest, FrozenMetricsStayWhileGlyphsRender)
{
    auto font = Load(kDejaVu);
    font->GetTextWidthString("a");
    font->FreezeMetrics();
    const int height = font->GetLineHeight(), ascent = font->GetMaxAscent();
    // These reach higher than 'a' and would raise the ascent if the metrics were not frozen.
    font->GetTextWidthString("|[]{}");
    EXPECT_EQ(font->GetLineHeight(), height);
    EXPECT_EQ(font->GetMaxAscent(), ascent);
}

TEST_F(FreetypeFontTest, SpaceWithoutAdvanceAndTab)
{
    struct TCase {
        // A space without an advance of its own gets 7 and a tab twice that. With a spacing of 2
        // the stored space is 7 + 2 = 9 and the tab 20, so " \t" then measures 9 + 20 + 2 x 2 =
        // 33.
        int spacing, space, tab;
    } const cases[] = {{0, 7, 14}, {2, 9, 20}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.spacing);
        auto font = Load(TestFont("zerospace.ttf"));
        // Set before the first glyph is asked for, so that the records of space and tab are made
        // with it.
        font->SetLetterSpacing(c.spacing);
        EXPECT_EQ(font->GetGlyph(' ').advance, c.space);
        EXPECT_EQ(font->GetGlyph('\t').advance, c.tab);
        // Measuring adds the letter spacing once more after each.
        EXPECT_EQ(font->GetTextWidthString(" \t"), c.space + c.tab + 2 * c.spacing);
    }
}

TEST_F(FreetypeFontTest, FitAndPrefix)
{
    auto font = Load(kDejaVu);
    const std::string text = "xabc";
    const int a = font->GetGlyph('a').advance, b = font->GetGlyph('b').advance;
    // The result is a position in the whole text, not a count from the start. Starting at 1, a
    // width of exactly a + b fits two characters and gives 3, a huge width gives the end, 4, and a
    // width of zero or less gives the start. A line break ends the fit as well.
    EXPECT_EQ(font->GetFitPosition(text, 1, 3, 0), 1);
    EXPECT_EQ(font->GetFitPosition(text, 1, 3, -5), 1);
    EXPECT_EQ(font->GetFitPosition(text, 1, 3, a + b), 3);
    EXPECT_EQ(font->GetFitPosition(text, 1, 3, 10000), 4);
    EXPECT_EQ(font->GetFitPosition("ab\n", 0, 3, 10000), 2);
    EXPECT_EQ(font->GetPrefixWidth(text, 1, 3, 0), 0);
    EXPECT_EQ(font->GetPrefixWidth(text, 1, 3, 2), a + b);
    // A count beyond the text stops at its end.
    const std::string exact = "ab";
    EXPECT_EQ(font->GetPrefixWidth(exact, 0, 2, 50), a + b);
}

TEST_F(FreetypeFontTest, FontsOnOnePathShareTheFile)
{
    // The count covers the whole process, so this also requires that no earlier test left a font
    // open.
    ASSERT_EQ(GetSharedFontFileCount(), 0);
    auto first = Load(kDejaVu);
    auto second = Load(kDejaVu);
    EXPECT_EQ(GetSharedFontFileCount(), 1);
    ASSERT_EQ(first->GetFontFile(), second->GetFontFile());
    EXPECT_EQ(first->GetFontFile()->refCount, 2);
    EXPECT_GT(first->GetTextWidthString("abc"), 0);
    // The page texture is made with the first glyph. Only the first font has rendered one so far,
    // which is why no texture is left after its reset while the shared file stays open for the
    // second.
    EXPECT_EQ(renderer.liveTextures, 1);
    first.reset();
    EXPECT_EQ(GetSharedFontFileCount(), 1);
    EXPECT_EQ(renderer.liveTextures, 0);
    // The other keeps drawing on its own page from the file that stayed.
    EXPECT_EQ(second->GetTextWidthString("xyz"),
              second->GetGlyph('x').advance + second->GetGlyph('y').advance + second->GetGlyph('z').advance);
    EXPECT_EQ(renderer.liveTextures, 1);
    second.reset();
    EXPECT_EQ(GetSharedFontFileCount(), 0);
    EXPECT_EQ(renderer.liveTextures, 0);
    EXPECT_FALSE(AreFreetypeDrawingResourcesCreated());
}

TEST_F(FreetypeFontTest, MissingPathThenGoodPath)
{
    // One object goes through a failed and then a good load: the failure must leave it empty,
    // answering with zero widths and empty records, and ready to be loaded again.
    TFreetypeFont font;
    EXPECT_FALSE(font.LoadFont(u"/nonexistent/font.ttf", 30.0f, 0xFFFFFF, false, 0, 0, false, wxPoint()));
    EXPECT_FALSE(font.IsLoaded());
    EXPECT_EQ(font.GetTextWidthString("abc"), 0);
    EXPECT_EQ(font.GetGlyph('a'), TFreetypeGlyph{});
    EXPECT_EQ(GetSharedFontFileCount(), 0);
    EXPECT_TRUE(font.LoadFont(Wide(kDejaVu), 30.0f, 0xFFFFFF, false, 0, 0, false, wxPoint()));
    EXPECT_GT(font.GetTextWidthString("abc"), 0);
    // A file that is no font is refused and released again.
    TFreetypeFont notAFont;
    EXPECT_FALSE(
        notAFont.LoadFont(Wide(TestFont("../../CMakeLists.txt")), 30.0f, 0, false, 0, 0, false, wxPoint()));
    // The one file left is that of the font above, which is still loaded.
    EXPECT_EQ(GetSharedFontFileCount(), 1);
}

TEST_F(FreetypeFontTest, RealGlyphIsStoredBottomUp)
{
    auto font = Load(kDejaVu);
    const TFreetypeGlyph g = font->GetGlyph('A');
    ASSERT_GT(g.right - g.left, 0);

    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(GetFreetypeLibrary(), kDejaVu, 0, &face), 0);
    FT_Set_Char_Size(face, 0, 30 * 64, 0, 0);
    ASSERT_EQ(FT_Load_Char(face, 'A', FT_LOAD_RENDER), 0);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    ASSERT_EQ(g.right - g.left, int(bitmap.width));
    ASSERT_EQ(g.bottom - g.top, int(bitmap.rows));
    // FreeType's metrics are in 1/64 pixel, and the font keeps whole pixels.
    EXPECT_EQ(g.bearingX, face->glyph->metrics.horiBearingX / 64);
    EXPECT_EQ(g.bearingY, face->glyph->metrics.horiBearingY / 64);
    int mismatches = 0;
    for (int r = 0; r < int(bitmap.rows); ++r)
        for (int x = 0; x < int(bitmap.width); ++x) {
            const uint8_t v = bitmap.buffer[r * bitmap.pitch + x];
            // FreeType's rows are counted from the top here, the page's from the bottom: with 22
            // rows, row 0 of the bitmap is row 21 of the image.
            const uint8_t* t = PageTexel(*font, g.left + x, g.top + int(bitmap.rows) - 1 - r);
            // A white font without a border repeats the coverage in all four channels, so the
            // colour is already scaled by it.
            mismatches += !(t[0] == v && t[1] == v && t[2] == v && t[3] == v);
        }
    EXPECT_EQ(mismatches, 0);
    FT_Done_Face(face);
    // The packer booked the image with one texel of padding.
    EXPECT_EQ(font->GetPage().GetUsedArea(), (g.right - g.left + 1) * (g.bottom - g.top + 1));
}

TEST_F(FreetypeFontTest, GreyBitmapImage)
{
    // 3 x 2 coverage with a pitch of 4; the fourth byte of each row is padding.
    uint8_t buffer[] = {10, 20, 30, 99, 40, 50, 60, 99};
    FT_Bitmap bitmap{};
    bitmap.rows = 2;
    bitmap.width = 3;
    bitmap.pitch = 4;
    bitmap.buffer = buffer;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    bitmap.num_grays = 256;
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(BuildBitmapImage(bitmap, false, w, h, pixels));
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    // The lower row comes first, each coverage value is repeated four times, and the padding value
    // 99 must not appear.
    const std::vector<uint8_t> expected = {40, 40, 40, 40, 50, 50, 50, 50, 60, 60, 60, 60,
                                           10, 10, 10, 10, 20, 20, 20, 20, 30, 30, 30, 30};
    EXPECT_EQ(pixels, expected);

    TSpritePartTexture page;
    page.Create(16, 16);
    const TFloatRect at = page.Insert(w, h, pixels.data());
    EXPECT_EQ(at, (TFloatRect{0, 0, 3, 2}));
    ASSERT_EQ(page.GetPacker().GetUsedRects().size(), 1u);
    // The packer books 4 x 3 for the 3 x 2 image, while the caller gets the place without the
    // padding. The used area counts the padding: 4 x 3 = 12.
    EXPECT_EQ(page.GetPacker().GetUsedRects()[0], wxRect(0, 0, 4, 3));
    EXPECT_EQ(page.GetUsedArea(), 12);
    EXPECT_EQ(renderer.uploads, 1);
    // The upload landed bottom-up at the place found.
    const auto* texture = renderer.PageTexture(page.GetPiece()->texture);
    const uint8_t* first =
        &texture
             ->texels[size_t(page.GetPiece()->pageTop * texture->m_nWidth + page.GetPiece()->pageLeft) * 4];
    EXPECT_EQ(first[0], 40);
    // A second image lies beside the first with the padding column between.
    const TFloatRect next = page.Insert(w, h, pixels.data());
    EXPECT_TRUE(next.x >= 4 || next.y >= 3);
}

TEST_F(FreetypeFontTest, SubpixelBitmapImage)
{
    // For sub-pixel bitmaps the width counts bytes, three to a texel, so 12 bytes make 4 texels.
    // Bytes 3 to 5 are the red, green and blue of the second one.
    std::vector<uint8_t> buffer(12, 0);
    buffer[3] = 30;
    buffer[4] = 60;
    buffer[5] = 90;
    FT_Bitmap bitmap{};
    bitmap.rows = 1;
    bitmap.width = 12;
    bitmap.pitch = 12;
    bitmap.buffer = buffer.data();
    bitmap.pixel_mode = FT_PIXEL_MODE_LCD;
    bitmap.num_grays = 256;
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(BuildBitmapImage(bitmap, true, w, h, pixels));
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 1);
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 4, pixels.begin() + 8),
              (std::vector<uint8_t>{30, 60, 90, 60}));
    EXPECT_EQ(pixels[3], 0);
}

TEST_F(FreetypeFontTest, NarrowBitmapsWidenToEightBitLevels)
{
    // One row of 16 texels in each depth, every row in an exact-size heap block, so that
    // reading a packed row as bytes runs past it.
    struct TCase {
        const char* m_name;
        unsigned char m_mode;
        std::vector<uint8_t> m_row;
        std::vector<uint8_t> m_levels; // the 16 texels expected
    };
    // Bits are read from the highest down: 0xAF is 10101111, which gives 255, 0, 255, 0 and then
    // four times 255.
    const std::vector<uint8_t> mono = {255, 0, 255, 0, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 255};
    // Two bits give four levels in steps of 85: 0x1B is 00 01 10 11 and becomes 0, 85, 170, 255.
    const std::vector<uint8_t> grey2 = {0, 85, 170, 255, 255, 170, 85, 0, 0, 0, 0, 0, 255, 255, 255, 255};
    // Four bits give sixteen levels in steps of 17, so that 15 x 17 reaches 255. The row counts up
    // from 0 to 15, high half of each byte first.
    std::vector<uint8_t> grey4(16);
    for (int i = 0; i < 16; ++i)
        grey4[size_t(i)] = uint8_t(i * 17);
    const TCase cases[] = {
        {"mono", FT_PIXEL_MODE_MONO, {0xAF, 0x01}, mono},
        {"2-bit", FT_PIXEL_MODE_GRAY2, {0x1B, 0xE4, 0x00, 0xFF}, grey2},
        {"4-bit", FT_PIXEL_MODE_GRAY4, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, grey4},
    };
    for (const TCase& c : cases) {
        std::unique_ptr<uint8_t[]> row(new uint8_t[c.m_row.size()]);
        std::copy(c.m_row.begin(), c.m_row.end(), row.get());
        FT_Bitmap bitmap{};
        bitmap.rows = 1;
        bitmap.width = 16;
        bitmap.pitch = int(c.m_row.size());
        bitmap.buffer = row.get();
        // num_grays stays 0, so the depth has to come from the pixel mode.
        bitmap.pixel_mode = c.m_mode;
        int w = 0, h = 0;
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(BuildBitmapImage(bitmap, false, w, h, pixels)) << c.m_name;
        ASSERT_EQ(w, 16) << c.m_name;
        ASSERT_EQ(h, 1) << c.m_name;
        std::vector<uint8_t> alpha;
        for (int x = 0; x < 16; ++x)
            alpha.push_back(pixels[size_t(x) * 4 + 3]);
        EXPECT_EQ(alpha, c.m_levels) << c.m_name;
        EXPECT_EQ(pixels[0], pixels[3]) << c.m_name;
    }

    // Colour bitmaps and sub-pixel images of the wrong kind are refused, with nothing built.
    uint8_t bgra[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    FT_Bitmap colour{};
    colour.rows = 1;
    colour.width = 2;
    colour.pitch = 8;
    colour.buffer = bgra;
    colour.pixel_mode = FT_PIXEL_MODE_BGRA;
    // The outputs start filled, so the checks show that a refusal clears them.
    int w = 7, h = 7;
    std::vector<uint8_t> pixels(3);
    EXPECT_FALSE(BuildBitmapImage(colour, false, w, h, pixels));
    EXPECT_EQ(w * h, 0);
    EXPECT_TRUE(pixels.empty());
    colour.pixel_mode = FT_PIXEL_MODE_GRAY;
    EXPECT_FALSE(BuildBitmapImage(colour, true, w, h, pixels));

    // A size without pixels (a broken face) draws as nothing.
    FT_Bitmap none{};
    // The buffer is null here although the sizes are not zero. That counts as an empty image and
    // returns true, unlike the refused formats above.
    none.rows = 3;
    none.width = 16;
    none.pitch = 2;
    none.pixel_mode = FT_PIXEL_MODE_MONO;
    w = h = 7;
    EXPECT_TRUE(BuildBitmapImage(none, false, w, h, pixels));
    EXPECT_EQ(w * h, 0);
    EXPECT_TRUE(pixels.empty());
}

TEST_F(FreetypeFontTest, BitmapFontGlyphIsDrawnFromItsStrike)
{
    // A BDF font of one 16 x 1 glyph, every bit set: FreeType gives it as a 2-byte mono row.
    const std::string path = ::testing::TempDir() + "/strike.bdf";
    {
        // The inner block closes the stream, so the whole file is on disk before it is loaded. Its
        // size of 30 is also the default of Load, which matters because a face with only bitmaps
        // has no sizes beyond its strikes.
        std::ofstream out(path, std::ios::binary);
        out << "STARTFONT 2.1\nFONT -misc-m-medium-r-normal--30-300-72-72-c-160-iso10646-1\n"
               "SIZE 30 72 72\nFONTBOUNDINGBOX 16 1 0 0\nSTARTPROPERTIES 2\nCHARSET_REGISTRY \"ISO10646\"\n"
               "CHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 500 0\n"
               "DWIDTH 16 0\nBBX 16 1 0 0\nBITMAP\nFFFF\nENDCHAR\nENDFONT\n";
    }
    auto font = Load(path);
    ASSERT_TRUE(font->IsLoaded());
    const TFreetypeGlyph g = font->GetGlyph('A');
    ASSERT_EQ(g.right - g.left, 16);
    ASSERT_EQ(g.bottom - g.top, 1);
    EXPECT_EQ(g.advance, 16);
    for (int x = 0; x < 16; ++x) {
        const uint8_t* t = PageTexel(*font, g.left + x, g.top);
        EXPECT_EQ(std::vector<uint8_t>(t, t + 4), (std::vector<uint8_t>{255, 255, 255, 255})) << x;
    }
    std::remove(path.c_str());
}

TEST_F(FreetypeFontTest, BorderedImageBlendsTheGlyphOverTheBorder)
{
    // Border spans around a glyph span; colours as 0x00BBGGRR.
    const std::vector<TGlyphSpan> border = {{0, 0, 4, 128}, {0, 1, 4, 200}};
    // A span is x, y, length and coverage. The first covers the texels (1, 1) and (2, 1) fully,
    // the second only (1, 0) at 100.
    const std::vector<TGlyphSpan> glyph = {{1, 1, 2, 255}, {1, 0, 1, 100}};
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(BuildBorderedImage(glyph, border, 0x0000FF, 0x00FF00, w, h, pixels));
    // The box holds (x + length + 1, y + 1) of every span.
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 2);
    const auto texel = [&](int x, int y) {
        return std::vector<uint8_t>(&pixels[(y * w + x) * 4], &pixels[(y * w + x) * 4 + 4]);
    };
    // Only the border covers this texel. Its colour stays at full strength and the coverage goes
    // into alpha alone, unlike in the images without a border.
    EXPECT_EQ(texel(0, 1), (std::vector<uint8_t>{0, 255, 0, 200}));
    // The coverages of glyph and border add up in alpha but stop at 255: 255 + 200 here gives 255,
    // and 100 + 128 gives the 228 checked below.
    EXPECT_EQ(texel(1, 1), (std::vector<uint8_t>{255, 0, 0, 255}));
    // Coverage 100 over green: R = 255 * 100 / 255 = 100, G = (0 - 255) * 100 / 255 + 255 = 155.
    EXPECT_EQ(texel(1, 0), (std::vector<uint8_t>{100, 155, 0, 228}));
    // The box is one column wider than the longest span, and that column stays empty.
    EXPECT_EQ(texel(4, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    // Without glyph spans nothing is built, even though there is a border.
    EXPECT_FALSE(BuildBorderedImage({}, border, 0, 0, w, h, pixels));
}

TEST_F(FreetypeFontTest, BorderedGlyphsAndSpace)
{
    auto font = Load(kDejaVu, 30.0f, true, 0x0000FF, 0x00FF00);
    const TFreetypeGlyph* space = nullptr;
    EXPECT_EQ(font->GetGlyph(' ').advance, 7);
    // FindOwnGlyph only looks into the font's own table, so this shows that the space was stored,
    // with an advance but no image.
    space = font->FindOwnGlyph(' ');
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(*space, (TFreetypeGlyph{0, 0, 0, 0, 0, 0, 0, 7}));
    // A bordered glyph is larger than the plain one and carries both colours.
    auto plain = Load(kDejaVu);
    const TFreetypeGlyph b = font->GetGlyph('o'), p = plain->GetGlyph('o');
    EXPECT_GT(b.right - b.left, p.right - p.left);
    // The border enlarges the image but not the advance, so bordered text is spaced like plain
    // text.
    EXPECT_EQ(b.advance, p.advance);
    bool red = false, green = false;
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) {
            const uint8_t* t = PageTexel(*font, x, y);
            // Full red is the inside of the letter; green without red is border that the glyph
            // does not touch. The whole image is searched, so the test does not depend on where
            // the outline falls.
            red |= t[0] == 255 && t[1] == 0 && t[3] == 255;
            green |= t[1] == 255 && t[0] == 0 && t[3] > 0;
        }
    EXPECT_TRUE(red);
    EXPECT_TRUE(green);
}

TEST_F(FreetypeFontTest, GlyphLargerThanThePageGetsTheEmptyRecord)
{
    // A damaged face whose 'g' would be an image of about 17,000 x 20,000 pixels at 69 px: it is
    // refused before anything is rendered, on every path, and the font says so once.
    struct Case {
        float size;
        bool border;
        bool subpixel;
    };
    for (const Case c : {Case{69, false, false}, Case{69, true, false}, Case{69, false, true}, Case{69, true, true},
                         Case{200, false, false}, Case{200, true, false}, Case{200, false, true},
                         Case{200, true, true}}) {
        SCOPED_TRACE(::testing::Message() << c.size << " px, border " << c.border << ", sub-pixel " << c.subpixel);
        TLogCapture log(eLogWarning);
        auto font = Load(TestFont("huge-glyph.ttf"), c.size, c.border);
        ASSERT_TRUE(font->IsLoaded());
        // The mode is set before the first request, so the glyph is tried in this mode only.
        font->SetSubpixelMode(c.subpixel);
        EXPECT_EQ(font->GetGlyph('g'), TFreetypeGlyph{});
        // As a page reset renders it again.
        EXPECT_FALSE(font->RenderGlyph('g', nullptr));
        EXPECT_EQ(font->GetGlyph('g'), TFreetypeGlyph{});
        EXPECT_EQ(font->GetPage().GetUsedArea(), 0);
        int lines = 0;
        for (const std::string& line : log.Lines())
            lines += line.find("larger than its glyph page of 1024 x 1024 pixels") != std::string::npos;
        // The glyph was asked for three times, but the warning must come once per font and not
        // once per attempt.
        EXPECT_EQ(lines, 1);
    }
}

TEST_F(FreetypeFontTest, LargeGlyphsThatFitAreDrawnAsFreetypeRendersThem)
{
    // 'g' at 200 px, plain and sub-pixel, beside FreeType's own rendering of it.
    for (const bool subpixel : {false, true}) {
        SCOPED_TRACE(subpixel);
        TLogCapture log(eLogWarning);
        auto font = Load(kDejaVu, 200.0f);
        font->SetSubpixelMode(subpixel);
        const TFreetypeGlyph g = font->GetGlyph('g');

        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Face(GetFreetypeLibrary(), kDejaVu, 0, &face), 0);
        FT_Set_Char_Size(face, 0, 200 * 64, 0, 0);
        // The reference has to take the same route as the font, because the texels are compared
        // for equality: sub-pixel glyphs are loaded as outlines and then rendered in LCD mode.
        if (subpixel) {
            ASSERT_EQ(FT_Load_Char(face, 'g', FT_LOAD_NO_BITMAP), 0);
            ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_LCD), 0);
        } else {
            ASSERT_EQ(FT_Load_Char(face, 'g', FT_LOAD_RENDER), 0);
        }
        int w = 0, h = 0;
        std::vector<uint8_t> reference;
        ASSERT_TRUE(BuildBitmapImage(face->glyph->bitmap, subpixel, w, h, reference));
        // The bitmap belongs to the face, so the face may go only after the reference image has
        // been built.
        FT_Done_Face(face);
        // Keeps the comparison from passing on an empty or tiny image.
        ASSERT_GT(w, 50);
        ASSERT_EQ(g.right - g.left, w);
        ASSERT_EQ(g.bottom - g.top, h);
        int mismatches = 0;
        // Both images went through the same conversion and are bottom-up, so rows are compared
        // without turning them over.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                mismatches += std::memcmp(PageTexel(*font, g.left + x, g.top + y),
                                          &reference[(size_t(y) * size_t(w) + size_t(x)) * 4], 4) != 0;
        EXPECT_EQ(mismatches, 0);
        EXPECT_TRUE(log.Lines().empty());
    }
    // Bordered, it grows by the border and still fits.
    auto bordered = Load(kDejaVu, 200.0f, true);
    const TFreetypeGlyph b = bordered->GetGlyph('g');
    EXPECT_GT(b.right - b.left, 50);
    EXPECT_GT(b.advance, 0);
}

TEST_F(FreetypeFontTest, BorderedImageWiderThanAPageIsNotBuilt)
{
    // Spans far apart, as a damaged outline gives them: the box would overflow an int's count.
    const std::vector<TGlyphSpan> glyph = {{0, 0, 1, 255}, {60000, 60000, 1, 255}};
    int w = 1, h = 1;
    std::vector<uint8_t> pixels(4);
    EXPECT_FALSE(BuildBorderedImage(glyph, {}, 0, 0, w, h, pixels));
    EXPECT_EQ(w * h, 0);
    EXPECT_TRUE(pixels.empty());
}

TEST_F(FreetypeFontTest, FullPage)
{
    TSpritePartTexture page;
    page.Create(8, 8);
    std::vector<uint8_t> pixels(10 * 10 * 4, 1);
    // An image that does not fit gets an empty place, books no area and is not uploaded.
    EXPECT_EQ(page.Insert(10, 10, pixels.data()), TFloatRect{});
    EXPECT_EQ(page.GetUsedArea(), 0);
    EXPECT_EQ(renderer.uploads, 0);

    // A font whose page fills up records the glyph at the origin with its size.
    auto font = Load(kDejaVu, 400.0f);
    const std::string letters = "WMQBDGHKNOPRSUVXYZ";
    char last = 0;
    // At 400 px the page cannot hold these 18 capitals, so one of them finds no room. The loop
    // stops there and remembers it.
    for (char c : letters) {
        font->GetGlyph(c);
        if (font->IsAtlasFull()) {
            last = c;
            break;
        }
    }
    ASSERT_NE(last, 0);
    // The record keeps the image size although the glyph has no place, so its right and bottom are
    // still positive.
    const TFreetypeGlyph g = font->GetGlyph(last);
    EXPECT_EQ(g.left, 0);
    EXPECT_EQ(g.top, 0);
    EXPECT_GT(g.right, 0);
    EXPECT_GT(g.bottom, 0);
    // Update starts the full page over: the flag, the booked area and the glyph records go
    // together, since the old records would point at places that are free again.
    font->Update();
    EXPECT_FALSE(font->IsAtlasFull());
    EXPECT_EQ(font->GetPage().GetUsedArea(), 0);
    EXPECT_EQ(font->FindOwnGlyph(last), nullptr);
}

TEST_F(FreetypeFontTest, UpdateResetsOnlyAboveTheLimit)
{
    auto font = Load(kDejaVu);
    font->GetGlyph('a');
    const size_t used = size_t(font->GetPage().GetUsedArea());
    // Fill to 943104 texels in all: (1023 + 1) x (899 + 1) + (1023 + 1) x (20 + 1) - used area of 'a'.
    std::vector<uint8_t> blank(1023 * 899 * 4, 0);
    font->GetPage().Insert(1023, 899, blank.data());
    font->GetPage().Insert(1023, 20, blank.data());
    // 943718 is nine tenths of 1024 x 1024 = 1048576, rounded down. The two strips book 943104,
    // which leaves 614 for 'a', so Update must keep the page.
    ASSERT_LE(size_t(font->GetPage().GetUsedArea()), 943718u);
    ASSERT_GT(used, 0u);
    font->Update();
    EXPECT_NE(font->FindOwnGlyph('a'), nullptr);
    // Books 41 x 41 = 1681 more, which passes the limit even without 'a'.
    font->GetPage().Insert(40, 40, blank.data());
    ASSERT_GT(font->GetPage().GetUsedArea(), 943718);
    font->Update();
    EXPECT_EQ(font->FindOwnGlyph('a'), nullptr);
    EXPECT_EQ(font->GetPage().GetUsedArea(), 0);
}

TEST_F(FreetypeFontTest, FallbackDrawsOntoTheOwnersPage)
{
    auto font = Load(TestFont("latin.ttf"));
    const int before = font->GetPage().GetUsedArea();
    const TFreetypeGlyph g = font->GetGlyph(0xE9); // é, not in the Latin-only font
    // The record is kept by the fallback font, but the image lies on the page of the font that was
    // asked, so text in both can be drawn from one texture.
    EXPECT_EQ(font->FindOwnGlyph(0xE9), nullptr);
    ASSERT_NE(font->GetFallbackFont(), nullptr);
    EXPECT_TRUE(font->GetFallbackFont()->IsLoaded());
    ASSERT_NE(font->GetFallbackFont()->FindOwnGlyph(0xE9), nullptr);
    EXPECT_GT(g.advance, 0);
    EXPECT_GT(font->GetPage().GetUsedArea(), before);
    EXPECT_FALSE(font->GetFallbackFont()->GetPage().HasTexture());
    int covered = 0;
    for (int y = g.top; y < g.bottom; ++y)
        for (int x = g.left; x < g.right; ++x)
            covered += PageTexel(*font, x, y)[3] > 0;
    EXPECT_GT(covered, 0);
    EXPECT_GT(font->GetTextWidthString("\xC3\xA9"), 0);

    // Missing everywhere: an empty record in the fallback's table, measured as nothing.
    EXPECT_EQ(font->GetGlyph(0xE000), TFreetypeGlyph{});
    EXPECT_NE(font->GetFallbackFont()->FindOwnGlyph(0xE000), nullptr);
    EXPECT_EQ(font->GetTextWidthString("\xEE\x80\x80"), 0);
    // The byte 0xFF does not occur in valid UTF-8; it measures as nothing.
    EXPECT_EQ(font->GetTextWidthString("\xFF"), 0);

    // Starting the page over forgets the fallback's records, which point into it.
    std::vector<uint8_t> blank(1000 * 950 * 4, 0);
    // Books 1001 x 951 = 951951 texels, above the reset limit on its own. The width is checked
    // because a failed insert would leave the page below the limit and the reset untested.
    ASSERT_GT(font->GetPage().Insert(1000, 950, blank.data()).width, 0);
    font->Update();
    EXPECT_EQ(font->GetFallbackFont()->FindOwnGlyph(0xE9), nullptr);
    EXPECT_GT(font->GetGlyph(0xE9).advance, 0);
}

TEST_F(FreetypeFontTest, CodePointTable)
{
    TCodePointTable<int> table(4);
    table.Set(1, 10);
    // 1 and 5 leave the same remainder when divided by 4, so they would meet if keys were spread
    // by the size given above; both must still be found. Negative keys are valid too.
    table.Set(5, 50);
    table.Set(-1, 7);
    table.Set(1, 11);
    // Setting a key again replaces its value, so four calls leave three entries.
    EXPECT_EQ(table.GetCount(), 3u);
    EXPECT_EQ(*table.Find(1), 11);
    EXPECT_EQ(*table.Find(5), 50);
    EXPECT_EQ(*table.Find(-1), 7);
    EXPECT_EQ(table.Find(9), nullptr);
    // Records stay where they are while the table grows.
    const int* first = table.Find(1);
    for (int key = 100; key < 1100; ++key)
        table.Set(key, key);
    // Pointers handed out by Find must survive growth, as the font gives out pointers to its
    // records in the same way. The count below is 3 + 1000.
    EXPECT_EQ(table.Find(1), first);
    EXPECT_EQ(*table.Find(1099), 1099);
    EXPECT_EQ(table.GetCount(), 1003u);
    table.Clear();
    EXPECT_EQ(table.Find(1), nullptr);
    EXPECT_EQ(table.GetCount(), 0u);
}

TEST_F(FreetypeFontTest, FontsOutlivingTheLibrary)
{
    auto font = Load(kDejaVu);
    EXPECT_GT(font->GetTextWidthString("a"), 0);
    // Closing the library also frees the faces opened from it, so the font's destructor must not
    // free its face a second time but still has to give back the shared file.
    DoneFreetype();
    EXPECT_FALSE(IsFreetypeInitialised());
    font.reset(); // the face went with the library; the file is still released
    EXPECT_EQ(GetSharedFontFileCount(), 0);
    // The suite setup runs only once, so the tests that follow need the library started again
    // here.
    ASSERT_TRUE(InitFreetype());
    TFreetypeFont again;
    EXPECT_TRUE(again.LoadFont(Wide(kDejaVu), 20.0f, 0, false, 0, 0, false, wxPoint()));
}

TEST(FreetypeFontWithoutRenderer, MeasuresAndPacksOnce)
{
    // A separate suite without the fixture: there is no renderer, and the library has to be
    // started here because the other suite's setup does not run for it.
    ASSERT_TRUE(InitFreetype());
    ASSERT_EQ(GetGraphicsInterface(), nullptr);
    TFreetypeFont font(kDejaVu);
    ASSERT_TRUE(font.IsLoaded());
    EXPECT_GT(font.GetTextWidthString("ab"), 0);
    const TFreetypeGlyph a = font.GetGlyph('a'), b = font.GetGlyph('b');
    // Without a renderer the places are still worked out by the packer, so two glyphs must not
    // share one.
    EXPECT_FALSE(a.left == b.left && a.top == b.top); // placed apart although no texture exists
    EXPECT_FALSE(font.IsAtlasFull());
    EXPECT_FALSE(font.GetPage().HasTexture());
}

TEST_F(FreetypeFontTest, SizesWithoutAPixelSizeAreRefused)
{
    // Converting NaN, infinity or a float beyond the integer's range to an integer is undefined in
    // C++, so such sizes must be refused before the conversion. 70000 would convert but lies above
    // the largest size accepted, 65535, the top of an unsigned 16-bit value.
    for (float size : {1e10f, -1e10f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(), 70000.0f}) {
        SCOPED_TRACE(size);
        // The font starts out loaded, so the checks show that a refused load also drops the face
        // it had.
        TFreetypeFont font(kDejaVu);
        ASSERT_TRUE(font.IsLoaded());
        EXPECT_FALSE(font.LoadFont(Wide(kDejaVu), size, 0xFFFFFF, false, 0, 0, false, wxPoint()));
        EXPECT_FALSE(font.IsLoaded());
        EXPECT_EQ(font.GetTextWidthString("ab"), 0);
    }
    TFreetypeFont largest;
    EXPECT_TRUE(largest.LoadFont(Wide(kDejaVu), 65535.0f, 0xFFFFFF, false, 0, 0, false, wxPoint()));
    EXPECT_EQ(largest.GetLineHeight(), 65535);
}

TEST_F(FreetypeFontTest, BorderSizesWithoutAWidthDrawNoBorder)
{
    // A bordered font of width 0 is the measure for the widths below: they must give the same
    // advance and image width.
    TFreetypeFont zero;
    ASSERT_TRUE(zero.LoadFont(Wide(kDejaVu), 30.0f, 0xFFFFFF, true, 0.0f, 0, false, wxPoint()));
    const TFreetypeGlyph expected = zero.GetGlyph('a');
    for (float border : {std::numeric_limits<float>::quiet_NaN(), -1e10f, -2.0f}) {
        SCOPED_TRACE(border);
        TFreetypeFont font;
        // Created before loading, because the warning is written by LoadFont and not when the
        // glyph is drawn. The load itself still succeeds.
        TLogCapture log(eLogWarning);
        ASSERT_TRUE(font.LoadFont(Wide(kDejaVu), 30.0f, 0xFFFFFF, true, border, 0, false, wxPoint()));
        EXPECT_TRUE(log.Contains("is no width; the border is left out"));
        const TFreetypeGlyph& glyph = font.GetGlyph('a');
        EXPECT_EQ(glyph.advance, expected.advance);
        EXPECT_EQ(glyph.right - glyph.left, expected.right - expected.left);
    }
}
