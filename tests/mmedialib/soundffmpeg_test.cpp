// The OpenAL sound system on the null device (or none): items, streams, the finished
// list, the audio thread, and what opening the device printed. Sounds play in real
// time on the device, so the tests wait for a state with a bounded poll.

#include <gtest/gtest.h>

#include <AL/al.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "baselib/composedfile.h"
#include "baselib/membuffer.h"
#include "baselib/process.h"
#include "baselib/virtualpath.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "mmedialib/devicesetting.h"
#include "mmedialib/soundFFMPEG.h"
#include "mmedialib/soundtools.h"

namespace {

wxString W(const std::string& path)
{
    return FromUTF8(path);
}

class SoundSystemTest : public ::testing::Test
{
  protected:
    // A skip in SetUp keeps the test body from running, so under the other device settings these
    // tests count as skipped and not as failed.
    void SetUp() override
    {
        if (DeviceSetting() != "null")
            GTEST_SKIP() << "needs the null device";
    }
    /// A mono 16-bit WAVE of seconds of a 1 kHz tone, made once per name.
    wxString Tone(const std::string& name, double seconds)
    {
        const std::string path = m_dir / name;
        // The name alone decides whether the file is made. A second call with the same name and
        // another length gets the first file, so a name must stand for one length within a test.
        if (!std::filesystem::exists(path))
            RunTool("sox -n -r 44100 -c 1 -b 16 " + path + " synth " + std::to_string(seconds) + " sine 1000");
        return W(path);
    }
    std::vector<wxString> Report(TSoundFFMPEG& sound)
    {
        std::vector<wxString> lines;
        sound.ReportSounds(lines);
        return lines;
    }
    // Searches the list itself, so it also finds items that are stopped or paused. The pointer
    // belongs to the list and must not be used after an Update or stop that may delete the item.
    TFFMPEGSoundItem* Item(TSoundFFMPEG& sound, int id)
    {
        for (auto& item : sound.GetSoundList())
            if (item->m_iId == id)
                return static_cast<TFFMPEGSoundItem*>(item.get());
        return nullptr;
    }

