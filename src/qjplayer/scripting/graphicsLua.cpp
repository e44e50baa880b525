#include "qjplayer/scripting/graphicsLua.h"

#include <SDL.h>

#include <string>

#include "qjplayer/scripting/drawFunctions.h"
#include "qjplayer/scripting/graphicsLuaFunctions.h"
#include "qjplayer/scripting/systemTables.h"

namespace
{

constexpr const char* kGraphicsMetatable = "Gloamcrest.TGraphics";

int GraphicsNothing(lua_State*)
{
    return 0;
}

// The scripts' registration order; it stays as it is.
const luaL_Reg kGraphicsFunctions[] = {
    {"drawFont", &GraphicsDrawFont},
    {"drawSprite", &GraphicsDrawSprite},
    {"drawSpriteWithNineRect", &GraphicsDrawSpriteWithNineRect},
    {"drawBox", &GraphicsDrawBox},
    {"drawLine", &GraphicsDrawLine},
    {"addDrawFunc", &GraphicsAddDrawFunc},
    {"removeDrawFunc", &GraphicsRemoveDrawFunc},
    {"clipboard", &GraphicsClipboard},
    {"loadFromFile", &GraphicsLoadFromFile},
    {"loadMemoryJPG", &GraphicsLoadMemoryJPG},
    {"loadMemoryPNG", &GraphicsLoadMemoryPNG},
    {"loadMemoryWEBP", &GraphicsLoadMemoryWEBP},
    {"isUpsideDown", &GraphicsIsUpsideDown},
    {"unlockAspectRatio", &GraphicsUnlockAspectRatio},
    {"lockAspectRatio", &GraphicsLockAspectRatio},
    {"evalTween", &GraphicsEvalTween},
    {"noise", &GraphicsNoise},
    {"noise2", &GraphicsNoise2},
    {"performLinebreaks", &GraphicsPerformLinebreaks},
    {"fontDimension", &GraphicsFontDimension},
    {"fontLineHeight", &GraphicsFontLineHeight},
    {"fontColor", &GraphicsFontColor},
    {"lightmapCallback", &GraphicsLightmapCallback},
    {"shaderUniform", &GraphicsShaderUniform},
    {"shaderCallback", &GraphicsShaderCallback},
    {"shaderDrawCallback", &GraphicsShaderDrawCallback},
    {"shaderUse", &GraphicsShaderUse},
    {"shaderAttrib", &GraphicsShaderAttrib},
    {"movieOpen", &GraphicsMovieOpen},
    {"setScrollPosition", &GraphicsSetScrollPosition},
    {"getScrollPosition", &GraphicsGetScrollPosition},
    {"drawIndexed", &GraphicsDrawIndexed},
    {"setupOffsets", &GraphicsSetupOffsets},
    {"createIndexBuffer", &GraphicsCreateIndexBuffer},
    {"createBuffer", &GraphicsCreateBuffer},
    {"createFramebuffer", &GraphicsCreateFramebuffer},
    {"bindFramebuffer", &GraphicsBindFramebuffer},
    {"instantiateAnimation", &GraphicsInstantiateAnimation},
    {"drawAnimation", &GraphicsDrawAnimation},
    {"getCurrentSpritePath", &GraphicsGetCurrentSpritePath},
    {"getAnimationSize", &GraphicsGetAnimationSize},
    {"getAnimationInnerSize", &GraphicsGetAnimationInnerSize},
    {"getCharacterTextPosition", &GraphicsGetCharacterTextPosition},
    {"getMatrix1Properties", &GraphicsGetMatrix1Properties},
    {"clear", &GraphicsClear},
    {"createBox2DDebugRender", &GraphicsCreateBox2DDebugRender},
    {"setDebugRenderOffset", &GraphicsSetDebugRenderOffset},
    {"openedVideos", &GraphicsOpenedVideos},
    {"__newindex", &GraphicsSetProperty},
    {"__gc", &GraphicsNothing},
    {nullptr, nullptr},
};

/// A metatable under its registry name whose __index is itself, then its functions (an __index
/// among them replaces that entry).
void NewGraphicsMetatable(lua_State* L, const char* name, const luaL_Reg* functions)
{
    luaL_newmetatable(L, name);
    lua_pushstring(L, "__index");
    lua_pushvalue(L, -2);
    lua_rawset(L, -3);
    luaL_register(L, nullptr, functions);
    lua_pop(L, 1);
}

} // namespace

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

int GraphicsDrawFont(lua_State* L)
{
    return luaL_error(L, "this graphics function is not available yet");
}

int GraphicsDrawSprite(lua_State* L)
{
    return luaL_error(L, "this graphics function is not available yet");
}

int GraphicsDrawSpriteWithNineRect(lua_State* L)
{
    return luaL_error(L, "this graphics function is not available yet");
}

int GraphicsDrawBox(lua_State* L)
{
    return luaL_error(L, "this graphics function is not available yet");
}

int GraphicsDrawLine(lua_State* L)
{
    return luaL_error(L, "this graphics function is not available yet");
}

int GraphicsIsUpsideDown(lua_State* L)
{
    return luaL_error(L, "this graphics function is not available yet");
}

int GraphicsUnlockAspectRatio(lua_State* L)
{
    return luaL_error(L, "this graphics function is not available yet");
}

int GraphicsLockAspectRatio(lua_State* L)
{
    return luaL_error(L, "this graphics function is not available yet");
}

int GraphicsSetScrollPosition(lua_State* L)
{
    return luaL_error(L, "this graphics function is not available yet");
}

int GraphicsGetScrollPosition(lua_State* L)
{
    return luaL_error(L, "this graphics function is not available yet");
}

int GraphicsGetMatrix1Properties(lua_State* L)
{
    return luaL_error(L, "this graphics function is not available yet");
}

int GraphicsClear(lua_State* L)
{
    return luaL_error(L, "this graphics function is not available yet");
}

int GraphicsSetProperty(lua_State* L)
{
    return luaL_error(L, "this graphics function is not available yet");
}

int OpenGraphicsLibrary(lua_State* L)
{
    // b2 is opened by the start-up step just before this opener.
    lua_settop(L, 0);
    NewGraphicsMetatable(L, kGraphicsSpriteMetatable, kSpriteFunctions);
    NewGraphicsMetatable(L, kGraphicsFramebufferMetatable, kFramebufferFunctions);
    NewGraphicsMetatable(L, kGraphicsBufferMetatable, kBufferFunctions);
    NewGraphicsMetatable(L, kGraphicsMovieMetatable, kMovieFunctions);
    lua_register(L, "sha1", &GraphicsSha1);
    NewGraphicsMetatable(L, kGraphicsMetatable, kGraphicsFunctions);
    lua_newtable(L);
    luaL_getmetatable(L, kGraphicsMetatable);
    lua_setmetatable(L, -2);
    lua_setglobal(L, "graphics");
    OpenSystemTables(L);
    lua_settop(L, 0);
    lua_register(L, "setDelay", &GraphicsSetDelay);
    return 0;
}
