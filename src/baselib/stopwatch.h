#pragma once
// A millisecond stopwatch on the monotonic clock. It runs from construction;
// Time answers the whole milliseconds since the start as the low 32 bits of the
// 64-bit difference, so a watch running beyond about 24.8 days turns negative.

#include <cstdint>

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
    /// Moves the start later by milliseconds (earlier when negative), so the elapsed
    /// time shrinks by that amount.
    void Shift(int32_t milliseconds);

private:
    int64_t m_start = 0; ///< milliseconds on the monotonic clock
};
