// The audio-bus players on the null device: the first step queues two blocks,
// the fade-out on a hand-driven clock, the start protocol of PlayBusSound with
// its lists, and the sound system's seams (the audio thread steps the players,
// UpdateBuses destroys the ended ones).

#include <gtest/gtest.h>

#include <AL/al.h>

#include <functional>

#include "baselib/process.h"
#include "mmedialib/buses/audioBusPlayer.h"
#include "mmedialib/buses/audioSourceBus.h"
#include "mmedialib/buses/mixBus.h"
#include "mmedialib/bustools.h"
#include "mmedialib/devicesetting.h"
#include "mmedialib/soundFFMPEG.h"
#include "support/manualclock.h"

namespace {

using namespace soundengine;

/// Counts its renders and keeps the gain it is given.
class CountingBus : public AudioBus
{
  public:
    // Overwrites the block instead of adding to it and reports a full block at each call, so this
    // bus never runs dry: a player built on it ends through its fade-out, not through its root.
    int Process(float* out, unsigned count) override
    {
        ++m_iCalls;
        for (unsigned i = 0; i < count; ++i)
            out[i] = 0.25f;
        return int(count);
    }
    void UpdateParameters() override { ++m_iUpdates; }
    void ToJson(JsonValue&, JsonAllocator&) const override {}
    void FromJson(const JsonValue&, TGloamcrest*) override {}

    int m_iCalls = 0;
    int m_iUpdates = 0;
};

// Starts from -1, which is no valid gain. OpenAL leaves the variable untouched when a query fails,
// so a bad source shows up as -1 and not as a plausible silence.
float SourceGain(const AudioBusPlayer& player)
{
    float gain = -1.0f;
    alGetSourcef(player.GetSource(), AL_GAIN, &gain);
    return gain;
}

int SourceInt(const AudioBusPlayer& player, int what)
{
    ALint value = -1;
    alGetSourcei(player.GetSource(), what, &value);
    return value;
}

class BusPlayerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from this function alone; the framework then leaves out the test
        // body, but a derived SetUp that called this one carries on and has to ask IsSkipped
        // itself.
        if (DeviceSetting() != "null")
            GTEST_SKIP() << "needs the null device";
    }
};

