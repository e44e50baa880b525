// The second half of the 3D models: the outfit update's derived state, the screen rectangle,
// drawing on a real OpenGL device (Xvfb, Mesa) read back from the model's output target and
// compared with stored images, and the model cache with its animation handles.

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include <assimp/scene.h>

#include "graphicslib/glBinding.h"
#include "graphicslib/glFunctions.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "graphicslib/subsystemGL.h"
#include "qjcommon/models/model.h"
#include "qjcommon/models/modelCache.h"
#include "qjcommon/models/modelCamera.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/glwindow.h"
#include "support/logcapture.h"
#include "support/pngimage.h"

namespace {

/// The camera angle that looks down onto the model's ground plane.
constexpr int kShadowCameraAngle = 45;

std::string DrawTestModel(const char* name)
{
    return std::string(QJ_TEST_MODELS) + "/" + name;
}

} // namespace

// ---------------------------------------------------------------------------
// Derived values without a device

TEST(ModelUpdateValues, OutlineWidthGivesPassesAndThreshold)
{
    struct TCase {
        int width;
        int passes;
        float threshold;
    };
    const TCase cases[] = {{0, 5, 1.807f},  {1, 5, 1.807f}, {-4, 5, 1.807f}, {10, 5, 0.07f},
                           {11, 5, 0.07f},  {12, 6, 0.07f}, {13, 6, 0.07f},  {100, 50, 0.07f},
                           {1000, 50, 0.07f}};
    for (const TCase& c : cases) {
        int passes = 0;
        float threshold = 0.0f;
        ModelOutlineFromWidth(c.width, passes, threshold);
        EXPECT_EQ(passes, c.passes) << c.width;
        EXPECT_NEAR(threshold, c.threshold, 1e-5f) << c.width;
    }
}

TEST(ModelUpdateValues, OcclusionScaleAndToonRamp)
{
    float strength = -1.0f;
    EXPECT_TRUE(ModelOcclusionFromPercent(40, strength));
    EXPECT_FLOAT_EQ(strength, 200.0f);
    EXPECT_TRUE(ModelOcclusionFromPercent(150, strength));
    EXPECT_FLOAT_EQ(strength, 500.0f);
    EXPECT_FALSE(ModelOcclusionFromPercent(0, strength));
    EXPECT_FALSE(ModelOcclusionFromPercent(-10, strength));
    EXPECT_FLOAT_EQ(ModelScaleFromField(-50), 1.0f);
    EXPECT_FLOAT_EQ(ModelScaleFromField(250), 2.5f);

    const std::vector<float> four = BuildToonRamp(4);
    ASSERT_EQ(four.size(), 128u);
    for (size_t i = 0; i < four.size(); ++i) {
        const float expected = i < 16 ? 0.0f : i < 32 ? 1.0f / 3.0f : i < 48 ? 2.0f / 3.0f : 1.0f;
        EXPECT_FLOAT_EQ(four[i], expected) << i;
    }
    // One band alone is dark; none or more than 64 leave full light; negative counts too.
    EXPECT_EQ(BuildToonRamp(1)[63], 0.0f);
    EXPECT_EQ(BuildToonRamp(1)[64], 1.0f);
    EXPECT_EQ(BuildToonRamp(0), std::vector<float>(128, 1.0f));
    EXPECT_EQ(BuildToonRamp(65), std::vector<float>(128, 1.0f));
    EXPECT_EQ(BuildToonRamp(-3), std::vector<float>(128, 1.0f));
}

