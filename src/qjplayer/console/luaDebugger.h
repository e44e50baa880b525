#pragma once
// The Lua debugger: breakpoints by source and line, pause requests, step over,
// into and out, and stops that report the stack with upvalues and locals to the
// debugger host and wait for its next command. It runs as the debug hook of the
// script host's Lua state, on the main thread; a stop holds the whole game.
// The hook also drives the Lua call-tree profiler. It is the script host's
// debug hooks (the error reporter debugerror, the engine hook name and the
// profiler's timer stop).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <lua.hpp>

#include "datastruct/idhashmap.h"
#include "qjcommon/scripting/scriptDebug.h"

class TDebugChannel;
class TLuaProfiler;

struct TBreakpoint {
    int m_iLine = 0;
    std::string m_strSource; ///< the chunk name as Lua reports a function's source
};

/// The profiling and console switches the hook and debugerror read.
struct TDebugModes {
    bool m_bFrameProfiler = false;
    bool m_bLuaProfiler = false;
    bool m_bRemoteConsoleOpen = false;
};

class TLuaDebugger final : public TScriptDebugHooks
{
  public:
    TLuaDebugger(TDebugChannel& channel, TLuaProfiler& profiler);
    ~TLuaDebugger() override;

    TDebugModes& GetModes() { return m_modes; }

    /// Adds the breakpoint list of an LSET payload (duplicates kept).
    void AddBreakpoints(std::string_view payload);
    /// Removes, per pair of an LDEL payload, the first equal breakpoint.
    void RemoveBreakpoints(std::string_view payload);
    const std::vector<TBreakpoint>& GetBreakpoints() const { return m_breakpoints; }
    /// The next call, return or line event stops.
    void RequestPause();

    /// Installs the hook on L for call, return and line events. LuaJIT calls no hook from
    /// compiled code, so the compiler is switched off (and its traces flushed) while attached.
    void Attach(lua_State* L);
    void Detach(lua_State* L);

    /// Reports the stack walked with record (and error, when given) and waits for the host.
    void LuaDebuggerStop(lua_State* L, lua_Debug* record, const std::string* error);

    /// Replaces the process end of EXIT during a stop (tests).
    void SetExit(std::function<void(int)> exit) { m_exit = std::move(exit); }
    void SetSleep(std::function<void(int)> sleep) { m_sleep = std::move(sleep); }

    lua_CFunction GetErrorReporter() override;
    void SetCurrentHookName(const char* name) override { m_szCurrentHookName = name ? name : ""; }
    void LuaProfilerStopTimer() override;

    /// The debugger whose hook is attached, or the last one constructed; null without one.
    static TLuaDebugger* GetActive();

  private:
    /// The debug hook installed on the state: call, return and line events.
    static void LuaDebugHook(lua_State* L, lua_Debug* record);
    static int DebugError(lua_State* L);
    void OnHook(lua_State* L, lua_Debug* record);
    bool BreakpointAt(int line) const;
    /// The source whose breakpoints the line events are compared with.
    void SetCurrentSource(const char* source);
    /// After a return event the current source is that of the function returned to.
    void NoteReturnedTo(lua_State* L);
    /// The function on top of L's stack is coroutine.resume or one made by coroutine.wrap.
    bool ResumesACoroutine(lua_State* L) const;
    void RebuildLineIndex();
    void WaitForCommand(int levels);
    /// Line events are asked of Lua only while something can stop at them: a pause, a step, or
    /// a breakpoint in the source of the running function (learnt at call events, and at return
    /// events from the function returned to).
    void UpdateLineEvents(lua_State* L);
    void NoteBreakpointSources();

    TDebugChannel& m_channel;
    TLuaProfiler& m_profiler;
    TDebugModes m_modes;
    std::vector<TBreakpoint> m_breakpoints;
    /// Line -> position in m_lineLists (the map holds ints only).
    IdHashMap m_breakpointsByLine;
    std::vector<std::vector<int>> m_lineLists;
    std::unordered_set<std::string> m_breakpointSources;
    lua_State* m_pAttached = nullptr;
    /// The thread (the attached state or one of its coroutines) of the last hook event.
    lua_State* m_pEventThread = nullptr;
    const void* m_pResumeFunction = nullptr;
    /// The event being handled calls a function that resumes a coroutine.
    bool m_bResuming = false;
    bool m_bLineEvents = false;
    bool m_bSourceHasBreakpoints = true;

    bool m_bPauseRequested = false;
    bool m_bStepOver = false;
    bool m_bStepOut = false;
    int m_iStopDepth = -1;
    int m_iStopLine = -1;
    int m_iCurrentLine = -1;
    std::string m_strCurrentSource;
    const char* m_szCurrentHookName = "";
    std::function<void(int)> m_exit;
    std::function<void(int)> m_sleep;
};

/// The text of the value on top of L's stack as the stack report shows it; a table lists its
/// entries (each nested table as "{...}") when expand is set.
std::string LuaValueText(lua_State* L, bool expand);
/// The number of stack levels lua_getstack can fill, minus 1.
int LuaStackDepth(lua_State* L);
