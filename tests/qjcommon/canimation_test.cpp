// The common animation object on a test game: frame order by replay mode and direction, runs
// and loops, pauses, random order and random waits, the frame range, the draw position and a
// model animation's runs, on a hand-driven clock.

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <assimp/scene.h>

#include "baselib/sprite.h"
#include "datastruct/gloamcrest.h"
#include "graphicslib/picture.h"
#include "graphicslib/preloadedPicManager.h"
#include "graphicslib/spine.h"
#include "qjcommon/canimation.h"
#include "qjcommon/models/model.h"
#include "qjcommon/models/modelCache.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/animationrows.h"
#include "support/fakemodelcache.h"
#include "support/logcapture.h"
#include "support/manualclock.h"
#include "support/recordingrenderer.h"
#include "support/spinefixtures.h"
#include "support/tempdir.h"

namespace
{

/// Counts the frame-changed calls.
class TCountingAnimation : public TCAnimation
{
  public:
    using TCAnimation::TCAnimation;
    // The base version is not called, so the override replaces it and the tests see nothing but
    // the number of reports.
    void OnFrameChanged() override { ++changes; }
    int changes = 0;
};

// The animations under test are locals of the test bodies, so they are destroyed before the game
// and the clock that this fixture holds.
class CommonAnimation : public ::testing::Test
{
  protected:
    CommonAnimation()
    {
        // Player mode is global state. The old value is saved before the switch and put back in
        // the destructor, so that other tests in the same process don't inherit it.
        m_bPlayerMode = IsPlayerMode();
        SetPlayerMode(true);
    }
    ~CommonAnimation() override { SetPlayerMode(m_bPlayerMode); }

    /// An Animations row of frames named f0, f1, ... with the pause, loops and replay mode.
    TZorObjRef MakeDefinition(int frames, int pause, int loops, int replay,
                              const TZorObjRef& parent = TZorObjRef(), int field = -1)
    {
        // The default arguments create a top-level row. Tests for outfits and objects pass their
        // parent and its field instead, because the model or skeleton to play is found through the
        // parent.
        TZorObjRef definition = m_game.CreateObject(eAnimations, parent, field);
        definition.SetName(TUTF8String("walk"));
        SetTestFrames(definition, frames, pause, loops);
        definition.SetInt(XmlId::AnimationReplay, replay, 0);
        return definition;
    }
    // Each animation gets an active row of its own next to the shared definition. Writes made
    // through the animation in these tests change the running state, and the row disappears
    // together with the animation.
    std::unique_ptr<TCountingAnimation> Make(const TZorObjRef& definition)
    {
        return std::make_unique<TCountingAnimation>(m_game.CreateActiveObject(eActiveAnimations, definition),
                                                    definition);
    }
    /// The current frame's name, or "-" without one.
    static std::string Shown(const TCAnimation& animation)
    {
        // There is no picture before the first update, during a random wait or after the last run,
        // so "-" marks a gap in the expected sequences.
        const TPictureIO* picture = animation.GetCurrentPicture();
        return picture ? picture->GetName().ToUTF8() : std::string("-");
    }
    /// The frames shown by count updates, step ms apart (the first update at once).
    std::vector<std::string> Play(TCAnimation& animation, int count, int step)
    {
        std::vector<std::string> shown;
        // The clock moves between updates but not before the first or after the last, so count
        // updates cover (count - 1) * step ms. Six updates of 10 ms end at 50 ms, and a second
        // call would begin at that same moment.
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                m_clock.Advance(step);
            animation.Update();
            shown.push_back(Shown(animation));
        }
        return shown;
    }

    TManualClock m_clock;
    TGloamcrestGame m_game;
    bool m_bPlayerMode = false;
};

struct TOrderCase {
    int replay;
    bool reverse;
    std::vector<std::string> shown;
};

// Replay mode and start direction are two switches that cancel each other: a reverse replay
// started in reverse plays forward. That is why the four rows share two sequences.
TEST_F(CommonAnimation, OneRunShowsEachFrameForItsPauseThenEnds)
{
    const TOrderCase cases[] = {
        {eReplayNormal, false, {"f0", "f0", "f1", "f2", "-"}},
        {eReplayReverse, false, {"f2", "f2", "f1", "f0", "-"}},
        {eReplayReverse, true, {"f0", "f0", "f1", "f2", "-"}},
        {eReplayNormal, true, {"f2", "f2", "f1", "f0", "-"}},
    };
    for (const TOrderCase& c : cases) {
        auto animation = Make(MakeDefinition(3, 100, 1, c.replay));
        animation->Start(c.reverse, 100.0f);
        // At once, 1 ms before the pause ends, then one pause per update.
        std::vector<std::string> shown;
        // The advances add up to 0, 99, 100, 200 and 300 ms. The first frame still shows at 99,
        // the second comes at exactly 100, the third at 200, and at 300 the single run is over.
        for (int advance : {0, 99, 1, 100, 100}) {
            m_clock.Advance(advance);
            animation->Update();
            shown.push_back(Shown(*animation));
        }
        EXPECT_EQ(shown, c.shown) << "replay " << c.replay << ", reverse " << c.reverse;
        EXPECT_TRUE(animation->IsInactive());
    }
}

