/*
 * Holds the containers that carry a movie between its threads, and the state that owns them.
 * Packets pass through linked queues that stamp each node with a serial; decoded frames wait in
 * fixed rings; SDL events collect in a small stack. Each container has its own mutex, and the
 * packet and frame queues a condition to wait on. After Init a packet queue refuses packets until
 * Start. Aborting one also ends the waits of the frame queue tied to it, which needs Signal to
 * notice at once.
 */
#include "mmedialib/movie/movieState.h"

#include <algorithm>
#include <chrono>
#include <cstring>

extern "C" {
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "baselib/log.h"

// ---------------------------------------------------------------------------
// Packet queue

void TMoviePacketQueue::Init()
{
    Flush();
    std::lock_guard lock(m_mutex);
    m_bAbortRequest = true;
}

void TMoviePacketQueue::Start()
{
    std::lock_guard lock(m_mutex);
    m_bAbortRequest = false;
    auto* node = new TMoviePacketNode;
    node->m_bFlush = true;
    if (AddLocked(node) < 0)
        delete node;
}

// Needs m_mutex held. On -1 the node stays with the caller, who frees it. A flush node carries the
// new serial itself: at serial 3 it becomes 4, and so do the packets after it.
int TMoviePacketQueue::AddLocked(TMoviePacketNode* node)
{
    if (m_bAbortRequest)
        return -1;
    if (node->m_bFlush)
        ++m_iSerial;
    node->m_iSerial = m_iSerial;
    node->m_pNext = nullptr;
    if (m_pLast)
        m_pLast->m_pNext = node;
    else
        m_pFirst = node;
    m_pLast = node;
    ++m_iNbPackets;
    // The node's own size counts too, so packets without data still weigh against the byte limit;
    // Get subtracts the same sum.
    m_iSize += (node->m_pPacket ? node->m_pPacket->size : 0) + int(sizeof(TMoviePacketNode));
    m_cond.notify_one();
    return 0;
}

// Takes the packet's contents whether it succeeds or not, and leaves the caller an empty packet to
// reuse or free.
int TMoviePacketQueue::Put(AVPacket* packet)
{
    AVPacket* own = av_packet_alloc();
    if (!own) {
        av_packet_unref(packet);
        return -1;
    }
    av_packet_move_ref(own, packet);
    // The demuxer may hand out packets that point into its own buffers; an empty packet stays
    // without data, which is how a decoder tells the end of its stream.
    if (own->data && av_packet_make_refcounted(own) < 0) {
        av_packet_free(&own);
        return -1;
    }
    auto* node = new TMoviePacketNode;
    node->m_pPacket = own;
    int result;
    {
        std::lock_guard lock(m_mutex);
        result = AddLocked(node);
    }
    if (result < 0) {
        av_packet_free(&node->m_pPacket);
        delete node;
    }
    return result;
}

int TMoviePacketQueue::PutFlush()
{
    auto* node = new TMoviePacketNode;
    node->m_bFlush = true;
    std::lock_guard lock(m_mutex);
    const int result = AddLocked(node);
    if (result < 0)
        delete node;
    return result;
}

int TMoviePacketQueue::PutNull(int streamIndex)
{
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return -1;
    packet->data = nullptr;
    packet->size = 0;
    packet->stream_index = streamIndex;
    const int result = Put(packet);
    av_packet_free(&packet);
    return result;
}

// Gives 1 with a node, 0 when empty and not blocking, and -1 once aborted, even with packets left.
// A flush node leaves out empty, so the caller must look at flush.
int TMoviePacketQueue::Get(bool block, AVPacket* out, int* serial, bool* flush)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_bAbortRequest)
            return -1;
        if (TMoviePacketNode* node = m_pFirst) {
            m_pFirst = node->m_pNext;
            if (!m_pFirst)
                m_pLast = nullptr;
            --m_iNbPackets;
            m_iSize -= (node->m_pPacket ? node->m_pPacket->size : 0) + int(sizeof(TMoviePacketNode));
            if (out) {
                av_packet_unref(out);
                if (node->m_pPacket)
                    av_packet_move_ref(out, node->m_pPacket);
            }
            if (serial)
                *serial = node->m_iSerial;
            if (flush)
                *flush = node->m_bFlush;
            av_packet_free(&node->m_pPacket);
            delete node;
            return 1;
        }
        if (!block)
            return 0;
        m_cond.wait(lock);
    }
}

// The serial does not change here; PutFlush does that.
void TMoviePacketQueue::Flush()
{
    std::lock_guard lock(m_mutex);
    for (TMoviePacketNode* node = m_pFirst; node;) {
        TMoviePacketNode* next = node->m_pNext;
        av_packet_free(&node->m_pPacket);
        delete node;
        node = next;
    }
    m_pFirst = m_pLast = nullptr;
    m_iNbPackets = 0;
    m_iSize = 0;
}

// Wakes the getters but keeps the nodes until Flush.
void TMoviePacketQueue::Abort()
{
    std::lock_guard lock(m_mutex);
    m_bAbortRequest = true;
    m_cond.notify_all();
}

// ---------------------------------------------------------------------------
// Frame queue

bool TMovieFrameQueue::Init(TMoviePacketQueue* packets, int maxSize, bool keepLast)
{
    Destroy();
    m_pPacketQueue = packets;
    m_iMaxSize = std::clamp(maxSize, 1, kMovieFrameSlots);
    m_bKeepLast = keepLast;
    m_iReadIndex = m_iWriteIndex = 0;
    m_iSize = 0;
    m_iReadIndexShown = 0;
    for (int i = 0; i < m_iMaxSize; ++i) {
        m_queue[i].m_pFrame = av_frame_alloc();
        if (!m_queue[i].m_pFrame)
            return false;
    }
    return true;
}

