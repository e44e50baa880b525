#pragma once
// Broken-down local time of a moment, thread-safe.

#include <cstdint>
#include <ctime>

/// Fills out with the local calendar time of seconds since 1970; false when it cannot be converted.
bool PlatformToLocalTime(int64_t seconds, std::tm& out);
