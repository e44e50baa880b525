// The Lua globals a savegame keeps: values, nested tables and functions of tables that ask for
// it come back; start-up globals, global functions and temporary tables are left out; nesting
// is cut at the tenth level, on reading too, and a row that lists itself ends; a saved function
// comes back only with this user's signature, any other function row becomes nil.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <functional>
#include <string>
#include <vector>

#include <stdlib.h>

#include "baselib/encoding.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/scripting/luaSavegame.h"
#include "qjplayer/scripting/scriptingutils.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/tempdir.h"

namespace
{

class LuaSavegameTest : public ::testing::Test
{
  protected:
    LuaSavegameTest()
    {
        // The signing key goes into a configuration folder of the test's own.
        const char* config = getenv("XDG_CONFIG_HOME");
        m_bHadConfig = config != nullptr;
        if (config)
            m_oldConfig = config;
        UseConfigFolder(m_config / "first");
        m_game.NewGame();
        InitPlayerScripting(&m_game, u"", u"");
    }
    ~LuaSavegameTest() override
    {
        ShutdownScripting();
        if (m_bHadConfig)
            setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    static void UseConfigFolder(const std::string& folder) { setenv("XDG_CONFIG_HOME", folder.c_str(), 1); }
    /// A row of ScriptVariables: global (no parent) or an entry of parent's table.
    TZorObjRef AddRow(const TZorObjRef& parent, const char* name, int keyType, int valueType,
                      const std::string& value = {})
    {
        TZorObjRef row = parent.IsEmpty() ? m_game.CreateActiveObject(eScriptVariables, TZorObjRef())
                                          : m_game.CreateObject(eScriptVariables, parent, XmlId::ScriptVariableItems);
        row.SetName(TUTF8String(name));
        row.SetInt(XmlId::ScriptVariableKeyType, keyType, 1);
        row.SetInt(XmlId::ScriptVariableValueType, valueType, 1);
        row.SetBool(XmlId::ScriptVariableIsGlobalVar, parent.IsEmpty(), 1);
        if (!value.empty())
            row.SetString(XmlId::ScriptVariableValue, FromUTF8(value), 1);
        return row;
    }
    /// The function row of a table row found by its name.
    TZorObjRef Entry(const char* table, const char* name)
    {
        TZorObjList rows, items;
        m_game.GetObjects(eScriptVariables, rows, false);
        for (TGloamcrestObject* row : rows)
            if (std::string(TZorObjRef(row).GetName().c_str()) == table)
                TZorObjRef(row).GetLinks(XmlId::ScriptVariableItems, 0, items);
        for (TGloamcrestObject* item : items)
            if (std::string(TZorObjRef(item).GetName().c_str()) == name)
                return TZorObjRef(item);
        return {};
    }
    static int Count(const TLogCapture& log, const std::string& text)
    {
        return int(std::count_if(log.Lines().begin(), log.Lines().end(),
                                 [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    TTempDir m_config;
    bool m_bHadConfig = false;
    std::string m_oldConfig;
    std::vector<std::string> Lua(const std::string& code) { return RunLua(GetLuaState(), code); }
    /// The names of the global rows written.
    std::vector<std::string> GlobalRows()
    {
        TZorObjList rows;
        m_game.GetObjects(eScriptVariables, rows, false);
        std::vector<std::string> names;
        for (TGloamcrestObject* row : rows)
            if (TZorObjRef(row).GetBool(XmlId::ScriptVariableIsGlobalVar))
                names.push_back(TZorObjRef(row).GetName().c_str());
        std::sort(names.begin(), names.end());
        return names;
    }

    TGloamcrestGame m_game;
};

} // namespace

TEST_F(LuaSavegameTest, GlobalsMadeAfterStartUpComeBack)
{
    Lua("savedNumber = 2.5; savedText = 'door'; savedFlag = false\n"
        "function globalHelper() return 1 end\n"
        "keep = {_savefunctions_ = false, double = function(a) return a * 2 end, n = 4, [3] = 'three'}\n"
        "plain = {skip = function() end, m = 1}\n"
        "scratch = {_temporary_ = true, v = 1}\n"
        "QScenes = 7 -- a start-up global stays out even with a new value");
    std::string signatures;
    SaveLuaVariables(&m_game, &signatures);
    EXPECT_EQ(GlobalRows(),
              (std::vector<std::string>{"keep", "plain", "savedFlag", "savedNumber", "savedText"}));

    Lua("savedNumber, savedText, savedFlag, keep, plain, scratch, globalHelper = 1, nil, true, nil, nil, "
        "nil, nil");
    RestoreLuaVariables(&m_game, signatures);
    EXPECT_EQ(
        Lua("return savedNumber, savedText, savedFlag, keep.double(21), keep.n, keep[3], plain.m, "
            "plain.skip, scratch, globalHelper"),
        (std::vector<std::string>{"2.5", "door", "false", "42", "4", "three", "1", "nil", "nil", "nil"}));
    EXPECT_EQ(Lua("return type(print)"), std::vector<std::string>{"function"}) << "start-up globals stay";
}

TEST_F(LuaSavegameTest, NestingIsCutAtTheTenthLevel)
{
    Lua("deep = {}; local t = deep; for i = 1, 12 do t.next = {}; t = t.next end");
    TLogCapture log;
    SaveLuaVariables(&m_game);
    EXPECT_TRUE(log.Contains("The whole lua table 'deep' was not saved"));
    Lua("deep = nil");
    RestoreLuaVariables(&m_game);
    // deep is level 1; the table met at level 10 comes back empty.
    EXPECT_EQ(Lua("local n, t = 0, deep; while t.next do n = n + 1; t = t.next end; return n"),
              std::vector<std::string>{"9"});
}

TEST_F(LuaSavegameTest, UnsignedFunctionRowsBecomeNil)
{
    // A savegame's function row holding Lua source instead of a dump, and no signature list.
    TZorObjRef table = AddRow(TZorObjRef(), "forged", 4, 5);
    const std::string source = "ranForged = true";
    AddRow(table, "run", 4, 6, Base64Encode(reinterpret_cast<const uint8_t*>(source.data()), source.size()));
    AddRow(table, "kept", 4, 3, "8");
    TLogCapture log;
    RestoreLuaVariables(&m_game);
    EXPECT_EQ(Count(log, "Saved Lua function 'forged.run' not restored"), 1);
    EXPECT_EQ(Lua("return type(forged.run), ranForged, forged.kept"),
              (std::vector<std::string>{"nil", "nil", "8"}));
}

TEST_F(LuaSavegameTest, TablesThatListThemselvesEndAtTheWritersLevel)
{
    struct TCase {
        const char* m_name;
        int m_iDepth;      // tables below the global that still have entries
        const char* m_lua; // what must hold afterwards
    };
    const TCase cases[] = {
        // The row lists itself among its own entries: read once, the second sight is an empty table.
        {"self", 1, "return type(loop.loop), next(loop.loop) == nil, loop.n"},
        // Two rows list each other.
        {"pair", 2, "return type(loop.other.loop), next(loop.other.loop) == nil, loop.n"},
        // A chain of 12 rows, each entered once: cut where the writer cuts, at level 10.
        {"chain", 9, "local d, t = 0, loop; while t.next do d = d + 1; t = t.next end; return d, next(t) == nil, loop.n"},
    };
    for (const TCase& c : cases) {
        m_game.ClearSavegameTable(eScriptVariables);
        Lua("loop = nil");
        TZorObjRef loop = AddRow(TZorObjRef(), "loop", 4, 5);
        AddRow(loop, "n", 4, 3, "1");
        const std::string name = c.m_name;
        if (name == "self") {
            TZorObjRef(loop).AddLink(XmlId::ScriptVariableItems, loop, false);
        } else if (name == "pair") {
            TZorObjRef other = AddRow(loop, "other", 4, 5);
            TZorObjRef(other).AddLink(XmlId::ScriptVariableItems, loop, false);
        } else {
            TZorObjRef at = loop;
            for (int i = 0; i < 12; ++i)
                at = AddRow(at, "next", 4, 5);
        }
        TLogCapture log;
        RestoreLuaVariables(&m_game);
        EXPECT_EQ(Count(log, "The lua table 'loop' of the savegame was read down to 10 nested levels only"), 1)
            << c.m_name;
        const std::vector<std::string> result = Lua(c.m_lua);
        ASSERT_EQ(result.size(), 3u) << c.m_name;
        if (name == "chain")
            EXPECT_EQ(result[0], std::to_string(c.m_iDepth)) << c.m_name;
        else
            EXPECT_EQ(result[0], "table") << c.m_name;
        EXPECT_EQ(result[1], "true") << c.m_name;
        EXPECT_EQ(result[2], "1") << c.m_name;
    }
}

TEST_F(LuaSavegameTest, FunctionsComeBackOnlyWithThisUsersSignature)
{
    Lua("tools = {_savefunctions_ = true, twice = function(a) return a * 2 end,\n"
        "         inner = {_savefunctions_ = 1, thrice = function(a) return a * 3 end}, level = 4}\n"
        "other = {_savefunctions_ = true, twice = function(a) return a + 100 end}");
    std::string signatures;
    SaveLuaVariables(&m_game, &signatures);
    // One line per function row: its signature and its path.
    EXPECT_EQ(std::count(signatures.begin(), signatures.end(), '\n'), 3) << signatures;
    EXPECT_NE(signatures.find(" s:tools/s:inner/s:thrice\n"), std::string::npos) << signatures;
    const std::string check = "return tools.twice(21), tools.inner.thrice(3), tools.level, other.twice(1)";
    auto reset = [&] { Lua("tools, other = nil, nil"); };

    reset();
    {
        TLogCapture log;
        RestoreLuaVariables(&m_game, signatures);
        EXPECT_EQ(Count(log, "Saved Lua function"), 0);
        EXPECT_EQ(Lua(check), (std::vector<std::string>{"42", "9", "4", "101"}));
    }

    struct TCase {
        const char* m_name;
        std::function<void(std::string&)> m_change; // of the signature list or the rows
        std::vector<std::string> m_expected;        // tools.twice, tools.inner.thrice, other.twice
    };
    const TZorObjRef twice = Entry("tools", "twice");
    const wxString twiceText = twice.GetString(XmlId::ScriptVariableValue);
    const TCase cases[] = {
        {"no list", [](std::string& list) { list.clear(); }, {"nil", "nil", "nil"}},
        {"one byte of a function row changed",
         [&](std::string&) {
             wxString changed = twiceText;
             changed[changed.size() / 2] = changed[changed.size() / 2] == u'A' ? u'B' : u'A';
             TZorObjRef(twice).SetString(XmlId::ScriptVariableValue, changed, 1);
         },
         {"nil", "function", "function"}},
        {"another row's signature under this path",
         [&](std::string& list) {
             // tools.twice's own line replaced by other.twice's signature under its path.
             const size_t own = list.find(" s:tools/s:twice\n");
             const size_t at = list.find(" s:other/s:twice\n");
             ASSERT_TRUE(own != std::string::npos && at != std::string::npos);
             list.replace(own - 40, 40, list.substr(at - 40, 40));
         },
         {"nil", "function", "function"}},
        {"another key", [&](std::string&) { UseConfigFolder(m_config / "second"); }, {"nil", "nil", "nil"}},
    };
    for (const TCase& c : cases) {
        std::string list = signatures;
        TZorObjRef(twice).SetString(XmlId::ScriptVariableValue, twiceText, 1);
        UseConfigFolder(m_config / "first");
        c.m_change(list);
        reset();
        TLogCapture log;
        RestoreLuaVariables(&m_game, list);
        const int failures = int(std::count(c.m_expected.begin(), c.m_expected.end(), "nil"));
        EXPECT_EQ(Count(log, "Saved Lua function"), failures) << c.m_name;
        EXPECT_EQ(Lua("return type(tools.twice), type(tools.inner.thrice), type(other.twice)"), c.m_expected)
            << c.m_name;
        EXPECT_EQ(Lua("return tools.level").at(0), "4") << c.m_name << ": every other variable loads";
    }
}

TEST_F(LuaSavegameTest, EngineObjectsAreSavedAsTheirIdTextAndComeBack)
{
    const TZorObjRef scene = m_game.CreateObject(eScenes, m_game.GetMainObject(), XmlId::GameSceneLinks);
    LuaPushObjectRef(GetLuaState(), scene);
    lua_setglobal(GetLuaState(), "door");
    Lua("sprite = createSprite('a.png')\n"
        "holder = {scene = door, n = 2}");
    SaveLuaVariables(&m_game);
    EXPECT_EQ(GlobalRows(), (std::vector<std::string>{"door", "holder"})) << "a sprite userdata is not saved";
    const std::string idText = "(" + std::to_string(eScenes) + "," + std::to_string(scene.GetId().GetNumber()) + ")";
    TZorObjList rows;
    m_game.GetObjects(eScriptVariables, rows, false);
    for (TGloamcrestObject* object : rows) {
        const TZorObjRef row(object);
        if (std::string(row.GetName().c_str()) != "door")
            continue;
        EXPECT_EQ(row.GetInt(XmlId::ScriptVariableValueType), LUA_TUSERDATA);
        EXPECT_EQ(row.GetString(XmlId::ScriptVariableValue).ToUTF8(), idText);
    }
    EXPECT_EQ(Entry("holder", "scene").GetString(XmlId::ScriptVariableValue).ToUTF8(), idText);

    Lua("savedDoor = door; door = nil; holder = nil");
    RestoreLuaVariables(&m_game);
    EXPECT_EQ(Lua("return rawequal(door, savedDoor), rawequal(holder.scene, savedDoor), holder.n"),
              (std::vector<std::string>{"true", "true", "2"}));
}

TEST_F(LuaSavegameTest, AnObjectGoneSinceTheSaveComesBackAsTheEmptyObject)
{
    AddRow(TZorObjRef(), "lost", LUA_TSTRING, LUA_TUSERDATA, "(" + std::to_string(eScenes) + ",99)");
    TLogCapture log(eLogWarning);
    RestoreLuaVariables(&m_game);
    EXPECT_EQ(Lua("return lost == emptyObject, type(lost)"), (std::vector<std::string>{"true", "userdata"}));
    EXPECT_EQ(log.Lines().size(), 1u) << "the path's own line";
}

TEST_F(LuaSavegameTest, NumberKeysBeyondTheIntegerRangeAreSkippedWithAWarning)
{
    Lua("t = {[math.huge] = 1, [-1e300] = 2, [2] = 'two', n = 2}");
    TLogCapture log(eLogWarning);
    SaveLuaVariables(&m_game);
    EXPECT_EQ(Count(log, "A number key of the lua table 't' is out of range; its entry was not saved."), 2);
    EXPECT_EQ(Entry("t", "n").GetString(XmlId::ScriptVariableValue).ToUTF8(), "2");
    EXPECT_EQ(Entry("t", "2").GetString(XmlId::ScriptVariableValue).ToUTF8(), "two");
    Lua("t = nil");
    RestoreLuaVariables(&m_game);
    EXPECT_EQ(Lua("return t.n, t[2], t[math.huge]"), (std::vector<std::string>{"2", "two", "nil"}));
}

TEST_F(LuaSavegameTest, NumberKeysWithAFractionComeBackExactlyAndApart)
{
    Lua("t = {[0.5] = 'half', [0.25] = 'quarter', [2.7] = 'twoseven', [1/3] = 'third', [-0.5] = "
        "'minushalf',\n"
        "     [3] = 'three', [-2] = 'minustwo', [2^53] = 'big', [0.5 + 2^-52] = 'nexttohalf'}");
    TLogCapture log(eLogWarning);
    SaveLuaVariables(&m_game);
    EXPECT_TRUE(log.Lines().empty());
    // Whole numbers keep their integer text; the others read back as the same number.
    TZorObjList tables, items;
    m_game.GetObjects(eScriptVariables, tables, false);
    for (TGloamcrestObject* table : tables)
        if (std::string(TZorObjRef(table).GetName().c_str()) == "t")
            TZorObjRef(table).GetLinks(XmlId::ScriptVariableItems, 0, items);
    std::vector<std::string> names;
    for (TGloamcrestObject* item : items)
        names.push_back(TZorObjRef(item).GetName().c_str());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"-0.5", "-2", "0.25", "0.33333333333333331", "0.5",
                                               "0.50000000000000022", "2.7", "3", "9007199254740992"}));

    Lua("t = nil");
    RestoreLuaVariables(&m_game);
    EXPECT_EQ(
        Lua("local n = 0 for _ in pairs(t) do n = n + 1 end\n"
            "return n, t[0.5], t[0.25], t[2.7], t[1/3], t[-0.5], t[3], t[-2], t[2^53], t[0.5 + 2^-52], t[0], "
            "t[2]"),
        (std::vector<std::string>{"9", "half", "quarter", "twoseven", "third", "minushalf", "three",
                                  "minustwo", "big", "nexttohalf", "nil", "nil"}));
}

TEST_F(LuaSavegameTest, NumbersComeBackExactlyAndOlderTextsReadAsBefore)
{
    Lua("third, big, tenth, half, huge = 1/3, 2^53, 0.1, 2.5, -1.7976931348623157e308\n"
        "numbers = {third = 1/3, [7] = 2^53 + 2}");
    SaveLuaVariables(&m_game);
    Lua("third, big, tenth, half, huge, numbers = nil, nil, nil, nil, nil, nil");
    RestoreLuaVariables(&m_game);
    EXPECT_EQ(Lua("return third == 1/3, big == 2^53, tenth == 0.1, half == 2.5, "
                  "huge == -1.7976931348623157e308, numbers.third == 1/3, numbers[7] == 2^53 + 2"),
              (std::vector<std::string>(7, "true")));
    // Lua's own text where it reads back exactly, 17 digits where it does not.
    TZorObjList rows;
    m_game.GetObjects(eScriptVariables, rows, false);
    std::vector<std::string> texts;
    for (TGloamcrestObject* row : rows) {
        const std::string name = TZorObjRef(row).GetName().c_str();
        if ((name == "half" || name == "third") && TZorObjRef(row).GetBool(XmlId::ScriptVariableIsGlobalVar))
            texts.push_back(name + "=" + TZorObjRef(row).GetString(XmlId::ScriptVariableValue).ToUTF8());
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"half=2.5", "third=0.33333333333333331"}));

