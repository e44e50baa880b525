#include "qjplayer/scripting/graphicsLuaFunctions.h"

namespace
{

int GraphicsShaderLuaMissing(lua_State* L)
{
    return luaL_error(L, "this graphics function is not available yet");
}

} // namespace

int GraphicsLightmapCallback(lua_State* L)
{
    return GraphicsShaderLuaMissing(L);
}

int GraphicsShaderUniform(lua_State* L)
{
    return GraphicsShaderLuaMissing(L);
}

int GraphicsShaderCallback(lua_State* L)
{
    return GraphicsShaderLuaMissing(L);
}

int GraphicsShaderDrawCallback(lua_State* L)
{
    return GraphicsShaderLuaMissing(L);
}

int GraphicsShaderUse(lua_State* L)
{
    return GraphicsShaderLuaMissing(L);
}

int GraphicsShaderAttrib(lua_State* L)
{
    return GraphicsShaderLuaMissing(L);
}

int GraphicsDrawIndexed(lua_State* L)
{
    return GraphicsShaderLuaMissing(L);
}

int GraphicsSetupOffsets(lua_State* L)
{
    return GraphicsShaderLuaMissing(L);
}

int GraphicsCreateIndexBuffer(lua_State* L)
{
    return GraphicsShaderLuaMissing(L);
}

int GraphicsCreateBuffer(lua_State* L)
{
    return GraphicsShaderLuaMissing(L);
}

int GraphicsCreateFramebuffer(lua_State* L)
{
    return GraphicsShaderLuaMissing(L);
}

int GraphicsBindFramebuffer(lua_State* L)
{
    return GraphicsShaderLuaMissing(L);
}

const luaL_Reg kFramebufferFunctions[] = {
    {"bind", &GraphicsShaderLuaMissing},
    {"__gc", &GraphicsShaderLuaMissing},
    {nullptr, nullptr},
};

const luaL_Reg kBufferFunctions[] = {
    {"bind", &GraphicsShaderLuaMissing},
    {"update", &GraphicsShaderLuaMissing},
    {"__gc", &GraphicsShaderLuaMissing},
    {nullptr, nullptr},
};
