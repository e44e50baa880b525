#pragma once
// The player's one connection to the debugger host: connecting during
// start-up (always port 40001, retried every 200 ms until a host answers or a
// quit request such as SIGTERM or Ctrl+C ends the wait and the process with
// code 0), the start-up wait for STRT (which a quit request ends the same
// way), receiving whole frames without ever waiting, and sending frames from
// any thread through the base library's frame link (which also carries the
// log). A closed connection ends the process with code 0, any other receive
// error with code 1; what the messages mean is left to the remote debugger.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "baselib/debuglink.h"
#include "qjplayer/console/debugProtocol.h"

class TTcpClient;

/// The port the link always uses, whatever the option names.
constexpr int kDebuggerPort = 40001;

/// What the debugger and the profilers need of the link; tests give scripted channels.
class TDebugChannel
{
  public:
    virtual ~TDebugChannel() = default;
    virtual bool IsConnected() const = 0;
    /// The code of one complete frame (payload replaced when it has one), or -1. Main thread.
    virtual int64_t Receive(std::string& payload) = 0;
    /// A frame without payload; nothing when not connected. Any thread.
    virtual void SendCode(uint32_t code) = 0;
    /// A frame with payload; nothing when not connected. Any thread.
    virtual void SendMessage(uint32_t code, const std::string& payload) = 0;
};

class TDebugConnection final : public TDebugChannel
{
  public:
    using TExit = std::function<void(int code)>;
    using TSleep = std::function<void(int milliseconds)>;
    using TQuitRequested = std::function<bool()>;

    TDebugConnection();
    ~TDebugConnection() override;

    /// Connects to host on port 40001 (port is not used), retrying every 200 ms until a host
    /// answers, sends INIT and waits for STRT; LSET payloads met on the way go to onBreakpoints,
    /// every other code is dropped. The wait is said once, the first failed attempt too, and then
    /// one line a minute; the connection is said too. A quit request during either wait ends the
    /// process with code 0 (false when the exit returns). False without any attempt when host is not a loopback address and
    /// remote hosts are not allowed (logged). Main thread.
    bool Start(const std::string& host, int port,
               const std::function<void(const std::string&)>& onBreakpoints);
    /// True when host may be connected to: a loopback address, or any with remote hosts allowed;
    /// a refusal is logged.
    bool AcceptsHost(const std::string& host) const;
    /// One attempt at host:port; the failure's text is logged at Info, or kept in error when
    /// one is given.
    bool Connect(const std::string& host, int port, std::string* error = nullptr);

    /// Uses client, already connected, as the link's socket (the fuzz target's socket pair).
    void UseClient(std::unique_ptr<TTcpClient> client);

    bool IsConnected() const override;
    int64_t Receive(std::string& payload) override;
    void SendCode(uint32_t code) override;
    void SendMessage(uint32_t code, const std::string& payload) override;
    /// The log's path: a failure is never logged here.
    void SendData(uint32_t code, const void* data, size_t length);
    /// The frame link the log forwards its lines through.
    TDebugLink& GetLink() { return m_link; }

    /// Allows a host outside this machine (the setting QJ_DEBUGGER_ALLOW_REMOTE).
    void SetAllowRemote(bool allow) { m_bAllowRemote = allow; }
    /// How long one frame may wait for the socket before the link is closed.
    void SetSendTimeout(int milliseconds) { m_iSendTimeoutMs = milliseconds; }
    /// Replaces the process end (tests); after it returns the connection counts as closed.
    void SetExit(TExit exit) { m_exit = std::move(exit); }
    void SetSleep(TSleep sleep) { m_sleep = std::move(sleep); }
    /// Replaces the check for a quit request (SDL's quit event: SIGINT, SIGTERM) during the wait.
    void SetQuitRequested(TQuitRequested check) { m_quitRequested = std::move(check); }

  private:
    void ReadAvailable(bool& failed);
    void EndProcess(int code);
    void OnSendFailure();

    TDebugFrameLink m_link;
    std::unique_ptr<TTcpClient> m_pSocket;
    TDebugFrameReader m_reader;
    std::mutex m_errorMutex;
    std::string m_strSendError; ///< guarded by m_errorMutex
    std::atomic<bool> m_bClosed{false};
    /// Bytes of the frame being written that are still to go; only under the link's send mutex.
    size_t m_iFrameBytesLeft = 0;
    bool m_bAllowRemote = false;
    int m_iSendTimeoutMs = 3000;
    TExit m_exit;
    TSleep m_sleep;
    TQuitRequested m_quitRequested;
};
