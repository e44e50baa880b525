/*
 * Checks how text becomes textured quads and how those quads reach the graphics back end. The
 * first group lays text out and reads the shared lists of positions, shadow positions and texture
 * coordinates; these hold the latest layout, so a value needed from an earlier one is saved before
 * the next call. The second group draws through a TGraphicsOGL over a recording back end and
 * inspects its uploads, uniforms, blend calls and index ranges. Both groups initialise FreeType
 * before a font is loaded. Glyph values and the text shader are global settings, which have to be
 * put back after use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qjcommon/freetypeFont.h"
#include "support/recordingrenderer.h"

namespace
{

class FreetypeTextTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitFreetype()); }

    // Returns void because ASSERT_TRUE leaves the function with a plain return. The shadow offset
    // (3, 4) is passed even when shadows are off.
    void Load(float size, bool shadow = false)
    {
        ASSERT_TRUE(font.LoadFont(u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", size, 0xFFFFFF, false,
                                  0, 0, shadow, wxPoint(3, 4)));
    }
    // Passes the text as a begin and end pointer, so no terminating zero is relied on. The quads
    // stay behind in the shared lists, where Corner finds them.
    TTextLayout Layout(const std::string& text, float x = 0, float y = 0, float scale = 1,
                       bool ignore = false)
    {
        return font.LayoutText(x, y, text.data(), text.data() + text.size(), scale, ignore);
    }
    /// Corner c (0 top-left .. 3 bottom-left) of quad q.
    static std::pair<float, float> Corner(int q, int c)
    {
        // A quad takes eight floats, two per corner: corner 2 of quad 1 is read from elements 12
        // and 13.
        const auto& p = GetTextPositions();
        return {p[size_t(8 * q + 2 * c)], p[size_t(8 * q + 2 * c + 1)]};
    }

    // Declared before the font, so it is constructed first and destroyed after it.
    TRecordingRenderer renderer;
    TFreetypeFont font;
};

} // namespace

TEST_F(FreetypeTextTest, SnapsTheStartAndPutsTheBaselineBelowTheAscent)
{
    // Find the size at which the tallest of these glyphs rises 20 pixels.
    bool found = false;
    // Pixel heights depend on the rasterised glyphs, so the size is searched for instead of
    // assumed. Measuring "AHI" comes before GetMaxAscent because the ascent follows the glyphs
    // rendered so far. The loop stops with the matching size still loaded.
    for (int size = 24; size <= 32 && !found; ++size) {
        Load(float(size));
        font.GetTextWidthString("AHI");
        found = font.GetMaxAscent() == 20;
    }
    ASSERT_TRUE(found);
    // The fractions are dropped: x 10.7 becomes 10, and y 5.2 becomes 5, which with the ascent of
    // 20 puts the baseline at 25.
    const TTextLayout layout = Layout("AH", 10.7f, 5.2f);
    EXPECT_EQ(layout.x0, 10.0f);
    EXPECT_EQ(layout.baseline, 25.0f);
    ASSERT_EQ(layout.quads, 2);
    const TFreetypeGlyph& a = font.GetGlyph('A');
    // Corners are relative to the start of the layout, so x0 and the baseline are added to get
    // screen positions. bearingY is subtracted because y grows downwards.
    EXPECT_EQ(layout.x0 + Corner(0, 0).first, 10.0f + float(a.bearingX));
    EXPECT_EQ(layout.baseline + Corner(0, 0).second, 25.0f - float(a.bearingY));
    // The second glyph starts one advance later; bottom-up image rows give the top corners the higher v.
    EXPECT_EQ(Corner(1, 0).first, float(a.advance + font.GetGlyph('H').bearingX));
    const auto& uv = GetTextTexCoords();
    // Elements 1 and 5 are the v of corners 0 and 2, the top-left and bottom-right. Dividing by
    // 1024 turns glyph page pixels into texture coordinates.
    EXPECT_FLOAT_EQ(uv[1], float(a.bottom) / 1024.0f);
    EXPECT_FLOAT_EQ(uv[5], float(a.top) / 1024.0f);
    // Scale 2 doubles glyph size, advance and the ascent that sets the baseline.
    const TTextLayout doubled = Layout("AH", 10.7f, 5.2f, 2.0f);
    // The snapped y of 5 plus twice the ascent of 20 gives 45; the start itself is not scaled.
    EXPECT_EQ(doubled.baseline, 45.0f);
    EXPECT_EQ(Corner(1, 0).first, float(2 * (a.advance + font.GetGlyph('H').bearingX)));
    EXPECT_EQ(Corner(0, 2).first - Corner(0, 0).first, float(2 * (a.right - a.left)));
}

TEST_F(FreetypeTextTest, LineBreaks)
{
    Load(30);
    // The carriage return and the line feed each count as a break, so the pair moves the second
    // "ab" down by two line heights and back to the left edge.
    ASSERT_EQ(Layout("ab\r\nab").quads, 4);
    const float height = float(font.GetLineHeight());
    EXPECT_EQ(Corner(2, 0).second - Corner(0, 0).second, 2 * height);
    EXPECT_EQ(Corner(2, 0).first, Corner(0, 0).first);
    // Ignored line breaks vanish: the words touch.
    ASSERT_EQ(Layout("ab\r\nab", 0, 0, 1, true).quads, 4);
    // Saved now because the next Layout call overwrites the positions.
    const float joined = Corner(2, 0).first;
    ASSERT_EQ(Layout("abab").quads, 4);
    EXPECT_EQ(joined, Corner(2, 0).first);
}

TEST_F(FreetypeTextTest, SpacesMakeNoQuadsAndShadowsFollowTheOffset)
{
    Load(30, true);
    // Spaces and a tab move the pen but yield no quads, and a layout without quads leaves the
    // drawing resources uncreated.
    EXPECT_EQ(Layout("  \t ").quads, 0);
    EXPECT_FALSE(AreFreetypeDrawingResourcesCreated());
    // The scale also applies to the shadow offset: (3, 4) at scale 2 becomes (6, 8). The space
    // makes no quad, so 'b' is quad 1 and its floats start at element 8.
    ASSERT_EQ(Layout("a b", 0, 0, 2.0f).quads, 2);
    for (int c = 0; c < 4; ++c) {
        const auto& s = GetTextShadowPositions();
        EXPECT_EQ(s[size_t(8 + 2 * c)], Corner(1, c).first + 6.0f);
        EXPECT_EQ(s[size_t(8 + 2 * c + 1)], Corner(1, c).second + 8.0f);
    }
}

TEST_F(FreetypeTextTest, ColorSections)
{
    // Colours keep red in the lowest byte.
    const uint32_t red = 0x0000FF, white = 0xFFFFFF;
    // Ranges are half-open character positions, counted from the start of a longer text in which
    // this piece begins at base. Sections are given as first glyph, glyph count, colour and
    // whether it is the default colour. In "middle", characters 2 to 4 are 'c', a space and 'd';
    // the space has no glyph, so the red section is two glyphs from glyph 2. With base 3 the range
    // 1 to 5 becomes -2 to 2 and colours the first two characters.
    struct TCase {
        const char* name;
        std::string text;
        std::vector<TTextColorRange> ranges;
        int base;
        std::vector<TTextColorSection> expected;
    } const cases[] = {
        {"no ranges", "abc", {}, 0, {{0, 3, white, true}}},
        {"middle",
         "abc def",
         {{2, 5, red}},
         0,
         {{0, 2, white, true}, {2, 2, red, false}, {4, 2, white, true}}},
        {"began before the base", "abcd", {{1, 5, red}}, 3, {{0, 2, red, false}, {2, 2, white, true}}},
        {"from the start to the end", "ab", {{0, 2, red}}, 0, {{0, 2, red, false}}},
        {"beyond the text", "ab", {{5, 9, red}}, 0, {{0, 2, white, true}}},
        {"two ranges",
         "abcdef",
         {{0, 1, red}, {3, 4, 0x00FF00}},
         0,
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
    // When there are fewer values than glyphs the last one is repeated, so {1, 2} over three
    // glyphs gives 1, 2, 2. An empty list gives 0.
    struct TCase {
        std::vector<int> values;
        float expected[3];
    } const cases[] = {{{7}, {7, 7, 7}}, {{}, {0, 0, 0}}, {{1, 2}, {1, 2, 2}}};
    for (const TCase& c : cases) {
        SetFreetypeGlyphValues(c.values);
        // Three quads of four vertices at 20 bytes fill 240 bytes; the 8 bytes of 0xEE behind them
        // reveal a write that runs too far.
        std::vector<uint8_t> block(3 * 4 * 20 + 8, 0xEE);
        ASSERT_EQ(WriteTextVertices(block.data(), GetTextPositions(), 0, 3, true), 3u * 4 * 20);
        for (int v = 0; v < 12; ++v) {
            float value = 0, x = 0;
            // A vertex with a glyph value holds x, y, u, v and the value, which puts the value at
            // byte 16. Copying with memcpy avoids reading floats through a byte pointer.
            std::memcpy(&value, &block[size_t(v) * 20 + 16], 4);
            std::memcpy(&x, &block[size_t(v) * 20], 4);
            EXPECT_EQ(value, c.expected[v / 4]);
            EXPECT_EQ(x, Corner(v / 4, v % 4).first);
        }
        EXPECT_EQ(block[3 * 4 * 20], 0xEE); // nothing past the vertices
    }
    // Emptied again because the list is global and would carry over into later tests.
    SetFreetypeGlyphValues({});
    std::vector<uint8_t> block(4 * 16);
    // Without the value a vertex is 16 bytes, so one quad is 64. Starting at quad 1 makes the
    // first u written element 8 of the texture coordinates, after the eight floats of quad 0.
    EXPECT_EQ(WriteTextVertices(block.data(), GetTextPositions(), 1, 1, false), 64u);
    float u = 0;
    std::memcpy(&u, &block[8], 4);
    EXPECT_EQ(u, GetTextTexCoords()[8]);
}

// --- drawing through the renderer over a recording back end ---

#include "graphicslib/graphicsOGL.h"
#include "support/recordingbackend.h"

namespace
{

// Fixture for whole draws. Tests compare exact numbers of recorded calls, so each starts from
// emptied records and a renderer of its own.
class FreetypeDrawTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitFreetype()); }
    void SetUp() override
    {
        renderer = MakeRecordedRenderer(backEnd, 640, 480);
        ASSERT_NE(renderer, nullptr);
        // Drops what was recorded while the renderer was being set up; otherwise those calls would
        // be counted with the test's own draws.
        backEnd->calls.clear();
        backEnd->uniforms.clear();
        backEnd->indexedDraws.clear();
        backEnd->createdBuffers = 0;
    }
    void TearDown() override
    {
        // Runs while the renderer member still exists, so the font can give back its resources
        // before the global interface pointer is cleared. Shader and glyph values are then reset
        // for the next test.
        font.ReleaseResources();
        SetGraphicsInterface(nullptr);
        SetFreetypeTextShader(0);
        SetFreetypeGlyphValues({});
    }
    void Load(float size, bool shadow = false)
    {
        ASSERT_TRUE(font.LoadFont(u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", size, 0xFFFFFF, false,
                                  0, 0, shadow, wxPoint(3, 4)));
    }
    void Draw(const std::string& s, float x = 0, float y = 0,
              const std::vector<TTextColorRange>* ranges = nullptr, TFreetypeTextCache* cache = nullptr)
    {
        font.DrawText(x, y, s.data(), s.data() + s.size(), 1.0f, ranges, 0, cache, false);
    }
    /// The float at byte offset of the last upload of vertices.
    float Uploaded(size_t offset) const
    {
        float value = 0;
        // An upload entry pairs the buffer with the byte count. The value is read from the
        // buffer's content, so it shows what arrived there.
        std::memcpy(&value, &backEnd->byteUploads.back().first->content[offset], 4);
        return value;
    }
    /// The values given to a uniform, optionally only of one program.
    std::vector<std::vector<float>> Values(const std::string& name, const std::string& program = {}) const
    {
        std::vector<std::vector<float>> out;
        for (const auto& u : backEnd->Uniforms(name))
            if (program.empty() || u.program == program)
                out.push_back(u.values);
        return out;
    }
    /// The drawing offsets set, taken from the textured program's projection.
    std::vector<std::pair<float, float>> Offsets() const
    {
        std::vector<std::pair<float, float>> out;
        // Undoes the projection for the 640 by 480 target. Elements 12 and 13 hold the
        // translation, with y flipped: -0.96875 in element 12 gives 0.03125 * 320 = 10 pixels.
        for (const auto& m : Values("mvp_mat", "textured.bin"))
            out.push_back({(m[12] + 1) * 320, (1 - m[13]) * 240});
        return out;
    }
    std::vector<std::string> Blends() const
    {
        std::vector<std::string> out;
        // rfind with position 0 can match at the very start alone, which makes it a prefix test.
        for (const auto& call : backEnd->calls)
            if (call.rfind("blend ", 0) == 0)
                out.push_back(call);
        return out;
    }

    TRecordingBackEnd* backEnd = nullptr;
    std::unique_ptr<TGraphicsOGL> renderer;
    TFreetypeFont font;
};

} // namespace

TEST_F(FreetypeDrawTest, OneDrawPlacedAtTheSnappedStart)
{
    Load(30);
    // The baseline takes the ascent of the glyphs rendered before the draw.
    font.GetTextWidthString("Ab");
    Draw("Ab", 10.7f, 5.2f);
    ASSERT_EQ(backEnd->indexedDraws.size(), 1u);
    // Two glyphs at six indices each are drawn by one call.
    EXPECT_EQ(backEnd->indexedDraws[0], (std::pair<int, int>{0, 12}));
    const auto offsets = Offsets();
    // The draw sets the offset to the snapped start and baseline, then back to (0, 0), so that
    // later drawing is not shifted.
    ASSERT_EQ(offsets.size(), 2u);
    EXPECT_FLOAT_EQ(offsets[0].first, 10.0f);
    EXPECT_FLOAT_EQ(offsets[0].second, float(font.GetMaxAscent()) + 5.0f);
    EXPECT_FLOAT_EQ(offsets[1].first, 0.0f);
    EXPECT_FLOAT_EQ(offsets[1].second, 0.0f);
    // Vertices are stored relative to the text start; the placement is in the matrix, not in the
    // buffer.
    EXPECT_EQ(Uploaded(0), float(font.GetGlyph('A').bearingX));
    EXPECT_EQ(backEnd->byteUploads.back().second, 2 * 4 * 16);
    ASSERT_EQ(backEnd->streams.size(), 1u);
    ASSERT_EQ(backEnd->streams[0].size(), 2u);
    EXPECT_EQ(backEnd->streams[0][1].offset, 8);
    EXPECT_EQ(backEnd->streams[0][1].stride, 16);
    EXPECT_EQ(backEnd->createdBuffers, kTextRingBuffers);
    // Premultiplied blending before and after.
    EXPECT_EQ(Blends(), (std::vector<std::string>{"blend 2 6 2 6", "blend 2 6 2 6"}));
}

TEST_F(FreetypeDrawTest, ShadowIsASecondDraw)
{
    Load(30, true);
    font.SetAlpha(0.5f);
    Draw("Ab");
    EXPECT_EQ(backEnd->indexedDraws.size(), 2u);
    // The shadow goes first, so that the text covers it. Colours are premultiplied: white at alpha
    // 0.5 becomes 0.5 in all four components, while the black shadow has just its alpha changed.
    const auto colours = Values("color");
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0], (std::vector<float>{0, 0, 0, 0.5f}));
    EXPECT_EQ(colours[1], (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
}

TEST_F(FreetypeDrawTest, SpacesDrawNothingAndCreateNothing)
{
    Load(30);
    Draw("   ");
    EXPECT_TRUE(backEnd->indexedDraws.empty());
    EXPECT_EQ(backEnd->createdBuffers, 0);
    EXPECT_FALSE(AreFreetypeDrawingResourcesCreated());
    Draw("a");
    EXPECT_TRUE(AreFreetypeDrawingResourcesCreated());
    // The resources go with the last font file.
    font.ReleaseResources();
    EXPECT_FALSE(AreFreetypeDrawingResourcesCreated());
}

TEST_F(FreetypeDrawTest, ColourRangesDrawBySections)
{
    Load(30);
    // Characters 2 to 4 contain two visible glyphs, so "abc def" splits into three sections of two
    // glyphs, or 12 indices each. They share one set of vertices and differ in their first index.
    const std::vector<TTextColorRange> ranges = {{2, 5, 0x0000FF}};
    Draw("abc def", 0, 0, &ranges);
    EXPECT_EQ(backEnd->indexedDraws, (std::vector<std::pair<int, int>>{{0, 12}, {12, 12}, {24, 12}}));
    const auto colours = Values("color");
    ASSERT_EQ(colours.size(), 4u); // the pass's colour, then one per section
    EXPECT_EQ(colours[2], (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(colours[3], (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(FreetypeDrawTest, ScriptShaderTakesGlyphValues)
{
    Load(30);
    std::unique_ptr<TShader> script(backEnd->CreateShader());
    script->Load("script");
    renderer->AddScriptShader(std::move(script), "");
    SetFreetypeGlyphValues({7});
    // One script is added and index 1 selects it, with 20-byte vertices. Index 0 and the
    // unregistered index 2 fall back to 16-byte vertices without a glyph value, and the script
    // program then receives no matrix.
    struct TCase {
        int index;
        int stride;
    } const cases[] = {{1, 20}, {0, 16}, {2, 16}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.index);
        SetFreetypeTextShader(c.index);
        backEnd->streams.clear();
        backEnd->uniforms.clear();
        Draw("abc");
        ASSERT_EQ(backEnd->streams.size(), 1u);
        EXPECT_EQ(backEnd->streams[0].back().stride, c.stride);
        EXPECT_EQ(backEnd->byteUploads.back().second, 3 * 4 * c.stride);
        EXPECT_EQ(Values("mvp_mat", "script").size(), c.stride == 20 ? 1u : 0u);
        if (c.stride == 20) {
            EXPECT_EQ(backEnd->streams[0][2].offset, 16);
            for (size_t v = 0; v < 12; ++v)
                EXPECT_EQ(Uploaded(v * 20 + 16), 7.0f);
        }
    }
}

TEST_F(FreetypeDrawTest, LongTextsGoUpInParts)
{
    Load(30, true);
    // At 64 bytes a glyph this makes 1280000 bytes of vertices per pass, and no single upload may
    // exceed a ring buffer.
    const std::string text(20000, 'x');
    Draw(text);
    int indices = 0;
    for (const auto& [first, count] : backEnd->indexedDraws) {
        indices += count;
        EXPECT_EQ(first, 0); // each part's indices start at 0 within its own buffer
    }
    EXPECT_EQ(indices, 2 * 6 * 20000); // shadow and text, every glyph
    for (const auto& upload : backEnd->byteUploads)
        EXPECT_LE(upload.second, kTextRingBufferBytes);
}

TEST_F(FreetypeDrawTest, CacheKeepsTheVertices)
{
    Load(30);
    TFreetypeTextCache cache;
    Draw("abcd", 0, 0, nullptr, &cache);
    ASSERT_NE(cache.buffer, nullptr);
    // The count is eight per glyph, 32 for "abcd". The later draw from the cache turns that into 4
    // * 6 = 24 indices.
    EXPECT_EQ(cache.count, 32);
    EXPECT_EQ(static_cast<TRecordingBackEnd::Buffer*>(cache.buffer)->size, kTextCacheBufferBytes);
    backEnd->byteUploads.clear();
    backEnd->indexedDraws.clear();
    Draw("", 0, 0, nullptr, &cache); // the text is not looked at
    EXPECT_TRUE(backEnd->byteUploads.empty());
    EXPECT_EQ(backEnd->indexedDraws, (std::vector<std::pair<int, int>>{{0, 24}}));
    // After the page starts over the cache is built again.
    ASSERT_TRUE(font.LoadFont(u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 30, 0xFFFFFF, false, 0, 0,
                              false, wxPoint()));
    Draw("abc", 0, 0, nullptr, &cache);
    EXPECT_EQ(cache.count, 24);
    EXPECT_EQ(backEnd->byteUploads.size(), 1u);
    Draw("abc", 0, 0, nullptr, &cache);
    EXPECT_EQ(backEnd->byteUploads.size(), 1u);
    // A text too long for a cache buffer is drawn through the ring and leaves the cache empty.
    TFreetypeTextCache small;
    // 400 glyphs would need 25600 bytes.
    Draw(std::string(400, 'x'), 0, 0, nullptr, &small);
    EXPECT_EQ(small.count, 0);
    EXPECT_EQ(small.buffer, nullptr);
    // The filled buffer is deleted by the holder of the cache, here while the back end still
    // exists. The small cache has no buffer to delete.
    delete cache.buffer;
}

TEST_F(FreetypeDrawTest, SubpixelModeDrawsWithTheTextProgram)
{
    Load(30);
    font.SetSubpixelMode(true);
    // With red in the low byte, 0x0080FF reaches the shader as 1, 128/255, 0. The value set next
    // leaves this background in place.
    font.SetSubpixelBackground(0x0080FF);
    font.SetSubpixelBackground(0xFFFFFFFF); // ignored
    font.GetTextWidthString("ab");
    Draw("ab", 3.5f, 2.5f);
    EXPECT_EQ(Values("bg", "text.bin"), (std::vector<std::vector<float>>{{1.0f, 128 / 255.0f, 0.0f, 1.0f}}));
    // The position travels in a uniform of the text program, snapped as usual: 3.5 becomes 3, and
    // 2.5 becomes 2 plus the ascent.
    EXPECT_EQ(Values("offset", "text.bin"),
              (std::vector<std::vector<float>>{{3.0f, float(font.GetMaxAscent()) + 2.0f}}));
    // The drawing offset stays as it was.
    EXPECT_TRUE(Offsets().empty());
    EXPECT_EQ(backEnd->indexedDraws.size(), 1u);
}
