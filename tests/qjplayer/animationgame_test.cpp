// Running animations on a test game: owners, preloading, the per-frame update with its end
// handling and nested changes from event handlers, frame events, the row listener, the menu
// hold on a hand-driven clock, savegames written and read through the game schema, and the
// console reports.

#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/xmlWriter.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"
#include "graphicslib/spine.h"
#include "mmedialib/soundfakes.h"
#include "platform/spine/skeleton.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/scripting/scriptValues.h"
#include "support/animationrows.h"
#include "support/fakemodelcache.h"
#include "support/logcapture.h"
#include "support/recordingrenderer.h"
#include "support/spinefixtures.h"
#include "support/tempdir.h"

namespace
{

/// Records the engine hooks called and runs a test's reaction to them.
class THookRecorder : public TRecordingScriptHost
{
  public:
    // Records the call before running the reaction, so a reaction that triggers further hooks
    // finds them listed after its own entry.
    bool CallLuaHookWithObject(const char* name, const TZorObjRef& object) override
    {
        hooks.push_back(std::string(name) + " " + object.GetName().ToString().ToUTF8());
        if (onHook)
            onHook(name, object);
        return true;
    }
    std::vector<std::string> hooks;
    std::function<void(const std::string&, const TZorObjRef&)> onHook;
};

// An owner that notes which animations it was told to give up. The pointers in removed may belong
// to animations deleted since, so tests compare them as addresses and do not follow them.
class TFakeOwner : public TAnimationOwner
{
  public:
    // Without an id the owner stands for something that has no row; the console report then shows
    // its name alone.
    explicit TFakeOwner(const char* name, TObjId id = TObjId()) : m_name(name), m_id(id) {}
    TGAnimation* RemoveAnimation(TGAnimation* animation) override
    {
        removed.push_back(animation);
        return animation;
    }
    wxString GetName() const override { return FromUTF8(m_name.c_str()); }
    TObjId GetObjectId() const override { return m_id; }
    std::vector<TGAnimation*> removed;

  private:
    std::string m_name;
    TObjId m_id;
};

/// The picture preloader as a record of what it was asked.
class TFakePreloadQueue : public TAnimationPreloadQueue
{
  public:
    // The fake registers itself for its own lifetime. A test that declares it locally is back to
    // having no preload queue before the fixture deletes the remaining animations.
    TFakePreloadQueue() { SetAnimationPreloadQueue(this); }
    ~TFakePreloadQueue() override { SetAnimationPreloadQueue(nullptr); }
    bool HasThreads() const override { return threads; }
    void Enqueue(TPictureIO* picture, int priority) override { queued.push_back({picture, priority}); }
    void SetPriority(TPictureIO* picture, int priority) override
    {
        priorities.push_back({picture, priority});
    }
    void QueuePictures(const std::vector<TPictureIO*>& pictures) override
    {
        // Pictures handed over as a group are noted with the low priority, so single and grouped
        // requests can be compared in one list.
        for (TPictureIO* picture : pictures)
            queued.push_back({picture, kLowPreloadPriority});
    }
    void WithdrawPictures(std::vector<TPictureIO*>& pictures) override
    {
        withdrawn.insert(withdrawn.end(), pictures.begin(), pictures.end());
    }

    using TQueued = std::pair<TPictureIO*, int>;
    // Cleared by a test to act as a preloader without threads.
    bool threads = true;
    std::vector<TQueued> queued;
    std::vector<TQueued> priorities;
    std::vector<TPictureIO*> withdrawn;
};

// Adds a sound fake, a hook recorder and a current scene to the action test game. The base class
// still runs the actions, so a test can follow an animation into the action it starts.
class AnimationGameTest : public ActionGameTest
{
  protected:
    AnimationGameTest()
    {
        SetSoundInterface(&m_sound);
        m_scene = m_game.CreateObject(eScenes, TZorObjRef(), -1);
        m_scene.SetName(TUTF8String("street"));
        GameRow().AddLink(XmlId::GameCurrentScene, m_scene, false);
    }
    ~AnimationGameTest() override
    {
        // Comes first, because the animations may still call their owners, the host and the sound
        // while they go. Those members are destroyed after this body has run.
        DeleteAllAnimations();
        // The handler names are global, so they are reset here to keep the next test from calling
        // them.
        SetAnimationStartedHandler(wxString());
        SetAnimationStoppedHandler(wxString());
        SetSoundInterface(nullptr);
    }

    /// An Animations row named name with frames f0, f1, ..., child of parent in field.
    TZorObjRef MakeAnimation(const char* name, int frames, int pause, int loops,
                             const TZorObjRef& parent = TZorObjRef(), int field = -1)
    {
        // Without a parent the row stands by itself; with one, the field says in which of the
        // parent's lists it hangs, and the code under test derives the owning object and the
        // animation type from that. A loop count of 0 means endless.
        TZorObjRef definition = m_game.CreateObject(eAnimations, parent, field);
        definition.SetName(TUTF8String(name));
        SetTestFrames(definition, frames, pause, loops);
        return definition;
    }
    /// A property frame of the definition at index, with a sound and an action.
    TZorObjRef AddPropertyFrame(const TZorObjRef& definition, int index, const char* sound,
                                const TZorObjRef& action)
    {
        // The index counts from 0, while the name given to the action counts from 1: index 0 in
        // "wave" makes "wave: Frame #1".
        TZorObjRef frame = m_game.CreateObject(eAnimationFrames, definition, XmlId::AnimationPropertyFrames);
        frame.SetInt(XmlId::AnimationFrameIndex, index, 0);
        frame.SetPath(XmlId::AnimationFrameSound, FromUTF8(sound), 0);
        frame.SetInt(XmlId::AnimationFrameSoundVolume, 80, 0);
        frame.SetInt(XmlId::AnimationFrameSoundBalance, -20, 0);
        if (!action.IsEmpty())
            frame.AddLink(XmlId::AnimationFrameAction, action, false);
        return frame;
    }
    static std::string Ids(const TGAnimation* animation)
    {
        // Matches the way the trace lines and the console report print an animation's two ids, so
        // expected texts can be put together from it.
        return "(active id: " + std::to_string(animation->GetActiveId()) +
               ", data id: " + std::to_string(animation->GetDataId()) + ")";
    }
    static std::string Shown(const TGAnimation* animation)
    {
        // The name of the picture now shown, or "-" when there is none, which lets a test compare
        // an empty frame like any other.
        const TPictureIO* picture = animation->GetCurrentPicture();
        return picture ? picture->GetName().ToUTF8() : std::string("-");
    }
    static bool Contains(const std::vector<std::string>& texts, const std::string& text)
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    static std::vector<std::string> Lines(const std::vector<wxString>& lines)
    {
        std::vector<std::string> out;
        for (const wxString& line : lines)
            out.push_back(line.ToUTF8());
        return out;
    }
    // Checked beside the running list, because an animation has an entry in the list and a row in
    // this table, and both have to go.
    int ActiveAnimationRows() const { return m_game.GetTableObjectCount(eActiveAnimations); }

    /// An owner that lives until the fixture has deleted every animation.
    TFakeOwner& Owner(const char* name, TObjId id = TObjId())
    {
        // Held by pointer, so references given out earlier stay valid when the vector grows.
        m_owners.push_back(std::make_unique<TFakeOwner>(name, id));
        return *m_owners.back();
    }

