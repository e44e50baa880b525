#include "qjplayer/main/mainSDL.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <SDL_syswm.h>

#include "baselib/composedfile.h"
#include "baselib/process.h"
#include "baselib/stdpaths.h"
#include "baselib/thread.h"
#include "baselib/wxfile.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "platform/crashdump.h"
#include "qjcommon/quitRequest.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/gameController.h"
#include "qjplayer/main/frameLoop.h"
#include "qjplayer/main/framePacing.h"
#include "qjplayer/main/initPlayer.h"
#include "qjplayer/main/shutdown.h"
#include "qjplayer/main/startupSettings.h"

namespace
{

/// The timer, video, joystick, haptic and game-controller subsystems.
constexpr uint32_t kSdlSubsystems =
    SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER;

/// Hands the log file to the desktop, unless headless.
void OpenLogWithShell()
{
    if (!IsHeadless())
        ShellOpen(GetMainState().m_logFilePath);
}

void AddControllerMappings()
{
    const wxString path = TStandardPaths().GetUserConfigDir() + u"gamecontrollerdb.txt";
    if (!FileExists(path))
        return;
    SDL_RWops* file = SDL_RWFromFile(ToSystemPath(path).c_str(), "rb");
    if (file && SDL_GameControllerAddMappingsFromRW(file, 1) >= 0)
        LogAt(eLogInfo, u"Added Controller mappings from File %s", DisplayPath(path));
}

/// Joysticks plugged in before the start, in index order; later ones arrive as events.
void OpenGameControllers()
{
    TGameControl* control = GetGameControl();
    TGameController* controllers = control ? control->GetGameController() : nullptr;
    if (!controllers)
        return;
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
        controllers->AddController(index);
}

/// The refresh rate of the display mode the window is shown in; 0 when unknown.
int GetRefreshRate(SDL_Window* window)
{
    SDL_DisplayMode mode{};
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0)
        return 0;
    return mode.refresh_rate;
}

/// True when the user chose SDL's video driver (SDL_VIDEODRIVER): whatever it is, it is wanted.
bool VideoDriverRequested()
{
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    return requested && *requested;
}

void ReportNoDisplay(const wxString& sdlError)
{
    const wxString message =
        DescribeMissingDisplay(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), sdlError);
    LogAt(eLogError, u"%s", message);
    ShowErrorMessageBox(u"No display", message);
}

constexpr char16_t kDisplayLostLine[] = u"The connection to the display is lost: the player ends.";

/// The write end of the pipe that tells the watcher of TChildrenEndOnSignal a signal came; -1
/// while none watches. Written by the signal handler.
volatile sig_atomic_t s_signalPipe = -1;
volatile sig_atomic_t s_endingSignal = 0;

void OnEndingSignal(int signal)
{
    const int saved = errno;
    if (s_endingSignal == 0)
        s_endingSignal = signal;
    const char byte = 1;
    if (s_signalPipe >= 0) {
        const ssize_t written = write(s_signalPipe, &byte, 1);
        (void)written;
    }
    errno = saved;
}

/// How long the start must have slept without a break, once SIGINT or SIGTERM came, to count as
/// waiting on something outside; and how long a held signal waits at most, busy or not.
constexpr std::chrono::seconds kStartWaitingBound{1};
constexpr std::chrono::seconds kSignalHeldAtMost{5};
constexpr std::chrono::milliseconds kHeldSignalLookInterval{20};

/// True while the thread (its /proc stat file) sleeps in the kernel: waits in a call (S) or on
/// the disk (D), not runnable.
bool ThreadSleeps(const std::string& statPath)
{
    std::ifstream file(statPath);
    std::string stat;
    std::getline(file, stat);
    // "<id> (<name>) <state> ...": the name may hold anything, parentheses too.
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= stat.size())
        return false;
    const char state = stat[nameEnd + 2];
    return state == 'S' || state == 'D';
}

