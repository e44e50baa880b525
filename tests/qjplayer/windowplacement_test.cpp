// The frame in a window that SDL reports fullscreen on a screen larger than the window (Xvfb,
// no window manager: the window keeps its size while SDL reports the display mode's): the
// frame loop takes the drawable's real size, so the game fills the window it really has
// instead of a view placed for the screen's size.

#include <gtest/gtest.h>

#include <array>
#include <tuple>

#include <SDL.h>

#include "qjplayer/main/frameLoop.h"
#include "qjplayer/main/mainSDL.h"
#include "support/glrendering.h"
#include "support/playerrun.h"

namespace
{

constexpr int kSmallGameWidth = 160;
constexpr int kSmallGameHeight = 90;

class GLWindowPlacement : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HasDisplay())
            GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_renderer = MakeWindowRenderer(m_window, kSmallGameWidth, kSmallGameHeight);
        ASSERT_NE(m_renderer, nullptr);
        TMainState& state = GetMainState();
        m_saved = Placement(state);
        state.m_pWindow = m_window.Get();
        state.m_iGameWidth = kSmallGameWidth;
        state.m_iGameHeight = kSmallGameHeight;
        state.m_viewport = wxRect(0, 0, kSmallGameWidth, kSmallGameHeight);
    }
    void TearDown() override
    {
        if (m_renderer) {
            SDL_SetWindowFullscreen(m_window.Get(), 0);
            SetGraphicsInterface(nullptr);
            Placement(GetMainState()) = m_saved;
        }
        m_renderer.reset();
    }
    /// Hands the window events SDL queued to the frame loop; true when one was a size change.
    static bool DeliverWindowEvents()
    {
        SDL_PumpEvents();
        bool resized = false;
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) == 1) {
            resized |= event.window.event == SDL_WINDOWEVENT_RESIZED ||
                       event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
            HandleFrameEvent(event);
        }
        return resized;
    }

    TTestGLWindow m_window{kSmallGameWidth, kSmallGameHeight};
    std::unique_ptr<TGraphicsOGL> m_renderer;
    /// The window fields of the main state the tests change, as one assignable group.
    static std::tuple<SDL_Window*&, int&, int&, int&, int&, wxRect&> Placement(TMainState& state)
    {
        return std::tie(state.m_pWindow, state.m_iGameWidth, state.m_iGameHeight, state.m_iWindowWidth,
                        state.m_iWindowHeight, state.m_viewport);
    }
    std::tuple<SDL_Window*, int, int, int, int, wxRect> m_saved;
};

} // namespace

TEST_F(GLWindowPlacement, FullscreenModeLargerThanTheWindowKeepsTheFrameInIt)
{
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    ASSERT_GT(desktop.w, kSmallGameWidth) << "the screen must be larger than the window";
    ASSERT_GT(desktop.h, kSmallGameHeight);
    DeliverWindowEvents();

    ASSERT_EQ(SDL_SetWindowFullscreen(m_window.Get(), SDL_WINDOW_FULLSCREEN), 0);
    EXPECT_TRUE(DeliverWindowEvents());
    int claimedWidth = 0, claimedHeight = 0;
    SDL_GetWindowSize(m_window.Get(), &claimedWidth, &claimedHeight);
    const wxSize drawable = GetWindowDrawableSize(m_window.Get());
    // SDL claims the mode's size; without a window manager the window never got it.
    EXPECT_NE(wxSize(claimedWidth, claimedHeight), drawable);
    EXPECT_EQ(drawable, wxSize(kSmallGameWidth, kSmallGameHeight));
    TMainState& state = GetMainState();
    EXPECT_EQ(state.m_viewport, wxRect(0, 0, kSmallGameWidth, kSmallGameHeight));
    EXPECT_EQ(wxSize(state.m_iWindowWidth, state.m_iWindowHeight), wxSize(kSmallGameWidth, kSmallGameHeight));

    // A red band at the top, a blue one at the bottom, the green clear colour between.
    m_renderer->SetClearColor(0x0000A000);
    m_renderer->BeginDraw(true, 0);
    m_renderer->FillRect(wxRect(0, 0, kSmallGameWidth, 10), 0x0000FF, 1.0f);
    m_renderer->FillRect(wxRect(0, kSmallGameHeight - 10, kSmallGameWidth, 10), 0xFF0000, 1.0f);
    m_renderer->ComposeFrame(false, true);
    const TRGBImage image = ReadRenderTarget(*m_renderer->GetSubSystem(), kSmallGameWidth, kSmallGameHeight);
    m_renderer->EndDraw();
    const auto pixel = [&image](int x, int y) {
        const uint8_t* p = &image.pixels[(size_t(y) * kSmallGameWidth + size_t(x)) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    for (const int x : {1, kSmallGameWidth / 2, kSmallGameWidth - 2}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(pixel(x, 1), (std::array<int, 3>{255, 0, 0}));
        EXPECT_EQ(pixel(x, kSmallGameHeight / 2), (std::array<int, 3>{0, 160, 0}));
        EXPECT_EQ(pixel(x, kSmallGameHeight - 2), (std::array<int, 3>{0, 0, 255}));
    }
}