TEST_F(CommonAnimation, OnlyTheLastPassOfAnOrderedRunGivesBackAFramesTexture)
{
    // The frame just left is released when the rule holds at the step: a current picture, the
    // last loop, an index and no random order. Each frame's texture is marked as loaded first.
    const struct {
        // With two loops or endless play the frames come round again, and a random order may
        // return to one at any step, so the texture must stay loaded in those rows.
        int loops;
        int replay;
        bool released;
    } cases[] = {
        {1, eReplayNormal, true},
        {1, eReplayReverse, true},
        {2, eReplayNormal, false},
        {0, eReplayNormal, false},
        {1, eReplayRandom, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("loops " + std::to_string(c.loops) + ", replay " + std::to_string(c.replay));
        auto animation = Make(MakeDefinition(3, 100, c.loops, c.replay));
        animation->Start(false, 100.0f);
        EXPECT_FALSE(animation->CanReleasePlayedFrames()) << "no frame before the first update";
        animation->Update();
        // Kept because the animation moves on below, and the state to check is that of the frame
        // it has just left.
        TPictureIO* first = animation->GetCurrentPicture();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(animation->CanReleasePlayedFrames(), c.released);
        for (TPictureIO* frame : animation->GetFrames())
            frame->SetPreloadState(ePreloadDone);
        // One full pause makes exactly one step, from the first frame in play to its successor.
        // The release happens within this update.
        m_clock.Advance(100);
        animation->Update();
        ASSERT_NE(animation->GetCurrentPicture(), first);
        EXPECT_EQ(first->GetPreloadState(), c.released ? int(ePreloadNone) : int(ePreloadDone));
        EXPECT_EQ(animation->GetCurrentPicture()->GetPreloadState(), int(ePreloadDone)) << "the shown frame keeps it";
    }
}

// Two frames of 10 ms played twice fill the updates at 0, 10, 20 and 30 ms. At 40 ms the second
// loop is used up, and the animation stays empty from then on. A loop number of 0 means endless
// and is never counted down.
TEST_F(CommonAnimation, LoopsCountDownAndEndlessNeverEnds)
{
    auto twice = Make(MakeDefinition(2, 10, 2, eReplayNormal));
    twice->Start(false, 100.0f);
    EXPECT_EQ(Play(*twice, 6, 10), (std::vector<std::string>{"f0", "f1", "f0", "f1", "-", "-"}));
    EXPECT_TRUE(twice->IsInactive());

    auto endless = Make(MakeDefinition(2, 10, 0, eReplayNormal));
    endless->Start(false, 100.0f);
    EXPECT_EQ(Play(*endless, 7, 10), (std::vector<std::string>{"f0", "f1", "f0", "f1", "f0", "f1", "f0"}));
    EXPECT_EQ(endless->GetLoops(), 0);
    EXPECT_TRUE(endless->IsEndless());
}

TEST_F(CommonAnimation, NegativeLoopsWarnOnceAndPlayEndlessly)
{
    const TZorObjRef definition = MakeDefinition(2, 10, -3, eReplayNormal);
    auto animation = Make(definition);
    // Capturing begins after construction, so the warning has to come from starting or playing.
    TLogCapture log(eLogWarning);
    animation->Start(false, 100.0f);
    // Ten updates over two frames make five passes. A warning given per pass would appear several
    // times, yet the expected log holds it once.
    Play(*animation, 10, 10);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"Animation \"walk\" (data id: " +
                                                    std::to_string(definition.GetId().GetNumber()) +
                                                    ") has an invalid number of loops (-3)."});
    EXPECT_FALSE(animation->IsInactive());
}

// The updates fall at 0, 100, 399 and 400 ms. The first frame has no pause of its own and takes
// the row's 100. The second asks for 300, so it still shows at 399 and gives way at 400.
TEST_F(CommonAnimation, IndividualPausesAndHeldFrames)
{
    TZorObjRef definition = MakeDefinition(3, 100, 0, eReplayNormal);
    std::vector<TSprite> sprites;
    definition.GetSprites(XmlId::AnimationSprites, sprites);
    sprites[0].SetPause(-1); // falls back to AnimationPause
    sprites[1].SetPause(300);
    definition.SetSprites(XmlId::AnimationSprites, sprites, 0);
    // Turns on the pauses stored in the sprites, which were changed above.
    definition.SetBool(XmlId::AnimationUseIndividualPause, true, 0);
    auto animation = Make(definition);
    animation->Start(false, 100.0f);
    animation->Update();
    EXPECT_EQ(animation->GetFramePause(), 100);
    m_clock.Advance(100);
    animation->Update();
    EXPECT_EQ(Shown(*animation), "f1");
    EXPECT_EQ(animation->GetFramePause(), 300);
    m_clock.Advance(299);
    animation->Update();
    EXPECT_EQ(Shown(*animation), "f1");
    m_clock.Advance(1);
    animation->Update();
    EXPECT_EQ(Shown(*animation), "f2");

    // Here the row's own pause is -1, so there is nothing to fall back to and the frame holds.
    // Even 200 seconds of clock time don't move it.
    auto held = Make(MakeDefinition(3, -1, 0, eReplayNormal));
    held->Start(false, 100.0f);
    EXPECT_EQ(Play(*held, 3, 100000), (std::vector<std::string>{"f0", "f0", "f0"}));
}

