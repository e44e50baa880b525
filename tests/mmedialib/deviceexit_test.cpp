// The process's exit while sounds and a movie play (an exit from a library's error handler, or
// std::exit anywhere): closing the audio device at the exit ends the threads that call OpenAL
// first, so none calls into the closed device or the library torn down after it. The exit runs
// in a child process (this program again, on the child suite).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL.h>

#include "baselib/process.h"
#include "baselib/wxstring.h"
#include "mmedialib/movie/movie_ffmpeg.h"
#include "mmedialib/soundFFMPEG.h"
#include "mmedialib/soundBase.h"
#include "platform/process.h"
#include "soundtools.h"
#include "support/tempdir.h"

namespace
{

/// The child's scratch folder; set only in the child run.
constexpr const char* kFolderVariable = "QJ_DEVICE_EXIT_FOLDER";

} // namespace

// The child half: runs only when the parent test started this program with the folder.
TEST(AudioDeviceExitChild, ExitsWhileEverythingPlays)
{
    const char* folder = std::getenv(kFolderVariable);
    if (!folder)
        GTEST_SKIP() << "run by AudioDeviceExit in a child process";
    SDL_Init(SDL_INIT_EVENTS);
    // Left alive on purpose: the exit finds the audio thread and the movie's sound thread running.
    auto* sound = new TSoundFFMPEG;
    const int id = sound->PlayFile(FromUTF8(std::string(folder) + "/tone.ogg"), 100, 0, true, false, false,
                                   eSoundEffect, 0);
    auto* movie = new TMovie;
    movie->Init();
    TMovieOpenRecord record;
    record.m_sPath = FromUTF8(std::string(folder) + "/tone.ogg");
    movie->Open(record);
    for (int step = 0; step < 20; ++step) {
        movie->UpdateFrame();
        MilliSleep(10);
    }
    std::fflush(nullptr);
    std::exit(id >= 0 ? 3 : 4);
}

TEST(AudioDeviceExit, ExitWhileSoundsAndAMoviePlayEndsWithItsStatus)
{
    TTempDir dir;
    ASSERT_TRUE(RunTool("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=5 -c:a libvorbis " +
                        (dir / "tone.ogg")));
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    // A few runs: the threads' steps and the exit's meet differently each time.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const std::vector<std::string> argv = {"env", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX",
                                               "ALSOFT_DRIVERS=null", "ALSOFT_CONF=/dev/null", "ASAN_OPTIONS=detect_leaks=0",
                                               std::string(kFolderVariable) + "=" + dir.Path().string(), self,
                                               "--gtest_filter=AudioDeviceExitChild.*"};
        std::string output;
        int status = -1;
        ASSERT_EQ(PlatformRunCapture(argv, output, 1 << 20, &status), ePlatformRunOk);
        EXPECT_EQ(status, 3) << output;
        EXPECT_EQ(output.find("Assertion"), std::string::npos) << output;
    }
}
