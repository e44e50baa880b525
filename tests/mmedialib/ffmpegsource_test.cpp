// The FFmpeg data source against the samples the ffmpeg tool decodes from the same files.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include <utility>

#include "support/logcapture.h"
#include "support/tempdir.h"
#include "mmedialib/audioDataSourceFFMPEG.h"
#include "mmedialib/soundtools.h"

using namespace soundengine;

namespace {

// Checks decoding, seeking and time reporting of a source that reads a whole audio file from
// memory. The fixture has the ffmpeg tool encode generated tones, and Reference has it decode them
// again as the yardstick. Streams with extreme timestamps are assembled byte by byte instead:
// Element, Big, Text and Join build the pieces, and PcmMatroska puts them together, so those tests
// need no tool. Each test declares the file's bytes before the source, so they outlive the source
// that reads them.
const char* const kMono = "aevalsrc=0.5*sin(440*2*PI*t):s=44100:d=3:c=mono";
const char* const kStereo = "aevalsrc=0.4*sin(440*2*PI*t)|0.4*sin(660*2*PI*t):s=44100:d=3:c=stereo";
// Every channel has a frequency of its own, so a wrong downmix or swapped channels would change
// the samples and not pass unnoticed.
const char* const kSurround = "aevalsrc=0.3*sin(440*2*PI*t)|0.3*sin(550*2*PI*t)|0.3*sin(660*2*PI*t)|"
                              "0.2*sin(110*2*PI*t)|0.3*sin(770*2*PI*t)|0.3*sin(880*2*PI*t):s=44100:d=3:c=5.1";

class FFmpegSourceTest : public ::testing::Test
{
  protected:
    /// Encodes 3 s of the generator into name; true on success.
    bool Make(const std::string& name, const char* generator, const std::string& codec)
    {
        // The codec argument is a piece of the command line such as "-c:a flac". The container
        // follows from the extension of the name.
        return RunTool("ffmpeg -v error -y -f lavfi -i \"" + std::string(generator) + "\" " + codec + " " +
                       (m_dir / name));
    }
    /// What the ffmpeg tool decodes: 16-bit samples at 48 kHz with the channels.
    std::vector<int16_t> Reference(const std::string& name, int channels)
    {
        const std::string raw = m_dir / (name + ".raw");
        // Raw s16le has no header, so the bytes of the file are the samples. Rate and channel
        // count are set to what the source delivers, which allows a comparison sample by sample. A
        // failed run returns an empty vector, which the caller must check for.
        if (!RunTool("ffmpeg -v error -y -i " + (m_dir / name) + " -ar 48000 -ac " + std::to_string(channels) +
                     " -f s16le " + raw))
            return {};
        return Samples16(ReadFileBytes(raw));
    }

