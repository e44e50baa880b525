// The frame composition, screen capture bookkeeping and movie surfaces over a recording
// back end: which targets are bound, cleared and blended, and with which uniforms.
#include <gtest/gtest.h>

#include <algorithm>

#include "graphicslib/graphicsOGL.h"
#include "support/recordingbackend.h"

namespace {

/// Also records binds of the window's framebuffer and texture unbinds.
class TComposeBackEnd : public TRecordingBackEnd
{
  public:
    // Binding the window is recorded under its own name, so a test can tell it from "bind target",
    // the record for an offscreen target.
    void BindDefaultFramebuffer() override { calls.push_back("bind screen"); }
};

// A 1024 x 768 renderer over the recording back end. A test starts a frame with Frame, composes
// it, and then checks what the back end recorded.
struct Compose : ::testing::Test
{
    void SetUp() override
    {
        renderer = MakeRecordedRenderer(backEnd, 1024, 768);
        ASSERT_TRUE(renderer);
    }
    // Empties the records only after BeginDraw, so that what a test counts comes from the
    // composition and not from starting the frame. The uploads are not emptied, so tests look at
    // uploads.back() alone.
    void Frame(int target = 0)
    {
        renderer->BeginDraw(true, target);
        backEnd->calls.clear();
        backEnd->uniforms.clear();
        backEnd->clearColours.clear();
    }
    std::vector<float> Last(const std::string& program, const std::string& name) const
    {
        return backEnd->LastUniform(program, name);
    }
    // Compares whole strings: "clear" does not match a longer call that merely starts with it, and
    // a blend must agree in all four numbers.
    long Count(const std::string& call) const { return std::count(backEnd->calls.begin(), backEnd->calls.end(), call); }

