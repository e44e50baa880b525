// The game control: opening a game file, the full load and the set-up of its characters, key
// actions and start scripts, replacing the game, the missing-container event and the window
// size choice of the start-up.

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <lua.hpp>

#include "baselib/composedfile.h"
#include "baselib/file.h"
#include "baselib/profiler.h"
#include "baselib/stdpaths.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/xmlProjectReader.h"
#include "graphicslib/picture.h"
#include "graphicslib/preloadedPicManager.h"
#include "graphicslib/spine.h"
#include "mmedialib/sound.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjcommon/tweens.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/control/sceneControl.h"
#include "qjplayer/main/initPlayer.h"
#include "qjplayer/main/startupSettings.h"
#include "qjplayer/scripting/luaObjectBinding.h"
#include "qjplayer/scripting/scriptingutils.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/composedwriter.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/pngimage.h"
#include "support/recordingmovie.h"
#include "support/recordingrenderer.h"
#include "support/samplegame.h"
#include "support/spinefixtures.h"
#include "support/tempdir.h"

namespace
{

wxString W(const std::string& text)
{
    return FromUTF8(text);
}

// Replaces a file's contents with exactly these bytes, without line-end conversion. The stream
// closes on return, so the file can be opened by the code under test right away. Tests rely on the
// replacing when they write another version under the same name.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

/// A game project of data version 184: the game row's attributes and links, then the tables.
std::string GameXml(const std::string& gameBody, const std::string& tables)
{
    // The body goes inside the game row, so it can hold the row's links; the tables follow after
    // it. The resolution of 320 x 200 is also the size of the view, which the tests of the scroll
    // position count with.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<GloamcrestAdventure projectType=\"0\" revision=\"1\" version=\"184\">\n"
           "<Game GameGameName=\"Fixture\" GameCompanyName=\"Tests\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n" +
           gameBody + "</Game>\n" + tables + "</GloamcrestAdventure>\n";
}

/// Two characters without a scene; the first is the first character when first is set.
std::string TwoCharacters()
{
    // Ann has id 1 and Bob id 2 in table 0. Neither is marked here: the game row's
    // GameFirstCharacter link decides who starts, and without it the set-up fails.
    return "<Characters newId=\"3\" versionedId=\"0\" tableId=\"0\">\n"
           "<Character name=\"Ann\" id=\"1\" order=\"1\"/>\n"
           "<Character name=\"Bob\" id=\"2\" order=\"2\"/>\n"
           "</Characters>\n";
}

/// Ann, the only character, starts at a door at (x, y) in scene 1; attributes are the door's
/// further ones.
std::string AnnAtTheDoor(int x, int y, const std::string& attributes = "")
{
    // The further attributes are put right behind the order attribute, so the text must begin with
    // a blank, as in " ObjectDirection=\"-1\"".
    return "<Objects newId=\"2\" versionedId=\"0\" tableId=\"6\">\n"
           "<Object name=\"Door\" id=\"1\" order=\"1\"" +
           attributes + ">\n<ObjectPosition x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\"/>\n</Object>\n</Objects>\n"
           "<Characters newId=\"2\" versionedId=\"0\" tableId=\"0\">\n"
           "<Character name=\"Ann\" id=\"1\" order=\"1\">\n"
           "<CharacterStartObject id=\"1\" tableId=\"6\"/>\n</Character>\n</Characters>\n";
}
/// The game row's start in Ann and scene 1.
constexpr const char* kAnnInScene1 = "<GameFirstCharacter id=\"1\" tableId=\"0\"/>\n<GameFirstScene id=\"1\" tableId=\"4\"/>\n";

/// A run-time interface that counts the living ones.
class TCountedInterface : public TGInterface
{
  public:
    explicit TCountedInterface(const TZorObjRef& row) : TGInterface(row), m_row(row) { ++s_live; }
    ~TCountedInterface() override { --s_live; }
    TZorObjRef GetDataObject() const override { return m_row; }
    void SetItems(const TZorObjList& items) override { m_items = items; }
    // Shared by every instance and never reset by the fixture, so a test that compares it with a
    // number sets it to 0 first.
    static inline int s_live = 0;
    TZorObjRef m_row;
    TZorObjList m_items;
};

/// The game control as the interfaces' issue extends it: one interface per row.
class TInterfaceGameControl : public TGameControl
{
  protected:
    // The control takes over the returned object and deletes it, which the live count lets the
    // tests check.
    TGInterface* CreateInterface(const TZorObjRef& row) override { return new TCountedInterface(row); }
};

/// A scene switcher that records the changes and keeps the current scene's row.
class TRecordingSceneControl : public TSceneControl
{
  public:
    explicit TRecordingSceneControl(std::vector<std::string>& calls) : m_calls(calls) {}
    void SetStoredScrollPosition(const wxPoint&) override {}
    TPaintControl* GetCurrentScene() override { return nullptr; }
    void Paint() override {}
    void SetCurrentSceneObject(const TZorObjRef& scene) override { m_scene = scene; }
    TZorObjRef GetCurrentSceneRow() const override { return m_scene; }
    // Only records, as name, transition and music, for example "ChangeScene Cellar T F". The
    // current scene's row stays as it was, so after a recorded change the control still takes the
    // scene set at the load for the one on show.
    void ChangeScene(const TZorObjRef& scene, bool withTransition, bool keepMusic) override
    {
        m_calls.push_back("ChangeScene " + std::string(scene.GetName().c_str()) + (withTransition ? " T" : " F") +
                          (keepMusic ? " T" : " F"));
    }
    std::vector<std::string>& m_calls;
    TZorObjRef m_scene;
};

/// A game control that records the steps of a change of the current character.
class TRecordingGameControl : public TGameControl
{
  public:
    // The list exists by the time the body runs, so the scene switcher can be given a reference to
    // it. Both then write to one list, which shows the order of their steps.
    explicit TRecordingGameControl(TMasterControlParts parts = {}) : TGameControl(std::move(parts))
    {
        SetSceneControlObject(std::make_unique<TRecordingSceneControl>(m_calls));
    }
    bool LoadStartupSavegame() override
    {
        m_calls.push_back("LoadStartupSavegame");
        return m_bStartupSavegameLoads;
    }
    /// What LoadStartupSavegame answers.
    bool m_bStartupSavegameLoads = true;
    void ResetCurrentObjects() override { m_calls.push_back("ResetCurrentObjects"); }
    void ShowCharacterInterfaces() override { m_calls.push_back("ShowCharacterInterfaces"); }
    void SelectActiveCommand() override { m_calls.push_back("SelectActiveCommand"); }
    void UpdateInterfacePositions(bool atMouse, TGInterface* changed) override
    {
        m_calls.push_back(std::string("UpdateInterfacePositions") + (atMouse ? " T" : " F") +
                          (changed ? " interface" : " null"));
    }
    void ScrollToCharacter(const TZorObjRef& character) override
    {
        m_calls.push_back("ScrollToCharacter " + std::string(character.GetName().c_str()));
    }
    // The real method runs first, so that the control remembers the position; the record follows.
    // A test that wants the position without the record calls the base class's method by its full
    // name.
    void MouseMove(const wxPoint& position, int mode) override
    {
        TGameControl::MouseMove(position, mode);
        m_calls.push_back("MouseMove " + std::to_string(position.x) + "," + std::to_string(position.y));
    }
    std::vector<std::string> m_calls;
};

/// Owns a game control and its game object (the shutdown's part), and the working folder.
class GameControlTest : public ::testing::Test
{
  protected:
    void SetUp() override { m_cwd = std::filesystem::current_path(); }
    // The control goes first, as it may still use the game and its files. Opening a game changed
    // the working folder, so the old one comes back before the temporary folder is removed with
    // the fixture. The rest clears what is kept for the whole process: the kept project document,
    // the container registry and posted engine events.
    void TearDown() override
    {
        DestroyControl();
        std::filesystem::current_path(m_cwd);
        TXMLProjectReader::DiscardKeptDocument();
        ResetContainerRegistry();
        TakeEngineEvents();
    }
    // Makes the control on first use. A test that needs another kind puts it into m_pControl
    // beforehand, and Load and the other helpers then work with that one.
    TGameControl& Control()
    {
        if (!m_pControl)
            m_pControl = std::make_unique<TInterfaceGameControl>();
        return *m_pControl;
    }
    void DestroyControl()
    {
        if (!m_pControl)
            return;
        // The game is asked for while the control is still there, and deleted after it: the
        // control leaves its game object alive when it goes. Calling this with no control does
        // nothing, so a test may do it early and TearDown again.
        TGloamcrestGame* game = m_pControl->GetGame();
        m_pControl.reset();
        delete game;
    }
    /// OpenGame with preload, then InitGame without the loading screen.
    bool Load(const std::string& file)
    {
        // Both are passed as variables because OpenGame may rewrite them, for a container into the
        // path of the project inside and its password, and InitGame needs the rewritten values.
        // When opening fails, InitGame is not called.
        wxString path = W(file);
        wxString password;
        return Control().OpenGame(path, password, true) && Control().InitGame(path, password, u"", false);
    }

    TTempDir m_dir;
    std::filesystem::path m_cwd;
    std::unique_ptr<TGameControl> m_pControl;
};

} // namespace

