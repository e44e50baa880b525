/*
 * Lets a test drive and watch X displays. The calls that act on a process's windows open a
 * connection, look the windows up through WindowsOf and end with XSync, so the server has handled
 * their requests on return. TPrivateDisplay runs a real Xvfb as a child process. TDisplayListener
 * claims a display number and its socket for two pretended servers: one relays a client to a real
 * server and hangs up at its first bytes after the set-up, the other reads and gives no answer.
 * Both serve from a thread that their destructors stop through m_bStop and join.
 */
#include "xdisplay.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

/// A connection to the display of DISPLAY for one call.
class TDisplay
{
  public:
    // An empty name passes null, which makes Xlib read DISPLAY. A failed open leaves null, so
    // callers test Get() first.
    explicit TDisplay(const std::string& name = std::string())
        : m_pDisplay(XOpenDisplay(name.empty() ? nullptr : name.c_str()))
    {
    }
    ~TDisplay()
    {
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
    }
    TDisplay(const TDisplay&) = delete;
    TDisplay& operator=(const TDisplay&) = delete;
    Display* Get() const { return m_pDisplay; }

  private:
    Display* m_pDisplay;
};

} // namespace

namespace
{

/// The top-level windows of the process (by their _NET_WM_PID).
std::vector<::Window> WindowsOf(Display* d, pid_t process)
{
    std::vector<::Window> windows;
    // True asks for the atom without creating it: if nobody has interned it, no window can carry
    // the property.
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    if (pidAtom == None)
        return windows;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    // Lists the root's direct children from the bottom of the stack to the top, so the first match
    // of a process is its lowest window.
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return windows;
    for (unsigned i = 0; i < count; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data) {
            // Xlib hands format 32 data over as longs, also where a long has 64 bits, hence the
            // cast.
            if (items == 1 && format == 32 &&
                *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(process))
                windows.push_back(children[i]);
            XFree(data);
        }
    }
    if (children)
        XFree(children);
    return windows;
}

} // namespace

bool WidestMappedWindow(int& width, int& height, const std::string& name)
{
    TDisplay display(name);
    Display* d = display.Get();
    if (!d)
        return false;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // !found lets the first viewable window replace whatever the caller passed in. Of equally
        // wide windows the lower in the stack stays: widths 200, 640 and 640 give the second.
        if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable &&
            (!found || attributes.width > width)) {
            width = attributes.width;
            height = attributes.height;
            found = true;
        }
    }
    if (children)
        XFree(children);
    return found;
}

// Takes the windows away from outside while the process keeps its connection, unlike
// KillClientOfProcess. Returns how many were found.
int DestroyWindowsOfProcess(pid_t process, const std::string& name)
{
    TDisplay display(name);
    if (!display.Get())
        return 0;
    const std::vector<::Window> windows = WindowsOf(display.Get(), process);
    for (const ::Window window : windows)
        XDestroyWindow(display.Get(), window);
    XSync(display.Get(), False);
    return int(windows.size());
}

// Asks as a window manager does when its close button is used: the process gets a message and
// decides itself. The result counts the windows asked, not those closed.
int CloseWindowsOfProcess(pid_t process)
{
    TDisplay display;
    if (!display.Get())
        return 0;
    Display* d = display.Get();
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    const std::vector<::Window> windows = WindowsOf(d, process);
    for (const ::Window window : windows) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server sends the event to the client that created the
        // window, whatever that client has selected.
        XSendEvent(d, window, False, NoEventMask, &event);
    }
    XSync(d, False);
    return int(windows.size());
}

