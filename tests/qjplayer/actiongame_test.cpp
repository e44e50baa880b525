// The running-action list on a test game: adding, removal and its index, stopping, the menu
// hold on a hand-driven clock, the cutscene skip, savegames written and read through the game
// schema, and the console listing; the sample game's actions run too.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/profiler.h"
#include "baselib/xmlWriter.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "support/logcapture.h"
#include "support/samplegame.h"
#include "support/tempdir.h"
#include "qjplayer/actiontestgame.h"

using namespace ActionCommand;

namespace {

using ActionList = ActionGameTest;

std::string Ids(const TGAction* running)
{
    return "(active id: " + std::to_string(running->GetActiveId()) + ", data id: " +
           std::to_string(running->GetDataId()) + ")";
}

std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (const auto& entry : GetRunningActionList())
        names.emplace_back(entry->GetName().c_str());
    return names;
}

TEST_F(ActionList, AddingARunningActionTwiceGivesTheListedOne)
{
    const TZorObjRef action = MakeAction("wait", {Part(PAUSE, 1000)});
    SetTraceFlags(kTraceAction);
    TLogCapture log(eLogInfo);
    THAction* first = AddAction(action);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName().ToString(), u"wait") << "the active row carries the action's name";
    THAction* second = AddAction(action);
    EXPECT_EQ(second, first);
    EXPECT_EQ(GetRunningActionList().size(), 1u);
    EXPECT_EQ(ActiveRowCount(), 1);
    const std::string dataId = std::to_string(action.GetId().GetNumber());
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                               "Action added: \"wait\" " + Ids(first),
                               "Action not added because it is already running: \"wait\" (data id: " + dataId + ")",
                           }));

    // An empty action is refused.
    log.Clear();
    EXPECT_EQ(AddAction(TZorObjRef()), nullptr);
    EXPECT_EQ(log.Texts(),
              std::vector<std::string>{"Action not added because it is empty: \"\" (data id: -1)"});
}

TEST_F(ActionList, TraceLinesNeedTheActionTrace)
{
    TLogCapture log(eLogAssert);
    THAction* running = AddAction(MakeAction("quiet", {Part(PAUSE, 1000)}));
    AddAction(running->GetAction());
    StopAction(running->GetAction(), true);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ActionList, RemovalKeepsTheOrderAndReindexes)
{
    const TZorObjRef a = MakeAction("a", {Part(PAUSE, 1000)});
    const TZorObjRef b = MakeAction("b", {Part(PAUSE, 1000)});
    const TZorObjRef c = MakeAction("c", {Part(PAUSE, 1000)});
    const TZorObjRef d = MakeAction("d", {Add(1)});
    THAction* runA = AddAction(a);
    AddAction(b);
    THAction* runC = AddAction(c);
    AddAction(d);
    Frame(); // d runs out of parts
    StopAction(b, true);
    TLogCapture log;
    RemoveFinishedActions();
    EXPECT_TRUE(log.Lines().empty()) << "the sizes match before and after";
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(ActiveRowCount(), 2);
    EXPECT_EQ(AddAction(c), runC);
    EXPECT_EQ(AddAction(a), runA);
    EXPECT_EQ(GetRunningActionList().size(), 2u);
}

TEST_F(ActionList, AFinishedActionIsNotRestartedBeforeTheRemovalPass)
{
    const TZorObjRef action = MakeAction("once", {Add(1)});
    THAction* running = AddAction(action);
    RunActions(false);
    EXPECT_TRUE(running->IsFinished());
    EXPECT_EQ(AddAction(action), running);
    RunActions(false);
    EXPECT_EQ(Counter(), 1);
    RemoveFinishedActions();
    THAction* again = AddAction(action);
    ASSERT_NE(again, nullptr);
    RunActions(false);
    EXPECT_EQ(Counter(), 2);
}

