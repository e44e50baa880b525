// Sound decoders: Vorbis and Opus Read in 64 KiB calls over a 30 s file in memory,
// each beside a bare libvorbisfile / opusfile decode loop over the same bytes.

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include "mmedialib/audioDataSource.h"
#include "mmedialib/soundtools.h"
#include "support/benchtable.h"
#include "support/tempdir.h"

namespace
{

using namespace qjbench;

constexpr int kReadBytes = 65536;

/// 30 s of 44.1 kHz stereo music-like sound, encoded once per process by the tools.
const std::vector<uint8_t>& Encoded(const std::string& kind)
{
    static TTempDir s_dir;
    static std::vector<uint8_t> s_vorbis, s_opus;
    std::vector<uint8_t>& bytes = kind == "ogg" ? s_vorbis : s_opus;
    if (bytes.empty()) {
        const std::string wav = s_dir / "music.wav";
        RunTool("sox -n -r 44100 -c 2 -b 16 " + wav + " synth 30 pluck C3 pluck E4 vol 0.5");
        const std::string out = s_dir / ("music." + kind);
        if (kind == "ogg")
            RunTool("oggenc -Q " + wav + " -o " + out);
        else
            RunTool("opusenc --quiet " + wav + " " + out);
        bytes = ReadBytes(out);
    }
    return bytes;
}

void SourceRead(benchmark::State& state, const std::string& kind)
{
    const std::vector<uint8_t>& bytes = Encoded(kind);
    std::vector<uint8_t> buffer(kReadBytes);
    int64_t total = 0;
    for (auto _ : state) {
        auto source = soundengine::CreateAudioDataSource(bytes.data(), static_cast<int>(bytes.size()));
        if (!source) {
            state.SkipWithError("no decoder");
            return;
        }
        int count;
        while ((count = source->Read(buffer.data(), kReadBytes)) > 0)
            total += count;
    }
    benchmark::DoNotOptimize(total);
}

void BareVorbis(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Encoded("ogg");
    std::vector<char> buffer(kReadBytes);
    int64_t total = 0;
    for (auto _ : state) {
        FILE* file = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
        OggVorbis_File vorbis;
        if (ov_open(file, &vorbis, nullptr, 0) < 0) {
            state.SkipWithError("ov_open failed");
            return;
        }
        int stream = 0;
        long count;
        while ((count = ov_read(&vorbis, buffer.data(), kReadBytes, 0, 2, 1, &stream)) > 0)
            total += count;
        ov_clear(&vorbis);
    }
    benchmark::DoNotOptimize(total);
}

void BareOpus(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Encoded("opus");
    std::vector<opus_int16> buffer(kReadBytes / 2);
    int64_t total = 0;
    for (auto _ : state) {
        OggOpusFile* opus = op_open_memory(bytes.data(), bytes.size(), nullptr);
        if (!opus) {
            state.SkipWithError("op_open_memory failed");
            return;
        }
        int count;
        while ((count = op_read(opus, buffer.data(), kReadBytes / 2, nullptr)) > 0)
            total += count;
        op_free(opus);
    }
    benchmark::DoNotOptimize(total);
}

void RegisterAll()
{
    Compare(
        "vorbis_read", "Vorbis decode (`AudioDataSourceOggVorbis::Read`)", "30 s stereo, 64 KiB calls",
        "ov_read loop", SpeedAtLeast(0.8), [](benchmark::State& state) { SourceRead(state, "ogg"); }, BareVorbis);
    Compare(
        "opus_read", "Opus decode (`AudioDataSourceOggOpus::Read`)", "30 s stereo, 64 KiB calls", "op_read loop",
        SpeedAtLeast(0.8), [](benchmark::State& state) { SourceRead(state, "opus"); }, BareOpus);
}

} // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    return RunComparisons(argc, argv);
}