    TTempDir m_dir;
};

TEST_F(SoundSystemTest, EndedOneShotLeavesAtTheFirstUpdateAndGoesAtTheSecond)
{
    TSoundFFMPEG sound;
    EXPECT_TRUE(sound.IsDeviceOpen());
    // 0.1 s of mono 16-bit sound at 44100 Hz is 8820 bytes, well below the block of 65536.
    const int id = sound.PlayFile(Tone("short.wav", 0.1), 100, 0, false, false, false, eSoundEffect, 0);
    ASSERT_GE(id, 0);
    // Shorter than one block: one buffer queued, and the end already met.
    EXPECT_EQ(Item(sound, id)->m_pStream->GetQueuedBuffers(), 1);
    EXPECT_EQ(sound.GetDuration(id), 100);
    ASSERT_TRUE(WaitFor([&] { return !sound.IsPlaying(id); }));
    // Reaching the end does not change the list by itself; that is left to Update.
    EXPECT_EQ(sound.GetSoundList().size(), 1u);
    // The first Update takes the sound out of the report and the lookups and notes it as finished.
    // The heading without entries shows that it is not deleted yet. The second Update does that,
    // and the report says that nothing is loaded.
    sound.Update();
    EXPECT_EQ(Report(sound), std::vector<wxString>{u"Loaded Sounds:"});
    EXPECT_EQ(sound.GetFinished().size(), 1u);
    EXPECT_EQ(sound.GetSoundPath(id), u"");
    sound.Update();
    EXPECT_EQ(Report(sound), std::vector<wxString>{u"No Loaded Sounds"});
    EXPECT_TRUE(sound.GetFinished().empty());
}

TEST_F(SoundSystemTest, StopAllForgetsTheFinishedStreams)
{
    TSoundFFMPEG sound;
    const int a = sound.PlayFile(Tone("short.wav", 0.1), 100, 0, false, false, false, eSoundEffect, 0);
    // Without reuse the same file gets a second item with its own id.
    const int b = sound.PlayFile(Tone("short.wav", 0.1), 100, 0, false, false, false, eSoundEffect, 0);
    EXPECT_NE(a, b);
    ASSERT_TRUE(WaitFor([&] { return !sound.IsPlaying(a) && !sound.IsPlaying(b); }));
    sound.Update();
    EXPECT_EQ(sound.GetFinished().size(), 2u);
    // Called between the two Updates, when both sounds are noted as finished but not deleted.
    // StopAll has to drop the notes together with the sounds.
    sound.StopAll();
    EXPECT_TRUE(sound.GetFinished().empty());
    // A new stream may take a deleted one's address; the next Update must leave it alone.
    const int c = sound.PlayFile(Tone("long.wav", 2.0), 100, 0, false, false, false, eSoundEffect, 0);
    sound.Update();
    EXPECT_TRUE(sound.IsPlaying(c));
}

// A kept item survives both its stop and a later Update, so that playing the file again takes it
// back under the same id. Without that each replay would add an entry to the list.
TEST_F(SoundSystemTest, KeptItemIsReusedWithItsId)
{
    TSoundFFMPEG sound;
    const wxString walk = Tone("walk.wav", 0.5);
    const int id = sound.PlayFile(walk, 60, 0, true, true, false, eSoundEffectKept, 0);
    ASSERT_GE(id, 0);
    EXPECT_TRUE(sound.IsLooped(id));
    EXPECT_TRUE(sound.StopSound(id));
    EXPECT_FALSE(sound.IsPlaying(id));
    EXPECT_EQ(sound.PlayFile(walk, 60, 0, true, true, false, eSoundEffectKept, 0), id);
    EXPECT_TRUE(sound.IsPlaying(id));
    EXPECT_EQ(sound.GetSoundList().size(), 1u);
    sound.Update();
    EXPECT_EQ(sound.GetSoundList().size(), 1u);
}

TEST_F(SoundSystemTest, PropertiesBalanceAndLoop)
{
    TSoundFFMPEG sound;
    sound.SetVolumes(-1, 50, -1, -1, -1);
    const wxString tone = Tone("long.wav", 2.0);
    // GetBalance cuts the fraction toward zero, so -100 gives -1 but -99 gives 0.
    // GetBalancePercent returns the number as it was set and answers 0 for an unknown id.
    const int left = sound.PlayFile(tone, 80, -100, false, false, false, eSoundEffect, 0);
    const int almost = sound.PlayFile(tone, 80, -99, true, false, false, eSoundEffect, 0);
    EXPECT_EQ(sound.GetBalance(left), -1);
    EXPECT_EQ(sound.GetBalance(almost), 0);
    // The balance as set, for the scripts.
    EXPECT_EQ(sound.GetBalancePercent(left), -100);
    EXPECT_EQ(sound.GetBalancePercent(almost), -99);
    EXPECT_EQ(sound.GetBalancePercent(987654), 0);
    // 80 at a sound volume of 50 is 40. The new volume of 100 set further down becomes 50 in the
    // same way.
    EXPECT_EQ(sound.GetVolume(left), 40);
    EXPECT_FALSE(sound.IsLooped(left));
    EXPECT_TRUE(sound.SetSoundProperties(left, 100, 0, eSoundEffect, true, 0));
    EXPECT_TRUE(sound.IsLooped(left));
    // Passing false does not end the looping this sound was started with; true, as for the other
    // sound, switches it on.
    EXPECT_TRUE(sound.SetSoundProperties(almost, 100, 0, eSoundEffect, false, 0));
    EXPECT_TRUE(sound.IsLooped(almost));
    EXPECT_EQ(sound.GetVolume(almost), 50);
    ALfloat gain = 0.0f;
    // Asks OpenAL itself, to see that the new volume has reached the source and not just the item.
    alGetSourcef(Item(sound, almost)->m_pStream->m_alSource, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5f);

    // A paused stream seeks without queueing and plays on from there when resumed.
    const int plain = sound.PlayFile(tone, 80, 0, false, false, false, eSoundEffect, 0);
    EXPECT_TRUE(sound.TogglePause(plain));
    TSoundStream& stream = *Item(sound, plain)->m_pStream;
    // The sound is 2000 ms long, so 1500 lies inside it. Resuming fills the buffers, and the
    // offset is then expected between 1450, a little below the target, and the end.
    EXPECT_TRUE(stream.Seek(1500));
    EXPECT_EQ(stream.GetQueuedBuffers(), 0);
    EXPECT_TRUE(sound.IsPaused(plain));
    EXPECT_TRUE(sound.TogglePause(plain));
    EXPECT_GT(stream.GetQueuedBuffers(), 0);
    EXPECT_GE(sound.GetOffset(plain), 1450);
    EXPECT_LT(sound.GetOffset(plain), 2000);
    // A full-scale sine: its RMS level is about 0.7.
    EXPECT_NEAR(sound.GetLevel(plain), 0.707f, 0.05f);
}

// The last argument of PlayFile is the start in milliseconds, here the middle of 2000. The lower
// bound allows a small deviation, the upper one the time that passes before the offset is read.
TEST_F(SoundSystemTest, OffsetStartsInsideTheFile)
{
    TSoundFFMPEG sound;
    const int id = sound.PlayFile(Tone("long.wav", 2.0), 100, 0, false, false, false, eSoundEffect, 1000);
    ASSERT_GE(id, 0);
    EXPECT_GE(sound.GetOffset(id), 990);
    EXPECT_LT(sound.GetOffset(id), 1500);
    EXPECT_TRUE(sound.IsPlaying(id));
}

TEST_F(SoundSystemTest, ListenerGainFollowsTheGlobalVolumeUnlessMuted)
{
    TSoundFFMPEG sound;
    sound.ApplyVolumes(-1, -1, -1, -1, 20);
    ALfloat gain = 0.0f;
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.2f);
    sound.MuteAll(true);
    // While muted the new global volume must not reach the listener, or the sounds would become
    // audible. It is remembered, though: after unmuting, a call with nothing but -1 ends with 70 /
    // 100 = 0.7.
    sound.ApplyVolumes(-1, -1, -1, -1, 70);
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.2f);
    sound.MuteAll(false);
    sound.ApplyVolumes(-1, -1, -1, -1, -1);
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.7f);
    // The listener belongs to the OpenAL context and not to this object, so a lowered gain could
    // carry over into other tests.
    sound.ApplyVolumes(-1, -1, -1, -1, 100);
}

