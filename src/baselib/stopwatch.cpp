/*
 * Times every watch from one replaceable, process-wide source: a watch stores the reading at its
 * start and subtracts it from the current one, so changing the source while a watch runs mixes two
 * clocks in its difference.
 */
#include "baselib/stopwatch.h"

#include <atomic>

#include "platform/clock.h"

namespace {

std::atomic<TStopWatchClock> s_clock{nullptr};

int64_t NowMs()
{
    const TStopWatchClock clock = s_clock.load(std::memory_order_acquire);
    return clock ? clock() : static_cast<int64_t>(PlatformMonotonicMs());
}

} // namespace

TStopWatchClock SetStopWatchClock(TStopWatchClock clock)
{
    return s_clock.exchange(clock, std::memory_order_acq_rel);
}

bool IsStopWatchClockReplaced()
{
    return s_clock.load(std::memory_order_acquire) != nullptr;
}

int64_t StopWatchNow()
{
    return NowMs();
}

TStopWatch::TStopWatch() : m_start(NowMs()) {}

void TStopWatch::Start()
{
    m_start = NowMs();
}

int32_t TStopWatch::Time() const
{
    // Going through unsigned keeps just the low 32 bits: 2147483648 ms comes out as -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Time64())));
}

int64_t TStopWatch::Time64() const
{
    return NowMs() - m_start;
}

void TStopWatch::Shift(int32_t milliseconds)
{
    m_start += milliseconds;
}
