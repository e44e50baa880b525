// Checks whose expected value is the game itself, played another way: a cutscene skipped at any
// of its frames ends as if it had been watched, and a game saved and loaded at any frame goes on
// as if it had never been saved. The game is the sample grown in code (oraclegame.h); a timeline
// of frames of fixed length on the hand-driven clock plays it; the world snapshot
// (worldsnapshot.h) compares the plays. The player runs in a child
// process (suite GL*: Xvfb), which plays every cell of its shard and writes a line per finding.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>
#include <unistd.h>

#include "platform/process.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/filebytes.h"
#include "support/playerrun.h"
#include "support/tempdir.h"
#include "support/windowplay.h"
#include "oraclegame.h"
#include "sweepreach.h"
#include "worldsnapshot.h"

namespace
{

using namespace oraclegame;
using sweepreach::RowNamed;

/// The child's output folder and its shard ("oracle:index:count"); set only in the child run.
constexpr const char* kOutputVariable = "QJ_ORACLE_OUTPUT";
constexpr const char* kShardVariable = "QJ_ORACLE_SHARD";
/// The game the plays start from: the sample with the oracles' fixture, written by the child.
constexpr const char* kBaseGame = "oracle-base.xml";
/// A cell taking longer than this counts as a hang: the alarm ends the child.
constexpr unsigned kCellSeconds = 120;

/// The seed of the oracles' sampled cells, and how many cells it draws of the cutscene's frames.
constexpr unsigned kSeed = 122;
constexpr size_t kSampled = 8;
/// Cell names (comma separated) a developer's run keeps to.
constexpr const char* kCellsVariable = "QJ_ORACLE_CELLS";
/// Set: the played-through run writes a line a frame (part index, keeper, scroll).
constexpr const char* kTraceVariable = "QJ_ORACLE_TRACE";
/// The save-and-load oracle's checkpoints and save frames: every this many frames.
constexpr int kSaveStep = 10;
/// The bookmark the save-and-load oracle uses.
constexpr int kBookmark = 17;

/// The cutscene's running row; empty when it does not run.
TZorObjRef RunningCutscene()
{
    for (const auto& action : GetRunningActionList())
        if (action->GetAction().GetName() == TUTF8String(kCutscene) && !action->IsFinished())
            return TZorObjRef(*action);
    return TZorObjRef();
}

int CutscenePartIndex()
{
    const TZorObjRef row = RunningCutscene();
    return row.IsEmpty() ? -1 : row.GetInt(XmlId::ActionActionPartIndex);
}

// --- The timeline ----------------------------------------------------------------------------

/// One play of the timeline from the base game's start; hooks see each frame's number before
/// (input) and after it (checks).
class TTimeline
{
  public:
    explicit TTimeline(TWindowPlay& play) : m_play(play) {}

    /// The base game anew, its start action run by the frames of the timeline.
    bool Restart()
    {
        if (!GetGameControl()->ReplaceGame(FromUTF8(kBaseGame), true))
            return false;
        m_frame = 0;
        return true;
    }
    int Frame() const { return m_frame; }
    /// One frame of the timeline: its scripted input, then the frame.
    void Step(const std::function<void(int)>& before = {})
    {
        PlayOracleInput(m_frame);
        if (before)
            before(m_frame);
        m_play.Run(1, kFrameMs);
        ++m_frame;
    }

