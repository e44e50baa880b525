// The sound list: lookups, pausing and muting, fades on a hand-driven clock, and the report.

#include <gtest/gtest.h>

#include "support/logcapture.h"
#include "support/manualclock.h"
#include "mmedialib/soundfakes.h"

namespace {

// Each test gets a fresh list with ids from 0. The clock is declared before the sound, so it is
// constructed first and destroyed last.
class SoundBaseTest : public ::testing::Test
{
  protected:
    // Plays at volume 80, which gives the gain of 0.8 the tests expect as long as the volume of
    // the kind is at 100. Reuse is asked for eSoundEffectKept alone.
    int Play(const wxString& path, int kind = eSoundEffect, bool fadeIn = false)
    {
        return m_sound.PlayFile(path, 80, 0, false, kind == eSoundEffectKept, fadeIn, kind, 0);
    }
    // The id must still be in the list, as Item returns null otherwise.
    float Gain(int id) { return m_sound.Item(id)->m_fGain; }

    TManualClock m_clock;
    TFakeSound m_sound;
};

// A lookup by path drops the tail from the first hash on, ignores case and passes over paused
// items. A lookup by id still finds them, which is how the second TogglePause can resume the
// sound.
TEST_F(SoundBaseTest, LookupsByPathIgnoreCaseAndSkipPausedOrStopped)
{
    const int id = Play(u"Sounds\\Door.wav");
    EXPECT_EQ(m_sound.GetSoundId(u"sounds\\DOOR.wav#k#1#2#"), id);
    EXPECT_TRUE(m_sound.TogglePause(id));
    EXPECT_EQ(m_sound.GetSoundId(u"Sounds\\Door.wav"), -1);
    EXPECT_EQ(m_sound.GetSoundPath(id), u"Sounds\\Door.wav");
    EXPECT_TRUE(m_sound.IsPaused(id));
    EXPECT_FALSE(m_sound.IsPlaying(id));
    EXPECT_TRUE(m_sound.TogglePause(id));
    EXPECT_TRUE(m_sound.IsPlaying(id));
    // One sound was played, so id + 1 is unknown. Volume, offset and duration then answer -1, but
    // balance and level answer 0.
    EXPECT_FALSE(m_sound.TogglePause(id + 1));
    EXPECT_EQ(m_sound.GetVolume(id + 1), -1);
    EXPECT_EQ(m_sound.GetOffset(id + 1), -1);
    EXPECT_EQ(m_sound.GetDuration(id + 1), -1);
    EXPECT_EQ(m_sound.GetBalance(id + 1), 0);
    EXPECT_EQ(m_sound.GetLevel(id + 1), 0.0f);
    EXPECT_FALSE(m_sound.SetSoundProperties(id + 1, 50, 0, eSoundEffect, false, 0));
}

TEST_F(SoundBaseTest, StoppedKeptItemIsReusedOnlyWithTheExactPath)
{
    const int id = Play(u"Walk.wav", eSoundEffectKept);
    // Stopping by path ignores case. A kept item stays in the list with m_bStopped set, and path
    // lookups skip it.
    m_sound.StopSound(u"WALK.wav");
    ASSERT_EQ(m_sound.Count(), 1u);
    EXPECT_TRUE(m_sound.Item(id)->m_bStopped);
    EXPECT_EQ(m_sound.GetSoundId(u"Walk.wav"), -1);
    // Reuse respects case: "walk.wav" gets a new item, while the exact "Walk.wav" takes the
    // stopped one back with its old id.
    EXPECT_EQ(Play(u"walk.wav", eSoundEffectKept), id + 1);
    EXPECT_EQ(Play(u"Walk.wav", eSoundEffectKept), id);
    EXPECT_EQ(m_sound.Count(), 2u);
}

// Resuming while muted must start the item without giving its gain back. Unmuting then restores 80
// / 100 = 0.8.
TEST_F(SoundBaseTest, ResumedItemsStayMutedWhileAllIsMuted)
{
    const int id = Play(u"a.wav");
    m_sound.PauseKind(eSoundEffect);
    m_sound.MuteAll(true);
    m_sound.ResumeKind(eSoundEffect);
    EXPECT_TRUE(m_sound.IsPlaying(id));
    EXPECT_EQ(Gain(id), 0.0f);
    m_sound.MuteAll(false);
    EXPECT_FLOAT_EQ(Gain(id), 0.8f);
    m_sound.PauseAll();
    EXPECT_TRUE(m_sound.IsPaused(id));
    m_sound.ResumeAll();
    EXPECT_FALSE(m_sound.IsPaused(id));
}

TEST_F(SoundBaseTest, InAndOutFadeRunsTwoHalves)
{
    const int old = Play(u"old.ogg", eSoundMusic);
    const int next = Play(u"new.ogg", eSoundMusic, true);
    // The time is split into two halves in whole numbers: 1001 / 2 = 500 ms each. The true marks
    // items without a role to fade out, as the next line shows for the old one.
    m_sound.StartFade(eFadeInAndOut, 1001, true);
    EXPECT_EQ(m_sound.Item(old)->m_eFadeRole, eFadeOut);
    // Half way through the first half, 250 / 500, the old sound is at half its gain and the new
    // one is still silent.
    m_clock.Advance(250);
    m_sound.UpdateFade(false);
    EXPECT_FLOAT_EQ(Gain(old), 0.8f * 0.5f);
    EXPECT_EQ(Gain(next), 0.0f);
    m_clock.Advance(249);
    m_sound.UpdateFade(false);
    EXPECT_NE(m_sound.Item(old), nullptr);
    // At 500 ms the first half is over: the old item is removed and the mode turns into eFadeIn,
    // whose time counts from here. So 100 ms later the new sound is at 100 / 500 = 0.2 of its
    // gain.
    m_clock.Advance(1);
    m_sound.UpdateFade(false);
    EXPECT_EQ(m_sound.Item(old), nullptr);
    EXPECT_EQ(m_sound.GetFadeMode(), eFadeIn);
    m_clock.Advance(100);
    m_sound.UpdateFade(false);
    EXPECT_FLOAT_EQ(Gain(next), 0.8f * 0.2f);
    m_clock.Advance(300);
    m_sound.UpdateFade(false);
    EXPECT_FLOAT_EQ(Gain(next), 0.8f * 0.8f);
    m_clock.Advance(100);
    m_sound.UpdateFade(false);
    EXPECT_EQ(m_sound.GetFadeMode(), eFadeNo);
    EXPECT_FLOAT_EQ(Gain(next), 0.8f);
    EXPECT_EQ(m_sound.Item(next)->m_eFadeRole, eFadeNo);
}

// The duration of 1000 is ignored with eFadeNo: the end of the fade is carried out inside
// StartFade.
TEST_F(SoundBaseTest, NoFadeFinishesAtOnce)
{
    const int old = Play(u"old.ogg");
    const int next = Play(u"new.ogg", eSoundEffect, true);
    m_sound.StartFade(eFadeNo, 1000, true);
    EXPECT_EQ(m_sound.GetFadeMode(), eFadeNo);
    EXPECT_EQ(m_sound.Item(old), nullptr);
    EXPECT_FLOAT_EQ(Gain(next), 0.8f);
    // A gain no fade would give. If a fade were still running, the update after 100 ms would
    // overwrite it.
    m_sound.Item(next)->m_fGain = 0.3f;
    m_clock.Advance(100);
    m_sound.UpdateFade(false);
    EXPECT_FLOAT_EQ(Gain(next), 0.3f);
}

TEST_F(SoundBaseTest, SecondStartFadeAssertsAndTakesOver)
{
    Play(u"old.ogg");
    m_sound.StartFade(eFadeOut, 1000, true);
    m_clock.Advance(600);
    // The capture starts after the first StartFade, so the one text expected belongs to the second
    // call.
    TLogCapture log;
    m_sound.StartFade(eFadeToNew, 400, false);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"assert failed: m_eSoundFade == eFadeNo in soundBase:475"});
    EXPECT_EQ(m_sound.GetFadeMode(), eFadeToNew);
    // The time of the second fade counts from its own start. Counted from the first, 999 ms would
    // have passed here, far beyond the new 400.
    m_clock.Advance(399);
    m_sound.UpdateFade(false);
    EXPECT_EQ(m_sound.Count(), 1u);
    m_clock.Advance(1);
    m_sound.UpdateFade(false);
    EXPECT_EQ(m_sound.Count(), 0u);
    EXPECT_EQ(m_sound.GetFadeMode(), eFadeNo);
}

