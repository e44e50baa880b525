#include "qjplayer/scripting/graphicsLuaFunctions.h"

namespace
{

int GraphicsPictureLuaMissing(lua_State* L)
{
    return luaL_error(L, "this graphics function is not available yet");
}

} // namespace

int GraphicsLoadFromFile(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

int GraphicsLoadMemoryJPG(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

int GraphicsLoadMemoryPNG(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

int GraphicsLoadMemoryWEBP(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

int GraphicsEvalTween(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

int GraphicsPerformLinebreaks(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

int GraphicsFontDimension(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

int GraphicsFontLineHeight(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

int GraphicsFontColor(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

int GraphicsMovieOpen(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

int GraphicsInstantiateAnimation(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

int GraphicsDrawAnimation(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

int GraphicsGetCurrentSpritePath(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

int GraphicsGetAnimationSize(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

int GraphicsGetAnimationInnerSize(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

int GraphicsGetCharacterTextPosition(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

int GraphicsOpenedVideos(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

int GraphicsSha1(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

int GraphicsSetDelay(lua_State* L)
{
    return GraphicsPictureLuaMissing(L);
}

const luaL_Reg kSpriteFunctions[] = {
    {"new", &GraphicsPictureLuaMissing},
    {"clear", &GraphicsPictureLuaMissing},
    {"__index", &GraphicsPictureLuaMissing},
    {"__newindex", &GraphicsPictureLuaMissing},
    {"__call", &GraphicsPictureLuaMissing},
    {"__gc", &GraphicsPictureLuaMissing},
    {nullptr, nullptr},
};

const luaL_Reg kMovieFunctions[] = {
    {"draw", &GraphicsPictureLuaMissing},
    {"finish", &GraphicsPictureLuaMissing},
    {"seek", &GraphicsPictureLuaMissing},
    {"getDuration", &GraphicsPictureLuaMissing},
    {"getTime", &GraphicsPictureLuaMissing},
    {"pause", &GraphicsPictureLuaMissing},
    {"resume", &GraphicsPictureLuaMissing},
    {"__index", &GraphicsPictureLuaMissing},
    {"__newindex", &GraphicsPictureLuaMissing},
    {"__gc", &GraphicsPictureLuaMissing},
    {nullptr, nullptr},
};