TEST_F(ActionList, StoppingByDefinitionOrActiveRow)
{
    const TZorObjRef a = MakeAction("a", {Part(PAUSE, 1000)});
    const TZorObjRef b = MakeAction("b", {Part(PAUSE, 1000)});
    THAction* runA = AddAction(a);
    THAction* runB = AddAction(b);
    SetTraceFlags(kTraceAction);
    TLogCapture log(eLogInfo);

    StopAction(a, false); // an Actions row never is an active row: the table bytes differ
    EXPECT_FALSE(runA->IsFinished());
    StopAction(a, true);
    EXPECT_TRUE(runA->IsFinished());
    EXPECT_TRUE(runA->IsSuspended());
    StopAction(*runB, false);
    EXPECT_TRUE(runB->IsFinished());
    StopAction(a, true); // finished: passed over
    const std::string aId = std::to_string(a.GetId().GetNumber());
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                               "Action was not stopped because it is not running: \"a\" (data id: " + aId + ")",
                               "Action stopped: \"a\" " + Ids(runA),
                               "Action stopped: \"b\" " + Ids(runB),
                               "Action was not stopped because it is not running: \"a\" (data id: " + aId + ")",
                           }));
    Frame();
    EXPECT_TRUE(GetRunningActionList().empty());
}

TEST_F(ActionList, LookupsByActiveIdAndName)
{
    THAction* runA = AddAction(MakeAction("alpha", {Part(PAUSE, 1000)}));
    THAction* runB = AddAction(MakeAction("beta", {Part(PAUSE, 1000)}));
    EXPECT_EQ(FindRunningActionByActiveId(runB->GetActiveId()), *runB);
    EXPECT_TRUE(FindRunningActionByActiveId(-5).IsEmpty());
    EXPECT_EQ(FindRunningActionByName(u"alpha"), *runA);
    EXPECT_TRUE(FindRunningActionByName(u"gamma").IsEmpty());
    TZorObjList rows;
    rows.AddRef(m_counter);
    GetRunningActions(rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(TZorObjRef(rows[0]), *runA);
    EXPECT_EQ(TZorObjRef(rows[1]), *runB);
    EXPECT_EQ(*runA, *runA);
    EXPECT_FALSE(*runA == *runB);
}

TEST_F(ActionList, AMoviePlayingHoldsThePass)
{
    AddAction(MakeAction("first", {Add(1)}));
    m_control.moviePlaying = true;
    RunActions(false);
    EXPECT_EQ(Counter(), 0);
    m_control.moviePlaying = false;
    RunActions(false);
    EXPECT_EQ(Counter(), 1);
}

TEST_F(ActionList, ActionsAddedDuringThePassRunAfterTheOthers)
{
    const TZorObjRef late = MakeAction("late", {{SET_VALUE, 3, 10, 0, m_counter}});
    GameRow().SetBool(XmlId::GameExecuteCalledActionImmediately, false, 0);
    AddAction(MakeAction("caller", {{CALL_ACTION, 0, 0, 0, late}}));
    AddAction(MakeAction("second", {Add(1)}));
    RunActions(false);
    EXPECT_EQ(Counter(), 10) << "late runs after second: (0 + 1) * 10";
}

TEST_F(ActionList, EachActionRunsInAProfilerSectionOfItsOwn)
{
    std::vector<std::string> events;
    TProfilerHooks hooks;
    hooks.begin = [&events](int category, const char* name, int thread) {
        events.push_back("begin " + std::to_string(category) + " " + name + " " + std::to_string(thread));
    };
    hooks.end = [&events](int category, int thread) {
        events.push_back("end " + std::to_string(category) + " " + std::to_string(thread));
    };
    SetProfilerHooks(hooks);
    AddAction(MakeAction("first", {Part(PAUSE, 1000)}));
    AddAction(MakeAction("second", {Add(1)}));
    RunActions(false);
    SetProfilerHooks({});
    EXPECT_EQ(events,
              (std::vector<std::string>{"begin 4 first -1", "end 4 -1", "begin 4 second -1", "end 4 -1"}));
}

TEST_F(ActionList, StopAllActionsFinishesEveryActionSilently)
{
    AddAction(MakeAction("one", {Part(PAUSE, 1000)}));
    AddAction(MakeAction("two", {Part(PAUSE, 1000)}));
    SetTraceFlags(kTraceAction);
    TLogCapture log(eLogInfo);
    StopAllActions();
    for (const auto& entry : GetRunningActionList()) {
        EXPECT_TRUE(entry->IsFinished());
        EXPECT_FALSE(entry->IsSuspended());
    }
    EXPECT_TRUE(log.Lines().empty());
    RunActions(false);
    EXPECT_EQ(Index(GetRunningActionList()[0].get()), -1) << "a finished action runs no part";
    RemoveFinishedActions();
    EXPECT_TRUE(GetRunningActionList().empty());
}

// ---------------------------------------------------------------------------
// Menus

TEST_F(ActionList, TimeInAMenuDoesNotCountForAPause)
{
    THAction* running = Start(MakeAction("pause", {Part(PAUSE, 5000), Add(1)}));
    ASSERT_NE(running, nullptr);
    m_clock.Advance(2000);
    MenuStopWatch().Start();
    SuspendActions();
    EXPECT_TRUE(running->IsSuspended());
    m_clock.Advance(60000);
    Frame();
    EXPECT_EQ(Counter(), 0) << "held in the menu";
    ContinueActions();
    EXPECT_FALSE(running->IsSuspended());
    EXPECT_EQ(running->GetPauseTime(), 2000);
    m_clock.Advance(3000);
    Frame();
    EXPECT_EQ(Counter(), 0);
    m_clock.Advance(1);
    Frame();
    EXPECT_EQ(Counter(), 1);
}

TEST_F(ActionList, TheMenuHoldLogsAndSkipsFinishedActions)
{
    THAction* held = AddAction(MakeAction("held", {Part(PAUSE, 1000)}));
    THAction* done = AddAction(MakeAction("done", {Part(PAUSE, 1000)}));
    StopAction(*done, false);
    SetTraceFlags(kTraceAction);
    TLogCapture log(eLogInfo);
    SuspendActions();
    ContinueActions();
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                               "The following actions are stopped because changing from scene to a menu:",
                               "\"held\" " + Ids(held),
                               "---end of stopped actions---",
                               "The following actions are continued because changing from menu to a scene:",
                               "\"held\" " + Ids(held),
                               "---end of continued actions---",
                           }));
}

