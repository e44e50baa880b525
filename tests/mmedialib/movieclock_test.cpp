// The movie player's clocks: values and serials, the target delay of a picture against the
// master clock, frame durations, pausing and the refresh's choice of the due picture.
#include <gtest/gtest.h>

#include <cmath>

#include "mmedialib/movie/movieClock.h"

namespace
{

/// A state whose clocks follow its queues, with a picture stream and no sound (the master
/// is the external clock).
class MovieClockTest : public ::testing::Test
{
  protected:
    MovieClockTest()
    {
        state.m_videoPackets.Init();
        state.m_videoPackets.Start();
        MovieInitClock(state.m_videoClock, state.m_videoPackets.GetSerialPointer());
        MovieInitClock(state.m_audioClock, state.m_audioPackets.GetSerialPointer());
        MovieInitClock(state.m_externalClock, nullptr);
        state.m_pictureQueue.Init(&state.m_videoPackets, kMoviePictureQueueSize, true);
    }
    int Serial() const { return state.m_videoPackets.GetSerial(); }
    /// Picture clock minus master clock = difference, both set at the same instant.
    void SetDifference(double difference)
    {
        const double now = MovieNow();
        MovieSetClockAt(state.m_videoClock, 100.0 + difference, Serial(), now);
        MovieSetClockAt(state.m_externalClock, 100.0, MovieClockSerial(state.m_externalClock), now);
    }
    /// A queued picture without buffer (nothing to draw).
    void QueuePicture(double pts, double duration)
    {
        TMovieFrame* slot = state.m_pictureQueue.PeekWritable();
        ASSERT_NE(slot, nullptr);
        slot->m_dPts = pts;
        slot->m_dDuration = duration;
        slot->m_iSerial = Serial();
        state.m_pictureQueue.Push();
    }

    TMovieState state;
};

} // namespace

TEST_F(MovieClockTest, AClockIsUnsetUntilItsSerialMatchesTheQueue)
{
    EXPECT_TRUE(std::isnan(MovieGetClock(state.m_videoClock)));
    MovieSetClock(state.m_videoClock, 5.0, Serial());
    EXPECT_NEAR(MovieGetClock(state.m_videoClock), 5.0, 0.01);
    state.m_videoPackets.PutFlush(); // a seek
    EXPECT_TRUE(std::isnan(MovieGetClock(state.m_videoClock)));

    // Paused, a clock stands at its last value.
    MovieSetClockAt(state.m_externalClock, 2.0, -1, MovieNow() - 1.0);
    EXPECT_NEAR(MovieGetClock(state.m_externalClock), 3.0, 0.01);
    MovieSetClockPaused(state.m_externalClock, true);
    EXPECT_EQ(MovieGetClock(state.m_externalClock), 2.0);

    // The external clock follows a picture clock more than 10 s away only.
    MovieSetClockPaused(state.m_externalClock, false);
    MovieSetClock(state.m_videoClock, 20.0, Serial());
    MovieSetClock(state.m_externalClock, 12.0, -1);
    MovieSyncClockToSlave(state.m_externalClock, state.m_videoClock);
    EXPECT_NEAR(MovieGetClock(state.m_externalClock), 12.0, 0.01);
    MovieSetClock(state.m_externalClock, 9.0, -1);
    MovieSyncClockToSlave(state.m_externalClock, state.m_videoClock);
    EXPECT_NEAR(MovieGetClock(state.m_externalClock), 20.0, 0.01);
    EXPECT_EQ(MovieClockSerial(state.m_externalClock), Serial());
}

TEST_F(MovieClockTest, TargetDelayFollowsTheDistanceToTheMasterClock)
{
    struct TCase {
        double delay, difference, expected;
    };
    const TCase cases[] = {
        {0.04, -0.05, 0.0},   // behind: shown at once
        {0.04, +0.05, 0.08},  // ahead: doubled
        {0.2, +0.15, 0.35},   // long frame ahead: the whole difference added
        {0.04, -0.02, 0.04},  // within the threshold
        {0.2, -0.12, 0.08},   // behind by a part of a long frame
        {0.04, 3600.01, 0.04}, // beyond the maximum frame duration: ignored
        {0.04, -3600.5, 0.04},
    };
    // The two clocks are read one after the other and keep running in between: on a slow or
    // busy machine the difference seen drifts by microseconds.
    for (const TCase& c : cases) {
        SetDifference(c.difference);
        EXPECT_NEAR(MovieComputeTargetDelay(c.delay, state), c.expected, 1e-4) << c.delay << " " << c.difference;
    }
    state.m_dMaxFrameDuration = 10.0;
    SetDifference(12.0);
    EXPECT_NEAR(MovieComputeTargetDelay(0.04, state), 0.04, 1e-4);
    // Unset clocks keep the nominal delay.
    state.m_videoPackets.PutFlush();
    EXPECT_NEAR(MovieComputeTargetDelay(0.04, state), 0.04, 1e-4);
}

TEST_F(MovieClockTest, FrameDurationFromTheNextPtsOrTheFramesOwn)
{
    TMovieFrame a, b;
    a.m_dPts = 1.0;
    a.m_dDuration = 0.04;
    b.m_dPts = 1.5;
    EXPECT_DOUBLE_EQ(MovieFrameDuration(state, a, b), 0.5);
    b.m_dPts = 0.5;
    EXPECT_DOUBLE_EQ(MovieFrameDuration(state, a, b), 0.04);
    b.m_dPts = NAN;
    EXPECT_DOUBLE_EQ(MovieFrameDuration(state, a, b), 0.04);
    b.m_dPts = 5000.0;
    EXPECT_DOUBLE_EQ(MovieFrameDuration(state, a, b), 0.04);
    b.m_iSerial = 9;
    EXPECT_DOUBLE_EQ(MovieFrameDuration(state, a, b), 0.0);
}

