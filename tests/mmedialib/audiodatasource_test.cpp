// The native decoders (WAVE, Vorbis, Opus), the choice of decoder and the waveform
// summary, against sounds the command-line tools make and decode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/logcapture.h"
#include "support/tempdir.h"
#include "mmedialib/audioDataSource.h"
#include "mmedialib/soundtools.h"

using namespace soundengine;

namespace {

// Decodes sounds held in memory and checks the PCM, length, position and OpenAL format that come
// back. A test builds the file's bytes with WaveBytes or by running sox, oggenc or opusenc in a
// temporary directory, and hands them to CreateAudioDataSource, which picks the decoder from the
// content; some wave tests open AudioDataSourceWave directly. What comes back is held against a
// known byte pattern, arithmetic on rate and width, or the output of sox, oggdec or opusdec. A
// source borrows its bytes, so the vector has to outlive it. Log lines are checked too, so a
// TLogCapture is set up before the call it watches.
std::unique_ptr<AudioDataSource> Create(const std::vector<uint8_t>& bytes)
{
    return CreateAudioDataSource(bytes.data(), static_cast<int>(bytes.size()));
}

// ---------------------------------------------------------------------------------------------
// WAVE

TEST(AudioDataSourceWaveTest, LengthOfCdQualityData)
{
    // One second of sound: 44100 frames of 4 bytes are 176400 bytes, so the position after the
    // last read is 1000 ms.
    const auto bytes = WaveBytes(2, 44100, 16, 176400, std::vector<uint8_t>(176400));
    auto source = Create(bytes);
    ASSERT_NE(dynamic_cast<AudioDataSourceWave*>(source.get()), nullptr);
    EXPECT_EQ(source->GetChannels(), 2);
    EXPECT_EQ(source->GetSampleRate(), 44100);
    // OpenAL's number for 16-bit stereo; its mono counterpart in the tests below is 0x1101.
    EXPECT_EQ(source->GetFormat(), 0x1103);
    EXPECT_EQ(ReadAll(*source, 1000).size(), 176400u);
    EXPECT_EQ(source->GetPosition(), 1000);
}

TEST(AudioDataSourceWaveTest, SeekIntoALongFileLandsOnItsByte)
{
    // 61 seconds at 176400 bytes a second, long enough for a seek target whose intermediate
    // product is too big for 32 bits.
    const uint32_t size = 61u * 176400u;
    const auto bytes = WaveBytes(2, 44100, 16, size, PatternBytes(size));
    auto source = Create(bytes);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->GetLength(), 61000);
    // Turning milliseconds into bytes goes through 60000 * 176400 = 10,584,000,000, which no
    // 32-bit integer holds. A seek that multiplied in int would land on another byte.
    source->Seek(60000);
    EXPECT_EQ(source->GetPosition(), 60000);
    std::vector<uint8_t> read(64);
    ASSERT_EQ(source->Read(read.data(), 64), 64);
    // 60 s * 176400 bytes are 10,584,000, and the 44 header bytes before the samples make it
    // 10,584,044. The pattern data shows whether the read began exactly there.
    EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin() + 10584044));
}