// Two kinds of failure. A file that cannot be opened gives -1 and no item. A file that opens but
// suits no decoder still gets an id, with a duration of 0, and leaves the list like an ended
// one-shot: out of the report at the first Update, deleted at the second.
TEST_F(SoundSystemTest, FilesThatFailOrThatNoDecoderTakes)
{
    TSoundFFMPEG sound;
    {
        // The inner block ends this capture before the next one starts.
        TLogCapture log(eLogError);
        EXPECT_EQ(sound.PlayFile(W(m_dir / "missing.wav"), 100, 0, false, false, false, eSoundEffect, 0), -1);
        EXPECT_TRUE(log.Contains("Failed to open soundfile '" + (m_dir / "missing.wav") +
                                 "'. Audio format is probably not supported or file is corrupt."));
    }
    WriteFileBytes(m_dir / "junk.snd", std::vector<uint8_t>(300, 0x5A));
    TLogCapture log(eLogError);
    const int id = sound.PlayFile(W(m_dir / "junk.snd"), 100, 0, false, false, false, eSoundEffect, 0);
    EXPECT_GE(id, 0);
    EXPECT_TRUE(log.Contains("File open failed " + (m_dir / "junk.snd")));
    EXPECT_EQ(Item(sound, id)->GetDuration(), 0);
    sound.Update();
    EXPECT_EQ(Report(sound), std::vector<wxString>{u"Loaded Sounds:"});
    sound.Update();
    EXPECT_TRUE(sound.GetSoundList().empty());
}

TEST_F(SoundSystemTest, SoundFromAContainerPlays)
{
    // The registry is shared by the whole process, so it is emptied before and after the test.
    ResetContainerRegistry();
    Tone("c.wav", 0.5);
    const std::vector<uint8_t> wave = ReadFileBytes(m_dir / "c.wav");
    TMemoryBuffer buffer;
    buffer.Append(wave.data(), static_cast<uint32_t>(wave.size()));
    TComposedFile builder;
    builder.PrepareBuild(-1, eComposedSavegame, true);
    wxString virtualPath;
    ASSERT_TRUE(builder.AddBuffer(buffer, u"tone.wav", virtualPath, 0));
    ASSERT_TRUE(builder.Write(W(m_dir / "game.zor"), u"pw", nullptr, nullptr));
    ASSERT_TRUE(InitMainComposedFile(W(m_dir / "game.zor"), u"pw"));
    {
        // The sound lives in its own block, so it is destroyed before the container it plays from
        // is dropped from the registry.
        TSoundFFMPEG sound;
        // The name in the container is the part before the first hash. The lookup by path below
        // ignores case here as well.
        const int id = sound.PlayFile(u"tone.wav#z#-01#00000#", 100, 0, false, false, false, eSoundEffect, 0);
        ASSERT_GE(id, 0);
        EXPECT_TRUE(sound.IsPlaying(u"TONE.wav"));
        EXPECT_EQ(sound.GetDuration(id), 500);
    }
    ResetContainerRegistry();
}

