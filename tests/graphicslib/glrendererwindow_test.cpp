// The renderer's window operations on a real window (Xvfb, screen 320 x 240).
#include <gtest/gtest.h>

#include <SDL.h>

#include "glrendererfixture.h"

namespace
{

class GLRendererWindow : public TGLRendererFixture<64>
{
  protected:
    TGraphicsOGLSettings Settings() const override
    {
        TGraphicsOGLSettings settings;
        settings.windowedSize = wxSize(64, 64);
        return settings;
    }
    void TearDown() override
    {
        if (m_renderer && m_renderer->IsFullscreen())
            SDL_SetWindowFullscreen(m_window.Get(), 0);
        TGLRendererFixture<64>::TearDown();
    }

    wxSize WindowSize()
    {
        SDL_PumpEvents();
        int w = 0, h = 0;
        SDL_GetWindowSize(m_window.Get(), &w, &h);
        return {w, h};
    }
};

} // namespace

TEST_F(GLRendererWindow, WindowSizeIsSetAndKeptThroughFullscreen)
{
    EXPECT_FALSE(m_renderer->IsFullscreen());
    EXPECT_TRUE(m_renderer->SetWindowSize(120, 90));
    EXPECT_EQ(WindowSize(), wxSize(120, 90));

    m_renderer->ToggleFullscreen();
    ASSERT_TRUE(m_renderer->IsFullscreen());
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0);
    EXPECT_EQ(WindowSize(), wxSize(mode.w, mode.h)); // the display's size
    // While fullscreen a new size changes nothing and answers the fullscreen state.
    EXPECT_TRUE(m_renderer->SetWindowSize(50, 40));

    m_renderer->ToggleFullscreen();
    EXPECT_FALSE(m_renderer->IsFullscreen());
    // Back in a window the size stored before fullscreen returns, not the refused one.
    EXPECT_EQ(WindowSize(), wxSize(120, 90));
}

// A window the user resized and moved after the start (the window manager changes it, not the
// renderer): Alt+Return twice gives back that size and that place, not the start's size.
TEST_F(GLRendererWindow, FullscreenAndBackRestoresTheWindowsSizeAndPlaceBeforeTheSwitch)
{
    EXPECT_TRUE(m_renderer->SetWindowSize(120, 90));
    SDL_SetWindowSize(m_window.Get(), 100, 70);
    SDL_SetWindowPosition(m_window.Get(), 30, 20);
    EXPECT_EQ(WindowSize(), wxSize(100, 70));

    m_renderer->ToggleFullscreen();
    ASSERT_TRUE(m_renderer->IsFullscreen());
    m_renderer->ToggleFullscreen();
    ASSERT_FALSE(m_renderer->IsFullscreen());
    EXPECT_EQ(WindowSize(), wxSize(100, 70));
    int x = 0, y = 0;
    SDL_GetWindowPosition(m_window.Get(), &x, &y);
    EXPECT_EQ(wxPoint(x, y), wxPoint(30, 20));
    // The window really has that size, not only SDL's record of it.
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(m_window.Get(), &drawableWidth, &drawableHeight);
    EXPECT_EQ(wxSize(drawableWidth, drawableHeight), wxSize(100, 70));
}
