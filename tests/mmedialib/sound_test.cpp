// The sound interface: volumes, music requests and sound signals, on a fake output.

#include <gtest/gtest.h>

#include <climits>

#include "support/logcapture.h"
#include "mmedialib/soundfakes.h"

namespace {

// SetVolumes takes music, sound, speech, movie and global volume in that order. The scaled result
// is value * volume / 100, cut toward zero, so 33 at 50 gives 16 and not 17. Both effect kinds go
// by the sound volume.
TEST(SoundInterfaceTest, ScalesByTheVolumeOfTheKind)
{
    TFakeSound sound;
    sound.SetVolumes(50, 50, 30, 20, 10);
    EXPECT_EQ(sound.ScaleByKindVolume(33, eSoundMusic), 16);
    EXPECT_EQ(sound.ScaleByKindVolume(80, eSoundEffect), 40);
    EXPECT_EQ(sound.ScaleByKindVolume(80, eSoundEffectKept), 40);
    EXPECT_EQ(sound.ScaleByKindVolume(80, eSoundSpeech), 24);
    EXPECT_EQ(sound.ScaleByKindVolume(80, eSoundMovie), 16);
    EXPECT_EQ(sound.ScaleByKindVolume(80, eSoundGlobal), 8);
    // A value no caller clamped yet scales without overflow.
    EXPECT_EQ(sound.ScaleByKindVolume(INT_MAX, eSoundMusic), INT_MAX / 2);
    // The quotient is cut toward zero for negative values too: the result is -214748364.
    EXPECT_EQ(sound.ScaleByKindVolume(INT_MIN, eSoundGlobal), INT_MIN / 10);

    TLogCapture log;
    // No sound kind has the value 6. The answer is then 0 and an assert text is logged, but the
    // run goes on. The text is compared whole, so the number after "sound:" has to match as well.
    EXPECT_EQ(sound.ScaleByKindVolume(80, 6), 0);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"assert failed: false in sound:365"});
}

// A volume out of range leaves the stored one as it was: minus one keeps 100, where a clamp would
// have given 0. ApplyVolumes still receives the five numbers as they were passed, which m_applied
// shows.
TEST(SoundInterfaceTest, SetVolumesStoresOnlyVolumesInRangeAndPassesAllFive)
{
    TFakeSound sound;
    sound.SetVolumes(-1, 50, -1, -1, -1);
    EXPECT_EQ(sound.GetSoundVolume(), 50);
    EXPECT_EQ(sound.GetMusicVolume(), 100);
    EXPECT_EQ(sound.GetSpeechVolume(), 100);
    EXPECT_EQ(sound.GetMovieVolume(), 100);
    EXPECT_EQ(sound.GetGlobalVolume(), 100);
    sound.SetVolumes(150, 0, 101, 7, 100);
    EXPECT_EQ(sound.GetMusicVolume(), 100);
    EXPECT_EQ(sound.GetSoundVolume(), 0);
    EXPECT_EQ(sound.GetSpeechVolume(), 100);
    EXPECT_EQ(sound.GetMovieVolume(), 7);
    ASSERT_EQ(sound.m_applied.size(), 2u);
    EXPECT_EQ(sound.m_applied[0], (std::array<int, 5>{-1, 50, -1, -1, -1}));
    EXPECT_EQ(sound.m_applied[1], (std::array<int, 5>{150, 0, 101, 7, 100}));
}

TEST(SoundInterfaceTest, UnknownSignalIsAnsweredWithCodeZeroAndAsserts)
{
    TFakeSound sound;
    TLogCapture log;
    // The reply starts with the signal's own code, so the 0 expected below can only come from the
    // handler.
    TSignal reply(0x1011);
    sound.HandleSignal(TSignal(0x1011), reply);
    EXPECT_EQ(reply.m_iCode, 0);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"assert failed: false in sound:119"});
}

