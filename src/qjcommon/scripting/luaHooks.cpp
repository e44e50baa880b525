#include "qjcommon/scripting/luaHooks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "baselib/log.h"
#include "baselib/profiler.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/luaValues.h"
#include "qjcommon/scripting/objectBindingInternals.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjcommon/scripting/zorLua.h"

namespace
{

constexpr int kLuaRunnerThread = -1;

lua_State* RunnerState(lua_State* L)
{
    return L ? L : GetLuaState();
}

/// The text of the value at index; "" for nil (the error value left by debugfunc) and others.
wxString LuaErrorText(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = lua_isstring(L, index) ? lua_tolstring(L, index, &length) : nullptr;
    return text ? FromUTF8(std::string_view(text, length)) : wxString();
}

/// The two failure lines of a Lua text; pops the error value.
void LogFailedString(lua_State* L, const char* code)
{
    LogMessage(u"Failed to run string in Lua: %s", LuaErrorText(L, -1));
    LogMessage(u"String content: %s", FromUTF8(code));
    lua_pop(L, 1);
}

/// The argument tags hooks take.
bool IsHookArgumentTag(int tag)
{
    switch (tag) {
    case A_BOOL:
    case A_INT:
    case A_FLOAT:
    case A_POINT:
    case A_RECT:
    case A_STRING:
    case A_PATH:
    case A_OBJECT:
    case A_INTLIST:
    case A_FLOATLIST:
    case A_STRINGLIST:
        return true;
    default:
        return false;
    }
}

/// Pushes debugfunc, the message handler of the engine's protected calls, read without
/// metamethods: a game may guard its globals with an __index that raises.
void PushErrorHandler(lua_State* L)
{
    lua_pushliteral(L, "debugfunc");
    lua_rawget(L, LUA_GLOBALSINDEX);
}

/// The messages of a result slot whose value has another kind: short form, long form.
struct THookResultMessages {
    const char16_t* single;
    const char16_t* numbered;
};

THookResultMessages HookResultMessages(int tag)
{
    switch (tag) {
    case A_BOOL:
        return {u"Function '%s' must return a boolean value", u"Function '%s' must return a boolean value as %d. return value"};
    case A_INT:
    case A_FLOAT:
        return {u"Function '%s' must return a number value", u"Function '%s' must return a number value as %d. return value"};
    case A_POINT:
        return {u"Function '%s' must return a table (with x,y values)",
                u"Function '%s' must return a table (with x,y values) as %d. return value"};
    case A_RECT:
        return {u"Function '%s' must return a table (with x,y,width,height values)",
                u"Function '%s' must return a table (with x,y,width,height values) as %d. return value"};
    case A_STRING:
    case A_PATH:
        return {u"Function '%s' must return a string value", u"Function '%s' must return a string value as %d. return value"};
    case A_OBJECT:
        return {u"Function '%s' must return a gloamcrest object",
                u"Function '%s' must return a gloamcrest object as %d. return value"};
    default:
        return {nullptr, nullptr};
    }
}

/// Fills slot from the value at index. Returns whether the value fitted; failsCall says whether a
/// value that does not fit clears the hook's result.
bool ReadHookResult(lua_State* L, int index, TArgument& slot, bool& failsCall)
{
    failsCall = true;
    switch (slot.GetType()) {
    case A_BOOL:
        if (lua_type(L, index) != LUA_TBOOLEAN)
            return false;
        slot.SetBool(lua_toboolean(L, index) != 0);
        return true;
    case A_INT:
        if (!lua_isnumber(L, index))
            return false;
        slot.SetInt(LuaNumberToInt(lua_tonumber(L, index)));
        return true;
    case A_FLOAT:
        if (!lua_isnumber(L, index))
            return false;
        slot.SetFloat(lua_tonumber(L, index));
        return true;
    case A_STRING:
    case A_PATH: {
        if (!lua_isstring(L, index))
            return false;
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        const wxString value = FromUTF8(std::string_view(text, length));
        if (slot.GetType() == A_STRING)
            slot.SetString(value);
        else
            slot.SetPath(value);
        return true;
    }
    case A_POINT: {
        failsCall = false;
        wxPoint point;
        if (!lua_istable(L, index) || !LuaReadPoint(L, point, index))
            return false;
        slot.SetPoint(point);
        return true;
    }
    case A_RECT: {
        failsCall = false;
        wxRect rect;
        if (!lua_istable(L, index) || !LuaReadRect(L, rect, index))
            return false;
        slot.SetRect(rect);
        return true;
    }
    case A_OBJECT: {
        failsCall = false;
        TGloamcrestObject** object = ToObjectSlot(L, index);
        if (!object)
            return false;
        slot.SetObject(*object);
        return true;
    }
    default:
        QJ_ASSERT(false);
        return false;
    }
}

} // namespace