TEST_F(SoundBaseTest, FadeOutWhileMutedBringsFadeInsInMuted)
{
    const int old = Play(u"old.ogg");
    const int next = Play(u"new.ogg", eSoundEffect, true);
    // The fake's PlayFile starts fade-ins too. Clearing the flag makes it visible that the end of
    // the fade calls Play.
    m_sound.Item(next)->m_bPlaying = false;
    m_sound.MuteAll(true);
    m_sound.StartFade(eFadeOut, 500, true);
    m_clock.Advance(250);
    // Half way the gain would be 0.4, but muting wins over the fade. The same holds for the item
    // started at the end, which gets its 0.8 only on unmuting.
    m_sound.UpdateFade(false);
    EXPECT_EQ(Gain(old), 0.0f);
    m_clock.Advance(250);
    m_sound.UpdateFade(false);
    EXPECT_EQ(m_sound.Item(old), nullptr);
    EXPECT_TRUE(m_sound.Item(next)->m_bPlaying);
    EXPECT_EQ(Gain(next), 0.0f);
    m_sound.MuteAll(false);
    EXPECT_FLOAT_EQ(Gain(next), 0.8f);
}

TEST_F(SoundBaseTest, CancelFadeEndsItAsFinished)
{
    const int old = Play(u"old.ogg");
    const int kept = Play(u"kept.ogg");
    const int next = Play(u"new.ogg", eSoundEffect, true);
    // The keep mark protects this item from the true in StartFade, which would otherwise mark it
    // to fade out.
    m_sound.KeepSound(u"KEPT.ogg");
    m_sound.StartFade(eFadeToNew, 1000, true);
    m_clock.Advance(500);
    m_sound.UpdateFade(false);
    EXPECT_FLOAT_EQ(Gain(next), 0.4f);
    // Cancelling does not return to the state before the fade. It jumps to the end: the old item
    // goes, the kept one loses its mark and the new one rises from 0.4 to its full 0.8.
    m_sound.CancelFade();
    EXPECT_EQ(m_sound.GetFadeMode(), eFadeNo);
    EXPECT_EQ(m_sound.Item(old), nullptr);
    EXPECT_EQ(m_sound.Item(kept)->m_eFadeRole, eFadeNo);
    EXPECT_FLOAT_EQ(Gain(next), 0.8f);
}

