#pragma once
// The Lua forms of engine values without a plain Lua counterpart: points
// {x, y}, rectangles {x, y, width, height}, text entries {text, sound,
// language}, sprites {path, position, transparency, transpcolor, pause} and
// arrays of these from index 1 up to the first nil. Writers push one new table;
// readers fill an engine value from a table on the stack. Each works on the
// stack of the state it is given (a coroutine's own when called from one).
//
// Reader positions: every lookup pushes its key first and then indexes the
// table at index, so a relative index counts that key: the table on top of the
// stack is passed as -2. Readers leave the stack as they found it, writers one
// table higher, on success and on failure. Readers log nothing; a failed read
// keeps what it wrote before the failing field.

#include <cstdint>
#include <vector>

#include <lua.hpp>

#include "baselib/geometry.h"
#include "baselib/sprite.h"
#include "baselib/xmlCommon.h"

/// A Lua number as the engine's 32-bit integer: truncated toward zero, then modulo 2^32;
/// NaN and the infinities give 0.
int32_t LuaNumberToInt(double value);

void LuaPushPoint(lua_State* L, const wxPoint& point);
void LuaPushRect(lua_State* L, const wxRect& rect);
void LuaPushTextEntry(lua_State* L, const TTextEntry& entry);
/// The path with "/" separators.
void LuaPushSprite(lua_State* L, const TSprite& sprite);
void LuaPushIntArray(lua_State* L, const std::vector<int32_t>& values);
void LuaPushFloatArray(lua_State* L, const std::vector<float>& values);
void LuaPushPointArray(lua_State* L, const std::vector<wxPoint>& values);
void LuaPushRectArray(lua_State* L, const std::vector<wxRect>& values);
/// The stored bytes as they are (paths are not normalised).
void LuaPushStringArray(lua_State* L, const std::vector<TUTF8String>& values);
void LuaPushSpriteArray(lua_State* L, const std::vector<TSprite>& values);
void LuaPushTextArray(lua_State* L, const std::vector<TTextEntry>& values);

/// x and y (numbers or numeric strings, else 0; truncated and held to the int range, NaN 0);
/// false at the first absent one.
bool LuaReadPoint(lua_State* L, wxPoint& out, int index);
/// x, y, width, height in this order, each like a point's; false at the first absent one.
bool LuaReadRect(lua_State* L, wxRect& out, int index);
/// sound, then text (both required); language when it is a number, else -1.
bool LuaReadTextEntry(lua_State* L, TTextEntry& out, int index);
/// path required (false and the sprite untouched without it); position, transparency mode,
/// colour key (kept unless the mode is colour key) and pause (16 bits), -1 or (0, 0) when absent.
/// Name, scale and mirror flag stay.
bool LuaReadSprite(lua_State* L, TSprite& out, int index);
// The array readers append; a failing element ends the read with false, the elements
// before it stay. Point, rectangle and text arrays index every element like a table (a
// number element raises Lua's indexing error in the caller).
bool LuaReadIntArray(lua_State* L, std::vector<int32_t>& out, int index);
/// Raw element access.
bool LuaReadFloatArray(lua_State* L, std::vector<float>& out, int index);
bool LuaReadPointArray(lua_State* L, std::vector<wxPoint>& out, int index);
bool LuaReadRectArray(lua_State* L, std::vector<wxRect>& out, int index);
bool LuaReadStringArray(lua_State* L, std::vector<TUTF8String>& out, int index);
bool LuaReadSpriteArray(lua_State* L, std::vector<TSprite>& out, int index);
bool LuaReadTextArray(lua_State* L, std::vector<TTextEntry>& out, int index);
