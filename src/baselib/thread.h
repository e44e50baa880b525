#pragma once
// Threads and locks: a recursive mutex and its scoped locker, a counting
// semaphore, the system-wide single-instance mark and a thread base class whose
// subclass puts its whole body into Entry. Stopping a thread is the subclass's
// business; the owner calls Wait once and only then deletes the object.

#include <atomic>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>

#include "baselib/wxstring.h"

class TPlatformInstanceLock;
struct SDL_Thread;

/// Recursive: the holding thread may lock again and unlocks as many times.
class wxMutex {
public:
    wxMutex() = default;
    wxMutex(const wxMutex&) = delete;
    wxMutex& operator=(const wxMutex&) = delete;

    /// Blocks until held; 0.
    int Lock();
    /// Releases one level; 0, or -1 (and an assertion) when the calling thread does not hold it.
    int Unlock();
    /// True when the mutex was taken without waiting.
    bool TryLock();

private:
    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_iDepth = 0; ///< touched only by the holder
};

/// Holds a borrowed mutex from construction to the end of its scope.
class wxMutexLocker {
public:
    explicit wxMutexLocker(wxMutex* mutex);
    explicit wxMutexLocker(wxMutex& mutex) : wxMutexLocker(&mutex) {}
    ~wxMutexLocker();
    wxMutexLocker(const wxMutexLocker&) = delete;
    wxMutexLocker& operator=(const wxMutexLocker&) = delete;

private:
    wxMutex* m_pMutex;
};

/// Starts at count 0.
class wxSemaphore {
public:
    /// Blocks until the count is above 0, then takes one.
    void Wait();
    /// Takes one when the count is above 0, without blocking.
    bool TryWait();
    /// Adds one, waking a waiter.
    void Post();

private:
    std::counting_semaphore<> m_semaphore{0};
};

/// The single-instance mark of the running program for this user. Whether another
/// holder (another process, or another object here) had the name is answered at
/// construction and never changes; the mark goes when the holder is destroyed or its
/// process ends in any way.
class wxNamedMutex {
public:
    explicit wxNamedMutex(const wxString& name);
    ~wxNamedMutex();
    wxNamedMutex(const wxNamedMutex&) = delete;
    wxNamedMutex& operator=(const wxNamedMutex&) = delete;

    /// True when the name was already taken when this object was made.
    bool AlreadyExists() const { return m_bAlreadyExists; }

private:
    std::unique_ptr<TPlatformInstanceLock> m_pLock;
    bool m_bAlreadyExists = false;
};

/// Base of the engine's worker threads.
class wxThread {
public:
    wxThread() = default;
    /// Neither stops nor joins; asserts when the thread was created but never waited for.
    virtual ~wxThread();
    wxThread(const wxThread&) = delete;
    wxThread& operator=(const wxThread&) = delete;

    /// Starts a thread named "wxThread" running Entry; false (logged) when it cannot start
    /// or was already created.
    bool Create();
    /// Joins the thread; once per Create, after the subclass was told to stop. Nothing
    /// happens when no thread runs.
    void Wait();
    /// True between Create and Wait.
    bool IsCreated() const { return m_pThread != nullptr; }

protected:
    /// The whole thread body; its result is ignored (the thread's exit status is 0).
    virtual int Entry() = 0;

private:
    static int ThreadEntry(void* self);

    SDL_Thread* m_pThread = nullptr;
};
