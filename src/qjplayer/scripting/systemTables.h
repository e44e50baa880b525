#pragma once
// The scripts' tables system, steam and galaxy: system answers figures of the running player
// (memory, frame times, the sprite cache, the menu's savegames), takes the four pause switches
// and offers display modes, controllers, pausing and resuming and a description of the machine;
// steam and galaxy reach the store clients. Main thread.

#include <cstdint>
#include <string>

#include <lua.hpp>

/// `moviePauseAllowed`: while set, the space key pauses and resumes a playing movie.
bool& MoviePauseAllowed();

/// Creates the metatables and the globals system, steam and galaxy (a Lua C function; no
/// arguments, no results).
int OpenSystemTables(lua_State* L);

/// A store-client handle from its decimal text: every byte a digit, modulo 2^64; 0 for any
/// other text and for the empty text.
uint64_t ParseClientHandle(const char* text, size_t length);
/// The decimal text of a handle.
std::string FormatClientHandle(uint64_t handle);
