#pragma once
// The Lua globals a savegame keeps. Saving turns every global the scripts created after
// start-up (numbers, strings, booleans, tables of these, functions inside tables that ask for
// it) into rows of ScriptVariables; loading turns the rows back into globals. Functions travel
// as binary chunks; a savegame is outside input, so a chunk is loaded only when it is LuaJIT
// bytecode. Main thread, outside any Lua call.

class TGloamcrest;

/// Writes the globals created after start-up as ScriptVariables rows; nothing without Lua.
void SaveLuaVariables(TGloamcrest* game);
/// Sets a global for every ScriptVariables row marked global; nothing without Lua.
void RestoreLuaVariables(TGloamcrest* game);
