#include "qjcommon/scripting/luaValues.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "baselib/wxstring.h"

namespace
{

/// A float array reserves at most this many elements ahead: the length operator can report
/// a border far beyond the elements a script really gave.
constexpr size_t kMaxFloatReserve = 1u << 16;

/// Pushes key, then indexes the value at index with it (metamethods apply); the result is on top.
void GetField(lua_State* L, int index, const char* key)
{
    lua_pushstring(L, key);
    lua_gettable(L, index);
}

/// Pushes key, then t[key] of the value at index; true when it is not nil (it stays on top either way).
bool GetPresentField(lua_State* L, int index, const char* key)
{
    GetField(L, index, key);
    return !lua_isnil(L, -1);
}

/// Lua's numeric value of the value at index (numeric strings too, else 0) as an engine integer.
int32_t ToInt(lua_State* L, int index)
{
    return LuaNumberToInt(lua_tonumber(L, index));
}

/// The value at index when it is of type number, else -1.
int32_t NumberOr(lua_State* L, int index, int32_t fallback)
{
    return lua_type(L, index) == LUA_TNUMBER ? ToInt(L, index) : fallback;
}

/// value as a float; beyond the float range the infinity of its sign (the cast alone is undefined there).
float NarrowToFloat(double value)
{
    if (value > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    if (value < -std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

/// The number at index as a float.
float ToFloat(lua_State* L, int index)
{
    return NarrowToFloat(lua_tonumber(L, index));
}

/// A string's bytes, a number's text form, anything else an empty text.
TUTF8String ToText(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return TUTF8String();
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return TUTF8String(text, text + length);
}

/// Reads field key of the value at index as a coordinate or extent into target: truncated and
/// held to the int range (NaN 0), so that a far target stays far instead of wrapping round;
/// false (nothing written) when absent.
bool ReadCoordinateField(lua_State* L, int index, const char* key, int& target)
{
    const bool present = GetPresentField(L, index, key);
    if (present)
        target = TruncateToInt(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return present;
}

void SetNumberField(lua_State* L, const char* key, double value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, -2, key);
}

void SetStringField(lua_State* L, const char* key, const TUTF8String& value)
{
    lua_pushstring(L, value.c_str());
    lua_setfield(L, -2, key);
}

/// An array table of values, each pushed by push.
template <class T, class Push> void PushArray(lua_State* L, const std::vector<T>& values, Push push)
{
    lua_createtable(L, static_cast<int>(values.size()), 0);
    int position = 1;
    for (const T& value : values) {
        push(L, value);
        lua_rawseti(L, -2, position++);
    }
}

/// The common array walk: t[1], t[2], ... up to the first nil; read gets each element on top of
/// the stack and fills a new T. A failing element ends the walk with false.
template <class T, class Read>
bool ReadArray(lua_State* L, std::vector<T>& out, int index, bool raw, Read read)
{
    for (lua_Integer position = 1;; ++position) {
        lua_pushinteger(L, position);
        if (raw)
            lua_rawget(L, index);
        else
            lua_gettable(L, index);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return true;
        }
        T value{};
        const bool ok = read(L, value);
        lua_pop(L, 1);
        if (!ok)
            return false;
        out.push_back(std::move(value));
    }
}

/// An array element on top of the stack that must be of luaType, converted by convert.
template <int luaType, class T, T (*convert)(lua_State*, int)> bool ReadTyped(lua_State* L, T& value)
{
    if (lua_type(L, -1) != luaType)
        return false;
    value = convert(L, -1);
    return true;
}

/// The record readers take the element on top as -2: they push their key before indexing.
constexpr int kElement = -2;

} // namespace

int32_t LuaNumberToInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Exact in a double: the truncated value's remainder lies strictly within +-2^32.
    const double wrapped = std::fmod(std::trunc(value), 4294967296.0);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(wrapped)));
}

void LuaPushPoint(lua_State* L, const wxPoint& point)
{
    lua_createtable(L, 0, 2);
    SetNumberField(L, "x", point.x);
    SetNumberField(L, "y", point.y);
}

void LuaPushRect(lua_State* L, const wxRect& rect)
{
    lua_createtable(L, 0, 4);
    SetNumberField(L, "x", rect.x);
    SetNumberField(L, "y", rect.y);
    SetNumberField(L, "width", rect.width);
    SetNumberField(L, "height", rect.height);
}

void LuaPushTextEntry(lua_State* L, const TTextEntry& entry)
{
    lua_createtable(L, 0, 3);
    SetStringField(L, "text", entry.entryText);
    SetStringField(L, "sound", entry.soundFile);
    SetNumberField(L, "language", entry.language);
}

void LuaPushSprite(lua_State* L, const TSprite& sprite)
{
    wxString path = sprite.GetPath();
    std::replace(path.begin(), path.end(), u'\\', u'/');
    lua_createtable(L, 0, 5);
    const std::string utf8 = path.ToUTF8();
    lua_pushlstring(L, utf8.data(), utf8.size());
    lua_setfield(L, -2, "path");
    LuaPushPoint(L, sprite.GetPosition());
    lua_setfield(L, -2, "position");
    SetNumberField(L, "transparency", sprite.GetTransparency());
    SetNumberField(L, "transpcolor", sprite.GetTranspColor());
    SetNumberField(L, "pause", sprite.GetPause());
}

