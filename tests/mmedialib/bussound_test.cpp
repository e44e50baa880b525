// The sound bus: its increments, the resampled output against the linear
// formula across blocks, the shelf filters on sines, mono and stereo output,
// float data, the end of a sound, clones, and the shared sound-data cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <numbers>

#include "baselib/memfile.h"
#include "mmedialib/buses/audioSourceBus.h"
#include "mmedialib/buses/mixBus.h"
#include "mmedialib/bustools.h"
#include "support/logcapture.h"

namespace {

using namespace soundengine;

// Each test writes a WAVE into a scratch folder, builds a bus on it from JSON text and compares
// the rendered floats with values worked out in the test. Bus makes the bus, and Play joins the
// blocks of successive Render calls, so a sound goes on from one block to the next. ToneSamples
// repeats the arithmetic of WriteTone, which lets several tests demand exact equality. The
// sound-data cache outlives a single bus, so tests that look at it compare GetSoundDataCount with
// a count taken at their start.
class SoundBusTest : public ::testing::Test
{
  protected:
    std::unique_ptr<AudioSourceBus> Bus(const std::string& path, const std::string& members = "")
    {
        // The members text is pasted directly behind the src value, so it has to bring its own
        // leading comma: ",'pitch':12" ends up as [{'type':'sound','src':'...','pitch':12}].
        std::unique_ptr<AudioBus> bus =
            CreateAudioBusFromText(FromUTF8("[{'type':'sound','src':'" + path + "'" + members + "}]"), nullptr);
        // Ownership passes from the base pointer to the derived one. A null bus stays null through
        // the cast, so a test has to check the pointer before using it.
        return std::unique_ptr<AudioSourceBus>(dynamic_cast<AudioSourceBus*>(bus.release()));
    }
    /// blocks blocks in a row, interleaved.
    static std::vector<float> Play(AudioBus& bus, int blocks)
    {
        std::vector<float> all;
        for (int i = 0; i < blocks; ++i) {
            // Render starts from a zeroed buffer and the whole buffer is appended whatever Process
            // returned. Block i therefore always starts at float i * kBusBlockFloats, and a sound
            // that has ended shows up as zeros.
            const TBlock block = Render(bus);
            all.insert(all.end(), block.samples.begin(), block.samples.end());
        }
        return all;
    }
    /// The 16-bit samples of a mono tone as the bus reads them.
    static std::vector<float> ToneSamples(int rate, double frequency, double seconds, double amplitude = 0.5)
    {
        std::vector<float> samples;
        for (int i = 0; i < int(rate * seconds); ++i) {
            const double s = amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / rate);
            // Rounding to 16 bits has to match WriteTone exactly, since callers compare without
            // tolerance. An amplitude of 0.5 is 16383.5 steps at the peak, which lrint takes to
            // the even 16384, read back as about 0.500015 and not 0.5.
            samples.push_back(float(int16_t(std::lrint(s * 32767.0))) * (1.0f / 32767.0f));
        }
        return samples;
    }

    TTempDir m_dir;
};

// Increments are fixed-point source frames per output frame with 12 fractional bits, relative to
// 44100 Hz: 22050 Hz gives 2048, half a frame. Inexact quotients are expected rounded up: 48000 *
// 4096 / 44100 is 4458.23 and must give 4459. Pitch counts in semitones, so 12 doubles the factor.
// A pitch of -1000 stops at the factor 0.01 (40.96, so 41), and 1000 stops at 255 whole frames.
TEST_F(SoundBusTest, IncrementsFromRateAndPitch)
{
    const struct
    {
        int rate;
        const char* pitch;
        int increment;
        float factor;
    } cases[] = {
        {44100, "12", 8192, 2.0f},     {22050, "0", 2048, 1.0f},     {48000, "0", 4459, 1.0f},
        {44100, "0", 4096, 1.0f},      {44100, "-1000", 41, 0.01f},  {8000, "1000", 255 * 4096, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " " + c.pitch);
        const std::string path = WriteTone(m_dir, "rate" + std::to_string(c.rate) + ".wav", c.rate, 1, 440, 0.5);
        auto bus = Bus(path, std::string(",'volume':0,'pitch':") + c.pitch);
        ASSERT_TRUE(bus && bus->m_pSource);
        EXPECT_EQ(bus->m_iSampleRate, c.rate);
        Render(*bus);
        // A factor of 0 in the table means that it is not compared; that row checks only the upper
        // limit of the increment.
        if (c.factor > 0.0f)
            EXPECT_FLOAT_EQ(bus->m_fPitchFactor, c.factor);
        EXPECT_EQ(bus->ComputeIncrement(), c.increment);
    }
}

