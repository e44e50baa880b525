// Skin faces drawn by the OpenGL renderer into a real window (Xvfb with Mesa's
// software renderer), read back pixel by pixel.
#include "guilib/skinFace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/glrendering.h"
#include "support/glwindow.h"

namespace
{

// Paints gradient faces straight into a black window and reads single pixels back to check which
// rows each part covers. The fixture opens the frame, so a test only fills in a face, calls Paint
// and compares; pixels outside the face must still show the black clear colour.
constexpr int kFaceWidth = 128;
constexpr int kFaceHeight = 96;

class GLSkinFace : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_renderer = MakeWindowRenderer(m_window, kFaceWidth, kFaceHeight);
        ASSERT_NE(m_renderer, nullptr);
        m_renderer->SetClearColor(0x000000);
        m_renderer->BeginDraw(true, 0);
    }
    void TearDown() override
    {
        // The global interface is cleared before the renderer goes, so it is not left pointing at
        // a destroyed object.
        SetGraphicsInterface(nullptr);
        m_renderer.reset();
    }
    std::array<int, 3> Pixel(int x, int y)
    {
        return ReadRenderTargetPixel(*m_renderer->GetSubSystem(), x, y, kFaceHeight);
    }
    /// The pixel is the colour within two steps per channel.
    ::testing::AssertionResult Near(int x, int y, std::array<int, 3> expected)
    {
        const std::array<int, 3> got = Pixel(x, y);
        for (int c = 0; c < 3; ++c)
            if (std::abs(got[size_t(c)] - expected[size_t(c)]) > 2)
                return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << got[0] << " " << got[1]
                                                     << " " << got[2];
        return ::testing::AssertionSuccess();
    }

    TTestGLWindow m_window{kFaceWidth, kFaceHeight};
    std::unique_ptr<TGraphicsOGL> m_renderer;
};

} // namespace

TEST_F(GLSkinFace, TopLineLiesOnTheFirstRowOverTheFill)
{
    SkinFaceGradient face;
    face.m_solid = true;
    face.m_solidColour = 0x00FF0000; // blue
    face.m_topLine = true;
    face.m_topLineColour = 0x000000FF; // red
    // The rectangle is x, y, width, height: rows 10 to 59 are painted. The red line takes row 10,
    // the blue fill rows 11 to 59, and rows 9 and 60 stay black.
    face.Paint({10, 10, 100, 50});
    EXPECT_TRUE(Near(50, 10, {255, 0, 0}));
    EXPECT_TRUE(Near(50, 11, {0, 0, 255}));
    EXPECT_TRUE(Near(50, 59, {0, 0, 255}));
    EXPECT_TRUE(Near(50, 9, {0, 0, 0}));
    EXPECT_TRUE(Near(50, 60, {0, 0, 0}));
}

TEST_F(GLSkinFace, GradientRunsFromTheFirstColourToTheSecond)
{
    SkinFaceGradient face;
    face.m_gradient = true;
    face.m_gradientColours = {0xFFFFFF, 0x000000};
    face.Paint({10, 10, 100, 50});
    for (int c : Pixel(60, 10))
        EXPECT_GE(c, 245);
    for (int c : Pixel(60, 59))
        EXPECT_LE(c, 10);
    // Row 35 is 25 rows into 50, so about half brightness; the wide limits show a blend without
    // fixing its exact curve.
    const std::array<int, 3> middle = Pixel(60, 35);
    EXPECT_GT(middle[0], 60);
    EXPECT_LT(middle[0], 200);
}
