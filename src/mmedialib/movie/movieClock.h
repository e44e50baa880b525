#pragma once
// The player's clocks (audio, picture, external), the choice of the master clock, pausing and
// stepping, and the refresh that decides whether the next picture is due, waits or is dropped.
// Times are seconds; now is FFmpeg's monotonic time.

#include <atomic>

#include "mmedialib/movie/movieState.h"

/// FFmpeg's relative monotonic time in seconds.
double MovieNow();

/// Not a number when the clock's serial is stale; its value at now otherwise.
double MovieGetClock(const TMovieClock& clock);
void MovieSetClockAt(TMovieClock& clock, double pts, int serial, double time);
void MovieSetClock(TMovieClock& clock, double pts, int serial);
void MovieSetClockSpeed(TMovieClock& clock, double speed);
/// followedSerial null: the clock follows its own serial.
void MovieInitClock(TMovieClock& clock, const std::atomic<int>* followedSerial);
void MovieSyncClockToSlave(TMovieClock& clock, const TMovieClock& slave);
int MovieClockSerial(const TMovieClock& clock);
double MovieClockPts(const TMovieClock& clock);
double MovieClockLastUpdated(const TMovieClock& clock);
double MovieClockSpeed(const TMovieClock& clock);
void MovieSetClockPaused(TMovieClock& clock, bool paused);

/// The audio clock when the movie has sound that a device plays, else the external clock.
TMovieClock& MovieMasterClock(TMovieState& state);
double MovieGetMasterClock(TMovieState& state);

void MovieTogglePause(TMovieState& state);
/// Shows one frame, then pauses again.
void MovieStepToNextFrame(TMovieState& state);
void MovieUpdateVideoPts(TMovieState& state, double pts, int64_t position, int serial);
/// The time the frame on screen stays, from its nominal duration and the picture clock's
/// distance to the master clock.
double MovieComputeTargetDelay(double delay, TMovieState& state);
double MovieFrameDuration(const TMovieState& state, const TMovieFrame& frame, const TMovieFrame& next);
/// Main thread: shows the next picture when it is due; remaining may shrink to the time until then.
void MovieRefresh(TMovieState& state, double& remaining);
void MovieCheckExternalClockSpeed(TMovieState& state);
