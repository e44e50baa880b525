// Checks whose expected value is the game itself, played another way: a cutscene skipped at any
// of its frames ends as if it had been watched, a game saved and loaded at any frame goes on as
// if it had never been saved, and other frame lengths or another window change nothing; and each
// action part's own effect, the world just after it against the world just before. The game
// is the sample grown in code (oraclegame.h); a timeline on the hand-driven clock plays it, its
// input keyed to the game's clock and given in the game's pixels; the world snapshot
// (worldsnapshot.h) compares the plays. The player runs in a child
// process (suite GL*: Xvfb), which plays every cell of its shard and writes a line per finding.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>
#include <unistd.h>

#include "graphicslib/paintControl.h"
#include "platform/process.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/control/sceneControl.h"
#include "qjplayer/main/initPlayer.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/textGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/text.h"
#include "qjtables/xmlNames.h"
#include "support/childsweep.h"
#include "support/filebytes.h"
#include "support/playerrun.h"
#include "support/tempdir.h"
#include "support/windowplay.h"
#include "oraclegame.h"
#include "parteffects.h"
#include "sweepreach.h"
#include "worldsnapshot.h"

namespace
{

using namespace oraclegame;
using sweepreach::RowNamed;

/// A field's value where a snapshot has no such field.
const std::string kNone = "(none)";

/// The child's output folder and its shard ("oracle:index:count"); set only in the child run.
constexpr const char* kOutputVariable = "QJ_ORACLE_OUTPUT";
constexpr const char* kShardVariable = "QJ_ORACLE_SHARD";
/// The game the plays start from: the sample with the oracles' fixture, written by the child.
constexpr const char* kBaseGame = "oracle-base.xml";
/// A cell taking longer than this counts as a hang: the alarm ends the child. A cell at 16 ms
/// frames plays the timeline in 2.5 times the frames, some minutes on cores loaded by other work.
constexpr unsigned kCellSeconds = 300;
/// The same for the played-through run, which plays the whole timeline, snapshots at every frame
/// the pacing oracle's history and saves at every frame a save shard has a cell for: on cores
/// loaded by other work it takes some minutes.
constexpr unsigned kBaselineSeconds = 2 * kCellSeconds;

/// The seed of the oracles' sampled cells, and how many cells it draws of each cutscene's frames
/// for the skip oracle (each replays the timeline up to its frame).
constexpr unsigned kSeed = 122;
constexpr size_t kSkipSampled = 2;
/// Cell names (comma separated) a developer's run keeps to.
constexpr const char* kCellsVariable = "QJ_ORACLE_CELLS";
/// Set: the played-through run writes a line a frame (part index, keeper, scroll).
constexpr const char* kTraceVariable = "QJ_ORACLE_TRACE";
/// Set to a folder: the shard's findings (its FAIL, OPEN and note lines) are kept there, in a file
/// named as the shard, for a developer's look at what the oracles found.
constexpr const char* kFindingsVariable = "QJ_ORACLE_FINDINGS";
/// The save-and-load oracle's checkpoints, and its save frames outside the cutscene and the
/// waits: every this many frames.
constexpr int kSaveStep = 10;
/// The waits of the cutscene's action and after it (a walk, a text, a pause, the looping sound
/// and the called action's pause that stops it, a walk and an animation waited for by their own
/// parts, a pause and a text, the spoken line and the movie, which the timeline's input ends on the
/// frame at or after its time; in the cutscene of every part kind a pause, the sound the timeline
/// stops, the movie the timeline ends, a text, an animation and a walk): each may end up to one
/// frame late, and every part after it starts that much later.
constexpr int kWaits = 11 + 6;
/// The checkpoints every oracle compares at: every save step's time on the timeline's clock.
constexpr int kCheckpointMs = kSaveStep * kFrameMs;
/// How many checkpoints after its load a save cell plays through at least: a save at every frame
/// of the cutscene and of the waits makes the cells many, and each plays on only until what the
/// saved world drives next has happened (SpanEnd), where the world must stand as if it had never
/// been saved.
constexpr int kCheckpointsAfterLoad = 1;
/// The frames the intro movie plays before its key ends it, in the pacing oracle's intro cell.
constexpr int kIntroFrames = 9;
/// The bookmark of the save-and-load oracle's first save cell; each cell of a shard has its own.
/// Above the numbered savegames an action part reaches (0 to 99): the cutscene of every part kind
/// saves into one of them and deletes another.
constexpr int kBookmark = 100;
/// The frame of the played-through run whose save the skip cells of the cutscene of every part
/// kind start from: after the first cutscene's action has ended, before the timeline starts it.
constexpr int kSkipStart = kEveryPartMs / kFrameMs - 1;

std::string ActionName(const THAction& action)
{
    const TUTF8String name = action.GetAction().GetName();
    return name.GetData() ? name.GetData() : "";
}

/// The running action of that name; null when none runs.
const THAction* RunningAction(const std::string& name)
{
    for (const auto& action : GetRunningActionList())
        if (!action->IsFinished() && ActionName(*action) == name)
            return action.get();
    return nullptr;
}

/// The cutscene that runs: the running action the game row names as its cutscene; null when none.
const THAction* RunningCutscene()
{
    const TZorObjRef cutscene = GetGameControl()->GetGame()->GetMainObject().GetLink(XmlId::GameCutsceneAction);
    if (cutscene.IsEmpty())
        return nullptr;
    for (const auto& action : GetRunningActionList())
        if (!action->IsFinished() && TZorObjRef(*action) == cutscene)
            return action.get();
    return nullptr;
}

int PartIndex(const THAction* action)
{
    return action ? TZorObjRef(*action).GetInt(XmlId::ActionActionPartIndex) : -1;
}

/// A cutscene's name as a cell's names carry it: its letters and digits, a dash for the others.
std::string CutsceneTag(const std::string& name)
{
    std::string tag = name;
    for (char& c : tag)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '-';
    return tag;
}

/// The commands of the parts the running actions stand at, joined by '+'; empty when none does.
/// An action's parts run in one pass until a part waits or the action ends, so an action that
/// stands at one of its parts between frames waits there, whatever the part's kind: a pause, a
/// walk, a text, an animation, a sound, a dialog, a movie.
std::string WaitingParts()
{
    std::string commands;
    for (const auto& action : GetRunningActionList()) {
        if (action->IsFinished())
            continue;
        TZorObjList parts;
        action->GetAction().GetLinks(XmlId::ActionActionParts, 0, parts);
        const int index = TZorObjRef(*action).GetInt(XmlId::ActionActionPartIndex);
        if (index >= 0 && size_t(index) < parts.size())
            commands += (commands.empty() ? "" : "+") +
                        std::to_string(TZorObjRef(parts[size_t(index)]).GetInt(XmlId::ActionPartCommand));
    }
    return commands;
}

// --- The timeline ----------------------------------------------------------------------------

/// The length of the next frame from the timeline's clock (milliseconds since its start).
using TPacing = std::function<int(int clockMs)>;

/// One play of the timeline from the base game's start; hooks see each frame's number before
/// (input) and after it (checks). The scripted input keeps to the timeline's clock, so a play at
/// another pacing meets it at the same game time.
class TTimeline
{
  public:
    explicit TTimeline(TWindowPlay& play) : m_play(play) {}

    /// The base game anew, its start action run by the frames of the timeline; frames of kFrameMs
    /// unless pacing gives their lengths. With the intro, the game is started as the player's
    /// start-up starts it, behind the intro movie, which the key ends before the timeline starts.
    bool Restart(TPacing pacing = {}, bool intro = false)
    {
        TGameControl* control = GetGameControl();
        m_failure = "restart";
        if (!control->ReplaceGame(FromUTF8(kBaseGame), !intro))
            return false;
        if (intro && !PlayIntro(*control))
            return false;
        m_frame = 0;
        m_clock = 0;
        m_input = TOracleInput();
        m_pacing = std::move(pacing);
        return true;
    }
    /// Goes on from the frame of the timeline at kFrameMs a frame, as a game loaded there does,
    /// with the input as it stood there.
    void Resume(int frame, const TOracleInput& input)
    {
        m_frame = frame;
        m_clock = frame * kFrameMs;
        m_input = input;
        m_input.Resume();
    }
    const TOracleInput& Input() const { return m_input; }
    /// What the last restart that failed did not do.
    const std::string& Failure() const { return m_failure; }
    int Frame() const { return m_frame; }
    int Clock() const { return m_clock; }
    /// One frame of the timeline: its scripted input, then the frame.
    void Step(const std::function<void(int)>& before = {})
    {
        m_input.Play(m_clock);
        if (before)
            before(m_frame);
        const int length = m_pacing ? m_pacing(m_clock) : kFrameMs;
        m_play.Run(1, length);
        ++m_frame;
        m_clock += length;
    }

  private:
    /// The player's start: the intro movie, a minute long, and the new game behind it; the movie
    /// ended by its key (pressed only, as a player ends a movie) after kIntroFrames frames.
    bool PlayIntro(TGameControl& control)
    {
        StartPlaying(control, true, -1);
        m_failure = "fixture without the intro movie played at the start";
        if (!control.IsMoviePlaying())
            return false;
        m_play.Run(kIntroFrames, kFrameMs);
        m_failure = "fixture without the intro movie playing until its key";
        if (!control.IsMoviePlaying())
            return false;
        TWindowPlay::PushKey(SDLK_ESCAPE, true);
        for (int frame = 0; frame < 3 && control.IsMoviePlaying(); ++frame)
            m_play.Run(1, kFrameMs);
        m_failure = "fixture without the intro movie ended by its key";
        return !control.IsMoviePlaying();
    }