    // A savegame written with 14 digits restores the numbers it restored before.
    m_game.ClearSavegameTable(eScriptVariables);
    AddRow(TZorObjRef(), "older", 4, 3, "0.33333333333333");
    AddRow(TZorObjRef(), "olderBig", 4, 3, "9.007199254741e+15");
    RestoreLuaVariables(&m_game);
    EXPECT_EQ(Lua("return older == 0.33333333333333, olderBig == 9007199254741000"),
              (std::vector<std::string>{"true", "true"}));
}

TEST_F(LuaSavegameTest, WholeNumbersAreSavedWithLuasOwnTextWhereItReadsBack)
{
    // Around the shortcut for whole numbers: 14 digits and fewer are Lua's own text, -0 keeps
    // its sign, longer ones take the 17-digit text when Lua's loses digits.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0", "0"},
        {"-0", "-0"},
        {"7", "7"},
        {"-12", "-12"},
        {"99999999999999", "99999999999999"},
        {"-99999999999999", "-99999999999999"},
        {"1e14", "1e+14"},
        {"123456789012345", "123456789012345"},
        {"2^53", "9007199254740992"},
        {"-2^63", "-9.2233720368547758e+18"},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        Lua("w" + std::to_string(i) + " = " + cases[i].first);
    SaveLuaVariables(&m_game);
    std::map<std::string, std::string> texts;
    TZorObjList rows;
    m_game.GetObjects(eScriptVariables, rows, false);
    for (TGloamcrestObject* row : rows)
        texts[TZorObjRef(row).GetName().c_str()] = TZorObjRef(row).GetString(XmlId::ScriptVariableValue).ToUTF8();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(texts["w" + std::to_string(i)], cases[i].second) << cases[i].first;
    RestoreLuaVariables(&m_game);
    EXPECT_EQ(Lua("return 1/w1, w4, w7 == 123456789012345, w8 == 2^53"),
              (std::vector<std::string>{"-inf", "99999999999999", "true", "true"}));
}