TEST(GameFileKind, ByExtensionThenMagic)
{
    TTempDir dir;
    struct Case {
        const char* name;
        const char* bytes; ///< null: no file
        int kind;
    };
    // The extension decides first, in either case, and needs no file: game.ZOR counts without one.
    // Otherwise the first four bytes can still make a container, so "ZOR3" does and the three
    // bytes "ZOR" do not. A project is known by its extension alone, which is why game.xml with
    // XML in it is another kind of file.
    const Case cases[] = {
        {"x.exe", "MZ\x90\x00", eGameFileContainer}, {"game.ZOR", nullptr, eGameFileContainer},
        {"game.dat", "ZOR3....", eGameFileContainer}, {"anything", "ZOR3", eGameFileContainer},
        {"game.kro", "<?xm", eGameFileProject},       {"game.KRB", "ZBIN", eGameFileProject},
        {"game.dat", "ZOR", eGameFileOther},          {"game.xml", "<?xml", eGameFileOther},
        {"missing.dat", nullptr, eGameFileOther},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case has its own folder, since the name game.dat comes up more than once with
        // different contents.
        const std::string folder = dir / std::to_string(index++);
        std::filesystem::create_directory(folder);
        const std::string path = folder + "/" + c.name;
        if (c.bytes)
            WriteText(path, c.bytes);
        EXPECT_EQ(ClassifyGameFile(W(path)), c.kind) << c.name;
    }
}

TEST_F(GameControlTest, ContainerProjectIsItsLastMember)
{
    // Seven filler members, then the project: the project path names index 00007.
    const std::string project = m_dir / "project.xml";
    // The project is written like any other member; only its place at the end of the container
    // makes it the project.
    WriteText(project, GameXml("", TwoCharacters()));
    std::vector<TTestMember> members;
    for (int i = 0; i < 7; ++i) {
        const std::string filler = m_dir / ("filler" + std::to_string(i) + ".bin");
        WriteText(filler, "filler " + std::to_string(i));
        members.push_back({W(filler), nullptr, 0});
    }
    members.push_back({W(project), nullptr, 0});
    std::vector<TComposedEntry> entries;
    const std::string container = m_dir / "game.zor";
    ASSERT_TRUE(WriteTestContainer(W(container), GetContainerPasswords().m_game, members, entries));

    wxString path = W(container);
    // A value that cannot open the container: OpenGame must put the container's own password in
    // its place and not use the caller's.
    wxString password = u"caller's";
    ASSERT_TRUE(Control().OpenGame(path, password, true));
    // The fillers take the indexes 0 to 6, so the project is number 7, written with five digits.
    EXPECT_TRUE(path.ToUTF8().ends_with("game.zor#z#-01#00007#")) << path.ToUTF8();
    EXPECT_EQ(password, GetContainerPasswords().m_game);
    EXPECT_EQ(Control().GetGame()->GetMainObject().GetString(XmlId::GameGameName), wxString(u"Fixture"));
    EXPECT_EQ(std::filesystem::current_path(), m_dir.Path()) << "the game's folder becomes current";
}

TEST_F(GameControlTest, RelativeNamesResolveToTheProgramFolder)
{
    TLogCapture log(eLogInfo);
    wxString path = u"no-such-game.dat";
    wxString password;
    // Opening fails because the file does not exist, but the path has been resolved and kept by
    // then, as the next check shows.
    EXPECT_FALSE(Control().OpenGame(path, password, true));
    const wxString expected = NormalizedPath(TStandardPaths().GetDataDir(false) + u"/no-such-game.dat");
    EXPECT_EQ(Control().GetGamePath(), expected);
    // The line shows the path natively.
    EXPECT_TRUE(log.Contains("m_gamePath: " + ToSystemPath(expected))) << expected.ToUTF8();

    // An absolute path is taken as given, without the line.
    TLogCapture absolute(eLogInfo);
    const std::string project = m_dir / "game.dat";
    WriteText(project, GameXml("", TwoCharacters()));
    path = W(project);
    EXPECT_TRUE(Control().OpenGame(path, password, true));
    EXPECT_EQ(Control().GetGamePath(), NormalizedPath(W(project)));
    EXPECT_EQ(path, W(project)) << "another kind of file is read by the path as given";
    EXPECT_TRUE(password.empty());
    EXPECT_FALSE(absolute.Contains("m_gamePath"));
}

// The two checks come at different stages. Without a characters table the set-up stops before
// anything is made; without a first character it stops after both were made, so two remain in the
// list but none is the current one.
TEST_F(GameControlTest, SetUpRefusesGamesWithoutCharactersOrFirstCharacter)
{
    struct Case {
        const char* what;
        std::string xml;
        const char* message;
        size_t characters;
    };
    const Case cases[] = {
        {"no characters", GameXml("", ""), "There must be at least one character for a valid game.", 0},
        {"no first character", GameXml("", TwoCharacters()), "An active character must be defined for a valid game.",
         2},
    };
    for (const Case& c : cases) {
        const std::string file = m_dir / "fixture.kro";
        WriteText(file, c.xml);
        TLogCapture log(eLogError);
        EXPECT_FALSE(Load(file)) << c.what;
        EXPECT_TRUE(log.Contains(c.message)) << c.what;
        EXPECT_TRUE(log.Contains("Failed to initialize game.")) << c.what;
        EXPECT_EQ(Control().GetCharacters().size(), c.characters) << c.what << ": created ones stay";
        EXPECT_EQ(Control().GetCurrentCharacter(), nullptr) << c.what;
        // Each case starts with a new control and from the original folder, as a half-loaded game
        // would otherwise carry over into the next.
        DestroyControl();
        std::filesystem::current_path(m_cwd);
    }
}

TEST_F(GameControlTest, SetUpOfTheSampleGame)
{
    TLogCapture log(eLogInfo);
    ASSERT_TRUE(Load(TSampleGame::Source().string()));
    TGameControl& control = Control();
    const TZorObjRef game = control.GetGame()->GetMainObject();

    ASSERT_EQ(control.GetCharacters().size(), 2u);
    TGCharacter* keeper = control.GetCharacters()[0];
    EXPECT_EQ(keeper->GetName(), wxString(u"Keeper"));
    EXPECT_EQ(control.GetCurrentCharacter(), keeper);
    EXPECT_EQ(control.GetScrollCharacter(), keeper);
    EXPECT_EQ(control.GetItemsCharacter(), keeper);
    // The current and the scrolled character are kept twice, as pointers in the control and as
    // links in the game row. Scripts and savegames that read the row must find what the control
    // works with.
    EXPECT_TRUE(game.GetLink(XmlId::GameCurrentCharacter) == *keeper);
    EXPECT_TRUE(game.GetLink(XmlId::GameScrollCharacter) == *keeper);
    EXPECT_EQ(control.FindCharacter(*control.GetCharacters()[1]), control.GetCharacters()[1]);
    // The two look-ups differ for an empty row: GetCharacter falls back to the current character,
    // FindCharacter gives null.
    EXPECT_EQ(control.GetCharacter(TZorObjRef()), keeper) << "the current character for an empty row";
    EXPECT_EQ(control.FindCharacter(TZorObjRef()), nullptr);
    EXPECT_TRUE(control.GetCurrentCharacterRow() == *keeper);

    EXPECT_TRUE(control.GetCurrentSceneRow() == game.GetLink(XmlId::GameFirstScene));
    EXPECT_FALSE(control.GetCurrentSceneRow().IsEmpty());
    EXPECT_TRUE(game.GetLink(XmlId::GameCurrentScene) == game.GetLink(XmlId::GameFirstScene));
    EXPECT_TRUE(game.GetBool(XmlId::GameScrollCenterCharacter));
    // (-1, -1) stands until the first mouse move, so that no place inside the scene is taken for a
    // real position.
    EXPECT_EQ(control.GetLastMousePosition(), wxPoint(-1, -1));
    EXPECT_EQ(control.GetLastSceneMousePosition(), wxPoint(-1, -1));
    int width = 0, height = 0;
    control.GetResolution(width, height);
    EXPECT_EQ(wxSize(width, height), wxSize(640, 360));

    // Both game actions are key actions of kind 1: the start action (execution type 0) and
    // Escape's (27).
    ASSERT_EQ(control.GetKeyActions().size(), 2u);
    EXPECT_EQ(control.GetKeyActions()[0].m_iKind, 1);
    EXPECT_EQ(control.GetKeyActions()[1].m_iKind, 1);
    EXPECT_EQ(control.GetKeyActions()[1].m_iKey, 27);
    EXPECT_TRUE(log.Contains("Interfaces loaded. Needed time: "));
    EXPECT_TRUE(log.Contains("Scripts loaded. Needed time: "));
}

TEST_F(GameControlTest, NewGameRunsItsStartActionAtOnce)
{
    TLogCapture log(eLogInfo);
    // Scripting has to be up before the load, because the set-up runs the game's scripts and the
    // greeting comes from a script too.
    InitPlayerScripting(Control().GetGame(), u"", u"");
    ASSERT_TRUE(Load(TSampleGame::Source().string()));
    // Showing the scene alone must not run the start action; the log is still without the greeting
    // until StartNewGame.
    Control().ShowCurrentScene();
    EXPECT_FALSE(log.Contains("Good evening, lantern keeper."));
    Control().StartNewGame();
    // The start action's first part runs the greeting script before any frame.
    EXPECT_TRUE(log.Contains("Good evening, lantern keeper."));
    DestroyControl();
    ShutdownScripting();
}

TEST_F(GameControlTest, InterfacesComeFromTheSeamAndGoWithTheControl)
{
    TCountedInterface::s_live = 0;
    ASSERT_TRUE(Load(TSampleGame::Source().string()));
    const std::vector<TGInterface*> interfaces = Control().GetInterfaces();
    ASSERT_EQ(interfaces.size(), 1u);
    EXPECT_EQ(TCountedInterface::s_live, 1);
    EXPECT_EQ(std::string(interfaces[0]->GetDataObject().GetName().c_str()), "Inventory");
    // The keeper's CharacterInterfaces names it.
    ASSERT_EQ(Control().GetCurrentCharacter()->GetInterfaces().size(), 1u);
    EXPECT_EQ(Control().GetCurrentCharacter()->GetInterfaces()[0], interfaces[0]);

    // Kept because the control cannot be asked for it once it is gone. Here only the control is
    // reset, not through DestroyControl, so the test deletes the game itself.
    TGloamcrestGame* game = Control().GetGame();
    m_pControl.reset();
    EXPECT_EQ(TCountedInterface::s_live, 0) << "the game control deletes its interfaces";
    EXPECT_EQ(GetGameControl(), nullptr);
    EXPECT_EQ(game->GetMainObject().GetString(XmlId::GameGameName), wxString(u"The Lighthouse Moth"))
        << "the game object stays for the shutdown";
    delete game;
}

