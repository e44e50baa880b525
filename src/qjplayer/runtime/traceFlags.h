#pragma once
// The developer console's trace switches ("SET TRACE ... ON" sets them, "CLEAR TRACE" clears
// them): the action and animation code write their trace-only log lines while their bit is
// set. The console owns the switches; nothing saves them.

/// Trace bits; ALL is all three.
constexpr int kTraceAnimation = 1;
constexpr int kTraceAction = 2;
constexpr int kTracePicture = 4;

/// The console's trace bits, 0 at start. Main thread.
int GetTraceFlags();
void SetTraceFlags(int flags);
/// The action code writes its trace-only lines while this is true.
inline bool IsActionTraceOn()
{
    return (GetTraceFlags() & kTraceAction) != 0;
}
/// The animation code writes its trace-only lines while this is true.
inline bool IsAnimationTraceOn()
{
    return (GetTraceFlags() & kTraceAnimation) != 0;
}
