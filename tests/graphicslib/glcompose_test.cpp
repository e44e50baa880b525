// The composition and the screen capture in a real window (Xvfb with Mesa's software
// renderer): what reaches the window is read back and compared with a stored image.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>

#include "glrendererfixture.h"

namespace
{

constexpr int kComposeSize = 64;

using GLCompose = TGLRendererFixture<kComposeSize>;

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
    return &image.pixels[(size_t(y) * kComposeSize + size_t(x)) * 3];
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

// A scene change that draws both scenes apart (into pass targets 1 and 2) goes back to the scene
// target before the frame is composed, and the composition still blends the two: the flag that a
// pass target was bound stays until the composition has used it.
TEST_F(GLCompose, TheScenesDrawnApartAreBlendedAfterTheSceneTargetIsBoundAgain)
{
    struct Case {
        int kind;
        const char* name;
        // The colour at a point in the left and in the right half (red is the scene drawn first).
        std::array<int, 3> left;
        std::array<int, 3> right;
    };
    // The crossfade at half: the second scene over the first by half, the target's alpha left at
    // 0.5 x 0.5 + 0.5 = 0.75 (its blend takes alpha as colour), which the default pass blends by
    // over the black clear colour: 0.75 x 128.
    const Case cases[] = {{4, "crossfade", {96, 96, 0}, {96, 96, 0}},
                          {5, "shift left", {255, 0, 0}, {0, 255, 0}},
                          {6, "shift right", {0, 255, 0}, {255, 0, 0}}};
    for (const Case& c : cases) {
        m_renderer->SetClearColor(0);
        m_renderer->BeginDraw(true, 0);
        m_renderer->BeginDraw(false, 1);
        m_renderer->FillRect(wxRect(0, 0, kComposeSize, kComposeSize), 0x0000FF, 1.0f);
        m_renderer->BeginDraw(false, 2);
        m_renderer->FillRect(wxRect(0, 0, kComposeSize, kComposeSize), 0x00FF00, 1.0f);
        m_renderer->BeginDraw(false, 0);
        m_renderer->SetTransitionState(c.kind, 0.5f);
        m_renderer->ComposeFrame(false, true);
        const TRGBImage image = Read();
        m_renderer->EndDraw();
        for (const auto& [x, expected] : {std::pair{8, c.left}, std::pair{56, c.right}})
            for (size_t channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(Pixel(image, x, 32)[channel], expected[channel], 3)
                    << c.name << " at (" << x << ", 32), channel " << channel;
    }
    m_renderer->SetTransitionState(0, 0.0f);
}

TEST_F(GLCompose, KeptCaptureSurvivesALaterCaptureAndTextureCaptureIsUpright)
{
    DrawScene(*m_renderer);
    m_renderer->ComposeFrame(false, true);
    m_renderer->CaptureScreen(true);
    TPictureMEM* picture = m_renderer->GetScreenPicture();
    ASSERT_NE(picture->GetData(), nullptr);
    ASSERT_EQ(picture->GetWidth(), kComposeSize);
    EXPECT_TRUE(picture->IsBottomUp());
    // Lowest row first: window row 16 from the top is stored row 47.
    EXPECT_NEAR(picture->GetData()[(size_t(kComposeSize - 1 - 16) * kComposeSize + 16) * 3], 255, 2);
    m_renderer->EndDraw();

    m_renderer->SetClearColor(0x00FFFFFF);
    m_renderer->BeginDraw(true, 0);
    m_renderer->ComposeFrame(false, true);
    m_renderer->CaptureScreen(false);
    EXPECT_NEAR(picture->GetData()[(size_t(kComposeSize - 1 - 16) * kComposeSize + 16) * 3 + 2], 0, 2) << "the kept image";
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

// Once the window is gone (a destroy from outside), no capture reads it: the pictures are black.
TEST_F(GLCompose, CapturesOfAWindowThatIsGoneReadNothingAndGiveBlack)
{
    int asked = 0;
    m_renderer->SetWindowCheck([&asked] {
        ++asked;
        return false;
    });
    DrawScene(*m_renderer);
    m_renderer->ComposeFrame(false, true);
    m_renderer->CaptureScreen(false);
    TPictureMEM copy;
    m_renderer->CaptureScreenToPicture(copy);
    m_renderer->EndDraw();
    EXPECT_EQ(asked, 2);
    TPictureMEM* picture = m_renderer->GetScreenPicture();
    ASSERT_NE(picture->GetData(), nullptr);
    for (const TPictureMEM* captured : {static_cast<const TPictureMEM*>(picture), static_cast<const TPictureMEM*>(&copy)}) {
        ASSERT_NE(captured->GetData(), nullptr);
        const uint8_t* data = captured->GetData();
        EXPECT_TRUE(std::all_of(data, data + captured->GetDataSize(), [](uint8_t byte) { return byte == 0; }))
            << "the red square was read";
    }
    m_renderer->SetWindowCheck({});
}

// Once the window is known to be gone, a frame's composition and a capture start no drawing
// work (on a software renderer each costs a large part of a second); a new window composes again.
TEST_F(GLCompose, NothingIsComposedOrCapturedForAWindowThatIsGone)
{
    DrawScene(*m_renderer);
    TGLCallLog calls;
    SetGLCallLog(&calls);
    SetDrawingWindowGone(true);
    m_renderer->ComposeFrame(false, true);
    m_renderer->CaptureScreen(false);
    SetDrawingWindowGone(false);
    SetGLCallLog(nullptr);
    EXPECT_EQ(calls.CountPrefix("gl"), 0) << (calls.calls.empty() ? "" : calls.calls.front().name);

    SetGLCallLog(&calls);
    m_renderer->ComposeFrame(false, true);
    SetGLCallLog(nullptr);
    EXPECT_GT(calls.CountPrefix("glDraw"), 0) << "composed again for a window that is there";
    m_renderer->EndDraw();
}

// A window size event while a capture is held (a menu's screen picture): the picture keeps its
// pixels in memory of its own; the same size again changes nothing; a minimised window (size 0)
// leaves the view as it was.
TEST_F(GLCompose, AHeldCaptureSurvivesWindowSizeEventsAndTheSameSizeChangesNothing)
{
    struct Case {
        const char* what;
        bool kept;
        wxSize surface;
    };
    const Case cases[] = {
        {"a kept capture, a larger window", true, wxSize(2 * kComposeSize, 2 * kComposeSize)},
        {"a menu's capture, a larger window", false, wxSize(2 * kComposeSize, 2 * kComposeSize)},
        {"a kept capture, the same size again", true, wxSize(kComposeSize, kComposeSize)},
        {"a menu's capture, the same size again", false, wxSize(kComposeSize, kComposeSize)},
        {"a kept capture, a minimised window", true, wxSize(0, 0)},
    };
    const wxRect firstView(0, 0, kComposeSize, kComposeSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wxSize render(kComposeSize, kComposeSize);
        wxRect view;
        m_renderer->SetSurfaceSize(wxSize(kComposeSize, kComposeSize), render, view);
        DrawScene(*m_renderer);
        m_renderer->ComposeFrame(false, true);
        m_renderer->CaptureScreen(c.kept);
        m_renderer->EndDraw();
        TPictureMEM* picture = m_renderer->GetScreenPicture();
        ASSERT_NE(picture->GetData(), nullptr);
        const size_t bytes = size_t(picture->GetDataSize());
        const std::vector<uint8_t> before(picture->GetData(), picture->GetData() + bytes);
        const uint8_t* block = m_renderer->GetCaptureBlock(0).data();

        view = wxRect(-1, -1, -1, -1);
        render = wxSize(kComposeSize, kComposeSize);
        m_renderer->SetSurfaceSize(c.surface, render, view);
        const bool sameSize = c.surface == wxSize(kComposeSize, kComposeSize);
        const bool minimised = c.surface.x == 0;
        EXPECT_EQ(view, sameSize || minimised ? firstView : wxRect(0, 0, c.surface.x, c.surface.y));
        ASSERT_NE(picture->GetData(), nullptr) << "the picture outlives the size change";
        EXPECT_EQ(picture->GetWidth(), kComposeSize);
        EXPECT_EQ(picture->GetHeight(), kComposeSize);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), picture->GetData()));
        if (sameSize || minimised)
            EXPECT_EQ(m_renderer->GetCaptureBlock(0).data(), block) << "nothing was made again";
        else
            EXPECT_EQ(m_renderer->GetCaptureBlock(0).size(), size_t(c.surface.x) * size_t(c.surface.y) * 3);
        m_renderer->ReleaseScreenCapture(true);
        EXPECT_EQ(picture->GetData(), nullptr);
    }
}

