// The shader commands and the graphics table's shader, buffer and framebuffer functions on a
// real window and renderer (under Xvfb): the uniforms a program reads back, a framebuffer that
// takes the drawing until the main one is bound again, the scripts' own geometry on screen, and a
// quit with a shader that holds a picture given by path.

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "graphicslib/glFunctions.h"
#include "graphicslib/graphicsOGL.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/main/shutdown.h"
#include "qjplayer/scripting/graphicsLua.h"
#include "qjplayer/scripting/shaderCommands.h"
#include "support/glrendering.h"
#include "support/glwindow.h"
#include "support/graphicsscripting.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/pngimage.h"
#include "support/tempdir.h"

namespace glshaderscriptstest
{

constexpr int kSize = 64;

constexpr const char* kVertexSource = "attribute vec2 position;\n"
                                      "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
constexpr const char* kFragmentSource =
    "uniform int count;\nuniform float level;\nuniform vec2 pair;\n"
    "void main() { gl_FragColor = vec4(float(count) * level, pair, 1.0); }\n";
constexpr const char* kRedSource = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";

/// clearTarget(r, g, b, a): clears the current render target of the back end.
int ClearTarget(lua_State* L)
{
    TGraphicsSubSystem* device = GetGraphicsSubSystem();
    device->SetClearColor(float(luaL_checknumber(L, 1)), float(luaL_checknumber(L, 2)),
                          float(luaL_checknumber(L, 3)), float(luaL_checknumber(L, 4)));
    device->Clear(false);
    return 0;
}

class GLShaderScripts : public ::testing::Test
{
  protected:
    GLShaderScripts() : m_window(kSize, kSize) {}
    void SetUp() override
    {
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_renderer = MakeWindowRenderer(m_window, kSize, kSize);
        ASSERT_NE(m_renderer, nullptr);
        L = StartGraphicsScripting();
        ASSERT_NE(L, nullptr);
        RegisterShaderCompile(L);
        RegisterShaderUniform(L);
        RegisterShaderSetOptions(L);
        lua_register(L, "clearTarget", &ClearTarget);
        lua_pushstring(L, kVertexSource);
        lua_setglobal(L, "vs");
        lua_pushstring(L, kFragmentSource);
        lua_setglobal(L, "fs");
        lua_pushstring(L, kRedSource);
        lua_setglobal(L, "red");
        m_renderer->SetClearColor(0x000000);
        m_renderer->BeginDraw(true, 0);
    }
    void TearDown() override
    {
        if (m_renderer)
            m_renderer->EndDraw();
        ShutdownScripting();
        SetGraphicsInterface(nullptr);
        m_renderer.reset();
    }
    std::string Value(const std::string& expression)
    {
        return RunLua(L, "return (" + expression + ")").at(0);
    }
    void Run(const std::string& code) { EXPECT_EQ(RunLua(L, code), std::vector<std::string>{}) << code; }
    TGraphicsSubSystem& Device() { return *m_renderer->GetSubSystem(); }
    std::array<int, 3> Pixel(int x, int y, int height = kSize)
    {
        return ReadRenderTargetPixel(Device(), x, y, height);
    }

