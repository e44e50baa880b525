#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/process.h"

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

} // namespace