// The active interfaces are those of the current character, and the shown ones are what is laid
// out from them. Both follow a change of character, and the look-up finds only what is shown at
// the moment.
TEST_F(GameControlTest, ShownInterfacesAreTheCurrentCharactersAfterSetUp)
{
    ASSERT_TRUE(Load(TSampleGame::Source().string()));
    TGameControl& control = Control();
    TGCharacter* keeper = control.GetCharacters()[0];
    TGCharacter* moth = control.GetCharacters()[1];
    ASSERT_EQ(keeper->GetInterfaces().size(), 1u);
    EXPECT_EQ(control.GetActiveInterfaces(), keeper->GetInterfaces());
    ASSERT_EQ(control.GetShownInterfaces().size(), 1u);
    EXPECT_TRUE(control.GetShownInterfaces()[0].m_row == keeper->GetInterfaces()[0]->GetDataObject());

    // The moth has no interfaces of its own: the keeper's leave the shown list, and come back.
    ASSERT_TRUE(moth->GetInterfaces().empty());
    const TZorObjRef keeperInterface = keeper->GetInterfaces()[0]->GetDataObject();
    EXPECT_EQ(control.FindShownInterface(keeperInterface), keeper->GetInterfaces()[0]);
    EXPECT_EQ(control.FindShownInterface(TZorObjRef()), nullptr);
    control.SetCurrentCharacter(*moth, false, TZorObjRef());
    control.RefreshShownInterfaces();
    EXPECT_TRUE(control.GetActiveInterfaces().empty());
    EXPECT_TRUE(control.GetShownInterfaces().empty());
    EXPECT_EQ(control.FindShownInterface(keeperInterface), nullptr) << "hidden interfaces are not found";
    control.SetCurrentCharacter(*keeper, false, TZorObjRef());
    control.RefreshShownInterfaces();
    EXPECT_EQ(control.GetActiveInterfaces(), keeper->GetInterfaces());
    EXPECT_EQ(control.FindShownInterface(keeperInterface), keeper->GetInterfaces()[0]);
}

TEST_F(GameControlTest, SetUpStartsTheUpdateClockAtItsEnd)
{
    // A static variable can be used by the function below without a capture, so the test can set
    // the time afterwards.
    static uint32_t ticks = 0;
    SetUpdateTickSource([] { return ticks; });
    // The clock's state is kept for the whole process. Putting it back to "not started" makes sure
    // that the started flag checked below comes from this load.
    GetUpdateQueues().m_bTickStarted = false;
    GetUpdateQueues().m_lastUpdateTick = 0;
    ticks = 987654;
    // The result is kept instead of asserted, so that the test reaches its last lines and gives
    // the tick source back even when the load fails.
    const bool loaded = Load(TSampleGame::Source().string());
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(GetUpdateQueues().m_bTickStarted);
    EXPECT_EQ(GetUpdateQueues().m_lastUpdateTick, 987654u);
    SetUpdateTickSource(nullptr);
    GetUpdateQueues().m_bTickStarted = false;
}

TEST_F(GameControlTest, ObjectTweensWriteNumbersAndPoints)
{
    ASSERT_TRUE(Load(TSampleGame::Source().string()));
    const TZorObjRef keeper = *Control().GetCurrentCharacter();
    // With a straight line the value follows from the time alone, which lets the expected numbers
    // be worked out by hand.
    const TEasingFunction linear = [](double x) { return x; };
    // 100 ms of 200: halfway from 0 to 50 (and 10 to 30 for y).
    ObjectTween tint(Tween(0, 50, 200, linear, false, false), keeper, XmlId::CharacterTint,
                     Tween(10, 30, 200, linear, false, false));
    // Update gives true while the tween goes on and false once its time is used up, after writing
    // the end value. A number field takes only the first of the two tweens: 25 halfway from 0 to
    // 50, with the second, 10 to 30, left unused.
    EXPECT_TRUE(tint.Update(100));
    EXPECT_EQ(keeper.GetInt(XmlId::CharacterTint), 25);
    EXPECT_FALSE(tint.Update(100));
    EXPECT_EQ(keeper.GetInt(XmlId::CharacterTint), 50);

    ObjectTween size(Tween(1, 2, 100, linear, false, false), keeper, XmlId::CharacterSize,
                     Tween(0, 0, 100, linear, false, false));
    EXPECT_TRUE(size.Update(50));
    EXPECT_FLOAT_EQ(keeper.GetFloat(XmlId::CharacterSize), 1.5f);

    ObjectTween position(Tween(0, 100, 100, linear, false, false), keeper, XmlId::CharacterPosition,
                         Tween(10, 30, 100, linear, false, false));
    // A point field takes both tweens: x is half of 100, and y is 10 plus half of 20, so (50, 20).
    EXPECT_TRUE(position.Update(50));
    EXPECT_EQ(keeper.GetPoint(XmlId::CharacterPosition), wxPoint(50, 20));

    // Values beyond the int range are clamped; NaN gives 0.
    const double nan = std::nan("");
    struct TBeyond {
        double value;
        int expected; ///< for the value
        int opposite; ///< for its negation
    };
    // Each value is used as the end of a tween that finishes in one step. 1e10 is above the int
    // range and becomes INT_MAX, its negation INT_MIN, and NaN becomes 0 in either direction. The
    // point case checks that x and y are each held to the range.
    const TBeyond beyond[] = {{1e10, INT_MAX, INT_MIN}, {-1e10, INT_MIN, INT_MAX}, {nan, 0, 0}};
    for (const auto& [value, expected, opposite] : beyond) {
        ObjectTween number(Tween(0, value, 100, linear, false, false), keeper, XmlId::CharacterTint,
                           Tween(0, 0, 100, linear, false, false));
        EXPECT_FALSE(number.Update(100));
        EXPECT_EQ(keeper.GetInt(XmlId::CharacterTint), expected) << value;
        ObjectTween point(Tween(0, value, 100, linear, false, false), keeper, XmlId::CharacterPosition,
                          Tween(0, -value, 100, linear, false, false));
        EXPECT_FALSE(point.Update(100));
        EXPECT_EQ(keeper.GetPoint(XmlId::CharacterPosition), wxPoint(expected, opposite)) << value;
    }

    // A text field ends at its first step and keeps its value.
    const wxString sound = keeper.GetPath(XmlId::CharacterWalkingSound);
    ObjectTween text(Tween(0, 1, 100, linear, false, false), keeper, XmlId::CharacterWalkingSound,
                     Tween(0, 1, 100, linear, false, false));
    // After 10 of 100 ms the tween would still be running for a number; for a text there is
    // nothing to interpolate, so it is over.
    EXPECT_FALSE(text.Update(10));
    EXPECT_EQ(keeper.GetPath(XmlId::CharacterWalkingSound), sound);
}

// Follows a tween from the script's call to the queue and on to the field, then checks the storing
// of an object in a Lua global, which uses the same binding.
TEST_F(GameControlTest, ScriptsToQueuesOneObjectTweenPerField)
{
    InitPlayerScripting(Control().GetGame(), u"", u"");
    ASSERT_TRUE(Load(TSampleGame::Source().string()));
    const TZorObjRef lighthouse = Control().GetGame()->GetMainObject().GetLink(XmlId::GameFirstScene);
    ASSERT_EQ(RunLua(GetLuaState(), "Scenes.Lighthouse:to(500, {SceneBrightness = 10}, 40)"),
              std::vector<std::string>{});
    ASSERT_EQ(Control().GetObjectTweens().size(), 1u);
    const ObjectTween& first = Control().GetObjectTweens()[0];
    EXPECT_TRUE(first.m_target == lighthouse);
    EXPECT_EQ(first.m_iFieldId, XmlId::SceneBrightness);
    EXPECT_EQ(first.m_x.m_duration, 500.0);
    // Two functions cannot be compared with each other, so their values at one point between the
    // ends are.
    EXPECT_DOUBLE_EQ(first.m_x.m_easing(0.25), FindEasing(easeLinearInOut)(0.25)) << "easing 17 for 40";
    // A second tween of the same field replaces the queued one; another field joins it.
    RunLua(GetLuaState(), "Scenes.Lighthouse:to(100, {SceneBrightness = 50}) Scenes.Lighthouse:to(100, "
                          "{SceneMusicVolume = 0})");
    // Of the three tweens started so far, two are left. The queue is keyed by object and field:
    // the second tween for the brightness took the first one's place at the front, and the music
    // volume was added behind it.
    ASSERT_EQ(Control().GetObjectTweens().size(), 2u);
    EXPECT_EQ(Control().GetObjectTweens()[0].m_x.m_to, 50.0);
    EXPECT_EQ(Control().GetObjectTweens()[1].m_iFieldId, XmlId::SceneMusicVolume);
    // Both tweens last 100 ms, so this one step writes their end values and empties the queue.
    Control().UpdateObjectTweens(100);
    EXPECT_EQ(lighthouse.GetInt(XmlId::SceneBrightness), 50);
    EXPECT_TRUE(Control().GetObjectTweens().empty());
    // The runtime stores objects into globals through the binding the start-up installed.
    SetLuaGlobalObject("currentAction", lighthouse);
    EXPECT_EQ(RunLua(GetLuaState(), "return tostring(currentAction), rawequal(currentAction, Scenes.Lighthouse)"),
              (std::vector<std::string>{"Lighthouse (4,1)", "true"}));
    // A game that guards its globals with a raising __newindex: a new global is refused with a
    // log line, not an error outside any protected call.
    RunLua(GetLuaState(), "currentAction = nil setmetatable(_G, {__newindex = function(_, key) "
                          "error('frozen ' .. key) end})");
    {
        TLogCapture log(eLogWarning);
        SetLuaGlobalObject("currentAction", lighthouse);
        EXPECT_TRUE(log.Contains("Failed to set the Lua global 'currentAction'"));
        EXPECT_TRUE(log.Contains("frozen currentAction"));
    }
    // rawget goes past the metatable, so the answer tells whether anything was stored in the
    // globals at all.
    EXPECT_EQ(RunLua(GetLuaState(), "return rawget(_G, 'currentAction')"), std::vector<std::string>{"nil"});
    DestroyControl();
    ShutdownScripting();
}

