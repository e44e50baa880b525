// What the player mixes on the packed sample game, recorded: a child run of the player with
// OpenAL's wave writer as its device (suite GL*: the player needs its window). The lighthouse's
// audio object, a mix bus over a sound bus of a 220 Hz hum, is heard while the lighthouse shows;
// after the change to the cellar it fades out and its player goes. The music, effects and speech
// are turned down to nothing so that the recording holds the bus alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <AL/alc.h>
#include <AL/alext.h>
#include <SDL.h>
#include <unistd.h>

#include "baselib/cmdline.h"
#include "mmedialib/soundBase.h"
#include "mmedialib/soundFFMPEG.h"
#include "platform/process.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/main/frameLoop.h"
#include "qjplayer/main/initPlayer.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/main/shutdown.h"
#include "qjplayer/main/startupSettings.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "support/filebytes.h"
#include "support/manualclock.h"
#include "support/playerrun.h"
#include "support/tempdir.h"
#include "support/windowplay.h"

namespace samplesound
{

/// The child's output folder (notes and the recording); set only in the child run.
constexpr const char* kSoundOutputVariable = "QJ_SAMPLE_SOUND_OUTPUT";
/// Recorded time the lighthouse shows, and the recorded time after the fade before the device
/// closes.
constexpr int kLighthouseMs = 1500;
constexpr int kAfterFadeMs = 800;
/// The real time slept before each frame.
constexpr int kFrameMs = 20;

// --- The child: the player itself --------------------------------------------------------------

/// The output device's clock in milliseconds: the sound it has mixed, which the wave writer
/// writes; -1 without one. A loaded machine delays the writer (it catches up later in a burst),
/// so real time is no measure of what the recording holds at a given moment.
int64_t RecordedMs(ALCdevice* device)
{
    if (!device || !alcIsExtensionPresent(device, "ALC_SOFT_device_clock"))
        return -1;
    using TGetInteger64 = void(ALC_APIENTRY*)(ALCdevice*, ALCenum, ALCsizei, ALCint64SOFT*);
    auto get = reinterpret_cast<TGetInteger64>(alcGetProcAddress(device, "alcGetInteger64vSOFT"));
    if (!get)
        return -1;
    ALCint64SOFT nanoseconds = 0;
    get(device, ALC_DEVICE_CLOCK_SOFT, 1, &nanoseconds);
    return nanoseconds / 1000000;
}

/// The player's clock driven by the device's, so that the fade runs on the recording's own time
/// however late the writer or a frame is. A thread of its own keeps it up with the device every
/// few milliseconds, also in the middle of a frame: the audio thread reads the clock for the
/// fade while the main thread may be busy far longer than a frame (the first frame in the cellar
/// reads the moth's 3D model), and a clock that stood still meanwhile would hold the hum at full
/// level over the mixed sound and then cut it off.
class TRecordedClock
{
  public:
    ~TRecordedClock() { Stop(); }
    /// Starts following the current context's device; false without its clock.
    bool Start()
    {
        ALCcontext* context = alcGetCurrentContext();
        m_device = context ? alcGetContextsDevice(context) : nullptr;
        const int64_t now = RecordedMs(m_device);
        if (now < 0)
            return false;
        m_last.store(now);
        m_follower = std::thread([this] {
            while (!m_stop.load()) {
                Sync();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        return true;
    }
    /// Stops following; before the device closes.
    void Stop()
    {
        m_stop.store(true);
        if (m_follower.joinable())
            m_follower.join();
    }
    /// One frame after a step of real time.
    void Frame()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMs));
        Sync();
        RunFrame();
    }
    /// The player's clock brought up to the device's now: what starts next (a fade) starts at
    /// the recording's present, however long the test itself took since the last frame.
    void Sync()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int64_t now = RecordedMs(m_device);
        const int64_t last = m_last.load();
        if (now > last) {
            m_clock.Advance(now - last);
            m_last.store(now);
        }
    }
    /// Frames until milliseconds of sound more are mixed; false when the device stands still for
    /// far longer in real time.
    bool Frames(int milliseconds)
    {
        const int64_t end = m_last.load() + milliseconds;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(20 * milliseconds);
        while (m_last.load() < end) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            Frame();
        }
        return true;
    }

  private:
    TManualClock m_clock;
    ALCdevice* m_device = nullptr;
    std::mutex m_mutex;
    std::atomic<int64_t> m_last{0};
    std::atomic<bool> m_stop{false};
    std::thread m_follower;
};

