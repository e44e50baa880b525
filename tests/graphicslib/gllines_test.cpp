// One-pixel lines and rectangle outlines of the OpenGL renderer: each draw takes the vertex
// layout it declared, also right after a draw of another layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "glrendererfixture.h"

namespace
{

constexpr int kOutlineSize = 32;

using GLLines = TGLRendererFixture<kOutlineSize>;

int Red(const TRGBImage& image, int x, int y)
{
    return image.pixels[(size_t(y) * kOutlineSize + size_t(x)) * 3];
}

} // namespace

TEST_F(GLLines, LinesAndOutlinesAfterAFilledRectangleAreDrawn)
{
    m_renderer->SetClearColor(0);
    m_renderer->BeginDraw(true, 0);
    m_renderer->FillRect(wxRect(0, 0, 4, 4), 0x0000FF, 1.0f);
    m_renderer->DrawLine(wxPoint(8, 2), wxPoint(8, 30), 0x0000FF, 1.0f);
    m_renderer->DrawRect(wxRect(14, 14, 10, 10), 0x0000FF, 1.0f);
    m_renderer->BeginBatch();
    m_renderer->DrawLine(wxPoint(28, 2), wxPoint(28, 30), 0x0000FF, 1.0f);
    m_renderer->EndBatch();
    const TRGBImage image = Read();
    m_renderer->EndDraw();

    EXPECT_EQ(Red(image, 2, 2), 255);
    // A line on whole coordinates runs between two pixel columns: one of them is lit.
    EXPECT_EQ(std::max(Red(image, 7, 16), Red(image, 8, 16)), 255) << "line";
    EXPECT_EQ(Red(image, 14, 18), 255) << "outline, left edge";
    EXPECT_EQ(Red(image, 18, 18), 0) << "outline, inside";
    EXPECT_EQ(std::max(Red(image, 27, 16), Red(image, 28, 16)), 255) << "batched line";
}

// Scripts hand the opacity of lines and gradients through unchecked: one beyond 1 draws as 1,
// one below 0 or not a number as 0, and none overflows the conversion to a byte.
TEST_F(GLLines, OpacitiesOutsideZeroToOneAreClamped)
{
    const auto draw = [this](float alpha) {
        m_renderer->SetClearColor(0);
        m_renderer->BeginDraw(true, 0);
        m_renderer->DrawLine(wxPoint(8, 2), wxPoint(8, 30), 0x0000FF, alpha);
        m_renderer->FillRectGradient(wxRect(16, 0, 8, 8), 0x0000FF, 0x0000FF, alpha, alpha);
        TRGBImage image = Read();
        m_renderer->EndDraw();
        return image;
    };
    const struct {
        float alpha;
        float clamped;
        int lineRed;
    } cases[] = {{1e10f, 1.0f, 255}, {2.0f, 1.0f, 255}, {-1e10f, 0.0f, 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0}};
    for (const auto& c : cases) {
        const TRGBImage image = draw(c.alpha);
        EXPECT_EQ(std::max(Red(image, 7, 16), Red(image, 8, 16)), c.lineRed) << c.alpha;
        EXPECT_TRUE(image.pixels == draw(c.clamped).pixels) << c.alpha;
    }
}
