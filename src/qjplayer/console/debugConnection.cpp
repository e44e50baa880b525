#include "qjplayer/console/debugConnection.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <SDL.h>

#include "baselib/log.h"
#include "baselib/process.h"
#include "baselib/wxstring.h"
#include "platform/tcpclient.h"

namespace
{

/// One receive call reads at most this much.
constexpr size_t kReceiveChunk = 8192;
/// Milliseconds between two connection attempts.
constexpr int kConnectInterval = 200;
/// Attempts between two lines of a wait that goes on: about a minute.
constexpr int kAttemptsPerWaitLine = 300;
/// Milliseconds between two looks for the host's start message.
constexpr int kStartWaitInterval = 2;
/// Looks for the start message between two checks for a quit request (SDL's event pump is not
/// free): about a twentieth of a second.
constexpr int kStartWaitPassesPerQuitCheck = 25;

void LogLinkText(int level, const std::string& text)
{
    LogAt(level, u"%s", FromUTF8(text));
}

} // namespace

TDebugConnection::TDebugConnection()
    : m_exit([](int code) {
          std::fflush(nullptr);
          std::_Exit(code);
      }),
      m_sleep([](int milliseconds) { MilliSleep(milliseconds); }),
      // SDL turns SIGINT and SIGTERM into its quit event.
      m_quitRequested([] {
          SDL_PumpEvents();
          return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
      })
{
    m_link.SetErrorHandler([this] { OnSendFailure(); });
}

TDebugConnection::~TDebugConnection()
{
    m_link.SetSink({});
}

bool TDebugConnection::Start(const std::string& host, int port,
                             const std::function<void(const std::string&)>& onBreakpoints)
{
    if (!AcceptsHost(host))
        return false;
    if (port != kDebuggerPort)
        LogAt(eLogInfo, u"Waiting for a Lua debugger on %s:%d (the port %d of the option is not used).",
              FromUTF8(host), kDebuggerPort, port);
    else
        LogAt(eLogInfo, u"Waiting for a Lua debugger on %s:%d.", FromUTF8(host), kDebuggerPort);
    std::string error;
    for (int attempt = 1; !Connect(host, kDebuggerPort, &error); ++attempt) {
        if (attempt == 1)
            LogAt(eLogInfo, u"No debugger answers on %s:%d yet (%s): the player keeps trying.",
                  FromUTF8(host), kDebuggerPort, FromUTF8(error));
        else if (attempt % kAttemptsPerWaitLine == 0)
            LogAt(eLogInfo, u"Still waiting for a debugger on %s:%d after %d attempts (%s).", FromUTF8(host),
                  kDebuggerPort, attempt, FromUTF8(error));
        if (m_quitRequested && m_quitRequested()) {
            LogAt(eLogInfo, u"The wait for the debugger was ended by a quit request: the player ends.");
            EndProcess(0);
            return false;
        }
        m_sleep(kConnectInterval);
    }
    LogAt(eLogInfo, u"Connected to the debugger on %s:%d: waiting for it to start the game.", FromUTF8(host),
          kDebuggerPort);
    SendCode(kDebugInit);
    std::string payload;
    // A host may take the connection and never answer: a quit request ends this wait too.
    for (int pass = 1;; ++pass) {
        const int64_t code = Receive(payload);
        if (code == kDebugStart)
            return true;
        if (code == kDebugSetBreakpoints && onBreakpoints)
            onBreakpoints(payload);
        if (m_bClosed)
            return false;
        if (pass % kStartWaitPassesPerQuitCheck == 0 && m_quitRequested && m_quitRequested()) {
            LogAt(eLogInfo, u"The wait for the debugger was ended by a quit request: the player ends.");
            EndProcess(0);
            return false;
        }
        m_sleep(kStartWaitInterval);
    }
}

bool TDebugConnection::AcceptsHost(const std::string& host) const
{
    if (m_bAllowRemote || IsLoopbackHost(host))
        return true;
    LogAt(eLogError,
          u"Debugger host '%s' is not on this machine; remote hosts need QJ_DEBUGGER_ALLOW_REMOTE=1. "
          u"The game starts without the debugger.",
          FromUTF8(host));
    return false;
}

bool TDebugConnection::Connect(const std::string& host, int port, std::string* error)
{
    auto socket = std::make_unique<TTcpClient>();
    std::string failure;
    if (!socket->Connect(host, port, m_bAllowRemote, failure)) {
        if (error)
            *error = failure;
        else
            LogLinkText(eLogInfo, failure);
        return false;
    }
    UseClient(std::move(socket));
    return true;
}

