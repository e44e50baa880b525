// The sound decoders over a file held in memory, read whole in the player's block sizes.
// The first input byte holds the options, the rest is the file:
//   bits 0-2  the decoder: 0 the one CreateAudioDataSource picks by the first bytes; 1 WAVE,
//             2 Ogg Vorbis, 3 Ogg Opus, 4 FFmpeg, whatever the bytes; 5-7 as 0.
//   bits 3-4  the block: 65,536 bytes (the stream's buffer), 8,196 (the waveform summary),
//             4,096, or 333 (an odd size).
//   bit 5     seek to the middle after the first block and read on from there.
// Checks: nothing crashes, leaks or hangs; no read reports more bytes than it was given room for.

#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "mmedialib/audioDataSource.h"
#include "mmedialib/audioDataSourceFFMPEG.h"

namespace
{

using namespace soundengine;

/// Decoded bytes read per input at most: enough to reach every decoder state, bounded in time.
constexpr size_t kMaxDecodedBytes = 32u << 20;

std::unique_ptr<AudioDataSource> Open(int decoder, const uint8_t* data, int size)
{
    std::unique_ptr<AudioDataSource> source;
    switch (decoder) {
    case 1:
        source = std::make_unique<AudioDataSourceWave>();
        break;
    case 2:
        source = std::make_unique<AudioDataSourceOggVorbis>();
        break;
    case 3:
        source = std::make_unique<AudioDataSourceOggOpus>();
        break;
    case 4:
        source = std::make_unique<AudioDataSourceFFMPEG>();
        break;
    default:
        return CreateAudioDataSource(data, size);
    }
    if (!source->Open(data, size))
        source.reset();
    return source;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(false);
    fuzz::TInput input(data, size);
    const uint8_t options = input.Byte();
    static constexpr int kBlocks[] = {65536, 8196, 4096, 333};
    const int block = kBlocks[(options >> 3) & 3];
    // The decoders borrow the bytes: an exact-size copy lets ASan see any read past them.
    const std::vector<uint8_t> file(input.Data(), input.Data() + input.Size());
    std::unique_ptr<AudioDataSource> source =
        Open(options & 7, file.empty() ? nullptr : file.data(), static_cast<int>(file.size()));
    if (!source)
        return 0;
    (void)source->GetLength();
    std::vector<uint8_t> buffer(static_cast<size_t>(block));
    size_t total = 0;
    bool seeked = !(options & 32);
    for (;;) {
        const int count = source->Read(buffer.data(), block);
        FUZZ_CHECK(count <= block);
        if (count <= 0)
            break;
        total += static_cast<size_t>(count);
        if (total > kMaxDecodedBytes)
            break;
        if (!seeked) {
            seeked = true;
            source->Seek(source->GetLength() / 2);
        }
        (void)source->GetPosition();
    }
    return 0;
}