// Lua numbers are doubles, so a script can pass values that fit no int. Each way into a point or a
// rectangle must hold them to the range: a tween, and the direct writes of a point, a rectangle
// and a sprite's position.
TEST_F(GameControlTest, PointsAndRectsFromScriptsAreHeldToTheIntRange)
{
    InitPlayerScripting(Control().GetGame(), u"", u"");
    ASSERT_TRUE(Load(TSampleGame::Source().string()));
    const TZorObjRef keeper = *Control().GetCurrentCharacter();
    SetLuaGlobalObject("keeper", keeper);
    // A tween target, field writes of a point, a rectangle and a sprite's position.
    ASSERT_EQ(RunLua(GetLuaState(), "keeper:to(100, {CharacterPosition = {x = 1e10, y = -1e10}})"),
              std::vector<std::string>{});
    Control().UpdateObjectTweens(100);
    EXPECT_EQ(keeper.GetPoint(XmlId::CharacterPosition), wxPoint(INT_MAX, INT_MIN));
    // 4294967301 is 2^32 + 5 and would turn into 5 if its upper bits were just cut off; it must
    // become INT_MAX. 0/0 is NaN in Lua and gives 0, and 1/0 is infinity and gives INT_MAX.
    ASSERT_EQ(RunLua(GetLuaState(), "keeper.CharacterPosition = {x = 0/0, y = 4294967301}\n"
                                    "keeper.CharacterDialogArea = {x = -1e10, y = 1e10, width = 1/0, height = 0/0}\n"
                                    "keeper.CharacterDialogSprite = {path = 'a.png', position = {x = 1e10, y = 5}}"),
              std::vector<std::string>{});
    EXPECT_EQ(keeper.GetPoint(XmlId::CharacterPosition), wxPoint(0, INT_MAX));
    EXPECT_EQ(keeper.GetRect(XmlId::CharacterDialogArea), wxRect(INT_MIN, INT_MAX, INT_MAX, 0));
    EXPECT_EQ(keeper.GetSprite(XmlId::CharacterDialogSprite).GetPosition(), wxPoint(INT_MAX, 5));
    DestroyControl();
    ShutdownScripting();
}

// The handler starts tweens while the control is going through its list. The new ones must wait
// until the pass is over, or the list would change under the loop and they would lose part of
// their time in it.
TEST_F(GameControlTest, TweensAScriptStartsDuringThePassJoinAfterIt)
{
    InitPlayerScripting(Control().GetGame(), u"", u"");
    // The handler's name is process-wide: no later test may meet it.
    struct TStoppedHandlerReset {
        // Done in a destructor, so that the handler is also removed when an ASSERT leaves the test
        // early.
        ~TStoppedHandlerReset() { SetAnimationStoppedHandler(wxString()); }
    } reset;
    ASSERT_TRUE(Load(TSampleGame::Source().string()));
    // Moving the keeper stops its standing animation; the handler then starts a tween for every
    // object and one that replaces the keeper's running tween.
    ASSERT_EQ(
        RunLua(
            GetLuaState(),
            "stopped = 0\n"
            "function onStopped()\n"
            "  stopped = stopped + 1\n"
            "  for i = 1, Objects.__len do\n"
            "    startObjectTween(Objects[i], QObjectPosition, {x=0,y=0}, {x=stopped,y=i}, 1000, "
            "easeLinearIn)\n"
            "  end\n"
            "  startObjectTween(Characters.Keeper, QCharacterPosition, {x=100,y=300}, {x=200,y=300}, 1000, "
            "easeLinearIn)\n"
            "end\n"
            "registerEventHandler('animationStopped', 'onStopped')\n"
            "startObjectTween(Characters.Keeper, QCharacterPosition, {x=100,y=300}, {x=400,y=300}, 1000, "
            "easeLinearIn)"),
        std::vector<std::string>{});
    ASSERT_EQ(Control().GetObjectTweens().size(), 1u);
    // This one pass moves the keeper, which stops the standing animation and calls the handler.
    Control().UpdateObjectTweens(50);
    // The handler may run more than once in the pass. Each run replaces the tweens of the run
    // before, so the ones left aim at the last count, and the checks use that instead of 1.
    const int stopped = std::stoi(RunLua(GetLuaState(), "return stopped").at(0));
    ASSERT_GE(stopped, 1) << "the handler ran inside the pass";

    // Every object once, in start order, then the keeper's new tween in place of the old one.
    const int objects = Control().GetGame()->GetTableObjectCount(eObjects);
    const std::vector<ObjectTween>& tweens = Control().GetObjectTweens();
    ASSERT_EQ(tweens.size(), static_cast<size_t>(objects) + 1);
    for (int i = 0; i < objects; ++i) {
        EXPECT_EQ(tweens[size_t(i)].m_iFieldId, XmlId::ObjectPosition);
        EXPECT_EQ(tweens[size_t(i)].m_x.m_to, double(stopped));
        // Lua counts the objects from 1, so the tween at index 0 aims at y = 1.
        EXPECT_EQ(tweens[size_t(i)].m_y.m_to, double(i + 1));
        EXPECT_EQ(tweens[size_t(i)].m_x.m_time, 0.0) << "a tween started in the pass starts after it";
    }
    EXPECT_EQ(tweens.back().m_iFieldId, XmlId::CharacterPosition);
    // 200 is the target of the handler's tween; 400 would mean that the first one had survived.
    EXPECT_EQ(tweens.back().m_x.m_to, 200.0);
    EXPECT_EQ(tweens.back().m_x.m_time, 0.0);
    DestroyControl();
    ShutdownScripting();
}

TEST_F(GameControlTest, StartObjectPlacesTheCharacter)
{
    // A character of a scene object at (100, 150): direction -1 gives 270.
    const std::string scene = "<Scenes newId=\"2\" versionedId=\"0\" tableId=\"4\">\n"
                              "<Scene name=\"Hall\" id=\"1\" order=\"1\">\n<SceneObjects>\n"
                              "<Link id=\"1\" tableId=\"6\" parentLink=\"T\"/>\n</SceneObjects>\n</Scene>\n"
                              "</Scenes>\n" +
                              AnnAtTheDoor(100, 150, " ObjectDirection=\"-1\"");
    const std::string file = m_dir / "placed.kro";
    WriteText(file, GameXml(kAnnInScene1, scene));
    ASSERT_TRUE(Load(file));
    ASSERT_EQ(Control().GetCharacters().size(), 1u);
    const TGCharacter& ann = *Control().GetCharacters()[0];
    // Ann's row has no position or direction of its own here, so both values must come from the
    // door she starts at.
    EXPECT_EQ(ann.GetPoint(XmlId::CharacterPosition), wxPoint(100, 150));
    EXPECT_EQ(ann.GetInt(XmlId::CharacterDirection), 270);
    EXPECT_EQ(std::string(ann.GetLink(XmlId::CharacterScene).GetName().c_str()), "Hall");
}

TEST_F(GameControlTest, KeyActionsFromExecutionTypes)
{
    // Key down of "a", key up of space (10032), gamepad button 3 down and up, an ordinary
    // execution type; the second action skips texts.
    const std::string actions =
        "<Actions newId=\"6\" versionedId=\"0\" tableId=\"7\">\n"
        "<Action name=\"a\" id=\"1\" order=\"1\" ActionExecutionType=\"97\"/>\n"
        "<Action name=\"up\" id=\"2\" order=\"2\" ActionExecutionType=\"10032\">\n<ActionActionParts>\n"
        "<Link id=\"1\" tableId=\"8\" parentLink=\"T\"/>\n</ActionActionParts>\n</Action>\n"
        "<Action name=\"pad\" id=\"3\" order=\"3\" ActionExecutionType=\"1000003\"/>\n"
        "<Action name=\"padup\" id=\"4\" order=\"4\" ActionExecutionType=\"1010003\"/>\n"
        "<Action name=\"plain\" id=\"5\" order=\"5\" ActionExecutionType=\"31\"/>\n"
        "</Actions>\n"
        "<ActionParts newId=\"2\" versionedId=\"0\" tableId=\"8\">\n"
        "<ActionPart name=\"skip\" id=\"1\" order=\"1\" ActionPartCommand=\"107\"/>\n"
        "</ActionParts>\n";
    // Only actions linked from the game row count as the game's own, so each of the five gets a
    // link. The order of the links is the order of the key actions checked below.
    std::string links = "<GameFirstCharacter id=\"1\" tableId=\"0\"/>\n<GameActions>\n";
    for (int id = 1; id <= 5; ++id)
        links += "<Link id=\"" + std::to_string(id) + "\" tableId=\"7\" parentLink=\"T\"/>\n";
    links += "</GameActions>\n";
    const std::string file = m_dir / "keys.kro";
    WriteText(file, GameXml(links, TwoCharacters() + actions));
    ASSERT_TRUE(Load(file));

    struct Expected {
        int key;
        int kind;
        bool skip;
    };
    // An offset of 10000 means key up and is taken off: 10032 becomes key 32 with kind 2. Gamepad
    // numbers start at 1000000 and keep that part, so 1000003 and 1010003 both give key 1000003,
    // once as kind 4 and once as kind 5. A small number such as 31 passes through unchanged as
    // kind 1. Only the second action has a part with command 107, and so only it skips texts.
    const Expected expected[] = {{97, 1, false}, {32, 2, true}, {1000003, 4, false}, {1000003, 5, false},
                                 {31, 1, false}};
    const std::vector<TKeyAction>& keys = Control().GetKeyActions();
    ASSERT_EQ(keys.size(), std::size(expected));
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].m_iKey, expected[i].key) << i;
        EXPECT_EQ(keys[i].m_iKind, expected[i].kind) << i;
        EXPECT_EQ(keys[i].m_bSkipText, expected[i].skip) << i;
    }
}

