// One-pixel lines and rectangle outlines of the OpenGL renderer: each draw takes the vertex
// layout it declared, also right after a draw of another layout.

#include <gtest/gtest.h>

#include <algorithm>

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
