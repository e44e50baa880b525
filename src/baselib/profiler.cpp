#include "baselib/profiler.h"

#include <mutex>

namespace {

std::mutex s_hookMutex;
TProfilerHooks s_hooks; ///< guarded by s_hookMutex
TMemoryCheckpointHooks s_memoryHooks; ///< guarded by s_hookMutex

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
}

void ProfilerBeginSection(int category, const char* name, int threadKey)
{
    const TProfilerHooks hooks = CurrentHooks();
    if (hooks.begin)
        hooks.begin(category, name, threadKey);
}

void ProfilerEndSection(int category, int threadKey)
{
    const TProfilerHooks hooks = CurrentHooks();
    if (hooks.end)
        hooks.end(category, threadKey);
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
