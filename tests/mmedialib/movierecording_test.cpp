// Movie sound through OpenAL's wave writer (the "movie" setting of the device tests): movies
// of several containers, codecs, rates and channel layouts play their 440 Hz tone for as long
// as it lasts, in two channels at the right pitch, and leave no player thread behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphicslib/graphicsInterface.h"
#include "mmedialib/devicesetting.h"
#include "mmedialib/movie/movie_ffmpeg.h"
#include "mmedialib/soundFFMPEG.h"
#include "support/filebytes.h"
#include "support/recordingrenderer.h"
#include "support/tempdir.h"
#include "soundtools.h"

namespace
{

class TMovieRecordingRenderer : public TRecordingRenderer
{
  public:
    TMovieRecordingRenderer() { m_renderSize = wxSize(320, 240); }
    void ComposeFrame(bool present, bool) override { presented += present ? 1 : 0; }
    int presented = 0;
};

/// The wave writer's float frames of its two channels.
std::vector<float> MovieRecordedFrames(const std::string& path, int& rate, int& channels)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    std::vector<float> samples;
    auto u32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
        const size_t size = std::min<size_t>(u32(at + 4), bytes.size() - at - 8);
        if (id == "fmt ") {
            channels = bytes[at + 10] | bytes[at + 11] << 8;
            rate = int(u32(at + 12));
        } else if (id == "data") {
            samples.resize(size / 4);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 4);
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

struct TMovieTone {
    double seconds = 0.0;
    float left = 0.0f;
    float right = 0.0f;
    /// Zero crossings and windows of the longest unbroken run of loud windows without its first
    /// and last (a refill that came late leaves a window half silent).
    int crossings = 0;
    int windows = 0;
    double Frequency() const { return windows > 0 ? crossings / 2.0 / (windows * 0.01) : 0.0; }
};

/// The loud stretches of a stereo recording (10 ms windows), a silence shorter than 100 ms
/// (a late refill on a loaded machine) not ending one, with the time they were loud.
std::vector<TMovieTone> MovieTones(const std::vector<float>& samples, int rate)
{
    std::vector<TMovieTone> tones;
    const size_t window = size_t(rate / 100), frames = samples.size() / 2;
    size_t quiet = 0;
    bool inside = false;
    std::vector<int> run; // crossings of each window of the current run
    auto endRun = [&] {
        if (!tones.empty() && run.size() > 2 && int(run.size()) - 2 > tones.back().windows) {
            tones.back().windows = int(run.size()) - 2;
            tones.back().crossings = 0;
            for (size_t i = 1; i + 1 < run.size(); ++i)
                tones.back().crossings += run[i];
        }
        run.clear();
    };
    for (size_t w = 0; (w + 1) * window <= frames; ++w) {
        float peak = 0.0f;
        for (size_t f = w * window; f < (w + 1) * window; ++f)
            peak = std::max({peak, std::fabs(samples[2 * f]), std::fabs(samples[2 * f + 1])});
        if (peak <= 0.02f) {
            endRun();
            if (inside && ++quiet >= 10)
                inside = false;
            continue;
        }
        if (!inside)
            tones.push_back({});
        inside = true;
        quiet = 0;
        TMovieTone& tone = tones.back();
        tone.seconds += 0.01;
        int crossings = 0;
        for (size_t f = w * window; f < (w + 1) * window; ++f) {
            tone.left = std::max(tone.left, std::fabs(samples[2 * f]));
            tone.right = std::max(tone.right, std::fabs(samples[2 * f + 1]));
            if (f > 0 && (samples[2 * f - 2] < 0) != (samples[2 * f] < 0))
                ++crossings;
        }
        run.push_back(crossings);
    }
    endRun();
    return tones;
}

bool MovieThreadLeft()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "ffmpeg Read" || name == "ffmpeg Decoder" || name == "ffmpeg AL")
            return true;
    }
    return false;
}

} // namespace

TEST(MovieRecording, TonesPlayForTheirLengthInTwoChannelsAtTheirPitch)
{
    if (DeviceSetting() != "movie")
        GTEST_SKIP() << "needs the movie recording";
    TTempDir dir;
    const std::string ffmpeg = "ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=";
    struct TMovieCase {
        const char* name;
        const char* make;
        double seconds;
        int frames;
    };
    const TMovieCase cases[] = {
        {"tone.mp4", "3 -f lavfi -i sine=frequency=440:duration=3 -c:v libx264 -pix_fmt yuv420p -c:a aac", 3.0, 75},
        {"tone.webm", "1 -f lavfi -i sine=frequency=440:duration=1 -c:v libvpx -c:a libvorbis", 1.0, 25},
        {"tone.ogv", "1 -f lavfi -i sine=frequency=440:duration=1 -c:v libtheora -c:a libvorbis", 1.0, 25},
        {"tone48.mp4", "1 -f lavfi -i sine=frequency=440:duration=1:sample_rate=48000 -c:v libx264 -pix_fmt yuv420p "
                       "-c:a aac -ar 48000 -ac 2", 1.0, 25},
        {"tone51.mp4", "1 -f lavfi -i sine=frequency=440:duration=1 -c:v libx264 -pix_fmt yuv420p -c:a aac -ac 6",
         1.0, 25},
    };
    TMovieRecordingRenderer renderer;
    for (const TMovieCase& c : cases) {
        ASSERT_TRUE(RunTool(ffmpeg + c.make + " " + (dir / c.name))) << c.name;
        renderer.presented = 0;
        TMovie movie;
        movie.Init();
        TMovieOpenRecord record;
        record.m_sPath = FromUTF8(dir / c.name);
        movie.Open(record);
        int steps = 0;
        while (movie.UpdateFrame() && steps < 1000)
            ++steps;
        // Every picture, but for what a loaded machine drops as late.
        EXPECT_GE(renderer.presented, c.frames - 5) << c.name;
        EXPECT_LE(renderer.presented, c.frames + 1) << c.name;
        EXPECT_FALSE(MovieThreadLeft()) << c.name;
        MilliSleep(300); // a silent gap between the movies
    }
    CloseAudioDevice(); // the writer completes the file when the device closes
    int rate = 0, channels = 0;
    const std::vector<float> samples = MovieRecordedFrames(RecordingPath(), rate, channels);
    ASSERT_EQ(channels, 2);
    const std::vector<TMovieTone> tones = MovieTones(samples, rate);
    ASSERT_EQ(tones.size(), std::size(cases));
    for (size_t i = 0; i < tones.size(); ++i) {
        // A 48 kHz track played unconverted would last 1.09 s at 479 Hz. The short tracks lose a
        // little to their codecs' start and end.
        EXPECT_NEAR(tones[i].seconds, cases[i].seconds, i == 0 ? 0.05 : 0.08) << cases[i].name;
        EXPECT_NEAR(tones[i].Frequency(), 440.0, 8.0) << cases[i].name;
        EXPECT_GT(tones[i].left, 0.03f) << cases[i].name;
        EXPECT_GT(tones[i].right, 0.03f) << cases[i].name;
    }
}