/// The hum's unbroken stretch at the end of the recording so far, in 50 ms windows (defined
/// with the reading of the recording below).
size_t TrailingToneWindows(const std::string& path);
/// The stretch the lighthouse waits for: the 1 s the recording is judged by, and a little more.
constexpr size_t kToneWindows = 24;
/// At most this much recorded time more for it.
constexpr int kToneWaitMs = 10000;

int ActiveBusPlayers()
{
    auto* sound = dynamic_cast<TSoundBase*>(GetSoundInterface());
    return sound ? int(sound->GetBusPlayers().GetActiveCount()) : -1;
}

std::string CurrentSceneName()
{
    return GetGameControl()->GetCurrentSceneRow().GetName().c_str();
}

int RecordInChild(const std::string& output, std::ostringstream& notes)
{
    TRecordedClock clock;
    // Without videos: the intro's tone would be recorded too.
    if (const int failed = StartPlayerInChild({"qjplayer", "-w", "-nv", QJ_SAMPLE_GAME}))
        return failed;
    if (!clock.Start())
        return 16;
    auto* sound = dynamic_cast<TSoundBase*>(GetSoundInterface());
    if (!sound)
        return 13;
    // Only the buses stay audible: their gain is their own, under the global volume alone.
    sound->SetVolumes(0, 0, 0, 0, 100);

    if (!clock.Frames(kLighthouseMs))
        return 17;
    // A loaded machine can starve the refills of the hum's source now and then, and the gap it
    // ran dry for breaks the stretch: the lighthouse shows on until one unbroken stretch is
    // recorded (the file trails the mixer by the writer's buffer at most).
    const std::string recording = output + "/recording.wav";
    for (int waited = 0; TrailingToneWindows(recording) < kToneWindows && waited < kToneWaitMs; waited += 100)
        if (!clock.Frames(100))
            return 17;
    notes << "lighthouse " << CurrentSceneName() << " active " << ActiveBusPlayers() << "\n";

    TZorObjRef cellar;
    TZorObjList scenes;
    GetGameControl()->GetGame()->GetObjects(eScenes, scenes, false);
    for (TGloamcrestObject* row : scenes)
        if (std::string(TZorObjRef(row).GetName().c_str()) == "Cellar")
            cellar = TZorObjRef(row);
    if (cellar.IsEmpty())
        return 14;
    clock.Sync();
    GetGameControl()->GetSceneControl().ChangeScene(cellar, false, false);
    for (int frames = 0; frames < 50 && CurrentSceneName() != "Cellar"; ++frames)
        clock.Frame();
    notes << "changed " << CurrentSceneName() << " active " << ActiveBusPlayers() << "\n";
    // The fade's 400 ms and a little more; then the rest with the player gone.
    if (!clock.Frames(600))
        return 17;
    notes << "after the fade active " << ActiveBusPlayers() << "\n";
    if (!clock.Frames(kAfterFadeMs))
        return 17;

    // The player's own shutdown, then what the program's exit does: the device closes and the
    // wave writer completes its file.
    clock.Stop();
    ShutdownPlayer(false);
    CloseAudioDevice();
    std::ofstream out(output + "/notes.txt");
    out << notes.str();
    return out ? 0 : 15;
}

// --- The parent: the recording read back ------------------------------------------------------

/// The recording's frames mixed down to one channel.
struct TMono {
    int rate = 0;
    std::vector<float> samples;
};

