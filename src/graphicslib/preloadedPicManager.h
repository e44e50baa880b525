#pragma once
// The picture preloader: a pool of threads that decode queued pictures into memory
// blocks of their own, so that the main thread only turns finished pixels into
// textures. The main thread queues pictures (lower priority values first), collects
// the decoded ones once per frame, creates their textures (which hands them back)
// and withdraws pictures it releases. A thread's block is a bump allocator that
// restarts at 0 only when every picture it decoded has its texture.
//
// Lock order: a thread's mutex, the decoded mutex, the picture-state mutex; the
// queue mutex, the picture-state mutex. The main thread takes a thread's mutex only
// while it holds none of the pool's.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "baselib/thread.h"
#include "graphicslib/picture.h"

class TPreloadedPicManager;

class TPicturePreloader : public wxThread
{
  public:
    /// A thread with a block of blockSize bytes; index is its profiler key.
    TPicturePreloader(TPreloadedPicManager* pool, int64_t blockSize, int index);
    ~TPicturePreloader() override;

    /// Ends the loop: the thread stops after the picture it holds (also one it waits with).
    void Stop();
    /// Takes picture out of this thread's list of pictures waiting for their texture.
    void RemoveDecoded(TPictureIO* picture);
    int GetIndex() const { return m_nIndex; }
    /// How many of its pictures wait for their texture.
    size_t GetDecodedCount();
    const TMemoryBlock& GetBlock() const { return m_block; }

  protected:
    int Entry() override;

  private:
    /// Waits until the block has need bytes free (restarting it once the list is empty);
    /// false when the picture was withdrawn meanwhile or the thread stops.
    bool WaitForSpace(TPictureIO* picture, int64_t need);
    bool IsListEmpty();

    TPreloadedPicManager* m_pPool;
    int m_nIndex;
    std::atomic<bool> m_bStop{false};
    std::unique_ptr<uint8_t[]> m_blockBytes;
    TMemoryBlock m_block;
    wxMutex m_mutex;
    std::vector<TPictureIO*> m_decoded; ///< guarded by m_mutex
};

class TPreloadedPicManager
{
  public:
    /// Paused, without threads.
    TPreloadedPicManager() = default;
    /// Stops and joins the threads; listed pictures are not deleted (cancelled ones are).
    ~TPreloadedPicManager();
    TPreloadedPicManager(const TPreloadedPicManager&) = delete;
    TPreloadedPicManager& operator=(const TPreloadedPicManager&) = delete;

    /// Starts count threads (indices count - 1 down to 0) with blocks of blockSize bytes.
    void StartThreads(int count, int64_t blockSize);
    /// While paused the threads take nothing; the start-up pauses the pool while a game is
    /// loaded in full and resumes it once the load has succeeded.
    void Pause() { m_bPaused = true; }
    void Resume() { m_bPaused = false; }
    bool IsPaused() const { return m_bPaused; }

    /// Queues a picture (its priority set by the caller) unless the sprite cache has it;
    /// a picture already queued, being decoded or decoded stays as it is (no cache lookup).
    void Enqueue(TPictureIO* picture);
    /// Queues every picture the sprite cache does not have, at priority 999.
    void EnqueueAll(const std::vector<TPictureIO*>& pictures);
    /// The queued picture to decode next (lowest priority, front first), now decoding; null
    /// when paused or the queue is empty. Preloader threads.
    TPictureIO* TakeNext();
    /// A thread finished picture. Preloader threads.
    void MarkDecoded(TPictureIO* picture);
    /// A thread gave a taken picture up (withdrawn while waiting for room). Preloader threads.
    void GiveUp();
    /// The finished pictures in the order they were finished, now taken; withdrawn ones
    /// among them are deleted instead. Main thread.
    std::deque<TPictureIO*> TakeDecoded();
    /// picture got its texture (or none): it leaves its thread's list and is done.
    void MarkDone(TPictureIO* picture);
    /// Withdraws picture; returns once no thread holds it any more.
    void Remove(TPictureIO* picture);
    /// Withdraws a list; pictures a thread is holding leave the list and are deleted by
    /// the pool when their thread is through with them.
    void RemoveAll(std::vector<TPictureIO*>& pictures);
    /// True when picture was queued and is now out of the queue (its state unchanged).
    bool TakeFromQueue(TPictureIO* picture);
    /// A queued picture goes to the front at priority -2.
    void MoveToFront(TPictureIO* picture);

    /// The threads in start order (indices count - 1 ... 0).
    const std::vector<std::unique_ptr<TPicturePreloader>>& GetThreads() const { return m_threads; }
    size_t GetQueueLength();
    /// True when no picture is queued, being decoded or decoded and waiting for its texture.
    /// Main thread (the main thread alone takes decoded pictures).
    bool IsIdle();
    /// Withdrawn pictures the pool still waits for. Main thread.
    size_t GetCancelledCount() const { return m_cancelled.size(); }

  private:
    /// Erases picture from a queue; false when it is not there.
    static bool Erase(std::deque<TPictureIO*>& queue, TPictureIO* picture);
    /// Takes picture out of the decoded queue and its thread's list when it waits there.
    void WithdrawDecoded(TPictureIO* picture);

    std::deque<TPictureIO*> m_queue;     ///< guarded by m_queueMutex
    std::deque<TPictureIO*> m_decoded;   ///< guarded by m_decodedMutex
    std::deque<TPictureIO*> m_cancelled; ///< main thread only; owned
    wxMutex m_queueMutex;
    wxMutex m_decodedMutex;
    std::vector<std::unique_ptr<TPicturePreloader>> m_threads;
    std::atomic<bool> m_bPaused{true};
    /// Pictures taken off the queue and not yet marked decoded (or given up).
    std::atomic<size_t> m_nDecoding{0};
};
