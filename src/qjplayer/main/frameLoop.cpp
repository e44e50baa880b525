/*
 * Feeds SDL's queued events and the gamepad sticks into the game control and drives its update and
 * paint. RunFrame drains the queue through HandleFrameEvent: key and controller events are
 * forwarded as they arrive, while button and wheel events only leave one pending code in the
 * shared main state, which DeliverMouseCodes sends once the cursor has moved. Resize events keep
 * the viewport current, and the pointer mapping depends on it. A quit event only clears the
 * running flag; the end of that frame then runs the shutdown, and further calls return at once
 * while the flag stays cleared.
 */
#include "qjplayer/main/frameLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "baselib/profiler.h"
#include "graphicslib/graphicsInterface.h"
#include "mmedialib/sound.h"
#include "qjcommon/geometry.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/control/fontService.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/gameController.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/main/shutdown.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{

/// The profiler's category of the frame's update and paint phases.
constexpr int kFramePhaseCategory = 3;
constexpr int kProfilerMainThreadKey = -1;

TKeyEventSink s_keyEventSink;
std::function<void()> s_frameShutdown;
std::function<void()> s_debugConnectionPoll;

// An installed sink takes the event alone; the game control gets it only when there is no sink.
// With neither, the event is dropped.
void SendKeyEvent(int kind, const wxString& text, int key, int modifiers)
{
    if (s_keyEventSink)
        s_keyEventSink(kind, text, key, modifiers);
    else if (TGameControl* control = GetGameControl())
        control->KeyEventHandler(kind, text, key, modifiers);
}

bool CtrlHeld()
{
    return (SDL_GetModState() & KMOD_CTRL) != 0;
}

// The game control's own sound interface goes first, then the global one. The result may still be
// null, so callers test it.
TSoundInterface* FrameSound()
{
    TGameControl* control = GetGameControl();
    TSoundInterface* sound = control ? control->GetSoundInterface() : nullptr;
    return sound ? sound : GetSoundInterface();
}

void HandleWindowEvent(const SDL_WindowEvent& window)
{
    TMainState& state = GetMainState();
    switch (window.event) {
    case SDL_WINDOWEVENT_SHOWN:
        state.m_bWindowVisible = true;
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        state.m_bWindowVisible = false;
        break;
    case SDL_WINDOWEVENT_ENTER:
        state.m_bMouseInside = true;
        break;
    case SDL_WINDOWEVENT_LEAVE:
        state.m_bMouseInside = false;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        state.m_bWindowFocused = true;
        if (TSoundInterface* sound = FrameSound())
            sound->ResumeAll();
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Without this option the focus flag stays set, so RunFrame keeps updating the game in the
        // background and the sound is not paused here.
        if (state.m_bPauseOnFocusLost) {
            state.m_bWindowFocused = false;
            if (TSoundInterface* sound = FrameSound())
                sound->PauseAll();
        }
        break;
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        if (!state.m_pWindow)
            break;
        // The drawable's real size: the event's may be a fullscreen mode the window never got.
        const wxSize drawable = GetWindowDrawableSize(state.m_pWindow);
        const int width = drawable.x, height = drawable.y;
        state.m_iWindowWidth = width;
        state.m_iWindowHeight = height;
        TGraphicsInterface* renderer = GetGraphicsInterface();
        if (!renderer)
            break;
        // The render size comes from the loaded game's resolution; before a game is loaded the
        // size already in the state is kept.
        wxSize render(state.m_iGameWidth, state.m_iGameHeight);
        if (TGameControl* control = GetGameControl())
            if (TGloamcrestGame* game = control->GetGame()) {
                const wxPoint& resolution = game->GetMainObject().GetPoint(XmlId::GameWindowResolution);
                render = wxSize(resolution.x, resolution.y);
            }
        state.m_iGameWidth = render.x;
        state.m_iGameHeight = render.y;
        wxRect view;
        renderer->SetSurfaceSize(wxSize(width, height), render, view);
        // The pointer mapping subtracts this rectangle's origin and divides by its size, so it has
        // to follow each new surface size.
        state.m_viewport = view;
        if (TGameControl* control = GetGameControl())
            control->ApplyGameResolution();
        break;
    }
    default:
        break;
    }
}