TEST_F(ActionList, AHeldTimerThatWouldBeNegativeRestarts)
{
    THAction* running = Start(MakeAction("pause", {Part(PAUSE, 5000)}));
    ASSERT_NE(running, nullptr);
    m_clock.Advance(100);
    SuspendActions();
    MenuStopWatch().Start(); // the menu watch read more than the pause ran: started earlier
    MenuStopWatch().Shift(-500);
    ContinueActions();
    EXPECT_EQ(running->GetPauseTime(), 0);
}

// ---------------------------------------------------------------------------
// Cutscenes

TEST_F(ActionList, SkippingACutsceneRunsItToItsEnd)
{
    const TZorObjRef hero = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    const TZorObjRef hall = m_game.CreateObject(eScenes, TZorObjRef(), -1);
    m_control.currentCharacter = hero;
    m_control.currentScene = hall;
    const TZorObjRef action =
        MakeAction("cutscene", {Part(CUTSCENE, 0), Part(PAUSE, 9000), Part(CUTSCENE, 1), Add(1), Part(PAUSE, 10)});
    THAction* running = Start(action);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(Index(running), 1);
    EXPECT_EQ(GameRow().GetLink(XmlId::GameCutsceneAction), *running);

    SkipCutscene();
    EXPECT_EQ(Index(running), 3) << "on the part after the cutscene";
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameCutsceneAction).IsEmpty());
    EXPECT_FALSE(GameRow().GetBool(XmlId::GameHideCursor));
    EXPECT_FALSE(GameRow().GetBool(XmlId::GameHideInterfaces));
    EXPECT_EQ(Counter(), 0);
    EXPECT_EQ(m_control.calls, (std::vector<std::string>{"StopAllWalking", "FinishScrollTo", "ResetCurrentObjects",
                                                         "SetCurrentCharacter"}));
    EXPECT_EQ(m_control.currentCharacter, hero);
    EXPECT_EQ(m_control.currentScene, hall);
    EXPECT_EQ(m_control.sceneControl.storedScroll, wxPoint(-1, -1));
    Frame();
    EXPECT_EQ(Counter(), 1) << "the parts after the cutscene run normally";
}