// The expected position is computed from frame 0 for every output frame instead of being carried
// along. A fraction lost or a source frame skipped at a block border would thus shift all later
// frames and be seen.
TEST_F(SoundBusTest, OutputIsTheLinearResamplingOfTheSourceAcrossBlocks)
{
    // Rates and pitches whose increments lie below, at and above one source frame, up to the
    // largest; every output frame of every block is the source linearly resampled from the start.
    const struct
    {
        int rate;
        int channels;
        const char* pitch;
        int blocks;
    } cases[] = {
        {96000, 1, "0", 30},  {96000, 2, "0", 30},   {48000, 1, "0", 30},   {48000, 1, "2", 30},
        {48000, 2, "24", 30}, {44100, 1, "0", 8},    {44100, 1, "7", 20},   {32000, 1, "-5", 8},
        {22050, 2, "0", 8},   {11025, 1, "-1000", 3}, {8000, 1, "1000", 2},
    };
    for (const auto& c : cases) {
        const std::string shape = std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels";
        SCOPED_TRACE(shape + ", pitch " + c.pitch);
        const std::string name =
            "r" + std::to_string(c.rate) + "c" + std::to_string(c.channels) + "p" + c.pitch + ".wav";
        const double frequency = 997.0;
        const double seconds = 2.0;
        // The common members count only with a volume.
        auto bus = Bus(WriteTone(m_dir, name, c.rate, c.channels, frequency, seconds),
                       std::string(",'volume':0,'pitch':") + c.pitch);
        ASSERT_TRUE(bus && bus->m_pSource);
        const std::vector<float> out = Play(*bus, c.blocks);
        const int64_t increment = bus->ComputeIncrement();
        // The samples of each channel as the bus reads them (WriteTone scales channel k by 1/(k+1)).
        std::vector<std::vector<float>> source(size_t(c.channels));
        const std::vector<float> tone = ToneSamples(c.rate, frequency, seconds);
        for (int k = 0; k < c.channels; ++k)
            for (int i = 0; i < int(c.rate * seconds); ++i) {
                // The division by k + 1 comes before the rounding, as in WriteTone. Halving the
                // already rounded sample of channel 0 could land between two 16-bit steps and
                // differ from the file.
                const double v = 0.5 * std::sin(2.0 * std::numbers::pi * frequency * i / c.rate) / (k + 1);
                source[size_t(k)].push_back(float(int16_t(std::lrint(v * 32767.0))) * (1.0f / 32767.0f));
            }
        // Checks the test's own arithmetic: channel 0 is divided by 1, so both ways of computing
        // the tone must agree to the last bit.
        ASSERT_EQ(source[0], tone);
        size_t compared = 0;
        size_t wrong = 0;
        std::string first;
        for (size_t j = 0; j < out.size() / 2; ++j) {
            // With the increment 4459, output frame 3 lies at 13377. The shift by 12 gives source
            // frame 3, and the low 12 bits give 1089, a fraction of 1089/4096 or about 0.266 on
            // the way to source frame 4.
            const int64_t position = int64_t(j) * increment;
            const size_t p = size_t(position >> 12);
            // Interpolation needs the frame after p as well, so the comparison stops at the last
            // pair of source frames. Fast pitches get there before the rendered blocks are used
            // up.
            if (p + 1 >= source[0].size())
                break;
            const float f = float(position & 4095) * (1.0f / 4096.0f);
            for (int side = 0; side < 2; ++side) {
                const std::vector<float>& s = source[size_t(c.channels == 2 ? side : 0)];
                const float expected = s[p] + (s[p + 1] - s[p]) * f;
                const float got = out[2 * j + size_t(side)];
                // One 16-bit step is about 3e-5, so this tolerance allows for float rounding in
                // the interpolation but is still far smaller than a single step of the source.
                if (std::abs(got - expected) <= 1e-6f)
                    continue;
                // Mismatches are counted and only the first is described, since one wrong offset
                // would otherwise report thousands of frames.
                if (wrong++ == 0)
                    first = "output frame " + std::to_string(j) + " side " + std::to_string(side) +
                            " (source frame " + std::to_string(p) + "): " + std::to_string(got) +
                            " instead of " + std::to_string(expected);
            }
            ++compared;
        }
        EXPECT_EQ(wrong, 0u) << "first: " << first;
        // Guards against a loop that ends early and proves nothing. The tightest case is 8000 Hz
        // at pitch 1000: 16000 source frames at 255 per output frame leave 63 comparable frames,
        // just above the 60 demanded.
        EXPECT_GE(compared, std::min(out.size() / 2, size_t(60)));
    }
}

