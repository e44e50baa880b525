#pragma once
// What the tests that run the player (or a part of it) in a child process share: the display
// check of the window suites and the environment of a run in a private user folder.

#include <cstdlib>
#include <string>
#include <vector>

#include "support/tempdir.h"

/// True when a display is set (run-with-xvfb.sh gives the GL* suites one).
inline bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

/// The start of an argument vector that runs a program through "env" headless, without sound
/// devices and with its user folders in dir; the caller appends variables, the program and its
/// arguments.
inline std::vector<std::string> PlayerEnvironment(const TTempDir& dir)
{
    // A child that re-runs a test program runs its one suite whole, whichever shard started it.
    return {"env",
            "-u",
            "GTEST_TOTAL_SHARDS",
            "-u",
            "GTEST_SHARD_INDEX",
            "QJ_HEADLESS=1",
            "SDL_AUDIODRIVER=dummy",
            "ALSOFT_DRIVERS=null",
            "XDG_DATA_HOME=" + (dir / "data"),
            "XDG_CONFIG_HOME=" + (dir / "config"),
            "ASAN_OPTIONS=detect_leaks=0"};
}

/// True when text holds part (a line of a log or of a child's output).
inline bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
