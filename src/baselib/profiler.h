#pragma once
// Timed sections for the developer profiler. The profiler itself lives with the
// console; it installs its hooks here at start-up. Until then every call is a
// no-op, so lower libraries can mark sections without knowing the profiler.

#include <cstdint>
#include <functional>

struct TProfilerHooks
{
    /// category, section name (UTF-8), thread key (-1: the main thread's nesting stack)
    std::function<void(int, const char*, int)> begin;
    /// category, thread key
    std::function<void(int, int)> end;
    /// the frame's report, after the frame's last step; main thread
    std::function<void()> report;
};

/// The memory report of the diagnostics overlay, installed like the profiler.
struct TMemoryCheckpointHooks
{
    /// checkpoint name (UTF-8), expected size in bytes (-1: none)
    std::function<void(const char*, int64_t)> set;
    /// closes the pending checkpoint
    std::function<void()> close;
};

/// Installs (or with empty functions removes) the profiler. Thread-safe.
void SetProfilerHooks(TProfilerHooks hooks);
/// Whether a profiler is installed, for callers that would prepare a section's name. Any thread.
bool IsProfilerInstalled();
/// Opens a timed section; nothing without an installed profiler. Any thread.
void ProfilerBeginSection(int category, const char* name, int threadKey);
/// Closes the innermost section of the thread key.
void ProfilerEndSection(int category, int threadKey);
/// Reports and forgets the frame's sections; the main loop's last step. Main thread.
void ProfilerReportFrame();
/// Installs (or with empty functions removes) the memory report. Thread-safe.
void SetMemoryCheckpointHooks(TMemoryCheckpointHooks hooks);
/// Closes the pending memory checkpoint and opens one under name (expected bytes, -1 none).
void SetMemoryCheckpoint(const char* name, int64_t expectedBytes = -1);
/// Closes the pending memory checkpoint.
void CloseMemoryCheckpoint();