bool RunLuaChunk(const char* code, const char* chunkName, lua_State* L)
{
    L = RunnerState(L);
    if (!L || !code)
        return false;
    const int top = lua_gettop(L);
    bool ok = true;
    if (chunkName && *chunkName) {
        ProfilerBeginSection(kProfilerLuaCategory, chunkName, kLuaRunnerThread);
        PushErrorHandler(L);
        const int handler = lua_gettop(L);
        if (luaL_loadbuffer(L, code, std::strlen(code), chunkName) != 0) {
            LogFailedString(L, code);
            ok = false;
        } else if (lua_pcall(L, 0, 0, handler) != 0) {
            LogFailedString(L, code);
            ok = false;
        }
        lua_settop(L, top);
        ProfilerEndSection(kProfilerLuaCategory, kLuaRunnerThread);
    } else if (luaL_loadstring(L, code) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        LogFailedString(L, code);
        ok = false;
    }
    lua_settop(L, top);
    LuaProfilerStopTimer();
    return ok;
}

namespace
{

/// Its address is the registry key of the kept chunks (key -> function); living in the state,
/// they go with it.
const char g_keptChunksKey = 0;

/// Pushes the state's table of kept chunks, or nil when it has none.
void PushKeptChunks(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&g_keptChunksKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
}

} // namespace

bool RunKeptLuaChunk(const char* code, const char* chunkName, int key, lua_State* L)
{
    L = RunnerState(L);
    if (!L || !code)
        return false;
    if (!chunkName || !*chunkName)
        return RunLuaChunk(code, chunkName, L);
    const int top = lua_gettop(L);
    ProfilerBeginSection(kProfilerLuaCategory, chunkName, kLuaRunnerThread);
    PushErrorHandler(L);
    const int handler = lua_gettop(L);
    PushKeptChunks(L);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, const_cast<char*>(&g_keptChunksKey));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    const int kept = lua_gettop(L);
    lua_rawgeti(L, kept, key);
    bool ok = true;
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        if (luaL_loadbuffer(L, code, std::strlen(code), chunkName) != 0) {
            LogFailedString(L, code);
            ok = false;
        } else {
            lua_pushvalue(L, -1);
            lua_rawseti(L, kept, key);
        }
    }
    if (ok && lua_pcall(L, 0, 0, handler) != 0) {
        LogFailedString(L, code);
        ok = false;
    }
    lua_settop(L, top);
    ProfilerEndSection(kProfilerLuaCategory, kLuaRunnerThread);
    LuaProfilerStopTimer();
    return ok;
}

void ForgetKeptLuaChunk(int key, lua_State* L)
{
    L = RunnerState(L);
    if (!L)
        return;
    PushKeptChunks(L);
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        lua_rawseti(L, -2, key);
    }
    lua_pop(L, 1);
}

bool EvalLuaString(const char* code, lua_State* L)
{
    L = RunnerState(L);
    if (!L || !code)
        return false;
    PushErrorHandler(L);
    const int handler = lua_gettop(L);
    ProfilerBeginSection(kProfilerLuaCategory, "", kLuaRunnerThread);
    bool ok = true;
    if (luaL_loadstring(L, code) != 0 || lua_pcall(L, 0, LUA_MULTRET, handler) != 0) {
        LogFailedString(L, code);
        ok = false;
    }
    lua_remove(L, handler);
    LuaProfilerStopTimer();
    ProfilerEndSection(kProfilerLuaCategory, kLuaRunnerThread);
    return ok;
}

