#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qjcommon/freetypeFont.h"
#include "support/recordingrenderer.h"

namespace
{

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FreetypeTextTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitFreetype()); }

    void Load(float size, bool shadow = false)
    {
        ASSERT_TRUE(font.LoadFont(u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", size, 0xFFFFFF, false, 0, 0,
                                  shadow, wxPoint(3, 4)));
    }
    TTextLayout Layout(const std::string& text, float x = 0, float y = 0, float scale = 1, bool ignore = false)
    {
        return font.LayoutText(x, y, text.data(), text.data() + text.size(), scale, ignore);
    }
    /// Corner c (0 top-left .. 3 bottom-left) of quad q.
    static std::pair<float, float> Corner(int q, int c)
    {
        const auto& p = GetTextPositions();
        return {p[size_t(8 * q + 2 * c)], p[size_t(8 * q + 2 * c + 1)]};
    }

    TRecordingRenderer renderer;
    TFreetypeFont font;
};

} // namespace

TEST_F(FreetypeTextTest, SnapsTheStartAndPutsTheBaselineBelowTheAscent)
{
    // Find the size at which the tallest of these glyphs rises 20 pixels.
    bool found = false;
    for (int size = 24; size <= 32 && !found; ++size) {
        Load(float(size));
        font.GetTextWidthString("AHI");
        found = font.GetMaxAscent() == 20;
    }
    ASSERT_TRUE(found);
    const TTextLayout layout = Layout("AH", 10.7f, 5.2f);
    EXPECT_EQ(layout.x0, 10.0f);
    EXPECT_EQ(layout.baseline, 25.0f);
    ASSERT_EQ(layout.quads, 2);
    const TFreetypeGlyph& a = font.GetGlyph('A');
    EXPECT_EQ(layout.x0 + Corner(0, 0).first, 10.0f + float(a.bearingX));
    EXPECT_EQ(layout.baseline + Corner(0, 0).second, 25.0f - float(a.bearingY));
    // The second glyph starts one advance later; bottom-up image rows give the top corners the higher v.
    EXPECT_EQ(Corner(1, 0).first, float(a.advance + font.GetGlyph('H').bearingX));
    const auto& uv = GetTextTexCoords();
    EXPECT_FLOAT_EQ(uv[1], float(a.bottom) / 1024.0f);
    EXPECT_FLOAT_EQ(uv[5], float(a.top) / 1024.0f);
    // Scale 2 doubles glyph size, advance and the ascent that sets the baseline.
    const TTextLayout doubled = Layout("AH", 10.7f, 5.2f, 2.0f);
    EXPECT_EQ(doubled.baseline, 45.0f);
    EXPECT_EQ(Corner(1, 0).first, float(2 * (a.advance + font.GetGlyph('H').bearingX)));
    EXPECT_EQ(Corner(0, 2).first - Corner(0, 0).first, float(2 * (a.right - a.left)));
}

TEST_F(FreetypeTextTest, LineBreaks)
{
    Load(30);
    ASSERT_EQ(Layout("ab\r\nab").quads, 4);
    const float height = float(font.GetLineHeight());
    EXPECT_EQ(Corner(2, 0).second - Corner(0, 0).second, 2 * height);
    EXPECT_EQ(Corner(2, 0).first, Corner(0, 0).first);
    // Ignored line breaks vanish: the words touch.
    ASSERT_EQ(Layout("ab\r\nab", 0, 0, 1, true).quads, 4);
    const float joined = Corner(2, 0).first;
    ASSERT_EQ(Layout("abab").quads, 4);
    EXPECT_EQ(joined, Corner(2, 0).first);
}

TEST_F(FreetypeTextTest, SpacesMakeNoQuadsAndShadowsFollowTheOffset)
{
    Load(30, true);
    EXPECT_EQ(Layout("  \t ").quads, 0);
    EXPECT_FALSE(AreFreetypeDrawingResourcesCreated());
    ASSERT_EQ(Layout("a b", 0, 0, 2.0f).quads, 2);
    for (int c = 0; c < 4; ++c) {
        const auto& s = GetTextShadowPositions();
        EXPECT_EQ(s[size_t(8 + 2 * c)], Corner(1, c).first + 6.0f);
        EXPECT_EQ(s[size_t(8 + 2 * c + 1)], Corner(1, c).second + 8.0f);
    }
}

TEST_F(FreetypeTextTest, ColorSections)
{
    const uint32_t red = 0x0000FF, white = 0xFFFFFF;
    struct TCase {
        const char* name;
        std::string text;
        std::vector<TTextColorRange> ranges;
        int base;
        std::vector<TTextColorSection> expected;
    } const cases[] = {
        {"no ranges", "abc", {}, 0, {{0, 3, white, true}}},
        {"middle", "abc def", {{2, 5, red}}, 0, {{0, 2, white, true}, {2, 2, red, false}, {4, 2, white, true}}},
        {"began before the base", "abcd", {{1, 5, red}}, 3, {{0, 2, red, false}, {2, 2, white, true}}},
        {"from the start to the end", "ab", {{0, 2, red}}, 0, {{0, 2, red, false}}},
        {"beyond the text", "ab", {{5, 9, red}}, 0, {{0, 2, white, true}}},
        {"two ranges", "abcdef", {{0, 1, red}, {3, 4, 0x00FF00}}, 0,
         {{0, 1, red, false}, {1, 2, white, true}, {3, 1, 0x00FF00, false}, {4, 2, white, true}}},
        {"ended before the base", "ab", {{0, 2, red}}, 5, {{0, 2, white, true}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TTextColorSection> sections;
        ComputeColorSections(c.text.data(), c.text.data() + c.text.size(), c.ranges, c.base, white, sections);
        EXPECT_EQ(sections, c.expected);
    }
}

TEST_F(FreetypeTextTest, GlyphValuesOnEveryVertex)
{
    Load(30);
    ASSERT_EQ(Layout("abc").quads, 3);
    struct TCase {
        std::vector<int> values;
        float expected[3];
    } const cases[] = {{{7}, {7, 7, 7}}, {{}, {0, 0, 0}}, {{1, 2}, {1, 2, 2}}};
    for (const TCase& c : cases) {
        SetFreetypeGlyphValues(c.values);
        std::vector<uint8_t> block(3 * 4 * 20 + 8, 0xEE);
        ASSERT_EQ(WriteTextVertices(block.data(), GetTextPositions(), 0, 3, true), 3u * 4 * 20);
        for (int v = 0; v < 12; ++v) {
            float value = 0, x = 0;
            std::memcpy(&value, &block[size_t(v) * 20 + 16], 4);
            std::memcpy(&x, &block[size_t(v) * 20], 4);
            EXPECT_EQ(value, c.expected[v / 4]);
            EXPECT_EQ(x, Corner(v / 4, v % 4).first);
        }
        EXPECT_EQ(block[3 * 4 * 20], 0xEE); // nothing past the vertices
    }
    SetFreetypeGlyphValues({});
    std::vector<uint8_t> block(4 * 16);
    EXPECT_EQ(WriteTextVertices(block.data(), GetTextPositions(), 1, 1, false), 64u);
    float u = 0;
    std::memcpy(&u, &block[8], 4);
    EXPECT_EQ(u, GetTextTexCoords()[8]);
}
