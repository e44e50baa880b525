#pragma once
// What the table-driven window tests share that run the player in a child process of the test
// program (its child suite, chosen by a filter): the run with its output captured, the cell the
// child had begun when it ended (from the "cell ..." lines of its cells.txt) and the part of its
// output a reader of a failure needs; the config.ini a quit wrote.

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/process.h"
#include "support/filebytes.h"
#include "support/playerrun.h"
#include "support/tempdir.h"

struct TChildSweepRun {
    int exitCode = -1;
    /// The child's cells.txt.
    std::string cells;
    /// The last cell begun ("(none)" before the first).
    std::string cell;
    /// A sanitizer's report from its first line on; otherwise the end of the output.
    std::string tail;
    std::string output;
};

/// Runs this program again on the suites of filter, headless in dir's user folders, with the
/// variables given ("NAME=value", after the environment's own, so that they win); the child
/// writes dir/cells.txt.
inline TChildSweepRun RunChildSweep(const TTempDir& dir, const std::vector<std::string>& variables,
                                    const std::string& filter)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<std::string> argv = PlayerEnvironment(dir);
    argv.insert(argv.end(), variables.begin(), variables.end());
    argv.insert(argv.end(), {self, "--gtest_filter=" + filter});
    TChildSweepRun run;
    if (PlatformRunCapture(argv, run.output, 1 << 22, &run.exitCode) != ePlatformRunOk)
        run.exitCode = -1;
    const std::vector<uint8_t> bytes = ReadFileBytes(dir / "cells.txt");
    run.cells.assign(bytes.begin(), bytes.end());
    const size_t last = run.cells.rfind("cell ");
    run.cell =
        last == std::string::npos ? "(none)" : run.cells.substr(last, run.cells.find('\n', last) - last);
    size_t from =
        std::min({run.output.find("ERROR: AddressSanitizer"), run.output.find("runtime error:"),
                  run.output.find("WARNING: ThreadSanitizer"), run.output.find("ERROR: LeakSanitizer")});
    if (from == std::string::npos)
        from = run.output.size() > 12000 ? run.output.size() - 12000 : 0;
    run.tail = run.output.substr(from, 12000);
    return run;
}

/// The config.ini the quit wrote somewhere under the user's data folder; empty when none.
inline std::filesystem::path FindConfigFile(const std::filesystem::path& data)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data, error))
        if (entry.path().filename() == "config.ini")
            return entry.path();
    return {};
}

/// One child process of a table-driven window test: the table's name, and which of count parts of
/// its cells the child plays.
struct TChildShard {
    const char* table;
    int index;
    int count;
};

inline std::string ShardName(const TChildShard& shard)
{
    return std::string(shard.table) + std::to_string(shard.index);
}

inline void PrintTo(const TChildShard& shard, std::ostream* out)
{
    *out << ShardName(shard);
}