/// Holds SIGINT and SIGTERM (blocked, so that they wait) for the object's life or until Release:
/// the start's first moments, before SDL turns them into a quit event, end by neither while the
/// start works. A start that waits on something outside (a display that takes the connection and
/// never answers, a log FIFO nobody opens) would keep them waiting for ever: once one came, a
/// watcher ends the process with status 0 when the starting thread has slept throughout
/// kStartWaitingBound, or the signal is still held after kSignalHeldAtMost.
class TEndingSignalsHeld
{
  public:
    TEndingSignalsHeld()
    {
        sigset_t ending;
        sigemptyset(&ending);
        sigaddset(&ending, SIGINT);
        sigaddset(&ending, SIGTERM);
        m_bHeld = pthread_sigmask(SIG_BLOCK, &ending, &m_previous) == 0;
        // Made while they are blocked, the watcher never takes them itself.
        if (m_bHeld)
            m_watcher = std::thread(&TEndingSignalsHeld::Watch, this, gettid());
    }
    ~TEndingSignalsHeld() { Release(); }
    TEndingSignalsHeld(const TEndingSignalsHeld&) = delete;
    TEndingSignalsHeld& operator=(const TEndingSignalsHeld&) = delete;
    /// What the start may wait on from now on, for the line of a signal that ends it there.
    void SetAwaited(const char16_t* awaited) { m_awaited.store(awaited); }
    /// A signal that came meanwhile reaches the handler in place now.
    void Release()
    {
        if (m_watcher.joinable()) {
            {
                const std::lock_guard lock(m_mutex);
                m_bReleased = true;
            }
            m_releasedChanged.notify_all();
            m_watcher.join();
        }
        if (m_bHeld)
            pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
        m_bHeld = false;
    }

  private:
    /// The signals stay pending, visible here until the starting thread takes them at Release.
    void Watch(pid_t starter)
    {
        using TClock = std::chrono::steady_clock;
        const std::string statPath = "/proc/self/task/" + std::to_string(starter) + "/stat";
        std::optional<TClock::time_point> signalSeen;
        std::optional<TClock::time_point> asleepSince;
        std::unique_lock lock(m_mutex);
        while (!m_releasedChanged.wait_for(lock, kHeldSignalLookInterval, [this] { return m_bReleased; })) {
            sigset_t pending;
            if (sigpending(&pending) != 0)
                continue;
            const int signal = sigismember(&pending, SIGTERM) == 1  ? SIGTERM
                               : sigismember(&pending, SIGINT) == 1 ? SIGINT
                                                                    : 0;
            if (signal == 0)
                continue;
            const TClock::time_point now = TClock::now();
            if (!signalSeen)
                signalSeen = now;
            if (!ThreadSleeps(statPath))
                asleepSince.reset();
            else if (!asleepSince)
                asleepSince = now;
            if ((asleepSince && now - *asleepSince >= kStartWaitingBound) ||
                now - *signalSeen >= kSignalHeldAtMost) {
                // Nothing of a game is loaded yet: there are no volumes to write. The starting
                // thread may hold the log while its write waits: then the line is left out.
                TryLogMessage(u"Signal %d came while the start waited on %s: the player ends.", signal,
                              wxString(m_awaited.load()));
                std::_Exit(0);
            }
        }
    }

    sigset_t m_previous{};
    bool m_bHeld = false;
    std::atomic<const char16_t*> m_awaited{u"its own work"};
    std::mutex m_mutex;
    std::condition_variable m_releasedChanged;
    bool m_bReleased = false;
    std::thread m_watcher;
};

/// For the one that did not take the display's loss: the one that did ends the process.
[[noreturn]] void WaitForTheDisplayLossEnd()
{
    for (;;)
        pause();
}

/// Nothing to do: the write that met the closed connection returns its error (EPIPE).
void OnBrokenPipe(int) {}

/// Ends every child process of this process (each thread's children, as /proc lists them).
void KillChildProcesses()
{
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream children(task.path() / "children");
        pid_t child = 0;
        while (children >> child)
            kill(child, SIGKILL);
    }
}

