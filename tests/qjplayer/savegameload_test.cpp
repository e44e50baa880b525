// Saving and loading the sample game through the game control: a save in the menu's slot and
// a load bring back the last game scene, the current character, its position, the handler
// registries and the Lua globals, with "LoadingSavegameSuccess"; the start-up savegame is always
// savegame00.dat; a missing file, a broken member 0 or a missing game file fail at once and
// leave the game as it was; bookmarks hold only the tables; deleting the selected savegame twice
// deletes one; a saved light map outside the game's folders is refused after the load; saved Lua
// functions come back only with this user's signature; every way a world changes, in every
// outcome, leaves either the new game whole or the running one as it was. Also the sample game
// played a step without a load: a key taken under the resting mouse.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>

#include "baselib/memfile.h"
#include "baselib/sysinfo.h"
#include "baselib/virtualpath.h"
#include "baselib/xmlWriter.h"
#include "datastruct/xmlProjectReader.h"
#include "mmedialib/sound.h"
#include "platform/userKey.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/console/console.h"
#include "qjplayer/console/debugProtocol.h"
#include "qjplayer/console/remoteDebugger.h"
#include "qjplayer/control/cursorControl.h"
#include "qjplayer/control/fontService.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/gameFieldHandler.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/control/sceneControl.h"
#include "qjplayer/main/initPlayer.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/actionText.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjplayer/runtime/managedObject.h"
#include "qjplayer/runtime/objectManaged.h"
#include "qjplayer/runtime/savegame.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjplayer/runtime/textGame.h"
#include "qjplayer/scriptcallsites.h"
#include "qjplayer/scripting/drawFunctions.h"
#include "qjplayer/scripting/scriptValues.h"
#include "qjplayer/scripting/scriptingutils.h"
#include "qjtables/action.h"
#include "qjtables/condition.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/rowWrappers.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/filebytes.h"
#include "support/httpserver.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/manualclock.h"
#include "support/pngimage.h"
#include "support/recordingcursor.h"
#include "support/recordingmovie.h"
#include "support/samplegame.h"
#include "support/scripteddebugchannel.h"
#include "support/screenrenderer.h"
#include "support/tempdir.h"
#include "support/watchdog.h"
#include "sweepreach.h"

namespace
{

/// Records the engine events the scripts' handler receives, as "name|argument;" texts.
const char* const kEventRecorder = "function onEngineEvent(name, argument)\n"
                                   "  engineEvents = (engineEvents or '') .. name .. '|' .. argument .. ';'\n"
                                   "end\n";

/// The kinds of event handler a script registers, by their event names.
const std::vector<std::string> kHandlerKinds = {"mainLoop",    "mouseEvent",       "keyEvent",
                                                "engineEvent", "animationStarted", "animationStopped",
                                                "textStarted", "textStopped"};

/// Lua text defining one handler per kind, named prefix and the kind, that counts its calls in
/// the global table answers; no upvalues, so that the functions survive a savegame.
std::string AnswerRecorders(const std::string& prefix, const std::string& answers)
{
    std::string text;
    for (const std::string& kind : kHandlerKinds)
        text += "function " + prefix + kind + "() " + answers + " = " + answers + " or {} " + answers + "." +
                kind + " = (" + answers + "." + kind + " or 0) + 1 return false end\n";
    return text;
}

class SavegameLoadTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Saved functions are signed with a key of the test's own configuration folder.
        const char* config = getenv("XDG_CONFIG_HOME");
        m_bHadConfig = config != nullptr;
        if (config)
            m_oldConfig = config;
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        m_cwd = std::filesystem::current_path();
        SetSavegameFolder(FromUTF8((m_dir.Path() / "Savegames").string()));
        m_passwords = GetContainerPasswords();
        TContainerPasswords passwords = m_passwords;
        passwords.m_savegame = u"Sl0tK33p3r!42";
        SetContainerPasswords(passwords);
        TMasterControlParts parts;
        // Clicks reach the scene only while a cursor is shown.
        parts.m_pCursorControl = std::make_unique<TRecordingCursor>();
        // Texts are laid out and drawn only with the player's font service.
        parts.m_pFontManager = std::make_unique<TFontService>();
        // Movies are stepped by the test, which hands them the input the player would.
        auto movie = std::make_unique<TRecordingMovie>();
        m_pMovie = movie.get();
        parts.m_pMoviePlayer = std::move(movie);
        // The player's kind of control: scripts' and action parts' writes to the game row act.
        m_pControl = std::make_unique<THGameControl>(std::move(parts));
        InitPlayerScripting(m_pControl->GetGame(), u"", u"");
        // The sample game beside a lighthouse picture wider than the window, so that it scrolls.
        const std::filesystem::path folder = m_dir.Path() / "game";
        std::filesystem::create_directories(folder / "scenes");
        std::filesystem::copy_file(TSampleGame::Source(), folder / "sample.xml");
        TRGBImage wide;
        wide.width = 1000;
        wide.height = 360;
        wide.pixels.assign(size_t(wide.width) * size_t(wide.height) * 3, 90);
        ASSERT_TRUE(WritePngRGB((folder / "scenes" / "lighthouse.png").string(), wide));
        wxString path = FromUTF8((folder / "sample.xml").string());
        wxString password;
        ASSERT_TRUE(m_pControl->OpenGame(path, password, true) &&
                    m_pControl->InitGame(path, password, u"", false));
        m_pControl->RegisterAsListener();
        m_pControl->ShowCurrentScene();
        m_pControl->AddEngineEventHandler(u"onEngineEvent");
        Lua(kEventRecorder);
    }
    void TearDown() override
    {
        TGloamcrestGame* game = m_pControl ? m_pControl->GetGame() : nullptr;
        m_pControl.reset();
        delete game;
        ShutdownScripting();
        std::filesystem::current_path(m_cwd);
        TXMLProjectReader::DiscardKeptDocument();
        ResetContainerRegistry();
        TakeEngineEvents();
        GetUpdateQueues().m_mainLoopHandlers.clear(); // the registry is process-wide
        SetContainerPasswords(m_passwords);
        SetSavegameFolder(wxString());
        if (m_bHadConfig)
            setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    TGameControl& Control() { return *m_pControl; }
    TGSceneControl& Scenes() { return dynamic_cast<TGSceneControl&>(Control().GetSceneControl()); }
    TZorObjRef GameRow() { return Control().GetGame()->GetMainObject(); }
    TZorObjRef Scene(const char* name)
    {
        TZorObjList scenes;
        GameRow().GetLinksSorted(XmlId::GameSceneLinks, scenes);
        for (TGloamcrestObject* scene : scenes)
            if (std::string(TZorObjRef(scene).GetName().c_str()) == name)
                return TZorObjRef(scene);
        return {};
    }
    /// The object of the scene by its name; empty when there is none.
    TZorObjRef SceneObject(const char* scene, const char* name)
    {
        TZorObjList objects;
        Scene(scene).GetLinks(XmlId::SceneObjects, 0, objects);
        for (TGloamcrestObject* object : objects)
            if (std::string(TZorObjRef(object).GetName().c_str()) == name)
                return TZorObjRef(object);
        return {};
    }
    std::string CurrentSceneName() { return Scenes().GetCurrentSceneRow().GetName().c_str(); }
    /// The results of Lua code as texts.
    std::vector<std::string> Lua(const std::string& code) { return RunLua(GetLuaState(), code); }
    std::string Events() { return Lua("return engineEvents or ''").at(0); }
    /// The menu shown with the slot of its first area selected (by a click on it).
    TGScene& MenuWithFirstSlotSelected()
    {
        Scenes().ChangeScene(Scene("Menu"), false, false);
        TGScene& menu = *Scenes().GetCurrentSceneObject();
        Control().MouseMove(wxPoint(100, 150), 0);
        Control().MouseClick(wxPoint(100, 150), 4);
        return menu;
    }
    wxString SavegamePath(const char* name) { return GetSavegameFolder() + u"/" + FromUTF8(name); }

    /// The row of a table by its name; empty when there is none.
    TZorObjRef Row(int table, const char* name)
    {
        TZorObjList rows;
        Control().GetGame()->GetObjects(table, rows, false);
        for (TGloamcrestObject* row : rows)
            if (std::string(TZorObjRef(row).GetName().c_str()) == name)
                return TZorObjRef(row);
        return {};
    }

    /// Updates of ms milliseconds each.
    void Frames(int count, int ms)
    {
        for (int frame = 0; frame < count; ++frame) {
            m_clock.Advance(ms);
            Control().Update();
        }
    }

    /// An event of one kind delivered into the running game, with the handler kinds it reaches.
    struct TDelivery {
        const char* event;
        std::vector<std::string> kinds;
        std::function<void()> deliver;
    };
    /// One event of every kind a script can handle; each runs the frames it needs to end.
    std::vector<TDelivery> EveryEvent()
    {
        return {
            {"a main-loop pass", {"mainLoop"}, [this] { Frames(1, 40); }},
            {"a key",
             {"keyEvent"},
             [this] {
                 Control().KeyEventHandler(1, wxString(), 'a', 0);
                 Frames(1, 40);
             }},
            {"a mouse click",
             {"mouseEvent"},
             [this] {
                 Control().DispatchMouseEvent(4, wxPoint(100, 150));
                 Frames(1, 40);
             }},
            {"an engine event",
             {"engineEvent"},
             [this] {
                 Control().EngineEventHandler(u"Custom", u"after");
                 Frames(1, 40);
             }},
            {"a text spoken",
             {"textStarted", "textStopped"},
             [this] {
                 TGCharacter* keeper = Control().GetCurrentCharacter();
                 ASSERT_NE(keeper, nullptr);
                 Control().StartSpeechText(Row(eTexts, "Wake up"), keeper, 0, TZorObjRef(), wxPoint(0, 0));
                 Frames(30, 300);
             }},
            {"an animation started and stopped",
             {"animationStarted", "animationStopped"},
             [this] {
                 // The walk stops the standing animation and starts the walking one, and back.
                 TGCharacter* keeper = Control().GetCurrentCharacter();
                 ASSERT_NE(keeper, nullptr);
                 keeper->WalkTo(keeper->GetPosition() + wxPoint(-60, 5), false, true, true);
                 Frames(30, 300);
             }},
        };
    }
    /// How often the handler of kind that records into the Lua table answers has answered.
    int Answers(const std::string& answers, const std::string& kind)
    {
        return std::stoi(Lua("return (" + answers + " and " + answers + "." + kind + ") or 0").at(0));
    }
    /// Delivers the events one at a time: none reaches onContext, a handler of the world before
    /// the change (it counts contextCalls), and each reaches the handlers of the kinds answering
    /// that record into the Lua table answers.
    void ExpectOnlyTheNewHandlersAnswer(const std::vector<TDelivery>& events, const std::string& answers,
                                        const std::vector<std::string>& answering)
    {
        for (const TDelivery& delivery : events) {
            const std::string calls = Lua("return contextCalls").at(0);
            std::vector<std::pair<std::string, int>> before;
            for (const std::string& kind : delivery.kinds)
                if (std::find(answering.begin(), answering.end(), kind) != answering.end())
                    before.emplace_back(kind, Answers(answers, kind));
            delivery.deliver();
            EXPECT_EQ(Lua("return contextCalls").at(0), calls)
                << "a handler of the old world answered " << delivery.event;
            for (const auto& [kind, count] : before)
                EXPECT_GT(Answers(answers, kind), count)
                    << "the " << kind << " handler of the new world did not answer " << delivery.event;
        }
    }

    /// A new action of a cutscene that waits five seconds, for Escape to skip.
    TZorObjRef CutsceneAction()
    {
        TGloamcrestGame& game = *Control().GetGame();
        TZorObjRef cutscene = game.CreateObject(eActions, TZorObjRef(), -1);
        const int parts[][2] = {{144, 0}, {30, 5000}, {144, 1}}; // CUTSCENE on, PAUSE, CUTSCENE off
        for (const auto& [command, value] : parts) {
            TZorObjRef part = game.CreateObject(eActionParts, cutscene, XmlId::ActionActionParts);
            part.SetInt(XmlId::ActionPartCommand, command, 0);
            part.SetInt(XmlId::ActionPartInt, value, 0);
        }
        return cutscene;
    }

    /// A hundred frames, updated and painted, with clicks, keys, a walk of the current character
    /// and a cutscene that Escape skips.
    void PlayWithInput()
    {
        const TZorObjRef cutscene = CutsceneAction();
        for (int frame = 0; frame < 100; ++frame) {
            switch (frame) {
            case 10:
            case 60:
                Control().MouseMove(wxPoint(200 + frame, 250), 0);
                Control().MouseClick(wxPoint(200 + frame, 250), 4);
                break;
            case 20:
                Control().KeyEventHandler(1, wxString(), 'a', 0);
                Control().KeyEventHandler(2, wxString(), 'a', 0);
                break;
            case 30:
                AddAction(cutscene);
                break;
            case 35:
                EXPECT_FALSE(GameRow().GetLink(XmlId::GameCutsceneAction).IsEmpty()) << "the cutscene runs";
                Control().KeyEventHandler(1, wxString(), SDLK_ESCAPE, 0);
                Control().KeyEventHandler(2, wxString(), SDLK_ESCAPE, 0);
                break;
            case 40:
                EXPECT_TRUE(GameRow().GetLink(XmlId::GameCutsceneAction).IsEmpty())
                    << "Escape skipped the cutscene";
                if (TGCharacter* current = Control().GetCurrentCharacter())
                    current->WalkTo(current->GetPosition() + wxPoint(-40, 5), false, true, true);
                break;
            default:
                break;
            }
            m_clock.Advance(40);
            Control().Update();
            Scenes().Paint();
        }
    }

    /// The fixture set up anew: the sample game as SetUp leaves it, no savegames.
    void StartAfresh()
    {
        TearDown();
        std::filesystem::remove_all(m_dir.Path() / "game");
        std::filesystem::remove_all(m_dir.Path() / "Savegames");
        SetUp();
    }

    /// The game that runs is whole: its characters and current character, the scene it shows and
    /// what that scene draws are rows of its own.
    void ExpectTheGameWhole()
    {
        EXPECT_FALSE(Control().GetCharacters().empty());
        for (TGCharacter* character : Control().GetCharacters())
            EXPECT_TRUE(*character == Row(eCharacters, character->GetName().ToUTF8().c_str()))
                << "a character of another game: " << character->GetName().ToUTF8();
        TGCharacter* current = Control().GetCurrentCharacter();
        ASSERT_NE(current, nullptr);
        const std::vector<TGCharacter*>& now = Control().GetCharacters();
        EXPECT_NE(std::find(now.begin(), now.end(), current), now.end());
        const TZorObjRef shown = Scenes().GetCurrentSceneRow();
        if (!shown.IsEmpty())
            EXPECT_TRUE(shown == Scene(shown.GetName().c_str())) << "a scene of another game is shown";
        for (const TManagedObject* item : Scenes().GetCurrentSceneObject()->GetDrawList())
            EXPECT_TRUE(*item == Row(item->GetId().GetTable(), item->GetName().ToUTF8().c_str()))
                << "the shown scene draws a row of another game: " << item->GetName().ToUTF8();
        // Every running text is a text of this game, with its own running row.
        std::vector<const THText*> texts;
        if (const THText* current = Control().GetCurrentText())
            texts.push_back(current);
        for (const auto* list : {&Control().GetBackgroundTexts(), &Control().GetObjectTexts()})
            for (const auto& text : *list)
                texts.push_back(text.get());
        for (const THText* text : texts) {
            const TZorObjRef row = text->GetTextRow();
            EXPECT_FALSE(text->IsEmpty()) << "a text whose running row is gone: " << row.GetName().c_str();
            EXPECT_TRUE(!row.IsEmpty() && row == Row(eTexts, row.GetName().c_str()))
                << "a text of another game runs: " << row.GetName().c_str();
        }
    }

    /// A save and a load of the game that runs now work, and the game goes on with input.
    void ExpectASaveAndALoad(int slot)
    {
        Control().RemoveEngineEventHandler(u"onEngineEvent");
        Control().AddEngineEventHandler(u"onEngineEvent");
        Lua(kEventRecorder);
        Lua("engineEvents = ''");
        const wxString name = GameRow().GetString(XmlId::GameGameName);
        Control().SaveGame(slot);
        EXPECT_TRUE(Control().LoadSavegame(slot));
        EXPECT_NE(Events().find("LoadingSavegameSuccess"), std::string::npos);
        EXPECT_EQ(GameRow().GetString(XmlId::GameGameName), name);
        EXPECT_NE(Control().GetCurrentCharacter(), nullptr);
        PlayWithInput();
    }

    TManualClock m_clock;
    TTempDir m_dir;
    bool m_bHadConfig = false;
    std::string m_oldConfig;
    std::filesystem::path m_cwd;
    TContainerPasswords m_passwords;
    TScreenRenderer m_renderer;
    std::unique_ptr<TGameControl> m_pControl;
    TRecordingMovie* m_pMovie = nullptr;

    /// The re-entry table (below): runs its cells; or, when discovering, each place's call once
    /// with a handler that changes nothing, filling per place the script call sites it reached.
    /// set: 0 the cells that change the caller's world, 1 those that take from it what any caller
    /// may work on, 2 those that stop, start again, decide otherwise or delete what it works on.
    void ReentryTable(std::map<std::string, std::set<std::string>>* discovered = nullptr, int set = 0);
};

} // namespace

