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
    return PlatformMonotonicNs() / 1000000ull;
}

int64_t PlatformWallClockSeconds()
{
    return static_cast<int64_t>(time(nullptr));
}

bool PlatformLocalTime(int64_t seconds, TPlatformLocalTime& out)
{
    const time_t t = static_cast<time_t>(seconds);
    tm local{};
    if (!localtime_r(&t, &local))
        return false;
    out.m_iYear = local.tm_year + 1900;
    out.m_iMonth = local.tm_mon + 1;
    out.m_iDay = local.tm_mday;
    out.m_iHour = local.tm_hour;
    out.m_iMinute = local.tm_min;
    out.m_iSecond = local.tm_sec;
    return true;
}