#if defined(SDL_VIDEO_DRIVER_X11)
/// The watched window and the handlers it replaced; main thread (Xlib calls its handlers on the
/// thread whose request failed: the main thread draws and pumps the window's events).
Display* s_watchedDisplay = nullptr;
::Window s_watchedWindow = 0;
bool s_bWindowLost = false;
XErrorHandler s_previousErrorHandler = nullptr;

int OnXError(Display* display, XErrorEvent* error)
{
    if (!s_bWindowLost && (s_watchedWindow == 0 || error->resourceid != s_watchedWindow))
        return s_previousErrorHandler ? s_previousErrorHandler(display, error) : 0;
    if (!s_bWindowLost) {
        s_bWindowLost = true;
        // The frame under way (a scene's first, a model's shaders) would go on drawing for
        // nobody for seconds: the drawing work not yet started is left out from here on.
        SetDrawingWindowGone(true);
        LogAt(eLogError, u"The game window is gone (X error %d on request %d): the player ends.",
              int(error->error_code), int(error->request_code));
        PushQuitEvent();
    }
    return 0;
}

/// A second connection to the display, opened once and never used: a crash handler can ask it
/// whether the server is still there without touching the connection the libraries crashed in.
Display* s_crashWatchDisplay = nullptr;
/// The player's own process: SDL shows a message box in a forked child, which inherits the
/// handlers but none of the threads.
pid_t s_playerProcess = 0;

/// Once the display server has closed its connections, how long the main thread has to meet the
/// loss itself (its next request does), and how long its end after that may take.
constexpr std::chrono::seconds kDisplayLossNoticeBound{3};
constexpr std::chrono::seconds kDisplayLossEndBound{5};

/// Waits until the display server has closed the watch connection. A main thread that has not met
/// the loss kDisplayLossNoticeBound later is held where it never asks the display again (a driver's
/// wait, a write that blocks, a lock the error path needs): the line is said from here, without
/// waiting on any output, and the process ends with status 1.
void WatchDisplayServer(int descriptor)
{
    while (!CrashDisplayWatchClosed()) {
        // Nothing is asked on the connection: anything that comes stays unread, looked at again.
        pollfd connection = {descriptor, POLLIN, 0};
        if (poll(&connection, 1, -1) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(kDisplayLossNoticeBound);
    if (TakeDisplayLoss()) {
        WriteDisplayLostLine();
        std::_Exit(1);
    }
    std::this_thread::sleep_for(kDisplayLossEndBound);
    std::_Exit(1);
}

void WatchDisplayForCrashes()
{
    if (s_crashWatchDisplay)
        return;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string_view(driver) != "x11")
        return;
    s_crashWatchDisplay = XOpenDisplay(nullptr);
    if (!s_crashWatchDisplay)
        return;
    const time_t now = time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    SetCrashDisplayWatch(ConnectionNumber(s_crashWatchDisplay), wxString(kDisplayLostLine).ToUTF8(),
                         local.tm_gmtoff);
    // Made with the quit signals blocked, the watch leaves them to the main thread.
    sigset_t quit, previous;
    sigemptyset(&quit);
    sigaddset(&quit, SIGINT);
    sigaddset(&quit, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &quit, &previous);
    std::thread(WatchDisplayServer, ConnectionNumber(s_crashWatchDisplay)).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

int OnXIOError(Display*)
{
    // The message box's child ends without a word: the player's process says it once, and the
    // child has no audio threads for the shutdown's close of the device to wait for.
    if (s_playerProcess != 0 && getpid() != s_playerProcess)
        _exit(1);
    if (!TakeDisplayLoss())
        WaitForTheDisplayLossEnd();
    LogAt(eLogError, u"%s", wxString(kDisplayLostLine));
    // Not the library's own handler: its exit would run SDL's exit handler, which waits for
    // events on the dead connection for ever.
    EndWithoutDisplay(1);
}
#endif

} // namespace

void WatchGameWindow(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    s_watchedDisplay = info.info.x11.display;
    s_watchedWindow = info.info.x11.window;
    s_bWindowLost = false;
    SetDrawingWindowGone(false);
    const XErrorHandler previous = XSetErrorHandler(OnXError);
    if (previous != OnXError)
        s_previousErrorHandler = previous;
    WatchDisplayConnection();
#else
    (void)window;
#endif
}

void WatchDisplayConnection()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    // The handler is the process's, for every connection: set whatever driver SDL chose.
    s_playerProcess = getpid();
    XSetIOErrorHandler(OnXIOError);
    // The display can also go while the window is made, inside the GL driver, which then
    // crashes on the dead connection instead of calling the handler.
    WatchDisplayForCrashes();
#endif
}