TEST_F(CommonAnimation, RandomOrderNeverRepeatsAFrame)
{
    // With two frames, a ban on repeats leaves exactly one choice at each step, so any repeat in
    // the twelve updates shows up as a failure.
    auto two = Make(MakeDefinition(2, 10, 0, eReplayRandom));
    two->Start(false, 100.0f);
    const std::vector<std::string> shown = Play(*two, 12, 10);
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_NE(shown[i], shown[i - 1]) << "step " << i;

    auto one = Make(MakeDefinition(3, 10, 0, eReplayRandom));
    one->Start(false, 100.0f);
    // Frame numbers in the range count from 1, so 2 to 2 means f1. The range is written after
    // Start, which sets the last frame itself. With a single frame to choose from, repeating it is
    // allowed.
    one->SetInt(XmlId::AnimationFirstFrame, 2, 2);
    one->SetInt(XmlId::AnimationLastFrame, 2, 2);
    EXPECT_EQ(Play(*one, 4, 10), (std::vector<std::string>{"f1", "f1", "f1", "f1"}));
}

// A range from 4 to 2 is neither swapped nor treated as empty. It settles on its last frame,
// number 2, which is f1 when counting from 1.
TEST_F(CommonAnimation, AReversedRangePlaysOnlyItsLastFrame)
{
    auto animation = Make(MakeDefinition(5, 10, 0, eReplayNormal));
    animation->Start(false, 100.0f);
    animation->SetInt(XmlId::AnimationFirstFrame, 4, 2);
    animation->SetInt(XmlId::AnimationLastFrame, 2, 2);
    EXPECT_EQ(Play(*animation, 4, 10), (std::vector<std::string>{"f1", "f1", "f1", "f1"}));
}

// An animation shows frames in turn when its run holds two frames or more and the frame shown
// does not hold; what the animation answers is what playing it shows.
TEST_F(CommonAnimation, FramesChangeOnlyInARunOfTwoFramesOrMoreWhoseFrameDoesNotHold)
{
    struct TCase {
        const char* label;
        int frames;
        int pause;
        int replay;
        int first; // the run's range; 0 and 0 keep the whole
        int last;
        // One expectation for two questions: what CanChangeFrame answers, and whether at least two
        // different frames appear in play.
        bool changes;
    };
    const TCase cases[] = {
        {"two frames", 2, 100, eReplayNormal, 0, 0, true},
        {"two frames backwards", 2, 100, eReplayReverse, 0, 0, true},
        {"two frames at random", 2, 100, eReplayRandom, 0, 0, true},
        {"one frame", 1, 100, eReplayNormal, 0, 0, false},
        {"no frames", 0, 100, eReplayNormal, 0, 0, false},
        {"a frame that holds", 2, -1, eReplayNormal, 0, 0, false},
        {"a range of two frames", 5, 100, eReplayNormal, 2, 3, true},
        {"a range of one frame", 3, 100, eReplayNormal, 2, 2, false},
        {"a reversed range", 5, 100, eReplayNormal, 4, 2, false},
        {"a range past the frames", 3, 100, eReplayNormal, 3, INT_MAX, false},
        {"a range from 0", 3, 100, eReplayNormal, 0, 2, false},
        {"a range from 0 backwards", 3, 100, eReplayReverse, 0, 2, true},
        {"the whole int range", 2, 100, eReplayNormal, INT_MIN, INT_MAX, false},
    };
    for (const TCase& c : cases) {
        auto animation = Make(MakeDefinition(c.frames, c.pause, 0, c.replay));
        animation->Start(false, 100.0f);
        // The range is written over the one Start set up. Rows with 0 and 0 skip this and play all
        // their frames.
        if (c.first != 0 || c.last != 0) {
            animation->SetInt(XmlId::AnimationFirstFrame, c.first, 2);
            animation->SetInt(XmlId::AnimationLastFrame, c.last, 2);
        }
        // The answer depends on the frame being shown, so one update has to bring up a frame
        // first.
        animation->Update();
        EXPECT_EQ(animation->CanChangeFrame(), c.changes) << c.label;
        // Five steps of 100 ms cover more than one pass in the longest changing case, three
        // frames, so two different frames are sure to turn up if the run changes at all.
        std::vector<std::string> shown = Play(*animation, 6, 100);
        shown.erase(std::remove(shown.begin(), shown.end(), "-"), shown.end());
        // std::unique removes neighbouring duplicates, so the names must be sorted before the
        // distinct ones can be counted. The gaps were taken out above because "-" is not a frame.
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(std::unique(shown.begin(), shown.end()) - shown.begin() >= 2, c.changes) << c.label;
    }

    // The cache must exist before the animation is made, because the constructor already asks it
    // for the model.
    TFakeModelCache cache;
    TZorObjRef character = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    TZorObjRef outfit = m_game.CreateObject(eOutfits, character, XmlId::CharacterOutfits);
    outfit.SetPath(XmlId::OutfitModel, u"hero.mdl", 0);
    // The definition has no frame pictures at all. The answer must come from the model's frames,
    // not from the empty picture list.
    auto model = Make(MakeDefinition(0, 10, 0, eReplayNormal, outfit, XmlId::OutfitWalkAnimations));
    ASSERT_TRUE(model->HasModelAnimation());
    EXPECT_TRUE(model->CanChangeFrame()) << "a model of eight frames";
}