    TWindowPlay& m_play;
    std::string m_failure;
    int m_frame = 0;
    int m_clock = 0;
    TPacing m_pacing;
    TOracleInput m_input;
};

void PushEscape()
{
    TWindowPlay::PushKey(SDLK_ESCAPE, true);
    TWindowPlay::PushKey(SDLK_ESCAPE, false);
}

// --- The exclusions ----------------------------------------------------------------------------

/// Fields that only a save writes, from the run-time state the snapshot holds elsewhere (the
/// running pause's time, an animation's time, a text's elapsed time, the savegame's name, the
/// names of the Lua handlers and the Lua globals); between saves they keep whatever the last save
/// wrote, and a run without a save never writes them.
const std::vector<TSnapshotExclusion> kSavedOnly = {
    {".ActionPauseTime", "the running pause's time, written by a save"},
    {".AnimationCalledTime", "an animation's time, written by a save"},
    {".TextTimeElapsed", "a text's elapsed time, written by a save"},
    {"Game.GameSaveGameName", "the savegame's name, written by a save"},
    {"Game.GameRegisteredEventHandlers", "the Lua handlers' names, written by a save"},
    {"eScriptVariables/", "the Lua globals, written by a save"},
};

/// What a skip may leave different, by design: a skipped walk becomes a placement, which neither
/// turns the character nor shows its walking animations; the skip ends a pending scroll at once,
/// which centres the view on the current character where a followed view stops at the scroll
/// distance (where the view stands right after the skip is judged on its own: ViewAfterSkip); and
/// the skip takes no time, so what runs on the clock beside the cutscene stands elsewhere. Whether
/// a scroll-to still runs, where it goes and which character the view follows are compared.
const std::vector<TSnapshotExclusion>& SkipExclusions()
{
    static const std::vector<TSnapshotExclusion> exclusions = [] {
        std::vector<TSnapshotExclusion> all = {
            {".CharacterDirection", "a skipped walk places the character without turning it"},
            {".direction", "the same direction, as the character object holds it"},
            {".elapsed", "the time into the frame of an animation that runs on the clock beside the skip"},
            {"eActiveAnimations/Keeper walks left#0.", "a walking animation that the skipped walk never showed"},
            {"eActiveAnimations/Keeper walks right#0.AnimationCurrentPosition", "where the walking animation was "
                                                                              "drawn last, before the placement"},
            {"eActiveAnimations/Moth hovers#0.AnimationCurrentPosition", "the follower's animation, at its place"},
            {"eActiveAnimations/Oracle flourish#0.", "an animation shown and waited for, still running after the "
                                                    "skip"},
            // Skip mode preloads no animation: the part's preloaded row never comes.
            {"eActiveAnimations/Sweep part animation#0.", "an animation a part preloads, which skip mode does not"},
            {".Sweep part animation.state", "the same, as the player holds it"},
            // The skip ends a pending scroll at once (checked on its own right after the skip),
            // where the watched cutscene may end with its scroll-to still on its way.
            {"Game.GameScrollTo", "a scroll-to the watched cutscene leaves on its way past its end"},
            // A shown animation waited for ends in its own time: the skip neither waits for it nor
            // hides it, where the watched cutscene waits until it has ended.
            {".Oracle flourish.frame", "an animation shown and waited for, still running after the skip"},
            {".Oracle flourish.state", "the same"},
            {".AnimationPosition", "where a character's animations were drawn last"},
            {"Game.GameScrollPosition", "the skip centres the view on the current character"},
            {"Game.GameScrollDirectionHorizontal", "the followed view's direction, from the centred view"},
            {"Game.GameScrollDirectionVertical", "the same, vertically"},
            {"player.scroll", "the same view as the scene holds it"},
            {"player.scrollExact", "the same view, unrounded"},
            {".pauseTime", "the running pause's time: the skip starts the next pause earlier"},
            // A follower walks on its own clock: it re-targets at the leader's place once its
            // stopwatch has run 1000 ms. The skip places it where it was walking to and lets no
            // time pass, where the watched cutscene finds it on its way after the leader.
            {"eCharacters/Moth#0.CharacterPosition", "a follower placed at its last target by the skip"},
            {"eCharacters/Moth#0.CharacterDestination", "the follower's target, taken on its own clock"},
            {"eCharacters/Moth#0.CharacterState", "the follower standing after the skip, walking when watched"},
            {"player.character.Moth.busy", "the same, as the character object holds it"},
            // The skip forgets the current objects after the skipped parts: the action text's
            // object, the item in hand, the saved object and the used item, which the cutscene of
            // every part kind sets and the watched cutscene keeps.
            {"Game.GameUsedItem", "the used item, forgotten by the skip"},
            // A text shown without waiting is not shown in skip mode, and the skip stops such a
            // text the skipped cutscene showed before: the speaker's line the cutscene of every
            // part kind shows beside its last waits still runs at its end when watched.
            {"eActiveTexts/Bye#0.", "a text shown without waiting, which skip mode neither shows nor leaves running"},
            {"player.text.background", "the count of such texts, as the player holds them"},
        };
        all.insert(all.end(), kSavedOnly.begin(), kSavedOnly.end());
        return all;
    }();
    return exclusions;
}

/// What a skip from a load may leave different from a play watched from the same load, beside what
/// any skip may: where the cursor's animation that did not show was drawn last, which the load
/// leaves unset until it shows (see LoadExclusions), and a skipped play shows at other frames.
const std::vector<TSnapshotExclusion>& SharedSkipExclusions()
{
    static const std::vector<TSnapshotExclusion> exclusions = [] {
        std::vector<TSnapshotExclusion> all = {
            {"eActiveAnimations/Pointer (active)#0.AnimationCurrentPosition", "where the cursor's animation not "
                                                                              "shown since the load was drawn last"},
            {"eActiveAnimations/Pointer (inactive)#0.AnimationCurrentPosition", "the same"},
        };
        all.insert(all.end(), SkipExclusions().begin(), SkipExclusions().end());
        return all;
    }();
    return exclusions;
}

/// The snapshot's key of the dialog action's part: the answer makes it after every part of the
/// game, so it comes after them among the parts without a name.
std::string DialogAnswerPartKey()
{
    const TZorObjRef answer = GetGameControl()->GetGame()->GetMainObject().GetLink(XmlId::GameDialogAction);
    int unnamed = 0;
    for (TGloamcrestObject* part : sweepreach::Rows(eActionParts))
        unnamed += !TZorObjRef(part).GetName().IsNotEmpty() && (answer.IsEmpty() || TZorObjRef(part).GetParent() != answer);
    return "eActionParts/#" + std::to_string(unnamed) + ".";
}

/// What a save and a load may leave different: what the save itself writes, and the game's dialog
/// action. An answer in a dialog copies its lines into an action row made at run time under the
/// game row; a savegame keeps no row of the action tables, so a load finds no action for the
/// running row the answer started, says so, and goes on without it: the answer's lines still to
/// come are not spoken.
const std::vector<TSnapshotExclusion>& SaveExclusions()
{
    static const std::vector<TSnapshotExclusion> exclusions = [] {
        std::vector<TSnapshotExclusion> all = {
            {"eActions/#0.", "the dialog action, a row the answer made at run time, not in the savegame"},
            {DialogAnswerPartKey(), "the dialog action's part (the answer's line)"},
            {"player.action1.", "the running dialog action, which a load cannot make again"},
            // The load leaves a running row whose action it cannot find in the table, without a
            // running action: the row of the dialog answer stays where the run without the save
            // removed it when the answer ended.
            {"eActiveActions/#0.", "the dialog answer's running row, left by the load without its action"},
            // A savegame leaves out an animation that a character shows by itself, which the load
            // shows anew from its frame's start. Between updates the time into the frame is
            // small, but while a movie plays no update steps the animations and it grows.
            {".Keeper stands.elapsed", "the time into the frame of an animation the keeper shows by itself"},
            {".Moth hovers.elapsed", "the time into the frame of an animation the moth shows by itself"},
            // A load changes to the saved scene as a scene change does, and entering a scene starts
            // its entering actions: the counting action of the first scene (a row of the cutscene
            // of every part kind) runs again after a load into that scene, where the run without
            // the save ran it when the scene was entered and ended it long before.
            {"eActiveActions/Sweep scene entered#0.", "the scene's entering action, run again by a load into it"},
            {".Sweep scene entered.state", "the same action, as the player holds it"},
            // A character showing an animation writes its place into the animation's row, and the
            // animations' table is the game file's alone: a savegame holds none of its rows, so a
            // load into the game started anew leaves the file's place there until the character
            // shows that animation again.
            {".AnimationPosition", "where a character last showed an animation, in a row no savegame holds"},
            // The cursor's animation starts anew at each switch between its active and inactive
            // animation, and a load into a game started anew switches it at other frames (see
            // AfterLoadExclusions).
            {".Pointer (active).elapsed", "the time into the cursor's animation, which each switch restarts"},
            {".Pointer (inactive).elapsed", "the same, of its inactive animation"},
        };
        all.insert(all.end(), kSavedOnly.begin(), kSavedOnly.end());
        return all;
    }();
    return exclusions;
}

/// What a load may leave different beside what a save may: the state a savegame does not keep, or
/// that the load itself sets anew as it goes into the saved scene.
const std::vector<TSnapshotExclusion>& LoadExclusions()
{
    static const std::vector<TSnapshotExclusion> exclusions = [] {
        std::vector<TSnapshotExclusion> all = {
            // A savegame holds a path with forward slashes, and reading turns each backslash into
            // one; a part writes the path in its normalised form, with backslashes. Both name the
            // same file.
            {"eScenes/Cellar#0.SceneBackgroundMusic", "the music path's separators, as a savegame holds them"},
            // An animation's loops and move switch are fields of the game file: what a part wrote
            // into them at run time is not in the savegame.
            {"eAnimations/Moth flutters#0.AnimationMove", "an animation's move switch, not in the savegame"},
            {"eAnimations/Moth flutters#0.AnimationNumberOfLoops", "an animation's loops, not in the savegame"},
            // The load goes into the saved scene as a scene change does: entering it forgets the
            // current objects, the used item among them.
            {"Game.GameUsedItem", "the used item, forgotten by entering the saved scene"},
            // After a load a character enters the action areas it stands in anew, and their entering
            // actions run again, where the run without the save ran them when it walked in.
            {"eActiveActions/Sweep area entered#0.", "the action area's entering action, run again by a load"},
            {".Sweep area entered.state", "the same action, as the player holds it"},
            // A cursor animation takes the pointer's place each time it is drawn, and keeps it
            // while the other one shows: the game started anew before the load never drew the one
            // not shown where the run without the save drew it last. The cursor's own place is
            // compared (player.cursor).
            {"eActiveAnimations/Pointer (active)#0.AnimationCurrentPosition", "where the cursor's animation not shown was drawn last"},
            {"eActiveAnimations/Pointer (inactive)#0.AnimationCurrentPosition", "the same"},
            // A load gives each character its running animation back as the current one, and
            // neither that nor the character's restore writes the kinds the character object
            // keeps beside its row's animation state: they stay what the game started anew had
            // until the character shows another animation.
            {"player.character.Keeper.kinds", "the kinds of the keeper's animations, which a load does not restore"},
            {"player.character.Moth.kinds", "the kinds of the moth's animations, which a load does not restore"},
        };
        all.insert(all.end(), SaveExclusions().begin(), SaveExclusions().end());
        return all;
    }();
    return exclusions;
}

/// What a load may leave different right after it, beside LoadExclusions: the load places the
/// followed character and goes into the saved scene, which starts the view's following at once
/// (its direction, without the frame's walking rule), where the play that was not saved starts it
/// at its next update; where the view then stands is compared at the checkpoints.
const std::vector<TSnapshotExclusion>& AfterLoadExclusions()
{
    static const std::vector<TSnapshotExclusion> exclusions = [] {
        std::vector<TSnapshotExclusion> all = {
            {"Game.GameScrollDirectionHorizontal", "the followed view's direction, set by the load's placing of the "
                                                   "character"},
            {"Game.GameScrollDirectionVertical", "the same, vertically"},
            // The frame's update switches the cursor between its two animations by what lies under
            // it, and the open dialog's paint shows the cursor: the load's scene change shows the
            // inactive animation and the load neither updates nor paints; its next frame does.
            {"eActiveAnimations/Pointer (active)#0.AnimationActive", "the cursor's animation shown, switched by the next update"},
            {"eActiveAnimations/Pointer (active)#0.AnimationCurrentSpriteIndex", "the same"},
            {"eActiveAnimations/Pointer (inactive)#0.AnimationActive", "the same"},
            {"eActiveAnimations/Pointer (inactive)#0.AnimationCurrentSpriteIndex", "the same"},
            {".Pointer (active).state", "the same, as the player holds them"},
            {".Pointer (active).frame", "the same"},
            {".Pointer (inactive).state", "the same"},
            {".Pointer (inactive).frame", "the same"},
            {"player.cursorShown", "the cursor shown by the open dialog's next paint"},
        };
        all.insert(all.end(), LoadExclusions().begin(), LoadExclusions().end());
        return all;
    }();
    return exclusions;
}

/// Differences the save-and-load oracle finds that are not mended yet: each is written as an OPEN
/// line, not a failure, until its mend lands (and then leaves this list).
const std::vector<TSnapshotExclusion> kOpenSaveFindings = {};

/// What the game started behind its intro may leave different: the animations the start shows
/// run on the clock while the intro plays, where no update steps them; the first update after it
/// changes their frame (at most one an update) and starts their timers again there.
const std::vector<TSnapshotExclusion>& IntroExclusions()
{
    static const std::vector<TSnapshotExclusion> exclusions = [] {
        std::vector<TSnapshotExclusion> all = {
            {".elapsed", "the time into an animation's frame, run on behind the intro"},
        };
        all.insert(all.end(), kSavedOnly.begin(), kSavedOnly.end());
        return all;
    }();
    return exclusions;
}

/// A kind of field whose numbers two pacings may leave apart by at most slack, with the reason.
/// The key is matched as an exclusion's is.
struct TTolerance {
    std::string key;
    double slack;
    const char* reason;
};

/// What another pacing may leave different by design: an animation takes at most one frame an
/// update and its timer starts again at the update that changes the frame; a follower's
/// stopwatch, which it restarts at each update while within its leader's reach and at each
/// re-target, so that the stopwatch's second is seen at another update; and the followed view,
/// which eases at each update.
const std::vector<TSnapshotExclusion>& PacingExclusions()
{
    static const std::vector<TSnapshotExclusion> exclusions = [] {
        std::vector<TSnapshotExclusion> all = {
            {".elapsed", "the time into an animation's frame: its timer starts again at the update that changes "
                         "the frame"},
            // The follower re-targets its walk at the first update at or after its stopwatch's
            // 1000 ms, and restarts the stopwatch there and at the last update within the leader's
            // reach: with updates of another length each re-target falls later by up to a frame,
            // the lag grows, and the leader stands elsewhere. What comes of the follower's target
            // is the stopwatch's.
            {"eCharacters/Moth#0.CharacterDestination", "a follower's destination, the leader's place when its 1000 ms "
                                                        "stopwatch is seen at an update"},
            {"eCharacters/Moth#0.CharacterDirection", "the follower's heading toward that destination"},
            {"player.character.Moth.direction", "the same heading, as the character object holds it"},
            {"eCharacters/Moth#0.CharacterPosition", "the follower's place on its way to that destination"},
            {"eAnimations/Moth hovers#0.AnimationPosition", "the follower's animation, drawn at its place"},
            {"eActiveAnimations/Moth hovers#0.AnimationCurrentPosition", "the same, as the running animation holds it"},
            // A followed view eases its speed by a fixed share at each update (nine tenths of the
            // last speed and a tenth of the wanted one) and steps by the update's time: at other
            // frame lengths it gathers and loses speed in other times and stands elsewhere while
            // it moves, and it follows a follower that stands elsewhere.
            {"Game.GameScrollPosition", "the followed view's place, eased at each update"},
            // A text over its speaker is placed inside the view where the view stands when it
            // starts: a line that starts while the followed view moves stands elsewhere.
            {".TextPosition", "a text placed inside the followed view, which stands elsewhere"},
            {"Game.GameScrollDirectionHorizontal", "the direction the followed view moves in"},
            {"Game.GameScrollDirectionVertical", "the same, vertically"},
            {"player.scroll", "the same view as the scene holds it"},
            {"player.scrollExact", "the same view, unrounded"},
        };
        all.insert(all.end(), kSavedOnly.begin(), kSavedOnly.end());
        return all;
    }();
    return exclusions;
}

/// What another window may leave different: only the drawing, which the snapshot does not hold.
const std::vector<TSnapshotExclusion>& WindowExclusions()
{
    return kSavedOnly;
}

/// The pointer's place in the game is the window's mouse position scaled to the game's pixels: a
/// window of another scale rounds it to a neighbouring pixel.
const std::vector<TTolerance> kWindowTolerances = {
    {"eActiveAnimations/Pointer", 1, "the mouse position scaled from another window's pixels"},
    {"player.cursor", 1, "the same position, as the cursor holds it"},
};

/// Differences the window oracle finds that are not mended yet, written as OPEN lines: none now.
const std::vector<TSnapshotExclusion> kOpenWindowFindings = {};

/// A walk resumed from a savegame's whole pixels stands up to a pixel off, as does the view that
/// follows it.
const std::vector<TTolerance> kWalkTolerances = {
    {".CharacterPosition", 1, "a walker's place, resumed from the savegame's whole pixels"},
    {".AnimationCurrentPosition", 1, "the walker's animation, drawn at its place"},
    {"Game.GameScrollPosition", 1, "the view that follows the walker"},
    {"player.scroll", 1, "the same view, as the scene holds it"},
    {".CharacterDirection", 1, "the walker's heading toward its target, from its place"},
    {"eCharacters/Moth#0.CharacterDestination", 1, "the follower's target, the walking leader's place"},
    {"player.character.Moth.direction", 1, "the same heading, as the character object holds it"},
};

/// A follower stopped within its leader's reach stands where its last step left it, between
/// pixels: after a load it walks on from the savegame's whole pixels, up to a pixel off, whether
/// or not it walked at the save.
const std::vector<TTolerance> kFollowerTolerances = {
    {"eCharacters/Moth#0.CharacterPosition", 1, "the follower's place, resumed from the savegame's whole pixels"},
    {"eCharacters/Moth#0.CharacterDirection", 1, "the follower's heading toward its target, from its place"},
    {"eCharacters/Moth#0.CharacterDestination", 1, "the follower's target"},
    {"player.character.Moth.direction", 1, "the same heading, as the character object holds it"},
    {"eActiveAnimations/Moth hovers#0.AnimationCurrentPosition", 1, "the follower's animation, at its place"},
    {"eAnimations/Moth hovers#0.AnimationPosition", 1, "the same"},
};

/// What the world after the timeline, every wait long over, may hold apart at another frame length:
/// the readings of the clock, the fields only a save writes, and what the updates' length moves:
/// where the followed view comes to rest and the follower's last heading.
const std::vector<TSnapshotExclusion>& RulesCellExclusions()
{
    static const std::vector<TSnapshotExclusion> exclusions = [] {
        std::vector<TSnapshotExclusion> all = {
            {".elapsed", "the time into an animation's frame, read off the clock at the last update"},
            // The followed view stops at the first update that finds the character no longer
            // beyond the view's centre, and it moves by its eased speed times the update's time:
            // where it comes to rest depends on the updates' length.
            {"Game.GameScrollPosition", "the followed view at rest, where the last update's step left it"},
            {"player.scroll", "the same view as the scene holds it"},
            {"player.scrollExact", "the same view, unrounded"},
            // The follower re-targets at its leader when its 1000 ms stopwatch is seen at an
            // update: its last heading is taken from where another frame length left it.
            {"eCharacters/Moth#0.CharacterDirection", "the follower's heading from its last re-target"},
            {"player.character.Moth.direction", "the same heading, as the character object holds it"},
        };
        all.insert(all.end(), kSavedOnly.begin(), kSavedOnly.end());
        return all;
    }();
    return exclusions;
}

/// The pacings of the pacing oracle, each a cell.
enum EPacing : int { ePace16, ePace33, eStall500, eStall500InWalk, eIntro, ePace20Rules };
/// The windows of the window oracle, each a cell; its cells' numbers in a child's list start at
/// kWindowCell, after the pacings'.
enum EWindow : int { eWindow640x480, eFullscreen, eResizedMidPlay };
constexpr int kWindowCell = 100;

// --- The child ---------------------------------------------------------------------------------

/// The parts of the cutscene of every part kind as the interpreter runs them, each judged at its
/// first run against its kind's own effect (parteffects.h): the world just before the part and
/// just after it, in the same update. No time passes between the two, so "after" against
/// "before" is the world with the part against the world with a no-op in its place at that
/// moment. A part's later runs (a wait tested again) are not judged.
class TEffectsRecorder
{
  public:
    TEffectsRecorder()
    {
        for (const sweepreach::TKindParts& kind : sweepreach::EveryKindParts())
            m_kinds[kind.code] = kind.kind;
        s_current = this;
        SetActionPartObserver(&TEffectsRecorder::Observe);
    }
    ~TEffectsRecorder()
    {
        SetActionPartObserver(nullptr);
        s_current = nullptr;
    }
    TEffectsRecorder(const TEffectsRecorder&) = delete;
    TEffectsRecorder& operator=(const TEffectsRecorder&) = delete;