void UnblockLostWindowHide()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    // SDL hides a window before it destroys it and then waits for the server's UnmapNotify, which
    // never comes for a window that is gone (whether it waits at all depends on a state query the
    // lost window answers with an error): the notice it waits for is queued here.
    if (!s_watchedDisplay || s_watchedWindow == 0)
        return;
    // A window destroyed just before the shutdown has not said so yet: the query's error does.
    XWindowAttributes attributes{};
    if (!s_bWindowLost && XGetWindowAttributes(s_watchedDisplay, s_watchedWindow, &attributes) != 0)
        return;
    if (!s_bWindowLost)
        return;
    XEvent unmap{};
    unmap.xunmap.type = UnmapNotify;
    unmap.xunmap.display = s_watchedDisplay;
    unmap.xunmap.event = s_watchedWindow;
    unmap.xunmap.window = s_watchedWindow;
    XPutBackEvent(s_watchedDisplay, &unmap);
#endif
}

bool DisplayServerGone()
{
    return CrashDisplayWatchClosed();
}

wxString WrapMessageLines(const wxString& text, size_t columns)
{
    if (columns == 0)
        return text;
    wxString wrapped;
    size_t lineStart = 0;
    while (lineStart <= text.size()) {
        size_t lineEnd = text.find(u'\n', lineStart);
        if (lineEnd == wxString::npos)
            lineEnd = text.size();
        // Each line of the text is broken at its last space or path separator before the width
        // (the space dropped, the separator kept at the line's end); only a word without either
        // that is longer than the width is cut there.
        size_t at = lineStart;
        while (lineEnd - at > columns) {
            const size_t space = text.rfind(u' ', at + columns);
            const size_t separator = text.find_last_of(u"/\\", at + columns - 1);
            const bool atSpace = space != wxString::npos && space > at;
            const bool atSeparator = separator != wxString::npos && separator > at;
            if (!atSpace && !atSeparator) {
                wrapped += text.Mid(int(at), int(columns)) + u"\n";
                at += columns;
            } else if (atSeparator && (!atSpace || separator >= space)) {
                wrapped += text.Mid(int(at), int(separator + 1 - at)) + u"\n";
                at = separator + 1;
            } else {
                wrapped += text.Mid(int(at), int(space - at)) + u"\n";
                at = space + 1;
            }
        }
        wrapped += text.Mid(int(at), int(lineEnd - at));
        if (lineEnd == text.size())
            break;
        wrapped += u"\n";
        lineStart = lineEnd + 1;
    }
    return wrapped;
}

size_t MessageBoxColumns(int screenWidth)
{
    // SDL's box draws its text in a 12-point font, up to 9 pixels a character, with margins.
    constexpr int kCharacterPixels = 9;
    constexpr int kMarginPixels = 80;
    constexpr int kLeastColumns = 20;
    return size_t(std::max(kLeastColumns, (screenWidth - kMarginPixels) / kCharacterPixels));
}

bool GameWindowIsThere()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    // A window destroyed from outside says so only through the error of a request on it: one
    // round trip that asks for its geometry brings that error (or an earlier one's) to the
    // handler now.
    if (!s_bWindowLost && s_watchedDisplay && s_watchedWindow != 0) {
        ::Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry(s_watchedDisplay, s_watchedWindow, &root, &x, &y, &width, &height, &border, &depth);
    }
    return !s_bWindowLost;
#else
    return true;
