// The modules scripts require with no file on disk (package.path and cpath
// empty): LuaSocket's modules and C cores, the debugger client, their chunk
// names in errors, and an HTTP request to a server the test starts on
// 127.0.0.1.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qjcommon/scripting/luaPreloads.h"
#include "support/httpserver.h"
#include "support/luarun.h"

namespace
{

using TTexts = std::vector<std::string>;

// Every test gets a fresh Lua state whose search paths are cleared, so a require can only be
// answered by a loader in package.preload or by a module already loaded in that state.
class PreloadedModules : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        // Finds or creates the table and leaves it on top of the stack for the call below; the 2
        // is only a size hint.
        luaL_findtable(L, LUA_GLOBALSINDEX, "package.preload", 2);
        OpenModuleLoaders(L);
        lua_settop(L, 0);
        // The chunk returns no values, hence the empty list. A fatal failure here in SetUp keeps
        // the test body from running.
        ASSERT_EQ(Run("package.path = '' package.cpath = ''"), TTexts{});
    }
    void TearDown() override { lua_close(L); }

    TTexts Run(const std::string& code) { return RunLua(L, code); }
    lua_State* L = nullptr;
};

TEST_F(PreloadedModules, RequireLoadsEachModuleOnce)
{
    // The loader is wrapped in a counter before the first require. The second require is answered
    // from package.loaded, so the count stays at 1 and both results are the same table.
    EXPECT_EQ(Run("local calls, loader = 0, package.preload['socket.http'] "
                  "package.preload['socket.http'] = function(...) calls = calls + 1 return loader(...) end "
                  "local first, second = require('socket.http'), require('socket.http') "
                  "return first == second, calls, type(first.request)"),
              (TTexts{"true", "1", "function"}));
    EXPECT_EQ(Run("return type(require('socket.headers').canonic), require('ltn12')._VERSION, "
                  "type(require('mime').b64), type(require('socket.url').parse), "
                  "type(require('socket.tp').connect), "
                  "type(require('socket.ftp').get), type(require('socket.smtp').send), "
                  "type(require('socket.core')), type(require('mime.core'))"),
              (TTexts{"table", "LTN12 1.0.3", "function", "function", "function", "function", "function",
                      "table", "table"}));
    // The extra parentheses round the b64 call cut it to its first result, so the list ends at
    // "aGk=".
    EXPECT_EQ(Run("local socket = require('socket') "
                  "return type(socket.gettime()), _G.socket == socket, _G.ltn12 == require('ltn12'), "
                  "_G.mime == require('mime'), (require('mime').b64('hi'))"),
              (TTexts{"number", "true", "true", "true", "aGk="}));
}

TEST_F(PreloadedModules, ErrorsNameTheModulesChunk)
{
    // The traceback handler runs before the stack unwinds, so the frames inside the module are
    // still listed with their chunk name. select(2, ...) drops the false from xpcall and leaves
    // one text.
    const TTexts result =
        Run("return select(2, xpcall(function() return require('socket.url').escape(nil) end, "
            "debug.traceback))");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_NE(result[0].find("socket/url.lua"), std::string::npos) << result[0];
    // The module is required as plain 'ltn12', yet its chunk name carries the socket/ prefix.
    const TTexts ltn12 =
        Run("return select(2, xpcall(function() return require('ltn12').pump.all(nil, nil) end, "
            "debug.traceback))");
    ASSERT_EQ(ltn12.size(), 1u);
    EXPECT_NE(ltn12[0].find("socket/ltn12.lua"), std::string::npos) << ltn12[0];
}

TEST_F(PreloadedModules, DebuggerClientNeedsNoFile)
{
    // The calls before the return only have to finish without raising. connect must answer nil
    // plus a message rather than raise, so a script can test its result.
    EXPECT_EQ(Run("local mobdebug = require('mobdebug') "
                  "mobdebug.start() mobdebug.on() mobdebug.off() mobdebug.coro() mobdebug.done() "
                  "mobdebug.loop() mobdebug.listen() mobdebug.moai() mobdebug.scratchpad() "
                  "return mobdebug._VERSION, mobdebug.connect('127.0.0.1', 8172)"),
              (TTexts{"0.553", "nil", "remote debugging is not available"}));
    // Preloads are looked up by the full name, so a loaded parent module does not answer for a
    // dotted child.
    EXPECT_NE(LuaErrorOf(L, "require('mobdebug.missing')").find("module 'mobdebug.missing' not found"),
              std::string::npos);
}

TEST_F(PreloadedModules, HttpRequestToLocalServer)
{
    TLocalHttpServer server;
    ASSERT_NE(server.Port(), 0);
    // The timeout, in seconds, bounds the wait if the server does not answer. The content length
    // is the 16 bytes of "hello from /page".
    EXPECT_EQ(Run("local http = require('socket.http') http.TIMEOUT = 10 "
                  "local body, code, headers, status = http.request('" +
                  server.Url("/page") +
                  "') "
                  "return body, code, headers['content-length'], status"),
              (TTexts{"hello from /page", "200", "16", "HTTP/1.1 200 OK"}));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].path, "/page");
}

} // namespace
