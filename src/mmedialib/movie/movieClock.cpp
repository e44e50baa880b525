/*
 * Keeps the movie's time and decides when each picture is shown. A clock is not ticked: it stores
 * a time stamp with the system time it was set at, and its value is worked out when asked for. The
 * audio, video and external clocks share these functions, each guarded by its own mutex.
 * MovieRefresh is the periodic entry: it compares the video clock with the master, shows, delays
 * or drops pictures, and lowers the caller's wait to the next moment something is due.
 */
#include "mmedialib/movie/movieClock.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

extern "C" {
#include <libavutil/time.h>
}

#include "mmedialib/movie/moviePicture.h"
#include "mmedialib/movie/movieSubtitle.h"

namespace
{

// The caller must hold the clock's mutex. NaN means the queue it follows has moved to another
// serial, so the time is out of date; a clock that follows no queue is compared with itself and
// always passes.
double ClockValueLocked(const TMovieClock& clock, double now)
{
    const int followed = clock.m_pQueueSerial ? clock.m_pQueueSerial->load() : clock.m_iSerial;
    if (followed != clock.m_iSerial)
        return NAN;
    if (clock.m_bPaused)
        return clock.m_dPts;
    // This equals the time stamp plus the elapsed time multiplied by the speed. Set to 10 at
    // system time 100, the drift is -90; at 102 the value is 12 at speed 1.0 and 11.8 at speed
    // 0.9.
    return clock.m_dPtsDrift + now - (now - clock.m_dLastUpdated) * (1.0 - clock.m_dSpeed);
}

void SetClockLocked(TMovieClock& clock, double pts, int serial, double time)
{
    clock.m_dPts = pts;
    clock.m_dLastUpdated = time;
    clock.m_dPtsDrift = pts - time;
    clock.m_iSerial = serial;
}

} // namespace

double MovieNow()
{
    return double(av_gettime_relative()) / 1000000.0;
}

double MovieGetClock(const TMovieClock& clock)
{
    std::lock_guard lock(clock.m_mutex);
    return ClockValueLocked(clock, MovieNow());
}

void MovieSetClockAt(TMovieClock& clock, double pts, int serial, double time)
{
    std::lock_guard lock(clock.m_mutex);
    SetClockLocked(clock, pts, serial, time);
}

void MovieSetClock(TMovieClock& clock, double pts, int serial)
{
    MovieSetClockAt(clock, pts, serial, MovieNow());
}

void MovieSetClockSpeed(TMovieClock& clock, double speed)
{
    std::lock_guard lock(clock.m_mutex);
    const double now = MovieNow();
    // The clock is first set to its present value. Otherwise the new speed would also apply to the
    // time already passed, and the value would jump.
    SetClockLocked(clock, ClockValueLocked(clock, now), clock.m_iSerial, now);
    clock.m_dSpeed = speed;
}

void MovieInitClock(TMovieClock& clock, const std::atomic<int>* followedSerial)
{
    {
        std::lock_guard lock(clock.m_mutex);
        clock.m_dSpeed = 1.0;
        clock.m_bPaused = false;
        clock.m_pQueueSerial = followedSerial;
    }
    // Called after the block above has released the mutex, since it locks the same one. The NaN
    // stays until a first real time is set.
    MovieSetClock(clock, NAN, -1);
}

// Moves the clock only if it has no value or is off by more than the threshold, so small
// differences cause no jumps. The two mutexes are taken one after the other, never together.
void MovieSyncClockToSlave(TMovieClock& clock, const TMovieClock& slave)
{
    const double value = MovieGetClock(clock);
    const double slaveValue = MovieGetClock(slave);
    if (!std::isnan(slaveValue) && (std::isnan(value) || std::fabs(value - slaveValue) > kMovieNoSyncThreshold))
        MovieSetClock(clock, slaveValue, MovieClockSerial(slave));
}

int MovieClockSerial(const TMovieClock& clock)
{
    std::lock_guard lock(clock.m_mutex);
    return clock.m_iSerial;
}

double MovieClockPts(const TMovieClock& clock)
{
    std::lock_guard lock(clock.m_mutex);
    return clock.m_dPts;
}

double MovieClockLastUpdated(const TMovieClock& clock)
{
    std::lock_guard lock(clock.m_mutex);
    return clock.m_dLastUpdated;
}

double MovieClockSpeed(const TMovieClock& clock)
{
    std::lock_guard lock(clock.m_mutex);
    return clock.m_dSpeed;
}

void MovieSetClockPaused(TMovieClock& clock, bool paused)
{
    std::lock_guard lock(clock.m_mutex);
    clock.m_bPaused = paused;
}