TEST_F(SavegameLoadTest, ASaveLeavesNothingInTheTemporaryFolder)
{
    // The screen picture goes through a private folder of the system's temporary folder: after
    // the save neither the picture nor the folder is left there.
    const std::filesystem::path temporary = m_dir.Path() / "tmp";
    std::filesystem::create_directories(temporary);
    const char* previous = getenv("TMPDIR");
    const std::string kept = previous ? previous : "";
    setenv("TMPDIR", temporary.c_str(), 1);
    RemovePrivateTempDir(); // the process's folder may have been made in another place
    MenuWithFirstSlotSelected();
    Control().SaveGame(-1);
    EXPECT_TRUE(FileExists(SavegamePath("savegame00.dat")));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(temporary))
        left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
    RemovePrivateTempDir();
    if (previous)
        setenv("TMPDIR", kept.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST_F(SavegameLoadTest, MenuSaveAndLoadBringTheGameBack)
{
    ASSERT_EQ(CurrentSceneName(), "Lighthouse");
    TGCharacter* keeper = Control().GetCurrentCharacter();
    ASSERT_NE(keeper, nullptr);
    keeper->SetPosition(123, 145);
    Control().RegisterMainLoopHandler(u"loopBefore");
    Lua("lanternLit = true; keeperName = 'Keeper'; visits = 3; notes = {first = 'door', [2] = 7}");
    const TZorObjRef wakeUp = Row(eTexts, "Wake up");
    Control().StartSpeechText(wakeUp, keeper, 0, TZorObjRef(), wxPoint(0, 0));
    Scene("Lighthouse").SetRect(XmlId::SceneScrollableArea, wxRect(0, 0, 1000, 360), 0);
    Scenes().ChangeScene(Scene("Lighthouse"), false, false);
    Scenes().GetCurrentSceneObject()->SetScrollX(200.0f);
    ASSERT_EQ(Scenes().GetCurrentSceneObject()->GetScrollPosition(), wxPoint(200, 0));
    ASSERT_NE(Control().GetCurrentText(), nullptr);
    m_clock.Advance(700);
    const int holdTime = GetMouseHoldTime();
    GameRow().SetInt(XmlId::GameHoldTime, 321, 2);

    TGScene& menu = MenuWithFirstSlotSelected();
    EXPECT_EQ(menu.GetSelectedSavegame(), 0) << "the click selected the first area's slot";
    Control().SaveGame(-1);
    ASSERT_TRUE(FileExists(SavegamePath("savegame00.dat")));
    EXPECT_EQ(GameRow().GetLink(XmlId::GameCurrentScene), Scene("Menu")) << "the game goes on in the menu";
    TZorObjList variables;
    Control().GetGame()->GetObjects(eScriptVariables, variables, false);
    EXPECT_TRUE(variables.empty()) << "the script rows exist only while a save is written";

    // Change the state, then load the savegame from the menu again.
    Scenes().ChangeScene(Scene("Cellar"), false, false);
    Scenes().ChangeScene(Scene("Lighthouse"), false, false);
    Scenes().GetCurrentSceneObject()->SetScrollX(0.0f);
    Scenes().ChangeScene(Scene("Cellar"), false, false);
    keeper->SetPosition(10, 20);
    m_clock.Advance(5000);
    Control().StopAllTexts();
    Control().UnregisterMainLoopHandler(u"loopBefore");
    Control().RegisterMainLoopHandler(u"loopAfter");
    Lua("lanternLit = false; keeperName = 'Moth'; visits = nil; notes = nil");
    GameRow().SetInt(XmlId::GameHoldTime, 900, 2);
    SetMouseHoldTime(900);
    MenuWithFirstSlotSelected();
    ASSERT_TRUE(Control().LoadSavegame(-1));
    EXPECT_EQ(GetMouseHoldTime(), 321) << "the savegame's hold time";
    SetMouseHoldTime(holdTime);

    EXPECT_EQ(CurrentSceneName(), "Lighthouse") << "the last game scene, not the menu";
    EXPECT_EQ(Scenes().GetCurrentSceneObject()->GetScrollPosition(), wxPoint(200, 0));
    EXPECT_EQ(Control().GetCurrentCharacter(), keeper);
    EXPECT_EQ(keeper->GetPosition(), wxPoint(123, 145));
    THText* text = Control().GetCurrentText();
    ASSERT_NE(text, nullptr) << "the speech text runs again";
    EXPECT_TRUE(text->GetTextRow() == wakeUp);
    text->SaveState();
    EXPECT_EQ(text->GetInt(XmlId::TextTimeElapsed), 700) << "the part goes on where it was saved";
    EXPECT_EQ(text->GetOwnerObject(), keeper);
    EXPECT_TRUE(Control().GetBackgroundTexts().empty());
    EXPECT_EQ(GetUpdateQueues().m_mainLoopHandlers, std::vector<std::string>{"loopBefore"});
    EXPECT_EQ(Lua("return lanternLit, keeperName, visits, notes.first, notes[2]"),
              (std::vector<std::string>{"true", "Keeper", "3", "door", "7"}));
    EXPECT_EQ(Events(), "LoadingSavegameSuccess|" + SavegamePath("savegame00.dat").ToUTF8() + ";");
    EXPECT_FALSE(Control().IsRestoring());
}

// The key taken in the cellar goes from under the resting mouse: the action text no longer names
// it, and a second click without a move does not take it again.
TEST_F(SavegameLoadTest, AKeyTakenUnderTheRestingMouseIsNoLongerUnderIt)
{
    TGCharacter* keeper = Control().GetCurrentCharacter();
    ASSERT_NE(keeper, nullptr);
    Control().MoveCharacterToScene(*keeper, Scene("Cellar"), wxPoint(400, 290), 0);
    Scenes().ChangeScene(Scene("Cellar"), false, false);
    Frames(5, 40);
    ASSERT_EQ(CurrentSceneName(), "Cellar");
    ASSERT_TRUE(keeper->GetLink(XmlId::CharacterScene) == Scene("Cellar"));
    const auto items = [keeper] {
        TZorObjList carried;
        keeper->GetLinks(XmlId::CharacterItems, 0, carried);
        return carried.size();
    };
    ASSERT_EQ(items(), 0u);
    // The use command, then the key on the floor.
    GameRow().AddLink(XmlId::GameActiveCommand, Row(eButtons, "Use"), true);
    const wxPoint key(484, 290);
    Control().MouseMove(key, 0);
    EXPECT_EQ(Control().GetActionText().GetText(), u"Use rusty key");
    Control().MouseClick(key, 4);
    Frames(100, 40);
    ASSERT_EQ(items(), 1u) << "the keeper took the key";
    EXPECT_EQ(Control().GetActionText().GetText(), u"Use ") << "the key is gone from under the mouse";
    // The key leaves the bag (as when it is used): a second take would show.
    keeper->SetLinks(XmlId::CharacterItems, TZorObjList(), false);
    Control().MouseClick(key, 4);
    Frames(100, 40);
    EXPECT_EQ(items(), 0u) << "a click on the hidden key takes nothing";

    // Back on the floor under the resting mouse: the line names it again.
    const TSCondition taken(Row(eConditions, "Key taken"));
    taken.SetValue(false);
    EXPECT_EQ(Control().GetActionText().GetText(), u"Use rusty key");
    // Gone again while the cursor is hidden, as in a cut scene, when no move is made: the next
    // click still goes to what lies under the cursor now.
    TCursorControl* cursor = Control().GetCursorControl();
    cursor->SetVisible(false);
    taken.SetValue(true);
    cursor->SetVisible(true);
    Control().MouseClick(key, 4);
    Frames(100, 40);
    EXPECT_EQ(items(), 0u) << "a click on the key hidden while the cursor was hidden takes nothing";
    EXPECT_EQ(Control().GetActionText().GetText(), u"Use ");
}

TEST_F(SavegameLoadTest, EngineObjectsInScriptVariablesComeBackThroughTheMenuSlot)
{
    Lua("door = Scenes.Lighthouse.SceneObjects['Cellar door']; held = {scene = Scenes.Cellar}");
    MenuWithFirstSlotSelected();
    Control().SaveGame(-1);
    ASSERT_TRUE(FileExists(SavegamePath("savegame00.dat")));
    Lua("savedDoor, savedScene = door, held.scene; door, held = nil, nil");
    MenuWithFirstSlotSelected();
    ASSERT_TRUE(Control().LoadSavegame(-1));
    EXPECT_EQ(Lua("return rawequal(door, savedDoor), rawequal(held.scene, savedScene), door.name"),
              (std::vector<std::string>{"true", "true", "Cellar door"}));
}

// A load leaves the savegame's rows of the Lua globals in the table: the next save writes the
// globals as they are then, not beside those rows, and its load gives them back.
TEST_F(SavegameLoadTest, ASaveAfterALoadKeepsTheGlobalsAsTheyAreThen)
{
    m_renderer.empty = true; // bookmarks take no snapshot
    Lua("tally = 1; tallies = {first = 1}");
    ASSERT_TRUE(Control().SaveGame(3));
    ASSERT_TRUE(Control().LoadSavegame(3));
    Lua("tally = 2; tallies.first = 2");
    ASSERT_TRUE(Control().SaveGame(4));
    TZorObjList variables;
    Control().GetGame()->GetObjects(eScriptVariables, variables, false);
    EXPECT_TRUE(variables.empty()) << "the script rows exist only while a save is written";
    Lua("tally = 9; tallies = nil");
    ASSERT_TRUE(Control().LoadSavegame(4));
    EXPECT_EQ(Lua("return tally, tallies.first"), (std::vector<std::string>{"2", "2"}));
    // The savegame holds each global once: a row of each name.
    std::map<std::string, int> names;
    variables.Clear();
    Control().GetGame()->GetObjects(eScriptVariables, variables, false);
    for (TGloamcrestObject* row : variables)
        if (TZorObjRef(row).GetBool(XmlId::ScriptVariableIsGlobalVar))
            ++names[TZorObjRef(row).GetName().c_str()];
    EXPECT_EQ(names["tally"], 1);
    EXPECT_EQ(names["tallies"], 1);
}

TEST_F(SavegameLoadTest, StartupSavegameIsAlwaysNumberZero)
{
    TGCharacter* keeper = Control().GetCurrentCharacter();
    keeper->SetPosition(77, 88);
    MenuWithFirstSlotSelected();
    Control().SaveGame(-1);
    ASSERT_TRUE(FileExists(SavegamePath("savegame00.dat")));
    Scenes().ChangeScene(Scene("Cellar"), false, false);
    keeper->SetPosition(1, 2);

    StartPlaying(Control(), false, 5);
    EXPECT_EQ(CurrentSceneName(), "Lighthouse");
    EXPECT_EQ(keeper->GetPosition(), wxPoint(77, 88));
    EXPECT_EQ(Events(), "LoadingSavegameSuccess|" + SavegamePath("savegame00.dat").ToUTF8() + ";");
}

TEST_F(SavegameLoadTest, BookmarksHoldOnlyTheTablesAndLoadBack)
{
    m_renderer.empty = true; // bookmarks take no snapshot
    GameRow().SetPath(XmlId::GameComposedFile, u"games\\sample/sample.xml", 0);
    Control().GetCurrentCharacter()->SetPosition(55, 66);
    Control().SaveGame(3);
    const wxString path = SavegamePath("bookmark03.dat");
    ASSERT_TRUE(FileExists(path));
    EXPECT_EQ(GameRow().GetLink(XmlId::GameCurrentScene), Scene("Lighthouse"));
    ASSERT_TRUE(InitSavegameComposedFile(path, u"Sl0tK33p3r!42"));
    TMemoryFile member;
    ASSERT_TRUE(OpenMemoryFile(member, TMSavegame::MemberPath(3, 0)));
    ASSERT_GE(member.GetSize(), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(member.GetData()), 4), "ZBIN");
    EXPECT_FALSE(OpenMemoryFile(member, TMSavegame::MemberPath(3, 1)));

    TMSavegame reader(true, 3, 0, 0, Control().GetGame());
    ASSERT_TRUE(reader.LoadInfo());
    // The scene's name text, then day, month and hour without leading zeros, minutes with two digits.
    const std::string name = reader.GetSaveName().ToUTF8();
    const std::string sceneName = TTScene(Scene("Lighthouse")).GetNameText().ToUTF8();
    ASSERT_EQ(name.compare(0, sceneName.size(), sceneName), 0) << name;
    int day = 0, month = 0, year = 0, hour = 0, minute = 0;
    ASSERT_EQ(std::sscanf(name.c_str() + sceneName.size(), " %d.%d.%d, %d:%dh", &day, &month, &year, &hour,
                          &minute),
              5)
        << name;
    char expected[64];
    std::snprintf(expected, sizeof expected, " %d.%d.%d, %d:%02dh", day, month, year, hour, minute);
    EXPECT_EQ(name.substr(sceneName.size()), expected);
    EXPECT_GE(year, 2000);
    EXPECT_EQ(reader.GetGameFile(), u"sample.xml") << "the file name without its folders";

    Control().GetCurrentCharacter()->SetPosition(1, 1);
    EXPECT_TRUE(Control().LoadSavegame(3));
    EXPECT_EQ(Control().GetCurrentCharacter()->GetPosition(), wxPoint(55, 66));
}

// A game saved and loaded goes on as the one that was not saved: the keeper's walk reaches its
// places at the same frames with the same heading and walk animation, its standing animation is
// hidden while it walks, and its line stands over it where it stood. Each case saves at a frame,
// plays on without the load, loads and plays the same frames with the same input again.
TEST_F(SavegameLoadTest, ALoadedGameGoesOnAsTheOneThatWasNotSaved)
{
    m_renderer.empty = true;
    const wxPoint destination(600, 270); // on the floor straight on from the keeper
    struct TCase {
        const char* name;
        int walkFrame; // the frame at which the keeper sets off, -1 never
        int speakFrame; // the frame at which the keeper starts a line, -1 never
        int saveFrame;
    };
    const TCase cases[] = {
        {"saved while walking", 0, -1, 7},
        {"saved while standing, walking after", 6, -1, 2},
        {"saved while speaking", -1, 0, 3},
    };
    constexpr int kAfter = 40;
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        if (&test != cases)
            StartAfresh();
        m_renderer.empty = true;
        TGCharacter* keeper = Control().GetCurrentCharacter();
        ASSERT_NE(keeper, nullptr);
        const auto play = [&](int frame) {
            // As an action part sends it: the row's destination written.
            if (frame == test.walkFrame)
                keeper->SetPoint(XmlId::CharacterDestination, destination, 1);
            if (frame == test.speakFrame)
                Control().StartText(Row(eTexts, "Bye"), keeper);
            m_clock.Advance(40);
            Control().Update();
            Scenes().Paint();
        };
        /// What the frames after the save show of the keeper, its animations and its line; and
        /// the keeper's places.
        const auto record = [&](std::vector<wxPoint>& places) {
            std::vector<std::string> frames;
            for (int frame = test.saveFrame; frame < test.saveFrame + kAfter; ++frame) {
                play(frame);
                places.push_back(keeper->GetPosition());
                std::string line = "frame " + std::to_string(frame) + " heading " +
                                   std::to_string(keeper->GetInt(XmlId::CharacterDirection)) + " state " +
                                   std::to_string(keeper->GetInt(XmlId::CharacterState)) + " shows " +
                                   keeper->GetCurrentAnimationDefinition().GetName().c_str() + "; running";
                for (const TGAnimation* animation : GetRunningAnimationList())
                    if (animation->GetBool(XmlId::AnimationActive))
                        line += " " + std::string(animation->GetDataObject().GetName().c_str()) + ":" +
                                std::to_string(animation->GetCurrentFrameIndex());
                if (const THText* text = Control().GetCurrentText())
                    line += "; line at " + std::to_string(text->GetPoint(XmlId::TextPosition).x) + "," +
                            std::to_string(text->GetPoint(XmlId::TextPosition).y);
                frames.push_back(line);
            }
            return frames;
        };
        for (int frame = 0; frame < test.saveFrame; ++frame)
            play(frame);
        Control().SaveGame(5);
        std::vector<wxPoint> unsavedPlaces, loadedPlaces;
        const std::vector<std::string> unsaved = record(unsavedPlaces);
        ASSERT_TRUE(Control().LoadSavegame(5));
        const std::vector<std::string> loaded = record(loadedPlaces);
        // The first frame that differs says what went another way.
        const auto differs = std::mismatch(loaded.begin(), loaded.end(), unsaved.begin());
        if (differs.first != loaded.end())
            EXPECT_EQ(*differs.first, *differs.second);
        // A savegame keeps the place in whole pixels: the walk goes on from the rounded one.
        for (size_t i = 0; i < unsavedPlaces.size(); ++i)
            if (std::abs(loadedPlaces[i].x - unsavedPlaces[i].x) > 1 ||
                std::abs(loadedPlaces[i].y - unsavedPlaces[i].y) > 1) {
                ADD_FAILURE() << "frame " << test.saveFrame + int(i) << ": the keeper at " << loadedPlaces[i].x
                              << "," << loadedPlaces[i].y << " after the load, at " << unsavedPlaces[i].x << ","
                              << unsavedPlaces[i].y << " without it";
                break;
            }
    }
}

// A savegame keeps whether the earth quakes, with its force and speed: one saved in a quake shakes
// again after a calm game loads it, and a calm one stops the quake of the game it is loaded into.
TEST_F(SavegameLoadTest, ASavegameKeepsTheQuakeItWasSavedIn)
{
    m_renderer.empty = true; // bookmarks take no snapshot
    // As the quake part leaves it: the row's fields written, the quake running.
    GameRow().SetInt(XmlId::GameQuakeForce, 6, eWriteSilent);
    GameRow().SetInt(XmlId::GameQuakeSpeed, 40, eWriteSilent);
    GameRow().SetBool(XmlId::GameQuake, true, eWriteSilent);
    Control().StartQuake(6, 40);
    ASSERT_TRUE(Control().SaveGame(3));
    GameRow().SetBool(XmlId::GameQuake, false, eWriteSilent);
    Control().StopQuake();
    ASSERT_TRUE(Control().SaveGame(4));

    ASSERT_TRUE(Control().LoadSavegame(3));
    EXPECT_TRUE(GameRow().GetBool(XmlId::GameQuake));
    EXPECT_TRUE(Control().IsQuakeActive()) << "saved in a quake, loaded calm";
    EXPECT_EQ(Control().GetQuakeForce(), 6);
    EXPECT_EQ(Control().GetQuakeInterval(), 40);

    // Another quake runs when the calm savegame is loaded.
    GameRow().SetInt(XmlId::GameQuakeForce, 9, eWriteSilent);
    GameRow().SetInt(XmlId::GameQuakeSpeed, 90, eWriteSilent);
    GameRow().SetBool(XmlId::GameQuake, true, eWriteSilent);
    Control().StartQuake(9, 90);
    ASSERT_TRUE(Control().LoadSavegame(4));
    EXPECT_FALSE(GameRow().GetBool(XmlId::GameQuake));
    EXPECT_FALSE(Control().IsQuakeActive()) << "saved calm, loaded in a quake";
    EXPECT_EQ(GameRow().GetInt(XmlId::GameQuakeForce), 6);
    EXPECT_EQ(GameRow().GetInt(XmlId::GameQuakeSpeed), 40);
}

TEST_F(SavegameLoadTest, ASavegameKeepsTheFontAPartGaveACharacter)
{
    m_renderer.empty = true;
    const TZorObjRef moth = Row(eCharacters, "Moth");
    const TZorObjRef own = moth.GetLink(XmlId::CharacterFont);
    const TZorObjRef letters = Row(eFonts, "Letters");
    ASSERT_FALSE(letters.IsEmpty());
    ASSERT_FALSE(own == letters);
    // As the font part leaves it.
    ASSERT_TRUE(moth.AddLink(XmlId::CharacterFont, letters, true));
    ASSERT_TRUE(Control().SaveGame(3));
    ASSERT_TRUE(moth.AddLink(XmlId::CharacterFont, own, true));
    ASSERT_TRUE(Control().SaveGame(4));

    ASSERT_TRUE(Control().LoadSavegame(3));
    EXPECT_TRUE(Row(eCharacters, "Moth").GetLink(XmlId::CharacterFont) == letters)
        << "the font given after the start is lost with a load";
    ASSERT_TRUE(Control().LoadSavegame(4));
    EXPECT_TRUE(Row(eCharacters, "Moth").GetLink(XmlId::CharacterFont) == own);
}

TEST_F(SavegameLoadTest, LoadingDropsTheScriptsCachedLinkLists)
{
    m_renderer.empty = true;
    GameRow().SetPath(XmlId::GameComposedFile, u"games\\sample/sample.xml", 0);
    Control().SaveGame(3);
    Lua("held = Scenes.Lighthouse.SceneObjects");
    ASSERT_EQ(Lua("return rawequal(held, Scenes.Lighthouse.SceneObjects)"), std::vector<std::string>{"true"});
    ASSERT_TRUE(Control().LoadSavegame(3));
    EXPECT_EQ(Lua("return rawequal(held, Scenes.Lighthouse.SceneObjects), #Scenes.Lighthouse.SceneObjects"),
              (std::vector<std::string>{"false", "2"}));
}

// A savegame loaded while its scene is shown enters that scene again with new objects: the object
// text it brings back is shown by the new door alone, and the door of the scene left holds none,
// also after the text ends and the scene objects are made anew.
TEST_F(SavegameLoadTest, AnObjectTextComesBackOnTheDoorOfTheSceneEnteredAgain)
{
    m_renderer.empty = true;
    ASSERT_EQ(CurrentSceneName(), "Lighthouse");
    const TZorObjRef door = SceneObject("Lighthouse", "Cellar door");
    ASSERT_FALSE(door.IsEmpty());
    Control().StartObjectText(Row(eTexts, "Door name"), door, 0, TZorObjRef(), wxPoint(100, 100));
    Control().SaveGame(3);
    ASSERT_TRUE(Control().LoadSavegame(3));
    ASSERT_EQ(Control().GetObjectTexts().size(), 1u);
    const THText* text = Control().GetObjectTexts().front().get();
    TManagedObject* shown = Control().FindManagedObject(SceneObject("Lighthouse", "Cellar door"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetText(), text);
    Control().StopAllTexts();
    EXPECT_EQ(shown->GetText(), nullptr);
    // The scene left is made anew from the cellar, and the cellar's from the lighthouse: the objects
    // of both go, the door that showed the text before the load among them.
    Scenes().ChangeScene(Scene("Cellar"), false, false);
    Scenes().ChangeScene(Scene("Lighthouse"), false, false);
    Frames(3, 40);
    Scenes().Paint();
    EXPECT_EQ(CurrentSceneName(), "Lighthouse");
}

TEST_F(SavegameLoadTest, FailedLoadsReportAtOnceAndLeaveTheGame)
{
    m_renderer.empty = true;
    TGCharacter* keeper = Control().GetCurrentCharacter();
    const std::vector<TGCharacter*> characters = Control().GetCharacters();
    // A bookmark whose game file is missing next to the running game.
    const wxString gameFile = GameRow().GetPath(XmlId::GameComposedFile);
    GameRow().SetPath(XmlId::GameComposedFile, u"elsewhere\\missing.kro", 0);
    Control().SaveGame(4);
    GameRow().SetPath(XmlId::GameComposedFile, gameFile, 0);
    // A bookmark whose member 0 is no savegame image.
    TMSavegame broken(true, 5, 0, 0, Control().GetGame());
    TMemoryBuffer garbage;
    garbage.Append("not a savegame at all", 21);
    ASSERT_TRUE(broken.Write(u"dwk_savedata5.xml", garbage));
    keeper->SetPosition(31, 41);
    Lua("visits = 9");

    struct Case {
        int number;
        const char* file;
    };
    for (const Case c : {Case{7, "bookmark07.dat"}, Case{5, "bookmark05.dat"}, Case{4, "bookmark04.dat"}}) {
        Lua("engineEvents = nil");
        EXPECT_FALSE(Control().LoadSavegame(c.number)) << c.file;
        EXPECT_EQ(Events(), "LoadingSavegameFailed|" + SavegamePath(c.file).ToUTF8() + ";") << c.file;
        EXPECT_EQ(Control().GetCharacters(), characters) << c.file;
        EXPECT_EQ(Control().GetCurrentCharacter(), keeper) << c.file;
        EXPECT_EQ(keeper->GetPosition(), wxPoint(31, 41)) << c.file;
        EXPECT_EQ(Lua("return visits").at(0), "9") << c.file;
        EXPECT_EQ(CurrentSceneName(), "Lighthouse") << c.file;
        EXPECT_FALSE(Control().IsRestoring()) << c.file;
    }
}

// A save that cannot be written (here a folder stands where the file goes, as a full or read-only
// disk refuses it too) reaches the game: the engine event "SavingSavegameFailed" with the path, at
// once, so that the menu's script can say so; a save that is written sends nothing.
TEST_F(SavegameLoadTest, AFailedSaveSendsItsEngineEventWithThePath)
{
    const wxString path = SavegamePath("savegame00.dat");
    MenuWithFirstSlotSelected();
    Lua("engineEvents = nil");
    ASSERT_TRUE(Control().SaveGame(-1));
    EXPECT_EQ(Events(), "");
    std::filesystem::remove(path.ToUTF8());
    std::filesystem::create_directories(path.ToUTF8());
    EXPECT_FALSE(Control().SaveGame(-1));
    EXPECT_EQ(Events(), "SavingSavegameFailed|" + path.ToUTF8() + ";");
    // A bookmark the same way.
    const wxString bookmark = SavegamePath("bookmark07.dat");
    std::filesystem::create_directories(bookmark.ToUTF8());
    Lua("engineEvents = nil");
    EXPECT_FALSE(Control().SaveGame(7));
    EXPECT_EQ(Events(), "SavingSavegameFailed|" + bookmark.ToUTF8() + ";");
    std::filesystem::remove(path.ToUTF8());
    std::filesystem::remove(bookmark.ToUTF8());
}

TEST_F(SavegameLoadTest, LoadingADamagedSavegameSaysOnceThatItCannotBeRead)
{
    const wxString path = SavegamePath("savegame00.dat");
    for (const eFileDamage damage : {eFileDamage::eCut, eFileDamage::eZeroed, eFileDamage::eBitFlipped}) {
        Scenes().ChangeScene(Scene("Lighthouse"), false, false);
        MenuWithFirstSlotSelected();
        ASSERT_TRUE(Control().SaveGame(-1));
        DamageFile(path.ToUTF8(), damage);
        Scenes().ChangeScene(Scene("Lighthouse"), false, false);
        TLogCapture log(eLogWarning);
        MenuWithFirstSlotSelected();
        Lua("engineEvents = nil");
        EXPECT_FALSE(Control().LoadSavegame(-1));
        EXPECT_EQ(Events(), "LoadingSavegameFailed|" + path.ToUTF8() + ";");
        // The fault once, as the menu shows the slot, then what it means for the load.
        std::vector<std::string> lines;
        for (const std::string& line : log.Texts())
            if (line.find(path.ToUTF8()) != std::string::npos)
                lines.push_back(line);
        ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(log.Texts());
        EXPECT_NE(lines[0].find("composed file"), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1], "Savegame '" + path.ToUTF8() + "' cannot be read.");
        EXPECT_EQ(CurrentSceneName(), "Menu");
    }
}

TEST_F(SavegameLoadTest, ASavegameNamingNoGameWeCanReadLeavesTheGameRunning)
{
    m_renderer.empty = true;
    const std::filesystem::path folder = m_dir.Path() / "game";
    {
        std::ofstream notes(folder / "notes.txt");
        notes << "Keep the lantern lit.\n";
    }
    {
        // The sample game as a later editor would write it.
        std::ifstream in(folder / "sample.xml", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = text.find(" version=\"184\"");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 14, " version=\"999\"");
        std::ofstream(folder / "newer.xml", std::ios::binary) << text;
    }
    struct Case {
        int number;
        const char16_t* gameFile;
        const char* file;
    };
    const Case cases[] = {{6, u"notes.txt", "bookmark06.dat"}, {8, u"newer.xml", "bookmark08.dat"}};
    const wxString gameFile = GameRow().GetPath(XmlId::GameComposedFile);
    for (const Case& c : cases) {
        GameRow().SetPath(XmlId::GameComposedFile, c.gameFile, 0);
        Control().SaveGame(c.number);
    }
    GameRow().SetPath(XmlId::GameComposedFile, gameFile, 0);

    TGCharacter* keeper = Control().GetCurrentCharacter();
    const std::vector<TGCharacter*> characters = Control().GetCharacters();
    const size_t interfaces = Control().GetInterfaces().size();
    const std::vector<TGCharacter*> shown = Scenes().GetCurrentSceneObject()->GetCharacters();
    keeper->SetPosition(31, 41);
    for (const Case& c : cases) {
        Lua("engineEvents = nil");
        TLogCapture log(eLogError);
        EXPECT_FALSE(Control().LoadSavegame(c.number)) << c.file;
        EXPECT_TRUE(log.Contains("cannot be loaded; the running game goes on")) << c.file;
        EXPECT_FALSE(log.Contains("assert failed")) << c.file;
        EXPECT_EQ(Events(), "LoadingSavegameFailed|" + SavegamePath(c.file).ToUTF8() + ";") << c.file;
        EXPECT_EQ(Control().GetCharacters(), characters) << c.file;
        EXPECT_EQ(Control().GetInterfaces().size(), interfaces) << c.file;
        EXPECT_EQ(Control().GetCurrentCharacter(), keeper) << c.file;
        EXPECT_EQ(keeper->GetPosition(), wxPoint(31, 41)) << c.file;
        EXPECT_EQ(CurrentSceneName(), "Lighthouse") << c.file;
        EXPECT_EQ(GameRow().GetPath(XmlId::GameComposedFile), gameFile) << c.file;
        // The game goes on: its updates and paint meet only live objects.
        for (int frame = 0; frame < 3; ++frame) {
            m_clock.Advance(40);
            Control().Update();
            Scenes().Paint();
        }
        EXPECT_EQ(Scenes().GetCurrentSceneObject()->GetCharacters(), shown) << c.file;
    }
}

