#pragma once
// The scripts' graphics table: the global graphics, an empty table whose metatable
// Gloamcrest.TGraphics holds its functions, opened with the system, steam and galaxy tables.
// Main thread.

#include <lua.hpp>

/// Opens the graphics table and then the system tables (a Lua C function; no results).
int OpenGraphicsLibrary(lua_State* L);
