// Project objects in scripts over the sample game (Lighthouse (4,1), Cellar door
// (6,1), Keeper (0,1), Moth (0,2)): the one userdata per object, field reads and
// writes by name, the table globals and cached link lists, the 31 object methods
// and the sprite userdata, through the script host's real Lua state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/log.h"
#include "baselib/scripthost.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjcommon/tweens.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/samplegame.h"

namespace
{

using TTexts = std::vector<std::string>;

/// The tweens "to" handed over, as the game control would receive them.
struct TQueuedTween {
    TZorObjRef target;
    int field;
    // A number field travels in x alone and y keeps its defaults; a point field uses both.
    Tween x;
    Tween y;
};
// A global because the sink is a plain function without a context argument. It is emptied around
// each test, so no tween or object reference carries over to the next.
std::vector<TQueuedTween> g_queued;

// Stands in for the receiver of tweens and just stores them, so a test can inspect the start, end
// and easing without anything being animated.
void RecordTween(const TZorObjRef& target, int field, const Tween& x, const Tween& y)
{
    g_queued.push_back({target, field, x, y});
}

// Gives each test its own loaded sample game and Lua state, so changes to rows, names and links do
// not leak into other tests.
class LuaObjects : public ::testing::Test
{
  protected:
    // The order matters: scripting starts on the loaded game, and the state can be fetched only
    // after that. The sink comes last, before any script can queue a tween.
    void SetUp() override
    {
        ASSERT_TRUE(m_sample.IsLoaded()) << TSampleGame::Source();
        TLogCapture quiet(eLogError);
        StartScripting(&m_sample.Game(), u"", u"");
        L = GetLuaState();
        ASSERT_NE(L, nullptr);
        g_queued.clear();
        SetObjectTweenSink(&RecordTween);
    }
    // The sink goes first, then the recorded references, then the Lua state. m_sample is a member
    // and is destroyed after TearDown, so the game outlives the userdata that point into it.
    void TearDown() override
    {
        SetObjectTweenSink(nullptr);
        g_queued.clear();
        ShutdownScripting();
    }

    TTexts Run(const std::string& code) { return RunLua(L, code); }
    // The error text of a script, or an empty string if it ran through, which some tests use to
    // show that nothing was raised.
    std::string Error(const std::string& code) { return LuaErrorOf(L, code); }
    // Fetches a row on the C++ side, past the scripts. TObjId takes the number before the table,
    // while object texts show the table first: Row(eScenes, 1) is the object printed as (4,1). For
    // a row that does not exist the reference stays empty.
    TZorObjRef Row(int table, int number)
    {
        TZorObjRef row;
        m_sample.Game().GetObject(TObjId(number, table), row, false);
        return row;
    }

