#pragma once
// A millisecond stopwatch on the monotonic clock. It runs from construction;
// Time answers the whole milliseconds since the start as the low 32 bits of the
// 64-bit difference, so a watch running beyond about 24.8 days turns negative.

#include <cstdint>

/// Where every stopwatch reads the time, in milliseconds; null is the monotonic
/// clock. Tests install their own source to drive time; set it before other
/// threads read watches.
using TStopWatchClock = int64_t (*)();
/// Installs a time source (null restores the monotonic clock) and returns the
/// previous one.
TStopWatchClock SetStopWatchClock(TStopWatchClock clock);
/// True while a time source other than the monotonic clock is installed.
bool IsStopWatchClockReplaced();
/// The current reading of the stopwatches' time source.
int64_t StopWatchNow();

class TStopWatch {
public:
    /// Starts the watch.
    TStopWatch();

    /// Restarts from 0.
    void Start();
    /// Milliseconds since the start, low 32 bits of the 64-bit difference.
    int32_t Time() const;
    /// The same difference in full.
    int64_t Time64() const;
    /// The difference in full to a reading of StopWatchNow taken by the caller.
    int64_t Time64At(int64_t now) const { return now - m_start; }
    /// Moves the start later by milliseconds (earlier when negative), so the elapsed
    /// time shrinks by that amount.
    void Shift(int32_t milliseconds);

private:
    int64_t m_start = 0; ///< milliseconds on the monotonic clock
};