    /// The judges' lines, in the parts' order.
    const std::vector<std::string>& Lines() const { return m_lines; }
    /// The kinds whose parts were judged.
    const std::set<std::string>& KindsJudged() const { return m_kindsJudged; }
    /// The processor seconds the snapshots took: the cell's cost beside the play's.
    double SnapshotSeconds() const { return double(m_snapshotClock) / CLOCKS_PER_SEC; }

  private:
    static void Observe(const TGAction& action, int index, int command, bool after)
    {
        if (s_current && action.GetAction().GetName() == TUTF8String(kEveryPart))
            s_current->See(action, index, command, after);
    }

    void See(const TGAction& action, int index, int command, bool after)
    {
        if (!after) {
            m_pending = m_judged.insert(index).second ? index : -1;
            if (m_pending >= 0)
                m_before = Snapshot();
            return;
        }
        if (m_pending != index)
            return;
        m_pending = -1;
        const TWorldSnapshot now = Snapshot();
        TZorObjList parts;
        action.GetAction().GetLinksSorted(XmlId::ActionActionParts, parts);
        const auto kind = m_kinds.find(command);
        const std::string name = kind == m_kinds.end() ? "command " + std::to_string(command) : kind->second;
        if (size_t(index) >= parts.size()) {
            m_lines.push_back("FAIL effects part " + std::to_string(index) + " " + name +
                              ": not in its action's list");
            return;
        }
        m_kindsJudged.insert(name);
        m_lines.push_back("note effects part " + std::to_string(index) + " " + name + " judged");
        const parteffects::TPartView view =
            parteffects::ViewOf(TZorObjRef(parts[size_t(index)]), index, name,
                                SnapshotRowPrefix(static_cast<const TZorObjRef&>(action)), m_before, now);
        for (const std::string& line : parteffects::JudgePart(view))
            m_lines.push_back(line);
    }

    TWorldSnapshot Snapshot()
    {
        const std::clock_t start = std::clock();
        TWorldSnapshot snapshot = TakeWorldSnapshot();
        AddMediaState(snapshot);
        m_snapshotClock += std::clock() - start;
        return snapshot;
    }

    static inline TEffectsRecorder* s_current = nullptr;
    std::map<int, std::string> m_kinds;
    std::set<int> m_judged;
    int m_pending = -1;
    TWorldSnapshot m_before;
    std::vector<std::string> m_lines;
    std::set<std::string> m_kindsJudged;
    std::clock_t m_snapshotClock = 0;
};

/// A wait of an action in the rules cell: the action and the part it waits at, the clock of
/// the frame whose update started it and, where its rule gives it from time alone, the clock
/// of the frame that ends it.
struct TRuledWait {
    std::string action;
    int index = -1;
    std::string what;
    /// The line a text part waits for; empty for other parts.
    std::string line;
    /// The animation a part waits for while it runs; empty for other parts. Animations advance
    /// before the actions run in an update, so the wait ends in the update that ends it.
    TZorObjRef animation;
    int start = 0;
    std::optional<int> end;
};

/// A text on screen in the rules cell: the clock of the frame whose update started it and, for a
/// single part timed alone (no part after it, no speech waited for), the clock of the frame that
/// ends it.
struct TRuledText {
    int64_t row = 0;
    /// The character that shows it; empty for none.
    TZorObjRef speaker;
    int start = 0;
    std::optional<int> end;
};
/// The texts on screen, by their running objects.
using TRuledTexts = std::map<const THText*, TRuledText>;

class TOracleChild
{
  public:
    explicit TOracleChild(const std::string& output) : m_play(640, 360), m_timeline(m_play)
    {
        m_log.open(output + "/findings.txt");
    }
    void Note(const std::string& line) { m_log << line << std::endl; }
    /// Whether the played-through run saves where the skip cells of the cutscene of every part
    /// kind start.
    void SaveSkipStart(bool save) { m_saveSkipStart = save; }

    int Start(const std::string& game)
    {
        if (const int failed = StartPlayerInChild({"qjplayer", "-w", "-nv", game}))
            return failed;
        m_play.Run(50);
        for (const std::string& line : BuildOracleGame())
            Note("FAIL fixture without " + line);
        if (!GetGameControl()->GetGame()->SaveFile(FromUTF8(kBaseGame), nullptr))
            return 13;
        return 0;
    }

    /// Whether the save-and-load oracle has a cell a save at a frame of the saving run (its
    /// sequence among the oracle's frames, and its cell's name) is for.
    using TSaveShard = std::function<bool(size_t sequence, const std::string& cell)>;

    /// The played-through run: the snapshots at every save step, and at the skip oracle's two
    /// points. The timeline ends a few save steps after the cutscene's action. With a shard it is
    /// also the save-and-load oracle's saving run: it saves at each of the oracle's frames the
    /// shard has a cell for (see Save).
    bool Baseline(bool history = false, const TSaveShard& shard = {})
    {
        alarm(kBaselineSeconds);
        TWorldSnapshot previous;
        m_saves.clear();
        m_pending.clear();
        m_mediaPlayed = m_mediaOwed = false;
        if (!m_timeline.Restart())
            return false;
        const bool trace = std::getenv(kTraceVariable) != nullptr;
        size_t sequence = 0;
        for (int after = kSaveStep * 2; m_timeline.Frame() < kMostFrames && after > 0;) {
            m_timeline.Step();
            Observe(m_baseline);
            const int frame = m_timeline.Frame();
            const std::string waits = WaitingParts();
            if (!waits.empty())
                m_waits[frame] = waits;
            m_pending.push_back(Pending(waits));
            // The timeline's last action, the cutscene of every part kind, starts at its clock.
            if (m_timeline.Clock() > kEveryPartMs && m_baseline.AllEnded())
                --after;
            std::optional<TWorldSnapshot> saved;
            // A frame loop in a movie runs no update, and the first update after it steps by all
            // the time the movie took: the loop's time since its last update, which no savegame
            // holds. A save before that update is loaded with one frame's time owed.
            m_mediaOwed = m_mediaPlayed;
            m_mediaPlayed = MediaPlays();
            if (shard && after > 0 && frame < kMostFrames && IsSaveFrame(frame) &&
                shard(sequence++, SaveCellName(frame)))
                saved = Save(frame);
            else if (m_saveSkipStart && frame == kSkipStart)
                saved = Save(frame);
            if (trace) {
                const TWorldSnapshot now = TakeWorldSnapshot();
                Note("trace " + std::to_string(m_timeline.Frame()) + " part " + std::to_string(PartIndex(RunningCutscene())) +
                     " keeper " + now.fields.at("eCharacters/Keeper#0.CharacterPosition") + " scroll " +
                     now.fields.at("player.scroll") + " scene " + now.fields.at("Game.GameCurrentScene") + " waits " +
                     waits);
            }
            if (m_timeline.Clock() % kCheckpointMs == 0)
                m_checkpoints[m_timeline.Clock()] = saved ? *saved : TakeWorldSnapshot();
            if (history)
                Record(previous);
        }
        m_frames = m_timeline.Frame();
        m_final = TakeWorldSnapshot();
        for (const std::string& line : UnreachedOracleFeatures())
            Note("FAIL fixture without " + line);
        bool whole = true;
        for (const char* name : {kCutscene, kEveryPart}) {
            const auto found = m_baseline.cutscenes.find(name);
            const TCutscenePoints* cutscene = found == m_baseline.cutscenes.end() ? nullptr : &found->second;
            if (!cutscene || !cutscene->pastEnd || !cutscene->ended || cutscene->frames.empty()) {
                Note("FAIL baseline: the cutscene " + std::string(name) + " never " +
                     (!cutscene ? "ran" : cutscene->pastEnd ? "ended" : "passed its end"));
                whole = false;
            }
        }
        for (const std::string& line : PartKindsLeftOut())
            Note("note part kind left out: " + line);
        return whole;
    }

