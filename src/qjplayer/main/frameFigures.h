#pragma once
// The running player's figures for scripts and the developer console: the frame time (the
// last frame and the average over windows of more than 500 ms), the estimated video memory
// of the renderer's texture pages and the process's private memory. Main thread.

#include <cstdint>

/// Once per frame: the time since the previous call becomes the last frame time; each time
/// more than 500 ms have been summed, their average becomes the average frame time.
void MeasureFrameTime();
/// Milliseconds of the last frame; 0 before the second call.
int32_t GetLastFrameDuration();
/// The average frame duration of the last full window; 0 until one has passed.
float GetAverageFrameDuration();
/// Back to the start: both figures 0, the stopwatch restarted (tests).
void ResetFrameTime();

/// The video-memory estimate in bytes: a fixed 18,294,400 plus each used texture page's bytes
/// and 256.
int64_t EstimateVideoMemory();
/// The process's private bytes.
uint64_t GetPrivateMemory();