#endif
}

void SettleLostWindow()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    // The errors the requests on the lost window still bring come in now, to this handler: SDL's
    // close of the display puts the library's own handler back, which would end the process.
    if (s_bWindowLost && s_watchedDisplay)
        XSync(s_watchedDisplay, False);
#endif
}

bool ShowsOnADisplay(const char* videoDriver)
{
    if (!videoDriver)
        return false;
    const std::string_view name(videoDriver);
    return name != "offscreen" && name != "dummy" && name != "evdev";
}

wxSize GetWindowDrawableSize(SDL_Window* window)
{
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    XWindowAttributes attributes{};
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
        XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0) {
        width = attributes.width;
        height = attributes.height;
    }
#endif
    return {width, height};
}

TMainState& GetMainState()
{
    static TMainState state;
    return state;
}

bool IsHeadless()
{
    const char* value = std::getenv("QJ_HEADLESS");
    return value && *value;
}

wxString DescribeMissingDisplay(const char* display, const char* waylandDisplay, const wxString& sdlError)
{
    const wxString reason = sdlError.empty() ? wxString(u"no reason given") : sdlError;
    if (display && *display)
        return wxString::Format(u"The display \"%s\" (DISPLAY) could not be opened: %s.", FromUTF8(display),
                                reason);
    if (waylandDisplay && *waylandDisplay)
        return wxString::Format(u"The display \"%s\" (WAYLAND_DISPLAY) could not be opened: %s.",
                                FromUTF8(waylandDisplay), reason);
    return u"No display to open the game window on: neither DISPLAY nor WAYLAND_DISPLAY names one. Start the "
           u"player on a desktop (or set SDL_VIDEODRIVER to choose SDL's video driver).";
}

wxString MakeStartFailureMessage(const std::vector<wxString>& errors, const wxString& logPath)
{
    wxString message = u"Init failed, could not load game.\n";
    if (errors.empty())
        message += u"The log names no reason.\n";
    else {
        // The first error names the cause, the last what it stopped; the lines between are in the log.
        message += errors.front() + u"\n";
        if (errors.size() > 1 && errors.back() != errors.front())
            message += errors.back() + u"\n";
    }
    message += wxString::Format(u"For more info view %s.", DisplayPath(logPath));
    return message;
}

bool ShowErrorMessageBox(const wxString& title, const wxString& message)
{
    if (IsHeadless()) {
        LogAt(eLogError, u"Message box '%s': %s", title, message);
        return true;
    }
    const std::string titleUtf8 = title.ToUTF8();
    // The box grows with its longest line and is not cut to the screen by itself.
    SDL_Rect screen{};
    const std::string messageUtf8 = SDL_GetDisplayBounds(0, &screen) == 0 && screen.w > 0
                                        ? WrapMessageLines(message, MessageBoxColumns(screen.w)).ToUTF8()
                                        : message.ToUTF8();
    SDL_MessageBoxButtonData button = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "OK"};
    SDL_MessageBoxData data = {};
    data.flags = SDL_MESSAGEBOX_ERROR;
    data.window = nullptr;
    data.title = titleUtf8.c_str();
    data.message = messageUtf8.c_str();
    data.numbuttons = 1;
    data.buttons = &button;
    data.colorScheme = nullptr;
    int pressed = 0;
    // SDL shows the box in a child process and waits for it, turning SIGINT and SIGTERM into a
    // quit event that nobody reads meanwhile: here they end the box.
    TChildrenEndOnSignal ending;
    SDL_ShowMessageBox(&data, &pressed);
    // A display lost while the box showed ended the box: the player ends as on any lost display,
    // not through a shutdown that would meet the dead connection later.
    if (DisplayServerGone()) {
        if (!TakeDisplayLoss())
            WaitForTheDisplayLossEnd();
        LogAt(eLogError, u"%s", wxString(kDisplayLostLine));
        EndWithoutDisplay(1);
    }
    if (ending.Signalled() != 0) {
        LogAt(eLogError, u"The message box '%s' was ended by signal %d.", title, ending.Signalled());
        return false;
    }
    return true;
}