/// Reads a WAVE file of 16-bit or float samples; a data chunk whose size was never finished
/// (the writer fills it in when the device closes) is read to the end of the file.
TMono ReadMono(const std::string& path)
{
    TMono mono;
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    const auto u16 = [&](size_t at) { return unsigned(bytes[at] | bytes[at + 1] << 8); };
    const auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return mono;
    unsigned channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const size_t size = std::min<size_t>(u32(at + 4), bytes.size() - at - 8);
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            channels = u16(at + 10);
            mono.rate = int(u32(at + 12));
            bits = u16(at + 22);
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0 && channels > 0 &&
                   (bits == 16 || bits == 32)) {
            const size_t width = bits / 8;
            const size_t frames = size / (width * channels);
            mono.samples.resize(frames);
            for (size_t f = 0; f < frames; ++f) {
                float sum = 0.0f;
                for (size_t c = 0; c < channels; ++c) {
                    const uint8_t* p = bytes.data() + at + 8 + (f * channels + c) * width;
                    if (bits == 32) {
                        float v;
                        std::memcpy(&v, p, 4);
                        sum += v;
                    } else {
                        int16_t v;
                        std::memcpy(&v, p, 2);
                        sum += float(v) / 32768.0f;
                    }
                }
                mono.samples[f] = sum / float(channels);
            }
        }
        at += 8 + size + (size & 1);
    }
    return mono;
}

/// Level of a window: its RMS, and the share of its energy at the frequency (Goertzel).
struct TLevel {
    double rms = 0.0;
    double share = 0.0;
};

TLevel Measure(const std::vector<float>& samples, size_t first, size_t count, int rate, double frequency)
{
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
    double s1 = 0.0, s2 = 0.0, energy = 0.0;
    for (size_t i = first; i < first + count; ++i) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += double(samples[i]) * samples[i];
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    TLevel level;
    level.rms = std::sqrt(energy / double(count));
    // A pure tone on the bin puts count/2 * energy into it.
    level.share = energy > 0.0 ? power / (energy * double(count) / 2.0) : 0.0;
    return level;
}

/// A window holds the hum when it is loud and nearly all at 220 Hz.
bool IsToneWindow(const TLevel& level)
{
    return level.rms > 0.005 && level.share > 0.9;
}

size_t TrailingToneWindows(const std::string& path)
{
    const TMono mono = ReadMono(path);
    if (mono.rate <= 0)
        return 0;
    const size_t window = size_t(mono.rate) / 20;
    size_t run = 0;
    for (size_t w = mono.samples.size() / window;
         w > 0 && IsToneWindow(Measure(mono.samples, (w - 1) * window, window, mono.rate, 220.0)); --w)
        ++run;
    return run;
}

} // namespace samplesound

// The child half: runs only when the parent test started this program with the output folder.
TEST(GLSamplePlaySoundChild, RecordsTheLighthouseHum)
{
    const char* output = std::getenv(samplesound::kSoundOutputVariable);
    if (!output)
        GTEST_SKIP() << "run by GLSamplePlaySound in a child process";
    std::ostringstream notes;
    const int code = samplesound::RecordInChild(output, notes);
    std::fflush(nullptr);
    _exit(code);
}

