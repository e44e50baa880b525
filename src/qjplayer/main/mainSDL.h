#pragma once
// The player's main function and the process-wide state of the main module
// that the initialisation, the frame and the shutdown share; the error message
// box, the quit request and the single-instance name. The initialisation and
// the frame are their own modules.

#include <cstdint>
#include <string>

#include <SDL.h>

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/stopwatch.h"
#include "baselib/wxstring.h"

/// The state of the main module. Main thread only.
struct TMainState {
    bool m_bRunning = true;
    bool m_bPauseOnFocusLost = true;
    SDL_Window* m_pWindow = nullptr;
    SDL_GLContext m_glContext = nullptr;
    uint32_t m_windowFlags = 0;
    bool m_bWindowVisible = false;
    bool m_bMouseInside = false;
    bool m_bWindowFocused = false;
    int m_iPendingMouseCode = 0;
    bool m_bLeftButtonHeld = false;
    TStopWatch m_holdWatch;
    TStopWatch m_clickWatch;
    int m_iCursorX = 0;
    int m_iCursorY = 0;
    int m_iHoldTime = 0;
    int m_iGameWidth = 0;
    int m_iGameHeight = 0;
    int m_iWindowWidth = 0;
    int m_iWindowHeight = 0;
    // The gamepad sticks are the gamepad manager's (GetGamepadSticks).
    /// The part of the window the render screen occupies (letterboxing), in drawable pixels.
    wxRect m_viewport;
    wxLogFile m_logFile;
    wxString m_logFilePath;
    wxString m_programPath;
    wxString m_gameName;
    wxString m_startScene;
    std::string m_debuggerHost;
    int m_iDebuggerPort = -1;
};

TMainState& GetMainState();

/// The size of the window's drawable as the window system has it. SDL's own size is the display
/// mode's after a switch to fullscreen, also where no window manager resized the window (X11
/// without one), so on X11 the window's attributes are asked; elsewhere SDL's drawable size.
wxSize GetWindowDrawableSize(SDL_Window* window);

/// False for SDL's video drivers that show nothing ("offscreen", "dummy") and for none; SDL falls
/// back to them when no display is found.
bool ShowsOnADisplay(const char* videoDriver);

/// The environment switch of runs without a desktop: message boxes are logged instead of shown
/// and the log is not handed to the desktop. Set when QJ_HEADLESS holds a non-empty value.
bool IsHeadless();

/// A modal error box with one "OK" button (logged instead when headless). Blocks until closed.
void ShowErrorMessageBox(const wxString& title, const wxString& message);
/// Pushes a quit event; a failed push logs and ends the process with exit code 1.
void PushQuitEvent();

/// Watches the window system for the game window's loss (X11; elsewhere nothing): the first
/// error about the window (destroyed from outside, not closed through the desktop, which asks
/// with a quit) logs "The game window is gone ..." and pushes a quit, and that error and every
/// later one are passed over, so the player ends as after a quit. A lost connection to the
/// display logs "The connection to the display is lost ..." before the library ends the process.
void WatchGameWindow(SDL_Window* window);
/// Before the watched window is destroyed after its loss: the shutdown does not wait on the
/// display for the lost window's unmapping (nothing else happens while the window is there).
void UnblockLostWindowHide();
/// After the watched window was lost: takes in the errors its last requests bring (the shutdown
/// calls it once the window is destroyed, before SDL closes the display).
void SettleLostWindow();

/// "Gloamcrest Player-<user>-<program path with every "\" and ":" turned into "-">".
wxString MakeInstanceLockName(const wxString& user, const wxString& programPath);

/// Opens path (mode "w") as the log's file, replacing an open one; false when it cannot be made.
bool OpenLogFile(const wxString& path);
/// Stops file output of the log and closes its file.
void CloseLogFile();

/// The main function: 0 after a normal end, -1 after any start-up failure.
int RunPlayer(int count, char** arguments);
