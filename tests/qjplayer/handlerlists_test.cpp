// Handler lists changed by their own handlers: engine-event, mouse and main-loop handlers that
// register others and remove themselves or others during a pass; the debugger's hook level of
// every main-loop handler; a light-map callback that renames itself while it fails.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qjcommon/scripting/scriptDebug.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/console/debugProtocol.h"
#include "qjplayer/console/luaDebugger.h"
#include "qjplayer/console/luaProfiler.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/scripting/eventCommands.h"
#include "qjplayer/scripting/graphicsLua.h"
#include "qjplayer/scripting/luaObjectBinding.h"
#include "qjplayer/scripting/scriptValues.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/scripteddebugchannel.h"

namespace
{

class HandlerListsTest : public ActionGameTest
{
  protected:
    void SetUp() override
    {
        L = StartGameScripting();
        ASSERT_NE(L, nullptr);
        RegisterRegisterEventHandler(L);
        RegisterUnregisterEventHandler(L);
        GetUpdateQueues() = TUpdateQueues();
    }
    void TearDown() override
    {
        GetUpdateQueues() = TUpdateQueues();
        ShutdownScripting();
    }
    void Run(const std::string& code) { EXPECT_TRUE(RunLua(L, code).empty()) << code; }
    std::string Calls() { return RunLua(L, "local c = calls calls = '' return c").at(0); }

    lua_State* L = nullptr;
};

/// One kind of handler list and how a pass over it is started.
struct THandlerKind {
    const char* event;
    /// The handlers added during a pass run in it (mouse and main loop) or wait for the next
    /// delivery (engine events, which walk the names present at the start).
    const char* firstPass;
};

} // namespace

TEST_F(HandlerListsTest, HandlersThatChangeTheirListDuringAPass)
{
    const THandlerKind kinds[] = {
        {"engineEvent", "a;b;e;"},
        {"mouseEvent", "a;b;e;c;d;"},
        {"mainLoop", "a;b;e;c;d;"},
    };
    for (const THandlerKind& kind : kinds) {
        SCOPED_TRACE(kind.event);
        const std::string event = kind.event;
        // a adds two handlers (the list grows past its first storage) and removes x; b removes
        // itself, so that e moves into its place.
        std::string code = "calls = ''\n"
                           "function a() calls = calls .. 'a;' registerEventHandler('EVENT', 'c')\n"
                           "  registerEventHandler('EVENT', 'd') unregisterEventHandler('EVENT', 'x') end\n"
                           "function b() calls = calls .. 'b;' unregisterEventHandler('EVENT', 'b') end\n"
                           "function c() calls = calls .. 'c;' end\n"
                           "function d() calls = calls .. 'd;' end\n"
                           "function e() calls = calls .. 'e;' end\n"
                           "function x() calls = calls .. 'x;' end\n";
        for (size_t at = code.find("EVENT"); at != std::string::npos; at = code.find("EVENT", at))
            code.replace(at, 5, event);
        Run(code);
        for (const char* name : {"a", "b", "e", "x"})
            Run("registerEventHandler('" + event + "', '" + name + "')");
        const auto pass = [&] {
            if (event == "engineEvent")
                m_control.EngineEventHandler(u"moved", u"");
            else if (event == "mouseEvent")
                m_control.DispatchMouseEvent(3, wxPoint(1, 1));
            else
                m_control.TGameControl::Update();
        };
        pass();
        EXPECT_EQ(Calls(), kind.firstPass);
        pass();
        EXPECT_EQ(Calls(), "a;e;c;d;");
        for (const char* name : {"a", "c", "d", "e"})
            Run("unregisterEventHandler('" + event + "', '" + name + "')");
    }
}

TEST_F(HandlerListsTest, EveryMainLoopHandlerStopsAtTheMainLoopLevel)
{
    TScriptedDebugChannel channel;
    TLuaProfiler profiler;
    TLuaDebugger debugger(channel, profiler);
    debugger.SetSleep([](int) {});
    TScriptDebugHooks* previous = GetScriptDebugHooks();
    SetScriptDebugHooks(&debugger);
    const std::string code = "function first()\n"
                             "  local a = 1\n"
                             "end\n"
                             "function second()\n"
                             "  local b = 2\n"
                             "end\n";
    ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "loops.lua"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    debugger.Attach(L);
    debugger.AddBreakpoints("loops.lua;2;loops.lua;5;");
    channel.Queue(kDebugContinue);
    channel.Queue(kDebugContinue);
    GetUpdateQueues().m_mainLoopHandlers = {"first", "second"};
    m_control.TGameControl::Update();
    debugger.Detach(L);
    SetScriptDebugHooks(previous);
    const std::vector<std::string> stacks = channel.Sent(kDebugStack);
    ASSERT_EQ(stacks.size(), 2u);
    const std::string ending = "9;#MainLoop;0;;-1;0;;0;;";
    for (const std::string& stack : stacks) {
        ASSERT_GE(stack.size(), ending.size());
        EXPECT_EQ(stack.substr(stack.size() - ending.size()), ending) << stack;
    }
}

TEST_F(HandlerListsTest, ALightMapCallbackThatRenamesItselfIsReportedByItsFirstName)
{
    TLuaObjectBinding* previous = GetLuaObjectBinding();
    SetLuaObjectBinding(&GetPlayerObjectBinding());
    lua_pushcfunction(L, &OpenGraphicsLibrary);
    lua_call(L, 0, 0);
    // Names longer than a short string's inner buffer: the renaming frees the first one.
    Run("function shadeTheCharactersByTheLightMap(object, r, g, b)\n"
        "  graphics.lightmapCallback('shadeTheCharactersByTheLightMapOnceMoreWithAnotherName')\n"
        "  return 'not a number', g, b\n"
        "end\n"
        "function shadeTheCharactersByTheLightMapOnceMoreWithAnotherName(object, r, g, b)\n"
        "  graphics.lightmapCallback('shadeTheCharactersByTheLightMap')\n"
        "  error('the light went out')\n"
        "end\n"
        "graphics.lightmapCallback('shadeTheCharactersByTheLightMap')");
    for (const char* first :
         {"shadeTheCharactersByTheLightMap", "shadeTheCharactersByTheLightMapOnceMoreWithAnotherName"}) {
        ASSERT_EQ(ScriptGraphicsValues().lightmapCallback, first);
        TLogCapture log(eLogWarning);
        std::vector<double> adjusted;
        // As the scene's light lookup calls it: with the setting's own text.
        EXPECT_FALSE(CallLuaHookForNumbers(ScriptGraphicsValues().lightmapCallback.c_str(), GameRow(),
                                           {0.5, 0.5, 0.5}, 3, adjusted));
        EXPECT_TRUE(log.Contains(std::string("'") + first + "'")) << first;
    }
    ScriptGraphicsValues().lightmapCallback.clear();
    SetLuaObjectBinding(previous);
}
