/*
 * Registers pairs of benchmarks, runs them and prints one markdown table that sets each operation
 * against its baseline. Compare stores a pair's description and registers both functions;
 * RunComparisons runs them with a reporter that keeps the fastest repetition by name, then looks
 * up both names of each pair and turns them into a row. Pairs and notes are held in lists shared
 * by the whole process, so Compare and AddNote calls have to come before the table is printed to
 * appear in it.
 */
#include "support/benchtable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace qjbench
{
namespace
{

struct TPairEntry {
    // Also the name the measured benchmark is registered under, and so the key to its result.
    std::string m_id;
    std::string m_operation;
    std::string m_workload;
    std::string m_baseline;
    TTarget m_target;
};

/// The fastest repetition of one benchmark, or its error.
struct TResult {
    // Negative until a repetition has delivered a time; MakeRow then shows "-".
    double m_seconds = -1.0;
    std::string m_error;
    std::string m_counters;
    /// An "allocations" counter above zero: the operation must not allocate.
    bool m_bAllocates = false;
};

std::vector<TPairEntry>& Pairs()
{
    // Created on first use, so Compare also works while static objects of other files are being
    // initialised.
    static std::vector<TPairEntry> s_pairs;
    return s_pairs;
}

std::vector<std::string>& Notes()
{
    static std::vector<std::string> s_notes;
    return s_notes;
}

std::string BaselineName(const std::string& id)
{
    // Used both for registering and for looking up, which keeps the two names the same.
    return id + "/baseline";
}

std::string FormatCounters(const benchmark::UserCounters& counters)
{
    std::string text;
    for (const auto& [name, counter] : counters) {
        char value[64];
        // The separator is left out before the first counter, giving for instance "allocations=0,
        // bytes=2048". %g keeps six significant digits, so 1048576 reads 1.04858e+06, and each
        // entry is cut at 63 characters.
        std::snprintf(value, sizeof(value), "%s%s=%g", text.empty() ? "" : ", ", name.c_str(),
                      static_cast<double>(counter));
        text += value;
    }
    return text;
}

/// Prints what the console reporter prints and keeps each benchmark's fastest repetition.
class TCollectingReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The base class does the console output; the rest only collects.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Skips the aggregates, such as mean and median, that the library reports for repeated
            // runs.
            if (run.run_type != Run::RT_Iteration)
                continue;
            // The function name is the name as registered, without suffixes such as "/real_time"
            // that the full name carries, so it equals the id that Find is given.
            TResult& result = m_results[run.run_name.function_name];
            if (run.error_occurred) {
                // An error stays even if other repetitions succeed, and MakeRow shows it instead
                // of a time.
                result.m_error = run.error_message;
                continue;
            }
            if (run.iterations <= 0)
                continue;
            // The accumulated time covers the whole run: 0.5 s over 1000 iterations is 0.0005 s
            // for each.
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            if (result.m_seconds < 0.0 || seconds < result.m_seconds) {
                result.m_seconds = seconds;
                // Replaced together with the time, so the notes column describes the same
                // repetition as the time column.
                result.m_counters = FormatCounters(run.counters);
            }
            const auto allocations = run.counters.find("allocations");
            // Unlike the counters text this adds up over the repetitions: one that allocated is
            // enough, even if it was not the fastest.
            if (allocations != run.counters.end() && static_cast<double>(allocations->second) > 0.0)
                result.m_bAllocates = true;
        }
    }

    // Returns null for a benchmark that was never reported. The pointer is valid as long as the
    // reporter lives.
    const TResult* Find(const std::string& name) const
    {
        const auto it = m_results.find(name);
        return it == m_results.end() ? nullptr : &it->second;
    }

  private:
    std::map<std::string, TResult> m_results;
};

std::string FormatSeconds(double seconds)
{
    // Picks the unit that keeps the number at 1 or more where possible: 0.0025 gives "2.5 ms",
    // 0.00004 gives "40.0 us".
    char text[32];
    if (seconds < 1e-6)
        std::snprintf(text, sizeof(text), "%.1f ns", seconds * 1e9);
    else if (seconds < 1e-3)
        std::snprintf(text, sizeof(text), "%.1f us", seconds * 1e6);
    else if (seconds < 1.0)
        std::snprintf(text, sizeof(text), "%.1f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof(text), "%.2f s", seconds);
    return text;
}

std::string FormatRatio(double ratio)
{
    char text[32];
    // Two decimals below 10, one from there on: 3.14159 gives "3.14x", 12.34 gives "12.3x".
    std::snprintf(text, sizeof(text), ratio < 10.0 ? "%.2fx" : "%.1fx", ratio);
    return text;
}

std::string FormatTarget(const TTarget& target)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%s %gx", target.m_kind == eTimeAtMost ? "time <=" : "speed >=",
                  target.m_limit);
    return text;
}