// Three outcomes are told apart: a file cut off inside its header is refused without a word, a
// header with impossible values is refused with an error line, and a data size larger than the
// file is accepted but limited to the bytes that are there.
TEST(AudioDataSourceWaveTest, BadHeadersAreRefusedOrBounded)
{
    struct TCase {
        const char* m_name;
        std::vector<uint8_t> m_bytes;
        bool m_bOpens;
        const char* m_log; // a line that must appear; null: no line at all
        int m_iLength;
        size_t m_readBytes;
    };
    // The full file is 144 bytes, a 44-byte header and 100 bytes of samples, so both lengths used
    // below, 29 and 40, end inside the header.
    auto truncated = [](size_t n) {
        auto bytes = WaveBytes(1, 8000, 16, 100, std::vector<uint8_t>(100));
        bytes.resize(n);
        return bytes;
    };
    auto notWave = WaveBytes(1, 8000, 16, 8, std::vector<uint8_t>(8));
    // The form type stands at byte 8 of a RIFF file, after the "RIFF" tag and the 4-byte size.
    // Changing it alone keeps the file a valid RIFF container of another kind.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    auto notRiff = WaveBytes(1, 8000, 16, 8, std::vector<uint8_t>(8));
    notRiff[0] = 'X';
    // The oversized case declares 1,000,000 bytes but holds 1600, which at 8000 Hz and 2 bytes a
    // sample is 100 ms. The zero-width case asks for 4 bits, and 4 / 8 in whole bytes is 0.
    const TCase cases[] = {
        {"29 bytes", truncated(29), false, nullptr, 0, 0},
        {"40 bytes", truncated(40), false, nullptr, 0, 0},
        {"data size beyond the file", WaveBytes(1, 8000, 16, 1000000, std::vector<uint8_t>(1600)), true, nullptr, 100,
         1600},
        {"zero channels", WaveBytes(0, 8000, 16, 16, std::vector<uint8_t>(16)), false, "Error: wave file with 0 channels",
         0, 0},
        {"zero rate", WaveBytes(1, 0, 16, 16, std::vector<uint8_t>(16)), false, "Error: wave file with 1 channels, 0 Hz",
         0, 0},
        {"zero width", WaveBytes(1, 8000, 4, 16, std::vector<uint8_t>(16)), false, "0 bytes per sample", 0, 0},
        {"not RIFF", notRiff, false, "Error: not a RIFF file", 0, 0},
        {"not WAVE", notWave, false, "Error: RIFF file but not a wave file", 0, 0},
    };
    for (const TCase& c : cases) {
        TLogCapture log(eLogError);
        // Opened directly and not through the factory, so that the refusal and its log line come
        // from the wave reader itself and not from the choice of decoder.
        AudioDataSourceWave source;
        EXPECT_EQ(source.Open(c.m_bytes.data(), static_cast<int>(c.m_bytes.size())), c.m_bOpens) << c.m_name;
        if (c.m_log) {
            EXPECT_TRUE(log.Contains(c.m_log)) << c.m_name;
        } else {
            EXPECT_TRUE(log.Lines().empty()) << c.m_name;
        }
        if (!c.m_bOpens)
            continue;
        EXPECT_EQ(source.GetLength(), c.m_iLength) << c.m_name;
        // 333 is odd while a frame here is 2 bytes, so the total only comes out right if no read
        // loses the remainder of its request.
        EXPECT_EQ(ReadAll(source, 333).size(), c.m_readBytes) << c.m_name;
    }
}

TEST(AudioDataSourceWaveTest, SeeksLandOnWholeFramesInsideTheData)
{
    const auto bytes = WaveBytes(1, 44100, 16, 2000, PatternBytes(2000));
    AudioDataSourceWave source;
    ASSERT_TRUE(source.Open(bytes.data(), static_cast<int>(bytes.size())));
    // Must round down to frame 220, which is byte 440 of the data. Scaling bytes instead, 88200 *
    // 5 / 1000 = 441, would start in the middle of a sample and turn all that follows into noise.
    source.Seek(5); // 220.5 frames
    std::vector<uint8_t> read(4);
    ASSERT_EQ(source.Read(read.data(), 4), 4);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin() + 44 + 440));
    // The data lasts under 23 ms (1000 frames), so this is far past the end: the seek is harmless
    // and the next read reports the end with 0.
    source.Seek(100000);
    EXPECT_EQ(source.Read(read.data(), 4), 0);
    // A negative time counts as the start. Reading all 2000 bytes afterwards also shows that the
    // earlier seek past the end left the source usable.
    source.Seek(-20);
    EXPECT_EQ(source.GetPosition(), 0);
    EXPECT_EQ(ReadAll(source).size(), 2000u);
}