    TSampleGame m_sample;
    lua_State* L = nullptr;
};

// ---------------------------------------------------------------------------
// The userdata

TEST_F(LuaObjects, OneUserdataPerObjectWithAProtectedMetatable)
{
    // rawequal ignores __eq, so it proves one shared userdata, reached by name and by position,
    // and one metatable for scenes and the game. Lua's setmetatable accepts tables alone, so a
    // script cannot swap it.
    EXPECT_EQ(Run("local a, b = Scenes.Lighthouse, Scenes[1] "
                  "return rawequal(a, b), rawequal(getmetatable(a), getmetatable(game)), "
                  "type(getmetatable(a).__call), (pcall(setmetatable, a, {}))"),
              (TTexts{"true", "true", "function", "false"}));
    EXPECT_NE(Error("setmetatable(game, {})"), "");
    // The game object has table id -1 and id 1. Having no parent, it answers with the one shared
    // emptyObject instead of nil.
    EXPECT_EQ(
        Run("return game.tableId, game.id, game.name, game.parent == emptyObject, rawequal(game.parent, "
            "emptyObject)"),
        (TTexts{"-1", "1", m_sample.Game().GetMainObject().GetName().c_str(), "true", "true"}));
    // The empty object shares the table id -1 with the game and differs by its id, -1 instead of
    // 1.
    EXPECT_EQ(Run("local id = emptyObject:getId() return id.tableId, id.id, emptyObject:isEmpty()"),
              (TTexts{"-1", "-1", "true"}));
    // The object knows the registry slot of its userdata.
    EXPECT_EQ(Row(eCharacters, 2).GetPtr()->GetScriptRef(), 0) << "never pushed";
    // The scene was handed to a script above, so it has a registry slot; 0 stands for an object
    // that has none.
    EXPECT_NE(Row(eScenes, 1).GetPtr()->GetScriptRef(), 0);
}

TEST_F(LuaObjects, EqualityAndTextOfObjects)
{
    EXPECT_EQ(Run("return tostring(Characters[1]), tostring(Scenes.Lighthouse), tostring(emptyObject), "
                  "Characters.Keeper == Characters[1], Characters.Keeper == Characters.Moth"),
              (TTexts{"Keeper (0,1)", "Lighthouse (4,1)", "---Empty---", "true", "false"}));
    // A userdata of no object, made by the class table.
    EXPECT_EQ(Run("local n = getmetatable(game).__call(nil) "
                  "return n:isEmpty(), tostring(n), n == emptyObject, rawequal(n, n), n:getId().id"),
              (TTexts{"true", "---Empty---", "false", "true", "-1"}));
    // Methods such as isEmpty and getId still answer on such a userdata, while reading a field
    // raises an error.
    EXPECT_NE(Error("local n = getmetatable(game).__call(nil) return n.name").find("object is empty"),
              std::string::npos);
    // The two spaces in the message surround the empty name; the table is called eGame because the
    // table id is -1.
    EXPECT_NE(Error("local n = getmetatable(game).__call(nil) n:setValue(QSceneBrightness, 3)")
                  .find("call to setValue on object  (eGame,-1) failed\n"),
              std::string::npos);
}

// ---------------------------------------------------------------------------
// Reading fields

TEST_F(LuaObjects, FieldNamesWithAndWithoutTableNameAndQ)
{
    // Sets a value that differs from the sample's 100, so the reads below cannot succeed on the
    // loaded data.
    Row(eScenes, 1).SetInt(XmlId::SceneBrightness, 73, 0);
    TLogCapture log(eLogInfo);
    // Four spellings of one field: without the table name, in full, with a leading Q, and as T
    // followed by the field number, which Lua joins into a text.
    EXPECT_EQ(Run("local s = Scenes.Lighthouse return s.Brightness, s.SceneBrightness, s.QSceneBrightness, "
                  "s['T' .. QSceneBrightness]"),
              (TTexts{"73", "73", "73", "73"}));
    EXPECT_FALSE(log.Contains("Unknown data-field"));

    // An unknown field reads as nil and is logged, but does not stop the script.
    EXPECT_EQ(Run("return Scenes.Lighthouse.Foo"), TTexts{"nil"});
    // Counts matching lines instead of comparing the whole log, because the capture at eLogInfo
    // may hold other lines too.
    int unknown = 0;
    for (const std::string& line : log.Texts())
        if (line.find("Unknown data-field") != std::string::npos) {
            EXPECT_EQ(line, "Unknown data-field \"Foo\" for object Lighthouse (4,1).");
            ++unknown;
        }
    EXPECT_EQ(unknown, 1);
    // A Q before a lower-case letter stays part of the name.
    EXPECT_EQ(Run("return Scenes.Lighthouse.QsceneBrightness"), TTexts{"nil"});
    EXPECT_TRUE(log.Contains("Unknown data-field \"QsceneBrightness\""));

    // A name read on one table means nothing on another; a method name is a method everywhere.
    log.Clear();
    // SceneBrightness was already resolved for a scene above, and that result must not answer for
    // a character.
    EXPECT_EQ(Run("return Characters.Keeper.SceneBrightness, type(Characters.Keeper.getName), "
                  "type(Scenes.Lighthouse.getName)"),
              (TTexts{"nil", "function", "function"}));
    EXPECT_TRUE(log.Contains("Unknown data-field \"SceneBrightness\" for object Keeper (0,1)."));

    log.Clear();
    // Number and boolean keys cannot be field names; they give nil without a log line.
    EXPECT_EQ(Run("return Scenes.Lighthouse[3], Scenes.Lighthouse[true]"), (TTexts{"nil", "nil"}));
    EXPECT_TRUE(log.Lines().empty());
    // Field reads on the empty object are errors, method calls are not.
    EXPECT_NE(Error("return emptyObject.SceneBrightness").find("object is empty"), std::string::npos);
    EXPECT_EQ(Run("return emptyObject:isEmpty(), game.GameContainers"), (TTexts{"true", "nil"}));
}

TEST_F(LuaObjects, FieldValuesOfEveryKind)
{
    // Points come as tables with x and y, polygons as lists counted from 1, links as object
    // userdata. ObjectSprite is such a link and prints as a row of table 13, while SceneSprite is
    // a sprite with its own methods.
    EXPECT_EQ(Run("local d = Objects['Cellar door'] "
                  "return d.ObjectPosition.x, d.ObjectPosition.y, #d.ObjectPolygon, d.ObjectPolygon[2].x, "
                  "d.ObjectIsItem, tostring(d.ObjectName), d.ObjectName.TextTextLanguages[1].text, "
                  "tostring(d.ObjectSprite), Scenes.Lighthouse.SceneSprite:getPath()"),
              (TTexts{"470", "216", "4", "482", "false", "Door name (14,7)", "cellar door",
                      "Cellar door (13,1)", "scenes/lighthouse.png"}));
    // A sprite field reads as a new sprite userdata each time; changing one changes nothing else.
    EXPECT_EQ(Run("local s = Scenes.Lighthouse local a, b = s.SceneSprite, s.SceneSprite "
                  "a:setPath('x.png') return rawequal(a, b), b:getPath(), s.SceneSprite:getPath()"),
              (TTexts{"false", "scenes/lighthouse.png", "scenes/lighthouse.png"}));
}

// ---------------------------------------------------------------------------
// Writing fields

TEST_F(LuaObjects, WritesGoThroughTheTypedSetters)
{
    // Read through the C++ reference, so the checks see what was stored and not what the script
    // layer gives back.
    const TZorObjRef lighthouse = Row(eScenes, 1);
    // Follows Lua's idea of truth, in which 0 counts as true; a script has to write false to clear
    // the flag.
    Run("local s = Scenes.Lighthouse s.SceneIsMenu = 0");
    EXPECT_TRUE(lighthouse.GetBool(XmlId::SceneIsMenu)) << "every number is true";
    Run("Scenes.Lighthouse.SceneIsMenu = false");
    EXPECT_FALSE(lighthouse.GetBool(XmlId::SceneIsMenu));
    // The fraction is cut off, not rounded: 42.9 is stored as 42.
    Run("Scenes.Lighthouse.SceneBrightness = 42.9");
    EXPECT_EQ(lighthouse.GetInt(XmlId::SceneBrightness), 42);
    Run("Scenes.Lighthouse.SceneBrightness = nil");
    EXPECT_EQ(lighthouse.GetInt(XmlId::SceneBrightness), 42) << "nil changes nothing";
    // The text is changed on both ways: the double slash becomes one separator, the row keeps
    // backslashes as checked below, and the script reads forward slashes again.
    EXPECT_EQ(
        Run("local s = Scenes.Lighthouse s.SceneBackgroundMusic = 'a//b/c' return s.SceneBackgroundMusic"),
        TTexts{"a/b/c"});
    EXPECT_EQ(ToUTF8(lighthouse.GetStringUtf8(XmlId::SceneBackgroundMusic).ToString()), "a\\b\\c");
    Run("Objects['Cellar door'].ObjectScale = 1.5 Objects['Cellar door'].ObjectPosition = {x = 7, y = 8}");
    EXPECT_FLOAT_EQ(Row(eObjects, 1).GetFloat(XmlId::ObjectScale), 1.5f);
    EXPECT_EQ(Row(eObjects, 1).GetPoint(XmlId::ObjectPosition), wxPoint(7, 8));
    Run("game.GameDescription = 'Changed by a script'");
    EXPECT_EQ(ToUTF8(m_sample.Game().GetMainObject().GetString(XmlId::GameDescription)),
              "Changed by a script");

    // The refusals name the object, its table and its number.
    EXPECT_EQ(
        Error("Scenes.Lighthouse.SceneBackgroundMusic = 5"),
        "[string \"Scenes.Lighthouse.SceneBackgroundMusic = 5\"]:1: call to setValue on object Lighthouse "
        "(eScenes,1) failed\n");
    // An integer field refuses both a table and a text that is no number, and the script gets an
    // error.
    EXPECT_NE(Error("Scenes.Lighthouse.SceneBrightness = {}").find("(eScenes,1) failed\n"),
              std::string::npos);
    EXPECT_NE(Error("Scenes.Lighthouse.SceneBrightness = 'bright'").find("(eScenes,1) failed\n"),
              std::string::npos);
    // setValue wants the numeric field id, such as QSceneBrightness. A field name works in an
    // assignment but not here.
    EXPECT_NE(Error("Scenes.Lighthouse:setValue('SceneBrightness', 3)")
                  .find("call to setValue on object Lighthouse (eScenes,1) failed, first argument is not a "
                        "number.\n"),
              std::string::npos);
    EXPECT_EQ(Error("Scenes.Lighthouse.SceneBrightness = print"), "") << "functions are ignored";
    // The sprite is stopped by the userdata class check, so the error names the expected class and
    // not the failed setValue.
    EXPECT_NE(Error("game.GameFirstCharacter = createSprite('a.png')").find("Gloamcrest.TGloamcrestObject"),
              std::string::npos);

    TLogCapture log(eLogError);
    // Neither write raises an error: the unknown name is logged, and the number key is passed
    // over.
    EXPECT_EQ(Error("Scenes.Lighthouse.Foo = 1 Scenes.Lighthouse[1] = 2"), "");
    EXPECT_TRUE(log.Contains("Unknown data-field \"Foo\" for object Lighthouse (4,1)."));
}

TEST_F(LuaObjects, LinksWrittenByPathTupleOrObject)
{
    const TZorObjRef game = m_sample.Game().GetMainObject();
    // A link accepts three forms: the tuple of table and number, here (0,2) for Moth; a path with
    // the name in brackets; and an object userdata.
    Run("game.GameFirstCharacter = '(0,2)'");
    EXPECT_EQ(game.GetLink(XmlId::GameFirstCharacter).GetName(), "Moth");
    Run("game.GameFirstCharacter = 'Characters[Keeper]'");
    EXPECT_EQ(game.GetLink(XmlId::GameFirstCharacter).GetName(), "Keeper");
    Run("game:setValue(QGameFirstCharacter, Characters.Moth)");
    EXPECT_EQ(game.GetLink(XmlId::GameFirstCharacter).GetName(), "Moth");

    TLogCapture log(eLogWarning);
    // A path that finds nothing raises an error, and the old link must survive it, as the check
    // for Moth below shows.
    EXPECT_NE(Error("game.GameFirstCharacter = 'Characters[Nobody]'").find("call to setValue on object"),
              std::string::npos);
    // Fatal when empty, because calling front() on an empty vector is undefined.
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_NE(log.Texts().front().find("Nobody"), std::string::npos) << "the path's own line comes first";
    EXPECT_EQ(game.GetLink(XmlId::GameFirstCharacter).GetName(), "Moth");
    // A userdata of no object is refused as well, so assigning it does not clear a link; clearLink
    // does.
    EXPECT_NE(Error("game.GameFirstCharacter = getmetatable(game).__call()").find("failed\n"),
              std::string::npos);

    Run("game:clearLink(QGameFirstCharacter)");
    EXPECT_TRUE(game.GetLink(XmlId::GameFirstCharacter).IsEmpty());
}

// ---------------------------------------------------------------------------
// Table globals and link lists

TEST_F(LuaObjects, TableGlobalsIndexByPositionAndName)
{
    TLogCapture log(eLogError);
    // The index 1.9 is cut to 1, __len can be read like a field and gives the row count, a missing
    // name gives the shared emptyObject, and a boolean key gives nil.
    EXPECT_EQ(
        Run("return tostring(Characters[1]), tostring(Characters[2]), Characters[1.9] == Characters[1], "
            "Characters.__len, Characters.tableId, Scenes.tableId, Characters.NoSuch == emptyObject, "
            "rawequal(Characters.NoSuch, emptyObject), Characters[true]"),
        (TTexts{"Keeper (0,1)", "Moth (0,2)", "true", "2", "0", "4", "true", "true", "nil"}));
    // A missing name in a table global is not logged, unlike one in a link list.
    EXPECT_TRUE(log.Lines().empty());
    // Valid positions run from 1 to the row count, here 2. Others give nil and one error line
    // each, in the order they were read.
    EXPECT_EQ(Run("return Characters[0], Characters[3], Characters[-1]"), (TTexts{"nil", "nil", "nil"}));
    EXPECT_EQ(log.Texts(),
              (TTexts{"Index out of bounds 0", "Index out of bounds 3", "Index out of bounds -1"}));
    // Scripts may keep fields of their own in the globals.
    EXPECT_EQ(Run("Characters.mine = 5 return Characters.mine, Characters.Keeper.name"),
              (TTexts{"5", "Keeper"}));
    // The globals carry the table ids that object texts show in front. There is no global named
    // Game; scripts use game.
    EXPECT_EQ(Run("return ScriptVariables.tableId, Events.tableId, type(Game)"), (TTexts{"34", "38", "nil"}));
}

// The indexer has to check its first argument before using it as a table object. Eight wrong
// values are tried with a name, a position and tableId as the key, which makes 24 calls.
TEST_F(LuaObjects, TheTableIndexerRefusesAWrongSelf)
{
    // Scripts reach the indexer through the metatable with anything as the table.
    const std::string expected = "Gloamcrest.TGloamcrestTable expected, got ";
    struct TCase {
        const char* self;
        const char* got;
    };
    // The last value is a table that has a metatable, just not the right one, so having a
    // metatable must not be enough.
    const TCase kCases[] = {
        {"42", "number"}, {"'Keeper'", "string"}, {"nil", "nil"},        {"true", "boolean"},
        {"{}", "table"},  {"game", "userdata"},   {"print", "function"}, {"setmetatable({}, {})", "table"},
    };
    for (const char* key : {"'Keeper'", "1", "'tableId'"}) {
        for (const TCase& c : kCases) {
            // debug.getmetatable returns the real metatable even where a __metatable field would
            // hide it from getmetatable.
            const std::string call =
                std::string("debug.getmetatable(Characters).__index(") + c.self + ", " + key + ")";
            // pcall inside the script shows that the refusal is an ordinary Lua error a script can
            // catch. The ~= nil turns the match into a boolean, so the wording need not be
            // repeated here.
            EXPECT_EQ(Run("local ok, message = pcall(function() return " + call +
                          " end) return ok, message:match('bad argument #1 .*') ~= nil"),
                      (TTexts{"false", "true"}))
                << call;
            // Runs the same call without pcall to get the whole text and check which type it
            // reports.
            const std::string message = Error("return " + call);
            EXPECT_NE(message.find(expected + c.got), std::string::npos) << call << ": " << message;
        }
    }
    // The state goes on, and the tables of the metatable still answer.
    EXPECT_EQ(
        Run("local mt = debug.getmetatable(Characters) return mt.__index(Characters, 'Keeper').name, "
            "mt.__index(Characters, 2).name, mt.__index(Scenes.Lighthouse.SceneObjects, 'Cellar door').name, "
            "Characters.Moth.name"),
        (TTexts{"Keeper", "Moth", "Cellar door", "Moth"}));
}

TEST_F(LuaObjects, LinkListTablesAreCachedUntilTheListChanges)
{
    TLogCapture log(eLogError);
    // first is a global on purpose: it has to outlive this chunk for the comparisons below. Field
    // access and getLinks share one cached table, which answers to positions and names; a position
    // past the end is nil without a log line.
    EXPECT_EQ(
        Run("local s = Scenes.Lighthouse first = s.SceneObjects "
            "return rawequal(first, s.SceneObjects), rawequal(first, s:getLinks(QSceneObjects)), #first, "
            "tostring(first[1]), tostring(first['Cellar door']), tostring(first['Keeper start']), first[7]"),
        (TTexts{"true", "true", "2", "Cellar door (6,1)", "Cellar door (6,1)", "Keeper start (6,5)", "nil"}));
    EXPECT_TRUE(log.Lines().empty());
    // A link list answers an unknown name with nil and an error line, where a table global gives
    // emptyObject.
    EXPECT_EQ(Run("return first.Nobody"), TTexts{"nil"});
    EXPECT_EQ(log.Texts(), TTexts{"Zorobj Nobody could not be found in linklist"});

    // Assigning the field, a single added link and dropping the whole cache each give a new table;
    // the old one keeps what it held (the lighthouse's two objects).
    EXPECT_EQ(
        Run("local s = Scenes.Lighthouse first = s.SceneObjects "
            "s.SceneObjects = {Objects.Stairs, 'Objects[Cellar door]', first[2]} "
            "local t = s.SceneObjects return rawequal(t, first), #t, tostring(t[1]), tostring(t[2]), #first"),
        (TTexts{"false", "3", "Stairs (6,2)", "Cellar door (6,1)", "2"}));
    // Takes the current table as the new reference, so the next comparison tests the single added
    // link and not the assignment before it.
    Run("first = Scenes.Lighthouse.SceneObjects");
    // Added on the C++ side, past the script layer, and still the cached table must be given up.
    // The list grows from 3 to 4 with the new object at the end.
    Row(eScenes, 1).AddLink(XmlId::SceneObjects, Row(eObjects, 7), false);
    EXPECT_EQ(Run("local t = Scenes.Lighthouse.SceneObjects return rawequal(t, first), #t, tostring(t[4])"),
              (TTexts{"false", "4", "Moth start (6,7)"}));
    Run("first = Scenes.Lighthouse.SceneObjects");
    ClearLuaLinkCache(TObjId(), -1);
    EXPECT_EQ(Run("return rawequal(first, Scenes.Lighthouse.SceneObjects), tostring(first.Stairs)"),
              (TTexts{"false", "Stairs (6,2)"}))
        << "a dropped table keeps its objects and finds names by scanning";
    // A link list that is refused leaves the field as it was.
    EXPECT_NE(Error("Scenes.Lighthouse.SceneObjects = {Objects.Stairs, 5}").find("failed\n"),
              std::string::npos);
    // Stairs alone would have been valid, but the 5 spoils the whole assignment: still 4 links,
    // not 1.
    EXPECT_EQ(Run("return #Scenes.Lighthouse.SceneObjects"), TTexts{"4"});
}

// An assignment replaces the whole list, and a child left out of it is deleted. Children that the
// new list names again must not be lost while the old list is taken down.
TEST_F(LuaObjects, WritingALinkListKeepsTheObjectsItNamesAgain)
{
    // One after the other on the lighthouse, whose list owns Cellar door and Keeper start.
    struct TCase {
        // A Lua expression assigned to the field. The cases build on each other, so their order
        // must stay.
        const char* list;
        const char* names; ///< the list read back
        const char* count; ///< rows of Objects
    };
    // The first row assigns the list to itself. The second adds Stairs, the third changes the
    // order, and both keep 11 rows. The last leaves out Keeper start, whose row goes with it, so
    // 10 remain.
    const TCase cases[] = {
        {"s.SceneObjects", "Cellar door,Keeper start", "11"},
        {"{first[1], first[2], Objects.Stairs}", "Cellar door,Keeper start,Stairs", "11"},
        {"{Objects.Stairs, Objects['Keeper start'], Objects['Cellar door']}",
         "Stairs,Keeper start,Cellar door", "11"},
        {"{Objects['Cellar door'], Objects.Stairs}", "Cellar door,Stairs", "10"},
    };
    // The globals s, first and names stay for the loop; first is the table read before any write
    // and supplies two entries of the second case.
    Run("s = Scenes.Lighthouse first = s.SceneObjects "
        "function names(list) local t = {} for i = 1, #list do t[i] = list[i].name end "
        "return table.concat(t, ',') end");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(
            Run(std::string("s.SceneObjects = ") + c.list + " return names(s.SceneObjects), Objects.__len"),
            (TTexts{c.names, c.count}));
    }
    // Only the child left out went; the ones kept are still the lighthouse's own.
    EXPECT_TRUE(Row(eObjects, 5).IsEmpty());
    // Keeping Cellar door means more than keeping the row: the scene must still be its parent, or
    // it would have turned into a plain link.
    EXPECT_TRUE(Row(eObjects, 1).GetParent() == Row(eScenes, 1));
    EXPECT_TRUE(Row(eObjects, 2).GetParent() == Row(eScenes, 2))
        << "a plain link leaves the stairs the cellar's";
}

