#pragma once
// The frame profiler: named sections of each frame, nested on the main
// thread and flat on other threads (picture loading), timed on the monotonic
// clock and sent to the debugger host as one report per frame. Sections reach
// it through the base library's profiler hooks, which it installs while it is
// on; with it off every call returns after one flag test.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TDebugChannel;

struct TProfilerSection {
    int m_iCategory = 0;
    int64_t m_qwBegin = 0; ///< clock value at the begin (nanoseconds)
    std::string m_strName;
    double m_dStart = 0.0;    ///< milliseconds from the epoch to the begin
    double m_dDuration = 0.0; ///< milliseconds; 0 until the section ends
    int m_iThreadKey = -1;
    std::vector<std::unique_ptr<TProfilerSection>> m_children;
};

/// The profiler's clock: nanoseconds of the monotonic clock.
int64_t ProfilerCounter();
/// Milliseconds from the counter value since to now.
double ProfilerElapsedMs(int64_t since);

class TFrameProfiler
{
  public:
    /// The epoch is the construction.
    TFrameProfiler();

    void SetEnabled(bool enabled) { m_bEnabled = enabled; }
    bool IsEnabled() const { return m_bEnabled; }
    /// threadKey below 0: the main thread's nesting; 0 or more: a flat section of another thread.
    void BeginSection(int category, const char* name, int threadKey);
    void EndSection(int category, int threadKey);
    /// Builds, sends (through channel, when given) and frees the frame's report, then starts a
    /// new epoch. Sections still open on the main thread are closed first. Main thread.
    void ReportFrame(TDebugChannel* channel);
    /// The report's payload as ReportFrame would send it now, without freeing anything (tests).
    std::string BuildReport();

    /// Installs profiler as the base library's section hooks, its frame report sent through
    /// channel (or removes them with null).
    static void Install(TFrameProfiler* profiler, TDebugChannel* channel);

  private:
    void CloseOpenSections();
    std::string BuildPayload(bool takeThreadSections);
    /// The thread sections' part of the report, under the thread mutex; take frees them after.
    void AppendThreadSections(std::string& out, bool take);

    std::atomic<bool> m_bEnabled{false};
    std::atomic<int64_t> m_qwEpoch{0};
    std::vector<TProfilerSection*> m_openSections;
    std::vector<std::unique_ptr<TProfilerSection>> m_rootSections;
    std::mutex m_threadMutex;
    std::vector<std::unique_ptr<TProfilerSection>> m_threadSections; ///< guarded by m_threadMutex
};