TEST_F(ActionList, SkippingRunsCalledActionsAndStopsTexts)
{
    const TZorObjRef text = m_game.CreateObject(eTexts, TZorObjRef(), -1);
    const TZorObjRef called = MakeAction("called", {Part(PAUSE, 9000), Add(10)});
    const TZorObjRef action = MakeAction("cutscene", {Add(1), Part(CUTSCENE, 0), {DISPLAY_TEXT, 1, 0, 0, text},
                                                      {CALL_ACTION, 0, 0, 0, called}, Part(PAUSE, 9000),
                                                      Part(CUTSCENE, 1), Add(100)});
    THAction* running = Start(action);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(Counter(), 1);
    SkipCutscene();
    EXPECT_EQ(Counter(), 11) << "the called action ran past its pause in skip mode";
    ASSERT_EQ(m_control.stoppedTexts.size(), 1u);
    EXPECT_EQ(m_control.stoppedTexts[0], text);
    EXPECT_EQ(Index(running), 6);
}

TEST_F(ActionList, SkippingSelfAndMutuallyCallingActionsEnds)
{
    // Harmless in play (the call finds the action already running), these used to recurse in
    // the skip pass until the stack ran out.
    const TZorObjRef self = MakeAction("self", {Part(CUTSCENE, 0)});
    AddPart(self, {CALL_ACTION, 0, 0, 0, self});
    AddPart(self, Part(PAUSE, 9000));
    AddPart(self, Part(CUTSCENE, 1));
    AddPart(self, Add(1));
    AddPart(self, Part(PAUSE, 9000));
    THAction* running = Start(self);
    ASSERT_NE(running, nullptr);
    ASSERT_EQ(Index(running), 2);
    SkipCutscene();
    EXPECT_EQ(Index(running), 4) << "on the part after the cutscene";
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameCutsceneAction).IsEmpty());
    EXPECT_FALSE(running->IsExecuting());
    Frame();
    EXPECT_EQ(Counter(), 1);
    DeleteAllActions();

    // Two actions calling each other: the second runs to its end, then the first goes on.
    const TZorObjRef first = MakeAction("first", {Part(CUTSCENE, 0)});
    const TZorObjRef second = MakeAction("second", {{CALL_ACTION, 0, 0, 0, first}, Part(PAUSE, 9000), Add(10)});
    AddPart(first, {CALL_ACTION, 0, 0, 0, second});
    AddPart(first, Part(PAUSE, 9000));
    AddPart(first, Part(CUTSCENE, 1));
    AddPart(first, Add(100));
    AddPart(first, Part(PAUSE, 9000));
    THAction* outer = Start(first);
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(GetRunningActionList().size(), 2u);
    THAction* inner = GetRunningActionList()[1].get();
    EXPECT_EQ(Index(outer), 2);
    EXPECT_EQ(Index(inner), 1);
    SkipCutscene();
    EXPECT_EQ(Counter(), 11) << "the second ran past its pause in skip mode";
    EXPECT_TRUE(inner->IsFinished());
    EXPECT_EQ(Index(outer), 4);
    Frame();
    EXPECT_EQ(Counter(), 111);
    EXPECT_EQ(GetRunningActionList().size(), 1u);
}