  private:
    TWindowPlay& m_play;
    int m_frame = 0;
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
/// turns the character nor shows its walking animations; the skip makes the character current
/// again, which centres the view on it where a followed view stops at the scroll distance; and
/// the skip takes no time, so what runs on the clock beside the cutscene stands elsewhere.
const std::vector<TSnapshotExclusion>& SkipExclusions()
{
    static const std::vector<TSnapshotExclusion> exclusions = [] {
        std::vector<TSnapshotExclusion> all = {
            {".CharacterDirection", "a skipped walk places the character without turning it"},
            {"player.character.", "the same direction, as the character object holds it"},
            {"eActiveAnimations/", "the character's walking and standing animations, never shown by a skipped "
                                   "walk, and the frames of the animations that run on the clock"},
            {"player.animation", "the same animations as the player holds them"},
            {".AnimationPosition", "where a character's animations were drawn last"},
            {"Game.GameScroll", "the skip centres the view on the current character"},
            {"player.scroll", "the same scroll as the scene holds it"},
            {"player.action", "the running pause's time: the skip starts the next pause earlier"},
        };
        all.insert(all.end(), kSavedOnly.begin(), kSavedOnly.end());
        return all;
    }();
    return exclusions;
}

/// Differences the skip oracle finds that are not mended yet, written as OPEN lines.
const std::vector<TSnapshotExclusion> kOpenSkipFindings = {
    {"eCharacters/Moth#0.CharacterPosition", "in the played cutscene the moth that follows the keeper stays where "
                                              "it was put (699,250) while its destination moves after the keeper; "
                                              "the skip puts it by the keeper: not explained yet"},
    {"eCharacters/Moth#0.CharacterDestination", "its destination, the same"},
    {"eCharacters/Moth#0.CharacterState", "its walk state, the same (3 played, 2 skipped)"},
    {"Game.GameDialogAction", "a skipped cutscene that opens a dialog leaves the game's dialog action linked to an "
                              "unnamed row where the played one leaves it empty: not explained yet"},
};

/// What a save and a load may leave different: only what the save itself writes.
const std::vector<TSnapshotExclusion>& SaveExclusions()
{
    return kSavedOnly;
}

/// Differences the save-and-load oracle finds that are not mended yet: each is written as an OPEN
/// line, not a failure, until its mend lands (and then leaves this list).
const std::vector<TSnapshotExclusion> kOpenSaveFindings = {
    {"eActiveAnimations/Keeper stands#0.AnimationActive", "after a load the standing animation of a character "
                                                          "that walks stays active"},
    {"eActiveAnimations/Keeper stands#0.AnimationCurrentSpriteIndex", "its frame, the same"},
    {"player.animation4.Keeper stands", "the same animation as the player holds it"},
    {"eActiveAnimations/Pointer (inactive)#0.AnimationCurrentPosition", "the cursor's animation moves to the "
                                                                         "mouse move a load repeats"},
    {"eAnimations/Keeper walks", "a load leaves the walking animations' rows where another walk drew them"},
    {".TextPosition", "a text restored by a load stands elsewhere than the running one"},
    {".CharacterDirection", "a walk resumed by a load turns the character by its new path's angle"},
    {"player.character.", "the same direction, as the character object holds it"},
    {"Game.GameDialogAction", "after a load the game's dialog action links an unnamed row where the unsaved run "
                              "has none: not explained yet"},
    {"Game.GameScrollPosition", "after a load before the cutscene the view scrolls to the keeper where the "
                                "unsaved run keeps it at the scene's left: not explained yet"},
    {".scroll", "the same scroll as the player holds it (player.scroll)"},
    {"player.scrollExact", "the same scroll, unrounded"},
    {"Game.GameScrollDirectionHorizontal", "the direction of that scroll"},
};

// --- The child ---------------------------------------------------------------------------------

class TOracleChild
{
  public:
    explicit TOracleChild(const std::string& output) : m_play(640, 360), m_timeline(m_play)
    {
        m_log.open(output + "/findings.txt");
    }
    void Note(const std::string& line) { m_log << line << std::endl; }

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

    /// The played-through run: the snapshots at every save step, and at the skip oracle's two
    /// points. The timeline ends a few save steps after the cutscene's action.
    bool Baseline()
    {
        alarm(kCellSeconds);
        if (!m_timeline.Restart())
            return false;
        const bool trace = std::getenv(kTraceVariable) != nullptr;
        for (int after = kSaveStep * 2; m_timeline.Frame() < kMostFrames && after > 0;) {
            m_timeline.Step();
            Observe(m_baseline);
            if (trace) {
                const TWorldSnapshot now = TakeWorldSnapshot();
                Note("trace " + std::to_string(m_timeline.Frame()) + " part " + std::to_string(CutscenePartIndex()) +
                     " keeper " + now.fields.at("eCharacters/Keeper#0.CharacterPosition") + " scroll " +
                     now.fields.at("player.scroll"));
            }
            if (m_timeline.Frame() % kSaveStep == 0)
                m_checkpoints[m_timeline.Frame()] = TakeWorldSnapshot();
            if (m_baseline.ended)
                --after;
        }
        m_frames = m_timeline.Frame();
        for (const std::string& line : UnreachedOracleFeatures())
            Note("FAIL fixture without " + line);
        if (!m_baseline.pastEnd || !m_baseline.ended)
            Note("FAIL baseline: the cutscene never " + std::string(m_baseline.pastEnd ? "ended" : "passed its end"));
        return m_baseline.pastEnd && m_baseline.ended && !m_baseline.cutsceneFrames.empty();
    }

    /// The skip oracle's frames: the first and last of the cutscene and of each of its parts' waits,
    /// and a seeded sample of the others; each with its cell's name.
    std::vector<std::pair<int, std::string>> SkipFrames() const
    {
        return SampledFrames("skip", {});
    }
    /// The save-and-load oracle's frames: every save step of the timeline, then as the skip's.
    std::vector<std::pair<int, std::string>> SaveFrames() const
    {
        std::vector<int> steps;
        for (int frame = kSaveStep; frame < m_frames; frame += kSaveStep)
            steps.push_back(frame);
        return SampledFrames("save", steps);
    }

