#pragma once
// The Lua globals a savegame keeps. Saving turns every global the scripts created after
// start-up (numbers, strings, booleans, tables of these, functions inside tables that ask for
// it) into rows of ScriptVariables; loading turns the rows back into globals. Functions travel
// as LuaJIT bytecode, which LuaJIT does not verify: a savegame is outside input, so a function
// row is loaded only when it carries this user's signature (an HMAC under a per-user key), which
// the savegame keeps beside its tables. Main thread, outside any Lua call.

#include <string>
#include <string_view>

class TGloamcrest;

/// Writes the globals created after start-up as ScriptVariables rows; nothing without Lua.
/// With signatures, the signature line of every function row written is appended to it (the
/// user's key is made at the first save that needs one).
void SaveLuaVariables(TGloamcrest* game, std::string* signatures = nullptr);
/// Sets a global for every ScriptVariables row marked global; nothing without Lua. Tables are
/// read down to the writer's tenth level, each row at most once. A function row is loaded only
/// when signatures (the text SaveLuaVariables made) holds its valid signature under this
/// user's key; any other function row becomes nil with one warning.
void RestoreLuaVariables(TGloamcrest* game, std::string_view signatures = {});
