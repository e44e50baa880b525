#include "graphicslib/preloadedPicManager.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "baselib/log.h"
#include "baselib/process.h"
#include "baselib/profiler.h"

namespace {

constexpr int kThreadIdleMs = 2;
constexpr int kMainWaitMs = 5;
constexpr int kNoPriority = 9999999;
constexpr int kEnqueueAllPriority = 999;
constexpr int kFrontPriority = -2;

bool IsOutOfPreloading(int state)
{
    return state == ePreloadNone || state == ePreloadDone;
}

/// Queued, with a thread, or decoded and waiting to be collected: queuing it again changes nothing.
bool IsHeldForDecoding(const TPictureIO* picture)
{
    const int state = picture->GetPreloadState();
    return state == ePreloadQueued || state == ePreloadDecoding || state == ePreloadDecoded;
}

} // namespace

// ---------------------------------------------------------------------------
// One thread

TPicturePreloader::TPicturePreloader(TPreloadedPicManager* pool, int64_t blockSize, int index)
    : m_pPool(pool), m_nIndex(index)
{
    m_blockBytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max<int64_t>(blockSize, 1))]);
    m_block.m_pBase = m_blockBytes.get();
    m_block.m_nSize = m_blockBytes ? blockSize : 0;
}

TPicturePreloader::~TPicturePreloader() = default;

void TPicturePreloader::Stop()
{
    m_bStop = true;
    // An empty list also ends a wait for block space.
    wxMutexLocker lock(m_mutex);
    m_decoded.clear();
}

void TPicturePreloader::RemoveDecoded(TPictureIO* picture)
{
    wxMutexLocker lock(m_mutex);
    const auto it = std::find(m_decoded.begin(), m_decoded.end(), picture);
    if (it != m_decoded.end())
        m_decoded.erase(it);
}

bool TPicturePreloader::IsListEmpty()
{
    return GetDecodedCount() == 0;
}

size_t TPicturePreloader::GetDecodedCount()
{
    wxMutexLocker lock(m_mutex);
    return m_decoded.size();
}

bool TPicturePreloader::WaitForSpace(TPictureIO* picture, int64_t need)
{
    if (need <= m_block.m_nSize - m_block.m_nUsed)
        return true;
    for (;;) {
        if (picture->IsPreloadCancelled()) {
            // Withdrawn while waiting: given up without being handed over.
            picture->ClosePreloadFile();
            picture->SetPreloadState(ePreloadDone);
            return false;
        }
        if (IsListEmpty()) {
            // Every picture of this block has its texture: the block starts again.
            m_block.m_nUsed = 0;
            return true;
        }
        MilliSleep(kThreadIdleMs);
    }
}