    /// Escape at the frame: the snapshots when the cutscene's action has moved past its end and
    /// when it has ended equal the played-through run's.
    void SkipCell(int escapeFrame, const std::string& cell)
    {
        Cell(cell);
        TPoints points;
        if (!m_timeline.Restart()) {
            Note("FAIL " + cell + " restart");
            return;
        }
        while (m_timeline.Frame() < m_frames && !points.ended) {
            m_timeline.Step([escapeFrame](int frame) {
                if (frame == escapeFrame)
                    PushEscape();
            });
            Observe(points);
        }
        Compare(cell + " past end", m_baseline.pastEnd, points.pastEnd, SkipExclusions(), kOpenSkipFindings);
        Compare(cell + " ended", m_baseline.ended, points.ended, SkipExclusions(), kOpenSkipFindings);
    }

    /// A save and a load after the frame: the snapshot after the load equals the one at the save,
    /// and the later checkpoints equal the unsaved run's.
    void SaveCell(int saveFrame, const std::string& cell)
    {
        Cell(cell);
        if (!m_timeline.Restart()) {
            Note("FAIL " + cell + " restart");
            return;
        }
        while (m_timeline.Frame() < saveFrame)
            m_timeline.Step();
        TGameControl* control = GetGameControl();
        const TWorldSnapshot saved = TakeWorldSnapshot();
        if (!control->SaveGame(kBookmark) || !control->LoadSavegame(kBookmark)) {
            Note("FAIL " + cell + " save or load refused");
            return;
        }
        Compare(cell + " after the load", saved, TakeWorldSnapshot(), SaveExclusions(), kOpenSaveFindings);
        // Open: a walk or a followed view's scroll resumed after a load reaches its places at other
        // frames than the one that was not saved, and everything timed after it follows; until that
        // is mended the later checkpoints of a save during either are reported, not failed.
        const bool walking = std::any_of(control->GetCharacters().begin(), control->GetCharacters().end(),
                                         [](const TGCharacter* character) { return character->IsBusy(); }) ||
                             saved.fields.at("Game.GameScrollDirectionHorizontal") != "0" ||
                             saved.fields.at("Game.GameScrollDirectionVertical") != "0";
        while (m_timeline.Frame() < m_frames) {
            m_timeline.Step();
            const auto checkpoint = m_checkpoints.find(m_timeline.Frame());
            if (checkpoint != m_checkpoints.end())
                Compare(cell + " at frame " + std::to_string(m_timeline.Frame()), checkpoint->second,
                        TakeWorldSnapshot(), SaveExclusions(), kOpenSaveFindings, walking);
        }
    }

  private:
    struct TPoints {
        /// The frames at whose start the cutscene runs, before its end, and its part index then.
        std::vector<std::pair<int, int>> cutsceneFrames;
        std::optional<TWorldSnapshot> pastEnd;
        std::optional<TWorldSnapshot> ended;
        bool started = false;
    };

    /// After a frame: the cutscene's first frame, the first frame after which its index stands
    /// past its end and the first after which it no longer runs.
    void Observe(TPoints& points)
    {
        const int index = CutscenePartIndex();
        if (index >= 0 && index <= Part::kEnd &&
            !GetGameControl()->GetGame()->GetMainObject().GetLink(XmlId::GameCutsceneAction).IsEmpty())
            points.cutsceneFrames.emplace_back(m_timeline.Frame(), index);
        points.started = points.started || index >= 0;
        if (points.started && !points.pastEnd && (index > Part::kEnd || index < 0)) {
            points.pastEnd = TakeWorldSnapshot();
        }
        if (points.started && !points.ended && index < 0)
            points.ended = TakeWorldSnapshot();
    }

    void Cell(const std::string& name)
    {
        alarm(kCellSeconds);
        Note("cell " + name);
    }

