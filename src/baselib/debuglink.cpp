/*
 * Frames messages for a remote debugger and holds the process-wide pointer through which senders
 * find the link. A send takes the link's mutex, writes an eight-byte header and then the payload
 * to the installed sink, and reports a failure through the handler once the mutex is free. Sink,
 * handler and last send time share that mutex, so frames sent through one link from different
 * threads cannot interleave.
 */
#include "baselib/debuglink.h"

#include <algorithm>
#include <atomic>

#include <SDL.h>

namespace {

// Atomic so one thread can fetch the pointer while another replaces it; this does not keep the
// link object alive.
std::atomic<TDebugLink*> s_pDebugLink{nullptr};

} // namespace

void SetDebugLink(TDebugLink* link)
{
    s_pDebugLink.store(link);
}

TDebugLink* GetDebugLink()
{
    return s_pDebugLink.load();
}

bool WriteDebugFrame(const TDebugByteSink& sink, uint32_t code, const void* payload, size_t length)
{
    if (!sink || length > UINT32_MAX)
        return false;
    const uint32_t length32 = static_cast<uint32_t>(length);
    const uint8_t header[kDebugFrameHeader] = {
        static_cast<uint8_t>(code >> 24),     static_cast<uint8_t>(code >> 16),     static_cast<uint8_t>(code >> 8),
        static_cast<uint8_t>(code),           static_cast<uint8_t>(length32),       static_cast<uint8_t>(length32 >> 8),
        static_cast<uint8_t>(length32 >> 16), static_cast<uint8_t>(length32 >> 24),
    };
    if (!sink(header, sizeof(header)))
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    // A payload of 20000 bytes goes out as 8192, 8192 and 3616; an empty one skips the loop, so
    // payload may then be null.
    for (size_t done = 0; done < length;) {
        const size_t piece = std::min(length - done, kDebugFramePiece);
        if (!sink(bytes + done, piece))
            return false;
        done += piece;
    }
    return true;
}

void TDebugFrameLink::SetSink(TDebugByteSink sink)
{
    std::lock_guard lock(m_sendMutex);
    m_sink = std::move(sink);
}

bool TDebugFrameLink::IsConnected() const
{
    std::lock_guard lock(m_sendMutex);
    return static_cast<bool>(m_sink);
}

void TDebugFrameLink::SetErrorHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_sendMutex);
    m_errorHandler = std::move(handler);
}

int TDebugFrameLink::SendMessage(uint32_t code, const void* payload, size_t length)
{
    std::function<void()> onError;
    {
        std::lock_guard lock(m_sendMutex);
        if (!m_sink)
            return 0;
        const bool ok = WriteDebugFrame(m_sink, code, payload, length);
        // Stamped for failed sends too, but not when there is no sink.
        m_lastSendTicks = SDL_GetTicks64();
        if (ok)
            return static_cast<int>(std::min<size_t>(kDebugFrameHeader + length, INT32_MAX));
        // Copied under the mutex, so a concurrent SetErrorHandler cannot change it during the
        // call.
        onError = m_errorHandler;
    }
    // Outside the send mutex: the handler may close the link or log, and the
    // log sends through this link again.
    if (onError)
        onError();
    return -1;
}

uint64_t TDebugFrameLink::GetLastSendTicks() const
{
    std::lock_guard lock(m_sendMutex);
    return m_lastSendTicks;
}