// The files are cut at an odd place while their header promises more. Passing on a partial frame
// would shift the channels of everything queued after it, so the reader has to drop the tail and
// also shorten each read to whole frames.
TEST(AudioDataSourceWaveTest, EveryReadEndsOnAWholeFrame)
{
    struct TCase {
        const char* m_name;
        int m_iChannels;
        int m_iBits;
        uint32_t m_present; ///< sample bytes in the file (the header declares more)
        int m_iChunk;       ///< bytes asked for per read
        size_t m_delivered; ///< PCM bytes of all reads
    };
    // The 24-bit stereo row holds 6004 / 6 = 1000 whole frames, delivered as 16-bit in 4000 bytes.
    // The 8-bit row grows instead, from 500 frames of 2 bytes to 2000 bytes. With six channels a
    // frame is 12 bytes and 65536 leaves 4 over, so a full read can return 65532 at most.
    const TCase cases[] = {
        {"16-bit stereo cut one byte into a frame", 2, 16, 4001, 65536, 4000},
        {"16-bit stereo cut three bytes into a frame", 2, 16, 70003, 65536, 70000},
        {"16-bit mono cut inside a sample", 1, 16, 1001, 65536, 1000},
        {"24-bit stereo cut inside a frame", 2, 24, 6004, 65536, 4000},
        {"8-bit stereo cut inside a frame", 2, 8, 1001, 65536, 2000},
        {"32-bit float mono cut inside a sample", 1, 32, 1002, 65536, 1000},
        {"six channels in blocks of 64 KiB", 6, 16, 200010, 65536, 200004},
        {"less than one frame", 2, 16, 3, 65536, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        // Declaring 1000 bytes more than are present makes the file's real end, not the header,
        // decide where the sound stops.
        const auto bytes = WaveBytes(c.m_iChannels, 8000, c.m_iBits, c.m_present + 1000, PatternBytes(c.m_present));
        AudioDataSourceWave source;
        ASSERT_TRUE(source.Open(bytes.data(), static_cast<int>(bytes.size())));
        // The frame is measured in delivered bytes, not in the file's: 24-bit stereo takes 6 bytes
        // a frame in the file but 4 here.
        const int frame = source.GetBytesPerSample() * c.m_iChannels;
        std::vector<uint8_t> all;
        std::vector<uint8_t> buffer(static_cast<size_t>(c.m_iChunk));
        for (int count; (count = source.Read(buffer.data(), c.m_iChunk)) > 0;) {
            EXPECT_EQ(count % frame, 0) << "a read of " << count << " bytes";
            all.insert(all.end(), buffer.begin(), buffer.begin() + count);
        }
        EXPECT_EQ(all.size(), c.m_delivered);
        // The frames delivered are the file's first ones, for the widths copied as they are.
        if (c.m_iBits == 16 || c.m_iBits == 32) {
            EXPECT_TRUE(std::equal(all.begin(), all.end(), bytes.begin() + 44));
        }
        const int frames = static_cast<int>(c.m_delivered) / frame;
        // The length counts whole delivered frames and rounds down: 70000 bytes of 16-bit stereo
        // are 17500 frames, 2187.5 ms, reported as 2187.
        EXPECT_EQ(source.GetLength(), frames * 1000 / 8000);
    }
}

// GoogleTest builds a new fixture object for each test, so every test gets its own temporary
// directory and file names can repeat between tests.
class AudioToolsTest : public ::testing::Test
{
  protected:
    std::string Path(const std::string& name) const { return m_dir / name; }
    TTempDir m_dir;
};

// Samples of 8 and 24 bits have to become the very 16-bit values that sox computes, byte for byte,
// which pins down both the scaling and the rounding.
TEST_F(AudioToolsTest, NarrowAndWideWaveSamplesBecomeSox16Bit)
{
    struct TCase {
        int m_iBits;
        int m_iChannels;
    } cases[] = {{8, 1}, {8, 2}, {24, 1}, {24, 2}};
    for (const TCase& c : cases) {
        const std::string name = "w" + std::to_string(c.m_iBits) + "_" + std::to_string(c.m_iChannels);
        // The wavpcm type makes sox write the plain PCM header even for 24 bits, where its
        // ordinary wav type would use the extensible one.
        ASSERT_TRUE(RunTool("sox -n -r 8000 -c " + std::to_string(c.m_iChannels) + " -b " + std::to_string(c.m_iBits) +
                            " -t wavpcm " + Path(name + ".wav") + " synth 0.25 sine 440 vol 0.9"));
        // With -D sox adds no dither, so its conversion is repeatable and an exact comparison is
        // possible.
        ASSERT_TRUE(RunTool("sox -D " + Path(name + ".wav") + " -b 16 -e signed-integer -t raw " + Path(name + ".raw")));
        const auto file = ReadFileBytes(Path(name + ".wav"));
        auto source = Create(file);
        ASSERT_TRUE(source) << name;
        EXPECT_EQ(source->GetFormat(), c.m_iChannels == 1 ? 0x1101 : 0x1103) << name;
        EXPECT_EQ(source->GetLength(), 250) << name;
        EXPECT_EQ(ReadAll(*source, 1001), ReadFileBytes(Path(name + ".raw"))) << name;
        source->Seek(100);
        EXPECT_EQ(source->GetPosition(), 100) << name;
        const auto rest = ReadAll(*source);
        // After the seek to 100 of 250 ms, 150 ms remain: 1200 frames at 8000 Hz, each of 2 bytes
        // per channel.
        EXPECT_EQ(rest.size(), 1200u * 2 * c.m_iChannels) << name;
    }
}

TEST_F(AudioToolsTest, VorbisDecodesLikeOggdec)
{
    ASSERT_TRUE(RunTool("sox -n -r 44100 -c 2 -b 16 " + Path("a.wav") + " synth 2 sine 440 sine 660 vol 0.5"));
    ASSERT_TRUE(RunTool("oggenc -Q " + Path("a.wav") + " -o " + Path("a.ogg")));
    // The -R switch leaves out the wave header, so the file holds nothing but samples and can be
    // compared with the decoded bytes directly.
    ASSERT_TRUE(RunTool("oggdec -Q -R " + Path("a.ogg") + " -o " + Path("a.raw")));
    const auto file = ReadFileBytes(Path("a.ogg"));
    auto source = Create(file);
    ASSERT_NE(dynamic_cast<AudioDataSourceOggVorbis*>(source.get()), nullptr);
    EXPECT_EQ(source->GetFormat(), 0x1103);
    EXPECT_EQ(source->GetLength(), 2000);
    const auto expected = ReadFileBytes(Path("a.raw"));
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(ReadAll(*source) == expected);
    source->Seek(1000);
    EXPECT_EQ(source->GetPosition(), 1000);
    const auto rest = ReadAll(*source, 4096);
    // Half of the two seconds is left, to the byte: the seek has to land on the exact sample and
    // not on the start of the nearest Ogg page.
    ASSERT_EQ(rest.size(), expected.size() / 2);
}

TEST_F(AudioToolsTest, VorbisLengthCountsItsFrames)
{
    ASSERT_TRUE(RunTool("sox -n -r 44100 -c 1 -b 16 " + Path("l.wav") + " synth 10 sine 300"));
    ASSERT_TRUE(RunTool("oggenc -Q " + Path("l.wav") + " -o " + Path("l.ogg")));
    const auto file = ReadFileBytes(Path("l.ogg"));
    auto source = Create(file);
    ASSERT_TRUE(source);
    // Ten seconds are 441000 frames at 44100 Hz, which give exactly 10000 ms.
    EXPECT_EQ(source->GetLength(), 10000);
    EXPECT_EQ(source->GetFormat(), 0x1101);
}

TEST_F(AudioToolsTest, OpusDecodesLikeOpusdec)
{
    ASSERT_TRUE(RunTool("sox -n -r 48000 -c 2 -b 16 " + Path("o.wav") + " synth 1.5 sine 440 sine 550 vol 0.5"));
    ASSERT_TRUE(RunTool("opusenc --quiet " + Path("o.wav") + " " + Path("o.opus")));
    ASSERT_TRUE(RunTool("opusdec --quiet --rate 48000 " + Path("o.opus") + " " + Path("o.raw")));
    const auto file = ReadFileBytes(Path("o.opus"));
    ASSERT_GT(file.size(), 28u);
    // An Ogg page header is 27 bytes plus one for each segment. The first page has a single
    // segment, so its packet starts at byte 28, with the 'O' of "OpusHead".
    // ShortDataNeverReadsPastItsEnd shows the factory choosing Opus by this byte.
    EXPECT_EQ(file[28], 'O');
    auto source = Create(file);
    ASSERT_NE(dynamic_cast<AudioDataSourceOggOpus*>(source.get()), nullptr);
    EXPECT_EQ(source->GetSampleRate(), 48000);
    EXPECT_EQ(source->GetFormat(), 0x1103);
    // Exactly the 72000 frames that went in: the start-up samples an Opus encoder puts in front
    // must not be counted.
    EXPECT_EQ(source->GetLength(), 1500);
    const auto ours = Samples16(ReadAll(*source));
    const auto theirs = Samples16(ReadFileBytes(Path("o.raw")));
    // The sizes have to agree before the loop runs, since it indexes both vectors by the length of
    // the first.
    ASSERT_EQ(ours.size(), theirs.size());
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::abs(ours[i] - theirs[i]));
    // Both dither their 16-bit output, each its own way.
    EXPECT_LE(worst, 48);
    source->Seek(500);
    EXPECT_EQ(source->GetPosition(), 500);
}

