/*
 * Runs real programs and a forked-style worker child to check how output, exit status and failures
 * come back. Captures run a program to its end and report through out-parameters, while detached
 * spawns answer with an errno value or 0. The worker keeps one child across requests, even when
 * the work returns false. A child that hangs, outgrows its memory bound or crashes is gone
 * afterwards, and the next request gets a new one.
 */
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
    // The starting values here differ from the expected ones, so a result left unwritten is
    // noticed.
    int exitCode = -2;
    bool truncated = true;
    ASSERT_EQ(PlatformRunCapture({"sh", "-c", "printf abc; exit 3"}, output, 1024, &exitCode, &truncated),
              ePlatformRunOk);
    EXPECT_EQ(output, "abc");
    EXPECT_EQ(exitCode, 3);
    EXPECT_FALSE(truncated);

    // The shell kills itself, and death by a signal is reported as 128 plus its number, here 137.
    ASSERT_EQ(PlatformRunCapture({"sh", "-c", "kill -9 $$"}, output, 1024, &exitCode), ePlatformRunOk);
    EXPECT_EQ(exitCode, 128 + 9);
}

TEST(PlatformProcess, CaptureKeepsAtMostMaxBytes)
{
    // The old content must be replaced, not appended to, or the size would be 1001.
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
    // A program that cannot be found and an empty argument list both count as spawn failures, and
    // a null exit code pointer is accepted.
    EXPECT_EQ(PlatformRunCapture({"qj-no-such-program"}, output, 10, nullptr), ePlatformRunSpawn);
    EXPECT_EQ(PlatformRunCapture({}, output, 10, nullptr), ePlatformRunSpawn);
    EXPECT_EQ(PlatformSpawnDetached({"qj-no-such-program"}), ENOENT);
    EXPECT_EQ(PlatformSpawnDetached({}), EINVAL);
    EXPECT_EQ(PlatformSpawnDetached({"true"}), 0);
}

TEST(PlatformProcess, WorkerAnswersManyRequestsFromOneChild)
{
    // Requests and answers larger than a socket holds, so both sides read while the other writes.
    TPlatformWorker worker([](const std::string& request, std::string& answer) {
        answer = request + request;
        // Even sizes succeed and odd ones fail: 300000 gives Done, "abc" gives Failed, yet its
        // answer still arrives.
        return request.size() % 2 == 0;
    });
    const std::string big(300000, 'm');
    std::string answer;
    int signal = -1;
    EXPECT_EQ(worker.Run(big, {10000, 0}, answer, &signal), ePlatformBoundedDone);
    EXPECT_EQ(answer, big + big);
    EXPECT_EQ(signal, 0);
    const int child = worker.GetChild();
    EXPECT_GT(child, 0);
    EXPECT_EQ(worker.Run("abc", {10000, 0}, answer), ePlatformBoundedFailed);
    EXPECT_EQ(answer, "abcabc");
    EXPECT_EQ(worker.GetChild(), child);
}

TEST(PlatformProcess, WorkThatHangsGrowsOrCrashesEndsOnlyTheChild)
{
    // Each request names what the work does; a new child answers after each one that ended.
    TPlatformWorker worker([](const std::string& request, std::string& answer) {
        // pause returns after a handled signal, hence the loop.
        if (request == "hang")
            for (;;)
                ::pause();
        if (request == "grow")
            for (;;) {
                auto* block = static_cast<char*>(std::malloc(1 << 20));
                // Writing to the block makes its pages really occupied; a failed allocation just
                // tries again until the bound ends the child.
                if (block)
                    std::memset(block, 1, 1 << 20);
            }
        if (request == "abort")
            std::abort();
        answer = "fine";
        return true;
    });
    struct Case {
        const char* request;
        TPlatformBounds bounds;
        ePlatformBoundedResult result;
        int signal;
    };
    // Each case has one bound tight enough to matter: a short time for the hang, 32 MiB for the
    // growth. The abort must end by its own signal.
    const Case cases[] = {
        {"hang", {300, 0}, ePlatformBoundedTimedOut, 0},
        {"grow", {60000, size_t(32) << 20}, ePlatformBoundedMemory, 0},
        {"abort", {60000, 0}, ePlatformBoundedSignal, SIGABRT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        std::string answer;
        int signal = -1;
        EXPECT_EQ(worker.Run(c.request, c.bounds, answer, &signal), c.result);
        EXPECT_EQ(signal, c.signal);
        // No child remains after the failure, so the next Run has to start one.
        EXPECT_EQ(worker.GetChild(), -1);
        EXPECT_EQ(worker.Run("next", {10000, 0}, answer), ePlatformBoundedDone);
        EXPECT_EQ(answer, "fine");
    }
}

} // namespace