TEST(ModelUpdateValues, AToonCountFromAScriptIsNotWalkedBandByBand)
{
    // Counts past 64 give bands of no width; the largest int must not cost a walk of its size
    // (seconds per change of the field). The watchdog only ends a run that walks it.
    auto ramp = std::async(std::launch::async, [] { return BuildToonRamp(std::numeric_limits<int>::max()); });
    ASSERT_EQ(ramp.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(ramp.get(), std::vector<float>(128, 1.0f));
}

TEST(ModelUpdateValues, ScreenRectCoversTheModelWithAMargin)
{
    const float bounds[4] = {0.25f, 0.875f, 0.75f, 0.25f};
    EXPECT_EQ(ModelScreenRect(wxRect(100, 50, 400, 400), 0.5f, bounds), wxRect(175, 75, 250, 300));
    // Wider than the model target: the picture's x and width; the y axis keeps its own values.
    const float wide[4] = {0.0f, 0.875f, 1.0f, 0.25f};
    EXPECT_EQ(ModelScreenRect(wxRect(10, 50, 1100, 400), 0.5f, wide), wxRect(10, 75, 1100, 300));
    // Out of the picture at the top: the picture's y and height.
    const float high[4] = {0.25f, 1.2f, 0.75f, 0.25f};
    const wxRect r = ModelScreenRect(wxRect(100, 50, 400, 400), 0.5f, high);
    EXPECT_EQ(r.y, 50);
    EXPECT_EQ(r.height, 400);
    EXPECT_EQ(r.x, 175);
    // Bounds far beyond the int range, or not numbers, give the whole picture; so does a picture
    // at the end of the int range, whose sums would overflow.
    const float nan = std::nanf("");
    const float huge[4] = {-1e30f, 1e30f, 1e30f, -1e30f};
    const float none[4] = {nan, nan, nan, nan};
    EXPECT_EQ(ModelScreenRect(wxRect(100, 50, 400, 400), 1e30f, huge), wxRect(100, 50, 400, 400));
    EXPECT_EQ(ModelScreenRect(wxRect(100, 50, 400, 400), nan, none), wxRect(100, 50, 400, 400));
    const wxRect far(INT_MAX - 100, INT_MAX - 100, 100, 100);
    EXPECT_EQ(ModelScreenRect(far, 0.5f, huge), far);
    EXPECT_EQ(ModelScreenRect(far, 0.5f, bounds), far);
}

// ---------------------------------------------------------------------------
// On the device

namespace {

class GLModelDraw : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_gl.width = m_gl.height = 64;
        ASSERT_TRUE(m_gl.Init());
        SetGraphicsSubSystem(&m_gl);
        m_outfit = m_game.CreateObject(eOutfits, TZorObjRef(), -1);
        const std::pair<int, int> ints[] = {
            {XmlId::OutfitModelScaleFactor, 100}, {XmlId::OutfitCameraAngle, 0},
            {XmlId::OutfitCameraHeight, 0},       {XmlId::OutfitLightColor, 0xFFFFFF},
            {XmlId::OutfitAmbientLightColor, 0x404040}, {XmlId::OutfitModelShadow, 0},
            {XmlId::OutfitModelShadowVisibility, 100}, {XmlId::OutfitModelToonNuances, 3},
            {XmlId::OutfitModelOutlineColor, 0x0000FF}, {XmlId::OutfitModelOutlineWidth, 1},
            {XmlId::OutfitModelAmbientOcclusion, 0}};
        for (const auto& [field, value] : ints)
            m_outfit.SetInt(field, value, 0);
        m_outfit.SetFloat(XmlId::OutfitLightPosX, 0.0f, 0);
        m_outfit.SetFloat(XmlId::OutfitLightPosY, 0.0f, 0);
        m_outfit.SetFloat(XmlId::OutfitLightPosZ, 1.0f, 0);
        m_bReady = true;
    }
    void TearDown() override
    {
        // Without a window (SetUp failed) there is no GL to call.
        if (m_bReady)
            m_gl.BindDefaultFramebuffer();
        SetGraphicsSubSystem(nullptr);
    }

    std::unique_ptr<TModel> ReadModel(const char* file)
    {
        auto model = std::make_unique<TModel>();
        EXPECT_TRUE(model->Import(FromUTF8(DrawTestModel(file)), m_outfit));
        EXPECT_TRUE(model->Read());
        return model;
    }
    /// Draws facing the camera (angle -90) with the renderer's premultiplied blending and reads
    /// the output target back: R, G, B, A, top row of the picture first.
    std::vector<uint8_t> DrawAndRead(TModel& model, int timeMs = 0)
    {
        model.Update(-90);
        m_gl.SetClearColor(0, 0, 0, 0);
        m_gl.SetBlendFunc(eBlendOne, eBlendInvSrcAlpha, eBlendOne, eBlendInvSrcAlpha);
        int frame = -1;
        model.Draw(timeMs, 0.0, &frame);
        model.GetOutputTarget()->BindAsTarget();
        GL().glFinish();
        // The renderer shows the target's first row at the top of the picture: the rows as stored.
        std::vector<uint8_t> pixels(size_t(kModelTargetSize) * kModelTargetSize * 4);
        GL().glReadPixels(0, 0, kModelTargetSize, kModelTargetSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        m_gl.BindDefaultFramebuffer();
        return pixels;
    }
    static const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y)
    {
        return &pixels[(size_t(y) * kModelTargetSize + size_t(x)) * 4];
    }
    /// The picture averaged down to 256 x 256 RGB, for the stored images.
    static TRGBImage Reduced(const std::vector<uint8_t>& pixels)
    {
        constexpr int kReduced = 256, kStep = kModelTargetSize / kReduced;
        TRGBImage image;
        image.width = image.height = kReduced;
        image.pixels.resize(size_t(kReduced) * kReduced * 3);
        for (int y = 0; y < kReduced; ++y)
            for (int x = 0; x < kReduced; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < kStep; ++dy)
                        for (int dx = 0; dx < kStep; ++dx)
                            sum += Pixel(pixels, x * kStep + dx, y * kStep + dy)[c];
                    image.pixels[(size_t(y) * kReduced + size_t(x)) * 3 + size_t(c)] =
                        uint8_t(sum / (kStep * kStep));
                }
        return image;
    }
    /// Opaque texels of exactly the colour (r, g, b).
    static int CountColour(const std::vector<uint8_t>& pixels, uint8_t r, uint8_t g, uint8_t b)
    {
        int count = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            count += pixels[i] == r && pixels[i + 1] == g && pixels[i + 2] == b && pixels[i + 3] == 255;
        return count;
    }

    /// Counts the texels that differ between two drawings: darker (in some colour channel by more
    /// than 8) and brighter (by more than 2); transparent texels of the first must stay so.
    static void CompareShades(const std::vector<uint8_t>& plain, const std::vector<uint8_t>& shaded,
                              int& darker, int& brighter, int& uncovered)
    {
        darker = brighter = uncovered = 0;
        for (size_t i = 0; i < plain.size(); i += 4) {
            bool dark = false, bright = false;
            for (size_t c = 0; c < 3; ++c) {
                dark = dark || int(shaded[i + c]) < int(plain[i + c]) - 8;
                bright = bright || int(shaded[i + c]) > int(plain[i + c]) + 2;
            }
            darker += dark;
            brighter += bright;
            uncovered += plain[i + 3] == 0 && shaded[i + 3] != 0;
        }
    }

    TTestGLWindow m_window{64, 64};
    TGraphicsSubSystemGL m_gl{m_window.Get()};
    TGloamcrestGame m_game;
    TZorObjRef m_outfit;
    bool m_bReady = false;
};

} // namespace

