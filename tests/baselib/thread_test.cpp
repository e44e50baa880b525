/*
 * Checks the thread wrapper, the recursive mutex and its scoped locker, the semaphore and the
 * named mutex against real threads and, for the last one, a forked process. A recursive mutex lets
 * its own holder in again, so the mutex tests judge whether it is held by asking from a second
 * thread. Named mutexes carry the process id in their names, so test programs running side by side
 * do not meet.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "baselib/thread.h"

namespace {

class TCountingThread : public wxThread {
public:
    TCountingThread(wxMutex& mutex, int& counter, int rounds)
        : m_mutex(mutex), m_counter(counter), m_rounds(rounds)
    {
    }
    std::atomic<bool> m_bRan{false};

protected:
    int Entry() override
    {
        for (int i = 0; i < m_rounds; ++i) {
            // Both locks go at the end of the round, so the other threads can get in between
            // rounds. A mutex that did not nest would hang at the second lock.
            wxMutexLocker lock(m_mutex);
            wxMutexLocker again(&m_mutex); // recursive
            ++m_counter;
        }
        m_bRan = true;
        return 42;
    }

private:
    wxMutex& m_mutex;
    int& m_counter;
    int m_rounds;
};

TEST(Thread, CreateRunsEntryAndWaitJoins)
{
    wxMutex mutex;
    int counter = 0;
    std::vector<std::unique_ptr<TCountingThread>> threads;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(std::make_unique<TCountingThread>(mutex, counter, 1000));
        EXPECT_FALSE(threads.back()->IsCreated());
        ASSERT_TRUE(threads.back()->Create());
        EXPECT_TRUE(threads.back()->IsCreated());
    }
    for (auto& thread : threads) {
        thread->Wait();
        EXPECT_TRUE(thread->m_bRan);
        EXPECT_FALSE(thread->IsCreated());
        thread->Wait(); // a second Wait has nothing to join
    }
    // The threads share one counter: 4 threads of 1000 rounds give 4000, and an update lost to a
    // race would leave it lower.
    EXPECT_EQ(counter, 4000);
}

TEST(Thread, CreateTwiceIsRefused)
{
    wxMutex mutex;
    int counter = 0;
    TCountingThread thread(mutex, counter, 1);
    ASSERT_TRUE(thread.Create());
    EXPECT_FALSE(thread.Create());
    thread.Wait();
    // The count of 1 shows that the refused Create did not run Entry a second time.
    EXPECT_EQ(counter, 1);
}

// Whether another thread can take the mutex right now.
bool OtherThreadCanLock(wxMutex& mutex)
{
    // A plain bool is enough, since join orders the write before the read. A successful probe
    // unlocks again, so the mutex is left as it was found.
    bool taken = false;
    std::thread other([&] {
        taken = mutex.TryLock();
        if (taken)
            mutex.Unlock();
    });
    other.join();
    return taken;
}

TEST(Mutex, RecursiveLockNeedsAsManyUnlocks)
{
    wxMutex mutex;
    EXPECT_EQ(mutex.Lock(), 0);
    EXPECT_TRUE(mutex.TryLock());
    EXPECT_FALSE(OtherThreadCanLock(mutex));
    EXPECT_EQ(mutex.Unlock(), 0);
    EXPECT_FALSE(OtherThreadCanLock(mutex));
    EXPECT_EQ(mutex.Unlock(), 0);
    EXPECT_TRUE(OtherThreadCanLock(mutex));
}

TEST(Mutex, LockerOnAHeldMutexReleasesOneLevel)
{
    wxMutex mutex;
    mutex.Lock();
    {
        wxMutexLocker locker(&mutex);
        EXPECT_FALSE(OtherThreadCanLock(mutex));
    }
    EXPECT_FALSE(OtherThreadCanLock(mutex));
    mutex.Unlock();
    EXPECT_TRUE(OtherThreadCanLock(mutex));
}

TEST(Mutex, UnlockByAThreadThatDoesNotHoldItIsRefused)
{
    wxMutex mutex;
    EXPECT_EQ(mutex.Unlock(), -1);
    mutex.Lock();
    // Starts at the value Unlock gives on success, so -1 can come only from the call in the
    // thread.
    int result = 0;
    std::thread other([&] { result = mutex.Unlock(); });
    other.join();
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(OtherThreadCanLock(mutex));
    EXPECT_EQ(mutex.Unlock(), 0);
}

TEST(Semaphore, PostWakesAWaiter)
{
    wxSemaphore semaphore;
    EXPECT_FALSE(semaphore.TryWait());
    std::atomic<int> woken{0};
    std::thread waiter([&] {
        semaphore.Wait();
        semaphore.Wait();
        ++woken;
    });
    // Both posts may come before the thread first waits; the semaphore counts them, so neither is
    // lost.
    semaphore.Post();
    semaphore.Post();
    waiter.join();
    EXPECT_EQ(woken, 1);
    EXPECT_FALSE(semaphore.TryWait());
    semaphore.Post();
    EXPECT_TRUE(semaphore.TryWait());
}

wxString UniqueName(const char* what)
{
    return wxString(("qj-test-" + std::string(what) + "-" + std::to_string(::getpid())).c_str());
}

TEST(NamedMutex, SecondHolderInTheSameProcessSeesItTaken)
{
    const wxString name = UniqueName("same");
    auto first = std::make_unique<wxNamedMutex>(name);
    EXPECT_FALSE(first->AlreadyExists());
    wxNamedMutex second(name);
    EXPECT_TRUE(second.AlreadyExists());
    wxNamedMutex other(UniqueName("other"));
    EXPECT_FALSE(other.AlreadyExists());
    first.reset();
    EXPECT_TRUE(second.AlreadyExists()); // the stored answer does not change
    // second is still alive here, yet third finds the name free: finding a name taken does not
    // make an object a holder.
    wxNamedMutex third(name);
    EXPECT_FALSE(third.AlreadyExists());
}

TEST(NamedMutex, AnotherProcessSeesItTakenUntilTheHolderIsKilled)
{
    const wxString name = UniqueName("process");
    // The child reports through this pipe once it has tried to take the mutex; without it the
    // parent could look too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        wxNamedMutex holder(name);
        const char answer = holder.AlreadyExists() ? 'x' : 'k';
        if (::write(ready[1], &answer, 1) != 1)
            ::_exit(2);
        for (;;)
            ::pause(); // held until killed
    }
    ::close(ready[1]);
    char answer = 0;
    pollfd p{ready[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 20000), 1);
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(answer, 'k');

    {
        wxNamedMutex second(name);
        EXPECT_TRUE(second.AlreadyExists());
    }
    // SIGKILL runs no destructors in the child, so the name must come free through the end of the
    // process itself. waitpid makes sure that has happened before the last look.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));

    wxNamedMutex after(name);
    EXPECT_FALSE(after.AlreadyExists());
}

} // namespace
