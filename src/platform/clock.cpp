/*
 * Reads the system's monotonic clock for measuring intervals and its real-time clock for seconds
 * or milliseconds since the Unix epoch.
 */
#include "platform/clock.h"

#include <time.h>

uint64_t PlatformMonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t PlatformMonotonicMs()
{
    // Rounds down: 1999999 ns gives 1 ms.
    return PlatformMonotonicNs() / 1000000ull;
}

int64_t PlatformWallClockSeconds()
{
    return static_cast<int64_t>(time(nullptr));
}

int64_t PlatformWallClockMs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
