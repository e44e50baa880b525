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
