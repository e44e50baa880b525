// Main of the device tests: OpenAL opens its device once per process, so each setting
// is its own run (CTest gives each its QJ_SOUND_DEVICE); the setting's configuration
// is written before the device opens, and the opening's output is kept for the tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/logcapture.h"
#include "support/tempdir.h"
#include "mmedialib/devicesetting.h"
#include "mmedialib/soundFFMPEG.h"

namespace {

std::string g_setting;
std::string g_output;
std::vector<std::string> g_log;
TTempDir* g_pDir = nullptr;

void WriteConfig(const std::string& text)
{
    const std::string path = *g_pDir / "alsoft.conf";
    std::ofstream(path) << text;
    setenv("ALSOFT_CONF", path.c_str(), 1);
}

} // namespace

const std::string& DeviceSetting()
{
    return g_setting;
}

const std::string& DeviceOpenOutput()
{
    return g_output;
}

const std::vector<std::string>& DeviceOpenLog()
{
    return g_log;
}

std::string RecordingPath()
{
    return *g_pDir / "recording.wav";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    TTempDir dir;
    g_pDir = &dir;
    const char* setting = std::getenv("QJ_SOUND_DEVICE");
    g_setting = setting && *setting ? setting : "null";
    if (g_setting == "none") {
        // The wave writer without a file cannot open.
        setenv("ALSOFT_DRIVERS", "wave", 1);
        WriteConfig("");
    } else if (g_setting == "nohrtf") {
        setenv("ALSOFT_DRIVERS", "null", 1);
        std::filesystem::create_directory(dir.Path() / "nohrtf");
        WriteConfig("hrtf-paths = " + (dir / "nohrtf") + "\n");
    } else if (g_setting == "record" || g_setting == "movie") {
        setenv("ALSOFT_DRIVERS", "wave", 1);
        WriteConfig("hrtf = false\n[wave]\nfile = " + RecordingPath() + "\n");
    } else {
        setenv("ALSOFT_DRIVERS", "null", 1);
        WriteConfig("");
    }
    {
        TLogCapture log(eLogWarning);
        testing::internal::CaptureStdout();
        EnsureAudioDevice();
        g_output = testing::internal::GetCapturedStdout();
        g_log = log.Texts();
    }
    const int result = RUN_ALL_TESTS();
    CloseAudioDevice();
    g_pDir = nullptr;
    return result;
}
