#include "qjcommon/scripting/luaHooks.h"

#include "baselib/log.h"
#include "baselib/profiler.h"
#include "qjcommon/scripting/luaValues.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjcommon/scripting/zorLua.h"

namespace
{

/// The profiler's category and thread key of hook calls into Lua.
constexpr int kHookCallCategory = 2;
constexpr int kHookCallThread = -1;

void PushArgument(lua_State* L, const TArgument& argument)
{
    switch (argument.GetType()) {
    case eArgBool:
        lua_pushboolean(L, argument.GetBool() ? 1 : 0);
        break;
    case eArgInt:
    case eArgFloat:
        lua_pushnumber(L, argument.GetFloat());
        break;
    case eArgPoint:
        LuaPushPoint(L, argument.GetPoint());
        break;
    case eArgString:
        lua_pushstring(L, argument.GetString().ToUTF8().c_str());
        break;
    case eArgNone:
        lua_pushnil(L);
        break;
    }
}

/// The value at index into result's type; false when it has another kind.
bool ReadResult(lua_State* L, int index, TArgument& result)
{
    switch (result.GetType()) {
    case eArgBool:
        if (!lua_isboolean(L, index))
            return false;
        result.SetBool(lua_toboolean(L, index) != 0);
        return true;
    case eArgInt:
        if (!lua_isnumber(L, index))
            return false;
        result.SetInt(LuaNumberToInt(lua_tonumber(L, index)));
        return true;
    case eArgFloat:
        if (!lua_isnumber(L, index))
            return false;
        result.SetFloat(lua_tonumber(L, index));
        return true;
    case eArgPoint: {
        wxPoint point;
        if (!LuaReadPoint(L, point, index))
            return false;
        result.SetPoint(point.x, point.y);
        return true;
    }
    case eArgString:
        if (!lua_isstring(L, index))
            return false;
        result.SetString(FromUTF8(lua_tostring(L, index)));
        return true;
    case eArgNone:
        return true;
    }
    return false;
}

} // namespace

void TArgument::SetInt(int32_t value)
{
    m_eType = eArgInt;
    m_dNumber = value;
}

void TArgument::SetFloat(double value)
{
    m_eType = eArgFloat;
    m_dNumber = value;
}

void TArgument::SetBool(bool value)
{
    m_eType = eArgBool;
    m_bValue = value;
}

void TArgument::SetPoint(int32_t x, int32_t y)
{
    m_eType = eArgPoint;
    m_point = wxPoint(x, y);
}

void TArgument::SetString(const wxString& value)
{
    m_eType = eArgString;
    m_string = value;
}

bool CallLuaHook(const std::string& name, const std::vector<TArgument>& arguments,
                 std::vector<TArgument>* results)
{
    lua_State* L = GetLuaState();
    if (!L || name.empty())
        return false;
    const int top = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, name.c_str());
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, top);
        return false;
    }
    for (const TArgument& argument : arguments)
        PushArgument(L, argument);
    const int expected = results ? static_cast<int>(results->size()) : 0;
    ProfilerBeginSection(kHookCallCategory, name.c_str(), kHookCallThread);
    const int status = lua_pcall(L, static_cast<int>(arguments.size()), expected, 0);
    LuaProfilerStopTimer();
    ProfilerEndSection(kHookCallCategory, kHookCallThread);
    if (status != 0) {
        const char* message = lua_tostring(L, -1);
        LogAt(eLogError, u"Failed to execute hook function '%s': %s", FromUTF8(name),
              FromUTF8(message ? message : ""));
        lua_settop(L, top);
        return false;
    }
    bool converted = true;
    for (int i = 0; i < expected; ++i)
        converted = ReadResult(L, top + 1 + i, (*results)[i]) && converted;
    lua_settop(L, top);
    return converted;
}