bool RunLuaReference(int reference, lua_State* L)
{
    L = RunnerState(L);
    if (!L)
        return false;
    const int top = lua_gettop(L);
    PushErrorHandler(L);
    ProfilerBeginSection(kProfilerLuaCategory, "", kLuaRunnerThread);
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
    const bool ok = lua_pcall(L, 0, 0, top + 1) == 0;
    if (!ok)
        LogMessage(u"Failed to run reference in Lua: %s", LuaErrorText(L, -1));
    lua_settop(L, top);
    LuaProfilerStopTimer();
    ProfilerEndSection(kProfilerLuaCategory, kLuaRunnerThread);
    return ok;
}

bool RunLuaFile(const wxString& path, lua_State* L)
{
    return RunLuaFile(path.ToUTF8().c_str(), L);
}

bool RunLuaFile(const char* utf8Path, lua_State* L)
{
    L = RunnerState(L);
    if (!L || !utf8Path)
        return false;
    const int top = lua_gettop(L);
    const bool ok = luaL_loadfile(L, utf8Path) == 0 && lua_pcall(L, 0, 0, 0) == 0;
    if (!ok)
        LogMessage(u"Failed to load and run file '%s' in Lua: %s", FromUTF8(utf8Path), LuaErrorText(L, -1));
    lua_settop(L, top);
    return ok;
}

