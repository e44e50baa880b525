#pragma once
// The player's script commands: the registration of each, in the order the
// player registers them, and the player's side of script shutdown.

#include <lua.hpp>

/// The documentation group of the player's commands.
inline constexpr const char16_t* kPlayerCommandGroup = u"ZorPlayerCmds";

/// Registers the player's commands present so far, in their fixed order.
void OpenPlayerCommands(lua_State* L);
/// The names of the registration table in order, with whether each command is present.
struct TPlayerCommandEntry {
    const char* name;
    void (*registration)(lua_State*);
};
const TPlayerCommandEntry* GetPlayerCommandTable(size_t& count);

/// The player's script shutdown: the command result, the queue and the syntaxes go, then the
/// Lua state closes (while the game is still alive).
void ShutdownPlayerScripting();