TEST_F(CommonAnimation, EveryRunReachesItsEnd)
{
    // One run each, 10 ms a frame. After the warm-up updates the active row is written (as a
    // savegame or an action part would), then the run must end after the given updates; -1
    // means it must not end by itself.
    const struct {
        const char* name;
        int frames;
        int replay;
        bool reverse;
        // Updates made before the writes. They put the run into its middle, so that the changed
        // values meet a frame and a count already in use.
        int warmup;
        std::vector<std::pair<int, int>> writes;
        // Counts updates after the warm-up. Three frames without a warm-up need 4: three to show
        // the frames and one to find the run finished.
        int endsAfter;
    } cases[] = {
        {"random order, unchanged", 3, eReplayRandom, false, 0, {}, 4},
        {"random order, range shrunk while running",
         6,
         eReplayRandom,
         false,
         4,
         {{XmlId::AnimationLastFrame, 2}},
         1},
        {"random order, count left past the size", 3, eReplayRandom, false, 1, {{XmlId::FrameCount, 10}}, 1},
        {"random order, range beyond INT_MAX frames",
         3,
         eReplayRandom,
         false,
         1,
         {{XmlId::AnimationFirstFrame, INT_MIN},
          {XmlId::AnimationLastFrame, INT_MAX},
          {XmlId::FrameCount, INT_MAX - 1}},
         1},
        {"backward, unchanged", 3, eReplayNormal, true, 0, {}, 4},
        {"backward, first frame 0", 3, eReplayNormal, true, 0, {{XmlId::AnimationFirstFrame, 0}}, 4},
        {"backward, first frame INT_MIN",
         3,
         eReplayReverse,
         false,
         0,
         {{XmlId::AnimationFirstFrame, INT_MIN}},
         4},
        {"backward, first frame 0, last frame 0",
         3,
         eReplayNormal,
         true,
         0,
         {{XmlId::AnimationFirstFrame, 0}, {XmlId::AnimationLastFrame, 0}},
         1},
        {"forward, first frame 0", 3, eReplayNormal, false, 0, {{XmlId::AnimationFirstFrame, 0}}, 1},
        {"without frames, forward", 0, eReplayNormal, false, 0, {}, -1},
        {"without frames, backward", 0, eReplayNormal, true, 0, {}, -1},
        {"without frames, random order", 0, eReplayRandom, false, 0, {}, -1},
    };
    for (const auto& c : cases) {
        auto animation = Make(MakeDefinition(c.frames, 10, 1, c.replay));
        animation->Start(c.reverse, 100.0f);
        Play(*animation, c.warmup, 10);
        // These values go to the active row behind the animation's back, so the next step has to
        // cope with a range or count that no longer fits. A range from INT_MIN to INT_MAX, for
        // instance, holds 2^32 frames, more than an int can count.
        for (const auto& [field, value] : c.writes)
            animation->SetInt(field, value, 2);
        // Keeps a run that never ends from hanging the test. The longest finite case needs 4
        // updates, so 50 leaves ample room.
        const int bound = 50;
        int updates = 0;
        while (updates < bound && !animation->IsInactive()) {
            m_clock.Advance(10);
            animation->Update();
            ++updates;
        }
        // A run still active at the bound is turned into -1, the value that the rows without
        // frames expect.
        EXPECT_EQ(animation->IsInactive() ? updates : -1, c.endsAfter) << c.name;
        if (animation->IsInactive())
            EXPECT_EQ(animation->GetCurrentPicture(), nullptr) << c.name;
    }
}

// Between runs a random loop shows nothing and waits at least 5000 and less than 20000 ms. The
// drawn wait can be read from the active row, so the test follows it to the millisecond.
TEST_F(CommonAnimation, RandomLoopsWaitBeforeEveryRun)
{
    TZorObjRef definition = MakeDefinition(2, 10, 0, eReplayNormal);
    definition.SetBool(XmlId::AnimationLoopRandom, true, 0);
    auto animation = Make(definition);
    animation->Start(false, 100.0f);
    const int wait = animation->GetInt(XmlId::AnimationWaitingTime);
    EXPECT_GE(wait, 5000);
    EXPECT_LT(wait, 20000);
    EXPECT_TRUE(animation->IsWaiting());
    animation->Update();
    EXPECT_EQ(Shown(*animation), "-");
    // One millisecond short of the wait nothing may show yet. The next millisecond completes it,
    // and the first frame appears in that same update.
    m_clock.Advance(wait - 1);
    animation->Update();
    EXPECT_EQ(Shown(*animation), "-");
    m_clock.Advance(1);
    animation->Update();
    EXPECT_EQ(Shown(*animation), "f0");
    m_clock.Advance(10);
    animation->Update();
    EXPECT_EQ(Shown(*animation), "f1");
    m_clock.Advance(10);
    animation->Update();
    // Two frames of 10 ms are over after 20 ms. The end of the run leads straight into the next
    // wait, and the loop number stays 0 because this play is endless.
    EXPECT_EQ(Shown(*animation), "-") << "the run ended: a new wait";
    EXPECT_TRUE(animation->IsWaiting());
    EXPECT_EQ(animation->GetLoops(), 0);
}