namespace
{

/// What a protected hook call needs and gives back.
struct THookCall {
    const char* m_szName = nullptr;
    std::span<const TArgument* const> m_arguments;
    std::span<TArgument* const> m_results;
    bool m_bResultsFit = true;
};

/// Fills the result slots from the values from index first on; logs each that does not fit.
void ReadHookResults(lua_State* L, int first, THookCall& call)
{
    const int resultCount = static_cast<int>(call.m_results.size());
    for (int k = 0; k < resultCount; ++k) {
        TArgument* slot = call.m_results[static_cast<size_t>(k)];
        if (!slot) {
            QJ_ASSERT(false);
            call.m_bResultsFit = false;
            continue;
        }
        bool failsCall = true;
        if (ReadHookResult(L, first + k, *slot, failsCall))
            continue;
        const THookResultMessages messages = HookResultMessages(slot->GetType());
        if (resultCount == 1 && messages.single)
            LogMessage(messages.single, FromUTF8(call.m_szName));
        else if (messages.numbered)
            LogMessage(messages.numbered, FromUTF8(call.m_szName), k + 1);
        if (failsCall)
            call.m_bResultsFit = false;
    }
}

/// Reading the slot runs no metamethod, so it cannot raise an error.
bool IsPlainResultSlot(const TArgument* slot)
{
    if (!slot)
        return false;
    switch (slot->GetType()) {
    case A_BOOL:
    case A_INT:
    case A_FLOAT:
    case A_STRING:
    case A_PATH:
        return true;
    default:
        return false;
    }
}

/// The call the next ProtectedHookCall serves: set right before the protected call, taken on
/// entry. Scripts reach the function through the registry (and a running hook through the call
/// stack) and may call it with anything, a registry key's light userdata included.
THookCall* g_pPendingHookCall = nullptr;

/// Looks the hook up, calls it and reads its results, all inside the protected call: a global
/// table's __index, the hook and a result table's __index may raise errors.
int ProtectedHookCall(lua_State* L)
{
    THookCall* pending = g_pPendingHookCall;
    if (!pending || !lua_islightuserdata(L, 1) || lua_touserdata(L, 1) != pending)
        return luaL_typerror(L, 1, "waiting hook call");
    g_pPendingHookCall = nullptr;
    THookCall& call = *pending;
    lua_settop(L, 0);
    lua_getglobal(L, call.m_szName);
    for (const TArgument* argument : call.m_arguments)
        argument->PushLua(L);
    lua_call(L, static_cast<int>(call.m_arguments.size()), static_cast<int>(call.m_results.size()));
    LuaProfilerStopTimer();
    ReadHookResults(L, 1, call);
    return 0;
}

/// Its address is the registry key of ProtectedHookCall's function value, made once per state
/// so that a hook call allocates nothing.
const char g_protectedHookCallKey = 0;

void PushProtectedHookCall(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&g_protectedHookCallKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1))
        return;
    lua_pop(L, 1);
    lua_pushcfunction(L, &ProtectedHookCall);
    lua_pushlightuserdata(L, const_cast<char*>(&g_protectedHookCallKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

} // namespace

bool CallLuaHook(const char* name, std::span<const TArgument* const> arguments,
                 std::span<TArgument* const> results, lua_State* L)
{
    L = RunnerState(L);
    if (!L || !name)
        return false;
    for (const TArgument* argument : arguments) {
        if (!argument || !IsHookArgumentTag(argument->GetType())) {
            QJ_ASSERT(false);
            return false;
        }
    }
    // A copy: the caller's text may live in a setting the hook itself changes.
    const std::string hookName(name);
    const int top = lua_gettop(L);
    ProfilerBeginSection(kProfilerLuaCategory, hookName.c_str(), kLuaRunnerThread);
    PushErrorHandler(L);
    const int handler = lua_gettop(L);
    THookCall call{hookName.c_str(), arguments, results};
    // A hook defined as a global function whose results are all plain values is called
    // directly: neither its raw lookup nor the reading of its results can raise an error. Any
    // other goes through the protected wrapper.
    lua_pushstring(L, call.m_szName);
    lua_rawget(L, LUA_GLOBALSINDEX);
    const bool direct = lua_isfunction(L, -1) && std::all_of(results.begin(), results.end(), &IsPlainResultSlot);
    if (direct) {
        for (const TArgument* argument : arguments)
            argument->PushLua(L);
    } else {
        lua_pop(L, 1);
        PushProtectedHookCall(L);
        lua_pushlightuserdata(L, &call);
    }
    const int resultCount = direct ? static_cast<int>(results.size()) : 0;
    g_pPendingHookCall = direct ? nullptr : &call;
    const int status = lua_pcall(L, direct ? static_cast<int>(arguments.size()) : 1, resultCount, handler);
    g_pPendingHookCall = nullptr;
    if (status != 0) {
        LogMessage(u"Failed to execute hook function '%s': %s", FromUTF8(hookName), LuaErrorText(L, -1));
        lua_settop(L, top);
        LuaProfilerStopTimer();
        ProfilerEndSection(kProfilerLuaCategory, kLuaRunnerThread);
        return false;
    }
    if (direct) {
        LuaProfilerStopTimer();
        ReadHookResults(L, handler + 1, call);
    }
    lua_settop(L, top);
    Assert(call.m_bResultsFit, "ret", __FILE__, __LINE__);
    SetCurrentHookName("");
    ProfilerEndSection(kProfilerLuaCategory, kLuaRunnerThread);
    return call.m_bResultsFit;
}

int LuaCallGlobalByName(lua_State* L)
{
    lua_pushvalue(L, 1);
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_replace(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

namespace
{

/// Arguments: the name, the value. A script reaching it on the call stack may pass fewer.
int SetGlobalProtected(lua_State* L)
{
    lua_settop(L, 2);
    lua_settable(L, LUA_GLOBALSINDEX);
    return 0;
}

} // namespace

bool SetLuaGlobal(lua_State* L, const char* name)
{
    if (!L || !name)
        return false;
    const int top = lua_gettop(L) - 1;
    lua_pushcfunction(L, &SetGlobalProtected);
    lua_insert(L, -2);
    lua_pushstring(L, name);
    lua_insert(L, -2);
    if (lua_pcall(L, 2, 0, 0) != 0) {
        LogMessage(u"Failed to set the Lua global '%s': %s", FromUTF8(name), LuaErrorText(L, -1));
        lua_settop(L, top);
        return false;
    }
    lua_settop(L, top);
    return true;
}