// At 44100 Hz without pitch the increment is exactly 4096, so every fraction is 0 and
// interpolation returns the source sample itself. That is why equality is demanded here and not a
// tolerance.
TEST_F(SoundBusTest, WithoutFiltersTheSamplesPassUnchanged)
{
    const std::vector<float> source = ToneSamples(44100, 440, 0.1);
    auto bus = Bus(WriteTone(m_dir, "t44.wav", 44100, 1, 440, 0.1), ",'volume':0,'lpf':0,'hpf':0");
    ASSERT_TRUE(bus);
    const TBlock block = Render(*bus);
    EXPECT_EQ(block.result, kBusBlockFloats);
    EXPECT_EQ(bus->m_iActiveFilters, 0);
    for (size_t j = 0; j < 1024; ++j)
        ASSERT_EQ(block.samples[2 * j], source[j]) << j;
}

// The increment 8192 has no fraction, so the output is exact again. Three blocks are 3072 output
// frames and reach source frame 6142, within the 8820 frames of the file.
TEST_F(SoundBusTest, PitchTwelvePlaysEverySecondFrame)
{
    const std::vector<float> source = ToneSamples(44100, 300, 0.2);
    auto bus = Bus(WriteTone(m_dir, "p.wav", 44100, 1, 300, 0.2), ",'volume':0,'pitch':12");
    ASSERT_TRUE(bus);
    const std::vector<float> out = Play(*bus, 3);
    for (size_t j = 0; j < out.size() / 2; ++j)
        ASSERT_EQ(out[2 * j], source[2 * j]) << j;
}

TEST_F(SoundBusTest, StereoKeepsItsChannelsAndMonoIsCentred)
{
    auto stereo = Bus(WriteTone(m_dir, "s.wav", 44100, 2, 0, 0.1, 0.5));
    ASSERT_TRUE(stereo);
    const TBlock block = Render(*stereo);
    // Frequency 0 makes WriteTone write a constant, with the second channel at half the first.
    // Both values go through the same 16-bit rounding as the file: 16383.5 becomes 16384 and
    // 8191.75 becomes 8192.
    const float left = float(int16_t(std::lrint(0.5 * 32767.0))) / 32767.0f;
    const float right = float(int16_t(std::lrint(0.25 * 32767.0))) / 32767.0f;
    for (size_t j = 0; j < 1024; ++j) {
        ASSERT_EQ(block.samples[2 * j], left);
        ASSERT_EQ(block.samples[2 * j + 1], right);
    }
}

// 0.25 is exact as a float, so it must come back unchanged. Its bit pattern 0x3E800000 read as
// shorts would give 0 and 16000 in turn, that is 0 and about 0.488.
TEST_F(SoundBusTest, FloatDataIsConvertedNotReadAsShorts)
{
    auto bus = Bus(WriteTone(m_dir, "f.wav", 44100, 1, 0, 0.1, 0.25, true));
    ASSERT_TRUE(bus && bus->m_pSource);
    const TBlock block = Render(*bus);
    for (float s : block.samples)
        ASSERT_EQ(s, 0.25f);
}