    TComposeBackEnd* backEnd = nullptr;
    std::unique_ptr<TGraphicsOGL> renderer;
};

TEST_F(Compose, DefaultPassClearsTheWindowAndBlendsTheSceneIntoTheView)
{
    renderer->SetClearColor(0x00FF8040);
    Frame();
    renderer->ComposeFrame(true, true);
    // The two attribute calls describe vertices of four floats (x, y, u, v): a stride of 16 bytes,
    // with the texture coordinates 8 bytes in. The order matters: the clear must follow the bind
    // of the window, and the closing blend comes after the draw.
    const std::vector<std::string> expected = {"bind screen", "clear", "blend 5 6 5 6", "attribute 1 16 8",
                                               "attribute 0 16 0", "triangles 6", "blend 2 6 2 6", "present"};
    std::vector<std::string> calls;
    // Program switches are left out of the comparison, so the expected list does not depend on
    // which programs are selected or how often.
    for (const auto& c : backEnd->calls)
        if (c.rfind("use ", 0) != 0)
            calls.push_back(c);
    EXPECT_EQ(calls, expected);
    ASSERT_EQ(backEnd->clearColours.size(), 1u);
    // The colour holds red in its lowest byte: 0x00FF8040 gives red 0x40, green 0x80 and blue
    // 0xFF.
    EXPECT_NEAR(backEnd->clearColours[0][0], 0x40 / 255.0f, 1e-6);
    EXPECT_NEAR(backEnd->clearColours[0][1], 0x80 / 255.0f, 1e-6);
    EXPECT_NEAR(backEnd->clearColours[0][2], 1.0f, 1e-6);
    EXPECT_EQ(backEnd->clearColours[0][3], 0.0f);
    // The quad covers the view rectangle with the target's v running 1 at the top to 0.
    const std::vector<float> quad = {0, 0, 0, 1, 1024, 0, 1, 1, 1024, 768, 1, 0, 0, 768, 0, 0};
    EXPECT_EQ(backEnd->uploads.back(), quad);
    EXPECT_TRUE(renderer->IsShadedPartComposed() == false) << "present ends the frame";
}

TEST_F(Compose, WithoutApplyNothingIsClearedAndOnlyTheDefaultPassRuns)
{
    // Two passes, one into pass target 1 and one that reads it back to the screen. The second uses
    // eBlendOne so that its blend, recorded as "2 6 2 6", differs from the default pass's "5 6 5
    // 6".
    RenderPass toTarget;
    toTarget.target = 1;
    RenderPass back;
    back.source = 1;
    back.blendSource = eBlendOne;
    renderer->SetPassTargetsInUse(1);
    renderer->SetRenderPassConfigurations({{toTarget, back}});
    Frame();
    // The first argument asks for the present at the end, the second for applying the configured
    // passes. With both false a single default draw remains, although two passes are configured.
    renderer->ComposeFrame(false, false);
    EXPECT_EQ(Count("clear"), 0);
    EXPECT_EQ(Count("triangles 6"), 1);
    EXPECT_EQ(Count("bind target"), 0);
    EXPECT_EQ(Count("blend 5 6 5 6"), 1);
    EXPECT_EQ(Count("present"), 0);
    EXPECT_FALSE(renderer->IsShadedPartComposed());

    // With apply both passes run: into pass target 1 (cleared black), then back to the screen.
    backEnd->calls.clear();
    // The colours are emptied along with the calls, so index 0 below is the first clear of this
    // second composition.
    backEnd->clearColours.clear();
    renderer->ComposeFrame(false, true);
    EXPECT_EQ(Count("triangles 6"), 2);
    EXPECT_EQ(Count("bind target"), 1);
    EXPECT_EQ(Count("blend 2 6 2 6"), 2) << "the second pass's blend and the closing one";
    ASSERT_EQ(backEnd->clearColours.size(), 2u);
    EXPECT_EQ(backEnd->clearColours[0], (std::vector<float>{0, 0, 0, 0}));
    EXPECT_TRUE(renderer->IsShadedPartComposed());
}

TEST_F(Compose, AnEmptyFirstConfigurationShowsTheSceneAndKeepsTheScriptsOtherLists)
{
    // A script that set only its render buffers left configuration 0 without passes; its stored
    // alternative in configuration 1 must outlive the frames, or a later id 2 is refused.
    RenderPass stored;
    // The shader and target values only mark the pass, so that the checks after the frame can
    // recognise it as unchanged.
    stored.shader = 3;
    stored.target = 1;
    renderer->SetRenderPassConfigurations({{}, {stored}});
    Frame();
    renderer->ComposeFrame(true, true);
    const RenderPassConfigurations& lists = renderer->GetRenderPassConfigurations();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_TRUE(lists[0].empty());
    ASSERT_EQ(lists[1].size(), 1u);
    EXPECT_EQ(lists[1][0].shader, 3);
    EXPECT_EQ(lists[1][0].target, 1);
    // The frame itself is the plain copy of the scene into the view.
    EXPECT_EQ(Count("bind screen"), 1);
    EXPECT_EQ(Count("blend 5 6 5 6"), 1);
    EXPECT_EQ(Count("triangles 6"), 1);
}

TEST_F(Compose, PassTargetsOutsideTheCountFallBackToTheScreen)
{
    // Target 3 lies outside the two targets in use, so the pass has to draw to the window instead
    // of binding a target that is not there.
    RenderPass pass;
    pass.target = 3;
    pass.shader = 4; // beyond the script shader list: the textured program
    renderer->SetPassTargetsInUse(2);
    renderer->SetRenderPassConfigurations({{pass}});
    Frame();
    renderer->ComposeFrame(false, true);
    EXPECT_EQ(Count("bind target"), 0);
    EXPECT_EQ(Count("bind screen"), 1);
    // Into the screen: the window matrix (1024 wide: m0 = 2 / 1024).
    ASSERT_FALSE(Last("textured.bin", "mvp_mat").empty());
    EXPECT_FLOAT_EQ(Last("textured.bin", "mvp_mat")[0], 2.0f / 1024.0f);
}

TEST(ComposeTargets, PassTargetsMadeByTheCompositionFollowTheNearestFilteringSetting)
{
    // Each setting needs a renderer of its own, because the filtering choice is handed over at
    // construction.
    for (const bool nearest : {false, true}) {
        SCOPED_TRACE(nearest);
        auto* backEnd = new TComposeBackEnd;
        TGraphicsOGLSettings settings;
        settings.nearestTargets = nearest;
        auto renderer = InstallTestRenderer(std::make_unique<TGraphicsOGL>(backEnd, settings), 320, 200, false);
        ASSERT_TRUE(renderer);
        renderer->BeginDraw(true, 0);
        // Targets the scripts ask for within the frame are made by the composition itself.
        renderer->SetPassTargetsInUse(2);
        // Drops the records of targets made during Init and BeginDraw, leaving the two that
        // ComposeFrame has to make.
        backEnd->targetNearest.clear();
        renderer->ComposeFrame(true, true);
        EXPECT_EQ(backEnd->targetNearest, std::vector<bool>(2, nearest));
    }
}

TEST(ComposeTargets, TheWindowCopyAtOneTexelPerPixelSamplesNearestAndAScaledCopyAsCreated)
{
    struct TCopyCase {
        const char* name;
        wxSize window;
        wxSize render;
        bool nearest;
    };
    // What decides is the scale, not whether the window and game sizes are equal. A 640 x 480
    // window shows a 640 x 360 game at scale 1 with bars of 60 pixels, so it samples nearest; 1280
    // x 800 shows it at scale 2 with bars of 40, so it does not.
    const TCopyCase cases[] = {
        {"the window the game's size", {640, 360}, {640, 360}, true},
        {"a letterboxed window at the game's size", {640, 480}, {640, 360}, true},
        {"a window twice the game's size", {1280, 720}, {640, 360}, false},
        {"a letterboxed, scaled window", {1280, 800}, {640, 360}, false},
    };
    for (const TCopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* backEnd = new TComposeBackEnd;
        auto renderer = std::make_unique<TGraphicsOGL>(backEnd, TGraphicsOGLSettings{});
        wxSize render = c.render;
        wxRect view;
        ASSERT_TRUE(renderer->Init(c.window, render, view));
        renderer->BeginDraw(true, 0);
        backEnd->nearestBinds.clear();
        renderer->ComposeFrame(true, true);
        // Comparing with a one-element list also checks that the composition makes exactly one
        // such bind.
        EXPECT_EQ(backEnd->nearestBinds, std::vector<bool>{c.nearest});
    }
}

TEST_F(Compose, TransitionKindsBlendTheTwoPassTargets)
{
    struct Case {
        int kind;
        float progress;
        float shaderProgress;
    };
    // Both kinds use the same program. Kind 5 passes the progress on as it is, while kind 6 runs
    // it backwards: 1 - 0.25 = 0.75.
    for (const Case c : {Case{5, 0.25f, 0.25f}, Case{6, 0.25f, 0.75f}}) {
        // Every composition needs a new frame begun on pass target 2, because the note that a pass
        // target was bound is used up by composing.
        Frame(2);
        renderer->SetTransitionState(c.kind, c.progress);
        renderer->ComposeFrame(true, true);
        const auto progress = Last("commitShift.bin", "progress");
        ASSERT_EQ(progress.size(), 1u) << c.kind;
        EXPECT_FLOAT_EQ(progress[0], c.shaderProgress) << c.kind;
        EXPECT_EQ(Last("commitShift.bin", "texel2"), std::vector<float>{1}) << c.kind;
    }
    // Crossfade: pass target 1 opaque, then pass target 2 with the progress as alpha.
    Frame(2);
    renderer->SetTransitionState(4, 0.4f);
    renderer->ComposeFrame(true, true);
    std::vector<std::vector<float>> colours;
    // Other programs may have a "color" uniform too, so only those of the textured program are
    // kept, in the order they were set. Later draws may add more, hence the check for at least
    // two.
    for (const auto& u : backEnd->Uniforms("color"))
        if (u.program == "textured.bin")
            colours.push_back(u.values);
    ASSERT_GE(colours.size(), 2u);
    EXPECT_EQ(colours[0], (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(colours[1], (std::vector<float>{1, 1, 1, 0.4f}));
}

TEST_F(Compose, MovieSurfacesAreLetterboxedOrCentred)
{
    struct Case {
        bool fit;
        float x0, y0, x1, y1;
    };
    // Fitting scales 1280 x 720 by 1024 / 1280 = 0.8 to 1024 x 576, leaving (768 - 576) / 2 = 96
    // above and below. Without fitting the size is kept and centred, so x0 is (1024 - 1280) / 2 =
    // -128 and the sides run off the view.
    for (const Case c : {Case{true, 0, 96, 1024, 672}, Case{false, -128, 24, 1152, 744}}) {
        TMovieSurface* surface = renderer->CreateMovieSurface(1280, 720, c.fit);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->x0, c.x0);
        EXPECT_EQ(surface->y0, c.y0);
        EXPECT_EQ(surface->x1, c.x1);
        EXPECT_EQ(surface->y1, c.y1);
        renderer->DestroyMovieSurface(surface);
    }
    // A movie without width gets no surface, so callers must be ready for null.
    EXPECT_EQ(renderer->CreateMovieSurface(0, 10, true), nullptr);
}

TEST_F(Compose, MovieFramesAtTheStoredCornerAndYUVPlaneSizes)
{
    TMovieSurface* surface = renderer->CreateMovieSurface(16, 8, false);
    ASSERT_NE(surface, nullptr);
    // Moves the far corner away from the centred 16 x 8 rectangle, so the quad below shows where
    // its corner was taken from.
    surface->x1 = 700;
    surface->y1 = 500;
    std::vector<uint8_t> rgb(16 * 8 * 3, 7);
    Frame();
    // The near corner comes from the arguments (100, 50), while -2 for the far one selects the
    // surface's stored x1 and y1 (700, 500). Unlike the composition's quad, v is 0 at the top
    // here.
    renderer->DrawMovieFrame(surface, rgb.data(), 100, 50, -2, -2, 0xFFFFFFFF);
    EXPECT_EQ(backEnd->uploads.back(), (std::vector<float>{100, 50, 0, 0, 700, 50, 1, 0, 700, 500, 1, 1, 100, 500, 0, 1}));
    EXPECT_EQ(Count("texture 16x8x4"), 1);
    renderer->DestroyMovieSurface(surface);

    surface = renderer->CreateMovieSurface(18, 6, true);
    // One full-size luma plane of 108 bytes followed by two 9 x 3 chroma planes of 27 bytes each,
    // 162 in all.
    std::vector<uint8_t> planes(18 * 6 * 3 / 2, 128);
    Frame();
    renderer->DrawYUVFrame(surface, planes.data());
    // Plane bytes are packed four to a texel, with the row width rounded up: 18 bytes need 5
    // texels and the 9 of a chroma row need 3. The conversion target keeps the full 18 x 6 size.
    EXPECT_EQ(Count("texture 5x6x4"), 1);
    EXPECT_EQ(Count("texture 3x3x4"), 2);
    EXPECT_EQ(Count("target 18x6"), 1);
    EXPECT_EQ(Last("yuv.bin", "uvSize"), (std::vector<float>{9, 3}));
    renderer->DestroyMovieSurface(surface);
}

} // namespace
