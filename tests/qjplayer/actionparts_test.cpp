// The world-facing action parts on a test game: walking and turning characters, texts,
// volumes and movies, savegames made and loaded from inside actions, items, dialogs,
// interfaces, scrollable areas, object tweens, outfit animations and mouse event kinds.

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mmedialib/soundfakes.h"
#include "qjcommon/scripting/command.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjplayer/scripting/actionCommands.h"
#include "qjplayer/scripting/luaObjectBinding.h"
#include "qjplayer/scripting/playerCommands.h"
#include "support/animationrows.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/recordingcursor.h"
#include "support/tempdir.h"

using namespace ActionCommand;

namespace
{

// A movie player that opens whatever it is given and reports no further frame from Update. A movie
// started by a video part therefore counts as playing until the test itself calls UpdateMovie on
// the control, and is over right after that one call.
class TPlainMovie : public TMoviePlayer
{
  public:
    void Init(bool) override {}
    bool Open(const TMovieOpenArguments&) override { return true; }
    bool Update() override { return false; }
    void SetPaintCallback(std::function<void()>) override {}
    void SetInputCallback(std::function<void(const SDL_Event&)>) override {}
};

// Builds the replaceable parts of a game control and hands the fake sound and cursor back as plain
// pointers. The parts own both fakes, so the pointers are good only as long as the control that
// receives the parts. Each pointer is taken before std::move, because the unique_ptr is null
// afterwards.
TMasterControlParts MakeParts(TFakeSound*& sound, TRecordingCursor*& cursor)
{
    TMasterControlParts parts;
    auto recording = std::make_unique<TRecordingCursor>();
    cursor = recording.get();
    parts.m_pCursorControl = std::move(recording);
    auto fake = std::make_unique<TFakeSound>();
    sound = fake.get();
    parts.m_pSoundInterface = std::move(fake);
    parts.m_pMoviePlayer = std::make_unique<TPlainMovie>();
    return parts;
}

// Extends the action test game with a small world: one scene with a way system and one character,
// "hero", with an outfit. Both are made current twice, on the world control and as links of the
// game row, so code reading either place finds the same scene and character. No run-time character
// exists until a test calls MakeCharacter; tests that check only the rows do without one.
class ActionPartsTest : public ActionGameTest
{
  protected:
    // MakeParts fills m_pSound and m_pCursor by reference while m_world is being built, so the
    // body and the tests can use the fakes straight away.
    ActionPartsTest() : m_world(&m_game, MakeParts(m_pSound, m_pCursor))
    {
        m_scene = m_game.CreateObject(eScenes, m_game.GetMainObject(), XmlId::GameSceneLinks);
        GameRow().AddLink(XmlId::GameCurrentScene, m_scene, false);
        m_world.currentScene = m_scene;
        TZorObjRef way = m_game.CreateObject(eWaySystems, m_scene, XmlId::SceneWaySystems);
        // The walkable border is a square from 0 to 1000 on both axes. The places the tests send
        // the hero to, such as (900, 500) and (700, 400), lie inside it; a new destination should
        // too.
        way.SetPoints(XmlId::WaySystemBorder, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, 0);
        m_scene.AddLink(XmlId::SceneCurrentWaySystem, way, false);
        m_row = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
        m_row.SetName(TUTF8String("hero"));
        m_outfit = m_game.CreateObject(eOutfits, m_row, XmlId::CharacterOutfits);
        m_outfit.SetLinks(XmlId::OutfitWalkAnimations, TZorObjList(), false);
        m_outfit.SetLinks(XmlId::OutfitStandingAnimations, TZorObjList(), false);
        m_outfit.SetInt(XmlId::OutfitCharacterSpeed, 300, 0);
        m_row.AddLink(XmlId::CharacterCurrentOutfit, m_outfit, false);
        m_row.SetPoint(XmlId::CharacterActionDestPosition, wxPoint(-1, -1), 0);
        m_world.currentCharacter = m_row;
        GameRow().AddLink(XmlId::GameCurrentCharacter, m_row, false);
    }
    ~ActionPartsTest() override
    {
        // This body runs before the members and the base class are destroyed, so the character and
        // the running animations go while the world and the rows they refer to still exist. The
        // animations are reached through free functions, not through a member, so no member's
        // destructor here would end them.
        m_character.reset();
        DeleteAllAnimations();
    }
    /// The hero as a run-time character standing at (100, 500).
    THCharacter& MakeCharacter()
    {
        m_character = std::make_unique<THCharacter>(m_row, m_scene);
        // The world gets a plain pointer while m_character keeps the ownership. Call this once per
        // test: a second call would destroy the first character and leave its pointer in the list.
        m_world.characters.push_back(m_character.get());
        m_character->Reload();
        m_character->SetToScene(m_scene, wxPoint(100, 500), 270);
        m_character->UpdateSize();
        return *m_character;
    }
    TZorObjRef MakeObject(const wxPoint& position)
    {
        TZorObjRef object = m_game.CreateObject(eObjects, m_scene, XmlId::SceneObjects);
        object.SetPoint(XmlId::ObjectPosition, position, 0);
        return object;
    }
    // Like Part, but with the two links a part can carry. The three numbers mean something
    // different for each command: MOVE_OBJECT reads them as x, y and duration, SHOW_HIDE_ANIMATION
    // reads the first as show or hide and the third as the wait. A link left empty is a value too:
    // GIVE_ALL_ITEMS and FOLLOW_CHARACTER, for example, take it for the current character.
    static TPartSpec Linked(int command, int i, int ai, int ai2, const TZorObjRef& link,
                            const TZorObjRef& altLink = TZorObjRef())
    {
        return {command, i, ai, ai2, link, altLink};
    }

    // These two must stay declared before m_world. Members are initialised in the order of
    // declaration, so they are first set to null and then filled by MakeParts during the
    // construction of m_world. Declared after it, their null initialisers would run last and wipe
    // the pointers.
    TFakeSound* m_pSound = nullptr;
    TRecordingCursor* m_pCursor = nullptr;
    TFakeGameControl m_world;
    TZorObjRef m_scene;
    TZorObjRef m_outfit;
    TZorObjRef m_row;
    std::unique_ptr<THCharacter> m_character;
};

// ---------------------------------------------------------------------------
// Characters

TEST_F(ActionPartsTest, WalkWithoutWaitContinuesAtOnce)
{
    MakeCharacter();
    // The third number is the wait flag. With 0 the part only sends the character off, and the
    // next part runs in the same call: the counter is 1 without a Frame, although the row already
    // holds the new destination.
    Start(MakeAction("walk", {Part(SEND_CHARACTER_TO_POSITION, 900, 500, 0), Add(1)}));
    EXPECT_EQ(m_row.GetPoint(XmlId::CharacterDestination), wxPoint(900, 500));
    EXPECT_EQ(Counter(), 1);
}

TEST_F(ActionPartsTest, WalkWithWaitWaitsUntilTheWalkEnds)
{
    THCharacter& hero = MakeCharacter();
    // With the wait flag at 1 the action stops on the walk part and stays alive, so Start returns
    // it. The started flag on its row tells the following frames that the character has already
    // been sent and that the walk is now being waited for.
    THAction* running = Start(MakeAction("walk", {Part(SEND_CHARACTER_TO_POSITION, 900, 500, 1), Add(1)}));
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(hero.IsBusy());
    EXPECT_TRUE(running->GetBool(XmlId::ActionActionPartStarted));
    Frame();
    EXPECT_EQ(Counter(), 0);
    // Ending the walk does not push the action on by itself. The action looks at the character
    // again when it is next executed, so the counter changes only with the Frame below.
    hero.FinishWalkAtOnce();
    EXPECT_FALSE(hero.IsBusy());
    Frame();
    EXPECT_EQ(Counter(), 1);
}

TEST_F(ActionPartsTest, WalkInSkipModePlacesTheCharacter)
{
    THCharacter& hero = MakeCharacter();
    // AddAction queues the action without running it, unlike Start, so the skip pass is the first
    // to reach the walk part. In that pass the character is placed at (700, 400) directly: no walk
    // begins, the wait flag of 1 holds nothing up, and the started flag stays clear.
    THAction* running =
        AddAction(MakeAction("walk", {Part(SEND_CHARACTER_TO_POSITION, 700, 400, 1), Add(1)}));
    TSkipOutcome outcome;
    running->Execute(true, &outcome);
    EXPECT_EQ(m_row.GetPoint(XmlId::CharacterPosition), wxPoint(700, 400));
    EXPECT_FALSE(hero.IsBusy());
    EXPECT_FALSE(running->GetBool(XmlId::ActionActionPartStarted));
    EXPECT_EQ(Counter(), 1);
}

// A skip that finds the character just sent away (its row still holds the place it left) and
// then places it back there: the placement ends the walk, and finishing the walks afterwards, as
// the skip does, leaves the character where the last part put it.
TEST_F(ActionPartsTest, ASkipPlacesACharacterBackWhereItsWalkBegan)
{
    THCharacter& hero = MakeCharacter();
    // The normal pass stops on the first part with the walk just begun. No step of it has been
    // made, so the row still says (100, 500), which is also the target of the second part. A
    // placement that compared only the row's position would see nothing to do and leave the walk
    // running.
    THAction* running = Start(MakeAction("there and back", {Part(SEND_CHARACTER_TO_POSITION, 900, 500, 1),
                                                            Part(SEND_CHARACTER_TO_POSITION, 100, 500, 0), Add(1)}));
    ASSERT_NE(running, nullptr);
    ASSERT_TRUE(hero.IsBusy());
    ASSERT_EQ(m_row.GetPoint(XmlId::CharacterPosition), wxPoint(100, 500));
    TSkipOutcome outcome;
    running->Execute(true, &outcome);
    EXPECT_FALSE(hero.IsBusy());
    // Had the walk towards (900, 500) survived the skip, finishing it here would carry the hero
    // there. The row and the run-time character hold the position separately, so both are checked.
    hero.FinishWalkAtOnce();
    EXPECT_EQ(m_row.GetPoint(XmlId::CharacterPosition), wxPoint(100, 500));
    EXPECT_EQ(hero.GetPosition(), wxPoint(100, 500));
    EXPECT_EQ(Counter(), 1);
}

TEST_F(ActionPartsTest, TurnTowardsAnObjectTakesTheSinglePrecisionAngle)
{
    // Directions are degrees counted anticlockwise from the right, while y grows downwards on the
    // screen. An offset of (10, -10) is up and to the right, so 45; (0, 10) is straight down, so
    // 270. The eight cases cover the four quadrants and the four axes, where a division of dy by
    // dx would need special care.
    const struct {
        int dx, dy, direction;
    } cases[] = {{10, -10, 45}, {-10, -10, 135}, {-10, 10, 225}, {10, 10, 315},
                 {0, -10, 90},  {0, 10, 270},    {10, 0, 0},     {-10, 0, 180}};
    for (const auto& c : cases) {
        m_row.SetPoint(XmlId::CharacterPosition, wxPoint(100, 100), 0);
        // State 2 lets the turn through, whereas state 3 refuses it, as the next test shows. The
        // direction starts at -1, which is none of the expected values, so a turn that does not
        // happen fails in each of the cases.
        m_row.SetInt(XmlId::CharacterState, 2, 0);
        m_row.SetInt(XmlId::CharacterDirection, -1, 0);
        // The object's offset counts: half of the difference each.
        const TZorObjRef object = MakeObject(wxPoint(100 + c.dx / 2, 100 + c.dy / 2));
        // Position and offset add up to the wanted difference. For dx = -10 the object stands at x
        // = 95 with an offset of -5, together 90, which is 10 to the left of the character at 100.
        object.SetPoint(XmlId::ObjectOffset, wxPoint(c.dx - c.dx / 2, c.dy - c.dy / 2), 0);
        // The object to look at travels in the second link. The first link, the character to turn,
        // is left empty and so stands for the current character.
        Start(MakeAction("turn", {Linked(TURN_CHARACTER, 0, 0, 0, TZorObjRef(), object)}));
        EXPECT_EQ(m_row.GetInt(XmlId::CharacterDirection), c.direction) << c.dx << "," << c.dy;
    }
}

TEST_F(ActionPartsTest, AWalkingCharacterIsNotTurned)
{
    // A turn that meets state 3 is dropped, not kept for later: the direction stays 270. The same
    // part in state 2 takes effect at once. Without an object to look at, the part's first number
    // is the direction itself.
    m_row.SetInt(XmlId::CharacterState, 3, 0);
    m_row.SetInt(XmlId::CharacterDirection, 270, 0);
    Start(MakeAction("turn", {Part(TURN_CHARACTER, 90)}));
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterDirection), 270);
    m_row.SetInt(XmlId::CharacterState, 2, 0);
    Start(MakeAction("turn", {Part(TURN_CHARACTER, 90)}));
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterDirection), 90);
}

