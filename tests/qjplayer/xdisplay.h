#pragma once
// What the window tests do to a player's window from outside, on the display of DISPLAY, with
// the X library itself (xdisplay.cpp keeps its names out of the tests' batches).

#include <atomic>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

/// A private Xvfb server of its own display number for the object's life (or until Terminate).
class TPrivateDisplay
{
  public:
    TPrivateDisplay(int width, int height);
    ~TPrivateDisplay();
    TPrivateDisplay(const TPrivateDisplay&) = delete;
    TPrivateDisplay& operator=(const TPrivateDisplay&) = delete;
    /// ":<number>", empty when the server did not start.
    const std::string& Name() const { return m_name; }
    /// Ends the server as a session's end does (SIGTERM), without waiting for it.
    void Terminate();
    /// Ends the server (SIGTERM) and waits until it is gone: its clients' connections are closed.
    void TerminateAndWait();

  private:
    pid_t m_server = -1;
    std::string m_name;
};

/// A display number of its own, its lock file taken as servers take theirs, and a socket listening
/// where X clients look for that display's server; for the fakes below that pose as a server.
class TDisplayListener
{
  public:
    TDisplayListener();
    ~TDisplayListener();
    TDisplayListener(const TDisplayListener&) = delete;
    TDisplayListener& operator=(const TDisplayListener&) = delete;
    /// ":<number>", empty when no free display number could be taken.
    const std::string& Name() const { return m_name; }
    /// The listening socket, -1 without one.
    int Socket() const { return m_listener; }

  private:
    int m_listener = -1;
    std::string m_name;
    std::string m_socketPath;
    std::string m_lockPath;
};

/// A display that hands each client's connection set-up on to a real server (its name ":<n>")
/// and cuts the connection at the client's first request after it, as a server that ends right
/// then does: the client meets the loss within its first round trip (SDL's start, for a player).
class TDisplayCutAfterSetUp
{
  public:
    explicit TDisplayCutAfterSetUp(const std::string& server);
    ~TDisplayCutAfterSetUp();
    TDisplayCutAfterSetUp(const TDisplayCutAfterSetUp&) = delete;
    TDisplayCutAfterSetUp& operator=(const TDisplayCutAfterSetUp&) = delete;
    /// ":<number>", empty when no free display number could be taken.
    const std::string& Name() const { return m_listener.Name(); }
    /// How many connections were cut so far.
    int Cut() const { return m_cut.load(); }

  private:
    void Serve(const std::string& serverSocket);
    TDisplayListener m_listener;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_cut{0};
    std::thread m_thread;
};

/// A display that takes each client's connection and never answers it, as a hung server or a
/// stalled forwarded display does: the client waits for its set-up reply for ever.
class TSilentDisplay
{
  public:
    TSilentDisplay();
    ~TSilentDisplay();
    TSilentDisplay(const TSilentDisplay&) = delete;
    TSilentDisplay& operator=(const TSilentDisplay&) = delete;
    /// ":<number>", empty when no free display number could be taken.
    const std::string& Name() const { return m_listener.Name(); }
    /// How many clients have sent their set-up request so far.
    int Asked() const { return m_asked.load(); }

  private:
    void Serve();
    TDisplayListener m_listener;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_asked{0};
    std::thread m_thread;
};

/// Destroys every top-level window of the process (by its _NET_WM_PID), as a tool like
/// "xdotool windowclose" does, on display (DISPLAY when empty), and waits until the server has done
/// it. The number destroyed.
int DestroyWindowsOfProcess(pid_t process, const std::string& display = std::string());
/// Asks every top-level window of the process to close as a window manager's close button does
/// (a WM_DELETE_WINDOW message). The number asked.
int CloseWindowsOfProcess(pid_t process);
/// Cuts the connection of the client that owns each top-level window of the process (XKillClient,
/// as "xdotool windowkill" does) on display (DISPLAY when empty). The number of windows.
int KillClientOfProcess(pid_t process, const std::string& display = std::string());
/// Sends the window of the process Alt+Return (the key presses and releases) on display (DISPLAY
/// when empty); false when it has no window.
bool SendAltReturn(pid_t process, const std::string& display = std::string());
/// The size of the widest mapped top-level window of any client on display (DISPLAY when
/// empty); false when none is mapped.
bool WidestMappedWindow(int& width, int& height, const std::string& display = std::string());
/// The screen's size; false without a display.
bool ScreenSize(int& width, int& height);
/// The screen rectangle of the first top-level window of the process on display (DISPLAY when
/// empty); false when it has none.
bool WindowOfProcess(pid_t process, int& x, int& y, int& width, int& height,
                     const std::string& display = std::string());
/// Moves the pointer to (x, y) of the screen and keeps a connection open from then on, so that
/// the server keeps the pointer there; false without a display.
bool WarpScreenPointer(int x, int y);
/// The screen's pixels in the rectangle, RGB rows top first; empty without a display.
std::vector<uint8_t> ReadScreen(int x, int y, int width, int height);