    /// The skip oracle's frames: of every cutscene the first and last, and the first and last of
    /// each of its parts' waits (its part boundaries), and a seeded sample of the first cutscene's
    /// others; each with its cell's name.
    std::vector<std::pair<int, std::string>> SkipFrames() const
    {
        std::vector<std::pair<int, std::string>> cells = SampledFrames("skip", {}, kSkipSampled);
        const std::string seeded = "skip_" + CutsceneTag(kEveryPart) + "_seed";
        std::erase_if(cells, [&](const auto& cell) { return cell.second.rfind(seeded, 0) == 0; });
        return cells;
    }
    /// The save-and-load oracle's frames: every save step of the timeline, every frame of the
    /// cutscene and every frame after which a running action waits; each with its cell's name.
    std::vector<std::pair<int, std::string>> SaveFrames() const
    {
        std::vector<std::pair<int, std::string>> cells;
        for (int frame = 1; frame < m_frames; ++frame)
            if (IsSaveFrame(frame))
                cells.emplace_back(frame, SaveCellName(frame));
        return cells;
    }

    /// Escape at the frame, in the cutscene that runs then: the snapshots when that cutscene's
    /// action has moved past its end and when it has ended equal the played-through run's (the
    /// play stops there: what comes after starts from the state the second snapshot compares).
    void SkipCell(int escapeFrame, const std::string& cell)
    {
        Cell(cell);
        const std::string skipped = CutsceneAt(escapeFrame);
        TPoints points;
        if (skipped.empty()) {
            Note("FAIL " + cell + " no cutscene runs at its frame");
            return;
        }
        // The cells of the cutscene of every part kind share the start before it: each goes on
        // from the played-through run's save there, and is compared with a play watched from the
        // same load (SharedStartWatched).
        const bool shared = skipped == kEveryPart;
        const TCutscenePoints* watched = shared ? SharedStartWatched() : &m_baseline.cutscenes.at(skipped);
        if (!watched)
            return;
        const auto start = m_saves.find(kSkipStart);
        if (shared ? !LoadSaved(start->second, kSkipStart, cell) : !m_timeline.Restart()) {
            Note("FAIL " + cell + " restart");
            return;
        }
        std::optional<std::string> view;
        while (m_timeline.Frame() < m_frames && !points.cutscenes[skipped].ended) {
            m_timeline.Step([this, escapeFrame](int frame) {
                if (frame != escapeFrame)
                    return;
                PushEscape();
                // A movie the key ends leaves the cursor where the system's pointer stands, which
                // the timeline's moves (events only) never placed: the pointer's move after the
                // key brings it to where the timeline left it, as after the timeline's movie key.
                if (GetGameControl()->IsMoviePlaying()) {
                    const wxPoint& pointer = m_timeline.Input().Pointer();
                    TWindowPlay::PushPointerMoveInGame(pointer.x, pointer.y);
                }
            });
            Observe(points);
            if (!view && points.cutscenes[skipped].pastEnd)
                view = ViewAfterSkip();
        }
        const TCutscenePoints& want = *watched;
        const TCutscenePoints& got = points.cutscenes[skipped];
        const std::vector<TSnapshotExclusion>& exclusions = shared ? SharedSkipExclusions() : SkipExclusions();
        Compare(cell + " past end", want.pastEnd, got.pastEnd, exclusions);
        Compare(cell + " ended", want.ended, got.ended, exclusions);
        // The view the skip leaves has its own expected place, which the watched play need not
        // share, and no scroll-to runs on.
        if (got.pastEnd && view) {
            const auto field = [&got](const std::string& key) {
                const auto found = got.pastEnd->fields.find(key);
                return found == got.pastEnd->fields.end() ? kNone : found->second;
            };
            if (field("Game.GameScrollTo") != "false")
                Note("FAIL " + cell + " past end: Game.GameScrollTo: false -> " + field("Game.GameScrollTo") +
                     " (the skip ends a pending scroll)");
            // Making the character current again starts the followed view's scrolling where the
            // character stands near the view's edge, and the frame's update after the skip then
            // steps the view that way: an axis whose direction is set is left to the watched
            // comparison's later points.
            const auto axis = [](const std::string& point, bool down) {
                return down ? point.substr(point.find(',') + 1) : point.substr(0, point.find(','));
            };
            for (const char* key : {"player.scroll", "Game.GameScrollPosition"})
                for (const bool down : {false, true}) {
                    const std::string actual = field(key);
                    const char* direction =
                        down ? "Game.GameScrollDirectionVertical" : "Game.GameScrollDirectionHorizontal";
                    if (field(direction) == "0" && axis(actual, down) != axis(*view, down))
                        Note("FAIL " + cell + " past end: " + key + ": " + *view + " -> " + actual +
                             " (the view the skip leaves, " + (down ? "down" : "across") + ")");
                }
        }
    }

    /// Where the skip leaves the view: it ends a pending scroll at once, at the scroll target, or
    /// centred on the current character (its place, or its bounds' middle when they have a
    /// height, less half the view) while the view follows the character; either clamped to the
    /// scene's scrollable area, its far edge first. Nothing of the skip moves the view after.
    static std::string ViewAfterSkip()
    {
        TGameControl* control = GetGameControl();
        const TPaintControl* scene = control->GetSceneControl().GetCurrentScene();
        if (!scene)
            return kNone;
        const TZorObjRef game = control->GetGame()->GetMainObject();
        const wxPoint view = scene->GetViewSize();
        const wxRect area = scene->GetScrollRect();
        wxPoint target = game.GetPoint(XmlId::GameScrollToPoint);
        TGCharacter* current = const_cast<TGCharacter*>(control->GetCurrentCharacter());
        if (game.GetBool(XmlId::GameScrollCenterCharacter) && current &&
            current->GetLink(XmlId::CharacterScene) == control->GetCurrentSceneRow() &&
            current->GetPosition() != wxPoint(-1, -1)) {
            wxRect bounds;
            current->GetBoundingRect(bounds);
            target.x = current->GetPosition().x - (view.x >> 1);
            const int middle = bounds.height <= 0 ? current->GetPosition().y : bounds.y + (bounds.height >> 1);
            target.y = middle - (view.y >> 1);
        }
        const auto clamp = [](int value, int start, int length, int size) {
            return std::max(start, std::min(value, start + length - size));
        };
        return std::to_string(clamp(target.x, area.x, area.width, view.x)) + "," +
               std::to_string(clamp(target.y, area.y, area.height, view.y));
    }

    /// A save of the saving run at the frame, into a bookmark of its own: the snapshot right
    /// after the save must equal the one right before (a save changes nothing), and the one
    /// before is what the cell's load must give back. Gives the snapshot before.
    TWorldSnapshot Save(int frame)
    {
        TGameControl* control = GetGameControl();
        TSave& save = m_saves[frame];
        save.bookmark = kBookmark + int(m_saves.size());
        save.before = TakeWorldSnapshot();
        save.walking = Walking(*control, save.before);
        save.sounding = LoopSoundPlays() || MediaPlays() || EveryPartSoundPlays() || m_mediaOwed;
        save.followWatches = FollowWatches(*control);
        save.input = m_timeline.Input();
        save.written = control->SaveGame(save.bookmark);
        save.after = TakeWorldSnapshot();
        return save.before;
    }

    /// The cell's save loaded into the game started anew: the snapshot after the load equals the
    /// one at the save, and the next checkpoints and the cutscene's points still ahead equal the
    /// played-through run's.
    void SaveCell(int saveFrame, const std::string& cell)
    {
        Cell(cell);
        const auto save = m_saves.find(saveFrame);
        if (save == m_saves.end() || !save->second.written) {
            Note("FAIL " + cell + " the save was refused");
            return;
        }
        Compare(cell + " the save changed the world", save->second.before, save->second.after, SaveExclusions());
        if (!LoadSaved(save->second, saveFrame, cell))
            return;
        // The cutscenes the load brings back are seen running at once: one that ends with the
        // first frame after the load has its end as a point.
        TPoints points;
        Observe(points);
        Compare(cell + " after the load", save->second.before, TakeWorldSnapshot(), AfterLoadExclusions(),
                kOpenSaveFindings);
        // By design: a savegame keeps a walker's place in whole pixels (its row's position), where
        // the walk steps from its exact place, and the view follows the walker: a walk resumed
        // after a load stands up to a pixel off, as does the followed view. The later checkpoints
        // of a save during a walk compare those places within a pixel; where the walk arrived a
        // frame apart, so that the action waiting for it went on at another frame, they are
        // reported, not failed.
        // By design: a savegame keeps no playing sound, so a load while the looping sound plays
        // finds it silent; the cutscene's wait for it ends at once, and every part after it comes
        // earlier than in the run without the save. Such a cell's later checkpoints are reported.
        const bool walking = save->second.walking;
        const bool reported = save->second.sounding;
        const int lastCheckpoint = SpanEnd(saveFrame);
        const auto later = [&](const std::string& where, const std::optional<TWorldSnapshot>& expected,
                               const std::optional<TWorldSnapshot>& actual) {
            const std::optional<TWorldSnapshot> near =
                Tolerated(expected, actual, walking ? kWalkTolerances : kFollowerTolerances);
            Compare(where, expected, near, LoadExclusions(), kOpenSaveFindings,
                    reported || (walking && ArrivedApart(expected, near)));
        };
        // The cutscene's points are compared where they lie within the cell's checkpoints: a cell
        // plays a bounded span (SpanEnd), so the cost stays linear in the timeline; the cells at
        // the last frames of the cutscene's parts save just before each point.
        // The cutscene the load brings back runs already: its end within the span is a point.
        const int lastFrame = std::min(m_frames, lastCheckpoint);
        while (m_timeline.Frame() < lastFrame) {
            m_timeline.Step();
            Observe(points);
            const auto checkpoint = m_checkpoints.find(m_timeline.Clock());
            if (checkpoint != m_checkpoints.end())
                later(cell + " at frame " + std::to_string(m_timeline.Frame()), checkpoint->second,
                      TakeWorldSnapshot());
        }
        for (const auto& [name, want] : m_baseline.cutscenes) {
            const TCutscenePoints& got = points.cutscenes[name];
            const std::string where = cell + " " + CutsceneTag(name);
            if (want.pastEndFrame > saveFrame && want.pastEndFrame <= lastCheckpoint)
                later(where + " past end", want.pastEnd, got.pastEnd);
            if (want.endedFrame > saveFrame && want.endedFrame <= lastCheckpoint)
                later(where + " ended", want.ended, got.ended);
        }
    }

    /// The pacing oracle's cells: a frame of 16 ms, a frame of 30 a second on a millisecond clock,
    /// the 40 ms frames with one stall of 500 ms in the cutscene, and the game started behind its
    /// intro movie, which the timeline ends by its key.
    std::vector<std::pair<int, std::string>> PacingCells() const
    {
        return {{ePace16, "pace16ms"},
                {ePace33, "pace33ms"},
                {eStall500, "stall500ms"},
                {eStall500InWalk, "stall500ms_walk"},
                {eIntro, "intro"},
                {ePace20Rules, "pace20ms-rules"}};
    }
    /// The window oracle's cells.
    std::vector<std::pair<int, std::string>> WindowCells() const
    {
        return {{eWindow640x480, "window640x480"}, {eFullscreen, "fullscreen"}, {eResizedMidPlay, "resized"}};
    }

    /// The timeline at another pacing: every checkpoint falls on its clock as on the 40 ms one's.
    /// The effects oracle's one cell: the timeline played up to the end of the cutscene of every
    /// part kind, each of its parts judged against its kind's own effect as it first runs.
    void EffectsCell(const std::string& cell)
    {
        Cell(cell);
        if (!m_timeline.Restart()) {
            Note("FAIL " + cell + " restart");
            return;
        }
        std::set<std::string> judged;
        {
            TEffectsRecorder recorder;
            bool started = false;
            while (m_timeline.Frame() < kMostFrames) {
                m_timeline.Step();
                const bool runs = RunningAction(kEveryPart) != nullptr;
                if (started && !runs)
                    break;
                started = runs;
            }
            for (const std::string& line : recorder.Lines())
                Note(line);
            judged = recorder.KindsJudged();
            Note("note " + cell + " snapshots took " + std::to_string(recorder.SnapshotSeconds()) + " s");
        }
        if (judged.empty())
            Note("FAIL " + cell + " no part was judged");
        std::vector<std::string> played;
        for (const sweepreach::TKindParts& kind : sweepreach::EveryKindParts()) {
            const std::vector<std::string> left = PartKindsLeftOut();
            if (std::none_of(left.begin(), left.end(), [&kind](const std::string& line) {
                    return line.rfind(kind.kind + ":", 0) == 0;
                }))
                played.push_back(kind.kind);
        }
        for (const std::string& kind : parteffects::KindsWithoutRow(played))
            Note("FAIL " + cell + " the kind " + kind + " has no row");
        for (const std::string& kind : played)
            if (!judged.count(kind))
                Note("note " + cell + " " + kind + " not judged: no part of it ran outside a skipped block");
        for (const std::string& line : parteffects::NotJudged())
            Note("note " + cell + " not judged: " + line);
        for (const std::string& line : parteffects::OpenFindings())
            Note("OPEN " + cell + " " + line);
    }

