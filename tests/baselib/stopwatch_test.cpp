/*
 * Checks the stop watch's arithmetic on the real clock and on a manual one. A watch reports the
 * distance from its start to the clock, and Shift moves the start, so a positive shift lowers the
 * reading. On the real clock the tests can only check bounds; the last one installs a manual clock
 * and expects exact values.
 */
#include <gtest/gtest.h>

#include <climits>

#include "baselib/stopwatch.h"
#include "platform/clock.h"
#include "support/manualclock.h"

namespace {

TEST(StopWatch, StartsAtZeroAndNeverRunsBackwards)
{
    TStopWatch watch;
    int32_t previous = watch.Time();
    EXPECT_GE(previous, 0);
    for (int i = 0; i < 1000; ++i) {
        const int32_t now = watch.Time();
        EXPECT_GE(now, previous);
        previous = now;
    }
    watch.Start();
    EXPECT_GE(watch.Time(), 0);
}

TEST(StopWatch, ShiftMovesTheStart)
{
    // The watch runs on the same clock; bracketing the two readings with it bounds the
    // real time that passed, so the check needs no assumption about speed.
    struct Case {
        int32_t shift;
    };
    const Case cases[] = {{500}, {-500}, {0}, {-800}};
    for (const Case& c : cases) {
        TStopWatch watch;
        const int64_t before = static_cast<int64_t>(PlatformMonotonicMs());
        const int32_t t1 = watch.Time();
        watch.Shift(c.shift);
        const int32_t t2 = watch.Time();
        const int64_t after = static_cast<int64_t>(PlatformMonotonicMs());
        // Adding the shift back leaves the real time: t1 = 0 and t2 = -500 with shift 500 give 0.
        // The 64-bit type rules out overflow.
        const int64_t passed = static_cast<int64_t>(t2) - t1 + c.shift;
        EXPECT_GE(passed, 0) << c.shift;
        EXPECT_LE(passed, after - before) << c.shift;
    }
}

TEST(StopWatch, ShiftFromEightHundredByFiveHundred)
{
    TStopWatch watch;
    watch.Shift(-800);
    const int32_t shown = watch.Time();
    EXPECT_GE(shown, 800);
    watch.Shift(500);
    const int32_t later = watch.Time();
    EXPECT_GE(later, shown - 500);
    // From at least 800 the reading drops by 500 and then rises by 1000, with real time only
    // adding to it.
    watch.Shift(-1000);
    EXPECT_GE(watch.Time(), later + 1000);
}

TEST(StopWatch, PositiveShiftBeyondTheStartGivesNegativeTime)
{
    TStopWatch watch;
    watch.Shift(INT32_MAX);
    EXPECT_LT(watch.Time(), 0);
    EXPECT_LT(watch.Time64(), 0);
}

TEST(StopWatch, ElapsedBeyondThirtyOneBitsWrapsNegative)
{
    TStopWatch watch;
    watch.Shift(INT32_MIN); // 2^31 ms elapsed, plus the little real time
    // Time64 holds 2147483648 here, one more than 32 signed bits can show.
    EXPECT_GE(watch.Time64(), static_cast<int64_t>(INT32_MAX) + 1);
    EXPECT_LT(watch.Time(), 0);
}

TEST(StopWatch, CopyKeepsTheStart)
{
    TStopWatch watch;
    watch.Shift(-10000);
    const TStopWatch copy = watch;
    EXPECT_GE(copy.Time(), 10000);
}

TEST(StopWatch, InstalledClockDrivesEveryWatchAndIsRemovedAgain)
{
    {
        // Stays installed for as long as this object lives, hence the inner scope.
        TManualClock clock;
        TStopWatch watch;
        EXPECT_EQ(watch.Time(), 0);
        clock.Advance(2500);
        EXPECT_EQ(watch.Time(), 2500);
        EXPECT_EQ(StopWatchNow(), TManualClock::kStart + 2500);
        watch.Shift(-500);
        EXPECT_EQ(watch.Time(), 3000);
        // Start discards the elapsed time and the shift together, so one millisecond later reads
        // 1.
        watch.Start();
        clock.Advance(1);
        EXPECT_EQ(watch.Time64(), 1);
    }
    // The monotonic clock is back: readings follow it again.
    const int64_t before = static_cast<int64_t>(PlatformMonotonicMs());
    const int64_t now = StopWatchNow();
    EXPECT_GE(now, before);
    EXPECT_LE(now, static_cast<int64_t>(PlatformMonotonicMs()));
}

} // namespace
