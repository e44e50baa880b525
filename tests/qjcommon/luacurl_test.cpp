// The scripts' curl module on a Lua state of its own, against an HTTP server
// the test starts on 127.0.0.1: constants, easy transfers with their
// callbacks, the argument checks of setopt and getinfo, escaping, closing,
// callbacks that fail or close their object, and the multi interface.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "qjcommon/scripting/luaCurl.h"
#include "support/httpserver.h"
#include "support/logcapture.h"
#include "support/luarun.h"

namespace
{

using TTexts = std::vector<std::string>;

// Each test gets a fresh fixture, so globals that one test's scripts set (`e`, `body`,
// `COUNT_URL`) are gone in the next, while several Run calls within one test share them. The
// server is a member, so it is listening before SetUp runs and is destroyed only after TearDown
// has closed the Lua state, whose finalizers may still release curl objects.
class CurlModule : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        OpenCurlBinding(L);
        // Drops whatever the library openers left on the stack, so that each test starts from an
        // empty one.
        lua_settop(L, 0);
        // A fatal failure here skips the test body, but gtest still calls TearDown. That is why
        // the state is created first: lua_close then has a real state to close.
        ASSERT_NE(m_server.Port(), 0);
        lua_pushstring(L, m_server.Url("/file").c_str());
        lua_setglobal(L, "URL");
    }
    // Closing the state runs the finalizers of curl objects a script left open, so tests need not
    // close every object themselves.
    void TearDown() override { lua_close(L); }

    // The results come back as text, one entry per returned value: true compares as "true", a
    // missing message as "nil", 42 as "42".
    std::vector<std::string> Run(const std::string& code) { return RunLua(L, code); }

    std::string ErrorOf(const std::string& code) { return LuaErrorOf(L, code); }

    // The answer tells the test what the server really received. A GET names its path; a POST
    // gives the body length, and on /count also the number of 'a' bytes, so damaged content shows
    // up even when the length is right: 'aaaa' gives "4 4", a single 'b' gives "1 0".
    TLocalHttpServer m_server{[](const TLocalHttpServer::TRequest& request) {
        // Has to stand before the general POST branch, which would otherwise answer /count with
        // the length alone.
        if (request.method == "POST" && request.path == "/count")
            return TLocalHttpServer::TResponse{
                200, std::to_string(request.body.size()) + " " +
                         std::to_string(std::count(request.body.begin(), request.body.end(), 'a'))};
        if (request.method == "POST")
            return TLocalHttpServer::TResponse{200, std::to_string(request.body.size())};
        return TLocalHttpServer::TResponse{200, "body of " + request.path};
    }};
    lua_State* L = nullptr;
};

/// A transfer of URL with a write function collecting into the global received.
constexpr const char* kCollect = "received = {} "
                                 "local function collect(data, bytes) received[#received + 1] = bytes "
                                 "return #bytes end ";

