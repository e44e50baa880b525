#pragma once
// The player's main function and the process-wide state of the main module
// that the initialisation, the frame and the shutdown share; the error message
// box, the quit request and the single-instance name. The initialisation and
// the frame are their own modules.

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <SDL.h>

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/stopwatch.h"
#include "baselib/wxstring.h"

/// What a left press stands for, decided when it comes: its release follows that decision,
/// whatever Ctrl is by then.
enum ELeftPress { eLeftPressNone, eLeftPressPlain, eLeftPressCtrl };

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
    ELeftPress m_eLeftPress = eLeftPressNone;
    TStopWatch m_holdWatch;
    TStopWatch m_clickWatch;
    int m_iCursorX = 0;
    int m_iCursorY = 0;
    // The hold time is the game control's (GetMouseHoldTime): the game's field writes it.
    int m_iGameWidth = 0;
    int m_iGameHeight = 0;
    int m_iWindowWidth = 0;
    int m_iWindowHeight = 0;
    // The gamepad sticks are the gamepad manager's (GetGamepadSticks).
    /// The part of the window the render screen occupies (letterboxing), in drawable pixels.
    wxRect m_viewport;
    wxLogFile m_logFile;
    wxString m_logFilePath;
    /// The log was opened where the option lf says and stays there.
    bool m_bLogFileGiven = false;
    wxString m_programPath;
    wxString m_gameName;
    wxString m_startScene;
    std::string m_debuggerHost;
    int m_iDebuggerPort = -1;
    /// The sound system holds the user's volumes: from the initialisation's setting of them to
    /// the shutdown.
    bool m_bVolumesSet = false;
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

/// While it lives, SIGINT and SIGTERM end every child process of this process (SIGKILL) instead
/// of what their handlers did, so that a wait for a child (SDL's message box) ends; the signal is
/// kept. One at a time, main thread.
class TChildrenEndOnSignal
{
  public:
    TChildrenEndOnSignal();
    ~TChildrenEndOnSignal();
    TChildrenEndOnSignal(const TChildrenEndOnSignal&) = delete;
    TChildrenEndOnSignal& operator=(const TChildrenEndOnSignal&) = delete;
    /// The first signal that came, 0 while none did.
    int Signalled() const;

  private:
    int m_iReadEnd = -1;
    int m_iWriteEnd = -1;
    bool m_bInstalled = false;
    std::thread m_watcher;
    struct sigaction m_previousInterrupt = {};
    struct sigaction m_previousTerminate = {};
    sigset_t m_previousMask = {};
};

/// A modal error box with one "OK" button (logged instead when headless). Blocks until closed;
/// SIGINT and SIGTERM close it too (TChildrenEndOnSignal), and then the result is false.
bool ShowErrorMessageBox(const wxString& title, const wxString& message);
/// The text of the box after a failed initialisation: the first and the last error line the
/// start logged (the cause and what it stopped) and the log file's native path.
wxString MakeStartFailureMessage(const std::vector<wxString>& errors, const wxString& logPath);
/// What to say when SDL finds no display: the display the environment names (DISPLAY, else
/// WAYLAND_DISPLAY) that could not be opened, with SDL's reason, or that none is named.
wxString DescribeMissingDisplay(const char* display, const char* waylandDisplay, const wxString& sdlError);
/// Pushes a quit event; a failed push logs and ends the process with exit code 1.
void PushQuitEvent();
/// True when the player is to end: the frame loop stopped, or a quit event (SIGINT, SIGTERM, the
/// window closed or lost) waits in SDL's queue, which it fills from the window system first.
/// Main thread; the check that long work before a frame asks (SetQuitPendingCheck).
bool PlayerQuitPending();

/// Watches the window system for the game window's loss (X11; elsewhere nothing): the first
/// error about the window (destroyed from outside, not closed through the desktop, which asks
/// with a quit) logs "The game window is gone ..." and pushes a quit, and that error and every
/// later one are passed over, so the player ends as after a quit. A lost connection to the
/// display: see WatchDisplayConnection.
void WatchGameWindow(SDL_Window* window);
/// A lost connection to the display (X11; elsewhere nothing) logs "The connection to the display
/// is lost ..." and ends the process with status 1 at once (EndWithoutDisplay). From before SDL's start
/// on; called again once SDL chose its video driver (the crash watch needs to know it).
void WatchDisplayConnection();
/// Before the watched window is destroyed after its loss: the shutdown does not wait on the
/// display for the lost window's unmapping (nothing else happens while the window is there).
void UnblockLostWindowHide();
/// False once the watched window is known to be gone; asks the display first (a round trip),
/// so that a destroy no request has met yet counts too. Main thread.
bool GameWindowIsThere();
/// True once the display server has closed the player's connections (asked of a connection of
/// its own that nothing else uses; false where there is none). Any moment, no round trip.
bool DisplayServerGone();
/// text with each of its lines broken into lines of at most columns characters, at the last
/// space or path separator before the width where there is one (a separator stays at the end of
/// its line); the line breaks it had stay.
wxString WrapMessageLines(const wxString& text, size_t columns);
/// How many characters a line of the error message box may hold on a screen this wide.
size_t MessageBoxColumns(int screenWidth);
/// After the watched window was lost: takes in the errors its last requests bring (the shutdown
/// calls it once the window is destroyed, before SDL closes the display).
void SettleLostWindow();

/// "Gloamcrest Player-<user>-<program path with every "\" and ":" turned into "-">".
wxString MakeInstanceLockName(const wxString& user, const wxString& programPath);

/// Opens path (mode "w") as the log's file, replacing an open one; false (the open one kept, the
/// system's reason in failure) when it cannot be made.
bool OpenLogFile(const wxString& path, wxString* failure = nullptr);
/// True when a file starting with these bytes is a log the player wrote: empty, or its first
/// line starts with the log's time stamp.
bool LooksLikePlayerLog(std::string_view start);
/// Why the option -lf must not write its log at logPath (the game file's path as the command
/// line gave it beside): the game file itself, or a file that is there and is not a player's log;
/// empty when the log may go there.
wxString RefusedLogFileReason(const wxString& logPath, const wxString& gameFile);
/// Stops file output of the log and closes its file.
void CloseLogFile();

/// The main function: 0 after a normal end, -1 after any start-up failure.
int RunPlayer(int count, char** arguments);
