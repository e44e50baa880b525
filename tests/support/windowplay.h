#pragma once
// The player driven by hand in a window test's child process: frames on a hand-driven clock,
// mouse moves and clicks injected as SDL events, and the window read back once the picture has
// settled. The caller has started the player (InitPlayer) and marked the window usable.

#include <string>
#include <thread>
#include <utility>

#include <SDL.h>

#include "graphicslib/graphicsOGL.h"
#include "graphicslib/preloadedPicManager.h"
#include "qjplayer/main/frameLoop.h"
#include "support/glrendering.h"
#include "support/manualclock.h"

class TWindowPlay
{
  public:
    TWindowPlay(int width, int height) : m_iWidth(width), m_iHeight(height) {}

    /// The window's pixels, top row first (the default framebuffer as the last frame left it).
    TRGBImage ReadWindow() const
    {
        auto* renderer = dynamic_cast<TGraphicsOGL*>(GetGraphicsInterface());
        if (!renderer)
            return {};
        renderer->GetSubSystem()->BindDefaultFramebuffer();
        return ReadRenderTarget(*renderer->GetSubSystem(), m_iWidth, m_iHeight);
    }
    /// Moves the clock by step milliseconds and runs one frame, count times.
    void Run(int count, int step = 20)
    {
        for (int i = 0; i < count; ++i) {
            m_clock.Advance(step);
            RunFrame();
        }
    }
    /// Frames without time passing until every picture asked for has its texture (pictures
    /// decoded by the preloader's threads arrive in their own time) and the window stops
    /// changing; at most 2000 frames.
    TRGBImage Settle()
    {
        TRGBImage previous;
        for (int i = 0; i < 2000; ++i) {
            RunFrame();
            TRGBImage image = ReadWindow();
            TPreloadedPicManager* preloader = GetGraphicsInterface()->GetPreloader();
            const bool idle = !preloader || preloader->IsIdle();
            if (i > 0 && idle && image.pixels == previous.pixels)
                return image;
            previous = std::move(image);
            if (!idle)
                std::this_thread::yield();
        }
        return previous;
    }
    static void Push(const SDL_Event& event) { SDL_PushEvent(const_cast<SDL_Event*>(&event)); }
    /// A pointer move to window pixel (x, y).
    void MoveTo(int x, int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        Push(event);
        Run(2);
    }
    /// A left click at window pixel (x, y): past the double-click time of the last one, a move
    /// there, the press and, a frame later, the release.
    void Click(int x, int y)
    {
        Run(25);
        MoveTo(x, y);
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = SDL_PRESSED;
        event.button.x = x;
        event.button.y = y;
        Push(event);
        Run(1);
        event.type = SDL_MOUSEBUTTONUP;
        event.button.state = SDL_RELEASED;
        Push(event);
        Run(1);
    }

  private:
    int m_iWidth;
    int m_iHeight;
    TManualClock m_clock;
};