    std::vector<std::unique_ptr<TFakeOwner>> m_owners;
    THookRecorder m_host;
    TFakeSound m_sound;
    TZorObjRef m_scene;
};

// ---------------------------------------------------------------------------
// Owners, preloading and the update

TEST_F(AnimationGameTest, TwoOwnersShareOneEntryUntilTheLastHidesIt)
{
    const TZorObjRef definition = MakeAnimation("smoke", 2, 100, 0);
    SetAnimationStoppedHandler(u"onStopped");
    TFakeOwner& a = Owner("a");
    TFakeOwner& b = Owner("b");
    // The first show creates the entry. The next two return the same one: b is added as owner
    // once, and its 50 percent size is ignored because the animation already runs at 100.
    TGAnimation* shown = ShowAnimation(definition, &a, false, 100.0f);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(ShowAnimation(definition, &b, false, 50.0f), shown);
    EXPECT_EQ(ShowAnimation(definition, &b, false, 100.0f), shown) << "the same owner is recorded once";
    EXPECT_EQ(shown->GetOwners(), (std::vector<TAnimationOwner*>{&a, &b}));
    EXPECT_EQ(shown->GetFloat(XmlId::AnimationSize), 100.0f) << "a running animation keeps its size";
    EXPECT_EQ(GetRunningAnimationCount(), 1);

    // Switched on after the shows, so the log holds nothing but the line about hiding.
    SetTraceFlags(kTraceAnimation);
    TLogCapture log(eLogInfo);
    HideAnimationForOwner(shown, &a);
    EXPECT_EQ(log.Texts(),
              std::vector<std::string>{"Animation \"smoke\" (id: " + std::to_string(shown->GetDataId()) +
                                       ") not hidden because there are still other owners of this "
                                       "animation."});
    // One frame lasts 100 ms, so this step shows that the animation was not halted by the first
    // owner's leaving.
    m_clock.Advance(100);
    UpdateRunningAnimations();
    EXPECT_EQ(Shown(shown), "f1") << "it plays on";
    EXPECT_TRUE(m_host.hooks.empty());

    // With the last owner gone the entry and its row are removed at once, without waiting for an
    // update, and the stopped event is sent.
    HideAnimationForOwner(shown, &b);
    EXPECT_EQ(m_host.hooks, std::vector<std::string>{"onStopped smoke"});
    EXPECT_EQ(GetRunningAnimationCount(), 0);
    EXPECT_EQ(ActiveAnimationRows(), 0);
    // RemoveAnimation is for owners that lose an animation through someone else; an owner that
    // hides it itself gets no such call.
    EXPECT_TRUE(a.removed.empty() && b.removed.empty()) << "each left by itself";
}

// Hiding by definition ignores how many owners there are. Each is told once through
// RemoveAnimation, and the entry goes although neither asked for it.
TEST_F(AnimationGameTest, HideAnimationTellsEveryOwner)
{
    const TZorObjRef definition = MakeAnimation("smoke", 2, 100, 0);
    TFakeOwner& a = Owner("a");
    TFakeOwner& b = Owner("b");
    TGAnimation* shown = ShowAnimation(definition, &a, false, 100.0f);
    ShowAnimation(definition, &b, false, 100.0f);
    HideAnimation(definition);
    EXPECT_EQ(a.removed, std::vector<TGAnimation*>{shown});
    EXPECT_EQ(b.removed, std::vector<TGAnimation*>{shown});
    EXPECT_EQ(GetRunningAnimationCount(), 0);
}

// A preloaded entry outlives its run: the end of the animation sends the events, tells the owner
// and adds the end action, but the entry stays listed and can be shown again. UnloadAnimation is
// what removes it.
TEST_F(AnimationGameTest, APreloadedAnimationStaysListedUntilUnloaded)
{
    const TZorObjRef endAction = MakeAction("end", {Add(1)});
    TZorObjRef definition = MakeAnimation("door", 2, 100, 1);
    definition.AddLink(XmlId::AnimationAction, endAction, false);
    SetAnimationStartedHandler(u"onStarted");
    SetAnimationStoppedHandler(u"onStopped");
    // Preloading makes the entry without starting it, so it is listed but not active and no
    // started event is sent.
    PreloadAnimation(definition);
    ASSERT_EQ(GetRunningAnimationCount(), 1);
    TGAnimation* preloaded = GetRunningAnimation(definition);
    EXPECT_TRUE(preloaded->IsPreloaded());
    EXPECT_FALSE(IsAnimationActive(definition));
    EXPECT_TRUE(m_host.hooks.empty());

    SetTraceFlags(kTraceAnimation);
    TLogCapture log(eLogInfo);
    TFakeOwner& owner = Owner("door object");
    // The show takes over the waiting entry instead of making a second one, and this is where the
    // started event comes.
    EXPECT_EQ(ShowAnimation(definition, &owner, false, 100.0f), preloaded);
    EXPECT_EQ(log.Texts(),
              std::vector<std::string>{"Showing preloaded animation: \"door\" " + Ids(preloaded)});
    EXPECT_EQ(m_host.hooks, std::vector<std::string>{"onStarted door"});
    EXPECT_EQ(Shown(preloaded), "f0");

    // Two frames of 100 ms in one loop: the first update goes to f1, the second at 200 ms ends the
    // run.
    m_clock.Advance(100);
    UpdateRunningAnimations();
    m_clock.Advance(100);
    UpdateRunningAnimations();
    EXPECT_EQ(GetRunningAnimation(definition), preloaded) << "at its end the entry stays";
    EXPECT_FALSE(IsAnimationActive(definition));
    EXPECT_EQ(owner.removed, std::vector<TGAnimation*>{preloaded});
    EXPECT_EQ(m_host.hooks, (std::vector<std::string>{"onStarted door", "onStopped door"}));
    EXPECT_EQ(GetRunningActionList().size(), 1u) << "the end action was added";

    // The end action of the run is cleared away, so an empty list below proves that unloading
    // added none.
    DeleteAllActions();
    m_host.hooks.clear();
    UnloadAnimation(definition);
    EXPECT_EQ(GetRunningAnimationCount(), 0);
    EXPECT_EQ(ActiveAnimationRows(), 0);
    EXPECT_TRUE(m_host.hooks.empty()) << "no stopped event";
    EXPECT_TRUE(GetRunningActionList().empty()) << "no end action";
}

// Without an owner and without preloading, the entry goes in the same update that finds the end.
// The order inside that update is fixed: end action first, then the stopped event.
TEST_F(AnimationGameTest, AnAnimationEndingByItselfRunsItsEndActionAndGoes)
{
    const TZorObjRef endAction = MakeAction("end", {Add(1)});
    TZorObjRef definition = MakeAnimation("once", 2, 100, 1);
    definition.AddLink(XmlId::AnimationAction, endAction, false);
    SetAnimationStoppedHandler(u"onStopped");
    TGAnimation* shown = ShowAnimation(definition, nullptr, false, 100.0f);
    ASSERT_NE(shown, nullptr);
    // Runs in the middle of the update, the one moment at which the order of action and event can
    // be seen.
    m_host.onHook = [&](const std::string&, const TZorObjRef&) {
        EXPECT_EQ(GetRunningActionList().size(), 1u) << "the action is added before the stopped event";
    };
    // At 100 ms the second and last frame is reached, which does not end the run yet; the update
    // at 200 ms does.
    m_clock.Advance(100);
    UpdateRunningAnimations();
    EXPECT_EQ(GetRunningAnimationCount(), 1);
    m_clock.Advance(100);
    UpdateRunningAnimations();
    EXPECT_EQ(m_host.hooks, std::vector<std::string>{"onStopped once"});
    EXPECT_EQ(GetRunningAnimationCount(), 0) << "gone after that update";
    ASSERT_EQ(GetRunningActionList().size(), 1u);
    // The update merely adds the action. It takes a frame of the action game to run it and raise
    // the counter.
    Frame();
    EXPECT_EQ(Counter(), 1);
}

// A random run has no last picture to recognise its end by, so it ends by the number of steps
// made. Shrinking the range below the steps already made must still end it, or the waiting action
// would hang.
TEST_F(AnimationGameTest, AnActionWaitingForARandomRunWhoseRangeShrankGoesOn)
{
    TZorObjRef definition = MakeAnimation("sparks", 6, 100, 1);
    definition.SetInt(XmlId::AnimationReplay, eReplayRandom, 0);
    TGAnimation* shown = ShowAnimation(definition, nullptr, false, 100.0f);
    ASSERT_NE(shown, nullptr);
    // Three of the six steps are made, so FrameCount is 3 when the action cuts the range to 2.
    for (int step = 0; step < 3; ++step) {
        m_clock.Advance(100);
        UpdateRunningAnimations();
    }
    ASSERT_EQ(shown->GetInt(XmlId::FrameCount), 3);
    // The action shrinks the range and then waits for the animation in the same frame. Start
    // returns null for an action that has finished, so a result here means that it is waiting.
    THAction* waiting =
        Start(MakeAction("wait", {{ActionCommand::SET_ANIMATION_LAST_FRAME, 2, 0, 0, definition},
                                  {ActionCommand::WAIT_FOR_ANIMATION, 0, 0, 0, definition},
                                  Add(1)}));
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(shown->GetInt(XmlId::AnimationLastFrame), 2);
    EXPECT_EQ(Counter(), 0) << "held while the animation runs";
    // Bounded: a run that never ends would hold the action for ever.
    int updates = 0;
    // The animation is updated before the actions, so the action can see the end in the same
    // round; this is why one round is enough.
    while (updates < 20 && Counter() == 0) {
        m_clock.Advance(100);
        UpdateRunningAnimations();
        Frame();
        ++updates;
    }
    EXPECT_EQ(updates, 1) << "the next step is past the shrunk range";
    EXPECT_FALSE(IsAnimationActive(definition));
    EXPECT_EQ(Counter(), 1);
}

// Covers what is turned down, an animation without frames and an empty reference, and how lookups
// choose between two entries of one definition.
TEST_F(AnimationGameTest, RefusalsAndLookups)
{
    SetTraceFlags(kTraceAnimation);
    TLogCapture log(eLogInfo);
    const TZorObjRef empty = MakeAnimation("nothing", 0, 100, 0);
    EXPECT_EQ(ShowAnimation(empty, nullptr, false, 100.0f), nullptr);
    EXPECT_EQ(ShowAnimation(TZorObjRef(), nullptr, false, 100.0f), nullptr);
    const TZorObjRef definition = MakeAnimation("twice", 2, 100, 0);
    // InstantiateAnimation makes a new entry on each call, unlike ShowAnimation, which shares the
    // running one.
    TGAnimation* first = InstantiateAnimation(definition, false, 100.0f);
    TGAnimation* second = InstantiateAnimation(definition, false, 100.0f);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    // Looking up by definition gives the first entry in the list; the second can be told apart
    // only by its active row.
    EXPECT_EQ(GetRunningAnimation(definition), first);
    EXPECT_EQ(GetRunningAnimationByActiveObject(*second), second);
    // Drops the lines logged up to here, so the empty log below speaks for UnloadAnimation alone.
    log.Clear();
    // Unloading acts on preloaded entries; these two were instantiated directly and stay.
    UnloadAnimation(definition);
    EXPECT_EQ(GetRunningAnimationCount(), 2) << "not preloaded: nothing happens";
    EXPECT_TRUE(log.Lines().empty());
    HideAnimation(empty);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"Cannot hide animation \"nothing\" (Id: " +
                                                    std::to_string(empty.GetId().GetNumber()) +
                                                    ") because it is not running."});
}