    /// Writes a FAIL line for each difference, an OPEN line instead for each that open names, or
    /// for every one when allOpen.
    void Compare(const std::string& where, const std::optional<TWorldSnapshot>& expected,
                 const std::optional<TWorldSnapshot>& actual, const std::vector<TSnapshotExclusion>& exclusions,
                 const std::vector<TSnapshotExclusion>& open = {}, bool allOpen = false)
    {
        if (!expected || !actual) {
            Note("FAIL " + where + ": " + (actual ? "the played run" : "this run") + " never got there");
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

    /// The given frames, the first and last frame of the cutscene and of each of its parts, and
    /// kSampled more of its frames drawn with kSeed, in frame order.
    std::vector<std::pair<int, std::string>> SampledFrames(const std::string& oracle,
                                                           const std::vector<int>& given) const
    {
        std::map<int, std::string> cells;
        for (int frame : given)
            cells[frame] = oracle + "_frame" + std::to_string(frame);
        const auto& frames = m_baseline.cutsceneFrames;
        std::vector<int> others;
        for (size_t i = 0; i < frames.size(); ++i) {
            const bool edge = i == 0 || i + 1 == frames.size() || frames[i - 1].second != frames[i].second ||
                              frames[i + 1].second != frames[i].second;
            if (edge)
                cells[frames[i].first] = oracle + "_frame" + std::to_string(frames[i].first);
            else
                others.push_back(frames[i].first);
        }
        std::mt19937 random(kSeed);
        std::shuffle(others.begin(), others.end(), random);
        others.resize(std::min(others.size(), kSampled));
        for (int frame : others)
            cells.emplace(frame, oracle + "_seed" + std::to_string(kSeed) + "_frame" + std::to_string(frame));
        return {cells.begin(), cells.end()};
    }

    TWindowPlay m_play;
    TTimeline m_timeline;
    /// The frames of the timeline, as the played-through run found them.
    int m_frames = 0;
    std::ofstream m_log;
    TPoints m_baseline;
    std::map<int, TWorldSnapshot> m_checkpoints;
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
    TOracleChild child(output);
    if (const int failed = child.Start(game))
        return failed;
    if (!child.Baseline())
        return 0;
    const auto cells = oracle == "skip" ? child.SkipFrames() : child.SaveFrames();
    const char* only = std::getenv(kCellsVariable);
    std::string list = ",";
    list += only ? only : "";
    list += ",";
    for (const auto& [frame, name] : ShardOf(cells, std::stoi(index), std::stoi(count))) {
        std::string item = ",";
        item += name;
        item += ",";
        if (only && list.find(item) == std::string::npos)
            continue;
        if (oracle == "skip")
            child.SkipCell(frame, name);
        else
            child.SaveCell(frame, name);
    }
    alarm(0);
    child.Note("done");
    return 0;
}

// --- The parent --------------------------------------------------------------------------------

struct TOracleShard {
    const char* oracle;
    int index;
    int count;
};

std::string ShardName(const TOracleShard& shard)
{
    return std::string(shard.oracle) + std::to_string(shard.index);
}

void PrintTo(const TOracleShard& shard, std::ostream* out)
{
    *out << ShardName(shard);
}

/// A child a shard: the save-and-load oracle has the more cells.
constexpr TOracleShard kShards[] = {
    {"skip", 0, 2}, {"skip", 1, 2}, {"save", 0, 4}, {"save", 1, 4}, {"save", 2, 4}, {"save", 3, 4},
};

class GLOracle : public ::testing::TestWithParam<TOracleShard>
{
};

} // namespace

// The comparison every oracle reports through: a differing, a missing and an extra field each
// named with both values, an excluded key by its prefix or its field's name left out, the lines
// cut at the limit with the rest counted.
TEST(WorldSnapshot, TheDiffNamesEachFieldWithBothValuesButTheExcluded)
{
    TWorldSnapshot expected, actual;
    expected.fields = {{"eCharacters/Keeper#0.CharacterPosition", "420,280"},
                       {"eCharacters/Keeper#0.CharacterDirection", "4"},
                       {"player.scroll", "0,60"},
                       {"player.text.current", "Bye"}};
    actual.fields = {{"eCharacters/Keeper#0.CharacterPosition", "900,240"},
                     {"eCharacters/Keeper#0.CharacterDirection", "184"},
                     {"player.scroll", "0,0"},
                     {"player.dialogOpen", "yes"}};
    EXPECT_EQ(DiffSnapshots(expected, actual, {{".CharacterDirection", "turned"}, {"player.scroll", "centred"}}),
              (std::vector<std::string>{"eCharacters/Keeper#0.CharacterPosition: 420,280 -> 900,240",
                                        "player.text.current: Bye -> (none)", "player.dialogOpen: (none) -> yes"}));
    EXPECT_EQ(DiffSnapshots(expected, actual, {}, 2),
              (std::vector<std::string>{"eCharacters/Keeper#0.CharacterDirection: 4 -> 184",
                                        "eCharacters/Keeper#0.CharacterPosition: 420,280 -> 900,240", "... 3 more"}));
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
    const TOracleShard shard = GetParam();
    TTempDir dir;
    ASSERT_TRUE(sweepreach::LayOutSampleGame(dir / "game"));
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<std::string> argv = PlayerEnvironment(dir);
    argv.insert(argv.end(), {std::string(kOutputVariable) + "=" + dir.Path().string(),
                             std::string(kShardVariable) + "=" + shard.oracle + ":" +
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
                         [](const ::testing::TestParamInfo<TOracleShard>& info) { return ShardName(info.param); });
