// Scene transition effects: the renderer drives its own frames until the effect has run,
// the game updating and painting through its signal handler and the sound system stepping
// its fades, and draws the effect over the painted frame.

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "baselib/log.h"
#include "baselib/stopwatch.h"
#include "datastruct/events.h"
#include "graphicslib/graphicsInterface.h"

namespace {

constexpr int kSignalUpdate = 0x1011;
constexpr int kSignalPaint = 0x2002;
constexpr int kSignalInterfaces = 0x2001;

void Send(TSignalSlot* receiver, int code, int value0)
{
    if (!receiver)
        return;
    TSignal message(code);
    message.m_iValues[0] = value0;
    TSignal reply;
    receiver->HandleSignal(message, reply);
}

/// Input during a blended transition would act on a scene the player cannot see yet; a quit
/// request stays for the main loop.
void DiscardEvents()
{
    SDL_Event event;
    bool quit = false;
    while (SDL_PollEvent(&event) != 0)
        quit = quit || event.type == SDL_QUIT;
    if (quit) {
        SDL_Event again{};
        again.type = SDL_QUIT;
        SDL_PushEvent(&again);
    }
}

/// True when the player is to end (a quit request, a lost window): a transition then stops at
/// once instead of drawing its remaining frames.
bool QuitPending()
{
    return SDL_WasInit(SDL_INIT_EVENTS) != 0 && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

/// The tunnel mask: opaque black outside a circle of radius about 127, clear inside.
std::vector<uint8_t> MakeTunnelMask()
{
    std::vector<uint8_t> mask(256 * 256 * 4, 0);
    size_t i = 0;
    for (int r = 127; r >= -128; --r)
        for (int c = 127; c >= -128; --c, i += 4)
            if (r * r + c * c > 16128)
                mask[i + 3] = 255;
    return mask;
}

float EaseInOutQuad(float x)
{
    return x < 0.5f ? 2.0f * x * x : 1.0f - 2.0f * (1.0f - x) * (1.0f - x);
}

} // namespace

void TGraphicsInterface::RunTransition(int kind, int duration, TRenderSprite* a, TRenderSprite* b,
                                       TSignalSlot* sound, TSignalSlot* game)
{
    const wxRect whole(0, 0, GetSurfaceWidth(), GetSurfaceHeight());
    const float length = float(duration);
    auto fraction = [&](int64_t elapsed) { return duration > 0 ? float(elapsed) / length : 1.0f; };
    // One transition frame: begin, update and paint the game, the effect, compose, present.
    auto frame = [&](const auto& effect, bool interfaces, bool soundStep) {
        BeginDraw(true, 0);
        Send(game, kSignalUpdate, 0);
        Send(game, kSignalPaint, 0);
        if (interfaces)
            Send(game, kSignalInterfaces, 0);
        if (soundStep)
            Send(sound, eSoundSignalUpdateFade, 0);
        effect();
        ComposeFrame(true, !IsShadedPartComposed());
        m_lastFrameTicks = SDL_GetTicks64();
    };
    auto nothing = [] {};
    TStopWatch watch;
    // The black overlay of the fades, its alpha a function of the elapsed part of the duration.
    auto fadeLoop = [&](const auto& alphaOf) {
        watch.Start();
        for (;;) {
            const float alpha = alphaOf(fraction(watch.Time64()));
            {
                wxMutexLocker lock(GetPaintMutex());
                frame(
                    [&] {
                        PrepareDraw();
                        FillRect(whole, 0, alpha);
                    },
                    false, false);
            }
            if (watch.Time64() >= duration || QuitPending())
                break;
        }
    };

    switch (kind) {
    case 1: {
        {
            wxMutexLocker lock(GetPaintMutex());
            BeginDraw(true, 0);
            ComposeFrame(true, true);
            frame([&] { FillRect(whole, 0, 1.0f); }, false, false);
        }
        fadeLoop([](float part) { return std::max(0.0f, 1.0f - part); });
        break;
    }
    case 2: {
        fadeLoop([](float part) { return std::min(1.0f, part); });
        wxMutexLocker lock(GetPaintMutex());
        BeginDraw(true, 0);
        FillRect(whole, 0, 1.0f);
        ComposeFrame(true, true);
        break;
    }
    case 4:
    case 11: {
        wxMutexLocker lock(GetPaintMutex());
        watch.Start();
        for (;;) {
            const float progress = std::max(0.0f, fraction(watch.Time64()));
            DiscardEvents();
            SetTransitionState(kind, progress);
            frame(nothing, false, true);
            if (watch.Time64() >= duration || QuitPending())
                break;
        }
        break;
    }
    case 5:
    case 6: {
        watch.Start();
        int64_t tweenTime = 0;
        int64_t previous = 0;
        for (;;) {
            DiscardEvents();
            {
                wxMutexLocker lock(GetPaintMutex());
                const int64_t now = watch.Time64();
                tweenTime = std::min<int64_t>(tweenTime + (now - previous), duration);
                previous = now;
                SetTransitionState(kind, EaseInOutQuad(duration > 0 ? float(tweenTime) / length : 1.0f));
                frame(nothing, true, true);
            }
            if (watch.Time64() >= duration || QuitPending())
                break;
        }
        break;
    }
    case 8:
    case 9: {
        std::vector<uint8_t> mask = MakeTunnelMask();
        TRenderSprite* sprite = nullptr;
        bool made = false;
        {
            wxMutexLocker lock(GetPaintMutex());
            made = CreateTexture(sprite, mask.data(), 256, 256, 4, 1024, true) && sprite;
        }
        if (made) {
            const int width = GetSurfaceWidth(), height = GetSurfaceHeight();
            const float h = float(width) * 1.2f;
            watch.Start();
            for (;;) {
                const float part = fraction(watch.Time64()) * h;
                const float s = std::clamp(kind == 8 ? h - part : part, 0.0f, h);
                const int half = int(s) >> 1;
                const wxRect d(width / 2 - half, height / 2 - half, 2 * half, 2 * half);
                wxMutexLocker lock(GetPaintMutex());
                frame(
                    [&] {
                        TSpriteDraw draw;
                        draw.source = wxRect(0, 0, 256, 256);
                        draw.destination = TFloatRect{float(d.x), float(d.y), float(d.width), float(d.height)};
                        draw.alpha = 1.0f;
                        draw.colour = 0xFFFFFFFF;
                        draw.shader = -1;
                        DrawSprite(sprite, draw);
                        if (d.y > 0)
                            FillRect(wxRect(0, 0, width, d.y), 0, 1.0f);
                        if (d.y + d.height < height)
                            FillRect(wxRect(0, d.y + d.height, width, height - d.y - d.height), 0, 1.0f);
                        if (d.x > 0)
                            FillRect(wxRect(0, 0, d.x, height), 0, 1.0f);
                        if (d.x + d.width < width)
                            FillRect(wxRect(d.x + d.width, 0, width - d.x - d.width, height), 0, 1.0f);
                    },
                    false, false);
                if (watch.Time64() >= duration || QuitPending())
                    break;
            }
            wxMutexLocker lock(GetPaintMutex());
            if (kind == 8) {
                BeginDraw(true, 0);
                ComposeFrame(true, true);
            }
            FreeTexture(sprite);
        }
        break;
    }
    case 3:
    case 7:
        QJ_ASSERT(false); // the scene control splits these into two effects
        break;
    default:
        break;
    }

    Send(sound, eSoundSignalUpdateFade, 1);
    if (a)
        FreeTexture(a);
    if (b)
        FreeTexture(b);
}
