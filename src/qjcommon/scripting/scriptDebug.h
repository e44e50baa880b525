#pragma once
// What the script host asks of the developer console, the profiler and the
// remote debugger. They live in the player above this library, so the console
// installs its implementation at start-up; until then the error reporter only
// logs and the other calls do nothing. Timed sections go through the base
// library's profiler hooks (baselib/profiler.h).

#include <lua.hpp>

/// The console's side of script debugging. Main thread only.
class TScriptDebugHooks
{
  public:
    virtual ~TScriptDebugHooks() = default;
    /// The Lua C function published as the global debugerror (one argument: the error value).
    virtual lua_CFunction GetErrorReporter() = 0;
    /// Names the engine hook being called for the debugger's stack view; "" clears it.
    virtual void SetCurrentHookName(const char* name) = 0;
    /// Books the running Lua function's time and clears the pending node.
    virtual void LuaProfilerStopTimer() = 0;
};

/// Installs the console's hooks (borrowed; null removes them). Takes effect for debugerror at the
/// next StartLua.
void SetScriptDebugHooks(TScriptDebugHooks* hooks);
TScriptDebugHooks* GetScriptDebugHooks();

/// The installed reporter, or LuaLogError.
lua_CFunction GetLuaErrorReporter();
/// The reporter without a console: logs the error text, then debug.traceback, at level Info.
int LuaLogError(lua_State* L);

/// Forwarders to the installed hooks; nothing without them.
void SetCurrentHookName(const char* name);
void LuaProfilerStopTimer();