// Falls back to the external clock when there is no audio stream or its output is lost, as the
// audio clock then gets no more updates from playback.
TMovieClock& MovieMasterClock(TMovieState& state)
{
    return state.m_pAudioStream && !state.m_bSoundOutputLost ? state.m_audioClock : state.m_externalClock;
}

double MovieGetMasterClock(TMovieState& state)
{
    return MovieGetClock(MovieMasterClock(state));
}

void MovieTogglePause(TMovieState& state)
{
    if (state.m_bPaused) {
        // The pause must not count as lateness of the pictures that follow.
        state.m_dFrameTimer += MovieNow() - MovieClockLastUpdated(state.m_videoClock);
        // With the flag cleared, the value read next includes the time since the last update.
        // After ENOSYS the clock is still paused, so its frozen time stamp is read and runs on
        // from now.
        if (state.m_iReadPauseResult != AVERROR(ENOSYS))
            MovieSetClockPaused(state.m_videoClock, false);
        MovieSetClock(state.m_videoClock, MovieGetClock(state.m_videoClock), MovieClockSerial(state.m_videoClock));
    }
    // Must come before the flags change. On pausing it stores the running value, which a paused
    // clock then returns; on resuming it restarts the frozen value from now.
    MovieSetClock(state.m_externalClock, MovieGetClock(state.m_externalClock),
                  MovieClockSerial(state.m_externalClock));
    const bool paused = !state.m_bPaused;
    state.m_bPaused = paused;
    MovieSetClockPaused(state.m_audioClock, paused);
    MovieSetClockPaused(state.m_videoClock, paused);
    MovieSetClockPaused(state.m_externalClock, paused);
}

// Lets the movie run for one picture; RefreshPictures pauses it again once that picture has been
// displayed.
void MovieStepToNextFrame(TMovieState& state)
{
    if (state.m_bPaused)
        MovieTogglePause(state);
    state.m_bStep = true;
}

void MovieUpdateVideoPts(TMovieState& state, double pts, int64_t /*position*/, int serial)
{
    MovieSetClock(state.m_videoClock, pts, serial);
    MovieSyncClockToSlave(state.m_externalClock, state.m_videoClock);
}

// Corrects the time until the next picture by how far the pictures are from the master. With a
// delay of 0.04 s and 0.06 s beyond the threshold, late pictures get 0 s. Pictures as far ahead
// get 0.08 s, or 0.10 s if the delay exceeds the duplication threshold. A difference that is NaN
// or too large leaves the delay unchanged.
double MovieComputeTargetDelay(double delay, TMovieState& state)
{
    const double difference = MovieGetClock(state.m_videoClock) - MovieGetMasterClock(state);
    const double threshold = std::clamp(delay, kMovieSyncThresholdMin, kMovieSyncThresholdMax);
    if (!std::isnan(difference) && std::fabs(difference) < state.m_dMaxFrameDuration) {
        if (difference <= -threshold)
            delay = std::max(0.0, delay + difference);
        else if (difference >= threshold && delay > kMovieFrameDuplicationThreshold)
            delay = delay + difference;
        else if (difference >= threshold)
            delay = 2 * delay;
    }
    return delay;
}

double MovieFrameDuration(const TMovieState& state, const TMovieFrame& frame, const TMovieFrame& next)
{
    // Time stamps of different serials cannot be compared, so the next picture follows without a
    // wait.
    if (frame.m_iSerial != next.m_iSerial)
        return 0.0;
    const double duration = next.m_dPts - frame.m_dPts;
    if (std::isnan(duration) || duration <= 0 || duration > state.m_dMaxFrameDuration)
        return frame.m_dDuration;
    return duration;
}

// Matches the clock to the rate at which packets arrive: one short queue slows it, while speeding
// up needs every present stream to be well filled. In between, the speed returns towards 1.0.
void MovieCheckExternalClockSpeed(TMovieState& state)
{
    const int videoPackets = state.m_videoPackets.GetPacketCount();
    const int audioPackets = state.m_audioPackets.GetPacketCount();
    const bool video = state.m_iVideoStream >= 0;
    const bool audio = state.m_iAudioStream >= 0;
    const double speed = MovieClockSpeed(state.m_externalClock);
    if ((video && videoPackets <= kMovieExternalMinPackets) || (audio && audioPackets <= kMovieExternalMinPackets)) {
        MovieSetClockSpeed(state.m_externalClock,
                           std::max(kMovieExternalSpeedMin, speed - kMovieExternalSpeedStep));
    } else if ((!video || videoPackets > kMovieExternalMaxPackets) &&
               (!audio || audioPackets > kMovieExternalMaxPackets)) {
        MovieSetClockSpeed(state.m_externalClock,
                           std::min(kMovieExternalSpeedMax, speed + kMovieExternalSpeedStep));
    } else if (speed != 1.0) {
        // The quotient is only the sign, +1 below normal speed and -1 above it; the test for 1.0
        // prevents a division by zero.
        MovieSetClockSpeed(state.m_externalClock,
                           speed + kMovieExternalSpeedStep * (1.0 - speed) / std::fabs(1.0 - speed));
    }
}