void LuaPushIntArray(lua_State* L, const std::vector<int32_t>& values)
{
    PushArray(L, values, [](lua_State* S, int32_t value) { lua_pushnumber(S, value); });
}

void LuaPushFloatArray(lua_State* L, const std::vector<float>& values)
{
    PushArray(L, values, [](lua_State* S, float value) { lua_pushnumber(S, static_cast<double>(value)); });
}

void LuaPushPointArray(lua_State* L, const std::vector<wxPoint>& values)
{
    PushArray(L, values, LuaPushPoint);
}

void LuaPushRectArray(lua_State* L, const std::vector<wxRect>& values)
{
    PushArray(L, values, LuaPushRect);
}

void LuaPushStringArray(lua_State* L, const std::vector<TUTF8String>& values)
{
    PushArray(L, values, [](lua_State* S, const TUTF8String& value) { lua_pushstring(S, value.c_str()); });
}

void LuaPushSpriteArray(lua_State* L, const std::vector<TSprite>& values)
{
    PushArray(L, values, LuaPushSprite);
}

void LuaPushTextArray(lua_State* L, const std::vector<TTextEntry>& values)
{
    PushArray(L, values, LuaPushTextEntry);
}

bool LuaReadPoint(lua_State* L, wxPoint& out, int index)
{
    return ReadCoordinateField(L, index, "x", out.x) && ReadCoordinateField(L, index, "y", out.y);
}

bool LuaReadRect(lua_State* L, wxRect& out, int index)
{
    return ReadCoordinateField(L, index, "x", out.x) && ReadCoordinateField(L, index, "y", out.y) &&
           ReadCoordinateField(L, index, "width", out.width) &&
           ReadCoordinateField(L, index, "height", out.height);
}

bool LuaReadTextEntry(lua_State* L, TTextEntry& out, int index)
{
    bool present = GetPresentField(L, index, "sound");
    if (present)
        out.soundFile = ToText(L, -1);
    lua_pop(L, 1);
    if (!present)
        return false;
    present = GetPresentField(L, index, "text");
    if (present)
        out.entryText = ToText(L, -1);
    lua_pop(L, 1);
    if (!present)
        return false;
    GetField(L, index, "language");
    out.language = NumberOr(L, -1, -1);
    lua_pop(L, 1);
    return true;
}

bool LuaReadSprite(lua_State* L, TSprite& out, int index)
{
    const bool present = GetPresentField(L, index, "path");
    if (present)
        out.SetPath(ToText(L, -1));
    lua_pop(L, 1);
    if (!present)
        return false;

    wxPoint position(0, 0);
    GetField(L, index, "position");
    if (lua_istable(L, -1))
        LuaReadPoint(L, position, kElement); // a partial point is kept as read
    lua_pop(L, 1);
    out.SetPosition(position, -1.0f);

    GetField(L, index, "transparency");
    const int32_t mode = NumberOr(L, -1, -1);
    lua_pop(L, 1);
    GetField(L, index, "transpcolor");
    const int32_t colorKey = NumberOr(L, -1, -1);
    lua_pop(L, 1);
    out.SetTransparency(mode, colorKey);

    GetField(L, index, "pause");
    out.SetPause(static_cast<int16_t>(NumberOr(L, -1, -1)));
    lua_pop(L, 1);
    return true;
}

bool LuaReadIntArray(lua_State* L, std::vector<int32_t>& out, int index)
{
    return ReadArray(L, out, index, false, ReadTyped<LUA_TNUMBER, int32_t, ToInt>);
}

bool LuaReadFloatArray(lua_State* L, std::vector<float>& out, int index)
{
    // The length is taken before any key is pushed, so a relative index is one nearer the top.
    const int tableIndex = index < 0 && index > LUA_REGISTRYINDEX ? index + 1 : index;
    if (tableIndex != 0 && lua_istable(L, tableIndex))
        out.reserve(out.size() + std::min(lua_objlen(L, tableIndex), kMaxFloatReserve));
    return ReadArray(L, out, index, true, ReadTyped<LUA_TNUMBER, float, ToFloat>);
}

bool LuaReadPointArray(lua_State* L, std::vector<wxPoint>& out, int index)
{
    return ReadArray(L, out, index, false,
                     [](lua_State* S, wxPoint& value) { return LuaReadPoint(S, value, kElement); });
}

bool LuaReadRectArray(lua_State* L, std::vector<wxRect>& out, int index)
{
    return ReadArray(L, out, index, false,
                     [](lua_State* S, wxRect& value) { return LuaReadRect(S, value, kElement); });
}

bool LuaReadStringArray(lua_State* L, std::vector<TUTF8String>& out, int index)
{
    return ReadArray(L, out, index, false, ReadTyped<LUA_TSTRING, TUTF8String, ToText>);
}

bool LuaReadSpriteArray(lua_State* L, std::vector<TSprite>& out, int index)
{
    return ReadArray(L, out, index, false, [](lua_State* S, TSprite& value) {
        return lua_istable(S, -1) && LuaReadSprite(S, value, kElement);
    });
}

bool LuaReadTextArray(lua_State* L, std::vector<TTextEntry>& out, int index)
{
    return ReadArray(L, out, index, false,
                     [](lua_State* S, TTextEntry& value) { return LuaReadTextEntry(S, value, kElement); });
}
