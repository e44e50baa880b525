// A bordered, shadowed FreeType text drawn by the OpenGL renderer into a real
// window (Xvfb with Mesa's software renderer), compared with a stored image.
#include <gtest/gtest.h>

#include <string>

#include "qjcommon/freetypeFont.h"
#include "support/glrendering.h"
#include "support/glwindow.h"
#include "support/pngimage.h"

namespace
{

constexpr int kFreeTypeWidth = 96;
constexpr int kFreeTypeHeight = 48;

class GLFreetype : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitFreetype());
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_renderer = MakeWindowRenderer(m_window, kFreeTypeWidth, kFreeTypeHeight);
        ASSERT_NE(m_renderer, nullptr);
    }
    void TearDown() override
    {
        m_font.ReleaseResources();
        SetGraphicsInterface(nullptr);
        m_renderer.reset();
    }

    /// The bound render target, top row first.
    TRGBImage Read() { return ReadRenderTarget(*m_renderer->GetSubSystem(), kFreeTypeWidth, kFreeTypeHeight); }

    TTestGLWindow m_window{kFreeTypeWidth, kFreeTypeHeight};
    std::unique_ptr<TGraphicsOGL> m_renderer;
    TFreetypeFont m_font;
};

} // namespace

TEST_F(GLFreetype, BorderedShadowedText)
{
    // White text with a red border and a shadow 3 pixels right and down, on blue.
    ASSERT_TRUE(m_font.LoadFont(u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 24.0f, 0xFFFFFF, true,
                                1.5f, 0x0000FF, true, wxPoint(3, 3)));
    m_font.GetTextWidthString("Ag"); // the ascent that places the baseline
    m_renderer->SetClearColor(0xFF0000);
    m_renderer->BeginDraw(true, 0);
    m_font.DrawTextString(6.4f, 4.8f, "Ag", 1.0f, nullptr, false);
    const TRGBImage image = Read();

    int white = 0, red = 0, dark = 0;
    for (size_t i = 0; i < image.pixels.size(); i += 3) {
        const uint8_t r = image.pixels[i], g = image.pixels[i + 1], b = image.pixels[i + 2];
        white += r > 240 && g > 240 && b > 240;
        red += r > 200 && g < 60 && b < 60;
        dark += r < 20 && g < 20 && b < 20;
    }
    EXPECT_GT(white, 20);
    EXPECT_GT(red, 20);
    EXPECT_GT(dark, 5);

    const int difference = CompareWithReference(image, "qjcommon", "freetype_text.png");
    ASSERT_GE(difference, 0);
    EXPECT_LE(difference, 3);
}