TEST_F(LuaSavegameTest, TextsThatLoseBytesInTheRowsAreNamedInAWarning)
{
    Lua("t = {['a\\0b'] = 1, s = 'x\\0y'}\n"
        "u = string.char(200, 1, 255, 65)\n"
        "fine = {['caf\\195\\169'] = 'd\\195\\169j\\195\\160 vu'}");
    TLogCapture log(eLogWarning);
    SaveLuaVariables(&m_game);
    EXPECT_EQ(Count(log, "NUL byte or bytes that are not UTF-8"), 3) << log.Texts().size();
    EXPECT_EQ(Count(log, "A key of the lua table 't'"), 1);
    EXPECT_EQ(Count(log, "The lua variable 't.s'"), 1);
    EXPECT_EQ(Count(log, "The lua variable 'u'"), 1);
    Lua("t, u, fine = nil, nil, nil");
    RestoreLuaVariables(&m_game);
    EXPECT_EQ(Lua("return fine['caf\\195\\169'] == 'd\\195\\169j\\195\\160 vu', t.a, #t.s"),
              (std::vector<std::string>{"true", "1", "1"}))
        << "the row format is kept";
}

TEST_F(LuaSavegameTest, RowsLuaRefusesAreSkippedWithAWarningAndTheRestoreGoesOn)
{
    TZorObjRef table = AddRow(TZorObjRef(), "withNan", 4, 5);
    AddRow(table, "nan", 3, 3, "1");
    AddRow(table, "2", 3, 3, "5");
    AddRow(TZorObjRef(), "guarded", 4, 3, "1");
    AddRow(TZorObjRef(), "free", 4, 3, "2");
    Lua("setmetatable(_G, {__newindex = function(t, k, v)\n"
        "  if k == 'guarded' then error('read-only ' .. k) end\n"
        "  rawset(t, k, v)\n"
        "end})");
    TLogCapture log(eLogWarning);
    RestoreLuaVariables(&m_game);
    EXPECT_EQ(Count(log, "The lua variable 'withNan.nan' of the savegame has a key that is not a number"), 1);
    EXPECT_EQ(Count(log, "The lua variable 'guarded' of the savegame was not restored"), 1);
    EXPECT_TRUE(log.Contains("read-only guarded"));
    Lua("setmetatable(_G, nil)");
    EXPECT_EQ(Lua("return withNan[2], free, guarded"), (std::vector<std::string>{"5", "2", "nil"}));
}
