// Loading a game: the project file with its progress events, path handling and migration
// (a version-99 file end to end, a refused version-98 file), and savegames read over the
// running game with their own short migration.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ignoringhandler.h"
#include "baselib/guievent.h"
#include "baselib/xmlCommon.h"
#include "datastruct/datagrp.h"
#include "datastruct/events.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/type.h"
#include "datastruct/typegrp.h"
#include "datastruct/xmlProjectReader.h"
#include "datastruct/zorobjref.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/migration.h"
#include "qjtables/schema.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "qjtables/rows.h"

namespace {

// Kept word for word as logged, since the tests look for this text to tell this refusal from other
// failed loads.
const char* const kVersion98Message =
    "only games in Version >= 99 are supported... (please convert your game from 2.x to 3.0 with the "
    "converter tool)";
const char* const kFirstCharacterMessage =
    "The game must have one character activated as first character in the game settings";

// The fallback is relative to the working directory, which a load with the change-folder flag
// moves. Tests that call this after such a load rely on QJ_TEST_DATA holding an absolute path.
std::filesystem::path DataPath(const std::string& fixture)
{
    const char* root = std::getenv("QJ_TEST_DATA");
    return std::filesystem::path(root ? root : "tests/data") / fixture;
}

wxString Wide(const std::filesystem::path& path)
{
    return FromUTF8(path.string());
}

/// Puts the working directory back and drops a preload's document that no complete load took.
class TLoadGuard
{
  public:
    // Emptying the queue first keeps progress events of an earlier test out of this one's counts.
    TLoadGuard() : m_cwd(std::filesystem::current_path()) { TakeQueuedEvents(); }
    // The tests declare the guard first, so it is destroyed last, and events still queued after
    // the game and the handler are gone are dropped here without being delivered.
    ~TLoadGuard()
    {
        std::filesystem::current_path(m_cwd);
        TXMLProjectReader::DiscardKeptDocument();
        TakeQueuedEvents();
    }
    // A copy would restore the folder and empty the queue a second time, perhaps in the middle of
    // a test.
    TLoadGuard(const TLoadGuard&) = delete;
    TLoadGuard& operator=(const TLoadGuard&) = delete;

