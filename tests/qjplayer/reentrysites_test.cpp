// The re-entry cells of the script call sites that only a start of the player reaches: the game's
// start-up scripts (the controller beside the game), run while the game is set up, each doing what
// a script can do to the world being set up. Each cell is a child run of this program that starts
// the player as the program does and checks the game it left, then plays it with input, saves and
// loads.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/process.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/sceneControl.h"
#include "qjplayer/main/frameLoop.h"
#include "qjplayer/main/initPlayer.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/scriptcallsites.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/luarun.h"
#include "support/playerrun.h"
#include "support/tempdir.h"
#include "support/windowplay.h"

namespace
{

/// The child's folder and cell; set only in the child run.
constexpr const char* kFolderVariable = "QJ_REENTRY_START_FOLDER";
constexpr const char* kCellVariable = "QJ_REENTRY_START_CELL";
/// The savegame every cell writes and the load cell's start-up script loads.
constexpr int kSlot = 3;

/// A start-up script's disruption, done in one run of the controller only: in the start's own
/// set-up (run 1), or in the set-up of the game that the start's controller replaced (run 2).
struct TStartCell {
    const char* name;
    const char* script;
    int run = 1;
};

constexpr const char* kReplace = "replaced = tostring(pcall(replaceGame, 'sample.zor'))";
constexpr const char* kLoad = "local part = getObject('ActionParts[quit]') part.ActionPartCommand = 145 "
                              "part.ActionPartInt = 0 part.ActionPartAltInt = 3 startAction(getObject('Actions[Quit]'))";
constexpr const char* kScene = "game.GameCurrentScene = Scenes.Cellar";
// Scripts cannot delete a row: a character is taken away by sending it to another scene.
constexpr const char* kCharacterAway = "Characters.Keeper.CharacterScene = Scenes.Cellar";

const TStartCell kStartCells[] = {
    // First: it leaves the savegame that the load cells load.
    {"replaces the game", kReplace},
    {"loads a savegame", kLoad},
    {"changes the scene", kScene},
    {"sends the current character to another scene", kCharacterAway},
    {"replaces the game, in the replacement's set-up", kReplace, 2},
    {"loads a savegame, in the replacement's set-up", kLoad, 2},
    {"changes the scene, in the replacement's set-up", kScene, 2},
    {"sends the current character to another scene, in the replacement's set-up", kCharacterAway, 2},
};

std::vector<std::string> Lua(const std::string& code)
{
    return RunLua(GetLuaState(), code);
}

std::string CurrentSceneName()
{
    return GetGameControl()->GetCurrentSceneRow().GetName().c_str();
}

TZorObjRef GameRow()
{
    return GetGameControl()->GetGame()->GetMainObject();
}

/// The child: the player started on a copy of the sample game's folder with the cell's controller
/// beside it; checks what the start left with gtest's assertions.
void PlayStartCell(const std::filesystem::path& folder, const TStartCell& cell)
{
    const std::filesystem::path sample(QJ_SAMPLE_GAME);
    const std::filesystem::path game = folder / "game";
    std::filesystem::create_directories(game);
    std::filesystem::create_symlink(sample, game / sample.filename());
    std::filesystem::create_directory_symlink(sample.parent_path() / "pictures", game / "pictures");
    std::ofstream controller(game / "controller.lua");
    controller << "startRuns = (startRuns or 0) + 1\n";
    if (cell.run == 2)
        controller << "if startRuns == 1 then firstReplaced = tostring(pcall(replaceGame, 'sample.zor')) end\n";
    controller << "if startRuns == " << cell.run << " then " << cell.script << " end\n";
    controller.close();
    TWindowPlay play(640, 360);
    ASSERT_EQ(StartPlayerInChild({"qjplayer", "-w", "-nv", (game / sample.filename()).string()}), 0);
    play.Run(5);
    TGameControl& control = *GetGameControl();
    const std::string script = cell.script;
    if (cell.run == 2)
        EXPECT_EQ(Lua("return firstReplaced").at(0), "true");
    if (script == kReplace) {
        // Done, or refused inside a replacement: then the game is the one set up before.
        const bool replaced = Lua("return replaced").at(0) == "true";
        EXPECT_TRUE(replaced || cell.run == 2) << "the start's replacement was refused";
        EXPECT_EQ(Lua("return startRuns").at(0), std::to_string(cell.run + (replaced ? 1 : 0)))
            << "each game the start set up ran the start-up scripts once";
    } else if (script == kLoad) {
        EXPECT_EQ(Lua("return marker").at(0), "saved");
        ASSERT_NE(control.GetCurrentCharacter(), nullptr);
        EXPECT_EQ(control.GetCurrentCharacter()->GetPosition(), wxPoint(77, 88));
    } else if (script == kScene) {
        EXPECT_EQ(CurrentSceneName(), "Cellar");
    } else {
        TZorObjRef keeper;
        TZorObjList rows;
        control.GetGame()->GetObjects(eCharacters, rows, false);
        for (TGloamcrestObject* row : rows)
            if (std::string(TZorObjRef(row).GetName().c_str()) == "Keeper")
                keeper = TZorObjRef(row);
        EXPECT_EQ(std::string(keeper.GetLink(XmlId::CharacterScene).GetName().c_str()), "Cellar");
    }
    // The game is whole: the scene shown is the one the game row names, its character there.
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameCurrentScene) == control.GetCurrentSceneRow())
        << "the scene shown is " << CurrentSceneName();
    ASSERT_NE(control.GetCurrentCharacter(), nullptr);
    const TZorObjRef shown = control.GetCurrentSceneRow();
    for (const TManagedObject* item : dynamic_cast<TGSceneControl&>(control.GetSceneControl()).GetCurrentSceneObject()->GetDrawList())
        if (item->GetId().GetTable() == eCharacters)
            EXPECT_TRUE(TZorObjRef(*item).GetLink(XmlId::CharacterScene) == shown)
                << "a character of another scene is drawn: " << item->GetName().ToUTF8();
    // A hundred frames with input, then a save and a load.
    for (int step = 0; step < 4; ++step)
        play.Click(100 + 120 * step, 200 + 10 * step);
    Lua("marker = 'saved'");
    control.GetCurrentCharacter()->SetPosition(77, 88);
    ASSERT_TRUE(control.SaveGame(kSlot));
    Lua("marker = 'played'");
    ASSERT_TRUE(control.LoadSavegame(kSlot));
    play.Run(5);
    EXPECT_EQ(Lua("return marker").at(0), "saved");
    ASSERT_NE(control.GetCurrentCharacter(), nullptr);
    EXPECT_EQ(control.GetCurrentCharacter()->GetPosition(), wxPoint(77, 88));
}

} // namespace