// The selector has one bit for each active shelf: 1 for the low-pass, 2 for the high-pass, 3 for
// both. Amounts are limited before use, so 500 gives the gain of 100, and -20 counts as 0 and
// leaves its bit unset.
TEST_F(SoundBusTest, ShelfGainsAndSelector)
{
    const struct
    {
        const char* members;
        float low;
        float high;
        int selector;
    } cases[] = {
        {",'volume':0", 1.0f, 1.0f, 0},
        {",'volume':0,'lpf':100", 0.0049628f, 1.0f, 1},
        {",'volume':0,'hpf':50", 1.0f, 0.29640f, 2},
        {",'volume':0,'lpf':50,'hpf':50", 0.29640f, 0.29640f, 3},
        // Amounts outside 0..100 would give a shelf of no number.
        {",'volume':0,'lpf':500,'hpf':-20", 0.0049628f, 1.0f, 1},
    };
    const std::string path = WriteTone(m_dir, "g.wav", 44100, 1, 440, 0.2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        auto bus = Bus(path, c.members);
        ASSERT_TRUE(bus);
        EXPECT_NEAR(bus->GetLowPassGain(), c.low, 1e-5f);
        EXPECT_NEAR(bus->GetHighPassGain(), c.high, 1e-5f);
        const TBlock block = Render(*bus);
        EXPECT_EQ(bus->m_iActiveFilters, c.selector);
        for (float s : block.samples)
            ASSERT_TRUE(std::isfinite(s));
    }
}

// An amount of 50 gives a shelf gain of 0.2964, which is a loss of 10.56 dB, so the cut side must
// lose at least 10 dB. The other side may change by no more than half a decibel.
TEST_F(SoundBusTest, ShelvesCutHighsOrLows)
{
    const struct
    {
        const char* members;
        double frequency;
        double minLossDb;
        double maxLossDb;
    } cases[] = {
        {",'volume':0,'lpf':50", 10000, 10.0, 100.0},
        {",'volume':0,'lpf':50", 20, -0.5, 0.5},
        {",'volume':0,'hpf':50", 20, 10.0, 100.0},
        {",'volume':0,'hpf':50", 10000, -0.5, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.members) + " " + std::to_string(c.frequency));
        const std::string path = WriteTone(m_dir, "sh" + std::to_string(int(c.frequency)) + ".wav", 44100, 1,
                                           c.frequency, 1.0);
        auto plain = Bus(path);
        auto filtered = Bus(path, c.members);
        ASSERT_TRUE(plain && filtered);
        // Eight blocks to settle, then whole periods of 20 Hz are measured.
        const std::vector<float> a = Play(*plain, 40);
        const std::vector<float> b = Play(*filtered, 40);
        // The loss is positive when the filtered bus is quieter. Both buses play the same file, so
        // the level of the tone itself cancels out.
        const double loss = 20.0 * std::log10(Rms(a, 0, 8192) / Rms(b, 0, 8192));
        EXPECT_GE(loss, c.minLossDb);
        EXPECT_LE(loss, c.maxLossDb);
        // A mono source feeds both sides, so their filters see identical input and the levels must
        // match exactly.
        EXPECT_EQ(Rms(b, 0, 8192), Rms(b, 1, 8192));
    }
}

TEST_F(SoundBusTest, EndedSoundDeliversFewerFloatsThenSilence)
{
    auto bus = Bus(WriteTone(m_dir, "short.wav", 44100, 1, 0, 0.01, 0.5)); // 441 frames
    ASSERT_TRUE(bus);
    const TBlock first = Render(*bus);
    EXPECT_LT(first.result, kBusBlockFloats);
    // 441 mono frames become 441 stereo pairs, 882 floats. The tolerance leaves the resampler two
    // frames at the end of the data.
    EXPECT_NEAR(first.result, 2 * 441, 4);
    EXPECT_GT(std::abs(first.samples[2 * 400]), 0.4f);
    for (int i = 0; i < 3; ++i) {
        const TBlock later = Render(*bus);
        EXPECT_LT(later.result, kBusBlockFloats);
        for (float s : later.samples)
            ASSERT_EQ(s, 0.0f);
    }
}

