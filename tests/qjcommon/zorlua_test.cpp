// The script host's Lua state over the sample game: the constants and globals
// of start-up, the replaced print, the start-up name set, the folders, the
// error handler, the sprite hook of the lower libraries, and shutdown closing
// the state with every userdata's __gc.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "baselib/log.h"
#include "baselib/profiler.h"
#include "baselib/scripthost.h"
#include "baselib/sprite.h"
#include "qjcommon/scripting/luaHooks.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjcommon/scripting/zorLua.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/samplegame.h"

namespace
{

/// The sample game with the script host started on it; shut down at the end.
class ScriptHost : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sample.IsLoaded()) << TSampleGame::Source();
        Start(u"", u"");
    }
    // The sample game is a member of the fixture and is destroyed after this call, so the script
    // host is closed while its game still exists.
    void TearDown() override { ShutdownScripting(); }

    // Fetches the Lua state again after each start, because a shutdown closes the old one and
    // leaves the pointer to it stale. A test that wants other folders has to shut down before it
    // calls this.
    void Start(const wxString& userConfigDir, const wxString& dataDir)
    {
        // Started once per process in the player; a test process starts it per test.
        TLogCapture quiet(eLogError);
        StartScripting(&m_sample.Game(), userConfigDir, dataDir);
        L = GetLuaState();
        ASSERT_NE(L, nullptr);
    }

    std::vector<std::string> Run(const std::string& code) { return RunLua(L, code); }

    TSampleGame m_sample;
    lua_State* L = nullptr;
};

using TTexts = std::vector<std::string>;

TEST_F(ScriptHost, ConstantsAndGlobalsOfStartUp)
{
    // Results come back as text, so numbers and nil are compared as strings.
    EXPECT_EQ(
        Run("return QScenes, QSceneAudioBusses, QGame, QScriptVariableValue, eGame, eEvents, eCharacters, "
            "eScriptVariables"),
        (TTexts{"101", "838", "116", "696", "-1", "38", "0", "34"}));
    EXPECT_EQ(
        Run("return eEvtKeyDown, eEvtKeyUp, eKeyModAlt, eAtEndOfScene, eTransparencyUndefined, eKeySpace"),
        (TTexts{"1", "2", "768", "32", "-1", "32"}));
    // Scripts see the same easing numbers as the C++ enumerators: back is 0 to 2, linear in is 15
    // and quad in-out is 23.
    EXPECT_EQ(Run("return easeBackIn, easeBackInOut, easeLinearIn, easeQuadInOut, easeSineInOut"),
              (TTexts{"0", "2", "15", "23", "32"}));
    EXPECT_EQ(Run("return QGloamcrestAdventure, DIVIDING_POINT.x, DIVIDING_POINT.y"),
              (TTexts{"nil", "-10000", "-10000"}));

    // Every id from 101 to 838 has its constant, and only those.
    EXPECT_EQ(Run("local n = 0 for k, v in pairs(_G) do "
                  "if type(k) == 'string' and k:match('^Q%u') and type(v) == 'number' then n = n + 1 end end "
                  "return n"),
              TTexts{"738"});
    // The standard libraries with LuaJIT's own, ffi to require.
    EXPECT_EQ(Run("return type(io), type(os), type(debug), type(bit), type(jit), type(require('ffi')), "
                  "type(package.preload)"),
              (TTexts{"table", "table", "table", "table", "table", "table", "table"}));
    EXPECT_EQ(Run("return type(debugerror), type(debugfunc)"), (TTexts{"function", "function"}));
}

TEST_F(ScriptHost, PrintJoinsArgumentsIntoOneLogLine)
{
    {
        TLogCapture log(eLogInfo);
        // Three calls make three log lines, and print without arguments logs an empty one. The Lua
        // escapes 195 and 164 are the two UTF-8 bytes of the letter a with two dots, which must
        // reach the log unchanged.
        EXPECT_TRUE(Run("print(1, nil, true) print() print('\\195\\164', 2.5)").empty());
        EXPECT_EQ(log.Texts(), (TTexts{"1\tnil\ttrue", "", "\xc3\xa4\t2.5"}));
    }
    {
        TLogCapture log(eLogInfo);
        // The first argument could be printed, but the second fails to become text. The log stays
        // empty, so the whole line has to be joined before it is written.
        EXPECT_EQ(Run("local ok, err = pcall(print, 'a', setmetatable({}, {__tostring = function() return {} "
                      "end})) "
                      "return ok, err"),
                  (TTexts{"false", "'tostring' must return a string to 'print'"}));
        EXPECT_TRUE(log.Texts().empty());
    }
    {
        // Print logs at the info level, so a capture that starts at warnings sees nothing of it.
        TLogCapture log(eLogWarning);
        Run("print('dropped')");
        EXPECT_TRUE(log.Texts().empty());
    }
}