TEST_F(ActionList, ALoadInTheSkipPassKeepsTheSkippedActionUntilItsCallReturns)
{
    // The called action loads a game in skip mode; the loaded scene's transition runs frames
    // whose removal pass deleted the skipped action while its skip pass still walked its parts.
    const TZorObjRef called = MakeAction("called", {Part(PAUSE, 9000), Part(LOAD_SAVE_AUTOSAVE, 0, 3), Add(10)});
    const TZorObjRef action = MakeAction("cutscene", {Part(CUTSCENE, 0), {CALL_ACTION, 0, 0, 0, called},
                                                      Part(PAUSE, 9000), Part(CUTSCENE, 1), Add(100)});
    size_t listedDuringLoad = 0;
    m_control.onLoad = [&](int) {
        StopAllActions(); // the load ends every action that ran before it
        Frame();
        listedDuringLoad = GetRunningActionList().size();
        return true;
    };
    THAction* running = Start(action);
    ASSERT_NE(running, nullptr);
    ASSERT_EQ(GetRunningActionList().size(), 2u);
    SkipCutscene();
    EXPECT_EQ(listedDuringLoad, 2u) << "both actions were still on the stack";
    EXPECT_TRUE(running->IsFinished());
    EXPECT_EQ(Counter(), 0);
    Frame();
    EXPECT_TRUE(GetRunningActionList().empty());
}

TEST_F(ActionList, AnOwnerThatEndsInTheSkipOutlivesFramesRunWhileTheOutcomeIsShown)
{
    // Showing the outcome's scene runs its enter action, which may change the scene with a
    // transition: whole frames, whose removal pass deleted the finished owner.
    THAction* running = Start(MakeAction("cutscene", {Part(CUTSCENE, 0), Part(PAUSE, 9000), Part(CUTSCENE, 1)}));
    ASSERT_NE(running, nullptr);
    size_t listedDuringShow = 0;
    m_control.onSetCurrentCharacter = [&] {
        Frame();
        listedDuringShow = GetRunningActionList().size();
    };
    SkipCutscene();
    EXPECT_EQ(listedDuringShow, 1u);
    EXPECT_TRUE(running->IsFinished());
    EXPECT_FALSE(running->IsSuspended());
    Frame();
    EXPECT_TRUE(GetRunningActionList().empty());
}

TEST_F(ActionList, SkippingALongChainOfCalledActionsStopsNestingAtItsLimit)
{
    // Each action called the next and waits: the skip pass ran each one's skip pass inside the
    // one before, and 8000 of them ran the stack out.
    TZorObjRef next = MakeAction("last", {Part(PAUSE, 9000), Add(1)});
    for (int i = 0; i < 8000; ++i)
        next = MakeAction("link", {{CALL_ACTION, 0, 0, 0, next}, Part(PAUSE, 9000)});
    THAction* running = Start(MakeAction("cutscene", {Part(CUTSCENE, 0), {CALL_ACTION, 0, 0, 0, next},
                                                      Part(PAUSE, 9000), Part(CUTSCENE, 1)}));
    ASSERT_NE(running, nullptr);
    ASSERT_EQ(GetRunningActionList().size(), 8002u);
    TLogCapture log(eLogWarning);
    SkipCutscene();
    EXPECT_TRUE(log.Contains("skips called actions more than 256 deep"));
    EXPECT_TRUE(running->IsFinished()) << "the cutscene itself was skipped to its end";
    size_t finished = 0;
    for (const auto& entry : GetRunningActionList())
        finished += entry->IsFinished() ? 1 : 0;
    EXPECT_EQ(finished, 257u) << "the skipped links up to the limit ran past their pauses";
    EXPECT_EQ(Counter(), 0) << "the last one, beyond the limit, still waits";
}

TEST_F(ActionList, SkippingWithoutACutsceneOwnerOnlyClearsTheLink)
{
    THAction* running = AddAction(MakeAction("plain", {Part(PAUSE, 1000)}));
    GameRow().AddLink(XmlId::GameCutsceneAction, m_counter, false);
    SkipCutscene();
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameCutsceneAction).IsEmpty());
    EXPECT_TRUE(m_control.calls.empty());
    EXPECT_EQ(Index(running), -1);
}

// ---------------------------------------------------------------------------
// Savegames

