// The runners of Lua code: texts with and without a chunk name, texts whose
// results stay, registry references and files, and hooks called by name with
// typed arguments and result slots; each leaves the stack as it found it.

#include <string>
#include <vector>

#include "baselib/scripthost.h"
#include "baselib/sprite.h"
#include "qjcommon/scripting/argument.h"
#include "qjcommon/scripting/luaHooks.h"
#include "scriptingtest.h"
#include "support/filebytes.h"
#include "support/tempdir.h"

namespace
{

using TTexts = std::vector<std::string>;

// Gives the tests a shared set of global Lua functions and a counter. The functions both, raise
// and echo add to calls, so a test can tell whether a hook really ran; five, three and give leave
// the counter alone.
class LuaRunners : public TScriptingTest
{
  protected:
    void SetUp() override
    {
        TScriptingTest::SetUp();
        // The chunk only defines globals and returns nothing, hence the empty list. A fatal
        // failure in SetUp keeps the test body from running on a half-prepared state.
        ASSERT_EQ(Run("calls = 0\n"
                      "function both() calls = calls + 1 return 5, true end\n"
                      "function five() return 5 end\n"
                      "function three() return 3 end\n"
                      "function raise() calls = calls + 1 error('hook broke') end\n"
                      "function echo(...) calls = calls + 1 last = {...} return select('#', ...) end\n"
                      "function give(...) return ... end\n"),
                  TTexts{});
    }
};

// The tag set on a slot before the call picks the conversion, and the slot's position picks the
// return value it takes.
TEST_F(LuaRunners, ResultSlotsAreFilledByTheirTags)
{
    TArgument number, flag;
    number.SetType(A_INT);
    flag.SetType(A_BOOL);
    TArgument* slots[] = {&number, &flag};
    {
        TLogCapture log;
        EXPECT_TRUE(CallLuaHook("both", {}, slots));
        EXPECT_TRUE(log.Lines().empty());
    }
    EXPECT_EQ(number.GetInt(), 5);
    EXPECT_TRUE(flag.GetBool());
    EXPECT_EQ(lua_gettop(L), m_iTop);

    // The call before left true in flag. The tag is set anew, and after the failing call the slot
    // has to read false.
    flag.SetType(A_BOOL);
    {
        TLogCapture log;
        // five returns a single value, so the second slot meets nil, which is no boolean, and the
        // call fails.
        EXPECT_FALSE(CallLuaHook("five", {}, slots));
        ASSERT_EQ(log.Texts().size(), 2u);
        // With more than one slot the message adds the position of the value; a single slot gets
        // the short form checked in MismatchMessagesByTag.
        EXPECT_EQ(log.Texts()[0], "Function 'five' must return a boolean value as 2. return value");
        EXPECT_TRUE(log.Contains("ret")) << log.Texts()[1];
    }
    EXPECT_EQ(number.GetInt(), 5);
    EXPECT_FALSE(flag.GetBool());
    EXPECT_EQ(lua_gettop(L), m_iTop);

    // A table-like result is treated more mildly than a boolean: the number 3 is no point, which
    // is logged, yet the call counts as done and the point reads (0,0).
    TArgument point;
    point.SetType(A_POINT);
    TArgument* pointSlot[] = {&point};
    {
        TLogCapture log;
        EXPECT_TRUE(CallLuaHook("three", {}, pointSlot)) << "a point that does not fit keeps the call";
        EXPECT_EQ(log.Texts(), TTexts{"Function 'three' must return a table (with x,y values)"});
    }
    EXPECT_EQ(point.GetPoint(), wxPoint(0, 0));
    EXPECT_EQ(lua_gettop(L), m_iTop);
}

TEST_F(LuaRunners, MismatchMessagesByTag)
{
    // ok and message are independent: a value can be reported as unfit while the call still
    // returns true.
    struct Case {
        int tag;
        const char* returned; ///< Lua expression given to give()
        bool ok;
        const char* message; ///< the short form; "" when the value fits
    };
    // The rows form three groups. The first six fit, some through Lua's own conversions: '7'
    // serves as a number and 42 as a string. Misfits for A_BOOL, A_INT, A_FLOAT and A_STRING fail
    // the call. Misfits for A_RECT and A_OBJECT are just logged; the text '(4,1)' is not taken for
    // the object with that id.
    const Case cases[] = {
        {A_INT, "'7'", true, ""},
        {A_FLOAT, "'2.5'", true, ""},
        {A_STRING, "42", true, ""},
        {A_PATH, "'zorpath:a.png'", true, ""},
        {A_RECT, "{x=1, y=2, width=3, height=4}", true, ""},
        {A_OBJECT, "Scenes.Lighthouse", true, ""},
        {A_BOOL, "1", false, "Function 'give' must return a boolean value"},
        {A_INT, "'x'", false, "Function 'give' must return a number value"},
        {A_FLOAT, "nil", false, "Function 'give' must return a number value"},
        {A_STRING, "{}", false, "Function 'give' must return a string value"},
        {A_RECT, "{x=1, y=2}", true, "Function 'give' must return a table (with x,y,width,height values)"},
        {A_OBJECT, "'(4,1)'", true, "Function 'give' must return a gloamcrest object"},
    };
    for (const Case& c : cases) {
        // The value is stored in a table before give() hands it out. For the nil row this makes an
        // empty table, and given[1] still reads nil.
        ASSERT_EQ(Run(std::string("given = {") + c.returned + "}"), TTexts{});
        // Replaces the give() of SetUp, which returned its own arguments; the hook is called
        // without arguments here.
        ASSERT_EQ(Run("function give() return given[1] end"), TTexts{});
        // A fresh slot per case, so no value of the case before can pass for a result.
        TArgument slot;
        slot.SetType(c.tag);
        TArgument* slots[] = {&slot};
        TLogCapture log(eLogWarning);
        EXPECT_EQ(CallLuaHook("give", {}, slots), c.ok) << c.returned;
        if (*c.message)
            EXPECT_EQ(log.Texts(), TTexts{c.message}) << c.returned;
        else
            EXPECT_TRUE(log.Lines().empty()) << c.returned;
        EXPECT_EQ(lua_gettop(L), m_iTop);
    }

    // Five different tags in one call show that each slot takes the value at its own position, and
    // that a converted value does not shift those after it.
    TArgument text, path, rect, object, number;
    text.SetType(A_STRING);
    path.SetType(A_PATH);
    rect.SetType(A_RECT);
    object.SetType(A_OBJECT);
    number.SetType(A_FLOAT);
    TArgument* slots[] = {&text, &path, &rect, &object, &number};
    ASSERT_EQ(Run("function give() return 42, 'zorpath:a.png', {x=1, y=2, width=3, height=4}, "
                  "Scenes.Lighthouse, '2.5' end"),
              TTexts{});
    EXPECT_TRUE(CallLuaHook("give", {}, slots));
    EXPECT_EQ(text.GetString(), wxString(u"42"));
    // The zorpath: prefix marks the text as a path and is gone from the stored value.
    EXPECT_EQ(path.GetPath(), wxString(u"a.png"));
    EXPECT_EQ(rect.GetRect(), wxRect(1, 2, 3, 4));
    // Compares pointers, so the slot must refer to the very same object and not to one with equal
    // contents.
    EXPECT_EQ(object.GetObject().GetPtr(), Object(u"(4,1)").GetPtr());
    EXPECT_EQ(number.GetDouble(), 2.5);
}

// One argument for each of eleven tags is passed to echo, which keeps them in the global last and
// returns how many arrived.
TEST_F(LuaRunners, ArgumentsArePushedByTag)
{
    TArgument values[11];
    values[0].SetBool(true);
    values[1].SetInt(-3);
    // 0.5, like 1.5 and 2.5 elsewhere in these tests, is exact in binary, so its text and
    // comparisons are exact too.
    values[2].SetFloat(0.5);
    values[3].SetPoint(wxPoint(1, 2));
    values[4].SetRect(wxRect(1, 2, 3, 4));
    values[5].SetString(u"text");
    values[6].SetPath(u"zorpath:a.png");
    values[7].SetObject(Object(u"(4,1)"));
    values[8].SetIntList({1, 2, 3});
    values[9].SetFloatList({1.5f});
    values[10].SetStringList({TUTF8String("a"), TUTF8String("b")});
    const TArgument* arguments[11];
    for (int i = 0; i < 11; ++i)
        arguments[i] = &values[i];
    TArgument count;
    count.SetType(A_INT);
    TArgument* slots[] = {&count};
    EXPECT_TRUE(CallLuaHook("echo", arguments, slots));
    // Eleven arguments arrive as eleven Lua values: a list is passed as one table and not spread
    // out.
    EXPECT_EQ(count.GetInt(), 11);
    // Points and rectangles arrive as tables with named fields, lists as tables counted from 1.
    // rawequal skips __eq, so last[8] must be the same userdata that Scenes.Lighthouse gives.
    EXPECT_EQ(Run("return last[1], last[2], last[3], last[4].y, last[5].height, last[6], last[7], "
                  "rawequal(last[8], Scenes.Lighthouse), #last[9], last[10][1], last[11][2]"),
              (TTexts{"true", "-3", "0.5", "2", "4", "text", "a.png", "true", "3", "1.5", "b"}));

    // A tag hooks do not take: nothing is called.
    TArgument sprite;
    sprite.SetSprite(TSprite(u"a.png"));
    // The argument that fits stands before the sprite, so the refusal comes after a good one and
    // the stack must still return to m_iTop.
    const TArgument* bad[] = {&values[1], &sprite};
    TLogCapture log;
    EXPECT_FALSE(CallLuaHook("echo", bad, {}));
    // The 1 comes from the successful echo call above; the refused one added nothing.
    EXPECT_EQ(Run("return calls"), TTexts{"1"});
    EXPECT_TRUE(log.Contains("false"));
    EXPECT_EQ(lua_gettop(L), m_iTop);
}

TEST_F(LuaRunners, MissingAndFailingHooks)
{
    {
        TLogCapture log(eLogWarning);
        // The global is nil, so the call itself fails. The line ends after the colon because the
        // error text is not repeated there.
        EXPECT_FALSE(CallLuaHook("noSuchHook", {}, {}));
        EXPECT_EQ(log.Texts(), TTexts{"Failed to execute hook function 'noSuchHook': "});
    }
    EXPECT_EQ(lua_gettop(L), m_iTop);
    {
        // Captured at eLogInfo, unlike the block above, because the handler's own line with the
        // error text has to show up as well.
        TLogCapture log(eLogInfo);
        TArgument slot;
        slot.SetType(A_INT);
        TArgument* slots[] = {&slot};
        EXPECT_FALSE(CallLuaHook("raise", {}, slots));
        EXPECT_TRUE(log.Contains("hook broke")) << "the handler reports the error text";
        EXPECT_TRUE(log.Contains("Failed to execute hook function 'raise': "));
    }
    EXPECT_EQ(lua_gettop(L), m_iTop);
    // raise counts before it raises its error, so 1 means it ran once and was not tried again.
    EXPECT_EQ(Run("return calls"), TTexts{"1"});
}

TEST_F(LuaRunners, TextsRunWithTheirChunkNames)
{
    {
        TLogCapture log;
        // This text does not compile, so Lua's message follows the colon directly. Lua shows a
        // plain chunk name as [string "name"], and the line number comes after it.
        EXPECT_FALSE(RunLuaScript("x =", "(7,1)"));
        ASSERT_EQ(log.Texts().size(), 2u);
        // rfind with position 0 yields 0 only when the line starts with the given text; the rest
        // is Lua's own wording and is left open.
        EXPECT_EQ(log.Texts()[0].rfind("Failed to run string in Lua: [string \"(7,1)\"]:1:", 0), 0u)
            << log.Texts()[0];
        EXPECT_EQ(log.Texts()[1], "String content: x =");
    }
    EXPECT_EQ(lua_gettop(L), m_iTop);
    // The two results are dropped, which the stack check below shows; EvalLuaString is the runner
    // that keeps them.
    EXPECT_TRUE(RunLuaScript("named = 1 return 1, 2", "(7,1)"));
    EXPECT_EQ(lua_gettop(L), m_iTop);
    {
        TLogCapture log(eLogWarning);
        // This text compiles and fails while running, so the error goes through the handler and
        // the first line stays bare after its colon.
        EXPECT_FALSE(RunLuaScript("error('late')", "(7,1)"));
        EXPECT_EQ(log.Texts(), (TTexts{"Failed to run string in Lua: ", "String content: error('late')"}))
            << "the handler took the error text";
    }
    EXPECT_EQ(lua_gettop(L), m_iTop);
}

// On success the caller owns the results and must remove them; on failure nothing is left behind,
// whether the text fails to compile or fails while running.
TEST_F(LuaRunners, EvalLeavesExactlyTheResults)
{
    EXPECT_TRUE(EvalLuaString("return 1, 2"));
    // Fatal on a mismatch, because the reads at -1 and -2 below rely on exactly two values being
    // there.
    ASSERT_EQ(lua_gettop(L), m_iTop + 2);
    EXPECT_EQ(lua_tointeger(L, -1), 2);
    EXPECT_EQ(lua_tointeger(L, -2), 1);
    lua_settop(L, m_iTop);

    TLogCapture log(eLogWarning);
    EXPECT_FALSE(EvalLuaString("return +"));
    EXPECT_EQ(lua_gettop(L), m_iTop);
    // Without a chunk name of its own the text names itself in the message.
    EXPECT_TRUE(log.Contains("Failed to run string in Lua: [string \"return +\"]"));
    EXPECT_FALSE(EvalLuaString("error('x')"));
    EXPECT_EQ(lua_gettop(L), m_iTop);
}

TEST_F(LuaRunners, ReferencesAndFiles)
{
    // luaL_loadstring compiles without running and leaves the function on the stack; luaL_ref pops
    // it and returns its registry key. So calls stays 0 until RunLuaReference.
    ASSERT_EQ(luaL_loadstring(L, "calls = calls + 1 return 'dropped'"), 0);
    const int good = luaL_ref(L, LUA_REGISTRYINDEX);
    ASSERT_EQ(luaL_loadstring(L, "error('reference broke')"), 0);
    const int bad = luaL_ref(L, LUA_REGISTRYINDEX);
    EXPECT_TRUE(RunLuaReference(good));
    EXPECT_EQ(lua_gettop(L), m_iTop);
    EXPECT_EQ(Run("return calls"), TTexts{"1"});
    {
        TLogCapture log(eLogWarning);
        EXPECT_FALSE(RunLuaReference(bad));
        EXPECT_EQ(log.Texts(), TTexts{"Failed to run reference in Lua: "});
    }
    EXPECT_EQ(lua_gettop(L), m_iTop);
    // A reference survives being run, so the test gives both registry slots back itself.
    luaL_unref(L, LUA_REGISTRYINDEX, good);
    luaL_unref(L, LUA_REGISTRYINDEX, bad);

    TTempDir dir;
    const std::string file = dir / "script.lua";
    // The bytes spell filed = 3, with no newline at the end.
    WriteFileBytes(file, {'f', 'i', 'l', 'e', 'd', ' ', '=', ' ', '3'});
    EXPECT_TRUE(RunLuaFile(FromUTF8(file)));
    EXPECT_EQ(Run("return filed"), TTexts{"3"});
    TLogCapture log;
    EXPECT_FALSE(RunLuaFile((dir / "missing.lua").c_str()));
    ASSERT_EQ(log.Texts().size(), 1u);
    // Just the beginning is compared, since the reason after "cannot open" depends on Lua and the
    // system.
    EXPECT_EQ(log.Texts()[0].rfind("Failed to load and run file '" + dir / "missing.lua" + "' in Lua: cannot open", 0),
              0u)
        << log.Texts()[0];
    EXPECT_EQ(lua_gettop(L), m_iTop);
}

} // namespace

