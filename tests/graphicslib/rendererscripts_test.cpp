// What scripts reach through the renderer: pictures of shaders' texture slots (the
// renderer installs their loader for its lifetime) and the programs scripts compile.
#include <gtest/gtest.h>

#include <algorithm>

#include "graphicslib/graphicsOGL.h"
#include "graphicslib/shaderTextureSlot.h"
#include "pngfiles.h"
#include "support/recordingbackend.h"
#include "support/tempdir.h"

TEST(RendererTextureSlots, PicturesByPathBecomeTexturesOfTheRenderersPages)
{
    TTempDir dir;
    const std::string path = dir / "noise.png";
    ASSERT_TRUE(WriteTestPng(path, {PNG_COLOR_TYPE_RGB, 8, false, false, 16, 8}));
    TRecordingBackEnd* backEnd = nullptr;
    std::unique_ptr<TGraphicsOGL> renderer = MakeRecordedRenderer(backEnd, 64, 64, false);
    ASSERT_TRUE(renderer);
    SetGraphicsInterface(renderer.get());
    {
        TShaderTextureSlots slots;
        TSlotPicture* picture = slots.SetFile(7, path);
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(renderer->GetTexturePageCount(), 1);
        EXPECT_EQ(picture->GetPageTexture(), renderer->GetTexturePages()[0]->lpTexture->m_pTexture);
        backEnd->calls.clear();
        EXPECT_TRUE(picture->BindOn(3));
        EXPECT_EQ(backEnd->calls, (std::vector<std::string>{"bind texture 3"}));

        // A picture that cannot be loaded still fills its slot, and binds nothing.
        TSlotPicture* missing = slots.SetFile(8, dir / "missing.png");
        ASSERT_NE(missing, nullptr);
        EXPECT_EQ(missing->GetPageTexture(), nullptr);
        EXPECT_FALSE(missing->BindOn(4));
    }
    SetGraphicsInterface(nullptr);
    renderer.reset();
    // Without the renderer nothing loads.
    TShaderTextureSlots slots;
    EXPECT_EQ(slots.SetFile(1, path), nullptr);
}

// A script's framebuffer collected while a shader's sampler shows it: the slot binds nothing
// from then on, and the other slots go on binding their own targets.
TEST(RendererTextureSlots, ARenderTargetDeletedWhileAttachedBindsNothing)
{
    TRecordingBackEnd* backEnd = nullptr;
    std::unique_ptr<TGraphicsOGL> renderer = MakeRecordedRenderer(backEnd, 64, 64, false);
    ASSERT_TRUE(renderer);
    std::unique_ptr<TFramebuffer> kept(backEnd->CreateFramebuffer());
    TFramebuffer* gone = backEnd->CreateFramebuffer();
    TShaderTextureSlots slots;
    slots.SetTarget(1, kept.get());
    slots.SetTarget(2, gone);
    slots.SetTarget(3, gone);
    delete gone;
    std::vector<int> bound;
    slots.ForEach([&](int location, TSlotPicture* picture) {
        if (picture->BindOn(location))
            bound.push_back(location);
    });
    EXPECT_EQ(bound, std::vector<int>{1});
    // A new target in the same slot binds again.
    std::unique_ptr<TFramebuffer> next(backEnd->CreateFramebuffer());
    slots.SetTarget(2, next.get());
    bound.clear();
    slots.ForEach([&](int location, TSlotPicture* picture) {
        if (picture->BindOn(location))
            bound.push_back(location);
    });
    EXPECT_EQ(bound, (std::vector<int>{1, 2}));
}

namespace
{

struct ScriptShaders : ::testing::Test {
    void SetUp() override
    {
        renderer = MakeRecordedRenderer(backEnd, 256, 256, false);
        ASSERT_TRUE(renderer);
        std::vector<uint8_t> pixels(32 * 32 * 4, 255);
        ASSERT_TRUE(renderer->CreateTexture(sprite, pixels.data(), 32, 32, 4, 32 * 4, true));
        std::unique_ptr<TShader> valid(backEnd->CreateShader()), invalid(backEnd->CreateShader());
        valid->Load("wave.bin");
        EXPECT_EQ(renderer->AddScriptShader(std::move(valid)), 1);
        EXPECT_EQ(renderer->AddScriptShader(std::move(invalid)), 2);
        std::unique_ptr<TShader> called(backEnd->CreateShader());
        called->Load("called.bin");
        EXPECT_EQ(renderer->AddScriptShader(std::move(called), "drawWave"), 3);
        renderer->BeginDraw(true, 0);
    }
    void TearDown() override
    {
        renderer->EndDraw();
        renderer->FreeTexture(sprite);
    }

    /// A picture wider than a texture page, drawn piece by piece (the draw callback once each).
    TRenderSprite* MakeWideSprite()
    {
        const int cap = renderer->GetTextureSizeCap();
        wideWidth = cap + cap / 2;
        std::vector<uint8_t> pixels(size_t(wideWidth) * 8 * 4, 255);
        TRenderSprite* wide = nullptr;
        EXPECT_TRUE(renderer->CreateTexture(wide, pixels.data(), wideWidth, 8, 4, wideWidth * 4, true));
        return wide;
    }
    /// Draws a wide picture whole with the program that has a draw callback.
    void DrawWide(TRenderSprite* wide)
    {
        TSpriteDraw draw;
        draw.source = wxRect(0, 0, wideWidth, 8);
        draw.destination = {0, 0, float(wideWidth), 8.0f};
        draw.colour = 0xFFFFFF;
        draw.shader = 3;
        renderer->DrawSprite(wide, draw);
    }
    int wideWidth = 0;