TEST_F(LuaObjects, LinkListNamesFindTheFirstAndScanForScriptValues)
{
    // Gives the stairs the name of the cellar door, so that two objects of one list match it.
    Row(eObjects, 2).SetName(TUTF8String("Cellar door"));
    // A list takes id tuples as texts too. (6,1) stands first and so must win the lookup by name.
    Run("Scenes.Menu.SceneObjects = {'(6,1)', '(6,2)'}");
    EXPECT_EQ(Run("local t = Scenes.Menu.SceneObjects return tostring(t['Cellar door'])"),
              TTexts{"Cellar door (6,1)"});
    // A script's own value in the table is returned as it is; a foreign value stops the scan.
    EXPECT_EQ(Run("local t = Scenes.Menu.SceneObjects t.extra = 3 return t.extra"), TTexts{"3"});
    // The name matches nothing, so the scan gets as far as position 3, where a text stands in
    // place of an object and the class check raises an error.
    EXPECT_NE(Error("local t = Scenes.Menu.SceneObjects t[3] = 'x' return t.Nobody")
                  .find("Gloamcrest.TGloamcrestObject"),
              std::string::npos);
    TLogCapture log(eLogError);
    // The class table makes an empty link list with the shared metatable. A lookup in it finds
    // nothing and logs that, without needing a row behind it.
    EXPECT_EQ(Run("local t = getmetatable(Characters).__call() "
                  "return #t, rawequal(getmetatable(t), getmetatable(Characters)), t.Keeper"),
              (TTexts{"0", "true", "nil"}));
    EXPECT_EQ(log.Texts(), TTexts{"Zorobj Keeper could not be found in linklist"});
}

