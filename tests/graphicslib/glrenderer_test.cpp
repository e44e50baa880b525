// The renderer drawing into a real window (Xvfb with Mesa's software renderer):
// what it draws is read back from the scene render target.
#include <gtest/gtest.h>

#include <array>

#include "glrendererfixture.h"

namespace {

constexpr int kSize = 64;

class GLRenderer : public TGLRendererFixture<kSize>
{
  protected:
    /// The pixel (x, y) of the bound render target, top-down coordinates.
    std::array<int, 3> Pixel(int x, int y)
    {
        return ReadRenderTargetPixel(*m_renderer->GetSubSystem(), x, y, kSize);
    }
};

bool Near(const std::array<int, 3>& a, const std::array<int, 3>& b)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 2)
            return false;
    return true;
}

} // namespace

TEST_F(GLRenderer, MirroredThreeBytePictureOverTheClearColour)
{
    // 16 x 8: the left half red, the right half green; 3 bytes per pixel.
    std::vector<uint8_t> rgb(16 * 8 * 3, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            rgb[size_t(y * 16 + x) * 3 + (x < 8 ? 0 : 1)] = 255;
    TRenderSprite* sprite = nullptr;
    ASSERT_TRUE(m_renderer->CreateTexture(sprite, rgb.data(), 16, 8, 3, 16 * 3, true));

    m_renderer->SetClearColor(0xFF0000); // blue
    m_renderer->BeginDraw(true, 0);
    TSpriteDraw draw;
    draw.source = wxRect(0, 0, 16, 8);
    draw.destination = {10, 20, 32, 16}; // twice the size
    draw.colour = 0xFFFFFF;
    draw.mirrored = true;
    m_renderer->DrawSprite(sprite, draw);

    const std::array<int, 3> red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    // Mirrored: green on the left of the destination, red on the right.
    EXPECT_TRUE(Near(Pixel(12, 22), green));
    EXPECT_TRUE(Near(Pixel(24, 34), green));
    EXPECT_TRUE(Near(Pixel(28, 22), red));
    EXPECT_TRUE(Near(Pixel(40, 34), red));
    // Around it the clear colour.
    EXPECT_TRUE(Near(Pixel(5, 5), blue));
    EXPECT_TRUE(Near(Pixel(9, 25), blue));
    EXPECT_TRUE(Near(Pixel(42, 25), blue));
    EXPECT_TRUE(Near(Pixel(20, 36), blue));
    m_renderer->EndDraw();
    m_renderer->FreeTexture(sprite);
}

TEST_F(GLRenderer, ClearWithoutColourIsBlackEvenAfterAClearColour)
{
    m_renderer->SetClearColor(0x00FFFF); // yellow
    m_renderer->BeginDraw(true, 0);
    EXPECT_TRUE(Near(Pixel(30, 30), {255, 255, 0}));
    m_renderer->EndDraw();
    m_renderer->BeginDraw(false, 0);
    EXPECT_TRUE(Near(Pixel(30, 30), {0, 0, 0}));
    m_renderer->EndDraw();
}

TEST_F(GLRenderer, TintAndAlphaArePremultiplied)
{
    std::vector<uint8_t> white(8 * 8 * 4, 255);
    TRenderSprite* sprite = nullptr;
    ASSERT_TRUE(m_renderer->CreateTexture(sprite, white.data(), 8, 8, 4, 8 * 4, true));
    m_renderer->SetClearColor(0);
    m_renderer->BeginDraw(true, 0);
    TSpriteDraw draw;
    draw.source = wxRect(0, 0, 8, 8);
    draw.destination = {0, 0, 8, 8};
    draw.colour = 0x0000FF; // red tint
    draw.alpha = 0.5f;
    m_renderer->DrawSprite(sprite, draw);
    EXPECT_TRUE(Near(Pixel(4, 4), {128, 0, 0})) << Pixel(4, 4)[0];
    m_renderer->EndDraw();
    m_renderer->FreeTexture(sprite);
}

TEST_F(GLRenderer, PiecesOfALargePictureJoinWithoutSeams)
{
    // Pages of 32 texels cut a 48 x 40 picture into pieces with inside borders.
    m_renderer->SetTexturePageSize(32);
    std::vector<uint8_t> rgba(48 * 40 * 4);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x) {
            uint8_t* p = &rgba[size_t(y * 48 + x) * 4];
            p[0] = uint8_t(x * 5);
            p[1] = uint8_t(y * 6);
            p[2] = uint8_t((x + y) % 2 ? 255 : 0);
            p[3] = 255;
        }
    TRenderSprite* sprite = nullptr;
    ASSERT_TRUE(m_renderer->CreateTexture(sprite, rgba.data(), 48, 40, 4, 48 * 4, true));
    ASSERT_GT(sprite->GetPieces().size(), 1u);

    m_renderer->SetClearColor(0);
    m_renderer->BeginDraw(true, 0);
    TSpriteDraw draw;
    draw.source = wxRect(0, 0, 48, 40);
    draw.destination = {4, 6, 48, 40};
    draw.colour = 0xFFFFFF;
    m_renderer->DrawSprite(sprite, draw);
    GL().glFinish();
    std::vector<uint8_t> bottomUp(kSize * kSize * 3);
    ASSERT_TRUE(m_renderer->GetSubSystem()->ReadPixels(0, 0, kSize, kSize, bottomUp.data()));
    int wrong = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x) {
            const uint8_t* want = &rgba[size_t(y * 48 + x) * 4];
            const uint8_t* got = &bottomUp[(size_t(kSize - 1 - (y + 6)) * kSize + size_t(x + 4)) * 3];
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(want[c]) - int(got[c])) > 2)
                    ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    m_renderer->EndDraw();
    m_renderer->FreeTexture(sprite);
}
