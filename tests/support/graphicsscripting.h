#pragma once
// A script host without a game, with the graphics table opened, as the tests of the graphics
// table start it.

#include <lua.hpp>

#include "baselib/log.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/scripting/graphicsLua.h"
#include "support/logcapture.h"

/// Starts scripting without a game (its start-up complaints kept quiet) and opens the graphics
/// table; the Lua state, or null when the host did not start.
inline lua_State* StartGraphicsScripting()
{
    {
        TLogCapture quiet(eLogError);
        StartScripting(nullptr, u"", u"");
    }
    lua_State* L = GetLuaState();
    if (L) {
        lua_pushcfunction(L, &OpenGraphicsLibrary);
        lua_call(L, 0, 0);
    }
    return L;
}
