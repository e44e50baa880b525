#include "qjcommon/scripting/luaPreloads.h"

#include <string_view>

#include "platform/mobdebug.h"
#include "qjcommon/scripting/luaSocketTexts.h"

extern "C" {
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
}

namespace
{

struct TTextModule {
    const char* name;      ///< the require name
    const char* chunkName; ///< what error messages and tracebacks show
    const std::string_view* text;
    bool setsGlobal; ///< LuaSocket's older modules left their table as a global
};

const TTextModule kTextModules[] = {
    {"socket", "socket.lua", &kSocketText, true},
    {"socket.ftp", "socket/ftp.lua", &kSocketFtpText, false},
    {"socket.http", "socket/http.lua", &kSocketHttpText, false},
    {"socket.smtp", "socket/smtp.lua", &kSocketSmtpText, false},
    {"socket.tp", "socket/tp.lua", &kSocketTpText, false},
    {"socket.url", "socket/url.lua", &kSocketUrlText, false},
    {"ltn12", "socket/ltn12.lua", &kLtn12Text, true},
    {"mime", "socket/mime.lua", &kMimeText, true},
    {"mobdebug", "mobdebug.lua", &kMobDebugText, false},
    {"socket.headers", "socket/headers.lua", &kSocketHeadersText, false},
};

/// The loader of a Lua-text module (upvalue 1: its index in kTextModules). require passes the
/// module name; the chunk runs unprotected, so its errors reach the requiring script.
int LoadTextModule(lua_State* L)
{
    const TTextModule& module = kTextModules[lua_tointeger(L, lua_upvalueindex(1))];
    const int count = lua_gettop(L);
    // A text that fails to load leaves its message in the chunk's place, and the call below
    // raises Lua's error for calling a string.
    luaL_loadbuffer(L, module.text->data(), module.text->size(), module.chunkName);
    lua_insert(L, 1);
    lua_call(L, count, 1);
    if (module.setsGlobal) {
        lua_pushvalue(L, -1);
        lua_setglobal(L, module.name);
    }
    return 1;
}

} // namespace

void OpenModuleLoaders(lua_State* L)
{
    lua_pushcfunction(L, &luaopen_socket_core);
    lua_setfield(L, -2, "socket.core");
    lua_pushcfunction(L, &luaopen_mime_core);
    lua_setfield(L, -2, "mime.core");
    for (size_t i = 0; i < std::size(kTextModules); ++i) {
        lua_pushinteger(L, static_cast<lua_Integer>(i));
        lua_pushcclosure(L, &LoadTextModule, 1);
        lua_setfield(L, -2, kTextModules[i].name);
    }
}