// Scripts may use these numbers directly, so the values are pinned as literals and not compared
// with the macros of the libcurl headers, which could change along with them.
TEST_F(CurlModule, ConstantsAndFields)
{
    EXPECT_EQ(Run("return curl._VERSION, curl._NAME, curl._SUPPORTED_CURLVERSION, curl.OPT_URL, "
                  "curl.OPT_INFILESIZE_LARGE, curl.INFO_RESPONSE_CODE, curl.OBSOLETE, curl.AUTH_ANY"),
              (TTexts{"1.1.0", "luacurl", "7.43.0", "10002", "30115", "2097154", "9", "4294967279"}));
    // Names that libcurl has since renamed or dropped still have to exist for older scripts;
    // OPT_SOURCE_URL even has a negative number.
    EXPECT_EQ(Run("return curl.OPT_KRB4LEVEL, curl.OPT_FTPLISTONLY, curl.OPT_SOURCE_URL, curl.OK, "
                  "curl.LOGIN_DENIED, curl.WRITE_ERROR, curl.INFO_COOKIELIST, curl.INFO_NONE, "
                  "curl.READFUNC_ABORT, curl.CLOSEPOLICY_CALLBACK"),
              (TTexts{"10063", "48", "-3335", "0", "67", "23", "4194332", "0", "268435456", "5"}));
    // The counts catch a constant that is lost or added without being named in the checks above.
    // The last value is false because _CURLVERSION must exist; its content depends on the libcurl
    // in use, so only its presence is tested.
    EXPECT_EQ(Run("local options, infos = 0, 0 for k in pairs(curl) do "
                  "if k:match('^OPT_') then options = options + 1 elseif k:match('^INFO_') then infos = "
                  "infos + 1 end "
                  "end return options, infos, package.loaded.curl == curl, curl._CURLVERSION == nil"),
              (TTexts{"113", "30", "true", "false"}));
    // A Lua number holding an unsigned 32-bit mask has to become the same bits as a long.
    // 4294967279 is 2^32 - 17, so the result is -17, which is also what CURLAUTH_ANY gives as a
    // long, whether long has 32 or 64 bits.
    EXPECT_EQ(CurlOptionLong(4294967279.0), static_cast<long>(CURLAUTH_ANY));
    // Negative values pass unchanged, since -1 has a meaning of its own for some options, such as
    // the body size.
    EXPECT_EQ(CurlOptionLong(-1.0), -1L);
    // Fractions are cut off, not rounded: 80.9 gives 80.
    EXPECT_EQ(CurlOptionLong(80.9), 80L);
}

// On success perform returns just true; on failure it returns nil, libcurl's message and its code.
// A write function must return the number of bytes it took, and returning nothing counts as taking
// none. In the progress case the 1 stops the transfer with code 42 before any body arrives, so
// `seen` stays nil; OPT_NOPROGRESS must be false or libcurl never calls that function. The POST
// body there is 50 * 2 + 1 = 101 bytes.
TEST_F(CurlModule, EasyTransferWithCallbacks)
{
    // Header lines arrive one per call with their line ending, the status line first, which is why
    // headers[1] ends in \r\n.
    EXPECT_EQ(Run(std::string(kCollect) +
                  "headers = {} local e = curl.new() "
                  "assert(e:setopt(curl.OPT_URL, URL)) "
                  "assert(e:setopt(curl.OPT_WRITEFUNCTION, collect)) "
                  "assert(e:setopt(curl.OPT_HEADERFUNCTION, function(d, line) headers[#headers + 1] = line "
                  "return #line end)) "
                  "local ok = e:perform() "
                  "return ok, table.concat(received), e:getinfo(curl.INFO_RESPONSE_CODE), "
                  "headers[1], e:getinfo(curl.INFO_EFFECTIVE_URL) == URL, "
                  "type(e:getinfo(curl.INFO_TOTAL_TIME))"),
              (TTexts{"true", "body of /file", "200", "HTTP/1.1 200 OK\r\n", "true", "number"}));

    // The data value comes first; the progress function can stop the transfer.
    EXPECT_EQ(Run("local seen local e = curl.new() e:setopt(curl.OPT_URL, URL) "
                  "e:setopt(curl.OPT_WRITEDATA, 7.9) "
                  "e:setopt(curl.OPT_WRITEFUNCTION, function(data, bytes) seen = data return #bytes end) "
                  "e:setopt(curl.OPT_NOPROGRESS, false) "
                  "e:setopt(curl.OPT_PROGRESSFUNCTION, function() return 1 end) "
                  "local ok, message, code = e:perform() return seen, ok, code"),
              (TTexts{"nil", "nil", "42"}));

    // A table as data arrives as itself; the POST body string stays alive while libcurl needs it.
    EXPECT_EQ(
        Run("local sink = {} local e = curl.new() e:setopt(curl.OPT_URL, URL) "
            "e:setopt(curl.OPT_WRITEDATA, sink) "
            "e:setopt(curl.OPT_WRITEFUNCTION, function(data, bytes) data[#data + 1] = bytes return #bytes "
            "end) "
            "e:setopt(curl.OPT_POSTFIELDS, string.rep('ab', 50) .. 'c') collectgarbage() collectgarbage() "
            "local ok = e:perform() e:close() return ok, table.concat(sink)"),
        (TTexts{"true", "101"}));

    // A write function that returns nothing stops with libcurl's write error.
    EXPECT_EQ(Run("local e = curl.new() e:setopt(curl.OPT_URL, URL) "
                  "e:setopt(curl.OPT_WRITEFUNCTION, function() end) return e:perform()"),
              (TTexts{"nil", "Failed writing received data to disk/application", "23"}));
}