class ActionSavegame : public ActionGameTest
{
  protected:
    /// Saves the running actions and writes the savegame tables into a file.
    bool Save()
    {
        SaveActions();
        return WriteSavegameFile(m_game, m_path);
    }
    /// Reads the savegame over the game and restores the running actions the way the player does.
    bool Load()
    {
        if (!m_game.LoadSavegame(FromUTF8(m_path), wxString()))
            return false;
        MenuStopWatch().Start();
        LoadActionsFromSavegame();
        return true;
    }

    TTempDir m_dir;
    std::string m_path = m_dir / "savegame.dat";
};

TEST_F(ActionSavegame, APauseSavedInAMenuResumesWithItsTime)
{
    THAction* running = Start(MakeAction("pause", {Part(PAUSE, 4000), Add(1)}));
    ASSERT_NE(running, nullptr);
    m_clock.Advance(1500);
    MenuStopWatch().Start();
    SuspendActions();
    m_clock.Advance(30000);
    ASSERT_TRUE(Save());
    EXPECT_EQ(running->GetInt(XmlId::ActionPauseTime), 1500);

    ASSERT_TRUE(Load());
    RemoveFinishedActions();
    ASSERT_EQ(GetRunningActionList().size(), 1u);
    THAction* loaded = GetRunningActionList()[0].get();
    EXPECT_FALSE(loaded->IsSuspended());
    EXPECT_EQ(loaded->GetPauseTime(), 1500);
    m_clock.Advance(2500);
    Frame();
    EXPECT_EQ(Counter(), 0) << "4000 ms have passed: still waiting";
    m_clock.Advance(1);
    Frame();
    EXPECT_EQ(Counter(), 1);
}

TEST_F(ActionSavegame, APauseSavedOutsideAMenuResumesWithItsOwnTime)
{
    // A save in the menu during the first pause, then one outside it during the second: the
    // second save's row must not carry the first pause's time into the load.
    THAction* running = Start(MakeAction("pauses", {Part(PAUSE, 4000), Part(PAUSE, 4000), Add(1)}));
    ASSERT_NE(running, nullptr);
    m_clock.Advance(3500);
    MenuStopWatch().Start();
    SuspendActions();
    m_clock.Advance(20000);
    ASSERT_TRUE(Save());
    EXPECT_EQ(running->GetInt(XmlId::ActionPauseTime), 3500);
    ContinueActions();
    m_clock.Advance(501);
    Frame();
    ASSERT_EQ(Index(running), 1) << "the second pause runs";
    m_clock.Advance(100);
    ASSERT_TRUE(Save());
    EXPECT_EQ(running->GetInt(XmlId::ActionPauseTime), 100);

    ASSERT_TRUE(Load());
    RemoveFinishedActions();
    ASSERT_EQ(GetRunningActionList().size(), 1u);
    THAction* loaded = GetRunningActionList()[0].get();
    EXPECT_EQ(loaded->GetPauseTime(), 100);
    m_clock.Advance(3900);
    Frame();
    EXPECT_EQ(Counter(), 0) << "4000 ms of the second pause have passed: still waiting";
    m_clock.Advance(1);
    Frame();
    EXPECT_EQ(Counter(), 1);
}