  private:
    std::filesystem::path m_cwd;
};

// Serves only as an address: events are picked from the queue by comparing the handler pointer and
// are not delivered to it.
class TProgressHandler : public TIgnoringEventHandler
{
};

/// The texts of the progress events queued for handler, oldest first.
std::vector<std::string> TakeProgressTexts(const EventHandler* handler)
{
    // Takes the whole queue, including events for other handlers, so a second call returns only
    // what was posted since the first.
    std::vector<std::string> texts;
    for (const TQueuedEvent& queued : TakeQueuedEvents()) {
        // The queue holds other kinds of events too; for those the cast gives null and they are
        // passed over.
        const auto* event = dynamic_cast<const LoadSaveProgressEvent*>(queued.m_pEvent.get());
        if (queued.m_pHandler == handler && event && event->GetType() == kEventLoadSaveProgress)
            texts.push_back(ToUTF8(event->m_strText));
    }
    return texts;
}

/// Only the three steps of a game load, in the order posted.
std::vector<std::string> LoadSteps(const std::vector<std::string>& texts)
{
    // Leaves out the progress texts posted between the steps but keeps repeats, so a step posted
    // twice makes the comparison with kAllSteps fail.
    std::vector<std::string> steps;
    for (const std::string& text : texts)
        if (text == "ProgressLoad" || text == "ProgressUpdateVersion" || text == "ProgressLoadFinalizing")
            steps.push_back(text);
    return steps;
}

const std::vector<std::string> kAllSteps = {"ProgressLoad", "ProgressUpdateVersion", "ProgressLoadFinalizing"};

/// As the player starts a game: a preload of the file, then the complete load from its folder.
bool LoadLikeThePlayer(TGloamcrestGame& game, const std::string& fixture, EventHandler* handler = nullptr)
{
    // Worked out once, before the complete load moves the working directory, so both loads get the
    // same path.
    const wxString path = Wide(DataPath(fixture));
    int version = -1;
    // The preload gets no handler, so the steps a test counts come from the complete load alone.
    if (!game.LoadFile(path, u"", t_DATAGAME, eLoadingTypePreload, &version, nullptr, nullptr))
        return false;
    return game.Load(path, u"", eLoadingTypeComplete, true, nullptr, handler);
}

// The layouts are reached without a game, so they outlive it: one left at an old version would
// affect the next load. The game's own table is asked for separately after the loop over kTables.
bool SchemaIsCurrent()
{
    for (const TTableInfo& info : kTables)
        if (GetTableTypeGroup(info.index)->GetLoadedVersion() != kGameDataVersion)
            return false;
    return GetTableTypeGroup(eGame)->GetLoadedVersion() == kGameDataVersion;
}

// True while a row still carries its block of old-version values. A row that was not found gives
// false as well, so a false result does not prove that the row exists.
bool HasTempData(const TZorObjRef& row)
{
    return row.GetPtr() && row.GetPtr()->GetDataGroup() && row.GetPtr()->GetDataGroup()->HasTempData();
}

// ---------------------------------------------------------------------------
// Project files

TEST(GameLoad, Version98IsRefusedAfterAllThreeSteps)
{
    TLoadGuard guard;
    TLogCapture log(eLogError);
    TGloamcrestGame game;
    TProgressHandler handler;
    EXPECT_FALSE(LoadLikeThePlayer(game, "migration/v98_refused.xml", &handler));
    EXPECT_TRUE(log.Contains(kVersion98Message));
    const std::vector<std::string> texts = TakeProgressTexts(&handler);
    EXPECT_EQ(LoadSteps(texts), kAllSteps);
    // front and back may not be called on an empty list, so the test stops here if nothing was
    // posted.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "ProgressLoad");
    EXPECT_EQ(texts.back(), "ProgressLoadFinalizing");
    EXPECT_TRUE(SchemaIsCurrent());
    EXPECT_FALSE(game.IsModified());
}

TEST(GameLoad, Version98RefusedByTheMigrationWithoutChanges)
{
    TLogCapture log(eLogError);
    TGloamcrestGame game;
    // A migration from version 99 turns "<br>" into "<br/>", so this text still being as written
    // shows that no step touched the refused game.
    game.GetMainObject().SetString(XmlId::GameAbout, u"a<br>b", 2);
    EXPECT_FALSE(UpdateVersion(game, 98, false));
    EXPECT_TRUE(log.Contains(kVersion98Message));
    EXPECT_EQ(game.GetMainObject().GetString(XmlId::GameAbout), wxString(u"a<br>b"));

    // Below the Error level nothing is written, and the game is still refused.
    TLogCapture silent(-1);
    EXPECT_FALSE(UpdateVersion(game, 12, false));
    EXPECT_TRUE(silent.Lines().empty());
}

// Runs the full chain from the oldest accepted version. The migration writes many values, yet the
// loaded game must not count as modified and must hold no old-version blocks.
TEST(GameLoad, Version99EndToEnd)
{
    TLoadGuard guard;
    TGloamcrestGame game;
    TProgressHandler handler;
    ASSERT_TRUE(LoadLikeThePlayer(game, "migration/v99_steps100to110.xml", &handler));
    EXPECT_EQ(LoadSteps(TakeProgressTexts(&handler)), kAllSteps);
    EXPECT_TRUE(SchemaIsCurrent());
    EXPECT_FALSE(HasTempData(game.GetMainObject()));
    EXPECT_FALSE(HasTempData(Row(game, eActionParts, 1)));
    EXPECT_FALSE(game.IsModified());

    // Pause units, with the every-load minimum on the milliseconds.
    struct TPause {
        int number;
        int i;
        int a;
    };
    // The second number is the amount and the third its unit. The minimum of 15 applies to unit 0,
    // the milliseconds: row 27 keeps 0 under unit 2 and row 29 keeps 3 under unit 1.
    for (const TPause& pause : {TPause{13, 2, 2}, TPause{26, 1500, 0}, TPause{27, 0, 2}, TPause{29, 3, 1},
                                TPause{30, 15, 0}}) {
        const TZorObjRef part = Row(game, eActionParts, pause.number);
        EXPECT_EQ(part.GetInt(XmlId::ActionPartCommand), 30) << pause.number;
        EXPECT_EQ(part.GetInt(XmlId::ActionPartInt), pause.i) << pause.number;
        EXPECT_EQ(part.GetInt(XmlId::ActionPartAltInt), pause.a) << pause.number;
    }
    // This row ends up as another command than the pause, so its 0 is not raised to the minimum.
    EXPECT_EQ(Row(game, eActionParts, 14).GetInt(XmlId::ActionPartCommand), 141);
    EXPECT_EQ(Row(game, eActionParts, 14).GetInt(XmlId::ActionPartInt), 0);
    EXPECT_EQ(Row(game, eActionParts, 1).GetInt(XmlId::ActionPartCommand), 59);

    // "<br>" became "<br/>", the trailing blanks went, and the language rows became text entries.
    EXPECT_EQ(game.GetMainObject().GetString(XmlId::GameAbout), wxString(u"Line one<br/>two<br/>"));
    std::vector<TTextEntry> entries;
    Row(game, eTexts, 1).GetTexts(XmlId::TextTextLanguages, entries);
    // The four entries are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_STREQ(entries[0].entryText.c_str(), "Hello<br/>World");
    EXPECT_STREQ(entries[1].entryText.c_str(), " ");
    EXPECT_STREQ(entries[2].entryText.c_str(), " ");
    EXPECT_STREQ(entries[3].entryText.c_str(), "abc");

    // The every-load values and the two last steps.
    EXPECT_EQ(game.GetMainObject().GetInt(XmlId::GameHorizontalScrollDistance), 106);
    EXPECT_EQ(game.GetMainObject().GetInt(XmlId::GameVerticalScrollDistance), 30);
    std::vector<TUTF8String> rules;
    game.GetMainObject().GetStrings(XmlId::GameBuildRules, rules);
    // A single rule means that no kind of composed file had a count above zero; the rule for the
    // game itself is added regardless.
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_STREQ(rules[0].c_str(), "\\eGame;<Main.zor>");
    EXPECT_TRUE(game.GetMainObject().GetBool(XmlId::GameSmoothScrolling));
}

// The scene rule has the numbered extension of a count above 1, the character rule the plain path
// of a count of 1. The distances 100 and 30 are the fallback for a resolution that cannot be used.
TEST(GameLoad, Version179GetsBuildRulesAndSmoothScrolling)
{
    TLoadGuard guard;
    TGloamcrestGame game;
    ASSERT_TRUE(LoadLikeThePlayer(game, "migration/v179_build_rules.xml"));
    const TZorObjRef main = game.GetMainObject();
    std::vector<std::string> rules;
    std::vector<TUTF8String> stored;
    main.GetStrings(XmlId::GameBuildRules, stored);
    for (const TUTF8String& rule : stored)
        rules.emplace_back(rule.c_str());
    const std::vector<std::string> expected = {"\\eScenes;data\\scenes\\hall.qj<3i>", "\\eCharacters;data\\people",
                                               "\\eGame;<Main.zor>"};
    EXPECT_EQ(rules, expected);
    EXPECT_TRUE(main.GetBool(XmlId::GameSmoothScrolling));
    EXPECT_EQ(main.GetInt(XmlId::GameHorizontalScrollDistance), 100);
    EXPECT_EQ(main.GetInt(XmlId::GameVerticalScrollDistance), 30);
    EXPECT_TRUE(SchemaIsCurrent());
}

// At the current version no numbered step is due: the stored rule and the switched-off scrolling
// stay, while distances and pauses are still corrected, since those fix-ups run on each such load.
TEST(GameLoad, CurrentVersionRunsTheFixupsOnly)
{
    TLoadGuard guard;
    TGloamcrestGame game;
    TProgressHandler handler;
    ASSERT_TRUE(LoadLikeThePlayer(game, "migration/v184_fixups.xml", &handler));
    EXPECT_EQ(LoadSteps(TakeProgressTexts(&handler)), kAllSteps);
    const TZorObjRef main = game.GetMainObject();
    EXPECT_EQ(main.GetInt(XmlId::GameHorizontalScrollDistance), 213);
    EXPECT_EQ(main.GetInt(XmlId::GameVerticalScrollDistance), 45);
    EXPECT_EQ(Row(game, eAnimations, 1).GetInt(XmlId::AnimationPause), 15);
    // Neither the build rules nor the smooth scrolling of older files.
    std::vector<TUTF8String> rules;
    main.GetStrings(XmlId::GameBuildRules, rules);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_STREQ(rules[0].c_str(), "\\eScenes;kept");
    EXPECT_FALSE(main.GetBool(XmlId::GameSmoothScrolling));
    EXPECT_TRUE(SchemaIsCurrent());
    EXPECT_FALSE(game.IsModified());
}

// This type still sets scroll distances and object positions but leaves out pauses and mirroring.
// Animation 1 keeps its 10, animation 2 its own single loop and the action part its 3
// milliseconds.
TEST(GameLoad, LoadingType2SkipsTheProjectFixups)
{
    TLoadGuard guard;
    TGloamcrestGame game;
    ASSERT_TRUE(game.Load(Wide(DataPath("migration/v184_fixups.xml")), u"", eLoadingTypeLoad, true, nullptr, nullptr));
    EXPECT_EQ(game.GetMainObject().GetInt(XmlId::GameHorizontalScrollDistance), 213);
    EXPECT_EQ(Row(game, eObjects, 1).GetPoint(XmlId::ObjectPosition), wxPoint(30, 40));
    EXPECT_EQ(Row(game, eAnimations, 1).GetInt(XmlId::AnimationPause), 10);
    EXPECT_EQ(Row(game, eAnimations, 2).GetInt(XmlId::AnimationNumberOfLoops), 1);
    EXPECT_EQ(Row(game, eActionParts, 1).GetInt(XmlId::ActionPartInt), 3);
}

// The log tells this refusal from a file that could not be read, and the steps show that the load
// still ran to its end.
TEST(GameLoad, NoFirstCharacterRefusesTheGame)
{
    TLoadGuard guard;
    TLogCapture log(eLogError);
    TGloamcrestGame game;
    TProgressHandler handler;
    // The load changes into the fixture's folder before it refuses, which is why the last load of
    // this test can use the bare file name without the flag.
    EXPECT_FALSE(LoadLikeThePlayer(game, "migration/v184_no_first_character.xml", &handler));
    EXPECT_TRUE(log.Contains(kFirstCharacterMessage));
    EXPECT_EQ(LoadSteps(TakeProgressTexts(&handler)), kAllSteps);
    // Loading type 2 does not test it.
    EXPECT_TRUE(game.Load(u"v184_no_first_character.xml", u"", eLoadingTypeLoad, false, nullptr, nullptr));
}

TEST(GameLoad, PathsAreReadFromTheWorkingDirectory)
{
    TLoadGuard guard;
    TGloamcrestGame game;
    // The loads below pass false for the change-folder flag, so they look for the file here,
    // whatever folder their path names.
    std::filesystem::current_path(DataPath("migration"));
    // The text after the last backslash counts or, if there is none, after the last slash. So
    // "folder/with\mixed/v184_fixups.xml" is looked up as "mixed/v184_fixups.xml", which is not
    // there, and a backslash at the end leaves no name.
    struct TCase {
        const char16_t* path;
        bool loads;
    };
    // Without the change-folder flag only the last component counts.
    const TCase cases[] = {
        {u"C:\\games\\elsewhere\\v184_fixups.xml", true},
        {u"/nowhere/at/all/v184_fixups.xml", true},
        {u"v184_fixups.xml", true},
        // A backslash wins over any slash after it.
        {u"folder/with\\mixed/v184_fixups.xml", false},
        {u"v184_fixups.xml\\", false},
        {u"C:\\games\\missing.xml", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(game.Load(c.path, u"", eLoadingTypeLoad, false, nullptr, nullptr), c.loads) << ToUTF8(c.path);
}

TEST(GameLoad, ChangeFolderFlag)
{
    TLoadGuard guard;
    TGloamcrestGame game;
    TProgressHandler handler;
    // A missing file: nothing is read and no step is posted.
    EXPECT_FALSE(game.Load(Wide(DataPath("migration/missing.xml")), u"", eLoadingTypeLoad, true, nullptr, &handler));
    // With the flag the missing file is noticed before the first step is posted;
    // UnreadableFilePostsOnlyTheFirstStep shows the other order without it.
    EXPECT_TRUE(TakeProgressTexts(&handler).empty());
    // The file's folder becomes the working directory.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    // The working directory is the temporary folder at this point, so the file is found only if
    // DataPath gives an absolute path.
    ASSERT_TRUE(game.Load(Wide(DataPath("migration/v184_fixups.xml")), u"", eLoadingTypeLoad, true, nullptr, &handler));
    // Both sides are made canonical because a link or a relative part could spell the same folder
    // in two ways.
    EXPECT_EQ(std::filesystem::canonical(std::filesystem::current_path()),
              std::filesystem::canonical(DataPath("migration")));
    EXPECT_EQ(LoadSteps(TakeProgressTexts(&handler)), kAllSteps);
}

// Without the change-folder flag the first step is posted before the file is opened, and the
// failed read then ends the load before the version step.
TEST(GameLoad, UnreadableFilePostsOnlyTheFirstStep)
{
    TLoadGuard guard;
    TGloamcrestGame game;
    TProgressHandler handler;
    std::filesystem::current_path(DataPath("migration"));
    EXPECT_FALSE(game.Load(u"missing.xml", u"", eLoadingTypeLoad, false, nullptr, &handler));
    EXPECT_EQ(LoadSteps(TakeProgressTexts(&handler)), std::vector<std::string>{"ProgressLoad"});
}

// The layout is shared by the process, so a read that breaks off halfway must still put it back;
// otherwise the next game would be read with the fields of version 110.
TEST(GameLoad, BrokenOldGameLeavesTheCurrentLayout)
{
    // A version-110 game whose second row repeats a number: its read fails after the reader laid
    // the schema out for version 110.
    TLoadGuard guard;
    TTempDir dir;
    const std::filesystem::path broken = dir.Path() / "broken_v110.xml";
    {
        // The inner block closes the stream, so the text is written out in full before the loads
        // read the file.
        std::ofstream out(broken, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<GloamcrestAdventure projectType=\"0\" revision=\"1\" version=\"110\">\n"
               "<Game GameDrawActionText=\"1\"/>\n"
               "<ActionParts tableId=\"8\">\n"
               "<ActionPart id=\"6\" order=\"1\" ActionPartCommand=\"23\"/>\n"
               "<ActionPart id=\"6\" order=\"2\" ActionPartCommand=\"23\"/>\n"
               "</ActionParts>\n"
               "</GloamcrestAdventure>\n";
    }
    // Covers both ways to the failure: a preload followed by the complete load, and a single load
    // without a preload.
    for (const bool preload : {true, false}) {
        TGloamcrestGame game;
        TLogCapture log(eLogError);
        int version = -1;
        if (preload) {
            // The preload succeeds although the file is broken; the repeated number is met only
            // when the complete load reads the rows.
            ASSERT_TRUE(game.LoadFile(Wide(broken), u"", t_DATAGAME, eLoadingTypePreload, &version, nullptr,
                                      nullptr));
            EXPECT_FALSE(game.Load(Wide(broken), u"", eLoadingTypeComplete, true, nullptr, nullptr));
        } else {
            EXPECT_FALSE(game.Load(Wide(broken), u"", eLoadingTypeLoad, true, nullptr, nullptr));
        }
        // The message names the file without its extension. It shows that the load failed in
        // reading and not in the migration.
        EXPECT_TRUE(log.Contains("Failed to load kro file broken_v110"));
        EXPECT_TRUE(SchemaIsCurrent()) << "preload " << preload;
        EXPECT_FALSE(HasTempData(game.GetMainObject())) << "preload " << preload;

        // The next game of the current version is read with the current layout.
        ASSERT_TRUE(game.Load(Wide(DataPath("migration/v184_fixups.xml")), u"", eLoadingTypeLoad, true,
                              nullptr, nullptr));
        // Loads into the same game object that just failed, so this also shows that a broken file
        // does not spoil it for the next one.
        EXPECT_EQ(game.GetMainObject().GetInt(XmlId::GameHorizontalScrollDistance), 213)
            << "preload " << preload;
        EXPECT_EQ(Row(game, eAnimations, 2).GetInt(XmlId::AnimationNumberOfLoops), 1)
            << "preload " << preload;
    }
}

// The first character is required only once there are scenes, so a newly made game passes even as
// a project load.
TEST(GameLoad, EmptyGameWithoutFirstCharacterLoads)
{
    TGloamcrestGame game;
    ASSERT_EQ(game.GetTableObjectCount(eScenes), 0);
    EXPECT_TRUE(game.GetMainObject().GetLink(XmlId::GameFirstCharacter).IsEmpty());
    EXPECT_TRUE(UpdateVersion(game, kGameDataVersion, false));
}

// ---------------------------------------------------------------------------
// Savegames

TEST(SavegameLoad, Version110OverTheRunningGame)
{
    // Declared before the game so that the working directory is restored after the load below has
    // moved it.
    TLoadGuard guard;
    TGloamcrestGame game;
    ASSERT_TRUE(game.Load(Wide(DataPath("migration/v184_fixups.xml")), u"", eLoadingTypeLoad, true, nullptr, nullptr));
    // Taken before the savegame is read and used after it: reading a savegame over the game must
    // leave these references pointing at the same rows.
    const TZorObjRef hero = Row(game, eCharacters, 1);
    const TZorObjRef coin = Row(game, eObjects, 3);
    // If the coin were missing, comparing it with the loaded item below would prove nothing.
    ASSERT_FALSE(coin.IsEmpty());

    ASSERT_TRUE(game.LoadSavegame(Wide(DataPath("migration/savegame_v110.xml")), u""));
    // The inventory interface's items became the character's.
    const std::vector<TZorObjRef> items = Links(hero, XmlId::CharacterItems);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0] == coin);
    const TZorObjRef text = Row(game, eActiveTexts, 1);
    EXPECT_TRUE(text.GetLink(XmlId::TextOwner) == hero);
    EXPECT_EQ(text.GetInt(XmlId::TextAlignment), 0);
    EXPECT_TRUE(Row(game, eActiveAnimations, 1).GetBool(XmlId::AnimationStartedByUser));
    // Steps with bounds at or below the savegame's version did not run.
    EXPECT_EQ(game.GetMainObject().GetInt(XmlId::GameTextOutput), 3);
    EXPECT_FALSE(game.GetMainObject().GetBool(XmlId::GameScrollCenterCharacter));
    // The running game goes on with the current layout and no old values.
    EXPECT_TRUE(SchemaIsCurrent());
    EXPECT_FALSE(HasTempData(hero));
    EXPECT_FALSE(HasTempData(Row(game, eInterfaces, 1)));
    EXPECT_FALSE(HasTempData(game.GetMainObject()));
}

// A savegame keeps whether the earth quakes, with its force and speed; one written before the
// quake was kept (no quake field) loads calm over a game that quakes, as does an old version's.
TEST(SavegameLoad, TheQuakeIsKeptAndOlderSavegamesLoadCalm)
{
    TLoadGuard guard;
    TTempDir dir;
    // Each case gives the quake before and after the load. The running game has force 9 and speed
    // 90, so 6 and 40 afterwards can come only from the savegame.
    struct TCase {
        const char* name;
        /// The Game element's attributes, or empty for the version-110 fixture.
        const char* gameAttributes;
        bool quakingBefore;
        bool quakingAfter;
        int force;
        int speed;
    };
    // The third case has no quake field and still ends calm, so a missing field means false and
    // not unchanged. The version-110 case also ends calm but keeps the running game's 9 and 90.
    const TCase cases[] = {
        {"saved quaking, loaded calm", "GameQuake=\"T\" GameQuakeForce=\"6\" GameQuakeSpeed=\"40\"", false, true, 6,
         40},
        {"saved calm, loaded quaking", "GameQuake=\"F\" GameQuakeForce=\"6\" GameQuakeSpeed=\"40\"", true, false,
         6, 40},
        {"written before the quake was kept", "GameQuakeForce=\"6\" GameQuakeSpeed=\"40\"", true, false, 6, 40},
        {"version 110", "", true, false, 9, 90},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new game for each case keeps the quake of the case before out of the starting state.
        TGloamcrestGame game;
        ASSERT_TRUE(
            game.Load(Wide(DataPath("migration/v184_fixups.xml")), u"", eLoadingTypeLoad, true, nullptr, nullptr));
        TZorObjRef row = game.GetMainObject();
        // The running game's quake, as the quake part leaves it.
        row.SetInt(XmlId::GameQuakeForce, 9, eWriteSilent);
        row.SetInt(XmlId::GameQuakeSpeed, 90, eWriteSilent);
        row.SetBool(XmlId::GameQuake, c.quakingBefore, eWriteSilent);
        std::filesystem::path savegame = DataPath("migration/savegame_v110.xml");
        // Cases with attributes write their own small savegame; the version-110 case stays with
        // the fixture.
        if (*c.gameAttributes) {
            savegame = dir.Path() / "savegame.xml";
            // The stream is a temporary, so it is closed at the end of this statement and the file
            // is complete before it is loaded. Each case overwrites the file of the one before.
            std::ofstream(savegame, std::ios::binary)
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SaveGame version=\"184\"><Game "
                << c.gameAttributes << "/></SaveGame>\n";
        }
        ASSERT_TRUE(game.LoadSavegame(Wide(savegame), u""));
        // Fetched again so that the checks read the game's main row as it is after the load.
        row = game.GetMainObject();
        EXPECT_EQ(row.GetBool(XmlId::GameQuake), c.quakingAfter);
        EXPECT_EQ(row.GetInt(XmlId::GameQuakeForce), c.force);
        EXPECT_EQ(row.GetInt(XmlId::GameQuakeSpeed), c.speed);
    }
}

// A savegame that cannot be read leaves the running game's quake as it was: only a savegame read
// whole says the earth is calm.
TEST(SavegameLoad, AnUnreadableSavegameLeavesTheQuakeRunning)
{
    TLoadGuard guard;
    TGloamcrestGame game;
    ASSERT_TRUE(game.Load(Wide(DataPath("migration/v184_fixups.xml")), u"", eLoadingTypeLoad, true, nullptr, nullptr));
    game.GetMainObject().SetBool(XmlId::GameQuake, true, eWriteSilent);
    EXPECT_FALSE(game.LoadSavegame(Wide(DataPath("migration/missing-savegame.xml")), u""));
    EXPECT_TRUE(game.GetMainObject().GetBool(XmlId::GameQuake));
}

// Here no game was loaded before. The failed load must still leave the current layout in place.
TEST(SavegameLoad, MissingSavegameFails)
{
    TLoadGuard guard;
    TGloamcrestGame game;
    EXPECT_FALSE(game.LoadSavegame(Wide(DataPath("migration/missing-savegame.xml")), u""));
    EXPECT_TRUE(SchemaIsCurrent());
}

/// The schema laid out for a savegame of an older version, as its reader leaves it; rows created
/// meanwhile get old-version blocks. The destructor restores the current layout.
class TSavegameLayout
{
  public:
    // The types are laid out first, because the blocks for old values follow the layout of that
    // version. Rows created before this object do not count as created under the old layout.
    TSavegameLayout(TGloamcrestGame& game, int version) : m_game(game)
    {
        m_game.DefineTypes(version);
        m_game.PrepareTempData();
    }
    // Undoes the constructor in reverse: the old values are freed while their layout still stands,
    // and then the current one returns. The object must be declared after its game so that it goes
    // first.
    ~TSavegameLayout()
    {
        m_game.FreeTempData();
        m_game.DefineTypes(kGameDataVersion);
    }
    // A copy would free the old values and restore the layout while the first object still needs
    // them.
    TSavegameLayout(const TSavegameLayout&) = delete;
    TSavegameLayout& operator=(const TSavegameLayout&) = delete;

  private:
    TGloamcrestGame& m_game;
};

struct TSavegameRows {
    TZorObjRef character;
    TZorObjRef other;
    TZorObjRef text;
    TZorObjRef animation;
};

// Gives the rows values that differ from what the steps write: text output 3, alignment 7 and two
// flags on false. A step that ran shows as 0 or true, one that did not leaves its marker.
TSavegameRows CreateSavegameRows(TGloamcrestGame& game, int version)
{
    TSavegameRows rows;
    const TZorObjRef main = game.GetMainObject();
    rows.character = game.CreateObject(eCharacters, main, XmlId::GameCharacterLinks);
    rows.other = game.CreateObject(eCharacters, main, XmlId::GameCharacterLinks);
    rows.text = game.CreateActiveObject(eActiveTexts, TZorObjRef());
    rows.animation = game.CreateActiveObject(eActiveAnimations, TZorObjRef());
    main.SetInt(XmlId::GameTextOutput, 3, 2);
    main.SetBool(XmlId::GameScrollCenterCharacter, false, 2);
    rows.text.SetInt(XmlId::TextAlignment, 7, 2);
    rows.animation.SetBool(XmlId::AnimationStartedByUser, false, 2);
    // Below version 125 a text has a speaker, from which the step makes the owner; from 125 on it
    // has the owner itself. Two different characters are used so that a test can tell where the
    // owner came from.
    if (version < 125)
        rows.text.AddLink(XmlId::TextSpeaker, rows.character, false);
    else
        rows.text.AddLink(XmlId::TextOwner, rows.other, false);
    return rows;
}

// Only steps with a bound above 130 may run. Alignment and the started flag change, while owner,
// text output, centred scrolling and items stay as set.
TEST(SavegameMigration, Version130GetsTheStepsFor133And155Only)
{
    TGloamcrestGame game;
    TSavegameLayout layout(game, 130);
    const TSavegameRows rows = CreateSavegameRows(game, 130);
    // A marker for the inventory step: no interface is linked, so that step would clear this list
    // if it ran. For this any row will do as the item.
    rows.character.AddLink(XmlId::CharacterItems, rows.other, false);

    EXPECT_TRUE(UpdateSavegameVersion(game, 130));
    EXPECT_TRUE(rows.animation.GetBool(XmlId::AnimationStartedByUser));
    EXPECT_EQ(rows.text.GetInt(XmlId::TextAlignment), 0);
    EXPECT_TRUE(rows.text.GetLink(XmlId::TextOwner) == rows.other);
    EXPECT_EQ(game.GetMainObject().GetInt(XmlId::GameTextOutput), 3);
    EXPECT_FALSE(game.GetMainObject().GetBool(XmlId::GameScrollCenterCharacter));
    EXPECT_EQ(Links(rows.character, XmlId::CharacterItems).size(), 1u);
}

// With every bound above 40, each marker set by CreateSavegameRows has to change, and the speaker
// becomes the owner.
TEST(SavegameMigration, Version40GetsEveryRowItsLayoutHolds)
{
    TGloamcrestGame game;
    TSavegameLayout layout(game, 40);
    const TSavegameRows rows = CreateSavegameRows(game, 40);

    // The rows for 42, 47 and 114 name fields that a savegame of version 40 does not have; they are
    // passed over without a word.
    TLogCapture log(eLogAssert);
    EXPECT_TRUE(UpdateSavegameVersion(game, 40));
    // The streamed part is evaluated only if the check fails, so front is not called on an empty
    // list.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
    EXPECT_TRUE(game.GetMainObject().GetBool(XmlId::GameScrollCenterCharacter));
    EXPECT_EQ(game.GetMainObject().GetInt(XmlId::GameTextOutput), 0);
    EXPECT_TRUE(rows.text.GetLink(XmlId::TextOwner) == rows.character);
    EXPECT_EQ(rows.text.GetInt(XmlId::TextAlignment), 0);
    EXPECT_TRUE(rows.animation.GetBool(XmlId::AnimationStartedByUser));
}

// Version 120 is below 125, so the owner is taken from the speaker. There is none, and the owner
// set here beforehand must go rather than survive.
TEST(SavegameMigration, SpeakerlessTextGetsNoOwner)
{
    TGloamcrestGame game;
    TSavegameLayout layout(game, 120);
    const TZorObjRef text = game.CreateActiveObject(eActiveTexts, TZorObjRef());
    const TZorObjRef character = game.CreateObject(eCharacters, game.GetMainObject(), XmlId::GameCharacterLinks);
    text.AddLink(XmlId::TextOwner, character, false);
    EXPECT_TRUE(UpdateSavegameVersion(game, 120));
    EXPECT_TRUE(text.GetLink(XmlId::TextOwner).IsEmpty());
}

// Version 113 is the last one below the step's bound of 114. Three characters cover a usable
// interface, none at all, and a link to a row that is not an interface.
TEST(SavegameMigration, InventoryFromTheInterfaceWithItems)
{
    TGloamcrestGame game;
    TSavegameLayout layout(game, 113);
    const TZorObjRef main = game.GetMainObject();
    const TZorObjRef inventory = game.CreateObject(eInterfaces, main, XmlId::GameInterfaces);
    const TZorObjRef first = game.CreateObject(eObjects, main, XmlId::GameItems);
    const TZorObjRef second = game.CreateObject(eObjects, main, XmlId::GameItems);
    const TZorObjRef scene = game.CreateObject(eScenes, main, XmlId::GameSceneLinks);
    // Linked in the reverse of their creation, so the check below shows that the order of the
    // links is kept and not that of the row numbers.
    inventory.AddLink(XmlId::InterfaceItems, second, false);
    inventory.AddLink(XmlId::InterfaceItems, first, false);

    const TZorObjRef holder = game.CreateObject(eCharacters, main, XmlId::GameCharacterLinks);
    holder.AddLink(XmlId::CharacterInterfaceWithItems, inventory, false);
    const TZorObjRef without = game.CreateObject(eCharacters, main, XmlId::GameCharacterLinks);
    // A leftover that the step has to remove, since this character has no inventory interface to
    // take items from.
    without.AddLink(XmlId::CharacterItems, first, false);
    const TZorObjRef wrong = game.CreateObject(eCharacters, main, XmlId::GameCharacterLinks);
    // A scene in place of an interface: the items are cleared as if there were no interface, but a
    // warning names the character.
    wrong.AddLink(XmlId::CharacterInterfaceWithItems, scene, false);
    wrong.AddLink(XmlId::CharacterItems, first, false);

    TLogCapture log(eLogWarning);
    EXPECT_TRUE(UpdateSavegameVersion(game, 113));
    const std::vector<TZorObjRef> items = Links(holder, XmlId::CharacterItems);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items[0] == second);
    EXPECT_TRUE(items[1] == first);
    // Without an inventory interface a character had no items.
    EXPECT_TRUE(Links(without, XmlId::CharacterItems).empty());
    EXPECT_TRUE(Links(wrong, XmlId::CharacterItems).empty());
    EXPECT_TRUE(log.Contains("the inventory interface of character"));
}

// The bound itself is excluded: at version 114 the items are already the character's own. Without
// an interface the step would have emptied the list, so one item left means it did not run.
TEST(SavegameMigration, Version114KeepsTheInventory)
{
    TGloamcrestGame game;
    TSavegameLayout layout(game, 114);
    const TZorObjRef main = game.GetMainObject();
    const TZorObjRef item = game.CreateObject(eObjects, main, XmlId::GameItems);
    const TZorObjRef character = game.CreateObject(eCharacters, main, XmlId::GameCharacterLinks);
    character.AddLink(XmlId::CharacterItems, item, false);
    EXPECT_TRUE(UpdateSavegameVersion(game, 114));
    EXPECT_EQ(Links(character, XmlId::CharacterItems).size(), 1u);
}

} // namespace