void HandleButtonDown(const SDL_MouseButtonEvent& button)
{
    if (button.which == SDL_TOUCH_MOUSEID)
        return;
    TMainState& state = GetMainState();
    switch (button.button) {
    case SDL_BUTTON_LEFT:
        // Ctrl with the left button counts as the right button, with the same code 8. The held
        // flag and the hold watch stay untouched, so such a press never leads to the hold code 6.
        if (CtrlHeld()) {
            state.m_eLeftPress = eLeftPressCtrl;
            state.m_iPendingMouseCode = 8;
            break;
        }
        state.m_eLeftPress = eLeftPressPlain;
        state.m_bLeftButtonHeld = true;
        // The watch serves twice: DeliverMouseCodes compares it while the button is down, and
        // HandleButtonUp compares it again to tell a long release from a short one.
        state.m_holdWatch.Start();
        state.m_iPendingMouseCode = 3;
        break;
    case SDL_BUTTON_RIGHT:
        state.m_iPendingMouseCode = 8;
        break;
    case SDL_BUTTON_MIDDLE:
        state.m_iPendingMouseCode = 10;
        break;
    default:
        break;
    }
}

void HandleButtonUp(const SDL_MouseButtonEvent& button)
{
    if (button.which == SDL_TOUCH_MOUSEID)
        return;
    TMainState& state = GetMainState();
    switch (button.button) {
    case SDL_BUTTON_LEFT: {
        // Ctrl pressed or let go while the button is down changes nothing: a Ctrl click ends as
        // the right button, a plain press as the left one. Without a press seen, Ctrl decides.
        const bool ctrlPress =
            state.m_eLeftPress == eLeftPressNone ? CtrlHeld() : state.m_eLeftPress == eLeftPressCtrl;
        state.m_eLeftPress = eLeftPressNone;
        if (ctrlPress) {
            state.m_iPendingMouseCode = 9;
            break;
        }
        state.m_bLeftButtonHeld = false;
        state.m_iPendingMouseCode = 4;
        // A release after the hold time gives code 5 and leaves the click watch alone. A short one
        // gives 4, or 2 when it follows the previous short release by less than kDoubleClickMs.
        // The watch restarts at each short release, double clicks included, so after a pause three
        // releases 300 ms apart give 4, 2, 2.
        if (state.m_holdWatch.Time() >= GetMouseHoldTime()) {
            state.m_iPendingMouseCode = 5;
        } else {
            if (state.m_clickWatch.Time() < kDoubleClickMs)
                state.m_iPendingMouseCode = 2;
            state.m_clickWatch.Start();
        }
        break;
    }
    case SDL_BUTTON_RIGHT:
        state.m_iPendingMouseCode = 9;
        break;
    case SDL_BUTTON_MIDDLE:
        state.m_iPendingMouseCode = 11;
        break;
    default:
        break;
    }
}

} // namespace

void SetKeyEventSink(TKeyEventSink sink)
{
    s_keyEventSink = std::move(sink);
}

void SetFrameShutdown(std::function<void()> shutdown)
{
    s_frameShutdown = std::move(shutdown);
}