TEST_F(GameControlTest, StartScriptsRunInOrderAndSkipTheOthers)
{
    // Each script adds its name to one global string, which shows what ran and in which order. The
    // first has two statements split by an escaped line-break tag, which must reach Lua as a line
    // end. The second raises an error that must not stop the later ones. The third is left out
    // although its type is 1, and the fourth because its type is 0.
    const std::string scripts =
        "<Scripts newId=\"7\" versionedId=\"0\" tableId=\"30\">\n"
        "<Script name=\"first\" id=\"1\" order=\"1\" ScriptType=\"1\" "
        "ScriptScript=\"trace = trace .. 'first,'&lt;br/&gt;trace = trace .. 'line2,'\"/>\n"
        "<Script name=\"broken\" id=\"2\" order=\"2\" ScriptType=\"1\" ScriptScript=\"error('boom')\"/>\n"
        "<Script name=\"mysha1check\" id=\"3\" order=\"3\" ScriptType=\"1\" ScriptScript=\"trace = trace .. 'sha1,'\"/>\n"
        "<Script name=\"library\" id=\"4\" order=\"4\" ScriptType=\"0\" ScriptScript=\"trace = trace .. 'type0,'\"/>\n"
        "<Script name=\"last\" id=\"5\" order=\"5\" ScriptType=\"1\" ScriptScript=\"trace = trace .. 'last,'\"/>\n"
        "</Scripts>\n";
    // GameScriptLinks order decides: "last" is linked before "first" would be by row order.
    const std::string links = "<GameFirstCharacter id=\"1\" tableId=\"0\"/>\n<GameScriptLinks>\n"
                              "<Link id=\"1\" tableId=\"30\" parentLink=\"T\"/>\n"
                              "<Link id=\"2\" tableId=\"30\" parentLink=\"T\"/>\n"
                              "<Link id=\"3\" tableId=\"30\" parentLink=\"T\"/>\n"
                              "<Link id=\"4\" tableId=\"30\" parentLink=\"T\"/>\n"
                              "<Link id=\"5\" tableId=\"30\" parentLink=\"T\"/>\n"
                              "</GameScriptLinks>\n";
    const std::string file = m_dir / "scripts.kro";
    WriteText(file, GameXml(links, TwoCharacters() + scripts));
    // The controller script lies beside the game file and runs before the game's own scripts. It
    // creates the string they add to, so a later start would make them fail on a nil value. Its
    // error comes after that line, and what it had done by then stays.
    WriteText(m_dir / "controller.lua", "trace = 'controller,'\nerror('controller fails')\n");

    // The error handler reports the error text with its chunk name at level Info.
    TLogCapture log(eLogInfo);
    InitPlayerScripting(Control().GetGame(), u"", u"");
    ASSERT_TRUE(Load(file));
    lua_State* L = GetLuaState();
    ASSERT_NE(L, nullptr);
    lua_getglobal(L, "trace");
    // The text belongs to Lua and is only sure to exist while the value is on the stack, so it is
    // copied before the pop.
    const std::string trace = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    ShutdownScripting();
    EXPECT_EQ(trace, "controller,first,line2,last,");
    EXPECT_TRUE(log.Contains("Failed to run string in Lua: "));
    EXPECT_TRUE(log.Contains("controller fails"));
    EXPECT_TRUE(log.Contains("\"controller\"")) << "the controller's chunk name";
    EXPECT_TRUE(log.Contains("\"(30,2)\"")) << "a script's chunk name is its table and object number";
}

TEST_F(GameControlTest, ReplaceGameKeepsTheOldOneWhenTheFileIsMissing)
{
    const std::string first = m_dir / "first.kro";
    TCountedInterface::s_live = 0;
    // Bob, with id 2, is the first character, so the current one is at index 1 in the list. The
    // one interface makes it possible to see whether the old game was taken down.
    WriteText(first, GameXml("<GameFirstCharacter id=\"2\" tableId=\"0\"/>\n<GameInterfaces>\n"
                             "<Link id=\"1\" tableId=\"1\" parentLink=\"T\"/>\n</GameInterfaces>\n",
                             TwoCharacters() + "<Interfaces newId=\"2\" versionedId=\"0\" tableId=\"1\">\n"
                                               "<Interface name=\"Bar\" id=\"1\" order=\"1\"/>\n</Interfaces>\n"));
    ASSERT_TRUE(Load(first));
    EXPECT_EQ(TCountedInterface::s_live, 1);
    // Comparing these pointers later shows that the characters were left alone, not thrown away
    // and made again.
    const std::vector<TGCharacter*> before = Control().GetCharacters();
    ASSERT_EQ(before.size(), 2u);

    TLogCapture log(eLogError);
    EXPECT_FALSE(Control().ReplaceGame(u"missing.kro", true));
    // A relative name is looked for in the folder of the running game, as the message shows with
    // the full path. The file is checked before anything of the old game is taken down.
    EXPECT_TRUE(log.Contains("game file does not exists " + (m_dir / "missing.kro")));
    EXPECT_EQ(Control().GetCharacters(), before);
    EXPECT_EQ(Control().GetCurrentCharacter(), before[1]);
    EXPECT_EQ(TCountedInterface::s_live, 1);

    // A second game next to the first: only its one character remains.
    const std::string second = m_dir / "second.kro";
    WriteText(second, GameXml("<GameFirstCharacter id=\"5\" tableId=\"0\"/>\n",
                              "<Characters newId=\"6\" versionedId=\"0\" tableId=\"0\">\n"
                              "<Character name=\"Cid\" id=\"5\" order=\"1\"/>\n</Characters>\n"));
    EXPECT_TRUE(Control().ReplaceGame(u"second.kro", false));
    ASSERT_EQ(Control().GetCharacters().size(), 1u);
    EXPECT_TRUE(Control().GetInterfaces().empty());
    EXPECT_EQ(TCountedInterface::s_live, 0) << "the first game's interface is gone";
    EXPECT_EQ(Control().GetCurrentCharacter()->GetName(), wxString(u"Cid"));
    EXPECT_EQ(Control().GetGamePath(), NormalizedPath(W(second)));
}

TEST_F(GameControlTest, TheHoldTimeIsTheGamesAfterSetUpAndAfterAReplacement)
{
    const int before = GetMouseHoldTime();
    // Puts the attribute into the game row. The blank in the searched text matters: without it a
    // tag that merely begins with "Game" would fit too. The 6 is the length of that text, which
    // the new one repeats at its start and closes with a blank.
    const auto withHoldTime = [](int milliseconds, std::string xml) {
        return xml.replace(xml.find("<Game "), 6,
                           "<Game GameHoldTime=\"" + std::to_string(milliseconds) + "\" ");
    };
    const std::string first = m_dir / "first.kro";
    WriteText(first,
              withHoldTime(700, GameXml("<GameFirstCharacter id=\"2\" tableId=\"0\"/>\n", TwoCharacters())));
    // Neither game uses 1, so a 700 afterwards can only have come from the load.
    SetMouseHoldTime(1);
    ASSERT_TRUE(Load(first));
    EXPECT_EQ(GetMouseHoldTime(), 700);

    const std::string second = m_dir / "second.kro";
    WriteText(second,
              withHoldTime(250, GameXml("<GameFirstCharacter id=\"5\" tableId=\"0\"/>\n",
                                        "<Characters newId=\"6\" versionedId=\"0\" tableId=\"0\">\n"
                                        "<Character name=\"Cid\" id=\"5\" order=\"1\"/>\n</Characters>\n")));
    ASSERT_TRUE(Control().ReplaceGame(u"second.kro", false));
    EXPECT_EQ(GetMouseHoldTime(), 250);
    // The hold time is one value for the whole process, so the one found at the start is put back.
    SetMouseHoldTime(before);
}

// A game started anew over a played one shows its first scene from the corner, as a game
// started in a fresh player does: the two scene objects live on (the first scene is shown in
// either), and their views kept the scrolls the game before left, while the game row said (0, 0).
TEST_F(GameControlTest, AReplacedGameStartsItsViewsAtTheScenesCorner)
{
    const std::string file = m_dir / "first.kro";
    WriteText(file, GameXml("<GameFirstCharacter id=\"2\" tableId=\"0\"/>\n", TwoCharacters()));
    ASSERT_TRUE(Load(file));
    auto* scenes = dynamic_cast<TGSceneControl*>(&Control().GetSceneControl());
    ASSERT_NE(scenes, nullptr);
    // The scene control and its two scene objects outlive the replacement, so the same pointers
    // can be looked at before and after.
    THScene* const views[] = {scenes->GetCurrentSceneObject(), scenes->GetPreviousSceneObject()};
    // Both views get a scroll other than zero, since either may be the one that shows the new
    // game's first scene. The fractions make sure that the exact position is cleared along with
    // the rounded one.
    views[0]->SetScrollPositionF(96.5f, 60.0f);
    views[1]->SetScrollPositionF(40.0f, 12.25f);
    ASSERT_TRUE(Control().ReplaceGame(u"first.kro", false));
    for (THScene* view : views) {
        EXPECT_EQ(view->GetScrollPosition(), wxPoint(0, 0));
        EXPECT_EQ(view->GetScrollX(), 0.0f);
        EXPECT_EQ(view->GetScrollY(), 0.0f);
    }
    EXPECT_EQ(Control().GetGame()->GetMainObject().GetPoint(XmlId::GameScrollPosition), wxPoint(0, 0));
}