TEST_F(LuaObjects, AnObjectRenamedAfterItsListWasReadIsFoundByItsNewNameOnly)
{
    // Both names are looked up before the renaming, so a result remembered under the old name
    // would show in the checks below.
    Run("t = Scenes.Lighthouse.SceneObjects local a, b = t['Cellar door'], t['Keeper start']");
    // Renaming does not touch the list, so the script goes on using the same table t.
    Row(eObjects, 1).SetName(TUTF8String("Trapdoor"));
    TLogCapture log(eLogError);
    EXPECT_EQ(Run("return t['Cellar door'], tostring(t.Trapdoor), tostring(t['Keeper start'])"),
              (TTexts{"nil", "Trapdoor (6,1)", "Keeper start (6,5)"}));
    EXPECT_EQ(log.Texts(), TTexts{"Zorobj Cellar door could not be found in linklist"});
    // The list's other object taking the old name is found under it.
    Row(eObjects, 5).SetName(TUTF8String("Cellar door"));
    // The old name now belongs to (6,5), so the lookup must neither return (6,1) nor stick to the
    // earlier miss.
    EXPECT_EQ(Run("return tostring(t['Cellar door'])"), TTexts{"Cellar door (6,5)"});
}

// ---------------------------------------------------------------------------
// Deleted objects