// Reading a global or a table field can run an __index function, and that can raise an error.
// Outside a protected call it would reach Lua's panic handling and end the process, so lookup and
// result reading must both turn it into a logged failure.
TEST_F(LuaRunners, ErrorsOfTheLookupAndOfTheResultsAreCaughtAndLogged)
{
    // badPoint fails on its first missing field. badRect has x, so that read succeeds and the
    // error comes when part of the rectangle has been read.
    ASSERT_EQ(Run("function badPoint() return setmetatable({}, {__index = function() error('no field here') "
                  "end}) end\n"
                  "function badRect() return setmetatable({x = 1}, {__index = function() error('no size "
                  "here') end}) end\n"),
              TTexts{});
    struct Case {
        const char* hook;
        int tag;
        const char* guard; ///< Lua text run before the call
        const char* error; ///< the script's error, logged with its position
    };
    const Case cases[] = {
        {"notDefined", A_INT,
         "setmetatable(_G, {__index = function(t, k) error('undefined global ' .. k, 2) end})",
         "undefined global notDefined"},
        {"badPoint", A_POINT, "", "no field here"},
        {"badRect", A_RECT, "", "no size here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hook);
        ASSERT_EQ(Run(c.guard), TTexts{});
        TArgument slot;
        slot.SetType(c.tag);
        TArgument* slots[] = {&slot};
        {
            TLogCapture log(eLogInfo);
            // A value that merely does not fit a point or rectangle keeps the call true; an error
            // raised while reading it makes the call false.
            EXPECT_FALSE(CallLuaHook(c.hook, {}, slots));
            EXPECT_TRUE(log.Contains(std::string("Failed to execute hook function '") + c.hook + "'"));
            EXPECT_TRUE(log.Contains(c.error));
        }
        EXPECT_EQ(lua_gettop(L), m_iTop);
        // Takes the guard off _G again, so later cases can look up undefined globals without an
        // error.
        ASSERT_EQ(Run("setmetatable(_G, nil)"), TTexts{});
    }
    EXPECT_EQ(Run("return 1 + 1"), TTexts{"2"}) << "the state runs on";
}

namespace
{

// poke() calls the C functions it finds with wrong arguments and counts the 'bad argument #'
// refusals. Level 2 of getinfo is the caller of poke, and pcall is left out because poke uses it
// itself. Registry functions under userdata keys are tried with their own key and with plain
// numbers.
TEST_F(LuaRunners, TheProtectedRunnersServeOnlyTheirOwnCall)
{
    // Script code that a hook or a sprite read runs reaches the engine's protected runners on the
    // call stack (and the hook runner in the registry) and calls them with anything.
    ASSERT_EQ(Run(R"(
function poke()
  local refused = 0
  local function try(f, ...)
    local ok, message = pcall(f, ...)
    if not ok and tostring(message):find('bad argument #', 1, true) then refused = refused + 1 end
  end
  for level = 2, 40 do
    local info = debug.getinfo(level, 'fS')
    if not info then break end
    if info.what == 'C' and info.func ~= pcall then
      try(info.func, 42, 42)
      try(info.func)
    end
  end
  for key, value in pairs(debug.getregistry()) do
    if type(key) == 'userdata' and type(value) == 'function' then
      try(value, key, key)
      try(value, 42, 42)
    end
  end
  return refused
end
function pokingHook() hookRefused = poke() return {x = 3, y = 4} end
spriteRefused = 0
pokingSprite = setmetatable({}, {__index = function(t, key)
  spriteRefused = spriteRefused + poke()
  if key == 'path' then return 'poked.png' end
end})
)"),
              TTexts{});
    TArgument point;
    point.SetType(A_POINT);
    TArgument* slots[] = {&point};
    // The hook pokes first and returns its table afterwards, so (3,4) shows that the refused calls
    // did not disturb the one in progress.
    EXPECT_TRUE(CallLuaHook("pokingHook", {}, slots));
    EXPECT_EQ(point.GetPoint(), wxPoint(3, 4));
    EXPECT_EQ(Run("return hookRefused >= 4"), TTexts{"true"})
        << "two calls on the stack, two in the registry";

    // The table itself is empty, so reading its fields goes through __index and runs poke() in the
    // middle of LuaReadSprite. Keys other than path answer nil.
    lua_getglobal(L, "pokingSprite");
    TSprite sprite;
    EXPECT_TRUE(LuaReadSprite(sprite, -1));
    lua_pop(L, 1);
    EXPECT_EQ(sprite.GetPath().ToUTF8(), "poked.png");
    // At least two, since poke() tries a C function it finds on the stack once with numbers and
    // once without arguments.
    EXPECT_EQ(Run("return spriteRefused >= 2"), TTexts{"true"});
    EXPECT_EQ(lua_gettop(L), m_iTop);
    EXPECT_EQ(Run("return 1 + 1"), TTexts{"2"}) << "the state runs on";
}

} // namespace