TEST_F(GLModelDraw, UpdateCreatesExactlyWhatTheFeaturesNeed)
{
    std::unique_ptr<TModel> model = ReadModel("skinned4.gltf");
    // The read's own update: camera and light exist, no feature program.
    ASSERT_NE(model->GetCamera(), nullptr);
    ASSERT_NE(model->GetLight(), nullptr);
    for (const char* file : {"3d_toon.bin", "3d_blobshadow.bin", "3d_shadowproj.bin", "3d_geomonly.bin",
                             "3d_normal.bin", "3d_edge.bin", "3d_ao.bin"})
        EXPECT_EQ(model->GetProgram(file), nullptr) << file;
    EXPECT_EQ(model->GetEffectTarget(), nullptr);
    EXPECT_FLOAT_EQ(model->GetRotation(), 3.14159265f / 2.0f);

    m_outfit.SetInt(XmlId::OutfitModelScaleFactor, 250, 0);
    m_outfit.SetInt(XmlId::OutfitModelShadowVisibility, -30, 0);
    m_outfit.SetInt(XmlId::OutfitModelShadow, 2, 0);
    m_outfit.SetInt(XmlId::OutfitModelAmbientOcclusion, 40, 0);
    m_outfit.SetBool(XmlId::OutfitModelShowOutline, true, 0);
    m_outfit.SetInt(XmlId::OutfitModelOutlineWidth, 12, 0);
    m_outfit.SetBool(XmlId::OutfitModelUseToonShading, true, 0);
    model->Update(0);
    EXPECT_FLOAT_EQ(model->GetScale(), 2.5f);
    EXPECT_FLOAT_EQ(model->GetShadowVisibility(), 0.3f);
    EXPECT_FLOAT_EQ(model->GetOcclusionStrength(), 200.0f);
    EXPECT_EQ(model->GetOutlinePasses(), 6);
    for (const char* file : {"3d_toon.bin", "3d_shadowproj.bin", "3d_geomonly.bin", "3d_normal.bin", "3d_edge.bin",
                             "3d_blur.bin", "3d_dilation.bin", "3d_ao.bin", "3d_blurhori.bin", "3d_blurvert.bin"}) {
        ASSERT_NE(model->GetProgram(file), nullptr) << file;
        EXPECT_TRUE(model->GetProgram(file)->IsValid()) << file;
    }
    EXPECT_EQ(model->GetProgram("3d_blobshadow.bin"), nullptr);
    EXPECT_NE(model->GetEffectTarget(), nullptr);
    EXPECT_NE(model->GetBlurTarget(), nullptr);
    EXPECT_NE(model->GetNormalTarget(), nullptr);
    EXPECT_NE(model->GetRandomNormalTexture(), nullptr);

    // The same nuances keep the ramp; another count rebuilds it.
    TTexture* ramp = model->GetToonTexture();
    ASSERT_NE(ramp, nullptr);
    const int rampName = static_cast<TTextureGL*>(ramp)->GetName();
    model->Update(0);
    EXPECT_EQ(model->GetToonTexture(), ramp);
    EXPECT_EQ(static_cast<TTextureGL*>(model->GetToonTexture())->GetName(), rampName);

    // Occlusion 150 is capped; shadow 3 is no shadow; everything off releases it all.
    m_outfit.SetInt(XmlId::OutfitModelAmbientOcclusion, 150, 0);
    m_outfit.SetInt(XmlId::OutfitModelShadow, 3, 0);
    model->Update(0);
    EXPECT_FLOAT_EQ(model->GetOcclusionStrength(), 500.0f);
    EXPECT_EQ(model->GetShadowMode(), eModelShadowNone);
    EXPECT_EQ(model->GetProgram("3d_shadowproj.bin"), nullptr);
    EXPECT_EQ(model->GetProgram("3d_geomonly.bin"), nullptr);
    m_outfit.SetInt(XmlId::OutfitModelAmbientOcclusion, 0, 0);
    m_outfit.SetBool(XmlId::OutfitModelShowOutline, false, 0);
    m_outfit.SetBool(XmlId::OutfitModelUseToonShading, false, 0);
    m_outfit.SetInt(XmlId::OutfitModelScaleFactor, -50, 0);
    model->Update(0);
    EXPECT_FLOAT_EQ(model->GetScale(), 1.0f);
    for (const char* file : {"3d_toon.bin", "3d_normal.bin", "3d_edge.bin", "3d_blur.bin", "3d_dilation.bin",
                             "3d_ao.bin", "3d_blurhori.bin", "3d_blurvert.bin"})
        EXPECT_EQ(model->GetProgram(file), nullptr) << file;
    EXPECT_EQ(model->GetRandomNormalTexture(), nullptr);
    EXPECT_EQ(model->GetEffectTarget(), nullptr);
    EXPECT_EQ(model->GetBlurTarget(), nullptr);
    EXPECT_EQ(model->GetNormalTarget(), nullptr);
}

