// The player's script start-up over the sample game: the shared host with its
// folders, the player's libraries (utf8, curl, rex_pcre, lfs), the final
// snapshot of start-up names, and the shutdown.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/log.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/scripting/scriptingutils.h"
#include "support/httpserver.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/samplegame.h"

namespace
{

// Start-up and shutdown are both called in the body instead of a fixture, because the state after
// ShutdownScripting is itself checked at the end.
TEST(PlayerScripting, StartsTheHostAndSnapshotsItsGlobals)
{
    TSampleGame sample;
    ASSERT_TRUE(sample.IsLoaded()) << TSampleGame::Source();
    {
        // The braces end the capture as soon as start-up returns, so errors logged by the later
        // steps are not swallowed with the start-up ones.
        TLogCapture quiet(eLogError);
        InitPlayerScripting(&sample.Game(), u"", u"/opt/game/data");
    }
    lua_State* L = GetLuaState();
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(GetScriptingGame(), &sample.Game());

    // The chunk does two jobs: it creates a global after start-up, for the snapshot check below,
    // and returns the two folder globals. The last result is on top, so localResourcesDir is at -2
    // and localAppDir at -1.
    ASSERT_EQ(luaL_dostring(L, "madeByTheGame = true return localResourcesDir, localAppDir"), 0);
    EXPECT_STREQ(lua_tostring(L, -2), "/opt/game/data");
    EXPECT_TRUE(lua_isnil(L, -1));
    // The list mixes Lua's own print with library tables and host functions, so the snapshot has
    // to be taken after all of them are registered. Taking it earlier would make a library such as
    // curl look like a global of the game.
    for (const char16_t* name : {u"print", u"QGame", u"eGame", u"localResourcesDir", u"debugfunc", u"curl",
                                 u"utf8", u"rex_pcre", u"lfs", u"registerEventHandler", u"unregisterEventHandler"})
        EXPECT_TRUE(IsStartupLuaGlobal(name)) << ToUTF8(name);
    // Two ways of not being in the snapshot: madeByTheGame was assigned after it was taken, and
    // localAppDir is nil, which in Lua means that the global table holds no entry for it.
    EXPECT_FALSE(IsStartupLuaGlobal(u"madeByTheGame"));
    EXPECT_FALSE(IsStartupLuaGlobal(u"localAppDir"));
    lua_settop(L, 0);

    // The libraries are modules too; their openers leave nothing on the stack.
    ASSERT_EQ(luaL_dostring(L, "return package.loaded.curl == curl, curl._VERSION"), 0);
    // The absolute indices 1 and 2 match the two results because the stack was emptied before the
    // chunk ran.
    EXPECT_TRUE(lua_toboolean(L, 1));
    EXPECT_STREQ(lua_tostring(L, 2), "1.1.0");
    lua_settop(L, 0);

    // The host gives up its state here, so L is not used past this call.
    ShutdownScripting();
    EXPECT_EQ(GetLuaState(), nullptr);
}

using TTexts = std::vector<std::string>;

/// The player's script host over the sample game, shut down at the end.
class PlayerLibraries : public ::testing::Test
{
  protected:
    // A failed ASSERT here skips the test body, but GoogleTest still calls TearDown, so
    // ShutdownScripting also runs after an incomplete start.
    void SetUp() override
    {
        ASSERT_TRUE(m_sample.IsLoaded()) << TSampleGame::Source();
        TLogCapture quiet(eLogError);
        InitPlayerScripting(&m_sample.Game(), u"", u"");
        L = GetLuaState();
        ASSERT_NE(L, nullptr);
    }
    // Runs before the fixture's members are destroyed, so the host is gone before the game whose
    // address it was given.
    void TearDown() override { ShutdownScripting(); }

    // Results come back as text, one entry per Lua value: nil becomes "nil" and a boolean "true"
    // or "false".
    TTexts Run(const std::string& code) { return RunLua(L, code); }