TChildrenEndOnSignal::TChildrenEndOnSignal()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    m_iReadEnd = ends[0];
    m_iWriteEnd = ends[1];
    s_endingSignal = 0;
    s_signalPipe = m_iWriteEnd;
    m_watcher = std::thread([this] {
        char byte = 0;
        // One byte for a signal, none when the guard ends (the write end closed).
        ssize_t count = 0;
        while ((count = read(m_iReadEnd, &byte, 1)) < 0 && errno == EINTR) {
        }
        if (count == 1)
            KillChildProcesses();
    });
    struct sigaction ending = {};
    ending.sa_handler = OnEndingSignal;
    sigemptyset(&ending.sa_mask);
    sigaction(SIGINT, &ending, &m_previousInterrupt);
    sigaction(SIGTERM, &ending, &m_previousTerminate);
    // A box of the start's first moments shows while they are still held: here they end it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &signals, &m_previousMask);
    m_bInstalled = true;
}

TChildrenEndOnSignal::~TChildrenEndOnSignal()
{
    if (!m_bInstalled)
        return;
    pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
    sigaction(SIGINT, &m_previousInterrupt, nullptr);
    sigaction(SIGTERM, &m_previousTerminate, nullptr);
    s_signalPipe = -1;
    close(m_iWriteEnd);
    m_watcher.join();
    close(m_iReadEnd);
}

int TChildrenEndOnSignal::Signalled() const
{
    return s_endingSignal;
}

void PushQuitEvent()
{
    SDL_Event event = {};
    event.type = SDL_QUIT;
    if (SDL_PushEvent(&event) == -1) {
        LogAt(eLogError, u"SDL_QUIT event can't be pushed: %s\n", wxString(SDL_GetError()));
        std::exit(1);
    }
}