TEST_F(ScriptHost, StartupNameSetHoldsOnlyStartupGlobals)
{
    // A global made by a script after start-up is not in the set until the next snapshot, which is
    // what the checks before and after SnapshotLuaGlobals compare.
    Run("scriptMadeLater = 1");
    EXPECT_TRUE(IsStartupLuaGlobal(u"print"));
    EXPECT_TRUE(IsStartupLuaGlobal(u"QGame"));
    EXPECT_TRUE(IsStartupLuaGlobal(u"eGame"));
    EXPECT_TRUE(IsStartupLuaGlobal(u"debugfunc"));
    EXPECT_TRUE(IsStartupLuaGlobal(u"DIVIDING_POINT"));
    EXPECT_FALSE(IsStartupLuaGlobal(u"scriptMadeLater"));
    // Names are compared with their case.
    EXPECT_FALSE(IsStartupLuaGlobal(u"qgame"));

    // A snapshot keeps its stack as it was and adds the current names.
    const int top = lua_gettop(L);
    SnapshotLuaGlobals();
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_TRUE(IsStartupLuaGlobal(u"scriptMadeLater"));
}

TEST_F(ScriptHost, FoldersArePublishedOnlyWhenGiven)
{
    EXPECT_EQ(Run("return localAppDir, localResourcesDir"), (TTexts{"nil", "nil"}));
    ShutdownScripting();
    // The path is given as UTF-16 and has to reach Lua as UTF-8, where the accented letter takes
    // two bytes.
    Start(u"/home/k\u00e4the/.config/Game/", u"");
    EXPECT_EQ(Run("return localAppDir, localResourcesDir"),
              (TTexts{"/home/k\xc3\xa4the/.config/Game/", "nil"}));
    ShutdownScripting();
    Start(u"", u"/usr/share/game");
    // The folder of the start before is gone, as each start makes a new state with globals of its
    // own.
    EXPECT_EQ(Run("return localAppDir, localResourcesDir"), (TTexts{"nil", "/usr/share/game"}));
}

TEST_F(ScriptHost, DebugFuncLogsTheErrorAndATraceback)
{
    TLogCapture log(eLogInfo);
    // Level 0 keeps the position out of the message, so the first line is exactly the error text.
    // The nil is the handler's result: debugfunc logs and hands nothing back to xpcall.
    EXPECT_EQ(Run("return xpcall(function() error('boom', 0) end, debugfunc)"), (TTexts{"false", "nil"}));
    ASSERT_EQ(log.Texts().size(), 2u);
    EXPECT_EQ(log.Texts()[0], "boom");
    // A search that may match at position 0 alone is a test of how the text begins; the stack
    // lines after it are left open.
    EXPECT_EQ(log.Texts()[1].rfind("boom\nstack traceback:", 0), 0u) << log.Texts()[1];
}

TEST_F(ScriptHost, SpriteHookReadsFromTheProcessState)
{
    // The table stays on top of the stack, where index -1 finds it below.
    ASSERT_EQ(luaL_dostring(L, "return {path = 'gfx/a.png', position = {x = 3, y = 4}, transparency = 1, "
                               "transpcolor = 255, pause = 70000}"),
              0);
    const int top = lua_gettop(L);
    TSprite sprite;
    EXPECT_TRUE(LuaReadSprite(sprite, -1));
    EXPECT_EQ(lua_gettop(L), top);
    // Forward slashes in a script's path become backslashes in the sprite.
    EXPECT_EQ(sprite.GetPath(), u"gfx\\a.png");
    EXPECT_EQ(sprite.GetPosition(), wxPoint(3, 4));
    EXPECT_EQ(sprite.GetTransparency(), eTransparencyColorKey);
    EXPECT_EQ(sprite.GetTranspColor(), 255);
    // The pause is cut to 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(sprite.GetPause(), 4464);

    // Without a path, on a value that cannot be indexed, or outside the stack: false, untouched.
    ASSERT_EQ(luaL_dostring(L, "return {pause = 1}, 42"), 0);
    // Index -2 is the table without a path and -1 is the number 42; 99 lies above the top of the
    // stack, and 0 is not a stack position.
    for (int index : {-2, -1, 99, 0}) {
        TSprite untouched;
        TLogCapture quiet(eLogError);
        EXPECT_FALSE(LuaReadSprite(untouched, index)) << index;
        // The table at -2 does hold a pause of 1, so the path has to be checked before the sprite
        // is changed.
        EXPECT_EQ(untouched.GetPause(), -1);
    }
    EXPECT_EQ(lua_gettop(L), top + 2);
}