TEST_F(SoundBaseTest, ReportListsTheFadeAndEveryItem)
{
    EXPECT_EQ(m_sound.Report(), std::vector<wxString>{u"No Loaded Sounds"});

    // The sound volume alone changes, so the effect reports 80 * 50 / 100 = 40 and the music still
    // 80.
    m_sound.SetVolumes(-1, 50, -1, -1, -1);
    Play(u"Walk.wav", eSoundEffectKept);
    m_sound.StopSound(u"Walk.wav");
    Play(u"Music.ogg", eSoundMusic, true);
    // With false no roles are handed out, so the stopped item is reported with "No Fade".
    m_sound.StartFade(eFadeToNew, 1000, false);
    // The lines are compared in order, blank ones included: one after the fade and one after each
    // item.
    EXPECT_EQ(m_sound.Report(), (std::vector<wxString>{
                                    u"Current Sound Fade: Fade To New",
                                    u"",
                                    u"Loaded Sounds:",
                                    u"Sound File: Walk.wav",
                                    u"Volume: 40, Balance: 0, Paused: False, Stopped: True",
                                    u"Streamed: False, Sound Fade: No Fade",
                                    u"",
                                    u"Sound File: Music.ogg",
                                    u"Volume: 80, Balance: 0, Paused: False, Stopped: False",
                                    u"Streamed: True, Sound Fade: Fade In",
                                    u"",
                                }));
}

TEST(SoundFadeNameTest, NamesEveryModeAndRole)
{
    const std::pair<int, std::u16string> cases[] = {
        {eFadeNo, u"No Fade"},         {eFadeIn, u"Fade In"},         {eFadeOut, u"Fade Out"},
        {eFadeInAndOut, u"Fade InAndOut"}, {eFadeToNew, u"Fade To New"}, {eFadeKeep, u"Keep"},
        {5, u""},
    };
    for (const auto& [fade, name] : cases)
        EXPECT_EQ(GetFadeName(fade), name) << fade;
}

} // namespace

namespace {

TEST(SoundFadeSignalTest, TransitionFramesStepAndFinishTheFade)
{
    TManualClock clock;
    TFakeSound sound;
    const int old = sound.PlayFile(u"old.ogg", 100, 0, false, false, false, eSoundEffect, 0);
    sound.StartFade(eFadeOut, 1000, true);
    clock.Advance(300);
    // A first value of 0 steps the fade by the clock: after 300 of 1000 ms the gain is 1 - 0.3 =
    // 0.7.
    sound.Signal(eSoundSignalUpdateFade, 0, 0);
    EXPECT_FLOAT_EQ(sound.Item(old)->m_fGain, 0.7f);
    // A first value of 1 finishes the fade at once, though 700 ms remain and the clock has not
    // moved.
    sound.Signal(eSoundSignalUpdateFade, 1, 0);
    EXPECT_EQ(sound.GetFadeMode(), eFadeNo);
    EXPECT_EQ(sound.Item(old), nullptr);
}

} // namespace