TEST_F(AudioToolsTest, ThreeChannelOggIsRefused)
{
    ASSERT_TRUE(RunTool("sox -n -r 48000 -c 3 -b 16 -t wavpcm " + Path("t.wav") + " synth 0.2 sine 440"));
    ASSERT_TRUE(RunTool("oggenc -Q " + Path("t.wav") + " -o " + Path("t.ogg")));
    ASSERT_TRUE(RunTool("opusenc --quiet " + Path("t.wav") + " " + Path("t.opus")));
    // Both Ogg decoders give the same message. The number in brackets is the file's channel count
    // and not a limit, as the next test plays files of four and more.
    for (const char* name : {"t.ogg", "t.opus"}) {
        TLogCapture log(eLogError);
        EXPECT_FALSE(Create(ReadFileBytes(Path(name)))) << name;
        EXPECT_TRUE(log.Contains("File contained more channels than we support (3).")) << name;
    }
}

TEST_F(AudioToolsTest, VorbisOfFourToEightChannelsReadsWholeFrames)
{
    // Neither 65,536 nor 8,196 bytes are whole frames of 6, 7 or 8 channels (8,196 not of 4):
    // every block size still reads the whole sound.
    for (int channels : {4, 6, 7, 8}) {
        const std::string name = "c" + std::to_string(channels);
        ASSERT_TRUE(RunTool("sox -n -r 22050 -c " + std::to_string(channels) + " -b 16 -t wavpcm " +
                            Path(name + ".wav") + " synth 1 sine 440 vol 0.5"));
        ASSERT_TRUE(RunTool("oggenc -Q " + Path(name + ".wav") + " -o " + Path(name + ".ogg")));
        ASSERT_TRUE(RunTool("oggdec -Q -R " + Path(name + ".ogg") + " -o " + Path(name + ".raw")));
        const auto file = ReadFileBytes(Path(name + ".ogg"));
        const auto expected = ReadFileBytes(Path(name + ".raw"));
        // Checks the reference itself before it is trusted: one second of 22050 frames, 2 bytes
        // per channel.
        ASSERT_EQ(expected.size(), 22050u * 2 * size_t(channels)) << name;
        // A 7-channel frame is 14 bytes: 65536 leaves 2 bytes over and 8196 leaves 6, so a read
        // has to stop short of the size asked for. Each size gets a new source and starts at the
        // first frame.
        for (int block : {65536, 8196}) {
            TLogCapture log(eLogError);
            auto source = Create(file);
            ASSERT_NE(dynamic_cast<AudioDataSourceOggVorbis*>(source.get()), nullptr) << name;
            EXPECT_EQ(source->GetChannels(), channels);
            std::vector<uint8_t> buffer(static_cast<size_t>(block));
            std::vector<uint8_t> all;
            int count = 0;
            while ((count = source->Read(buffer.data(), block)) > 0) {
                EXPECT_EQ(count % (2 * channels), 0) << name << " block " << block;
                all.insert(all.end(), buffer.begin(), buffer.begin() + count);
            }
            // Zero is the end of the sound; a negative count would mean that the loop stopped at
            // an error.
            EXPECT_EQ(count, 0) << name << " block " << block;
            EXPECT_TRUE(all == expected) << name << " block " << block;
            EXPECT_TRUE(log.Lines().empty()) << name;
        }
    }
}

