#pragma once
// Runs a piece of Lua text in protected mode for a test and returns what it
// returned as texts, so that expectations read like the script's own values.

#include <string>
#include <vector>

#include <lua.hpp>

/// The results of code as texts (tostring of each), or one text "error: " + the message when
/// loading or running fails. Leaves the stack as it found it.
inline std::vector<std::string> RunLua(lua_State* L, const std::string& code)
{
    const int top = lua_gettop(L);
    std::vector<std::string> results;
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        results.push_back(std::string("error: ") + (message ? message : "(no error text)"));
    } else {
        for (int i = top + 1; i <= lua_gettop(L); ++i) {
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            results.emplace_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
    }
    lua_settop(L, top);
    return results;
}

/// The message of the error that code raises; "" when it raises none.
inline std::string LuaErrorOf(lua_State* L, const std::string& code)
{
    const std::vector<std::string> results = RunLua(L, code);
    return !results.empty() && results[0].starts_with("error: ") ? results[0].substr(7) : "";
}