int TPicturePreloader::Entry()
{
    while (!m_bStop) {
        TPictureIO* picture = m_pPool->TakeNext();
        if (!picture) {
            MilliSleep(kThreadIdleMs);
            continue;
        }
        picture->SetMemoryBlock(&m_block);
        picture->SetPreloader(this);
        const wxSize size = picture->PrepareForPreload(picture->GetPathData().ToString());
        if (size.x != -1) {
            const int64_t need = int64_t(size.x) * size.y * 4;
            if (!WaitForSpace(picture, need)) {
                m_pPool->GiveUp();
                continue;
            }
            picture->DecodePreloaded(m_nIndex);
            // Also after a failed decode: the next picture then waits for an empty list.
            m_block.m_nUsed += need;
        }
        wxMutexLocker lock(m_mutex);
        m_decoded.push_back(picture);
        m_pPool->MarkDecoded(picture);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The pool

TPreloadedPicManager::~TPreloadedPicManager()
{
    // Every thread is told first, then each is waited for: the end waits for the slowest one's
    // picture in hand, not for the sum of them.
    for (auto& thread : m_threads)
        thread->Stop();
    for (auto& thread : m_threads)
        thread->Wait();
    m_threads.clear();
    // Withdrawn pictures are the pool's; no thread holds them any more.
    for (TPictureIO* picture : m_cancelled) {
        picture->SetPreloader(nullptr);
        picture->SetPreloadState(ePreloadDone);
        {
            wxMutexLocker lock(m_decodedMutex);
            Erase(m_decoded, picture);
        }
        delete picture;
    }
}

void TPreloadedPicManager::StartThreads(int count, int64_t blockSize)
{
    char checkpoint[32];
    std::snprintf(checkpoint, sizeof checkpoint, "Preloader Block %d", count);
    for (int i = count - 1; i >= 0; --i) {
        SetMemoryCheckpoint(checkpoint, blockSize);
        auto thread = std::make_unique<TPicturePreloader>(this, blockSize, i);
        CloseMemoryCheckpoint();
        thread->Create();
        m_threads.push_back(std::move(thread));
    }
}

bool TPreloadedPicManager::Erase(std::deque<TPictureIO*>& queue, TPictureIO* picture)
{
    const auto it = std::find(queue.begin(), queue.end(), picture);
    if (it == queue.end())
        return false;
    queue.erase(it);
    return true;
}

size_t TPreloadedPicManager::GetQueueLength()
{
    wxMutexLocker lock(m_queueMutex);
    return m_queue.size();
}

void TPreloadedPicManager::Enqueue(TPictureIO* picture)
{
    // Only this thread makes a picture queued, so one the pool does not hold now cannot
    // be taken before it is queued below. One it holds is left alone: the cache lookup
    // would change its pixels under its thread, and a decoded one is still in its
    // thread's list.
    if (IsHeldForDecoding(picture) || picture->FindInCache())
        return;
    wxMutexLocker lock(m_queueMutex);
    picture->SetPreloadCancelled(false);
    picture->SetPreloadState(ePreloadQueued);
    m_queue.push_back(picture);
}

void TPreloadedPicManager::EnqueueAll(const std::vector<TPictureIO*>& pictures)
{
    wxMutexLocker lock(m_queueMutex);
    for (TPictureIO* picture : pictures) {
        if (IsHeldForDecoding(picture) || picture->FindInCache())
            continue;
        picture->SetPreloadPriority(kEnqueueAllPriority);
        picture->SetPreloadCancelled(false);
        picture->SetPreloadState(ePreloadQueued);
        m_queue.push_back(picture);
    }
}

TPictureIO* TPreloadedPicManager::TakeNext()
{
    if (m_bPaused)
        return nullptr;
    wxMutexLocker lock(m_queueMutex);
    if (m_queue.empty())
        return nullptr;
    auto chosen = m_queue.begin();
    if ((*chosen)->GetPreloadPriority() != -1) {
        int best = kNoPriority;
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            const int priority = (*it)->GetPreloadPriority();
            if (priority < best) {
                best = priority;
                chosen = it;
            }
        }
    }
    TPictureIO* picture = *chosen;
    // Counted before it leaves the queue, so that it is always seen somewhere.
    ++m_nDecoding;
    m_queue.erase(chosen);
    picture->SetPreloadState(ePreloadDecoding);
    return picture;
}

void TPreloadedPicManager::MarkDecoded(TPictureIO* picture)
{
    wxMutexLocker lock(m_decodedMutex);
    picture->SetPreloadState(ePreloadDecoded);
    m_decoded.push_back(picture);
    --m_nDecoding;
}

void TPreloadedPicManager::GiveUp()
{
    --m_nDecoding;
}

bool TPreloadedPicManager::IsIdle()
{
    if (GetQueueLength() != 0 || m_nDecoding != 0)
        return false;
    {
        wxMutexLocker lock(m_decodedMutex);
        if (!m_decoded.empty())
            return false;
    }
    for (const auto& thread : m_threads)
        if (thread->GetDecodedCount() != 0)
            return false;
    return true;
}

std::deque<TPictureIO*> TPreloadedPicManager::TakeDecoded()
{
    std::deque<TPictureIO*> result;
    std::vector<TPictureIO*> withdrawn;
    {
        wxMutexLocker lock(m_decodedMutex);
        for (TPictureIO* picture : m_decoded) {
            picture->SetPreloadState(ePreloadTaken);
            if (Erase(m_cancelled, picture))
                withdrawn.push_back(picture);
            else
                result.push_back(picture);
        }
        m_decoded.clear();
    }
    for (TPictureIO* picture : withdrawn) {
        if (TPicturePreloader* thread = picture->GetPreloader())
            thread->RemoveDecoded(picture);
        picture->SetPreloadState(ePreloadDone);
        delete picture;
    }
    return result;
}

void TPreloadedPicManager::MarkDone(TPictureIO* picture)
{
    bool wasQueued = false;
    {
        wxMutexLocker lock(m_queueMutex);
        if (picture->GetPreloadState() == ePreloadQueued)
            wasQueued = Erase(m_queue, picture);
    }
    // A picture no thread took has no thread list to leave.
    if (!wasQueued)
        if (TPicturePreloader* thread = picture->GetPreloader())
            thread->RemoveDecoded(picture);
    picture->SetPreloadState(ePreloadDone);
}

void TPreloadedPicManager::WithdrawDecoded(TPictureIO* picture)
{
    bool found = false;
    {
        wxMutexLocker lock(m_decodedMutex);
        if (picture->GetPreloadState() == ePreloadDecoded) {
            found = Erase(m_decoded, picture);
            Assert(found, "removedFromQueue", __FILE__, __LINE__);
        }
    }
    if (!found)
        return;
    if (TPicturePreloader* thread = picture->GetPreloader())
        thread->RemoveDecoded(picture);
    picture->SetPreloadState(ePreloadDone);
}

void TPreloadedPicManager::Remove(TPictureIO* picture)
{
    {
        // Decided under the queue mutex: no thread can take the picture meanwhile.
        wxMutexLocker lock(m_queueMutex);
        const int state = picture->GetPreloadState();
        if (IsOutOfPreloading(state))
            return;
        if (state == ePreloadQueued) {
            Assert(Erase(m_queue, picture), "removedFromQueue", __FILE__, __LINE__);
            picture->SetPreloadState(ePreloadDone);
            return;
        }
    }
    if (picture->GetPreloadState() == ePreloadTaken) {
        // Collected but not finished: it still counts in its thread's list.
        MarkDone(picture);
        return;
    }
    // A thread holds it: one waiting for block space gives it up, one decoding finishes.
    while (picture->GetPreloadState() == ePreloadDecoding) {
        picture->SetPreloadCancelled(true);
        MilliSleep(kMainWaitMs);
    }
    WithdrawDecoded(picture);
}

void TPreloadedPicManager::RemoveAll(std::vector<TPictureIO*>& pictures)
{
    std::vector<TPictureIO*> held;
    std::vector<TPictureIO*> collected;
    {
        wxMutexLocker lock(m_queueMutex);
        const bool any = std::any_of(pictures.begin(), pictures.end(),
                                     [](TPictureIO* p) { return !IsOutOfPreloading(p->GetPreloadState()); });
        if (!any)
            return;
        for (TPictureIO* picture : pictures) {
            const int state = picture->GetPreloadState();
            if (state == ePreloadQueued) {
                Assert(Erase(m_queue, picture), "removedFromQueue", __FILE__, __LINE__);
                picture->SetPreloadState(ePreloadDone);
            } else if (state == ePreloadDecoding || state == ePreloadDecoded) {
                // Only this thread collects decoded pictures, so neither state can end
                // before the pool has them in its cancelled queue.
                held.push_back(picture);
            } else if (state == ePreloadTaken) {
                collected.push_back(picture);
            }
        }
    }
    // Collected but not finished: out of their threads' lists, and the caller's again.
    for (TPictureIO* picture : collected)
        MarkDone(picture);
    for (TPictureIO* picture : held) {
        m_cancelled.push_back(picture);
        pictures.erase(std::find(pictures.begin(), pictures.end(), picture));
    }
}

bool TPreloadedPicManager::TakeFromQueue(TPictureIO* picture)
{
    wxMutexLocker lock(m_queueMutex);
    return picture->GetPreloadState() == ePreloadQueued && Erase(m_queue, picture);
}

void TPreloadedPicManager::MoveToFront(TPictureIO* picture)
{
    wxMutexLocker lock(m_queueMutex);
    if (picture->GetPreloadState() != ePreloadQueued || !Erase(m_queue, picture))
        return;
    picture->SetPreloadPriority(kFrontPriority);
    m_queue.push_front(picture);
}