namespace
{

/// A game that unlocks its aspect ratio: the render size, and with it the targets', follows the
/// window's shape.
class GLComposeWide : public TGLRendererFixture<kComposeSize>
{
  protected:
    TGraphicsOGLSettings Settings() const override
    {
        TGraphicsOGLSettings settings;
        settings.textureForWidescreen = true;
        return settings;
    }
};

/// The names below 4096 that the context holds as textures and as framebuffers.
struct TLiveNames {
    std::vector<GLuint> textures;
    std::vector<GLuint> framebuffers;
};

TLiveNames LiveNames()
{
    using TIsName = GLboolean(APIENTRY*)(GLuint);
    const auto isTexture = reinterpret_cast<TIsName>(SDL_GL_GetProcAddress("glIsTexture"));
    const auto isFramebuffer = reinterpret_cast<TIsName>(SDL_GL_GetProcAddress("glIsFramebuffer"));
    TLiveNames live;
    if (!isTexture || !isFramebuffer)
        return live;
    for (GLuint name = 1; name < 4096; ++name) {
        if (isTexture(name))
            live.textures.push_back(name);
        if (isFramebuffer(name))
            live.framebuffers.push_back(name);
    }
    return live;
}

} // namespace

// Every change of the window's shape makes the scene and pass targets again at the new render
// size: what a target held before is freed, so the context holds as many textures and framebuffers
// after twenty shape changes as before them.
TEST_F(GLComposeWide, RenderTargetsMadeAgainAtANewSizeFreeWhatTheyHeld)
{
    // Two pass targets in use besides the scene's.
    m_renderer->BeginDraw(true, 2);
    m_renderer->EndDraw();
    const TLiveNames before = LiveNames();
    ASSERT_FALSE(before.textures.empty()) << "no glIsTexture, or no target made";
    ASSERT_GE(before.framebuffers.size(), 3u);
    for (int change = 0; change < 20; ++change) {
        const wxSize surface = change % 2 == 0 ? wxSize(96 + change, 64) : wxSize(64, 96 + change);
        wxSize render(kComposeSize, kComposeSize);
        wxRect view;
        m_renderer->SetSurfaceSize(surface, render, view);
        TFramebuffer* scene = m_renderer->GetSceneFramebuffer();
        ASSERT_NE(scene, nullptr);
        ASSERT_EQ(wxSize(scene->width, scene->height), render) << "made again at the new size";
        ASSERT_NE(render, wxSize(kComposeSize, kComposeSize));
    }
    const TLiveNames after = LiveNames();
    EXPECT_EQ(after.textures.size(), before.textures.size());
    EXPECT_EQ(after.framebuffers.size(), before.framebuffers.size());
    // The targets made again still draw: the scene reaches the window.
    wxSize render(kComposeSize, kComposeSize);
    wxRect view;
    m_renderer->SetSurfaceSize(wxSize(kComposeSize, kComposeSize), render, view);
    DrawScene(*m_renderer);
    m_renderer->ComposeFrame(false, true);
    const TRGBImage image = Read();
    m_renderer->EndDraw();
    EXPECT_NEAR(Pixel(image, 16, 16)[0], 255, 2);
}

