/*
 * Sets up the renderer and draws sprites, then checks view and render sizes, frame clearing,
 * matrices, batches, flat borders, texture formats, the choice of back end and the number of
 * preloader threads. Most tests run on a recording back end and read the calls, uniforms and
 * uploads it kept. The fixture stops after Init, so a test that draws opens its own frame with
 * BeginDraw, closes it with EndDraw and frees its sprites while the renderer still lives. Changed
 * matrices are judged by where they send a point, compared with the plain projection of the point
 * expected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "baselib/sysinfo.h"
#include "graphicslib/graphicsFactory.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/picture.h"
#include "graphicslib/shaderTextureSlot.h"
#include "graphicslib/subsystemDX9.h"
#include "graphicslib/subsystemGL.h"
#include "support/framedpicture.h"
#include "support/logcapture.h"
#include "support/pngimage.h"
#include "support/recordingbackend.h"
#include "support/tempdir.h"

namespace {

/// A renderer over a recording back end, initialised for a 1024 x 768 game in a window of that size.
struct RecordedRenderer : ::testing::Test
{
    void SetUp() override
    {
        // Handed to the renderer; the fixture keeps the plain pointer for reading the records and
        // does not delete it.
        backEnd = new TRecordingBackEnd;
        renderer = std::make_unique<TGraphicsOGL>(backEnd, settings);
        wxSize render(1024, 768);
        wxRect view;
        ASSERT_TRUE(renderer->Init(wxSize(1024, 768), render, view));
    }

    /// A w x h opaque picture as a render sprite in one piece.
    TRenderSprite* Picture(int w, int h)
    {
        // The casts come before the multiplication, so a large picture cannot overflow int.
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 255);
        TRenderSprite* sprite = nullptr;
        // EXPECT and not ASSERT, because gtest's fatal checks need a function that returns void.
        // The caller gives the sprite back with FreeTexture.
        EXPECT_TRUE(renderer->CreateTexture(sprite, pixels.data(), w, h, 4, w * 4, true));
        return sprite;
    }

    /// The whole of a 50 x 50 picture into (100, 0, 50, 50).
    static TSpriteDraw Draw50()
    {
        TSpriteDraw draw;
        draw.source = wxRect(0, 0, 50, 50);
        draw.destination = {100, 0, 50, 50};
        draw.colour = 0xFFFFFF;
        return draw;
    }

    /// The last quad uploaded (16 floats: x, y, u, v per corner).
    std::vector<float> LastQuad() const
    {
        // Searches from the end and skips uploads of other sizes, such as the eight floats of a
        // filled rectangle. A batch of two sprites is 32 floats and is not found. Callers check
        // the size, as the result may be empty.
        for (auto it = backEnd->uploads.rbegin(); it != backEnd->uploads.rend(); ++it)
            if (it->size() == 16)
                return *it;
        return {};
    }

    // Used when SetUp builds the renderer, which happens before a test body runs. Tests that need
    // other settings build a renderer of their own.
    TGraphicsOGLSettings settings;
    TRecordingBackEnd* backEnd = nullptr;
    std::unique_ptr<TGraphicsOGL> renderer;
};

/// M applied to the point (x, y, 0, 1): clip x and y.
std::pair<float, float> Apply(const std::vector<float>& m, float x, float y)
{
    // The matrix is stored by columns, with the shift at 12 and 13. z = 0 drops the third column,
    // and without a division by w this holds for flat projections.
    return {m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]};
}

} // namespace

TEST(RendererLetterbox, ViewsOfA1024x768Game)
{
    struct Case {
        wxSize window;
        bool widescreen;
        wxSize render;
        wxRect view;
    };
    // Without widescreen the game is scaled by the smaller ratio and centred: 1920 / 1024 = 1.875
    // and 1080 / 768 = 1.40625, so 1440 x 1080 with (1920 - 1440) / 2 = 240 on the left. With
    // widescreen the render size grows to the window's shape and the view fills the window: 768 x
    // 1920 / 1080 = 1365.3, cut to 1365, and 1024 x 1024 / 1280 = 819.2, cut to 819.
    const Case cases[] = {
        {{1920, 1080}, false, {1024, 768}, {240, 0, 1440, 1080}},
        {{1920, 1080}, true, {1365, 768}, {0, 0, 1920, 1080}},
        {{1280, 1024}, false, {1024, 768}, {0, 32, 1280, 960}},
        {{1280, 1024}, true, {1024, 819}, {0, 0, 1280, 1024}},
        {{1024, 1024}, false, {1024, 768}, {0, 128, 1024, 768}},
        {{2048, 1536}, false, {1024, 768}, {0, 0, 2048, 1536}},
    };
    for (const Case& c : cases) {
        TGraphicsOGLSettings settings;
        settings.textureForWidescreen = c.widescreen;
        TGraphicsOGL renderer(new TRecordingBackEnd, settings);
        // Goes in as the game's resolution and comes back as the size to render at; view is
        // written by Init alone.
        wxSize render(1024, 768);
        wxRect view;
        ASSERT_TRUE(renderer.Init(c.window, render, view));
        EXPECT_EQ(render, c.render) << c.window.x << "x" << c.window.y << " " << c.widescreen;
        EXPECT_EQ(view, c.view) << c.window.x << "x" << c.window.y << " " << c.widescreen;
        EXPECT_EQ(renderer.GetViewRect(), c.view);
        EXPECT_EQ(renderer.GetRenderWidth(), c.render.x);
    }
}

TEST(RendererLetterbox, AWidenedResolutionAtTheIntEndStopsThere)
{
    // A game file may give any resolution: widened to the window's shape, the long side would
    // pass the int range's end.
    struct Case {
        wxSize window;
        wxSize game;
        wxSize render;
    };
    // 2147483647 x 1920 / 1080 is about 3.8 thousand million, past the int range, so the widened
    // side stops at INT_MAX. The second case does the same for the height.
    const Case cases[] = {
        {{1920, 1080}, {1, INT_MAX}, {INT_MAX, INT_MAX}},
        {{1080, 1920}, {INT_MAX, 1}, {INT_MAX, INT_MAX}},
    };
    for (const Case& c : cases) {
        TGraphicsOGLSettings settings;
        settings.textureForWidescreen = true;
        TGraphicsOGL renderer(new TRecordingBackEnd, settings);
        wxSize render = c.game;
        wxRect view;
        TLogCapture log;
        // The return value is not checked; what counts are the two sizes that Init writes back.
        renderer.Init(c.window, render, view);
        EXPECT_EQ(render, c.render) << c.window.x << "x" << c.window.y;
        EXPECT_EQ(view, wxRect(0, 0, c.window.x, c.window.y)) << c.window.x << "x" << c.window.y;
    }
}

TEST(RendererLetterbox, RenderSizeAboveTheTextureLimitMakesNoTarget)
{
    auto* backEnd = new TRecordingBackEnd;
    // Must be set before Init, which compares the render size with this limit.
    backEnd->maxTextureSize = 512;
    TGraphicsOGL renderer(backEnd, {});
    wxSize render(1024, 768);
    wxRect view;
    TLogCapture log;
    // Init still succeeds: the renderer goes on without a render target and logs why.
    ASSERT_TRUE(renderer.Init(wxSize(1024, 768), render, view));
    EXPECT_TRUE(log.Contains("Maximum texture size (512x512) is too low for widescreen support."));
    // rfind with position 0 matches at the start of the string alone, so npos means that the call
    // is not a target creation.
    for (const auto& call : backEnd->calls)
        EXPECT_EQ(call.rfind("target ", 0), std::string::npos) << call;
}

TEST(RendererLetterbox, TargetsTakeTheRenderSizeWithoutRoundingToPowersOfTwo)
{
    // Most of these are not powers of two: rounding up would turn 1365 x 768 into 2048 x 1024 and
    // waste texture memory.
    const wxSize sizes[] = {{1365, 768}, {3, 5}, {1024, 1024}, {1, 4097}};
    for (const wxSize& size : sizes)
        EXPECT_EQ(TGraphicsOGL::ComputeTargetSize(size), size) << size.x << "x" << size.y;

    auto* backEnd = new TRecordingBackEnd;
    TGraphicsOGLSettings settings;
    settings.textureForWidescreen = true;
    TGraphicsOGL renderer(backEnd, settings);
    wxSize render(1024, 768);
    wxRect view;
    ASSERT_TRUE(renderer.Init(wxSize(1920, 1080), render, view));
    // Fatal, because the lines below go through the pointer.
    ASSERT_NE(renderer.GetSceneFramebuffer(), nullptr);
    EXPECT_EQ(renderer.GetSceneFramebuffer()->width, 1365);
    EXPECT_EQ(renderer.GetSceneFramebuffer()->height, 768);
    EXPECT_NE(std::find(backEnd->calls.begin(), backEnd->calls.end(), "target 1365x768"), backEnd->calls.end());
}

TEST(RendererInit, FailingBackEndFailsInit)
{
    auto* backEnd = new TRecordingBackEnd;
    backEnd->initResult = false;
    TGraphicsOGL renderer(backEnd, {});
    wxSize render(640, 480);
    wxRect view;
    EXPECT_FALSE(renderer.Init(wxSize(640, 480), render, view));
    // The global accessor gives this back end even after Init failed.
    EXPECT_EQ(GetGraphicsSubSystem(), backEnd);
}

TEST_F(RecordedRenderer, ClearWithoutColourIsTransparentBlack)
{
    renderer->SetClearColor(0x00FF8000); // blue 255, green 128
    // The first argument chooses between the set colour and transparent black for the clear.
    renderer->BeginDraw(true, 0);
    renderer->EndDraw();
    renderer->BeginDraw(false, 0);
    renderer->EndDraw();
    // Guards the subtraction below, which would wrap round with fewer than two entries. Counting
    // from the end skips clears made before these two frames.
    ASSERT_GE(backEnd->clearColours.size(), 2u);
    const auto& withColour = backEnd->clearColours[backEnd->clearColours.size() - 2];
    // Red comes from the low byte and is 0 here. Alpha is 0 for the set colour as well.
    EXPECT_EQ(withColour, (std::vector<float>{0.0f, 128.0f / 255.0f, 1.0f, 0.0f}));
    EXPECT_EQ(backEnd->clearColours.back(), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(RecordedRenderer, EndDrawWithoutBeginAssertsAndStillPresents)
{
    TLogCapture log;
    renderer->EndDraw();
    // The failed check is logged and does not stop the program, and the frame is presented all the
    // same.
    EXPECT_TRUE(log.Contains("m_drawValid"));
    EXPECT_EQ(backEnd->calls.back(), "present");
}

TEST_F(RecordedRenderer, MirroredDrawSwapsTheEdges)
{
    TRenderSprite* sprite = Picture(50, 50);
    renderer->BeginDraw(true, 0);
    TSpriteDraw draw = Draw50();
    draw.mirrored = true;
    renderer->DrawSprite(sprite, draw);
    const std::vector<float> quad = LastQuad();
    ASSERT_EQ(quad.size(), 16u);
    // Corners are four floats apart, so 0 and 4 are the x of corners 0 and 1, and 1 and 9 the y of
    // corners 0 and 2. Mirroring puts corner 0 at the right edge, 100 + 50, and corner 1 at the
    // left, while y stays.
    EXPECT_EQ(quad[0], 150.0f);
    EXPECT_EQ(quad[4], 100.0f);
    EXPECT_EQ(quad[1], 0.0f);
    EXPECT_EQ(quad[9], 50.0f);
    // The texture coordinates are not mirrored: the quad is.
    EXPECT_LT(quad[2], quad[6]);
    renderer->EndDraw();
    renderer->FreeTexture(sprite);
}

TEST_F(RecordedRenderer, PlainDrawLeavesTheMatrixAlone)
{
    TRenderSprite* sprite = Picture(50, 50);
    renderer->BeginDraw(true, 0);
    // Cleared after BeginDraw, so a projection set at the start of the frame is not counted
    // against the sprite.
    backEnd->uniforms.clear();
    renderer->DrawSprite(sprite, Draw50());
    EXPECT_TRUE(backEnd->Uniforms("mvp_mat").empty());
    EXPECT_EQ(std::count(backEnd->calls.begin(), backEnd->calls.end(), "triangles 6"), 1);
    renderer->EndDraw();
    renderer->FreeTexture(sprite);
}

TEST_F(RecordedRenderer, ScriptTransformNeedsTheWorldLayerThePictureAndTheMatrixSwitch)
{
    TRenderSprite* sprite = Picture(50, 50);
    renderer->BeginDraw(true, 0);
    renderer->SetWorldLayer(true);
    // Nine numbers, a 3 x 3 matrix with the shift in the seventh and eighth.
    renderer->SetScriptTransform({1, 0, 0, 0, 1, 0, 10, 20, 1}); // moves by (10, 20)
    struct Case {
        bool transformable;
        bool applyMatrix1;
        bool transformed;
    };
    // The first case meets all conditions; the other two drop one each. The world layer stays on
    // throughout.
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        backEnd->uniforms.clear();
        renderer->SetApplyMatrix1(c.applyMatrix1);
        TSpriteDraw draw = Draw50();
        draw.transformable = c.transformable;
        renderer->DrawSprite(sprite, draw);
        const auto sets = backEnd->Uniforms("mvp_mat");
        // Two sets mean the changed matrix for this sprite and then the projection again;
        // otherwise the matrix is not touched.
        ASSERT_EQ(sets.size(), c.transformed ? 2u : 0u) << c.transformable << c.applyMatrix1;
        if (!c.transformed)
            continue;
        const std::vector<float> p(renderer->GetProjection().m, renderer->GetProjection().m + 16);
        // The corner (100, 0) under the changed matrix must land where the plain projection puts
        // (110, 20).
        const auto [mx, my] = Apply(sets[0].values, 100, 0);
        const auto [ex, ey] = Apply(p, 110, 20);
        EXPECT_NEAR(mx, ex, 1e-5);
        EXPECT_NEAR(my, ey, 1e-5);
    }
    EXPECT_FALSE(renderer->GetApplyMatrix1());
    renderer->SetApplyMatrix1(true);
    renderer->SetWorldLayer(false);
    renderer->EndDraw();
    renderer->FreeTexture(sprite);
}

TEST_F(RecordedRenderer, ScriptTransformTakenIntoTheProjectionOnlyOnTheWorldLayerUntilTheNextOffset)
{
    renderer->BeginDraw(true, 0);
    renderer->SetViewOffset(-5, 0);
    // A copy, as the projection changes in the steps below and is compared with this state.
    const std::vector<float> moved(renderer->GetProjection().m, renderer->GetProjection().m + 16);
    renderer->SetScriptTransform({1, 0, 0, 0, 1, 0, 10, 20, 1}); // moves by (10, 20)
    renderer->ApplyScriptTransform();
    EXPECT_EQ(std::vector<float>(renderer->GetProjection().m, renderer->GetProjection().m + 16), moved)
        << "not on the world layer";
    renderer->SetWorldLayer(true);
    // On the world layer the transform becomes part of the projection itself, so it also moves
    // what is drawn later, unlike the per-sprite matrix of the test above.
    renderer->ApplyScriptTransform();
    const std::vector<float> taken(renderer->GetProjection().m, renderer->GetProjection().m + 16);
    const auto [px, py] = Apply(taken, 100, 0);
    const auto [ex, ey] = Apply(moved, 110, 20);
    EXPECT_NEAR(px, ex, 1e-5);
    EXPECT_NEAR(py, ey, 1e-5);
    // Even the same offset builds the projection anew and drops the transform.
    // ApplyScriptTransform therefore has to follow SetViewOffset whenever the transform should
    // hold.
    renderer->SetViewOffset(-5, 0);
    EXPECT_EQ(std::vector<float>(renderer->GetProjection().m, renderer->GetProjection().m + 16), moved);
    // The world layer is still on, so the missing ninth number is the one reason that nothing
    // changes.
    renderer->SetScriptTransform({1, 0, 0, 0, 1, 0, 10, 20}); // eight numbers: none
    renderer->ApplyScriptTransform();
    EXPECT_EQ(std::vector<float>(renderer->GetProjection().m, renderer->GetProjection().m + 16), moved);
    renderer->SetWorldLayer(false);
    renderer->SetScriptTransform({});
    renderer->EndDraw();
}

TEST_F(RecordedRenderer, PivotWithMinusOneTurnsAboutTheCentreX)
{
    TRenderSprite* sprite = Picture(50, 50);
    renderer->BeginDraw(true, 0);
    backEnd->uniforms.clear();
    TSpriteDraw draw = Draw50();
    draw.rotation = float(M_PI / 2);
    // -1 in x stands for the middle of the destination, 100 + 50 / 2 = 125; y counts from its top
    // edge, 0 + 40.
    draw.rotationCentre = wxPoint(-1, 40);
    renderer->DrawSprite(sprite, draw);
    const auto sets = backEnd->Uniforms("mvp_mat");
    ASSERT_EQ(sets.size(), 2u); // the turned matrix, then the projection again
    const std::vector<float>& m = sets[0].values;
    const std::vector<float> p(renderer->GetProjection().m, renderer->GetProjection().m + 16);
    // Putting the projection back keeps the rotation from reaching the next sprite.
    EXPECT_EQ(sets[1].values, p);
    // The pivot (125, 40) stays; a point 10 to its right lands 10 below it.
    const auto [px, py] = Apply(m, 125, 40);
    const auto [ex, ey] = Apply(p, 125, 40);
    // A small tolerance is needed, since the cosine of a float quarter turn is not exactly 0.
    EXPECT_NEAR(px, ex, 1e-5);
    EXPECT_NEAR(py, ey, 1e-5);
    const auto [qx, qy] = Apply(m, 135, 40);
    const auto [fx, fy] = Apply(p, 125, 50);
    EXPECT_NEAR(qx, fx, 1e-5);
    EXPECT_NEAR(qy, fy, 1e-5);
    renderer->EndDraw();
    renderer->FreeTexture(sprite);
}

TEST_F(RecordedRenderer, InABatchOnlyTheFirstTintCounts)
{
    TRenderSprite* sprite = Picture(20, 20);
    renderer->BeginDraw(true, 0);
    backEnd->uniforms.clear();
    backEnd->calls.clear();
    // Sprites are collected and go out as one draw call at EndBatch. One call has one colour
    // uniform, so sprites with different tints do not belong in the same batch.
    renderer->BeginBatch();
    TSpriteDraw draw;
    draw.source = wxRect(0, 0, 20, 20);
    draw.destination = {0, 0, 20, 20};
    draw.colour = 0x0000FF; // red
    draw.alpha = 0.5f;
    renderer->DrawSprite(sprite, draw);
    draw.colour = 0x00FF00;
    draw.alpha = 1.0f;
    draw.destination = {30, 0, 20, 20};
    renderer->DrawSprite(sprite, draw);
    renderer->EndBatch();
    const auto colours = backEnd->Uniforms("color");
    // Red at 0.5 is sent multiplied by its alpha; the green of the second sprite never reaches the
    // back end.
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours[0].values, (std::vector<float>{0.5f, 0.0f, 0.0f, 0.5f}));
    // Two quads of six indices in a single call.
    EXPECT_EQ(std::count(backEnd->calls.begin(), backEnd->calls.end(), "triangles 12"), 1);
    EXPECT_EQ(std::count(backEnd->calls.begin(), backEnd->calls.end(), "triangles 6"), 0);
    ASSERT_FALSE(backEnd->uploads.empty());
    ASSERT_EQ(backEnd->uploads.back().size(), 32u);
    // A quad is 16 floats, so index 16 is the x of the second sprite's first corner.
    EXPECT_EQ(backEnd->uploads.back()[16], 30.0f);
    renderer->EndDraw();
    renderer->FreeTexture(sprite);
}

TEST_F(RecordedRenderer, FlatBordersAreFilledOnlyWhereTheSourceShowsThem)
{
    // A 30 x 30 frame: two rows and two columns of opaque red round a blue inside, so the
    // pieces start at (2, 2) and the top and left bands are drawn as rectangles of red.
    std::vector<uint8_t> pixels = FramedPicturePixels(30, 2);
    TRenderSprite* sprite = nullptr;
    ASSERT_TRUE(renderer->CreateTexture(sprite, pixels.data(), 30, 30, 4, 30 * 4, false));
    ASSERT_EQ(sprite->m_nUniformColumns, 2);
    ASSERT_EQ(sprite->m_nUniformRows, 2);
    struct Rect {
        float x, y, w, h;
        bool operator==(const Rect&) const = default;
    };
    struct Case {
        const char* what;
        wxRect source;
        TFloatRect destination;
        bool mirrored;
        std::vector<Rect> fills;
    };
    // At twice the size the left band is 4 wide over the full height, and the top band starts
    // beside it at 104, so the shared corner is filled once. Mirrored, the left band sits at 130 -
    // 2 = 128 and the top band ends there. In the last case the source starts at column 1, which
    // leaves one column of the left band and 9 x 2 of the top band.
    const Case cases[] = {
        {"whole picture, twice the size",
         {0, 0, 30, 30},
         {100, 50, 60, 60},
         false,
         {{100, 50, 4, 60}, {104, 50, 56, 4}}},
        {"whole picture mirrored: the left band is on the right",
         {0, 0, 30, 30},
         {100, 0, 30, 30},
         true,
         {{128, 0, 2, 30}, {100, 0, 28, 2}}},
        {"the top rows alone, which no piece holds",
         {0, 0, 30, 2},
         {0, 0, 30, 2},
         false,
         {{0, 0, 2, 2}, {2, 0, 28, 2}}},
        {"a left-side part below the top band", {0, 4, 4, 22}, {10, 20, 4, 44}, false, {{10, 20, 2, 44}}},
        {"a bottom-right corner far from both bands", {26, 26, 4, 4}, {200, 200, 4, 4}, false, {}},
        {"a top part narrower than the left band reaches",
         {1, 0, 10, 10},
         {0, 0, 10, 10},
         false,
         {{0, 0, 1, 10}, {1, 0, 9, 2}}},
    };
    renderer->BeginDraw(true, 0);
    for (const Case& c : cases) {
        // Emptied per case, or the fills of the case before would be counted again.
        backEnd->uploads.clear();
        TSpriteDraw draw;
        draw.source = c.source;
        draw.destination = c.destination;
        draw.mirrored = c.mirrored;
        draw.colour = 0xFFFFFF;
        renderer->DrawSprite(sprite, draw);
        std::vector<Rect> fills;
        // The size tells the uploads apart: eight floats are a filled rectangle, sixteen a
        // textured piece. Minimum and absolute value give the same rectangle even if its corners
        // come in mirrored order.
        for (const std::vector<float>& u : backEnd->uploads)
            if (u.size() == 8) // the colour program's corners: (x, y), (x + w, y), (x + w, y + h), (x, y + h)
                fills.push_back({std::min(u[0], u[2]), std::min(u[1], u[5]), std::fabs(u[2] - u[0]),
                                 std::fabs(u[5] - u[1])});
        // Not fatal, so the loop still prints the fills that were found; the index test below then
        // guards the shorter list. Fills are compared in drawing order, left band before top band.
        EXPECT_EQ(fills.size(), c.fills.size()) << c.what;
        for (size_t i = 0; i < fills.size(); ++i) {
            if (i < c.fills.size())
                EXPECT_EQ(fills[i], c.fills[i])
                    << c.what << ": fill " << i << " is (" << fills[i].x << ", " << fills[i].y << ", "
                    << fills[i].w << ", " << fills[i].h << ")";
            // Every fill lies inside the destination: nothing of the band spills beside the picture.
            EXPECT_GE(fills[i].x, c.destination.x) << c.what;
            EXPECT_LE(fills[i].x + fills[i].w, c.destination.x + c.destination.width) << c.what;
            EXPECT_GE(fills[i].y, c.destination.y) << c.what;
            EXPECT_LE(fills[i].y + fills[i].h, c.destination.y + c.destination.height) << c.what;
        }
    }
    renderer->EndDraw();
    renderer->FreeTexture(sprite);
}

TEST_F(RecordedRenderer, TwoBytesPerTexelIsRefused)
{
    TLogCapture log(eLogError);
    TTexturePage page(64, 0, 0);
    // The refusal leaves the page without a texture, so there is nothing to free afterwards.
    EXPECT_FALSE(renderer->CreateRenderTexture(16, 16, 2, page));
    EXPECT_EQ(page.lpTexture, nullptr);
    EXPECT_TRUE(log.Contains("Unsupported texture format. Bytes per texel: 2"));
}

TEST_F(RecordedRenderer, ThreeBytePicturesBecomeRgbaUploads)
{
    std::vector<uint8_t> rgb(8 * 8 * 3, 200);
    TRenderSprite* sprite = nullptr;
    // The row length is 8 x 3 = 24 bytes, without padding. It has to match the three bytes per
    // pixel, as the rows are found by it.
    ASSERT_TRUE(renderer->CreateTexture(sprite, rgb.data(), 8, 8, 3, 8 * 3, true));
    // The whole picture goes up in one piece.
    EXPECT_EQ(std::count(backEnd->calls.begin(), backEnd->calls.end(), "update 0,0 8x8"), 1);
    EXPECT_NE(renderer->GetDeviceTexture(sprite), nullptr);
    renderer->FreeTexture(sprite);
}

TEST(RendererMath, ModulateAndOrtho)
{
    EXPECT_EQ(TGraphicsOGL::ModulateColor(0xFFFFFFFF, 0x80402010), 0x80402010u);
    EXPECT_EQ(TGraphicsOGL::ModulateColor(0x00808080, 0xFFFFFFFF), 0x00808080u);
    // Channels are multiplied and divided by 255, then cut: 127 x 127 / 255 = 63.25 gives 0x3F.
    // Dividing by 256 would spoil the first case, where 0xFF has to leave 0x80 unchanged.
    EXPECT_EQ(TGraphicsOGL::ModulateColor(0x7F, 0x7F), 0x3Fu);
    // The arguments are left, right, bottom, top. Bottom is 100 and top 0, so y grows downwards
    // and (0, 0) is the upper left corner at (-1, 1).
    const TMatrix4 ortho = TGraphicsOGL::MakeOrtho(0, 200, 100, 0);
    const std::vector<float> m(ortho.m, ortho.m + 16);
    const auto [x0, y0] = Apply(m, 0, 0);
    EXPECT_FLOAT_EQ(x0, -1.0f);
    EXPECT_FLOAT_EQ(y0, 1.0f);
    const auto [x1, y1] = Apply(m, 200, 100);
    EXPECT_FLOAT_EQ(x1, 1.0f);
    EXPECT_FLOAT_EQ(y1, -1.0f);
}

TEST(BackEndChoice, LogsAndGivesOpenGLWithoutDirect3D)
{
    struct Case {
        int device;
        std::vector<std::string> lines;
        bool openGL;
    };
    // Direct3D 11 logs its attempt and then the fallback, so it ends up with OpenGL. Direct3D 9
    // gives its own back end here and fails later, in Init.
    const Case cases[] = {
        {eDeviceAutomatic, {"Using GL Subsystem as fallback"}, true},
        {eDeviceOpenGL, {"Using GL Subsystem"}, true},
        {eDeviceDirect3D11, {"Using DX11 Subsystem", "Cant load DX11, falling back to GL"}, true},
        {eDeviceDirect3D9, {"Using DX9 Subsystem"}, false},
    };
    for (const Case& c : cases) {
        TLogCapture log;
        // No renderer takes this back end, so the test owns it and frees it itself.
        std::unique_ptr<TGraphicsSubSystem> backEnd(CreateGraphicsSubSystem(c.device, nullptr));
        ASSERT_NE(backEnd, nullptr);
        // Compares the whole log in order, so an additional message fails the test as well.
        EXPECT_EQ(log.Texts(), c.lines) << c.device;
        EXPECT_EQ(IsOpenGLSubSystem(backEnd.get()), c.openGL) << c.device;
    }
}

TEST(BackEndChoice, Direct3D9RendererFailsInit)
{
    TLogCapture log;
    // Creating the renderer works even without Direct3D 9; the missing module shows when Init
    // runs, so callers have to check its result.
    TGraphicsOGL renderer(CreateGraphicsSubSystem(eDeviceDirect3D9, nullptr), {});
    wxSize render(640, 480);
    wxRect view;
    EXPECT_FALSE(renderer.Init(wxSize(640, 480), render, view));
    EXPECT_TRUE(log.Contains("No D3D9 module found - aborting!"));
}

TEST(RendererPreloader, AtLeastOneThreadWithTheDefaultBlock)
{
    TGraphicsOGLSettings settings;
    // Zero in both settings falls back to one thread with a block of 16384 KB.
    settings.preloadThreads = 0;
    settings.preloadBufferKB = 0;
    TGraphicsOGL renderer(new TRecordingBackEnd, settings);
    ASSERT_NE(renderer.GetPreloader(), nullptr);
    EXPECT_TRUE(renderer.HasPreloaderThreads());
    ASSERT_EQ(renderer.GetPreloader()->GetThreads().size(), 1u);
    EXPECT_EQ(renderer.GetPreloader()->GetThreads()[0]->GetBlock().m_nSize, int64_t(16384) * 1024);
}

TEST(RendererPreloader, TheThreadCountIsBoundByTheCoresAndTheBlocksMemory)
{
    constexpr int64_t kMiB = int64_t{1} << 20;
    // Three limits meet: the larger of the core count and 4, as many blocks as fit in 256 MiB, and
    // at least one thread. 20000 threads of 16 MiB on 64 cores stop at 256 / 16 = 16, on 2 cores
    // at 4. Blocks of 128 MiB allow 2. A block of 1024 MiB exceeds the budget by itself and still
    // gets its one thread, as do 0 and -5.
    const struct {
        int asked;
        int64_t blockBytes;
        int cores;
        int started;
    } cases[] = {
        {4, 16 * kMiB, 8, 4}, {20000, 16 * kMiB, 8, 8}, {20000, 16 * kMiB, 64, 16}, {20000, 16 * kMiB, 2, 4},
        {3, 16 * kMiB, 1, 3}, {2, 16 * kMiB, 0, 2},     {300, 128 * kMiB, 8, 2},    {3, 1024 * kMiB, 8, 1},
        {0, 16 * kMiB, 8, 1}, {-5, 16 * kMiB, 8, 1},    {INT_MAX, kMiB, 6, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TGraphicsOGL::PreloaderThreadCount(c.asked, c.blockBytes, c.cores), c.started)
            << c.asked << " threads of " << c.blockBytes << " bytes on " << c.cores << " cores";

    // A game asking for more threads than this machine's bound gets the bound, and says so.
    // Blocks of 1 MiB: the budget holds 256 of them.
    const int bound = std::min(std::max(GetProcessorCount(), TGraphicsOGL::kPreloaderThreadsAnyMachine), 256);
    TGraphicsOGLSettings settings;
    settings.preloadBufferKB = 1024;
    // Four above the bound is too many on any machine, so the warning comes whatever the core
    // count.
    settings.preloadThreads = bound + 4;
    // Has to exist before the renderer, whose constructor starts the threads and logs the warning.
    TLogCapture log(eLogWarning);
    TGraphicsOGL renderer(new TRecordingBackEnd, settings);
    ASSERT_NE(renderer.GetPreloader(), nullptr);
    EXPECT_EQ(renderer.GetPreloader()->GetThreads().size(), static_cast<size_t>(bound));
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"The game asks for " + std::to_string(bound + 4) +
                                                    " picture preloader threads; " + std::to_string(bound) +
                                                    " are started"});

    // A new game's count is taken as it is on any machine, without a word.
    TLogCapture quiet(eLogWarning);
    // 3 lies below both the 4 allowed on any machine and the 256 blocks of the budget.
    settings.preloadThreads = 3;
    TGraphicsOGL usual(new TRecordingBackEnd, settings);
    EXPECT_EQ(usual.GetPreloader()->GetThreads().size(), 3u);
    EXPECT_TRUE(quiet.Texts().empty());
}

TEST_F(RecordedRenderer, LightmapBindsALightMapOrDrawsThroughItsProgram)
{
    TRenderSprite* light = Picture(8, 8);
    TRenderSprite* sprite = Picture(50, 50);
    renderer->BeginDraw(true, 0);
    // Drops what creating the two pictures and opening the frame recorded, so the list can be
    // compared as a whole.
    backEnd->calls.clear();
    const TSpriteDraw draw = Draw50();
    // With a light map nothing is drawn: the call selects the program and binds a texture, and no
    // triangles follow.
    renderer->DrawLightmap(sprite, draw.source, draw.destination, 0.5f, true, 0x123456, light, wxPoint(0, 0));
    EXPECT_EQ(backEnd->calls, (std::vector<std::string>{"use lightmap.bin", "bind texture 1"}))
        << "with a light map only its page is bound";

    backEnd->calls.clear();
    backEnd->uniforms.clear();
    // Without a light map the same arguments draw the sprite through the lightmap program.
    renderer->DrawLightmap(sprite, draw.source, draw.destination, 0.5f, true, 0x123456, nullptr, wxPoint(0, 0));
    ASSERT_FALSE(backEnd->calls.empty());
    EXPECT_EQ(backEnd->calls.front(), "use lightmap.bin");
    EXPECT_EQ(std::count(backEnd->calls.begin(), backEnd->calls.end(), "triangles 6"), 1);
    const std::vector<float> quad = LastQuad();
    ASSERT_EQ(quad.size(), 16u);
    EXPECT_EQ(quad[0], 150.0f) << "mirrored as asked";
    // The fixed tint 0xFF0000 (blue) at alpha 0.5, whatever colour was passed.
    const auto colours = backEnd->Uniforms("color");
    // Fatal, as back() on an empty list is undefined.
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.back().values, (std::vector<float>{0.0f, 0.0f, 0.5f, 0.5f}));
    renderer->EndDraw();
    renderer->FreeTexture(sprite);
    renderer->FreeTexture(light);
}