TEST_F(AudioToolsTest, ChainedOpusMustKeepItsChannelCount)
{
    ASSERT_TRUE(RunTool("sox -n -r 48000 -c 2 -b 16 " + Path("s.wav") + " synth 0.5 sine 440 sine 550 vol 0.5"));
    ASSERT_TRUE(RunTool("sox -n -r 48000 -c 1 -b 16 " + Path("m.wav") + " synth 0.5 sine 330 vol 0.5"));
    // Links are Ogg streams of their own serial numbers, one after the other.
    ASSERT_TRUE(RunTool("opusenc --quiet --serial 11 " + Path("s.wav") + " " + Path("s.opus")));
    ASSERT_TRUE(RunTool("opusenc --quiet --serial 12 " + Path("s.wav") + " " + Path("s2.opus")));
    ASSERT_TRUE(RunTool("opusenc --quiet --serial 13 " + Path("m.wav") + " " + Path("m.opus")));
    const auto stereo = ReadFileBytes(Path("s.opus"));
    const auto stereo2 = ReadFileBytes(Path("s2.opus"));
    const auto mono = ReadFileBytes(Path("m.opus"));
    // The first link is taken by value, so the chain is a new vector and the three encoded files
    // stay as they are for the next one.
    auto chain = [](std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };

    // A stereo link, then a mono one: no single OpenAL format plays both.
    {
        TLogCapture log(eLogError);
        EXPECT_FALSE(Create(chain(stereo, mono)));
        // Links are counted from 0, so link 1 is the mono one. The refusal comes when the source
        // is created, before any sample has been read.
        EXPECT_TRUE(log.Contains("Ogg/Opus: link 1 has 1 channels, the first one 2"));
    }

    // Links of one channel count play one after the other, and no read reports more than asked.
    const auto twoLinks = chain(stereo, stereo2); // the source borrows the bytes
    auto source = Create(twoLinks);
    ASSERT_NE(dynamic_cast<AudioDataSourceOggOpus*>(source.get()), nullptr);
    // The last 64 bytes lie beyond the size given to Read. They keep their 0xA5 filling unless a
    // read writes too far, which the final check would show.
    std::vector<uint8_t> buffer(65536 + 64, 0xA5);
    size_t total = 0;
    int count = 0;
    while ((count = source->Read(buffer.data(), 65536)) > 0) {
        EXPECT_LE(count, 65536);
        total += size_t(count);
    }
    EXPECT_EQ(count, 0);
    // Two links of half a second make 48000 frames of 2 channels and 2 bytes, 192000 bytes in all.
    // A source that stopped after the first link would give half.
    EXPECT_EQ(total, 48000u * 2 * 2);
    EXPECT_TRUE(std::all_of(buffer.begin() + 65536, buffer.end(), [](uint8_t b) { return b == 0xA5; }));
}

