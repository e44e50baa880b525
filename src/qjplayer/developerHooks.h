#pragma once
// What the game runtime tells the developer tools: the console's trace switches, timed
// profiler sections and the name of the engine hook being called (for the remote Lua
// debugger). The console owns the switches; the profiler and the debugger link install a
// sink at start-up, and without one the sections and the hook name go nowhere.

/// Trace bits of the console ("SET TRACE ... ON" sets them): ALL is all three.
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

/// The main thread's thread key of the profiler.
constexpr int kProfilerMainThread = -1;

/// Receives the sections and hook names; the profiler and the debugger link implement it.
class TDeveloperHooks
{
  public:
    virtual ~TDeveloperHooks() = default;
    /// Opens a timed section; sections of the main thread nest.
    virtual void BeginSection(int category, const char* name, int threadKey) = 0;
    virtual void EndSection(int category, int threadKey) = 0;
    /// The engine hook now being called (a static string).
    virtual void SetHookName(const char* name) = 0;
};

/// Installs the sink (borrowed; null removes it). Main thread.
void SetDeveloperHooks(TDeveloperHooks* hooks);

/// Forwarders to the installed sink; nothing without one.
void ProfilerBeginSection(int category, const char* name, int threadKey);
void ProfilerEndSection(int category, int threadKey);
void SetCurrentHookName(const char* name);