TEST_F(ActionSavegame, RunningActionsRoundTrip)
{
    const TZorObjRef finished = MakeAction("finished", {Part(PAUSE, 1000)});
    const TZorObjRef skipping = MakeAction("skipping", {Part(PAUSE, 1000), If(false), Add(1), Part(END_IF), Add(10)});
    const TZorObjRef waiting = MakeAction("waiting", {Add(100), Part(PAUSE, 1000), Add(1000)});
    const TZorObjRef deleted = MakeAction("deleted", {Part(PAUSE, 1000)});
    THAction* runFinished = AddAction(finished);
    THAction* runSkipping = AddAction(skipping);
    THAction* runWaiting = AddAction(waiting);
    THAction* runDeleted = AddAction(deleted);
    RunActions(false);
    StopAction(finished, true);
    // The skipping action rests inside a skipped block: a savegame made there keeps the depth.
    runSkipping->SetInt(XmlId::ActionActionPartIndex, 2, 0);
    runSkipping->SetInt(XmlId::ActionContinueWaitForEndIfElse, 1, 0);
    const int waitingIndex = Index(runWaiting);
    const std::string deletedRow = std::to_string(runDeleted->GetActiveId());
    (void)runFinished;
    ASSERT_TRUE(Save());
    EXPECT_EQ(Counter(), 100);

    // The game was changed after the save: one action no longer exists.
    TZorObjRef gone = deleted;
    gone.DeleteObject();
    SetTraceFlags(kTraceAction);
    TLogCapture log(eLogInfo);
    ASSERT_TRUE(Load());
    for (const auto& entry : GetRunningActionList())
        if (entry.get() == runSkipping || entry.get() == runWaiting) {
            EXPECT_TRUE(entry->IsFinished()) << "the actions that ran before the load stop at once";
        }
    RemoveFinishedActions();
    EXPECT_EQ(Names(), (std::vector<std::string>{"skipping", "waiting"}));
    THAction* loadedSkipping = GetRunningActionList()[0].get();
    THAction* loadedWaiting = GetRunningActionList()[1].get();
    EXPECT_EQ(Index(loadedSkipping), 2);
    EXPECT_EQ(Depth(loadedSkipping), 1);
    EXPECT_EQ(Index(loadedWaiting), waitingIndex);
    EXPECT_EQ(AddAction(waiting), loadedWaiting) << "the index maps the loaded actions";

    const std::vector<std::string> texts = log.Texts();
    const std::string failed =
        "Failed to load action: \"deleted\" (active id: " + deletedRow + "). Could not find original action.";
    EXPECT_NE(std::find(texts.begin(), texts.end(), failed), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Action loaded: \"waiting\" " + Ids(loadedWaiting)),
              texts.end());

    m_clock.Advance(1001);
    Frame();
    EXPECT_EQ(Counter(), 100 + 10 + 1000) << "the skip went on to END_IF; the pause ended";
    EXPECT_TRUE(GetRunningActionList().empty());
}

TEST_F(ActionSavegame, AFinishedActionIsLeftOut)
{
    THAction* running = AddAction(MakeAction("done", {Part(PAUSE, 1000)}));
    THAction* kept = AddAction(MakeAction("kept", {Part(PAUSE, 1000)}));
    THAction* idle = AddAction(MakeAction("idle", {Part(PAUSE, 1000)}));
    StopAction(*running, false);
    kept->SetInt(XmlId::ActionPauseTime, 321, 0);
    RunActions(false); // the kept action's pause starts its timer
    m_clock.Advance(50);
    idle->SetBool(XmlId::ActionTimerStarted, false, 0); // no pause runs in it
    idle->SetInt(XmlId::ActionPauseTime, 321, 0);
    SaveActions();
    EXPECT_TRUE(running->IsSkipSave());
    EXPECT_FALSE(kept->IsSkipSave());
    // Outside a menu a running pause writes its own time, an action without one 0.
    EXPECT_EQ(kept->GetInt(XmlId::ActionPauseTime), 50);
    EXPECT_EQ(idle->GetInt(XmlId::ActionPauseTime), 0);
}