TEST_F(CommonAnimation, DrawPositionScalesHalfAwayFromZero)
{
    TZorObjRef definition = MakeDefinition(1, 10, 0, eReplayNormal);
    std::vector<TSprite> sprites;
    definition.GetSprites(XmlId::AnimationSprites, sprites);
    // The offset is given for size 100, so it is scaled whenever the animation has another size.
    sprites[0].SetPosition(wxPoint(-3, 7), 100.0f);
    definition.SetSprites(XmlId::AnimationSprites, sprites, 0);
    auto animation = Make(definition);
    animation->Start(false, 50.0f);
    animation->SetPosition(wxPoint(100, 200), -1.0f);
    EXPECT_EQ(animation->GetFloat(XmlId::AnimationSize), 50.0f) << "size -1 keeps the size";
    animation->Update();
    // At size 50 the offset (-3, 7) becomes (-1.5, 3.5) and rounds to (-2, 4), giving 98 and 204.
    // Cutting off the fraction would give 99 and 203 instead.
    EXPECT_EQ(animation->GetDrawPosition(), wxPoint(98, 204));
    animation->SetPosition(wxPoint(0, 0), 100.0f);
    // No update lies between the change and the question, so the draw position follows a new
    // position and size at once. At size 100 the offset applies unscaled.
    EXPECT_EQ(animation->GetDrawPosition(), wxPoint(-3, 7));
}

// The run ends when more time has passed than the model's length, so 500 ms is still within it and
// 501 ms is past it. The next run counts from its own start and needs another 501 ms to use up the
// second loop.
TEST_F(CommonAnimation, AModelAnimationEndsItsRunByTheModelsLength)
{
    TFakeModelCache cache;
    TZorObjRef character = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    TZorObjRef outfit = m_game.CreateObject(eOutfits, character, XmlId::CharacterOutfits);
    outfit.SetPath(XmlId::OutfitModel, u"hero.mdl", 0);
    const TZorObjRef definition =
        MakeDefinition(0, 10, 2, eReplayNormal, outfit, XmlId::OutfitWalkAnimations);
    ASSERT_TRUE(TSAnimation::HasOutfitModel(definition));
    {
        // The block ends the animation's life, so that the release count can be checked while the
        // cache is still there.
        auto animation = Make(definition);
        ASSERT_TRUE(animation->HasModelAnimation());
        EXPECT_EQ(cache.loaded, std::vector<std::string>{"hero.mdl"});
        // This reads the definition, not the active row: building the animation changes the shared
        // row.
        EXPECT_EQ(definition.GetInt(XmlId::AnimationModelAnimSpeed), 25)
            << "the effective rate is written back";
        animation->Start(false, 100.0f);
        animation->Update();
        EXPECT_EQ(animation->changes, 1) << "every update of a model animation reports a frame";
        m_clock.Advance(500);
        animation->Update();
        EXPECT_FALSE(animation->IsInactive());
        m_clock.Advance(1);
        animation->Update();
        EXPECT_EQ(animation->GetLoops(), 1) << "one run ended";
        EXPECT_EQ(animation->changes, 3) << "one report per update, also when a run ends";
        m_clock.Advance(501);
        animation->Update();
        EXPECT_TRUE(animation->IsInactive());
        // The eight frames have the indexes 0 to 7. An index of 8 falls back to 0 instead of
        // stopping at the last frame, while 7 is kept.
        animation->SetModelAnimationIndex(8);
        EXPECT_EQ(animation->GetModelFrameIndex(), 0) << "the frame count itself is out of range";
        animation->SetModelAnimationIndex(7);
        EXPECT_EQ(animation->GetModelFrameIndex(), 7);
    }
    EXPECT_EQ(cache.released, 1);
}