TEST_F(AudioToolsTest, ChainedVorbisMustKeepItsChannelsAndRate)
{
    // Links are Ogg streams of their own serial numbers, one after the other.
    const auto link = [&](const std::string& name, int rate, int channels, int serial) {
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and
        // this lambda returns the file.
        EXPECT_TRUE(RunTool("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                            " -b 16 -t wavpcm " + Path(name + ".wav") + " synth 0.5 sine 330 vol 0.5"));
        EXPECT_TRUE(RunTool("oggenc -Q -s " + std::to_string(serial) + " " + Path(name + ".wav") + " -o " +
                            Path(name + ".ogg")));
        return ReadFileBytes(Path(name + ".ogg"));
    };
    const auto mono = link("mono", 22050, 1, 21);
    struct TCase {
        const char* m_name;
        std::vector<uint8_t> m_second;
        const char* m_said; ///< nullptr: the chain plays
    } cases[] = {
        // The OpenAL format and the rate are chosen once, from the first link: a wider later
        // link was cut into frames of the first one's width, a faster one played slow.
        {"six channels at 44.1 kHz", link("wide", 44100, 6, 22),
         "Ogg/Vorbis: link 1 has 6 channels at 44100 Hz, the first one 1 at 22050 Hz"},
        {"mono at 44.1 kHz", link("fast", 44100, 1, 23),
         "Ogg/Vorbis: link 1 has 1 channels at 44100 Hz, the first one 1 at 22050 Hz"},
        {"mono at 22.05 kHz", link("mono2", 22050, 1, 24), nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        std::vector<uint8_t> chain = mono;
        chain.insert(chain.end(), c.m_second.begin(), c.m_second.end());
        TLogCapture log(eLogError);
        auto source = Create(chain);
        if (c.m_said) {
            EXPECT_FALSE(source);
            EXPECT_TRUE(log.Contains(c.m_said));
            continue;
        }
        ASSERT_NE(dynamic_cast<AudioDataSourceOggVorbis*>(source.get()), nullptr);
        EXPECT_EQ(source->GetFormat(), 0x1101);
        // Two links of half a second at 22050 Hz: 11025 frames each, 2 bytes a frame, 44100 bytes
        // together.
        EXPECT_EQ(ReadAll(*source).size(), 2u * 11025 * 2);
        EXPECT_TRUE(log.Lines().empty());
    }
}

/// The Ogg file without its middle page: the stream's page numbers then jump, a hole.
std::vector<uint8_t> WithoutMiddlePage(const std::vector<uint8_t>& file)
{
    // Walks the file page by page. Byte 26 of a page header gives the number of segments, and that
    // many size bytes follow it; their sum is the body. Three segments of 255, 255 and 10 bytes
    // make a page of 27 + 3 + 520 = 550 bytes.
    std::vector<std::pair<size_t, size_t>> pages; // start, length
    for (size_t at = 0; at + 27 <= file.size();) {
        EXPECT_EQ(std::memcmp(file.data() + at, "OggS", 4), 0);
        const size_t segments = file[at + 26];
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments && at + 27 + i < file.size(); ++i)
            length += file[at + 27 + i];
        pages.emplace_back(at, length);
        at += length;
    }
    // With at least seven pages the middle one has index 3 or higher, which keeps the cut away
    // from the first pages, where the codec headers are, and from the last one.
    EXPECT_GT(pages.size(), 6u);
    const auto [start, length] = pages[pages.size() / 2];
    std::vector<uint8_t> holed(file.begin(), file.begin() + std::ptrdiff_t(start));
    holed.insert(holed.end(), file.begin() + std::ptrdiff_t(start + length), file.end());
    return holed;
}

TEST_F(AudioToolsTest, SamplesDecodedBeforeAHoleAreDelivered)
{
    ASSERT_TRUE(RunTool("sox -n -r 48000 -c 2 -b 16 " + Path("h.wav") + " synth 6 sine 440 sine 550 vol 0.5"));
    ASSERT_TRUE(RunTool("oggenc -Q " + Path("h.wav") + " -o " + Path("h.ogg")));
    ASSERT_TRUE(RunTool("opusenc --quiet " + Path("h.wav") + " " + Path("h.opus")));
    for (const char* name : {"h.ogg", "h.opus"}) {
        SCOPED_TRACE(name);
        const auto file = ReadFileBytes(Path(name));
        auto clean = Create(file);
        ASSERT_TRUE(clean);
        // The undamaged file decoded by the same decoder is the reference, so the comparison below
        // is exact for Opus too, whatever its dither does against opusdec.
        const auto whole = ReadAll(*clean);
        ASSERT_EQ(whole.size(), 6u * 48000 * 2 * 2);
        const auto holed = WithoutMiddlePage(file);
        TLogCapture log(eLogError);
        auto source = Create(holed);
        ASSERT_TRUE(source);
        // One read with room for the whole sound stops at the hole with what came before it.
        std::vector<uint8_t> buffer(whole.size());
        const int first = source->Read(buffer.data(), static_cast<int>(buffer.size()));
        ASSERT_GT(first, 0);
        // The missing page is the middle one, so the samples before it are about half of the
        // sound. The 65536 bytes allow for pages that do not hold equal stretches of time.
        EXPECT_LT(static_cast<size_t>(first), whole.size() / 2 + 65536);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + first, whole.begin()));
        // The hole is reported by the next read, and the sound goes on after it.
        EXPECT_LT(source->Read(buffer.data(), static_cast<int>(buffer.size())), 0);
        const auto rest = ReadAll(*source);
        EXPECT_GT(rest.size(), whole.size() / 4);
        // Both parts together stay short of the whole, since the samples of the removed page are
        // gone and must not be made up.
        EXPECT_LT(static_cast<size_t>(first) + rest.size(), whole.size());
    }
}