// A scene entered without a stored scroll shows its view around the current character, wherever
// the scene object that shows it left its view the last time.
TEST_F(GameControlTest, AnEnteredSceneCentresItsViewOnTheCurrentCharacter)
{
    // 1280 x 400 is larger than the view of 320 x 200, which leaves room to scroll up to (960,
    // 200). The centred position (740, 50) lies within that, so it is not changed by the limits.
    ASSERT_TRUE(WritePngRGB(m_dir / "wide.png", TRGBImage{1280, 400, std::vector<uint8_t>(1280 * 400 * 3, 90)}));
    const std::string tables = "<Scenes newId=\"3\" versionedId=\"0\" tableId=\"4\">\n"
                               "<Scene name=\"Hall\" id=\"1\" order=\"1\">\n<SceneSprite path=\"wide.png\"/>\n"
                               "<SceneObjects>\n<Link id=\"1\" tableId=\"6\" parentLink=\"T\"/>\n</SceneObjects>\n"
                               "</Scene>\n"
                               "<Scene name=\"Yard\" id=\"2\" order=\"2\">\n<SceneSprite path=\"wide.png\"/>\n</Scene>\n"
                               "</Scenes>\n" +
                               AnnAtTheDoor(900, 150);
    const std::string file = m_dir / "wide.kro";
    WriteText(file, GameXml(kAnnInScene1, tables));
    // The scenes name their picture without a folder, so it is found from the working folder.
    std::filesystem::current_path(m_dir.Path());
    ASSERT_TRUE(Load(file));
    auto* scenes = dynamic_cast<TGSceneControl*>(&Control().GetSceneControl());
    ASSERT_NE(scenes, nullptr);
    const TZorObjRef game = Control().GetGame()->GetMainObject();
    const TZorObjRef hall = Control().GetCurrentSceneRow();
    ASSERT_EQ(std::string(hall.GetName().c_str()), "Hall");
    // Ann at (900, 150) in a view of 320 x 200: (900 - 160, 150 - 100).
    const wxPoint centred(740, 50);
    // The hall's view taken to its far corner, then the yard, where nobody stands, and back: the
    // two scene objects take turns, and the hall's keeps the view it showed last.
    scenes->GetCurrentSceneObject()->SetScrollPosition(wxPoint(960, 200));
    TZorObjList rows;
    Control().GetGame()->GetObjects(eScenes, rows, false);
    ASSERT_EQ(rows.size(), 2u);
    // Two changes bring the hall back to the scene object that still holds the scroll (960, 200).
    // Without centring on entry that old position would show.
    scenes->ChangeScene(TZorObjRef(rows[1]), false, false);
    scenes->ChangeScene(hall, false, false);
    EXPECT_EQ(scenes->GetCurrentSceneObject()->GetScrollPosition(), centred);
    // The game row must say the same as the view, as it is the row that the rest of the game
    // reads.
    EXPECT_EQ(game.GetPoint(XmlId::GameScrollPosition), centred);
}

// The quake the game before left running stops with the replacement: the new game's row says no
// quake, and its views stand unshaken.
TEST_F(GameControlTest, AReplacedGameDoesNotShakeWithTheQuakeTheGameBeforeLeftRunning)
{
    const std::string file = m_dir / "first.kro";
    WriteText(file, GameXml("<GameFirstCharacter id=\"2\" tableId=\"0\"/>\n", TwoCharacters()));
    ASSERT_TRUE(Load(file));
    // As the quake part leaves it: the row's field set, the quake running.
    Control().GetGame()->GetMainObject().SetBool(XmlId::GameQuake, true, eWriteSilent);
    // The quake lives in two places, the row's field and the control's own state. The replacement
    // has to clear both, so both are checked.
    Control().StartQuake(4, 50);
    ASSERT_TRUE(Control().ReplaceGame(u"first.kro", false));
    EXPECT_FALSE(Control().GetGame()->GetMainObject().GetBool(XmlId::GameQuake));
    EXPECT_FALSE(Control().IsQuakeActive());
}

TEST_F(GameControlTest, ReplaceGameForgetsTheOldGamesSkeletons)
{
    // Both games give outfit 1 the file list {hero.json}; the second ships another skeleton.
    const std::string hero = m_dir / "hero.json";
    WriteText(hero, spinefixture::kTwoBones);
    const std::string firstCharacter = "<GameFirstCharacter id=\"2\" tableId=\"0\"/>\n";
    WriteText(m_dir / "first.kro", GameXml(firstCharacter, TwoCharacters()));
    ASSERT_TRUE(Load(m_dir / "first.kro"));
    TSpineCache& cache = TSpineCache::Instance();
    // The cache is asked with the outfit's number and its file list. Both are the same for the two
    // games, so nothing in the request tells the skeletons apart.
    const std::vector<wxString> files = {FromUTF8(hero)};
    TSpineAnimation* old = cache.GetById(1, files);
    ASSERT_NE(old, nullptr);
    // The names are copied, because the skeleton itself is handed back here and must not be used
    // after the replacement.
    const std::vector<std::string> oldNames = old->GetAnimationNames(0);
    cache.Release(old);

    // The new skeleton goes under the same name as the old one, so only a cache emptied by the
    // replacement will read the file again.
    WriteText(hero, spinefixture::kSlots);
    WriteText(m_dir / "second.kro", GameXml(firstCharacter, TwoCharacters()));
    ASSERT_TRUE(Control().ReplaceGame(u"second.kro", false));
    TSpineAnimation* now = cache.GetById(1, files);
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now->GetAnimationNames(0), oldNames) << "the old game's skeleton answered";
    const std::string json = spinefixture::kSlots;
    // Built straight from the text and not through the cache, this gives the names that the second
    // game's skeleton should have.
    const TSpineAnimation shipped(FromUTF8(m_dir.Path().string()), json.data(), json.size(), nullptr, 0);
    EXPECT_EQ(now->GetAnimationNames(0), shipped.GetAnimationNames(0));
    cache.Release(now);
    // The cache belongs to the process, and the files behind its entries go with this test's
    // folder.
    cache.Clear();
}

TEST_F(GameControlTest, ReplaceGameIsRefusedWhileACharactersDirectionHookRuns)
{
    // Both characters stand in the current scene; the hook of every path tries to switch games.
    const std::string characters =
        "<Scenes newId=\"2\" versionedId=\"0\" tableId=\"4\">\n"
        "<Scene name=\"Hall\" id=\"1\" order=\"1\">\n<SceneObjects>\n"
        "<Link id=\"1\" tableId=\"6\" parentLink=\"T\"/>\n</SceneObjects>\n</Scene>\n"
        "</Scenes>\n"
        "<Objects newId=\"2\" versionedId=\"0\" tableId=\"6\">\n"
        "<Object name=\"Door\" id=\"1\" order=\"1\" ObjectDirection=\"-1\">\n"
        "<ObjectPosition x=\"100\" y=\"150\"/>\n</Object>\n</Objects>\n"
        "<Characters newId=\"3\" versionedId=\"0\" tableId=\"0\">\n"
        "<Character name=\"Ann\" id=\"1\" order=\"1\">\n"
        "<CharacterStartObject id=\"1\" tableId=\"6\"/>\n</Character>\n"
        "<Character name=\"Bob\" id=\"2\" order=\"2\">\n"
        "<CharacterStartObject id=\"1\" tableId=\"6\"/>\n</Character>\n"
        "</Characters>\n";
    const std::string first = m_dir / "first.kro";
    WriteText(first, GameXml(kAnnInScene1, characters));
    WriteText(m_dir / "second.kro",
              GameXml("<GameFirstCharacter id=\"5\" tableId=\"0\"/>\n",
                      "<Characters newId=\"6\" versionedId=\"0\" tableId=\"0\">\n"
                      "<Character name=\"Cid\" id=\"5\" order=\"1\"/>\n</Characters>\n"));
    // As in the player: the project keeps no editor bookkeeping of its links while games replace
    // each other.
    struct TPlayerScope {
        // The member's initializer runs before this body, so the mode in force before the test is
        // noted first and can be put back by the destructor.
        TPlayerScope() { SetPlayerMode(true); }
        ~TPlayerScope()
        {
            SetCharacterDirectionHook(wxString());
            SetPlayerMode(m_bPrevious);
        }
        bool m_bPrevious = IsPlayerMode();
    } scope;

    struct Case {
        const char* name;
        void (*run)(TGameControl& control);
    };
    // Three ways by which the control or a character comes to ask the hook for a direction. In
    // each of them code that uses a character is still on the stack, so a replacement at that
    // moment would delete the character under it.
    const Case cases[] = {
        {"GetDirectionIndex",
         [](TGameControl& control) { (void)control.GetCharacters()[0]->GetDirectionIndex(90, 0); }},
        {"StopAllWalking", [](TGameControl& control) { control.StopAllWalking(); }},
        {"WalkTo",
         [](TGameControl& control) {
             control.GetCharacters()[0]->WalkTo({20, 30}, false, false, true);
         }},
    };
    InitPlayerScripting(Control().GetGame(), u"", u"");
    ASSERT_TRUE(Load(first));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before ended in the second game.
        ASSERT_TRUE(Control().ReplaceGame(u"first.kro", false));
        // Only the first call tries: the new game's set-up would ask the hook again. The answer -1
        // leaves the choice to the character's own tables.
        ASSERT_EQ(RunLua(GetLuaState(), "calls, refused = 0, 0\n"
                                        "function turn(character, kind, angle)\n"
                                        "  calls = calls + 1\n"
                                        "  if calls == 1 and not pcall(replaceGame, 'second.kro') then\n"
                                        "    refused = refused + 1\n"
                                        "  end\n"
                                        "  return -1\n"
                                        "end\n"),
                  std::vector<std::string>{});
        // Set only now, because the replacement at the top of the loop makes characters too, and
        // their set-up would call the hook before the counters are ready.
        SetCharacterDirectionHook(u"turn");
        const std::vector<TGCharacter*> before = Control().GetCharacters();
        ASSERT_EQ(before.size(), 2u);

        TLogCapture log(eLogError);
        c.run(Control());
        const std::vector<std::string> counts = RunLua(GetLuaState(), "return calls, refused");
        ASSERT_EQ(counts.size(), 2u);
        // The hook may be asked more than once in a case, so only zero is ruled out; the refusal
        // is counted exactly, as just the first call tries.
        EXPECT_NE(counts[0], "0") << "the hook ran";
        EXPECT_EQ(counts[1], "1") << "the replacement inside the hook was refused";
        EXPECT_TRUE(log.Contains("A game cannot be replaced while a character's direction hook runs"));
        // The same pointers and the same path: the refused attempt changed nothing in the running
        // game.
        EXPECT_EQ(Control().GetCharacters(), before);
        EXPECT_EQ(Control().GetGamePath(), NormalizedPath(W(first)));

        // Once the hook is over, the game can be replaced.
        SetCharacterDirectionHook(wxString());
        EXPECT_TRUE(Control().ReplaceGame(u"second.kro", false));
        ASSERT_EQ(Control().GetCharacters().size(), 1u);
        EXPECT_EQ(Control().GetCharacters()[0]->GetName(), wxString(u"Cid"));
    }
    DestroyControl();
    ShutdownScripting();
}