// The finds return list positions and use the end position for "not found", so a result has to be
// compared with RunningAnimationsEnd() before it is followed.
TEST_F(AnimationGameTest, FindsGiveTheListPositionOrTheEnd)
{
    const TZorObjRef definition = MakeAnimation("twice", 2, 100, 0);
    const TZorObjRef other = MakeAnimation("other", 2, 100, 0);
    EXPECT_TRUE(FindRunningAnimation(definition) == RunningAnimationsEnd());
    // Goes into the list ahead of the two entries of the other definition, so the find has to pass
    // over it, and there is an element in front of the position found.
    TGAnimation* shownOther = ShowAnimation(other, nullptr, false, 100.0f);
    TGAnimation* first = InstantiateAnimation(definition, false, 100.0f);
    TGAnimation* second = InstantiateAnimation(definition, false, 100.0f);
    ASSERT_NE(second, nullptr);

    // The first entry of the definition, in list order, behind the other's.
    const TRunningAnimationEntry found = FindRunningAnimation(definition);
    ASSERT_TRUE(found != RunningAnimationsEnd());
    EXPECT_EQ(found->get(), first);
    EXPECT_EQ(std::prev(found)->get(), shownOther);
    EXPECT_EQ(std::next(found)->get(), second);
    // By active row each entry is its own; the definition's row is not an active row.
    EXPECT_EQ(FindRunningAnimationByActiveObject(*second)->get(), second);
    EXPECT_EQ(FindRunningAnimationByActiveObject(*first)->get(), first);
    EXPECT_TRUE(FindRunningAnimationByActiveObject(definition) == RunningAnimationsEnd());
    EXPECT_TRUE(FindRunningAnimation(TZorObjRef()) == RunningAnimationsEnd());
    EXPECT_TRUE(FindRunningAnimationByActiveObject(TZorObjRef()) == RunningAnimationsEnd());

    // Hiding takes the first entry: the find moves on to the second, then to the end.
    HideAnimation(definition);
    EXPECT_EQ(FindRunningAnimation(definition)->get(), second);
    EXPECT_EQ(GetRunningAnimation(definition), second);
    HideAnimation(definition);
    EXPECT_TRUE(FindRunningAnimation(definition) == RunningAnimationsEnd());
    EXPECT_EQ(FindRunningAnimation(other)->get(), shownOther);
}

// Giving a played frame back makes sense only if it will not be shown again. A second loop, an
// endless run, a preloaded entry and a random loop wait each rule it out by themselves.
TEST_F(AnimationGameTest, APlayedFrameIsGivenBackOnlyInTheLastPassOfAShownAnimation)
{
    // The running animation's own rule: not preloaded, the last loop, an index and no random
    // loop wait; the frame order does not matter here.
    const struct {
        const char* what;
        int loops;
        int replay;
        bool preloaded;
        bool loopRandom;
        bool released;
    } cases[] = {
        {"one pass", 1, 0, false, false, true},
        {"one pass in random order", 1, 2, false, false, true},
        {"first of two loops", 2, 0, false, false, false},
        {"endless", 0, 0, false, false, false},
        {"preloaded", 1, 0, true, false, false},
        {"random loop wait", 1, 0, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TZorObjRef definition = MakeAnimation(c.what, 3, 100, c.loops);
        definition.SetInt(XmlId::AnimationReplay, c.replay, 0);
        // Has to come before the show, which then takes over the preloaded entry.
        if (c.preloaded)
            PreloadAnimation(definition);
        TGAnimation* animation = ShowAnimation(definition, nullptr, false, 100.0f);
        ASSERT_NE(animation, nullptr);
        ASSERT_NE(animation->GetInt(XmlId::AnimationCurrentSpriteIndex), -1);
        // Written to the definition while the animation runs, and the running entry still follows
        // it: in the last case this one flag turns the answer to false.
        definition.SetBool(XmlId::AnimationLoopRandom, c.loopRandom, 0);
        EXPECT_EQ(animation->CanReleasePlayedFrames(), c.released);
        HideAnimation(definition);
        // Hiding leaves a preloaded entry in the list, so it is unloaded as well before the next
        // case. In the other cases nothing is left to unload.
        UnloadAnimation(definition);
    }
}

// An entry that is no longer active stays in the list until the next update. In that gap a show
// gives null and does not record the owner, since the entry is about to go.
TEST_F(AnimationGameTest, AnEndedEntryIsNotShownAgainBeforeItGoes)
{
    const TZorObjRef definition = MakeAnimation("ended", 2, 100, 0);
    TGAnimation* shown = ShowAnimation(definition, nullptr, false, 100.0f);
    // The last argument 2 writes past the row listener, so the entry is inactive without anything
    // having reacted to it.
    shown->SetBool(XmlId::AnimationActive, false, 2);
    TFakeOwner& late = Owner("late");
    EXPECT_EQ(ShowAnimation(definition, &late, false, 100.0f), nullptr);
    EXPECT_TRUE(shown->GetOwners().empty());
    // Takes the inactive entry out of the list, after which the show below makes a fresh one.
    UpdateRunningAnimations();
    EXPECT_EQ(GetRunningAnimationCount(), 0);
    EXPECT_NE(ShowAnimation(definition, &late, false, 100.0f), nullptr) << "shown anew once it went";

    // The row of a preloaded animation: the plain object does not listen, so a write starts nothing.
    const TZorObjRef ready = MakeAnimation("ready", 2, 100, 0);
    PreloadAnimation(ready);
    TGAnimation* preloaded = GetRunningAnimation(ready);
    // Compare the listener test, where the same kind of write restarts a shown animation. Here
    // there is no picture afterwards and the entry is still suspended.
    preloaded->SetBool(XmlId::AnimationActive, true, 0);
    EXPECT_EQ(Shown(preloaded), "-");
    EXPECT_TRUE(preloaded->IsSuspended());
}

// The stopped handler of the first entry hides the second and adds a third while the update is
// walking the list. The walk has to survive both changes.
TEST_F(AnimationGameTest, HandlersChangingTheListDuringTheUpdate)
{
    const TZorObjRef first = MakeAnimation("first", 1, 100, 1);
    const TZorObjRef other = MakeAnimation("other", 2, 100, 0);
    const TZorObjRef late = MakeAnimation("late", 2, 100, 0);
    ShowAnimation(first, nullptr, false, 100.0f);
    ShowAnimation(other, nullptr, false, 100.0f);
    SetAnimationStoppedHandler(u"onStopped");
    TGAnimation* shownLate = nullptr;
    m_host.onHook = [&](const std::string& name, const TZorObjRef& row) {
        // Hiding the other animation sends a stopped event of its own from inside this handler.
        // The test of the name keeps that nested call from hiding and showing again.
        if (name != "onStopped" || row.GetName().ToString().ToUTF8() != "first")
            return;
        HideAnimation(other);
        shownLate = ShowAnimation(late, nullptr, false, 100.0f);
    };
    m_clock.Advance(100);
    // The first animation has one frame and one loop, so it ends at 100 ms and its handler runs
    // inside this call.
    UpdateRunningAnimations();
    ASSERT_NE(shownLate, nullptr);
    // The ended and the hidden entry are both gone once the update returns; the new one is left at
    // its first frame.
    EXPECT_EQ(GetRunningAnimationList(), std::vector<TGAnimation*>{shownLate});
    EXPECT_EQ(Shown(shownLate), "f0");
    m_clock.Advance(100);
    UpdateRunningAnimations();
    EXPECT_EQ(Shown(shownLate), "f1") << "it ran in that pass, its timer started there";
}

// Pausing skips the update but does not stop the clock: 100 ms pass while paused, and the first
// update after the pause goes to f1 without further waiting.
TEST_F(AnimationGameTest, APausedAnimationIsSkipped)
{
    TGAnimation* shown = ShowAnimation(MakeAnimation("paused", 2, 100, 0), nullptr, false, 100.0f);
    shown->SetPaused(true);
    m_clock.Advance(100);
    UpdateRunningAnimations();
    EXPECT_EQ(Shown(shown), "f0");
    shown->SetPaused(false);
    UpdateRunningAnimations();
    EXPECT_EQ(Shown(shown), "f1");
}

// ---------------------------------------------------------------------------
// Frame events and the row listener

TEST_F(AnimationGameTest, PropertyFramesPlaySoundsAndRunRenamedActions)
{
    // The character stands in the game's current scene, which is what lets the frame's sound be
    // heard at first.
    TZorObjRef character = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    character.SetName(TUTF8String("hero"));
    character.AddLink(XmlId::CharacterScene, m_scene, false);
    TZorObjRef outfit = m_game.CreateObject(eOutfits, character, XmlId::CharacterOutfits);
    const TZorObjRef definition = MakeAnimation("wave", 3, 100, 0, outfit, XmlId::OutfitWalkAnimations);
    const TZorObjRef action = MakeAction("frame action", {Add(1)});
    AddPropertyFrame(definition, 0, "steps.ogg", action);
    // Index 7 lies past the three frames, so this sound must not turn up in the list of played
    // ones.
    AddPropertyFrame(definition, 7, "never.ogg", TZorObjRef());

    // Showing puts frame 0 on display, so its property frame fires here, before any update: the
    // sound is played and the action added.
    TGAnimation* shown = ShowAnimation(definition, nullptr, false, 100.0f);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetOwningObject(), character) << "an outfit's animation belongs to the character";
    // The action's row is renamed after the animation and the frame, counted from 1.
    EXPECT_EQ(action.GetName().ToString().ToUTF8(), "wave: Frame #1");
    ASSERT_EQ(m_sound.m_played.size(), 1u);
    EXPECT_EQ(m_sound.m_played[0].m_path, "steps.ogg");
    EXPECT_EQ(m_sound.m_played[0].m_iKind, eSoundEffect);
    EXPECT_FALSE(m_sound.m_played[0].m_bLoop);
    ASSERT_EQ(GetRunningActionList().size(), 1u);
    Frame();
    EXPECT_EQ(Counter(), 1);

    // The character goes to another scene: the sound stays silent, the action still runs.
    const TZorObjRef elsewhere = m_game.CreateObject(eScenes, TZorObjRef(), -1);
    character.ClearLink(XmlId::CharacterScene, false);
    character.AddLink(XmlId::CharacterScene, elsewhere, false);
    // Three steps go through f1 and f2 back to f0, which fires the property frame a second time.
    for (int i = 0; i < 3; ++i) {
        m_clock.Advance(100);
        UpdateRunningAnimations();
    }
    EXPECT_EQ(Shown(shown), "f0");
    // Still the one sound from the start, because the character is no longer in the current scene.
    EXPECT_EQ(m_sound.m_played.size(), 1u);
    Frame();
    // The action does not depend on the scene, so the second pass over frame 0 raises the counter
    // again.
    EXPECT_EQ(Counter(), 2);
}