/// One markdown row: operation, workload, time, baseline, baseline time, ratio, target, met, notes.
std::string MakeRow(const TPairEntry& pair, const TResult* measured, const TResult* baseline)
{
    // A "-" stays wherever there is nothing to show, for example when a filter let only one of the
    // two benchmarks run.
    std::string time = "-";
    std::string baselineTime = "-";
    std::string ratio = "-";
    std::string met = "-";
    if (measured && !measured->m_error.empty())
        time = "error: " + measured->m_error;
    else if (measured && measured->m_seconds >= 0.0)
        time = FormatSeconds(measured->m_seconds);
    if (baseline && !baseline->m_error.empty())
        baselineTime = "error: " + baseline->m_error;
    else if (baseline && baseline->m_seconds >= 0.0)
        baselineTime = FormatSeconds(baseline->m_seconds);
    // A ratio needs two times above zero and no error on either side; this also rules out a
    // division by zero.
    if (measured && baseline && measured->m_error.empty() && baseline->m_error.empty() &&
        measured->m_seconds > 0.0 && baseline->m_seconds > 0.0) {
        // The two kinds are reciprocal. With 2 ms measured against 3 ms, eTimeAtMost gives 0.67
        // and must not exceed the limit, while the other kind gives 1.50 and must reach it.
        const double value = pair.m_target.m_kind == eTimeAtMost ? measured->m_seconds / baseline->m_seconds
                                                                  : baseline->m_seconds / measured->m_seconds;
        ratio = (pair.m_target.m_kind == eTimeAtMost ? "time " : "speed ") + FormatRatio(value);
        const bool ok = pair.m_target.m_kind == eTimeAtMost ? value <= pair.m_target.m_limit
                                                            : value >= pair.m_target.m_limit;
        // An operation that allocated misses its target however good the ratio is.
        met = ok && !measured->m_bAllocates ? "yes" : "**no**";
    }
    const std::string notes = measured ? measured->m_counters : std::string();
    return "| " + pair.m_operation + " | " + pair.m_workload + " | " + time + " | " + pair.m_baseline + " | " +
           baselineTime + " | " + ratio + " | " + FormatTarget(pair.m_target) + " | " + met + " | " + notes +
           " |";
}

void AppendLines(const char* variable, const std::vector<std::string>& lines)
{
    // The variable names a file; when it is unset or empty nothing is written. Appending lets
    // several runs collect their lines in one file.
    const char* path = std::getenv(variable);
    if (!path || !*path)
        return;
    if (FILE* file = std::fopen(path, "a")) {
        for (const std::string& line : lines)
            std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

bool HasArgument(int argc, char** argv, const char* prefix)
{
    // Starts at 1 to skip the program name. Comparing only the prefix also finds the form with a
    // value, such as "--benchmark_repetitions=10".
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

constexpr const char* kTableHeader =
    "| operation | workload | time | baseline | baseline time | ratio | target | met | notes |\n"
    "|---|---|---|---|---|---|---|---|---|";

} // namespace

// Rows appear in the order of these calls. The id must be unique, as results are found by it, and
// the texts must contain no vertical bar, since MakeRow puts them into the table as they are. The
// returned pair gives access to both registered benchmarks for further settings.
TPair Compare(const std::string& id, const std::string& operation, const std::string& workload,
              const std::string& baseline, TTarget target, TBenchFunction measured, TBenchFunction baselineFn)
{
    Pairs().push_back({id, operation, workload, baseline, target});
    TPair pair;
    // Judges by elapsed time instead of CPU time, on both sides, so that the ratio compares like
    // with like.
    pair.m_pMeasured = benchmark::RegisterBenchmark(id.c_str(), std::move(measured))->UseRealTime();
    pair.m_pBaseline = benchmark::RegisterBenchmark(BaselineName(id).c_str(), std::move(baselineFn))->UseRealTime();
    return pair;
}

void AddNote(const std::string& line)
{
    Notes().push_back(line);
}

std::string FormatBytes(double bytes)
{
    char text[32];
    // The smallest unit is KB: 512 gives "0.5 KB", 1572864 gives "1.5 MB".
    if (bytes >= 1024.0 * 1024.0)
        std::snprintf(text, sizeof(text), "%.1f MB", bytes / (1024.0 * 1024.0));
    else
        std::snprintf(text, sizeof(text), "%.1f KB", bytes / 1024.0);
    return text;
}

int RunComparisons(int argc, char** argv)
{
    // Three repetitions by default, interleaved at random so that a pair's two benchmarks see the
    // same changes of load on the machine; the fastest repetition counts.
    std::vector<char*> args(argv, argv + argc);
    // These strings own the text that args points to, so they must outlive the call of Initialize.
    std::string repetitions = "--benchmark_repetitions=3";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    // The default is added only if the command line does not set the option itself.
    if (!HasArgument(argc, argv, "--benchmark_repetitions"))
        args.push_back(repetitions.data());
    if (!HasArgument(argc, argv, "--benchmark_enable_random_interleaving"))
        args.push_back(interleaving.data());
    int count = static_cast<int>(args.size());
    // Removes the options it knows and lowers count, so whatever remains besides the program name
    // is unrecognised and ends the run with 1.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    TCollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::vector<std::string> rows;
    // Goes through the pairs rather than the results, so benchmarks registered without Compare get
    // no row.
    for (const TPairEntry& pair : Pairs()) {
        const TResult* measured = reporter.Find(pair.m_id);
        const TResult* baseline = reporter.Find(BaselineName(pair.m_id));
        if (!measured && !baseline)
            continue; // filtered out
        rows.push_back(MakeRow(pair, measured, baseline));
    }

    std::printf("\n%s\n", kTableHeader);
    for (const std::string& row : rows)
        std::printf("%s\n", row.c_str());
    if (!Notes().empty())
        std::printf("\n");
    for (const std::string& note : Notes())
        std::printf("%s\n", note.c_str());
    std::fflush(stdout);
    AppendLines("QJ_BENCH_ROWS", rows);
    AppendLines("QJ_BENCH_NOTES", Notes());
    // The result is 0 even when a row misses its target; the verdict is only in the table.
    return 0;
}

} // namespace qjbench
