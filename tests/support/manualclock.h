#pragma once
// A stopwatch time source the test moves by hand. Installing it replaces the
// monotonic clock for every TStopWatch of the process until it is destroyed.
// One at a time; time starts at 1,000,000 ms so that shifts below 0 stay valid.

#include <atomic>
#include <cstdint>

#include "baselib/stopwatch.h"

class TManualClock
{
  public:
    TManualClock() : m_previous(SetStopWatchClock(&TManualClock::Read)) { s_now.store(kStart); }
    ~TManualClock() { SetStopWatchClock(m_previous); }
    TManualClock(const TManualClock&) = delete;
    TManualClock& operator=(const TManualClock&) = delete;

    /// Moves time on by milliseconds (back when negative).
    void Advance(int64_t milliseconds) { s_now.fetch_add(milliseconds); }
    /// The current reading.
    int64_t Now() const { return s_now.load(); }

    static constexpr int64_t kStart = 1000000;

  private:
    static int64_t Read() { return s_now.load(); }

    inline static std::atomic<int64_t> s_now{kStart};
    TStopWatchClock m_previous;
};