TEST_F(GLModelDraw, AnUnreadModelLogsAndDrawsNothing)
{
    TModel model;
    ASSERT_TRUE(model.Import(FromUTF8(DrawTestModel("skinned4.gltf")), m_outfit));
    TLogCapture log(eLogInfo);
    int frame = 7;
    model.Draw(0, 0.0, &frame);
    model.Update(0);
    EXPECT_EQ(frame, 7);
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                               "Draw error: The model \"" + DrawTestModel("skinned4.gltf") + "\" has not yet been read.",
                               "Update error: The model \"" + DrawTestModel("skinned4.gltf") +
                                   "\" has not yet been read."}));
    EXPECT_EQ(model.GetOutputTarget(), nullptr);
}

TEST_F(GLModelDraw, DiffuseAndToonMatchTheStoredImages)
{
    std::unique_ptr<TModel> model = ReadModel("materials4.gltf");
    // Light from the front right: the diffuse term falls to cos 45, the toon band stays full.
    m_outfit.SetFloat(XmlId::OutfitLightPosX, 1.0f, 0);
    const std::vector<uint8_t> diffuse = DrawAndRead(*model);
    EXPECT_LE(CompareWithReference(Reduced(diffuse), "qjcommon", "model_diffuse.png"), 8);
    m_outfit.SetBool(XmlId::OutfitModelUseToonShading, true, 0);
    const std::vector<uint8_t> toon = DrawAndRead(*model);
    EXPECT_LE(CompareWithReference(Reduced(toon), "qjcommon", "model_toon.png"), 8);
    // The red square: 0.25 ambient + cos 45 diffuse, or 0.25 + the full band (clamped).
    EXPECT_GT(CountColour(diffuse, 244, 0, 0), 1000);
    EXPECT_GT(CountColour(toon, 255, 0, 0), 1000);
    EXPECT_EQ(CountColour(toon, 244, 0, 0), 0);
}

