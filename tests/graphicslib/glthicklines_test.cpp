// Thick lines drawn by the renderer into a real window (Xvfb with Mesa's software
// renderer), read back from the scene render target.
#include <gtest/gtest.h>

#include <array>

#include "glrendererfixture.h"
#include "graphicslib/thickLines.h"

namespace
{

constexpr int kLinesSize = 64;

using GLThickLines = TGLRendererFixture<kLinesSize>;

int Grey(const TRGBImage& image, int x, int y)
{
    return image.pixels[(size_t(y) * kLinesSize + size_t(x)) * 3];
}

} // namespace

TEST_F(GLThickLines, SquareOutlineIsUnbrokenWithAnOpaqueCoreAndAFade)
{
    m_renderer->SetClearColor(0);
    m_renderer->BeginDraw(true, 0);
    m_renderer->DrawPolygonOutline({{12, 12}, {52, 12}, {52, 52}, {12, 52}}, 0xFF, 0.1f);
    const TRGBImage image = Read();
    m_renderer->EndDraw();

    // Weight 5: the core reaches 1.9 to each side of the line, the fade 1.08 further.
    for (int along = 12; along <= 52; ++along) {
        for (auto [x, y] :
             {std::pair{along, 12}, std::pair{52, along}, std::pair{along, 52}, std::pair{12, along}}) {
            // The pixel whose centre lies 0.5 inside and outside the line: the core grey, 0.7.
            EXPECT_NEAR(Grey(image, x, y), 178, 2) << x << "," << y;
        }
    }
    // Row 9 (centre 9.5) lies in the fade above the top side, row 8 beyond it; the inside is clear.
    const int fade = Grey(image, 32, 9);
    EXPECT_GT(fade, 10);
    EXPECT_LT(fade, 170);
    EXPECT_EQ(Grey(image, 32, 8), 0);
    EXPECT_EQ(Grey(image, 32, 16), 0);
    EXPECT_EQ(Grey(image, 32, 32), 0);
    const int difference = CompareWithReference(image, "graphicslib", "thick_outline.png");
    EXPECT_GE(difference, 0) << "no stored image";
    EXPECT_LE(difference, 8);
}

TEST_F(GLThickLines, JointKindsCloseTheirTurnsWithoutGaps)
{
    // One zigzag per joint kind (miter, bevel, round), white, weight 4, square caps.
    m_renderer->SetClearColor(0);
    m_renderer->BeginDraw(true, 0);
    for (int kind = 0; kind < 3; ++kind) {
        const double top = 6 + 20 * kind;
        const TLinePoint points[] = {{6, top + 12}, {20, top}, {34, top + 12}, {48, top}, {58, top + 10}};
        const TLineColour colours[5] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
        const double weights[5] = {4, 4, 4, 4, 4};
        ThickPolylineOptions options;
        options.jointKind = static_cast<uint8_t>(kind);
        options.capKind = eCapSquare;
        DrawThickPolyline(*m_renderer, points, colours, weights, 5, &options);
    }
    const TRGBImage image = Read();
    m_renderer->EndDraw();

    // Every pixel whose centre lies on the centre line is core white.
    for (int kind = 0; kind < 3; ++kind) {
        const double top = 6 + 20 * kind;
        const TLinePoint points[] = {{6, top + 12}, {20, top}, {34, top + 12}, {48, top}, {58, top + 10}};
        for (int i = 0; i + 1 < 5; ++i)
            for (double f = 0; f <= 1.0; f += 0.05) {
                const int x = int(points[i].x + (points[i + 1].x - points[i].x) * f);
                const int y = int(points[i].y + (points[i + 1].y - points[i].y) * f);
                EXPECT_GE(Grey(image, x, y), 250) << kind << ": " << x << "," << y;
            }
    }
    const int difference = CompareWithReference(image, "graphicslib", "thick_joints.png");
    EXPECT_GE(difference, 0) << "no stored image";
    EXPECT_LE(difference, 8);
}

TEST_F(GLThickLines, StripBatchesDrawThroughTheSharedStripIndices)
{
    // A strip of two quads side by side (zigzag order): red left, blue right, opaque.
    m_renderer->SetClearColor(0);
    m_renderer->BeginDraw(true, 0);
    TriangleBatch strip(m_renderer.get(), TriangleBatch::eStrip);
    const TLineColour red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    strip.AddVertex({10, 10}, red, false);
    strip.AddVertex({10, 30}, red, false);
    strip.AddVertex({30, 10}, red, false);
    strip.AddVertex({30, 30}, red, false);
    strip.AddVertex({50, 10}, blue, false);
    strip.AddVertex({50, 30}, blue, false);
    strip.Draw();
    EXPECT_EQ(strip.count, 0);
    const TRGBImage image = Read();
    m_renderer->EndDraw();
    const auto at = [&](int x, int y) {
        const uint8_t* p = &image.pixels[(size_t(y) * kLinesSize + size_t(x)) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(12, 12), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(at(28, 28), (std::array<int, 3>{255, 0, 0}));
    EXPECT_GT(at(48, 28)[2], 200); // blue, colours blending along the second quad
    EXPECT_EQ(at(48, 28)[1], 0);
    EXPECT_EQ(at(40, 12)[1], 0);
    EXPECT_GT(at(40, 12)[0] + at(40, 12)[2], 200); // between the two colours
    EXPECT_EQ(at(12, 40), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(at(55, 20), (std::array<int, 3>{0, 0, 0}));
}