TEST_F(MovieClockTest, AResumeMovesTheFrameTimerOnByThePausedTime)
{
    state.m_dFrameTimer = 50.0;
    MovieSetClock(state.m_videoClock, 3.0, Serial());
    MovieTogglePause(state);
    EXPECT_TRUE(state.m_bPaused);
    EXPECT_EQ(MovieGetClock(state.m_videoClock), 3.0);
    // As if the pause had lasted 0.5 s.
    MovieSetClockAt(state.m_videoClock, 3.0, Serial(), MovieNow() - 0.5);
    MovieTogglePause(state);
    EXPECT_FALSE(state.m_bPaused);
    EXPECT_NEAR(state.m_dFrameTimer, 50.5, 0.01);
    EXPECT_FALSE(std::isnan(MovieGetClock(state.m_videoClock))) << "the picture clock runs again";

    // A step unpauses for one picture.
    MovieTogglePause(state);
    MovieStepToNextFrame(state);
    EXPECT_FALSE(state.m_bPaused);
    EXPECT_TRUE(state.m_bStep);
}

TEST_F(MovieClockTest, RefreshShowsADuePictureAndDropsLateOnes)
{
    state.m_pVideoStream = reinterpret_cast<AVStream*>(&state); // a picture stream is open
    state.m_iVideoStream = 0;
    QueuePicture(0.0, 0.04);
    double remaining = 1.0;
    MovieRefresh(state, remaining);
    EXPECT_EQ(state.m_pictureQueue.Remaining(), 0) << "the first picture is due at once";
    EXPECT_NEAR(MovieGetClock(state.m_videoClock), 0.0, 0.01);

    // The next one waits for its frame time.
    QueuePicture(0.04, 0.04);
    remaining = 1.0;
    MovieRefresh(state, remaining);
    EXPECT_EQ(state.m_pictureQueue.Remaining(), 1);
    EXPECT_GT(remaining, 0.0);
    EXPECT_LE(remaining, 0.04 * 2 + 0.001);

    // Long after: of two late pictures the first is dropped, the second shown.
    QueuePicture(0.08, 0.04);
    // Late by more than a frame, but not so late that the frame timer starts over.
    state.m_dFrameTimer = MovieNow() - 0.13;
    MovieRefresh(state, remaining);
    EXPECT_EQ(state.m_pictureQueue.Remaining(), 0);
    EXPECT_NEAR(MovieClockPts(state.m_videoClock), 0.08, 1e-9) << "the last picture set the clock";

    // Pictures of an earlier serial are skipped.
    QueuePicture(0.12, 0.04);
    state.m_pictureQueue.Slot(state.m_pictureQueue.GetWriteIndex() == 0 ? 2 : state.m_pictureQueue.GetWriteIndex() - 1)
        ->m_iSerial = Serial() - 1;
    MovieRefresh(state, remaining);
    EXPECT_EQ(state.m_pictureQueue.Remaining(), 0);
    EXPECT_NEAR(MovieClockPts(state.m_videoClock), 0.08, 1e-9);
    state.m_pVideoStream = nullptr;
}

TEST_F(MovieClockTest, PausedRefreshShowsTheSamePictureAndAStepPausesAgain)
{
    state.m_pVideoStream = reinterpret_cast<AVStream*>(&state);
    QueuePicture(0.0, 0.04);
    double remaining = 1.0;
    MovieRefresh(state, remaining);
    MovieTogglePause(state);
    QueuePicture(0.04, 0.04);
    for (int pass = 0; pass < 3; ++pass) {
        state.m_bForceRefresh = true;
        MovieRefresh(state, remaining);
        EXPECT_EQ(state.m_pictureQueue.Remaining(), 1) << "the picture on screen again, not the next";
        EXPECT_EQ(state.m_pictureQueue.PeekLast()->m_dPts, 0.0);
    }
    MovieStepToNextFrame(state);
    state.m_dFrameTimer -= 1.0;
    MovieRefresh(state, remaining);
    EXPECT_EQ(state.m_pictureQueue.Remaining(), 0);
    EXPECT_EQ(state.m_pictureQueue.PeekLast()->m_dPts, 0.04);
    EXPECT_TRUE(state.m_bPaused) << "paused again after one picture";
    state.m_pVideoStream = nullptr;
}

TEST_F(MovieClockTest, ExternalClockSpeedFollowsTheQueuedPackets)
{
    state.m_iVideoStream = 0;
    MovieSetClock(state.m_externalClock, 0.0, -1);
    MovieCheckExternalClockSpeed(state);
    EXPECT_NEAR(MovieClockSpeed(state.m_externalClock), 0.999, 1e-9) << "starved: slower";
    for (int i = 0; i < 11; ++i) {
        AVPacket* packet = av_packet_alloc();
        av_new_packet(packet, 1);
        state.m_videoPackets.Put(packet);
        av_packet_free(&packet);
    }
    MovieCheckExternalClockSpeed(state);
    MovieCheckExternalClockSpeed(state);
    EXPECT_NEAR(MovieClockSpeed(state.m_externalClock), 1.001, 1e-9) << "full: faster";
    for (int i = 0; i < 5; ++i)
        state.m_videoPackets.Get(false, nullptr, nullptr, nullptr);
    MovieCheckExternalClockSpeed(state);
    EXPECT_NEAR(MovieClockSpeed(state.m_externalClock), 1.0, 1e-9) << "in between: back towards 1";
}