TEST_F(LuaObjects, AnObjectDeletedWhileAScriptHoldsIt)
{
    // A global, so the script still holds the userdata after the object has been deleted from C++.
    Run("held = Characters.Moth");
    TZorObjRef moth = Row(eCharacters, 2);
    // Not 0 shows that the object has a userdata, which is the situation this test is about.
    const int reference = moth.GetPtr()->GetScriptRef();
    ASSERT_NE(reference, 0);
    moth.DeleteObject();
    // The held userdata turns into an empty object: methods answer with empty values, and the
    // table count drops from 2 to 1.
    EXPECT_EQ(Run("return held:isEmpty(), tostring(held), held:getName(), Characters.__len"),
              (TTexts{"true", "---Empty---", "", "1"}));
    EXPECT_NE(Error("return held.name").find("object is empty"), std::string::npos);
    // The userdata is the last holder: collecting it frees the object (checked by the leak checker).
    Run("held = nil collectgarbage() collectgarbage()");
    // The name is gone from the table as well, so the lookup gives emptyObject and does not bring
    // back the collected object.
    EXPECT_EQ(Run("return Characters.Moth == emptyObject"), TTexts{"true"});
}

// ---------------------------------------------------------------------------
// Methods

TEST_F(LuaObjects, IdentityNameAndNavigationMethods)
{
    // getId returns the table and the number as separate fields, and getParent returns an object,
    // or emptyObject where there is no parent.
    EXPECT_EQ(Run("local d = Objects['Cellar door'] local id = d:getId() "
                  "return id.tableId, id.id, tostring(d:getParent()), d:getName(), game:getId().tableId, "
                  "d:isAnyObject(), emptyObject:getParent() == emptyObject"),
              (TTexts{"6", "1", "Lighthouse (4,1)", "Cellar door", "-1", "false", "true"}));
    // A path starts with a dot and the field name, with the wanted object's name in brackets. An
    // empty path is the object itself. With a number as argument the method returns no value at
    // all, which select counts as 0.
    EXPECT_EQ(Run("local s = Scenes.Lighthouse return tostring(s:getObject('.SceneObjects[Cellar door]')), "
                  "rawequal(s:getObject(''), s), select('#', s:getObject(5))"),
              (TTexts{"Cellar door (6,1)", "true", "0"}));
    TLogCapture log(eLogWarning);
    // With false as the second argument a failed search stays silent; the result is emptyObject
    // either way.
    EXPECT_EQ(Run("return Scenes.Lighthouse:getObject('.SceneObjects[Nobody]', false) == emptyObject"),
              TTexts{"true"});
    EXPECT_TRUE(log.Lines().empty());
    // Without the leading dot the path is malformed: it gives a log line and emptyObject, but no
    // script error.
    EXPECT_EQ(Run("return Scenes.Lighthouse:getObject('SceneObjects') == emptyObject"), TTexts{"true"});
    EXPECT_TRUE(log.Contains("Expecting '.' before next field-name in path."));

    // setName takes texts only, so the call with 7 leaves Keeper's name as it is.
    Run("Characters.Moth:setName('Big moth') Characters.Keeper:setName(7)");
    EXPECT_EQ(Row(eCharacters, 2).GetName(), "Big moth");
    EXPECT_EQ(Row(eCharacters, 1).GetName(), "Keeper");
    // The table global finds the object by its new name at once.
    EXPECT_EQ(Run("return tostring(Characters['Big moth'])"), TTexts{"Big moth (0,2)"});
}