// The range fields count frames from 1, the shown pictures from 0. The listener forces written
// values into 1 to 10, the number of frames, and treats writes to the active flag as a restart or
// a stop.
TEST_F(AnimationGameTest, TheRowListenerKeepsTheRangeAndRestarts)
{
    const TZorObjRef definition = MakeAnimation("range", 10, 100, 0);
    TGAnimation* shown = ShowAnimation(definition, nullptr, false, 100.0f);
    struct TRangeCase {
        int field;
        int written;
        int stored;
    };
    // The cases run in order on one row. After the first frame is set to 4, a last frame of -3 is
    // stored as 1, so the two limits are held to the frame count and not to each other. The last
    // writes leave the range [4, 5].
    const TRangeCase cases[] = {
        {XmlId::AnimationFirstFrame, 0, 1},  {XmlId::AnimationFirstFrame, 99, 10},
        {XmlId::AnimationFirstFrame, 4, 4},  {XmlId::AnimationLastFrame, -3, 1},
        {XmlId::AnimationLastFrame, 11, 10}, {XmlId::AnimationLastFrame, 5, 5},
    };
    for (const TRangeCase& c : cases) {
        shown->SetInt(c.field, c.written, 1);
        EXPECT_EQ(shown->GetInt(c.field), c.stored) << c.field << " written " << c.written;
    }

    // Set after the first show, so the one event expected below belongs to the restart.
    SetAnimationStartedHandler(u"onStarted");
    m_clock.Advance(100);
    UpdateRunningAnimations();
    // The next index after f0 would be 1, outside the range, so the run jumps to frame 4, which is
    // f3.
    EXPECT_EQ(Shown(shown), "f3") << "leaving the range [4, 5] goes back to its first frame";
    // Writing true to an animation that is already active starts it over. It goes to f0 and not to
    // f3, the first picture of the range set above.
    shown->SetBool(XmlId::AnimationActive, true, 0);
    EXPECT_EQ(Shown(shown), "f0") << "restarted from its first frame";
    EXPECT_EQ(m_host.hooks, std::vector<std::string>{"onStarted range"});
    // Writing false leaves the entry in the list; the next update removes it.
    shown->SetBool(XmlId::AnimationActive, false, 0);
    EXPECT_EQ(GetRunningAnimationCount(), 1);
    UpdateRunningAnimations();
    EXPECT_EQ(GetRunningAnimationCount(), 0) << "removed at the next update, without stopped event";
    EXPECT_EQ(m_host.hooks.size(), 1u);
}

// ---------------------------------------------------------------------------
// Preloading, drawing and model animations

TEST_F(AnimationGameTest, FramesAreQueuedForThePreloader)
{
    TFakePreloadQueue queue;
    // Frames of an animation shown outside a button are queued by their place in the run: the
    // first gets priority 0, the next 1, then 2.
    TGAnimation* plain = ShowAnimation(MakeAnimation("plain", 3, 100, 0), nullptr, false, 100.0f);
    const std::vector<TPictureIO*> frames = plain->GetFrames();
    EXPECT_EQ(queue.queued,
              (std::vector<TFakePreloadQueue::TQueued>{{frames[0], 0}, {frames[1], 1}, {frames[2], 2}}));
    // Drawing raises the next two frames once the preloader knows them.
    plain->Draw(1.0f, -1, -1);
    EXPECT_TRUE(queue.priorities.empty());
    // Marking the next frame as queued is enough: the draw then raises that frame and the one
    // after it, to priorities 0 and 1.
    frames[1]->SetPreloadState(ePreloadQueued);
    plain->Draw(1.0f, -1, -1);
    EXPECT_EQ(queue.priorities, (std::vector<TFakePreloadQueue::TQueued>{{frames[1], 0}, {frames[2], 1}}));

    queue.queued.clear();
    const TZorObjRef button = m_game.CreateObject(eButtons, TZorObjRef(), -1);
    // An animation belonging to a button gets the low priority for all its frames, even though it
    // is shown at once.
    const TZorObjRef buttonAnimation = MakeAnimation("button", 2, 100, 0, button, XmlId::ButtonAnimation);
    TGAnimation* onButton = ShowAnimation(buttonAnimation, nullptr, false, 100.0f);
    EXPECT_EQ(queue.queued,
              (std::vector<TFakePreloadQueue::TQueued>{{onButton->GetFrames()[0], kLowPreloadPriority},
                                                       {onButton->GetFrames()[1], kLowPreloadPriority}}));

    queue.queued.clear();
    const TZorObjRef ready = MakeAnimation("ready", 2, 100, 0);
    // Preloading queues with the low priority too, as nothing has to be drawn yet.
    PreloadAnimation(ready);
    // Copied before the unload, since the entry that holds the list is gone afterwards.
    const std::vector<TPictureIO*> readyFrames = GetRunningAnimation(ready)->GetFrames();
    EXPECT_EQ(queue.queued, (std::vector<TFakePreloadQueue::TQueued>{{readyFrames[0], kLowPreloadPriority},
                                                                     {readyFrames[1], kLowPreloadPriority}}));
    UnloadAnimation(ready);
    EXPECT_EQ(queue.withdrawn, readyFrames) << "queued frames are taken back when the animation goes";

    queue.queued.clear();
    queue.threads = false;
    ShowAnimation(MakeAnimation("unqueued", 2, 100, 0), nullptr, false, 100.0f);
    EXPECT_TRUE(queue.queued.empty()) << "without preloader threads nothing is queued";
}