    void PacingCell(int pacing, const std::string& cell)
    {
        if (pacing == ePace20Rules) {
            RulesCell(cell, 20);
            return;
        }
        // The stall stands in the middle of the cutscene's text, or of its first walk; a 20 ms
        // frame after it brings the clock back onto the 40 ms frames' times, where the checkpoints
        // lie.
        std::vector<int> frames;
        for (const auto& [frame, index] : m_baseline.cutscenes.at(kCutscene).frames)
            if (index == (pacing == eStall500InWalk ? Part::kFirstWalk : Part::kText))
                frames.push_back(frame);
        const int stall = frames.empty() ? -1 : frames[frames.size() / 2] * kFrameMs;
        if (stall < 0)
            Note("FAIL " + cell + " the cutscene never reached the stall's part");
        const TPacing pacings[] = {
            [](int) { return 16; },
            // 30 frames a second on a clock of whole milliseconds: 33 and 34 ms, 12 in 400 ms.
            [](int clock) {
                const int within = clock % kCheckpointMs;
                const auto end = [](int frame) { return (frame * kCheckpointMs + 6) / 12; };
                int frame = 0;
                while (end(frame) < within)
                    ++frame;
                return end(frame + 1) - within;
            },
            [stall](int clock) { return clock == stall ? 500 : clock == stall + 500 ? 20 : kFrameMs; },
            [stall](int clock) { return clock == stall ? 500 : clock == stall + 500 ? 20 : kFrameMs; },
            [](int) { return kFrameMs; },
        };
        // The stall adds its length to the wait it falls in only where that wait ends within it:
        // the walk's does, the text's ends seconds after. The game behind the intro plays the
        // same frames as the played-through run once the intro has ended: no wait ends elsewhere.
        const int slack =
            pacing == eIntro ? 0 : kWaits * kFrameMs + (pacing == eStall500InWalk ? 500 : 0);
        PlayAlike(cell, pacings[pacing], pacing == eIntro ? IntroExclusions() : PacingExclusions(), {}, {}, slack, {},
                  pacing == eIntro);
    }

    /// The timeline at frames of frameMs with no slack, judged against the rules rather than
    /// against the 40 ms run: no frame length puts every wait's end on the 40 ms frames (a pause
    /// ends at the first update after its time, a text at the first at or after it), so each
    /// wait whose end follows from time alone must end exactly at the frame its rule gives at
    /// this length, and the world after the timeline, every wait long over, equals the 40 ms
    /// run's but for what depends on the frames' length.
    /// Left out, as their end does not follow from time alone: a walk (it arrives when its steps
    /// reach the target: speed, path and frame length together), a line with speech (it ends with
    /// the speech file, in the sound device's time), a sound waited for (stopped by the called
    /// action, itself a judged pause, or by the timeline) and the movie (ended by the timeline's
    /// key). A wait for a character's talk ends with the last of its texts on screen, each timed
    /// from the frame it was first seen in; one passed at once while a text of the character
    /// stayed on screen throughout the update fails. Not judged yet, though time alone ends it: an
    /// animation waited for (its frames change at most one an update, each frame's timer
    /// restarted at the update that changes it). Each such wait seen is noted.
    void RulesCell(const std::string& cell, int frameMs)
    {
        Cell(cell);
        if (!m_timeline.Restart([frameMs](int) { return frameMs; })) {
            Note("FAIL " + cell + " " + m_timeline.Failure());
            return;
        }
        std::map<const THAction*, TRuledWait> waits;
        TRuledTexts texts;
        // Each running action's part index after the frame before, to see what an update ran.
        std::map<const THAction*, std::pair<std::string, int>> lastIndices;
        // A frame that starts with a movie playing runs the movie and no update: a wait whose time
        // runs out in such frames ends at the first update after them.
        std::set<int> withoutUpdate;
        int judged = 0;
        const auto judge = [&](const TRuledWait& wait, int end) {
            const std::string times = wait.what + ": started at " + std::to_string(wait.start) + " ms, ";
            if (!wait.animation.IsEmpty()) {
                ++judged;
                const bool running = IsActionAnimationActive(wait.animation);
                Note((running ? "FAIL " : "note ") + cell + " " + times + "ended at " + std::to_string(end) +
                     (running ? " ms with its animation still running" : " ms as its animation ended"));
                return;
            }
            if (!wait.end) {
                Note("note " + cell + " " + times + "ended at " + std::to_string(end) + " ms, left out");
                return;
            }
            int expected = *wait.end;
            while (withoutUpdate.count(expected))
                expected += frameMs;
            ++judged;
            Note((end == expected ? "note " : "FAIL ") + cell + " " + times + "ends at " + std::to_string(expected) +
                 " ms by the rule, ended at " + std::to_string(end) + " ms");
        };
        while (m_timeline.Clock() < m_frames * kFrameMs) {
            m_timeline.Step([&](int) {
                if (GetGameControl()->IsMoviePlaying())
                    withoutUpdate.insert(m_timeline.Clock() + frameMs);
            });
            const int clock = m_timeline.Clock();
            const TRuledTexts before = std::move(texts);
            texts = RuledTexts(before, clock, frameMs);
            std::map<const THAction*, std::pair<std::string, int>> indices;
            std::map<const THAction*, TRuledWait> now;
            for (const auto& action : GetRunningActionList()) {
                if (action->IsFinished())
                    continue;
                const int index = PartIndex(action.get());
                indices.emplace(action.get(), std::make_pair(ActionName(*action), index));
                const auto last = lastIndices.find(action.get());
                if (last != lastIndices.end() && last->second.first == ActionName(*action))
                    for (const std::string& passed :
                         PassedTalking(*action, last->second.second, index, before, texts))
                        Note("FAIL " + cell + " " + passed + " at " + std::to_string(clock) + " ms");
                const auto seen = waits.find(action.get());
                if (seen != waits.end() && seen->second.index == index && seen->second.action == ActionName(*action)) {
                    now.insert(waits.extract(seen));
                    continue;
                }
                if (std::optional<TRuledWait> wait = RuledWait(*action, clock, frameMs, texts))
                    now.emplace(action.get(), std::move(*wait));
            }
            // A line started again by another part runs from its new start, and every part that
            // waits for it waits for that run.
            for (const auto& [action, started] : now)
                if (!started.line.empty() && started.start == clock)
                    for (auto& [other, wait] : now)
                        if (other != action && wait.line == started.line && wait.start < clock) {
                            wait.end = started.end;
                            wait.what += " (the line started again at " + std::to_string(clock) + " ms)";
                        }
            // A wait for an animation stands only while it runs.
            for (const auto& [action, wait] : now)
                if (!wait.animation.IsEmpty() && !IsActionAnimationActive(wait.animation))
                    Note("FAIL " + cell + " " + wait.what + ": started at " + std::to_string(wait.start) +
                         " ms, still waits at " + std::to_string(clock) + " ms after its animation ended");
            if (!withoutUpdate.count(clock))
                for (const std::string& late : LateFrames(frameMs))
                    Note("FAIL " + cell + " at " + std::to_string(clock) + " ms: " + late);
            // What is no longer waited at has ended with this frame.
            for (const auto& [action, wait] : waits)
                judge(wait, clock);
            waits = std::move(now);
            lastIndices = std::move(indices);
        }
        for (const auto& [action, wait] : waits)
            Note("FAIL " + cell + " " + wait.what + ": started at " + std::to_string(wait.start) +
                 " ms, still waits at the timeline's end");
        if (judged == 0)
            Note("FAIL " + cell + " judged no wait");
        Note("note " + cell + " judged " + std::to_string(judged) + " waits");
        Compare(cell + " after the timeline", m_final, TakeWorldSnapshot(), RulesCellExclusions());
    }

    /// The wait of an action standing at its part after a frame ending at the clock: the part's
    /// kind and, where its rule gives it from time alone, the clock of the frame that ends it;
    /// nothing when the action does not wait there.
    /// The texts on screen after a frame ending at the clock, those seen after the frame before
    /// (known) kept as they were: a text's stopwatch starts with it, and the texts' step of the
    /// first update at or after its time ends it.
    static TRuledTexts RuledTexts(const TRuledTexts& known, int clock, int frameMs)
    {
        const TGameControl& control = *GetGameControl();
        std::vector<const THText*> shown;
        if (const THText* current = control.GetCurrentText())
            shown.push_back(current);
        for (const auto& text : control.GetBackgroundTexts())
            shown.push_back(text.get());
        TRuledTexts now;
        for (const THText* text : shown) {
            const TZorObjRef row(*text);
            const auto seen = known.find(text);
            if (seen != known.end() && seen->second.row == row.GetId().GetNumber()) {
                now.emplace(text, seen->second);
                continue;
            }
            TRuledText ruled{row.GetId().GetNumber(), {}, clock, std::nullopt};
            if (const TGCharacter* speaker = text->GetOwnerObject())
                ruled.speaker = TZorObjRef(*speaker);
            const int time = row.GetInt(XmlId::TextTimeToWait);
            if (time >= 0 && row.GetString(XmlId::TextRemainingText).empty() &&
                !row.GetBool(XmlId::TextWaitForAudio))
                ruled.end = clock + std::max(1, (time + frameMs - 1) / frameMs) * frameMs;
            now.emplace(text, ruled);
        }
        return now;
    }

    /// The running frame animations whose frame an update of frameMs ms left standing past its
    /// pause: an update steps a frame once its stopwatch has reached the frame's pause, and
    /// restarts the stopwatch then, so after an update the stopwatch reads 0 or less than the
    /// pause. Models and skeletons play by time, a random wait and a held frame (a negative
    /// pause) step nothing, and a paused or suspended animation is not advanced.
    static std::vector<std::string> LateFrames(int frameMs)
    {
        std::vector<std::string> late;
        for (const TGAnimation* animation : GetRunningAnimationList()) {
            if (!animation->GetBool(XmlId::AnimationActive) || animation->IsPaused() || animation->IsSuspended() ||
                animation->HasModelAnimation() || animation->HasSpineAnimation() || animation->IsWaiting() ||
                !animation->IsFrameIndexValid())
                continue;
            const int pause = animation->GetFramePause();
            const int elapsed = animation->GetElapsed();
            if (pause >= 0 && elapsed > 0 && elapsed >= pause)
                late.push_back(NameOf(animation->GetDataObject()) + " frame " +
                               std::to_string(animation->GetCurrentFrameIndex()) + " of pause " + std::to_string(pause) +
                               " ms still shown " + std::to_string(elapsed) + " ms after it began (frames of " +
                               std::to_string(frameMs) + " ms)");
        }
        return late;
    }

    /// The texts of texts that the character shows.
    static std::vector<const THText*> TextsOf(const TRuledTexts& texts, const TZorObjRef& character)
    {
        std::vector<const THText*> of;
        // Only what was noted when each was first seen is read: a text of an earlier frame may be
        // gone.
        for (const auto& [text, ruled] : texts)
            if (!ruled.speaker.IsEmpty() && ruled.speaker == character)
                of.push_back(text);
        return of;
    }

    /// The character-text waits the action went past in one update (from part from to part to)
    /// while their character talked throughout it: a text of it on screen before the update and
    /// still after it. A wait passed at once is never seen standing, so its rule is held here.
    static std::vector<std::string> PassedTalking(const THAction& action, int from, int to,
                                                  const TRuledTexts& before, const TRuledTexts& after)
    {
        using namespace ActionCommand;
        std::vector<std::string> passed;
        TZorObjList parts;
        action.GetAction().GetLinks(XmlId::ActionActionParts, 0, parts);
        for (int index = std::max(from, 0); index < to && size_t(index) < parts.size(); ++index) {
            const TZorObjRef part(parts[size_t(index)]);
            if (part.GetInt(XmlId::ActionPartCommand) != WAIT_FOR_CHARACTER_TEXT)
                continue;
            TZorObjRef character = part.GetLink(XmlId::ActionPartLink);
            if (character.IsEmpty())
                character = GetGameControl()->GetCurrentCharacterRow();
            for (const THText* text : TextsOf(before, character))
                if (after.count(text) && after.at(text).row == before.at(text).row)
                    passed.push_back(ActionName(action) + " part " + std::to_string(index) +
                                     " WAIT_FOR_CHARACTER_TEXT " + NameOf(character) +
                                     ": went past it while the character talked");
        }
        return passed;
    }