namespace
{

/// A model cache over one imported test model whose first animation has the duration (ticks)
/// and rate asked for: the handles are the models' own, their lengths computed from the scene.
class TSceneModelCache : public TModelCache
{
  public:
    TSceneModelCache(double duration, double rate)
    {
        // Makes this object the cache that animations ask. It has to happen before a definition
        // with a model is turned into an animation.
        SetInstance(this);
        m_bImported = m_model.Import(FromUTF8(std::string(QJ_TEST_MODELS) + "/skinned4.gltf"), TZorObjRef());
        // Leaves the scene alone if the import failed. LoadModel then reports the failure to its
        // caller.
        if (m_bImported && m_model.GetScene()->mNumAnimations > 0) {
            // The scene is handed out as const, so the cast is needed to write the test's timing
            // into it. No handle exists yet, so lengths computed later already see the new values.
            aiAnimation* animation = const_cast<aiScene*>(m_model.GetScene())->mAnimations[0];
            animation->mDuration = duration;
            animation->mTicksPerSecond = rate;
        }
    }
    // Withdraws the pointer before the object dies, so that later code doesn't reach a destroyed
    // cache.
    ~TSceneModelCache() override { SetInstance(nullptr); }
    // The path is ignored: whatever model is asked for, the answer is the one imported in the
    // constructor.
    bool LoadModel(const wxString&, const std::vector<wxString>&, const TZorObjRef&) override
    {
        return m_bImported;
    }
    TModelAnimation* NewAnimation(const wxString&, int index) override
    {
        // The handle refers to the model inside this cache, so it must be released before the
        // cache is destroyed. The test ensures this by declaring the cache before the animation.
        return new TCachedModelAnimation(&m_model, index);
    }
    // Matches the plain new above. The cache, not the animation, frees the handle.
    void ReleaseAnimation(TModelAnimation* animation) override { delete animation; }
    void PrepareModel(const wxString&) override {}

  private:
    TModel m_model;
    bool m_bImported = false;
};

} // namespace

TEST_F(CommonAnimation, AModelAnimationBeyondTheIntRangePlaysOnAndOneWithoutANumberLengthIsOver)
{
    // Lengths in milliseconds and the rate written back are clamped to the int range; a duration
    // or rate that is not a number gives a length of 0.
    struct TCase {
        double duration, rate;
        // The rate expected in the definition after construction: 1e12 is cut to INT_MAX, and a
        // rate that is not a number becomes 0.
        int speed;
        bool overAfterASecond;
    };
    const double nan = std::nan("");
    // 3e9 ticks at 1000 per second and 3e6 ticks at 1 per second both last 3e9 ms, more than
    // INT_MAX (2147483647), so they still run after a second. 48 ticks at 1e12 per second are over
    // almost at once.
    const TCase cases[] = {
        {3e9, 1000.0, 1000, false}, {3e6, 1.0, 1, false}, {48.0, 1e12, INT_MAX, true},
        {nan, 24.0, 24, true},      {48.0, nan, 0, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " ticks at " << c.rate);
        // Replaced on each pass. The animation is declared later and so goes first, giving back
        // its handle while this cache still exists.
        TSceneModelCache cache(c.duration, c.rate);
        TZorObjRef character = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
        TZorObjRef outfit = m_game.CreateObject(eOutfits, character, XmlId::CharacterOutfits);
        outfit.SetPath(XmlId::OutfitModel, u"skinned4.gltf", 0);
        TZorObjRef definition = MakeDefinition(0, 10, 1, eReplayNormal, outfit, XmlId::OutfitWalkAnimations);
        // Selects the animation whose duration and rate the cache has overwritten.
        definition.SetInt(XmlId::AnimationModelAnimIndex, 0, 0);
        auto animation = Make(definition);
        ASSERT_TRUE(animation->HasModelAnimation());
        EXPECT_EQ(definition.GetInt(XmlId::AnimationModelAnimSpeed), c.speed);
        animation->Start(false, 100.0f);
        animation->Update();
        // The first update comes with no time elapsed, and zero is not more than a length of zero.
        // Even the rows without a usable length therefore get through one update.
        EXPECT_FALSE(animation->IsInactive()) << "a play-once run never ends at its first update";
        m_clock.Advance(1000);
        animation->Update();
        EXPECT_EQ(animation->IsInactive(), c.overAfterASecond);
    }
}

TEST_F(CommonAnimation, TheActiveRowGoesWithTheAnimation)
{
    const TZorObjRef definition = MakeDefinition(2, 10, 0, eReplayNormal);
    {
        auto animation = Make(definition);
        EXPECT_EQ(animation->GetName().ToString(), u"walk");
        // The animation owns its active row: the table counts one while it lives and none once the
        // block has ended. The definition stays, and can be used for further animations.
        EXPECT_EQ(m_game.GetTableObjectCount(eActiveAnimations), 1);
        // A new animation stands still until Start, which also sets the last frame to the number
        // of frames.
        EXPECT_TRUE(animation->IsSuspended());
        animation->Start(false, 100.0f);
        EXPECT_FALSE(animation->IsSuspended());
        EXPECT_EQ(animation->GetInt(XmlId::AnimationLastFrame), 2);
    }
    EXPECT_EQ(m_game.GetTableObjectCount(eActiveAnimations), 0);
}

