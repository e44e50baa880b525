#pragma once
// Frame timers and the frame-time average of the diagnostics overlay: a fixed ring of
// frame records whose slot 3 the renderer's begin of frame fills with the time from one frame
// start to the next, and the average the console's paint pass measures. The overlay that shows
// them lives with the console. Main thread.

#include <cstdint>

/// Records kept; when full, the newest quarter moves to the front.
constexpr int kFrameRecordCount = 1200;
constexpr int kFrameRecordsKept = 300;
constexpr int kFrameTimerSlots = 4;
/// The slot that finishes a record.
constexpr int kFrameTimeSlot = 3;

/// Stores the current tick count in the slot of the current record.
void StartFrameTimer(int slot);
/// Replaces the slot of the current record by the ticks elapsed since its start.
void StopFrameTimer(int slot);
/// Stores the value; slot 3 finishes the record: the next one becomes current (its slot 2
/// cleared), and a full ring keeps its newest 300 records at the front.
void SetFrameTimerValue(int slot, int32_t value);
/// Index of the current record, 0..1199.
int GetFrameRecordIndex();
/// One slot of a record; 0 for an index or slot outside the ring.
int32_t GetFrameTimerValue(int record, int slot);
/// Empties the ring and the average (tests).
void ResetFrameTimers();

/// Once per console paint pass: the ms since the previous call become the last frame time and
/// go into the average, which is taken whenever the summed times pass 500 ms.
void MeasureFrameTime();
/// Milliseconds between the two latest MeasureFrameTime calls.
int GetMeasuredFrameTime();
/// Average frame time over the last completed period of more than 500 ms; 0 before the first.
float GetAverageFrameTime();