    TSampleGame m_sample;
    lua_State* L = nullptr;
};

TEST_F(PlayerLibraries, Utf8UsesTheEngineCaseTable)
{
    // Lua turns the decimal escapes into bytes: 195 164 is C3 A4, one two-byte letter, so six
    // bytes count as 3 characters. The lone byte 255 is not valid UTF-8 and yields nil plus its
    // position, 1. The expected "\xc3\x84" and "B" are separate literals because B would otherwise
    // be read as a further hex digit.
    EXPECT_EQ(Run("return utf8.len('\\195\\164\\195\\182\\195\\188'), utf8.sub('\\195\\164bc', 2, 3), "
                  "utf8.upper('\\195\\164b'), utf8.len('\\255')"),
              (TTexts{"3", "bc",
                      "\xc3\x84"
                      "B",
                      "nil", "1"}));
    // Greek and Cyrillic come from the same table as the engine's lower-casing.
    EXPECT_EQ(Run("return utf8.upper('\\206\\177\\208\\182'), utf8.lower('\\206\\145\\208\\150')"),
              (TTexts{"\xce\x91\xd0\x96", "\xce\xb1\xd0\xb6"}));
    EXPECT_EQ(Run("return package.loaded.utf8 == utf8"), TTexts{"true"});
}

TEST_F(PlayerLibraries, RexPcreAndLfs)
{
    // A call in the middle of a return list is cut to one value, while the last one keeps all of
    // its values: gsub adds its two counts, 2 and 2, after the text.
    EXPECT_EQ(Run("return rex_pcre.match('abc123', '\\\\d+'), rex_pcre.gsub('a-b-c', '-', '+')"),
              (TTexts{"123", "a+b+c", "2", "2"}));
    EXPECT_EQ(Run("return select(2, pcall(rex_pcre.new, '('))"),
              TTexts{"missing closing parenthesis (pattern offset: 2)"});
    // In 'xab' the match spans 2 to 3. The table from exec holds start and end pairs of the
    // groups, {2, 2, 3, 3}, so t[1] and t[3] are the starts of (a) and (b). The version texts are
    // exact, so a library update has to change them here.
    EXPECT_EQ(
        Run("return rex_pcre2, rex_pcre._VERSION, rex_pcre.version(), rex_pcre.flags().UTF ~= nil, "
            "(function() local s, e, t = rex_pcre.new('(a)(b)'):exec('xab') return s, e, t[1], t[3] end)()"),
        (TTexts{"nil", "Lrexlib 2.9.1 (for PCRE2)", "10.42 2022-12-11", "true", "2", "3", "2", "3"}));
    EXPECT_EQ(Run("return lfs.attributes('.').mode, lfs._VERSION, type(lfs.currentdir())"),
              (TTexts{"directory", "LuaFileSystem 1.8.0", "string"}));
}

TEST_F(PlayerLibraries, TheDirectoryCloseTakesOnlyADirectory)
{
    // Scripts reach the directory's close through its metatable with anything as the directory.
    ASSERT_EQ(Run("local iterate, first = lfs.dir('.') directory = first "
                  "closeEvent = debug.getmetatable(directory).__gc "
                  "closeMethod = debug.getmetatable(directory).__index.close"),
              TTexts{});
    for (const char* function : {"closeEvent", "closeMethod"}) {
        // Each entry is Lua source pasted into the call. io.stdout and newproxy(true) are userdata
        // with other metatables, so a check for userdata alone would let them through.
        for (const char* self : {"42", "nil", "'x'", "{}", "io.stdout", "newproxy(true)", "game"}) {
            const std::string call = std::string(function) + "(" + self + ")";
            const TTexts result = Run("local ok, message = pcall(" + std::string(function) + ", " + self +
                                      ") return ok, message:match('directory metatable expected') ~= nil");
            EXPECT_EQ(result, (TTexts{"false", "true"})) << call;
        }
    }
    // The directory itself still closes, and its iteration works until then.
    EXPECT_EQ(Run("local names = 0 for name in lfs.dir('.') do names = names + 1 end "
                  "return names > 0, directory:next() ~= nil, closeMethod(directory), pcall(directory.next, "
                  "directory)"),
              (TTexts{"true", "true", "nil", "false", "bad argument #1 to '?' (closed directory)"}));
    // Dropping the last reference makes the collector run __gc on a directory that was already
    // closed by hand. The sum shows that the state still runs code afterwards.
    EXPECT_EQ(Run("directory = nil collectgarbage() return 1 + 1"), TTexts{"2"});
}

// lrexlib and LuaSocket each bring a function named buffer_init; both must work side by side.
TEST_F(PlayerLibraries, RexPcreAndSocketReceiveTogether)
{
    TLocalHttpServer server;
    ASSERT_NE(server.Port(), 0);
    // The request is HTTP/1.0 and '*a' reads until the server closes the connection, with the
    // timeout of 10 seconds bounding a stuck read. The regular expressions run after the socket
    // has filled its buffers, so both libraries' buffer code is used in one state.
    EXPECT_EQ(Run("local socket = require('socket') "
                  "local c = assert(socket.connect('127.0.0.1', " +
                  std::to_string(server.Port()) +
                  ")) c:settimeout(10) "
                  "c:send('GET /both HTTP/1.0\\r\\n\\r\\n') "
                  "local status = c:receive('*l') local rest = c:receive('*a') c:close() "
                  "return rex_pcre.match(status, '^HTTP/1\\\\.1 (\\\\d+)'), rex_pcre.match(rest, 'hello from "
                  "(\\\\S+)$')"),
              (TTexts{"200", "/both"}));
}

} // namespace
