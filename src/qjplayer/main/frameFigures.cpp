/*
 * Keeps one shared record of frame timing and adds up the estimated video memory. MeasureFrameTime
 * drives the record: it reads the stopwatch, restarts it and closes an averaging window when
 * enough time has gathered, while the getters only read what it left.
 */
#include "qjplayer/main/frameFigures.h"

#include "baselib/stopwatch.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/texture.h"
#include "platform/machineInfo.h"

namespace
{

/// The part of the estimate that no texture page accounts for.
constexpr int64_t kFixedVideoBytes = 18294400;
constexpr int32_t kFrameWindowMs = 500;

struct TFrameFigures {
    TStopWatch watch;
    int32_t last = 0;
    int64_t windowSum = 0;
    int32_t windowFrames = 0;
    float average = 0.0f;
    bool started = false;
};

TFrameFigures& FrameFigures()
{
    static TFrameFigures s_figures;
    return s_figures;
}

} // namespace

void MeasureFrameTime()
{
    TFrameFigures& figures = FrameFigures();
    if (!figures.started) {
        // The first call only starts the watch: nothing was measured before it.
        figures.started = true;
        figures.watch.Start();
        return;
    }
    figures.last = figures.watch.Time();
    figures.watch.Start();
    figures.windowSum += figures.last;
    ++figures.windowFrames;
    // The sum must exceed the limit: at 16 ms a frame, 31 frames give 496 and the 32nd gives 512,
    // so the average becomes 512 / 32 = 16.0.
    if (figures.windowSum > kFrameWindowMs) {
        figures.average = static_cast<float>(figures.windowSum) / static_cast<float>(figures.windowFrames);
        figures.windowSum = 0;
        figures.windowFrames = 0;
    }
}

int32_t GetLastFrameDuration()
{
    return FrameFigures().last;
}

float GetAverageFrameDuration()
{
    return FrameFigures().average;
}

void ResetFrameTime()
{
    // This also clears the started flag, so the next MeasureFrameTime only starts the watch.
    FrameFigures() = TFrameFigures();
}

int64_t EstimateVideoMemory()
{
    // A 1024 by 1024 page of 4 bytes per texel adds 4,194,304 + 256 bytes; without a renderer only
    // the fixed part remains.
    double bytes = static_cast<double>(kFixedVideoBytes);
    if (const TGraphicsInterface* renderer = GetGraphicsInterface())
        for (const auto& page : renderer->GetTexturePages())
            if (page && page->width > 0.0f && page->height > 0.0f && page->FillRatio() != 0.0f)
                bytes += static_cast<double>(page->bytesPerTexel) * page->width * page->height + 256.0;
    return static_cast<int64_t>(bytes);
}

uint64_t GetPrivateMemory()
{
    return PlatformGetPrivateMemory();
}
