// The sample game: its XML project packed into a main container the way the packgame tool
// does it, then preloaded and loaded completely through the game schema from the container's
// virtual path; the tables, row counts and a few values of every kind are checked.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "baselib/composedbuilder.h"
#include "baselib/composedfile.h"
#include "baselib/guievent.h"
#include "baselib/virtualpath.h"
#include "baselib/xmlCommon.h"
#include "datastruct/type.h"
#include "datastruct/xmlProjectReader.h"
#include "datastruct/zorobjref.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/tempdir.h"
#include "qjtables/rows.h"

namespace {

/// The sample game's project file: the games folder sits beside the tests folder.
std::filesystem::path SampleSource()
{
    const char* root = std::getenv("QJ_TEST_DATA");
    const std::filesystem::path data = root ? root : "tests/data";
    return data.parent_path().parent_path() / "games" / "sample" / "sample.xml";
}

/// Packs source alone into a main container at output; the virtual path of its project file
/// (the last member) in virtualPath.
bool PackSample(const std::filesystem::path& source, const std::filesystem::path& output, wxString& virtualPath)
{
    TComposedFile container;
    container.PrepareBuild(-1, eComposedMain, true);
    TComposedPathMap added(16);
    wxString memberPath;
    if (!container.AddFile(FromUTF8(source.string()), memberPath, added, 0))
        return false;
    if (!container.Write(FromUTF8(output.string()), u"", nullptr, nullptr))
        return false;
    // The player names the last member by the container's path: "<path>#z#-01#<index>#".
    virtualPath = FromUTF8(output.string()) + u"#z#-01#00000#";
    return true;
}

/// Forgets the containers and a preload's kept document, whatever the test did.
class TSampleGuard
{
  public:
    TSampleGuard() : m_cwd(std::filesystem::current_path()) {}
    ~TSampleGuard()
    {
        std::filesystem::current_path(m_cwd);
        TXMLProjectReader::DiscardKeptDocument();
        ResetContainerRegistry();
        TakeQueuedEvents();
    }
    TSampleGuard(const TSampleGuard&) = delete;
    TSampleGuard& operator=(const TSampleGuard&) = delete;

  private:
    std::filesystem::path m_cwd;
};

/// The texts of a Texts row by language number.
std::string TextIn(const TZorObjRef& text, int language)
{
    std::vector<TTextEntry> entries;
    text.GetTexts(XmlId::TextTextLanguages, entries);
    for (const TTextEntry& entry : entries)
        if (entry.language == language)
            return entry.entryText.c_str();
    return "<none>";
}

class SampleGame : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(SampleSource())) << SampleSource();
        m_container = m_dir.Path() / "sample.zor";
        ASSERT_TRUE(PackSample(SampleSource(), m_container, m_virtualPath));
        ASSERT_TRUE(InitMainComposedFile(FromUTF8(m_container.string()), u""));
        ASSERT_EQ(GetMainComposedFile()->GetCount(), 1);
    }

    /// As the player starts it: a preload of the project member, then the complete load.
    bool LoadSample(int& version)
    {
        version = -1;
        if (!m_game.LoadFile(m_virtualPath, u"", t_DATAGAME, eLoadingTypePreload, &version, nullptr, nullptr))
            return false;
        return m_game.Load(m_virtualPath, u"", eLoadingTypeComplete, false, nullptr, nullptr);
    }

    TSampleGuard m_guard;
    TTempDir m_dir;
    std::filesystem::path m_container;
    wxString m_virtualPath;
    TGloamcrestGame m_game;
};

TEST_F(SampleGame, LoadsCompletelyFromItsContainer)
{
    int version = -1;
    ASSERT_TRUE(LoadSample(version));
    EXPECT_EQ(version, 184);
    EXPECT_FALSE(m_game.IsModified());

    // Every table of the schema exists, whether the file holds rows for it or not.
    EXPECT_EQ(m_game.GetTableCount(), kTableCount);
    for (const TTableInfo& info : kTables)
        EXPECT_NE(m_game.GetTable(info.index), nullptr) << "table " << info.index;

    struct TCount {
        int table;
        int rows;
    };
    const TCount counts[] = {
        {eCharacters, 2}, {eOutfits, 3},     {eScenes, 3},           {eObjects, 11},     {ePoints, 3},
        {eWaySystems, 2}, {eInterfaces, 1},  {eInterfaceClasses, 1}, {eDialogs, 1},      {eDialogParts, 2},
        {eConditions, 3}, {eValues, 3},      {eActions, 12},         {eActionParts, 30}, {eTexts, 18},
        {eLanguages, 2},  {eScripts, 3},     {eButtons, 6},          {eFonts, 5},        {eActiveTexts, 0},
        {eShaders, 0},    {eAudioBusses, 2}, {eEvents, 0},           {eCursors, 1},      {eAnimations, 7},
        {eSprites, 4},
    };
    for (const TCount& count : counts)
        EXPECT_EQ(m_game.GetTableObjectCount(count.table), count.rows) << "table " << count.table;
}