TEST_F(ActionPartsTest, ChangeCharacterWaitsForNoDialogAndNoTransition)
{
    TZorObjRef other = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    // While a text or dialog is still open the change is passed over and not waited for. The
    // current character stays, and the Add behind it runs in the same call.
    m_world.textAndDialogDone = false;
    Start(MakeAction("change", {Linked(CHANGE_CHARACTER, 0, 0, 0, other), Add(1)}));
    EXPECT_EQ(m_world.currentCharacter, m_row);
    EXPECT_EQ(Counter(), 1);

    m_world.textAndDialogDone = true;
    // A scene transition refuses the change as well, this time with a warning. The warning names
    // the action and its data id, so the expected text is put together from the action's own row.
    m_world.sceneControl.changingScene = true;
    TLogCapture log(eLogWarning);
    const TZorObjRef action = MakeAction("switch", {Linked(CHANGE_CHARACTER, 0, 0, 0, other)});
    Start(action);
    EXPECT_EQ(m_world.currentCharacter, m_row);
    EXPECT_TRUE(log.Contains("'Change character' action part of action 'switch' (data id: " +
                             std::to_string(action.GetId().GetNumber()) +
                             ") was not executed because scene is currently faded."));

    m_world.sceneControl.changingScene = false;
    Start(action);
    EXPECT_EQ(m_world.currentCharacter, m_row);
}

// ---------------------------------------------------------------------------
// Texts

TEST_F(ActionPartsTest, AnEndedSpeechTextContinuesInTheSameCall)
{
    const TZorObjRef text = m_game.CreateObject(eTexts, TZorObjRef(), -1);
    // The text is not listed in runningTexts, so the world reports it as already over. The part
    // shows it once, sees that it has ended, clears the started flag and lets the Add run, all
    // within a single Execute.
    THAction* running = AddAction(MakeAction("say", {Linked(DISPLAY_TEXT, 0, 0, 0, text), Add(1)}));
    running->Execute(false, nullptr);
    EXPECT_EQ(m_world.speechTexts.size(), 1u);
    EXPECT_EQ(Counter(), 1);
    EXPECT_FALSE(running->GetBool(XmlId::ActionActionPartStarted));
}

TEST_F(ActionPartsTest, ARunningSpeechTextHoldsTheActionAndStartsOnce)
{
    const TZorObjRef text = m_game.CreateObject(eTexts, TZorObjRef(), -1);
    // Listing the text here makes the world report it as still running until the list is cleared.
    // The action is executed again on each frame with the same part current, so the count of
    // speech texts must stay at 1: the started flag keeps the part from showing the text again.
    m_world.runningTexts.push_back(text);
    Start(MakeAction("say", {Linked(DISPLAY_TEXT, 0, 0, 0, text), Add(1)}));
    Frame();
    EXPECT_EQ(m_world.speechTexts.size(), 1u);
    EXPECT_EQ(Counter(), 0);
    m_world.runningTexts.clear();
    Frame();
    EXPECT_EQ(Counter(), 1);
    EXPECT_EQ(m_world.speechTexts.size(), 1u);
}

TEST_F(ActionPartsTest, ObjectTextAlignments)
{
    const TZorObjRef text = m_game.CreateObject(eTexts, TZorObjRef(), -1);
    const TZorObjRef owner = MakeObject(wxPoint(0, 0));
    TLogCapture log(eLogWarning);
    // The third number is the alignment of the part, and it is not passed on as it stands: 0, 1, 2
    // arrive at the control as 0, 2, 1. The unknown value 3 falls back to 0 with a warning, and
    // its text is displayed all the same, which is why four alignments are recorded.
    const TZorObjRef action = MakeAction("label", {Linked(DISPLAY_OBJECT_TEXT, 5, 6, 0, text, owner),
                                                   Linked(DISPLAY_OBJECT_TEXT, 5, 6, 1, text, owner),
                                                   Linked(DISPLAY_OBJECT_TEXT, 5, 6, 2, text, owner),
                                                   Linked(DISPLAY_OBJECT_TEXT, 5, 6, 3, text, owner)});
    Start(action);
    EXPECT_EQ(m_world.alignments, (std::vector<int>{0, 2, 1, 0}));
    EXPECT_TRUE(
        log.Contains("Invalid alignment for text in 'Display object text' action part of action 'label' "
                     "(data id: " +
                     std::to_string(action.GetId().GetNumber()) + ")."));
}

TEST_F(ActionPartsTest, RemoveTextHandsTheOwnerOverAlsoInSkipMode)
{
    const TZorObjRef owner = MakeObject(wxPoint(0, 0));
    // The owner of the text travels in the first link. A skip must still remove the text, since
    // otherwise it would stay on the screen after the skipped parts, so the call has to reach the
    // control in skip mode too.
    THAction* running = AddAction(MakeAction("remove", {Linked(REMOVE_TEXT, 0, 0, 0, owner)}));
    TSkipOutcome outcome;
    running->Execute(true, &outcome);
    ASSERT_EQ(m_world.removedTextOwners.size(), 1u);
    EXPECT_EQ(m_world.removedTextOwners[0], owner);
}

// ---------------------------------------------------------------------------
// Sounds and movies

TEST_F(ActionPartsTest, SetVolumeClampsAndIgnoresUnknownKinds)
{
    // The second of the five volumes is the sound volume. In SET_VOLUME the first number picks the
    // kind (0 sound, 1 music), the second the way (0 set, 1 raise, 2 lower) and the third the
    // amount. Here 90 + 30 = 120 is held at 100; further down 10 - 30 = -20 is held at 0.
    m_pSound->SetVolumes(100, 90, 100, 100, 100);
    Start(MakeAction("up", {Part(SET_VOLUME, 0, 1, 30)}));
    EXPECT_EQ(m_pSound->GetSoundVolume(), 100);
    m_pSound->SetVolumes(100, 10, 100, 100, 100);
    Start(MakeAction("down", {Part(SET_VOLUME, 0, 2, 30)}));
    EXPECT_EQ(m_pSound->GetSoundVolume(), 0);
    Start(MakeAction("music", {Part(SET_VOLUME, 1, 0, 40)}));
    EXPECT_EQ(m_pSound->GetMusicVolume(), 40);
    EXPECT_EQ(m_pSound->GetSoundVolume(), 0);
    TLogCapture log(eLogAssert);
    // Kind 5 does not exist, so none of the five volumes may change. The amount 70 differs from
    // each value they hold at this point (40, 0 and 100), so a write to the wrong one would show.
    Start(MakeAction("bad", {Part(SET_VOLUME, 5, 0, 70)}));
    EXPECT_EQ(m_pSound->GetMusicVolume(), 40);
    EXPECT_EQ(m_pSound->GetSoundVolume(), 0);
    EXPECT_EQ(m_pSound->GetSpeechVolume(), 100);
    EXPECT_EQ(m_pSound->GetMovieVolume(), 100);
    EXPECT_EQ(m_pSound->GetGlobalVolume(), 100);
}

TEST_F(ActionPartsTest, VideoModeFollowsTheNextPart)
{
    m_world.SetVideosEnabled(true);
    // The video part looks at the part behind it to choose how the movie is played: in front of a
    // scene change the movie kind is 3, as the last part it is 1. In both cases the action has
    // already stepped past the video, so the index is 1 while the movie runs.
    TZorObjRef before = MakeAction("intro", {Part(PLAY_VIDEO), Part(CHANGE_SCENE)});
    PartAt(before, 0).SetPath(XmlId::ActionPartPath, u"intro.ogv", 0);
    THAction* running = Start(before);
    EXPECT_EQ(m_world.GetMovieKind(), 3);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(Index(running), 1);

    TZorObjRef last = MakeAction("outro", {Part(PLAY_VIDEO)});
    PartAt(last, 0).SetPath(XmlId::ActionPartPath, u"outro.ogv", 0);
    running = Start(last);
    EXPECT_EQ(m_world.GetMovieKind(), 1);
    ASSERT_NE(running, nullptr);
    // The only part has been carried out, yet the action must not count as finished while its
    // movie plays. It ends with the first execution after the movie is over.
    EXPECT_FALSE(running->IsFinished());
    // After the movie the action goes on behind the video part and ends.
    m_world.UpdateMovie();
    EXPECT_FALSE(m_world.IsMoviePlaying());
    running->Execute(false, nullptr);
    EXPECT_TRUE(running->IsFinished());
}