int g_iCollected = 0;

int CountCollected(lua_State*)
{
    ++g_iCollected;
    return 0;
}

/// A test-only binding: newCounted() makes a userdata whose __gc counts.
int NewCounted(lua_State* L)
{
    lua_newuserdata(L, 8);
    // The metatable is made and filled on the first call only; later calls find it under its name.
    // Either way it lies on top of the stack, and lua_setmetatable takes it off again and leaves
    // the userdata as the result.
    if (luaL_newmetatable(L, "Gloamcrest.TestCounted")) {
        lua_pushcfunction(L, CountCollected);
        lua_setfield(L, -2, "__gc");
    }
    lua_setmetatable(L, -2);
    return 1;
}

TEST_F(ScriptHost, ShutdownClosesTheStateAndCollectsEveryUserdata)
{
    g_iCollected = 0;
    lua_register(L, "newCounted", NewCounted);
    // Three of the four stay reachable through globals and one is garbage at once. Closing the
    // state runs __gc for both kinds, so the count is 4 whether or not a collection ran before.
    Run("kept = {newCounted(), newCounted()} alsoKept = newCounted() newCounted()");
    ShutdownScripting();
    EXPECT_EQ(GetLuaState(), nullptr);
    EXPECT_EQ(g_iCollected, 4);

    // Every hook answers false and does nothing without a state.
    TSprite sprite;
    EXPECT_FALSE(LuaReadSprite(sprite, 1));
    EXPECT_FALSE(RunLuaScript("return 1", ""));
    CloseLua(); // a second close does nothing

    // The script host starts once per process: a second start logs the assertion, then goes on.
    {
        TLogCapture log(eLogAssert);
        // The shutdown closes the Lua state but leaves the game pointer set, and that is what the
        // assertion finds. The start goes on all the same and makes a new state.
        StartScripting(&m_sample.Game(), u"", u"");
        EXPECT_TRUE(log.Contains("assert failed: Game == NULL"))
            << (log.Lines().empty() ? "" : log.Lines()[0]);
    }
    // The old pointer belongs to the closed state, so it has to be replaced before Run uses it
    // again.
    L = GetLuaState();
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(GetScriptingGame(), &m_sample.Game());
    EXPECT_EQ(GetScriptGame(), &m_sample.Game());
    EXPECT_EQ(Run("return eGame"), TTexts{"-1"});
}

} // namespace

namespace
{

int g_iDestroyed = 0;

struct TCountsDestruction {
    ~TCountsDestruction() { ++g_iDestroyed; }
};

int ThrowsCppError(lua_State*)
{
    // The guard's destructor shows whether this frame is unwound when the exception leaves it.
    TCountsDestruction guard;
    throw std::runtime_error("engine refused");
}

int RaisesLuaError(lua_State* L)
{
    TCountsDestruction guard;
    return luaL_error(L, "script refused");
}

// LuaGuarded wraps a C function so that an exception becomes a Lua error with the text of what(),
// which pcall can catch. An error raised through luaL_error must in turn run the destructors of
// the C++ frame it leaves. The test uses a bare state of its own, without the script host.
TEST(LuaGuarded, CppExceptionsBecomeLuaErrorsAndLuaErrorsUnwindCppFrames)
{
    g_iDestroyed = 0;
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    lua_register(L, "throwsCpp", &LuaGuarded<ThrowsCppError>);
    lua_register(L, "raisesLua", &LuaGuarded<RaisesLuaError>);
    ASSERT_EQ(luaL_dostring(L, "local a, b = pcall(throwsCpp) local c, d = pcall(raisesLua) "
                               "return tostring(a) .. ' ' .. b .. ' / ' .. tostring(c) .. ' ' .. d"),
              0);
    EXPECT_STREQ(lua_tostring(L, -1), "false engine refused / false script refused");
    EXPECT_EQ(g_iDestroyed, 2) << "both frames' destructors ran";
    lua_close(L);
}

} // namespace

