// The game control's per-frame update: engine events from other threads and from handlers,
// the pause switches over tweens, delayed Lua texts and main-loop handlers, and time measured
// in unsigned tick differences.

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/control/gameUpdate.h"
#include "support/logcapture.h"
#include "support/luarun.h"

namespace
{

uint32_t s_ticks = 0;
uint32_t TestTicks()
{
    return s_ticks;
}

int PostAgain(lua_State*)
{
    PostEngineEvent("again", "from a handler");
    return 0;
}

int AddSecondLoop(lua_State*)
{
    GetUpdateQueues().m_mainLoopHandlers.push_back("secondLoop");
    return 0;
}

/// Runs the engine's Lua texts in the script host's state (the script runner's part).
class TRunningScriptHost : public TScriptHostHooks
{
  public:
    void ReleaseScriptObjectRef(const TObjId&, int) override {}
    void ClearLuaLinkCache(const TObjId&, int) override {}
    bool RunLuaScript(const char* code, const char* chunkName) override
    {
        chunks.emplace_back(chunkName);
        lua_State* L = GetLuaState();
        return luaL_loadbuffer(L, code, strlen(code), chunkName) == 0 && lua_pcall(L, 0, 0, 0) == 0;
    }
    bool LuaReadSprite(TSprite&, int) override { return false; }
    std::vector<std::string> chunks;
};

class GameUpdateTest : public ActionGameTest
{
  protected:
    void SetUp() override
    {
        TLogCapture quiet(eLogError);
        StartScripting(&m_game, u"", u"");
        L = GetLuaState();
        ASSERT_NE(L, nullptr);
        m_pPreviousHost = GetScriptHostHooks();
        SetScriptHostHooks(&m_host);
        lua_register(L, "postAgain", &PostAgain);
        lua_register(L, "addSecondLoop", &AddSecondLoop);
        Run("loops = 0; second = 0; events = ''\n"
            "function onLoop() loops = loops + 1; if loops == 1 then addSecondLoop() end end\n"
            "function secondLoop() second = second + 1 end\n"
            "function onEvent(name, argument) events = events .. name .. '=' .. argument .. ';'\n"
            "  if name == 'first' then postAgain() end end");
        s_ticks = 4000000000u; // near the wrap of 32-bit ticks
        SetUpdateTickSource(&TestTicks);
        GetUpdateQueues() = TUpdateQueues();
        StartUpdateClock();
        TakeEngineEvents();
    }
    void TearDown() override
    {
        GetUpdateQueues() = TUpdateQueues();
        PauseEngineUpdate() = false;
        PauseMainLoops() = false;
        SetUpdateTickSource(nullptr);
        SetScriptHostHooks(m_pPreviousHost);
        ShutdownScripting();
    }
    std::string Global(const std::string& name) { return RunLua(L, "return " + name)[0]; }
    void Run(const std::string& code) { ASSERT_TRUE(RunLua(L, code).empty()) << code; }
    /// One update after ms milliseconds.
    void UpdateAfter(uint32_t ms)
    {
        s_ticks += ms;
        m_control.TGameControl::Update();
    }

    lua_State* L = nullptr;
    TRunningScriptHost m_host;
    TScriptHostHooks* m_pPreviousHost = nullptr;
};

} // namespace

TEST_F(GameUpdateTest, EngineEventsArriveOnceAndPostsFromHandlersWaitForTheNextUpdate)
{
    m_control.AddEngineEventHandler(u"onEvent");
    std::thread poster([] { PostEngineEvent("first", "thread"); });
    poster.join();
    UpdateAfter(16);
    EXPECT_EQ(Global("events"), "first=thread;");
    UpdateAfter(16);
    EXPECT_EQ(Global("events"), "first=thread;again=from a handler;");
    UpdateAfter(16);
    EXPECT_EQ(Global("events"), "first=thread;again=from a handler;");
}

TEST_F(GameUpdateTest, MainLoopHandlersAddedDuringThePassRunInIt)
{
    GetUpdateQueues().m_mainLoopHandlers = {"onLoop"};
    UpdateAfter(16);
    EXPECT_EQ(Global("loops"), "1");
    EXPECT_EQ(Global("second"), "1");
    PauseMainLoops() = true;
    UpdateAfter(16);
    EXPECT_EQ(Global("loops"), "1");
    PauseMainLoops() = false;
    UpdateAfter(16);
    EXPECT_EQ(Global("loops"), "2");
    EXPECT_EQ(Global("second"), "2");
}

TEST_F(GameUpdateTest, PauseHoldsTweensAndTimedLuaButNotMainLoops)
{
    GetUpdateQueues().m_mainLoopHandlers = {"onLoop"};
    GetUpdateQueues().m_variableTweens.push_back({"x", Tween(0, 100, 1000, [](double t) { return t; }, false, false)});
    GetUpdateQueues().m_variableTweens.push_back(
        {"t.y", Tween(0, 10, 1000, [](double t) { return t; }, false, false)});
    GetUpdateQueues().m_delayedStrings.push_back({200.0, "delayed = 1"});
    Run("t = {}");
    UpdateAfter(500); // crosses the 32-bit wrap
    EXPECT_EQ(Global("x"), "50");
    EXPECT_EQ(Global("t.y"), "5");
    EXPECT_EQ(Global("delayed"), "1");

    GetUpdateQueues().m_delayedStrings.push_back({100.0, "later = 1"});
    PauseEngineUpdate() = true;
    UpdateAfter(5000);
    EXPECT_EQ(Global("x"), "50");
    EXPECT_EQ(Global("later"), "nil");
    EXPECT_EQ(Global("loops"), "2"); // main-loop handlers go on
    PauseEngineUpdate() = false;
    UpdateAfter(100); // resumes without a jump
    EXPECT_EQ(Global("x"), "60");
    EXPECT_EQ(Global("later"), "1");
    UpdateAfter(1000);
    EXPECT_EQ(Global("x"), "100");
    EXPECT_TRUE(GetUpdateQueues().m_variableTweens.empty());
}

TEST_F(GameUpdateTest, DelayZeroRunsInTheNextUpdate)
{
    GetUpdateQueues().m_delayedStrings.push_back({0.0, "now = 1"});
    UpdateAfter(0);
    EXPECT_EQ(Global("now"), "1");
    EXPECT_TRUE(GetUpdateQueues().m_delayedStrings.empty());
}