// libcurl does not copy the body given as OPT_POSTFIELDS, it keeps the pointer. If the binding let
// go of the old string on replacement, the collector could free memory that is still being sent.
TEST_F(CurlModule, APostBodyReplacedDuringItsUploadIsSentWhole)
{
    // The progress function replaces the body while libcurl is still sending the old one and
    // drops the script's last reference to it: the old body stays alive until the transfer ends.
    lua_pushstring(L, m_server.Url("/count").c_str());
    lua_setglobal(L, "COUNT_URL");
    // The 8 MiB body is large so that the progress function sees the upload half done (0 < un <
    // ut). `body` is a global, so setting it to nil removes the script's last reference. The first
    // answer must count 8388608 bytes, each an 'a'; the second perform must send the replacement,
    // one byte without an 'a', hence "1 0".
    EXPECT_EQ(Run("local sink = {} local e = curl.new() e:setopt(curl.OPT_URL, COUNT_URL) "
                  "body = string.rep('a', 8 * 1024 * 1024) e:setopt(curl.OPT_POSTFIELDS, body) "
                  "e:setopt(curl.OPT_WRITEFUNCTION, function(_, bytes) sink[#sink + 1] = bytes return #bytes end) "
                  "replaced = false e:setopt(curl.OPT_NOPROGRESS, false) "
                  "e:setopt(curl.OPT_PROGRESSFUNCTION, function(_, dt, dn, ut, un) "
                  "  if not replaced and un > 0 and un < ut then replaced = true "
                  "    e:setopt(curl.OPT_POSTFIELDS, 'b') body = nil collectgarbage() collectgarbage() end "
                  "  return 0 end) "
                  "local ok = e:perform() "
                  "local first = table.concat(sink) sink = {} "
                  "local again = e:perform() e:close() "
                  "return replaced, ok, first, again, table.concat(sink)"),
              (TTexts{"true", "true", "8388608 8388608", "true", "1 0"}));
}