TEST_F(ScriptHost, RunLuaScriptNamedAndUnnamedChunks)
{
    const int top = lua_gettop(L);
    // A named chunk runs under debugfunc and leaves nothing on the stack.
    EXPECT_TRUE(RunLuaScript("ran = 'named' return 1, 2", "(30,1)"));
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(Run("return ran"), TTexts{"named"});

    // An unnamed chunk runs without a handler and drops what it returns as well.
    EXPECT_TRUE(RunLuaScript("ran = 'unnamed' return 7", ""));
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(Run("return ran"), TTexts{"unnamed"});

    struct Case {
        const char* code;
        const char* chunk;
        const char* logged; ///< besides the two lines of every failure
    };
    // Syntax errors fail while loading and calls to error fail while running, and both are tried
    // with and without a chunk name. An unnamed chunk is named after its own source in the
    // message.
    const Case cases[] = {
        {"x = = 1", "(30,2)", "[string \"(30,2)\"]:1:"},
        {"error('late failure')", "controller", "late failure"},
        {"x = = 1", "", "[string \"x = = 1\"]:1:"},
        {"error('unnamed failure')", "", "unnamed failure"},
    };
    for (const Case& c : cases) {
        TLogCapture log(eLogInfo);
        EXPECT_FALSE(RunLuaScript(c.code, c.chunk)) << c.code;
        // A failed run has to clear its error message off the stack as well, or the stack would
        // grow with each failing script.
        EXPECT_EQ(lua_gettop(L), top) << c.code;
        EXPECT_TRUE(log.Contains("Failed to run string in Lua: ")) << c.code;
        EXPECT_TRUE(log.Contains(std::string("String content: ") + c.code)) << c.code;
        EXPECT_TRUE(log.Contains(c.logged)) << c.code;
    }
}

namespace
{

/// Counts the profiler timer stops the script host makes.
class TCountingDebugHooks final : public TScriptDebugHooks
{
  public:
    lua_CFunction GetErrorReporter() override { return &LuaLogError; }
    void SetCurrentHookName(const char*) override {}
    // Counts the calls, so that the test can match them against the sections it recorded.
    void LuaProfilerStopTimer() override { ++stops; }
    int stops = 0;
};

} // namespace

TEST_F(ScriptHost, CallsIntoLuaAreTimedSectionsAndStopTheLuaProfilersTimer)
{
    TCountingDebugHooks debugHooks;
    // The hooks are locals of this test and the host keeps a pointer to them, so they are taken
    // out again before the test ends.
    SetScriptDebugHooks(&debugHooks);
    std::vector<std::string> sections;
    TProfilerHooks hooks;
    hooks.begin = [&sections](int category, const char* name, int key) {
        sections.push_back("begin " + std::to_string(category) + " " + name + " " + std::to_string(key));
    };
    hooks.end = [&sections](int category, int key) {
        sections.push_back("end " + std::to_string(category) + " " + std::to_string(key));
    };
    SetProfilerHooks(hooks);
    // This helper call adds no section and no timer stop, so the function can be defined without
    // touching the expected lists.
    ASSERT_TRUE(Run("function onTick() ticked = true end").empty());
    EXPECT_TRUE(RunLuaScript("ran = 1", "(30,5)"));
    EXPECT_TRUE(CallLuaHook("onTick", {}, {}));
    EXPECT_FALSE(CallLuaHook("missingHook", {}, {})) << "a missing function fails inside its section";
    SetProfilerHooks({});
    SetScriptDebugHooks(nullptr);
    // Begin and end come in pairs even for the hook that does not exist; without its end, the
    // profiler would count whatever follows as part of it.
    EXPECT_EQ(sections, (TTexts{"begin 2 (30,5) -1", "end 2 -1", "begin 2 onTick -1", "end 2 -1",
                                "begin 2 missingHook -1", "end 2 -1"}));
    // One stop for each of the three calls, the failed one included.
    EXPECT_EQ(debugHooks.stops, 3);
}