void TMovieFrameQueue::Release(TMovieFrame& frame)
{
    if (frame.m_pFrame)
        av_frame_unref(frame.m_pFrame);
    avsubtitle_free(&frame.m_subtitle);
}

TMovieFrame* TMovieFrameQueue::PeekWritable()
{
    std::unique_lock lock(m_mutex);
    // An abort of the packet queue signals another condition, so the wait rechecks about once a
    // second; Signal shortens that.
    while (m_iSize >= m_iMaxSize && !m_pPacketQueue->IsAborted())
        m_cond.wait_for(lock, std::chrono::milliseconds(1000));
    if (m_pPacketQueue->IsAborted())
        return nullptr;
    return &m_queue[m_iWriteIndex];
}

TMovieFrame* TMovieFrameQueue::PeekReadable()
{
    std::unique_lock lock(m_mutex);
    while (m_iSize - m_iReadIndexShown <= 0 && !m_pPacketQueue->IsAborted())
        m_cond.wait_for(lock, std::chrono::milliseconds(10));
    if (m_pPacketQueue->IsAborted())
        return nullptr;
    // With keepLast the slot at the read index may be the one on show: read index 2, one shown and
    // three slots give slot 0.
    return &m_queue[(m_iReadIndex + m_iReadIndexShown) % m_iMaxSize];
}

void TMovieFrameQueue::Push()
{
    // Done outside the lock, which relies on a single writer. The count rises only when the slot
    // is filled, and that lets the reader in.
    if (++m_iWriteIndex == m_iMaxSize)
        m_iWriteIndex = 0;
    std::lock_guard lock(m_mutex);
    ++m_iSize;
    m_cond.notify_all();
}

void TMovieFrameQueue::Next()
{
    // The first call only marks the frame as shown and keeps it; the next one releases it and
    // makes its successor the shown frame.
    if (m_bKeepLast && m_iReadIndexShown == 0) {
        m_iReadIndexShown = 1;
        return;
    }
    // Released before the count drops, or the writer could be given a slot still in use.
    Release(m_queue[m_iReadIndex]);
    if (++m_iReadIndex == m_iMaxSize)
        m_iReadIndex = 0;
    std::lock_guard lock(m_mutex);
    --m_iSize;
    m_cond.notify_all();
}

void TMovieFrameQueue::Signal()
{
    std::lock_guard lock(m_mutex);
    m_cond.notify_all();
}

void TMovieFrameQueue::Destroy()
{
    // Runs over the whole array, not just m_iMaxSize, and nulls what it frees, so it may be called
    // repeatedly. Picture buffers are only forgotten here: FreePictureBuffers lets them go.
    for (TMovieFrame& frame : m_queue) {
        Release(frame);
        av_frame_free(&frame.m_pFrame);
        frame.m_pBuffer = nullptr;
        frame.m_bAllocated = false;
    }
}

// ---------------------------------------------------------------------------
// Event stack

bool TMovieEventStack::Push(const SDL_Event& event)
{
    std::lock_guard lock(m_mutex);
    // A full stack drops the new event and keeps the pending ones.
    if (m_iCount >= kSlots) {
        LogAt(eLogError, u"Movie event 0x%x dropped: %d events pending", unsigned(event.type), m_iCount);
        return false;
    }
    m_events[m_iCount++] = event;
    return true;
}

bool TMovieEventStack::Push(uint32_t kind, void* state)
{
    SDL_Event event{};
    event.type = kind;
    event.user.data1 = state;
    return Push(event);
}

bool TMovieEventStack::Pop(SDL_Event& event)
{
    std::lock_guard lock(m_mutex);
    if (m_iCount <= 0)
        return false;
    // The newest event comes out first.
    event = m_events[--m_iCount];
    return true;
}

int TMovieEventStack::Count()
{
    std::lock_guard lock(m_mutex);
    return m_iCount;
}

void TMovieEventStack::Clear()
{
    std::lock_guard lock(m_mutex);
    m_iCount = 0;
}

// ---------------------------------------------------------------------------
// State and settings

TMovieSettings& GetMovieSettings()
{
    static TMovieSettings s_settings;
    return s_settings;
}

TMovieState::TMovieState() = default;

TMovieState::~TMovieState()
{
    // Nothing here stops the threads, so they must have ended before.
    m_pictureQueue.Destroy();
    m_subtitleQueue.Destroy();
    m_sampleQueue.Destroy();
    FreePictureBuffers();
    for (TMovieDecoder* decoder : {&m_audioDecoder, &m_videoDecoder, &m_subtitleDecoder}) {
        av_packet_free(&decoder->m_pPacket);
        avcodec_free_context(&decoder->m_pContext);
    }
    swr_free(&m_pResampler);
    av_freep(&m_pAudioBuf1);
    for (AVFormatContext*& input : m_inputs)
        avformat_close_input(&input);
}

void TMovieState::SetFileName(std::string_view name)
{
    const size_t count = std::min(name.size(), kMovieFileNameBytes - 1);
    std::memcpy(m_szFileName, name.data(), count);
    m_szFileName[count] = '\0';
}

void TMovieState::FreePictureBuffers()
{
    // The slots point to picture buffers, so they are cleared before those buffers go.
    for (int i = 0; i < kMovieFrameSlots; ++i)
        m_pictureQueue.Slot(i)->m_pBuffer = nullptr;
    while (!m_pictureBuffers.empty())
        m_pictureBuffers.pop_back();
    sws_freeContext(m_pScaler);
    m_pScaler = nullptr;
}
