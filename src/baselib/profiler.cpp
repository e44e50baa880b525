/*
 * Forwards section marks, frame reports and memory checkpoints to callbacks installed at run time.
 * One mutex guards both hook sets; each forwarded call copies the set it needs under the lock and
 * runs the callback after unlocking. The profiler calls first test an atomic flag, so without
 * hooks they return before touching the mutex; the memory calls have no such flag and take the
 * lock each time.
 */
#include "baselib/profiler.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex s_hookMutex;
TProfilerHooks s_hooks; ///< guarded by s_hookMutex
TMemoryCheckpointHooks s_memoryHooks; ///< guarded by s_hookMutex
/// Whether a profiler is installed: sections open and close every frame for every running
/// action, and without a profiler they must not cost a lock.
std::atomic<bool> s_profilerInstalled{false};

// Returns a copy, so a callback may itself install or remove hooks without deadlocking on the
// mutex; a copy taken just before a removal can still run afterwards.
TProfilerHooks CurrentHooks()
{
    std::lock_guard<std::mutex> lock(s_hookMutex);
    return s_hooks;
}

} // namespace

void SetProfilerHooks(TProfilerHooks hooks)
{
    std::lock_guard<std::mutex> lock(s_hookMutex);
    s_hooks = std::move(hooks);
    // One non-empty callback is enough to count as installed, hence the separate test before each
    // call.
    s_profilerInstalled.store(s_hooks.begin || s_hooks.end || s_hooks.report, std::memory_order_release);
}

bool IsProfilerInstalled()
{
    return s_profilerInstalled.load(std::memory_order_acquire);
}

void ProfilerBeginSection(int category, const char* name, int threadKey)
{
    if (!s_profilerInstalled.load(std::memory_order_acquire))
        return;
    const TProfilerHooks hooks = CurrentHooks();
    if (hooks.begin)
        hooks.begin(category, name, threadKey);
}

void ProfilerEndSection(int category, int threadKey)
{
    if (!s_profilerInstalled.load(std::memory_order_acquire))
        return;
    const TProfilerHooks hooks = CurrentHooks();
    if (hooks.end)
        hooks.end(category, threadKey);
}

void ProfilerReportFrame()
{
    if (!s_profilerInstalled.load(std::memory_order_acquire))
        return;
    const TProfilerHooks hooks = CurrentHooks();
    if (hooks.report)
        hooks.report();
}

void SetMemoryCheckpointHooks(TMemoryCheckpointHooks hooks)
{
    std::lock_guard<std::mutex> lock(s_hookMutex);
    s_memoryHooks = std::move(hooks);
}

void SetMemoryCheckpoint(const char* name, int64_t expectedBytes)
{
    TMemoryCheckpointHooks hooks;
    {
        std::lock_guard<std::mutex> lock(s_hookMutex);
        hooks = s_memoryHooks;
    }
    if (hooks.set)
        hooks.set(name, expectedBytes);
}

void CloseMemoryCheckpoint()
{
    TMemoryCheckpointHooks hooks;
    {
        std::lock_guard<std::mutex> lock(s_hookMutex);
        hooks = s_memoryHooks;
    }
    if (hooks.close)
        hooks.close();
}