TEST_F(ActionPartsTest, AnEmptyVideoPathPlaysNothingAndMovesOn)
{
    m_world.SetVideosEnabled(true);
    // With no path there is no movie to wait for, but the part still ends the current call. The
    // index is already 1 while the counter is 0, and the Add runs with the next Frame.
    THAction* running = Start(MakeAction("none", {Part(PLAY_VIDEO), Add(1)}));
    EXPECT_FALSE(m_world.IsMoviePlaying());
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(Index(running), 1);
    EXPECT_EQ(Counter(), 0);
    Frame();
    EXPECT_EQ(Counter(), 1);
}

// ---------------------------------------------------------------------------
// Savegames

class ActionPartsSavegame : public ActionPartsTest
{
  protected:
    ActionPartsSavegame()
    {
        // The running actions live outside the game's rows and have to be written into them before
        // the file is made; the other way round the file would lack them. The slot number is
        // ignored, so each save in a test replaces the one before it. ASSERT_TRUE leaves only this
        // lambda when it fails, not the test that triggered the save.
        m_world.onSave = [this](int) {
            SaveActions();
            ASSERT_TRUE(WriteSavegameFile(m_game, m_path));
        };
        // Mirrors the save: the rows come back first, then the running actions are rebuilt from
        // them. If the file cannot be loaded the function reports false and leaves the running
        // actions as they are.
        m_world.onLoad = [this](int) {
            if (!m_game.LoadSavegame(FromUTF8(m_path), wxString()))
                return false;
            LoadActionsFromSavegame();
            return true;
        };
    }
    /// The running action of the definition, or null.
    static THAction* RunningOf(const TZorObjRef& action)
    {
        // A finished action can stay in the list until a later frame clears it out, so finished
        // entries are passed over. The returned pointer belongs to the list: look it up again
        // after a load or a frame instead of keeping it.
        for (const auto& entry : GetRunningActionList())
            if (entry->GetAction() == action && !entry->IsFinished())
                return entry.get();
        return nullptr;
    }

    // Must be declared before m_path, whose initialiser builds the file name from this directory.
    TTempDir m_dir;
    std::string m_path = m_dir / "savegame.dat";
};

TEST_F(ActionPartsSavegame, AKeepSaveResumesAfterTheSavePart)
{
    // In LOAD_SAVE_GAME the first number is 1 for saving and 0 for loading. The second number 1
    // keeps the saving action in the savegame, standing behind its save part. The counter is 1 at
    // the moment of saving, so that is the value a load brings back.
    const TZorObjRef action =
        MakeAction("save", {Add(1), Part(LOAD_SAVE_GAME, 1, 1), Part(PAUSE, 1000), Add(10)});
    Start(action);
    EXPECT_EQ(Counter(), 1);
    // The loading action is not part of the savegame, so the load makes it vanish in the middle of
    // its own execution. Its Add(100) must not run on the loaded game: a counter of 101 would mean
    // that it did.
    const TZorObjRef loader = MakeAction("load", {Part(LOAD_SAVE_GAME, 0), Add(100)});
    Start(loader);
    EXPECT_EQ(Counter(), 1);
    EXPECT_EQ(RunningOf(loader), nullptr);
    THAction* resumed = RunningOf(action);
    ASSERT_NE(resumed, nullptr);
    // Index 2 is the pause, the part right after the save. Resuming at index 1 would save again on
    // each load.
    EXPECT_EQ(Index(resumed), 2);
    // It goes on with its pause and the part after it.
    m_clock.Advance(1001);
    // 1001 ms are just past the pause of 1000, so this frame ends the pause and runs the Add(10)
    // behind it: 1 + 10 = 11. The action is then at its end.
    Frame();
    EXPECT_EQ(Counter(), 11);
    EXPECT_EQ(RunningOf(action), nullptr);
}

TEST_F(ActionPartsSavegame, AFailedSaveIsLoggedAndTheActionGoesOn)
{
    // A save that fails does not stop the action. It leaves a warning with the action's name, and
    // the next part runs in the same call.
    m_world.saveSucceeds = false;
    TLogCapture log(eLogWarning);
    const TZorObjRef action = MakeAction("save", {Part(LOAD_SAVE_GAME, 1, 0), Add(1)});
    Start(action);
    EXPECT_TRUE(log.Contains("'Load/Save game' action part of action 'save'"));
    EXPECT_TRUE(log.Contains("did not save the game."));
    EXPECT_EQ(Counter(), 1);
}

TEST_F(ActionPartsSavegame, AKeepSaveAsTheLastPartStoresTheActionFinished)
{
    // Nothing follows the save, so an action kept in the savegame has no part left to resume. It
    // has to be stored as finished, or the load would bring back an action that stands behind its
    // last part. Both parts reach the control with slot -1.
    const TZorObjRef action = MakeAction("save", {Add(1), Part(LOAD_SAVE_GAME, 1, 1)});
    Start(action);
    const TZorObjRef loader = MakeAction("load", {Part(LOAD_SAVE_GAME, 0)});
    Start(loader);
    EXPECT_EQ(RunningOf(action), nullptr);
    EXPECT_EQ(RunningOf(loader), nullptr);
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"SaveGame -1", "LoadSavegame -1"}));
}

TEST_F(ActionPartsSavegame, AnAutosaveOutsideTheNumbersLoadsNothingAndEnds)
{
    // The number 100 is outside the range of autosaves, and the two directions treat this
    // differently. A load ends the action on the spot, so its Add does not run; a save is left out
    // and the action continues. In neither case does a call reach the control.
    THAction* running = Start(MakeAction("bookmark", {Part(LOAD_SAVE_AUTOSAVE, 0, 100), Add(1)}));
    EXPECT_EQ(running, nullptr);
    EXPECT_EQ(Counter(), 0);
    EXPECT_TRUE(m_world.calls.empty());
    Start(MakeAction("bookmark save", {Part(LOAD_SAVE_AUTOSAVE, 1, 100), Add(1)}));
    EXPECT_EQ(Counter(), 1);
    EXPECT_TRUE(m_world.calls.empty());
}

TEST_F(ActionPartsSavegame, ALoadFromEveryActionContextLeavesTheSavegamesGame)
{
    // The savegame: the counter at 1 and one action waiting in its pause, to add 10 after it.
    // Whatever asked for the load, the game afterwards is that savegame: the context neither
    // goes on in it nor writes its state over it.
    struct TCell {
        const char* context;
        bool immediately; // GameExecuteCalledActionImmediately
        // Starts the context from which the load is made. The argument is the shared loader
        // action; a cell that carries its own load part ignores it.
        std::function<void(const TZorObjRef& loader)> run;
    };
    const TZorObjRef save = MakeAction("save", {Add(1), Part(LOAD_SAVE_GAME, 1, 1), Part(PAUSE, 1000), Add(10)});
    // Whatever stands behind a load adds to the counter, so a wrong sum shows who went on. A
    // counter of 1001, for instance, means that this loader continued on the loaded game, and 101
    // points to the Add(100) of a caller.
    const TZorObjRef loader = MakeAction("loader", {Part(LOAD_SAVE_GAME, 0), Add(1000)});
    // Calls the given action and then goes on with parts of its own. The pause of 9000 outlasts
    // the 1001 ms that the loop lets pass, so a caller that wrongly survived the load would still
    // be in the list when it is checked.
    const auto caller = [&](const TZorObjRef& called) {
        return MakeAction("caller", {{CALL_ACTION, 0, 0, 0, called}, Add(100), Part(PAUSE, 9000)});
    };
    const std::vector<TCell> cells = {
        {"the load part", false, [&](const TZorObjRef&) { Start(MakeAction("context", {Part(LOAD_SAVE_GAME, 0), Add(100)})); }},
        {"a called action run at once", true, [&](const TZorObjRef& load) { Start(caller(load)); }},
        {"two levels of called actions run at once", true,
         [&](const TZorObjRef& load) {
             // Here the load happens two calls deep. Both the inner caller and this outer action
             // have to notice, on the way back, that the game under them was replaced, and stop
             // without running their next part.
             Start(MakeAction("outer", {{CALL_ACTION, 0, 0, 0, caller(load)}, Add(10000), Part(PAUSE, 9000)}));
         }},
        {"a queued called action", false, [&](const TZorObjRef& load) { Start(caller(load)); }},
        {"the skip pass, the load before the skip point", false,
         [&](const TZorObjRef&) {
             // The action waits in its pause until SkipCutscene runs the rest in skip mode. The
             // load lies before the closing CUTSCENE part, so the skip pass itself meets it and
             // has to break off there, without finishing the cutscene.
             Start(MakeAction("cutscene", {Part(CUTSCENE, 0), Part(PAUSE, 9000), Part(LOAD_SAVE_GAME, 0), Add(100),
                                           Part(CUTSCENE, 1), Add(1000)}));
             SkipCutscene();
         }},
        {"the skip pass, the load after the skip point", false,
         [&](const TZorObjRef&) {
             // The skip ends at the closing CUTSCENE part, and the load behind it is left to
             // normal execution. That is why this cell needs a Frame of its own before the load
             // has happened.
             Start(MakeAction("cutscene", {Part(CUTSCENE, 0), Part(PAUSE, 9000), Part(CUTSCENE, 1),
                                           Part(LOAD_SAVE_GAME, 0), Add(100)}));
             SkipCutscene();
             Frame();
         }},
        {"a waiting called action in the skip pass", false,
         [&](const TZorObjRef&) {
             // The called action waits in a pause of its own while the caller waits in another.
             // Skipping the cutscene carries the called action through its pause as well, and so
             // arrives at the load inside it.
             const TZorObjRef called = MakeAction("called", {Part(PAUSE, 9000), Part(LOAD_SAVE_GAME, 0), Add(10)});
             Start(MakeAction("cutscene", {Part(CUTSCENE, 0), {CALL_ACTION, 0, 0, 0, called}, Part(PAUSE, 9000),
                                           Part(CUTSCENE, 1), Add(100)}));
             SkipCutscene();
         }},
        {"a called action run at once in the skip pass", true,
         [&](const TZorObjRef& load) {
             // The call is reached only by the skip pass, and with the immediate flag set the
             // loader runs inside that pass. The load must end both the loader and the skip of the
             // cutscene around it.
             Start(MakeAction("cutscene", {Part(CUTSCENE, 0), Part(PAUSE, 9000), {CALL_ACTION, 0, 0, 0, load},
                                           Add(100), Part(CUTSCENE, 1), Add(1000)}));
             SkipCutscene();
         }},
    };
    for (const TCell& cell : cells) {
        SCOPED_TRACE(cell.context);
        // Each cell starts from nothing: no running actions, the counter at 0 and the flag of the
        // cell. The flag is written before the save, so the savegame holds the same value and a
        // load does not change it.
        DeleteAllActions();
        m_counter.SetInt(XmlId::ValueInt, 0, 0);
        GameRow().SetBool(XmlId::GameExecuteCalledActionImmediately, cell.immediately, 0);
        // Writes the savegame anew for each cell and leaves the saving action waiting in its
        // pause. The recorded calls are cleared afterwards, so that the list checked below holds
        // what the context caused and not this save.
        ASSERT_NE(Start(save), nullptr);
        ASSERT_EQ(Counter(), 1);
        m_world.calls.clear();

        TLogCapture log(eLogAssert);
        cell.run(loader);
        ASSERT_FALSE(m_world.calls.empty());
        EXPECT_EQ(m_world.calls.back(), "LoadSavegame -1") << "nothing of the context ran after the load";
        EXPECT_EQ(Counter(), 1);
        // A cutscene keeps its state in the game row. If the context wrote its own state after the
        // load, a hidden cursor or a link to the cutscene action would turn up here in a game that
        // was saved without either.
        EXPECT_FALSE(GameRow().GetBool(XmlId::GameHideCursor)) << "the savegame shows the cursor";
        EXPECT_TRUE(GameRow().GetLink(XmlId::GameCutsceneAction).IsEmpty());
        Frame();
        // After one more frame exactly one action may be left, the saved one, still at its pause
        // with index 2. A context that survived the load would show up as a second entry.
        ASSERT_EQ(GetRunningActionList().size(), 1u);
        EXPECT_EQ(GetRunningActionList()[0]->GetAction(), save);
        EXPECT_EQ(Index(GetRunningActionList()[0].get()), 2);
        EXPECT_FALSE(log.Contains("assert failed")) << "the index stays consistent";
        // The pause of the saved action runs out and its Add(10) makes the 1 an 11. The list is
        // then empty, so nothing of the context was waiting behind it either.
        m_clock.Advance(1001);
        Frame();
        EXPECT_EQ(Counter(), 11) << "the savegame's action went on, and nothing else";
        EXPECT_TRUE(GetRunningActionList().empty());
    }
}