    static std::optional<TRuledWait> RuledWait(const THAction& action, int clock, int frameMs,
                                               const TRuledTexts& texts)
    {
        using namespace ActionCommand;
        TZorObjList parts;
        action.GetAction().GetLinks(XmlId::ActionActionParts, 0, parts);
        const TZorObjRef row(action);
        const int index = row.GetInt(XmlId::ActionActionPartIndex);
        if (index < 0 || size_t(index) >= parts.size())
            return std::nullopt;
        const TZorObjRef part(parts[size_t(index)]);
        const int command = part.GetInt(XmlId::ActionPartCommand);
        TRuledWait wait;
        wait.action = ActionName(action);
        wait.index = index;
        wait.start = clock;
        const std::string where = wait.action + " part " + std::to_string(index) + " ";
        if (command == PAUSE) {
            // The timer starts at the part's first call, and the pause ends at the first call
            // whose elapsed time exceeds its duration.
            if (!row.GetBool(XmlId::ActionTimerStarted))
                return std::nullopt;
            const TZorObjRef value = part.GetLink(XmlId::ActionPartLink);
            int64_t duration = value.IsEmpty() ? part.GetInt(XmlId::ActionPartInt) : value.GetInt(XmlId::ValueInt);
            const int unit = part.GetInt(XmlId::ActionPartAltInt);
            duration *= unit == 1 ? 1000 : unit == 2 ? 60000 : 1;
            wait.what = where + "PAUSE " + std::to_string(duration) + " ms";
            wait.end = clock + int(duration / frameMs + 1) * frameMs;
            return wait;
        }
        const bool speaker = command == DISPLAY_SPEAKER_TEXT;
        if ((command == DISPLAY_TEXT || speaker) &&
            part.GetInt(speaker ? XmlId::ActionPartAltInt2 : XmlId::ActionPartInt) == 0) {
            if (!row.GetBool(XmlId::ActionActionPartStarted))
                return std::nullopt;
            wxString text, speech;
            const TZorObjRef line = part.GetLink(XmlId::ActionPartLink);
            TSTextRef(line).GetTextAndSpeech(text, speech);
            wait.line = NameOf(line);
            wait.what = where + (speaker ? "DISPLAY_SPEAKER_TEXT" : "DISPLAY_TEXT") + " \"" + text.ToUTF8() + "\"";
            // A line with speech lasts as long as its speech plays, and one with pause tags as its
            // parts: only a single untagged part without speech is timed by its length alone.
            if (!speech.empty() || text.find(u"<p") != wxString::npos) {
                wait.what += speech.empty() ? " (tagged)" : " (with speech)";
                return wait;
            }
            // The line stays its length's time, 130 ms a character scaled by the text speed; its
            // stopwatch starts with the line, and the texts' step of the first update at or after
            // that time ends it, before the actions' step of the same update.
            int time = int(130.0f * float(text.size()));
            const int speed = GetGameControl()->GetGame()->GetMainObject().GetInt(XmlId::GameTextSpeed);
            if (speed != 100 && speed > 0)
                time = int(100.0 / speed * time);
            wait.what += " " + std::to_string(time) + " ms";
            wait.end = clock + std::max(1, (time + frameMs - 1) / frameMs) * frameMs;
            return wait;
        }
        if (command == WAIT_FOR_ANIMATION ||
            (command == SHOW_HIDE_ANIMATION && part.GetInt(XmlId::ActionPartInt) == 0 &&
             part.GetInt(XmlId::ActionPartAltInt2) != 0)) {
            wait.animation = part.GetLink(XmlId::ActionPartLink);
            wait.what = where + (command == WAIT_FOR_ANIMATION ? "WAIT_FOR_ANIMATION " : "SHOW_HIDE_ANIMATION ") +
                        NameOf(wait.animation);
            return wait;
        }
        if (command == WAIT_FOR_CHARACTER_TEXT) {
            // The character talks while its speech text or one of its background texts is on
            // screen, each started by an earlier part (a background line of a character already
            // talking is not shown): the wait ends with the last of them.
            TZorObjRef character = part.GetLink(XmlId::ActionPartLink);
            if (character.IsEmpty())
                character = GetGameControl()->GetCurrentCharacterRow();
            wait.what = where + "WAIT_FOR_CHARACTER_TEXT " + NameOf(character);
            std::optional<int> end = clock;
            for (const THText* text : TextsOf(texts, character)) {
                const TRuledText& ruled = texts.at(text);
                if (!ruled.end) {
                    wait.what += " (a text of its own that time alone does not end)";
                    return wait;
                }
                end = std::max(*end, *ruled.end);
            }
            wait.end = end;
            return wait;
        }
        // Any other part an action stands at between frames waits there, on something other than
        // the clock alone.
        wait.what = where + "command " + std::to_string(command);
        return wait;
    }

    /// The timeline in another window: a larger one, the full screen letterboxed, or the window
    /// resized in the cutscene's middle.
    void WindowCell(int window, const std::string& cell)
    {
        TMainState& state = GetMainState();
        const auto& frames = m_baseline.cutscenes.at(kCutscene).frames;
        const int middle = frames[frames.size() / 2].first;
        std::function<void(int)> before;
        if (window == eWindow640x480)
            SDL_SetWindowSize(state.m_pWindow, 640, 480);
        else if (window == eFullscreen)
            GetGraphicsInterface()->ToggleFullscreen();
        else
            before = [middle, &state](int frame) {
                if (frame == middle)
                    SDL_SetWindowSize(state.m_pWindow, 900, 500);
            };
        // The window's events arrive with the frames; these pass no time, and wait for the server.
        const auto settle = [&] {
            for (int i = 0; i < 100 && state.m_iWindowWidth == 640 && state.m_iWindowHeight == 360 && !before; ++i) {
                m_play.Run(1, 0);
                usleep(10000);
            }
        };
        settle();
        // A server without a window manager leaves the window as it was on the switch: a window of
        // the screen's size then stands in for it, letterboxed the same way.
        SDL_DisplayMode screen;
        if (window == eFullscreen && state.m_iWindowWidth == 640 && SDL_GetCurrentDisplayMode(0, &screen) == 0) {
            if (GetGraphicsInterface()->IsFullscreen())
                GetGraphicsInterface()->ToggleFullscreen();
            m_play.Run(1, 0);
            Note("note " + cell + ": the switch left the window as it was; a window of the screen's size instead");
            SDL_SetWindowSize(state.m_pWindow, screen.w, screen.h);
            settle();
        }
        PlayAlike(cell, {}, WindowExclusions(), kWindowTolerances, kOpenWindowFindings, 0, before);
        const std::string size = std::to_string(state.m_iWindowWidth) + "x" + std::to_string(state.m_iWindowHeight);
        Note((size == "640x360" ? "FAIL " : "") + cell + " played in a window of " + size);
        if (window == eFullscreen && GetGraphicsInterface()->IsFullscreen())
            GetGraphicsInterface()->ToggleFullscreen();
        SDL_SetWindowSize(state.m_pWindow, 640, 360);
        m_play.Run(2, 0);
    }

  private:
    /// The timeline played at the pacing (or the 40 ms frames) with the hook: the snapshots at
    /// every checkpoint and at the cutscene's two points equal the played-through run's, but for
    /// the exclusions and within the tolerances.
    void PlayAlike(const std::string& cell, TPacing pacing, const std::vector<TSnapshotExclusion>& exclusions,
                   const std::vector<TTolerance>& tolerances, const std::vector<TSnapshotExclusion>& open,
                   int slack, const std::function<void(int)>& before = {}, bool intro = false)
    {
        Cell(cell);
        if (!m_timeline.Restart(std::move(pacing), intro)) {
            Note("FAIL " + cell + " " + m_timeline.Failure());
            return;
        }
        TPoints points;
        while (m_timeline.Clock() < m_frames * kFrameMs) {
            m_timeline.Step(before);
            Observe(points);
            const auto checkpoint = m_checkpoints.find(m_timeline.Clock());
            if (checkpoint != m_checkpoints.end())
                Compare(cell + " at " + std::to_string(m_timeline.Clock()) + " ms", checkpoint->second,
                        HeldInTime(checkpoint->second,
                                   Tolerated(checkpoint->second, TakeWorldSnapshot(), tolerances),
                                   m_timeline.Clock(), slack),
                        exclusions, open);
        }
        for (const auto& [name, want] : m_baseline.cutscenes) {
            const TCutscenePoints& got = points.cutscenes[name];
            const std::string where = cell + " " + CutsceneTag(name);
            Compare(where + " past end", want.pastEnd, Tolerated(want.pastEnd, got.pastEnd, tolerances), exclusions,
                    open);
            Compare(where + " ended", want.ended, Tolerated(want.ended, got.ended, tolerances), exclusions, open);
        }
    }

    /// The world after this frame of the played-through run into its history: a change of a
    /// field's value (or its going) with the clock at which it was first seen.
    void Record(TWorldSnapshot& previous)
    {
        TWorldSnapshot now = TakeWorldSnapshot();
        const int clock = m_timeline.Clock();
        // Both maps are walked in key order, each key found next to the one before: this runs every
        // frame of the played-through run.
        auto hint = m_history.begin();
        for (const auto& [key, value] : now.fields) {
            hint = m_history.try_emplace(hint, key);
            auto& changes = hint->second;
            if (changes.empty() || changes.back().second != value)
                changes.emplace_back(clock, value);
            ++hint;
        }
        auto kept = now.fields.begin();
        for (const auto& [key, value] : previous.fields) {
            while (kept != now.fields.end() && kept->first < key)
                ++kept;
            if (kept == now.fields.end() || kept->first != key)
                m_history[key].emplace_back(clock, kNone);
        }
        previous = std::move(now);
    }

    /// Whether the played-through run held the value of the field at some time within slack
    /// milliseconds of the clock: the text itself, or numbers each within the range the held
    /// numbers span then (a walk or a scroll passes between two frames' places).
    bool HeldNear(const std::string& key, const std::string& value, int clock, int slack) const
    {
        const auto found = m_history.find(key);
        std::vector<std::string> held;
        if (found == m_history.end()) {
            held.push_back(kNone);
        } else {
            const auto& changes = found->second;
            for (size_t i = 0; i < changes.size(); ++i) {
                const int until = i + 1 < changes.size() ? changes[i + 1].first : std::numeric_limits<int>::max();
                if (until > clock - slack && changes[i].first <= clock + slack)
                    held.push_back(changes[i].second);
            }
            if (!changes.empty() && changes.front().first > clock - slack)
                held.push_back(kNone);
        }
        if (std::find(held.begin(), held.end(), value) != held.end())
            return true;
        const std::vector<double> wanted = Numbers(value);
        if (wanted.empty())
            return false;
        std::vector<double> low = wanted, high = wanted;
        bool first = true;
        for (const std::string& text : held) {
            // A field that came or went within the time has no numbers then.
            if (text == kNone)
                continue;
            const std::vector<double> numbers = Numbers(text);
            if (numbers.size() != wanted.size())
                return false;
            for (size_t i = 0; i < numbers.size(); ++i) {
                low[i] = first ? numbers[i] : std::min(low[i], numbers[i]);
                high[i] = first ? numbers[i] : std::max(high[i], numbers[i]);
            }
            first = false;
        }
        for (size_t i = 0; i < wanted.size(); ++i)
            if (first || wanted[i] < low[i] || wanted[i] > high[i])
                return false;
        return true;
    }

    /// The numbers of a value of numbers separated by commas; empty for any other text.
    static std::vector<double> Numbers(const std::string& text)
    {
        std::vector<double> values;
        std::string item;
        std::istringstream in(text);
        while (std::getline(in, item, ',')) {
            char* end = nullptr;
            values.push_back(std::strtod(item.c_str(), &end));
            if (item.empty() || *end != '\0')
                return {};
        }
        return values;
    }

    /// The actual snapshot with each field that differs from the expected one given the expected
    /// value where the played-through run held the actual value within slack of the clock.
    std::optional<TWorldSnapshot> HeldInTime(const std::optional<TWorldSnapshot>& expected,
                                             std::optional<TWorldSnapshot> actual, int clock, int slack) const
    {
        if (!expected || !actual || slack <= 0)
            return actual;
        for (const auto& [key, value] : expected->fields) {
            const auto other = actual->fields.find(key);
            const std::string got = other == actual->fields.end() ? kNone : other->second;
            if (got != value && HeldNear(key, got, clock, slack))
                actual->fields[key] = value;
        }
        for (auto field = actual->fields.begin(); field != actual->fields.end();) {
            if (!expected->fields.count(field->first) && HeldNear(field->first, field->second, clock, slack))
                field = actual->fields.erase(field);
            else
                ++field;
        }
        return actual;
    }