TEST(GLSamplePlaySound, TheLighthouseHumIsRecordedAndFadesOutInTheCellar)
{
    using namespace samplesound;
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    const std::string recording = dir / "recording.wav";
    const std::string config = dir / "alsoft.conf";
    std::ofstream(config) << "drivers = wave\nhrtf = false\n[wave]\nfile = " << recording << "\n";
    std::vector<std::string> argv = PlayerEnvironment(dir);
    // Later assignments replace the environment's null device. The recording runs at a raised
    // priority where the test may give one (nice runs it all the same where it may not): on a
    // loaded machine the mixer and the writer are starved otherwise, the source runs dry between
    // its refills and the recording holds gaps that no player would make on its own.
    argv.insert(argv.end(), {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + config,
                             std::string(kSoundOutputVariable) + "=" + dir.Path().string(), "nice", "-n",
                             "-15", std::string(std::filesystem::read_symlink("/proc/self/exe")),
                             "--gtest_filter=GLSamplePlaySoundChild.*"});
    std::string out;
    int exitCode = -1;
    ASSERT_EQ(PlatformRunCapture(argv, out, 1 << 22, &exitCode), ePlatformRunOk);
    ASSERT_EQ(exitCode, 0) << out;
    const std::vector<uint8_t> noteBytes = ReadFileBytes(dir / "notes.txt");
    const std::string notes(noteBytes.begin(), noteBytes.end());
    EXPECT_TRUE(Has(notes, "lighthouse Lighthouse active 1\n")) << notes;
    EXPECT_TRUE(Has(notes, "changed Cellar active 1\n")) << notes;
    EXPECT_TRUE(Has(notes, "after the fade active 0\n")) << notes;

    const TMono mono = ReadMono(recording);
    ASSERT_GT(mono.rate, 0) << "no WAVE format in " << recording;
    // 50 ms windows: 11 turns of the tone, on its bin at 44.1 and 48 kHz alike.
    const size_t window = size_t(mono.rate) / 20;
    const size_t windows = mono.samples.size() / window;
    // The whole run, a few seconds of the device's time; the ends of the mixer's blocks may shift a little.
    ASSERT_GE(windows * 50, size_t(kLighthouseMs + kAfterFadeMs)) << windows;
    std::vector<TLevel> levels;
    for (size_t w = 0; w < windows; ++w)
        levels.push_back(Measure(mono.samples, w * window, window, mono.rate, 220.0));

    // The hum: a stretch of at least 1 s where the tone is loud and nearly all at 220 Hz; its
    // full level the median of those windows (a late block of the mixer can stand out).
    size_t run = 0, best = 0, lastLoud = 0;
    std::vector<double> loud;
    for (size_t w = 0; w < windows; ++w) {
        const bool tone = IsToneWindow(levels[w]);
        run = tone ? run + 1 : 0;
        if (tone) {
            lastLoud = w;
            loud.push_back(levels[w].rms);
        }
        best = std::max(best, run);
    }
    // Each window's level and share, for a failure's message.
    std::ostringstream shape;
    for (size_t w = 0; w < windows; ++w)
        shape << w << ":" << int(levels[w].rms * 1000) << "/" << int(levels[w].share * 100) << " ";
    EXPECT_GE(best, 20u) << "longest stretch of the tone in 50 ms windows; rms/1000 and share % a window:\n"
                         << shape.str();
    ASSERT_FALSE(loud.empty());
    std::nth_element(loud.begin(), loud.begin() + long(loud.size() / 2), loud.end());
    const double full = loud[loud.size() / 2];
    // Near silence at the end: the last 500 ms after the fade.
    for (size_t w = windows - 10; w < windows; ++w)
        EXPECT_LT(levels[w].rms, 0.001) << "window " << w << " of " << windows;
    // The fade: from the last window at full level to the first below a tenth, about 400 ms
    // (its start and end fall between windows, the mixer runs in blocks of its own), with the
    // level in between on the way.
    size_t lastFull = 0;
    for (size_t w = 0; w <= lastLoud; ++w)
        if (levels[w].rms > 0.85 * full)
            lastFull = w;
    size_t quiet = lastFull;
    size_t between = 0;
    while (quiet < windows && levels[quiet].rms > 0.1 * full) {
        between += levels[quiet].rms > 0.15 * full && levels[quiet].rms < 0.8 * full ? 1 : 0;
        ++quiet;
    }
    const size_t fadeMs = (quiet - lastFull) * 50;
    EXPECT_GE(fadeMs, 250u) << shape.str();
    EXPECT_LE(fadeMs, 750u) << shape.str();
    EXPECT_GE(between, 3u) << shape.str();
}