TEST_F(SoundSystemTest, ACutWaveFileHandsOpenAlItsWholeFrames)
{
    // 48 kHz 16-bit stereo; the header declares more bytes than the file holds, and the last
    // frame is cut short.
    struct TCase {
        // A frame is 2 channels of 2 bytes, so 4 bytes. 8003 bytes hold 2000 whole frames, which
        // makes 8000. In the second case 1003 bytes remain after two full blocks, and 1000 of them
        // are whole frames.
        const char* name;
        uint32_t present;
        std::vector<int> blocks; ///< bytes OpenAL holds after each fill, in order
    };
    const TCase cases[] = {
        {"shorter than a block", 8003, {8000}},
        {"three blocks", 2 * 65536 + 1003, {65536, 65536, 1000}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The header declares 4000 bytes more than follow it.
        const auto bytes = WaveBytes(2, 48000, 16, c.present + 4000, PatternBytes(c.present));
        TSoundStream stream(bytes.data(), static_cast<int>(bytes.size()), false, u"cut.wav");
        ASSERT_NE(stream.m_alSource, 0u);
        std::vector<int> blocks;
        // Fills the two buffers in turn without queueing them, as OpenAL does not let the data of
        // a queued buffer be replaced. The limit of 10 ends the test if the stream never reports
        // its end.
        for (int i = 0; i < 10 && stream.FillBuffer(stream.m_alBuffers[i % 2]); ++i) {
            ALint size = -1;
            // The size OpenAL holds, not the one the stream handed over.
            alGetBufferi(stream.m_alBuffers[i % 2], AL_SIZE, &size);
            blocks.push_back(size);
        }
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_TRUE(stream.m_bEndReached);
    }
}

/// PCM blocks of given sizes, then the end; 48 kHz 16-bit stereo.
class TBlockSource : public soundengine::AudioDataSource
{
  public:
    // The values must fit each other: stereo with 16 bits gives frames of 4 bytes, and so decides
    // which block sizes end inside a frame.
    explicit TBlockSource(std::vector<int> blocks) : m_blocks(std::move(blocks))
    {
        m_iChannels = 2;
        m_iSampleRate = 48000;
        m_iFormat = AL_FORMAT_STEREO16;
    }
    bool Open(const uint8_t*, int) override { return true; }
    // The position is ignored; a seek goes back to the first block.
    void Seek(int) override { m_iNext = 0; }
    int GetPosition() override { return 0; }
    int GetLength() override { return 1000; }
    // Hands out one block per call. What does not fit into the request is lost, so the blocks in a
    // test must be smaller than a buffer. The answer 0 means the end.
    int Read(uint8_t* buffer, int bytes) override
    {
        if (m_iNext >= m_blocks.size())
            return 0;
        const int count = std::min(bytes, m_blocks[m_iNext++]);
        std::memset(buffer, 0x40, static_cast<size_t>(count));
        return count;
    }

  private:
    std::vector<int> m_blocks;
    size_t m_iNext = 0;
};

TEST_F(SoundSystemTest, ABlockOpenAlRefusesEndsTheStreamInsteadOfReplayingTheLastOne)
{
    // The second block ends inside a frame: OpenAL keeps the buffer's old data, which must not be
    // queued again.
    const auto wave = WaveBytes(2, 48000, 16, 4, PatternBytes(4));
    // The 4 bytes of sound just serve to construct the stream; its source is replaced before
    // anything is read.
    TSoundStream stream(wave.data(), static_cast<int>(wave.size()), false, u"odd.wav");
    ASSERT_NE(stream.m_alSource, 0u);
    // 4003 is no multiple of the 4-byte frame. The third block is whole and would be accepted, so
    // the single queued buffer shows that reading stopped at the refused one.
    stream.m_pSource = std::make_unique<TBlockSource>(std::vector<int>{9600, 4003, 9600});
    TLogCapture log(eLogError);
    ASSERT_TRUE(stream.EnsurePlaying());
    EXPECT_EQ(stream.GetQueuedBuffers(), 1);
    // The refused block is not counted. 9600 bytes at 48000 * 4 bytes per second are 50 ms.
    EXPECT_EQ(stream.m_iQueuedBytes, 9600);
    EXPECT_TRUE(stream.m_bEndReached);
    EXPECT_TRUE(log.Contains("Sound 'odd.wav': OpenAL refused a block of 4003 bytes")) << log.Lines().size();
    // The 50 ms queued play out, and the stream stops for the sound list to collect it.
    EXPECT_TRUE(WaitFor([&] { return !stream.Refill(); }));
    EXPECT_EQ(stream.m_eState, eStreamStopped);
}

// A looping stream goes back to the start when its data ends. With no data that would repeat
// without end inside the fill, so EnsurePlaying has to give up and return false. The loop flag
// stays set.
TEST_F(SoundSystemTest, LoopingEmptySoundDoesNotHang)
{
    const auto empty = WaveBytes(1, 44100, 16, 0, {});
    TSoundStream stream(empty.data(), static_cast<int>(empty.size()), true, u"empty.wav");
    EXPECT_FALSE(stream.EnsurePlaying());
    EXPECT_TRUE(stream.m_bLoop);
    // No PCM kept: the level is 0, not NaN.
    EXPECT_EQ(stream.GetLevel(), 0.0f);
}

// OpenAL offers a limited number of sources. A sound that gets none still has an id and counts as
// playing, but there is no source whose end could be noticed. One-shots in that state must be
// collected all the same, or they would stay in the list for good.
TEST_F(SoundSystemTest, OneShotsWithoutASourceAreCollectedAfterPauseAndResume)
{
    TSoundFFMPEG sound;
    const wxString tone = Tone("loop.wav", 0.3);
    // Looping sounds until one finds every source taken.
    std::vector<int> loops;
    // The loops do not end, so they hold their sources for the rest of the test. The bound of 2048
    // stops the search on an implementation with more sources, and the assert after the loop
    // reports that.
    while (loops.size() < 2048) {
        loops.push_back(sound.PlayFile(tone, 50, 0, true, false, false, eSoundEffect, 0));
        ASSERT_GE(loops.back(), 0);
        if (!Item(sound, loops.back())->m_pStream->m_alSource)
            break;
    }
    ASSERT_FALSE(Item(sound, loops.back())->m_pStream->m_alSource) << "no source ran out";
    std::vector<int> shots;
    for (int i = 0; i < 14; ++i)
        shots.push_back(sound.PlayFile(tone, 50, 0, false, false, false, eSoundEffect, 0));
    for (const int id : shots)
        ASSERT_FALSE(Item(sound, id)->m_pStream->m_alSource);
    // Pausing and resuming must not turn the silent one-shots into sounds that seem to play on.
    sound.PauseAll();
    sound.ResumeAll();
    // Removal takes two Updates, one to note the sound and one to delete it; five leave some room.
    for (int i = 0; i < 5; ++i)
        sound.Update();
    for (const int id : shots)
        EXPECT_EQ(Item(sound, id), nullptr) << id;
    // Looping ones stay listed, silent or not.
    EXPECT_EQ(sound.GetSoundList().size(), loops.size());
    for (const int id : loops)
        EXPECT_TRUE(sound.IsPlaying(id)) << id;
}

// The end of the data is no proof that a sound is over, as buffers may still be queued. When it is
// paused as well, nothing plays, and Update could take it for finished. Both ways to pause are
// tested, by id and for all sounds.
TEST_F(SoundSystemTest, APausedSoundIsKeptAndPlaysWhatItHoldsAfterItsResume)
{
    // Shorter than one block: the data's end is met as the sound starts, the rest is queued.
    const wxString tone = Tone("pause.wav", 0.5);
    struct TWay {
        const char* name;
        std::function<void(TSoundFFMPEG&, int)> pause, resume;
    };
    const TWay ways[] = {
        {"TogglePause", [](TSoundFFMPEG& sound, int id) { sound.TogglePause(id); },
         [](TSoundFFMPEG& sound, int id) { sound.TogglePause(id); }},
        {"PauseAll", [](TSoundFFMPEG& sound, int) { sound.PauseAll(); },
         [](TSoundFFMPEG& sound, int) { sound.ResumeAll(); }},
    };
    for (const TWay& way : ways) {
        TSoundFFMPEG sound;
        const int id = sound.PlayFile(tone, 100, 0, false, false, false, eSoundEffect, 0);
        ASSERT_GE(id, 0) << way.name;
        // 0.5 s are 44100 bytes, less than a block, so the end is met on the first fill. Without
        // this the test would not reach the case it is about.
        ASSERT_TRUE(Item(sound, id)->m_pStream->m_bEndReached) << way.name;
        // Waits until some sound has been played, so that a restart from 0 can be told from going
        // on.
        ASSERT_TRUE(WaitFor([&] { return sound.GetOffset(id) > 0; })) << way.name;
        way.pause(sound, id);
        const int pausedAt = sound.GetOffset(id);
        MilliSleep(600); // longer than the whole sound
        // Three Updates would be enough to note the sound and delete it, if the pause did not
        // protect it.
        for (int i = 0; i < 3; ++i)
            sound.Update();
        ASSERT_NE(Item(sound, id), nullptr) << way.name << ": collected while paused";
        EXPECT_TRUE(sound.IsPaused(id)) << way.name;

        way.resume(sound, id);
        EXPECT_TRUE(sound.IsPlaying(id)) << way.name;
        // On from where it stopped, not from the start.
        EXPECT_GE(sound.GetOffset(id), pausedAt) << way.name;
        ASSERT_TRUE(WaitFor([&] { return !sound.IsPlaying(id); })) << way.name;
        // After the resume it is an ordinary one-shot again: the first Update notes it, the second
        // deletes it.
        sound.Update();
        sound.Update();
        EXPECT_EQ(Item(sound, id), nullptr) << way.name << ": kept after its end";
    }
}

TEST_F(SoundSystemTest, DestroyingJoinsTheAudioThreadFirst)
{
    // Linux lists the threads of the process under /proc/self/task, with the name of each in its
    // comm file.
    const auto threadNames = [] {
        std::vector<std::string> names;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            names.push_back(name);
        }
        return names;
    };
    const auto hasAudioThread = [&] {
        const auto names = threadNames();
        // The kernel keeps 15 characters of a thread name, so the name is compared in its cut
        // form.
        return std::find(names.begin(), names.end(), "Zor Audio Threa") != names.end();
    };
    {
        TSoundFFMPEG sound;
        // The thread names itself once it runs.
        EXPECT_TRUE(WaitFor(hasAudioThread));
        const wxString tone = Tone("loop.wav", 0.3);
        // Looping sounds keep the thread busy with streams up to the end of the block, so the
        // destructor runs while there is work to do.
        for (int i = 0; i < 16; ++i)
            ASSERT_GE(sound.PlayFile(tone, 50, 0, true, false, false, eSoundEffect, 0), 0);
        MilliSleep(20); // let the thread run a few passes over the streams
        EXPECT_EQ(sound.GetSoundList().size(), 16u);
    }
    // Checked at once, without a wait: the thread has to be gone when the destructor returns. One
    // still running would go over streams that are already destroyed.
    EXPECT_FALSE(hasAudioThread());
}

