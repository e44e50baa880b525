/*
 * Keeps the console's trace bits and one sink pointer, and passes profiler sections and hook names
 * on to that sink while it is installed.
 */
#include "qjplayer/developerHooks.h"

namespace {
int s_iTraceFlags = 0;
TDeveloperHooks* s_pHooks = nullptr;
} // namespace

int GetTraceFlags()
{
    return s_iTraceFlags;
}

void SetTraceFlags(int flags)
{
    s_iTraceFlags = flags;
}

void SetDeveloperHooks(TDeveloperHooks* hooks)
{
    // The sink must outlive its installation, since each forwarder calls through this pointer.
    s_pHooks = hooks;
}

void ProfilerBeginSection(int category, const char* name, int threadKey)
{
    if (s_pHooks)
        s_pHooks->BeginSection(category, name, threadKey);
}

void ProfilerEndSection(int category, int threadKey)
{
    if (s_pHooks)
        s_pHooks->EndSection(category, threadKey);
}

void SetCurrentHookName(const char* name)
{
    if (s_pHooks)
        s_pHooks->SetHookName(name);
}
