// The argument parser through a real Lua C function: positional arguments,
// the trailing flags table, mandatory flags, the conversions of every Lua
// type, variants and tables, object paths, the foreign userdata error, calls
// from a coroutine, and the parser's accessors.

#include <cstdio>
#include <string>
#include <vector>

#include "datastruct/gloamcrestobject.h"
#include "qjcommon/scripting/argument.h"
#include "qjcommon/scripting/argumentParser.h"
#include "qjcommon/scripting/argumentSyntax.h"
#include "scriptingtest.h"

namespace
{

// A Lua C function receives nothing but the state, so the syntax reaches the command through this
// pointer. It refers to a local object of the running test and must be set before f is called, as
// the command dereferences it unchecked.
const TArgSyntax* g_pParserTestSyntax = nullptr;

// Builds the type name, a colon and the payload, such as "point:1,2". Most lists show only their
// size, as in "floatlist:2", so a case with a list checks its kind and length but not its items.
std::string DescribeArgument(const TArgument& value)
{
    std::string text = ToUTF8(GetArgumentTypeName(value.GetType())) + ":";
    char number[64];
    switch (value.GetType()) {
    case A_BOOL: return text + (value.GetBool() ? "true" : "false");
    case A_INT: return text + std::to_string(value.GetInt());
    case A_FLOAT:
        // With %g a whole number has no decimals, so 3.0 reads "float:3".
        std::snprintf(number, sizeof number, "%g", value.GetDouble());
        return text + number;
    case A_POINT: return text + std::to_string(value.GetPoint().x) + "," + std::to_string(value.GetPoint().y);
    case A_RECT:
        return text + std::to_string(value.GetRect().x) + "," + std::to_string(value.GetRect().y) + "," +
               std::to_string(value.GetRect().width) + "," + std::to_string(value.GetRect().height);
    case A_STRING: return text + value.GetString().ToUTF8();
    case A_PATH: return text + value.GetPath().ToUTF8();
    case A_SPRITE: return text + value.GetSprite().GetPathData().c_str();
    case A_OBJECT: return text + ObjectRefText(value.GetObject()).ToUTF8();
    // Only the entry text is shown; sound and language are not compared by the cases.
    case A_TEXT: return text + value.GetText().entryText.c_str();
    case A_FLOATLIST: return text + std::to_string(value.GetFloatList().size());
    case A_STRINGLIST: return text + std::to_string(value.GetStringList().size());
    case A_PATHLIST:
        // The first path is shown instead of the size, because the cases have to see whether its
        // prefix was kept.
        return text + (value.GetPathList().empty() ? "" : value.GetPathList()[0].c_str());
    case A_POINTLIST: return text + std::to_string(value.GetPointList().size());
    case A_RECTLIST: return text + std::to_string(value.GetRectList().size());
    case A_SPRITELIST: return text + std::to_string(value.GetSpriteList().size());
    case A_OBJECTLIST: return text + std::to_string(value.GetObjectList().size());
    case A_TEXTLIST: return text + std::to_string(value.GetTextList().size());
    case A_INTLIST: return text + std::to_string(value.GetIntList().size());
    // A_NONE ends here and gives "none:", the expected text for values accepted without a payload.
    default: return text;
    }
}

/// The test command f: parses its call against the current syntax; the arguments and the flags
/// described as text, or nil when the parse failed.
int ParserTestCommand(lua_State* L)
{
    TArgParser parser;
    if (!parser.Parse(*g_pParserTestSyntax, L)) {
        // A failed parse returns nil, which stays distinct from the empty text of a successful
        // call without arguments.
        lua_pushnil(L);
        return 1;
    }
    std::string text;
    TArgument* argument = nullptr;
    // The loop ends at the first position without an argument, so an optional one that was left
    // out adds nothing: f(5) gives "int:5".
    for (unsigned i = 0; parser.GetArgument(i, &argument); ++i)
        text += (i ? " " : "") + DescribeArgument(*argument);
    wxString name;
    for (unsigned i = 0; i < parser.GetFlagCount(); ++i) {
        // The name reported is the long one, whichever the script used, so clr=false is described
        // as "clear=bool:false". As it comes from the parser itself, the lookup below finds its
        // value.
        parser.GetFlagName(i, name);
        TArgument* value = nullptr;
        parser.GetFlag(name, &value);
        text += " | " + name.ToUTF8() + "=" + DescribeArgument(*value);
    }
    // Lua makes its own copy, so the local string may go out of scope. A zero byte within the text
    // would end it here.
    lua_pushstring(L, text.c_str());
    return 1;
}

class ArgParser : public TScriptingTest
{
  protected:
    void SetUp() override
    {
        // The base class goes first, since registering f needs the Lua state.
        TScriptingTest::SetUp();
        lua_register(L, "f", &ParserTestCommand);
    }
    void TearDown() override
    {
        // The syntax was a local of the test body and is gone by now, so the pointer must not
        // outlive it.
        g_pParserTestSyntax = nullptr;
        TScriptingTest::TearDown();
    }