    /// The actual snapshot with each field a tolerance covers given the expected value where all
    /// its numbers lie within the slack of the expected ones.
    static std::optional<TWorldSnapshot> Tolerated(const std::optional<TWorldSnapshot>& expected,
                                                   std::optional<TWorldSnapshot> actual,
                                                   const std::vector<TTolerance>& tolerances)
    {
        if (!expected || !actual)
            return actual;
        for (auto& [key, value] : actual->fields) {
            const auto want = expected->fields.find(key);
            if (want == expected->fields.end() || want->second == value)
                continue;
            for (const TTolerance& tolerance : tolerances) {
                const bool matches = tolerance.key[0] == '.'
                                         ? key.size() >= tolerance.key.size() &&
                                               key.compare(key.size() - tolerance.key.size(), std::string::npos,
                                                           tolerance.key) == 0
                                         : key.rfind(tolerance.key, 0) == 0;
                // Only numbers: a name (the followed character's) is never near another.
                const std::vector<double> a = Numbers(want->second), b = Numbers(value);
                bool within = matches && !a.empty() && a.size() == b.size();
                for (size_t i = 0; within && i < a.size(); ++i)
                    within = std::abs(a[i] - b[i]) <= tolerance.slack;
                if (within) {
                    value = want->second;
                    break;
                }
            }
        }
        return actual;
    }

    /// A cutscene's points in a play.
    struct TCutscenePoints {
        /// The frames at whose start the cutscene runs, before its end, and its part index then.
        std::vector<std::pair<int, int>> frames;
        /// The snapshots after the first frame after which the action no longer is the game's
        /// cutscene (it has moved past the part that ends it), and after which it no longer runs.
        std::optional<TWorldSnapshot> pastEnd;
        std::optional<TWorldSnapshot> ended;
        /// The frames after which the two snapshots were taken.
        int pastEndFrame = -1;
        int endedFrame = -1;
        /// Its action seen running in this play (a play that goes on from a load may first see
        /// it past its end).
        bool started = false;
    };
    /// The points of each cutscene of a play, by its action's name: a cutscene is the action the
    /// game row names as its cutscene while it runs.
    struct TPoints {
        std::map<std::string, TCutscenePoints> cutscenes;
        bool AllEnded() const
        {
            return std::all_of(cutscenes.begin(), cutscenes.end(),
                               [](const auto& cutscene) { return cutscene.second.ended.has_value(); });
        }
    };

    /// The cutscene of every part kind watched from the played-through run's save before it, once
    /// a shard: the points its skip cells compare with. A play loaded there holds what a load may
    /// leave different, which a watched and a skipped play from the same load share; its points
    /// are also compared with the played-through run's, within what a load may leave different.
    /// Null, with a FAIL line, when there is no such save.
    const TCutscenePoints* SharedStartWatched()
    {
        if (m_sharedStart)
            return &*m_sharedStart;
        const std::string cell = "skip_" + CutsceneTag(kEveryPart) + "_watched_from_frame" + std::to_string(kSkipStart);
        const auto start = m_saves.find(kSkipStart);
        if (start == m_saves.end() || !start->second.written || start->second.sounding) {
            Note("FAIL " + cell + " no save before the cutscene, or one while a sound plays");
            return nullptr;
        }
        if (!LoadSaved(start->second, kSkipStart, cell))
            return nullptr;
        TPoints points;
        while (m_timeline.Frame() < m_frames && !points.cutscenes[kEveryPart].ended) {
            m_timeline.Step();
            Observe(points);
        }
        m_sharedStart = points.cutscenes[kEveryPart];
        const TCutscenePoints& played = m_baseline.cutscenes.at(kEveryPart);
        Compare(cell + " past end", played.pastEnd, Tolerated(played.pastEnd, m_sharedStart->pastEnd, kWalkTolerances),
                LoadExclusions());
        Compare(cell + " ended", played.ended, Tolerated(played.ended, m_sharedStart->ended, kWalkTolerances),
                LoadExclusions());
        return &*m_sharedStart;
    }

    /// A save of the saving run: its bookmark, the world right before and after it.
    struct TSave {
        int bookmark = 0;
        bool written = false;
        bool walking = false;
        bool sounding = false;
        /// Each character's follow stopwatch reading at the save, by its name.
        std::map<std::string, int> followWatches;
        TOracleInput input;
        TWorldSnapshot before;
        /// The world right after it: a save changes nothing.
        TWorldSnapshot after;
    };

    /// The save of the played-through run at the frame loaded into the game started anew, the
    /// timeline going on from there; false, with a FAIL line, when it could not be.
    bool LoadSaved(const TSave& save, int frame, const std::string& cell)
    {
        // Into the game started anew, as a player's load after the program's start: a load over
        // the game as the cell before left it keeps what the savegame does not hold (the rows
        // made at run time, the definitions' run-time fields) from a later frame.
        if (!m_timeline.Restart()) {
            Note("FAIL " + cell + " restart");
            return false;
        }
        // A player loads with the pointer somewhere: the game that loads has seen it move there,
        // as the run without the save had, and the load's scene change shows the cursor there.
        GetGameControl()->DispatchMouseEvent(1, save.input.Pointer());
        if (!GetGameControl()->LoadSavegame(save.bookmark)) {
            Note("FAIL " + cell + " the load was refused");
            return false;
        }
        // A follower re-targets at its leader each time its follow stopwatch has run a second, and
        // a savegame keeps no stopwatch: the load starts each anew. The stopwatch is what a load
        // may leave different, not the follower: the play gets each back its reading at the save,
        // and the follower's walk after the load is compared.
        SetFollowWatches(*GetGameControl(), save.followWatches);
        m_timeline.Resume(frame, save.input);
        return true;
    }

    /// Whether an action stands at another part, or a character in another state, in the two
    /// snapshots: a walk arrived at another frame, and what waited for it went on then.
    static bool ArrivedApart(const std::optional<TWorldSnapshot>& expected, const std::optional<TWorldSnapshot>& actual)
    {
        if (!expected || !actual)
            return true;
        for (const std::string& line :
             DiffSnapshots(*expected, *actual, LoadExclusions(), std::numeric_limits<size_t>::max())) {
            const std::string key = line.substr(0, line.find(": "));
            for (const std::string field : {".ActionActionPartIndex", ".CharacterState"})
                if (key.size() > field.size() && key.compare(key.size() - field.size(), field.size(), field) == 0)
                    return true;
        }
        return false;
    }

    /// A row's name, empty for none.
    static std::string NameOf(const TZorObjRef& row)
    {
        const TUTF8String name = row.GetName();
        return name.GetData() ? name.GetData() : "";
    }
    /// The follow stopwatch of a character object, which only its walking reads.
    struct TFollowWatch : TGCharacter {
        static TStopWatch& Of(TGCharacter& character) { return character.*(&TFollowWatch::m_followWatch); }
    };
    /// The follow stopwatch's reading of each character, by its name.
    static std::map<std::string, int> FollowWatches(TGameControl& control)
    {
        std::map<std::string, int> watches;
        for (TGCharacter* character : control.GetCharacters())
            watches[NameOf(*character)] = TFollowWatch::Of(*character).Time();
        return watches;
    }
    /// Each character's follow stopwatch set to its reading among the given.
    static void SetFollowWatches(TGameControl& control, const std::map<std::string, int>& watches)
    {
        for (TGCharacter* character : control.GetCharacters()) {
            const auto reading = watches.find(NameOf(*character));
            if (reading == watches.end())
                continue;
            TStopWatch& watch = TFollowWatch::Of(*character);
            watch.Start();
            watch.Shift(-reading->second);
        }
    }

    /// A character walks, or a followed view scrolls.
    static bool Walking(TGameControl& control, const TWorldSnapshot& now)
    {
        return std::any_of(control.GetCharacters().begin(), control.GetCharacters().end(),
                           [](const TGCharacter* character) { return character->IsBusy(); }) ||
               now.fields.at("Game.GameScrollDirectionHorizontal") != "0" ||
               now.fields.at("Game.GameScrollDirectionVertical") != "0";
    }

    /// After a frame: the frame and part index of the cutscene that runs, and for each cutscene
    /// seen the first frame after which it has moved past its end and the first after which its
    /// action no longer runs.
    void Observe(TPoints& points)
    {
        const THAction* running = RunningCutscene();
        if (running)
            points.cutscenes[ActionName(*running)].frames.emplace_back(m_timeline.Frame(), PartIndex(running));
        // The played-through run's cutscenes are known by name before they run as the cutscene.
        for (const auto& [name, known] : m_baseline.cutscenes)
            if (RunningAction(name))
                points.cutscenes[name].started = true;
        std::optional<TWorldSnapshot> now;
        const auto snapshot = [&now] {
            if (!now)
                now = TakeWorldSnapshot();
            return *now;
        };
        for (auto& [name, cutscene] : points.cutscenes) {
            const THAction* action = RunningAction(name);
            // Only a cutscene seen running has points (a caller may have asked for one not yet run).
            cutscene.started = cutscene.started || !cutscene.frames.empty();
            if (!cutscene.started)
                continue;
            if (!cutscene.pastEnd && (!action || action != running)) {
                cutscene.pastEnd = snapshot();
                cutscene.pastEndFrame = m_timeline.Frame();
            }
            if (!cutscene.ended && !action) {
                cutscene.ended = snapshot();
                cutscene.endedFrame = m_timeline.Frame();
            }
        }
    }

    /// The cutscene that runs at the frame's start in the played-through run; empty when none.
    std::string CutsceneAt(int frame) const
    {
        for (const auto& [name, cutscene] : m_baseline.cutscenes)
            for (const auto& [at, index] : cutscene.frames)
                if (at == frame)
                    return name;
        return {};
    }

    void Cell(const std::string& name)
    {
        alarm(kCellSeconds);
        Note("cpu " + std::to_string(double(std::clock()) / CLOCKS_PER_SEC));
        Note("cell " + name);
    }

    /// Writes a FAIL line for each difference, an OPEN line instead for each that open names, or
    /// for every one when allOpen.
    void Compare(const std::string& where, const std::optional<TWorldSnapshot>& expected,
                 const std::optional<TWorldSnapshot>& actual, const std::vector<TSnapshotExclusion>& exclusions,
                 const std::vector<TSnapshotExclusion>& open = {}, bool allOpen = false)
    {
        if (!expected || !actual) {
            // A point that one of the runs never got to is a difference of its own, which an open
            // entry may name as it names a field.
            TWorldSnapshot want, got;
            want.fields["point.reached"] = expected ? "yes" : "no";
            got.fields["point.reached"] = actual ? "yes" : "no";
            Compare(where, want, got, exclusions, open, allOpen);
            return;
        }
        std::vector<TSnapshotExclusion> closed = exclusions;
        closed.insert(closed.end(), open.begin(), open.end());
        const std::vector<std::string> failed =
            allOpen ? std::vector<std::string>() : DiffSnapshots(*expected, *actual, closed, 60);
        for (const std::string& line : failed)
            Note("FAIL " + where + ": " + line);
        if (open.empty() && !allOpen)
            return;
        for (const std::string& line : DiffSnapshots(*expected, *actual, exclusions, 60))
            if (std::find(failed.begin(), failed.end(), line) == failed.end())
                Note("OPEN " + where + ": " + line);
    }

    /// The given frames, and of each cutscene the first and last frame and those of each of its
    /// parts, and sampled more of its frames drawn with kSeed, in frame order; a cutscene's cells
    /// are named by it.
    std::vector<std::pair<int, std::string>> SampledFrames(const std::string& oracle, const std::vector<int>& given,
                                                           size_t sampled) const
    {
        std::map<int, std::string> cells;
        for (int frame : given)
            cells[frame] = oracle + "_frame" + std::to_string(frame);
        for (const auto& [name, cutscene] : m_baseline.cutscenes) {
            const auto& frames = cutscene.frames;
            const std::string prefix = oracle + "_" + CutsceneTag(name) + "_";
            std::vector<int> others;
            for (size_t i = 0; i < frames.size(); ++i) {
                const bool edge = i == 0 || i + 1 == frames.size() || frames[i - 1].second != frames[i].second ||
                                  frames[i + 1].second != frames[i].second;
                if (edge)
                    cells[frames[i].first] = prefix + "frame" + std::to_string(frames[i].first);
                else
                    others.push_back(frames[i].first);
            }
            std::mt19937 random(kSeed);
            std::shuffle(others.begin(), others.end(), random);
            others.resize(std::min(others.size(), sampled));
            for (int frame : others)
                cells.emplace(frame, prefix + "seed" + std::to_string(kSeed) + "_frame" + std::to_string(frame));
        }
        return {cells.begin(), cells.end()};
    }

