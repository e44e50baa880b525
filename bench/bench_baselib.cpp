// Base library benchmarks: UTF-8 <-> UTF-16 conversion, log lines, scrambling,
// container member loads and the radix sorter, each beside a baseline from the
// C library or the standard library measured in the same run.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "baselib/composedfile.h"
#include "baselib/log.h"
#include "baselib/memfile.h"
#include "baselib/membuffer.h"
#include "baselib/sort.h"
#include "baselib/wxstring.h"
#include "support/benchsys.h"
#include "support/benchtable.h"

namespace
{

using namespace qjbench;

// ---------------------------------------------------------------------------
// UTF-8 <-> UTF-16

constexpr size_t kTextBytes = 1024 * 1024;

/// About 1 MB of UTF-8 made of words from several scripts: mostly ASCII, with
/// Latin-1, Cyrillic, CJK and a few characters outside the basic plane.
const std::string& MixedText()
{
    // Built once, on the first call, and shared after that, so the converter and the iconv
    // baseline read exactly the same bytes.
    static const std::string s_text = [] {
        static const char* const kWords[] = {
            "the",     "lantern", "opens",  "Tür",    "Straße", "garçon", "naïve",      "Привет",
            "дверь",   "書庫",     "鍵を拾う", "門",      "🗝️",      "🚪",      "looks at",   "inventory",
            "Ελλάδα",  "café",    "über",   "scene",  "door",   "key",    "characters", "42",
        };
        // The seed is fixed and the standard defines the generator's sequence, so the text is the
        // same in each run and results stay comparable.
        std::mt19937 random(7);
        std::string text;
        // The loop tests the size before it adds a word, so the text can end a little past
        // kTextBytes. The longest word takes 12 bytes and its separator at most 2, so 64 spare
        // bytes rule out a reallocation.
        text.reserve(kTextBytes + 64);
        while (text.size() < kTextBytes) {
            text += kWords[random() % std::size(kWords)];
            text += (random() % 12 == 0) ? ".\n" : " ";
        }
        return text;
    }();
    return s_text;
}

// The UTF-16 input comes from FromUTF8 itself, so the two UTF-16 to UTF-8 benchmarks rely on that
// conversion being right. Both get the same text, whatever it produced.
const std::u16string& MixedText16()
{
    static const std::u16string s_text = FromUTF8(MixedText());
    return s_text;
}

// Each pass makes and frees a whole string, so the allocation is part of the measured time. The
// iconv baseline writes into one buffer that it keeps.
void BM_FromUTF8(benchmark::State& state)
{
    const std::string& text = MixedText();
    for (auto _ : state) {
        wxString wide = FromUTF8(text);
        benchmark::DoNotOptimize(wide.data());
    }
}

void BM_IconvFromUTF8(benchmark::State& state)
{
    const std::string& text = MixedText();
    // The target encoding comes first, then the source. Naming the byte order explicitly keeps
    // iconv from putting a byte order mark in front of the output.
    TIconv iconv("UTF-16LE", "UTF-8");
    // One byte of UTF-8 gives at most one UTF-16 unit of two bytes: ASCII grows from 1 to 2 bytes,
    // while a four-byte character stays at 4. Twice the input size is therefore always enough.
    std::vector<char> output(text.size() * 2 + 16);
    for (auto _ : state) {
        const int64_t written = iconv.Convert(text.data(), text.size(), output.data(), output.size());
        if (written < 0) {
            state.SkipWithError("iconv failed");
            break;
        }
        benchmark::DoNotOptimize(output.data());
    }
}

void BM_ToUTF8(benchmark::State& state)
{
    const std::u16string& text = MixedText16();
    for (auto _ : state) {
        std::string narrow = ToUTF8(text);
        benchmark::DoNotOptimize(narrow.data());
    }
}

// Converts the same units as BM_ToUTF8, but into a buffer allocated before the timing starts.
void BM_IconvToUTF8(benchmark::State& state)
{
    const std::u16string& text = MixedText16();
    TIconv iconv("UTF-8", "UTF-16LE");
    // Here size() counts 16-bit units, not bytes. A single unit needs at most 3 bytes of UTF-8,
    // and a surrogate pair needs 4 for its two units, so three bytes per unit cover the worst
    // case.
    std::vector<char> output(text.size() * 3 + 16);
    for (auto _ : state) {
        // iconv counts its input in bytes, so the number of units is multiplied by the size of one
        // unit. Passing text.size() alone would convert only half of the text.
        const int64_t written = iconv.Convert(reinterpret_cast<const char*>(text.data()),
                                              text.size() * sizeof(char16_t), output.data(), output.size());
        if (written < 0) {
            state.SkipWithError("iconv failed");
            break;
        }
        benchmark::DoNotOptimize(output.data());
    }
}

// ---------------------------------------------------------------------------
// Log lines

constexpr int kLogLines = 100000;

// Times LogMessage with a real file as its target. The target is a local object that the logger
// reaches through a pointer, so it must stay alive and open until the loop has ended and the
// pointer is cleared.
void BM_LogLine(benchmark::State& state)
{
    TScratchDir dir;
    wxLogFile target;
    target.m_pStream = std::fopen((dir / "messages.log").c_str(), "w");
    if (!target.m_pStream) {
        state.SkipWithError("cannot create the log file");
        return;
    }
    const wxString scene(u"Library");
    SetLogTarget(&target);
    {
        // The log's copy on standard output goes to /dev/null, so a terminal does not dominate.
        TStdoutToNull quiet;
        int i = 0;
        for (auto _ : state)
            LogMessage(u"Scene %s: object %d reached its position", scene, i++);
    }
    // Detach the target before closing its stream. In the other order, a log line in between would
    // write to a closed file, and after the return the logger would still point at a dead local.
    SetLogTarget(nullptr);
    std::fclose(target.m_pStream);
}

// Writes a line of the same shape as the log's, with a time in front, and flushes after each one,
// because the cost being compared includes the flush.
void BM_FprintfLine(benchmark::State& state)
{
    TScratchDir dir;
    FILE* file = std::fopen((dir / "plain.log").c_str(), "w");
    if (!file) {
        state.SkipWithError("cannot create the log file");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        std::fprintf(file, "%d:%02d:%02d.%03d: Scene %s: object %d reached its position\n", 12, 34, 56, i % 1000,
                     "Library", i);
        std::fflush(file);
        ++i;
    }
    std::fclose(file);
}

// ---------------------------------------------------------------------------
// Scrambling

constexpr uint32_t kScrambleBytes = 64u * 1024u * 1024u;

// The buffer is not refilled between passes, so each pass works on what the one before it left
// behind. Setup and filling stay outside the timed loop.
void BM_Scramble(benchmark::State& state)
{
    TMemoryBuffer buffer;
    if (!buffer.Reset(kScrambleBytes)) {
        state.SkipWithError("out of memory");
        return;
    }
    std::memset(buffer.GetData(), 0x5A, kScrambleBytes);
    // The memset writes through the raw pointer, so the buffer's length has to be set by hand to
    // cover the bytes just written.
    buffer.SetLength(kScrambleBytes);
    const wxString password(u"secret password");
    for (auto _ : state) {
        buffer.Scramble(password);
        benchmark::DoNotOptimize(buffer.GetData());
    }
}

// Both blocks are filled when they are created, so their pages are already in memory and the first
// copy does not pay for page faults.
void BM_Memcpy64(benchmark::State& state)
{
    std::vector<uint8_t> source(kScrambleBytes, 0x5A);
    std::vector<uint8_t> target(kScrambleBytes, 0);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kScrambleBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------------------------
// Radix sorter

std::vector<float> MakeKeys(uint32_t count, bool sorted)
{
    // The count is the seed, so the radix sorter and the std::sort baseline get identical keys for
    // the same case.
    std::mt19937 random(count);
    std::uniform_real_distribution<float> distribution(-1000.0f, 1000.0f);
    std::vector<float> keys(count);
    for (float& key : keys)
        key = distribution(random);
    if (sorted)
        std::sort(keys.begin(), keys.end());
    return keys;
}

// The sorter leaves the keys alone and yields ranks, the key indices in ascending order: keys 3,
// 1, 2 give ranks 1, 2, 0.
void RadixSort(benchmark::State& state, uint32_t count, bool sorted)
{
    const std::vector<float> keys = MakeKeys(count, sorted);
    TRadixSorter sorter;
    sorter.Prepare(count, count, 1);
    for (auto _ : state) {
        // Fresh identity ranks each time, as for a new set of keys.
        sorter.ResetRanks(count);
        sorter.Sort(keys.data(), count);
        benchmark::DoNotOptimize(sorter.GetRanks());
    }
    // The order is checked once, after the timing, on the ranks of the last pass. Comparing each
    // neighbouring pair is enough, and equal keys pass because only a strictly greater predecessor
    // counts as an error.
    const uint32_t* ranks = sorter.GetRanks();
    for (uint32_t k = 1; k < count; ++k)
        if (keys[ranks[k - 1]] > keys[ranks[k]]) {
            state.SkipWithError("ranks out of order");
            break;
        }
}

void IndexSort(benchmark::State& state, uint32_t count, bool sorted)
{
    const std::vector<float> keys = MakeKeys(count, sorted);
    std::vector<uint32_t> indices(count);
    for (auto _ : state) {
        // The indices go back to 0, 1, 2 and so on before each sort. Without this, passes after
        // the first would sort indices that are already in order.
        std::iota(indices.begin(), indices.end(), 0u);
        std::sort(indices.begin(), indices.end(), [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        benchmark::DoNotOptimize(indices.data());
    }
}

// ---------------------------------------------------------------------------
// Container members

constexpr int kContainerMembers = 256;

/// A container of members of 16 KB to 512 KB stored as they are, built once.
struct TContainer {
    // The container file lies in this directory, so the directory has to live as long as the
    // benchmarks read from it.
    TScratchDir dir;
    std::string path;
    std::vector<wxString> virtualPaths;
    std::vector<TComposedEntry> entries;
    // Stays false when the constructor returns early from a failed step. The benchmarks test it
    // before they use the paths or entries, which may then be incomplete.
    bool ok = false;

    TContainer()
    {
        path = dir / "members.dat";
        std::mt19937 random(5);
        // One buffer per member, declared before the builder, so all the contents are still alive
        // when Write runs after the loop.
        std::vector<TMemoryBuffer> buffers(kContainerMembers);
        TComposedFile builder;
        builder.PrepareBuild(-1, eComposedSavegame, true);
        for (int i = 0; i < kContainerMembers; ++i) {
            // The remainder is below 507,904, so sizes run from 16,384 to 524,287 bytes.
            const uint32_t size = 16384 + random() % (512 * 1024 - 16384);
            buffers[size_t(i)].Reset(size);
            for (uint32_t k = 0; k < size; k += 4) {
                const uint32_t word = random();
                // The last word is cut to the bytes that remain. With a size of 16,385 the final
                // step has k = 16,384 and appends one byte.
                buffers[size_t(i)].Append(&word, std::min<uint32_t>(4, size - k));
            }
            wxString virtualPath;
            if (!builder.AddBuffer(buffers[size_t(i)], wxString(("member" + std::to_string(i) + ".png").c_str()),
                                   virtualPath, 0))
                return;
            virtualPaths.push_back(virtualPath);
        }
        if (!builder.Write(wxString(path.c_str()), u"bench", nullptr, nullptr))
            return;
        // A second object opens the finished file, and its entries supply the offsets and stored
        // sizes that the plain read baseline needs.
        TComposedFile reader;
        if (!reader.Init(wxString(path.c_str()), u"bench", -1) || reader.GetCount() != kContainerMembers)
            return;
        entries.resize(kContainerMembers);
        for (int i = 0; i < kContainerMembers; ++i)
            if (!reader.GetEntry(i, entries[size_t(i)]))
                return;
        ok = true;
    }
};

// Built on the first call and shared by the runs with one and four threads. Callers fetch it
// before their timed loop, so building it is not measured.
TContainer& Container()
{
    static TContainer s_container;
    return s_container;
}

/// Runs load(member, slot) for every member, split over threads round robin.
template <class F>
void ForMembers(int threads, F&& load)
{
    // With one thread the calls run directly on the caller, so no thread start is counted.
    if (threads == 1) {
        for (int i = 0; i < kContainerMembers; ++i)
            load(i, 0);
        return;
    }
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t, threads, &load] {
            // With 4 threads, worker 1 takes members 1, 5, 9 up to 253, which is 64 each. The slot
            // equals the worker's number, so no two threads share one.
            for (int i = t; i < kContainerMembers; i += threads)
                load(i, t);
        });
    // The workers hold load by reference, so all of them must be joined before this function
    // returns.
    for (std::thread& worker : workers)
        worker.join();
}

void LoadMembers(benchmark::State& state, int threads)
{
    TContainer& container = Container();
    if (!container.ok) {
        state.SkipWithError("the container could not be built");
        return;
    }
    TComposedFile manager;
    manager.Init(wxString(container.path.c_str()), u"bench", -1);
    // One memory file per slot lets each worker reuse its own without locking, while the manager
    // is shared by all of them.
    std::vector<TMemoryFile> memories(static_cast<size_t>(threads));
    // Atomic because several workers may count a failure at once. It is read only after the joins.
    std::atomic<int> failures{0};
    for (auto _ : state) {
        ForMembers(threads, [&](int i, int slot) {
            if (!manager.LoadIntoMemory(memories[size_t(slot)], container.virtualPaths[size_t(i)], i))
                ++failures;
        });
    }
    if (failures > 0)
        state.SkipWithError("a member did not load");
}

void PreadMembers(benchmark::State& state, int threads)
{
    TContainer& container = Container();
    if (!container.ok) {
        state.SkipWithError("the container could not be built");
        return;
    }
    // One open file serves all threads. Each read names its own offset, so the workers do not
    // depend on a shared file position.
    TReadFile file(container.path);
    std::atomic<int> failures{0};
    for (auto _ : state) {
        ForMembers(threads, [&](int i, int) {
            // A new block per member, as a loader needs one.
            const TComposedEntry& entry = container.entries[size_t(i)];
            // Plain new leaves the bytes uninitialised, so the baseline pays for the allocation
            // and the read but not for zeroing the block.
            std::unique_ptr<uint8_t[]> block(new uint8_t[entry.m_iStoredSize]);
            if (!file.ReadAt(block.get(), entry.m_iStoredSize, entry.m_iOffset))
                ++failures;
            benchmark::DoNotOptimize(block.get());
        });
    }
    if (failures > 0)
        state.SkipWithError("a member could not be read");
}

void RegisterAll()
{
    Compare("utf8_to_utf16", "UTF-8 -> UTF-16 (`FromUTF8`)", "1 MB mixed text", "iconv", SpeedAtLeast(1.0),
            BM_FromUTF8, BM_IconvFromUTF8);
    Compare("utf16_to_utf8", "UTF-16 -> UTF-8 (`ToUTF8`)", "1 MB mixed text", "iconv", SpeedAtLeast(1.0), BM_ToUTF8,
            BM_IconvToUTF8);

    // A log line is written and flushed to two streams, standard output and the file, where the
    // baseline writes one: the same fprintf + fflush to both measures 1.51-1.53x the baseline
    // pinned on a loaded machine (LogMessage 1.36-2.11x), and about 2x was read in a full run.
    const TPair log =
        Compare("log_line", "log line with flush (`LogMessage`)", "100k lines to a file, stdout to /dev/null",
                "fprintf + fflush", TimeAtMost(2.2), BM_LogLine, BM_FprintfLine);
    // Both sides get the same fixed count instead of one chosen by the library, which matches the
    // stated workload and bounds the size of the files.
    log.m_pMeasured->Iterations(kLogLines);
    log.m_pBaseline->Iterations(kLogLines);

    Compare("scramble", "scrambling (`TMemoryBuffer::Scramble`)", "64 MB", "memcpy", SpeedAtLeast(0.25),
            BM_Scramble, BM_Memcpy64);

    struct TSortCase {
        const char* m_id;
        const char* m_workload;
        uint32_t m_count;
        bool m_bSorted;
        double m_speedup;
    };
    static const TSortCase kSortCases[] = {
        {"radix_10k_random", "10k random floats", 10000, false, 2.0},
        {"radix_100k_random", "100k random floats", 100000, false, 2.0},
        {"radix_10k_sorted", "10k sorted floats", 10000, true, 5.0},
        {"radix_100k_sorted", "100k sorted floats", 100000, true, 5.0},
    };
    for (const int threads : {1, 4}) {
        const std::string id = "container_load_" + std::to_string(threads);
        const std::string workload = "all 256 members (16-512 KB, 66 MB), " + std::to_string(threads) +
                                     (threads == 1 ? " thread" : " threads");
        // The thread count is captured by value because the lambdas run later, from
        // RunComparisons, when the loop variable is gone.
        Compare(
            id, "container member load (`TComposedFile::LoadIntoMemory`)", workload, "new block + pread",
            SpeedAtLeast(0.9), [threads](benchmark::State& state) { LoadMembers(state, threads); },
            [threads](benchmark::State& state) { PreadMembers(state, threads); });
    }

    for (const TSortCase& c : kSortCases)
        Compare(
            c.m_id, "radix sorter (`TRadixSorter`)", c.m_workload, "std::sort of indices",
            SpeedAtLeast(c.m_speedup), [c](benchmark::State& state) { RadixSort(state, c.m_count, c.m_bSorted); },
            [c](benchmark::State& state) { IndexSort(state, c.m_count, c.m_bSorted); });
}

} // namespace

// Registration has to come first, since RunComparisons runs what Compare has set up. The texts and
// the container are made when a benchmark first asks for them.
int main(int argc, char** argv)
{
    RegisterAll();
    return RunComparisons(argc, argv);
}