// Body and size may be set in either order, so a lone setopt cannot judge them: the check comes
// when the transfer starts, at perform or at the multi object's add. Once a multi object holds the
// transfer there is no such later moment, and setopt itself refuses a change that would make the
// size exceed the body, leaving the earlier pair in force, hence the final "20 20".
TEST_F(CurlModule, AStatedBodySizeBeyondTheBodyIsRefused)
{
    // libcurl sends as many bytes as the stated size says from the body it was given: beyond the
    // body that is the process's memory. Each row sets a body and a size on a fresh object and
    // performs; the server answers a POST with the body's length and its count of 'a'.
    lua_pushstring(L, m_server.Url("/count").c_str());
    lua_setglobal(L, "COUNT_URL");
    // A global function, because each Run is a chunk of its own and a local would be gone by the
    // next call.
    Run("function post(setup) local sink = {} local e = curl.new() e:setopt(curl.OPT_URL, COUNT_URL) "
        "e:setopt(curl.OPT_WRITEFUNCTION, function(_, bytes) sink[#sink + 1] = bytes return #bytes end) "
        "setup(e) local ok, message, code = e:perform() return ok, message, code, table.concat(sink) end");
    // The empty last text is the collected answer: a refused transfer received nothing.
    const TTexts refused{"nil", "A libcurl function was given a bad argument", "43", ""};
    // `setup` is Lua source spliced into a function that takes the easy object as `e`; `results`
    // are the four values that post returns.
    struct TCase {
        const char* setup;
        TTexts results;
    };
    // The refused rows state 5000 bytes for a body of 10, and 300 MiB for a body of 4, once with
    // the size last and once with it first. A smaller size is allowed and cuts the body: 4 of 10
    // bytes gives "4 4".
    const TCase cases[] = {
        {"e:setopt(curl.OPT_POSTFIELDS, string.rep('a', 10)) e:setopt(curl.OPT_POSTFIELDSIZE, 5000)", refused},
        {"e:setopt(curl.OPT_POSTFIELDSIZE_LARGE, 300 * 1024 * 1024) e:setopt(curl.OPT_POSTFIELDS, 'aaaa')",
         refused},
        // A size that fits, and -1 (the body's text length), are sent as they are.
        {"e:setopt(curl.OPT_POSTFIELDS, string.rep('a', 10)) e:setopt(curl.OPT_POSTFIELDSIZE, 4)",
         {"true", "nil", "nil", "4 4"}},
        {"e:setopt(curl.OPT_POSTFIELDSIZE, 10) e:setopt(curl.OPT_POSTFIELDS, string.rep('a', 10))",
         {"true", "nil", "nil", "10 10"}},
        {"e:setopt(curl.OPT_POSTFIELDSIZE_LARGE, -1) e:setopt(curl.OPT_POSTFIELDS, 'aaa')",
         {"true", "nil", "nil", "3 3"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Run(std::string("return post(function(e) ") + c.setup + " end)"), c.results) << c.setup;
    // Only the three accepted rows may have reached the server; the two refused ones must fail
    // before a request is made.
    const auto requests = m_server.Requests();
    // Fatal, because the next check indexes into the list.
    ASSERT_EQ(requests.size(), 3u);
    // The first request comes from the third row, whose ten bytes were cut to the stated four.
    EXPECT_EQ(requests[0].body, "aaaa");

    // One object reused with a shorter body: refused until the size is told again.
    EXPECT_EQ(Run("local e = curl.new() e:setopt(curl.OPT_URL, COUNT_URL) "
                  "e:setopt(curl.OPT_WRITEFUNCTION, function(_, bytes) return #bytes end) "
                  "e:setopt(curl.OPT_POSTFIELDS, string.rep('a', 20)) e:setopt(curl.OPT_POSTFIELDSIZE, 20) "
                  "local first = e:perform() e:setopt(curl.OPT_POSTFIELDS, 'aaaaa') "
                  "local ok, message, code = e:perform() e:setopt(curl.OPT_POSTFIELDSIZE, 5) "
                  "return first, ok, code, e:perform()"),
              (TTexts{"true", "nil", "43", "true"}));
    // Three from the table plus two from the reused object. Its middle perform, with 20 bytes
    // still stated for a body of 5, added none.
    EXPECT_EQ(m_server.Requests().size(), 5u);
    EXPECT_EQ(m_server.Requests().back().body, "aaaaa");

    // A multi object refuses to take such a transfer, and one it holds keeps a body that fits.
    EXPECT_EQ(Run("local m = curl.new_multi() local e = curl.new() e:setopt(curl.OPT_URL, COUNT_URL) "
                  "local sink = {} "
                  "e:setopt(curl.OPT_WRITEFUNCTION, function(_, bytes) sink[#sink + 1] = bytes return #bytes end) "
                  "e:setopt(curl.OPT_POSTFIELDS, string.rep('a', 20)) e:setopt(curl.OPT_POSTFIELDSIZE, 21) "
                  "local _, _, addCode = m:add(e) e:setopt(curl.OPT_POSTFIELDSIZE, 20) m:add(e) "
                  "local _, _, bodyCode = e:setopt(curl.OPT_POSTFIELDS, 'a') "
                  "local _, _, sizeCode = e:setopt(curl.OPT_POSTFIELDSIZE_LARGE, 2^40) "
                  "local deadline = os.time() + 10 local running "
                  "repeat running = m:perform() until running == 0 or os.time() > deadline "
                  "return addCode, bodyCode, sizeCode, running, table.concat(sink)"),
              (TTexts{"43", "43", "43", "0", "20 20"}));
}

// An easy perform may drop replaced bodies once its own transfer is over, but a refused perform
// ran no transfer, and the multi object may still be reading the old body.
TEST_F(CurlModule, ABodyAMultiTransferSendsOutlivesARefusedPerform)
{
    // The body is replaced while the multi transfer sends it, and the object's own perform,
    // refused while the multi object holds it, must not let the old body go.
    lua_pushstring(L, m_server.Url("/count").c_str());
    lua_setglobal(L, "COUNT_URL");
    // Here the progress function only records the counts; the replacement happens between two
    // m:perform calls, when the upload is partly done. select(3, ...) picks the code of the
    // refused perform, 2. Both collections follow the refusal, so a body released by it would be
    // gone before the upload continues. The deadline keeps a stalled transfer from looping
    // forever.
    EXPECT_EQ(Run("local m = curl.new_multi() local e = curl.new() e:setopt(curl.OPT_URL, COUNT_URL) "
                  "local sink = {} "
                  "e:setopt(curl.OPT_WRITEFUNCTION, function(_, bytes) sink[#sink + 1] = bytes return #bytes end) "
                  "body = string.rep('a', 8 * 1024 * 1024) e:setopt(curl.OPT_POSTFIELDS, body) "
                  "local total, sent = 0, 0 e:setopt(curl.OPT_NOPROGRESS, false) "
                  "e:setopt(curl.OPT_PROGRESSFUNCTION, function(_, dt, dn, ut, un) total, sent = ut, un return 0 end) "
                  "m:add(e) "
                  "local replaced, refusal local deadline = os.time() + 10 local running "
                  "repeat running = m:perform() "
                  "  if not replaced and sent > 0 and sent < total then replaced = true "
                  "    e:setopt(curl.OPT_POSTFIELDS, 'b') body = nil "
                  "    refusal = select(3, e:perform()) collectgarbage() collectgarbage() end "
                  "until running == 0 or os.time() > deadline "
                  "return replaced, refusal, running, table.concat(sink)"),
              (TTexts{"true", "2", "0", "8388608 8388608"}));
}

// Two kinds of failure are kept apart: wrong use from the script raises a Lua error, while a
// refusal by libcurl comes back as nil, message and code, which the script can handle.
TEST_F(CurlModule, SetoptAndGetinfoChecks)
{
    // A global, so that the Run and ErrorOf calls below work on the same object. No transfer is
    // ever run on it.
    Run("e = curl.new()");
    // Method calls count the arguments after the object, as Lua's messages do.
    struct TCase {
        const char* code;
        // Only a part of the raised message, as Lua may put the chunk's position in front of it.
        const char* error;
    };
    // The count in "Invalid number of arguments 2" includes the object, unlike the numbers in the
    // "bad argument" messages: e:setopt(curl.OPT_URL) passes the object and the option. In the
    // OPT_HTTPHEADER row the option is #1 and 'a' is #2, so the table is #3.
    const TCase errors[] = {
        {"e:setopt(curl.OPT_VERBOSE, 1)", "bad argument #2 to 'setopt' (boolean value expected)"},
        {"e:setopt(12345, 1)", "Not supported curl option 12345"},
        {"e:setopt(curl.OPT_URL)", "Invalid number of arguments 2 to `setopt' method"},
        {"e:setopt(curl.OPT_URL, {})", "argument #2 type table is not compatible with this option"},
        {"e:setopt(curl.OPT_URL, print)", "argument #2 type function is not compatible with this option"},
        {"e:setopt(curl.OPT_PORT, 'x')", "bad argument #2 to 'setopt' (number expected, got string)"},
        {"e:setopt(curl.OPT_WRITEFUNCTION, 1)",
         "bad argument #2 to 'setopt' (function expected, got number)"},
        {"e:setopt(curl.OPT_HTTPHEADER, 'a', {})",
         "bad argument #3 to 'setopt' (string expected, got table)"},
        {"e:setopt('x', 1)", "bad argument #1 to 'setopt' (number expected, got string)"},
        {"e.setopt(io.stdout, 1, 1)", "bad argument #1 to 'setopt' (curlT expected, got userdata)"},
    };
    // The second ErrorOf, after <<, runs only when the check fails, to show the actual message.
    for (const TCase& c : errors)
        EXPECT_NE(ErrorOf(c.code).find(c.error), std::string::npos) << c.code << " -> " << ErrorOf(c.code);

    // An explicit nil is a valid value for a string option, while leaving the argument out raises
    // an error, as in the table above.
    EXPECT_EQ(Run("return e:setopt(curl.OPT_URL, nil)"), TTexts{"true"});
    // The module still has the constant, but the option is answered with code 48 instead of a Lua
    // error, so an old script can carry on.
    EXPECT_EQ(Run("return e:setopt(curl.OPT_CLOSEPOLICY, 1)"),
              (TTexts{"nil", "An unknown option was passed in to libcurl", "48"}));
    EXPECT_EQ(Run("return e:setopt(curl.OPT_SOURCE_QUOTE, 'a')"),
              (TTexts{"nil", "An unknown option was passed in to libcurl", "48"}));
    EXPECT_EQ(Run("return e:setopt(curl.OPT_HTTPPOST, 'a')"),
              (TTexts{"nil", "A libcurl function was given a bad argument", "43"}));
    // Each call but the last is cut to its first result, so six values come back. 2^40 does not
    // fit in 32 bits and must still be accepted for a _LARGE option, and a number is accepted as a
    // body.
    EXPECT_EQ(
        Run("return e:setopt(curl.OPT_DNS_USE_GLOBAL_CACHE, true), e:setopt(curl.OPT_RANDOM_FILE, 'x'), "
            "e:setopt(curl.OPT_HTTPAUTH, curl.AUTH_ANY), e:setopt(curl.OPT_INFILESIZE_LARGE, 2^40), "
            "e:setopt(curl.OPT_WRITEDATA, {}), e:setopt(curl.OPT_POSTFIELDS, 12)"),
        (TTexts{"true", "true", "true", "true", "true", "true"}));
    // This message is not libcurl's, and no code follows it: getinfo returns two values here, not
    // three.
    EXPECT_EQ(Run("return e:getinfo(curl.INFO_NONE)"), (TTexts{"nil", "Invalid CURLINFO number: 0"}));
    // The message gives the number in decimal: 0x400022 is 4194304 + 34 = 4194338.
    EXPECT_EQ(Run("return e:getinfo(0x400022)"), (TTexts{"nil", "Invalid CURLINFO number: 4194338"}));
    EXPECT_EQ(Run("return e:getinfo(0x600008)"), (TTexts{"nil", "Invalid CURLINFO number: 6291464"}));
    // Here the failure has libcurl's own message and code 48, so the number did get as far as
    // libcurl.
    EXPECT_EQ(Run("return e:getinfo(0x100099)"),
              (TTexts{"nil", "An unknown option was passed in to libcurl", "48"}));
    // With no transfer done there is no content type, which gives nil and not an error. A list
    // result is a table.
    EXPECT_EQ(Run("return e:getinfo(curl.INFO_CONTENT_TYPE), type(e:getinfo(curl.INFO_SSL_ENGINES))"),
              (TTexts{"nil", "table"}));
}

TEST_F(CurlModule, EscapeAndClosing)
{
    // The doubled backslash leaves \0 for Lua, so the string has three bytes with a zero in the
    // middle. Escaped it is a%00b, five characters; code that stopped at the zero byte would give
    // 1.
    EXPECT_EQ(
        Run("return curl.escape('a b'), curl.unescape('a%20b'), #curl.escape('a\\0b'), curl.escape(12)"),
        (TTexts{"a%20b", "a b", "5", "12"}));
    // Numbers are taken as strings, but nil and a missing argument both raise an error.
    EXPECT_NE(ErrorOf("curl.escape(nil)").find("string parameter expected"), std::string::npos);
    EXPECT_NE(ErrorOf("curl.unescape()").find("string parameter expected"), std::string::npos);
    EXPECT_EQ(Run("local e = curl.new() return e:close()"), TTexts{"true"});
    // Closing an easy object twice is an error, whereas a multi object below accepts repeated
    // closing.
    EXPECT_NE(ErrorOf("local e = curl.new() e:close() e:close()").find("attempt to use closed curl object"),
              std::string::npos);
    // A script can reach __gc as a method. It has to leave the object marked as closed, because
    // the collector will call it again later.
    EXPECT_NE(ErrorOf("local e = curl.new() e:__gc() e:perform()").find("attempt to use closed curl object"),
              std::string::npos);
    // With no finished transfer to report, info returns -1.
    EXPECT_EQ(Run("local m = curl.new_multi() local r = m:info() m:close() m:close() m:__gc() return r"),
              TTexts{"-1"});
    // Closing again is allowed, but using the closed multi object is not.
    EXPECT_NE(
        ErrorOf("local m = curl.new_multi() m:close() m:perform()").find("attempt to use closed curl object"),
        std::string::npos);
}

// A Lua error must not jump out through libcurl's C frames, so it is logged and the transfer ends
// with the write error. Closing the object in its callback gives code 23 too, although the
// callback returned the full byte count. The coroutine case needs the callback to run on a state
// that still exists, not on the collected one that made the object. In the read case the second
// call returns nothing, which ends the body; the server then reports exactly the `asked` bytes of
// the first call.
TEST_F(CurlModule, FailingCallbacksAbortTheTransfer)
{
    {
        // Lives only inside this block, so the later cases are not captured.
        TLogCapture log(eLogError);
        EXPECT_EQ(Run("local e = curl.new() e:setopt(curl.OPT_URL, URL) "
                      "e:setopt(curl.OPT_WRITEFUNCTION, function() error('broken sink') end) "
                      "return e:perform()"),
                  (TTexts{"nil", "Failed writing received data to disk/application", "23"}));
        // The cause is found in the log alone, since the script sees just libcurl's general
        // message.
        EXPECT_TRUE(log.Contains("Error in the curl write callback"))
            << (log.Lines().empty() ? "" : log.Lines()[0]);
        EXPECT_TRUE(log.Contains("broken sink"));
    }
    // Closing its own object from the callback: the transfer stops, the object stays closed.
    EXPECT_EQ(Run("local e = curl.new() e:setopt(curl.OPT_URL, URL) "
                  "e:setopt(curl.OPT_WRITEFUNCTION, function(d, bytes) e:close() return #bytes end) "
                  "local ok, message, code = e:perform() "
                  "return ok, code, select(2, pcall(e.getinfo, e, curl.INFO_RESPONSE_CODE))"),
              (TTexts{"nil", "23", "attempt to use closed curl object"}));
    // Made in a coroutine that has ended and been collected.
    EXPECT_EQ(Run(std::string(kCollect) +
                  "local e = coroutine.wrap(function() local e = curl.new() e:setopt(curl.OPT_URL, URL) "
                  "e:setopt(curl.OPT_WRITEFUNCTION, collect) return e end)() "
                  "collectgarbage() collectgarbage() "
                  "return e:perform(), table.concat(received)"),
              (TTexts{"true", "body of /file"}));
    // A read function that offers far more than the buffer holds: only what fits is sent.
    EXPECT_EQ(
        Run(std::string(kCollect) +
            "local asked, calls = nil, 0 local e = curl.new() e:setopt(curl.OPT_URL, URL) "
            "e:setopt(curl.OPT_POST, true) e:setopt(curl.OPT_WRITEFUNCTION, collect) "
            "e:setopt(curl.OPT_READFUNCTION, function(d, size) calls = calls + 1 "
            "if calls == 1 then asked = size return string.rep('x', 1000000) end end) "
            "local ok = e:perform() return ok, asked < 1000000, tonumber(table.concat(received)) == asked"),
        (TTexts{"true", "true", "true"}));
}

// libcurl keeps only a pointer to a header list, so the binding must hold one list per object for
// as long as that object uses it.
TEST_F(CurlModule, HeaderListsBelongToTheirObject)
{
    // The list of `b` is set between the two settings of `a`, so a list shared by both objects, or
    // freed for the wrong one, would show in the requests.
    EXPECT_EQ(
        Run(std::string(kCollect) +
            "local a, b = curl.new(), curl.new() "
            "for _, e in ipairs({a, b}) do e:setopt(curl.OPT_URL, URL) e:setopt(curl.OPT_WRITEFUNCTION, "
            "collect) end "
            "a:setopt(curl.OPT_HTTPHEADER, 'X-First: 1', 'X-Second: 1') "
            "b:setopt(curl.OPT_HTTPHEADER, 'X-Other: 1') "
            "a:setopt(curl.OPT_HTTPHEADER, 'X-First: 2') "
            "return a:perform(), b:perform()"),
        (TTexts{"true", "true"}));
    // The performs run one after the other, so requests[0] belongs to `a` and requests[1] to `b`.
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Compares the complete line, so a different value counts as absent.
    auto has = [](const TLocalHttpServer::TRequest& request, const std::string& header) {
        for (const auto& line : request.headers)
            if (line == header)
                return true;
        return false;
    };
    EXPECT_TRUE(has(requests[0], "X-First: 2"));
    EXPECT_FALSE(has(requests[0], "X-First: 1"));
    // Setting the option again replaces the whole list and does not merge by header name: X-Second
    // was in the first list only and must be gone.
    EXPECT_FALSE(has(requests[0], "X-Second: 1"));
    EXPECT_TRUE(has(requests[1], "X-Other: 1"));
    EXPECT_FALSE(has(requests[1], "X-First: 2"));
}

TEST_F(CurlModule, MultiRunsTwoTransfers)
{
    // `handles` keeps the easy objects referenced while the multi object runs them. perform
    // returns the number still running, so the loop repeats until that is 0 or the deadline
    // passes. Each info call hands out one finished easy object, then -1 when none is left. Either
    // transfer may finish first, so the bodies are sorted before they are compared.
    EXPECT_EQ(
        Run("local bodies = {} local m = curl.new_multi() local handles = {} "
            "for i = 1, 2 do local e = curl.new() e:setopt(curl.OPT_URL, URL .. i) "
            "e:setopt(curl.OPT_WRITEFUNCTION, function(d, bytes) bodies[#bodies + 1] = bytes return #bytes "
            "end) m:add(e) handles[i] = e end "
            "local deadline = os.time() + 10 local running "
            "repeat running = m:perform() until running == 0 or os.time() > deadline "
            "local first, second, third = m:info(), m:info(), m:info() "
            "table.sort(bodies) "
            "return running, type(first), type(second), first ~= second, third, bodies[1], bodies[2]"),
        (TTexts{"0", "userdata", "userdata", "true", "-1", "body of /file1", "body of /file2"}));
}

// The callback closes both objects while libcurl is still inside their transfer, so the handles
// cannot simply be freed on the spot. The loop ends when perform raises an error for the closed
// multi object, or at the deadline. `b` was never closed by a callback, so it must outlive its
// multi object and still close normally.
TEST_F(CurlModule, MultiObjectsClosedByCallbacks)
{
    // An easy object and the multi object closed from inside the multi's own perform.
    EXPECT_EQ(
        Run("local m = curl.new_multi() local a, b = curl.new(), curl.new() "
            "a:setopt(curl.OPT_URL, URL) b:setopt(curl.OPT_URL, URL) "
            "a:setopt(curl.OPT_WRITEFUNCTION, function(d, bytes) a:close() m:close() return #bytes end) "
            "b:setopt(curl.OPT_WRITEFUNCTION, function(d, bytes) return #bytes end) "
            "m:add(a) m:add(b) "
            "local deadline = os.time() + 10 "
            "while os.time() <= deadline and pcall(m.perform, m) do end "
            "collectgarbage() "
            "return select(2, pcall(a.close, a)), select(2, pcall(m.info, m)), b:close()"),
        (TTexts{"attempt to use closed curl object", "attempt to use closed curl object", "true"}));
}

} // namespace
