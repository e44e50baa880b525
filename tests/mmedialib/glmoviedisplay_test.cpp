// Movie pictures on a real window (Xvfb with Mesa's software renderer) through the OpenGL
// renderer: the three blend modes over a known background, the blend left afterwards, the
// pause picture over a paused frame, and pictures whose size changes mid-stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "baselib/sprite.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"
#include "graphicslib/glrendererfixture.h"
#include "movietools.h"
#include "support/tempdir.h"

namespace
{

constexpr int kMovieWindowSide = 64;

class GLMovieDisplay : public TGLRendererFixture<kMovieWindowSide>
{
  protected:
    void SetUp() override
    {
        TGLRendererFixture::SetUp();
        m_pPreviousRenderer = GetGraphicsInterface();
        SetGraphicsInterface(m_renderer.get());
        PrepareMoviePictures(state);
        state.m_bDrawingMode = true;
    }
    void TearDown() override
    {
        if (state.m_pSurface)
            m_renderer->DestroyMovieSurface(state.m_pSurface);
        state.m_pSurface = nullptr;
        SetGraphicsInterface(m_pPreviousRenderer);
        TGLRendererFixture::TearDown();
    }
    /// The movie's display over a clear colour of (r, g, b), read back.
    TRGBImage ShowOver(int r, int g, int b)
    {
        m_renderer->SetClearColor(uint32_t(r | (g << 8) | (b << 16)));
        m_renderer->BeginDraw(true, 0);
        MovieDisplay(state);
        TRGBImage image = Read();
        m_renderer->EndDraw();
        return image;
    }
    static std::array<int, 3> At(const TRGBImage& image, int x, int y)
    {
        const uint8_t* p = &image.pixels[(size_t(y) * kMovieWindowSide + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }

    TMovieState state;
    TGraphicsInterface* m_pPreviousRenderer = nullptr;
};

void ExpectMovieColour(const std::array<int, 3>& actual, const std::array<int, 3>& expected, const char* what)
{
    for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], 2) << what << " channel " << c;
}

} // namespace

TEST_F(GLMovieDisplay, BlendModesReplaceAddAndMultiplyAdd)
{
    AVFrame* frame = MakeMovieColourFrame(kMovieWindowSide, kMovieWindowSide, 60, 120, 30);
    ASSERT_EQ(QueueMoviePicture(state, frame, 0.0), 0);
    ASSERT_NE(state.m_pSurface, nullptr) << "the first buffer made the surface";
    const std::array<int, 3> background{100, 50, 200};
    struct TCase {
        int mode;
        std::array<int, 3> expected;
    };
    const TCase cases[] = {
        {0, {60, 120, 30}},
        {1, {160, 170, 230}},
        {2, {100 * 60 / 255 + 60, 50 * 120 / 255 + 120, 200 * 30 / 255 + 30}},
        {7, {60, 120, 30}},
    };
    for (const TCase& c : cases) {
        state.m_iBlendMode = c.mode;
        const TRGBImage image = ShowOver(background[0], background[1], background[2]);
        ExpectMovieColour(At(image, 32, 32), c.expected, ("mode " + std::to_string(c.mode)).c_str());
        GLint source = 0, destination = 0;
        GL().glGetIntegerv(GL_BLEND_SRC_RGB, &source);
        GL().glGetIntegerv(GL_BLEND_DST_RGB, &destination);
        EXPECT_EQ(source, GL_ONE);
        EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
    }
    av_frame_free(&frame);
}

TEST_F(GLMovieDisplay, PlanarPicturesBlendOnce)
{
    // Grey in YUV: the conversion gives the same value in every channel.
    AVFrame* frame = MakeMovieTestFrame(AV_PIX_FMT_YUV420P, kMovieWindowSide, kMovieWindowSide,
                                        [](int plane, int, int) { return plane == 0 ? 90 : 128; });
    ASSERT_EQ(QueueMoviePicture(state, frame, 0.0), 0);
    state.m_iBlendMode = 0;
    const std::array<int, 3> replaced = At(ShowOver(40, 40, 40), 32, 32);
    EXPECT_GT(replaced[0], 60);
    EXPECT_LT(replaced[0], 120);
    state.m_iBlendMode = 1;
    const std::array<int, 3> added = At(ShowOver(40, 40, 40), 32, 32);
    ExpectMovieColour(added, {replaced[0] + 40, replaced[1] + 40, replaced[2] + 40}, "the frame added once");
    av_frame_free(&frame);
}

TEST_F(GLMovieDisplay, ThePausePictureIsDrawnOverThePausedFrame)
{
    TTempDir dir;
    TRGBImage red{16, 16, std::vector<uint8_t>(16 * 16 * 3, 0)};
    for (size_t i = 0; i < red.pixels.size(); i += 3)
        red.pixels[i] = 255;
    ASSERT_TRUE(WritePngRGB(dir / "pause.png", red));
    TSprite sprite;
    sprite.SetName(TUTF8String("pause"));
    sprite.SetPath(TUTF8String((dir / "pause.png").c_str()));
    TPictureIO pause(sprite, false);
    ASSERT_TRUE(pause.LoadWithoutTrim(pause.GetPath()));
    pause.SetPosition(wxPoint(0, 0), -1.0f);
    TPaintControl control;
    control.Init(kMovieWindowSide, kMovieWindowSide);
    TPaintControl::SetCurrent(&control);
    state.m_pPausePicture = &pause;

    AVFrame* frame = MakeMovieColourFrame(kMovieWindowSide, kMovieWindowSide, 0, 0, 255);
    ASSERT_EQ(QueueMoviePicture(state, frame, 0.0), 0);
    TRGBImage image = ShowOver(0, 0, 0);
    ExpectMovieColour(At(image, 8, 8), {0, 0, 255}, "running: no pause picture");
    state.m_bPaused = true;
    image = ShowOver(0, 0, 0);
    ExpectMovieColour(At(image, 8, 8), {255, 0, 0}, "the pause picture");
    ExpectMovieColour(At(image, 40, 40), {0, 0, 255}, "the frame beside it");

    state.m_pPausePicture = nullptr;
    TPaintControl::SetCurrent(nullptr);
    av_frame_free(&frame);
}

TEST_F(GLMovieDisplay, PicturesOfANewSizeShowAtTheirSize)
{
    AVFrame* square = MakeMovieColourFrame(kMovieWindowSide, kMovieWindowSide, 0, 255, 0);
    AVFrame* wide = MakeMovieColourFrame(kMovieWindowSide, kMovieWindowSide / 2, 0, 0, 255);
    // Fill every slot with a buffer of the first size, so that the new size meets a slot that has one.
    for (int i = 0; i < kMoviePictureQueueSize; ++i) {
        ASSERT_EQ(QueueMoviePicture(state, square, i * 0.04), 0);
        ExpectMovieColour(At(ShowOver(0, 0, 0), 32, 4), {0, 255, 0}, "square");
        state.m_pictureQueue.Next();
    }
    ASSERT_EQ(QueueMoviePicture(state, wide, 0.12), 0);
    const TRGBImage image = ShowOver(20, 20, 20);
    ExpectMovieColour(At(image, 32, 4), {20, 20, 20}, "above the letterboxed picture");
    ExpectMovieColour(At(image, 32, 32), {0, 0, 255}, "the wide picture");
    ExpectMovieColour(At(image, 32, 60), {20, 20, 20}, "below it");
    EXPECT_EQ(state.m_pSurface->width, kMovieWindowSide);
    EXPECT_EQ(state.m_pSurface->height, kMovieWindowSide / 2);
    av_frame_free(&square);
    av_frame_free(&wide);
}
