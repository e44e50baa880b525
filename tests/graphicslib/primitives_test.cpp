/*
 * Draws rectangles, lines, gradients, triangles and particle emitters and compares what reaches
 * the device with worked values. A recording back end takes the device's place and keeps the calls
 * as text, the uniform values, the float uploads and the raw byte uploads. The fixture opens a
 * frame and then empties those lists, so a test reads what its own drawing left there. Colour
 * arguments hold red in the low byte and blue in the third. Plain fills, outlines and stipple pass
 * their colour as uniforms, while lines, gradients and particles carry it in the vertices.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>

#include "graphicslib/graphicsOGL.h"
#include "graphicslib/particles.h"
#include "support/logcapture.h"
#include "support/recordingbackend.h"

namespace {

/// A renderer over a recording back end, inside a frame of a 1024 x 768 game.
struct Primitives : ::testing::Test
{
    void SetUp() override
    {
        // The renderer is given this object; the fixture keeps a plain pointer for reading the
        // records and does not delete it.
        backEnd = new TRecordingBackEnd;
        renderer = std::make_unique<TGraphicsOGL>(backEnd, TGraphicsOGLSettings{});
        wxSize render(1024, 768);
        wxRect view;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a renderer
        // that did not start.
        ASSERT_TRUE(renderer->Init(wxSize(1024, 768), render, view));
        renderer->BeginDraw(true, 0);
        // Drops what was recorded before the test body. Tests that expect an empty list when
        // nothing is drawn rely on this.
        backEnd->calls.clear();
        backEnd->uniforms.clear();
        backEnd->uploads.clear();
        backEnd->byteUploads.clear();
    }

    /// The last value of a uniform set on the program loaded from file.
    std::vector<float> Last(const std::string& program, const std::string& name) const
    {
        return backEnd->LastUniform(program, name);
    }

    /// The bytes of the last raw upload.
    std::vector<uint8_t> LastBytes() const
    {
        // Gives an empty vector when there was no raw upload, so callers assert the size before
        // they read at an offset.
        return backEnd->byteUploads.empty() ? std::vector<uint8_t>{} : backEnd->byteUploads.back().first->content;
    }

    /// The colour word of the vertex at index in a 12-byte vertex list.
    static uint32_t VertexColour(const std::vector<uint8_t>& bytes, size_t index)
    {
        // A vertex is x and y as floats, then the colour word: vertex 1 has its colour at byte 1 x
        // 12 + 8 = 20. The copy avoids reading a byte array through a uint32_t pointer. There is
        // no bounds check.
        uint32_t c = 0;
        std::memcpy(&c, bytes.data() + index * 12 + 8, 4);
        return c;
    }

    TRecordingBackEnd* backEnd = nullptr;
    std::unique_ptr<TGraphicsOGL> renderer;
};

using Floats = std::vector<float>;

} // namespace

TEST_F(Primitives, FillRectPremultipliesAndDrawRectDoesNot)
{
    renderer->FillRect(wxRect(0, 0, 4, 4), 0x0000FF, 0.5f);
    // Red at alpha 0.5 arrives as 1 x 0.5 in the red channel, so the colour is already multiplied.
    EXPECT_EQ(Last("color.bin", "color"), (Floats{0.5f, 0, 0, 0.5f}));
    EXPECT_EQ(Last("color.bin", "depth"), (Floats{0}));
    // A fill runs along the pixel edges, from 0 to 0 + 4, with four corners and six indices for
    // its two triangles.
    EXPECT_EQ(backEnd->uploads.back(), (Floats{0, 0, 4, 0, 4, 4, 0, 4}));
    EXPECT_EQ(backEnd->calls.back(), "triangles 6");

    renderer->DrawRect(wxRect(0, 0, 4, 4), 0x0000FF, 0.5f);
    // The outline passes red as 1 and leaves alpha apart. Its eight vertices are two ends for four
    // sides.
    EXPECT_EQ(Last("color.bin", "color"), (Floats{1, 0, 0, 0.5f}));
    EXPECT_EQ(backEnd->calls.back(), "lines 8");
}

TEST_F(Primitives, OnePixelRectangleIsFourZeroLengthSegmentsAtThePixelCentre)
{
    // An outline runs through pixel centres, from x + 0.5 to x + width - 1 + 0.5. With width 1
    // both ends are 10.5, and the same holds for y, so all 16 numbers agree.
    renderer->DrawRect(wxRect(10, 10, 1, 1), 0xFFFFFF, 1.0f);
    ASSERT_EQ(backEnd->uploads.back().size(), 16u);
    for (float v : backEnd->uploads.back())
        EXPECT_EQ(v, 10.5f);
    renderer->DrawRect(wxRect(2, 3, 5, 4), 0xFFFFFF, 1.0f);
    // Right edge 2 + 5 - 1 + 0.5 = 6.5, bottom edge 3 + 4 - 1 + 0.5 = 6.5. The sides go top,
    // right, bottom, left, and one starts where the last ended.
    EXPECT_EQ(backEnd->uploads.back(),
              (Floats{2.5f, 3.5f, 6.5f, 3.5f, 6.5f, 3.5f, 6.5f, 6.5f, 6.5f, 6.5f, 2.5f, 6.5f, 2.5f, 6.5f, 2.5f, 3.5f}));
}

TEST_F(Primitives, RectanglesReachingPastTheIntRangeKeepTheirFarEdges)
{
    // The sum is taken in double because it does not fit an int; wrapped to 32 bits it would be
    // -2.
    const double far = double(INT_MAX) + double(INT_MAX);
    renderer->DrawRect(wxRect(INT_MAX, 7, INT_MAX, INT_MAX), 0xFFFFFF, 1.0f);
    ASSERT_EQ(backEnd->uploads.back().size(), 16u);
    // Index 2 is the x where the top side ends and index 7 the y where the right side ends. The
    // expected values round in the same steps, since a float this large cannot hold the half
    // pixel.
    EXPECT_EQ(backEnd->uploads.back()[2], float(far - 1) + 0.5f) << "right edge";
    EXPECT_EQ(backEnd->uploads.back()[7], float(7.0 + double(INT_MAX) - 1) + 0.5f) << "bottom edge";
    renderer->FillRectGradient(wxRect(INT_MAX, INT_MAX, INT_MAX, INT_MAX), 0x0000FF, 0x00FF00, 1.0f, 1.0f);
    const auto bytes = LastBytes();
    ASSERT_EQ(bytes.size(), 48u);
    float corner[2];
    // Vertex 2 is the corner at (x + width, y + height) and starts at byte 24 of the 48.
    std::memcpy(corner, bytes.data() + 2 * 12, sizeof(corner));
    EXPECT_EQ(corner[0], float(far));
    EXPECT_EQ(corner[1], float(far));
}

TEST_F(Primitives, StippledRectangleUsesTheStippleColours)
{
    renderer->SetStipple(true, 0x0000FF, 0x00FF00);
    renderer->DrawRect(wxRect(0, 0, 4, 4), 0xFFFFFF, 0.5f);
    // With stipple on, the white passed to DrawRect is ignored and its alpha goes into both
    // stipple colours, without multiplying them.
    EXPECT_EQ(Last("stipple.bin", "color1"), (Floats{1, 0, 0, 0.5f}));
    EXPECT_EQ(Last("stipple.bin", "color2"), (Floats{0, 1, 0, 0.5f}));
    EXPECT_TRUE(Last("color.bin", "color").empty());
}

TEST_F(Primitives, LineColourBytesArePremultiplied)
{
    renderer->DrawLine(wxPoint(1, 2), wxPoint(3, 4), 0x4080FF, 0.5f);
    const auto bytes = LastBytes();
    ASSERT_EQ(bytes.size(), 24u);
    float p[2];
    // The second vertex starts at byte 12. A line keeps its end points as given, without the half
    // pixel that DrawRect adds.
    std::memcpy(p, bytes.data() + 12, 8);
    EXPECT_EQ(p[0], 3.0f);
    EXPECT_EQ(p[1], 4.0f);
    // R 255 x 0.5, G 128 x 0.5, B 64 x 0.5, A 0.5 x 255, each truncated.
    EXPECT_EQ(VertexColour(bytes, 0), 0x7F20407Fu);
    EXPECT_EQ(backEnd->calls.back(), "lines 2");
}

TEST_F(Primitives, PolylinesDrawOneSegmentPerPair)
{
    // One point makes no pair, and not even a program change is recorded.
    renderer->DrawPolyline({{1, 1}}, 0xFFFFFF, 1.0f);
    EXPECT_TRUE(backEnd->calls.empty());
    renderer->DrawPolyline({{1, 1}, {5, 1}, {5, 5}}, 0xFFFFFF, 1.0f);
    // Three points give two segments, and outside a batch a segment is a draw call of its own.
    EXPECT_EQ(std::count(backEnd->calls.begin(), backEnd->calls.end(), "lines 2"), 2);
}

TEST_F(Primitives, LinesJoinAnOpenBatchUnlessStippled)
{
    renderer->BeginBatch();
    renderer->DrawLine(wxPoint(0, 0), wxPoint(1, 1), 0xFFFFFF, 1.0f);
    renderer->DrawLine(wxPoint(2, 2), wxPoint(3, 3), 0xFFFFFF, 1.0f);
    // The batch holds both lines back until EndBatch.
    EXPECT_EQ(std::count(backEnd->calls.begin(), backEnd->calls.end(), "lines 2"), 0);
    renderer->SetStipple(true, 0xFF, 0xFF00);
    // A stippled line does not wait for the batch, so it reaches the back end before the two lines
    // asked for earlier.
    renderer->DrawLine(wxPoint(4, 4), wxPoint(5, 5), 0xFFFFFF, 1.0f);
    EXPECT_EQ(backEnd->calls.back(), "lines 2"); // drawn at once
    renderer->SetStipple(false, 0, 0);
    renderer->EndBatch();
    EXPECT_EQ(backEnd->calls.back(), "lines 4");
    // Six words per line: two points with their colour.
    EXPECT_EQ(backEnd->uploads.back().size(), 12u);
}

TEST_F(Primitives, GradientAlphaBytes)
{
    renderer->FillRectGradient(wxRect(0, 0, 10, 10), 0x0000FF, 0x00FF00, 1.0f, 0.0f);
    const auto bytes = LastBytes();
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(VertexColour(bytes, 0), 0xFF0000FFu);
    EXPECT_EQ(VertexColour(bytes, 1), 0xFF0000FFu);
    // Green stays at 0xFF although alpha is 0: gradient colours are not multiplied by alpha.
    // DrawLine would turn the same input into a zero word.
    EXPECT_EQ(VertexColour(bytes, 2), 0x0000FF00u);
    EXPECT_EQ(VertexColour(bytes, 3), 0x0000FF00u);
    EXPECT_EQ(backEnd->calls.back(), "triangles 6");
}

TEST_F(Primitives, FillTrianglePremultipliesWithoutAFrameCheck)
{
    // Closes the frame that SetUp opened, so the frame check has something to report. FillTriangle
    // passes without a message, and FillRect in the same state logs one.
    renderer->EndDraw();
    TLogCapture log;
    renderer->FillTriangle(wxPoint(0, 0), wxPoint(4, 0), wxPoint(0, 4), 0xFFFFFF, 0.25f);
    EXPECT_EQ(Last("color.bin", "color"), (Floats{0.25f, 0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(backEnd->uploads.back(), (Floats{0, 0, 4, 0, 0, 4}));
    EXPECT_FALSE(log.Contains("m_drawValid"));
    renderer->FillRect(wxRect(0, 0, 1, 1), 0, 1.0f);
    EXPECT_TRUE(log.Contains("m_drawValid"));
}

// ---------------------------------------------------------------------------
// Legacy particle systems

namespace {

/// An emitter of mode 1 holding the given particles (x, y, z, half size, colour, column, row).
std::unique_ptr<TParticleEmitter> Emitter(int blendMode, const std::vector<std::array<float, 7>>& particles,
                                          int columns = 1, int rows = 1)
{
    auto e = std::make_unique<TParticleEmitter>();
    // Allocate comes first because the loop below writes into the draw buffer. A particle is seven
    // floats, 28 bytes, so particle 2 starts at element 14.
    e->Allocate(int(particles.size()), eParticleTiles);
    e->m_iMaterialMode = blendMode;
    e->m_iTilesX = columns;
    e->m_iTilesY = rows;
    for (size_t i = 0; i < particles.size(); ++i)
        std::memcpy(e->m_pDrawBuffer.get() + i * 7, particles[i].data(), 28);
    e->m_iCount = int(particles.size());
    return e;
}

// Keeps the bits and not the number: 0x11 becomes the float with that bit pattern, not 17.0. The
// particle arrays are floats throughout, so a colour has to travel this way.
float ColourBits(uint32_t c)
{
    return std::bit_cast<float>(c);
}

/// The vertices of the last particle upload: 6 floats each (colour as its bits).
std::vector<std::array<float, 6>> ParticleVertices(const std::vector<uint8_t>& bytes)
{
    // A particle makes four vertices of 24 bytes. x and y come first, the texture coordinates are
    // at 3 and 4, and the colour is at 5.
    std::vector<std::array<float, 6>> v(bytes.size() / 24);
    std::memcpy(v.data(), bytes.data(), v.size() * 24);
    return v;
}

} // namespace

TEST_F(Primitives, EmptyEmitterDrawsNothing)
{
    TParticleEmitter empty;
    // Having no particles counts as success, and the draw returns before it sets a uniform.
    EXPECT_TRUE(renderer->DrawParticleSystem(empty, nullptr, 0, TParticleView{}));
    EXPECT_TRUE(backEnd->calls.empty());
    EXPECT_TRUE(backEnd->uniforms.empty());
}

TEST_F(Primitives, ParticleViewIsSentOncePerSystem)
{
    TParticleSystem system;
    system.m_emitters.push_back(std::make_unique<TParticleEmitter>()); // no particles
    system.m_emitters.push_back(Emitter(1, {{{0, 0, 0, 1, ColourBits(0x00112233), 0, 0}}}));
    system.m_emitters.push_back(Emitter(1, {{{0, 0, 0, 1, ColourBits(0x00112233), 0, 0}}}));
    system.SetViewSize(1024, 768);
    EXPECT_TRUE(renderer->DrawParticleSystems(system, 0));
    int views = 0;
    for (const auto& u : backEnd->uniforms)
        if (u.name == "mv_mat") {
            ++views;
            // The two scales differ by the shape of the view: 1.5 x 768 / 1024 = 1.125.
            EXPECT_EQ(u.values[0], 1.125f);
            EXPECT_EQ(u.values[5], 1.5f);
        }
    EXPECT_EQ(views, 1);
    EXPECT_EQ(Last("particles.bin", "p_mat"), (Floats{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 3, 0, 0, 0, 1}));
    EXPECT_EQ(std::count(backEnd->calls.begin(), backEnd->calls.end(), "triangles 6"), 2);
    // A second system sends the view again.
    backEnd->uniforms.clear();
    // The view is sent once per DrawParticleSystems call, not once in the renderer's life.
    EXPECT_TRUE(renderer->DrawParticleSystems(system, 0));
    EXPECT_EQ(backEnd->Uniforms("mv_mat").size(), 1u);
}

TEST_F(Primitives, ParticleTransformFromOffsetSizeAndScale)
{
    auto e = Emitter(1, {{{0, 0, 0, 1, 0, 0, 0}}});
    // The world scale acts on the offset and the draw scale on the diagonal. The shifts -30 and 5
    // are therefore not doubled.
    e->m_fWorldScale = 0.5f;
    e->m_fDrawScale = 2.0f;
    TParticleView view{10.0f, 20.0f, 100.0f, 60.0f};
    EXPECT_TRUE(renderer->DrawParticleSystem(*e, nullptr, 0, view));
    // tx = -((100 / 2 + 10) x 0.5), ty = -((20 - 60 / 2) x 0.5)
    EXPECT_EQ(Last("particles.bin", "t_mat"), (Floats{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, -30, 5, 0, 1}));
}

TEST_F(Primitives, AdditiveParticlesInArrayOrderNormalOnesBackToFront)
{
    // The x values 1, 2 and 3 serve as names for the particles; their z values 5, 1 and 3 are out
    // of order on purpose.
    const std::vector<std::array<float, 7>> particles = {
        {{1, 0, 5, 1, ColourBits(0x00000011), 0, 0}},
        {{2, 0, 1, 1, ColourBits(0x00000022), 0, 0}},
        {{3, 0, 3, 1, ColourBits(0x00000033), 0, 0}},
    };
    const auto firstCorners = [&] {
        std::vector<float> xs;
        const auto v = ParticleVertices(LastBytes());
        for (size_t q = 0; q < v.size(); q += 4)
            xs.push_back(v[q][0] + 1.0f); // corner 0 is x - s
        return xs;
    };
    auto additive = Emitter(1, particles);
    EXPECT_TRUE(renderer->DrawParticleSystem(*additive, nullptr, 0, TParticleView{}));
    EXPECT_EQ(firstCorners(), (Floats{1, 2, 3}));
    EXPECT_NE(std::find(backEnd->calls.begin(), backEnd->calls.end(), "blend 2 2 2 2"), backEnd->calls.end());
    // The last call sets another blend state, so the additive one does not leak into later
    // drawing.
    EXPECT_EQ(backEnd->calls.back(), "blend 2 6 2 2");

    // Sorting by falling z gives 5, 3, 1, which are the particles 1, 3, 2. Order matters here
    // because a normal blend covers what lies beneath, while sums come out the same in any order.
    auto normal = Emitter(0, particles);
    EXPECT_TRUE(renderer->DrawParticleSystem(*normal, nullptr, 0, TParticleView{}));
    // The depth order ascends in z; drawn from its last entry: the largest z first.
    EXPECT_EQ(firstCorners(), (Floats{1, 3, 2}));
    // The alpha byte is forced to 255.
    EXPECT_EQ(std::bit_cast<uint32_t>(ParticleVertices(LastBytes())[0][5]), 0xFF000011u);
}

TEST_F(Primitives, AtlasCellCoordinatesAndAspect)
{
    // A 64 x 16 picture cut into 4 columns and 1 row: cells of 16 x 16, aspect 1.
    std::vector<uint8_t> pixels(64 * 16 * 4, 255);
    TRenderSprite* sprite = nullptr;
    ASSERT_TRUE(renderer->CreateTexture(sprite, pixels.data(), 64, 16, 4, 64 * 4, true));
    const TTextureHandle& piece = *sprite->GetPieces().front();
    const auto& page = renderer->GetTexturePages()[size_t(piece.texture)];
    // The aspect comes from the texture page and not from the picture, as the page is what the
    // cells divide.
    const float aspect = (page->width / 4) / page->height;
    auto e = Emitter(1, {{{10, 20, 0, 2, 0, 2, 0}}}, 4, 1);
    backEnd->calls.clear();
    EXPECT_TRUE(renderer->DrawParticleSystem(*e, sprite, 0, TParticleView{}));
    const auto v = ParticleVertices(LastBytes());
    ASSERT_EQ(v.size(), 4u);
    // Column 2 of 4 spans 2 / 4 to 3 / 4. Corner 0 has the larger y and v = 1, so v falls as y
    // falls.
    EXPECT_EQ(v[0][3], 0.5f);
    EXPECT_EQ(v[1][3], 0.75f);
    EXPECT_EQ(v[2][3], 0.75f);
    EXPECT_EQ(v[0][4], 1.0f);
    EXPECT_EQ(v[2][4], 0.0f);
    // The half size 2 is used as it is in x, giving 10 - 2 and 10 + 2, and is divided by the
    // aspect in y.
    EXPECT_EQ(v[0][1], 20 + 2 / aspect);
    EXPECT_EQ(v[2][1], 20 - 2 / aspect);
    EXPECT_EQ(v[0][0], 8.0f);
    EXPECT_EQ(v[1][0], 12.0f);
    EXPECT_EQ(backEnd->calls[0], "use particles.bin");
    EXPECT_NE(std::find(backEnd->calls.begin(), backEnd->calls.end(), "bind texture 0"), backEnd->calls.end());
    renderer->FreeTexture(sprite);
}

TEST_F(Primitives, BlendedTilesWithoutPictureFail)
{
    auto e = Emitter(0, {{{0, 0, 0, 1, 0, 0, 0}}});
    // Set after the helper ran, because Emitter allocates for eParticleTiles.
    e->m_iParticleType = eParticleBlendedTiles;
    EXPECT_FALSE(renderer->DrawParticleSystem(*e, nullptr, 0, TParticleView{}));
    TParticleSystem system;
    system.m_emitters.push_back(std::move(e));
    system.m_emitters.push_back(Emitter(1, {{{0, 0, 0, 1, 0, 0, 0}}}));
    // The failing emitter ends the whole system: the second one could draw by itself, yet no
    // triangles are recorded.
    EXPECT_FALSE(renderer->DrawParticleSystems(system, 0));
    EXPECT_EQ(std::count(backEnd->calls.begin(), backEnd->calls.end(), "triangles 6"), 0);
}