// The child half: runs only when the parent test started this program with a cell.
TEST(GLReentryStartChild, PlaysItsCell)
{
    const char* folder = std::getenv(kFolderVariable);
    const char* cell = std::getenv(kCellVariable);
    if (!folder || !cell)
        GTEST_SKIP() << "run by GLReentryStart in a child process";
    for (const TStartCell& start : kStartCells)
        if (start.name == std::string(cell))
            PlayStartCell(folder, start);
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

// Every disruption a start-up script can do to the game being set up: the start goes on with the
// world the script left (the new game, the savegame's, the scene or the character moved), and that
// game plays, saves and loads. The runs write the sites they reach for the play's check.
TEST(GLReentryStart, StartupScriptsThatChangeTheGameBeingSetUp)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    // One user folder for the cells: the load finds the savegame the first left.
    TTempDir dir;
    const std::string sites = dir / "sites.txt";
    for (const TStartCell& cell : kStartCells) {
        SCOPED_TRACE(cell.name);
        const std::filesystem::path folder = dir / ("cell" + std::to_string(&cell - kStartCells));
        std::vector<std::string> argv = PlayerEnvironment(dir);
        argv.insert(argv.end(), {std::string(scriptcallsites::kFileVariable) + "=" + sites,
                                 std::string(kFolderVariable) + "=" + folder.string(),
                                 std::string(kCellVariable) + "=" + cell.name,
                                 std::filesystem::read_symlink("/proc/self/exe").string(),
                                 "--gtest_filter=GLReentryStartChild.*"});
        std::string output;
        int exitCode = -1;
        ASSERT_EQ(PlatformRunCapture(argv, output, 1 << 22, &exitCode), ePlatformRunOk);
        EXPECT_EQ(exitCode, 0) << output;
    }
    // The cells' handlers ran at the sites that the play's check names as theirs.
    if (scriptcallsites::CanName())
        for (const char* site : scriptcallsites::kStartScriptsSites)
            EXPECT_EQ(scriptcallsites::ReadFile(sites).count(site), 1u)
                << site << ": the start-up scripts' site changed: name it anew in scriptcallsites.h";
}