// ---------------------------------------------------------------------------
// Items, dialogs, interfaces, scenes

TEST_F(ActionPartsTest, RemovingThePickedUsedItemDropsItFromTheCursor)
{
    const TZorObjRef item = MakeObject(wxPoint(0, 0));
    TSCharacter(m_row).AddItem(item, false);
    GameRow().AddLink(XmlId::GameUsedItem, item, false);
    GameRow().SetBool(XmlId::GameUsedItemPicked, true, 0);
    // The first number 1 means removal. Taking the item out of the character's list is not enough
    // when it is also the item in hand: the link in the game row, the picked flag and the cursor
    // image have to go with it, or the player would go on using an item that nobody holds.
    Start(MakeAction("take", {Linked(ADD_REMOVE_ITEM, 1, 0, 0, item)}));
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameUsedItem).IsEmpty());
    EXPECT_FALSE(GameRow().GetBool(XmlId::GameUsedItemPicked));
    EXPECT_EQ(m_pCursor->calls, (std::vector<std::string>{"RemoveItemCursor"}));
    TZorObjList items;
    m_row.GetLinksSorted(XmlId::CharacterItems, items);
    EXPECT_TRUE(items.empty());
}

TEST_F(ActionPartsTest, RemoveAllItemsDropsTheUsedItemOfAnyoneAndEmptiesTheList)
{
    const TZorObjRef lamp = MakeObject(wxPoint(0, 0));
    const TZorObjRef key = MakeObject(wxPoint(0, 0));
    TSCharacter(m_row).AddItem(lamp, false);
    // The key in hand belongs to someone else.
    TZorObjRef keeper = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    TSCharacter(keeper).AddItem(key, false);
    GameRow().AddLink(XmlId::GameUsedItem, key, false);
    GameRow().SetBool(XmlId::GameUsedItemPicked, true, 0);

    // The item in hand is dropped although the hero does not own it: the key is in the keeper's
    // list and stays there. Only the list of the part's character, here the current one, is
    // emptied.
    Start(MakeAction("empty pockets", {Part(REMOVE_ALL_ITEMS)}));
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameUsedItem).IsEmpty());
    EXPECT_FALSE(GameRow().GetBool(XmlId::GameUsedItemPicked));
    EXPECT_EQ(m_pCursor->calls, (std::vector<std::string>{"RemoveItemCursor"}));
    TZorObjList held;
    m_row.GetLinks(XmlId::CharacterItems, 0, held);
    EXPECT_TRUE(held.empty());
    TZorObjList kept;
    keeper.GetLinks(XmlId::CharacterItems, 0, kept);
    EXPECT_EQ(kept.size(), 1u) << "only the character of the part loses its items";
}

TEST_F(ActionPartsTest, GiveAllItemsMovesThemOnceAndAGiftToOneselfKeepsThem)
{
    MakeCharacter();
    TZorObjRef keeperRow = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    THCharacter keeper(keeperRow, m_scene);
    // The world needs the run-time character as well as its row. Both entries are taken out again
    // at the end of the test.
    m_world.characters.push_back(&keeper);
    m_world.runtimeCharacters.push_back(keeperRow);
    const auto item = [this](const char* name) {
        TZorObjRef row = MakeObject(wxPoint(0, 0));
        row.SetName(TUTF8String(name));
        return row;
    };
    const TZorObjRef lamp = item("lamp"), rope = item("rope"), key = item("key");
    // Returns the names in the order of the stored links, since the order after the gift is part
    // of what is checked.
    const auto held = [](const TZorObjRef& character) {
        TZorObjList items;
        character.GetLinks(XmlId::CharacterItems, 0, items);
        std::vector<std::string> names;
        for (const TGloamcrestObject* entry : items)
            names.emplace_back(entry->GetName().c_str());
        return names;
    };
    for (const TZorObjRef* carried : {&lamp, &rope})
        TSCharacter(m_row).AddItem(*carried, false);

    // Both links empty: the current character gives to the current character.
    Start(MakeAction("to oneself", {Part(GIVE_ALL_ITEMS)}));
    EXPECT_EQ(held(m_row), (std::vector<std::string>{"lamp", "rope"}));
    Start(MakeAction("to oneself by name", {Linked(GIVE_ALL_ITEMS, 0, 0, 0, m_row, m_row)}));
    EXPECT_EQ(held(m_row), (std::vector<std::string>{"lamp", "rope"}));

    for (const TZorObjRef* carried : {&key, &rope})
        TSCharacter(keeperRow).AddItem(*carried, false);
    // The hero gives lamp and rope to a keeper who already holds key and rope. The keeper's own
    // items stay in front, the rope is not entered twice and the lamp goes to the end: key, rope,
    // lamp.
    Start(MakeAction("to the keeper", {Linked(GIVE_ALL_ITEMS, 0, 0, 0, TZorObjRef(), keeperRow)}));
    EXPECT_TRUE(held(m_row).empty());
    EXPECT_EQ(held(keeperRow), (std::vector<std::string>{"key", "rope", "lamp"}));
    // The keeper is a local variable and m_world outlives it, so the world has to let go of it
    // before the test returns. The checks above are EXPECTs for the same reason: an ASSERT would
    // return early and leave the pointers behind.
    m_world.runtimeCharacters.pop_back();
    m_world.characters.pop_back();
}

TEST_F(ActionPartsTest, ADialogEndedInTheSameCallIsNotOpened)
{
    const TZorObjRef dialog = m_game.CreateObject(eDialogs, TZorObjRef(), -1);
    // A dialog ended by one part keeps a later part of the same call from opening another: the
    // START_DIALOG is passed over and not put off. The same part in an action started afterwards
    // opens the dialog as usual.
    Start(MakeAction("talk", {Part(END_DIALOG), Linked(START_DIALOG, 0, 0, 0, dialog)}));
    EXPECT_TRUE(m_world.openDialog.IsEmpty());
    Start(MakeAction("talk again", {Linked(START_DIALOG, 0, 0, 0, dialog)}));
    EXPECT_EQ(m_world.openDialog, dialog);
}

TEST_F(ActionPartsTest, ShowHideInterfaceTogglesEveryInterfaceOfTheClass)
{
    const TZorObjRef inventory = m_game.CreateObject(eInterfaceClasses, TZorObjRef(), -1);
    TZorObjList interfaces;
    std::vector<TZorObjRef> rows;
    // One interface starts visible and the other hidden. Toggling must flip each by its own state;
    // working out one value and writing it to both would fail for one of them.
    for (bool visible : {true, false}) {
        TZorObjRef row = m_game.CreateObject(eInterfaces, TZorObjRef(), -1);
        row.AddLink(XmlId::InterfaceInterfaceClass, inventory, false);
        row.SetBool(XmlId::InterfaceVisible, visible, 0);
        interfaces.AddRef(row);
        rows.push_back(row);
    }
    m_row.SetLinks(XmlId::CharacterInterfaces, interfaces, false);
    Start(MakeAction("toggle", {Linked(SHOW_HIDE_INTERFACE, 2, 0, 0, inventory)}));
    EXPECT_FALSE(rows[0].GetBool(XmlId::InterfaceVisible));
    EXPECT_TRUE(rows[1].GetBool(XmlId::InterfaceVisible));
}

TEST_F(ActionPartsTest, ScrollableAreaEdges)
{
    m_scene.SetRect(XmlId::SceneScrollableArea, wxRect(0, 20, 640, 480), 0);
    // The two numbers are the first and the last column of the area, both included: the width is
    // 899 - 100 + 1 = 800. The vertical part of the rectangle must come through unchanged.
    Start(MakeAction("area", {Part(SET_SCROLLABLE_AREA_HORIZONTAL, 100, 899)}));
    const wxRect area = m_scene.GetRect(XmlId::SceneScrollableArea);
    EXPECT_EQ(area.x, 100);
    EXPECT_EQ(area.width, 800);
    EXPECT_EQ(area.y, 20);
    EXPECT_EQ(area.height, 480);
}

// ---------------------------------------------------------------------------
// Helpers

