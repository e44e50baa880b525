#pragma once
// Monotonic time for the system's tick counts and stopwatches, and the
// wall clock's local time of day for time stamps.

#include <cstdint>

/// Milliseconds of a monotonic clock, from an arbitrary start.
uint64_t PlatformMonotonicMs();
/// Nanoseconds of the same clock.
uint64_t PlatformMonotonicNs();

/// A calendar time broken down in the local time zone.
struct TPlatformLocalTime {
    int m_iYear = 1970; // full year
    int m_iMonth = 1;   // 1..12
    int m_iDay = 1;     // 1..31
    int m_iHour = 0;    // 0..23
    int m_iMinute = 0;  // 0..59
    int m_iSecond = 0;  // 0..60
};

/// Seconds since 1970-01-01 UTC from the wall clock.
int64_t PlatformWallClockSeconds();
/// Converts seconds since 1970 to local time; false (out untouched) when the
/// system cannot represent it.
bool PlatformLocalTime(int64_t seconds, TPlatformLocalTime& out);
