// Running actions: the per-frame run over actions that wait in a PAUSE against reading the
// fields such a wait needs, a call that jumps through 10,000 parts against as many writes of
// the part index, and adding an action that already runs against a linear search of the list.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "datastruct/gloamcrest.h"
#include "datastruct/zorobjref.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/benchtable.h"
#include "support/fakegamecontrol.h"

namespace
{

using namespace qjbench;
using namespace ActionCommand;

constexpr int kWaitingActions = 1000;
constexpr int kJumpParts = 10000;

/// One game with its fake game control for every benchmark of the process.
struct TBenchGame {
    TBenchGame() : control(&game) { SetPlayerMode(true); }
    TGloamcrestGame game;
    TFakeGameControl control;
};

TBenchGame& Game()
{
    static TBenchGame* s_game = new TBenchGame;
    return *s_game;
}

TZorObjRef MakeAction(const std::string& name)
{
    TZorObjRef action = Game().game.CreateObject(eActions, TZorObjRef(), -1);
    action.SetName(TUTF8String(name.c_str()));
    return action;
}

TZorObjRef AddPart(const TZorObjRef& action, int command, int i, int ai)
{
    TZorObjRef part = Game().game.CreateObject(eActionParts, action, XmlId::ActionActionParts);
    part.SetInt(XmlId::ActionPartCommand, command, 0);
    part.SetInt(XmlId::ActionPartInt, i, 0);
    part.SetInt(XmlId::ActionPartAltInt, ai, 0);
    return part;
}

/// 1,000 running actions, each waiting in a long PAUSE whose timer has started; and, for the
/// baseline, each one's active row and current part.
struct TWaiting {
    std::vector<TZorObjRef> definitions;
    std::vector<TZorObjRef> activeRows;
    std::vector<TZorObjRef> parts;
};

const TWaiting& Waiting()
{
    static std::unique_ptr<TWaiting> s_waiting;
    if (s_waiting)
        return *s_waiting;
    s_waiting = std::make_unique<TWaiting>();
    for (int n = 0; n < kWaitingActions; ++n) {
        const TZorObjRef action = MakeAction("waiting " + std::to_string(n));
        s_waiting->parts.push_back(AddPart(action, PAUSE, 1000000000, 0));
        s_waiting->definitions.push_back(action);
        s_waiting->activeRows.push_back(TZorObjRef(*AddAction(action)));
    }
    RunActions(false);
    return *s_waiting;
}

void RunWaitingActions(benchmark::State& state)
{
    Waiting();
    for (auto _ : state)
        RunActions(false);
    state.counters["actions"] = static_cast<double>(GetRunningActionList().size());
}

void ReadWaitFields(benchmark::State& state)
{
    const TWaiting& waiting = Waiting();
    for (auto _ : state) {
        int sum = 0;
        for (size_t n = 0; n < waiting.activeRows.size(); ++n) {
            const TZorObjRef& row = waiting.activeRows[n];
            sum += row.GetInt(XmlId::ActionActionPartIndex);
            sum += row.GetInt(XmlId::ActionContinueWaitForEndIfElse);
            sum += waiting.parts[n].GetInt(XmlId::ActionPartCommand);
            sum += row.GetBool(XmlId::ActionTimerStarted) ? 1 : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
}

/// An action of 9,999 parts that each jump to the next and a PAUSE that waits, started.
THAction* Jumper()
{
    static THAction* s_jumper = nullptr;
    if (s_jumper)
        return s_jumper;
    const TZorObjRef action = MakeAction("jumper");
    for (int n = 0; n < kJumpParts - 1; ++n)
        AddPart(action, JUMP_TO_ACTION_PART, 0, 1);
    AddPart(action, PAUSE, 1000000000, 0);
    s_jumper = AddAction(action);
    s_jumper->Execute(false, nullptr);
    // Held outside its own benchmark, so that the per-frame run sees the waiting actions only.
    s_jumper->SetPaused(true);
    return s_jumper;
}

void JumpThroughParts(benchmark::State& state)
{
    THAction* jumper = Jumper();
    jumper->SetPaused(false);
    for (auto _ : state) {
        jumper->SetInt(XmlId::ActionActionPartIndex, 0, 2);
        jumper->Execute(false, nullptr);
    }
    jumper->SetPaused(true);
    if (jumper->GetInt(XmlId::ActionActionPartIndex) != kJumpParts - 1 || jumper->IsFinished())
        state.SkipWithError("the jumps did not reach the pause");
}

void WritePartIndex(benchmark::State& state)
{
    const TZorObjRef row(*Jumper());
    for (auto _ : state)
        for (int n = 0; n < kJumpParts; ++n)
            row.SetInt(XmlId::ActionActionPartIndex, n, 1);
}

void AddRunningAction(benchmark::State& state)
{
    const TWaiting& waiting = Waiting();
    size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AddAction(waiting.definitions[n]));
        n = (n + 7) % waiting.definitions.size();
    }
}

void ScanRunningActions(benchmark::State& state)
{
    const TWaiting& waiting = Waiting();
    size_t n = 0;
    for (auto _ : state) {
        const int id = waiting.definitions[n].GetId().GetNumber();
        THAction* found = nullptr;
        for (const auto& entry : GetRunningActionList())
            if (entry->GetDataId() == id) {
                found = entry.get();
                break;
            }
        benchmark::DoNotOptimize(found);
        n = (n + 7) % waiting.definitions.size();
    }
}

void RegisterAll()
{
    Compare("actions_pause", "per-frame run (`RunActions`)", "1,000 actions waiting in a PAUSE",
            "reading the four fields of each wait", TimeAtMost(3.0), RunWaitingActions, ReadWaitFields);
    Compare("actions_jump", "one `Execute` call", "9,999 jumps to the next part and a waiting PAUSE",
            "10,000 writes of `ActionActionPartIndex`", TimeAtMost(4.0), JumpThroughParts, WritePartIndex);
    Compare("actions_add", "`AddAction` of a running action", "among 1,000 running actions",
            "linear search of the running actions", SpeedAtLeast(20.0), AddRunningAction, ScanRunningActions);
}

} // namespace

int main(int argc, char** argv)
{
    // Built before any run, in one order, so that every run meets the same tables.
    Waiting();
    Jumper();
    RegisterAll();
    return RunComparisons(argc, argv);
}