TEST_F(ActionSavegame, ARowNamingNoActionGetsNoRunningAction)
{
    // Rows as a savegame may bring them: linked to a row of another table, and to nothing.
    const TZorObjRef kept = MakeAction("kept", {Part(PAUSE, 1000)});
    m_game.CreateActiveObject(eActiveActions, m_counter);
    m_game.CreateActiveObject(eActiveActions, TZorObjRef());
    m_game.CreateActiveObject(eActiveActions, kept);
    SetTraceFlags(kTraceAction);
    TLogCapture log(eLogWarning);
    LoadActionsFromSavegame();
    EXPECT_EQ(Names(), std::vector<std::string>{"kept"});
    size_t failed = 0;
    for (const std::string& text : log.Texts())
        failed += text.rfind("Failed to load action: ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(failed, 2u);
    EXPECT_EQ(ActiveRowCount(), 3) << "the rows stay in the table";
}

// ---------------------------------------------------------------------------
// The console listing

TEST_F(ActionList, PrintActionsListsEveryRunningAction)
{
    std::vector<wxString> lines;
    PrintRunningActions(lines);
    EXPECT_EQ(lines, std::vector<wxString>{u"No actions running"});

    const TZorObjRef action = MakeAction("listed", {Add(1), Part(PAUSE, 1000)});
    PartAt(action, 1).SetName(TUTF8String("wait a second"));
    THAction* running = Start(action);
    THAction* fresh = AddAction(MakeAction("fresh", {Add(1)}));
    lines.clear();
    PrintRunningActions(lines);
    const std::vector<std::string> expected = {
        "Running Actions:",
        "Action \"listed\" " + Ids(running),
        "Current action part: \"wait a second\" (id: " + std::to_string(PartAt(action, 1).GetId().GetNumber()) +
            ", nr: 2/2)",
        "",
        "Action \"fresh\" " + Ids(fresh),
        "Current action part: \"\" (id: -1, nr: 0/1)",
        "",
    };
    std::vector<std::string> got;
    for (const wxString& line : lines)
        got.push_back(line.ToUTF8());
    EXPECT_EQ(got, expected);

    // A script or a savegame may have written any index; the part number counts past the int range.
    fresh->SetInt(XmlId::ActionActionPartIndex, INT_MAX, 0);
    lines.clear();
    PrintRunningActions(lines);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5].ToUTF8(), "Current action part: \"\" (id: -1, nr: 2147483648/1)");
}

// ---------------------------------------------------------------------------
// The sample game

TEST_F(ActionList, TheSampleGamesActionsRun)
{
    TSampleGame sample;
    ASSERT_TRUE(sample.IsLoaded());
    TFakeGameControl control(&sample.Game());
    // Destroyed first: the running actions go before the sample game does.
    struct TDeleteActions {
        ~TDeleteActions() { DeleteAllActions(); }
    } deleteActions;
    TRecordingScriptHost host;
    auto row = [&](int table, int number) {
        TZorObjRef found;
        sample.Game().GetObject(TObjId(number, table), found, false);
        return found;
    };
    const TZorObjRef doorOpen = row(eConditions, 1);
    const TZorObjRef metMoth = row(eConditions, 2);
    const TZorObjRef visits = row(eValues, 2);
    ASSERT_FALSE(doorOpen.GetBool(XmlId::ConditionValue));

    // Start: the greeting script, then a text and an item whose commands join later.
    THAction* start = AddAction(row(eActions, 1));
    ASSERT_NE(start, nullptr);
    THAction* door = AddAction(row(eActions, 2));
    THAction* moth = AddAction(row(eActions, 3));
    const std::string startId = std::to_string(start->GetActiveId());
    const std::string mothId = std::to_string(moth->GetActiveId());
    Frame();
    ASSERT_EQ(host.events.size(), 6u);
    EXPECT_EQ(host.events[0], "global currentAction = " + startId);
    EXPECT_EQ(host.events[1].rfind("run (30,1): -- Greets the player", 0), 0u) << host.events[1];
    EXPECT_EQ(host.events[3], "global currentAction = " + mothId);
    EXPECT_EQ(host.events[4], "run (8,12): print('the moth settles on the lantern')");
    EXPECT_TRUE(doorOpen.GetBool(XmlId::ConditionValue)) << "the shut door was opened";
    EXPECT_TRUE(metMoth.GetBool(XmlId::ConditionValue));
    EXPECT_EQ(visits.GetInt(XmlId::ValueInt), 1);

    // Open door creaks, then waits half a second before it goes down to the cellar.
    ASSERT_EQ(GetRunningActionList().size(), 1u);
    EXPECT_EQ(GetRunningActionList()[0].get(), door);
    EXPECT_EQ(Index(door), 4);
    m_clock.Advance(500);
    Frame();
    EXPECT_EQ(GetRunningActionList().size(), 1u);
    m_clock.Advance(1);
    Frame();
    EXPECT_TRUE(GetRunningActionList().empty());
    EXPECT_EQ(sample.Game().GetTableObjectCount(eActiveActions), 0);
}

} // namespace