TEST_F(CommonAnimation, FramesAreQueuedInTheRenderersPreloaderPool)
{
    TRecordingRenderer renderer;
    EXPECT_FALSE(GetAnimationPreloadQueue()->HasThreads()) << "a renderer without preloader";
    TPreloadedPicManager pool; // paused: nothing leaves the queue
    renderer.SetPreloader(&pool);
    pool.StartThreads(1, 1 << 20);
    // Taken after the renderer has received the pool. Before that, the queue reported no threads.
    TAnimationPreloadQueue& queue = *GetAnimationPreloadQueue();
    EXPECT_TRUE(queue.HasThreads());

    auto animation = Make(MakeDefinition(3, 100, 0, eReplayNormal));
    // The frames enter the pool with their position as priority, 0 for the first, so the order of
    // playing is also the order wanted for loading.
    animation->PreloadFrames(false);
    EXPECT_EQ(pool.GetQueueLength(), 3u);
    std::vector<int> priorities;
    for (const TPictureIO* frame : animation->GetFrames())
        priorities.push_back(frame->GetPreloadPriority());
    EXPECT_EQ(priorities, (std::vector<int>{0, 1, 2}));
    queue.SetPriority(animation->GetFrames()[2], 0);
    EXPECT_EQ(animation->GetFrames()[2]->GetPreloadPriority(), 0);

    // Works on a copy, because the call may take pictures out of the vector it is given. The size
    // check below shows that none were taken out here.
    std::vector<TPictureIO*> frames = animation->GetFrames();
    queue.WithdrawPictures(frames);
    EXPECT_EQ(pool.GetQueueLength(), 0u);
    EXPECT_EQ(frames.size(), 3u) << "no thread held one: all stay the animation's";

    // Queued this way, the pictures get the common low priority instead of their position, so the
    // first frame no longer has 0.
    queue.QueuePictures(animation->GetFrames());
    EXPECT_EQ(pool.GetQueueLength(), 3u);
    EXPECT_EQ(animation->GetFrames()[0]->GetPreloadPriority(), kLowPreloadPriority);
    // The order matters at the end: the frames leave the pool while they still exist, and the
    // renderer forgets the pool before the pool goes out of scope.
    queue.WithdrawPictures(frames);
    renderer.SetPreloader(nullptr);
}

// --- skeletal animations ----------------------------------------------------------

/// Animations of an object or outfit whose skeleton files lie in a scratch folder.
class SpineAnimation : public CommonAnimation
{
  protected:
    // The skeleton cache is one object for the whole process. Clearing it keeps entries of one
    // test from answering for the next.
    ~SpineAnimation() override { TSpineCache::Instance().Clear(); }

    wxString Write(const std::string& name, const char* text)
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is used. Binary mode keeps the text from being altered on platforms that
        // translate line ends.
        std::ofstream(m_dir / name, std::ios::binary) << text;
        return FromUTF8(m_dir / name);
    }
    /// An animation of a scene object whose model is the skeleton file, playing name.
    TZorObjRef ObjectDefinition(const wxString& model, const char* name, int loops)
    {
        TZorObjRef object = m_game.CreateObject(eObjects, TZorObjRef(), -1);
        object.SetPath(XmlId::ObjectModel, model, 0);
        // The row also gets two ordinary frames. They are ignored while the skeleton loads and are
        // played when it can't be had.
        TZorObjRef definition = MakeDefinition(2, 10, loops, eReplayNormal, object, XmlId::ObjectAnimations);
        definition.SetString(XmlId::AnimationModelName, FromUTF8(name), 0);
        return definition;
    }

    TTempDir m_dir;
};

// Two animations of one file share the skeleton object but each takes a slot of its own, and the
// object must go once both are gone. The run itself ends after more than its 1 s, checked at 1000
// and 1001 ms.
TEST_F(SpineAnimation, AnObjectsSkeletonRunsForItsDurationAndIsGivenBack)
{
    const wxString path = Write("hero.json", spinefixture::kTwoBones); // "move" lasts 1 s
    const TZorObjRef definition = ObjectDefinition(path, "move", 2);
    ASSERT_TRUE(TSAnimation::IsModelAnimation(definition));
    {
        auto animation = Make(definition);
        ASSERT_TRUE(animation->HasSpineAnimation());
        EXPECT_EQ(animation->GetSpineSlot(), 0);
        EXPECT_TRUE(animation->GetFrames().empty()) << "a skeleton plays no frame pictures";
        EXPECT_EQ(animation->GetFrameCount(), 30) << "duration x 30";
        auto second = Make(definition);
        EXPECT_EQ(second->GetSpineAnimation(), animation->GetSpineAnimation()) << "one object per file";
        EXPECT_EQ(second->GetSpineSlot(), 1);
        // Gives up the second slot early. The first animation must go on playing with the shared
        // object.
        second.reset();

        animation->Start(false, 100.0f);
        // The frame range counts pictures, and a skeleton has none. Its length comes from the
        // duration instead, not from this field.
        EXPECT_EQ(animation->GetInt(XmlId::AnimationLastFrame), 0);
        animation->Update();
        EXPECT_EQ(animation->changes, 1) << "every update reports a frame";
        m_clock.Advance(1000);
        animation->Update();
        EXPECT_EQ(animation->GetLoops(), 2);
        m_clock.Advance(1);
        animation->Update();
        EXPECT_EQ(animation->GetLoops(), 1) << "one run ended";
        // Elapsed time restarts at 0 when a run ends, so the second run needs a full 1001 ms of
        // its own.
        EXPECT_EQ(animation->GetElapsed(), 0);
        EXPECT_EQ(animation->changes, 3) << "one report per update, also when a run ends";
        m_clock.Advance(1001);
        animation->Update();
        EXPECT_TRUE(animation->IsInactive());
        EXPECT_EQ(animation->GetCurrentPicture(), nullptr);
    }
    // Both users are gone: with the file removed, the cache has nothing left to give.
    std::filesystem::remove(m_dir / "hero.json");
    TLogCapture log;
    // An entry still held in the cache would be returned even without its file, so null shows that
    // the last user's departure removed it.
    EXPECT_EQ(TSpineCache::Instance().GetByPath(path), nullptr);
}

