#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process.h"

#include <unistd.h>

namespace {

TEST(PlatformProcess, CaptureGivesOutputAndExitStatus)
{
    std::string output;
    int exitCode = -2;
    bool truncated = true;
    ASSERT_EQ(PlatformRunCapture({"sh", "-c", "printf abc; exit 3"}, output, 1024, &exitCode, &truncated),
              ePlatformRunOk);
    EXPECT_EQ(output, "abc");
    EXPECT_EQ(exitCode, 3);
    EXPECT_FALSE(truncated);

    ASSERT_EQ(PlatformRunCapture({"sh", "-c", "kill -9 $$"}, output, 1024, &exitCode), ePlatformRunOk);
    EXPECT_EQ(exitCode, 128 + 9);
}

TEST(PlatformProcess, CaptureKeepsAtMostMaxBytes)
{
    std::string output = "x";
    int exitCode = -1;
    bool truncated = false;
    ASSERT_EQ(PlatformRunCapture({"head", "-c", "100000", "/dev/zero"}, output, 1000, &exitCode, &truncated),
              ePlatformRunOk);
    EXPECT_EQ(output.size(), 1000u);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(exitCode, 0); // the rest was read, so the program was never blocked
}

TEST(PlatformProcess, MissingProgramsAreReported)
{
    std::string output;
    EXPECT_EQ(PlatformRunCapture({"qj-no-such-program"}, output, 10, nullptr), ePlatformRunSpawn);
    EXPECT_EQ(PlatformRunCapture({}, output, 10, nullptr), ePlatformRunSpawn);
    EXPECT_EQ(PlatformSpawnDetached({"qj-no-such-program"}), ENOENT);
    EXPECT_EQ(PlatformSpawnDetached({}), EINVAL);
    EXPECT_EQ(PlatformSpawnDetached({"true"}), 0);
}

TEST(PlatformProcess, BoundedWorkAnswersThroughThePipe)
{
    // More than a pipe holds, so the reading goes on while the child writes.
    const std::string big(200000, 'm');
    std::string output;
    int signal = -1;
    EXPECT_EQ(PlatformRunBounded([&](int fd) { return PlatformWriteAll(fd, big.data(), big.size()); }, {10000, 0},
                                 output, &signal),
              ePlatformBoundedDone);
    EXPECT_EQ(output, big);
    EXPECT_EQ(signal, 0);
    output.clear();
    EXPECT_EQ(PlatformRunBounded([](int fd) { return !PlatformWriteAll(fd, "no", 2); }, {10000, 0}, output),
              ePlatformBoundedFailed);
    EXPECT_EQ(output, "no");
}

TEST(PlatformProcess, BoundedWorkThatHangsGrowsOrCrashesEndsOnlyTheChild)
{
    struct Case {
        const char* what;
        std::function<bool(int)> work;
        TPlatformBounds bounds;
        ePlatformBoundedResult result;
        int signal;
    };
    const Case cases[] = {
        {"hang", [](int) { for (;;) ::pause(); return true; }, {300, 0}, ePlatformBoundedTimedOut, 0},
        {"growth",
         [](int) {
             for (;;) {
                 auto* block = static_cast<char*>(std::malloc(1 << 20));
                 if (block)
                     std::memset(block, 1, 1 << 20);
             }
             return true;
         },
         {60000, size_t(32) << 20}, ePlatformBoundedMemory, 0},
        {"abort", [](int) { std::abort(); return true; }, {60000, 0}, ePlatformBoundedSignal, SIGABRT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        int signal = -1;
        EXPECT_EQ(PlatformRunBounded(c.work, c.bounds, output, &signal), c.result);
        EXPECT_EQ(signal, c.signal);
    }
}

} // namespace