TEST_F(BusPlayerTest, FirstStepQueuesTwoBlocksAndPlays)
{
    auto root = std::make_unique<CountingBus>();
    // The player takes ownership of the root, so this raw pointer is good only while the player
    // lives.
    CountingBus* counting = root.get();
    AudioBusPlayer player(std::move(root));
    EXPECT_TRUE(player.Update());
    EXPECT_EQ(counting->m_iCalls, 2);
    EXPECT_EQ(SourceInt(player, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(SourceInt(player, AL_SOURCE_STATE), AL_PLAYING);
    // The null device plays in real time: a processed buffer is refilled by a later step.
    ASSERT_TRUE(WaitFor([&] { return SourceInt(player, AL_BUFFERS_PROCESSED) > 0; }));
    EXPECT_TRUE(player.Update());
    // At least three, not exactly three: both buffers may have been processed by the time the step
    // runs, and each one refilled costs a render.
    EXPECT_GE(counting->m_iCalls, 3);
    EXPECT_EQ(SourceInt(player, AL_BUFFERS_QUEUED), 2);
}

TEST_F(BusPlayerTest, FadeOutHalvesTheGainHalfWayAndEndsThePlayer)
{
    TManualClock clock;
    auto root = std::make_unique<CountingBus>();
    // The source gain is the root's gain times what is left of the fade: 200 of 400 ms gives 0.8 *
    // 0.5 = 0.4.
    root->m_fGain = 0.8f;
    CountingBus* counting = root.get();
    AudioBusPlayer player(std::move(root));
    EXPECT_TRUE(player.Update());
    EXPECT_FLOAT_EQ(SourceGain(player), 0.8f);
    player.FadeOut(400);
    clock.Advance(200);
    EXPECT_TRUE(player.Update());
    EXPECT_FLOAT_EQ(SourceGain(player), 0.4f);
    clock.Advance(200);
    // Taken before the last step to show that the step which finds the fade complete returns false
    // without rendering another block.
    const int calls = counting->m_iCalls;
    EXPECT_FALSE(player.Update());
    EXPECT_EQ(counting->m_iCalls, calls);
    EXPECT_FLOAT_EQ(SourceGain(player), 0.0f);
}

class BusListTest : public BusPlayerTest
{
  protected:
    void SetUp() override
    {
        BusPlayerTest::SetUp();
        if (IsSkipped())
            return;
        m_tone = WriteTone(m_dir, "tone.wav", 44100, 1, 220, 1.0);
        m_mix = m_game.AudioObject("mix", 0, "[{'type':'mix','volume':-3}]");
        const TZorObjRef sound = m_game.AudioObject("sound", 3, "[{'type':'sound','src':'" + m_tone + "'}]");
        TBusGame::Link(m_mix, sound);
        m_none = m_game.AudioObject("none", 1, "");
    }
    // Null when no player is active. ForEachActive visits them all, so the check keeps later
    // players from replacing the first.
    static AudioBusPlayer* First(TBusPlayers& players)
    {
        AudioBusPlayer* first = nullptr;
        players.ForEachActive([&](AudioBusPlayer& player) {
            if (!first)
                first = &player;
        });
        return first;
    }

    // Members are destroyed in reverse order: the object references go before the game, and the
    // game before the directory that holds the tone.
    TTempDir m_dir;
    std::string m_tone;
    TBusGame m_game;
    TZorObjRef m_mix;
    TZorObjRef m_none;
};

TEST_F(BusListTest, StartKeepsPlayersOfListedObjectsAndFadesTheOthers)
{
    TManualClock clock;
    TBusPlayers players;
    players.Start({m_mix, m_none});
    ASSERT_EQ(players.GetActiveCount(), 1); // an object that gives no bus gets no player
    AudioBusPlayer* player = First(players);
    EXPECT_TRUE(player->m_object == m_mix);
    EXPECT_TRUE(player->m_bListed);
    EXPECT_EQ(player->GetRoot()->m_sName, "mix");
    players.Step();
    players.Start({m_mix});
    EXPECT_EQ(players.GetActiveCount(), 1);
    EXPECT_EQ(First(players), player);
    EXPECT_EQ(player->m_iFadeDuration, -1);

    players.Start({});
    EXPECT_EQ(player->m_iFadeDuration, 400);
    clock.Advance(300);
    // A Start that still leaves the object out begins the 400 ms again. 600 ms after the first one
    // the player is therefore only 300 ms into its fade, at a gain of 1 - 300/400 = 0.25 times
    // that of the mix, and it ends 100 ms later.
    players.Start({});
    clock.Advance(300);
    players.Step();
    EXPECT_EQ(players.GetActiveCount(), 1);
    EXPECT_NEAR(SourceGain(*player), 0.25f * GainFromVolume(-3.0f), 1e-5f);
    clock.Advance(100);
    players.Step();
    EXPECT_EQ(players.GetActiveCount(), 0);
    EXPECT_EQ(players.GetFinishedCount(), 1);
    // Step only moves an ended player to the finished ones; Update is what destroys it.
    players.Update();
    EXPECT_EQ(players.GetFinishedCount(), 0);
}

TEST_F(BusListTest, ListedAgainDuringItsFadeOutThePlayerPlaysOn)
{
    TManualClock clock;
    TBusPlayers players;
    players.Start({m_mix});
    AudioBusPlayer* player = First(players);
    players.Step();
    players.Start({}); // the scene is left
    clock.Advance(100);
    players.Step();
    players.Start({m_mix}); // and entered again within the fade
    // 500 ms after the fade began, so the player would be gone by now if the second Start had not
    // cancelled it.
    clock.Advance(400);
    players.Step();
    ASSERT_EQ(players.GetActiveCount(), 1);
    EXPECT_EQ(First(players), player);
    EXPECT_EQ(player->m_iFadeDuration, -1);
    EXPECT_NEAR(SourceGain(*player), GainFromVolume(-3.0f), 1e-5f);
    clock.Advance(1000);
    players.Step();
    EXPECT_EQ(players.GetActiveCount(), 1);
}

TEST_F(BusListTest, AnObjectListedTwiceGetsOnePlayer)
{
    TBusPlayers players;
    players.Start({m_mix, m_none, m_mix});
    EXPECT_EQ(players.GetActiveCount(), 1);
    players.Step();
    // The first call repeats an object that has no player yet, this one an object whose player is
    // kept; neither may add a second player or start a fade.
    players.Start({m_mix, m_mix});
    EXPECT_EQ(players.GetActiveCount(), 1);
    EXPECT_EQ(First(players)->m_iFadeDuration, -1);
}

TEST_F(BusListTest, UpdateReachesEveryActiveRoot)
{
    TBusPlayers players;
    players.Start({m_mix});
    const TZorObjRef value = m_game.Value(-6.0f);
    auto* mix = dynamic_cast<MixBus*>(First(players)->GetRoot());
    ASSERT_TRUE(mix);
    Automation& automation = mix->m_automations.emplace_back();
    automation.m_value = value;
    automation.m_eMapping = eMapDecibels;
    // Update only fetches the value into the automation; the gain changes when the next Step
    // renders the mix.
    players.Update();
    EXPECT_EQ(mix->m_automations[0].m_fValue, -6.0f);
    players.Step();
    // 10^(-6/10) = 0.2512. The automation replaces the mix's own volume of -3; added together they
    // would give 10^(-9/10) = 0.126.
    EXPECT_NEAR(mix->m_fGain, 0.2511886f, 1e-5f);
}

TEST_F(BusListTest, TheSoundSystemsAudioThreadStepsThePlayers)
{
    // Declared outside the sound system's scope, so the clock outlives the audio thread that reads
    // it.
    TManualClock clock;
    // The counts below are relative to this one, as sounds loaded elsewhere may already be cached.
    const int cached = GetSoundDataCount();
    {
        TSoundFFMPEG sound;
        TBusPlayers& players = sound.GetBusPlayers();
        sound.PlayBusSound({m_mix});
        ASSERT_EQ(players.GetActiveCount(), 1);
        EXPECT_EQ(GetSoundDataCount(), cached + 1);
        ASSERT_TRUE(WaitFor([&] {
            bool playing = false;
            players.ForEachActive([&](AudioBusPlayer& p) { playing = SourceInt(p, AL_SOURCE_STATE) == AL_PLAYING; });
            return playing;
        }));
        sound.PlayBusSound({m_mix});
        EXPECT_EQ(players.GetActiveCount(), 1);
        sound.PlayBusSound({});
        clock.Advance(400);
        // The fade can't end before the clock is advanced, but the step that notices it runs on
        // the audio thread, hence the wait.
        ASSERT_TRUE(WaitFor([&] { return players.GetFinishedCount() == 1; }));
        EXPECT_EQ(players.GetActiveCount(), 0);
        sound.UpdateBuses();
        EXPECT_EQ(players.GetFinishedCount(), 0);
        EXPECT_EQ(GetSoundDataCount(), cached);
        // A player still active when the sound system ends goes with the audio thread.
        sound.PlayBusSound({m_mix});
        EXPECT_EQ(players.GetActiveCount(), 1);
    }
    EXPECT_EQ(GetSoundDataCount(), cached);
}

} // namespace