// Once the window is known to be gone a model draws nothing (its shaders, compiled on the first
// draw on a software renderer, cost most of a second); for a window that is there it draws again.
TEST_F(GLModelDraw, AWindowThatIsGoneGetsNoModelDraw)
{
    std::unique_ptr<TModel> model = ReadModel("materials4.gltf");
    model->Update(-90);
    TGLCallLog calls;
    SetGLCallLog(&calls);
    SetDrawingWindowGone(true);
    model->Draw(0, 0.0, nullptr);
    SetDrawingWindowGone(false);
    SetGLCallLog(nullptr);
    EXPECT_EQ(calls.CountPrefix("gl"), 0) << (calls.calls.empty() ? "" : calls.calls.front().name);
    SetGLCallLog(&calls);
    model->Draw(0, 0.0, nullptr);
    SetGLCallLog(nullptr);
    EXPECT_GT(calls.CountPrefix("glDraw"), 0) << "drawn again for a window that is there";
}

TEST_F(GLModelDraw, BlobShadowCentreTakesTheVisibility)
{
    std::unique_ptr<TModel> model = ReadModel("offsetbox.gltf");
    m_outfit.SetInt(XmlId::OutfitModelShadow, 1, 0);
    m_outfit.SetInt(XmlId::OutfitCameraAngle, kShadowCameraAngle, 0);
    for (const int visibility : {100, 50}) {
        SCOPED_TRACE(visibility);
        m_outfit.SetInt(XmlId::OutfitModelShadowVisibility, visibility, 0);
        const std::vector<uint8_t> pixels = DrawAndRead(*model);
        // The shadow is black; its darkest texel lies at its centre, the model's origin.
        int darkest = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            if (pixels[i] == 0 && pixels[i + 1] == 0 && pixels[i + 2] == 0)
                darkest = std::max(darkest, int(pixels[i + 3]));
        EXPECT_NEAR(darkest, visibility * 255 / 100, 6);
        const wxPoint origin = model->GetOriginPosition();
        EXPECT_NEAR(Pixel(pixels, origin.x, origin.y)[3], visibility * 255 / 100, 12);
    }
}

