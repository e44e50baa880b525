#include "baselib/stopwatch.h"

#include "platform/clock.h"

namespace {

int64_t NowMs()
{
    return static_cast<int64_t>(PlatformMonotonicMs());
}

} // namespace

TStopWatch::TStopWatch() : m_start(NowMs()) {}

void TStopWatch::Start()
{
    m_start = NowMs();
}

int32_t TStopWatch::Time() const
{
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