// The rotation, scale, offset and shader come from the object the animation hangs on, not from the
// animation's own row.
TEST_F(AnimationGameTest, DrawingTakesTheOwningObjectsTransformation)
{
    TRecordingRenderer renderer;
    TZorObjRef object = m_game.CreateObject(eObjects, m_scene, XmlId::SceneObjects);
    object.SetFloat(XmlId::ObjectRotation, 30.0f, 0);
    object.SetPoint(XmlId::ObjectRotationCenter, wxPoint(5, 6), 0);
    object.SetFloat(XmlId::ObjectScaleX, 2.0f, 0);
    object.SetFloat(XmlId::ObjectScaleY, 0.5f, 0);
    // -1 stands for the scripts' default shader, set to 3 below. Shader numbers count the callback
    // list from 1, so 3 selects its third name, "lampShader".
    object.SetInt(XmlId::ObjectShaderSet, -1, 0);
    // Added to the animation's position: 100 + 7 gives x = 107, and 200 + 8 gives y = 208.
    object.SetPoint(XmlId::ObjectOffset, wxPoint(7, 8), 0);
    object.SetInt(XmlId::ObjectMatrixId, 0, 0);
    object.SetName(TUTF8String("lamp post"));
    TZorObjRef definition = MakeAnimation("lamp", 2, 100, 0, object, XmlId::ObjectAnimations);
    definition.SetPoint(XmlId::AnimationPosition, wxPoint(100, 200), 0);
    ScriptGraphicsValues().defaultShader = 3;
    ScriptGraphicsValues().shaderCallbacks = {"first", "", "lampShader"};
    TGAnimation* shown = ShowAnimation(definition, nullptr, false, 100.0f);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetOwningObject(), object);
    // 20 by 10 pixels of four bytes, 800 bytes in all, give the first frame a texture without
    // loading a picture file.
    std::vector<uint8_t> pixels(20 * 10 * 4, 0xFF);
    ASSERT_TRUE(shown->GetFrames()[0]->CreateTextureFromPixels(pixels.data(), 20, 10, 4));
    TPaintControl paint;
    TPaintControl::SetCurrent(&paint);
    shown->Draw(0.5f, 0x102030, -1);
    // The current paint control is reset before the local object goes out of scope, otherwise a
    // pointer to it would stay behind.
    TPaintControl::SetCurrent(nullptr);
    // These script values are shared by all tests, so both are reset as soon as the draw is over.
    ScriptGraphicsValues().defaultShader = 0;
    ScriptGraphicsValues().shaderCallbacks.clear();
    EXPECT_EQ(m_host.hooks, std::vector<std::string>{"lampShader lamp post"})
        << "the shader set's callback gets the owning object";
    ASSERT_EQ(renderer.draws.size(), 1u);
    EXPECT_FALSE(renderer.draws[0].transformable) << "matrix id 0";
    const TSpriteDraw& draw = renderer.draws[0];
    EXPECT_EQ(draw.rotation, 30.0f);
    EXPECT_EQ(draw.rotationCentre, wxPoint(5, 6));
    EXPECT_EQ(draw.scaleX, 2.0f);
    EXPECT_EQ(draw.scaleY, 0.5f);
    EXPECT_EQ(draw.shader, 3) << "a shader set of -1 takes the scripts' default";
    EXPECT_EQ(draw.colour, 0x102030u);
    EXPECT_EQ(draw.destination.x, 107.0f) << "position plus the object's offset";
    EXPECT_EQ(draw.destination.y, 208.0f);
    // The draw moves the picture for the moment of painting. If the position stayed changed, the
    // offset would add up from one draw to the next.
    EXPECT_EQ(shown->GetFrames()[0]->GetPosition(), wxPoint(0, 0))
        << "the picture's own position is put back";

    std::vector<wxString> lines;
    DescribeAnimation(*shown, lines);
    // The size is in the fourth line here, because an animation without owners has no owner lines
    // in between.
    EXPECT_EQ(lines[3].ToUTF8(), "Animation size in graphics memory: " +
                                     FormatTextureBytes(shown->GetFrames()[0]->GetTextureBytes()).ToUTF8());
    EXPECT_EQ(GetRunningAnimationsTextureBytes(), shown->GetFrames()[0]->GetTextureBytes());
}

// Played backwards, the time drawn is the length less the elapsed time within one pass. At length
// 500, 120 ms gives 380, and 620 ms wraps to 120 and gives 380 as well. A length of 0 or below
// gives time 0, as there is nothing to wrap by.
TEST_F(AnimationGameTest, AModelPlayedBackwardsCountsDownItsLength)
{
    TFakeModelCache cache;
    TZorObjRef character = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    TZorObjRef outfit = m_game.CreateObject(eOutfits, character, XmlId::CharacterOutfits);
    outfit.SetPath(XmlId::OutfitModel, u"hero.mdl", 0);
    struct TModelCase {
        int duration;
        int elapsed;
        int drawnAt;
    };
    const TModelCase cases[] = {{500, 120, 380}, {500, 620, 380}, {0, 120, 0}, {-5, 120, 0}};
    for (const TModelCase& c : cases) {
        cache.duration = c.duration;
        // The definition has no frames of its own; the outfit's model is what gives it something
        // to play.
        TZorObjRef definition = MakeAnimation("turn", 0, 100, 0, outfit, XmlId::OutfitWalkAnimations);
        definition.SetInt(XmlId::AnimationReplay, eReplayReverse, 0);
        TGAnimation* shown = InstantiateAnimation(definition, false, 100.0f);
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->HasModelAnimation());
        m_clock.Advance(c.elapsed);
        shown->Draw(1.0f, -1, 90);
        // The list holds exactly one time, so the single draw call also reached the model once.
        EXPECT_EQ(cache.last->drawnTimes, std::vector<int>{c.drawnAt}) << "length " << c.duration;
        EXPECT_EQ(shown->GetCurrentPicture(), &cache.last->picture);
        // Removes the entry so that the next case creates its own, with a timer starting at the
        // current clock time.
        DeleteAllAnimations();
    }
    // One call for each of the four cases, including those with a length of 0 or below.
    EXPECT_EQ(cache.prepared.size(), 4u) << "the model cache is told each outfit animation's model";
}

// ---------------------------------------------------------------------------
// Menu hold and savegames

/// Running animations of a scene object whose model is a skeleton file in a scratch folder.
class SpineAnimationGameTest : public AnimationGameTest
{
  protected:
    // The stream is a temporary, so the file is written and closed at the end of the statement,
    // before the object's row points to it.
    SpineAnimationGameTest()
    {
        std::ofstream(m_dir / "lamp.json", std::ios::binary) << spinefixture::kSlots;
        m_object = m_game.CreateObject(eObjects, m_scene, XmlId::SceneObjects);
        m_object.SetPath(XmlId::ObjectModel, FromUTF8(m_dir / "lamp.json"), 0);
    }
    ~SpineAnimationGameTest() override
    {
        // The animations go before the cache that holds their skeletons is cleared. The base
        // destructor deletes animations again and then finds none.
        DeleteAllAnimations();
        TSpineCache::Instance().Clear();
    }
    /// An animation of the object playing the skeleton's animation name.
    TZorObjRef MakeSpineAnimation(const char* name, const char* animation)
    {
        // Made without picture frames; the model name set below picks which of the skeleton's
        // animations is played.
        TZorObjRef definition = MakeAnimation(name, 0, 100, 0, m_object, XmlId::ObjectAnimations);
        definition.SetString(XmlId::AnimationModelName, FromUTF8(animation), 0);
        return definition;
    }

    TTempDir m_dir;
    TZorObjRef m_object;
};

// A skeleton has no picture frames, so a property frame's index counts thirtieths of a second.
// Index 15 covers 15/30 up to 16/30 of a second, and it fires on each update whose track time lies
// in that span, not once per pass.
TEST_F(SpineAnimationGameTest, APropertyFrameFiresOnEveryUpdateWithinItsThirtiethOfASecond)
{
    const TZorObjRef definition = MakeSpineAnimation("glow", "lift");
    const TZorObjRef action = MakeAction("frame action", {Add(1)});
    AddPropertyFrame(definition, 15, "hum.ogg", action);
    TGAnimation* shown = ShowAnimation(definition, nullptr, false, 100.0f);
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->HasSpineAnimation());
    // One second at thirty frames a second.
    EXPECT_EQ(shown->GetFrameCount(), 30) << "lift lasts 1 s";

    // The paint sets the track time; the next update tests the frames against it.
    std::vector<size_t> played;
    // The steps add up to 499, 500, 520, 533 and 534 ms. The span ends at 533.3 ms, so 533 still
    // fires and 534 does not.
    for (const int ms : {499, 1, 20, 13, 1}) {
        m_clock.Advance(ms);
        // Has to come before the update in each step; without the paint the update would test the
        // frames against the previous track time.
        shown->DrawSpine(1.0f, -1, {});
        UpdateRunningAnimations();
        played.push_back(m_sound.m_played.size());
    }
    // Track times 0.499, 0.5, 0.52, 0.533, 0.534: frame 15 is [0.5 s, 0.5333 s).
    EXPECT_EQ(played, (std::vector<size_t>{0, 1, 2, 3, 3}));
    // The number in the name is the frame index plus one, so -1 gives #0.
    EXPECT_EQ(action.GetName().ToString().ToUTF8(), "glow: Frame #0")
        << "the frame index of a skeleton is -1";
}

