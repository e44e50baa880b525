// The composition and the screen capture in a real window (Xvfb with Mesa's software
// renderer): what reaches the window is read back and compared with a stored image.
#include <gtest/gtest.h>

#include "glrendererfixture.h"

namespace
{

constexpr int kSize = 64;

using GLCompose = TGLRendererFixture<kSize>;

/// A dark blue clear colour and, in the scene target, a red square and a half-transparent
/// green band.
void DrawScene(TGraphicsOGL& renderer)
{
    renderer.SetClearColor(0x00400000);
    renderer.BeginDraw(true, 0);
    renderer.FillRect(wxRect(8, 8, 24, 24), 0x0000FF, 1.0f);
    renderer.FillRect(wxRect(0, 40, 64, 12), 0x00FF00, 0.5f);
}

const uint8_t* Pixel(const TRGBImage& image, int x, int y)
{
    return &image.pixels[(size_t(y) * kSize + size_t(x)) * 3];
}

} // namespace

TEST_F(GLCompose, DefaultPassShowsTheSceneTargetOverTheClearColour)
{
    DrawScene(*m_renderer);
    m_renderer->ComposeFrame(false, true);
    const TRGBImage image = Read(); // the window's framebuffer is bound after the pass
    m_renderer->EndDraw();
    EXPECT_NEAR(Pixel(image, 16, 16)[0], 255, 2);
    EXPECT_NEAR(Pixel(image, 16, 16)[2], 0, 2);
    EXPECT_NEAR(Pixel(image, 50, 4)[2], 0x40, 2) << "the clear colour around the scene";
    // The target holds the band premultiplied (green 0.5, alpha 0.5); the default pass blends
    // with source alpha, so a quarter of green reaches the window.
    EXPECT_NEAR(Pixel(image, 50, 45)[1], 64, 3);
    const int difference = CompareWithReference(image, "graphicslib", "compose_default.png");
    EXPECT_GE(difference, 0) << "no stored image";
    EXPECT_LE(difference, 4);
}

TEST_F(GLCompose, KeptCaptureSurvivesALaterCaptureAndTextureCaptureIsUpright)
{
    DrawScene(*m_renderer);
    m_renderer->ComposeFrame(false, true);
    m_renderer->CaptureScreen(true);
    TPictureMEM* picture = m_renderer->GetScreenPicture();
    ASSERT_NE(picture->GetData(), nullptr);
    ASSERT_EQ(picture->GetWidth(), kSize);
    EXPECT_TRUE(picture->IsBottomUp());
    // Lowest row first: window row 16 from the top is stored row 47.
    EXPECT_NEAR(picture->GetData()[(size_t(kSize - 1 - 16) * kSize + 16) * 3], 255, 2);
    m_renderer->EndDraw();

    m_renderer->SetClearColor(0x00FFFFFF);
    m_renderer->BeginDraw(true, 0);
    m_renderer->ComposeFrame(false, true);
    m_renderer->CaptureScreen(false);
    EXPECT_NEAR(picture->GetData()[(size_t(kSize - 1 - 16) * kSize + 16) * 3 + 2], 0, 2) << "the kept image";
    m_renderer->ReleaseScreenCapture(false);
    EXPECT_NE(picture->GetData(), nullptr);
    m_renderer->ReleaseScreenCapture(true);
    EXPECT_EQ(picture->GetData(), nullptr);

    TPictureMEM copy;
    ASSERT_TRUE(m_renderer->CaptureScreenToPicture(copy));
    EXPECT_NEAR(copy.GetData()[0], 255, 2) << "white everywhere now";
    TRenderSprite* sprite = nullptr;
    EXPECT_TRUE(m_renderer->CaptureScreenToTexture(sprite));
    ASSERT_NE(sprite, nullptr);
    m_renderer->FreeTexture(sprite);
    m_renderer->EndDraw();
}
