#pragma once
// The player driven by hand in a window test's child process: frames on a hand-driven clock,
// mouse moves and clicks injected as SDL events, and the window read back once the picture has
// settled. StartPlayerInChild starts the player as the program would and marks the window usable;
// the hand-driven clock must exist before it is called.

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>
#include <thread>
#include <utility>

#include <AL/alc.h>
#include <AL/alext.h>
#include <SDL.h>

#include "baselib/cmdline.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/preloadedPicManager.h"
#include "mmedialib/sound.h"
#include "platform/privateMemory.h"
#include "qjplayer/console/diagnostics.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/main/frameLoop.h"
#include "qjplayer/main/initPlayer.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/main/startupSettings.h"
#include "qjplayer/runtime/textGame.h"
#include "support/glrendering.h"
#include "support/manualclock.h"

/// Frames without time passing until every picture asked for has its texture (pictures decoded by
/// the preloader's threads arrive in their own time) and the window, as read gives it, stops
/// changing; at most 2000 frames.
template <class Read> TRGBImage SettleWindow(Read read)
{
    TRGBImage previous;
    for (int i = 0; i < 2000; ++i) {
        RunFrame();
        TRGBImage image = read();
        TPreloadedPicManager* preloader = GetGraphicsInterface()->GetPreloader();
        // A paused preloader holds its queue until resumed: nothing more arrives meanwhile.
        const bool idle = !preloader || preloader->IsPaused() || preloader->IsIdle();
        if (i > 0 && idle && image.pixels == previous.pixels)
            return image;
        previous = std::move(image);
        if (!idle)
            std::this_thread::yield();
    }
    return previous;
}

/// The sound device held still while it lives: it mixes nothing, so every sound stays where it is
/// and still counts as playing, and plays on from there once the hold ends. A line that waits for
/// its speech ends with the speech, in real time, while a hand-driven clock runs as fast as the
/// machine makes frames: held, the line lasts on the clock however slow or loaded the machine is.
class TSoundDeviceHold
{
  public:
    TSoundDeviceHold()
    {
        ALCcontext* context = alcGetCurrentContext();
        m_pDevice = context ? alcGetContextsDevice(context) : nullptr;
        if (!m_pDevice || !alcIsExtensionPresent(m_pDevice, "ALC_SOFT_pause_device")) {
            m_pDevice = nullptr;
            return;
        }
        auto pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(m_pDevice, "alcDevicePauseSOFT"));
        if (pause)
            pause(m_pDevice);
        else
            m_pDevice = nullptr;
    }
    ~TSoundDeviceHold()
    {
        if (!m_pDevice)
            return;
        if (auto resume =
                reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(m_pDevice, "alcDeviceResumeSOFT")))
            resume(m_pDevice);
    }
    TSoundDeviceHold(const TSoundDeviceHold&) = delete;
    TSoundDeviceHold& operator=(const TSoundDeviceHold&) = delete;
    /// False when no device plays (the sound off) or it cannot be held.
    bool Held() const { return m_pDevice != nullptr; }

  private:
    ALCdevice* m_pDevice = nullptr;
};

/// Starts the player in a child process with the command line words (the program's name first)
/// and marks its window shown, focused and under the mouse. 0 when it runs; 10 when SDL does not
/// start, 11 when the command line is refused, 12 when the start-up fails.
inline int StartPlayerInChild(std::vector<std::string> words)
{
    // The sweeps' children load games thousands of times, each load noting its memory at a few
    // checkpoints. Under the sanitizer, the memory map's page walk behind the private bytes took a
    // fifth of a child's time; their shards (and only they) ask for the status counters instead.
    if (const char* source = std::getenv("QJ_TEST_PRIVATE_BYTES"); source && std::string_view(source) == "status")
        SetPrivateBytesSource(&GetStatusPrivateBytes);
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return 10;
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    const int count = int(words.size());
    wxCmdLineParser parser;
    if (!ParseCommandLine(count, arguments.data(), parser))
        return 11;
    if (!InitPlayer(u"qjplayer", count, arguments.data(), parser))
        return 12;
    TMainState& state = GetMainState();
    state.m_bWindowVisible = true;
    state.m_bMouseInside = true;
    state.m_bWindowFocused = true;
    state.m_iPendingMouseCode = 0;
    state.m_bRunning = true;
    return 0;
}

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
    /// Moves the clock by milliseconds without a frame, for a driver that runs one step of the
    /// game's update itself.
    void Advance(int milliseconds) { m_clock.Advance(milliseconds); }
    /// Frames without time passing until the window stops changing (see SettleWindow).
    TRGBImage Settle() const
    {
        return SettleWindow([this] { return ReadWindow(); });
    }
    /// The keeper's first line waits for its speech, which the null device plays in real time
    /// while the hand-driven clock runs as fast as the frames: real time passes (in short sleeps,
    /// at most 20 s) until the current text's speech no longer plays, so the clock then passes
    /// the line however fast or slow the machine is. False when the speech never ended.
    static bool LetTheSpeechEnd()
    {
        for (int waited = 0; waited < 20000; waited += 10) {
            const THText* text = GetGameControl()->GetCurrentText();
            TSoundInterface* sound = GetSoundInterface();
            if (!text || !sound || text->GetSpeechPath().empty() || !sound->IsPlaying(text->GetSpeechPath()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    /// A pointer move to window pixel (x, y).
    void MoveTo(int x, int y)
    {
        PushPointerMove(x, y);
        Run(2);
    }
    /// A left click at window pixel (x, y): past the double-click time of the last one, a move
    /// there, the press and, a frame later, the release.
    void Click(int x, int y)
    {
        Run(25);
        MoveTo(x, y);
        PushLeftButton(x, y, true);
        Run(1);
        PushLeftButton(x, y, false);
        Run(1);
    }
    /// A key pressed and, a frame later, released.
    void Key(SDL_Keycode key)
    {
        PushKey(key, true);
        Run(1);
        PushKey(key, false);
        Run(1);
    }

    // The events as the window would deliver them, for drivers that time the frames themselves.
    static void PushPointerMove(int x, int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        SDL_PushEvent(&event);
    }
    static void PushLeftButton(int x, int y, bool pressed)
    {
        SDL_Event event{};
        event.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }
    /// The window pixel whose pointer the player takes for game pixel (x, y): through the
    /// letterbox view, rounded up so that the player's scaling down lands on the pixel again.
    static wxPoint GameToWindow(int x, int y)
    {
        const TMainState& state = GetMainState();
        const wxRect& view = state.m_viewport;
        if (view.width <= 0 || view.height <= 0 || state.m_iGameWidth <= 0 || state.m_iGameHeight <= 0)
            return wxPoint(x, y);
        const auto up = [](int64_t numerator, int64_t denominator) {
            return int((numerator + denominator - 1) / denominator);
        };
        return wxPoint(view.x + up(int64_t(x) * view.width, state.m_iGameWidth),
                       view.y + up(int64_t(y) * view.height, state.m_iGameHeight));
    }
    static void PushPointerMoveInGame(int x, int y)
    {
        const wxPoint at = GameToWindow(x, y);
        PushPointerMove(at.x, at.y);
    }
    static void PushLeftButtonInGame(int x, int y, bool pressed)
    {
        const wxPoint at = GameToWindow(x, y);
        PushLeftButton(at.x, at.y, pressed);
    }
    static void PushKey(SDL_Keycode key, bool pressed)
    {
        SDL_Event event{};
        event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }

  private:
    int m_iWidth;
    int m_iHeight;
    TManualClock m_clock;
};
