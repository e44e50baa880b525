/*
 * Caps the frame rate by sleeping: EndFrame measures the time since the previous frame's end,
 * GetWait turns it into a wait, and the stored end starts the next measurement.
 */
#include "qjplayer/main/framePacing.h"

#include <chrono>
#include <thread>
#include <utility>

#include "baselib/stopwatch.h"

namespace
{

int64_t MonotonicMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepMicroseconds(int64_t microseconds)
{
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

} // namespace

TFramePacer::TFramePacer() : TFramePacer(MonotonicMicroseconds, SleepMicroseconds) {}

TFramePacer::TFramePacer(TClock clock, TSleep sleep) : m_clock(std::move(clock)), m_sleep(std::move(sleep)) {}

void TFramePacer::SetRefreshRate(int hertz)
{
    // Integer division drops the fraction: 60 Hz gives 16666 microseconds.
    m_period = 1000000 / (hertz > 0 ? hertz : kDefaultRefreshRate);
}

int64_t TFramePacer::GetWait(int64_t elapsed) const
{
    // With a period of 16666 the limit is 12499: 12000 elapsed waits 4666, 12499 waits nothing.
    if (elapsed < 0 || elapsed >= m_period * 3 / 4)
        return 0;
    return m_period - elapsed;
}

void TFramePacer::EndFrame()
{
    // Time driven by hand does not pass while the loop sleeps.
    if (IsStopWatchClockReplaced()) {
        // With no previous end, the first frame back on the real clock only records its time.
        m_previousEnd = -1;
        return;
    }
    int64_t now = m_clock();
    if (m_previousEnd >= 0) {
        const int64_t wait = GetWait(now - m_previousEnd);
        if (wait > 0) {
            m_sleep(wait);
            // The planned end is kept, not the actual one, so oversleeping shortens the next wait
            // instead of adding up.
            now = m_previousEnd + m_period;
        }
    }
    m_previousEnd = now;
}