    TTempDir m_dir;
};

TEST_F(FFmpegSourceTest, DecodesLikeTheFFmpegTool)
{
    struct TCase {
        const char* m_name;
        const char* m_generator;
        const char* m_codec;
        int m_iChannels; // delivered
    } cases[] = {
        {"mono.flac", kMono, "-c:a flac", 1},     {"surround.flac", kSurround, "-c:a flac", 2},
        {"mono.mp3", kMono, "-c:a libmp3lame", 1}, {"stereo.mp3", kStereo, "-c:a libmp3lame", 2},
        {"mono.m4a", kMono, "-c:a aac", 1},        {"surround.m4a", kSurround, "-c:a aac", 2},
    };
    for (const TCase& c : cases) {
        ASSERT_TRUE(Make(c.m_name, c.m_generator, c.m_codec)) << c.m_name;
        const auto expected = Reference(c.m_name, c.m_iChannels);
        ASSERT_FALSE(expected.empty()) << c.m_name;
        const auto file = ReadFileBytes(m_dir / c.m_name);
        auto source = CreateAudioDataSource(file.data(), static_cast<int>(file.size()));
        // The factory chooses the class by the content of the file. Without this check another
        // decoder could pass the comparison and the FFmpeg source would not have been tested at
        // all.
        ASSERT_NE(dynamic_cast<AudioDataSourceFFMPEG*>(source.get()), nullptr) << c.m_name;
        // The tolerance leaves room for the padding of lossy encoders: one MP3 frame of 1152
        // samples lasts 26.1 ms at 44.1 kHz.
        EXPECT_NEAR(source->GetLength(), 3000, 27) << c.m_name;

        const auto bytes = ReadAll(*source, 65536);
        EXPECT_EQ(source->GetFormat(), c.m_iChannels == 1 ? 0x1101 : 0x1103) << c.m_name;
        EXPECT_EQ(source->GetChannels(), c.m_iChannels) << c.m_name;
        EXPECT_EQ(source->GetSampleRate(), 48000) << c.m_name;
        const auto ours = Samples16(bytes);
        const auto frames = static_cast<long>(ours.size() / c.m_iChannels);
        const auto expectedFrames = static_cast<long>(expected.size() / c.m_iChannels);
        EXPECT_LE(std::labs(frames - expectedFrames), 1) << c.m_name << " " << frames << " " << expectedFrames;
        int worst = 0;
        // The lengths may differ by a frame at the resampler's end, so only the part both have is
        // compared, with at most two 16-bit steps of difference.
        for (size_t i = 0; i < std::min(ours.size(), expected.size()); ++i)
            worst = std::max(worst, std::abs(ours[i] - expected[i]));
        EXPECT_LE(worst, 2) << c.m_name;

        // Odd read sizes cut chunks without losing a byte.
        auto again = CreateAudioDataSource(file.data(), static_cast<int>(file.size()));
        EXPECT_TRUE(ReadAll(*again, 1001) == bytes) << c.m_name;
    }
}

// Looping depends on this: after the end has been reached, Seek(0) must clear the end state and
// whatever the decoder and resampler still hold. Any remainder would change the first 20000 bytes,
// which are 5000 stereo frames.
TEST_F(FFmpegSourceTest, SeekToTheStartAtTheEndRepeatsTheFirstSamples)
{
    ASSERT_TRUE(Make("loop.flac", kStereo, "-c:a flac"));
    const auto file = ReadFileBytes(m_dir / "loop.flac");
    AudioDataSourceFFMPEG source;
    ASSERT_TRUE(source.Open(file.data(), static_cast<int>(file.size())));
    std::vector<uint8_t> first(20000), again(20000), rest(65536);
    ASSERT_EQ(source.Read(first.data(), 20000), 20000);
    while (source.Read(rest.data(), 65536) > 0) {
    }
    EXPECT_NEAR(source.GetPosition(), 3000, 30);
    source.Seek(0);
    EXPECT_EQ(source.GetPosition(), 0);
    ASSERT_EQ(source.Read(again.data(), 20000), 20000);
    EXPECT_EQ(again, first);
    source.Seek(1500);
    // Seeking to the start is exact, but a target inside the stream may land on a nearby packet,
    // hence the 100 ms of tolerance.
    EXPECT_NEAR(source.GetPosition(), 1500, 100);
    ASSERT_EQ(source.Read(again.data(), 4), 4);
    EXPECT_NEAR(source.GetPosition(), 1500, 100);
}

// A read is cut to whole 16-bit samples, not to whole stereo frames. The first two bytes are a
// left sample, and the second read must go on with the right sample of the same frame.
TEST_F(FFmpegSourceTest, ThreeBytesOfRoomTakeTwo)
{
    ASSERT_TRUE(Make("short.flac", kStereo, "-c:a flac"));
    const auto file = ReadFileBytes(m_dir / "short.flac");
    AudioDataSourceFFMPEG source;
    ASSERT_TRUE(source.Open(file.data(), static_cast<int>(file.size())));
    std::vector<uint8_t> buffer(3);
    EXPECT_EQ(source.Read(buffer.data(), 3), 2);
    EXPECT_EQ(source.Read(buffer.data(), 3), 2);
}

TEST_F(FFmpegSourceTest, FileWithoutAudioIsRefused)
{
    ASSERT_TRUE(RunTool("ffmpeg -v error -y -f lavfi -i testsrc=size=32x32:rate=5:duration=0.4 -c:v mpeg4 " +
                        (m_dir / "video.mp4")));
    const auto file = ReadFileBytes(m_dir / "video.mp4");
    // The refusal is logged as a warning, so it must appear when warnings are captured and be
    // absent when only errors are.
    for (int level : {eLogWarning, eLogError}) {
        TLogCapture log(level);
        EXPECT_FALSE(CreateAudioDataSource(file.data(), static_cast<int>(file.size())));
        EXPECT_EQ(log.Contains("no audio stream found"), level == eLogWarning) << level;
    }
    TLogCapture log(eLogWarning);
    // Three bytes fail already when the container is opened, a different path from the video
    // above, which opens but has no audio stream.
    const uint8_t junk[3] = {1, 2, 3};
    EXPECT_FALSE(CreateAudioDataSource(junk, 3));
    EXPECT_TRUE(log.Contains("avformat_open_input failed"));
}

} // namespace

