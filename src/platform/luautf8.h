#pragma once
// Our stand-in for the lua-utf8 library, which Debian does not package: the
// Lua 5.3 utf8 functions plus sub, reverse, upper and lower by characters, for
// Lua 5.1 (LuaJIT). Invalid UTF-8 gives nil and the byte position of the fault.

#include <lua.hpp>

/// One character's lower-case form (UTF-16 unit); upper-case is its inverse.
using TLowerCaseFn = char16_t (*)(char16_t);

/// Opens the library into L as the global table utf8 (also package.loaded.utf8), leaves it on top
/// and returns 1. upper and lower map through toLower, which must stay valid for the process.
int OpenUtf8Library(lua_State* L, TLowerCaseFn toLower);