void TDebugConnection::UseClient(std::unique_ptr<TTcpClient> socket)
{
    m_link.SetSink({});
    m_pSocket = std::move(socket);
    m_bClosed = false;
    TTcpClient* client = m_pSocket.get();
    const int timeout = m_iSendTimeoutMs;
    m_iFrameBytesLeft = 0;
    m_link.SetSink([this, client, timeout](const void* data, size_t length) {
        // Runs under the link's send mutex, one frame's pieces after another: the header comes
        // first and names the frame's size, and the frame goes out only once the socket can
        // take all of it, so that a host that stops reading never gets a frame cut short.
        std::string sendError;
        bool ok = true;
        if (m_iFrameBytesLeft == 0 && length == kDebugFrameHeader) {
            const auto* header = static_cast<const unsigned char*>(data);
            const size_t payload = static_cast<size_t>(header[4]) | (static_cast<size_t>(header[5]) << 8) |
                                   (static_cast<size_t>(header[6]) << 16) |
                                   (static_cast<size_t>(header[7]) << 24);
            m_iFrameBytesLeft = kDebugFrameHeader + payload;
            ok = client->WaitForRoom(m_iFrameBytesLeft, timeout, sendError);
        }
        if (ok)
            ok = client->SendAll(data, length, timeout, sendError);
        m_iFrameBytesLeft = ok ? m_iFrameBytesLeft - std::min(m_iFrameBytesLeft, length) : 0;
        if (ok)
            return true;
        std::lock_guard lock(m_errorMutex);
        m_strSendError = sendError;
        return false;
    });
}

bool TDebugConnection::IsConnected() const
{
    return m_link.IsConnected();
}

void TDebugConnection::OnSendFailure()
{
    // A frame that could not go out whole leaves the stream unreadable: the link ends here, and
    // the receiving side sees it closed.
    m_link.SetSink({});
    if (m_pSocket)
        m_pSocket->Shutdown();
    std::string error;
    {
        std::lock_guard lock(m_errorMutex);
        error = m_strSendError;
    }
    LogAt(eLogError, u"Debugger link closed after a failed send: %s", FromUTF8(error));
}

void TDebugConnection::EndProcess(int code)
{
    m_bClosed = true;
    m_link.SetSink({});
    m_exit(code);
}

void TDebugConnection::ReadAvailable(bool& failed)
{
    failed = false;
    if (!m_pSocket || m_bClosed)
        return;
    char buffer[kReceiveChunk];
    size_t received = 0;
    std::string error;
    switch (m_pSocket->Receive(buffer, sizeof buffer, received, error)) {
    case eTcpReceive::eData:
        m_reader.Append(buffer, received);
        return;
    case eTcpReceive::eNothing:
        return;
    case eTcpReceive::eClosed:
        // The host is gone: the lines from here on go nowhere near it, and a send to it is not
        // a failure worth a line of its own.
        m_bClosed = true;
        m_link.SetSink({});
        LogAt(eLogInfo, u"The debugger host closed the connection: the player ends.");
        failed = true;
        EndProcess(0);
        return;
    case eTcpReceive::eError:
        m_bClosed = true;
        m_link.SetSink({});
        LogAt(eLogError, u"The connection to the debugger host failed (%s): the player ends.", FromUTF8(error));
        failed = true;
        EndProcess(1);
        return;
    }
}

int64_t TDebugConnection::Receive(std::string& payload)
{
    bool failed = false;
    ReadAvailable(failed);
    if (failed || m_bClosed)
        return -1;
    const int64_t code = m_reader.Next(payload);
    if (code == TDebugFrameReader::kFrameTooLarge) {
        LogAt(eLogError, u"Debugger message longer than %d bytes", static_cast<int>(kMaxDebugPayload));
        EndProcess(1);
        return -1;
    }
    return code;
}

void TDebugConnection::SendCode(uint32_t code)
{
    m_link.SendMessage(code, nullptr, 0);
}

void TDebugConnection::SendMessage(uint32_t code, const std::string& payload)
{
    m_link.SendMessage(code, payload.data(), payload.size());
}

void TDebugConnection::SendData(uint32_t code, const void* data, size_t length)
{
    m_link.SendMessage(code, data, length);
}