// The skeleton is shared and kept, so position and scale are set for one paint or measurement and
// the root bone's scale is put back to 1 afterwards.
TEST_F(SpineAnimationGameTest, DrawingPlacesAndScalesTheSkeletonAndPutsTheScalesBack)
{
    const TZorObjRef definition = MakeSpineAnimation("glow", "lift");
    definition.SetPoint(XmlId::AnimationPosition, wxPoint(300, 400), 0);
    TGAnimation* shown = ShowAnimation(definition, nullptr, false, 50.0f);
    ASSERT_NE(shown, nullptr);
    spine::TSkeleton* skeleton = shown->GetSpineAnimation()->GetSkeleton(shown->GetSpineSlot());
    ASSERT_NE(skeleton, nullptr);
    // Slot "a" shows the 2 x 2 region "one" on root, slot "b" the mesh "quad" over x 5..9,
    // y 0..-4 (y down); at half size: x 299.5..304.5, y 398..400.5, truncated.
    EXPECT_EQ(shown->GetSpineBounds(), wxRect(299, 398, 5, 2)) << "half size at the position";
    EXPECT_EQ(skeleton->GetRootBone()->scaleX, 1.0f);

    // Size 0 comes first because it is the hard case: a scale multiplied by 0 cannot be brought
    // back by dividing. The round at 50 then shows that painting goes on from an unharmed
    // skeleton.
    for (const float size : {0.0f, 50.0f}) {
        shown->SetPosition(wxPoint(10, 20), size);
        shown->DrawSpine(1.0f, -1, {});
        EXPECT_EQ(skeleton->x, 10.0f);
        EXPECT_EQ(skeleton->y, 20.0f);
        EXPECT_EQ(skeleton->GetRootBone()->scaleX, 1.0f) << size;
        EXPECT_EQ(skeleton->GetRootBone()->scaleY, 1.0f) << size;
    }
    // Measured again at the first position and size, the result has to equal the one from before
    // the size 0 paint.
    shown->SetPosition(wxPoint(300, 400), 50.0f);
    EXPECT_EQ(shown->GetSpineBounds(), wxRect(299, 398, 5, 2)) << "size 0 left no trace";
}

// Two animations of one object share one skeleton. The paint of the first takes the others as
// companions and lays their tracks over its own.
TEST_F(SpineAnimationGameTest, CompanionsLayerTheirTracksOnTheSkeleton)
{
    TGAnimation* lift = ShowAnimation(MakeSpineAnimation("lift", "lift"), nullptr, false, 100.0f);
    TGAnimation* turn = ShowAnimation(MakeSpineAnimation("turn", "turn"), nullptr, false, 100.0f);
    ASSERT_NE(lift, nullptr);
    ASSERT_NE(turn, nullptr);
    EXPECT_EQ(lift->GetSpineAnimation(), turn->GetSpineAnimation());
    // Half of the one second that lift lasts, so both tracks stand in the middle.
    m_clock.Advance(500);
    lift->DrawSpine(1.0f, -1, {turn});
    const spine::TBone* root = lift->GetSpineAnimation()->GetSkeleton(lift->GetSpineSlot())->GetRootBone();
    EXPECT_FLOAT_EQ(root->y, 4.0f) << "lifted half way";
    EXPECT_FLOAT_EQ(root->rotation, 20.0f) << "and turned half way by the companion";
    // Painted without the companion, the rotation is back to 0 and does not keep the 20 degrees of
    // the last paint.
    lift->DrawSpine(1.0f, -1, {});
    EXPECT_FLOAT_EQ(root->rotation, 0.0f) << "each paint starts from the setup pose";
}

// An animation belongs to the menu when its definition hangs on a scene marked as one. Those on an
// ordinary scene and those without a parent are held.
TEST_F(AnimationGameTest, AMenuHoldsEveryAnimationButTheMenusOwn)
{
    TZorObjRef menu = m_game.CreateObject(eScenes, TZorObjRef(), -1);
    menu.SetBool(XmlId::SceneIsMenu, true, 0);
    TGAnimation* menuOwn =
        ShowAnimation(MakeAnimation("menu", 3, 100, 0, menu, XmlId::SceneObjects), nullptr, false, 100.0f);
    ASSERT_EQ(menuOwn->GetDataObject().GetParent(), menu);
    TGAnimation* street = ShowAnimation(MakeAnimation("street", 3, 100, 0, m_scene, XmlId::SceneObjects),
                                        nullptr, false, 100.0f);
    TGAnimation* plain = ShowAnimation(MakeAnimation("plain", 3, 100, 0), nullptr, false, 100.0f);
    // The held animations are 60 ms into their first frame when the menu opens, which is the
    // amount that has to be left when it closes.
    m_clock.Advance(60);
    // The menu watch is started with the hold, because the time it measures is what the
    // continuation leaves out of the animations' timers.
    MenuStopWatch().Start();
    StopAnimationsForMenu();
    EXPECT_FALSE(menuOwn->IsSuspended());
    EXPECT_TRUE(street->IsSuspended());
    EXPECT_TRUE(plain->IsSuspended());
    m_clock.Advance(5000);
    UpdateRunningAnimations();
    // Although more than 5000 ms have passed, one update moves the animation one frame on and does
    // not catch up.
    EXPECT_EQ(Shown(menuOwn), "f1");
    EXPECT_EQ(Shown(street), "f0");

    ContinueAnimationsAfterMenu();
    EXPECT_FALSE(street->IsSuspended());
    EXPECT_EQ(street->GetElapsed(), 60) << "the menu time does not count";
    // 60 + 39 is 99 ms, one short of the frame's 100; the next millisecond brings the change.
    m_clock.Advance(39);
    UpdateRunningAnimations();
    EXPECT_EQ(Shown(plain), "f0");
    m_clock.Advance(1);
    UpdateRunningAnimations();
    EXPECT_EQ(Shown(plain), "f1");
}

// Writes and reads a savegame through the same game object, so a loaded state can be compared with
// what was running before.
class AnimationSavegame : public AnimationGameTest
{
  protected:
    bool Save()
    {
        // Has to come before the tables are written. It puts the running state, such as the time
        // spent in the current frame, into the rows, which are all that the file holds.
        PrepareAnimationsForSave();
        return WriteSavegameFile(m_game, m_path);
    }
    bool Load()
    {
        if (!m_game.LoadSavegame(FromUTF8(m_path), wxString()))
            return false;
        // Restarted between reading the tables and rebuilding the animations, so that menu time
        // from before the load does not enter the new timers.
        MenuStopWatch().Start();
        // Loading the tables brings back rows only; this call makes running animations out of them
        // again.
        LoadAnimationsFromSavegame();
        return true;
    }

    // Declared ahead of the path, whose initializer uses it; members are initialized in the order
    // of their declaration.
    TTempDir m_dir;
    std::string m_path = m_dir / "savegame.dat";
};

// What comes back is what the user started. Three animations run: one is restored, one is left out
// because it was not started by the user, and one cannot be restored because its definition no
// longer exists.
TEST_F(AnimationSavegame, AUserStartedAnimationRoundTrips)
{
    const TZorObjRef byUser = MakeAnimation("byUser", 6, 100, 3);
    const TZorObjRef byObject = MakeAnimation("byObject", 2, 100, 0);
    const TZorObjRef deleted = MakeAnimation("deleted", 2, 100, 0);
    TGAnimation* user = ShowAnimation(byUser, nullptr, false, 100.0f);
    user->SetStartedByUser(true);
    ShowAnimation(byObject, nullptr, false, 100.0f);
    TGAnimation* gone = ShowAnimation(deleted, nullptr, false, 100.0f);
    gone->SetStartedByUser(true);
    // Seven steps over six frames go through f5, wrap to f0 and end on f1. The wrap uses up one of
    // the three loops, which leaves 2.
    for (int i = 0; i < 7; ++i) {
        m_clock.Advance(100);
        UpdateRunningAnimations();
    }
    m_clock.Advance(42);
    // Noted now, because the object does not outlive the load while its id is needed for the
    // expected message.
    const std::string goneRow = std::to_string(gone->GetActiveId());
    ASSERT_TRUE(Save());
    // The 42 ms spent in the current frame were written to the row by the preparation, and the
    // restored timer goes on from them.
    EXPECT_EQ(user->GetInt(XmlId::AnimationCalledTime), 42);

    TZorObjRef definitionGone = deleted;
    // Deleted after saving, so the loaded active row refers to a definition that is not there.
    definitionGone.DeleteObject();
    SetTraceFlags(kTraceAnimation);
    TLogCapture log(eLogInfo);
    ASSERT_TRUE(Load());
    const std::vector<TGAnimation*> loaded = GetRunningAnimationList();
    ASSERT_EQ(loaded.size(), 1u) << "the object's own animation is left out";
    const TGAnimation* restored = loaded[0];
    EXPECT_EQ(restored->GetDataObject(), byUser);
    EXPECT_EQ(restored->GetCurrentSpriteIndex(), 1);
    EXPECT_EQ(Shown(restored), "f1");
    EXPECT_EQ(restored->GetLoops(), 2);
    EXPECT_EQ(restored->GetElapsed(), 42);
    EXPECT_FALSE(restored->IsSuspended());
    EXPECT_TRUE(Contains(log.Texts(), "Failed to load animation: \"deleted\" (active id: " + goneRow +
                                          "). Could not find original animation."));
    EXPECT_TRUE(Contains(log.Texts(), "Animation loaded: \"byUser\" " + Ids(restored)));
}