TEST_F(LuaObjects, TypedGettersByFieldId)
{
    TLogCapture log(eLogError);
    // The getters take the numeric field id. A text or a missing argument gives no value, which
    // shows as nil in the middle of a return list.
    EXPECT_EQ(
        Run("local d, s = Objects['Cellar door'], Scenes.Lighthouse "
            "return s:getInt(QSceneBrightness), d:getBool(QObjectIsItem), d:getPoint(QObjectPosition).x, "
            "#d:getPoints(QObjectPolygon), s:getSprite(QSceneSprite):getPath(), "
            "tostring(d:getLink(QObjectName)), #s:getLinks(QSceneObjects), s:getInt('x'), s:getInt(), "
            "game:getRect(QGameActionTextRect).width ~= nil, "
            "#d:getLink(QObjectName):getTexts(QTextTextLanguages)"),
        (TTexts{"100", "false", "470", "4", "scenes/lighthouse.png", "Door name (14,7)", "2", "nil", "nil",
                "true", "2"}));
    EXPECT_TRUE(log.Lines().empty()) << "a field id of the wrong type is no error";
}

TEST_F(LuaObjects, TextsOfALinkedTextRowPerLanguage)
{
    // ObjectName links to a text row that holds one entry per language. A language without an
    // entry gives an empty text, and so does a field that is no link to a text.
    EXPECT_EQ(Run("local d = Objects['Cellar door'] "
                  "return d:getTextStr(QObjectName, 1), d:getTextStr(QObjectName, 9), "
                  "d:getTextStr(QObjectIsItem, 1)"),
              (TTexts{"cellar door", "", ""}));
    // Language 1 exists and is overwritten twice. Language 9 does not, so an entry is added, and
    // the 2 languages of the sample become 3.
    EXPECT_EQ(Run("local d = Objects['Cellar door'] d:setTextStr(QObjectName, 'Door', 1) "
                  "d:setTextStr(QObjectName, 'Porte', 9) d:setTextStr(QObjectName, 'Door!', 1) "
                  "return d:getTextStr(QObjectName, 1), d:getTextStr(QObjectName, 9), "
                  "#d.ObjectName.TextTextLanguages"),
              (TTexts{"Door!", "Porte", "3"}));
    // Without a language: the game's standard language.
    const TZorObjRef game = m_sample.Game().GetMainObject();
    // Makes language row 2 the standard, so a call without a language must return a different text
    // than language 1 did above. The expected text is UTF-8, with two bytes for its umlaut.
    game.AddLink(XmlId::GameStandardLanguage, Row(eLanguages, 2), false);
    EXPECT_EQ(Run("return Objects['Cellar door']:getTextStr(QObjectName)"), TTexts{"Kellert\xC3\xBCr"});
}

