/*
 * Unmangled opener, so Lua can find it by the name luaopen_Box2D.
 */
#include "bindings/Box2D.h"

extern "C" int luaopen_Box2D(lua_State* L)
{
    return tolua_Box2D_open(L);
}
