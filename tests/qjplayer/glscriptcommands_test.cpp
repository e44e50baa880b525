// The screenshot and window commands on a real window and renderer (under Xvfb): a PNG file of
// the view's size, the savegame picture pinned and cleared, the window mode and the title.

#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "graphicslib/graphicsOGL.h"
#include "platform/process.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/scripting/propertyCommands.h"
#include "qjplayer/scripting/windowCommands.h"
#include "support/glrendering.h"
#include "support/glwindow.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/tempdir.h"

namespace glscriptcommandstest
{

constexpr int kShotWidth = 96;
constexpr int kShotHeight = 64;

/// Width and height from a PNG file's header chunk; (0, 0) when the file is shorter.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> head(24);
    in.read(reinterpret_cast<char*>(head.data()), 24);
    if (in.gcount() != 24)
        return {0, 0};
    auto word = [&](size_t at) {
        return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3];
    };
    return {word(16), word(20)};
}

class GLScriptCommands : public ::testing::Test
{
  protected:
    GLScriptCommands() : m_window(kShotWidth, kShotHeight) {}
    void SetUp() override
    {
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_renderer = MakeWindowRenderer(m_window, kShotWidth, kShotHeight);
        ASSERT_NE(m_renderer, nullptr);
        m_pPreviousWindow = GetMainState().m_pWindow;
        GetMainState().m_pWindow = m_window.Get();
        {
            TLogCapture quiet(eLogError);
            StartScripting(nullptr, u"", u"");
        }
        L = GetLuaState();
        ASSERT_NE(L, nullptr);
        for (auto registration : {&RegisterCreateScreenshot, &RegisterToggleWindowMode, &RegisterGetWindowMode,
                                  &RegisterSetWindowTitle, &RegisterSetWindowSize})
            registration(L);
    }
    void TearDown() override
    {
        ShutdownScripting();
        GetMainState().m_pWindow = m_pPreviousWindow;
        if (m_renderer)
            SetGraphicsInterface(nullptr);
    }
    std::string Value(const std::string& expression) { return RunLua(L, "return (" + expression + ")").at(0); }
    void Run(const std::string& code) { EXPECT_TRUE(RunLua(L, code).empty()) << code; }
    /// One drawn frame of the colour, code run while it is current.
    void Frame(uint32_t colour, const std::string& code)
    {
        m_renderer->SetClearColor(colour);
        m_renderer->BeginDraw(true, 0);
        m_renderer->ComposeFrame(false, true);
        Run(code);
        m_renderer->EndDraw();
    }

    TTestGLWindow m_window;
    std::unique_ptr<TGraphicsOGL> m_renderer;
    SDL_Window* m_pPreviousWindow = nullptr;
    lua_State* L = nullptr;
};

TEST_F(GLScriptCommands, ScreenshotFileIsAPngOfTheView)
{
    TTempDir dir;
    const std::string path = dir / "shot.PNG";
    Frame(0x0000FF, "createScreenshot([[" + path + "]])");
    std::string output;
    int exitCode = -1;
    ASSERT_EQ(PlatformRunCapture({"pngcheck", path}, output, 4096, &exitCode), ePlatformRunOk) << output;
    EXPECT_EQ(exitCode, 0) << output;
    const wxRect& view = m_renderer->GetViewRect();
    EXPECT_EQ(PngSize(path), std::make_pair(uint32_t(view.width), uint32_t(view.height)));
    EXPECT_EQ(view.width, kShotWidth);
}

TEST_F(GLScriptCommands, SavegamePictureIsPinnedUntilCleared)
{
    Frame(0x00FF00, "createScreenshot()");
    ASSERT_NE(m_renderer->GetScreenPicture(), nullptr);
    EXPECT_NE(m_renderer->GetScreenPicture()->GetData(), nullptr);
    // The engine's own release on leaving a menu keeps a pinned picture.
    m_renderer->ReleaseScreenCapture(false);
    EXPECT_NE(m_renderer->GetScreenPicture()->GetData(), nullptr);
    Run("createScreenshot({flags=1, clear=true})");
    EXPECT_EQ(m_renderer->GetScreenPicture()->GetData(), nullptr);
}

TEST_F(GLScriptCommands, WindowModeAndTitle)
{
    EXPECT_EQ(Value("getWindowMode()"), "false");
    Run("toggleWindowMode()");
    EXPECT_EQ(Value("getWindowMode()"), "true");
    Run("setWindowSize{x = 80, y = 60}");
    Run("toggleWindowMode()");
    EXPECT_EQ(Value("getWindowMode()"), "false");

    // A size the display cannot show is kept within it (every change of size allocates the
    // view's capture blocks), and a size below one pixel is one pixel.
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    for (const auto& [size, width, height] :
         {std::tuple{"{x = 2147483647, y = 2147483647}", display.w, display.h},
          std::tuple{"{x = -2147483648, y = 0}", 1, 1}, std::tuple{"{x = 90, y = 70}", 90, 70}}) {
        Run(std::string("setWindowSize") + size);
        int w = 0, h = 0;
        SDL_GetWindowSize(m_window.Get(), &w, &h);
        EXPECT_EQ(std::pair(w, h), std::pair(width, height)) << size;
    }

    Run("setWindowTitle('Moth')");
    EXPECT_STREQ(SDL_GetWindowTitle(m_window.Get()), "Moth");
    Run("setWindowTitle('')");
    EXPECT_STREQ(SDL_GetWindowTitle(m_window.Get()), "Moth");
}

} // namespace glscriptcommandstest