TEST_F(SpineAnimation, AKeyTimeAtTheFloatRangesEndGivesTheLargestFrameCount)
{
    // A skeleton file may time its last key anywhere below the float range's end.
    std::string text = spinefixture::kTwoBones;
    const std::string last = R"("time": 1, "angle": 90)";
    // replace throws if it is given npos, so a changed fixture text should fail here with a clear
    // message.
    ASSERT_NE(text.find(last), std::string::npos);
    text.replace(text.find(last), last.size(), R"("time": 3e38, "angle": 90)");
    const TZorObjRef definition = ObjectDefinition(Write("far.json", text.c_str()), "move", 1);
    auto animation = Make(definition);
    ASSERT_TRUE(animation->HasSpineAnimation());
    // 3e38 seconds times 30 is 9e39, beyond both the float range of about 3.4e38 and int. The
    // count has to be capped, since converting such a value to int is undefined behaviour.
    EXPECT_EQ(animation->GetFrameCount(), INT_MAX);
}

// The file loads but has no animation called "nothing", so the skeleton is there without a slot to
// play in. A run then lasts 0.001 s, and since more than that must pass, it ends at 2 ms and not
// at 1.
TEST_F(SpineAnimation, WithoutASlotEachRunEndsAfterOneMillisecond)
{
    const TZorObjRef definition = ObjectDefinition(Write("hero.json", spinefixture::kTwoBones), "nothing", 1);
    auto animation = Make(definition);
    ASSERT_TRUE(animation->HasSpineAnimation());
    EXPECT_EQ(animation->GetSpineSlot(), -1);
    EXPECT_EQ(animation->GetFrameCount(), 0);
    animation->Start(false, 100.0f);
    animation->Update();
    m_clock.Advance(1);
    animation->Update();
    EXPECT_FALSE(animation->IsInactive()) << "1 ms is not more than 0.001 s";
    m_clock.Advance(1);
    animation->Update();
    EXPECT_TRUE(animation->IsInactive());
}

// The outfit lists the files, and the animation's row picks one of them by path and a name within
// it. The wanted name is in the second file, so finding it proves that the row's file was
// respected.
TEST_F(SpineAnimation, AnOutfitPlaysByFileAndNameInItsFileList)
{
    const wxString first = Write("a.json", spinefixture::kTwoBones);
    const wxString second = Write("c.json", spinefixture::kSlots);
    TZorObjRef character = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    TZorObjRef outfit = m_game.CreateObject(eOutfits, character, XmlId::CharacterOutfits);
    outfit.SetPathList(XmlId::OutfitModelFiles,
                       {TUTF8String(first.ToUTF8().c_str()), TUTF8String(second.ToUTF8().c_str())}, 0);
    TZorObjRef definition = MakeDefinition(0, 10, 0, eReplayNormal, outfit, XmlId::OutfitWalkAnimations);
    definition.SetPath(XmlId::AnimationModelFile, second, 0);
    definition.SetString(XmlId::AnimationModelName, u"lift", 0);
    auto animation = Make(definition);
    ASSERT_TRUE(animation->HasSpineAnimation());
    // Slots are numbered by use, not by file: the first animation gets slot 0 although it plays
    // from the file at index 1.
    ASSERT_EQ(animation->GetSpineSlot(), 0);
    TSpineAnimation& spine = *animation->GetSpineAnimation();
    EXPECT_EQ(spine.GetSkeleton(0), spine.GetCurrentSkeleton());
    EXPECT_EQ(spine.GetAnimationNames(1)[2], "lift");
    // Asks the running state itself, on its first track, which animation is playing. The name
    // stored in the row would not prove that.
    EXPECT_EQ(spine.GetState(0)->GetCurrent(0)->animation->GetName(), "lift");
    // The lookup needs both the number and the file list, in the outfit's order. Getting the same
    // object back shows that nothing was loaded a second time.
    EXPECT_EQ(TSpineCache::Instance().GetById(outfit.GetId().GetNumber(), {first, second}), &spine)
        << "kept under the outfit's number and its file list";
}

// A missing skeleton file is no dead end: the animation is built without a skeleton and takes the
// two frame pictures of its definition, which then play at their usual 10 ms.
TEST_F(SpineAnimation, ASkeletonThatCannotBeHadPlaysTheFrames)
{
    TLogCapture log;
    const TZorObjRef definition = ObjectDefinition(FromUTF8(m_dir / "missing.json"), "move", 1);
    auto animation = Make(definition);
    EXPECT_FALSE(animation->HasSpineAnimation());
    EXPECT_EQ(animation->GetFrames().size(), 2u);
    animation->Start(false, 100.0f);
    EXPECT_EQ(Play(*animation, 2, 10), (std::vector<std::string>{"f0", "f1"}));
}

} // namespace
