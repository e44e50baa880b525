// Gradient noise: a million calls each of the three-dimensional classic noise and the
// two-dimensional simplex noise beside sin(x) * cos(y) on the same inputs, in the same run;
// the noise side counts its allocations.

#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "qjcommon/noise.h"
#include "support/alloccount.h"
#include "support/benchtable.h"

namespace
{

using namespace qjbench;

constexpr int kCalls = 1000000;

/// Coordinates spread over many lattice cells, made once.
const std::vector<float>& Inputs()
{
    static const std::vector<float> s_inputs = [] {
        std::vector<float> inputs(kCalls + 2);
        uint32_t seed = 12345;
        for (float& value : inputs) {
            seed = seed * 1664525u + 1013904223u;
            value = static_cast<float>(seed >> 8) / 16777216.0f * 512.0f - 256.0f;
        }
        return inputs;
    }();
    return s_inputs;
}

template <class Function> void RunCalls(benchmark::State& state, Function function, bool countAllocations)
{
    const std::vector<float>& in = Inputs();
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kCalls; ++i)
            sum += function(in[size_t(i)], in[size_t(i) + 1], in[size_t(i) + 2]);
        benchmark::DoNotOptimize(sum);
    }
    if (countAllocations)
        state.counters["allocations"] = static_cast<double>(AllocationCount() - before);
}

float SinCos(float x, float y, float)
{
    return std::sin(x) * std::cos(y);
}

} // namespace

int main(int argc, char** argv)
{
    Inputs();
    Compare(
        "noise3", "GradientNoise3", "1,000,000 calls", "sin(x)*cos(y)", TimeAtMost(6.0),
        [](benchmark::State& state) { RunCalls(state, &GradientNoise3, true); },
        [](benchmark::State& state) { RunCalls(state, &SinCos, false); });
    Compare(
        "simplex2", "SimplexNoise2", "1,000,000 calls", "sin(x)*cos(y)", TimeAtMost(6.0),
        [](benchmark::State& state) {
            RunCalls(
                state, [](float x, float y, float) { return SimplexNoise2(x, y); }, true);
        },
        [](benchmark::State& state) { RunCalls(state, &SinCos, false); });
    return RunComparisons(argc, argv);
}