TEST_F(GameControlTest, MissingContainerPostsAnEngineEventWhileTheControlLives)
{
    // Events left by earlier tests are dropped, so that the count below is this test's own.
    TakeEngineEvents();
    // Called for its effect alone: the event is posted only while a game control exists.
    Control();
    const std::string missing = m_dir / "scenes.qj";
    auto touchMissingContainer = [&] {
        TComposedFile manager;
        manager.Init(W(missing), u"", 3);
        TFile file;
        // As a picture preloader thread would.
        std::thread thread([&] { EXPECT_FALSE(manager.LoadFile(file, u"a.png#s#003#00000#", 0)); });
        // The thread uses the manager and the file of this function, so it has to end before they
        // go. It also means that the event is there when the caller looks.
        thread.join();
    };
    touchMissingContainer();
    const std::vector<TEngineEvent> events = TakeEngineEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].m_name, "ComposedFileMissing");
    // The file name asks for container 003, and that number is added to the path given to Init:
    // "scenes.qj" becomes "scenes.qj003".
    EXPECT_EQ(events[0].m_argument, missing + "003;not found") << "the container's file and the reason";

    DestroyControl();
    EXPECT_EQ(GetGameControl(), nullptr);
    touchMissingContainer();
    EXPECT_TRUE(TakeEngineEvents().empty()) << "nothing is posted after the game control is gone";
}

TEST(StartupWindowSize, FullscreenAutoDesktopAndCustom)
{
    struct Case {
        bool fullscreen;
        int mode;
        wxSize custom;
        wxSize desktop;
        wxSize expected;
    };
    const wxSize game(640, 360);
    // In fullscreen the automatic mode takes the desktop's size only if its shape fits the game's:
    // 1920 x 1080 is 16:9 like 640 x 360, while 1280 x 1024 is not and leaves the game's size. The
    // desktop mode takes the desktop in either case. In a window the automatic mode gives the
    // game's size, and the custom mode the user's.
    const Case cases[] = {
        {true, eResolutionAuto, {0, 0}, {1920, 1080}, {1920, 1080}},
        {true, eResolutionAuto, {0, 0}, {1280, 1024}, {640, 360}},
        {true, eResolutionDesktop, {0, 0}, {1280, 1024}, {1280, 1024}},
        {true, eResolutionGame, {0, 0}, {1920, 1080}, {640, 360}},
        {false, eResolutionAuto, {0, 0}, {1920, 1080}, {640, 360}},
        {false, eResolutionCustom, {800, 600}, {1920, 1080}, {800, 600}},
    };
    for (const Case& c : cases) {
        TStartupSettings settings;
        settings.m_bFullscreen = c.fullscreen;
        settings.m_iResolutionMode = c.mode;
        settings.m_windowSize = c.custom;
        EXPECT_EQ(ChooseWindowSize(settings, game, c.desktop), c.expected)
            << c.fullscreen << " mode " << c.mode << " desktop " << c.desktop.x << "x" << c.desktop.y;
    }
}