// RestoreState takes the row as it finds it, so it has to cope with an index past the frames, with
// an animation that had not shown a frame yet, and with a cursor's animation, which is switched
// off.
TEST_F(AnimationSavegame, RestoreStateRepairsTheIndexAndStopsCursorAnimations)
{
    const TZorObjRef definition = MakeAnimation("short", 3, 100, 0);
    TGAnimation* shown = ShowAnimation(definition, nullptr, false, 100.0f);
    // Index 7 with three frames is out of range. It is set back to -1 and no picture is shown.
    shown->SetInt(XmlId::AnimationCurrentSpriteIndex, 7, 2);
    shown->RestoreState();
    EXPECT_EQ(shown->GetCurrentSpriteIndex(), -1);
    EXPECT_EQ(Shown(shown), "-");
    shown->SetInt(XmlId::AnimationCurrentSpriteIndex, -1, 2);
    // From -1 the restore starts the animation at its first frame.
    shown->RestoreState();
    EXPECT_EQ(Shown(shown), "f0");

    const TZorObjRef cursor = m_game.CreateObject(eCursors, TZorObjRef(), -1);
    // A cursor makes its animation rows itself.
    const TZorObjRef cursorAnimation = cursor.GetLink(XmlId::CursorActiveAnimation);
    ASSERT_FALSE(cursorAnimation.IsEmpty());
    // Two empty sprites give the cursor's animation frames, since one without any would not be
    // shown.
    cursorAnimation.SetSprites(XmlId::AnimationSprites, std::vector<TSprite>(2), 0);
    TGAnimation* pointer = ShowAnimation(cursorAnimation, nullptr, false, 100.0f);
    pointer->RestoreState();
    EXPECT_FALSE(pointer->GetBool(XmlId::AnimationActive));

    // Rows as a savegame may bring them: linked to a row of another table, and to nothing.
    DeleteAllAnimations();
    // This row's link leads to the Values table, the next one's to nothing. Both are skipped with
    // one log line each, and no running entry is made.
    m_game.CreateActiveObject(eActiveAnimations, m_counter);
    m_game.CreateActiveObject(eActiveAnimations, TZorObjRef());
    SetTraceFlags(kTraceAnimation);
    TLogCapture log(eLogInfo);
    LoadAnimationsFromSavegame();
    EXPECT_EQ(GetRunningAnimationCount(), 0);
    EXPECT_EQ(log.Texts().size(), 2u);
}

// The range reaches frame 5 while there are three pictures. The run keeps to the range: places 4
// and 5 pass without a picture, and the last loop ends after them.
TEST_F(AnimationSavegame, ARangeEndingPastTheFramesPlaysOutItsLastLoop)
{
    const TZorObjRef definition = MakeAnimation("short", 3, 100, 1);
    TGAnimation* shown = ShowAnimation(definition, nullptr, false, 100.0f);
    ASSERT_NE(shown, nullptr);
    shown->SetStartedByUser(true);
    // Written silently, as a savegame brings it: the row listener never saw it.
    shown->SetInt(XmlId::AnimationLastFrame, 5, 2);
    ASSERT_TRUE(Save());
    ASSERT_TRUE(Load());
    ASSERT_EQ(GetRunningAnimationCount(), 1);
    EXPECT_EQ(GetRunningAnimationList()[0]->GetInt(XmlId::AnimationLastFrame), 5);

    std::vector<std::string> shownFrames;
    // The limit of 8 keeps a run that fails to end from looping for ever. The picture is noted
    // before each update, so five entries mean that the fifth update ended the run.
    for (int i = 0; i < 8 && GetRunningAnimationCount() > 0; ++i) {
        shownFrames.push_back(Shown(GetRunningAnimationList()[0]));
        m_clock.Advance(100);
        UpdateRunningAnimations();
    }
    EXPECT_EQ(shownFrames, (std::vector<std::string>{"f0", "f1", "f2", "-", "-"}));
    EXPECT_EQ(GetRunningAnimationCount(), 0) << "the last loop ended at the range's end";
}

// ---------------------------------------------------------------------------
// Console reports

TEST_F(AnimationGameTest, ConsoleListings)
{
    // The reports append to the vector they get. Both calls write into the same one here, and it
    // is cleared before each later report.
    std::vector<wxString> lines;
    ListRunningAnimations(lines, false);
    ListRunningAnimations(lines, true);
    EXPECT_EQ(Lines(lines), (std::vector<std::string>{"No Animations Running", "No Animations Running"}));

    TZorObjRef object = m_game.CreateObject(eObjects, m_scene, XmlId::SceneObjects);
    object.SetName(TUTF8String("lamp"));
    const TZorObjRef definition = MakeAnimation("flicker", 12, 100, 3, object, XmlId::ObjectAnimations);
    // This owner has the object's id, so its line shows id and table; the second has none and is
    // listed by name.
    TFakeOwner& owner = Owner("lamp", object.GetId());
    TFakeOwner& slot = Owner("slot 1");
    TGAnimation* shown = ShowAnimation(definition, &owner, false, 100.0f);
    ShowAnimation(definition, &slot, false, 100.0f);
    // Index 2 is shown as 3 of 12, counted from 1. The loop number comes from the loops left: 3 in
    // all less 3 left, plus 1, gives 1/3.
    shown->SetInt(XmlId::AnimationCurrentSpriteIndex, 2, 2);
    lines.clear();
    ListRunningAnimations(lines, false);
    EXPECT_EQ(Lines(lines),
              (std::vector<std::string>{
                  "Running Animations:",
                  "Animation \"flicker\" " + Ids(shown),
                  "Sprite-index: 3/12, loop: 1/3",
                  "Owner: lamp (id: " + std::to_string(object.GetId().GetNumber()) + ", table: Objects)",
                  "Owner: slot 1",
                  "active: true, stopped: false, preloaded: false",
                  "Animation size in graphics memory: 0 bytes",
                  "Animation type: object animation",
                  "",
              }));
    lines.clear();
    // With true the playing animation is left out, so the heading stands alone.
    ListRunningAnimations(lines, true);
    EXPECT_EQ(Lines(lines), std::vector<std::string>{"Running Animations:"});

    EXPECT_EQ(FindObjectAnimationByName(m_scene, u"lamp", u"flicker"), definition);
    EXPECT_EQ(FindSceneObjectAnimationByName(m_scene, u"flicker"), definition);
    EXPECT_TRUE(FindSceneObjectAnimationByName(m_scene, u"other").IsEmpty());
    // The searches above return the definition, the two by active object the row of the running
    // entry.
    EXPECT_EQ(GetActiveAnimationObjectByName(u"flicker"), TZorObjRef(*shown));
    EXPECT_EQ(GetActiveAnimationObjectById(shown->GetDataId()), TZorObjRef(*shown));
    TZorObjList rows;
    CollectActiveAnimationObjects(rows);
    EXPECT_EQ(rows.size(), 1u);
}

// The sprite index and the loops are row fields that scripts may write anywhere in the int
// range: the counts shown for them are made in 64 bits.
TEST_F(AnimationGameTest, DescribedCountsOfFieldsAtTheEndsOfTheIntRange)
{
    struct TCase {
        int index;
        int numberOfLoops;
        int loops;
        const char* line;
    };
    // The index is shown plus one: 2147483647 + 1 = 2147483648. The loop number is total less left
    // plus one: 2147483647 + 5 + 1 = 2147483653, and -2147483648 - 2147483647 + 1 = -4294967294.
    // None of the three fits into 32 bits.
    const TCase cases[] = {
        {INT_MAX, 0, 0, "Sprite-index: 2147483648/2, endless loop"},
        {0, INT_MAX, -5, "Sprite-index: 1/2, loop: 2147483653/2147483647"},
        {0, INT_MIN, INT_MAX, "Sprite-index: 1/2, loop: -4294967294/-2147483648"},
    };
    for (const TCase& c : cases) {
        const TZorObjRef definition = MakeAnimation("counted", 2, 100, c.numberOfLoops);
        TGAnimation* shown = ShowAnimation(definition, nullptr, false, 100.0f);
        ASSERT_NE(shown, nullptr);
        // Both fields are written past the row listener, so the report gets exactly these values.
        shown->SetInt(XmlId::AnimationCurrentSpriteIndex, c.index, 2);
        shown->SetInt(XmlId::AnimationLoops, c.loops, 2);
        std::vector<wxString> lines;
        DescribeAnimation(*shown, lines);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1].ToUTF8(), c.line);
        HideAnimation(definition);
    }
}

