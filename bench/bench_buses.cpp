// Audio buses: the resampler with both shelf filters beside a plain scalar
// interpolation and direct-form biquad loop, and one block of a mix over eight
// filtered sound buses beside the same eight sound buses processed one by one;
// the block time is noted as a share of the block's 23.2 ms.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "mmedialib/buses/audioSourceBus.h"
#include "mmedialib/buses/mixBus.h"
#include "mmedialib/soundtools.h"
#include "platform/alfilter.h"
#include "support/benchtable.h"
#include "support/tempdir.h"

namespace
{

using namespace qjbench;
using namespace soundengine;

constexpr int kFrames = 1024;
// Positions are fixed point with 12 fraction bits, so 4,096 is one source frame. The exact step
// would be 48000 / 44100 * 4096 = 4458.2, taken here as 4459.
constexpr int kIncrement = 4459; // 48 kHz to 44.1 kHz
constexpr int kBuses = 8;

std::vector<float> Input()
{
    // Two samples more than kFrames leave room for interpolation to read past the current one.
    std::vector<float> s(kFrames + 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.5f * std::sin(0.05f * float(i));
    return s;
}

void ResampleAndFilter(benchmark::State& state)
{
    const std::vector<float> src = Input();
    std::vector<float> resampled(kFrames), filtered(kFrames);
    ALfilterState low, high;
    // Chosen once before the loop, so only the resampling call itself is timed.
    const ResamplerFunc resample = SelectResampler(1);
    // Output frames that fit the input: 1024 * 4096 / 4459 rounds down to 940. The last one starts
    // at source position 1022.2, so the plain loop reads no further than sample 1023.
    const int count = int((int64_t(kFrames) * 4096) / kIncrement);
    for (auto _ : state) {
        resample(src.data(), 0, kIncrement, resampled.data(), count);
        // Setting the parameters is inside the timed loop, so its cost counts for each block. The
        // frequency is passed as a fraction of the 44.1 kHz output rate.
        ALfilterState_setParams(&low, eALFilterHighShelf, 0.45f, 500.0f / 44100.0f, 1.6f);
        ALfilterState_setParams(&high, eALFilterLowShelf, 0.55f, 500.0f / 44100.0f, 1.6f);
        benchmark::DoNotOptimize(DoFilters(&low, &high, filtered.data(), resampled.data(), count, 3));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

/// The same work written plainly: interpolation in one loop, two biquads in another.
void PlainLoops(benchmark::State& state)
{
    const std::vector<float> src = Input();
    std::vector<float> resampled(kFrames), filtered(kFrames);
    const int count = int((int64_t(kFrames) * 4096) / kIncrement);
    // The histories live outside the timed loop, so the filters run on from block to block as they
    // would in a continuous stream.
    float s1[4] = {0, 0, 0, 0}, s2[4] = {0, 0, 0, 0};
    const float c1[5] = {0.98f, -1.9f, 0.93f, -1.91f, 0.92f};
    const float c2[5] = {1.01f, -1.95f, 0.95f, -1.93f, 0.94f};
    for (auto _ : state) {
        int64_t position = 0;
        for (int i = 0; i < count; ++i, position += kIncrement) {
            // The upper bits pick the sample and the lower 12 the fraction. For the second output
            // frame, 4459 gives sample 1 and 363 / 4096, about 0.089 of the way to sample 2.
            const size_t p = size_t(position >> 12);
            const float f = float(position & 4095) * (1.0f / 4096.0f);
            resampled[size_t(i)] = src[p] + (src[p + 1] - src[p]) * f;
        }
        for (const auto& pair : {std::pair{c1, s1}, std::pair{c2, s2}}) {
            const float* c = pair.first;
            float* h = pair.second;
            // The first filter reads the resampled input. The second reads the first one's output
            // and writes over it in place.
            const float* in = pair.first == c1 ? resampled.data() : filtered.data();
            for (int i = 0; i < count; ++i) {
                // h[0] and h[1] hold the last two inputs, h[2] and h[3] the last two outputs.
                const float y = c[0] * in[i] + c[1] * h[0] + c[2] * h[1] - c[3] * h[2] - c[4] * h[3];
                h[1] = h[0];
                // The input must be saved before filtered is written below, because in the second
                // pass both are the same array.
                h[0] = in[i];
                h[3] = h[2];
                h[2] = y;
                filtered[size_t(i)] = y;
            }
        }
        benchmark::DoNotOptimize(filtered.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

const std::string& ToneFile()
{
    // The directory is static as well, so the tone stays available to buses made later. The file
    // is generated only once.
    static TTempDir s_dir;
    static const std::string s_path = [] {
        const std::string path = s_dir / "tone.wav";
        RunTool("sox -n -r 48000 -c 2 -b 16 " + path + " synth 20 sine 220 sine 330 vol 0.5");
        return path;
    }();
    return s_path;
}

// Each call makes a separate bus on the same file, so every sound keeps its own playing position.
std::unique_ptr<AudioBus> FilteredSoundBus()
{
    const std::string text = "[{'type':'sound','src':'" + ToneFile() + "','volume':-2,'pitch':1,'lpf':30,'hpf':20}]";
    return CreateAudioBusFromText(FromUTF8(text), nullptr);
}

std::unique_ptr<MixBus> MixOfEight()
{
    auto mix = std::make_unique<MixBus>();
    for (int i = 0; i < kBuses; ++i)
        mix->m_children.push_back(FilteredSoundBus());
    return mix;
}

/// Renders blocks of root; a tree whose sounds ended is made again outside the timing.
template <class Make>
void RenderBlocks(benchmark::State& state, Make make)
{
    // Both sides come as a list of roots, one mix or eight single buses, so the same loop drives
    // them.
    auto tree = make();
    std::vector<float> block(kBusBlockFloats);
    int blocks = 0;
    for (auto _ : state) {
        // A tree renders 800 blocks. The next pass replaces it and counts itself as block 1, so no
        // timed block falls after the end of the tone.
        if (++blocks > 800) { // 800 blocks are 18.6 s of the 20 s tone at pitch 1
            state.PauseTiming();
            tree = make();
            blocks = 1;
            state.ResumeTiming();
        }
        for (auto& bus : tree) {
            // Cleared before each root, so no bus starts from the output of the one before.
            std::fill(block.begin(), block.end(), 0.0f);
            benchmark::DoNotOptimize(bus->Process(block.data(), kBusBlockFloats));
        }
        benchmark::ClobberMemory();
    }
}

std::vector<std::unique_ptr<AudioBus>> OneMix()
{
    std::vector<std::unique_ptr<AudioBus>> tree;
    tree.push_back(MixOfEight());
    return tree;
}

std::vector<std::unique_ptr<AudioBus>> EightAlone()
{
    std::vector<std::unique_ptr<AudioBus>> buses;
    for (int i = 0; i < kBuses; ++i)
        buses.push_back(FilteredSoundBus());
    return buses;
}

// Measures by hand, outside the benchmark library, to report an absolute time. 400 blocks take
// about 9.3 s of the tone, so the tree need not be made again.
void NoteBlockShare()
{
    auto tree = OneMix();
    std::vector<float> block(kBusBlockFloats);
    const int blocks = 400;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < blocks; ++i) {
        std::fill(block.begin(), block.end(), 0.0f);
        tree[0]->Process(block.data(), kBusBlockFloats);
    }
    // Average microseconds per block. A block of 1024 frames at 44.1 kHz lasts 23,219.95 us, so
    // 232.2 us would be noted as 1.00%.
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / blocks;
    char line[160];
    std::snprintf(line, sizeof(line),
                  "mix of %d filtered 48 kHz stereo sound buses: %.1f us per block, %.2f%% of the block's 23.2 ms",
                  kBuses, us, us / 23219.95 * 100.0);
    AddNote(line);
}

} // namespace

int main(int argc, char** argv)
{
    Compare("bus_resample_filter", "resampler + both shelf filters (`SelectResampler`, `DoFilters`)",
            "1024 frames 48 kHz to 44.1 kHz", "scalar interpolation + direct-form biquad loops", SpeedAtLeast(0.67),
            ResampleAndFilter, PlainLoops);
    // The lambdas bind the tree maker, leaving a function that takes only the state.
    Compare(
        "bus_mix8", "mix bus block (`MixBus::Process`)", "8 filtered sound buses, 48 kHz stereo",
        "8 sound-bus `Process` calls", TimeAtMost(1.3), [](benchmark::State& state) { RenderBlocks(state, OneMix); },
        [](benchmark::State& state) { RenderBlocks(state, EightAlone); });
    NoteBlockShare();
    return RunComparisons(argc, argv);
}