TEST_F(SavegameLoadTest, FailedWriteKeepsThePreviousFile)
{
    MenuWithFirstSlotSelected();
    Control().SaveGame(-1);
    const wxString path = SavegamePath("savegame00.dat");
    const std::vector<uint8_t> before = ReadFileBytes(path.ToUTF8());
    ASSERT_FALSE(before.empty());
    m_renderer.empty = true;
    TLogCapture log;
    EXPECT_FALSE(Control().SaveGame(-1));
    // The line says why and which file is not written.
    EXPECT_TRUE(log.Contains("SaveGame: Saving snapshot failed: the renderer holds no screen picture; '" +
                             path.ToUTF8() + "' is not written"));
    EXPECT_EQ(ReadFileBytes(path.ToUTF8()), before);
}

TEST_F(SavegameLoadTest, DeletingTheSelectedSavegameTwiceDeletesOne)
{
    // Two savegames: slot 0 saved in the first area, slot 1 in the area past the last slot.
    TGScene& menu = MenuWithFirstSlotSelected();
    Control().SaveGame(-1);
    Control().MouseClick(wxPoint(400, 150), 4);
    EXPECT_EQ(menu.GetSelectedSavegame(), 1);
    Control().SaveGame(-1);
    ASSERT_TRUE(FileExists(SavegamePath("savegame01.dat")));

    MenuWithFirstSlotSelected();
    TGScene& shown = *Scenes().GetCurrentSceneObject();
    ASSERT_EQ(shown.GetSavegames().size(), 2u);
    EXPECT_TRUE(Control().SavegameExists(-1));
    Control().DeleteSavegame(-1);
    EXPECT_EQ(shown.GetSelectedSavegame(), -1);
    EXPECT_FALSE(Control().SavegameExists(-1));
    Control().DeleteSavegame(-1);
    EXPECT_FALSE(FileExists(SavegamePath("savegame00.dat")));
    EXPECT_TRUE(FileExists(SavegamePath("savegame01.dat")));
    ASSERT_EQ(shown.GetSavegames().size(), 1u);
    EXPECT_EQ(shown.GetSavegames()[0]->GetNumber(), 1);
}

TEST_F(SavegameLoadTest, SavegameQuestionsAboutTheMenuSlots)
{
    TGScene& menu = MenuWithFirstSlotSelected();
    EXPECT_FALSE(Control().SavegameExists(-1)) << "the selection lies past the last slot";
    EXPECT_FALSE(Control().SavegameExists(-2));
    Control().SaveGame(-1);
    EXPECT_TRUE(Control().SavegameExists(-1));
    EXPECT_TRUE(Control().SavegameExists(-2)) << "the mouse stands on the first area";
    Control().MouseMove(wxPoint(400, 150), 0);
    EXPECT_FALSE(Control().SavegameExists(-2)) << "no slot in the second area";
    EXPECT_EQ(menu.GetSavegames().size(), 1u);
    // SCROLL_SAVEGAMES reaches the shown menu: one step of 2 from 0 lands past its one slot.
    Control().ScrollSavegames(false);
    EXPECT_EQ(menu.GetFirstSavegame(), 0) << "beyond the slot count is refused";
    Control().SaveGame(-1);
    Control().MouseClick(wxPoint(400, 150), 4);
    Control().SaveGame(-1);
    ASSERT_EQ(menu.GetSavegames().size(), 2u);
    Control().ScrollSavegames(false);
    EXPECT_EQ(menu.GetFirstSavegame(), 2) << "an empty page at the slot count";
}

TEST_F(SavegameLoadTest, SavedLightMapLeavingTheGameFolderIsRefused)
{
    m_renderer.empty = true; // bookmarks take no snapshot
    TRGBImage light;
    light.width = 10;
    light.height = 4;
    light.pixels.assign(size_t(light.width) * size_t(light.height) * 3, 200);
    ASSERT_TRUE(WritePngRGB((m_dir.Path() / "game" / "light.png").string(), light));
    // "../x.png" names a picture that would load if the path were followed.
    ASSERT_TRUE(WritePngRGB((m_dir.Path() / "x.png").string(), light));
    TZorObjRef lighthouse = Scene("Lighthouse");
    ASSERT_EQ(CurrentSceneName(), "Lighthouse");
    for (const char16_t* path : {u"/etc/passwd", u"../x.png"}) {
        const std::string shown = TUTF8String(path).c_str();
        lighthouse.SetPath(XmlId::SceneLightMap, path, 0);
        const wxString saved = lighthouse.GetPath(XmlId::SceneLightMap); // as the row keeps paths
        Control().SaveGame(3);
        // A light map the game may open is shown before the load.
        lighthouse.SetPath(XmlId::SceneLightMap, u"light.png", 0);
        ASSERT_NE(Scenes().GetCurrentSceneObject()->GetLightMap().GetData(), nullptr) << shown;
        TLogCapture log(eLogError);
        ASSERT_TRUE(Control().LoadSavegame(3)) << shown;
        EXPECT_EQ(Scene("Lighthouse").GetPath(XmlId::SceneLightMap), saved) << shown;
        EXPECT_EQ(CurrentSceneName(), "Lighthouse") << shown;
        EXPECT_EQ(Scenes().GetCurrentSceneObject()->GetLightMap().GetData(), nullptr) << shown;
        EXPECT_TRUE(log.Contains("Light map")) << shown;
        lighthouse = Scene("Lighthouse");
    }
}