// The expected output depends on the device setting the program runs with. The names of the HRTFs
// depend on the installation, so for "null" and "record" only fixed parts are searched. With
// "nohrtf" the whole output is fixed and compared.
TEST(SoundDeviceTest, OpeningPrintsTheHrtfChoice)
{
    const std::string& out = DeviceOpenOutput();
    if (DeviceSetting() == "null") {
        EXPECT_NE(out.find("Available HRTFs:\n    0: "), std::string::npos) << out;
        EXPECT_NE(out.find("Selecting HRTF 0...\n"), std::string::npos) << out;
        EXPECT_NE(out.find("HRTF enabled, using "), std::string::npos) << out;
    } else if (DeviceSetting() == "nohrtf") {
        EXPECT_EQ(out, "No HRTFs found\nHRTF not enabled!\n");
    } else if (DeviceSetting() == "record") {
        EXPECT_NE(out.find("Available HRTFs:\n"), std::string::npos) << out;
        EXPECT_NE(out.find("HRTF not enabled!\n"), std::string::npos) << out;
    } else {
        EXPECT_EQ(out.find("HRTF"), std::string::npos) << out;
    }
}

TEST(SoundNoDeviceTest, PlaysSilentlyAndCollectsOneShots)
{
    if (DeviceSetting() != "none")
        GTEST_SKIP() << "needs the setting without a device";
    // One warning, no second attempt: a missing device is no error of the game's.
    EXPECT_EQ(DeviceOpenLog(),
              std::vector<std::string>{"No audio device could be opened: the game plays without sound."});
    TTempDir dir;
    RunTool("sox -n -r 44100 -c 1 -b 16 " + (dir / "t.wav") + " synth 0.2 sine 1000");
    TSoundFFMPEG sound;
    EXPECT_FALSE(sound.IsDeviceOpen());
    // Without a device a sound still gets an id. The one-shot can be collected at the first
    // Update, with no wait for its 0.2 s, as nothing plays that could end. The looping one counts
    // as playing until it is stopped.
    const int once = sound.PlayFile(W(dir / "t.wav"), 100, 0, false, false, false, eSoundEffect, 0);
    const int loop = sound.PlayFile(W(dir / "t.wav"), 100, 0, true, false, false, eSoundEffect, 0);
    EXPECT_GE(once, 0);
    EXPECT_GE(loop, 0);
    TSignal reply;
    sound.HandleSignal(TSignal(eSoundSignalIsDeviceOpen), reply);
    EXPECT_EQ(reply.m_iValues[0], 0);
    sound.Update();
    EXPECT_EQ(sound.GetFinished().size(), 1u);
    sound.Update();
    ASSERT_EQ(sound.GetSoundList().size(), 1u);
    EXPECT_EQ(sound.GetSoundList().front()->m_iId, loop);

    // Paused and resumed, a one-shot is collected all the same; the looping one stays.
    const int paused = sound.PlayFile(W(dir / "t.wav"), 100, 0, false, false, false, eSoundEffect, 0);
    sound.PauseAll();
    sound.ResumeAll();
    EXPECT_TRUE(sound.IsPlaying(paused));
    for (int i = 0; i < 5; ++i)
        sound.Update();
    ASSERT_EQ(sound.GetSoundList().size(), 1u);
    EXPECT_EQ(sound.GetSoundList().front()->m_iId, loop);
    EXPECT_TRUE(sound.IsPlaying(loop));
}

} // namespace