TEST_F(GLModelDraw, OutlineGrowsByOneTexelPerDilationPass)
{
    std::unique_ptr<TModel> model = ReadModel("materials4.gltf");
    m_outfit.SetBool(XmlId::OutfitModelShowOutline, true, 0);
    // A magenta contour (0x00BBGGRR), a colour none of the squares has.
    m_outfit.SetInt(XmlId::OutfitModelOutlineColor, 0xFF00FF, 0);
    std::vector<int> counts;
    for (const int width : {10, 12, 14}) {
        m_outfit.SetInt(XmlId::OutfitModelOutlineWidth, width, 0);
        const std::vector<uint8_t> pixels = DrawAndRead(*model);
        int outline = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            outline += pixels[i] > 60 && pixels[i + 2] > 60 && std::abs(int(pixels[i]) - int(pixels[i + 2])) < 8 &&
                       pixels[i + 1] < 20;
        counts.push_back(outline);
        if (width == 10)
            EXPECT_LE(CompareWithReference(Reduced(pixels), "qjcommon", "model_outline.png"), 8);
    }
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_GT(counts[0], 0);
    // Each dilation pass widens the contour by a texel on both sides of every edge.
    EXPECT_GT(counts[1], counts[0]);
    EXPECT_GT(counts[2], counts[1]);
}

TEST_F(GLModelDraw, OcclusionDarkensTheModelAndLeavesTheBackgroundTransparent)
{
    std::unique_ptr<TModel> model = ReadModel("step.gltf");
    const std::vector<uint8_t> plain = DrawAndRead(*model);
    m_outfit.SetInt(XmlId::OutfitModelAmbientOcclusion, 100, 0);
    const std::vector<uint8_t> pixels = DrawAndRead(*model);
    ASSERT_TRUE(model->HasAmbientOcclusion());
    // Away from the model (the corners) nothing is drawn.
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{1020, 2}, std::pair{2, 1020}, std::pair{1020, 1020}})
        EXPECT_EQ(Pixel(pixels, x, y)[3], 0) << x << "," << y;
    // The occlusion is black laid over the scene: the occluded part of the model gets darker,
    // nothing gets brighter, and the background stays transparent.
    int darker = 0, brighter = 0, uncovered = 0;
    CompareShades(plain, pixels, darker, brighter, uncovered);
    EXPECT_GT(darker, 200);
    EXPECT_EQ(brighter, 0);
    EXPECT_EQ(uncovered, 0);
}

TEST_F(GLModelDraw, AModelMadeBeforeTheBackEndDrawsItsOutline)
{
    // No back end when the model is made: its quads come with the first draw.
    SetGraphicsSubSystem(nullptr);
    auto model = std::make_unique<TModel>();
    SetGraphicsSubSystem(&m_gl);
    ASSERT_TRUE(model->Import(FromUTF8(DrawTestModel("materials4.gltf")), m_outfit));
    ASSERT_TRUE(model->Read());
    const std::vector<uint8_t> plain = DrawAndRead(*model);
    m_outfit.SetBool(XmlId::OutfitModelShowOutline, true, 0);
    m_outfit.SetInt(XmlId::OutfitModelOutlineColor, 0xFF00FF, 0);
    m_outfit.SetInt(XmlId::OutfitModelOutlineWidth, 12, 0);
    const std::vector<uint8_t> outlined = DrawAndRead(*model);
    ASSERT_TRUE(model->HasOutline());
    int magenta = 0;
    for (size_t i = 0; i < outlined.size(); i += 4)
        magenta += outlined[i] > 60 && outlined[i + 2] > 60 &&
                   std::abs(int(outlined[i]) - int(outlined[i + 2])) < 8 && outlined[i + 1] < 20;
    EXPECT_GT(magenta, 0);
    EXPECT_NE(plain, outlined);
}