namespace
{

/// The picture part of the refresh; false when the next picture is not due yet.
void RefreshPictures(TMovieState& state, double& remaining)
{
    TMovieFrameQueue& pictures = state.m_pictureQueue;
    bool redisplay = false;
    if (state.m_bForceRefresh) {
        // The frame on screen counts as unshown, so it is shown again.
        redisplay = pictures.GetReadIndexShown() != 0;
        pictures.SetReadIndexShown(0);
    }
    for (;;) {
        if (pictures.Remaining() <= 0)
            return;
        TMovieFrame* last = pictures.PeekLast();
        TMovieFrame* next = pictures.Peek();
        if (next->m_iSerial != state.m_videoPackets.GetSerial()) {
            pictures.Next();
            redisplay = false;
            continue;
        }
        // A new serial starts a new timeline, so waiting is measured from now and not from the
        // last picture before it.
        if (last->m_iSerial != next->m_iSerial && !redisplay)
            state.m_dFrameTimer = MovieNow();
        if (!state.m_bPaused) {
            const double delay =
                redisplay ? 0.0 : MovieComputeTargetDelay(MovieFrameDuration(state, *last, *next), state);
            const double now = MovieNow();
            if (now < state.m_dFrameTimer + delay && !redisplay) {
                remaining = std::min(state.m_dFrameTimer + delay - now, remaining);
                return;
            }
            // Advanced by the delay rather than set to now, so small lateness in each call does
            // not add up. Only a lag above the maximum threshold resets it.
            state.m_dFrameTimer += delay;
            if (delay > 0 && now - state.m_dFrameTimer > kMovieSyncThresholdMax)
                state.m_dFrameTimer = now;
            {
                std::lock_guard lock(pictures.Mutex());
                if (!redisplay && !std::isnan(next->m_dPts))
                    MovieUpdateVideoPts(state, next->m_dPts, next->m_iPos, next->m_iSerial);
            }
            if (pictures.Remaining() > 1) {
                const TMovieFrame* after = pictures.PeekNext();
                const double duration = MovieFrameDuration(state, *next, *after);
                // Dropping is automatic and the picture clock is never the master.
                const bool dropping = state.m_iFrameDrop != 0;
                // The next picture is dropped if its own time is over as well: with the timer at
                // 5.00 and a duration of 0.04, it is skipped at 5.06. The last queued picture is
                // never dropped, nor is one being stepped to.
                if (!state.m_bStep && (redisplay || dropping) && now > state.m_dFrameTimer + duration) {
                    pictures.Next();
                    redisplay = false;
                    continue;
                }
            }
            if (state.m_pSubtitleStream)
                MovieExpireSubtitles(state, MovieClockPts(state.m_videoClock));
        }
        MovieDisplay(state);
        pictures.Next();
        if (state.m_bStep && !state.m_bPaused)
            MovieTogglePause(state);
        return;
    }
}

} // namespace

// The caller passes its longest wait in remaining, which is only ever lowered here.
void MovieRefresh(TMovieState& state, double& remaining)
{
    if (!state.m_bPaused && &MovieMasterClock(state) == &state.m_externalClock && state.m_bRealtime)
        MovieCheckExternalClockSpeed(state);
    if (!state.m_pVideoStream && state.m_pAudioStream) {
        const double now = MovieNow();
        if (state.m_bForceRefresh || state.m_dLastRefresh + state.m_dRefreshPeriod < now)
            state.m_dLastRefresh = now;
        // For a movie with sound alone, the wait runs to the end of the refresh period: last
        // refresh 10.0, period 0.02 and now 10.015 leave 0.005 s.
        remaining = std::min(remaining, state.m_dLastRefresh + state.m_dRefreshPeriod - now);
        if (state.m_pSubtitleStream)
            MovieExpireSubtitles(state, MovieClockPts(state.m_audioClock));
    }
    if (state.m_pVideoStream)
        RefreshPictures(state, remaining);
    // Cleared only after RefreshPictures has read it, so one request redisplays once.
    state.m_bForceRefresh = false;
}