namespace
{

/// The movie-frame program's conversion of one pixel's bytes, as a byte per channel.
std::array<int, 3> ConvertYUV(int yb, int ub, int vb)
{
    const double y = yb / 255.0, u = ub / 255.0 - 0.5, v = vb / 255.0 - 0.5;
    const double rgb[3] = {(y + 1.403 * v - 0.06641) * 1.071134, (y - 0.344 * u - 0.714 * v - 0.05859) * 1.062236,
                           (y + 1.770 * u - 0.06641) * 1.071134};
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i)
        out[size_t(i)] = int(std::lround(std::clamp(rgb[i], 0.0, 1.0) * 255.0));
    return out;
}

} // namespace

TEST_F(GLCompose, MovieFramesAsYUVAndAsRGBReachTheSceneUpright)
{
    constexpr int w = kComposeSize, h = kComposeSize;
    // Gradients that differ along both axes, so a mirrored frame shows.
    std::vector<uint8_t> planes(size_t(w) * h * 3 / 2);
    auto lumaAt = [](int x, int y) { return 30 + x * 2 + y; };
    auto uAt = [](int cx, int cy) { return 90 + cx * 3 + (cy & 1); };
    auto vAt = [](int cx, int cy) { return 200 - cy * 3 + (cx & 1); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            planes[size_t(y) * w + size_t(x)] = uint8_t(lumaAt(x, y));
    const size_t chroma = size_t(w) * h / 4;
    for (int cy = 0; cy < h / 2; ++cy)
        for (int cx = 0; cx < w / 2; ++cx) {
            planes[size_t(w) * h + size_t(cy) * (w / 2) + size_t(cx)] = uint8_t(uAt(cx, cy));
            planes[size_t(w) * h + chroma + size_t(cy) * (w / 2) + size_t(cx)] = uint8_t(vAt(cx, cy));
        }
    TMovieSurface* surface = m_renderer->CreateMovieSurface(w, h, true);
    ASSERT_NE(surface, nullptr);
    m_renderer->SetClearColor(0);
    m_renderer->BeginDraw(true, 0);
    m_renderer->DrawYUVFrame(surface, planes.data());
    m_renderer->DrawMovieFrame(surface, nullptr, -1, -1, -1, -1, 0xFFFFFFFF);
    TRGBImage image = Read();
    m_renderer->EndDraw();
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto expected = ConvertYUV(lumaAt(x, y), uAt(x / 2, y / 2), vAt(x / 2, y / 2));
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(Pixel(image, x, y)[c]) - expected[size_t(c)]));
        }
    EXPECT_LE(worst, 2);
    m_renderer->DestroyMovieSurface(surface);

    // Packed RGB rows drawn as they are.
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(size_t(y) * w + size_t(x)) * 3];
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 4);
            p[2] = uint8_t(255 - x * 2);
        }
    surface = m_renderer->CreateMovieSurface(w, h, true);
    m_renderer->BeginDraw(true, 0);
    m_renderer->DrawMovieFrame(surface, rgb.data(), -1, -1, -1, -1, 0xFFFFFFFF);
    image = Read();
    m_renderer->EndDraw();
    EXPECT_LE(MaxChannelDifference(image, TRGBImage{w, h, rgb}), 2);
    m_renderer->DestroyMovieSurface(surface);
}

