// The player's script start-up over the sample game: the shared host with its
// folders, the final snapshot of start-up names, and the shutdown.

#include <gtest/gtest.h>

#include "baselib/log.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/scripting/scriptingutils.h"
#include "support/logcapture.h"
#include "support/samplegame.h"

namespace
{

TEST(PlayerScripting, StartsTheHostAndSnapshotsItsGlobals)
{
    TSampleGame sample;
    ASSERT_TRUE(sample.IsLoaded()) << TSampleGame::Source();
    {
        TLogCapture quiet(eLogError);
        InitPlayerScripting(&sample.Game(), u"", u"/opt/game/data");
    }
    lua_State* L = GetLuaState();
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(GetScriptingGame(), &sample.Game());

    ASSERT_EQ(luaL_dostring(L, "madeByTheGame = true return localResourcesDir, localAppDir"), 0);
    EXPECT_STREQ(lua_tostring(L, -2), "/opt/game/data");
    EXPECT_TRUE(lua_isnil(L, -1));
    for (const char16_t* name : {u"print", u"QGame", u"eGame", u"localResourcesDir", u"debugfunc", u"curl"})
        EXPECT_TRUE(IsStartupLuaGlobal(name)) << ToUTF8(name);
    EXPECT_FALSE(IsStartupLuaGlobal(u"madeByTheGame"));
    EXPECT_FALSE(IsStartupLuaGlobal(u"localAppDir"));
    lua_settop(L, 0);

    // The libraries are modules too; their openers leave nothing on the stack.
    ASSERT_EQ(luaL_dostring(L, "return package.loaded.curl == curl, curl._VERSION"), 0);
    EXPECT_TRUE(lua_toboolean(L, 1));
    EXPECT_STREQ(lua_tostring(L, 2), "1.1.0");
    lua_settop(L, 0);

    ShutdownScripting();
    EXPECT_EQ(GetLuaState(), nullptr);
}

} // namespace