/// A message built the way the shown texts build theirs.
TSignal Message(int code, const wxString& path = wxString(), std::array<int, 4> values = {-1, -1, -1, -1})
{
    TSignal message(code);
    message.m_strText = path;
    for (int i = 0; i < 4; ++i)
        message.m_iValues[i] = values[i];
    return message;
}

TEST(SoundInterfaceTest, SpeechSignalsPlayQueryAndStopTheFile)
{
    TFakeSound sound;
    TSignal reply;
    // The fourth value arrives in PlayFile as the kind.
    sound.HandleSignal(Message(eSoundSignalPlay, u"Speech\\Hello.ogg", {80, 0, 0, eSoundSpeech}), reply);
    EXPECT_EQ(reply.m_iCode, 0);
    ASSERT_EQ(sound.m_played.size(), 1u);
    EXPECT_EQ(sound.m_played[0].m_iKind, eSoundSpeech);
    EXPECT_FALSE(sound.m_played[0].m_bFadeIn);
    EXPECT_EQ(sound.Item(0)->m_eFadeRole, eFadeNo);

    // The path is matched without regard to case. The answer repeats the signal's code and puts
    // the state into the first value.
    sound.HandleSignal(Message(eSoundSignalIsPlaying, u"speech\\HELLO.OGG"), reply);
    EXPECT_EQ(reply.m_iCode, eSoundSignalIsPlaying);
    EXPECT_EQ(reply.m_iValues[0], 1);

    // This item was not started as reusable, so stopping takes it out of the list instead of
    // leaving it there marked as stopped.
    sound.HandleSignal(Message(eSoundSignalStop, u"Speech\\Hello.ogg"), reply);
    EXPECT_EQ(sound.Count(), 0u);
    sound.HandleSignal(Message(eSoundSignalIsPlaying, u"Speech\\Hello.ogg"), reply);
    EXPECT_EQ(reply.m_iCode, eSoundSignalIsPlaying);
    EXPECT_EQ(reply.m_iValues[0], 0);
}

TEST(SoundInterfaceTest, QuestionSignalsAnswerTheirState)
{
    TFakeSound sound;
    // Five different volumes, so an answer taken from the wrong one shows up.
    sound.SetVolumes(11, 22, 33, 44, 55);
    sound.SetSoundDisabled(true);
    // The fake's device is open by default; closing it makes the expected 0 differ from that
    // default.
    sound.m_bDeviceOpen = false;
    const struct {
        int m_iCode;
        int m_iAnswer;
    } cases[] = {
        {eSoundSignalIsDisabled, 1},       {eSoundSignalGetMusicVolume, 11}, {eSoundSignalGetSpeechVolume, 33},
        {eSoundSignalGetMovieVolume, 44},  {eSoundSignalGetGlobalVolume, 55}, {eSoundSignalIsDeviceOpen, 0},
        {eSoundSignalIsMuted, 0},
    };
    for (const auto& c : cases) {
        TSignal reply;
        sound.HandleSignal(Message(c.m_iCode), reply);
        EXPECT_EQ(reply.m_iCode, c.m_iCode) << c.m_iCode;
        EXPECT_EQ(reply.m_iValues[0], c.m_iAnswer) << c.m_iCode;
    }
    // The first value switches the muting, here on.
    sound.Signal(eSoundSignalMute, 1, 0);
    EXPECT_TRUE(sound.IsMuted());
    TSignal reply;
    sound.HandleSignal(Message(eSoundSignalIsMuted), reply);
    EXPECT_EQ(reply.m_iValues[0], 1);
}