TEST_F(AnimationGameTest, DescribedDetails)
{
    // Values below 10000 are given in bytes. Larger ones are divided by 1024 steps and cut off,
    // not rounded: 10000 / 1024 is 9.77 and shows as 9 KB, 10000000 bytes are 9.54 MB and show as
    // 9 MB.
    EXPECT_EQ(FormatTextureBytes(9999).ToUTF8(), "9999 bytes");
    EXPECT_EQ(FormatTextureBytes(10000).ToUTF8(), "9 KB");
    EXPECT_EQ(FormatTextureBytes(10000000).ToUTF8(), "9 MB");

    TZorObjRef character = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    TZorObjRef outfit = m_game.CreateObject(eOutfits, character, XmlId::CharacterOutfits);
    struct TTypeCase {
        int field;
        const char* type;
    };
    const TTypeCase cases[] = {
        {XmlId::OutfitWalkAnimations, "walk animation"},
        {XmlId::OutfitTalkAnimations, "talk animation"},
        {XmlId::OutfitRandomAnimations, "random animation"},
        {XmlId::OutfitStandingAnimations, "standing animation"},
        {XmlId::OutfitCharacterAnimations, "character animation"},
    };
    for (const TTypeCase& c : cases) {
        // The type in the report comes from the outfit field the definition hangs in. The
        // definition is named after the type as well, which the search by name below makes use of.
        const TZorObjRef definition = MakeAnimation(c.type, 2, 100, 0, outfit, c.field);
        TGAnimation* shown = ShowAnimation(definition, nullptr, false, 100.0f);
        std::vector<wxString> lines;
        DescribeAnimation(*shown, lines);
        EXPECT_EQ(lines.back().ToUTF8(), std::string("Animation type: ") + c.type);
        EXPECT_EQ(lines[1].ToUTF8(), "Sprite-index: 1/2, endless loop");
    }
    EXPECT_EQ(FindOutfitAnimationByName(character, u"talk animation").GetName().ToString().ToUTF8(),
              "talk animation");

    TRecordingRenderer renderer;
    std::vector<wxString> lines;
    wxPoint position(10, 20);
    // The count is one past the last valid index. The preview then reports the error and leaves
    // the position alone, so no empty cell appears.
    DrawAnimationPreview(GetRunningAnimationCount(), position, 0, 1.0f, lines, true);
    EXPECT_EQ(Lines(lines), std::vector<std::string>{"Invalid Animation"});
    EXPECT_EQ(position, wxPoint(10, 20));
    EXPECT_TRUE(renderer.fills.empty());
    lines.clear();
    DrawAnimationPreview(0, position, 0x102030, 0.5f, lines, true);
    // The position moves on by the cell height of 256, from y = 20 to 276, which places the next
    // preview below this one.
    EXPECT_EQ(position, wxPoint(10, 276)) << "moves down even when nothing could be drawn";
    ASSERT_EQ(renderer.fills.size(), 1u);
    EXPECT_EQ(renderer.fills[0].rect, wxRect(9, 19, 258, 258)) << "the cell grown by one pixel on every side";
    EXPECT_EQ(renderer.fills[0].colour, 0x102030u);
    EXPECT_EQ(renderer.fills[0].alpha, 0.5f);
    // The five lines of a report without owners: name and ids, sprite index, state, size and type.
    EXPECT_EQ(lines.size(), 5u);
}

} // namespace

// The handler hides the animation whose stop it is being told about, then tries to show it. The
// entry is already on its way out, so the hide sends no second event and the show gives null, both
// when hidden from outside and when ending by itself.
TEST_F(AnimationGameTest, AStoppedHandlerThatStopsItsOwnAnimationRunsOnce)
{
    struct Case {
        const char* name;
        int loops; ///< 0: endless, hidden by the test; 1: ends by itself
    };
    for (const Case& c : {Case{"hidden", 0}, Case{"ending", 1}}) {
        SCOPED_TRACE(c.name);
        const TZorObjRef definition = MakeAnimation(c.name, 2, 100, c.loops);
        SetAnimationStoppedHandler(u"onStopped");
        int calls = 0;
        bool shownAgain = false;
        // The recorder is shared by both rounds, so its list is emptied for the second.
        m_host.hooks.clear();
        m_host.onHook = [&](const std::string&, const TZorObjRef&) {
            // Bounded, so that a handler fired again fails the test instead of overflowing the stack.
            if (++calls > 3)
                return;
            HideAnimation(definition);
            shownAgain = ShowAnimation(definition, nullptr, false, 100.0f) != nullptr;
        };
        ASSERT_NE(ShowAnimation(definition, nullptr, false, 100.0f), nullptr);
        if (c.loops == 0) {
            HideAnimation(definition);
        } else {
            m_clock.Advance(100);
            UpdateRunningAnimations();
            m_clock.Advance(100);
            UpdateRunningAnimations();
        }
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(shownAgain) << "an entry waiting for its removal gives the empty object";
        EXPECT_EQ(GetRunningAnimationCount(), 0);
        // The reaction refers to variables of this round, so it is taken away before they go out
        // of scope.
        m_host.onHook = nullptr;
    }
}

// A script switching a stopped animation on again runs the started handler, which may hide
// that very animation: it is gone, and nothing updates it afterwards.
TEST_F(AnimationGameTest, AStartedHandlerHidingTheAnimationItActivatesDeletesIt)
{
    const TZorObjRef definition = MakeAnimation("smoke", 2, 100, 0);
    TFakeOwner& owner = Owner("chimney");
    TGAnimation* shown = ShowAnimation(definition, &owner, false, 100.0f);
    ASSERT_NE(shown, nullptr);
    // Switched off before the started handler is named. The entry stays in the list, as no update
    // has removed it yet.
    shown->SetBool(XmlId::AnimationActive, false, 1);
    SetAnimationStartedHandler(u"onStarted");
    m_host.onHook = [&](const std::string& name, const TZorObjRef&) {
        if (name == "onStarted")
            HideAnimation(definition);
    };
    // A plain reference to the active row. The running object is deleted inside the write below,
    // so the write goes through this reference and not through the pointer.
    const TZorObjRef active = *shown;
    active.SetBool(XmlId::AnimationActive, true, 1);
    EXPECT_EQ(m_host.hooks, std::vector<std::string>{"onStarted smoke"});
    EXPECT_EQ(GetRunningAnimationCount(), 0);
    EXPECT_EQ(ActiveAnimationRows(), 0);
    // A further update would touch the deleted animation if anything still pointed to it from the
    // list.
    m_clock.Advance(100);
    UpdateRunningAnimations();
    EXPECT_EQ(GetRunningAnimationCount(), 0);
}

// The shader callback of the owning object runs while the animation draws; a script that hides
// the animation there leaves it alive until the draw is over, and gone afterwards.
TEST_F(AnimationGameTest, AShaderCallbackHidingTheAnimationItDraws)
{
    TRecordingRenderer renderer;
    TZorObjRef object = m_game.CreateObject(eObjects, m_scene, XmlId::SceneObjects);
    // Shader 1 selects the first name in the callback list, so the callback runs as part of this
    // animation's draw.
    object.SetInt(XmlId::ObjectShaderSet, 1, 0);
    object.SetName(TUTF8String("lamp post"));
    TZorObjRef definition = MakeAnimation("lamp", 2, 100, 0, object, XmlId::ObjectAnimations);
    ScriptGraphicsValues().shaderCallbacks = {"lampShader"};
    m_host.onHook = [&](const std::string& name, const TZorObjRef&) {
        if (name == "lampShader")
            HideAnimation(definition);
    };
    TGAnimation* shown = ShowAnimation(definition, nullptr, false, 100.0f);
    ASSERT_NE(shown, nullptr);
    std::vector<uint8_t> pixels(20 * 10 * 4, 0xFF);
    ASSERT_TRUE(shown->GetFrames()[0]->CreateTextureFromPixels(pixels.data(), 20, 10, 4));
    TPaintControl paint;
    TPaintControl::SetCurrent(&paint);
    // The animation is hidden inside this call and deleted once the draw has ended, so the pointer
    // must not be used from here on.
    shown->Draw(1.0f, -1, -1);
    TPaintControl::SetCurrent(nullptr);
    ScriptGraphicsValues().shaderCallbacks.clear();
    EXPECT_EQ(m_host.hooks, std::vector<std::string>{"lampShader lamp post"});
    EXPECT_EQ(renderer.draws.size(), 1u) << "the draw that ran the callback finishes";
    EXPECT_EQ(GetRunningAnimationCount(), 0);
    // The row has gone together with the list entry, without an update in between.
    EXPECT_EQ(ActiveAnimationRows(), 0);
}