namespace {

// The two files are written without an info frame or ID3v2 tag, so their frames can be put one
// after the other as a single stream whose rate and channels change halfway.
TEST_F(FFmpegSourceTest, FramesOfAnotherFormatGetANewResampler)
{
    // 1 s of 44.1 kHz mono, then 1 s of 22.05 kHz stereo, in one stream.
    const std::string first = m_dir / "a.mp3", second = m_dir / "b.mp3";
    ASSERT_TRUE(RunTool("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
                        "-write_xing 0 -id3v2_version 0 " + first));
    ASSERT_TRUE(RunTool("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -ac 2 "
                        "-write_xing 0 -id3v2_version 0 " + second));
    std::vector<uint8_t> file = ReadFileBytes(first);
    const std::vector<uint8_t> rest = ReadFileBytes(second);
    file.insert(file.end(), rest.begin(), rest.end());
    AudioDataSourceFFMPEG source;
    ASSERT_TRUE(source.Open(file.data(), static_cast<int>(file.size())));
    const auto frames = ReadAll(source).size() / 2;
    // The output format is settled by the first frames, so the later stereo frames must be mixed
    // down to mono. That is also why two bytes count as one frame above.
    EXPECT_EQ(source.GetChannels(), 1);
    // Two seconds are 96000 frames, plus encoder padding. Had the second half gone through the
    // 44.1 kHz resampler, its 22050 frames would give only 24000, about 72000 in all.
    EXPECT_GT(frames, 48000u * 195 / 100);
    EXPECT_LT(frames, 48000u * 220 / 100);
}

} // namespace

