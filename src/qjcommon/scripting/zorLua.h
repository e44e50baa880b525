#pragma once
// The player's one Lua state: start-up and shutdown of the script host, the
// globals every script finds before the game's own scripts run (standard
// libraries, print, the field, table and enumeration constants, the folders,
// the error handler) and the set of start-up global names that savegames skip.
// The player's own libraries and commands are added by qjplayer on top.

#include <cstdio>
#include <exception>

#include <lua.hpp>

class TGloamcrest;
class TGloamcrestGame;
class wxString;

/// Lua's print for a script state: the tostring forms of the arguments joined by tabs, logged at
/// level Info and above.
int LuaLogPrint(lua_State* L);

/// The process-wide Lua state; null before StartLua and after CloseLua. Main thread only.
lua_State* GetLuaState();

/// Creates the Lua state and fills its globals; game is borrowed and must outlive CloseLua.
void StartLua(TGloamcrest* game, const wxString& userConfigDir, const wxString& dataDir);
/// Closes the Lua state (every userdata's __gc runs) and nulls the pointer; nothing without a state.
void CloseLua();
/// Adds the name of every current global to the start-up name set (which is never emptied).
void SnapshotLuaGlobals();
/// True when name was a global at one of the snapshots (exact, case-sensitive).
bool IsStartupLuaGlobal(const wxString& name);
/// The game the bindings work on; set by StartLua and kept after shutdown.
TGloamcrest* GetScriptGame();

/// The shared start-up: the Lua state, object paths on game, the command queue, the host hooks of
/// the lower libraries. Once per process; a second call logs the assertion "Game == NULL".
void StartScripting(TGloamcrestGame* game, const wxString& userConfigDir, const wxString& dataDir);
/// Empties the command result, queue and registry, then closes the Lua state while game is alive.
void ShutdownScripting();
/// The game given to StartScripting; kept after shutdown.
TGloamcrestGame* GetScriptingGame();

/// Calls fn and turns a C++ exception into a Lua error, so that none crosses into Lua. Lua's own
/// errors pass through: LuaJIT's unwinding is no std::exception.
template <lua_CFunction fn> int LuaGuarded(lua_State* L)
{
    char message[256] = "C++ exception";
    try {
        return fn(L);
    } catch (const std::exception& error) {
        std::snprintf(message, sizeof message, "%s", error.what());
    }
    return luaL_error(L, "%s", message);
}
