#pragma once
// The log's way out to the remote debugger. The debugger installs its link
// through SetDebugLink at start-up; the base library knows only this
// interface. TDebugFrameLink is the framing and locking shared by real links:
// it writes frames to a byte sink that the network code provides.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

/// A four-letter message code, first letter in the most significant byte.
constexpr uint32_t MakeMessageCode(char a, char b, char c, char d)
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16)
           | (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d));
}

/// One log line (UTF-8, no newline).
constexpr uint32_t kMessageLogLine = MakeMessageCode('L', 'O', 'G', 'M');
/// Payloads travel in writes of at most this many bytes.
constexpr size_t kDebugFramePiece = 8192;
/// Code and length in front of every payload.
constexpr size_t kDebugFrameHeader = 8;

class TDebugLink {
public:
    virtual ~TDebugLink() = default;
    /// Sends one frame; 0 when not connected, may be called with the log mutex held.
    virtual int SendMessage(uint32_t code, const void* payload, size_t length) = 0;
};

/// Installs the process-wide link (borrowed; null removes it). Call while no
/// other thread logs, or keep the link alive until the log no longer uses it.
void SetDebugLink(TDebugLink* link);
/// The installed link or null.
TDebugLink* GetDebugLink();

/// Writes bytes to the connection; false when the write failed.
using TDebugByteSink = std::function<bool(const void* data, size_t length)>;

/// Writes one frame: the code's four letters in reading order, the length as
/// 32-bit little-endian, then the payload in pieces of at most kDebugFramePiece
/// bytes. Returns false at the first failed write.
bool WriteDebugFrame(const TDebugByteSink& sink, uint32_t code, const void* payload, size_t length);

/// A link that frames messages onto a sink under its own send mutex. Without a
/// sink it is not connected and sends nothing.
class TDebugFrameLink : public TDebugLink {
public:
    /// Connects to sink (an empty function disconnects). Thread-safe.
    void SetSink(TDebugByteSink sink);
    bool IsConnected() const;
    /// Called after a failed payload write, outside the send mutex (it may log).
    void SetErrorHandler(std::function<void()> handler);
    /// 0 when not connected, header plus payload bytes when sent, -1 on a write failure.
    int SendMessage(uint32_t code, const void* payload, size_t length) override;
    /// The tick count (milliseconds) of the last send, 0 before the first.
    uint64_t GetLastSendTicks() const;

private:
    mutable std::mutex m_sendMutex;
    TDebugByteSink m_sink;
    std::function<void()> m_errorHandler;
    uint64_t m_lastSendTicks = 0;
};