namespace {

/// One EBML element: its id bytes, its size as a length-marked number, its data.
std::vector<uint8_t> Element(std::initializer_list<uint8_t> id, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out(id);
    const uint64_t size = data.size();
    int bytes = 1;
    // A size of n bytes carries 7 * n value bits, and the pattern with all of them set is reserved
    // for an unknown size, hence the - 1. So 126 still fits one byte, while 127 needs two.
    while (bytes < 8 && size >= (uint64_t(1) << (7 * bytes)) - 1)
        ++bytes;
    // The marker bit stands just above the value bits and tells a reader the length: 126 becomes
    // FE, 127 in two bytes becomes 40 7F.
    const uint64_t marked = size | (uint64_t(1) << (7 * bytes));
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(marked >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Writes the highest byte first at a fixed width, as Matroska stores its numbers: Big(500, 2)
// gives 01 F4. Bits beyond the width are dropped.
std::vector<uint8_t> Big(uint64_t value, int bytes)
{
    std::vector<uint8_t> out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
    return out;
}

std::vector<uint8_t> Text(const char* text)
{
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

/// Matroska audio of 1 s, 48 kHz mono 16-bit PCM in blocks of 10 ms, timed in nanoseconds
/// from first (the stream's start time); the last block comes lastGap nanoseconds later than
/// its place. A declared duration (nanoseconds) is written when it is not 0.
std::vector<uint8_t> PcmMatroska(uint64_t first, uint64_t lastGap = 0, double duration = 0)
{
    const auto header = Element({0x1A, 0x45, 0xDF, 0xA3},
                                Join({Element({0x42, 0x86}, {1}), Element({0x42, 0xF7}, {1}),
                                      Element({0x42, 0xF2}, {4}), Element({0x42, 0xF3}, {8}),
                                      Element({0x42, 0x82}, Text("matroska")), Element({0x42, 0x87}, {4}),
                                      Element({0x42, 0x85}, {2})}));
    // Copies the bits of the double into an integer, so that Big can write them highest byte first
    // on a machine of either byte order.
    const auto doubleBits = [](double value) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof(value));
        return bits;
    };
    // The first element sets the tick to one nanosecond, so the cluster times and the declared
    // duration are plain nanoseconds. Without a duration the empty vector adds nothing to the
    // joined bytes.
    const auto info = Element({0x15, 0x49, 0xA9, 0x66},
                              Join({Element({0x2A, 0xD7, 0xB1}, {1}), Element({0x4D, 0x80}, Text("test")),
                                    Element({0x57, 0x41}, Text("test")),
                                    duration != 0 ? Element({0x44, 0x89}, Big(doubleBits(duration), 8))
                                                  : std::vector<uint8_t>{}}));
    const uint64_t rateBits = doubleBits(48000);
    const auto audio = Element({0xE1}, Join({Element({0xB5}, Big(rateBits, 8)), Element({0x9F}, {1}),
                                             Element({0x62, 0x64}, {16})}));
    const auto tracks = Element({0x16, 0x54, 0xAE, 0x6B},
                                Element({0xAE}, Join({Element({0xD7}, {1}), Element({0x73, 0xC5}, {1}),
                                                      Element({0x83}, {2}),
                                                      Element({0x86}, Text("A_PCM/INT/LIT")), audio})));
    // The segment's size is left unknown.
    const std::vector<uint8_t> segment = {0x18, 0x53, 0x80, 0x67, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> file = Join({header, segment, info, tracks});
    // A cluster per block: a block's own offset reaches only 32767 ns.
    for (int block = 0; block < 100; ++block) {
        std::vector<uint8_t> data = {0x81, 0, 0, 0x80};
        for (int i = 0; i < 480; ++i) {
            // The phase counts samples from the start of the stream, so the tone runs on smoothly
            // from block to block. 100 blocks of 480 samples make 48000, or 96000 bytes.
            const auto sample = int16_t(8000 * std::sin(2 * std::numbers::pi * 440 * (block * 480 + i) / 48000));
            data.push_back(uint8_t(sample));
            data.push_back(uint8_t(uint16_t(sample) >> 8));
        }
        const auto cluster = Element({0x1F, 0x43, 0xB6, 0x75},
                                     Join({Element({0xE7}, Big(first + uint64_t(block) * 10000000 +
                                                                   (block == 99 ? lastGap : 0),
                                                               8)),
                                           Element({0xA3}, data)}));
        file.insert(file.end(), cluster.begin(), cluster.end());
    }
    return file;
}

TEST(FFmpegSourceTimestamps, SeekNearTheEndOfTheTimestampRange)
{
    // The stream starts less than an int's worth of milliseconds before the largest timestamp:
    // a seek target added to the start must not overflow.
    const auto file = PcmMatroska(0x7FFC000000000000);
    AudioDataSourceFFMPEG source;
    ASSERT_TRUE(source.Open(file.data(), static_cast<int>(file.size())));
    std::vector<uint8_t> first(4000), again(4000);
    ASSERT_EQ(source.Read(first.data(), 4000), 4000);
    // Beyond the end the last block (at 990 ms) is read next.
    const std::pair<int, int> seeks[] = {{INT_MAX, 990}, {2000000000, 990}, {1200000000, 990}, {500, 500}};
    for (const auto& [ms, position] : seeks) {
        source.Seek(ms);
        // Positions count from the start of the stream, not from timestamp 0. Blocks begin every
        // 10 ms, so 500 is met exactly by block 50.
        EXPECT_EQ(source.GetPosition(), position) << ms;
        std::vector<uint8_t> rest(4000);
        EXPECT_GT(source.Read(rest.data(), 4000), 0) << ms;
    }
    source.Seek(0);
    EXPECT_EQ(source.GetPosition(), 0);
    ASSERT_EQ(source.Read(again.data(), 4000), 4000);
    EXPECT_EQ(again, first);
}

TEST(FFmpegSourceTimestamps, PositionBeyondTheIntRangeStaysAtItsEnd)
{
    // A block stamped about 116 days on, in milliseconds past what an int holds.
    const auto file = PcmMatroska(0, 10000000000000000);
    AudioDataSourceFFMPEG source;
    ASSERT_TRUE(source.Open(file.data(), static_cast<int>(file.size())));
    // The gap before the last block is not filled with silence: the source still delivers just the
    // 96000 bytes in the file. Only the position follows the timestamp, and 10^10 ms is held at
    // INT_MAX.
    EXPECT_EQ(ReadAll(source).size(), 96000u);
    EXPECT_EQ(source.GetPosition(), INT_MAX);
}

TEST(FFmpegSourceTimestamps, DeclaredLengthBeyondTheIntRangeStaysAtItsEnd)
{
    // Declared durations in nanoseconds: 1 s, then some 104 and 116 days.
    const std::pair<double, int> cases[] = {{1e9, 1000}, {9e18, INT_MAX}, {1e19, INT_MAX}};
    // Of the two oversized durations, 9e18 still fits a signed 64-bit number of nanoseconds and
    // 1e19 does not, so both the narrowing to int and the conversion from double are covered.
    for (const auto& [declared, length] : cases) {
        const auto file = PcmMatroska(0, 0, declared);
        AudioDataSourceFFMPEG source;
        ASSERT_TRUE(source.Open(file.data(), static_cast<int>(file.size())));
        EXPECT_EQ(source.GetLength(), length) << declared;
    }
}

} // namespace
