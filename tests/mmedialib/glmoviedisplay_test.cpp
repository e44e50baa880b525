// Movie pictures on a real window (Xvfb with Mesa's software renderer) through the OpenGL
// renderer: the three blend modes over a known background, the blend left afterwards, the
// pause picture over a paused frame, pictures whose size changes mid-stream, and a 480p movie
// file played by the movie object.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "baselib/sprite.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"
#include "graphicslib/glrendererfixture.h"
#include "mmedialib/movie/movie_ffmpeg.h"
#include "movietools.h"
#include "support/tempdir.h"

namespace
{

// The window is square and the test pictures are sized from this side, so a full-size picture maps
// one to one onto the window. At() also uses it as the row width of every image it reads.
constexpr int kMovieWindowSide = 64;

// Keeps one movie state for each test and installs the fixture's renderer as the global graphics
// interface while the test runs. Tests queue a picture into the state and then call ShowOver,
// which can be repeated with other settings because the display leaves the picture in the queue.
class GLMovieDisplay : public TGLRendererFixture<kMovieWindowSide>
{
  protected:
    void SetUp() override
    {
        // The base class comes first because m_renderer, installed just below, belongs to it.
        TGLRendererFixture::SetUp();
        m_pPreviousRenderer = GetGraphicsInterface();
        SetGraphicsInterface(m_renderer.get());
        PrepareMoviePictures(state);
        // In drawing mode MovieDisplay opens and presents no frame of its own, so ShowOver can
        // bracket it with BeginDraw and EndDraw and read the pixels in between.
        state.m_bDrawingMode = true;
    }
    void TearDown() override
    {
        // The surface belongs to the renderer, so it has to go before the base class tears down.
        // It is null when a test ended before any picture was queued.
        if (state.m_pSurface)
            m_renderer->DestroyMovieSurface(state.m_pSurface);
        state.m_pSurface = nullptr;
        // Restored before the base teardown, so that the global does not go on pointing at this
        // fixture's renderer.
        SetGraphicsInterface(m_pPreviousRenderer);
        TGLRendererFixture::TearDown();
    }
    /// The movie's display over a clear colour of (r, g, b), read back.
    TRGBImage ShowOver(int r, int g, int b)
    {
        // Red goes into the lowest byte: (100, 50, 200) becomes 0xC83264.
        m_renderer->SetClearColor(uint32_t(r | (g << 8) | (b << 16)));
        m_renderer->BeginDraw(true, 0);
        MovieDisplay(state);
        // Read before EndDraw, while the frame that was just drawn is still the current one.
        TRGBImage image = Read();
        m_renderer->EndDraw();
        return image;
    }
    static std::array<int, 3> At(const TRGBImage& image, int x, int y)
    {
        // Rows are packed at three bytes a pixel, so (32, 32) starts at byte (32 * 64 + 32) * 3 =
        // 6240. There is no bounds check, and an image of another width would give the wrong
        // pixel.
        const uint8_t* p = &image.pixels[(size_t(y) * kMovieWindowSide + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }

    TMovieState state;
    TGraphicsInterface* m_pPreviousRenderer = nullptr;
};

void ExpectMovieColour(const std::array<int, 3>& actual, const std::array<int, 3>& expected, const char* what)
{
    // Two steps of tolerance per channel absorb the rounding of blending and conversion to 8 bits.
    for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], 2) << what << " channel " << c;
}

} // namespace

// Queues one picture and displays it four times, changing only the blend mode, so every difference
// in the result comes from the mode.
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
    // Mode 1 adds: 100 + 60, 50 + 120, 200 + 30. Mode 2 adds the picture to its product with the
    // background: 100 * 60 / 255 is 23, plus 60 gives 83, and the other channels come to 143 and
    // 53. Mode 7 is expected to replace like mode 0. No sum passes 255, so clamping cannot hide a
    // wrong term.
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
        // Whatever mode the movie used, the premultiplied alpha blend must be in force afterwards,
        // or later drawing would inherit the movie's blend.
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
    // Replacing first measures the converted grey, so the sum below needs no exact conversion
    // value. By the formula of the 480p test, luma 90 comes to about 79.
    const std::array<int, 3> replaced = At(ShowOver(40, 40, 40), 32, 32);
    EXPECT_GT(replaced[0], 60);
    EXPECT_LT(replaced[0], 120);
    state.m_iBlendMode = 1;
    const std::array<int, 3> added = At(ShowOver(40, 40, 40), 32, 32);
    // If the blend also applied while the planes are converted, the background or the frame would
    // count twice and the result would miss this sum.
    ExpectMovieColour(added, {replaced[0] + 40, replaced[1] + 40, replaced[2] + 40}, "the frame added once");
    av_frame_free(&frame);
}

