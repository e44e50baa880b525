/*
 * Keeps a table of per-frame timings and, separately, a running average of frame length. Timer
 * calls write into the current record, and storing slot 3 moves on to the next record, so a
 * frame's other slots must be filled before it. The average has its own stopwatch and sums and
 * does not touch the table.
 */
#include "baselib/frameTimers.h"

#include <cstring>
#include <optional>

#include "baselib/process.h"
#include "baselib/stopwatch.h"

namespace {

int32_t s_frameTimes[kFrameRecordCount][kFrameTimerSlots];
int s_iFrameRecord = 0;

std::optional<TStopWatch> s_frameWatch;
int s_iFrameTimeSum = 0;
int s_iFrameTimeCount = 0;
int s_iLastFrameTime = 0;
float s_fAverageFrameTime = 0.0f;

bool ValidSlot(int slot)
{
    return slot >= 0 && slot < kFrameTimerSlots;
}

} // namespace

void StartFrameTimer(int slot)
{
    if (ValidSlot(slot))
        s_frameTimes[s_iFrameRecord][slot] = static_cast<int32_t>(GetTicks());
}

void StopFrameTimer(int slot)
{
    // Until the stop, the slot holds the raw start tick. Start and stop must fall in the same
    // record, because once slot 3 is stored the index points at another row. Stopping slot 3
    // itself also finishes the record.
    if (ValidSlot(slot))
        SetFrameTimerValue(slot, static_cast<int32_t>(GetTicks()) - s_frameTimes[s_iFrameRecord][slot]);
}

void SetFrameTimerValue(int slot, int32_t value)
{
    if (!ValidSlot(slot))
        return;
    s_frameTimes[s_iFrameRecord][slot] = value;
    if (slot != kFrameTimeSlot)
        return;
    // At index 1200, rows 900 to 1199 move to 0 to 299, the rest is zeroed and recording resumes
    // at 300.
    if (++s_iFrameRecord >= kFrameRecordCount) {
        // One block move keeps the newest quarter instead of shifting every frame.
        std::memmove(s_frameTimes[0], s_frameTimes[kFrameRecordCount - kFrameRecordsKept],
                     sizeof(s_frameTimes[0]) * kFrameRecordsKept);
        std::memset(s_frameTimes[kFrameRecordsKept], 0,
                    sizeof(s_frameTimes[0]) * (kFrameRecordCount - kFrameRecordsKept));
        s_iFrameRecord = kFrameRecordsKept;
    }
    s_frameTimes[s_iFrameRecord][2] = 0;
}

int GetFrameRecordIndex()
{
    return s_iFrameRecord;
}

int32_t GetFrameTimerValue(int record, int slot)
{
    if (record < 0 || record >= kFrameRecordCount || !ValidSlot(slot))
        return 0;
    return s_frameTimes[record][slot];
}

void ResetFrameTimers()
{
    std::memset(s_frameTimes, 0, sizeof s_frameTimes);
    s_iFrameRecord = 0;
    s_frameWatch.reset();
    s_iFrameTimeSum = 0;
    s_iFrameTimeCount = 0;
    s_iLastFrameTime = 0;
    s_fAverageFrameTime = 0.0f;
}

void MeasureFrameTime()
{
    if (!s_frameWatch)
        s_frameWatch.emplace();
    s_iLastFrameTime = s_frameWatch->Time();
    s_frameWatch->Start();
    s_iFrameTimeSum += s_iLastFrameTime;
    ++s_iFrameTimeCount;
    // With steady 16 ms frames the 32nd brings the sum to 512, giving 16.0; a sum of exactly 500
    // keeps collecting.
    if (s_iFrameTimeSum > 500) {
        s_fAverageFrameTime = static_cast<float>(s_iFrameTimeSum) / static_cast<float>(s_iFrameTimeCount);
        s_iFrameTimeSum = 0;
        s_iFrameTimeCount = 0;
    }
}

int GetMeasuredFrameTime()
{
    return s_iLastFrameTime;
}

float GetAverageFrameTime()
{
    return s_fAverageFrameTime;
}