void HandleFrameEvent(const SDL_Event& event)
{
    TMainState& state = GetMainState();
    switch (event.type) {
    case SDL_QUIT:
        state.m_bRunning = false;
        break;
    case SDL_WINDOWEVENT:
        HandleWindowEvent(event.window);
        break;
    case SDL_KEYDOWN:
        // Alt+Return toggles fullscreen and is still sent on as an ordinary key press below.
        if (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT) != 0)
            if (TGraphicsInterface* renderer = GetGraphicsInterface())
                renderer->ToggleFullscreen();
        SendKeyEvent(1, wxString(), event.key.keysym.sym, event.key.keysym.mod);
        break;
    case SDL_KEYUP:
        SendKeyEvent(2, wxString(), event.key.keysym.sym, event.key.keysym.mod);
        break;
    case SDL_TEXTINPUT:
        SendKeyEvent(3, FromUTF8(event.text.text), 0, 0);
        break;
    case SDL_MOUSEMOTION:
        HandleMouseMotion(event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
        HandleButtonDown(event.button);
        break;
    case SDL_MOUSEBUTTONUP:
        HandleButtonUp(event.button);
        break;
    case SDL_MOUSEWHEEL:
        // A purely horizontal wheel move has y 0 and must not replace a code that is already
        // pending.
        if (state.m_bWindowFocused && event.wheel.y != 0)
            state.m_iPendingMouseCode = event.wheel.y > 0 ? 12 : 13;
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (TGameControl* control = GetGameControl())
            control->ControllerAxisHandler(event.caxis.axis, event.caxis.value, event.caxis.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        if (TGameControl* control = GetGameControl())
            control->ControllerButtonDownHandler(event.cbutton.button, event.cbutton.which);
        break;
    case SDL_CONTROLLERBUTTONUP:
        if (TGameControl* control = GetGameControl())
            control->ControllerButtonUpHandler(event.cbutton.button, event.cbutton.which);
        break;
    case SDL_CONTROLLERDEVICEADDED: {
        TGameControl* control = GetGameControl();
        TGameController* controllers = control ? control->GetGameController() : nullptr;
        // The event names a device index; the game sees the joystick instance id.
        SendKeyEvent(7, wxString(), 0, controllers ? controllers->AddController(event.cdevice.which) : -1);
        break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
        // The game is told of the removal first, while the controller is still registered.
        SendKeyEvent(8, wxString(), 0, event.cdevice.which);
        TGameControl* control = GetGameControl();
        if (TGameController* controllers = control ? control->GetGameController() : nullptr)
            controllers->RemoveController(event.cdevice.which);
        break;
    }
    case SDL_CONTROLLERDEVICEREMAPPED:
        SendKeyEvent(9, wxString(), 0, event.cdevice.which);
        break;
    default:
        break;
    }
}

namespace
{

/// A position in window units in the view's pixels, relative to the view (not clamped): on
/// high-DPI desktops the viewport is in drawable pixels, the events in window units.
void WindowToView(int& x, int& y)
{
    // With a window 1280 wide, a drawable 2560 wide and a viewport starting at 100, x = 640
    // becomes 1280 and then 1180. The product is taken in 64 bits so that it cannot overflow
    // before the division. A result below 0 or beyond the view's size means a place outside the
    // view; callers clamp it.
    TMainState& state = GetMainState();
    if (state.m_pWindow) {
        int windowWidth = 0, windowHeight = 0, drawableWidth = 0, drawableHeight = 0;
        SDL_GetWindowSize(state.m_pWindow, &windowWidth, &windowHeight);
        SDL_GL_GetDrawableSize(state.m_pWindow, &drawableWidth, &drawableHeight);
        if (windowWidth > 0 && windowHeight > 0 && (drawableWidth != windowWidth || drawableHeight != windowHeight)) {
            x = static_cast<int>(static_cast<int64_t>(x) * drawableWidth / windowWidth);
            y = static_cast<int>(static_cast<int64_t>(y) * drawableHeight / windowHeight);
        }
    }
    x -= state.m_viewport.x;
    y -= state.m_viewport.y;
}

/// The cursor at a place of the view (inside it) in game pixels.
void SetCursorFromView(int rx, int ry)
{
    // Callers must have ruled out an empty viewport, since its size is the divisor. In a view 1920
    // wide showing a game 1280 wide, 960 becomes 640, and the last pixel, 1919, becomes 1279 after
    // truncation, which is still inside the game.
    TMainState& state = GetMainState();
    state.m_iCursorX = static_cast<int>(static_cast<double>(rx) / state.m_viewport.width * state.m_iGameWidth);
    state.m_iCursorY = static_cast<int>(static_cast<double>(ry) / state.m_viewport.height * state.m_iGameHeight);
}

} // namespace

void HandleMouseMotion(int x, int y)
{
    TMainState& state = GetMainState();
    const int vx = state.m_viewport.x, vy = state.m_viewport.y;
    const int vw = state.m_viewport.width, vh = state.m_viewport.height;
    // Before the first valid viewport there is nothing to map to, and going on would divide by
    // zero.
    if (vw <= 0 || vh <= 0)
        return;
    WindowToView(x, y);
    // The stored cursor uses the clamped pair, so it stays inside the view whether or not the
    // pointer can be warped. At most one warp is made per call: the top and bottom cases already
    // use the clamped rx, so the sideways case is needed only when the height is fine.
    int rx = x, ry = y;
    bool sideways = false;
    if (rx < 0) {
        rx = 0;
        sideways = true;
    } else if (rx >= vw) {
        rx = vw - 1;
        sideways = true;
    }
    // A failing warp (no window, or a desktop that refuses) changes nothing here.
    if (ry < 0) {
        ry = 0;
        if (state.m_pWindow)
            SDL_WarpMouseInWindow(state.m_pWindow, vx + rx, vy);
    } else if (ry >= vh) {
        ry = vh - 1;
        if (state.m_pWindow)
            SDL_WarpMouseInWindow(state.m_pWindow, vx + rx, vy + vh - 1);
    } else if (sideways && state.m_pWindow) {
        SDL_WarpMouseInWindow(state.m_pWindow, vx + rx, vy + y);
    }
    SetCursorFromView(rx, ry);
}

void TakePointerPosition()
{
    TMainState& state = GetMainState();
    const int vw = state.m_viewport.width, vh = state.m_viewport.height;
    // Besides guarding the division, this keeps the upper bounds of the clamps below at 0 or more,
    // as std::clamp needs its bounds in order.
    if (!state.m_pWindow || vw <= 0 || vh <= 0)
        return;
    int x = 0, y = 0;
    if (SDL_GetMouseFocus() == state.m_pWindow) {
        SDL_GetMouseState(&x, &y);
    } else {
        // Outside the window SDL's own state is stale: the desktop's pointer, made relative.
        int windowX = 0, windowY = 0;
        SDL_GetGlobalMouseState(&x, &y);
        SDL_GetWindowPosition(state.m_pWindow, &windowX, &windowY);
        x -= windowX;
        y -= windowY;
    }
    WindowToView(x, y);
    // The pointer is only read, never moved: outside the view the cursor stands at its edge.
    SetCursorFromView(std::clamp(x, 0, vw - 1), std::clamp(y, 0, vh - 1));
}

bool IsQuickRepeat()
{
    static bool called = false;
    static uint32_t previous = 0;
    const uint32_t now = SDL_GetTicks();
    // The unsigned difference stays right when the tick counter wraps: from 4294967200 to 100 it
    // is 196, which is quick. The called flag makes the first call false even within the first 300
    // ms of ticks. Time is counted from the previous call, so calls at 1000, 1250 and 1500 give
    // false, true, true.
    const bool quick = called && static_cast<uint32_t>(now - previous) <= 300;
    called = true;
    previous = now;
    return quick;
}

void DeliverMouseCodes()
{
    // There is one slot for the pending code, so the last button or wheel event of a frame decides
    // what is sent. Without a control the code stays in the slot until a later frame can deliver
    // it.
    TMainState& state = GetMainState();
    TGameControl* control = GetGameControl();
    if (!control)
        return;
    const wxPoint cursor(state.m_iCursorX, state.m_iCursorY);
    // The move goes out first, so the game knows the cursor's place before it gets a hold or a
    // click there.
    control->DispatchMouseEvent(1, cursor);
    if (state.m_bLeftButtonHeld && state.m_holdWatch.Time() >= GetMouseHoldTime()) {
        control->DispatchMouseEvent(6, cursor);
        // Clearing the flag sends code 6 once per press; the release still gives code 5, because
        // that test reads only the watch.
        state.m_bLeftButtonHeld = false;
    }
    // The drop request is taken before the code is looked at, so it is used up even in a frame
    // with nothing pending and cannot swallow a later click.
    if (!control->TakeDropPendingMouseCode() && state.m_iPendingMouseCode != 0)
        control->DispatchMouseEvent(state.m_iPendingMouseCode, cursor);
    state.m_iPendingMouseCode = 0;
}

// The order matters: events first, then the stick's cursor step, walking and the mouse codes, then
// update and paint, so that the game sees this frame's input. While the window is hidden, the wait
// with a null event leaves the event that ended it in the queue, where the next frame's loop finds
// it.
void RunFrame()
{
    TMainState& state = GetMainState();
    if (!state.m_bRunning)
        return;
    if (s_debugConnectionPoll)
        s_debugConnectionPoll();
    AdvanceFonts();
    TGameControl* control = GetGameControl();
    if (control && control->IsMoviePlaying()) {
        // The movie reads the input itself.
        SDL_PumpEvents();
        // The movie took the pointer's moves: the cursor starts after it where the pointer is.
        if (!control->UpdateMovie())
            TakePointerPosition();
        ProfilerReportFrame();
        return;
    }
    // SDL_PeepEvents does not gather input by itself, so the queue has to be pumped before it is
    // drained.
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, 0, 0xFFFF) > 0)
        HandleFrameEvent(event);
    if (!state.m_bRunning) {
        // A quit (a signal, the window closed or lost) ends the player now: an update and a
        // paint more (a new scene's first, which loads its pictures) would keep it for seconds.
    } else if (!state.m_bWindowVisible) {
        // A hidden window waits for the next event.
        SDL_WaitEvent(nullptr);
    } else {
        // Steps and game sizes are scripts' numbers: the sum is taken in 64 bits, and a game size
        // below zero leaves the cursor at 0.
        const wxPoint step = GetGamepadSticks().m_cursorStep;
        // With a game width of 1280, a cursor at 1270 and a step of 25 give 1295, which is held at
        // 1280. The inner max keeps the upper bound from falling below 0, as std::clamp requires.
        state.m_iCursorX = static_cast<int>(
            std::clamp<int64_t>(int64_t{state.m_iCursorX} + step.x, 0, std::max(0, state.m_iGameWidth)));
        state.m_iCursorY = static_cast<int>(
            std::clamp<int64_t>(int64_t{state.m_iCursorY} + step.y, 0, std::max(0, state.m_iGameHeight)));
        WalkByStick();
        DeliverMouseCodes();
        if (control) {
            // Only the update depends on the focus; painting and the audio buses go on, so an
            // unfocused window still shows its picture.
            if (state.m_bWindowFocused) {
                ProfilerBeginSection(kFramePhaseCategory, "", kProfilerMainThreadKey);
                control->Update();
                ProfilerEndSection(kFramePhaseCategory, kProfilerMainThreadKey);
            }
            // The paint ends this section itself (the renderer restarts it when drawing begins).
            ProfilerBeginSection(kFramePhaseCategory, "", kProfilerMainThreadKey);
            control->PaintFrame(true);
            if (TSoundInterface* sound = FrameSound())
                sound->UpdateBuses();
            // A quit asked for by the game is honoured after the paint and ends the player in this
            // same frame.
            if (control->IsQuitRequested())
                state.m_bRunning = false;
        }
    }
    ProfilerReportFrame();
    if (!state.m_bRunning) {
        // An installed shutdown replaces all three default steps, so it has to do whatever
        // cleaning up is needed. By default SDL_Quit comes last, because the controllers have to
        // be closed while SDL is still running.
        if (s_frameShutdown) {
            s_frameShutdown();
        } else {
            ShutdownPlayer(true);
            CloseGameControllers();
            SDL_Quit();
        }
    }
}

