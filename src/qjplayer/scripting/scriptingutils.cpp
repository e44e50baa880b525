#include "qjplayer/scripting/scriptingutils.h"

#include "baselib/log.h"
#include "bindings/Box2D.h"
#include "baselib/wxstring.h"
#include "platform/luautf8.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/luaCurl.h"
#include "qjcommon/scripting/luaHooks.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/scripting/playerCommands.h"
#include "qjplayer/scripting/luaObjectBinding.h"
#include "qjplayer/scripting/graphicsLua.h"

extern "C" {
int luaopen_rex_pcre2(lua_State* L);
int luaopen_lfs(lua_State* L);
}

namespace
{

using TLuaOpener = void (*)(lua_State*);

/// A library opener of the Lua module form, called in protected mode on the state; what it
/// returns is dropped, a failure is logged.
template <lua_CFunction open> void OpenModule(lua_State* L)
{
    const int top = lua_gettop(L);
    lua_pushcfunction(L, open);
    if (lua_pcall(L, 0, 0, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        LogAt(eLogError, u"Opening a Lua library failed: %s", FromUTF8(message ? message : ""));
    }
    lua_settop(L, top);
}

/// utf8 with the engine's own case table.
int OpenUtf8(lua_State* L)
{
    return OpenUtf8Library(L, &WideToLower);
}

/// lrexlib's PCRE2 binding, which sets no global of its own, as the global scripts know.
int OpenRexPcre(lua_State* L)
{
    luaopen_rex_pcre2(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "rex_pcre");
    return 1;
}

/// LuaFileSystem's directory metatable (its own name).
constexpr const char* kDirectoryMetatable = "directory metatable";

/// The directory's close, for a directory only. The library's own takes its first argument for a
/// directory unchecked, and scripts reach it through the metatable (debug.getmetatable of a
/// directory) with anything. The library's function is called directly, its address kept in
/// upvalue 1: a script reads a C closure's upvalues but cannot call an address.
int GuardedDirectoryClose(lua_State* L)
{
    luaL_checkudata(L, 1, kDirectoryMetatable);
    return reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)))(L);
}

/// Puts the guard in place of the field name of the table on top, when that is a C function
/// without upvalues (the library's own, not a guard already).
void GuardDirectoryField(lua_State* L, const char* name)
{
    lua_getfield(L, -1, name);
    bool plain = lua_iscfunction(L, -1);
    if (plain && lua_getupvalue(L, -1, 1)) {
        lua_pop(L, 1);
        plain = false;
    }
    if (plain) {
        lua_pushlightuserdata(L, reinterpret_cast<void*>(lua_tocfunction(L, -1)));
        lua_pushcclosure(L, &GuardedDirectoryClose, 1);
        lua_setfield(L, -3, name);
    }
    lua_pop(L, 1);
}

/// LuaFileSystem, with its directory's close guarded (the collection event is the same function).
int OpenFileSystem(lua_State* L)
{
    luaopen_lfs(L);
    luaL_getmetatable(L, kDirectoryMetatable);
    if (lua_istable(L, -1)) {
        GuardDirectoryField(L, "__gc");
        lua_getfield(L, -1, "__index");
        if (lua_istable(L, -1))
            GuardDirectoryField(L, "close");
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return 1;
}

/// The graphics step: the physics module b2, then the graphics library's own opener.
void OpenGraphicsStep(lua_State* L)
{
    OpenModule<luaopen_Box2D>(L);
    OpenModule<OpenGraphicsLibrary>(L);
}

struct TPlayerLibrary {
    const char* name;
    TLuaOpener open;
};

/// The player's Lua libraries, one line each, opened in this order on the state; none runs a game
/// script. Each entry is filled by its unit when that unit is present; an empty entry opens
/// nothing.
constexpr TPlayerLibrary kPlayerLibraries[] = {
    // b2 first, then graphics with system, steam and galaxy (sha1 and setDelay to come).
    {"graphics", &OpenGraphicsStep},
    {"utf8", &OpenModule<OpenUtf8>},
    {"curl", &OpenModule<OpenCurlBinding>},
    {"rex_pcre", &OpenModule<OpenRexPcre>},
    {"lfs", &OpenModule<OpenFileSystem>}, // sets the global lfs itself
    // The player commands, startAction first, createEvent last; of them, those present so far.
    {"commands", &OpenPlayerCommands},
};

/// The scripts' "to": the game control runs the tween (replacing one of the same object and field).
void QueueObjectTween(const TZorObjRef& target, int field, const Tween& x, const Tween& y)
{
    if (TGameControl* control = GetGameControl())
        control->AddObjectTween(ObjectTween(x, target, field, y));
}

} // namespace

void RunDelayedLuaFunction(int reference)
{
    RunLuaReference(reference);
    if (lua_State* L = GetLuaState())
        luaL_unref(L, LUA_REGISTRYINDEX, reference);
}

void InitPlayerScripting(TGloamcrestGame* game, const wxString& userConfigDir, wxString dataDir)
{
    StartScripting(game, userConfigDir, dataDir);
    SetLuaObjectBinding(&GetPlayerObjectBinding());
    SetObjectTweenSink(&QueueObjectTween);
    SetLuaFunctionCaller(&RunDelayedLuaFunction);
    lua_State* L = GetLuaState();
    if (!L)
        return;
    for (const TPlayerLibrary& library : kPlayerLibraries)
        if (library.open)
            library.open(L);
    // Again, with the libraries and commands: the set now holds every start-up global.
    SnapshotLuaGlobals();
}