namespace {

/// The recording of the wave writer: interleaved float frames of its channels.
struct TRecording {
    int m_iChannels = 0;
    int m_iRate = 0;
    std::vector<float> m_samples;
};

// Walks through the chunks of a RIFF file: 12 bytes of file header, then for each chunk a 4-byte
// id, a 4-byte size and the data. Chunks other than "fmt " and "data" are skipped. The samples are
// taken as 4-byte floats; the format tag is not checked.
TRecording ReadRecording(const std::string& path)
{
    TRecording recording;
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    const auto u32 = [&](size_t at) {
        // Little-endian. The top byte is widened to unsigned before the shift, since a value of
        // 128 or more shifted by 24 does not fit into an int.
        return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                     static_cast<uint32_t>(bytes[at + 3]) << 24);
    };
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4);
        // Limits the declared size to what the file holds, so that the copy stays inside the
        // bytes. The loop condition keeps the subtraction from going below zero.
        const size_t size = std::min<size_t>(u32(at + 4), bytes.size() - at - 8);
        if (id == "fmt ") {
            // The chunk data starts at + 8. The channel count lies 2 bytes into it and the sample
            // rate 4 bytes.
            recording.m_iChannels = bytes[at + 10] | bytes[at + 11] << 8;
            recording.m_iRate = static_cast<int>(u32(at + 12));
        } else if (id == "data") {
            recording.m_samples.resize(size / 4);
            std::memcpy(recording.m_samples.data(), bytes.data() + at + 8, recording.m_samples.size() * 4);
        }
        // RIFF pads a chunk of odd size with one byte that its size does not count.
        at += 8 + size + (size & 1);
    }
    return recording;
}

