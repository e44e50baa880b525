#pragma once
// Monotonic time for the system's tick counts and stopwatches, and the wall
// clock's seconds (platform/localtime.h breaks them down into local time).

#include <cstdint>

/// Milliseconds of a monotonic clock, from an arbitrary start.
uint64_t PlatformMonotonicMs();
/// Nanoseconds of the same clock.
uint64_t PlatformMonotonicNs();

/// Seconds since 1970-01-01 UTC from the wall clock.
int64_t PlatformWallClockSeconds();
/// Milliseconds since 1970-01-01 UTC from the same wall clock.
int64_t PlatformWallClockMs();