TEST_F(GLModelDraw, CacheSharesModelsAndCountsHandles)
{
    TModelFileCache cache;
    const wxString file = FromUTF8(DrawTestModel("skinned4.gltf"));
    EXPECT_TRUE(cache.LoadModel(file, {}, m_outfit));
    EXPECT_TRUE(cache.LoadModel(file, {}, m_outfit));
    EXPECT_EQ(cache.GetModelCount(), 1u);
    TModelAnimation* first = cache.NewAnimation(file, 0);
    TModelAnimation* again = cache.NewAnimation(file, 0);
    TModelAnimation* missing = cache.NewAnimation(file, 5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, again);
    auto* handle = static_cast<TCachedModelAnimation*>(first);
    EXPECT_EQ(handle->GetRefCount(), 2);
    TModel* model = cache.Find(file);
    EXPECT_EQ(model->GetUsers(), 3);
    // The generator's animation: 1000 ticks at 1000 per second.
    EXPECT_EQ(first->GetDurationMs(0), 1000);
    EXPECT_EQ(first->GetDurationMs(500), 2000);
    EXPECT_EQ(first->GetFrameCount(), 1000);
    EXPECT_EQ(static_cast<TCachedModelAnimation*>(missing)->GetIndex(), -1);
    EXPECT_EQ(missing->GetDurationMs(0), 0);
    EXPECT_EQ(missing->GetTicksPerSecond(0), 15.0);

    EXPECT_TRUE(cache.Read(file));
    EXPECT_FALSE(cache.Read(file));
    EXPECT_FALSE(cache.Read(u"nowhere.gltf"));
    int frame = 0;
    first->Update(0);
    first->Draw(750, 0, frame);
    EXPECT_EQ(first->GetCurrentFrame(), frame);
    EXPECT_EQ(first->GetPicture(), model->GetPicture());
    EXPECT_TRUE(first->HitTest(wxPoint(10, 10), wxRect(0, 0, 100, 100)));
    EXPECT_FALSE(first->HitTest(wxPoint(200, 10), wxRect(0, 0, 100, 100)));
    EXPECT_TRUE(first->IsCurrent());
    EXPECT_FALSE(missing->IsCurrent());

    cache.ReleaseAnimation(missing);
    cache.ReleaseAnimation(first);
    EXPECT_EQ(cache.GetModelCount(), 1u);
    cache.ReleaseAnimation(again);
    EXPECT_EQ(cache.GetModelCount(), 0u);
    // After Clear the cache is empty and a new load imports again.
    EXPECT_TRUE(cache.LoadModel(file, {}, m_outfit));
    TModelAnimation* held = cache.NewAnimation(file, 0);
    cache.Clear();
    EXPECT_EQ(cache.GetModelCount(), 0u);
    EXPECT_EQ(held->GetPicture(), nullptr);
    cache.ReleaseAnimation(held);
    EXPECT_TRUE(cache.LoadModel(file, {}, m_outfit));
    EXPECT_EQ(cache.GetModelCount(), 1u);
}