/// Loud stretches of a stereo recording, in 10 ms windows: first window, window count and the
/// peak of each channel.
struct TSegment {
    size_t m_iFirst = 0;
    size_t m_iWindows = 0;
    float m_fLeft = 0.0f;
    float m_fRight = 0.0f;
};

// Needs a stereo recording, as left and right are read in pairs, and a rate of at least 100, so
// that the window is not 0. At 48000 Hz a window has 480 frames. Frames after the last whole
// window are left out.
std::vector<TSegment> LoudSegments(const TRecording& recording)
{
    std::vector<TSegment> segments;
    const size_t window = static_cast<size_t>(recording.m_iRate / 100);
    const size_t frames = recording.m_samples.size() / 2;
    bool inside = false;
    for (size_t w = 0; (w + 1) * window <= frames; ++w) {
        float left = 0.0f, right = 0.0f;
        for (size_t f = w * window; f < (w + 1) * window; ++f) {
            left = std::max(left, std::abs(recording.m_samples[2 * f]));
            right = std::max(right, std::abs(recording.m_samples[2 * f + 1]));
        }
        // One hundredth of full scale. A 1 kHz tone has ten periods in a window, so its peak shows
        // in each window it fills. A gap splits a stretch only if it leaves a whole window quiet.
        const bool loud = std::max(left, right) > 0.01f;
        // A new segment starts where a loud window follows a quiet one. It begins with a count of
        // 0, as the block below counts this window too.
        if (loud && !inside)
            segments.push_back({w, 0, 0.0f, 0.0f});
        if (loud) {
            TSegment& segment = segments.back();
            ++segment.m_iWindows;
            segment.m_fLeft = std::max(segment.m_fLeft, left);
            segment.m_fRight = std::max(segment.m_fRight, right);
        }
        inside = loud;
    }
    return segments;
}

