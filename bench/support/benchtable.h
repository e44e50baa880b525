#pragma once
// Pairs every measured operation with a baseline run in the same process and
// reports the ratio of their times, which travels between machines where the
// absolute times do not. Each bench executable registers its pairs with
// Compare and hands its main to RunComparisons, which prints the table.

#include <functional>
#include <string>

#include <benchmark/benchmark.h>

namespace qjbench
{

/// How a pair's ratio is judged: the operation's time against the baseline's
/// (at most limit times as long) or its speed (at least limit times as fast).
enum eTargetKind {
    eTimeAtMost,
    eSpeedAtLeast,
};

struct TTarget {
    eTargetKind m_kind;
    double m_limit;
};

/// Time of the operation divided by the baseline's is at most limit.
constexpr TTarget TimeAtMost(double limit)
{
    return {eTimeAtMost, limit};
}
/// Speed of the operation divided by the baseline's is at least limit.
constexpr TTarget SpeedAtLeast(double limit)
{
    return {eSpeedAtLeast, limit};
}

using TBenchFunction = std::function<void(benchmark::State&)>;

/// The two registered benchmarks of a pair, for further settings (iterations, arguments).
struct TPair {
    benchmark::internal::Benchmark* m_pMeasured;
    benchmark::internal::Benchmark* m_pBaseline;
};

/// Registers measured and baseline under the id (a unique short name) and pairs them in the
/// table as operation / workload against the baseline's description. Both use real time. The
/// measured run's counters are shown as notes; an "allocations" counter above zero fails the row.
TPair Compare(const std::string& id, const std::string& operation, const std::string& workload,
              const std::string& baseline, TTarget target, TBenchFunction measured, TBenchFunction baselineFn);

/// A line printed below the table (peak memory and other measurements without a baseline).
void AddNote(const std::string& line);

/// Runs the registered benchmarks (3 repetitions in random order unless the arguments say
/// otherwise; the fastest repetition counts), prints the ratio table and returns 0. Rows and notes are also appended to
/// the files named by QJ_BENCH_ROWS and QJ_BENCH_NOTES when set (bench.sh collects them).
int RunComparisons(int argc, char** argv);

/// Formats a byte count as "12.3 MB".
std::string FormatBytes(double bytes);

} // namespace qjbench
