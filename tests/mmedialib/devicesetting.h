#pragma once
// The OpenAL setting of one run of the device tests (QJ_SOUND_DEVICE: "null", "none",
// "nohrtf", "record" or "movie", a recording of its own for the movie tests), chosen before the process opens its one device, and what
// opening the device printed and logged.

#include <string>
#include <vector>

/// The setting of this process.
const std::string& DeviceSetting();
/// Standard output written while the device opened (the HRTF choice).
const std::string& DeviceOpenOutput();
/// Log lines (texts after the stamp) written while the device opened.
const std::vector<std::string>& DeviceOpenLog();
/// The recording's file under the "record" and "movie" settings.
std::string RecordingPath();