// Paths are compared up to the first hash, so "#a#3#4#" asks for the music already playing: the
// answer is -1 and PlayFile is not called again. The stored path keeps the tail of the first
// request.
TEST(SoundInterfaceTest, SameMusicUpToTheFirstHashIsKeptNotRestarted)
{
    TFakeSound sound;
    EXPECT_EQ(sound.PlaySound(u"Music\\Theme.ogg#a#1#2#", 80, 0, false, eSoundMusic, false, 0), 0);
    // The request passed false for the loop, yet music is started looping.
    EXPECT_TRUE(sound.m_played[0].m_bLoop);
    EXPECT_EQ(sound.PlaySound(u"Music\\Theme.ogg#a#3#4#", 80, 0, false, eSoundMusic, false, 0), -1);
    EXPECT_EQ(sound.Item(0)->m_eFadeRole, eFadeNo);
    // With the fade flag set, the music that goes on is marked eFadeKeep, so that a following fade
    // leaves it alone.
    EXPECT_EQ(sound.PlaySound(u"Music\\Theme.ogg", 80, 0, false, eSoundMusic, true, 0), -1);
    EXPECT_EQ(sound.Item(0)->m_eFadeRole, eFadeKeep);
    EXPECT_EQ(sound.m_played.size(), 1u);
    EXPECT_EQ(sound.GetMusicPath(), u"Music\\Theme.ogg#a#1#2#");
}

// The test for the same music respects case, unlike the lookup in the list. The second request
// therefore gets the new id 1 and replaces the stored path.
TEST(SoundInterfaceTest, MusicDifferingInLetterCaseStartsNewMusicFadingIn)
{
    TFakeSound sound;
    sound.PlaySound(u"Music\\Theme.ogg", 80, 0, true, eSoundMusic, false, 0);
    EXPECT_EQ(sound.PlaySound(u"music\\theme.ogg", 80, 0, true, eSoundMusic, true, 0), 1);
    EXPECT_EQ(sound.GetMusicPath(), u"music\\theme.ogg");
    // The lookup ignores case, so the old music is the one marked.
    EXPECT_EQ(sound.Item(0)->m_eFadeRole, eFadeOut);
    EXPECT_EQ(sound.Item(1)->m_eFadeRole, eFadeIn);
    EXPECT_TRUE(sound.m_played[1].m_bFadeIn);
}

TEST(SoundInterfaceTest, DisabledSoundPlaysNothingAndKeepsTheMusicPath)
{
    TFakeSound sound;
    sound.PlaySound(u"Music\\Theme.ogg", 80, 0, true, eSoundMusic, false, 0);
    sound.SetSoundDisabled(true);
    // Counts through the kinds, which relies on their values being consecutive from eSoundMusic to
    // eSoundGlobal.
    for (int kind = eSoundMusic; kind <= eSoundGlobal; ++kind)
        EXPECT_EQ(sound.PlaySound(u"Other.ogg", 80, 0, false, kind, true, 0), -1) << kind;
    EXPECT_EQ(sound.GetMusicPath(), u"Music\\Theme.ogg");
    EXPECT_EQ(sound.m_played.size(), 1u);
}

TEST(SoundInterfaceTest, KeepAndStopMusic)
{
    TFakeSound sound;
    sound.PlaySound(u"Music\\Theme.ogg", 80, 0, true, eSoundMusic, false, 0);
    // A path that is not the current music changes nothing.
    sound.KeepMusic(u"Music\\Other.ogg");
    EXPECT_EQ(sound.Item(0)->m_eFadeRole, eFadeNo);
    sound.KeepMusic(u"Music\\Theme.ogg#x#0#1#");
    EXPECT_EQ(sound.Item(0)->m_eFadeRole, eFadeKeep);
    // Back to no role by hand, so the mark below comes from StopMusic alone.
    sound.Item(0)->m_eFadeRole = eFadeNo;
    // With true the music stays listed and is marked to fade out, but its path is forgotten at
    // once. With false, as further down, the item is gone on return.
    sound.StopMusic(true);
    EXPECT_EQ(sound.Item(0)->m_eFadeRole, eFadeOut);
    EXPECT_TRUE(sound.GetMusicPath().empty());
    sound.PlaySound(u"Music\\Next.ogg", 80, 0, true, eSoundMusic, false, 0);
    sound.StopMusic(false);
    EXPECT_EQ(sound.Item(1), nullptr);
}

} // namespace