TEST_F(SoundBusTest, MissingOrWideSoundsGiveASilentBus)
{
    TLogCapture log(0);
    const int cached = GetSoundDataCount();
    auto missing = Bus((m_dir / "none.wav"));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->m_pSource);
    EXPECT_FALSE(missing->m_pSoundData);
    EXPECT_EQ(Render(*missing).result, 0);
    // Counted before the four-channel file is tried, because a bus refused for its channels may
    // keep its cache entry for as long as it lives.
    EXPECT_EQ(GetSoundDataCount(), cached);
    auto wide = Bus(WriteTone(m_dir, "quad.wav", 44100, 4, 440, 0.1));
    ASSERT_TRUE(wide);
    EXPECT_FALSE(wide->m_pSource);
    EXPECT_EQ(Render(*wide).result, 0);
    EXPECT_TRUE(log.Contains("mono and stereo"));
    auto noName = Bus("", "");
    ASSERT_TRUE(noName);
    EXPECT_EQ(Render(*noName).result, 0);
}

TEST_F(SoundBusTest, BusesShareOneFileFreedWithTheLast)
{
    const std::string first = WriteTone(m_dir, "one.wav", 44100, 1, 440, 0.1);
    const std::string second = WriteTone(m_dir, "two.wav", 44100, 1, 880, 0.1);
    const int cached = GetSoundDataCount();
    auto a = Bus(first);
    auto b = Bus(first);
    auto c = Bus(second);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->m_pSoundData, b->m_pSoundData);
    EXPECT_EQ(GetSoundDataCount(), cached + 2);
    a.reset();
    EXPECT_EQ(GetSoundDataCount(), cached + 2);
    b.reset();
    EXPECT_EQ(GetSoundDataCount(), cached + 1);
    // The later entry moved down and is still found by its name.
    TMemoryFile* again = AcquireSoundData(second);
    EXPECT_EQ(again, c->m_pSoundData);
    ReleaseSoundData(again);
    c.reset();
    EXPECT_EQ(GetSoundDataCount(), cached);
    TLogCapture log(eLogAssert);
    // A file the cache never handed out must be answered with a logged assertion.
    TMemoryFile stranger;
    ReleaseSoundData(&stranger);
    EXPECT_TRUE(log.Contains("assert"));
}

TEST_F(SoundBusTest, ClonesStartFromTheBeginningWithoutAName)
{
    auto bus = Bus(WriteTone(m_dir, "c.wav", 44100, 1, 440, 0.2), ",'volume':-3,'pitch':1,'lpf':20");
    ASSERT_TRUE(bus);
    bus->m_sName = "audio";
    const TBlock first = Render(*bus);
    // Moves the original on by another block, so a clone that took over its play position would
    // not reproduce the first block below.
    Render(*bus);
    std::unique_ptr<AudioBus> clone = bus->Clone();
    auto* copy = dynamic_cast<AudioSourceBus*>(clone.get());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->m_sName.empty());
    EXPECT_EQ(copy->m_sSound, bus->m_sSound);
    EXPECT_EQ(copy->m_pSoundData, bus->m_pSoundData);
    EXPECT_EQ(copy->m_fVolume, -3.0f);
    EXPECT_EQ(copy->m_fLowPass, 20.0f);
    EXPECT_EQ(Render(*copy).samples, first.samples);
}