TEST_F(LuaObjects, InfoListsEveryFieldByItsFullName)
{
    // Keys with a leading underscore describe the object itself, the others are full field names.
    // The link list is the same cached table a field access gives, not a copy.
    EXPECT_EQ(Run("local i = Scenes.Lighthouse:info() "
                  "return i._Type, i._Name, i._Id.tableId, i._Id.id, i._Parent == game, i.SceneBrightness, "
                  "rawequal(i.SceneObjects, Scenes.Lighthouse.SceneObjects), i.SceneIsMenu"),
              (TTexts{"Scene", "Lighthouse", "4", "1", "true", "100", "true", "false"}));
    EXPECT_EQ(Run("local i = game:info() return i._Type, i.GameContainers, type(i.GameDescription)"),
              (TTexts{"Game", "nil", "string"}));
    // The type is Game because the empty object has the game's table id, -1.
    EXPECT_EQ(Run("local i = emptyObject:info() return i._Type, i._Name, i._Id.id"),
              (TTexts{"Game", "", "-1"}));
}

TEST_F(LuaObjects, DebugIsTheTracebackFunction)
{
    TLogCapture log(eLogInfo);
    // Called with a dot, so the text is the first argument. Lua's traceback puts it in front of
    // the stack listing.
    const TTexts dotted = Run("return game.debug('where')");
    ASSERT_EQ(dotted.size(), 1u);
    EXPECT_EQ(dotted[0].rfind("where\nstack traceback:", 0), 0u) << dotted[0];
    EXPECT_TRUE(log.Contains("where"));
    log.Clear();
    // Called with a colon, the object becomes the message. Lua's traceback returns a message that
    // is neither text nor nil unchanged, so game comes back and nothing is logged.
    EXPECT_EQ(Run("return rawequal(game:debug(), game)"), TTexts{"true"});
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(LuaObjects, ToQueuesOneTweenPerFieldWithItsEasing)
{
    // The start value is not given by the script: it is the field's current value, 100 in the
    // sample.
    Run("Scenes.Lighthouse:to(500, {SceneBrightness = 10})");
    ASSERT_EQ(g_queued.size(), 1u);
    EXPECT_EQ(g_queued[0].target, Row(eScenes, 1));
    EXPECT_EQ(g_queued[0].field, XmlId::SceneBrightness);
    EXPECT_EQ(g_queued[0].x.m_from, 100.0);
    EXPECT_EQ(g_queued[0].x.m_to, 10.0);
    EXPECT_EQ(g_queued[0].x.m_duration, 500.0);
    EXPECT_FALSE(g_queued[0].x.m_repeat);
    EXPECT_FALSE(g_queued[0].x.m_pingPong);
    // Functions cannot be compared, so the easing is recognised by its value at one point. Without
    // an argument it is easeLinearInOut.
    EXPECT_DOUBLE_EQ(g_queued[0].x.m_easing(0.25), FindEasing(easeLinearInOut)(0.25));
    EXPECT_EQ(g_queued[0].y.m_to, 0.0);

    // Emptied so that the positions below start at 0 again.
    g_queued.clear();
    // After the duration and the fields come the easing, the repeat flag and the ping-pong flag.
    // The field may be written without its table name, as in reads.
    Run("Scenes.Lighthouse:to(0, {Brightness = '20'}, 40, true, true) "
        "Objects['Cellar door']:to(100, {ObjectPosition = {x = 1, y = 2}}, easeBounceOut)");
    ASSERT_EQ(g_queued.size(), 2u);
    EXPECT_EQ(g_queued[0].x.m_to, 20.0) << "a number text";
    EXPECT_EQ(g_queued[0].x.m_duration, 1.0) << "0 ms lasts 1";
    EXPECT_TRUE(g_queued[0].x.m_repeat);
    EXPECT_TRUE(g_queued[0].x.m_pingPong);
    EXPECT_DOUBLE_EQ(g_queued[0].x.m_easing(0.3), 0.3) << "40 keeps the linear default";
    EXPECT_EQ(g_queued[1].field, XmlId::ObjectPosition);
    // Both coordinates start at the object's current position (470,216) and share duration and
    // easing.
    EXPECT_EQ(g_queued[1].x.m_from, 470.0);
    EXPECT_EQ(g_queued[1].y.m_from, 216.0);
    EXPECT_EQ(g_queued[1].y.m_to, 2.0);
    EXPECT_DOUBLE_EQ(g_queued[1].y.m_easing(0.3), FindEasing(easeBounceOut)(0.3));

    g_queued.clear();
    TLogCapture log(eLogError);
    // Five entries, none of which may queue a tween: an unknown field, a number as key, a table
    // without x, a flag field, and a point for a text field.
    Run("Scenes.Lighthouse:to(100, {Foo = 1, [1] = 5, SceneBrightness = {y = 1}, SceneIsMenu = 1, "
        "SceneBackgroundMusic = {x = 1, y = 1}})");
    EXPECT_TRUE(g_queued.empty());
    // The walking order of a Lua table with named keys is not fixed, so the lines are counted
    // instead of compared by position.
    int formats = 0;
    for (const std::string& line : log.Texts())
        formats += line == "ZorObjTo: An option has not the format string=integer/string=point";
    EXPECT_EQ(formats, 2);
    EXPECT_TRUE(log.Contains("ZorObjTo: field Foo not found"));
    // Arguments of the wrong type raise an error, while an unusable field entry is just skipped.
    // The same goes for the easing and the field table below.
    EXPECT_NE(Error("Scenes.Lighthouse:to('soon', {})").find("bad argument"), std::string::npos);
    EXPECT_NE(Error("Scenes.Lighthouse:to(10, {}, 'fast')").find("bad argument"), std::string::npos);
    EXPECT_NE(Error("Scenes.Lighthouse:to(10, 5)").find("bad argument"), std::string::npos);
}

TEST_F(LuaObjects, MethodsCheckTheirObject)
{
    // A dot call lets a script pass anything as the object, so a method has to check the userdata
    // class, even isEmpty, and even against another engine userdata such as a sprite.
    EXPECT_NE(Error("return game.getName(5)").find("Gloamcrest.TGloamcrestObject"), std::string::npos);
    EXPECT_NE(Error("return game.isEmpty(createSprite('a.png'))").find("Gloamcrest.TGloamcrestObject"),
              std::string::npos);
    // Methods are found before the check for an empty object, so emptyObject.info can be read
    // although field reads raise an error there.
    EXPECT_EQ(Run("return type(game.getInt), type(emptyObject.info)"), (TTexts{"function", "function"}));
}

// ---------------------------------------------------------------------------
// Sprites

TEST_F(LuaObjects, SpritesKeepTheirOwnPathAndPosition)
{
    EXPECT_EQ(Run("local s = createSprite('a/b.png') return s:getPath(), tostring(createSprite('')), "
                  "tostring(s)"),
              (TTexts{"a/b.png", "Sprite: Empty", "Sprite: path a/b.png, width 0, height 0, pos (0,0)"}));
    // Coordinates are cut towards zero: 3.9 gives 3 and -2.5 gives -2. A missing y leaves 0, and
    // an argument that is no table changes nothing.
    EXPECT_EQ(
        Run("local s = createSprite('a.png') s:setPosition{x = 3.9, y = -2.5} local p = s:getPosition() "
            "local t = createSprite('a.png') t:setPosition{x = 10} t:setPosition(5) "
            "return p.x, p.y, t:getPosition().x, t:getPosition().y"),
        (TTexts{"3", "-2", "10", "0"}));
    // Beyond the int range the position is held to it, NaN is 0.
    EXPECT_EQ(Run("local s = createSprite('a.png') s:setPosition{x = -1e10, y = 0/0} local p = s:getPosition() "
                  "s:setPosition{x = 4294967301, y = 1/0} return p.x, p.y, s:getPosition().x, s:getPosition().y"),
              (TTexts{"-2147483648", "0", "2147483647", "2147483647"}));
    // setPath ignores a number, whereas createSprite takes 12 as the text "12". Double slashes are
    // folded into one here too.
    EXPECT_EQ(
        Run("local s = createSprite('a.png') s:setPath(5) local kept = s:getPath() s:setPath('c//d.png') "
            "return kept, s:getPath(), createSprite(12):getPath()"),
        (TTexts{"a.png", "c/d.png", "12"}));
    // A picture that cannot be loaded has the size -1 by -1 and raises no error.
    EXPECT_EQ(Run("local size = createSprite('no/such/picture.png'):getSize() return size.x, size.y"),
              (TTexts{"-1", "-1"}));
    // The sprites share one metatable, which also holds the methods.
    EXPECT_EQ(Run("local s = createSprite('a.png') return type(getmetatable(s).getPath), "
                  "rawequal(getmetatable(s), getmetatable(createSprite('b.png')))"),
              (TTexts{"function", "true"}));
    EXPECT_NE(Error("createSprite({})").find("string expected"), std::string::npos);
    EXPECT_NE(Error("local s = createSprite('a.png') s.getPath(game)").find("Gloamcrest.TSprite"),
              std::string::npos);
}

// A script can call __gc by hand, as often as it likes, before the collector does. The sprite may
// be released just once, and later calls must find it empty.
TEST_F(LuaObjects, ASpriteFreedByItsOwnGcAnswersNothing)
{
    // The setters after __gc do nothing. Four values are asked for and three arrive: getPosition
    // comes last and returns nothing, while the empty results before it are filled up with nil.
    EXPECT_EQ(Run("local s = createSprite('a.png') s:__gc() s:__gc() s:setPath('b.png') s:setPosition{x = 1} "
                  "return tostring(s), s:getPath(), s:getSize(), s:getPosition()"),
              (TTexts{"Sprite: Empty", "nil", "nil"}));
    // The local s is out of reach by now, so the collector runs the finalizer once more on the
    // emptied sprite.
    Run("collectgarbage() collectgarbage()");
}

} // namespace
