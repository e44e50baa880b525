#pragma once
// The engine's ways of running Lua: a text of code, a text whose results the
// caller takes, a function kept in the registry, a file, and a global function
// called by name as a hook with typed arguments and typed result slots. Every
// call is protected, so a script error is logged and never unwinds into the
// engine, and each runner leaves the stack as it found it (EvalLuaString leaves
// exactly its results). Each runs on the state it is given, by default the
// process-wide one; a command called from a coroutine passes its own.

#include <span>

#include <lua.hpp>

#include "baselib/wxstring.h"
#include "qjcommon/scripting/argument.h"

/// The profiler category of Lua sections.
inline constexpr int kProfilerLuaCategory = 2;

/// Runs code (UTF-8). A named chunk (the script's id text, a file's name or the code itself)
/// runs under debugfunc, which reports a run-time error itself; an unnamed one runs without a
/// handler. Whatever it returns is dropped. False on a load or run failure, logged as
/// "Failed to run string in Lua: %s" and "String content: %s". RunLuaScript's body.
bool RunLuaChunk(const char* code, const char* chunkName, lua_State* L = nullptr);
/// RunLuaChunk for code run again and again under key: compiled on its first run in the state
/// and kept in the state's registry until ForgetKeptLuaChunk. Load failures are not kept, so
/// they are logged at every run, as are run-time errors.
bool RunKeptLuaChunk(const char* code, const char* chunkName, int key, lua_State* L = nullptr);
void ForgetKeptLuaChunk(int key, lua_State* L = nullptr);
/// Runs code under debugfunc and leaves all its results on the stack (none after a failure,
/// which is logged as RunLuaChunk logs it); the caller pops them. False on a failure.
bool EvalLuaString(const char* code, lua_State* L = nullptr);
/// Calls the registry's function reference without arguments under debugfunc, dropping its
/// results; the caller releases the reference. False on a failure ("Failed to run reference in
/// Lua: %s").
bool RunLuaReference(int reference, lua_State* L = nullptr);
/// Loads and runs a Lua file without a handler; false on a failure ("Failed to load and run file
/// '%s' in Lua: %s").
bool RunLuaFile(const wxString& path, lua_State* L = nullptr);
bool RunLuaFile(const char* utf8Path, lua_State* L = nullptr);

/// Calls the global function name (UTF-8) with the arguments (bool, int, float, point, rect,
/// string, path, object, int list, float list and string list; any other tag is asserted and
/// nothing is called) and fills the result slots in order, each by its own tag. False when the
/// call failed (missing function or Lua error, logged "Failed to execute hook function '%s': %s")
/// or a bool, number, string or unknown slot got a value of another kind (one line each); a
/// point, rectangle or object slot that gets another kind is logged and kept without failing.
/// Clears the debugger's hook name after the call. Main thread.
bool CallLuaHook(const char* name, std::span<const TArgument* const> arguments,
                 std::span<TArgument* const> results, lua_State* L = nullptr);

/// A C function for engine code's protected calls: calls the global function named by its first
/// argument (a string) with the other arguments and returns all its results. The global is looked
/// up inside the protected call, where a globals table whose __index raises cannot end the player.
int LuaCallGlobalByName(lua_State* L);
/// Pops the value on top of L's stack and stores it as the global name (UTF-8), in protected mode:
/// a game may guard its globals with a __newindex that raises. False when it raised, logged as
/// "Failed to set the Lua global '%s': %s". Leaves the stack as it was below the value.
bool SetLuaGlobal(lua_State* L, const char* name);