// For each kind of unusable file one bus is made and cloned 25 times. The message must appear
// exactly once, from the first bus, and the cache count must not move while the clones exist.
TEST_F(SoundBusTest, ClonesOfABusWithoutDataTryNothing)
{
    // Random buses clone their sound children on the audio thread: a sound that could not be had
    // when the bus was made is neither looked up nor decoded again, nor said again.
    const std::string undecodable = m_dir / "noise.wav";
    const char kNoise[] = "RIFF\x10\0\0\0WAVEjunkjunkjunk";
    // The array holds zero bytes, so its length comes from sizeof, less the terminating zero. The
    // temporary stream closes at the end of the statement, so the file is complete before a bus
    // opens it.
    std::ofstream(undecodable, std::ios::binary).write(kNoise, sizeof kNoise - 1);
    const struct
    {
        std::string path;
        const char* said;
    } cases[] = {
        {m_dir / "absent.wav", "Could not open file"},
        {undecodable, "cannot be decoded"},
        {WriteTone(m_dir, "wide.wav", 44100, 4, 440, 0.1), "mono and stereo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TLogCapture log(0);
        const int cached = GetSoundDataCount();
        auto bus = Bus(c.path);
        ASSERT_TRUE(bus);
        EXPECT_FALSE(bus->m_pSource);
        const int held = GetSoundDataCount();
        // A file that could be read but not used may keep its entry while the bus lives, while an
        // absent file leaves none. Both are accepted here.
        EXPECT_LE(held, cached + 1);
        std::vector<std::unique_ptr<AudioBus>> clones;
        for (int i = 0; i < 25; ++i)
            clones.push_back(bus->Clone());
        for (const auto& clone : clones) {
            auto* copy = dynamic_cast<AudioSourceBus*>(clone.get());
            ASSERT_TRUE(copy);
            EXPECT_EQ(copy->m_sSound, c.path) << "the name stays for the description";
            EXPECT_FALSE(copy->m_pSource);
            EXPECT_FALSE(copy->m_pSoundData);
            EXPECT_EQ(Render(*copy).result, 0);
        }
        EXPECT_EQ(GetSoundDataCount(), held);
        int said = 0;
        for (const std::string& line : log.Lines())
            said += line.find(c.said) != std::string::npos ? 1 : 0;
        EXPECT_EQ(said, 1) << "lines saying '" << c.said << "'";
        clones.clear();
        bus.reset();
        // The clones are destroyed first and hold no sound data, so they must not release the
        // entry of the original. Once the bus has gone too, the count is back where it started.
        EXPECT_EQ(GetSoundDataCount(), cached);
    }
    // A bus with its sound still gives each clone the shared file and a decoder of its own.
    auto playing = Bus(WriteTone(m_dir, "fine.wav", 44100, 1, 440, 0.1));
    ASSERT_TRUE(playing && playing->m_pSource);
    std::unique_ptr<AudioBus> clone = playing->Clone();
    auto* copy = dynamic_cast<AudioSourceBus*>(clone.get());
    ASSERT_TRUE(copy && copy->m_pSource);
    // Separate decoders give separate play positions over the same file bytes.
    EXPECT_NE(copy->m_pSource, playing->m_pSource);
    EXPECT_EQ(copy->m_pSoundData, playing->m_pSoundData);
}

// On its own the bus keeps the gain 1 although a volume is set. As the child of a MixBus, -20
// becomes the factor 0.01, which is 10^(-20/10).
TEST_F(SoundBusTest, VolumeCountsOnlyUnderAMixBus)
{
    const std::string path = WriteTone(m_dir, "v.wav", 44100, 1, 0, 0.2, 0.5);
    auto alone = Bus(path, ",'volume':-20");
    ASSERT_TRUE(alone);
    const TBlock direct = Render(*alone);
    EXPECT_EQ(alone->m_fGain, 1.0f);
    MixBus mix;
    mix.m_children.push_back(Bus(path, ",'volume':-20"));
    Render(mix);
    const TBlock mixed = Render(mix);
    EXPECT_FLOAT_EQ(mix.m_children[0]->m_fGain, 0.01f);
    // The tone is constant, so sample 1000 of the second mixed block can be compared with sample
    // 1000 of the first direct block.
    EXPECT_NEAR(mixed.samples[1000], direct.samples[1000] * 0.01f, 1e-6f);
}

} // namespace