void SetDebugConnectionPoll(std::function<void()> poll)
{
    s_debugConnectionPoll = std::move(poll);
}

void AdvanceFonts()
{
    TGameControl* control = GetGameControl();
    // A font manager of another kind yields null here and gets no upkeep.
    auto* fonts = control ? dynamic_cast<TFontService*>(control->GetFontManager()) : nullptr;
    if (!fonts)
        return;
    for (const std::unique_ptr<TCFont>& font : fonts->GetManager().GetFonts())
        font->Update();
}

void WalkByStick()
{
    // The cheap test first: this runs every frame.
    TGamepadSticks& sticks = GetGamepadSticks();
    if (sticks.m_walk == wxPoint(0, 0) && !sticks.m_bStopWalking)
        return;
    TGameControl* control = GetGameControl();
    TGloamcrestGame* game = control ? control->GetGame() : nullptr;
    // During a cutscene the sticks are left as they are, so a stop request waits until the
    // cutscene is over.
    if (!game || !game->GetMainObject().GetLink(XmlId::GameCutsceneAction).IsEmpty())
        return;
    const double length = std::sqrt(static_cast<double>(sticks.m_walk.x) * sticks.m_walk.x +
                                    static_cast<double>(sticks.m_walk.y) * sticks.m_walk.y);
    // The stick vector is scaled to length 100, so the walking distance does not depend on how far
    // the stick is pushed: (30, 40) has length 50, f is 0.5 and the result is (60, 80).
    const double f = length / 100.0;
    if (f == 0.0)
        sticks.m_walk = wxPoint(0, 0);
    else
        sticks.m_walk = wxPoint(static_cast<int>(sticks.m_walk.x / f), static_cast<int>(sticks.m_walk.y / f));
    // At rest the vector is (0, 0), so the target below is the character's own position, which
    // ends the walk. With the flag cleared, the next frame returns at the first test instead of
    // giving the order again.
    sticks.m_bStopWalking = false;
    TGCharacter* character = control->GetCurrentCharacter();
    if (!character)
        return;
    const wxPoint position = character->GetPoint(XmlId::CharacterPosition);
    const int64_t speed = character->GetLink(XmlId::CharacterCurrentOutfit).GetInt(XmlId::OutfitCharacterSpeed);
    const double size = character->GetFloat(XmlId::CharacterSize);
    // Integer product first, as a float, then scaled in double precision and truncated.
    const auto offset = [&](int stick) {
        return static_cast<double>(static_cast<float>(speed * stick)) * size * 0.02 / 30.0 / 100.0;
    };
    // A character scaled far up by its way points aims beyond the int range: held at its ends.
    const wxPoint target(TruncateToInt(position.x + offset(sticks.m_walk.x)),
                         TruncateToInt(position.y + offset(sticks.m_walk.y)));
    character->SetDirectControl(true);
    character->WalkTo(target, false, true, true);
}