TEST(StartupWindowSize, SoftwareRasterThreadsFollowTheLargerSurface)
{
    struct Case {
        wxSize window;
        wxSize resolution;
        int expected;
    };
    // The larger of the two areas counts. 800 x 600 is 480000 pixels and still gives 0, one row
    // more gives -1. A negative side makes no area, whatever the other side is. 100000 x 100000 is
    // 10^10 and does not fit 32 bits, so the product must be worked out in a wider type.
    const Case cases[] = {
        {{640, 360}, {640, 360}, 0},    {{800, 600}, {800, 600}, 0},    {{800, 601}, {640, 360}, -1},
        {{640, 360}, {1280, 720}, -1},  {{1920, 1080}, {640, 360}, -1}, {{0, 0}, {-5, 100000}, 0},
        {{100000, 100000}, {1, 1}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseSoftwareRasterThreads(c.window, c.resolution), c.expected)
            << c.window.x << "x" << c.window.y << " game " << c.resolution.x << "x" << c.resolution.y;

    // The user's own setting wins; a large window leaves the driver's choice alone.
    const char* before = getenv("LP_NUM_THREADS");
    // Copied before the variable is changed, as the pointer may not stay valid. Whether there was
    // a value at all is remembered by the pointer, so that an unset variable ends up unset again.
    const std::string saved = before ? before : "";
    unsetenv("LP_NUM_THREADS");
    // The answer for this size is -1, which must leave the variable unset and not write "-1" into
    // it.
    ApplySoftwareRasterThreads({1920, 1080}, {640, 360});
    EXPECT_EQ(getenv("LP_NUM_THREADS"), nullptr);
    ApplySoftwareRasterThreads({640, 360}, {640, 360});
    ASSERT_NE(getenv("LP_NUM_THREADS"), nullptr);
    EXPECT_STREQ(getenv("LP_NUM_THREADS"), "0");
    // The size is one that would give 0, so the 3 can only stay because it was there already.
    setenv("LP_NUM_THREADS", "3", 1);
    ApplySoftwareRasterThreads({640, 360}, {640, 360});
    EXPECT_STREQ(getenv("LP_NUM_THREADS"), "3");
    if (before)
        setenv("LP_NUM_THREADS", saved.c_str(), 1);
    else
        unsetenv("LP_NUM_THREADS");
}

TEST_F(GameControlTest, SetCurrentCharacterTakesTheCharacterAndShowsItsScene)
{
    // A shown cursor: mouse moves count only while the cursor is visible.
    struct TShownCursor : TCursorControl {
        wxPoint GetActionTextAnchor() const override { return {}; }
    };
    TMasterControlParts parts;
    parts.m_pCursorControl = std::make_unique<TShownCursor>();
    // The fixture owns the control, while this pointer keeps the recording type within reach, for
    // its list and for the base class's methods.
    auto* recording = new TRecordingGameControl(std::move(parts));
    m_pControl.reset(recording);
    ASSERT_TRUE(Load(TSampleGame::Source().string()));
    std::vector<std::string>& calls = recording->m_calls;
    const TZorObjRef game = recording->GetGame()->GetMainObject();
    TZorObjList scenes;
    recording->GetGame()->GetObjects(eScenes, scenes, false);
    ASSERT_EQ(scenes.size(), 3u); // the lighthouse, the cellar and the menu
    const TZorObjRef lighthouse(scenes[0]), cellar(scenes[1]);
    ASSERT_TRUE(recording->GetCurrentSceneRow() == lighthouse);
    TGCharacter* keeper = recording->GetCharacters()[0];
    TGCharacter* moth = recording->GetCharacters()[1];
    // Puts the keeper into the lighthouse, which is on show, and the moth into the cellar. The old
    // link is cleared first, so that each has just the one scene.
    for (auto [character, scene] : {std::pair{keeper, lighthouse}, std::pair{moth, cellar}}) {
        TZorObjRef row(*character);
        row.ClearLink(XmlId::CharacterScene, false);
        row.AddLink(XmlId::CharacterScene, scene, false);
    }

    // Another character in another scene: a scene change with the transition, no mouse move yet.
    calls.clear();
    // The empty scene means the character's own, here the cellar. It is not the one on show, so
    // the scene is changed in place of laying out the interfaces and scrolling. The mouse has not
    // moved so far, so there is no move to repeat.
    recording->SetCurrentCharacter(*moth, true, TZorObjRef());
    EXPECT_EQ(recording->GetCurrentCharacter(), moth);
    EXPECT_EQ(recording->GetScrollCharacter(), moth);
    EXPECT_TRUE(game.GetLink(XmlId::GameCurrentCharacter) == *moth);
    EXPECT_TRUE(game.GetLink(XmlId::GameScrollCharacter) == *moth);
    EXPECT_EQ(calls, (std::vector<std::string>{"ResetCurrentObjects", "ShowCharacterInterfaces",
                                               "SelectActiveCommand", "ChangeScene Cellar T F"}));

    // Back to the keeper, in the scene on show: lay out, scroll, and repeat the last mouse move.
    recording->TGameControl::MouseMove(wxPoint(12, 34), 0);
    calls.clear();
    // The given scene is already the current one, as the recording switcher never leaves the
    // lighthouse. So no change is made, and the interfaces are laid out and the view scrolled
    // instead.
    recording->SetCurrentCharacter(*keeper, false, lighthouse);
    EXPECT_EQ(recording->GetCurrentCharacter(), keeper);
    EXPECT_EQ(calls, (std::vector<std::string>{"ResetCurrentObjects", "ShowCharacterInterfaces",
                                               "SelectActiveCommand", "UpdateInterfacePositions F null",
                                               "ScrollToCharacter Keeper", "MouseMove 12,34"}));

    // The current character again: only the scene part. An empty row: the current one refreshes.
    calls.clear();
    // The keeper is already current, so the three steps that belong to a change of character are
    // left out. The given scene wins over the keeper's own, and the last mouse move is repeated
    // since there is one by now.
    recording->SetCurrentCharacter(*keeper, true, cellar);
    EXPECT_EQ(calls, (std::vector<std::string>{"ChangeScene Cellar T F", "MouseMove 12,34"}));
    calls.clear();
    recording->SetCurrentCharacter(TZorObjRef(), false, TZorObjRef());
    EXPECT_EQ(recording->GetCurrentCharacter(), keeper);
    EXPECT_EQ(calls, (std::vector<std::string>{"ResetCurrentObjects", "ShowCharacterInterfaces",
                                               "SelectActiveCommand", "UpdateInterfacePositions F null",
                                               "ScrollToCharacter Keeper", "MouseMove 12,34"}));
}

TEST_F(GameControlTest, StartPlayingShowsTheIntroThenTheSavegameOrANewGame)
{
    struct Case {
        const char* what;
        bool playIntro;
        const char* intro;
        int savegame;
        std::vector<std::string> movieCalls;
        std::vector<std::string> calls;
        bool savegameLoads = true;
    };
    const std::vector<std::string> newGame = {"ChangeScene Lighthouse F F"};
    const std::vector<std::string> savegame = {"LoadStartupSavegame"};
    // A savegame number of -1 means none and starts the game anew; 0 and 4 both go to the start-up
    // savegame. The intro needs both the wish for it and a path in the game row, and it comes
    // first in either case. The player gets the path with a backslash. A savegame that fails to
    // load falls back to the new game.
    const Case cases[] = {
        {"intro, new game", true, "movies/intro.ogv", -1, {"Init 0", "Open movies\\intro.ogv"}, newGame},
        {"no intro wanted", false, "movies/intro.ogv", -1, {}, newGame},
        {"the game has no intro", true, "", -1, {}, newGame},
        {"savegame 4 loads slot 0", true, "movies/intro.ogv", 4, {"Init 0", "Open movies\\intro.ogv"}, savegame},
        {"savegame 0", false, "", 0, {}, savegame},
        {"a savegame that cannot be loaded starts the game", false, "", 0, {},
         {"LoadStartupSavegame", "ChangeScene Lighthouse F F"}, false},
    };
    for (const Case& c : cases) {
        TMasterControlParts parts;
        auto movie = std::make_unique<TRecordingMovie>();
        // Taken before the player is moved into the control's parts; it is good as long as the
        // control lives, which is until DestroyControl below.
        TRecordingMovie& player = *movie;
        parts.m_pMoviePlayer = std::move(movie);
        auto* recording = new TRecordingGameControl(std::move(parts));
        recording->m_bStartupSavegameLoads = c.savegameLoads;
        m_pControl.reset(recording);
        InitPlayerScripting(recording->GetGame(), u"", u"");
        ASSERT_TRUE(Load(TSampleGame::Source().string())) << c.what;
        const TZorObjRef game = recording->GetGame()->GetMainObject();
        // Written after the load, so each case replaces whatever the sample game says about its
        // intro.
        game.SetPath(XmlId::GameIntro, W(c.intro), 0);
        game.SetBool(XmlId::GameFullScreenIntro, true, 0);
        // Drops what the load itself recorded, so that only the steps of StartPlaying are
        // compared.
        recording->m_calls.clear();

        StartPlaying(*recording, c.playIntro, c.savegame);
        EXPECT_EQ(player.calls, c.movieCalls) << c.what;
        if (!c.movieCalls.empty()) {
            EXPECT_TRUE(player.opened.m_bFullscreen) << c.what;
            EXPECT_EQ(recording->GetMovieKind(), 3) << c.what << ": sounds stopped";
        }
        EXPECT_EQ(recording->m_calls, c.calls) << c.what;
        DestroyControl();
        ShutdownScripting();
        // The next case starts from the original folder again, as loading a game moves the working
        // folder.
        std::filesystem::current_path(m_cwd);
    }
}

TEST_F(GameControlTest, FullLoadRunsInsideTheStructureMemoryCheckpoint)
{
    std::vector<std::string> checkpoints;
    // The hooks refer to the list of this test, so they are taken out again at the end, before it
    // goes.
    SetMemoryCheckpointHooks({[&](const char* name, int64_t expected) {
                                  checkpoints.push_back(std::string("set ") + name + " " + std::to_string(expected));
                              },
                              [&] { checkpoints.push_back("close"); }});
    wxString path = W(TSampleGame::Source().string());
    wxString password;
    ASSERT_TRUE(Control().OpenGame(path, password, true));
    // OpenGame with preload reads the file as well, but only InitGame opens the checkpoint,
    // exactly once and closed again.
    EXPECT_TRUE(checkpoints.empty()) << "the preload reads outside it";
    EXPECT_TRUE(Control().InitGame(path, password, u"", false));
    EXPECT_EQ(checkpoints, (std::vector<std::string>{"set Struktur -1", "close"}));
    SetMemoryCheckpointHooks({});
}

TEST_F(GameControlTest, FullLoadPausesThePreloaderAndResumesItOnlyAfterSuccess)
{
    TRecordingRenderer renderer;
    TPreloadedPicManager pool;
    renderer.SetPreloader(&pool);
    std::vector<bool> pausedDuringLoad;
    // The checkpoint hook is called in the middle of the full load, which makes it a place to look
    // at the pool's state at that moment.
    SetMemoryCheckpointHooks({[&](const char*, int64_t) { pausedDuringLoad.push_back(pool.IsPaused()); }, [] {}});
    const std::string broken = m_dir / "nocharacters.kro";
    WriteText(broken, GameXml("", ""));
    struct Case {
        std::string file;
        bool loads;
        bool pausedAfter;
    };
    // Both loads pause the pool. The sample game loads and resumes it; the game without characters
    // opens but fails in its set-up, and the pool stays paused.
    for (const Case& c : {Case{TSampleGame::Source().string(), true, false}, Case{broken, false, true}}) {
        pausedDuringLoad.clear();
        // The case before may have left the pool paused, so each starts from a running one.
        // Otherwise the pause seen during the load might not be the load's own.
        pool.Resume();
        wxString path = W(c.file);
        wxString password;
        ASSERT_TRUE(Control().OpenGame(path, password, true)) << c.file;
        EXPECT_EQ(LoadGameInFull(Control(), path, password, u""), c.loads) << c.file;
        EXPECT_EQ(pausedDuringLoad, std::vector<bool>{true}) << c.file;
        EXPECT_EQ(pool.IsPaused(), c.pausedAfter) << c.file << ": a failed load plays nothing";
        DestroyControl();
        std::filesystem::current_path(m_cwd);
    }
    SetMemoryCheckpointHooks({});
    // The pool was made after the renderer and so goes before it; the renderer must not keep a
    // pointer to it.
    renderer.SetPreloader(nullptr);
}

TEST_F(GameControlTest, AfterTheFullLoadTheThreadsDecodeWhatTheAnimationsQueue)
{
    // The sample game beside its keeper's pictures, so that the threads decode real pixels.
    const std::filesystem::path folder = m_dir.Path() / "game";
    std::filesystem::create_directories(folder / "characters" / "keeper");
    std::filesystem::copy_file(TSampleGame::Source(), folder / "sample.xml");
    TRGBImage frame;
    frame.width = 16;
    frame.height = 40;
    // Three bytes for each pixel, here 16 x 40 x 3 = 1920, all of the same grey. The odd shape
    // makes the decoded size easy to recognise at the end.
    frame.pixels.assign(size_t(frame.width) * size_t(frame.height) * 3, 120);
    for (const char* name : {"stand", "walk-right-1", "walk-right-2", "walk-left-1", "walk-left-2"})
        ASSERT_TRUE(WritePngRGB((folder / "characters" / "keeper" / (std::string(name) + ".png")).string(), frame));

    TRecordingRenderer renderer;
    TPreloadedPicManager pool;
    pool.StartThreads(1, 1 << 20);
    // The pool has to be known before the load, as that is when the animations queue their frames.
    renderer.SetPreloader(&pool);
    wxString path = W((folder / "sample.xml").string());
    wxString password;
    ASSERT_TRUE(Control().OpenGame(path, password, true));
    ASSERT_TRUE(LoadGameInFull(Control(), path, password, u""));
    EXPECT_FALSE(pool.IsPaused());
    // The load queues the keeper's frames while the pool is held, and the thread may take
    // them as soon as the load resumes it. The scene is not entered: the main thread's wait
    // for the shown frame would make the textures of the walking frames itself.

    // Collected as the frame's update does, until a walking frame came out of the thread
    // (bounded, so that a pool that never runs fails instead of hanging).
    TPictureIO* decoded = nullptr;
    // At most 5000 rounds with a pause of 2 ms, so about ten seconds before the test gives up.
    for (int round = 0; round < 5000 && !decoded; ++round) {
        for (TPictureIO* picture : pool.TakeDecoded()) {
            EXPECT_EQ(picture->GetPreloadState(), ePreloadTaken);
            if (!decoded && picture->GetPath().ToUTF8().find("walk-") != std::string::npos)
                decoded = picture;
            // Each picture taken from the pool gets its texture, also the ones the test is not
            // looking for: taking it only marks it as taken, and this step finishes it.
            picture->CreateTexture(false);
        }
        if (!decoded)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(decoded, nullptr) << "no thread decoded the queued walking frame";
    EXPECT_EQ(decoded->GetPreloadState(), ePreloadDone);
    EXPECT_EQ(decoded->GetWidth(), 16);
    EXPECT_EQ(decoded->GetHeight(), 40);
    // The control's pictures go while the pool is still attached to the renderer; only then is the
    // pool detached.
    DestroyControl();
    renderer.SetPreloader(nullptr);
}
