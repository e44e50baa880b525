/*
 * Wraps the standard mutex and semaphore, the platform's instance lock and SDL threads. The mutex
 * keeps its owner and depth beside the recursive lock and changes them only while holding it,
 * which lets Unlock turn away a thread that is not the holder. A thread object is created, waited
 * for and destroyed in that order, because its thread runs Entry on the object itself.
 */
#include "baselib/thread.h"

#include <SDL_thread.h>

#include "baselib/log.h"
#include "platform/instance.h"

int wxMutex::Lock()
{
    m_mutex.lock();
    m_owner.store(std::this_thread::get_id());
    ++m_iDepth;
    return 0;
}

bool wxMutex::TryLock()
{
    if (!m_mutex.try_lock())
        return false;
    m_owner.store(std::this_thread::get_id());
    ++m_iDepth;
    return true;
}

int wxMutex::Unlock()
{
    // A standard mutex released by a thread that does not hold it is undefined; refuse instead.
    if (m_owner.load() != std::this_thread::get_id()) {
        QJ_ASSERT(!"wxMutex::Unlock by a thread that does not hold it");
        return -1;
    }
    // After two Locks the first Unlock takes the depth from 2 to 1 and the thread stays owner. The
    // owner is cleared before the release, since clearing it afterwards could wipe out the id of
    // the next holder.
    if (--m_iDepth == 0)
        m_owner.store(std::thread::id());
    m_mutex.unlock();
    return 0;
}

wxMutexLocker::wxMutexLocker(wxMutex* mutex) : m_pMutex(mutex)
{
    QJ_ASSERT(m_pMutex);
    if (m_pMutex)
        m_pMutex->Lock();
}

wxMutexLocker::~wxMutexLocker()
{
    if (m_pMutex)
        m_pMutex->Unlock();
}

void wxSemaphore::Wait()
{
    m_semaphore.acquire();
}

bool wxSemaphore::TryWait()
{
    return m_semaphore.try_acquire();
}

void wxSemaphore::Post()
{
    m_semaphore.release();
}

wxNamedMutex::wxNamedMutex(const wxString& name) : m_pLock(std::make_unique<TPlatformInstanceLock>())
{
    if (!m_pLock->Acquire(ToUTF8(name)))
        LogAt(eLogError, u"cannot create the instance lock for %s", name);
    m_bAlreadyExists = m_pLock->IsHeldElsewhere();
}

wxNamedMutex::~wxNamedMutex() = default;

wxThread::~wxThread()
{
    QJ_ASSERT(m_pThread == nullptr);
    // Without this the thread's resources would stay allocated for ever.
    if (m_pThread)
        SDL_DetachThread(m_pThread);
}

bool wxThread::Create()
{
    if (m_pThread) {
        QJ_ASSERT(m_pThread == nullptr);
        return false;
    }
    // The new thread may reach Entry before Create returns, so the subclass must be fully set up
    // by now.
    m_pThread = SDL_CreateThread(&wxThread::ThreadEntry, "wxThread", this);
    if (!m_pThread) {
        LogAt(eLogError, u"cannot start a thread: %s", wxString(SDL_GetError()));
        return false;
    }
    return true;
}

void wxThread::Wait()
{
    if (!m_pThread)
        return;
    SDL_WaitThread(m_pThread, nullptr);
    m_pThread = nullptr;
}

int wxThread::ThreadEntry(void* self)
{
    static_cast<wxThread*>(self)->Entry();
    return 0;
}