bool PlayerQuitPending()
{
    if (!GetMainState().m_bRunning)
        return true;
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
        return false;
    // A signal reaches the queue only when SDL pumps; the event stays for the frame loop.
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

wxString MakeInstanceLockName(const wxString& user, const wxString& programPath)
{
    wxString path = programPath;
    path.Replace(u"\\", u"-");
    path.Replace(u":", u"-");
    return wxString::Format(u"Gloamcrest Player-%s-%s", user, path);
}

bool LooksLikePlayerLog(std::string_view start)
{
    // Every line the log writes starts with its stamp "H:MM:SS.mmm: " (the hour one or two
    // digits); an empty file has lost nothing either.
    if (start.empty())
        return true;
    size_t at = 0;
    const auto digits = [&](size_t least, size_t most) {
        size_t n = 0;
        while (at < start.size() && n < most && start[at] >= '0' && start[at] <= '9') {
            ++at;
            ++n;
        }
        return n >= least;
    };
    const auto mark = [&](char c) { return at < start.size() && start[at++] == c; };
    return digits(1, 2) && mark(':') && digits(2, 2) && mark(':') && digits(2, 2) && mark('.') &&
           digits(3, 3) && mark(':') && mark(' ');
}

wxString RefusedLogFileReason(const wxString& logPath, const wxString& gameFile)
{
    const std::string log = ToSystemPath(logPath);
    std::error_code error;
    if (!gameFile.empty()) {
        const std::string game = ToSystemPath(NormalizedPath(gameFile));
        const bool same = std::filesystem::exists(game, error)
                              ? std::filesystem::equivalent(log, game, error)
                              : std::filesystem::absolute(log, error).lexically_normal() ==
                                    std::filesystem::absolute(game, error).lexically_normal();
        if (same)
            return u"it is the game file";
    }
    // Devices and pipes (/dev/stdout, a terminal) hold nothing that a log could destroy.
    if (!std::filesystem::is_regular_file(log, error))
        return wxString();
    char start[16] = {};
    std::ifstream file(log, std::ios::binary);
    file.read(start, sizeof(start));
    if (!LooksLikePlayerLog(std::string_view(start, static_cast<size_t>(file.gcount()))))
        return u"the file is there and is not a log the player wrote (its first line has no time stamp)";
    return wxString();
}

bool OpenLogFile(const wxString& path, wxString* failure)
{
    TMainState& state = GetMainState();
    // Emptied once, then written in append mode: after the console's CLEAR LOG empties the file
    // the next line starts it again instead of leaving a gap up to the old position. The log
    // goes on in the file it had until the new one is open.
    FILE* stream = nullptr;
    if (FILE* fresh = std::fopen(ToSystemPath(path).c_str(), "w")) {
        std::fclose(fresh);
        stream = std::fopen(ToSystemPath(path).c_str(), "a");
    }
    if (!stream) {
        if (failure)
            *failure = FromUTF8(std::strerror(errno));
        return false;
    }
    CloseLogFile();
    state.m_logFilePath = path;
    state.m_logFile.m_pStream = stream;
    state.m_logFile.m_strDisplayPath = DisplayPath(path).ToUTF8();
    state.m_logFile.m_bWriteFailureSaid = false;
    SetLogTarget(&state.m_logFile);
    SetCrashLogDescriptor(fileno(state.m_logFile.m_pStream));
    return true;
}

void CloseLogFile()
{
    TMainState& state = GetMainState();
    SetLogTarget(nullptr);
    SetCrashLogDescriptor(-1);
    if (state.m_logFile.m_pStream) {
        std::fclose(state.m_logFile.m_pStream);
        state.m_logFile.m_pStream = nullptr;
    }
}

int RunPlayer(int count, char** arguments)
{
    // Until SDL_Init puts the handlers in place that turn SIGINT and SIGTERM into a quit event,
    // they wait: one that comes while the start reads its command line, opens its log or meets
    // the display ends the run as a later one does (status 0, the volumes written), instead of
    // killing it with nothing said. SDL puts its handlers only where the default one is. A start
    // that waits there on something that never comes ends within about a second, status 0.
    TEndingSignalsHeld endingSignals;
    TMainState& state = GetMainState();
    // A write to a connection the peer has closed (the display server's above all) comes back
    // as an error that the connection's own handler reports, instead of ending the player by a
    // signal without a word or a written config.ini. The signal is caught, not ignored: an
    // ignored one would stay ignored in every program a script starts, while exec gives a
    // caught one its default back.
    struct sigaction brokenPipe = {};
    brokenPipe.sa_handler = OnBrokenPipe;
    sigemptyset(&brokenPipe.sa_mask);
    brokenPipe.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &brokenPipe, nullptr);
    // A container that opens again may hold pictures that failed before.
    SetComposedFileRecoveredCallback(nullptr);
    SetComposedFileRecoveredCallback([] { ResetLoadedPictures(); });
    SetQuitPendingCheck(PlayerQuitPending);

    // The command line is read first: a call for the usage text touches no file.
    auto parser = std::make_unique<wxCmdLineParser>();
    if (!ParseCommandLine(count, arguments, *parser))
        return -1;
    if (count > 1 && WantsHelp(*parser)) {
        const wxString program = count > 0 && arguments[0] ? wxFileName(FromUTF8(arguments[0])).GetFullName()
                                                           : wxString(u"qjplayer");
        std::fputs(MakeUsageText(program).ToUTF8().c_str(), stdout);
        std::fflush(stdout);
        return 0;
    }

    SetLogLevel(eLogAssert);
    endingSignals.SetAwaited(u"its log file");
    const wxString usualLog = NormalizedPath(TStandardPaths().GetUserLogDir() + u"/messages.log");
    wxString logFile;
    if (count > 1 && parser->Found(u"lf", &logFile)) {
        // Taken against the folder the player started in, before anything changes it. The usual
        // log is opened (and so emptied) only when the given one is not used: it may hold the
        // previous run's lines that a failure box pointed to.
        const wxString logPath = NormalizedPath(logFile);
        const wxString game = parser->GetParamCount() > 0 ? parser->GetParam() : wxString();
        const wxString refusal = RefusedLogFileReason(logPath, game);
        wxString failure;
        if (refusal.empty() && OpenLogFile(logPath, &failure)) {
            state.m_bLogFileGiven = true;
        } else {
            OpenLogFile(usualLog);
            const char* const what = refusal.empty() ? "cannot be opened" : "is not used";
            std::fprintf(stderr,
                         "The log file '%s' given with -lf %s: %s. The log goes where it goes without -lf "
                         "(now '%s').\n",
                         DisplayPath(logPath).ToUTF8().c_str(), what,
                         (refusal.empty() ? failure : refusal).ToUTF8().c_str(),
                         DisplayPath(state.m_logFilePath).ToUTF8().c_str());
        }
    } else {
        OpenLogFile(usualLog);
    }
    for (const wxString& line : DescribeCommandLineProblems(*parser))
        LogAt(eLogWarning, u"%s", line);

    const wxString argument0 = count > 0 && arguments[0] ? FromUTF8(arguments[0]) : wxString();
    wxString programPath = argument0;
    if (!programPath.empty() && programPath[0] != u'/')
        programPath = GetCwd() + u"/" + programPath;
    const auto instanceLock =
        std::make_unique<wxNamedMutex>(MakeInstanceLockName(GetCurrentUserName(), programPath));
    if (instanceLock->AlreadyExists()) {
        // The box says what the log says, and its title names who says it.
        LogAt(eLogError, u"The application is already running.");
        ShowErrorMessageBox(u"Gloamcrest Player", u"The application is already running.");
        return -1;
    }

    if (count > 0)
        state.m_programPath = argument0;
    state.m_pWindow = nullptr;
    state.m_glContext = nullptr;

    // The display can go while SDL starts on it (between its connection's first requests): the
    // player's line says so then too, not only the X library's own text.
    WatchDisplayConnection();
    endingSignals.SetAwaited(u"the display");
    const bool sdlStarted = SDL_Init(kSdlSubsystems) >= 0;
    endingSignals.Release();
    if (!sdlStarted) {
        const wxString sdlError(SDL_GetError());
        LogAt(eLogError, u"Unable to open SDL: %s", sdlError);
        if (!VideoDriverRequested()) {
            ReportNoDisplay(sdlError);
            return -1;
        }
        ShowErrorMessageBox(u"SDL Init failed", u"Couldn't init SDL. App will quit now.");
        OpenLogWithShell();
        return -1;
    }
    if (!VideoDriverRequested() && !ShowsOnADisplay(SDL_GetCurrentVideoDriver())) {
        // SDL fell back to a driver that draws nowhere: the game would play unseen and never end.
        ReportNoDisplay(wxString(u"SDL found no video driver for it"));
        SDL_Quit();
        return -1;
    }
    WatchDisplayConnection();
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    std::atexit(SDL_Quit);

    StartErrorRecord();
    const bool initialised = InitPlayer(state.m_programPath, count, arguments, *parser);
    const std::vector<wxString> errors = TakeErrorRecord();
    if (!initialised) {
        LogAt(eLogError, u"Init failed, could not load game");
        // Ended by a signal, nobody looks at the desktop either.
        if (ShowErrorMessageBox(u"Init failed", MakeStartFailureMessage(errors, state.m_logFilePath)))
            OpenLogWithShell();
        ShutdownPlayer(false);
        return -1;
    }

    state.m_bWindowVisible = true;
    state.m_bMouseInside = true;
    state.m_bWindowFocused = true;
    state.m_iPendingMouseCode = 0;
    state.m_bRunning = true;
    // The cursor starts where the pointer is, not in the game's corner until the first move.
    TakePointerPosition();
    AddControllerMappings();
    OpenGameControllers();
    // The frame that clears the running flag runs the shutdown itself.
    TFramePacer pacer;
    pacer.SetRefreshRate(GetRefreshRate(state.m_pWindow));
    while (state.m_bRunning) {
        RunFrame();
        if (state.m_bRunning)
            pacer.EndFrame();
    }
    return 0;
}