TEST_F(SavegameLoadTest, SavedFunctionsComeBackOnlyWithThisUsersSignature)
{
    m_renderer.empty = true;
    const wxString password = u"Sl0tK33p3r!42";
    Lua("helpers = {_savefunctions_ = true, greet = function(n) return 'hello ' .. n end}; visits = 3");
    Control().SaveGame(6);
    const wxString path = SavegamePath("bookmark06.dat");
    ASSERT_TRUE(InitSavegameComposedFile(path, password));
    TMemoryFile member;
    ASSERT_TRUE(OpenMemoryFile(member, TMSavegame::MemberPath(6, 2)));
    const std::string signatures(reinterpret_cast<const char*>(member.GetData()), size_t(member.GetSize()));
    EXPECT_EQ(signatures.size(), 40u + 1 + std::string("s:helpers/s:greet").size() + 1) << signatures;
    EXPECT_NE(signatures.find(" s:helpers/s:greet\n"), std::string::npos) << signatures;
    EXPECT_TRUE(OpenMemoryFile(member, TMSavegame::MemberPath(6, 1)));
    EXPECT_EQ(member.GetSize(), 0) << "a bookmark's empty picture member keeps the numbering";
    struct stat st {};
    ASSERT_EQ(::stat((m_dir / "config/GloamcrestStudio/savegame.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The same savegame with one byte of the function row changed, under the same signatures.
    {
        TGloamcrestGame copy;
        ASSERT_TRUE(copy.LoadSavegame(TMSavegame::MemberPath(6, 0), password));
        TZorObjList rows;
        copy.GetObjects(eScriptVariables, rows, false);
        int changed = 0;
        for (TGloamcrestObject* object : rows) {
            TZorObjRef row(object);
            if (std::string(row.GetName().c_str()) != "greet")
                continue;
            wxString text = row.GetString(XmlId::ScriptVariableValue);
            text[text.size() / 2] = text[text.size() / 2] == u'A' ? u'B' : u'A';
            row.SetString(XmlId::ScriptVariableValue, text, 1);
            ++changed;
        }
        ASSERT_EQ(changed, 1);
        TXMLStringWriter writer;
        ASSERT_TRUE(copy.WriteSavegame(writer));
        TMSavegame altered(true, 8, 0, 0, Control().GetGame());
        ASSERT_TRUE(altered.Write(u"dwk_savedata8.xml", writer.GetBuffer(), signatures));
    }

    auto countWarnings = [](const TLogCapture& log) {
        int count = 0;
        for (const std::string& line : log.Lines())
            count += line.find("Saved Lua function 'helpers.greet' not restored") != std::string::npos;
        return count;
    };

    // This user's own savegame restores its function.
    Lua("helpers = nil; visits = 0");
    {
        TLogCapture log;
        ASSERT_TRUE(Control().LoadSavegame(6));
        EXPECT_EQ(Lua("return helpers.greet('keeper'), visits"), (std::vector<std::string>{"hello keeper", "3"}));
        EXPECT_EQ(countWarnings(log), 0);
    }

    // The altered one restores everything but the function.
    Lua("helpers = nil; visits = 0");
    {
        TLogCapture log;
        ASSERT_TRUE(Control().LoadSavegame(8));
        EXPECT_EQ(Lua("return type(helpers.greet), visits"), (std::vector<std::string>{"nil", "3"}));
        EXPECT_EQ(countWarnings(log), 1);
    }

    // Another user's player (its own configuration folder and key) restores everything but the function.
    Lua("helpers = nil; visits = 0");
    const std::string otherConfig = m_dir / "other-config";
    const auto otherUser = [&] {
        setenv("XDG_CONFIG_HOME", otherConfig.c_str(), 1);
        TUserKey key{};
        std::string error;
        const bool madeKey = PlatformUserKey(PlatformSavegameKeyPath(), true, key, error);
        TLogCapture log;
        const bool loaded = Control().LoadSavegame(6);
        const bool restored = Lua("return type(helpers.greet), visits") == std::vector<std::string>{"nil", "3"};
        std::fprintf(stderr, "key %d loaded %d restored %d warnings %d\n", madeKey, loaded, restored,
                     countWarnings(log));
        _exit(madeKey && loaded && restored && countWarnings(log) == 1 ? 0 : 1);
    };
    EXPECT_EXIT(otherUser(), ::testing::ExitedWithCode(0), "key 1 loaded 1 restored 1 warnings 1");
}

namespace
{

/// What the game's field handler does when a script writes the game's scene twice: two
/// scene changes, the second one entering the scene object that was being painted.
TGSceneControl* g_sceneSwitcher = nullptr;
TZorObjRef g_firstScene, g_secondScene;
int SwitchSceneTwice(lua_State*)
{
    g_sceneSwitcher->ChangeScene(g_firstScene, true, false);
    g_sceneSwitcher->ChangeScene(g_secondScene, true, false);
    return 0;
}

} // namespace

// A shader callback runs while the scene paints its objects; one that changes scenes makes the
// painted scene object enter another scene and replace its objects. The pass stops there and
// the objects it was walking live until it ends.
TEST_F(SavegameLoadTest, AShaderCallbackChangingScenesDuringThePaint)
{
    g_sceneSwitcher = &Scenes();
    g_firstScene = Scene("Cellar");
    g_secondScene = Scene("Menu");
    lua_register(GetLuaState(), "switchSceneTwice", SwitchSceneTwice);
    Lua("shaded = 0 function onShade(o) shaded = shaded + 1 if shaded == 1 then switchSceneTwice() end end");
    TZorObjList objects;
    Scene("Lighthouse").GetLinks(XmlId::SceneObjects, 0, objects);
    ASSERT_EQ(objects.size(), 2u);
    for (TGloamcrestObject* object : objects)
        TZorObjRef(object).SetInt(XmlId::ObjectShaderSet, 1, 0);
    ScriptGraphicsValues().shaderCallbacks = {"onShade"};
    TGScene* painted = Scenes().GetCurrentSceneObject();
    painted->Paint();
    EXPECT_EQ(CurrentSceneName(), "Menu");
    EXPECT_EQ(Lua("return shaded").at(0), "1") << "the rest of the old list was not painted";
    // The next frame paints the scene that is shown now, and only that.
    Scenes().GetCurrentSceneObject()->Paint();
    ScriptGraphicsValues().shaderCallbacks.clear();
    g_firstScene = g_secondScene = TZorObjRef();
}

// Hooks that run inside a method of a character or of a text speaking for one: one that replaces
// the game takes the character's game away while the update still runs that method. A direction
// hook's replacement is refused; a speech's stop handler replaces the game, whose old characters
// go at the next update.
TEST_F(SavegameLoadTest, AHookReplacingTheGameWhileItsCharacterWalksOrSpeaks)
{
    m_renderer.empty = true;
    Lua("hooks = 0\n"
        "function onHook() hooks = hooks + 1 if hooks == 1 then replaceGame('sample.xml') end return -1 end");
    const struct {
        const char* name;
        bool replaced;
        std::function<void(TGCharacter&)> start;
        std::function<void()> stop;
    } cases[] = {
        {"direction hook of a walk", false,
         [](TGCharacter& keeper) {
             keeper.WalkTo(keeper.GetPosition() + wxPoint(60, 5), false, true, true);
             SetCharacterDirectionHook(u"onHook");
         },
         [] { SetCharacterDirectionHook(u""); }},
        {"stop handler of a speech", true,
         [this](TGCharacter& keeper) {
             Control().StartSpeechText(Row(eTexts, "Wake up"), &keeper, 0, TZorObjRef(), wxPoint(0, 0));
             Control().SetTextStoppedHandler(u"onHook");
         },
         [this] { Control().SetTextStoppedHandler(u""); }},
    };
    ASSERT_NE(Control().GetCurrentCharacter(), nullptr);
    const wxPoint initial = Control().GetCurrentCharacter()->GetPosition();
    for (const auto& c : cases) {
        Lua("hooks = 0");
        TGCharacter* keeper = Control().GetCurrentCharacter();
        ASSERT_NE(keeper, nullptr) << c.name;
        const wxPoint start = keeper->GetPosition();
        TLogCapture log(eLogError);
        c.start(*keeper);
        for (int frame = 0; frame < 20; ++frame) {
            m_clock.Advance(500);
            Control().Update();
            Scenes().Paint();
        }
        c.stop();
        EXPECT_NE(Lua("return hooks").at(0), "0") << c.name;
        ASSERT_NE(Control().GetCurrentCharacter(), nullptr) << c.name;
        EXPECT_EQ(Control().GetCurrentCharacter()->GetName(), wxString(u"Keeper")) << c.name;
        if (c.replaced) {
            EXPECT_EQ(Control().GetCurrentCharacter()->GetPosition(), initial) << c.name << ": the new game's keeper";
        } else {
            EXPECT_TRUE(log.Contains("A game cannot be replaced while a character's direction hook runs")) << c.name;
            EXPECT_NE(Control().GetCurrentCharacter()->GetPosition(), start) << c.name << ": the keeper walked on";
        }
    }
}

// The set-up of a replacing game runs its set-up scripts (the sample game's first one prints
// "binding"), which may ask for yet another replacement: refused, or each game's set-up would run
// inside the one before. (The old game's handlers are gone by then: the replacement drops them.)
TEST_F(SavegameLoadTest, ReplacingTheGameFromInsideAReplacementIsRefused)
{
    m_renderer.empty = true;
    Lua("started = 0 local print0 = print\n"
        "print = function(text, ...) if text == 'binding' then started = started + 1 replaceGame('sample.xml') end "
        "return print0(text, ...) end");
    const size_t characters = Control().GetCharacters().size();
    TLogCapture log(eLogError);
    Lua("replaceGame('sample.xml')");
    for (int frame = 0; frame < 3; ++frame) {
        m_clock.Advance(40);
        Control().Update();
        Scenes().Paint();
    }
    EXPECT_NE(Lua("return started").at(0), "0");
    EXPECT_TRUE(log.Contains("The game is already being replaced; 'sample.xml' is not opened."));
    ASSERT_NE(Control().GetCurrentCharacter(), nullptr);
    EXPECT_EQ(Control().GetCurrentCharacter()->GetName(), wxString(u"Keeper"));
    EXPECT_EQ(Control().GetCharacters().size(), characters);
}

// The game replaced from each kind of game code: afterwards the new game's start action has run
// once, every running action and the current text belong to the new game, and the handler that
// asked never answers again for the new game: not for any event of any kind (a key, a mouse
// click, an engine event, a text spoken, an animation started and stopped, a main-loop pass),
// which the new game's own handlers answer.
TEST_F(SavegameLoadTest, AGameReplacedFromEveryContextKeepsNothingOfTheOld)
{
    m_renderer.empty = true;
    // The new game is the sample game whose set-up script registers a handler of each list kind
    // and none of the single ones (text and animation start and stop): a single handler of the
    // old game that the replacement kept would answer for the new game.
    const std::vector<std::string> lists = {"mainLoop", "mouseEvent", "keyEvent", "engineEvent"};
    const std::vector<std::string> singles = {"animationStarted", "animationStopped", "textStarted",
                                              "textStopped"};
    {
        std::ifstream in(TSampleGame::Source(), std::ios::binary);
        std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string attribute = "ScriptScript=\"";
        const size_t script = xml.find(attribute, xml.find("<Script name=\"binding\""));
        ASSERT_NE(script, std::string::npos);
        const size_t start = script + attribute.size();
        std::string setUp = AnswerRecorders("onNew_", "newAnswers");
        for (const std::string& kind : lists)
            setUp += "registerEventHandler('" + kind + "', 'onNew_" + kind + "')\n";
        std::string escaped;
        for (char c : setUp)
            escaped += c == '\n' ? std::string("&#10;") : std::string(1, c);
        xml.replace(start, xml.find('"', start) - start, escaped);
        std::ofstream(m_dir.Path() / "game" / "next.xml", std::ios::binary) << xml;
    }
    // The start action's greeting script prints once per start.
    Lua("greetings = 0\n"
        "print = function(text, ...) if type(text) == 'string' and text:find('Good evening') then "
        "greetings = greetings + 1 end end\n"
        "function onContext() contextCalls = contextCalls + 1 "
        "if contextCalls == 1 then replaceGame('next.xml') end return false end");
    // The rows of the game that runs now: each replacement reads the game again.
    // A walk stops the keeper's standing animation and starts its walking one.
    const auto walk = [this] {
        TGCharacter* keeper = Control().GetCurrentCharacter();
        ASSERT_NE(keeper, nullptr);
        keeper->WalkTo(keeper->GetPosition() + wxPoint(60, 5), false, true, true);
    };
    const auto speak = [this] {
        TGCharacter* keeper = Control().GetCurrentCharacter();
        ASSERT_NE(keeper, nullptr);
        Control().StartSpeechText(Row(eTexts, "Wake up"), keeper, 0, TZorObjRef(), wxPoint(0, 0));
    };
    struct TCell {
        const char* context;
        std::function<void()> ask;
        std::function<void()> forget;
    };
    const std::vector<TCell> cells = {
        {"a main-loop handler", [this] { Control().RegisterMainLoopHandler(u"onContext"); },
         [this] { Control().UnregisterMainLoopHandler(u"onContext"); }},
        {"a main-loop handler while the old game's start action still runs",
         [this] {
             // The old game's start action waits for its text; the new game's start action is
             // a row of the same number.
             AddAction(GameRow().GetLink(XmlId::GameStartAction));
             Control().Update();
             Lua("greetings = 0");
             Control().RegisterMainLoopHandler(u"onContext");
         },
         [this] { Control().UnregisterMainLoopHandler(u"onContext"); }},
        {"a key handler",
         [this] {
             Control().AddKeyEventHandler(u"onContext");
             Control().KeyEventHandler(0, u"a", 'a', 0);
         },
         [this] { Control().RemoveKeyEventHandler(u"onContext"); }},
        {"an engine-event handler",
         [this] {
             Control().AddEngineEventHandler(u"onContext");
             Control().EngineEventHandler(u"Custom", u"x");
         },
         [this] { Control().RemoveEngineEventHandler(u"onContext"); }},
        {"a delayed call", [this] { Control().AddDelayedLuaString(0.0, "onContext()"); }, [] {}},
        {"a text start handler",
         [&] {
             Control().SetTextStartedHandler(u"onContext");
             speak();
         },
         [this] { Control().SetTextStartedHandler(u""); }},
        {"a text stop handler",
         [&] {
             Control().SetTextStoppedHandler(u"onContext");
             speak();
         },
         [this] { Control().SetTextStoppedHandler(u""); }},
        {"an action part",
         [this] {
             TGloamcrestGame& game = *Control().GetGame();
             TZorObjRef action = game.CreateObject(eActions, TZorObjRef(), -1);
             TZorObjRef part = game.CreateObject(eActionParts, action, XmlId::ActionActionParts);
             part.SetInt(XmlId::ActionPartCommand, 138, 0); // EXECUTE_SCRIPT_CODE
             part.SetString(XmlId::ActionPartString, u"onContext()", 0);
             AddAction(action);
         },
         [] {}},
        {"a new game from the menu",
         [this] {
             // A menu button's action asks for a new game of the same file.
             Scenes().ChangeScene(Scene("Menu"), false, false);
             TGloamcrestGame& game = *Control().GetGame();
             TZorObjRef action = game.CreateObject(eActions, TZorObjRef(), -1);
             TZorObjRef part = game.CreateObject(eActionParts, action, XmlId::ActionActionParts);
             part.SetInt(XmlId::ActionPartCommand, 138, 0); // EXECUTE_SCRIPT_CODE
             part.SetString(XmlId::ActionPartString, u"onContext()", 0);
             AddAction(action);
         },
         [] {}},
        {"a mouse handler",
         [this] {
             // The frame loop hands each mouse code to the handlers.
             Control().AddMouseEventHandler(u"onContext", {4});
             Control().DispatchMouseEvent(4, wxPoint(100, 150));
         },
         [this] { Control().RemoveMouseEventHandler(u"onContext"); }},
        {"a main-loop handler while the keeper walks",
         [&] {
             // The walking keeper's animation is deleted with the old game's: the keeper shows
             // no other one while the list is deleted.
             walk();
             Control().Update();
             Control().RegisterMainLoopHandler(u"onContext");
         },
         [this] { Control().UnregisterMainLoopHandler(u"onContext"); }},
        {"an animation start handler",
         [&] {
             SetAnimationStartedHandler(u"onContext");
             walk();
         },
         [] { SetAnimationStartedHandler(u""); }},
        {"an animation stop handler",
         [&] {
             SetAnimationStoppedHandler(u"onContext");
             walk();
         },
         [] { SetAnimationStoppedHandler(u""); }},
        // (A character's direction hook cannot replace the game: the hooks' table above checks
        // the refusal and that the old game walks on.)
        {"the variable tween pass",
         [this] {
             // A dotted name is written by running Lua text, which meets the table's write hook.
             Lua("probe = setmetatable({}, {__newindex = function() onContext() end})\n"
                 "startTween('oldTween', 0, 100, 100000, easeLinearIn)\n"
                 "startTween('probe.x', 0, 100, 100000, easeLinearIn)\n"
                 "startTween('laterTween', 0, 100, 100000, easeLinearIn)");
         },
         [] {}},
        {"the object tween pass",
         [this] {
             // Moving the keeper stops its standing animation, whose stop handler replaces the game.
             SetAnimationStoppedHandler(u"onContext");
             Lua("startObjectTween(Objects[1], QObjectPosition, {x=0,y=0}, {x=900,y=900}, 100000, easeLinearIn)\n"
                 "startObjectTween(Characters.Keeper, QCharacterPosition, {x=100,y=300}, {x=400,y=300}, 100000, "
                 "easeLinearIn)\n"
                 "startObjectTween(Objects[2], QObjectPosition, {x=0,y=0}, {x=900,y=900}, 100000, easeLinearIn)");
         },
         [] { SetAnimationStoppedHandler(u""); }},
    };
    for (const TCell& cell : cells) {
        SCOPED_TRACE(cell.context);
        const TWatchdog guard(cell.context, std::chrono::seconds(120));
        Lua("greetings = 0 contextCalls = 0");
        cell.ask();
        for (int frame = 0; frame < 30; ++frame) {
            m_clock.Advance(300);
            Control().Update();
        }
        EXPECT_EQ(Lua("return contextCalls").at(0), "1") << "the handler answered for the new game";
        EXPECT_EQ(Lua("return greetings").at(0), "1") << "the new game's start action ran once";
        EXPECT_EQ(CurrentSceneName(), "Lighthouse") << "the new game's first scene";
        for (const auto& entry : GetRunningActionList())
            EXPECT_FALSE(entry->GetAction().IsEmpty()) << "an action of the old game still runs";
        if (const THText* text = Control().GetCurrentText())
            EXPECT_FALSE(text->IsEmpty()) << "a text of the old game still speaks";
        // The sample game starts no tween of its own: every tween left is one of the old game.
        EXPECT_TRUE(GetUpdateQueues().m_variableTweens.empty()) << "a variable tween of the old game runs on";
        EXPECT_TRUE(Control().GetObjectTweens().empty()) << "an object tween of the old game runs on";
        ExpectOnlyTheNewHandlersAnswer(EveryEvent(), "newAnswers", lists);
        // The new game's scripts may register single handlers later on: they answer.
        for (const std::string& kind : singles)
            Lua("registerEventHandler('" + kind + "', 'onNew_" + kind + "')");
        std::vector<TDelivery> speechAndWalk;
        for (const TDelivery& delivery : EveryEvent())
            if (delivery.kinds.front() == "textStarted" || delivery.kinds.front() == "animationStarted")
                speechAndWalk.push_back(delivery);
        ExpectOnlyTheNewHandlersAnswer(speechAndWalk, "newAnswers", singles);
        Control().SetTextStartedHandler(u"");
        Control().SetTextStoppedHandler(u"");
        SetAnimationStartedHandler(u"");
        SetAnimationStoppedHandler(u"");
        cell.forget();
        // The new game's own start goes on to its end before the next cell.
        for (int frame = 0; frame < 40; ++frame) {
            m_clock.Advance(500);
            Control().Update();
        }
    }
}

// A load asked for from an action part in the per-frame pass, after a scene change: afterwards the
// game is the savegame's, in its scene, and nothing of the pass that asked writes over it. (A load
// asked for by a scene's enter action while the change runs cannot occur: the load part refuses
// to run during a scene change.)
TEST_F(SavegameLoadTest, ALoadFromAnActionAfterASceneChangeLeavesTheSavegamesScene)
{
    m_renderer.empty = true;
    TGloamcrestGame& game = *Control().GetGame();
    // LOAD_SAVE_AUTOSAVE 0 3: loads the bookmark number 3.
    const auto loader = [&](const TZorObjRef& parent, int field) {
        TZorObjRef action = game.CreateObject(eActions, parent, field);
        TZorObjRef part = game.CreateObject(eActionParts, action, XmlId::ActionActionParts);
        part.SetInt(XmlId::ActionPartCommand, 145, 0);
        part.SetInt(XmlId::ActionPartAltInt, 3, 0);
        return action;
    };
    const TZorObjRef plain = loader(TZorObjRef(), -1);
    ASSERT_EQ(CurrentSceneName(), "Lighthouse");
    for (int frame = 0; frame < 20; ++frame) {
        m_clock.Advance(500);
        Control().Update();
    }
    Control().SaveGame(3);
    ASSERT_TRUE(TMSavegame(true, 3, 0, 0, nullptr).Exists());

    const struct {
        const char* context;
        std::function<void()> ask;
    } cells[] = {
        {"an action part in the per-frame pass",
         [&] {
             Scenes().ChangeScene(Scene("Menu"), false, false);
             AddAction(plain);
             Control().Update();
         }},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.context);
        TakeEngineEvents();
        Lua("engineEvents = ''");
        cell.ask();
        for (int frame = 0; frame < 10; ++frame) {
            m_clock.Advance(100);
            Control().Update();
        }
        EXPECT_NE(Events().find("LoadingSavegameSuccess"), std::string::npos);
        EXPECT_EQ(CurrentSceneName(), "Lighthouse");
        EXPECT_EQ(GameRow().GetLink(XmlId::GameCurrentScene), Scene("Lighthouse"));
        for (const auto& entry : GetRunningActionList())
            EXPECT_FALSE(entry->GetAction() == plain)
                << "the action that asked for the load runs on";
    }
}

// The script's load (a script starts an action that holds a load part) from each kind of game
// code, and the developer console's load: afterwards the game is the savegame's, with its Lua
// globals, and nothing of the code that asked goes on writing into it: no tween of the world
// before the load runs on, and no handler of that world answers any event of any kind, which
// the savegame's handlers answer.
TEST_F(SavegameLoadTest, AScriptsLoadFromEveryContextLeavesTheSavegamesGame)
{
    m_renderer.empty = true;
    TGloamcrestGame& game = *Control().GetGame();
    // LOAD_SAVE_AUTOSAVE 0 3: loads the bookmark number 3.
    TZorObjRef loader = game.CreateObject(eActions, TZorObjRef(), -1);
    loader.SetName(TUTF8String("Loader"));
    TZorObjRef part = game.CreateObject(eActionParts, loader, XmlId::ActionActionParts);
    part.SetInt(XmlId::ActionPartCommand, 145, 0);
    part.SetInt(XmlId::ActionPartAltInt, 3, 0);
    for (int frame = 0; frame < 20; ++frame) {
        m_clock.Advance(500);
        Control().Update();
    }
    Lua("marker = 'saved'");
    // The savegame names its game file: a load from a game that names another one switches to it.
    GameRow().SetPath(XmlId::GameComposedFile, u"sample.xml", 0);
    // The savegame holds a handler of every kind; the world before each load has none of them.
    Lua(AnswerRecorders("onSaved_", "savedAnswers"));
    for (const std::string& kind : kHandlerKinds)
        Lua("registerEventHandler('" + kind + "', 'onSaved_" + kind + "')");
    ASSERT_NE(Control().GetCurrentCharacter(), nullptr);
    const wxPoint savedPosition = Control().GetCurrentCharacter()->GetPosition();
    Control().SaveGame(3);
    ASSERT_TRUE(TMSavegame(true, 3, 0, 0, nullptr).Exists());
    // The menu's slot holds the same game; its load goes back to the last game scene.
    // (A menu save stores the screen picture.)
    m_renderer.empty = false;
    MenuWithFirstSlotSelected();
    Control().SaveGame(-1);
    m_renderer.empty = true;
    ASSERT_TRUE(FileExists(SavegamePath("savegame00.dat")));
    const auto forgetSaved = [this] {
        Control().UnregisterMainLoopHandler(u"onSaved_mainLoop");
        Control().RemoveMouseEventHandler(u"onSaved_mouseEvent");
        Control().RemoveKeyEventHandler(u"onSaved_keyEvent");
        Control().RemoveEngineEventHandler(u"onSaved_engineEvent");
        SetAnimationStartedHandler(u"");
        SetAnimationStoppedHandler(u"");
        Control().SetTextStartedHandler(u"");
        Control().SetTextStoppedHandler(u"");
    };
    forgetSaved();
    Scenes().ChangeScene(Scene("Lighthouse"), false, false);
    Lua("function onContext() contextCalls = contextCalls + 1 "
        "if contextCalls == 1 then startAction(Actions.Loader) end return false end\n"
        // A hook is no event handler: no savegame holds it, and it stays set after the load.
        "function onDirection() if contextCalls == 0 then onContext() end return -1 end");
    const auto speak = [this] {
        TGCharacter* keeper = Control().GetCurrentCharacter();
        ASSERT_NE(keeper, nullptr);
        Control().StartSpeechText(Row(eTexts, "Wake up"), keeper, 0, TZorObjRef(), wxPoint(0, 0));
    };
    const auto walk = [this] {
        TGCharacter* keeper = Control().GetCurrentCharacter();
        ASSERT_NE(keeper, nullptr);
        keeper->WalkTo(keeper->GetPosition() + wxPoint(60, 5), false, true, true);
    };
    struct TCell {
        const char* context;
        std::function<void()> ask;
        std::function<void()> forget;
    };
    const std::vector<TCell> cells = {
        {"the menu's load",
         [this] {
             // A tween of the game left for the menu runs on in it; the load of the selected slot
             // (a menu button's LOAD_SAVE_GAME part) ends it.
             Lua("startTween('marker', 0, 100, 100000, easeLinearIn) contextCalls = 1");
             MenuWithFirstSlotSelected();
             TGloamcrestGame& game = *Control().GetGame();
             TZorObjRef action = game.CreateObject(eActions, TZorObjRef(), -1);
             TZorObjRef part = game.CreateObject(eActionParts, action, XmlId::ActionActionParts);
             part.SetInt(XmlId::ActionPartCommand, 146, 0);
             m_clock.Advance(300);
             Control().Update();
             AddAction(action);
         },
         [] {}},
        {"the developer console's load",
         [this] {
             // The world before the load has a handler of every kind, which the savegame's replace.
             Lua("contextCalls = 1");
             Control().RegisterMainLoopHandler(u"onContext");
             Control().AddMouseEventHandler(u"onContext", {4});
             Control().AddKeyEventHandler(u"onContext");
             Control().AddEngineEventHandler(u"onContext");
             SetAnimationStartedHandler(u"onContext");
             SetAnimationStoppedHandler(u"onContext");
             Control().SetTextStartedHandler(u"onContext");
             Control().SetTextStoppedHandler(u"onContext");
             TConsole& console = Control().GetConsole();
             console.SetOpen(true);
             for (char16_t c : std::u16string(u"LOAD B03"))
                 Control().KeyEventHandler(3, wxString(1, c), 0, 0);
             // A shown pop-up would take Return for itself.
             if (!console.GetShownCandidates().empty())
                 Control().KeyEventHandler(1, wxString(), SDLK_ESCAPE, 0);
             Control().KeyEventHandler(1, wxString(), SDLK_RETURN, 0);
             console.SetOpen(false);
         },
         [this] {
             Control().UnregisterMainLoopHandler(u"onContext");
             Control().RemoveMouseEventHandler(u"onContext");
             Control().RemoveKeyEventHandler(u"onContext");
             Control().RemoveEngineEventHandler(u"onContext");
         }},
        {"a main-loop handler", [this] { Control().RegisterMainLoopHandler(u"onContext"); },
         [this] { Control().UnregisterMainLoopHandler(u"onContext"); }},
        {"a key handler",
         [this] {
             Control().AddKeyEventHandler(u"onContext");
             Control().KeyEventHandler(0, u"a", 'a', 0);
         },
         [this] { Control().RemoveKeyEventHandler(u"onContext"); }},
        {"a delayed call", [this] { Control().AddDelayedLuaString(0.0, "onContext()"); }, [] {}},
        {"an engine-event handler",
         [this] {
             Control().AddEngineEventHandler(u"onContext");
             Control().EngineEventHandler(u"Custom", u"x");
         },
         [this] { Control().RemoveEngineEventHandler(u"onContext"); }},
        {"a text start handler",
         [&] {
             Control().SetTextStartedHandler(u"onContext");
             speak();
         },
         [this] { Control().SetTextStartedHandler(u""); }},
        {"a text stop handler",
         [&] {
             Control().SetTextStoppedHandler(u"onContext");
             speak();
         },
         [this] { Control().SetTextStoppedHandler(u""); }},
        {"a character's direction hook",
         [&] {
             SetCharacterDirectionHook(u"onDirection");
             walk();
         },
         [] { SetCharacterDirectionHook(u""); }},
        {"a mouse handler",
         [this] {
             Control().AddMouseEventHandler(u"onContext", {4});
             Control().DispatchMouseEvent(4, wxPoint(100, 150));
         },
         [this] { Control().RemoveMouseEventHandler(u"onContext"); }},
        {"a main-loop handler while the keeper walks",
         [&] {
             // The walking keeper's animation is deleted with the old game's: the keeper shows
             // no other one while the list is deleted.
             walk();
             Control().Update();
             Control().RegisterMainLoopHandler(u"onContext");
         },
         [this] { Control().UnregisterMainLoopHandler(u"onContext"); }},
        {"an animation start handler",
         [&] {
             SetAnimationStartedHandler(u"onContext");
             walk();
         },
         [] { SetAnimationStartedHandler(u""); }},
        {"the variable tween pass",
         [this] {
             Lua("probe = setmetatable({}, {__newindex = function() onContext() end})\n"
                 "startTween('marker', 0, 100, 100000, easeLinearIn)\n"
                 "startTween('probe.x', 0, 100, 100000, easeLinearIn)\n"
                 "startTween('laterTween', 0, 100, 100000, easeLinearIn)");
         },
         [] {}},
        {"the object tween pass",
         [this] {
             // Moving the keeper stops its standing animation, whose stop handler loads.
             SetAnimationStoppedHandler(u"onContext");
             Lua("startTween('marker', 0, 100, 100000, easeLinearIn)\n"
                 "startObjectTween(Characters.Keeper, QCharacterPosition, {x=100,y=300}, {x=400,y=300}, 100000, "
                 "easeLinearIn)\n"
                 "startObjectTween(Objects[2], QObjectPosition, {x=0,y=0}, {x=900,y=900}, 100000, easeLinearIn)");
         },
         [] { SetAnimationStoppedHandler(u""); }},
        // Last: the switch reads the game file again, without the loader action made above.
        {"an animation stop handler, with a savegame of another game file",
         [&] {
             // The load replaces the game first, which deletes the keeper whose animation stops.
             GameRow().SetPath(XmlId::GameComposedFile, u"elsewhere.xml", 0);
             SetAnimationStoppedHandler(u"onContext");
             walk();
         },
         [this] {
             SetAnimationStoppedHandler(u"");
             EXPECT_TRUE(Row(eActions, "Loader").IsEmpty()) << "the load did not read the game file again";
         }},
    };
    for (const TCell& cell : cells) {
        SCOPED_TRACE(cell.context);
        TakeEngineEvents();
        Lua("engineEvents = '' contextCalls = 0 marker = 'changed'");
        cell.ask();
        // Long enough for the speech to end.
        for (int frame = 0; frame < 30; ++frame) {
            m_clock.Advance(300);
            Control().Update();
        }
        EXPECT_EQ(Lua("return contextCalls").at(0), "1")
            << "the handler that asked answered more than once";
        EXPECT_NE(Events().find("LoadingSavegameSuccess"), std::string::npos);
        EXPECT_EQ(Lua("return tostring(marker)").at(0), "saved") << "the savegame's globals stay";
        EXPECT_EQ(CurrentSceneName(), "Lighthouse");
        ASSERT_NE(Control().GetCurrentCharacter(), nullptr);
        EXPECT_EQ(Control().GetCurrentCharacter()->GetPosition(), savedPosition) << "the savegame's keeper stands";
        for (const auto& entry : GetRunningActionList())
            EXPECT_FALSE(entry->GetAction() == loader) << "the action that asked for the load runs on";
        EXPECT_TRUE(GetUpdateQueues().m_variableTweens.empty()) << "a variable tween from before the load runs on";
        EXPECT_TRUE(Control().GetObjectTweens().empty()) << "an object tween from before the load runs on";
        ExpectOnlyTheNewHandlersAnswer(EveryEvent(), "savedAnswers", kHandlerKinds);
        cell.forget();
        forgetSaved();
    }
}

namespace
{

/// What a world change ends in, by the game file it asks for (next to the running one).
enum class eWorldEnd {
    eRefused, ///< the running game exactly as before, the failure reported to it
    eNewGame, ///< the new game whole
    eEither,  ///< one of the two, never a mixture
};

/// An outcome of a world change: the game file the change asks for, made from the sample game's
/// text (no maker: the file is missing), and what must follow.
struct TWorldOutcome {
    const char* name;
    std::function<bool(std::string&)> make;
    eWorldEnd end;
    /// The change is asked for in the frames of a scene change's transition.
    bool inTransition = false;
    /// The bookmark names no scene to show (a load's outcome only).
    bool savedWithoutScene = false;
};

/// A way a world changes: a replacement, or a load of a bookmark that names the game file.
struct TWorldWay {
    const char* name;
    bool load;
    std::function<void()> ask;
};

constexpr int kWorldSlot = 7;
constexpr int kWorldCheckSlot = 8;
const char* const kWorldFile = "world.xml";

/// Replaces the text from `from` to the end of `to` by `with`; false when either is missing.
bool ReplaceSpan(std::string& text, const std::string& from, const std::string& to, const std::string& with)
{
    const size_t start = text.find(from);
    const size_t end = start == std::string::npos ? start : text.find(to, start);
    if (end == std::string::npos)
        return false;
    text.replace(start, end + to.size() - start, with);
    return true;
}

bool Erase(std::string& text, const std::string& part)
{
    return ReplaceSpan(text, part, part, "");
}

/// The change a main-loop handler asks for in the frames of a transition.
std::function<void()>& WorldAskInFrame()
{
    static std::function<void()> ask;
    return ask;
}

int AskWorldChange(lua_State*)
{
    if (std::function<void()> ask = std::exchange(WorldAskInFrame(), nullptr))
        ask();
    return 0;
}

/// Each frame the renderer draws itself (a transition's) lasts 40 ms of the test's clock.
class TPacedScreenRenderer : public TScreenRenderer
{
  public:
    explicit TPacedScreenRenderer(TManualClock& clock) : m_clock(clock) { empty = true; }
    void BeginDraw(bool clear, int target) override
    {
        m_clock.Advance(40);
        TScreenRenderer::BeginDraw(clear, target);
    }

  private:
    TManualClock& m_clock;
};

} // namespace

// Every way a world changes (a script's replacement; a load, directly, by an action part or by
// the developer console, of a bookmark naming another game file) in every outcome of the game
// file it asks for: refused at the check (missing, another data version, damaged), refused by the
// set-up (no characters, no first character), set up with no first scene (also loaded from a
// savegame that names no scene either), and asked for while a scene change's transition runs. Afterwards
// either the new game stands whole or the running game stands exactly as before with the failure reported to
// its handlers; then a hundred frames with clicks, keys, a walk and Escape in a cutscene run, and a save and
// a load work.
TEST_F(SavegameLoadTest, EveryWorldChangeInEveryOutcomeLeavesOneWholeGame)
{
    const std::vector<TWorldOutcome> outcomes = {
        {"missing", nullptr, eWorldEnd::eRefused},
        {"another data version",
         [](std::string& text) {
             return ReplaceSpan(text, " version=\"184\"", "\"184\"", " version=\"999\"");
         },
         eWorldEnd::eRefused},
        {"damaged",
         [](std::string& text) {
             text.resize(text.size() / 2);
             return true;
         },
         eWorldEnd::eRefused},
        {"no characters",
         [](std::string& text) {
             return ReplaceSpan(text, "<Characters ", "</Characters>",
                                "<Characters newId=\"3\" versionedId=\"0\" tableId=\"0\">\n\t</Characters>");
         },
         eWorldEnd::eRefused},
        {"no first character",
         [](std::string& text) { return Erase(text, "<GameFirstCharacter id=\"1\" tableId=\"0\"/>"); },
         eWorldEnd::eRefused},
        // The load takes any row as the first character; the set-up finds none among the characters.
        {"a first character that is no character",
         [](std::string& text) {
             return ReplaceSpan(text, "<GameFirstCharacter ", "/>",
                                "<GameFirstCharacter id=\"1\" tableId=\"4\"/>");
         },
         eWorldEnd::eRefused},
        {"no characters, a scene as the first one",
         [](std::string& text) {
             return ReplaceSpan(text, "<GameFirstCharacter ", "/>",
                                "<GameFirstCharacter id=\"1\" tableId=\"4\"/>") &&
                    ReplaceSpan(text, "<Characters ", "</Characters>",
                                "<Characters newId=\"3\" versionedId=\"0\" tableId=\"0\">\n\t</Characters>");
         },
         eWorldEnd::eRefused},
        {"no first scene",
         [](std::string& text) { return Erase(text, "<GameFirstScene id=\"1\" tableId=\"4\"/>"); },
         eWorldEnd::eNewGame},
        {"a transition running", [](std::string&) { return true; }, eWorldEnd::eEither, true},
        {"no current scene in the savegame", [](std::string&) { return true; }, eWorldEnd::eNewGame, false,
         true},
        // Nothing names a scene to show: the new game stands whole without one.
        {"no first scene, and no current scene in the savegame",
         [](std::string& text) { return Erase(text, "<GameFirstScene id=\"1\" tableId=\"4\"/>"); },
         eWorldEnd::eNewGame, false, true},
    };
    const std::vector<TWorldWay> ways = {
        {"a script's replacement", false,
         [this] { Lua("replaced = tostring(pcall(replaceGame, '" + std::string(kWorldFile) + "'))"); }},
        {"a load of a savegame of another game file", true, [this] { Control().LoadSavegame(kWorldSlot); }},
        {"the action part's load", true,
         [this] {
             TGloamcrestGame& game = *Control().GetGame();
             TZorObjRef action = game.CreateObject(eActions, TZorObjRef(), -1);
             TZorObjRef part = game.CreateObject(eActionParts, action, XmlId::ActionActionParts);
             part.SetInt(XmlId::ActionPartCommand, 145, 0); // LOAD_SAVE_AUTOSAVE 0 7
             part.SetInt(XmlId::ActionPartAltInt, kWorldSlot, 0);
             AddAction(action);
             Control().Update();
         }},
        {"the console's load", true,
         [this] {
             TConsole& console = Control().GetConsole();
             console.SetOpen(true);
             for (char16_t c : std::u16string(u"LOAD B0") + char16_t(u'0' + kWorldSlot))
                 Control().KeyEventHandler(3, wxString(1, c), 0, 0);
             if (!console.GetShownCandidates().empty())
                 Control().KeyEventHandler(1, wxString(), SDLK_ESCAPE, 0);
             Control().KeyEventHandler(1, wxString(), SDLK_RETURN, 0);
             console.SetOpen(false);
         }},
    };
    const wxPoint saved(77, 88);
    bool first = true;
    for (const TWorldWay& way : ways)
        for (size_t index = 0; index < outcomes.size(); ++index) {
            const TWorldOutcome& outcome = outcomes[index];
            const std::string cell = std::string(way.name) + " / " + outcome.name;
            SCOPED_TRACE(cell);
            if (outcome.savedWithoutScene && !way.load)
                continue;
            // Each cell starts from the sample game as the fixture sets it up.
            if (!first)
                StartAfresh();
            first = false;
            m_renderer.empty = true;
            const std::string newName = "World " + std::to_string(index);
            if (outcome.make) {
                std::ifstream in(TSampleGame::Source(), std::ios::binary);
                std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                ASSERT_TRUE(ReplaceSpan(text, "GameGameName=\"", "\"The Lighthouse Moth\"",
                                        "GameGameName=\"" + newName + "\""));
                ASSERT_TRUE(outcome.make(text));
                std::ofstream(m_dir.Path() / "game" / kWorldFile, std::ios::binary) << text;
            }
            TGCharacter* keeper = Control().GetCurrentCharacter();
            ASSERT_NE(keeper, nullptr);
            const wxString gameFile = GameRow().GetPath(XmlId::GameComposedFile);
            if (way.load) {
                keeper->SetPosition(saved.x, saved.y);
                GameRow().SetPath(XmlId::GameComposedFile, FromUTF8(kWorldFile), 0);
                if (outcome.savedWithoutScene)
                    Scenes().SetLastGameScene(TZorObjRef());
                Control().SaveGame(kWorldSlot);
                GameRow().SetPath(XmlId::GameComposedFile, gameFile, 0);
                ASSERT_TRUE(TMSavegame(true, kWorldSlot, 0, 0, nullptr).Exists());
            }
            keeper->SetPosition(31, 41);
            Lua("visits = 9 engineEvents = '' replaced = nil");
            const std::vector<TGCharacter*> characters = Control().GetCharacters();
            const size_t interfaces = Control().GetInterfaces().size();
            TLogCapture log(eLogWarning);
            if (outcome.inTransition) {
                // A main-loop handler asks in the second frame of the transition into the cellar.
                lua_register(GetLuaState(), "askWorldChange", &AskWorldChange);
                Lua("worldFrames = 0 function onWorldFrame() worldFrames = worldFrames + 1 "
                    "if worldFrames == 2 then askWorldChange() end return false end");
                GameRow().SetInt(XmlId::GameFadeEffect, 2, 0);
                GameRow().SetInt(XmlId::GameFadeDelay, 400, 0);
                TPacedScreenRenderer paced(m_clock);
                WorldAskInFrame() = way.ask;
                Control().RegisterMainLoopHandler(u"onWorldFrame");
                Scenes().ChangeScene(Scene("Cellar"), true, false);
                WorldAskInFrame() = nullptr;
                GameRow().SetInt(XmlId::GameFadeEffect, 0, 0);
                EXPECT_NE(Lua("return worldFrames").at(0), "0") << "no update ran in the transition";
                if (Control().GetGame() &&
                    GameRow().GetString(XmlId::GameGameName) != FromUTF8(newName.c_str()))
                    Control().UnregisterMainLoopHandler(u"onWorldFrame");
            } else {
                way.ask();
            }
            for (int frame = 0; frame < 3; ++frame) {
                m_clock.Advance(40);
                Control().Update();
            }
            ASSERT_NE(Control().GetGame(), nullptr);
            const bool replaced = GameRow().GetString(XmlId::GameGameName) == FromUTF8(newName.c_str());
            if (outcome.end != eWorldEnd::eEither)
                EXPECT_EQ(replaced, outcome.end == eWorldEnd::eNewGame) << "the game after the change";
            const std::string savegamePath = SavegamePath("bookmark07.dat").ToUTF8();
            if (replaced) {
                // The new game whole: its characters, its current one, its scene or none.
                ExpectTheGameWhole();
                TGCharacter* current = Control().GetCurrentCharacter();
                ASSERT_NE(current, nullptr);
                // A replacement shows the first scene, a load the savegame's, else the first one.
                const bool firstScene = std::string(outcome.name).rfind("no first scene", 0) != 0;
                const bool noScene = !firstScene && (!way.load || outcome.savedWithoutScene);
                if (!outcome.savedWithoutScene || noScene)
                    EXPECT_EQ(CurrentSceneName(), noScene ? "" : "Lighthouse");
                if (way.load) {
                    EXPECT_NE(Events().find("LoadingSavegameSuccess|" + savegamePath), std::string::npos);
                    EXPECT_EQ(current->GetPosition(), saved) << "the savegame's keeper";
                } else {
                    EXPECT_EQ(Lua("return replaced").at(0), "true");
                }
            } else {
                // The running game exactly as before, the failure reported to it.
                EXPECT_EQ(GameRow().GetPath(XmlId::GameComposedFile), gameFile);
                EXPECT_EQ(Control().GetCharacters(), characters);
                EXPECT_EQ(Control().GetInterfaces().size(), interfaces);
                EXPECT_EQ(Control().GetCurrentCharacter(), keeper);
                EXPECT_EQ(keeper->GetPosition(), wxPoint(31, 41));
                EXPECT_EQ(Lua("return visits").at(0), "9");
                EXPECT_EQ(CurrentSceneName(), outcome.inTransition ? "Cellar" : "Lighthouse");
                if (outcome.inTransition && std::string(way.name) == "the console's load") {
                    // Input reaches nothing while a scene changes: the console was never asked.
                    EXPECT_EQ(Events(), "");
                } else if (outcome.inTransition && std::string(way.name) == "the action part's load") {
                    EXPECT_TRUE(log.Contains("was not executed because scene is currently faded"));
                } else if (way.load) {
                    EXPECT_EQ(Events(), "LoadingSavegameFailed|" + savegamePath + ";");
                } else {
                    EXPECT_EQ(Lua("return replaced").at(0), "false");
                }
            }
            EXPECT_FALSE(log.Contains("assert failed"));
            EXPECT_FALSE(Control().IsRestoring());
            PlayWithInput();
            ExpectASaveAndALoad(kWorldCheckSlot);
        }
}

namespace
{

/// A place where the player calls script code and waits for it: a handler, a hook or a script
/// the engine runs while it holds something across the call.
struct TReentryPlace {
    /// The place and what its caller holds across the call.
    const char* name;
    /// Lua that makes onPlace the place's script (empty: the call names it itself).
    std::string arm;
    /// What onPlace gives back to the caller.
    const char* answer;
    /// Drives the engine to the place once.
    std::function<void()> call;
    /// Lua run by the first call, with its arguments a, b, c: changes what the caller works on.
    std::string change;
    /// What the change must leave, checked after the frames that follow the call.
    std::function<void()> changed;
    /// Lua run by the first call that asks for the same call again; empty where scripts cannot.
    std::string again;
    std::function<void()> repeated;
    /// The call that changes the world: a later one where the first comes before the caller holds
    /// what the place is about.
    int changingCall = 1;
    /// Lua condition on the call's arguments that picks the changing call instead; empty: by number.
    const char* when = "";
    /// The call is a savegame's load, half done: the rows it goes on to restore are the savegame's,
    /// whatever the handler wrote to them.
    bool restores = false;
};

/// What a handler does in its first call, besides the place's own change and re-entry.
enum class eReentryChange {
    eReplace,
    eLoad,
    eChange,
    eAgain,
    // What any handler can take from under any caller, whatever the place.
    eScene,
    eKeeperAway,
    eObjectsHidden,
    eInterfacesGone,
    // What the caller itself works on, found from what it hands its script and the world it walks.
    eStop,
    eRestart,
    eDecisionOff,
    eDelete,
};

/// The script library of the work cells: finds from the handler's arguments and the world what the
/// caller works on (the objects it hands the script, the scene's objects, the keeper, his
/// interfaces and their buttons, the running animations, actions and speech) and disrupts it.
/// Each disruption notes what it left in `left` for the checks that follow the cell.
constexpr const char* kReentryWorkLua = R"lua(
left = {stopped = {}, deleted = {}, conditions = {}}
local function isRow(v)
    if type(v) ~= 'userdata' then return false end
    local ok, empty = pcall(function() return v:isEmpty() end)
    return ok and not empty
end
local function tableOf(o) return o:getId().tableId end
-- The rows the caller handed its script, and what it walks: the current scene's objects.
function callersWork(a, b, c)
    local work = {}
    for _, v in ipairs({a, b, c}) do
        if isRow(v) then work[#work + 1] = v end
    end
    return work
end
local function definitionOf(o)
    if tableOf(o) == ACTIVE_ANIMATIONS then return o.AnimationSavedObject end
    return o
end
local function each(names, kind, f)
    for _, name in ipairs(names) do
        local o = getObject(kind .. '[' .. name .. ']', false)
        if isRow(o) then f(o) end
    end
end
-- Stops an animation; one that ran by itself (not as a character's state, which comes back with the
-- character's next one) must stay stopped.
local function stop(d)
    if runsOnItsOwn(d) then left.stopped[#left.stopped + 1] = d:getName() end
    stopAnimation(d)
end
-- Applies onAnimation and onAction to what the caller handed its script and to the named rows.
local function eachRunning(a, b, c, onAnimation, onAction)
    for _, o in ipairs(callersWork(a, b, c)) do
        local t = tableOf(o)
        if t == ANIMATIONS or t == ACTIVE_ANIMATIONS then
            local d = definitionOf(o)
            if isRow(d) then onAnimation(d) end
        elseif t == ACTIONS then onAction(o) end
    end
    each(ANIMATION_NAMES, 'Animations', onAnimation)
    each(ACTION_NAMES, 'Actions', onAction)
end
function stopWork(a, b, c)
    eachRunning(a, b, c, stop, stopAction)
    startAction(Actions.Silencer)
end
function restartWork(a, b, c)
    eachRunning(a, b, c, startAnimation, startAction)
    startAction(getObject('Actions[Look at the door]'))
end
function decideOtherwise()
    each(CONDITION_NAMES, 'Conditions', function(o)
        o.ConditionValue = not o.ConditionValue
        left.conditions[o:getName()] = o.ConditionValue
    end)
    each(VALUE_NAMES, 'Values', function(o) o.ValueInt = o.ValueInt + 7 end)
end
-- Takes o out of the list of its parent that holds it, which deletes it.
local function deleteRow(o)
    local parent = o:getParent()
    if not isRow(parent) then return end
    for _, field in ipairs(PARENT_FIELDS) do
        local ok, list = pcall(function() return parent[field] end)
        if ok and type(list) == 'table' then
            local kept, found = {}, false
            for _, other in ipairs(list) do
                if other == o or (isRow(other) and other:getId().id == o:getId().id and tableOf(other) == tableOf(o)) then
                    found = true
                else
                    kept[#kept + 1] = other
                end
            end
            if found then
                left.deleted[#left.deleted + 1] = {tableOf(o), o:getId().id}
                parent[field] = kept
                return
            end
        end
    end
end
function deleteWork(a, b, c)
    for _, o in ipairs(callersWork(a, b, c)) do deleteRow(definitionOf(o)) end
    local scene = game.GameCurrentScene
    if isRow(scene) then
        for _, o in ipairs(scene.SceneObjects) do deleteRow(o) end
    end
    for _, interface in ipairs(Characters.Keeper.CharacterInterfaces) do
        for _, button in ipairs(interface.InterfaceButtons) do deleteRow(button) end
    end
end
)lua";

/// Whether the animation runs by itself: not shown by a character or an object as its own (which
/// comes back with the owner's next state, a character's standing, an object's activation).
bool RunsOnItsOwn(const TZorObjRef& definition)
{
    const TGAnimation* running = GetRunningAnimation(definition);
    if (!running || running->IsInactive())
        return false;
    const std::vector<TAnimationOwner*>& owners = running->GetOwners();
    return std::none_of(owners.begin(), owners.end(),
                        [](TAnimationOwner* owner) { return dynamic_cast<TManagedObject*>(owner) != nullptr; });
}

/// For the work cells' script: RunsOnItsOwn of an animation row.
int LuaRunsOnItsOwn(lua_State* L)
{
    TGloamcrestObject* object = *CheckLuaObject(L, 1, false);
    lua_pushboolean(L, object && RunsOnItsOwn(TZorObjRef(object)));
    return 1;
}

constexpr int kReentrySlot = 3;
constexpr int kReentryCheckSlot = 4;
/// The savegame of a walk under way that the places of a load, half done, load.
constexpr int kReentryWalkSlot = 5;

/// Names the file a discovering run of the re-entry table writes its places' sites to.
constexpr const char* kReentrySitesVariable = "QJ_REENTRY_PLACE_SITES";

} // namespace

// Every place where the player calls a script and waits for it (event handlers, hooks, the scripts
// of delayed calls, tweens, draw functions and action parts, the movie's input, the scripts'
// particle systems, transfers' callbacks, and the field listeners that reach them; also inside a
// cutscene skip's walk stop, an object's and a button's activation and an action's run of its
// parts; not the shader draw callback, which only the GL renderer calls), with a handler that in
// its first call replaces the game, asks for a savegame's load, changes what its caller works on
// (ends its animation, leaves the scene, unregisters itself, switches its object off, closes its
// transfer) or asks for the same call again. The caller must not go on with what it held:
// afterwards the game is the one the handler left, whole, with what it changed changed; then a
// hundred frames with input run, and a save and a load work.
TEST_F(SavegameLoadTest, HandlersThatChangeTheirCallersWorld)
{
    ReentryTable();
}

// The same places, with a handler that in its first call takes away what any caller may be
// working on: the scene (changed), the current character (sent to another scene), the scene's
// objects (hidden) or the current character's interfaces. What the handler left stands (or was
// refused with a reason), and the game goes on whole.
TEST_F(SavegameLoadTest, HandlersThatTakeAwayWhatTheirCallersWorkOn)
{
    ReentryTable(nullptr, 1);
}

// The same places, with a handler that in its first call disrupts what its caller itself works on,
// found from what the caller hands it and the world it walks: stops the animation, action or speech,
// or starts it again; turns the conditions the caller decides on over and changes the values; or
// deletes the objects, buttons and animations (their rows gone, not only hidden). What the handler
// left stands, nothing deleted is drawn, and the game goes on whole.
TEST_F(SavegameLoadTest, HandlersThatDisruptWhatTheirCallersRun)
{
    ReentryTable(nullptr, 2);
}

// Each place of the re-entry table calls its handler at a script call site; the sites they reach
// are the list (reentrysites.txt) that every run's sites are checked against. A run with the file
// variable set writes them with their places ("site<tab>place" lines).
TEST_F(SavegameLoadTest, ReentryPlacesReachScriptCallSites)
{
    if (!scriptcallsites::CanName())
        GTEST_SKIP() << "no symbolizer in this tree";
    std::map<std::string, std::set<std::string>> places;
    ReentryTable(&places);
    std::string lines;
    std::set<std::string> reached;
    for (const auto& [place, sites] : places) {
        EXPECT_FALSE(sites.empty()) << place << " called its handler at no script call site";
        for (const std::string& site : sites)
            lines += site + "\t" + place + "\n";
        reached.insert(sites.begin(), sites.end());
    }
    if (const char* file = std::getenv(kReentrySitesVariable))
        std::ofstream(file) << lines;
    if (std::getenv("QJ_REENTRY_PLACES_ONLY"))
        return;
    const std::set<std::string> listed = scriptcallsites::TableSites();
    for (const std::string& site : reached)
        EXPECT_EQ(listed.count(site), 1u) << "a place reaches a site tests/qjplayer/reentrysites.txt does not list: "
                                          << site;
    for (const std::string& site : listed)
        EXPECT_EQ(reached.count(site), 1u) << "tests/qjplayer/reentrysites.txt lists a site no place reaches: "
                                           << site;
}

namespace
{

void SavegameLoadTest::ReentryTable(std::map<std::string, std::set<std::string>>* discovered, int set)
{
    const auto walk = [this] {
        TGCharacter* keeper = Control().GetCurrentCharacter();
        ASSERT_NE(keeper, nullptr);
        keeper->WalkTo(keeper->GetPosition() + wxPoint(-60, 5), false, true, true);
    };
    const auto speak = [this] {
        TGCharacter* keeper = Control().GetCurrentCharacter();
        ASSERT_NE(keeper, nullptr);
        Control().StartSpeechText(Row(eTexts, "Wake up"), keeper, 0, TZorObjRef(), wxPoint(0, 0));
    };
    const auto paint = [this] {
        m_clock.Advance(40);
        Control().PaintFrame(false);
    };
    const auto calls = [this] { return std::stoi(Lua("return calls").at(0)); };
    // An object text of two parts, the first shown for a second.
    const auto twoParts = [this] {
        TZorObjRef text = Control().GetGame()->CreateObject(eTexts, TZorObjRef(), -1);
        text.SetName(TUTF8String("Two parts"));
        TTextEntry entry;
        entry.entryText = TUTF8String("A draught.<p1>The door moves.");
        entry.language = Row(eLanguages, "English").GetId().GetNumber();
        text.SetTextList(XmlId::TextTextLanguages, {entry}, 2);
        return text;
    };
    const auto door = [this] { return SceneObject("Lighthouse", "Cellar door"); };
    const auto running = [this](const char* animation) {
        const TGAnimation* found = GetRunningAnimation(Row(eAnimations, animation));
        return found && !found->IsInactive();
    };
    // Each definition runs once: a restart did not list a stopped one a second time.
    const auto listedOnce = [] {
        const std::vector<TGAnimation*> list = GetRunningAnimationList();
        for (const TGAnimation* animation : list)
            EXPECT_EQ(std::count_if(list.begin(), list.end(),
                                    [animation](const TGAnimation* other) {
                                        return other->GetDataObject() == animation->GetDataObject();
                                    }),
                      1)
                << animation->GetDataObject().GetName().c_str();
    };
    const auto inCellar = [this] { EXPECT_EQ(CurrentSceneName(), "Cellar"); };
    // A delayed call asked for again from its own run: it waits for the queue's next pass.
    const auto inNextPass = [&] {
        EXPECT_EQ(calls(), 1) << "the call asked for again waits for the next pass";
        Frames(1, 40);
        EXPECT_EQ(calls(), 2) << "the call asked for again runs in the next pass";
    };
    // The rusty key of the cellar, shown while it is not taken, with a particle system the scripts
    // build; given back (switched on) after the scene is entered where asked.
    const auto keySparks = [&](bool giveBack) {
        TZorObjRef sparks = Control().GetGame()->CreateObject(eParticleContainers, TZorObjRef(), -1);
        sparks.SetName(TUTF8String("Sparks"));
        sparks.SetString(XmlId::ParticleContainerSettings, u"onPlace()", 0);
        Lua("Scenes.Cellar.SceneObjects['Rusty key'].ObjectParticleSystem = "
            "getObject('ParticleContainers[Sparks]')");
        ASSERT_FALSE(SceneObject("Cellar", "Rusty key").GetLink(XmlId::ObjectParticleSystem).IsEmpty());
        if (giveBack)
            Lua("getObject('Conditions[Key taken]').ConditionValue = true");
        Lua("game.GameCurrentScene = Scenes.Cellar");
        if (giveBack)
            Lua("getObject('Conditions[Key taken]').ConditionValue = false");
    };
    // The cellar with a particle system the scripts build, which the engine's entry of the cellar
    // (by the move given) takes.
    const auto cellarSparks = [&](const std::function<void()>& enter) {
        TZorObjRef sparks = Control().GetGame()->CreateObject(eParticleContainers, TZorObjRef(), -1);
        sparks.SetName(TUTF8String("Sparks"));
        sparks.SetString(XmlId::ParticleContainerSettings, u"onPlace()", 0);
        Scene("Cellar").AddLink(XmlId::SceneParticleSystem, sparks, false);
        enter();
    };
    // Taking the key switches off the object being switched on.
    const std::string takeKey = "getObject('Conditions[Key taken]').ConditionValue = true";
    const auto keyHidden = [&] {
        EXPECT_EQ(CurrentSceneName(), "Cellar");
        const TManagedObject* key = Control().FindManagedObject(SceneObject("Cellar", "Rusty key"));
        ASSERT_NE(key, nullptr);
        EXPECT_FALSE(key->IsActive()) << "the key taken in its activation is shown";
    };
    // Goes to the cellar while the caller works on the lighthouse.
    const std::string toCellar = "game.GameCurrentScene = Scenes.Cellar";
    // Leaves the cellar and enters it again: the scene object that shows it makes its objects anew.
    const std::string cellarAnew =
        "game.GameCurrentScene = Scenes.Lighthouse game.GameCurrentScene = Scenes.Cellar";
    // The key of the cellar entered anew is a new object, shown once, as its condition says.
    const auto keyShownAnew = [&] {
        inCellar();
        const TZorObjRef row = SceneObject("Cellar", "Rusty key");
        const TManagedObject* key = Control().FindManagedObject(row);
        ASSERT_NE(key, nullptr);
        EXPECT_TRUE(key->IsActive()) << "the key of the cellar entered anew is hidden";
        const std::vector<TManagedObject*>& drawn = Scenes().GetCurrentSceneObject()->GetDrawList();
        EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(),
                                [&row](const TManagedObject* item) { return *item == row; }),
                  1);
    };
    // The rusty key with an animation of its own, out of sight in the cellar; then its condition
    // switches it on, which starts the animation (activating is true meanwhile).
    const auto keyAnimatedAway = [&] {
        const TZorObjRef key = SceneObject("Cellar", "Rusty key");
        const TZorObjRef pointer = Row(eAnimations, "Pointer active");
        key.AddLink(XmlId::ObjectAnimations, pointer, false);
        key.AddLink(XmlId::ObjectAnimation, pointer, false);
        Lua("getObject('Conditions[Key taken]').ConditionValue = true game.GameCurrentScene = Scenes.Cellar");
    };
    const auto keyAnimated = [&] {
        keyAnimatedAway();
        Lua("activating = true getObject('Conditions[Key taken]').ConditionValue = false activating = false");
    };
    // The keeper's use button with an animation of its own and the door's condition, switched off
    // and then on by the door (activating is true while it is switched on, which starts the animation).
    const auto useButtonOff = [&] {
        const TZorObjRef use = Row(eButtons, "Use");
        use.AddLink(XmlId::ButtonAnimation, Row(eAnimations, "Pointer inactive"), false);
        use.AddLink(XmlId::ButtonCondition, Row(eConditions, "Door open"), true);
        Lua("local door = getObject('Conditions[Door open]') door.ConditionValue = true "
            "door.ConditionValue = false");
    };
    const auto useButtonSwitched = [&] {
        useButtonOff();
        Lua("local door = getObject('Conditions[Door open]') activating = true door.ConditionValue = true "
            "activating = false");
    };
    const std::string doorShut = "getObject('Conditions[Door open]').ConditionValue = false";
    const auto useButtonShut = [this] {
        EXPECT_FALSE(Row(eConditions, "Door open").GetBool(XmlId::ConditionValue));
        const TManagedObject* use = nullptr;
        for (const TGInterface* interface : Control().GetActiveInterfaces())
            for (const TManagedObject* button : interface->GetButtons())
                if (*button == Row(eButtons, "Use"))
                    use = button;
        ASSERT_NE(use, nullptr);
        EXPECT_FALSE(use->IsActive()) << "the button whose condition its handler turned off is active";
    };
    // The sample game with ten more characters, which a replacement by it makes the game control's
    // list of characters grow beyond what it held.
    const std::string toCrowd = "replaced = tostring(pcall(replaceGame, 'crowd.xml'))";
    const auto writeCrowd = [this] {
        std::string text = ReadFileText(TSampleGame::Source().string());
        std::string crowd;
        for (int id = 3; id < 13; ++id)
            crowd += "<Character name=\"Gull " + std::to_string(id) + "\" id=\"" + std::to_string(id) +
                     "\" order=\"" + std::to_string(id) +
                     "\"><CharacterStartObject id=\"7\" tableId=\"6\"/></Character>\n";
        ASSERT_TRUE(ReplaceSpan(text, "<Characters newId=\"3\"", "\"3\"", "<Characters newId=\"13\""));
        ASSERT_TRUE(ReplaceSpan(text, "</Characters>", "</Characters>", crowd + "</Characters>"));
        ASSERT_TRUE(
            ReplaceSpan(text, "GameGameName=\"", "\"The Lighthouse Moth\"", "GameGameName=\"Crowd\""));
        WriteFileText((m_dir.Path() / "game" / "crowd.xml").string(), text);
    };
    const auto inCrowd = [this] {
        EXPECT_EQ(Lua("return replaced").at(0), "true");
        EXPECT_EQ(GameRow().GetString(XmlId::GameGameName), wxString(u"Crowd"));
        EXPECT_EQ(Control().GetCharacters().size(), 12u);
        EXPECT_TRUE(GameRow().GetLink(XmlId::GameCutsceneAction).IsEmpty())
            << "a cutscene of the new game runs";
    };
    // Escape pressed and let go in a cutscene: its skip (skipping is true in it).
    const auto escapeSkip = [this] {
        Lua("skipping = true");
        Control().KeyEventHandler(1, wxString(), SDLK_ESCAPE, 0);
        Control().KeyEventHandler(2, wxString(), SDLK_ESCAPE, 0);
        Lua("skipping = false");
    };
    // A cutscene that Escape skips while the keeper walks: the skip ends every character's walk at
    // once, which shows his standing animation (skipping is true in the skip).
    const auto skipWhileWalking = [&] {
        writeCrowd();
        AddAction(CutsceneAction());
        Frames(1, 40);
        ASSERT_FALSE(GameRow().GetLink(XmlId::GameCutsceneAction).IsEmpty()) << "the cutscene runs";
        walk();
        Frames(2, 40);
        escapeSkip();
    };
    // An action whose part sends the keeper a little way: the walk starts in the character's
    // listener of the field the part wrote.
    const auto partWalk = [this] {
        TGCharacter* keeper = Control().GetCurrentCharacter();
        ASSERT_NE(keeper, nullptr);
        const wxPoint to = keeper->GetPosition() + wxPoint(-60, 5);
        ASSERT_TRUE(sweepreach::AddFixtureAction(
            SceneObject("Lighthouse", "Cellar door"), "Part walk",
            {{ActionCommand::SEND_CHARACTER_TO_POSITION, to.x, Row(eCharacters, "Keeper"), {}, to.y, 0}}));
        AddAction(Row(eActions, "Part walk"));
        Frames(20, 100);
    };
    // An action whose part sets the keeper a little way off in his scene: he is placed in the
    // character's listener of the field the part wrote.
    const auto partPlace = [this] {
        TGCharacter* keeper = Control().GetCurrentCharacter();
        ASSERT_NE(keeper, nullptr);
        const wxPoint to = keeper->GetPosition() + wxPoint(-60, 5);
        ASSERT_TRUE(sweepreach::AddFixtureAction(SceneObject("Lighthouse", "Cellar door"), "Part place",
                                                 {{ActionCommand::SET_CHARACTER_TO_POSITION, to.x,
                                                   Row(eCharacters, "Keeper"), Scene("Lighthouse"), to.y, 0}}));
        AddAction(Row(eActions, "Part place"));
        Frames(2, 40);
    };
    // An action whose part puts another of the moth's outfits on him: his listener of the field
    // the part wrote shows the outfit's idle animation.
    const auto partOutfit = [this] {
        const TZorObjRef moth = Row(eCharacters, "Moth");
        TZorObjList outfits;
        moth.GetLinks(XmlId::CharacterOutfits, 0, outfits);
        TZorObjRef other;
        for (TGloamcrestObject* outfit : outfits)
            if (TZorObjRef(outfit) != moth.GetLink(XmlId::CharacterCurrentOutfit))
                other = TZorObjRef(outfit);
        ASSERT_FALSE(other.IsEmpty()) << "the moth has one outfit";
        ASSERT_TRUE(sweepreach::AddFixtureAction(SceneObject("Lighthouse", "Cellar door"), "Part outfit",
                                                 {{ActionCommand::CHANGE_OUTFIT, 0, other, {}}}));
        Lua("Characters.Moth.CharacterScene = Scenes.Lighthouse armed = true");
        AddAction(Row(eActions, "Part outfit"));
        Frames(2, 40);
    };
    // An action of the door's with the one part given, run for two frames (armed is true from its
    // start on).
    const auto runPart = [this](const char* name, const sweepreach::TFixturePart& part) {
        ASSERT_TRUE(sweepreach::AddFixtureAction(SceneObject("Lighthouse", "Cellar door"), name, {part}));
        Lua("armed = true");
        AddAction(Row(eActions, name));
        Frames(2, 40);
    };
    // An action whose part turns the keeper, standing, to the right: his listener of the field
    // the part wrote turns him.
    const auto partTurn = [&] {
        runPart("Part turn", {ActionCommand::TURN_CHARACTER, 90, Row(eCharacters, "Keeper"), {}});
    };
    // An action whose part ends the moth's follow of the keeper: his listener of the field the part
    // wrote stops his walk.
    const auto partStopFollowing = [&] {
        Lua("Characters.Moth.CharacterScene = Scenes.Lighthouse "
            "Characters.Moth.CharacterFollowCharacter = Characters.Keeper");
        runPart("Part unfollow", {ActionCommand::STOP_FOLLOWING, 0, Row(eCharacters, "Moth"), {}});
    };
    // An action whose part stops the keeper where he stands.
    const auto partStop = [&] {
        runPart("Part stop", {ActionCommand::STOP_CHARACTER, 0, Row(eCharacters, "Keeper"), {}});
    };
    // The keeper walks across the lighthouse, stepped by the update to his arrival (armed is true
    // from his first step on).
    const auto walkAcross = [this] {
        TGCharacter* keeper = Control().GetCurrentCharacter();
        ASSERT_NE(keeper, nullptr);
        keeper->WalkTo(keeper->GetPosition() + wxPoint(300, 20), false, false, false);
        Lua("armed = true");
        Frames(80, 100);
        Lua("armed = false");
    };
    // The moth, brought to the lighthouse at the keeper's pace and with a reach, follows the keeper as he
    // walks across it and back: it starts after him, stops near him and starts again. Armed is true from the
    // follow's write (fromTheFollow) or from the keeper's first walk on.
    const auto follow = [this](bool fromTheFollow) {
        const TZorObjRef moth = Row(eCharacters, "Moth");
        moth.GetLink(XmlId::CharacterCurrentOutfit).SetInt(XmlId::OutfitCharacterSpeed, 160, 0);
        moth.SetInt(XmlId::CharacterFollowReachDistance, 60, 1);
        Lua("Characters.Moth.CharacterScene = Scenes.Lighthouse");
        TGCharacter* keeper = Control().GetCurrentCharacter();
        ASSERT_NE(keeper, nullptr);
        const wxPoint near = keeper->GetPosition() + wxPoint(100, 10);
        Lua("Characters.Moth.CharacterPosition = {x = " + std::to_string(near.x) +
            ", y = " + std::to_string(near.y) + "}");
        Lua(std::string(fromTheFollow ? "armed = true " : "") +
            "Characters.Moth.CharacterFollowCharacter = Characters.Keeper");
        for (const wxPoint by : {wxPoint(300, 20), wxPoint(-300, -20)}) {
            // Only in the world it walked in: a handler's load or scene change ends the play.
            if (Lua("return marker").at(0) != "running" ||
                !(keeper->GetLink(XmlId::CharacterScene) == Scene("Lighthouse")))
                break;
            keeper->WalkTo(keeper->GetPosition() + by, false, false, false);
            Lua("armed = true");
            Frames(200, 40);
        }
        Lua("armed = false");
    };
    // The current character, standing or playing an animation of his outfit, placed in the cellar
    // by the scene control's change to it; the scene left shows what its characters show next
    // (armed is true in the change).
    const auto enterCellarWithKeeper = [this](bool animating) {
        if (animating)
            Lua("startAnimation(getObject('Animations[Keeper walks right]'))");
        Lua("armed = true");
        Scenes().ChangeSceneToPosition(Row(eCharacters, "Keeper"), Scene("Cellar"), false, wxPoint(400, 290),
                                       0);
        Frames(2, 40);
    };
    // A cutscene skipped while the keeper walks, before its part that sends him on (withWalkPart) or
    // its end: the skip places him where the part sends him and ends every walk at once (skipping
    // is true in the skip).
    const auto skipWhileTheKeeperWalks = [&](bool withWalkPart) {
        TGCharacter* keeper = Control().GetCurrentCharacter();
        ASSERT_NE(keeper, nullptr);
        const wxPoint to = keeper->GetPosition() + wxPoint(-60, 5);
        std::vector<sweepreach::TFixturePart> parts = {{144, 0, {}, {}},
                                                       {30, 5000, {}, {}}}; // CUTSCENE on, PAUSE
        if (withWalkPart)
            parts.push_back(
                {ActionCommand::SEND_CHARACTER_TO_POSITION, to.x, Row(eCharacters, "Keeper"), {}, to.y, 1});
        parts.push_back({144, 1, {}, {}}); // CUTSCENE off
        ASSERT_TRUE(sweepreach::AddFixtureAction(SceneObject("Lighthouse", "Cellar door"), "Walking cutscene",
                                                 parts));
        AddAction(Row(eActions, "Walking cutscene"));
        Frames(1, 40);
        ASSERT_FALSE(GameRow().GetLink(XmlId::GameCutsceneAction).IsEmpty()) << "the cutscene runs";
        keeper->WalkTo(keeper->GetPosition() + wxPoint(300, 20), false, false, false);
        Frames(2, 40);
        escapeSkip();
    };
    // A savegame written while the keeper walks, loaded: the load, half done, updates the
    // characters and resumes the walk (armed is true in the load). The savegame holds changed as
    // true, so that the running world's first call changes it and the restored globals keep that.
    const auto loadAWalk = [this] {
        TGCharacter* keeper = Control().GetCurrentCharacter();
        ASSERT_NE(keeper, nullptr);
        // On the lighthouse's floor, across it: the walk takes a while.
        const wxPoint from(400, 280);
        keeper->SetPosition(from.x, from.y);
        keeper->WalkTo(wxPoint(600, 250), false, false, false);
        for (int frame = 0; frame < 20 && keeper->GetPosition() == from; ++frame)
            Frames(1, 40);
        ASSERT_EQ(keeper->GetInt(XmlId::CharacterState), kCharacterWalking) << "the keeper walks at the save";
        Lua("changed = true");
        ASSERT_TRUE(Control().SaveGame(kReentryWalkSlot));
        Lua("changed = false armed = true");
        EXPECT_TRUE(Control().LoadSavegame(kReentryWalkSlot));
        Lua("armed = false");
    };
    // The sample game named as the running world, with a loader of its own: a replacement by it is
    // still the running world, and a load asked for in its set-up finds its loader.
    const auto writeRunningWorld = [this] {
        std::string text = ReadFileText(TSampleGame::Source().string());
        ASSERT_TRUE(ReplaceSpan(text, "<Actions newId=\"13\"", "\"13\"", "<Actions newId=\"14\""));
        ASSERT_TRUE(ReplaceSpan(text, "\t</Actions>", "</Actions>",
                                "<Action name=\"Loader\" id=\"13\" order=\"3\" ActionExecutionType=\"0\">"
                                "<ActionActionParts><Link id=\"32\" tableId=\"8\" parentLink=\"T\"/>"
                                "</ActionActionParts></Action>\n\t</Actions>"));
        ASSERT_TRUE(ReplaceSpan(text, "<ActionParts newId=\"32\"", "\"32\"", "<ActionParts newId=\"33\""));
        ASSERT_TRUE(ReplaceSpan(text, "\t</ActionParts>", "</ActionParts>",
                                "<ActionPart name=\"load\" id=\"32\" order=\"1\" ActionPartCommand=\"145\" "
                                "ActionPartInt=\"0\" ActionPartAltInt=\"" +
                                    std::to_string(kReentrySlot) + "\"/>\n\t</ActionParts>"));
        ASSERT_TRUE(ReplaceSpan(text, "GameGameName=\"", "\"The Lighthouse Moth\"",
                                "GameGameName=\"Running world\""));
        WriteFileText((m_dir.Path() / "game" / "running.xml").string(), text);
    };
    // The game replaced by the running world: its set-up places and dresses its characters (armed
    // is true in the replacement).
    const auto replaceByTheRunningWorld = [&] {
        writeRunningWorld();
        Lua("armed = true");
        EXPECT_TRUE(Control().ReplaceGameFromScript(u"running.xml", true));
        Lua("armed = false");
        Frames(2, 40);
    };
    // The keeper given the rusty key, which the inventory shows on its first free placeholder.
    const auto keyCarried = [this] {
        Lua("Characters.Keeper.CharacterItems = {Scenes.Cellar.SceneObjects['Rusty key']}");
        m_clock.Advance(40);
        Control().PaintFrame(false);
    };
    const std::string keyDropped = "Characters.Keeper.CharacterItems = {}";
    const auto noItemShown = [&] {
        TZorObjList carried;
        Row(eCharacters, "Keeper").GetLinks(XmlId::CharacterItems, 0, carried);
        EXPECT_EQ(carried.size(), 0u) << "the key dropped is carried";
        paint();
        for (const TGInterface* interface : Control().GetActiveInterfaces())
            EXPECT_TRUE(interface->GetItems().empty()) << "the key dropped is shown";
    };
    // A movie started over the scene and its interfaces, stepped to its end.
    const auto movieOverInterfaces = [this] {
        m_pMovie->updates = {true};
        ASSERT_TRUE(Control().PlayMovie(u"movies/intro.ogv", true, 2));
        while (Control().UpdateMovie())
            m_clock.Advance(40);
    };
    // The direction hook sends the keeper to the cellar, or back to the lighthouse.
    const std::string keeperToCellar = "Characters.Keeper.CharacterScene = Scenes.Cellar";
    const std::string keeperToLighthouse = "Characters.Keeper.CharacterScene = Scenes.Lighthouse";
    const auto keeperInCellar = [this] {
        TGCharacter* keeper = Control().GetCurrentCharacter();
        ASSERT_NE(keeper, nullptr);
        EXPECT_TRUE(keeper->GetLink(XmlId::CharacterScene) == Scene("Cellar"))
            << "the keeper is in '" << keeper->GetLink(XmlId::CharacterScene).GetName().c_str() << "'";
    };
    // Where the handler's move inside a scene change or a game's set-up is refused (with a reason)
    // or undone by the set-up's own placing of him, the keeper stays where the scene shown is.
    const auto keeperWhereTheSceneIs = [this] {
        TGCharacter* keeper = Control().GetCurrentCharacter();
        ASSERT_NE(keeper, nullptr);
        EXPECT_TRUE(keeper->GetLink(XmlId::CharacterScene) == Scenes().GetCurrentSceneRow())
            << "the keeper is in '" << keeper->GetLink(XmlId::CharacterScene).GetName().c_str()
            << "', the scene shown is " << CurrentSceneName();
        EXPECT_TRUE(GameRow().GetLink(XmlId::GameCurrentScene) == Scenes().GetCurrentSceneRow())
            << "the scene shown is the one the game row names";
    };
    const std::string directionHook = "registerHookFunction('getCharacterAnimationIndex', 'onPlace')";
    // The keeper speaks a line of two parts.
    const auto speakTwoParts = [&] {
        TGCharacter* keeper = Control().GetCurrentCharacter();
        ASSERT_NE(keeper, nullptr);
        Control().StartSpeechText(twoParts(), keeper, 0, TZorObjRef(), wxPoint(0, 0));
    };
    // An action whose script part comes before two parts that add 1 and 10 to a counter.
    const auto countedAction = [this] {
        TGloamcrestGame& game = *Control().GetGame();
        TZorObjRef counter = game.CreateObject(eValues, TZorObjRef(), -1);
        counter.SetName(TUTF8String("Counter"));
        counter.SetInt(XmlId::ValueInt, 0, 0);
        TZorObjRef action = game.CreateObject(eActions, TZorObjRef(), -1);
        action.SetName(TUTF8String("Counted"));
        TZorObjRef script = game.CreateObject(eActionParts, action, XmlId::ActionActionParts);
        script.SetInt(XmlId::ActionPartCommand, 138, 0); // EXECUTE_SCRIPT_CODE
        script.SetString(XmlId::ActionPartString, u"onPlace()", 0);
        for (const int amount : {1, 10}) {
            TZorObjRef add = game.CreateObject(eActionParts, action, XmlId::ActionActionParts);
            add.SetInt(XmlId::ActionPartCommand, 70, 0); // SET_VALUE, adding
            add.SetInt(XmlId::ActionPartInt, 1, 0);
            add.SetInt(XmlId::ActionPartAltInt, amount, 0);
            add.AddLink(XmlId::ActionPartLink, counter, false);
        }
        AddAction(action);
        Frames(1, 40);
    };
    // An action that sets the condition to the value (SET_CONDITION's: 0 on, 1 off), activating
    // true around the part, as a game's timeline switches an object or a button by its condition.
    const auto conditionPart = [this](const char* condition, int value) {
        ASSERT_TRUE(sweepreach::AddFixtureAction(
            SceneObject("Lighthouse", "Cellar door"), "Part switch",
            {{ActionCommand::EXECUTE_SCRIPT_CODE, 0, {}, {}, 0, 0, {}, "activating = true"},
             {ActionCommand::SET_CONDITION, value, Row(eConditions, condition), {}},
             {ActionCommand::EXECUTE_SCRIPT_CODE, 0, {}, {}, 0, 0, {}, "activating = false"}}));
        AddAction(Row(eActions, "Part switch"));
        Frames(2, 40);
    };
    // The key and the use button switched on by the part.
    const auto keyOnByPart = [&] {
        keyAnimatedAway();
        conditionPart("Key taken", 1);
    };
    const auto useOnByPart = [&] {
        useButtonOff();
        conditionPart("Door open", 0);
    };
    // A world of the physics module with a body, which the class events below work on.
    const std::string physics = "physWorld = b2.World(b2.Vec2(0, -10)) physBody = physWorld:CreateBody(b2.BodyDef()) ";
    // The body destroyed (with its world or alone) is refused from then on, its position with it.
    const auto bodyGone = [this] {
        EXPECT_EQ(Lua("return tostring(pcall(function() return physBody:GetMass() end))").at(0), "false")
            << "the body destroyed in the event is still used";
        Lua("physWorld = nil physBody = nil physPos = nil collectgarbage()");
    };
    // A click on the door with a command it has no action for, the keeper beside it: he speaks his
    // comment for the command inside the door's event, which goes on with the door afterwards.
    const auto commentClick = [this] {
        TGloamcrestGame& game = *Control().GetGame();
        TZorObjRef smell = game.CreateObject(eButtons, TZorObjRef(), -1);
        smell.SetName(TUTF8String("Smell"));
        smell.SetInt(XmlId::ButtonType, 3, 0);
        TZorObjRef comments = game.CreateObject(eCommentSets, TZorObjRef(), -1);
        comments.SetName(TUTF8String("Remarks"));
        TZorObjRef entry = game.CreateObject(eCommentSetEntries, comments, XmlId::CommentSetEntries);
        entry.AddLink(XmlId::CommentSetEntryCommand, smell, false);
        entry.AddLink(XmlId::CommentSetEntryText, Row(eTexts, "Wake up"), false);
        TGCharacter* keeper = Control().GetCurrentCharacter();
        ASSERT_NE(keeper, nullptr);
        keeper->AddLink(XmlId::CharacterCurrentCommentSet, comments, true);
        TManagedObject* door = Control().FindManagedObject(SceneObject("Lighthouse", "Cellar door"));
        ASSERT_NE(door, nullptr);
        keeper->SetPosition(door->GetPosition().x, door->GetPosition().y);
        keeper->SetPoint(XmlId::CharacterPosition, door->GetPosition(), 0);
        GameRow().AddLink(XmlId::GameActiveCommand, smell, true);
        auto* actionText = dynamic_cast<TGActionText*>(&Control().GetActionText());
        ASSERT_NE(actionText, nullptr);
        actionText->SetCurrentObject(door);
        actionText->SendEvent(1);
    };
    // The debugger on, its host answering each stop with a go-on; off again at the cell's end.
    std::unique_ptr<TScriptedDebugChannel> debugChannel;
    std::unique_ptr<TRemoteDebugger> debugger;
    const auto debuggerOn = [&] {
        debugChannel = std::make_unique<TScriptedDebugChannel>();
        for (int stop = 0; stop < 400; ++stop)
            debugChannel->Queue(kDebugContinue);
        debugger = std::make_unique<TRemoteDebugger>(debugChannel.get());
        debugger->GetDebugger().SetSleep([](int) {});
        ASSERT_TRUE(debugger->Start(GetLuaState(), "127.0.0.1", 0, false, false));
    };
    // A main-loop handler that fails once, and an action whose script fails each time it runs.
    const std::string failingArm = "function onFail() if not failed then failed = true error('broken') end return false end "
                                   "debug.traceback = function() onPlace() return 'trace' end "
                                   "registerEventHandler('mainLoop', 'onFail')";
    const auto failingHandler = [&](bool underTheDebugger) {
        if (underTheDebugger)
            debuggerOn();
        SetLogLevel(eLogInfo);
        TZorObjRef failing = Control().GetGame()->CreateObject(eActions, TZorObjRef(), -1);
        failing.SetName(TUTF8String("Failing"));
        TZorObjRef part = Control().GetGame()->CreateObject(eActionParts, failing, XmlId::ActionActionParts);
        part.SetInt(XmlId::ActionPartCommand, 138, 0); // EXECUTE_SCRIPT_CODE
        part.SetString(XmlId::ActionPartString, u"failedAgain = (failedAgain or 0) + 1 error('again')", 0);
        Frames(1, 40);
    };
    const std::string unregisterFailing = "unregisterEventHandler('mainLoop', 'onFail') " + toCellar;
    const auto failingUnregistered = [&] {
        inCellar();
        Frames(2, 40);
        EXPECT_EQ(calls(), 1) << "the handler the traceback unregistered failed again";
    };
    const std::string failAgain = "startAction(getObject('Actions[Failing]'))";
    const auto failedAgain = [&] {
        Frames(1, 40);
        EXPECT_EQ(Lua("return failedAgain").at(0), "1") << "the action that fails again ran once";
        EXPECT_GE(calls(), 2) << "its error was reported with a traceback too";
    };
    // The animations a character's listener shows and hides for the field an action's part wrote,
    // each met by a start and by a stop handler.
    std::vector<std::string> partPlaceNames;
    for (const char* what : {"a walk an action's part starts", "a character set to a place by an action's part",
                             "another outfit put on by an action's part"})
        for (const char* kind : {"start", "stop"})
            partPlaceNames.push_back(std::string("an animation ") + kind + " handler of " + what +
                                     " (the listener of the field the part wrote)");
    std::vector<TReentryPlace> places = {
        {"a main-loop handler (the update walks the list of handlers)",
         "registerEventHandler('mainLoop', 'onPlace')", "false", [this] { Frames(1, 40); },
         "unregisterEventHandler('mainLoop', 'onPlace') registerEventHandler('mainLoop', 'onLater')",
         [&] {
             Frames(3, 40);
             EXPECT_EQ(calls(), 1) << "the handler unregistered itself";
             EXPECT_GE(std::stoi(Lua("return later").at(0)), 3) << "the handler it registered runs";
         },
         "registerEventHandler('mainLoop', 'onPlace')",
         [&] {
             Frames(3, 40);
             EXPECT_EQ(calls(), 4) << "once in each of the four frames";
         }},
        {"an engine-event handler (the delivery walks the list of handlers)",
         "registerEventHandler('engineEvent', 'onPlace')", "false",
         [this] { Control().EngineEventHandler(u"Custom", u"x"); },
         "unregisterEventHandler('engineEvent', 'onPlace') registerEventHandler('engineEvent', 'onLater')",
         [&] {
             Control().EngineEventHandler(u"Custom", u"y");
             EXPECT_EQ(calls(), 1) << "the handler unregistered itself";
             EXPECT_GE(std::stoi(Lua("return later").at(0)), 1) << "the handler it registered answers";
         },
         "", nullptr},
        {"a key handler (the key goes on to the game's keys)", "registerEventHandler('keyEvent', 'onPlace')",
         "false", [this] { Control().KeyEventHandler(1, wxString(), 'a', 0); }, toCellar, inCellar, "",
         nullptr},
        {"a mouse handler (the click goes on to the scene)",
         "registerEventHandler('mouseEvent', 'onPlace', {4})", "false",
         [this] {
             Control().MouseMove(wxPoint(200, 250), 0);
             Control().DispatchMouseEvent(4, wxPoint(200, 250));
         },
         toCellar, inCellar, "", nullptr},
        {"an animation start handler (the start of a listed animation, its owner's walk)",
         "registerEventHandler('animationStarted', 'onPlace')", "false", walk, toCellar, inCellar,
         "startAnimation(getObject('Animations[Moth flutters]'))",
         [&] {
             EXPECT_GE(calls(), 2);
             EXPECT_TRUE(running("Moth flutters"));
         }},
        {"an animation stop handler (the stop of a listed animation, its owner's walk)",
         "registerEventHandler('animationStopped', 'onPlace') startAnimation(getObject('Animations[Moth "
         "flutters]'))",
         "false", walk, "startAnimation(a.AnimationSavedObject)", listedOnce,
         "stopAnimation(getObject('Animations[Moth flutters]'))",
         [&] {
             EXPECT_GE(calls(), 2);
             EXPECT_FALSE(running("Moth flutters"));
         }},
        {"an animation start handler of an animation started on its own (the running list it joins)",
         "registerEventHandler('animationStarted', 'onPlace')", "false",
         [this] { Lua("startAnimation(getObject('Animations[Pointer active]'))"); }, toCellar, inCellar, "",
         nullptr},
        {"an animation stop handler of an animation stopped (the running list it leaves)",
         "registerEventHandler('animationStopped', 'onPlace') "
         "startAnimation(getObject('Animations[Pointer active]'))",
         "false", [this] { Lua("stopAnimation(getObject('Animations[Pointer active]'))"); }, toCellar,
         inCellar, "", nullptr},
        {"an animation stop handler of an animation that ends by itself (the update's walk over the running "
         "animations)",
         "registerEventHandler('animationStopped', 'onPlace')", "false",
         [this] {
             Row(eAnimations, "Pointer active").SetInt(XmlId::AnimationNumberOfLoops, 1, 0);
             Lua("startAnimation(getObject('Animations[Pointer active]'))");
             Frames(40, 100);
         },
         toCellar, inCellar, "", nullptr},
        {"an animation start handler of the cursor's switch (the cursor control's animation)",
         "registerEventHandler('animationStarted', 'onPlace')", "false",
         [this] {
             TZorObjRef row = Control().GetGame()->CreateObject(eCursors, TZorObjRef(), -1);
             row.SetName(TUTF8String("Probe cursor"));
             row.AddLink(XmlId::CursorActiveAnimation, Row(eAnimations, "Pointer active"), false);
             row.AddLink(XmlId::CursorInactiveAnimation, Row(eAnimations, "Pointer inactive"), false);
             TGCursorControl cursor;
             cursor.AddCursor(row);
             cursor.SelectCursorWithState(false, row.GetId().GetNumber(), true);
             cursor.ShowActive();
         },
         toCellar, inCellar, "", nullptr},
        {"the text hook of a speech's next part (the update's walk over the texts)",
         "registerHookFunction('textText', 'onPlace')", "'Awake'",
         [&] {
             speakTwoParts();
             Frames(40, 100);
         },
         toCellar, inCellar, "", nullptr, 2},
        {"the text hook of a speech's next part by a click (the click skips to the next part)",
         "registerHookFunction('textText', 'onPlace')", "'Awake'",
         [&] {
             speakTwoParts();
             Control().MouseMove(wxPoint(200, 250), 0);
             Control().DispatchMouseEvent(3, wxPoint(200, 250));
             Control().DispatchMouseEvent(4, wxPoint(200, 250));
         },
         toCellar, inCellar, "", nullptr, 2},
        {"a text stop handler of the background texts all stopped (the list of background texts)",
         "registerEventHandler('textStopped', 'onPlace')", "false",
         [this] {
             TGCharacter* keeper = Control().GetCurrentCharacter();
             ASSERT_NE(keeper, nullptr);
             Control().StartBackgroundText(Row(eTexts, "Wake up"), keeper, 0, TZorObjRef(), wxPoint(0, 0));
             Control().StopAllTexts();
         },
         toCellar, inCellar, "", nullptr},
        {"a text stop handler of an object's text replaced by another (the list of object texts)",
         "registerEventHandler('textStopped', 'onPlace')", "false",
         [&] {
             Control().StartObjectText(twoParts(), door(), 0, TZorObjRef(), wxPoint(100, 100));
             Control().StartObjectText(Row(eTexts, "Wake up"), door(), 0, TZorObjRef(), wxPoint(100, 100));
         },
         toCellar, inCellar, "", nullptr},
        {"a text stop handler of a speech replaced by another (the current text deleted)",
         "registerEventHandler('textStopped', 'onPlace')", "false",
         [&] {
             speak();
             speak();
         },
         toCellar, inCellar, "", nullptr},
        {"a text start handler (the speech's start, its speaker)",
         "registerEventHandler('textStarted', 'onPlace')", "false", speak, toCellar, inCellar, "", nullptr},
        {"a text stop handler (the update's walk over the texts)",
         "registerEventHandler('textStopped', 'onPlace')", "false",
         [&] {
             speak();
             Frames(40, 300);
         },
         toCellar, inCellar, "", nullptr},
        {"the text hook (the text's next part)", "registerHookFunction('textText', 'onPlace')", "'Awake'",
         speak, toCellar, inCellar, "", nullptr},
        {"the text position hook (the paint of the speech)",
         "registerHookFunction('setTextPosition', 'onPlace')", "false",
         [&] {
             speak();
             paint();
         },
         toCellar, inCellar, "", nullptr},
        {"the text render hook (the paint of the speech)", "registerHookFunction('textRender', 'onPlace')",
         "false",
         [&] {
             speak();
             paint();
         },
         toCellar, inCellar, "", nullptr},
        {"the text hook of an object's text (the paint of the object steps its text to the next part)",
         "registerHookFunction('textText', 'onPlace')", "'Awake'",
         [&] {
             Control().StartObjectText(twoParts(), door(), 0, TZorObjRef(), wxPoint(100, 100));
             m_clock.Advance(3000);
             paint();
         },
         toCellar, inCellar, "", nullptr, 2},
        {"a text start handler of a background text (the background text's start, the list it joins)",
         "registerEventHandler('textStarted', 'onPlace')", "false",
         [this] {
             TGCharacter* keeper = Control().GetCurrentCharacter();
             ASSERT_NE(keeper, nullptr);
             Control().StartBackgroundText(Row(eTexts, "Wake up"), keeper, 0, TZorObjRef(), wxPoint(0, 0));
         },
         toCellar, inCellar, "", nullptr},
        {"a text start handler of an object's text (the object text's start, the list it joins)",
         "registerEventHandler('textStarted', 'onPlace')", "false",
         [&] { Control().StartObjectText(twoParts(), door(), 0, TZorObjRef(), wxPoint(100, 100)); }, toCellar,
         inCellar, "", nullptr},
        {"the object render hook (the scene's paint walks its draw list)",
         "registerHookFunction('renderObject', 'onPlace')", "false", paint, toCellar, inCellar, "", nullptr},
        {"the object render hook of an interface's button (the paint walks the shown interfaces and their "
         "buttons)",
         "registerHookFunction('renderObject', 'onPlace')", "false", paint,
         "Characters.Keeper.CharacterInterfaces = {}",
         [&] {
             paint();
             EXPECT_TRUE(Control().GetActiveInterfaces().empty()) << "the keeper's interface was taken away";
         },
         "", nullptr, 1, "a.name == 'Use'"},
        {"the light map callback (the paint of a character, which takes its tint from the answer)",
         "graphics.lightmapCallback('onPlace')", "1, 1, 1",
         [&] {
             TRGBImage light;
             light.width = 10;
             light.height = 4;
             light.pixels.assign(size_t(light.width) * size_t(light.height) * 3, 200);
             ASSERT_TRUE(WritePngRGB((m_dir.Path() / "game" / "light.png").string(), light));
             Scene("Lighthouse").SetPath(XmlId::SceneLightMap, u"light.png", 0);
             TGCharacter* keeper = Control().GetCurrentCharacter();
             ASSERT_NE(keeper, nullptr);
             keeper->SetInt(XmlId::CharacterTint, static_cast<int32_t>(0xFF808080u), 0);
             keeper->SetBool(XmlId::CharacterLightmapActive, true, 0);
             paint();
         },
         toCellar, inCellar, "", nullptr},
        {"a shader callback (the paint of an object's picture)", "", "nil",
         [&] {
             TZorObjList objects;
             Scene("Lighthouse").GetLinks(XmlId::SceneObjects, 0, objects);
             for (TGloamcrestObject* object : objects)
                 TZorObjRef(object).SetInt(XmlId::ObjectShaderSet, 1, 0);
             ScriptGraphicsValues().shaderCallbacks = {"onPlace"};
             paint();
         },
         toCellar, inCellar, "", nullptr},
        {"a scene's shader callback (the paint of the scene, before its background)", "", "nil",
         [&] {
             Scene("Lighthouse").SetInt(XmlId::SceneShaderSet, 1, 0);
             ScriptGraphicsValues().shaderCallbacks = {"onPlace"};
             paint();
         },
         toCellar, inCellar, "", nullptr},
        {"a draw function (the frame's paint walks the draw functions)",
         "graphics.addDrawFunc('onPlace()', 0)", "nil", paint,
         "graphics.removeDrawFunc('onPlace()') " + toCellar,
         [&] {
             inCellar();
             paint();
             EXPECT_EQ(calls(), 1) << "the removed draw function ran again";
         },
         "graphics.addDrawFunc('onPlace()', 0)", [&] { EXPECT_GE(calls(), 1); }},
        {"the scene mouse position hook (a click: the game row, the current character, the scene)",
         "registerHookFunction('sceneMousePosition', 'onPlace')", "a",
         [this] {
             Control().MouseMove(wxPoint(200, 250), 0);
             Control().MouseClick(wxPoint(200, 250), 4);
         },
         toCellar, inCellar, "", nullptr},
        {"the action text hook (the frame's paint of the action text)",
         "registerHookFunction('getActionText', 'onPlace')", "''",
         [&] {
             GameRow().SetInt(XmlId::GameDrawActionText, 1, 0);
             Control().MouseMove(wxPoint(200, 250), 0);
             paint();
         },
         toCellar, inCellar, "", nullptr},
        {"the direction hook (a walk's step, its character)", directionHook, "-1",
         [&] {
             walk();
             Frames(5, 100);
         },
         keeperToCellar, keeperInCellar, "", nullptr},
        {"the direction hook of a walk stepped by the update (the update walks the characters: the walk's "
         "turns and its arrival)",
         directionHook, "-1", walkAcross, keeperToCellar, keeperInCellar, "", nullptr, 1, "armed"},
        {"the direction hook of a follower (the listener of the follow's field sets the follower's walk)",
         directionHook, "-1", [&] { follow(true); }, keeperToCellar, keeperInCellar, "", nullptr, 1,
         "armed and a.name == 'Moth'"},
        {"the direction hook of a follower walked by the update (the update walks it after its leader and "
         "stops it near him)",
         directionHook, "-1", [&] { follow(false); }, keeperToCellar, keeperInCellar, "", nullptr, 1,
         "armed and a.name == 'Moth'"},
        {"the direction hook of a walk an action's part starts (the listener of the field the part wrote)",
         directionHook, "-1", partWalk, keeperToCellar, keeperInCellar, "", nullptr},
        {"the direction hook of a character an action's part turns (the listener of the field the part "
         "wrote)",
         directionHook, "-1", partTurn, keeperToCellar, keeperInCellar, "", nullptr},
        {"the direction hook of a follower whose follow an action's part ends (the listener of the field the "
         "part wrote stops his walk)",
         directionHook, "-1", partStopFollowing, keeperToCellar, keeperInCellar, "", nullptr, 1, "armed"},
        {"the direction hook of another outfit an action's part puts on (the listener of the field the part "
         "wrote)",
         directionHook, "-1", partOutfit, keeperToCellar, keeperInCellar, "", nullptr, 1, "armed"},
        {"the direction hook of a character an action's part stops (the part's own stop)", directionHook,
         "-1", partStop, keeperToCellar, keeperInCellar, "", nullptr},
        {"the direction hook of a scene change with the current character (the scene control places him in "
         "the scene it enters)",
         directionHook, "-1", [&] { enterCellarWithKeeper(false); }, keeperToLighthouse,
         keeperWhereTheSceneIs, "", nullptr, 1, "armed"},
        {"the direction hook of a scene change with the current character playing an animation (the scene "
         "control places him in the scene it enters, ending the animation)",
         directionHook, "-1", [&] { enterCellarWithKeeper(true); }, keeperToLighthouse, keeperWhereTheSceneIs,
         "", nullptr, 1, "armed"},
        // Half done, as a load is: the set-up goes on to place the characters, show the game's scene
        // and start its start action, whatever the handler wrote before.
        {"the direction hook of a game's set-up (the replacement's characters placed and dressed)",
         directionHook, "-1", replaceByTheRunningWorld, keeperToCellar, keeperWhereTheSceneIs, "", nullptr, 1,
         "armed", true},
        {"the direction hook of a speech's start (its speaker's talk animation)", directionHook, "-1", speak,
         keeperToCellar, keeperInCellar, "", nullptr},
        {"the direction hook in a cutscene's skip (the skip ends every character's walk)", directionHook,
         "-1", [&] { skipWhileTheKeeperWalks(false); }, keeperToCellar, keeperInCellar, "", nullptr, 1,
         "skipping"},
        {"the direction hook in a cutscene's skip of a walk part (the skip places the walking character "
         "where "
         "the part sends him)",
         directionHook, "-1", [&] { skipWhileTheKeeperWalks(true); }, keeperToCellar, keeperInCellar, "",
         nullptr, 1, "skipping"},
        {"the direction hook of a savegame's load, half done (the load updates the characters and resumes "
         "the walk)",
         directionHook, "-1", loadAWalk, keeperToCellar, keeperInCellar, "", nullptr, 1, "armed", true},
        {"the object render hook of an item (the paint walks an interface's buttons and the items on them)",
         "registerHookFunction('renderObject', 'onPlace')", "false", keyCarried, keyDropped, noItemShown, "",
         nullptr, 1, "a.name == 'Rusty key'"},
        {"the object render hook of a button as a movie starts (the movie's start paints the interfaces over "
         "the scene)",
         "registerHookFunction('renderObject', 'onPlace')", "false", movieOverInterfaces, toCellar, inCellar,
         "", nullptr, 1, "a.name == 'Use'"},
        {"a delayed call (the update's walk over the queue)", "", "nil",
         [this] {
             Lua("setDelay(0, 'onPlace()')");
             Frames(1, 40);
         },
         toCellar, inCellar, "setDelay(0, 'onPlace()')", inNextPass},
        {"a delayed function (the update's walk over the queue)", "", "nil",
         [this] {
             Lua("setDelay(0, function() onPlace() end)");
             Frames(1, 40);
         },
         toCellar, inCellar, "setDelay(0, function() onPlace() end)", inNextPass},
        {"a variable tween's write (the update's walk over the tweens)", "", "nil",
         [this] {
             Lua("probe = setmetatable({}, {__newindex = function() onPlace() end})\n"
                 "startTween('probe.x', 0, 100, 100000, easeLinearIn)");
             Frames(1, 40);
         },
         "startTween('probe.x', 0, 100, 100000, easeLinearIn) " + toCellar, inCellar, "", nullptr},
        {"the restore of a savegame's Lua globals (the load, half done, runs the globals' write hook)",
         "marker = nil setmetatable(_G, {__newindex = function(t, k, v) rawset(t, k, v) "
         "if k == 'marker' then onPlace() end end})",
         "nil", [this] { Control().LoadSavegame(kReentrySlot); }, toCellar,
         [&] {
             EXPECT_EQ(GameRow().GetLink(XmlId::GameCurrentScene), Scenes().GetCurrentSceneRow())
                 << "the scene shown is the one the game row names";
             EXPECT_FALSE(Control().IsRestoring());
         },
         "", nullptr, 1, "", true},
        {"an action's script part (the pass over the running actions)", "", "nil",
         [this] {
             TGloamcrestGame& game = *Control().GetGame();
             TZorObjRef action = game.CreateObject(eActions, TZorObjRef(), -1);
             action.SetName(TUTF8String("Scripted"));
             TZorObjRef part = game.CreateObject(eActionParts, action, XmlId::ActionActionParts);
             part.SetInt(XmlId::ActionPartCommand, 138, 0); // EXECUTE_SCRIPT_CODE
             part.SetString(XmlId::ActionPartString, u"onPlace()", 0);
             AddAction(action);
             Frames(1, 40);
         },
         "stopAction(Actions.Scripted) " + toCellar, inCellar, "startAction(Actions.Scripted)",
         [&] {
             Frames(3, 40);
             EXPECT_LE(calls(), 2) << "the action started again runs once more at most";
         }},
        {"a script's scene change (the game row's listener enters the scene, whose animations start)",
         "registerEventHandler('animationStarted', 'onPlace')", "false",
         [this] { Lua("game.GameCurrentScene = Scenes.Cellar"); },
         "game.GameCurrentScene = Scenes.Lighthouse",
         [this] {
             EXPECT_TRUE(GameRow().GetLink(XmlId::GameCurrentScene) == Scenes().GetCurrentSceneRow())
                 << "the scene shown is the one the game row names";
         },
         "", nullptr},
        {"the movie event hook (a movie's step hands it a click; the step stores the movie's end after)",
         "movieEvent = onPlace", "nil",
         [this] {
             m_pMovie->updates = {true, true};
             m_pMovie->onUpdate = [this] {
                 SDL_Event event{};
                 event.type = SDL_MOUSEBUTTONDOWN;
                 event.button.x = 200;
                 event.button.y = 250;
                 if (m_pMovie->input)
                     m_pMovie->input(event);
             };
             ASSERT_TRUE(Control().PlayMovie(u"movies/intro.ogv", true, 2));
             while (Control().UpdateMovie()) {
             }
             m_pMovie->onUpdate = nullptr;
         },
         toCellar, inCellar, "", nullptr},
        {"the scripts' particle system of a scene (the scene's entry keeps what the script built)", "", "nil",
         [&] {
             TZorObjRef sparks = Control().GetGame()->CreateObject(eParticleContainers, TZorObjRef(), -1);
             sparks.SetName(TUTF8String("Sparks"));
             sparks.SetString(XmlId::ParticleContainerSettings, u"onPlace()", 0);
             Lua("Scenes.Cellar.SceneParticleSystem = getObject('ParticleContainers[Sparks]')");
             ASSERT_FALSE(Scene("Cellar").GetLink(XmlId::SceneParticleSystem).IsEmpty());
             Lua("game.GameCurrentScene = Scenes.Cellar");
         },
         "game.GameCurrentScene = Scenes.Lighthouse",
         [this] {
             EXPECT_TRUE(GameRow().GetLink(XmlId::GameCurrentScene) == Scenes().GetCurrentSceneRow())
                 << "the scene shown is the one the game row names";
         },
         "", nullptr},
        {"the scripts' particle system of a scene the engine enters (the scene's entry keeps what the script "
         "built)",
         "", "nil", [&] { cellarSparks([this] { Scenes().ChangeScene(Scene("Cellar"), false, false); }); },
         "game.GameCurrentScene = Scenes.Lighthouse",
         [this] {
             EXPECT_TRUE(GameRow().GetLink(XmlId::GameCurrentScene) == Scenes().GetCurrentSceneRow())
                 << "the scene shown is the one the game row names";
         },
         "", nullptr},
        {"the scripts' particle system of a scene the engine enters at an object (the scene's entry keeps "
         "what "
         "the script built)",
         "", "nil",
         [&] {
             cellarSparks([this] {
                 Scenes().ChangeSceneToObject(TZorObjRef(), SceneObject("Cellar", "Rusty key"), false, -1);
             });
         },
         "game.GameCurrentScene = Scenes.Lighthouse",
         [this] {
             EXPECT_TRUE(GameRow().GetLink(XmlId::GameCurrentScene) == Scenes().GetCurrentSceneRow())
                 << "the scene shown is the one the game row names";
         },
         "", nullptr},
        {"a value's text for print (the print of the script that called it)",
         "printed = setmetatable({}, {__tostring = function() onPlace() return 'printed' end})", "nil",
         [this] { Lua("print(printed)"); }, toCellar, inCellar, "print(printed)",
         [&] { EXPECT_EQ(calls(), 2) << "the print asked for again prints once more"; }},
        {"the scripts' particle system of an object (the object's activation as its scene is entered keeps "
         "what the script built)",
         "", "nil", [&] { keySparks(false); }, takeKey, keyHidden, "", nullptr},
        {"the scripts' particle system of an object (the object's switch by its condition keeps what the "
         "script built)",
         "", "nil", [&] { keySparks(true); }, takeKey, keyHidden, "", nullptr},
        {"the scripts' particle system of an object (the object's switch by its condition, whose scene the "
         "script leaves)",
         "", "nil", [&] { keySparks(true); }, "game.GameCurrentScene = Scenes.Lighthouse",
         [this] {
             EXPECT_EQ(CurrentSceneName(), "Lighthouse");
             EXPECT_TRUE(GameRow().GetLink(XmlId::GameCurrentScene) == Scenes().GetCurrentSceneRow())
                 << "the scene shown is the one the game row names";
         },
         "", nullptr},
        {"an object tween's write (the tween pass writes the keeper's position, which ends its standing)",
         "registerEventHandler('animationStopped', 'onPlace')", "false",
         [this] {
             Lua("startObjectTween(Characters.Keeper, QCharacterPosition, {x=120,y=290}, {x=300,y=290}, 400, "
                 "easeLinearIn)");
             Frames(3, 40);
         },
         "Characters.Keeper.CharacterScene = Scenes.Cellar",
         [this] {
             Frames(3, 40);
             TGCharacter* keeper = Control().GetCurrentCharacter();
             ASSERT_NE(keeper, nullptr);
             EXPECT_TRUE(keeper->GetLink(XmlId::CharacterScene) == Scene("Cellar"));
         },
         "", nullptr},
        {"a transfer's write callback (a main-loop handler's perform, the handle in its transfer)",
         "transferDone = false curlFrames = 0 function onCurlFrame() curlFrames = curlFrames + 1 "
         "if curlFrames == 1 then transfer = curl.new() transfer:setopt(curl.OPT_URL, URL) "
         "transfer:setopt(curl.OPT_WRITEFUNCTION, function(data, bytes) onPlace(bytes) return #bytes end) "
         "transferResult = tostring(transfer:perform()) transferDone = true end return false end "
         "registerEventHandler('mainLoop', 'onCurlFrame')",
         "nil",
         [this] {
             const TLocalHttpServer server;
             Lua("URL = '" + server.Url("/file") + "'");
             Frames(1, 40);
         },
         "transfer:close()",
         [this] {
             EXPECT_EQ(Lua("return tostring(transferDone)").at(0), "true") << "the perform returned";
             EXPECT_EQ(Lua("return tostring(pcall(transfer.perform, transfer))").at(0), "false")
                 << "the handle closed in its transfer is closed after it";
         },
         "nested = tostring(transfer:perform())",
         [this] {
             EXPECT_EQ(Lua("return tostring(transferDone)").at(0), "true") << "the perform returned";
             EXPECT_EQ(Lua("return transferResult").at(0), "true") << "the outer transfer";
             EXPECT_NE(Lua("return nested").at(0), "true") << "a transfer inside its own callback";
         }},
        // The physics module's class events call the functions a script keeps in its classes'
        // tables: the element reader and writer and the collector.
        {"the physics element reader of a script (the index event of a body's position, the body's)",
         physics + "physPos = physBody:GetPosition() "
                   "rawset(getmetatable(physPos), '.geti', function(o, k) onPlace(o, k) return 7 end)",
         "nil", [this] { Lua("physRead = physPos[1]"); }, "physWorld:DestroyBody(physBody)", bodyGone,
         "physAgain = physPos[1]",
         [&] {
             EXPECT_EQ(calls(), 2) << "the element read again from its own reader";
             EXPECT_EQ(Lua("return physAgain").at(0), "7");
         }},
        {"the physics element writer of a script (the assignment event of a body, whose world it works in)",
         physics + "rawset(getmetatable(physBody), '.seti', function(o, k, v) onPlace(o, k, v) end)", "nil",
         [this] { Lua("physBody[1] = 5"); }, "physWorld:delete()", bodyGone, "physBody[1] = 6",
         [&] { EXPECT_EQ(calls(), 2) << "the element written again from its own writer"; }},
        {"the physics collector of a script (the collection event of a world, with the world's bodies)",
         physics + "local collect = rawget(getmetatable(physWorld), '.collector') "
                   "rawset(getmetatable(physWorld), '.collector', function(o) onPlace(o) collect(o) end)",
         "nil", [this] { Lua("physWorld = nil collectgarbage() collectgarbage()"); },
         "local world = a physBodyBefore = world:GetBodyCount() world:DestroyBody(physBody)",
         [&] {
             bodyGone();
             EXPECT_EQ(Lua("return physBodyBefore").at(0), "1") << "the body was in the world collected";
         },
         "", nullptr},
        {"a script's traceback (a script movie's open asks it for the call stack of the movie it made)",
         "debug.traceback = function() onPlace() return 'trace' end", "nil",
         [this] { Lua("movieOpened = graphics.movieOpen('none.ogv')"); },
         "for _, movie in ipairs(graphics.openedVideos()) do movie:finish() end",
         [this] {
             EXPECT_EQ(Lua("return tostring(pcall(function() return movieOpened:getTime() end))").at(0), "true")
                 << "the movie finished in its own open is not usable";
             Lua("movieOpened = nil collectgarbage()");
         },
         "movieAgain = graphics.movieOpen('none.ogv')",
         [&] {
             EXPECT_EQ(calls(), 2) << "the movie opened again from the open's traceback";
             Lua("movieAgain = nil movieOpened = nil collectgarbage()");
         }},
        // A click on an object speaks the current character's comment inside the object's event,
        // which goes on with the object, its command and the character afterwards.
        {"a text start handler of a comment (the click on an object speaks the keeper's comment; the event "
         "goes on with the object)",
         "registerEventHandler('textStarted', 'onPlace')", "false", commentClick, toCellar, inCellar, "",
         nullptr},
        {"a value's text for print in a text start handler of a comment (the click on an object speaks the "
         "keeper's comment)",
         "printed = setmetatable({}, {__tostring = function() onPlace() return 'printed' end}) "
         "function onTextPrint() print(printed) return false end "
         "registerEventHandler('textStarted', 'onTextPrint')",
         "nil", commentClick, toCellar, inCellar, "print(printed)",
         [&] { EXPECT_GE(calls(), 2) << "the print asked for again prints once more"; }},
        // A script's error goes to the error reporter, which logs it with the call stack it asks
        // the script's debug.traceback for while the failed call is being unwound; with the
        // debugger on, its reporter first stops and waits for the debugger's host.
        {"a script's traceback (a main-loop handler's error reported by the log)", failingArm, "nil",
         [&] { failingHandler(false); }, unregisterFailing, failingUnregistered, failAgain, failedAgain},
        {"a script's traceback under the debugger (a main-loop handler's error reported by the debugger)",
         failingArm, "nil", [&] { failingHandler(true); }, unregisterFailing, failingUnregistered, failAgain,
         failedAgain},
        // Handlers inside a caller that goes on with what it held: the skip's walk stop, an object's
        // and a button's activation, an action's run of its parts.
        {"an animation start handler in a cutscene's skip (the skip ends every character's walk, walking the "
         "game's list of characters)",
         "registerEventHandler('animationStarted', 'onPlace')", "false", skipWhileWalking, toCrowd, inCrowd,
         "", nullptr, 1, "skipping"},
        {"the scripts' particle system of an object (the object's switch by its condition, whose scene the "
         "script enters anew)",
         "", "nil", [&] { keySparks(true); }, cellarAnew, keyShownAnew, "", nullptr},
        {"an animation start handler of an object's activation (the object's switch by its condition starts "
         "its animation)",
         "registerEventHandler('animationStarted', 'onPlace')", "false", keyAnimated, cellarAnew,
         [&] {
             keyShownAnew();
             EXPECT_TRUE(running("Pointer active")) << "the key's animation";
         },
         "", nullptr, 1, "activating"},
        {"an animation start handler of a button's activation (the button's switch by its condition starts "
         "its "
         "animation)",
         "registerEventHandler('animationStarted', 'onPlace')", "false", useButtonSwitched, doorShut,
         useButtonShut, "", nullptr, 1, "activating"},
        {"an action's script part before other parts (the action's run goes on with its next part)", "",
         "nil", countedAction, "stopAction(currentAction)",
         [this] {
             Frames(2, 40);
             EXPECT_EQ(Row(eValues, "Counter").GetInt(XmlId::ValueInt), 0) << "the parts after the stop ran";
         },
         "", nullptr},
        // Met by the oracles' play: the activations an action's condition part leads to.
        {"an animation start handler of an object's activation by an action's condition part (the "
         "object's listener of the condition the part set starts its animation)",
         "registerEventHandler('animationStarted', 'onPlace')", "false", keyOnByPart, cellarAnew,
         [&] {
             keyShownAnew();
             EXPECT_TRUE(running("Pointer active")) << "the key's animation";
         },
         "", nullptr, 1, "activating"},
        {"an animation start handler of a button's activation by an action's condition part (the button's "
         "listener of the condition the part set starts its animation)",
         "registerEventHandler('animationStarted', 'onPlace')", "false", useOnByPart, doorShut, useButtonShut,
         "", nullptr, 1, "activating"},
    };
    // The same switches by a part, on and off, met by the animation stop handler (the switch off
    // hides the animation) and by the scene's mouse-position hook (each switch makes the resting
    // mouse's move anew).
    // The pointer rests in the scene: a switch moves it there anew.
    const auto restingMouse = [this] { Control().MouseMove(wxPoint(200, 250), 0); };
    // Armed after the set-up, whose own switches by a script are other sites.
    const struct {
        const char* what;
        const char* arm;
        const char* answer;
        std::function<void()> setUp;
        const char* condition;
        int value;
    } switchedByPart[] = {
        {"an animation stop handler of an object's switch off by an action's condition part",
         "registerEventHandler('animationStopped', 'onPlace')", "false",
         [&] {
             keyAnimatedAway();
             Lua("getObject('Conditions[Key taken]').ConditionValue = false");
         },
         "Key taken", 0},
        {"an animation stop handler of a button's switch off by an action's condition part",
         "registerEventHandler('animationStopped', 'onPlace')", "false",
         [&] {
             useButtonOff();
             Lua("getObject('Conditions[Door open]').ConditionValue = true");
         },
         "Door open", 1},
        {"the scene mouse position hook of an object's switch on by an action's condition part",
         "registerHookFunction('sceneMousePosition', 'onPlace')", "a",
         [&] {
             keyAnimatedAway();
             restingMouse();
         },
         "Key taken", 1},
        {"the scene mouse position hook of a button's switch on by an action's condition part",
         "registerHookFunction('sceneMousePosition', 'onPlace')", "a",
         [&] {
             useButtonOff();
             restingMouse();
         },
         "Door open", 0},
    };
    std::vector<std::string> switchedNames;
    for (const auto& switched : switchedByPart)
        switchedNames.push_back(std::string(switched.what) +
                                " (the listener of the condition the part set goes on with its object)");
    for (size_t i = 0; i < std::size(switchedByPart); ++i)
        places.push_back({switchedNames[i].c_str(), "", switchedByPart[i].answer,
                          [&, i] {
                              switchedByPart[i].setUp();
                              Lua(switchedByPart[i].arm);
                              conditionPart(switchedByPart[i].condition, switchedByPart[i].value);
                          },
                          toCellar, inCellar, "", nullptr, 1, "activating"});
    const std::function<void()> partDrivers[] = {partWalk, partPlace, partOutfit};
    for (size_t i = 0; i < partPlaceNames.size(); ++i)
        places.push_back({partPlaceNames[i].c_str(),
                          i % 2 == 0 ? "registerEventHandler('animationStarted', 'onPlace')"
                                     : "registerEventHandler('animationStopped', 'onPlace')",
                          "false", partDrivers[i / 2], toCellar, inCellar, "", nullptr});
    const std::vector<std::pair<eReentryChange, const char*>> changes =
        set == 2 ? std::vector<std::pair<eReentryChange, const char*>>{
                       {eReentryChange::eStop, "stops the animation, action or speech its caller runs"},
                       {eReentryChange::eRestart, "starts what its caller runs again"},
                       {eReentryChange::eDecisionOff, "turns the conditions its caller decides on over"},
                       {eReentryChange::eDelete, "deletes the objects, buttons and animations its caller works on"},
                   }
        : set == 1 ? std::vector<std::pair<eReentryChange, const char*>>{
                       {eReentryChange::eScene, "leaves the scene"},
                       {eReentryChange::eKeeperAway, "sends the current character to another scene"},
                       {eReentryChange::eObjectsHidden, "hides the scene's objects"},
                       {eReentryChange::eInterfacesGone, "takes the current character's interfaces away"},
                   }
                 : std::vector<std::pair<eReentryChange, const char*>>{
                       {eReentryChange::eReplace, "replaces the game"},
                       {eReentryChange::eLoad, "loads a savegame"},
                       {eReentryChange::eChange, "changes what its caller works on"},
                       {eReentryChange::eAgain, "asks for the same call again"},
                   };
    const int logLevel = GetLogLevel();
    // The scripts' hooks and handlers are the process's: none answers in the next cell.
    const auto clearHooks = [&] {
        SetTextTextHook(u"");
        SetTextPositionHook(u"");
        SetTextRenderHook(u"");
        SetObjectRenderHook(u"");
        SetCharacterDirectionHook(u"");
        Control().SetSceneMousePositionHook(u"");
        if (auto* actionText = dynamic_cast<TGActionText*>(&Control().GetActionText()))
            actionText->SetActionTextHook(u"");
        SetAnimationStartedHandler(u"");
        SetAnimationStoppedHandler(u"");
        Control().SetTextStartedHandler(u"");
        Control().SetTextStoppedHandler(u"");
        ScriptGraphicsValues().shaderCallbacks.clear();
        ScriptGraphicsValues().lightmapCallback.clear();
        ClearScriptDrawFunctions();
        SetLogLevel(logLevel);
        if (debugger) {
            debugger->Uninstall(GetLuaState());
            debugger.reset();
            debugChannel.reset();
        }
    };
    const wxPoint saved(77, 88);
    bool first = true;
    // A developer's run of the places whose names hold this text.
    const char* only = std::getenv("QJ_REENTRY_PLACES_ONLY");
    for (const TReentryPlace& place : places)
        for (const auto& [change, changeName] : changes) {
            if (change == eReentryChange::eAgain && place.again.empty())
                continue;
            if (only && std::string(place.name).find(only) == std::string::npos)
                break;
            // Discovering: one run of the place with a handler that only counts.
            if (discovered && change != eReentryChange::eReplace)
                break;
            const std::string cell = std::string(place.name) + " / " + changeName;
            SCOPED_TRACE(cell);
            const TWatchdog guard(cell.c_str(), std::chrono::seconds(60));
            // Named before it runs: a sanitizer's report ends the program without the trace.
            std::fprintf(stderr, "Cell: %s\n", cell.c_str());
            if (!first)
                StartAfresh();
            first = false;
            m_renderer.empty = true;
            // The savegame a handler's load asks for: another marker, the keeper elsewhere.
            TGloamcrestGame& game = *Control().GetGame();
            TZorObjRef loader = game.CreateObject(eActions, TZorObjRef(), -1);
            loader.SetName(TUTF8String("Loader"));
            TZorObjRef part = game.CreateObject(eActionParts, loader, XmlId::ActionActionParts);
            part.SetInt(XmlId::ActionPartCommand, 145, 0); // LOAD_SAVE_AUTOSAVE 0 3
            part.SetInt(XmlId::ActionPartAltInt, kReentrySlot, 0);
            if (set == 2) {
                // Stops the speech the caller may run.
                TZorObjRef silencer = game.CreateObject(eActions, TZorObjRef(), -1);
                silencer.SetName(TUTF8String("Silencer"));
                game.CreateObject(eActionParts, silencer, XmlId::ActionActionParts)
                    .SetInt(XmlId::ActionPartCommand, 107, 0); // SKIP_TEXT
                Lua("ANIMATIONS = " + std::to_string(eAnimations) + " ACTIVE_ANIMATIONS = " +
                    std::to_string(eActiveAnimations) + " ACTIONS = " + std::to_string(eActions) +
                    "\nANIMATION_NAMES = {'Moth flutters', 'Moth hovers', 'Pointer active', 'Pointer inactive'}"
                    "\nACTION_NAMES = {'Scripted', 'Start', 'Look at the door', 'Talk to the moth'}"
                    "\nCONDITION_NAMES = {'Door open', 'Met the moth', 'Key taken'}"
                    "\nVALUE_NAMES = {'Oil', 'Cellar visits', 'Looks at the door'}"
                    "\nPARENT_FIELDS = {'SceneObjects', 'InterfaceButtons', 'ObjectAnimations', 'ButtonAnimations'}");
                lua_register(GetLuaState(), "runsOnItsOwn", &LuaRunsOnItsOwn);
                Lua(kReentryWorkLua);
            }
            TGCharacter* keeper = Control().GetCurrentCharacter();
            ASSERT_NE(keeper, nullptr);
            keeper->SetPosition(saved.x, saved.y);
            const wxString sampleName = GameRow().GetString(XmlId::GameGameName);
            Lua("marker = 'saved'");
            ASSERT_TRUE(Control().SaveGame(kReentrySlot));
            GameRow().SetString(XmlId::GameGameName, u"Running world", 0);
            keeper->SetPosition(120, 290);
            Lua("marker = 'running' engineEvents = '' calls = 0 later = 0 replaced = nil changed = false "
                "armed = false\n"
                "function onLater() later = later + 1 return false end");
            std::string action;
            switch (change) {
            case eReentryChange::eReplace:
                action = "replaced = tostring(pcall(replaceGame, 'sample.xml'))";
                break;
            case eReentryChange::eLoad:
                action = "startAction(Actions.Loader)";
                break;
            case eReentryChange::eChange:
                action = place.change;
                break;
            case eReentryChange::eAgain:
                action = place.again;
                break;
            case eReentryChange::eScene:
                action = toCellar;
                break;
            case eReentryChange::eKeeperAway:
                action = "Characters.Keeper.CharacterScene = Scenes.Cellar";
                break;
            case eReentryChange::eObjectsHidden: {
                TZorObjList objects;
                Scene("Lighthouse").GetLinks(XmlId::SceneObjects, 0, objects);
                for (TGloamcrestObject* object : objects)
                    action += "getObject('Scenes[Lighthouse].SceneObjects[" +
                              std::string(TZorObjRef(object).GetName().c_str()) + "]').ObjectVisibility = 0 ";
                break;
            }
            case eReentryChange::eInterfacesGone:
                action = "Characters.Keeper.CharacterInterfaces = {}";
                break;
            case eReentryChange::eStop:
                action = "stopWork(a, b, c)";
                break;
            case eReentryChange::eRestart:
                action = "restartWork(a, b, c)";
                break;
            case eReentryChange::eDecisionOff:
                action = "decideOtherwise()";
                break;
            case eReentryChange::eDelete:
                action = "deleteWork(a, b, c)";
                break;
            }
            const std::string when =
                *place.when ? std::string(place.when) : "calls == " + std::to_string(place.changingCall);
            // Discovering notes the site whose script the handler is, at its every call.
            if (discovered)
                scriptcallsites::RegisterHandlerNote(GetLuaState(), "noteCallSite");
            Lua(std::string("function onPlace(a, b, c) calls = calls + 1 ") + (discovered ? "noteCallSite() " : "") +
                "if not changed and (" + when + ") then changed = true " + (discovered ? "" : action) +
                " end return " + place.answer + " end");
            if (!place.arm.empty())
                Lua(place.arm);
            TLogCapture log(eLogWarning);
            if (discovered) {
                scriptcallsites::Begin();
                place.call();
                (*discovered)[place.name] = scriptcallsites::EndHandled();
                clearHooks();
                Lua("setmetatable(_G, nil)");
                continue;
            }
            place.call();
            EXPECT_GE(calls(), 1) << "the place never called its script";
            EXPECT_EQ(Lua("return tostring(changed)").at(0), "true") << "the changing call never came";
            if (change == eReentryChange::eChange)
                place.changed();
            if (change == eReentryChange::eAgain)
                place.repeated();
            for (int frame = 0; frame < 3; ++frame) {
                m_clock.Advance(40);
                Control().Update();
                Control().PaintFrame(false);
            }
            switch (change) {
            case eReentryChange::eReplace:
                // Refused only where the caller cannot let its world go; then with a reason.
                if (Lua("return replaced").at(0) == "true") {
                    EXPECT_EQ(GameRow().GetString(XmlId::GameGameName), sampleName) << "the new game";
                    EXPECT_EQ(CurrentSceneName(), "Lighthouse");
                } else {
                    EXPECT_EQ(GameRow().GetString(XmlId::GameGameName), wxString(u"Running world"));
                    EXPECT_TRUE(log.Contains("cannot be replaced") || log.Contains("not replaced") ||
                                log.Contains("already being replaced"))
                        << Lua("return replaced").at(0) << ": " << ::testing::PrintToString(log.Texts());
                }
                break;
            case eReentryChange::eLoad:
                EXPECT_NE(Events().find("LoadingSavegameSuccess"), std::string::npos);
                EXPECT_EQ(Lua("return marker").at(0), "saved");
                ASSERT_NE(Control().GetCurrentCharacter(), nullptr);
                EXPECT_EQ(Control().GetCurrentCharacter()->GetPosition(), saved);
                break;
            case eReentryChange::eScene:
                // A change asked for inside another one is refused, with a reason.
                if (place.restores)
                    EXPECT_TRUE(GameRow().GetLink(XmlId::GameCurrentScene) == Scenes().GetCurrentSceneRow())
                        << "the scene shown is the one the game row names";
                else
                    EXPECT_TRUE(CurrentSceneName() == "Cellar" || log.Contains("scene is currently faded"))
                        << "the scene shown is " << CurrentSceneName();
                break;
            case eReentryChange::eKeeperAway: {
                // The current character's move is a scene change: refused inside another one.
                const TZorObjRef keeperScene = Row(eCharacters, "Keeper").GetLink(XmlId::CharacterScene);
                if (!place.restores)
                    EXPECT_TRUE(keeperScene == Scene("Cellar") || log.Contains("scene is currently faded"))
                        << "the keeper is in '" << keeperScene.GetName().c_str() << "', the scene shown is "
                        << CurrentSceneName();
                for (const TManagedObject* item : Scenes().GetCurrentSceneObject()->GetDrawList())
                    if (item->GetId().GetTable() == eCharacters)
                        EXPECT_TRUE(TZorObjRef(*item).GetLink(XmlId::CharacterScene) == Scenes().GetCurrentSceneRow())
                            << "a character of another scene is drawn: " << item->GetName().ToUTF8();
                break;
            }
            case eReentryChange::eObjectsHidden:
                if (!place.restores && CurrentSceneName() == "Lighthouse")
                    for (const TManagedObject* item : Scenes().GetCurrentSceneObject()->GetDrawList())
                        if (item->GetId().GetTable() == eObjects)
                            EXPECT_EQ(item->GetVisibility(), 0.0f)
                                << "an object hidden is drawn: " << item->GetName().ToUTF8();
                break;
            case eReentryChange::eInterfacesGone:
                EXPECT_TRUE(Control().GetActiveInterfaces().empty()) << "the keeper's interfaces were taken away";
                break;
            case eReentryChange::eStop:
                if (place.restores)
                    break;
                for (const std::string& name :
                     Lua("local names = {} for _, n in ipairs(left.stopped) do names[#names + 1] = n end "
                         "return unpack(names)"))
                    EXPECT_FALSE(RunsOnItsOwn(Row(eAnimations, name.c_str())))
                        << "the animation stopped runs: " << name;
                EXPECT_EQ(Control().GetCurrentText(), nullptr) << "the speech stopped goes on";
                break;
            case eReentryChange::eRestart:
                listedOnce();
                break;
            case eReentryChange::eDecisionOff:
                if (place.restores)
                    break;
                for (const std::string& line :
                     Lua("local lines = {} for name, value in pairs(left.conditions) do "
                         "lines[#lines + 1] = name .. '=' .. tostring(value) end return unpack(lines)")) {
                    const std::string name = line.substr(0, line.find('='));
                    EXPECT_EQ(Row(eConditions, name.c_str()).GetBool(XmlId::ConditionValue),
                              line.substr(name.size() + 1) == "true")
                        << "the condition the handler turned over: " << name;
                }
                // The objects the conditions switch follow them as they are now.
                for (const TManagedObject* item : Scenes().GetCurrentSceneObject()->GetDrawList())
                    if (const auto* object = dynamic_cast<const TGObject*>(item))
                        EXPECT_EQ(object->IsActive(), TGObject::IsSwitchedOn(*object))
                            << "an object shown against its condition: " << item->GetName().ToUTF8();
                // So do the shown buttons that have a condition.
                for (const TGInterface* interface : Control().GetActiveInterfaces())
                    for (const TManagedObject* button : interface->GetButtons())
                        if (!button->GetLink(XmlId::ButtonCondition).IsEmpty())
                            EXPECT_EQ(button->IsActive(),
                                      button->GetBool(XmlId::ButtonConditionNegate) !=
                                          TSCondition(button->GetLink(XmlId::ButtonCondition)).Evaluate())
                                << "a button shown against its condition: " << button->GetName().ToUTF8();
                break;
            case eReentryChange::eDelete: {
                if (place.restores)
                    break;
                std::set<std::pair<int, int>> deleted;
                for (const std::string& id :
                     Lua("local ids = {} for _, d in ipairs(left.deleted) do ids[#ids + 1] = d[1] .. ' ' .. d[2] end "
                         "return unpack(ids)")) {
                    const int table = std::stoi(id);
                    const int number = std::stoi(id.substr(id.find(' ') + 1));
                    deleted.insert({table, number});
                    const TGloamcrestObject* row = Control().GetGame()->FindObject(TObjId(number, table));
                    EXPECT_TRUE(!row || row->IsEmpty()) << "a row deleted is there: " << id;
                }
                for (const TManagedObject* item : Scenes().GetCurrentSceneObject()->GetDrawList())
                    EXPECT_EQ(deleted.count({item->GetId().GetTable(), item->GetId().GetNumber()}), 0u)
                        << "a row deleted is drawn: " << item->GetName().ToUTF8();
                break;
            }
            default:
                break;
            }
            ExpectTheGameWhole();
            EXPECT_FALSE(log.Contains("assert failed"));
            EXPECT_FALSE(Control().IsRestoring());
            clearHooks();
            Lua("function onPlace() return " + std::string(place.answer) + " end setmetatable(_G, nil)");
            PlayWithInput();
            ExpectASaveAndALoad(kReentryCheckSlot);
        }
}

} // namespace
