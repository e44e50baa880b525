#pragma once
// A visible SDL window with an OpenGL compatibility context, current on the
// calling thread, for tests that draw for real (under Xvfb with Mesa's software
// renderer, see run-with-xvfb.sh). Stands in for start-up's window until that lands.

#include <SDL.h>

#include <string>

class TTestGLWindow
{
  public:
    explicit TTestGLWindow(int width = 64, int height = 64)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            m_error = std::string("SDL video: ") + SDL_GetError();
            return;
        }
        // The OpenGL library stays loaded for the process too (a load count nobody drops).
        static const bool s_bLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
        (void)s_bLoaded;
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        m_pWindow = SDL_CreateWindow("test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                     SDL_WINDOW_OPENGL);
        if (!m_pWindow) {
            m_error = std::string("SDL window: ") + SDL_GetError();
            return;
        }
        m_context = SDL_GL_CreateContext(m_pWindow);
        if (!m_context)
            m_error = std::string("OpenGL context: ") + SDL_GetError();
    }
    ~TTestGLWindow()
    {
        if (m_context)
            SDL_GL_DeleteContext(m_context);
        if (m_pWindow)
            SDL_DestroyWindow(m_pWindow);
        // The video subsystem stays up for the process: quitting it unloads the X11
        // libraries, and what they keep until exit would lose its library names.
    }
    TTestGLWindow(const TTestGLWindow&) = delete;
    TTestGLWindow& operator=(const TTestGLWindow&) = delete;

    bool IsReady() const { return m_context != nullptr; }
    /// Why the window or context could not be made.
    const std::string& Error() const { return m_error; }
    SDL_Window* Get() const { return m_pWindow; }

  private:
    SDL_Window* m_pWindow = nullptr;
    SDL_GLContext m_context = nullptr;
    std::string m_error;
};