    /// The programs made current and whether a quad was drawn by the renderer, for one draw.
    std::pair<std::vector<std::string>, bool> Draw(int shader)
    {
        backEnd->calls.clear();
        TSpriteDraw draw;
        draw.source = wxRect(0, 0, 32, 32);
        draw.destination = {10, 20, 32, 32};
        draw.colour = 0xFFFFFF;
        draw.shader = shader;
        renderer->DrawSprite(sprite, draw);
        std::vector<std::string> used;
        bool drawn = false;
        for (const auto& call : backEnd->calls) {
            if (call.rfind("use ", 0) == 0 && std::find(used.begin(), used.end(), call) == used.end())
                used.push_back(call);
            drawn |= call == "triangles 6";
        }
        return {used, drawn};
    }

    TRecordingBackEnd* backEnd = nullptr;
    std::unique_ptr<TGraphicsOGL> renderer;
    TRenderSprite* sprite = nullptr;
};

} // namespace

TEST_F(ScriptShaders, ASpritePicksAValidScriptShaderByPosition)
{
    struct Case {
        int shader;
        std::string program;
    };
    const Case cases[] = {{-1, "use textured.bin"},
                          {0, "use textured.bin"},
                          {1, "use wave.bin"},
                          {2, "use textured.bin"},
                          {4, "use textured.bin"}};
    for (const Case& c : cases) {
        const auto [used, drawn] = Draw(c.shader);
        EXPECT_EQ(used, std::vector<std::string>{c.program}) << c.shader;
        EXPECT_TRUE(drawn) << c.shader;
    }
    // The chosen script shader gets the projection.
    backEnd->uniforms.clear();
    Draw(1);
    bool projected = false;
    for (const auto& u : backEnd->Uniforms("mvp_mat"))
        projected |= u.program == "wave.bin";
    EXPECT_TRUE(projected);
    EXPECT_NE(renderer->GetScriptShader(3), nullptr);
    EXPECT_EQ(renderer->GetScriptShaderCount(), 3);
    EXPECT_EQ(renderer->GetScriptShader(0), nullptr);
    EXPECT_EQ(renderer->GetScriptShader(4), nullptr);
    // Numbers are list positions from 1, in the order added.
    const ShaderList& list = renderer->GetShaderList();
    ASSERT_EQ(list.size(), 3u);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(list[size_t(n - 1)].program.get(), renderer->GetScriptShader(n)) << n;
    EXPECT_EQ(list[0].program->m_name, "wave.bin");
    EXPECT_EQ(list[2].drawCallback, "drawWave");
    EXPECT_TRUE(list[1].drawCallback.empty());
}

TEST_F(ScriptShaders, ADrawCallbackReceivesTheQuadInsteadOfADraw)
{
    // Without a callback installed the renderer draws the quad itself.
    EXPECT_TRUE(Draw(3).second);
    std::vector<std::string> names;
    std::vector<float> quad;
    renderer->SetShaderDrawCallback([&](const std::string& name, const float* q) {
        names.push_back(name);
        quad.assign(q, q + 16);
    });
    const auto [used, drawn] = Draw(3);
    EXPECT_EQ(used, std::vector<std::string>{"use called.bin"});
    EXPECT_FALSE(drawn);
    EXPECT_EQ(names, std::vector<std::string>{"drawWave"});
    ASSERT_EQ(quad.size(), 16u);
    EXPECT_EQ(quad[0], 10.0f); // top-left x, y
    EXPECT_EQ(quad[1], 20.0f);
    EXPECT_EQ(quad[8], 42.0f); // bottom-right x, y
    EXPECT_EQ(quad[9], 52.0f);
    // The callback's blend is the sprites' one.
    EXPECT_NE(std::find(backEnd->calls.begin(), backEnd->calls.end(), "blend 2 6 2 6"), backEnd->calls.end());
    renderer->SetShaderDrawCallback(nullptr);
}

TEST_F(ScriptShaders, ADrawCallbackThatAddsProgramsLeavesTheRestOfTheSpriteToItsShader)
{
    TRenderSprite* wide = MakeWideSprite();
    ASSERT_TRUE(wide);
    ASSERT_GE(wide->GetPieces().size(), 2u);
    // The script behind the callback creates programs, which moves the renderer's list.
    std::vector<std::string> names;
    renderer->SetShaderDrawCallback([&](const std::string& name, const float*) {
        names.push_back(name);
        for (int i = 0; i < 32; ++i)
            renderer->AddScriptShader(std::unique_ptr<TShader>(backEnd->CreateShader()));
    });
    DrawWide(wide);
    renderer->SetShaderDrawCallback(nullptr);
    EXPECT_EQ(names, std::vector<std::string>(wide->GetPieces().size(), "drawWave"));
    renderer->FreeTexture(wide);
}

TEST_F(ScriptShaders, ASpriteItsDrawCallbackGivesBackIsFreedOnceItsPiecesAreDrawn)
{
    TRenderSprite* wide = MakeWideSprite();
    ASSERT_TRUE(wide);
    const size_t pieces = wide->GetPieces().size();
    ASSERT_GE(pieces, 2u);
    // The script clears the picture it is drawing: its holder gives the last reference back.
    int calls = 0;
    renderer->SetShaderDrawCallback([&](const std::string&, const float*) {
        if (++calls == 1 && wide->Release() <= 0)
            renderer->FreeTexture(wide);
    });
    DrawWide(wide);
    renderer->SetShaderDrawCallback(nullptr);
    EXPECT_EQ(size_t(calls), pieces);
    const auto& live = GetRenderSprites();
    EXPECT_EQ(std::find(live.begin(), live.end(), wide), live.end()) << "the renderer frees it after the draw";
}
