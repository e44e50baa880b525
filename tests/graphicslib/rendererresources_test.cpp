// The renderer's own resources: capture blocks sized with the view, the composition's
// vertex buffer, programs made on first use and the memory checkpoints of start-up.
#include <gtest/gtest.h>

#include "baselib/profiler.h"
#include "graphicslib/graphicsOGL.h"
#include "support/recordingbackend.h"

TEST(RendererResources, CaptureBlocksFollowTheView)
{
    auto* backEnd = new TRecordingBackEnd;
    TGraphicsOGL renderer(backEnd, TGraphicsOGLSettings{});
    wxSize render(1024, 768);
    wxRect view;
    ASSERT_TRUE(renderer.Init(wxSize(1920, 1080), render, view));
    // The 1024x768 picture is 4:3, so at the full height of 1080 it is 1440 wide, and the
    // remaining 480 columns split into 240 on each side.
    ASSERT_EQ(view, wxRect(240, 0, 1440, 1080));
    // Three elements per pixel of the view, not of the 1920x1080 window: 1440 * 1080 * 3 =
    // 4665600. The row buffer holds a single view row, 4320.
    EXPECT_EQ(renderer.GetCaptureBlock(0).size(), size_t(1440 * 1080 * 3));
    EXPECT_EQ(renderer.GetCaptureBlock(1).size(), size_t(1440 * 1080 * 3));
    EXPECT_EQ(renderer.GetRowBuffer().size(), size_t(1440 * 3));
    // A window of the game's shape: the blocks shrink with the view.
    renderer.SetSurfaceSize(wxSize(512, 384), render, view);
    EXPECT_EQ(renderer.GetCaptureBlock(1).size(), size_t(512 * 384 * 3));
    EXPECT_EQ(renderer.GetRowBuffer().size(), size_t(512 * 3));
}

TEST(RendererResources, ExtraBufferAndProgramsMadeOnFirstUse)
{
    auto* backEnd = new TRecordingBackEnd;
    TGraphicsOGL renderer(backEnd, TGraphicsOGLSettings{});
    // Before Init the getter returns null, so callers must initialise the renderer first.
    EXPECT_EQ(renderer.GetExtraVertexBuffer(), nullptr);
    wxSize render(64, 64);
    wxRect view;
    ASSERT_TRUE(renderer.Init(wxSize(64, 64), render, view));
    TBuffer* extra = renderer.GetExtraVertexBuffer();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->kind, 0);
    EXPECT_EQ(static_cast<TRecordingBackEnd::Buffer*>(extra)->size, TGraphicsOGL::kBufferBytes);

    // Dropping the calls recorded so far lets the final comparison see just the two Use calls; it
    // also shows that making a program adds no entry of its own.
    backEnd->calls.clear();
    TShader* yuv = renderer.GetYUVProgram();
    TShader* lightmap = renderer.GetLightmapProgram();
    ASSERT_NE(yuv, nullptr);
    ASSERT_NE(lightmap, nullptr);
    EXPECT_NE(yuv, lightmap);
    EXPECT_EQ(renderer.GetYUVProgram(), yuv);
    yuv->Use();
    lightmap->Use();
    EXPECT_EQ(backEnd->calls, (std::vector<std::string>{"use yuv.bin", "use lightmap.bin"}));
}

TEST(RendererResources, StartUpMarksItsMemoryCheckpoints)
{
    std::vector<std::pair<std::string, int64_t>> checkpoints;
    TMemoryCheckpointHooks hooks;
    hooks.set = [&](const char* name, int64_t expected) { checkpoints.emplace_back(name, expected); };
    SetMemoryCheckpointHooks(hooks);
    auto* backEnd = new TRecordingBackEnd;
    // This has to be set before InitSubSystem, because the texture memory checkpoint is computed
    // from it: 2048 * 2048 * 4 = 16777216.
    backEnd->maxTextureSize = 2048;
    {
        TGraphicsOGL renderer(backEnd, TGraphicsOGLSettings{});
        EXPECT_TRUE(renderer.InitSubSystem());
    }
    // The hook writes into a local vector by reference, so it must be removed before the test
    // returns.
    SetMemoryCheckpointHooks({});
    // The comparison covers order as well as values. The second and third sizes are both 16777216
    // here, so only their names tell them apart.
    const std::vector<std::pair<std::string, int64_t>> expected{
        {"Light Map Block", TGraphicsInterface::kLightMapBlockBytes},
        {"Preloader Block 1", int64_t(16384) * 1024},
        {"Texture Memory", int64_t(2048) * 2048 * 4},
        {"Graphics Init", -1}};
    EXPECT_EQ(checkpoints, expected);
}

TEST(RendererResources, BeginDrawRestartsThePaintSection)
{
    std::vector<std::string> sections;
    TProfilerHooks hooks;
    hooks.begin = [&](int category, const char*, int thread) {
        sections.push_back("begin " + std::to_string(category) + " " + std::to_string(thread));
    };
    hooks.end = [&](int category, int thread) {
        sections.push_back("end " + std::to_string(category) + " " + std::to_string(thread));
    };
    TRecordingBackEnd* backEnd = nullptr;
    std::unique_ptr<TGraphicsOGL> renderer = MakeRecordedRenderer(backEnd, 64, 64, false);
    ASSERT_TRUE(renderer);
    // Installed after the renderer is made, so sections from its creation are not recorded.
    SetProfilerHooks(hooks);
    renderer->BeginDraw(true, 0);
    renderer->EndDraw();
    SetProfilerHooks({});
    // The end precedes the begin: the frame closes section 3 and opens it again, and nothing
    // closes it before the hooks are removed.
    EXPECT_EQ(sections, (std::vector<std::string>{"end 3 -1", "begin 3 -1"}));
}
