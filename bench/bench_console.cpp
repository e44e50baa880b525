// The console's completion list: rebuilding the candidates of 10,000 Objects rows (names read
// from the game, sorted by their UTF-8 bytes, converted to wide text) against std::sort of the
// same 10,000 UTF-8 names.

#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "datastruct/zorobjref.h"
#include "qjplayer/console/console.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "support/benchtable.h"
#include "support/fakegamecontrol.h"

namespace
{

using namespace qjbench;

constexpr int kObjects = 10000;

/// One game of 10,000 objects with names in no particular order, and its console.
struct TBenchConsole {
    TBenchConsole() : control(&game), console(control)
    {
        uint32_t seed = 12345;
        for (int n = 0; n < kObjects; ++n) {
            seed = seed * 1664525u + 1013904223u;
            std::string name = "object " + std::to_string(seed % 100000) + " \xC3\xA9" + std::to_string(n);
            TZorObjRef row = game.CreateObject(eObjects, TZorObjRef(), -1);
            row.SetName(TUTF8String(name.c_str()));
            names.push_back(std::move(name));
        }
    }
    TGloamcrestGame game;
    TFakeGameControl control;
    TConsole console;
    std::vector<std::string> names;
};

TBenchConsole& Bench()
{
    static TBenchConsole* s_bench = new TBenchConsole;
    return *s_bench;
}

void RebuildList(benchmark::State& state)
{
    TConsole& console = Bench().console;
    for (auto _ : state) {
        console.BuildCompletionList(eCompleteObjects);
        benchmark::ClobberMemory();
    }
    if (console.GetShownCandidates().size() != size_t(kObjects))
        state.SkipWithError("not every object listed");
}

void SortNames(benchmark::State& state)
{
    const std::vector<std::string>& names = Bench().names;
    for (auto _ : state) {
        std::vector<std::string> copy = names;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
}

} // namespace

int main(int argc, char** argv)
{
    Bench();
    Compare("console_completion", "completion list rebuild (`BuildCompletionList`)", "10,000 objects",
            "`std::sort` of the same 10,000 UTF-8 names", TimeAtMost(3.0), RebuildList, SortNames);
    return RunComparisons(argc, argv);
}
