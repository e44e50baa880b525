#include "qjplayer/scripting/graphicsLuaFunctions.h"

namespace
{

int Box2DDebugRenderMissing(lua_State* L)
{
    return luaL_error(L, "this graphics function is not available yet");
}

} // namespace

int GraphicsCreateBox2DDebugRender(lua_State* L)
{
    return Box2DDebugRenderMissing(L);
}

int GraphicsSetDebugRenderOffset(lua_State* L)
{
    return Box2DDebugRenderMissing(L);
}
