// The Lua globals a savegame keeps: values, nested tables and functions of tables that ask for
// it come back; start-up globals, global functions and temporary tables are left out; nesting
// is cut at the tenth level; a saved function that is no bytecode is never run.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "baselib/encoding.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/scripting/luaSavegame.h"
#include "qjplayer/scripting/scriptingutils.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/logcapture.h"
#include "support/luarun.h"

namespace
{

class LuaSavegameTest : public ::testing::Test
{
  protected:
    LuaSavegameTest()
    {
        m_game.NewGame();
        InitPlayerScripting(&m_game, u"", u"");
    }
    ~LuaSavegameTest() override { ShutdownScripting(); }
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
        "scratch = {_temporary_ = true, v = 1}");
    SaveLuaVariables(&m_game);
    EXPECT_EQ(GlobalRows(),
              (std::vector<std::string>{"keep", "plain", "savedFlag", "savedNumber", "savedText"}));

    Lua("savedNumber, savedText, savedFlag, keep, plain, scratch, globalHelper = 1, nil, true, nil, nil, "
        "nil, nil");
    RestoreLuaVariables(&m_game);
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

TEST_F(LuaSavegameTest, SavedFunctionsLoadOnlyAsBytecode)
{
    // A savegame's function row holding Lua source instead of a dump.
    TZorObjRef table = m_game.CreateActiveObject(eScriptVariables, TZorObjRef());
    table.SetName(TUTF8String("forged"));
    table.SetInt(XmlId::ScriptVariableKeyType, 4, 1);
    table.SetInt(XmlId::ScriptVariableValueType, 5, 1);
    table.SetBool(XmlId::ScriptVariableIsGlobalVar, true, 1);
    TZorObjRef entry = m_game.CreateObject(eScriptVariables, table, XmlId::ScriptVariableItems);
    entry.SetName(TUTF8String("run"));
    entry.SetInt(XmlId::ScriptVariableKeyType, 4, 1);
    entry.SetInt(XmlId::ScriptVariableValueType, 6, 1);
    const std::string source = "ranForged = true";
    entry.SetString(XmlId::ScriptVariableValue,
                    FromUTF8(Base64Encode(reinterpret_cast<const uint8_t*>(source.data()), source.size())),
                    1);
    TLogCapture log;
    RestoreLuaVariables(&m_game);
    EXPECT_TRUE(log.Contains("Saved Lua function 'run' not loaded"));
    EXPECT_EQ(Lua("return type(forged.run), ranForged"), (std::vector<std::string>{"string", "nil"}));
}