TEST(EventKindFromMouseCode, Table)
{
    // Codes run from 1 to 13 and the array starts at 0, hence the code - 1 below. Codes outside
    // that range, negative ones included, give kind 0, which some codes inside it give as well.
    const int kinds[] = {0, 3, 1, 1, 4, 0, 0, 2, 2, 7, 7, 8, 9};
    for (int code = 1; code <= 13; ++code)
        EXPECT_EQ(EventKindFromMouseCode(code), kinds[code - 1]) << code;
    for (int code : {0, -1, 14, 1000})
        EXPECT_EQ(EventKindFromMouseCode(code), 0) << code;
}

TEST_F(ActionPartsTest, AMoveDuringAnotherContinuesFromTheOffsetReached)
{
    const TZorObjRef object = MakeObject(wxPoint(200, 200));
    Start(MakeAction("slide", {Linked(MOVE_OBJECT, 100, 0, 1000, object)}));
    // Half of the 1000 ms have passed, so the object has gone 50 of its 100 pixels.
    m_world.UpdateObjectTweens(500);
    EXPECT_EQ(object.GetPoint(XmlId::ObjectOffset), wxPoint(50, 0));
    Start(MakeAction("slide more", {Linked(MOVE_OBJECT, 10, 20, 1000, object)}));
    // The second move replaces the first one instead of running beside it, and it counts from the
    // offset already reached: (50, 0) + (10, 20) = (60, 20). The 50 pixels still missing from the
    // first move are given up. Once the tween has arrived it is removed from the list.
    ASSERT_EQ(m_world.GetObjectTweens().size(), 1u);
    m_world.UpdateObjectTweens(1000);
    EXPECT_EQ(object.GetPoint(XmlId::ObjectOffset), wxPoint(60, 20));
    EXPECT_TRUE(m_world.GetObjectTweens().empty());
}

TEST_F(ActionPartsTest, MoveObjectToWithNoDurationArrivesOnTheNextUpdate)
{
    const TZorObjRef object = MakeObject(wxPoint(200, 200));
    // The target is a place in the scene, while the tween works on the offset from the object's
    // own position: 250 - 200 = 50 and 150 - 200 = -50. With a duration of 0 the whole way is made
    // in the next update, however short that update is.
    Start(MakeAction("jump", {Linked(MOVE_OBJECT_TO, 250, 150, 0, object)}));
    m_world.UpdateObjectTweens(16);
    EXPECT_EQ(object.GetPoint(XmlId::ObjectOffset), wxPoint(50, -50));
}

TEST_F(ActionPartsTest, AnOutfitAnimationWaitsForTheCharacterAnimation)
{
    THCharacter& hero = MakeCharacter();
    TZorObjRef wave = m_game.CreateObject(eAnimations, m_outfit, XmlId::OutfitCharacterAnimations);
    SetTestFrames(wave, 2, 100, 0);
    TZorObjRef bow = m_game.CreateObject(eAnimations, m_outfit, XmlId::OutfitCharacterAnimations);
    SetTestFrames(bow, 2, 100, 0);
    TGAnimation* first = StartAnimation(wave, false);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(hero.IsPlayingCharacterAnimation());
    // An outfit's animation is shown by the character itself, so the character's row also answers
    // as active while one is playing.
    EXPECT_TRUE(IsActionAnimationActive(m_row));
    // A character plays one such animation at a time. A second start is refused with null, and the
    // first one goes on unharmed. Callers have to expect null here.
    EXPECT_EQ(StartAnimation(bow, false), nullptr);
    EXPECT_EQ(hero.GetCurrentAnimationDefinition(), wave);
    // Hiding names a definition, and the character shows wave, not bow. The call must therefore
    // leave the running animation alone, while the same call with wave ends it.
    HideActionAnimation(bow);
    EXPECT_TRUE(hero.IsPlayingCharacterAnimation());
    HideActionAnimation(wave);
    EXPECT_FALSE(hero.IsPlayingCharacterAnimation());
}

TEST_F(ActionPartsTest, SetUsedItemPicksOnlyWithOne)
{
    const TZorObjRef item = MakeObject(wxPoint(0, 0));
    // With 1 the item is used and picked up, so the cursor takes on its image. With 0 the same
    // item is no longer picked, and the image is taken off the cursor again.
    Start(MakeAction("pick", {Linked(SET_USED_ITEM, 1, 0, 0, item)}));
    EXPECT_EQ(GameRow().GetLink(XmlId::GameUsedItem), item);
    EXPECT_TRUE(GameRow().GetBool(XmlId::GameUsedItemPicked));
    Start(MakeAction("use", {Linked(SET_USED_ITEM, 0, 0, 0, item)}));
    EXPECT_FALSE(GameRow().GetBool(XmlId::GameUsedItemPicked));
    EXPECT_EQ(m_pCursor->calls,
              (std::vector<std::string>{"SetItemCursor " + std::to_string(item.GetId().GetNumber()),
                                        "RemoveItemCursor"}));
}

TEST_F(ActionPartsTest, SceneMusicInSkipModeListsTheSceneOnce)
{
    // Both parts have no link and so write to the current scene. A skip notes the scenes whose
    // music changed in its outcome, and a scene changed twice must appear there once. The values
    // of the last part win: b.ogg at volume 70.
    TZorObjRef change = MakeAction("music", {Part(SET_SCENE_MUSIC, 80, 10), Part(SET_SCENE_MUSIC, 70, 0)});
    PartAt(change, 0).SetPath(XmlId::ActionPartPath, u"a.ogg", 0);
    PartAt(change, 1).SetPath(XmlId::ActionPartPath, u"b.ogg", 0);
    THAction* running = AddAction(change);
    TSkipOutcome outcome;
    running->Execute(true, &outcome);
    ASSERT_EQ(outcome.musicScenes.size(), 1u);
    EXPECT_EQ(outcome.musicScenes[0], m_scene);
    EXPECT_EQ(m_scene.GetPath(XmlId::SceneBackgroundMusic), u"b.ogg");
    EXPECT_EQ(m_scene.GetInt(XmlId::SceneMusicVolume), 70);
}

TEST_F(ActionPartsTest, ChangeSceneRecordsInSkipModeAndChangesOtherwise)
{
    TZorObjRef other = m_game.CreateObject(eScenes, m_game.GetMainObject(), XmlId::GameSceneLinks);
    TZorObjRef door = m_game.CreateObject(eObjects, other, XmlId::SceneObjects);
    // The part names an object, not a scene; the scene to go to is the one that owns the door. In
    // skip mode the target is only noted in the outcome, so that the scene control is not called
    // in the middle of the pass. A normal execution calls it at once.
    THAction* running = AddAction(MakeAction("go", {Linked(CHANGE_SCENE, 0, -1, 0, door)}));
    TSkipOutcome outcome;
    running->Execute(true, &outcome);
    EXPECT_EQ(outcome.scene, other);
    EXPECT_TRUE(m_world.sceneControl.changedTo.empty());
    Start(MakeAction("go now", {Linked(CHANGE_SCENE, 0, -1, 0, door)}));
    ASSERT_EQ(m_world.sceneControl.changedTo.size(), 1u);
    EXPECT_EQ(m_world.sceneControl.changedTo[0], other);
}

TEST_F(ActionPartsTest, ScenePartsDuringATransitionLogAndAreNotRepeated)
{
    // During a transition both the scene part and the save are refused, each with its own warning.
    // They are passed over and not tried again later, so the Add runs in the same call.
    m_world.sceneControl.changingScene = true;
    TLogCapture log(eLogWarning);
    const TZorObjRef action =
        MakeAction("menu", {Linked(SHOW_SCENE, 0, 0, 0, m_scene), Part(LOAD_SAVE_GAME, 1, 1), Add(1)});
    Start(action);
    const std::string id = std::to_string(action.GetId().GetNumber());
    EXPECT_TRUE(log.Contains("'Show scene' action part of action 'menu' (data id: " + id +
                             ") was not executed because scene is currently faded."));
    EXPECT_TRUE(log.Contains("'Load/Save game' action part of action 'menu' (data id: " + id +
                             ") was not executed because scene is currently faded."));
    EXPECT_TRUE(m_world.sceneControl.changedTo.empty());
    EXPECT_TRUE(m_world.calls.empty());
    EXPECT_EQ(Counter(), 1);
}

TEST_F(ActionPartsTest, SetCharacterInterfaceKeepsTheItemScrollPosition)
{
    const TZorObjRef inventory = m_game.CreateObject(eInterfaceClasses, TZorObjRef(), -1);
    const TZorObjRef verbs = m_game.CreateObject(eInterfaceClasses, TZorObjRef(), -1);
    auto make = [&](const TZorObjRef& interfaceClass, int scroll) {
        TZorObjRef row = m_game.CreateObject(eInterfaces, TZorObjRef(), -1);
        row.AddLink(XmlId::InterfaceInterfaceClass, interfaceClass, false);
        row.SetInt(XmlId::InterfaceItemsScrollPosition, scroll, 0);
        return row;
    };
    const TZorObjRef oldBag = make(inventory, 12);
    const TZorObjRef panel = make(verbs, 0);
    const TZorObjRef newBag = make(inventory, 0);
    TZorObjList interfaces;
    interfaces.AddRef(oldBag);
    interfaces.AddRef(panel);
    m_row.SetLinks(XmlId::CharacterInterfaces, interfaces, false);
    // A character has one interface per class. The new bag is of the same class as the old one and
    // replaces it, while the panel of the other class stays. The replacement goes to the end of
    // the list and takes over the scroll position 12, so the player's place in the inventory is
    // kept.
    Start(MakeAction("bag", {Linked(SET_CHARACTER_INTERFACE, 0, 0, 0, newBag)}));
    TZorObjList now;
    m_row.GetLinksSorted(XmlId::CharacterInterfaces, now);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(TZorObjRef(now[0]), panel);
    EXPECT_EQ(TZorObjRef(now[1]), newBag);
    EXPECT_EQ(newBag.GetInt(XmlId::InterfaceItemsScrollPosition), 12);
}