TEST(AudioDataSourceFactoryTest, AbsurdRatesAndChannelCountsAreRefused)
{
    // Sun AU: 24-byte header, an 8-byte annotation and 8-bit mu-law samples.
    auto au = [](uint32_t rate, uint32_t channels) {
        std::vector<uint8_t> bytes = {'.', 's', 'n', 'd'};
        // Five big-endian words after the 4-byte magic complete the 24-byte header: data offset
        // (24 + 8 = 32), data size, encoding, rate and channels.
        for (uint32_t value : {32u, 0x31A0u, 1u, rate, channels})
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back(uint8_t(value >> shift));
        bytes.resize(32, 0);
        for (int i = 0; i < 4000; ++i)
            bytes.push_back(uint8_t(0x80 + (i * 37) % 64));
        return bytes;
    };
    struct TCase {
        uint32_t m_rate;
        uint32_t m_channels;
        bool m_bPlays;
    };
    // The rates 768000 and 768001 stand on both sides of the limit. The row with 65 channels has
    // an ordinary rate, so it can only be refused for its channel count.
    const TCase cases[] = {
        {1953719872u, 9, false}, {768001u, 1, false}, {8000u, 65, false}, {768000u, 1, true}, {8000u, 2, true},
    };
    for (const TCase& c : cases) {
        const auto bytes = au(c.m_rate, c.m_channels);
        TLogCapture log(eLogError);
        auto source = Create(bytes);
        EXPECT_EQ(bool(source), c.m_bPlays) << c.m_rate << " Hz, " << c.m_channels << " channels";
        if (!c.m_bPlays) {
            EXPECT_TRUE(log.Contains("beyond any real sound")) << c.m_rate << " Hz: ";
            continue;
        }
        EXPECT_GT(ReadAll(*source).size(), 0u) << c.m_rate;
    }
}

