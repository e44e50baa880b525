// Main of the sound-command tests: OpenAL opens its one device per process, here its null
// driver, before the tests run; the tests share it.

#include <gtest/gtest.h>

#include <cstdlib>

#include "mmedialib/soundFFMPEG.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("ALSOFT_CONF", "/dev/null", 1);
    EnsureAudioDevice();
    const int result = RUN_ALL_TESTS();
    CloseAudioDevice();
    return result;
}
