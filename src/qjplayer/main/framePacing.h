#pragma once
// Frame pacing where presenting a frame does not wait for the display. The frame loop leaves the
// pace to the swap interval of 1; some drivers ignore it (software rendering under a virtual X
// server, some virtual machines and remote desktops), and the loop then renders as fast as it can.
// A frame that ends clearly earlier than one refresh period after the previous one waits out the
// rest; a frame that presenting already held back waits no further. While the tests drive the
// stopwatches by hand, no frame waits. Main thread.

#include <cstdint>
#include <functional>

/// The refresh rate assumed when the display mode does not say.
constexpr int kDefaultRefreshRate = 60;

class TFramePacer
{
  public:
    /// Microseconds on a monotonic clock.
    using TClock = std::function<int64_t()>;
    using TSleep = std::function<void(int64_t microseconds)>;

    /// The monotonic clock and a real sleep.
    TFramePacer();
    TFramePacer(TClock clock, TSleep sleep);

    /// The display's refresh rate in Hz; 0 or less (unknown) counts as 60.
    void SetRefreshRate(int hertz);
    int64_t GetPeriodMicroseconds() const { return m_period; }
    /// The wait after a frame that ended elapsed microseconds after the previous one: the rest of
    /// the period when the frame was clearly early (under three quarters of it), else 0.
    int64_t GetWait(int64_t elapsed) const;
    /// Ends a frame: waits out the rest of an early frame's period.
    void EndFrame();

  private:
    TClock m_clock;
    TSleep m_sleep;
    int64_t m_period = 1000000 / kDefaultRefreshRate;
    int64_t m_previousEnd = -1;
};