TEST_F(GLModelDraw, DurationsFollowTheRates)
{
    // Handles over a scene of chosen animations: 48 ticks at 24 per second, 48 at rate 0,
    // 10 ticks for an asked rate of 30.
    TModelFileCache cache;
    const wxString file = FromUTF8(DrawTestModel("skinned4.gltf"));
    ASSERT_TRUE(cache.LoadModel(file, {}, m_outfit));
    TCachedModelAnimation* handle = cache.GetAnimation(file, 0);
    aiAnimation* animation = const_cast<aiScene*>(cache.Find(file)->GetScene())->mAnimations[0];
    // Lengths beyond the int range are clamped to it, and a duration or rate that is not a
    // number gives 0.
    struct TCase {
        double duration, rate;
        int speed;
        int expected;
        int frames;
    };
    const double nan = std::nan("");
    const TCase cases[] = {
        {48, 24, 0, 2000, 48},       {48, 0, 0, 3200, 48},          {10, 24, 30, 333, 10},
        {3e6, 1000, 0, 3000000, 3000000}, {3e9, 1000, 0, INT_MAX, INT_MAX}, {3e6, 1000, 1, INT_MAX, 3000000},
        {-3e9, 1000, 0, INT_MIN, INT_MIN}, {nan, 24, 0, 0, 0},       {48, nan, 0, 0, 48},
    };
    for (const TCase& c : cases) {
        animation->mDuration = c.duration;
        animation->mTicksPerSecond = c.rate;
        TCachedModelAnimation fresh(cache.Find(file), 0);
        EXPECT_EQ(fresh.GetDurationMs(c.speed), c.expected) << c.duration << " " << c.rate << " " << c.speed;
        EXPECT_EQ(fresh.GetFrameCount(), c.frames) << c.duration;
    }
    cache.ReleaseHandle(handle);
}

TEST_F(GLModelDraw, AFailedReadLeavesItsHandleHarmless)
{
    TModelFileCache cache;
    const wxString file = FromUTF8(DrawTestModel("skinned4.gltf"));
    ASSERT_TRUE(cache.LoadModel(file, {}, m_outfit));
    TModelAnimation* handle = cache.NewAnimation(file, 0);
    // Without a device the read cannot make its target.
    SetGraphicsSubSystem(nullptr);
    TLogCapture log(eLogWarning);
    EXPECT_FALSE(cache.Read(file));
    SetGraphicsSubSystem(&m_gl);
    EXPECT_TRUE(log.Contains("Error setting up the main rendering buffer for model"));
    EXPECT_EQ(cache.GetModelCount(), 0u);
    int frame = 3;
    handle->Update(0);
    handle->Draw(100, 0, frame);
    EXPECT_EQ(handle->GetPicture(), nullptr);
    EXPECT_FALSE(handle->HitTest(wxPoint(1, 1), wxRect(0, 0, 10, 10)));
    EXPECT_FALSE(handle->IsCurrent());
    handle->MakeCurrent();
    EXPECT_EQ(handle->GetOriginPosition(), wxPoint(0, 0));
    cache.ReleaseAnimation(handle);
    cache.ReleaseAnimation(handle);
}

TEST_F(GLModelDraw, StandingAndWalkingShowTheirOwnPoses)
{
    TModelFileCache cache;
    const wxString file = FromUTF8(DrawTestModel("twoanims.gltf"));
    ASSERT_TRUE(cache.LoadModel(file, {}, m_outfit));
    TModelAnimation* standing = cache.NewAnimation(file, 0);
    TModelAnimation* walking = cache.NewAnimation(file, 1);
    ASSERT_TRUE(cache.Read(file));
    TModel* model = cache.Find(file);
    const auto drawn = [&](TModelAnimation* animation) {
        animation->MakeCurrent();
        return DrawAndRead(*model);
    };
    const std::vector<uint8_t> first = drawn(standing);
    const std::vector<uint8_t> second = drawn(walking);
    const std::vector<uint8_t> firstAgain = drawn(standing);
    EXPECT_TRUE(standing->IsCurrent());
    EXPECT_FALSE(walking->IsCurrent());
    EXPECT_NE(first, second);
    EXPECT_EQ(first, firstAgain);
    cache.ReleaseAnimation(standing);
    cache.ReleaseAnimation(walking);
}