TPrivateDisplay::TPrivateDisplay(int width, int height)
{
    // Xvfb picks a free display number itself and writes it to the descriptor given.
    int ends[2];
    if (pipe(ends) != 0)
        return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string descriptor = std::to_string(ends[1]);
    m_server = fork();
    if (m_server == 0) {
        // The child gives up the read end but keeps the write end open across the exec, since Xvfb
        // has to write to it by number.
        close(ends[0]);
        // An ignored SIGTERM would stay ignored through the exec, and Terminate would then have no
        // effect.
        std::signal(SIGTERM, SIG_DFL);
        if (std::FILE* quiet = std::freopen("/dev/null", "w", stderr))
            (void)quiet;
        execlp("Xvfb", "Xvfb", "-displayfd", descriptor.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        // Reached when the exec failed. _exit ends the child without running the exit handlers or
        // flushing the buffers it copied from the parent.
        _exit(127);
    }
    // With this copy open, the read below would see no end of the pipe if Xvfb died before
    // writing.
    close(ends[1]);
    std::string number;
    pollfd readable = {ends[0], POLLIN, 0};
    char c = 0;
    // Up to 20 seconds are allowed for each byte. The loop ends at the newline, the pipe's end, a
    // timeout or a failed fork; "99" and a newline give the name ":99", and no digits leave it
    // empty.
    while (m_server > 0 && poll(&readable, 1, 20000) == 1 && read(ends[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ends[0]);
    if (!number.empty())
        m_name = ":" + number;
}

TPrivateDisplay::~TPrivateDisplay()
{
    // kill with 0 or -1 would signal whole groups of processes, so a server that did not start
    // must not get that far.
    if (m_server <= 0)
        return;
    kill(m_server, SIGKILL);
    waitpid(m_server, nullptr, 0);
}

// Does not wait and keeps m_server, so the destructor still collects the child.
void TPrivateDisplay::Terminate()
{
    if (m_server > 0)
        kill(m_server, SIGTERM);
}

void TPrivateDisplay::TerminateAndWait()
{
    if (m_server <= 0)
        return;
    kill(m_server, SIGTERM);
    waitpid(m_server, nullptr, 0);
    // The number may go to another process once the child is collected, so the destructor must not
    // use it again.
    m_server = -1;
}

TDisplayListener::TDisplayListener()
{
    // A display number of its own, taken by the lock file servers take theirs by.
    for (int number = 300; number < 400 && m_name.empty(); ++number) {
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        // O_EXCL makes the create fail when the file exists, so one process gets the number. The
        // file's existence is the claim; its descriptor is not needed.
        const int locked = open(lock.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (locked < 0)
            continue;
        close(locked);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(listener, 4) == 0) {
            m_listener = listener;
            m_lockPath = lock;
            m_socketPath = path;
            m_name = ":" + std::to_string(number);
            break;
        }
        if (listener >= 0)
            close(listener);
        // The socket could not be set up, so the claim is given back before the next number is
        // tried.
        unlink(lock.c_str());
    }
}

// The lock goes last: while it stands, no server that honours it takes the number and puts its own
// socket at the path being removed.
TDisplayListener::~TDisplayListener()
{
    if (m_listener >= 0)
        close(m_listener);
    if (!m_socketPath.empty())
        unlink(m_socketPath.c_str());
    if (!m_lockPath.empty())
        unlink(m_lockPath.c_str());
}

TDisplayCutAfterSetUp::TDisplayCutAfterSetUp(const std::string& server)
{
    // A local display name is a colon and a number: ":99" leads to the socket
    // "/tmp/.X11-unix/X99". A name without the colon starts no thread.
    if (server.size() < 2 || server[0] != ':')
        return;
    if (m_listener.Socket() >= 0)
        m_thread = std::thread([this, server] { Serve("/tmp/.X11-unix/X" + server.substr(1)); });
}

TDisplayCutAfterSetUp::~TDisplayCutAfterSetUp()
{
    // Serve looks at the flag between polls of at most 100 ms. The join has to come before the
    // listener is destroyed, which the thread uses.
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
}

// Takes one client at a time: while one is relayed, others wait in the listen queue.
void TDisplayCutAfterSetUp::Serve(const std::string& serverSocket)
{
    while (!m_bStop) {
        pollfd waiting = {m_listener.Socket(), POLLIN, 0};
        if (poll(&waiting, 1, 100) != 1)
            continue;
        const int client = accept4(m_listener.Socket(), nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", serverSocket.c_str());
        const int upstream = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (upstream < 0 || connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (upstream >= 0)
                close(upstream);
            close(client);
            continue;
        }
        // The set-up reply: 8 bytes, the last two of which count the 4-byte units that follow
        // (in the client's byte order, this machine's).
        std::vector<uint8_t> reply;
        size_t replySize = 0;
        bool setUp = false;
        for (bool open = true; open && !m_bStop;) {
            pollfd ends[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
            if (poll(ends, 2, 100) <= 0)
                continue;
            uint8_t buffer[65536];
            if (ends[0].revents) {
                const ssize_t count = read(client, buffer, sizeof buffer);
                // After the set-up the client's first bytes are dropped and counted in m_cut, and
                // the connection closes. A client that leaves by itself is not counted.
                if (count <= 0 || setUp) {
                    if (count > 0)
                        ++m_cut;
                    open = false;
                } else
                    open = write(upstream, buffer, size_t(count)) == count;
            }
            if (open && ends[1].revents) {
                const ssize_t count = read(upstream, buffer, sizeof buffer);
                open = count > 0 && write(client, buffer, size_t(count)) == count;
                if (open) {
                    reply.insert(reply.end(), buffer, buffer + count);
                    // Waits for the 8 bytes that hold the length. With 0x2C and 0x01 in the last
                    // two, 300 units follow and the reply has 8 + 1200 = 1208 bytes.
                    if (replySize == 0 && reply.size() >= 8)
                        replySize = 8 + 4 * size_t(uint16_t(reply[6] | (reply[7] << 8)));
                    setUp = replySize > 0 && reply.size() >= replySize;
                }
            }
        }
        close(upstream);
        close(client);
    }
}

TSilentDisplay::TSilentDisplay()
{
    if (m_listener.Socket() >= 0)
        m_thread = std::thread([this] { Serve(); });
}

TSilentDisplay::~TSilentDisplay()
{
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void TSilentDisplay::Serve()
{
    // The listener first, then every client taken; what a client sends is read and dropped.
    std::vector<pollfd> ends = {{m_listener.Socket(), POLLIN, 0}};
    std::vector<bool> asked = {false};
    while (!m_bStop) {
        if (poll(ends.data(), ends.size(), 100) <= 0)
            continue;
        for (size_t i = 1; i < ends.size(); ++i) {
            if (ends[i].revents == 0)
                continue;
            uint8_t buffer[4096];
            const ssize_t count = read(ends[i].fd, buffer, sizeof buffer);
            // A client counts once, at its first bytes, however much it sends later.
            if (count > 0 && !asked[i]) {
                asked[i] = true;
                ++m_asked;
            }
            // A client that closed its end is not polled again (poll passes over a negative one).
            if (count <= 0) {
                close(ends[i].fd);
                // The entry stays in place so that the indexes of ends and asked keep matching.
                ends[i].fd = -1;
            }
        }
        // New clients are added after the loop over the old ones, since push_back can move the
        // array. They are read from the next poll on.
        if (ends[0].revents != 0) {
            const int client = accept4(m_listener.Socket(), nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                ends.push_back({client, POLLIN, 0});
                asked.push_back(false);
            }
        }
    }
    for (size_t i = 1; i < ends.size(); ++i)
        if (ends[i].fd >= 0)
            close(ends[i].fd);
}

// XKillClient makes the server drop the whole connection of the window's owner, not just the
// window.
int KillClientOfProcess(pid_t process, const std::string& name)
{
    TDisplay display(name);
    if (!display.Get())
        return 0;
    const std::vector<::Window> windows = WindowsOf(display.Get(), process);
    for (const ::Window window : windows)
        XKillClient(display.Get(), window);
    XSync(display.Get(), False);
    return int(windows.size());
}

bool SendAltReturn(pid_t process, const std::string& name)
{
    TDisplay display(name);
    Display* d = display.Get();
    if (!d)
        return false;
    const std::vector<::Window> windows = WindowsOf(d, process);
    if (windows.empty())
        return false;
    const auto send = [d, &windows](int type, KeySym key, unsigned state) {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = d;
        event.xkey.window = windows[0];
        event.xkey.root = DefaultRootWindow(d);
        event.xkey.subwindow = None;
        event.xkey.time = CurrentTime;
        event.xkey.same_screen = True;
        event.xkey.state = state;
        event.xkey.keycode = XKeysymToKeycode(d, key);
        XSendEvent(d, windows[0], True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    };
    // X gives the modifiers as they were before the event, which is why Alt's own press has 0 and
    // its release has Mod1Mask.
    send(KeyPress, XK_Alt_L, 0);
    send(KeyPress, XK_Return, Mod1Mask);
    send(KeyRelease, XK_Return, Mod1Mask);
    send(KeyRelease, XK_Alt_L, Mod1Mask);
    XSync(d, False);
    return true;
}

bool ScreenSize(int& width, int& height)
{
    TDisplay display;
    if (!display.Get())
        return false;
    width = DisplayWidth(display.Get(), DefaultScreen(display.Get()));
    height = DisplayHeight(display.Get(), DefaultScreen(display.Get()));
    return true;
}

bool WindowOfProcess(pid_t process, int& x, int& y, int& width, int& height, const std::string& name)
{
    TDisplay display(name);
    if (!display.Get())
        return false;
    const std::vector<::Window> windows = WindowsOf(display.Get(), process);
    XWindowAttributes attributes{};
    ::Window child = 0;
    // The comma expression stores the size and yields true so that the chain goes on. The position
    // in the attributes is relative to the parent, so the window's corner is translated to the
    // root instead.
    return !windows.empty() && XGetWindowAttributes(display.Get(), windows[0], &attributes) &&
           (width = attributes.width, height = attributes.height, true) &&
           XTranslateCoordinates(display.Get(), windows[0], DefaultRootWindow(display.Get()), 0, 0, &x, &y, &child);
}

bool WarpScreenPointer(int x, int y)
{
    // The connection stays open for the process's life: a server whose last client leaves starts
    // afresh, its pointer back in the middle.
    static Display* const s_display = XOpenDisplay(nullptr);
    // The open is tried once per process; after a failure later calls return false as well.
    if (!s_display)
        return false;
    XWarpPointer(s_display, None, DefaultRootWindow(s_display), 0, 0, 0, 0, x, y);
    XSync(s_display, False);
    return true;
}

std::vector<uint8_t> ReadScreen(int x, int y, int width, int height)
{
    TDisplay display;
    if (!display.Get())
        return {};
    // The rectangle has to lie within the screen, or the server answers with an error instead of
    // an image.
    XImage* image = XGetImage(display.Get(), DefaultRootWindow(display.Get()), x, y, unsigned(width),
                              unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(width) * size_t(height) * 3);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            // The shifts fit eight-bit masks with red at bit 16: 0x336699 gives 0x33, 0x66 and
            // 0x99.
            pixels.push_back(uint8_t((pixel & image->red_mask) >> 16));
            pixels.push_back(uint8_t((pixel & image->green_mask) >> 8));
            pixels.push_back(uint8_t(pixel & image->blue_mask));
        }
    XDestroyImage(image);
    return pixels;
}
