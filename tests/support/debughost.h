#pragma once
// A small debugger host for tests: listens on 127.0.0.1:40001 (the port the
// player's debug link always uses), accepts the player's connection and reads
// and writes whole frames. Every wait is bounded. It lives in a network of the
// creating thread's own while it exists (see privatenetwork.h): the player
// connecting to it must be started or connect from that thread afterwards.
// CTest entries that use it share one resource lock too, for systems where
// the port is the machine's.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "support/privatenetwork.h"

class TTestDebugHost
{
  public:
    static constexpr int kPort = 40001;

    struct TFrame {
        int64_t code = -1; ///< -1: no whole frame within the wait
        std::string payload;
    };

    TTestDebugHost()
    {
        m_iListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int reuse = 1;
        setsockopt(m_iListen, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(kPort);
        if (m_iListen < 0 || bind(m_iListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_iListen, 4) != 0) {
            if (m_iListen >= 0)
                close(m_iListen);
            m_iListen = -1;
        }
    }
    ~TTestDebugHost()
    {
        Close();
        if (m_iListen >= 0)
            close(m_iListen);
    }
    TTestDebugHost(const TTestDebugHost&) = delete;
    TTestDebugHost& operator=(const TTestDebugHost&) = delete;

    bool IsListening() const { return m_iListen >= 0; }

    /// Accepts the player's connection; false when none comes within the wait.
    bool Accept(int timeoutMs = 10000)
    {
        pollfd waiting{m_iListen, POLLIN, 0};
        if (m_iListen < 0 || poll(&waiting, 1, timeoutMs) <= 0)
            return false;
        m_iConnection = accept(m_iListen, nullptr, nullptr);
        return m_iConnection >= 0;
    }

    /// Sends bytes as they are.
    bool SendRaw(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t sent = send(m_iConnection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            done += static_cast<size_t>(sent);
        }
        return true;
    }
    /// The bytes of one frame.
    static std::string Frame(const char* code, const std::string& payload = std::string())
    {
        std::string bytes(code, 4);
        const uint32_t length = static_cast<uint32_t>(payload.size());
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((length >> (8 * i)) & 0xFF);
        return bytes + payload;
    }
    bool Send(const char* code, const std::string& payload = std::string())
    {
        return SendRaw(Frame(code, payload));
    }

    /// Reads until count bytes are buffered or the wait ends; false on the wait's end or the
    /// peer's close.
    bool ReadBytes(size_t count, int timeoutMs = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char chunk[65536];
        while (m_buffer.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd waiting{m_iConnection, POLLIN, 0};
            if (left <= 0 || poll(&waiting, 1, static_cast<int>(left)) <= 0)
                return false;
            const ssize_t got = recv(m_iConnection, chunk, sizeof chunk, 0);
            if (got <= 0) {
                m_bPeerClosed = true;
                return false;
            }
            m_buffer.append(chunk, static_cast<size_t>(got));
        }
        return true;
    }
    /// The next whole frame, or code -1 when none arrives within the wait.
    TFrame ReadFrame(int timeoutMs = 10000)
    {
        TFrame frame;
        if (!ReadBytes(8, timeoutMs))
            return frame;
        uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length |= static_cast<uint32_t>(static_cast<uint8_t>(m_buffer[4 + i])) << (8 * i);
        if (!ReadBytes(8 + static_cast<size_t>(length), timeoutMs))
            return frame;
        frame.code = 0;
        for (int i = 0; i < 4; ++i)
            frame.code = (frame.code << 8) | static_cast<uint8_t>(m_buffer[i]);
        frame.payload = m_buffer.substr(8, length);
        m_buffer.erase(0, 8 + static_cast<size_t>(length));
        return frame;
    }
    /// The next frame whose code is not LOGM (log lines are skipped).
    TFrame ReadCommand(int timeoutMs = 10000)
    {
        for (;;) {
            TFrame frame = ReadFrame(timeoutMs);
            if (frame.code != Code("LOGM"))
                return frame;
        }
    }
    /// Bytes read but not yet taken as frames.
    const std::string& Buffered() const { return m_buffer; }
    bool PeerClosed() const { return m_bPeerClosed; }

    /// Closes the connection; with reset, the peer sees a reset instead of an orderly close.
    void Close(bool reset = false)
    {
        if (m_iConnection < 0)
            return;
        if (reset) {
            linger abort{1, 0};
            setsockopt(m_iConnection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        close(m_iConnection);
        m_iConnection = -1;
    }

    static int64_t Code(const char* code)
    {
        return (static_cast<int64_t>(static_cast<uint8_t>(code[0])) << 24) |
               (static_cast<int64_t>(static_cast<uint8_t>(code[1])) << 16) |
               (static_cast<int64_t>(static_cast<uint8_t>(code[2])) << 8) | static_cast<uint8_t>(code[3]);
    }

  private:
    TPrivateNetwork m_network; ///< first: the socket below is made inside it, and it goes last
    int m_iListen = -1;
    int m_iConnection = -1;
    std::string m_buffer;
    bool m_bPeerClosed = false;
};