TEST_F(ActionPartsTest, AnimationFramesAndPositionOfARunningAnimation)
{
    const TZorObjRef object = MakeObject(wxPoint(0, 0));
    TZorObjRef animation = m_game.CreateObject(eAnimations, object, XmlId::ObjectAnimations);
    SetTestFrames(animation, 4, 100, 0);
    // Not running: nothing to write.
    Start(MakeAction("last", {Linked(SET_ANIMATION_LAST_FRAME, 2, 0, 0, animation)}));
    // Writing to an animation that does not run must not create a running one as a side effect.
    EXPECT_EQ(GetRunningAnimation(animation), nullptr);
    ASSERT_NE(StartAnimation(animation, false), nullptr);
    // The third number of MOVE_ANIMATION picks the way: 0 sets the position, 1 adds to it, 2
    // subtracts from it. From (0, 0) the three parts give (10, 20), then (11, 22), then (6, 17).
    Start(MakeAction("frames", {Linked(SET_ANIMATION_LAST_FRAME, 2, 0, 0, animation),
                                Linked(MOVE_ANIMATION, 10, 20, 0, animation),
                                Linked(MOVE_ANIMATION, 1, 2, 1, animation),
                                Linked(MOVE_ANIMATION, 5, 5, 2, animation)}));
    // The values go to the row of the running animation, which is found through the id of its
    // definition. This is where the results have to be looked for.
    const TZorObjRef active = m_game.GetActiveObject(eActiveAnimations, animation.GetId());
    ASSERT_FALSE(active.IsEmpty());
    EXPECT_EQ(active.GetInt(XmlId::AnimationLastFrame), 2);
    EXPECT_EQ(active.GetPoint(XmlId::AnimationCurrentPosition), wxPoint(6, 17));
}

TEST_F(ActionPartsTest, ShowingAnAnimationWithWaitWaitsUntilItIsHidden)
{
    const TZorObjRef object = MakeObject(wxPoint(0, 0));
    TZorObjRef animation = m_game.CreateObject(eAnimations, object, XmlId::ObjectAnimations);
    SetTestFrames(animation, 2, 100, -1);
    // The first number shows the animation with 0 and hides it with 1; the third is the wait. The
    // action stays on this part for as long as the animation is active, whoever started or hides
    // it.
    THAction* running = Start(MakeAction("show", {Linked(SHOW_HIDE_ANIMATION, 0, 0, 1, animation), Add(1)}));
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(IsActionAnimationActive(animation));
    EXPECT_TRUE(running->GetBool(XmlId::ActionActionPartStarted));
    Frame();
    EXPECT_EQ(Counter(), 0);
    // A second action ends the animation the first one waits for. The waiting action notices with
    // its next execution, so the counter follows one Frame later.
    Start(MakeAction("hide", {Linked(SHOW_HIDE_ANIMATION, 1, 0, 0, animation)}));
    EXPECT_FALSE(IsActionAnimationActive(animation));
    Frame();
    EXPECT_EQ(Counter(), 1);
}

TEST_F(ActionPartsTest, TheSkipPassEndsShownAnimationsAndPlayingSounds)
{
    const TZorObjRef object = MakeObject(wxPoint(0, 0));
    TZorObjRef animation = m_game.CreateObject(eAnimations, object, XmlId::ObjectAnimations);
    SetTestFrames(animation, 2, 100, -1);
    TZorObjRef scene =
        MakeAction("cutscene", {Part(CUTSCENE, 0), Linked(SHOW_HIDE_ANIMATION, 0, 0, 0, animation),
                                Part(PLAY_SOUND_LOOP, 100, 0, 1), Part(PLAY_SOUND, 100, 0, 1),
                                Part(PAUSE, 5000), Part(CUTSCENE, 1)});
    PartAt(scene, 2).SetPath(XmlId::ActionPartPath, u"loop.ogg", 0);
    PartAt(scene, 3).SetPath(XmlId::ActionPartPath, u"once.ogg", 0);
    // The action runs as far as the pause, so the animation and both sounds are already going when
    // the skip comes. The skip pass therefore has to undo something that the normal pass started,
    // not merely leave it out.
    THAction* running = Start(scene);
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(IsActionAnimationActive(animation));
    EXPECT_TRUE(m_pSound->IsPlaying(wxString(u"loop.ogg")));
    EXPECT_TRUE(m_pSound->IsPlaying(wxString(u"once.ogg")));
    TSkipOutcome outcome;
    running->Execute(true, &outcome);
    EXPECT_FALSE(IsActionAnimationActive(animation));
    // Only the sound played once is the skip pass's; a looping one is stopped by its own part.
    EXPECT_TRUE(m_pSound->IsPlaying(wxString(u"loop.ogg")));
    EXPECT_FALSE(m_pSound->IsPlaying(wxString(u"once.ogg")));
}

// A wait that a skip cuts short leaves no progress behind for the next waiting part after the
// cutscene: a pause there waits its whole time, an animation shown there is shown and waited for.
TEST_F(ActionPartsTest, ASkippedWaitLeavesNoProgressForTheWaitAfterTheCutscene)
{
    const TZorObjRef object = MakeObject(wxPoint(0, 0));
    TZorObjRef animation = m_game.CreateObject(eAnimations, object, XmlId::ObjectAnimations);
    SetTestFrames(animation, 2, 100, -1);
    const struct {
        const char* name;
        TPartSpec wait;
        TPartSpec after;
    } cases[] = {
        {"a pause", Part(PAUSE, 5000), Part(PAUSE, 300)},
        {"an animation", Linked(SHOW_HIDE_ANIMATION, 0, 0, 1, animation),
         Linked(SHOW_HIDE_ANIMATION, 0, 0, 1, animation)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_counter.SetInt(XmlId::ValueInt, 0, 0);
        // The skip cuts the first wait short after it has set its progress flags on the action's
        // row. The part after the cutscene is of the same waiting kind and reads the same flags,
        // so leftovers would make it believe that it had already begun.
        THAction* running = Start(MakeAction(c.name, {Part(CUTSCENE, 0), c.wait, Part(CUTSCENE, 1), c.after, Add(1)}));
        ASSERT_NE(running, nullptr);
        // 1000 ms are less than the 5000 of the first pause and more than the 300 of the second.
        // If the timer of the first pause were kept, the second would count as over at once and
        // the counter would be 1 after the Frame below.
        m_clock.Advance(1000);
        TSkipOutcome outcome;
        running->Execute(true, &outcome);
        // The skip pass stops behind the closing CUTSCENE part and does not execute index 3. That
        // part begins with the normal Frame below, which is why both progress flags must still be
        // clear here.
        EXPECT_EQ(Index(running), 3);
        EXPECT_FALSE(running->GetBool(XmlId::ActionActionPartStarted));
        EXPECT_FALSE(running->GetBool(XmlId::ActionTimerStarted));
        Frame();
        ASSERT_EQ(Counter(), 0) << "the part after the cutscene waits";
        EXPECT_EQ(Index(running), 3);
        // Ends the action that is still waiting, so that the next case starts without it. The
        // counter is reset at the top of the loop.
        DeleteAllActions();
    }
}

TEST_F(ActionPartsTest, WaitForSoundWaitsWhileItPlays)
{
    TZorObjRef action = MakeAction("listen", {Part(PLAY_SOUND, 100), Part(WAIT_FOR_SOUND), Add(1)});
    // The wait finds its sound by path, so both parts have to name the same file. The sound part
    // itself has no wait flag set and lets the action go on to the waiting part in the same call.
    PartAt(action, 0).SetPath(XmlId::ActionPartPath, u"bell.ogg", 0);
    PartAt(action, 1).SetPath(XmlId::ActionPartPath, u"bell.ogg", 0);
    Start(action);
    EXPECT_EQ(Counter(), 0);
    // Stopping the sound in the fake stands for its natural end. The action sees it with the next
    // Frame.
    m_pSound->StopSound(wxString(u"bell.ogg"));
    Frame();
    EXPECT_EQ(Counter(), 1);
}

TEST_F(ActionPartsTest, FadeInterfaceFadesEveryShownInterfaceOfTheClass)
{
    // A control that reports a list given by the test as the interfaces on screen. The list holds
    // plain pointers; the interfaces belong to the test.
    class TShownInterfaces : public TFakeGameControl
    {
      public:
        using TFakeGameControl::TFakeGameControl;
        std::vector<TGInterface*> GetActiveInterfaces() const override { return shown; }
        std::vector<TGInterface*> shown;
    };
    const TZorObjRef hud = m_game.CreateObject(eInterfaceClasses, TZorObjRef(), -1);
    std::vector<std::unique_ptr<TGInterface>> interfaces;
    // Constructed while m_world still exists, this control is the one the part talks to from here
    // on, as the values arriving at its interfaces show.
    TShownInterfaces control(&m_game);
    for (int i = 0; i < 2; ++i) {
        TZorObjRef row = m_game.CreateObject(eInterfaces, TZorObjRef(), -1);
        row.AddLink(XmlId::InterfaceInterfaceClass, hud, false);
        interfaces.push_back(std::make_unique<TGInterface>(row));
        control.shown.push_back(interfaces.back().get());
    }
    // The part names a class and not a single interface, so both shown interfaces have to receive
    // the target visibility 30 and the time 400.
    Start(MakeAction("fade", {Linked(FADE_INTERFACE, 30, 400, 0, hud)}));
    for (const auto& shown : interfaces) {
        EXPECT_EQ(shown->GetInt(XmlId::InterfaceDestVisibility), 30);
        EXPECT_EQ(shown->GetInt(XmlId::InterfaceTimeToDestVisibility), 400);
    }
}

TEST_F(ActionPartsTest, DeleteAndScrollSavegamesReachTheGameControl)
{
    class TSlots : public TFakeGameControl
    {
      public:
        using TFakeGameControl::TFakeGameControl;
        void DeleteSavegame(int slot) override { calls.push_back("DeleteSavegame " + std::to_string(slot)); }
        void ScrollSavegames(bool up) override
        {
            calls.push_back(up ? "ScrollSavegames up" : "ScrollSavegames down");
        }
    };
    TSlots control(&m_game);
    // The first number of DELETE_SAVEGAME says whether the second is the slot. With 1 it is slot
    // 7; with 0 the 7 is ignored and -1 is handed over. In SCROLL_SAVEGAMES 1 means up and 0 means
    // down.
    Start(MakeAction("slots", {Part(DELETE_SAVEGAME, 1, 7), Part(DELETE_SAVEGAME, 0, 7),
                               Part(SCROLL_SAVEGAMES, 1), Part(SCROLL_SAVEGAMES, 0)}));
    EXPECT_EQ(control.calls, (std::vector<std::string>{"DeleteSavegame 7", "DeleteSavegame -1",
                                                       "ScrollSavegames up", "ScrollSavegames down"}));
}

TEST_F(ActionPartsTest, FollowWithOneWritesTheCurrentCharacter)
{
    TZorObjRef guide = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    TZorObjRef arrive = MakeAction("arrived", {});
    // The first number decides who follows whom. With 1 the current character follows the linked
    // one, with 0 the linked one follows the current character. The fields are written to the
    // follower's row, so the guide's own row must stay empty here.
    Start(MakeAction("follow", {Linked(FOLLOW_CHARACTER, 1, 40, 0, guide, arrive)}));
    EXPECT_EQ(m_row.GetLink(XmlId::CharacterFollowCharacter), guide);
    EXPECT_EQ(m_row.GetLink(XmlId::CharacterFollowAction), arrive);
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterFollowReachDistance), 40);
    EXPECT_TRUE(guide.GetLink(XmlId::CharacterFollowCharacter).IsEmpty());

    Start(MakeAction("be followed", {Linked(FOLLOW_CHARACTER, 0, 25, 0, guide)}));
    EXPECT_EQ(guide.GetLink(XmlId::CharacterFollowCharacter), m_row);
    EXPECT_EQ(guide.GetInt(XmlId::CharacterFollowReachDistance), 25);
    Start(MakeAction("stop", {Linked(STOP_FOLLOWING, 0, 0, 0, guide)}));
    EXPECT_TRUE(guide.GetLink(XmlId::CharacterFollowCharacter).IsEmpty());
}