    struct Case {
        const char* call;
        const char* parsed;                ///< null: the parse fails
        std::vector<std::string> messages; ///< the log lines of the call
    };
    // Runs each call as a Lua chunk and compares three things: the described result, the exact
    // list of messages and the stack height. A case with an empty list therefore also demands that
    // nothing was logged.
    void Check(const TArgSyntax& syntax, const std::vector<Case>& cases)
    {
        g_pParserTestSyntax = &syntax;
        for (const Case& c : cases) {
            // A new capture for each case keeps the messages of one call out of the next.
            TLogCapture log(eLogWarning);
            const std::vector<std::string> results = Run(std::string("return ") + c.call);
            // Guards the access to the first result. A failure leaves only this function, so the
            // calling test goes on with its next syntax.
            ASSERT_EQ(results.size(), 1u) << c.call;
            EXPECT_EQ(results[0], c.parsed ? c.parsed : "nil") << c.call;
            EXPECT_EQ(log.Texts(), c.messages) << c.call;
            EXPECT_EQ(lua_gettop(L), m_iTop) << c.call;
        }
    }
};

// Extends the caller's object and returns it, so that a flag can be chained on or the result
// passed straight to Check.
TArgSyntax& IntAndOptionalString(TArgSyntax& syntax)
{
    syntax.AddArgument(A_INT, true);
    syntax.AddArgument(A_STRING, false);
    return syntax;
}

TEST_F(ArgParser, PositionalArguments)
{
    TArgSyntax syntax;
    // Numbers are cut toward zero for an int, but other types are not converted: the string '5' is
    // refused. An explicit nil counts as an argument, so f(5, nil) fails on its type although the
    // string is optional.
    Check(IntAndOptionalString(syntax),
          {
              {"f(5)", "int:5", {}},
              {"f(5, 'a')", "int:5 string:a", {}},
              {"f()", nullptr, {"Command has too few arguments."}},
              {"f(5, 'a', 7)", nullptr, {"Command has more arguments than defined in command syntax."}},
              {"f(5, nil)", nullptr, {"Wrong argument type for Argument #2 (expected string)"}},
              {"f('5')", nullptr, {"Wrong argument type for Argument #1 (expected int)"}},
              {"f(true)", nullptr, {"Wrong argument type for Argument #1 (expected int)"}},
              {"f(5, 6)", nullptr, {"Wrong argument type for Argument #2 (expected string)"}},
              {"f(2.9)", "int:2", {}},
              {"f(-2.9)", "int:-2", {}},
              {"f(5, {x=1})", nullptr, {"Wrong argument type for Argument #2 (expected string)"}},
              {"f(5, 'a\\0b')", "int:5 string:a", {}},
          });

    TArgSyntax oneInt;
    oneInt.AddArgument(A_INT, true);
    // Here the nil is one argument too many, so the complaint is about the count and not about the
    // type.
    Check(oneInt, {{"f(5, nil)", nullptr, {"Command has more arguments than defined in command syntax."}}});

    TArgSyntax empty;
    // A flags table is not counted as an argument, even when the syntax defines no flags at all.
    Check(empty, {
                     {"f()", "", {}},
                     {"f({flags=1})", "", {}},
                     {"f(1)", nullptr, {"Command has more arguments than defined in command syntax."}},
                 });
}

TEST_F(ArgParser, FlagsTable)
{
    TArgSyntax syntax;
    IntAndOptionalString(syntax).AddFlag(u"clr", u"clear", A_BOOL, false);
    // A table with a flags field is taken as the flags and must come last. Each flag answers to
    // its short and long name, with the long one winning when both are given: clear=true beats
    // clr=false. Unknown keys are ignored, and fields supplied by a metatable count like its own.
    Check(syntax,
          {
              {"f(5, {flags=1, clear=true})", "int:5 | clear=bool:true", {}},
              {"f(5, {flags=1, clr=false})", "int:5 | clear=bool:false", {}},
              {"f(5, 'a', {flags=1, clr=true})", "int:5 string:a | clear=bool:true", {}},
              {"f({flags=1})", nullptr, {"Command has too few arguments, flags found instead of Argument #1."}},
              {"f(5, {flags=1}, 'a')", nullptr, {"Flags must be last parameter."}},
              {"f(5, {flags=1, clear=1})", nullptr, {"Wrong argument type for Flag clear (expected bool)"}},
              {"f(5, {flags=1, clear=true, clr=false})", "int:5 | clear=bool:true", {}},
              {"f(5, {flags=1, other=3, [1]=2})", "int:5", {}},
              {"f(5, setmetatable({}, {__index={flags=1, clear=true}}))", "int:5 | clear=bool:true", {}},
          });

    TArgSyntax mandatory;
    mandatory.AddFlag(u"vol", u"volume", A_INT, true);
    mandatory.AddFlag(u"pos", u"position", A_POINT, false);
    // The mandatory flag is reported both when there is no flags table and when the table lacks
    // it. The last result starts with the separator because no positional argument comes before
    // it.
    Check(mandatory, {
                         {"f()", nullptr, {"Mandatory flag volume is missing."}},
                         {"f({flags=1, pos={x=1, y=2}})", nullptr, {"Mandatory flag volume is missing."}},
                         {"f({flags=1, vol=3.5})", " | volume=int:3", {}},
                     });
}

TEST_F(ArgParser, VariantsTakeTheirKindFromTheValue)
{
    TArgSyntax syntax;
    syntax.AddArgument(A_VARIANT, true);
    // The keys decide the kind: x and y make a point, width and height turn it into a rect, and a
    // path makes it a sprite despite x and y. A text needs its sound as well. Lists may not mix
    // numbers and strings, so {1, 'a'} fails, whereas objects may stand beside object paths.
    // Tables of no known kind, such as {} and {true}, are accepted as A_NONE.
    Check(syntax,
          {
              {"f(true)", "bool:true", {}},
              {"f(3)", "float:3", {}},
              {"f('x')", "string:x", {}},
              {"f({x=1, y=2})", "point:1,2", {}},
              {"f({x=1, y=2, width=3, height=4})", "rect:1,2,3,4", {}},
              {"f({path='a.png', x=1, y=2})", "sprite:a.png", {}},
              {"f({text='t', sound='s.ogg'})", "text:t", {}},
              {"f({1, 2})", "floatlist:2", {}},
              {"f({'a', 'b'})", "stringlist:2", {}},
              {"f({{x=1, y=2}})", "pointlist:1", {}},
              {"f({{x=1, y=2, width=3, height=4}})", "rectlist:1", {}},
              {"f({{path='a.png'}})", "spritelist:1", {}},
              {"f({{text='t', sound=''}})", "textlist:1", {}},
              {"f({Scenes.Lighthouse, '(6,1)'})", "zorobjectlist:2", {}},
              {"f(Scenes.Lighthouse)", "zorobject:(4,1)", {}},
              {"f({})", "none:", {}},
              {"f({true})", "none:", {}},
              {"f({1, 'a'})", nullptr, {"Wrong argument type for Argument #1 (expected variant)"}},
              {"f({text='t'})", nullptr, {"Wrong argument type for Argument #1 (expected variant)"}},
              {"f(print)", nullptr, {"Wrong argument type for Argument #1 (expected variant)"}},
          });
}

TEST_F(ArgParser, TablesPathsAndObjects)
{
    TArgSyntax table;
    table.AddArgument(A_TABLE, true);
    // For A_TABLE only the Lua type is checked; the content is not read into the argument, which
    // stays A_NONE.
    Check(table, {
                     {"f({})", "none:", {}},
                     {"f({1, x=2})", "none:", {}},
                     {"f(3)", nullptr, {"Wrong argument type for Argument #1 (expected table)"}},
                 });

    TArgSyntax paths;
    paths.AddArgument(A_PATH, true);
    paths.AddArgument(A_PATHLIST, false);
    // The prefix is removed from a single path but kept in a list, in line with SetPath and
    // SetPathList.
    Check(paths, {
                     {"f('zorpath:a.png')", "path:a.png", {}},
                     {"f('a.png', {'zorpath:a.png'})", "path:a.png pathlist:zorpath:a.png", {}},
                 });

    TArgSyntax object;
    object.AddArgument(A_OBJECT, true);
    // An empty string is a valid way to name no object and gives (-1,-1). A path that cannot be
    // resolved logs two messages, first the failed lookup and then the type error.
    Check(object,
          {
              {"f('')", "zorobject:(-1,-1)", {}},
              {"f('Scenes[Lighthouse]')", "zorobject:(4,1)", {}},
              {"f('(6,1)')", "zorobject:(6,1)", {}},
              {"f(emptyObject)", "zorobject:(-1,-1)", {}},
              {"f('Scenes[NoSuch]')",
               nullptr,
               {"Can't find object \"NoSuch\" in table \"Scenes\".",
                "Wrong argument type for Argument #1 (expected zorobject)"}},
              {"f(4)", nullptr, {"Wrong argument type for Argument #1 (expected zorobject)"}},
          });

    TArgSyntax objects;
    objects.AddArgument(A_OBJECTLIST, true);
    // Paths and objects may be mixed, but one unfit item refuses the whole list.
    Check(objects, {
                       {"f({'(4,1)', Characters.Keeper})", "zorobjectlist:2", {}},
                       {"f({'(4,1)', 5})", nullptr, {"Wrong argument type for Argument #1 (expected zorobjectlist)"}},
                   });
}

TEST_F(ArgParser, ForeignUserdataRaisesTheArgumentError)
{
    TArgSyntax object;
    object.AddArgument(A_OBJECT, true);
    // Set by hand, because Check expects a returned value, while a userdata of another type raises
    // a Lua error out of the call.
    g_pParserTestSyntax = &object;
    const std::string error = LuaErrorOf(L, "return f(io.stdout)");
    EXPECT_NE(error.find("Gloamcrest.TGloamcrestObject"), std::string::npos) << error;
    EXPECT_NE(error.find("bad argument #1"), std::string::npos) << error;
    EXPECT_EQ(lua_gettop(L), m_iTop);

    TArgSyntax list;
    list.AddArgument(A_OBJECTLIST, true);
    g_pParserTestSyntax = &list;
    // The foreign value is now the second item of a list, and the error has to come from there
    // just the same.
    const std::string listError = LuaErrorOf(L, "return f({Scenes.Lighthouse, io.stdout})");
    EXPECT_NE(listError.find("Gloamcrest.TGloamcrestObject"), std::string::npos) << listError;
}

TEST_F(ArgParser, CallFromACoroutineParsesItsOwnStack)
{
    TArgSyntax syntax;
    g_pParserTestSyntax = &IntAndOptionalString(syntax);
    // Values of the engine's own on the main stack must stay where they are.
    lua_pushstring(L, "kept");
    lua_pushinteger(L, 42);
    const int top = lua_gettop(L);
    // The first resume runs f(5, 'a') on the coroutine's stack; the second continues after the
    // yield, where f() lacks its argument and gives nil. A parser reading the main stack would
    // instead meet "kept" and 42.
    EXPECT_EQ(RunLua(L, "local co = coroutine.wrap(function(a) local r = f(a, 'a') coroutine.yield(r) "
                        "return f() end) return co(5), co()"),
              (std::vector<std::string>{"int:5 string:a", "nil"}));
    // Has to hold before the values are looked at by their distance from the top.
    ASSERT_EQ(lua_gettop(L), top);
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    EXPECT_STREQ(lua_tostring(L, -2), "kept");
    lua_settop(L, m_iTop);
}

TEST_F(ArgParser, AccessorsOfOneParse)
{
    TArgSyntax syntax;
    IntAndOptionalString(syntax).AddFlag(u"clr", u"clear", A_BOOL, false);
    syntax.AddFlag(u"ed", u"edit", A_BOOL, false);
    // The new thread offers an empty stack that holds only the two arguments, as a called C
    // function would see it. Its entry on the stack of L keeps it from being collected until the
    // last line of the test.
    lua_State* T = lua_newthread(L);
    lua_pushinteger(T, 5);
    lua_newtable(T);
    lua_pushinteger(T, 1);
    // lua_setfield takes the value off, so the table is on top again for the next field.
    lua_setfield(T, -2, "flags");
    lua_pushboolean(T, 1);
    lua_setfield(T, -2, "clear");
    lua_pushboolean(T, 1);
    lua_setfield(T, -2, "ed");

    TArgParser parser;
    ASSERT_TRUE(parser.Parse(syntax, T));
    TArgument* value = nullptr;
    // A null pointer asks only whether the argument is there.
    EXPECT_TRUE(parser.GetArgument(0, nullptr));
    EXPECT_TRUE(parser.GetArgument(0, &value));
    EXPECT_EQ(value->GetInt(), 5);
    // The optional string was not passed, so its position holds no argument.
    EXPECT_FALSE(parser.GetArgument(1, &value));

    TArgument* byShort = nullptr;
    TArgument* byLong = nullptr;
    EXPECT_TRUE(parser.GetFlag(u"clr", &byShort));
    EXPECT_TRUE(parser.GetFlag(u"clear", &byLong));
    // Both names lead to the same argument object, not to two copies.
    EXPECT_EQ(byShort, byLong);
    // Unlike GetArgument, GetFlag fails on a null pointer even though the flag is set.
    EXPECT_FALSE(parser.GetFlag(u"clear", nullptr));
    EXPECT_TRUE(parser.IsEditFlagSet());
    {
        TLogCapture log;
        // The unknown three-letter name is logged as invalid, while the long one below fails
        // without a message.
        EXPECT_FALSE(parser.GetFlag(u"xyz", &value));
        EXPECT_EQ(log.Texts(), std::vector<std::string>{"TArgParser::FindFlagArgument Invalid flag \"xyz\"."});
    }
    {
        TLogCapture log;
        EXPECT_FALSE(parser.GetFlag(u"nosuchflag", &value));
        EXPECT_EQ(parser.FindFlagArgument(u"nosuchflag"), nullptr);
        EXPECT_TRUE(log.Lines().empty());
    }
    {
        TLogCapture log;
        wxString name;
        // Two flags were passed, clear and ed, so 2 is the first position out of range.
        EXPECT_FALSE(parser.GetFlagName(2, name));
        EXPECT_EQ(log.Texts(), std::vector<std::string>{"TArgParser::GetFlagName Position out of range."});
    }
    parser.Clear();
    EXPECT_FALSE(parser.GetArgument(0, nullptr));
    EXPECT_FALSE(parser.IsEditFlagSet());

    TLogCapture log;
    TArgParser unused;
    // Without a parse there is no syntax to search, so both lookups give null and the failed check
    // is logged.
    EXPECT_EQ(unused.FindFlagArgument(u"clear"), nullptr);
    EXPECT_EQ(unused.FindFlagArgument(u"clr"), nullptr);
    EXPECT_TRUE(log.Contains("Syntax != NULL"));
    lua_settop(L, m_iTop);
}

TEST_F(ArgParser, DetectTableTypeAndFlagsTableLeaveTheStack)
{
    EXPECT_EQ(Run("return 1"), std::vector<std::string>{"1"});
    // Leaves four values on the stack, from top - 3 to top. Lua does not store a field set to nil,
    // so the third table is a plain list with the single number 1.
    luaL_dostring(L, "return {x=1, y=2}, {flags=false}, {flags=nil, 1}, 5");
    const int top = lua_gettop(L);
    EXPECT_EQ(DetectTableType(L, top - 3), A_POINT);
    EXPECT_TRUE(IsFlagsTable(L, top - 2)) << "false is not nil";
    EXPECT_FALSE(IsFlagsTable(L, top - 1));
    EXPECT_EQ(DetectTableType(L, top - 1), A_FLOATLIST);
    // The value at the top is the number 5, which must be answered with false and not raise an
    // error.
    EXPECT_FALSE(IsFlagsTable(L, top));
    // Both functions only look: whatever they push to read fields has to be gone again.
    EXPECT_EQ(lua_gettop(L), top);
    lua_settop(L, m_iTop);
}

} // namespace
