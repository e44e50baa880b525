#include "qjplayer/scripting/graphicsLua.h"

#include <SDL.h>

#include <string>

#include "qjplayer/scripting/drawFunctions.h"
#include "qjplayer/scripting/systemTables.h"

namespace
{

constexpr const char* kGraphicsMetatable = "Gloamcrest.TGraphics";

int GraphicsAddDrawFunc(lua_State* L)
{
    size_t length = 0;
    const char* code = luaL_checklstring(L, 1, &length);
    const int layer = static_cast<int>(luaL_optinteger(L, 2, 0));
    AddScriptDrawFunction(layer, std::string(code, length));
    return 0;
}

int GraphicsRemoveDrawFunc(lua_State* L)
{
    size_t length = 0;
    const char* code = luaL_checklstring(L, 1, &length);
    RemoveScriptDrawFunction(std::string(code, length));
    return 0;
}

int GraphicsClipboard(lua_State* L)
{
    char* text = SDL_GetClipboardText();
    lua_pushstring(L, text ? text : "");
    SDL_free(text);
    return 1;
}

int GraphicsNothing(lua_State*)
{
    return 0;
}

const luaL_Reg kGraphicsFunctions[] = {
    {"addDrawFunc", &GraphicsAddDrawFunc},
    {"removeDrawFunc", &GraphicsRemoveDrawFunc},
    {"clipboard", &GraphicsClipboard},
    {"__gc", &GraphicsNothing},
    {nullptr, nullptr},
};

} // namespace

int OpenGraphicsLibrary(lua_State* L)
{
    lua_settop(L, 0);
    luaL_newmetatable(L, kGraphicsMetatable);
    lua_pushstring(L, "__index");
    lua_pushvalue(L, -2);
    lua_rawset(L, -3);
    luaL_register(L, nullptr, kGraphicsFunctions);
    lua_pop(L, 1);
    lua_newtable(L);
    luaL_getmetatable(L, kGraphicsMetatable);
    lua_setmetatable(L, -2);
    lua_setglobal(L, "graphics");
    return OpenSystemTables(L);
}
