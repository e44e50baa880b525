// Frame pacing where presenting does not wait for the display: an early frame waits to the end
// of its refresh period, a frame that took the period (or longer) does not wait, an unknown
// refresh rate counts as 60 Hz, and while the stopwatches run on the hand-driven clock no frame
// waits.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qjplayer/main/framePacing.h"
#include "support/manualclock.h"

namespace
{

/// A pacer on a microsecond clock the test moves, recording the waits instead of sleeping
/// (a wait moves the clock on by its length, as a real sleep would).
struct TPacedLoop {
    int64_t now = 5000000;
    std::vector<int64_t> waits;
    TFramePacer pacer{[this] { return now; },
                      [this](int64_t microseconds) {
                          waits.push_back(microseconds);
                          now += microseconds;
                      }};
};

} // namespace

TEST(FramePacing, PeriodFromTheRefreshRate)
{
    TPacedLoop loop;
    struct Case {
        int hertz;
        int64_t period;
    };
    for (const Case& c : {Case{60, 16666}, Case{144, 6944}, Case{30, 33333}, Case{0, 16666}, Case{-1, 16666}}) {
        loop.pacer.SetRefreshRate(c.hertz);
        EXPECT_EQ(loop.pacer.GetPeriodMicroseconds(), c.period) << c.hertz;
    }
}

TEST(FramePacing, OnlyClearlyEarlyFramesWaitToTheEndOfTheirPeriod)
{
    TPacedLoop loop;
    loop.pacer.SetRefreshRate(60);
    struct Case {
        int64_t elapsed;
        int64_t wait;
    };
    const Case cases[] = {{0, 16666}, {1000, 15666}, {12000, 4666}, {12499, 0}, {16000, 0}, {16666, 0}, {40000, 0},
                          {-5, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(loop.pacer.GetWait(c.elapsed), c.wait) << c.elapsed;
}

TEST(FramePacing, EarlyFramesOfALoopKeepToThePeriod)
{
    TPacedLoop loop;
    loop.pacer.SetRefreshRate(60);
    loop.pacer.EndFrame(); // the first frame has nothing to keep to
    EXPECT_TRUE(loop.waits.empty());
    const int64_t start = loop.now;
    for (int frame = 0; frame < 10; ++frame) {
        loop.now += 3000; // a frame that presents at once
        loop.pacer.EndFrame();
    }
    EXPECT_EQ(loop.waits, std::vector<int64_t>(10, 13666));
    EXPECT_EQ(loop.now - start, 10 * 16666) << "ten frames take ten periods";

    // A slow frame (presenting held it back) waits no further, and the next early one keeps to
    // the period from there.
    loop.waits.clear();
    loop.now += 20000;
    loop.pacer.EndFrame();
    EXPECT_TRUE(loop.waits.empty());
    loop.now += 2000;
    loop.pacer.EndFrame();
    EXPECT_EQ(loop.waits, std::vector<int64_t>{14666});
}

TEST(FramePacing, TheHandDrivenClockSkipsTheWait)
{
    TPacedLoop loop;
    loop.pacer.SetRefreshRate(60);
    {
        TManualClock clock;
        for (int frame = 0; frame < 5; ++frame) {
            loop.now += 1000;
            loop.pacer.EndFrame();
        }
        EXPECT_TRUE(loop.waits.empty());
    }
    // Back on the monotonic clock the pacing starts over.
    loop.pacer.EndFrame();
    loop.now += 1000;
    loop.pacer.EndFrame();
    EXPECT_EQ(loop.waits, std::vector<int64_t>{15666});
}