TEST_F(ActionPartsTest, ACharacterIsNotMadeToFollowItself)
{
    THCharacter& hero = MakeCharacter();
    TZorObjRef guide = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    guide.SetName(TUTF8String("guide"));
    // An earlier follow is in place, so a refused part can be told apart from one that clears or
    // overwrites the link.
    m_row.AddLink(XmlId::CharacterFollowCharacter, guide, false);
    TLogCapture log(eLogWarning);
    // An empty link names the current character, who would follow the current character; so does
    // naming the current character with I = 1.
    const TZorObjRef bySelf = MakeAction("follow me", {Part(FOLLOW_CHARACTER, 0, 25)});
    Start(bySelf);
    Start(MakeAction("follow him", {Linked(FOLLOW_CHARACTER, 1, 25, 0, m_row)}));
    EXPECT_EQ(m_row.GetLink(XmlId::CharacterFollowCharacter).GetName().ToString().ToUTF8(), "guide")
        << "the earlier follow stays";
    EXPECT_TRUE(log.Contains("'Follow character' action part of action 'follow me' (data id: " +
                             std::to_string(bySelf.GetId().GetNumber()) +
                             ") was not executed because character 'hero' (id: " +
                             std::to_string(m_row.GetId().GetNumber()) + ") cannot follow itself."));

    // Following itself would stop every step of its own walks.
    Start(MakeAction("walk", {Part(SEND_CHARACTER_TO_POSITION, 900, 500, 0)}));
    ASSERT_TRUE(hero.IsBusy());
    // The hero still follows the guide, and that must not disturb the walk he was just sent on
    // either.
    hero.UpdateFollow();
    EXPECT_TRUE(hero.IsBusy());
}

TEST_F(ActionPartsTest, CharacterFieldParts)
{
    const TZorObjRef comments = m_game.CreateObject(eCommentSets, m_row, XmlId::CharacterCommentSets);
    const TZorObjRef font = m_game.CreateObject(eFonts, TZorObjRef(), -1);
    // Some of these numbers work the other way round from what the names suggest.
    // SET_CHARACTER_ACTIVE with 1 makes the character inactive, and SET_SCROLL_CHARACTER with 1
    // switches the centring off while naming the character to scroll with. The speed is stored in
    // the character's current outfit, not in the character: 300 becomes 120 there.
    TZorObjRef action =
        MakeAction("setup", {Linked(SET_COMMENT_SET, 0, 0, 0, comments), Part(SET_WALKING_SOUND),
                             Linked(SET_CHARACTER_FONT, 0, 0, 0, font), Part(SET_CHARACTER_ACTIVE, 1),
                             Part(SET_CHARACTER_ANIM_INDEX, 3), Part(SET_CHARACTER_SPEED, 120),
                             Part(SET_SCROLL_CHARACTER, 1)});
    PartAt(action, 1).SetPath(XmlId::ActionPartPath, u"steps.ogg", 0);
    Start(action);
    EXPECT_EQ(m_row.GetLink(XmlId::CharacterCurrentCommentSet), comments);
    EXPECT_EQ(m_row.GetPath(XmlId::CharacterWalkingSound), u"steps.ogg");
    EXPECT_EQ(m_row.GetLink(XmlId::CharacterFont), font);
    EXPECT_FALSE(m_row.GetBool(XmlId::CharacterActive));
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterAnimIndex), 3);
    EXPECT_EQ(m_outfit.GetInt(XmlId::OutfitCharacterSpeed), 120);
    EXPECT_FALSE(GameRow().GetBool(XmlId::GameScrollCenterCharacter));
    EXPECT_EQ(GameRow().GetLink(XmlId::GameScrollCharacter), m_row);

    // An empty comment set changes nothing.
    Start(MakeAction("no comments", {Part(SET_COMMENT_SET)}));
    EXPECT_EQ(m_row.GetLink(XmlId::CharacterCurrentCommentSet), comments);
}

TEST_F(ActionPartsTest, MoveAnimationWithoutLinkOutsideAFrameDoesNothing)
{
    const TZorObjRef object = MakeObject(wxPoint(0, 0));
    TZorObjRef animation = m_game.CreateObject(eAnimations, object, XmlId::ObjectAnimations);
    SetTestFrames(animation, 2, 100, -1);
    ASSERT_NE(StartAnimation(animation, false), nullptr);
    const TZorObjRef active = m_game.GetActiveObject(eActiveAnimations, animation.GetId());
    active.SetPoint(XmlId::AnimationCurrentPosition, wxPoint(3, 4), 0);
    // Without a link the part means the animation in whose frame its action sits. This action
    // belongs to no frame, so there is nothing to move, and the running animation must not be
    // picked in its place.
    Start(MakeAction("move", {Part(MOVE_ANIMATION, 10, 10, 1)}));
    EXPECT_EQ(active.GetPoint(XmlId::AnimationCurrentPosition), wxPoint(3, 4));
    // An action of one of the animation's frames moves its own animation.
    const TZorObjRef frame = m_game.CreateObject(eAnimationFrames, animation, XmlId::AnimationPropertyFrames);
    // The owner of this action is a frame, and the owner of the frame is the animation. Going up
    // that chain finds the animation to move: (3, 4) + (10, 10) = (13, 14).
    TZorObjRef frameAction = m_game.CreateObject(eActions, frame, XmlId::AnimationFrameAction);
    AddPart(frameAction, Part(MOVE_ANIMATION, 10, 10, 1));
    Start(frameAction);
    EXPECT_EQ(active.GetPoint(XmlId::AnimationCurrentPosition), wxPoint(13, 14));
}

TEST_F(ActionPartsTest, PreloadOfTheCharacterOnTheShownSceneOnlyLogs)
{
    MakeCharacter();
    // The message is a trace and not a warning, so the action trace is switched on and the capture
    // set to the info level. The refusal itself comes from the hero standing in the scene that is
    // shown, where MakeCharacter put him.
    SetTraceFlags(kTraceAction);
    TLogCapture log(eLogInfo);
    const TZorObjRef action = MakeAction("preload", {Part(PRELOAD_UNLOAD_CHARACTER, 0)});
    Start(action);
    EXPECT_TRUE(log.Contains("'Preload/Unload character' action part of action 'preload' (data id: " +
                             std::to_string(action.GetId().GetNumber()) +
                             ") was not executed because character 'hero' (id: " +
                             std::to_string(m_row.GetId().GetNumber()) + ") is on current scene."));
}

} // namespace

// ---------------------------------------------------------------------------
// The scripts' action and animation commands

TEST_F(ActionPartsTest, ScriptCommandsStartAndStopActionsAndAnimations)
{
    using TTexts = std::vector<std::string>;
    lua_State* L = StartGameScripting();
    ASSERT_NE(L, nullptr);
    for (auto registration : {&RegisterStartAction, &RegisterStopAction, &RegisterStartAnimation,
                              &RegisterStopAnimation})
        registration(L);
    // Makes an object available to the scripts below under a global name.
    const auto global = [&](const char* name, const TZorObjRef& object) {
        LuaPushObjectRef(L, object);
        lua_setglobal(L, name);
    };
    global("count", MakeAction("count", {Add(1)}));
    global("other", MakeAction("other", {Add(10)}));

    // A second start of a running definition returns its running row and runs it once.
    EXPECT_EQ(RunLua(L, "a1 = startAction(count) a2 = startAction(count) "
                        "return rawequal(a1, a2), a1 == emptyObject, a1.tableId == eActiveActions"),
              (TTexts{"true", "false", "true"}));
    // A start from a script only enters the action in the list; its parts run with the next frame.
    // Two starts and one frame give 1, so the second start did not add a second run.
    Frame();
    EXPECT_EQ(Counter(), 1);
    EXPECT_EQ(RunLua(L, "return startAction(emptyObject) == emptyObject"), TTexts{"true"});

    // The definition matches no running action; the row a start returned does.
    EXPECT_EQ(RunLua(L, "b = startAction(other) return select('#', stopAction(other))"), TTexts{"0"});
    // Passing the definition stopped nothing, and stopAction gives no return value in either case.
    // The action is stopped through its row, which marks it as finished at once, but it stays in
    // the list until a frame removes it.
    ASSERT_EQ(GetRunningActionList().size(), 1u);
    EXPECT_FALSE(GetRunningActionList()[0]->IsFinished());
    EXPECT_EQ(RunLua(L, "return select('#', stopAction(b))"), TTexts{"0"});
    EXPECT_TRUE(GetRunningActionList()[0]->IsFinished());
    Frame();
    EXPECT_EQ(Counter(), 1) << "the stopped action did not run";
    {
        // A missing argument raises a Lua error in the script and also leaves a line in the log;
        // the two texts differ, so each is checked.
        TLogCapture log(eLogError);
        EXPECT_TRUE(LuaErrorOf(L, "startAction()").ends_with("Invalid syntax for command startAction"));
        EXPECT_EQ(log.Texts(), TTexts{"Command has too few arguments."});
    }

    // An outfit's animation while its character plays another returns the empty object.
    THCharacter& hero = MakeCharacter();
    TZorObjRef wave = m_game.CreateObject(eAnimations, m_outfit, XmlId::OutfitCharacterAnimations);
    SetTestFrames(wave, 2, 100, 0);
    TZorObjRef bow = m_game.CreateObject(eAnimations, m_outfit, XmlId::OutfitCharacterAnimations);
    SetTestFrames(bow, 2, 100, 0);
    global("wave", wave);
    global("bow", bow);
    EXPECT_EQ(RunLua(L, "w = startAnimation(wave, true) return w == emptyObject, startAnimation(bow) == emptyObject, "
                        "w.AnimationStartedByUser"),
              (TTexts{"false", "true", "true"}));
    EXPECT_TRUE(hero.IsPlayingCharacterAnimation());
    EXPECT_EQ(RunLua(L, "return select('#', stopAnimation(bow))"), TTexts{"0"});
    EXPECT_TRUE(hero.IsPlayingCharacterAnimation()) << "the character does not show bow";
    // Stopping needs the animation the character is really showing. This is the counterpart of the
    // call with bow above, which had no effect.
    RunLua(L, "stopAnimation(wave)");
    EXPECT_FALSE(hero.IsPlayingCharacterAnimation());

    // The shutdown has to leave no registered command, no queue, no stored command result and no
    // Lua state behind, as all four are reached through free functions that the next test uses
    // too. L must not be used after this call.
    ShutdownPlayerScripting();
    EXPECT_EQ(GetRegisteredCommandCount(), 0u);
    EXPECT_EQ(GetCommandQueue(), nullptr);
    EXPECT_EQ(CommandResult().GetType(), A_NONE);
    EXPECT_EQ(GetLuaState(), nullptr);
}