TEST_F(GLMovieDisplay, ThePausePictureIsDrawnOverThePausedFrame)
{
    TTempDir dir;
    TRGBImage red{16, 16, std::vector<uint8_t>(16 * 16 * 3, 0)};
    // Steps over whole pixels and sets only the first byte of each, which is red.
    for (size_t i = 0; i < red.pixels.size(); i += 3)
        red.pixels[i] = 255;
    ASSERT_TRUE(WritePngRGB(dir / "pause.png", red));
    TSprite sprite;
    sprite.SetName(TUTF8String("pause"));
    sprite.SetPath(TUTF8String((dir / "pause.png").c_str()));
    TPictureIO pause(sprite, false);
    // Loading without trimming keeps the full 16 by 16 pixels, which the sample points below rely
    // on.
    ASSERT_TRUE(pause.LoadWithoutTrim(pause.GetPath()));
    pause.SetPosition(wxPoint(0, 0), -1.0f);
    TPaintControl control;
    control.Init(kMovieWindowSide, kMovieWindowSide);
    // The control is a local object, so the current pointer is cleared at the end of the test
    // before it goes out of scope.
    TPaintControl::SetCurrent(&control);
    state.m_pPausePicture = &pause;

    AVFrame* frame = MakeMovieColourFrame(kMovieWindowSide, kMovieWindowSide, 0, 0, 255);
    ASSERT_EQ(QueueMoviePicture(state, frame, 0.0), 0);
    // The pause picture is already set here but the movie is not paused, which shows that the flag
    // and not the pointer decides.
    TRGBImage image = ShowOver(0, 0, 0);
    ExpectMovieColour(At(image, 8, 8), {0, 0, 255}, "running: no pause picture");
    state.m_bPaused = true;
    image = ShowOver(0, 0, 0);
    ExpectMovieColour(At(image, 8, 8), {255, 0, 0}, "the pause picture");
    // (40, 40) lies outside the 16 by 16 picture, so the paused frame must still be visible there.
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
        // Moves the queue on past the picture just shown, so that the following pass can queue
        // another.
        state.m_pictureQueue.Next();
    }
    ASSERT_EQ(QueueMoviePicture(state, wide, 0.12), 0);
    // A 64 by 32 picture centred in 64 rows leaves (64 - 32) / 2 = 16 rows free on each side and
    // covers rows 16 to 47. The grey clear colour tells free rows from black ones and from remains
    // of the green picture.
    const TRGBImage image = ShowOver(20, 20, 20);
    ExpectMovieColour(At(image, 32, 4), {20, 20, 20}, "above the letterboxed picture");
    ExpectMovieColour(At(image, 32, 32), {0, 0, 255}, "the wide picture");
    ExpectMovieColour(At(image, 32, 60), {20, 20, 20}, "below it");
    // The surface must have taken on the new picture's size instead of keeping the 64 by 64 of the
    // first one.
    EXPECT_EQ(state.m_pSurface->width, kMovieWindowSide);
    EXPECT_EQ(state.m_pSurface->height, kMovieWindowSide / 2);
    av_frame_free(&square);
    av_frame_free(&wide);
}

namespace
{

// Both are even, so the 4:2:0 chroma planes are exactly 427 by 240.
constexpr int kWideMovieWidth = 854, kWideMovieHeight = 480;

/// A render screen of the movie's own size in a small window, so that the fitted movie covers it
/// pixel for pixel.
class GLMovieFile : public TGLRendererFixture<kMovieWindowSide>
{
  protected:
    void SetUp() override
    {
        TGLRendererFixture::SetUp();
        wxSize render(kWideMovieWidth, kWideMovieHeight);
        wxRect view;
        m_renderer->SetSurfaceSize(wxSize(kMovieWindowSide, kMovieWindowSide), render, view);
        // The comparison is pixel by pixel, so a render screen of another width would make it
        // meaningless.
        ASSERT_EQ(m_renderer->GetRenderWidth(), kWideMovieWidth);
        m_pPreviousRenderer = GetGraphicsInterface();
        SetGraphicsInterface(m_renderer.get());
    }
    void TearDown() override
    {
        SetGraphicsInterface(m_pPreviousRenderer);
        TGLRendererFixture::TearDown();
    }

    TGraphicsInterface* m_pPreviousRenderer = nullptr;
};

} // namespace

