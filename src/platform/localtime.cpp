/*
 * Converts through localtime_r into the caller's storage, avoiding localtime's shared buffer.
 */
#include "platform/localtime.h"

bool PlatformToLocalTime(int64_t seconds, std::tm& out)
{
    const time_t t = static_cast<time_t>(seconds);
    return ::localtime_r(&t, &out) != nullptr;
}
