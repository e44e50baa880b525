#pragma once
// The Lua module b2: Box2D's classes and functions for game scripts, through the tolua++ runtime
// on the script host's LuaJIT state. The wrappers themselves are generated from box2d.bindings.

#include <lua.hpp>

/// Registers the module on L: the tolua runtime and its table tolua, every type name, the global
/// table b2 with its class tables, functions, fields and constants. Leaves the stack as it was
/// and returns 1.
int tolua_Box2D_open(lua_State* L);

/// The module opener form of tolua_Box2D_open, with its result.
extern "C" int luaopen_Box2D(lua_State* L);