// A 16:9 480p movie (854 pixels wide: its chroma rows are no whole number of texels) encoded
// without loss by ffmpeg, played by the movie object into the window's scene: every pixel is
// the conversion of the frame's own bytes.
TEST_F(GLMovieFile, A480pMovieShowsTheColoursOfItsFrame)
{
    constexpr int w = kWideMovieWidth, h = kWideMovieHeight, cw = w / 2, ch = h / 2;
    // Luma stays within 16 to 235 and chroma within 28 to 227. Neighbouring samples differ, and U
    // and V use different factors, so shifted rows or swapped planes change the colours.
    auto lumaAt = [](int x, int y) { return 16 + (x * 7 + y * 13) % 220; };
    auto uAt = [](int cx, int cy) { return 28 + (cx * 11 + cy * 5) % 200; };
    auto vAt = [](int cx, int cy) { return 28 + (cx * 3 + cy * 17) % 200; };
    // Holds the Y, U and V planes one after the other without padding, as raw yuv420p is read:
    // 409920 + 2 * 102480 = 614880 bytes.
    std::string frame;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            frame += char(lumaAt(x, y));
    for (int cy = 0; cy < ch; ++cy)
        for (int cx = 0; cx < cw; ++cx)
            frame += char(uAt(cx, cy));
    for (int cy = 0; cy < ch; ++cy)
        for (int cx = 0; cx < cw; ++cx)
            frame += char(vAt(cx, cy));
    TTempDir dir;
    {
        // The inner scope closes the file, so all of it is written before ffmpeg reads it. The
        // three frames are identical, so it does not matter which one is caught.
        std::ofstream raw(dir / "frames.yuv", std::ios::binary);
        for (int i = 0; i < 3; ++i)
            raw << frame;
    }
    // Lossless H.264 keeps 4:2:0 planes byte for byte.
    const std::string encode = "ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -video_size 854x480 "
                               "-framerate 25 -i " +
                               (dir / "frames.yuv") + " -c:v libx264 -qp 0 -pix_fmt yuv420p " +
                               (dir / "wide.mp4");
    ASSERT_EQ(std::system(encode.c_str()), 0);

    TMovie movie;
    ASSERT_TRUE(movie.Init());
    TMovieOpenRecord record;
    record.m_sPath = FromUTF8(dir / "wide.mp4");
    record.m_iWidth = w;
    record.m_iHeight = h;
    ASSERT_TRUE(movie.Open(record));
    // Each pass of the game's paint draws the movie; the passes before the first picture is
    // decoded draw nothing.
    m_renderer->SetClearColor(0);
    TRGBImage image;
    // Decoding takes an unknown number of passes, so the loop is bounded by time. A steady clock
    // is not moved by changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool shown = false;
    while (!shown && movie.IsOpen() && std::chrono::steady_clock::now() < deadline) {
        m_renderer->BeginDraw(true, 0);
        movie.Draw(-1, -1, -1, -1);
        // The state is only asked for while the movie is open, and it is checked again because
        // Draw has run since the loop condition.
        const TMovieSurface* surface = movie.IsOpen() ? movie.GetState()->m_pSurface : nullptr;
        shown = surface && surface->target;
        if (shown)
            image = ReadRenderTarget(*m_renderer->GetSubSystem(), w, h);
        m_renderer->EndDraw();
    }
    movie.Close();
    ASSERT_TRUE(shown) << "no picture within 10 s";
    int wrong = 0, worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // One chroma sample serves a block of 2 by 2 pixels without interpolation, hence x / 2
            // and y / 2. Subtracting 0.5 centres it on zero.
            const double yy = lumaAt(x, y) / 255.0, u = uAt(x / 2, y / 2) / 255.0 - 0.5,
                         v = vAt(x / 2, y / 2) / 255.0 - 0.5;
            // Pixel (0, 0) has Y 16, U 28 and V 28: red and blue come out negative and green about
            // 0.443, so (0, 113, 0) is expected after clamping.
            const double rgb[3] = {(yy + 1.403 * v - 0.06641) * 1.071134,
                                   (yy - 0.344 * u - 0.714 * v - 0.05859) * 1.062236,
                                   (yy + 1.770 * u - 0.06641) * 1.071134};
            const uint8_t* got = &image.pixels[(size_t(y) * w + size_t(x)) * 3];
            int off = 0;
            for (int c = 0; c < 3; ++c) {
                const int expected = int(std::lround(std::clamp(rgb[c], 0.0, 1.0) * 255.0));
                off = std::max(off, std::abs(int(got[c]) - expected));
            }
            // A pixel counts once, by its worst channel, however many channels are off.
            wrong += off > 2 ? 1 : 0;
            worst = std::max(worst, off);
        }
    EXPECT_EQ(wrong, 0) << "pixels off by more than 2 of " << w * h << ", the worst by " << worst;
}