// Plays three one-shots and a loop, then measures what the device wrote to its file. The order of
// the plays fixes the order of the segments: full volume, half volume, full left and the loop.
TEST(SoundRecordingTest, VolumeBalanceAndSeamlessLoops)
{
    if (DeviceSetting() != "record")
        GTEST_SKIP() << "needs the wave recording";
    TTempDir dir;
    ASSERT_TRUE(RunTool("sox -n -r 44100 -c 1 -b 16 " + (dir / "tone.wav") + " synth 0.3 sine 1000 vol 0.5"));
    // 0.1 s at 1000 Hz are exactly 100 periods, so the end of the file joins its start without a
    // jump.
    ASSERT_TRUE(RunTool("sox -n -r 44100 -c 1 -b 16 " + (dir / "cycle.wav") + " synth 0.1 sine 1000 vol 0.5"));
    const wxString tone = W(dir / "tone.wav");
    {
        TSoundFFMPEG sound;
        ASSERT_TRUE(sound.IsDeviceOpen());
        const struct {
            int m_iVolume;
            int m_iBalance;
        } plays[] = {{100, 0}, {50, 0}, {100, -100}};
        for (const auto& play : plays) {
            const int id = sound.PlayFile(tone, play.m_iVolume, play.m_iBalance, false, false, false, eSoundEffect, 0);
            ASSERT_GE(id, 0);
            // The sounds must not overlap, or two of them would form one loud stretch and shift
            // the numbering of the segments.
            ASSERT_TRUE(WaitFor([&] { return !sound.IsPlaying(id); }));
            // 100 ms are ten windows, enough quiet to separate two stretches.
            MilliSleep(100); // a silent gap in the recording between the sounds
        }
        const int loop = sound.PlayFile(W(dir / "cycle.wav"), 100, 0, true, false, false, eSoundEffect, 0);
        MilliSleep(600); // six turns of the loop in real time; a loaded machine may mix fewer
        sound.StopSound(loop);
        MilliSleep(50);
    }
    // Has to come after the block that destroys the sound system and before the file is read.
    CloseAudioDevice(); // the writer completes the file when the device closes
    const TRecording recording = ReadRecording(RecordingPath());
    ASSERT_EQ(recording.m_iChannels, 2);
    const std::vector<TSegment> segments = LoudSegments(recording);
    // Guards the four indexes below. A gap in the loop would show up here as a fifth segment.
    ASSERT_EQ(segments.size(), 4u);
    const TSegment& full = segments[0];
    const TSegment& half = segments[1];
    const TSegment& left = segments[2];
    const TSegment& loop = segments[3];
    EXPECT_NEAR(full.m_fLeft, full.m_fRight, 0.02f);
    EXPECT_NEAR(half.m_fLeft / full.m_fLeft, 0.5f, 0.05f);
    // Balance -100 need not silence the right side altogether; the test asks for less than half
    // the left peak.
    EXPECT_GT(left.m_fLeft, 2.0f * left.m_fRight);
    // 0.3 s are 30 windows. The tolerance of 2 covers windows filled in part at both ends.
    EXPECT_NEAR(static_cast<double>(full.m_iWindows), 30.0, 2.0);
    // One unbroken loud stretch over at least three wraps: a gap at a wrap would split it.
    EXPECT_GE(loop.m_iWindows, 35u);
}

} // namespace