TEST_F(ActionPartsTest, ScriptAnimationCommandsOnAnObjectsAnimation)
{
    using TTexts = std::vector<std::string>;
    lua_State* L = StartGameScripting();
    ASSERT_NE(L, nullptr);
    RegisterStartAnimation(L);
    RegisterStopAnimation(L);
    const TZorObjRef object = MakeObject(wxPoint(0, 0));
    // Creates an animation of the object and publishes it to Lua under the same name as the C++
    // variable, so that the scripts and the checks speak of the same definition.
    const auto animation = [&](const char* name) {
        TZorObjRef definition = m_game.CreateObject(eAnimations, object, XmlId::ObjectAnimations);
        SetTestFrames(definition, 3, 100, -1);
        LuaPushObjectRef(L, definition);
        lua_setglobal(L, name);
        return definition;
    };
    const TZorObjRef glow = animation("glow");
    const TZorObjRef spin = animation("spin");
    const TZorObjRef kept = animation("kept");
    // The handler reaches Lua through the player's own binding.
    TLuaObjectBinding* previousBinding = GetLuaObjectBinding();
    // The binding is shared by the whole program, so the one found here is kept and put back at
    // the end.
    SetLuaObjectBinding(&GetPlayerObjectBinding());
    RunLua(L, "stopped = {} function onStopped(row) stopped[#stopped + 1] = row end");
    SetAnimationStoppedHandler(u"onStopped");

    // A second start of a running, active animation gives the empty object and changes nothing.
    EXPECT_EQ(RunLua(L, "g = startAnimation(glow) return g == emptyObject, g.AnimationStartedByUser"),
              (TTexts{"false", "true"}));
    const TGAnimation* running = GetRunningAnimation(glow);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(RunLua(L, "return startAnimation(glow) == emptyObject"), TTexts{"true"});
    // The pointer must be the same as before: a refused second start may not restart or replace
    // the running animation.
    EXPECT_EQ(GetRunningAnimation(glow), running);

    // Without the second argument forwards, with true backwards.
    RunLua(L, "s = startAnimation(spin, true)");
    // The direction is kept in the row of the running animation and not in the definition, so it
    // can be read only while such a row exists.
    const auto backwards = [&](const TZorObjRef& definition) {
        const TZorObjRef row = m_game.GetActiveObject(eActiveAnimations, definition.GetId());
        return row.GetBool(XmlId::PlayOppositeDirection);
    };
    EXPECT_FALSE(backwards(glow));
    EXPECT_TRUE(backwards(spin));

    // Stopping calls the handler with the row; stopping what does not run does nothing.
    EXPECT_EQ(RunLua(L, "return select('#', stopAnimation(glow))"), TTexts{"0"});
    EXPECT_FALSE(IsAnimationActive(glow));
    EXPECT_EQ(RunLua(L, "return #stopped, stopped[1] == g"), (TTexts{"1", "true"}));
    EXPECT_EQ(RunLua(L, "stopAnimation(glow) return #stopped"), TTexts{"1"});

    // A preloaded animation is re-activated by a start and stays preloaded when stopped.
    PreloadAnimation(kept);
    // A preloaded animation already has its running entry but is not active. A start finds that
    // entry and activates it instead of refusing, which is the difference from the second start of
    // glow above.
    ASSERT_FALSE(IsAnimationActive(kept));
    EXPECT_EQ(RunLua(L, "k = startAnimation(kept) return k == emptyObject, k.AnimationPreloaded"),
              (TTexts{"false", "true"}));
    EXPECT_TRUE(IsAnimationActive(kept));
    EXPECT_EQ(RunLua(L, "stopAnimation(kept) return #stopped, stopped[2] == k"), (TTexts{"2", "true"}));
    EXPECT_FALSE(IsAnimationActive(kept));
    EXPECT_NE(GetRunningAnimation(kept), nullptr) << "still preloaded";

    // The handler is named by a string and looked up in Lua, so it is taken back before the
    // scripting is shut down, together with the binding.
    SetAnimationStoppedHandler(wxString());
    SetLuaObjectBinding(previousBinding);
    ShutdownPlayerScripting();
}

// An author's numbers anywhere in the int range move animations and objects, and scale sounds,
// without leaving it: sums and products that would overflow stop at its ends.
TEST_F(ActionPartsTest, MovesAndSoundVolumesStayInTheIntRange)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const TZorObjRef object = MakeObject(wxPoint(0, 0));
    TZorObjRef animation = m_game.CreateObject(eAnimations, object, XmlId::ObjectAnimations);
    SetTestFrames(animation, 4, 100, 0);
    ASSERT_NE(StartAnimation(animation, false), nullptr);
    const TZorObjRef active = m_game.GetActiveObject(eActiveAnimations, animation.GetId());
    ASSERT_FALSE(active.IsEmpty());
    struct TCase {
        int command;
        int i;
        int ai;
        int ai2;
        wxPoint expected;
    };
    // The cases build on one another: each starts from the position the one before has left.
    // Adding kMax or 5 to kMax stays at kMax; subtracting kMin from kMax would be beyond the range
    // and also stays there. After the position is set to (kMin, 0), subtracting kMax in x stays at
    // kMin, and the last case adds (1, kMin) to give (kMin + 1, kMin).
    const TCase moves[] = {
        {MOVE_ANIMATION, kMax, kMax, 0, wxPoint(kMax, kMax)},
        {MOVE_ANIMATION, kMax, 5, 1, wxPoint(kMax, kMax)},
        {MOVE_ANIMATION, kMin, kMin, 2, wxPoint(kMax, kMax)},
        {MOVE_ANIMATION, kMin, 0, 0, wxPoint(kMin, 0)},
        {MOVE_ANIMATION, kMax, 0, 2, wxPoint(kMin, 0)},
        {MOVE_ANIMATION, 1, kMin, 1, wxPoint(kMin + 1, kMin)},
    };
    for (const TCase& c : moves) {
        Start(MakeAction("move", {Linked(c.command, c.i, c.ai, c.ai2, animation)}));
        EXPECT_EQ(active.GetPoint(XmlId::AnimationCurrentPosition), c.expected) << c.i << " " << c.ai2;
    }

    const TZorObjRef far = MakeObject(wxPoint(kMin, kMax));
    far.SetPoint(XmlId::ObjectOffset, wxPoint(kMax - 1, kMin + 1), 0);
    // The sums are held at the ends: kMax - 1 + kMax becomes kMax and kMin + 1 + kMin becomes
    // kMin.
    Start(MakeAction("slide", {Linked(MOVE_OBJECT, kMax, kMin, 0, far)}));
    m_world.UpdateObjectTweens(16);
    EXPECT_EQ(far.GetPoint(XmlId::ObjectOffset), wxPoint(kMax, kMin));
    // Here it is the difference between target and position that does not fit: kMax - kMin becomes
    // kMax, and kMin - kMax becomes kMin.
    Start(MakeAction("jump", {Linked(MOVE_OBJECT_TO, kMax, kMin, 0, far)}));
    m_world.UpdateObjectTweens(16);
    EXPECT_EQ(far.GetPoint(XmlId::ObjectOffset), wxPoint(kMax, kMin));

    // Scrolled so that an object at the ends is in the middle of the view: the view's half off an
    // end stops there.
    TPaintControl view;
    view.Init(640, 360);
    // The view is a local variable, and the scene control only points to it. The pointer is set
    // back to null before the test returns.
    m_world.sceneControl.currentScene = &view;
    const wxPoint halfView = view.GetViewSize();
    const struct {
        wxPoint position;
        wxPoint expected;
    } scrolls[] = {
        {{kMin, kMin}, {kMin, kMin}},
        {{kMax, kMin + 1}, {kMax - (halfView.x >> 1), kMin}},
        {{0, kMax}, {-(halfView.x >> 1), kMax - (halfView.y >> 1)}},
    };
    for (const auto& c : scrolls) {
        Start(MakeAction("scroll", {Linked(SCROLL_TO_OBJECT, 0, 0, 0, MakeObject(c.position))}));
        EXPECT_EQ(GameRow().GetPoint(XmlId::GameScrollToPoint), c.expected)
            << c.position.x << " " << c.position.y;
    }
    m_world.sceneControl.currentScene = nullptr;

    // Both parts name the same file, as the second finds the running sound by its path. Its value
    // is a percentage, and kMax multiplied by the volume would overflow if it were not limited
    // first.
    TZorObjRef louder = MakeAction("louder", {Part(PLAY_SOUND_LOOP, 50), Part(SET_SOUND_PROPERTY, kMax)});
    PartAt(louder, 0).SetPath(XmlId::ActionPartPath, u"hum.ogg", 0);
    PartAt(louder, 1).SetPath(XmlId::ActionPartPath, u"hum.ogg", 0);
    Start(louder);
    ASSERT_TRUE(m_pSound->IsPlaying(wxString(u"hum.ogg")));
    TFakeSoundItem* hum = m_pSound->Item(0);
    ASSERT_NE(hum, nullptr);
    // A percentage beyond 100 plays the sound at its kind's full volume.
    EXPECT_EQ(hum->GetVolume(), m_pSound->ScaleByKindVolume(m_pSound->GetSoundVolume(), eSoundEffect));
}
