/*
 * Reports script errors to the log and passes debugger and profiler events to one installed hooks
 * object. While hooks are set, they supply the error reporter; otherwise LuaLogError logs the
 * message and then a traceback.
 */
#include "qjcommon/scripting/scriptDebug.h"

#include <string_view>

#include "baselib/log.h"
#include "baselib/wxstring.h"
#include "qjcommon/scripting/zorLua.h"

namespace
{

// Not deleted here: whoever installs the hooks must keep them alive until another pointer or null
// is set.
TScriptDebugHooks* g_pDebugHooks = nullptr;

/// The string form of the value at index, or a type note for values without one.
wxString LuaValueText(lua_State* L, int index)
{
    // Null for nil, booleans and plain tables; a number is turned into a string in its stack slot.
    size_t length = 0;
    if (const char* text = lua_tolstring(L, index, &length))
        return FromUTF8(std::string_view(text, length));
    return FromUTF8(std::string("(error object is a ") + luaL_typename(L, index) + " value)");
}

/// debug.traceback(message) in protected mode; its result, or nothing when it fails.
wxString Traceback(lua_State* L, int messageIndex)
{
    const int top = lua_gettop(L);
    wxString result;
    lua_getglobal(L, "debug");
    if (lua_istable(L, -1)) {
        // Pushes shift relative positions, so messageIndex must be absolute. If traceback is not
        // callable, lua_pcall fails and the result stays empty.
        lua_getfield(L, -1, "traceback");
        lua_pushvalue(L, messageIndex);
        if (lua_pcall(L, 1, 1, 0) == 0)
            result = LuaValueText(L, -1);
    }
    lua_settop(L, top);
    return result;
}

} // namespace

void SetScriptDebugHooks(TScriptDebugHooks* hooks)
{
    g_pDebugHooks = hooks;
}

TScriptDebugHooks* GetScriptDebugHooks()
{
    return g_pDebugHooks;
}

lua_CFunction GetLuaErrorReporter()
{
    // Chosen at each call, so a reporter fetched earlier does not follow a later change of hooks.
    return g_pDebugHooks ? g_pDebugHooks->GetErrorReporter() : &LuaGuarded<LuaLogError>;
}

int LuaLogError(lua_State* L)
{
    if (GetLogLevel() < eLogInfo)
        return 0;
    // Gives index 1 a value, so a call without arguments logs "(error object is a nil value)".
    if (lua_gettop(L) < 1)
        lua_pushnil(L);
    LogMessage(u"%s", LuaValueText(L, 1));
    LogMessage(u"%s", Traceback(L, 1));
    return 0;
}

void SetCurrentHookName(const char* name)
{
    if (g_pDebugHooks)
        g_pDebugHooks->SetCurrentHookName(name);
}

void LuaProfilerStopTimer()
{
    if (g_pDebugHooks)
        g_pDebugHooks->LuaProfilerStopTimer();
}
