#include <gtest/gtest.h>

#include <string>

#include "platform/crashdump.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

/// The bytes a pipe holds now, read without waiting.
std::string Drain(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    fcntl(fd, F_SETFL, flags);
    return text;
}

// The display's lost line goes to the log whole when it has room, and not at all (never half, never
// waiting) when it is full; either way the log's open description keeps its flags, which the
// caller's shell and the other programs writing to it share.
TEST(CrashDump, TheDisplayLostLineGoesWholeOrNotAtAllAndLeavesTheOutputsFlags)
{
    int log[2];
    ASSERT_EQ(pipe(log), 0);
    ASSERT_GT(fcntl(log[1], F_SETPIPE_SZ, 4096), 0);
    const int flagsBefore = fcntl(log[1], F_GETFL);
    SetCrashDisplayWatch(-1, "The connection to the display is lost: the player ends.", 0);
    SetCrashLogDescriptor(log[1]);

    WriteDisplayLostLine();
    const std::string written = Drain(log[0]);
    EXPECT_NE(written.find("The connection to the display is lost: the player ends.\n"), std::string::npos)
        << written;
    EXPECT_EQ(fcntl(log[1], F_GETFL), flagsBefore);

    // Full to the last byte: a write would wait for a reader that never comes.
    const std::string filler(static_cast<size_t>(fcntl(log[1], F_GETPIPE_SZ)), 'x');
    ASSERT_EQ(write(log[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
    WriteDisplayLostLine();
    EXPECT_EQ(Drain(log[0]), filler);
    EXPECT_EQ(fcntl(log[1], F_GETFL), flagsBefore);

    SetCrashLogDescriptor(-1);
    SetCrashDisplayWatch(-1, "", 0);
    close(log[0]);
    close(log[1]);
}

} // namespace