    TTestGLWindow m_window;
    std::unique_ptr<TGraphicsOGL> m_renderer;
    lua_State* L = nullptr;
};

TEST_F(GLShaderScripts, TheProgramReadsTheUniformsAsTyped)
{
    ASSERT_EQ(Value("shaderCompile(vs, fs)"), "1");
    ASSERT_EQ(Value("shaderCompile(vs, red)"), "2");
    TShader* shader = m_renderer->GetScriptShader(1);
    ASSERT_TRUE(shader && shader->IsValid());
    Run("shaderUniform(1, '_i_count', 3.9) shaderUniform(1, 'level', 3.9) graphics.shaderUniform(1, 'pair', "
        "{0.25, "
        "0.5})");
    using TGetUniformiv = void (*)(unsigned, int, int*);
    using TGetUniformfv = void (*)(unsigned, int, float*);
    auto getInt = reinterpret_cast<TGetUniformiv>(SDL_GL_GetProcAddress("glGetUniformiv"));
    auto getFloat = reinterpret_cast<TGetUniformfv>(SDL_GL_GetProcAddress("glGetUniformfv"));
    ASSERT_TRUE(getInt && getFloat);
    shader->Use();
    int program = 0;
    GL().glGetIntegerv(0x8B8D /* GL_CURRENT_PROGRAM */, &program);
    int count = 0;
    float level = 0.0f, pair[2] = {};
    getInt(unsigned(program), shader->GetUniformLocation("count"), &count);
    getFloat(unsigned(program), shader->GetUniformLocation("level"), &level);
    getFloat(unsigned(program), shader->GetUniformLocation("pair"), pair);
    EXPECT_EQ(count, 3);
    EXPECT_FLOAT_EQ(level, 3.9f);
    EXPECT_FLOAT_EQ(pair[0], 0.25f);
    EXPECT_FLOAT_EQ(pair[1], 0.5f);
}

TEST_F(GLShaderScripts, AFramebufferTakesTheDrawingUntilTheMainIsBoundAgain)
{
    TFramebuffer* scene = m_renderer->GetSceneFramebuffer();
    ASSERT_EQ(Device().GetCurrentFramebuffer(), scene);
    Run("fb = graphics.createFramebuffer(64, 64) fb:bind() clearTarget(0, 1, 0, 1) "
        "graphics.bindFramebuffer()");
    EXPECT_EQ(Device().GetCurrentFramebuffer(), scene);
    EXPECT_TRUE(RenderTargetPixelNear(Device(), 10, 10, kSize, {0, 0, 0})) << "the scene stays as it was";
    Run("fb:bind()");
    EXPECT_NE(Device().GetCurrentFramebuffer(), scene);
    EXPECT_TRUE(RenderTargetPixelNear(Device(), 10, 10, kSize, {0, 255, 0}));
    EXPECT_TRUE(RenderTargetPixelNear(Device(), 63, 63, kSize, {0, 255, 0}));
    // Collected by hand while it is the target: the main one takes over.
    Run("fb:__gc()");
    EXPECT_EQ(Device().GetCurrentFramebuffer(), scene);
    Run("fb:bind() fb:__gc() fb = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(Device().GetCurrentFramebuffer(), scene);
}

TEST_F(GLShaderScripts, MakingAFramebufferLeavesTheDrawingWhereItWas)
{
    Run("made = graphics.createFramebuffer(16, 16)");
    m_renderer->FillRect(wxRect(0, 0, 20, 20), 0x0000FF, 1.0f);
    EXPECT_TRUE(RenderTargetPixelNear(Device(), 5, 5, kSize, {255, 0, 0}));
    EXPECT_EQ(Device().GetCurrentFramebuffer(), m_renderer->GetSceneFramebuffer());
}

TEST_F(GLShaderScripts, OwnGeometryIsDrawnWithTheScriptsProgram)
{
    Run("shader = shaderCompile(vs, red)\n"
        "vertices = graphics.createBuffer(true, 32) vertices:update({-1, -1, 0, -1, 0, 0, -1, 0})\n"
        "indices = graphics.createIndexBuffer(true, 24) indices:update({0, 1, 2, 0, 2, 3})\n"
        "vertices:bind() graphics.setupOffsets(graphics.shaderAttrib(shader, 'position'), 2, 8, 0) "
        "indices:bind()\n"
        "graphics.shaderUse(shader)");
    TLogCapture log(eLogWarning);
    Run("graphics.drawIndexed(0, 9)");
    EXPECT_TRUE(log.Contains("drawIndexed: indices 0 to 9 are outside the index buffer's 6."));
    EXPECT_TRUE(RenderTargetPixelNear(Device(), 10, 50, kSize, {0, 0, 0}));
    // The renderer's own drawing in between binds its buffers; the scripts' come back for the draw.
    m_renderer->FillRect(wxRect(40, 0, 4, 4), 0x00FF00, 1.0f);
    Run("graphics.shaderUse(shader) graphics.drawIndexed(0, 6)");
    EXPECT_TRUE(RenderTargetPixelNear(Device(), 10, 50, kSize, {255, 0, 0})) << "the lower left quarter";
    EXPECT_TRUE(RenderTargetPixelNear(Device(), 50, 10, kSize, {0, 0, 0}));
    EXPECT_TRUE(RenderTargetPixelNear(Device(), 41, 1, kSize, {0, 255, 0}));
}

// A picture given to a script's shader by path is held by the shader's texture slot until the
// renderer goes; the quit's clear of the sprite cache frees every cached sprite, held ones too.
// The quit (in a process of its own: it clears the process's name registry) must give the
// slot's picture back first: the child ends with 0 only when the shader held the picture and
// the shutdown left no renderer behind, and a use of the freed sprite ends it through the
// sanitizer's report instead.
TEST(GLShaderScriptsQuit, AShadersPictureGivenByPathGoesBeforeTheSpriteCacheIsCleared)
{
    TTempDir dir;
    TRGBImage picture{8, 8, std::vector<uint8_t>(8 * 8 * 3, 200)};
    ASSERT_TRUE(WritePngRGB(dir / "noise.png", picture));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TTestGLWindow window(kSize, kSize);
            if (!window.IsReady())
                _exit(3);
            TGraphicsOGL* renderer = MakeWindowRenderer(window, kSize, kSize).release();
            lua_State* L = renderer ? StartGraphicsScripting() : nullptr;
            if (!L)
                _exit(4);
            RegisterShaderCompile(L);
            RegisterShaderUniform(L);
            lua_pushstring(L, kVertexSource);
            lua_setglobal(L, "vs");
            lua_pushstring(L, "uniform sampler2D tex;\n"
                              "void main() { gl_FragColor = texture2D(tex, vec2(0.5, 0.5)); }\n");
            lua_setglobal(L, "fs");
            if (!RunLua(L, "shader = shaderCompile(vs, fs)\n"
                           "graphics.shaderUniform(shader, '_t_tex', 'zorpath:" +
                               (dir / "noise.png") + "')")
                     .empty())
                _exit(5);
            // The cache lists the picture among the sprites in use: the shader's slot holds it.
            std::vector<wxString> report;
            renderer->ReportSpriteCache(report);
            const auto used = std::find(report.begin(), report.end(), u"Sprites which are currently used:");
            if (std::find_if(used, report.end(), [](const wxString& line) {
                    return line.ToUTF8().find("noise.png") != std::string::npos;
                }) == report.end())
                _exit(6);
            ShutdownPlayer(false);
            _exit(GetGraphicsInterface() == nullptr ? 0 : 7);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace glshaderscriptstest
