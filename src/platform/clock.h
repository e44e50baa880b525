#pragma once
// Monotonic time for the system's tick counts and stopwatches.

#include <cstdint>

/// Milliseconds of a monotonic clock, from an arbitrary start.
uint64_t PlatformMonotonicMs();
/// Nanoseconds of the same clock.
uint64_t PlatformMonotonicNs();