TEST(AudioDataSourceFactoryTest, ShortDataNeverReadsPastItsEnd)
{
    struct TCase {
        std::vector<uint8_t> m_bytes;
        // A line that must appear. Null leaves the log unchecked here, unlike in
        // BadHeadersAreRefusedOrBounded, where it demands silence.
        const char* m_log;
    };
    // 29 bytes are the fewest that include byte 28, by which Opus is recognised. The case one byte
    // shorter must therefore go to Vorbis without looking at that byte.
    std::vector<uint8_t> oggOpus(29, 0);
    std::memcpy(oggOpus.data(), "OggS", 4);
    oggOpus[28] = 'O';
    const TCase cases[] = {
        {{'O', 'g', 'g', 'S'}, "Ogg/Vorbis failed"},
        {std::vector<uint8_t>(oggOpus.begin(), oggOpus.end() - 1), "Ogg/Vorbis failed"},
        {oggOpus, "Ogg/Opus failed"},
        {{'R', 'I', 'F'}, nullptr},
        {{}, nullptr},
    };
    for (const TCase& c : cases) {
        TLogCapture log(eLogError);
        // Exact-size heap copies, so that ASan sees any read beyond them.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[c.m_bytes.size() + (c.m_bytes.empty() ? 1 : 0)]);
        std::copy(c.m_bytes.begin(), c.m_bytes.end(), copy.get());
        EXPECT_FALSE(CreateAudioDataSource(copy.get(), static_cast<int>(c.m_bytes.size()))) << c.m_bytes.size();
        if (c.m_log) {
            EXPECT_TRUE(log.Contains(c.m_log)) << c.m_bytes.size();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Waveform summary

TEST_F(AudioToolsTest, PeakDataSummarisesEachReadInBlocks)
{
    // Left 16384, right -5 in every frame: three whole reads and 150 values more.
    const size_t size = 3 * 8196 + 300;
    std::vector<uint8_t> samples(size);
    for (size_t i = 0; i + 3 < size; i += 4) {
        // Little-endian 16-bit values: 00 40 is 0x4000 = 16384 for the left channel, FB FF is
        // 0xFFFB = -5 for the right one.
        samples[i] = 0x00;
        samples[i + 1] = 0x40;
        samples[i + 2] = 0xFB;
        samples[i + 3] = 0xFF;
    }
    WriteFileBytes(Path("p.wav"), WaveBytes(2, 22050, 16, static_cast<uint32_t>(size), samples));
    std::vector<int16_t> peaks, levels;
    int rate = 0, channels = 0;
    ASSERT_TRUE(BuildPeakData(wxString(Path("p.wav").c_str()), peaks, levels, &rate, &channels));
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(channels, 2);
    // The counts fit blocks of 128 values that give two peaks and one level each. A read of 8196
    // bytes has 4098 values, so 32 blocks and 2 values that are dropped and not carried into the
    // next read; the last 150 values give one block more.
    ASSERT_EQ(peaks.size(), 3u * 64 + 2);
    ASSERT_EQ(levels.size(), 3u * 32 + 1);
    EXPECT_EQ(peaks[0], 23170); // sqrt(16384 / 32767) * 32767
    EXPECT_EQ(peaks[1], 0);
    EXPECT_EQ(levels[0], 128); // sqrt(sqrt(16384^2))

    // With a .pk file beside the sound, even one of a single byte, BuildPeakData returns false.
    // The peaks are cleared first, so that the check after it shows that nothing was filled in.
    WriteFileBytes(Path("p.wav.pk"), {1});
    peaks.clear();
    EXPECT_FALSE(BuildPeakData(wxString(Path("p.wav").c_str()), peaks, levels, &rate, &channels));
    EXPECT_TRUE(peaks.empty());
    EXPECT_FALSE(BuildPeakData(wxString(Path("missing.wav").c_str()), peaks, levels, &rate, &channels));
}

} // namespace