// Planes whose rows are not a whole number of four-byte texels (a width of 18, the 854 of 480p
// movies): each row of each plane must start a texel row of its own, or every row after the
// first reads the bytes of its neighbours.
TEST_F(GLCompose, YUVFramesOfEveryWidthConvertToTheirOwnColours)
{
    struct Case {
        int width, height;
    };
    const Case cases[] = {{16, 8}, {18, 6}, {20, 8}, {30, 10}, {642, 12}, {854, 480}};
    // Patterns that change along both axes and from one pixel to the next.
    auto lumaAt = [](int x, int y) { return 16 + (x * 7 + y * 13) % 220; };
    auto uAt = [](int cx, int cy) { return 28 + (cx * 11 + cy * 5) % 200; };
    auto vAt = [](int cx, int cy) { return 28 + (cx * 3 + cy * 17) % 200; };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const int w = c.width, h = c.height, cw = w / 2, ch = h / 2;
        const size_t luma = size_t(w) * size_t(h), chroma = size_t(cw) * size_t(ch);
        std::vector<uint8_t> planes(luma + 2 * chroma);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                planes[size_t(y) * size_t(w) + size_t(x)] = uint8_t(lumaAt(x, y));
        for (int cy = 0; cy < ch; ++cy)
            for (int cx = 0; cx < cw; ++cx) {
                planes[luma + size_t(cy) * size_t(cw) + size_t(cx)] = uint8_t(uAt(cx, cy));
                planes[luma + chroma + size_t(cy) * size_t(cw) + size_t(cx)] = uint8_t(vAt(cx, cy));
            }
        TMovieSurface* surface = m_renderer->CreateMovieSurface(w, h, true);
        ASSERT_NE(surface, nullptr);
        m_renderer->BeginDraw(true, 0);
        m_renderer->DrawYUVFrame(surface, planes.data());
        // The converted frame, read from the surface's own target: the first row read is the
        // frame's first row (the conversion stores it at the bottom, where the movie quad's
        // top samples).
        surface->target->BindAsTarget();
        GL().glFinish();
        std::vector<uint8_t> rgb(luma * 3);
        m_renderer->GetSubSystem()->ReadPixels(0, 0, w, h, rgb.data());
        m_renderer->EndDraw();
        int wrong = 0, worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto expected = ConvertYUV(lumaAt(x, y), uAt(x / 2, y / 2), vAt(x / 2, y / 2));
                const uint8_t* got = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
                int off = 0;
                for (int k = 0; k < 3; ++k)
                    off = std::max(off, std::abs(int(got[k]) - expected[size_t(k)]));
                wrong += off > 2 ? 1 : 0;
                worst = std::max(worst, off);
            }
        EXPECT_EQ(wrong, 0) << "pixels off by more than 2 of " << w * h << ", the worst by " << worst;
        m_renderer->DestroyMovieSurface(surface);
    }
}