TEST_F(SampleGame, ValuesOfEveryKindSurviveTheContainer)
{
    int version = -1;
    ASSERT_TRUE(LoadSample(version));
    const TZorObjRef game = m_game.GetMainObject();

    // Game settings: the first character that the every-load checks ask for, and the start.
    const TZorObjRef keeper = game.GetLink(XmlId::GameFirstCharacter);
    EXPECT_STREQ(keeper.GetName().c_str(), "Keeper");
    EXPECT_STREQ(game.GetLink(XmlId::GameFirstScene).GetName().c_str(), "Lighthouse");
    EXPECT_STREQ(game.GetLink(XmlId::GameStartAction).GetName().c_str(), "Start");
    EXPECT_EQ(game.GetPoint(XmlId::GameWindowResolution), wxPoint(640, 360));
    EXPECT_EQ(ToUTF8(game.GetString(XmlId::GameGameName)), "The Lighthouse Moth");
    EXPECT_EQ(Links(game, XmlId::GameItems).size(), 2u);

    // Texts in both languages, with speech paths.
    const TZorObjRef keeperName = keeper.GetLink(XmlId::CharacterName);
    EXPECT_EQ(TextIn(keeperName, 1), "Lantern keeper");
    EXPECT_EQ(TextIn(keeperName, 2), "Laternenw\xc3\xa4rter");
    std::vector<TTextEntry> wake;
    Row(m_game, eTexts, 3).GetTexts(XmlId::TextTextLanguages, wake);
    ASSERT_EQ(wake.size(), 2u);
    EXPECT_STREQ(wake[1].soundFile.c_str(), "speech\\de\\wake.ogg");

    // Characters with their outfits, inventory, value, condition and dialog.
    ASSERT_EQ(Links(keeper, XmlId::CharacterOutfits).size(), 1u);
    EXPECT_STREQ(Links(keeper, XmlId::CharacterOutfits)[0].GetName().c_str(), "Oilskin coat");
    EXPECT_EQ(Links(keeper, XmlId::CharacterOutfits)[0].GetInt(XmlId::OutfitRandomMaxTime), 9000);
    const std::vector<TZorObjRef> interfaces = Links(keeper, XmlId::CharacterInterfaces);
    ASSERT_EQ(interfaces.size(), 1u);
    EXPECT_STREQ(interfaces[0].GetLink(XmlId::InterfaceInterfaceClass).GetName().c_str(), "Inventory");
    EXPECT_EQ(Links(keeper, XmlId::CharacterValues)[0].GetInt(XmlId::ValueInt), 3);
    const TZorObjRef moth = Row(m_game, eCharacters, 2);
    EXPECT_FALSE(moth.GetBool(XmlId::CharacterScale));
    const std::vector<TZorObjRef> dialogs = Links(moth, XmlId::CharacterDialogs);
    ASSERT_EQ(dialogs.size(), 1u);
    const std::vector<TZorObjRef> parts = Links(dialogs[0], XmlId::DialogDialogParts);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(parts[0].GetBool(XmlId::DialogPartRemove));
    EXPECT_EQ(parts[1].GetInt(XmlId::DialogPartReturn), 1);
    EXPECT_STREQ(parts[0].GetLink(XmlId::DialogPartAction).GetName().c_str(), "Ask the moth");
    EXPECT_EQ(parts[0].GetLink(XmlId::DialogPartAction).GetParent(), parts[0]);

    // Scenes with objects, conditions and their way-system placeholders.
    const TZorObjRef cellar = Row(m_game, eScenes, 2);
    EXPECT_STREQ(cellar.GetLink(XmlId::SceneCurrentWaySystem).GetName().c_str(), "Cellar floor");
    const std::vector<TZorObjRef> floorPoints = Links(Row(m_game, eWaySystems, 1), XmlId::WaySystemPoints);
    ASSERT_EQ(floorPoints.size(), 2u);
    EXPECT_EQ(floorPoints[1].GetPoint(XmlId::PointPosition), wxPoint(500, 290));
    const TZorObjRef door = Links(Row(m_game, eScenes, 1), XmlId::SceneObjects).at(0);
    EXPECT_EQ(door.GetPoint(XmlId::ObjectPosition), wxPoint(470, 216));
    EXPECT_FALSE(door.GetBool(XmlId::ObjectIsItem));
    EXPECT_TRUE(Row(m_game, eObjects, 3).GetBool(XmlId::ObjectIsItem));
    // The menu scene's two savegame slots (right and bottom inclusive in the file).
    const TZorObjRef menu = Row(m_game, eScenes, 3);
    EXPECT_TRUE(menu.GetBool(XmlId::SceneIsMenu));
    std::vector<wxRect> slots;
    ASSERT_EQ(menu.GetRects(XmlId::SceneSavegameAreas, slots), 2);
    EXPECT_EQ(slots[1], wxRect(336, 100, 224, 126));
    // The door answers the look and use commands of the bar; the keeper starts with walk.
    const std::vector<TZorObjRef> doorActions = Links(door, XmlId::ObjectActions);
    ASSERT_EQ(doorActions.size(), 2u);
    EXPECT_STREQ(doorActions[0].GetLink(XmlId::ActionCommand).GetName().c_str(), "Look");
    EXPECT_STREQ(doorActions[1].GetLink(XmlId::ActionCommand).GetName().c_str(), "Use");
    EXPECT_STREQ(keeper.GetLink(XmlId::CharacterActiveCommand).GetName().c_str(), "Walk");
    EXPECT_EQ(Links(Row(m_game, eOutfits, 1), XmlId::OutfitWalkAnimations).size(), 2u);
    std::vector<wxPoint> floor;
    EXPECT_EQ(Row(m_game, eWaySystems, 1).GetPoints(XmlId::WaySystemBorder, floor), 5);
    EXPECT_TRUE(Row(m_game, eConditions, 1).GetBool(XmlId::ConditionIsVariable));
    EXPECT_FALSE(Row(m_game, eConditions, 1).GetBool(XmlId::ConditionValue));

    // Actions with parts of several kinds, in stored order.
    struct TPart {
        int number;
        int command;
        int i;
        int a;
    };
    const TPart expected[] = {{3, 150, 0, 1}, {4, 140, 1, -1}, {7, 30, 500, 0}, {8, 10, 0, 90}, {10, 70, 1, 1}};
    for (const TPart& part : expected) {
        const TZorObjRef row = Row(m_game, eActionParts, part.number);
        EXPECT_EQ(row.GetInt(XmlId::ActionPartCommand), part.command) << part.number;
        EXPECT_EQ(row.GetInt(XmlId::ActionPartInt), part.i) << part.number;
        if (part.a >= 0) {
            EXPECT_EQ(row.GetInt(XmlId::ActionPartAltInt), part.a) << part.number;
        }
    }
    const std::vector<TZorObjRef> openDoor = Links(Row(m_game, eActions, 2), XmlId::ActionActionParts);
    ASSERT_EQ(openDoor.size(), 6u);
    EXPECT_EQ(openDoor[3].GetInt(XmlId::ActionPartCommand), 24);
    EXPECT_STREQ(openDoor[5].GetLink(XmlId::ActionPartLink).GetName().c_str(), "Stairs");
    EXPECT_STREQ(openDoor[5].GetLink(XmlId::ActionPartAltLink).GetName().c_str(), "Keeper");
    EXPECT_EQ(ToUTF8(Row(m_game, eActionParts, 12).GetString(XmlId::ActionPartString)),
              "print('the moth settles on the lantern')");

    // The Lua script keeps its lines.
    const TZorObjRef script = Row(m_game, eScripts, 1);
    EXPECT_EQ(Row(m_game, eActionParts, 1).GetLink(XmlId::ActionPartLink), script);
    const std::string lua = ToUTF8(script.GetString(XmlId::ScriptScript));
    EXPECT_NE(lua.find("function greet(name)\n"), std::string::npos) << lua;
    EXPECT_EQ(script.GetInt(XmlId::ScriptType), 0);
}

TEST_F(SampleGame, DamagedContainerFailsWithoutRows)
{
    // The directory names bytes beyond a cut file: the load must fail, not read past the end.
    ResetContainerRegistry();
    std::filesystem::resize_file(m_container, 40);
    InitMainComposedFile(FromUTF8(m_container.string()), u"");
    int version = -1;
    EXPECT_FALSE(m_game.LoadFile(m_virtualPath, u"", t_DATAGAME, eLoadingTypePreload, &version, nullptr, nullptr));
    EXPECT_EQ(m_game.GetTableObjectCount(eCharacters), 0);
}

} // namespace