    /// Whether the save-and-load oracle saves at the frame of the played-through run: at every
    /// save step, at every frame of the cutscene and at every frame after which an action waits.
    bool IsSaveFrame(int frame) const
    {
        if (frame % kSaveStep == 0 || m_waits.count(frame))
            return true;
        for (const auto& [name, cutscene] : m_baseline.cutscenes)
            if (std::binary_search(cutscene.frames.begin(), cutscene.frames.end(),
                                   std::make_pair(frame, std::numeric_limits<int>::min()),
                                   [](const auto& a, const auto& b) { return a.first < b.first; }))
                return true;
        return false;
    }
    static std::string SaveCellName(int frame) { return "save_frame" + std::to_string(frame); }

    /// What the world at a frame's end drives next by itself, given the parts the actions wait at:
    /// those parts (a pause's timer, a walk, a text, an animation waited for), the texts shown, the
    /// target of each character that follows another, and the timed Lua calls.
    static std::string Pending(const std::string& waits)
    {
        TGameControl* control = GetGameControl();
        const THText* current = control->GetCurrentText();
        std::string pending = waits + "|" + (current ? NameOf(*current) : "") + "|" +
                              std::to_string(control->GetBackgroundTexts().size()) + "," +
                              std::to_string(control->GetObjectTexts().size()) + "|";
        for (TGCharacter* character : control->GetCharacters())
            if (!character->GetLink(XmlId::CharacterFollowCharacter).IsEmpty()) {
                const wxPoint target = character->GetPoint(XmlId::CharacterDestination);
                pending += std::to_string(target.x) + "," + std::to_string(target.y) + ";";
            }
        const TUpdateQueues& queues = GetUpdateQueues();
        return pending + "|" + std::to_string(queues.m_delayedStrings.size() + queues.m_delayedFunctions.size());
    }

    /// The last frame a save cell plays: the checkpoint after the frame at which what the saved
    /// world drives next has happened in the played-through run (a follower re-targeting at its
    /// leader, a pause's timer running out, a text ending, a walk arriving, a timed call made), at
    /// least kCheckpointsAfterLoad checkpoints after the save, and at most the timeline's end.
    int SpanEnd(int saveFrame) const
    {
        size_t next = size_t(saveFrame);
        while (next < m_pending.size() && m_pending[next] == m_pending[size_t(saveFrame) - 1])
            ++next;
        const int reached = std::max(int(next) + 1, saveFrame + kCheckpointsAfterLoad * kSaveStep);
        return std::min(m_frames, (reached + kSaveStep - 1) / kSaveStep * kSaveStep);
    }

    TWindowPlay m_play;
    TTimeline m_timeline;
    /// The frames of the timeline, as the played-through run found them.
    int m_frames = 0;
    std::ofstream m_log;
    TPoints m_baseline;
    /// The played-through run's values by key, each change with its clock (the pacing oracle's).
    std::map<std::string, std::vector<std::pair<int, std::string>>> m_history;
    /// The played-through run's snapshots at its checkpoints, by the clock's milliseconds.
    std::map<int, TWorldSnapshot> m_checkpoints;
    /// The world after the played-through run's last frame.
    TWorldSnapshot m_final;
    /// Whether the speech or the movie played after the played-through run's last frame, and
    /// after the frame before it (then the next update may still owe the movie's time).
    bool m_mediaPlayed = false;
    bool m_mediaOwed = false;
    /// The saving run's saves by their frame.
    std::map<int, TSave> m_saves;
    /// The frames of the played-through run after which an action waits, with the commands of
    /// the parts it waits at.
    std::map<int, std::string> m_waits;
    /// What the world drives next after each frame of the played-through run (Pending), by the
    /// frame's number less one.
    std::vector<std::string> m_pending;
    /// Whether the played-through run saves at kSkipStart, and the cutscene of every part kind
    /// watched from that save.
    bool m_saveSkipStart = false;
    std::optional<TCutscenePoints> m_sharedStart;
};

/// The shard's cells of the oracle: every count-th from index.
template <class T> std::vector<T> ShardOf(const std::vector<T>& cells, int index, int count)
{
    std::vector<T> mine;
    for (size_t i = size_t(index); i < cells.size(); i += size_t(count))
        mine.push_back(cells[i]);
    return mine;
}

int OraclesInChild(const std::string& output, const std::string& shard, const std::string& game)
{
    std::istringstream parts(shard);
    std::string oracle, index, count;
    std::getline(parts, oracle, ':');
    std::getline(parts, index, ':');
    std::getline(parts, count, ':');
    const char* only = std::getenv(kCellsVariable);
    std::string list = ",";
    list += only ? only : "";
    list += ",";
    // A name ending in '*' keeps every cell whose name begins so.
    const auto kept = [&](const std::string& cell) {
        if (!only || list.find("," + cell + ",") != std::string::npos)
            return true;
        for (size_t star = list.find("*,"); star != std::string::npos; star = list.find("*,", star + 1)) {
            const size_t begin = list.rfind(',', star) + 1;
            if (cell.compare(0, star - begin, list, begin, star - begin) == 0)
                return true;
        }
        return false;
    };
    const int shardIndex = std::stoi(index), shardCount = std::stoi(count);
    TOracleChild child(output);
    if (const int failed = child.Start(game))
        return failed;
    // Only the pacing oracle looks at what the played-through run held between its checkpoints;
    // the save-and-load oracle's run saves at the frames of the shard's cells, as ShardOf picks them.
    TOracleChild::TSaveShard saves;
    if (oracle == "save")
        saves = [&](size_t sequence, const std::string& cell) {
            return sequence % size_t(shardCount) == size_t(shardIndex) && kept(cell);
        };
    if (oracle == "effects") {
        if (shardIndex == 0 && kept("effects"))
            child.EffectsCell("effects");
        alarm(0);
        child.Note("cpu " + std::to_string(double(std::clock()) / CLOCKS_PER_SEC));
        child.Note("done");
        return 0;
    }
    child.SaveSkipStart(oracle == "skip");
    if (!child.Baseline(oracle == "pacing", saves))
        return 0;
    auto cells = oracle == "skip" ? child.SkipFrames() : oracle == "save" ? child.SaveFrames() : child.PacingCells();
    if (oracle == "window") {
        cells.clear();
        for (const auto& [window, name] : child.WindowCells())
            cells.emplace_back(kWindowCell + window, name);
    }
    std::vector<std::pair<int, std::string>> mine;
    for (const auto& cell : ShardOf(cells, shardIndex, shardCount))
        if (kept(cell.second))
            mine.push_back(cell);
    for (const auto& [frame, name] : mine) {
        if (oracle == "skip")
            child.SkipCell(frame, name);
        else if (oracle == "save")
            child.SaveCell(frame, name);
        else if (frame < kWindowCell)
            child.PacingCell(frame, name);
        else
            child.WindowCell(frame - kWindowCell, name);
    }
    alarm(0);
    // The last cell's cost, as each cell's start gives the one before it.
    child.Note("cpu " + std::to_string(double(std::clock()) / CLOCKS_PER_SEC));
    child.Note("done");
    return 0;
}

// --- The parent --------------------------------------------------------------------------------

/// A child a shard: the save-and-load oracle, whose cells are every frame of the cutscene and of
/// the waits, in three; every other oracle in one. Each shard costs about as much, but the
/// effects oracle's, one play up to the end of the cutscene of every part kind.
constexpr TChildShard kShards[] = {
    {"skip", 0, 1},   {"save", 0, 3},   {"save", 1, 3},    {"save", 2, 3},
    {"pacing", 0, 1}, {"window", 0, 1}, {"effects", 0, 1},
};

class GLOracle : public ::testing::TestWithParam<TChildShard>
{
};

} // namespace

// The comparison every oracle reports through: a differing, a missing and an extra field each
// named with both values, an excluded key by its exact name, its field's name or its row's or
// table's beginning left out and no key that merely begins like an excluded one, the lines cut at
// the limit with the rest counted.
TEST(WorldSnapshot, TheDiffNamesEachFieldWithBothValuesButTheExcluded)
{
    TWorldSnapshot expected, actual;
    expected.fields = {{"eCharacters/Keeper#0.CharacterPosition", "420,280"},
                       {"eCharacters/Keeper#0.CharacterDirection", "4"},
                       {"eActiveTexts/Bye#0.TextPosition", "10,10"},
                       {"player.scroll", "0,60"},
                       {"player.scrollCharacter", "Keeper"},
                       {"player.text.current", "Bye"}};
    actual.fields = {{"eCharacters/Keeper#0.CharacterPosition", "900,240"},
                     {"eCharacters/Keeper#0.CharacterDirection", "184"},
                     {"eActiveTexts/Bye#0.TextPosition", "20,10"},
                     {"player.scroll", "0,0"},
                     {"player.scrollCharacter", "Moth"},
                     {"player.dialogOpen", "yes"}};
    EXPECT_EQ(DiffSnapshots(expected, actual,
                            {{".CharacterDirection", "turned"},
                             {"player.scroll", "centred"},
                             {"eActiveTexts/", "texts"}}),
              (std::vector<std::string>{"eCharacters/Keeper#0.CharacterPosition: 420,280 -> 900,240",
                                        "player.scrollCharacter: Keeper -> Moth", "player.text.current: Bye -> (none)",
                                        "player.dialogOpen: (none) -> yes"}));
    EXPECT_EQ(DiffSnapshots(expected, actual, {{"eActiveTexts/Bye#0.", "the row"}, {"player.scrollCharacter", "one"}}),
              (std::vector<std::string>{"eCharacters/Keeper#0.CharacterDirection: 4 -> 184",
                                        "eCharacters/Keeper#0.CharacterPosition: 420,280 -> 900,240",
                                        "player.scroll: 0,60 -> 0,0", "player.text.current: Bye -> (none)",
                                        "player.dialogOpen: (none) -> yes"}));
    EXPECT_EQ(DiffSnapshots(expected, actual, {}, 2),
              (std::vector<std::string>{"eActiveTexts/Bye#0.TextPosition: 10,10 -> 20,10",
                                        "eCharacters/Keeper#0.CharacterDirection: 4 -> 184", "... 5 more"}));
    EXPECT_TRUE(DiffSnapshots(expected, expected, {}).empty());
}

/// Present only in a build with clang's source-based coverage.
extern "C" int __llvm_profile_write_file(void) __attribute__((weak));

// The child half: runs only when the parent test started this program with the output folder.
TEST(GLOracleChild, PlaysTheCells)
{
    const char* output = std::getenv(kOutputVariable);
    const char* shard = std::getenv(kShardVariable);
    if (!output || !shard)
        GTEST_SKIP() << "run by GLOracle in a child process";
    const int code = OraclesInChild(output, shard, std::string(output) + "/game/sample.xml");
    std::fflush(nullptr);
    if (__llvm_profile_write_file)
        __llvm_profile_write_file();
    // Without the shutdown: the process ends here, its registries with it.
    _exit(code);
}

TEST_P(GLOracle, PlaysAlikeAnotherWay)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    const TChildShard shard = GetParam();
    TTempDir dir;
    ASSERT_TRUE(sweepreach::LayOutSampleGame(dir / "game"));
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<std::string> argv = PlayerEnvironment(dir);
    argv.insert(argv.end(), {std::string(kOutputVariable) + "=" + dir.Path().string(),
                             std::string(kShardVariable) + "=" + shard.table + ":" +
                                 std::to_string(shard.index) + ":" + std::to_string(shard.count),
                             });
    if (std::getenv(kTraceVariable))
        argv.push_back(std::string(kTraceVariable) + "=1");
    if (const char* cells = std::getenv(kCellsVariable))
        argv.push_back(std::string(kCellsVariable) + "=" + cells);
    argv.insert(argv.end(), {self, "--gtest_filter=GLOracleChild.*"});
    std::string output;
    int exitCode = -1;
    if (PlatformRunCapture(argv, output, 1 << 22, &exitCode) != ePlatformRunOk)
        exitCode = -1;
    const std::vector<uint8_t> bytes = ReadFileBytes(dir / "findings.txt");
    const std::string findings(bytes.begin(), bytes.end());
    if (const char* keep = std::getenv(kFindingsVariable))
        std::ofstream(std::filesystem::path(keep) / (ShardName(shard) + ".txt")) << findings;
    const size_t last = findings.rfind("cell ");
    const std::string cell =
        last == std::string::npos ? "(none)" : findings.substr(last, findings.find('\n', last) - last);
    ASSERT_EQ(exitCode, 0) << "in " << cell << "\n"
                           << (output.size() > 12000 ? output.substr(output.size() - 12000) : output);
    if (std::getenv(kTraceVariable))
        std::cout << findings << output.substr(output.size() > 20000 ? output.size() - 20000 : 0);
    EXPECT_NE(findings.find("done\n"), std::string::npos) << findings;
    std::istringstream lines(findings);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("FAIL", 0), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(GL, GLOracle, ::testing::ValuesIn(kShards),
                         [](const ::testing::TestParamInfo<TChildShard>& info) { return ShardName(info.param); });
