// The shown-text controller on the ActiveTexts row of a real game: parts cut at
// pause tags, their times and the text speed, speech through messages to a fake
// sound system, and the ends of malformed texts.

#include <climits>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/wxfile.h"
#include "datastruct/events.h"
#include "datastruct/zorobjref.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/text.h"
#include "qjtables/textController.h"
#include "qjtables/xmlNames.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

/// Answers the sound messages of shown texts and records every message.
class TFakeSound : public TSignalSlot
{
  public:
    void Signal(int, int, int) override {}
    // The message is recorded before any reply is chosen, so tests also see messages that get a
    // wrong answer. A reply counts as an answer when it repeats the code of the message, and its
    // result goes into value 0.
    void HandleSignal(const TSignal& message, TSignal& reply) override
    {
        reply = TSignal();
        messages.push_back(message);
        if (wrongReplies) {
            // A code that differs from the one asked makes the reply invalid, and no value is
            // filled in.
            reply.m_iCode = message.m_iCode + 1;
            return;
        }
        reply.m_iCode = message.m_iCode;
        switch (message.m_iCode) {
        case eSoundSignalIsPlaying:
            reply.m_iValues[0] = playing ? 1 : 0;
            break;
        case eSoundSignalIsDisabled:
            reply.m_iValues[0] = disabled ? 1 : 0;
            break;
        case eSoundSignalGetSpeechVolume:
            reply.m_iValues[0] = volume;
            break;
        case eSoundSignalIsDeviceOpen:
            reply.m_iValues[0] = deviceOpen ? 1 : 0;
            break;
        // Play and stop carry no result, so repeating the code is enough.
        default:
            break;
        }
    }
    std::vector<int> Codes() const
    {
        std::vector<int> codes;
        for (const TSignal& message : messages)
            codes.push_back(message.m_iCode);
        return codes;
    }
    // Returns the first message with this code, or null. The pointer refers into messages and is
    // invalid once that vector is cleared or grows.
    const TSignal* Find(int code) const
    {
        for (const TSignal& message : messages)
            if (message.m_iCode == code)
                return &message;
        return nullptr;
    }

    // The defaults describe a working device whose speech does not end until a test sets playing
    // to false. Tests change these members directly between calls.
    bool disabled = false;
    bool deviceOpen = true;
    bool playing = true;
    bool wrongReplies = false;
    int volume = 80;
    std::vector<TSignal> messages;
};

class ShownText : public ::testing::Test
{
  protected:
    // Prepares a scene named Hall whose name text is the one shown, with an ActiveTexts row
    // created for it. The language has to be current before Show is used, as Show writes the entry
    // of that language.
    void SetUp() override
    {
        ResetCurrentLanguages();
        m_language = m_game.CreateObject(eLanguages, m_game.GetMainObject(), XmlId::GameLanguages);
        SetCurrentTextLanguage(m_language);
        m_scene = m_game.CreateObject(eScenes, TZorObjRef(), -1);
        m_scene.SetName(TUTF8String("Hall"));
        m_text = m_scene.GetLink(XmlId::SceneName);
        m_active = m_game.CreateActiveObject(eActiveTexts, m_text);
        SetSpeed(100);
        // The controller warns about speech files that do not exist, so a real file is needed. Its
        // content does not matter, since the fake plays nothing. The temporary stream is closed at
        // the end of the statement.
        std::ofstream(m_dir / "hi.ogg") << "sound";
        // The expected path is normalized because the controller reports and sends the path in
        // that form.
        m_strSpeech = NormalizedPath(FromUTF8(m_dir / "hi.ogg"));
    }
    void TearDown() override { ResetCurrentLanguages(); }

    void SetSpeed(int speed) { m_game.GetMainObject().SetInt(XmlId::GameTextSpeed, speed, 0); }
    // Without a speech argument this also clears the sound file that an earlier call may have
    // stored.
    void Show(const wxString& text, const std::string& speech = std::string())
    {
        TTextEntry& entry = TSTextRef(m_text).GetOrAddEntry(m_language.GetId().GetNumber());
        entry.entryText = TUTF8String(text);
        entry.soundFile = TUTF8String(speech.c_str());
    }
    std::string SpeechFile() const { return m_dir / "hi.ogg"; }
    // Stores the text first, because StartOutput reads it and shows the first part at once. A null
    // sound stands for a game without a sound system.
    std::unique_ptr<TSText> Start(const wxString& text, bool timed = true, TSignalSlot* sound = nullptr,
                                  int mode = eTextAndSpeechOutput, const std::string& speech = std::string())
    {
        Show(text, speech);
        auto controller = std::make_unique<TSText>(m_active, m_text, sound, timed);
        // The 25 comes back as the second value of the play message.
        controller->StartOutput(mode, 25);
        return controller;
    }
    // These helpers read the ActiveTexts row, where the controller puts its state, and not the
    // controller itself. A wait of -1 means no time limit.
    int Wait() const { return m_active.GetInt(XmlId::TextTimeToWait); }
    std::string Current() const { return ToUTF8(m_active.GetString(XmlId::TextCurrentText)); }
    std::string Remaining() const { return ToUTF8(m_active.GetString(XmlId::TextRemainingText)); }
    bool Active() const { return m_active.GetBool(XmlId::TextActive); }
    bool WaitsForAudio() const { return m_active.GetBool(XmlId::TextWaitForAudio); }
    std::string TextId() const { return std::to_string(m_text.GetId().GetNumber()); }

    // Declared before the row handles, so it is built first and destroyed after them.
    TGloamcrestGame m_game;
    TTempDir m_dir;
    wxString m_strSpeech;
    TZorObjRef m_language, m_scene, m_text, m_active;
};

TEST_F(ShownText, UntaggedTextLasts130MillisecondsPerUnitScaledBySpeed)
{
    struct TCase {
        int speed;
        int expected;
    };
    // Ten units at 130 ms make 1300 ms at speed 100. The time is multiplied by 100 and divided by
    // the speed, so 200 gives 650 and 300 gives 433, rounded down. Zero and negative speeds count
    // as 100.
    const TCase cases[] = {{100, 1300}, {200, 650}, {50, 2600}, {0, 1300}, {-5, 1300}, {300, 433}};
    // The second text has nine characters but ten units, as the emoji takes two. Equal times show
    // that units are counted.
    for (const wxString& text : {wxString(u"abcdefghij"), wxString(u"abcdefgh\U0001F600")}) {
        ASSERT_EQ(text.size(), 10u);
        for (const TCase& c : cases) {
            SetSpeed(c.speed);
            auto controller = Start(text);
            EXPECT_EQ(Current(), ToUTF8(text));
            EXPECT_EQ(Remaining(), "");
            EXPECT_EQ(Wait(), c.expected) << "speed " << c.speed;
            EXPECT_TRUE(Active());
        }
    }
}

TEST_F(ShownText, UntaggedTextNotTimedStaysUntilSkipped)
{
    auto controller = Start(u"abcdefghij", false);
    EXPECT_EQ(Wait(), -1);
    // An update must not end a part without a time limit; it stays until NextTextPart is called.
    controller->Update();
    EXPECT_EQ(Current(), "abcdefghij");
    EXPECT_TRUE(Active());
    controller->NextTextPart();
    EXPECT_FALSE(Active());
    EXPECT_EQ(Current(), "");
    EXPECT_EQ(Wait(), 0);
}

TEST_F(ShownText, PartsOfPauseTagsAndTheirTimes)
{
    struct TCase {
        int speed;
        std::vector<int> waits;
    };
    // At speed 100, <p2> waits 2 s and <p500ms> waits 500 ms. The last part has no tag and is
    // timed by its length, one unit or 130 ms. Speed 200 halves all three, given times included.
    const TCase cases[] = {{100, {2000, 500, 130}}, {200, {1000, 250, 65}}};
    for (const TCase& c : cases) {
        SetSpeed(c.speed);
        auto controller = Start(u"Hello<p2>World<p500ms>!");
        EXPECT_EQ(Current(), "Hello");
        EXPECT_EQ(Remaining(), "World<p500ms>!");
        EXPECT_EQ(Wait(), c.waits[0]);
        controller->NextTextPart();
        EXPECT_EQ(Current(), "World");
        EXPECT_EQ(Wait(), c.waits[1]);
        controller->NextTextPart();
        EXPECT_EQ(Current(), "!");
        EXPECT_EQ(Remaining(), "");
        EXPECT_EQ(Wait(), c.waits[2]);
        // There is nothing left after the third part, so one more step ends the text.
        controller->NextTextPart();
        EXPECT_FALSE(Active());
    }
}

TEST_F(ShownText, TagBodiesAtDoubleSpeed)
{
    struct TCase {
        const char16_t* text;
        int wait;
        const char* logged;
    };
    // A bare <p> waits to be skipped, <pt> times "Hi" by its length (2 * 130 / 2 = 130) and a
    // number gives seconds unless ms follows. Without speech, <pa> lasts 260 ms, a length time not
    // scaled by speed, and <pa3> uses its 3 s. Unknown bodies log a warning and wait 0, though
    // <pa3x> gives -1. The huge number ends at INT_MAX / 2, the int limit halved by the speed.
    const TCase cases[] = {
        {u"Hi<p>rest", -1, nullptr},
        {u"Hi<pt>rest", 130, nullptr},
        {u"Hi<p3>rest", 1500, nullptr},
        {u"Hi<p3s>rest", 1500, nullptr},
        {u"Hi<p40ms>rest", 20, nullptr},
        {u"Hi<pa>rest", 260, "has a <pa> pause tag but no speech file."},
        {u"Hi<pa3>rest", 1500, "has a <pa> pause tag but no speech file."},
        {u"Hi<px>rest", 0, "Invalid tag in text: 'Hi<px>rest'"},
        {u"Hi<p2m>rest", 0, "Invalid tag in text: 'Hi<p2m>rest'"},
        {u"Hi<pms>rest", 0, "Invalid tag in text: 'Hi<pms>rest'"},
        {u"Hi<pa3x>rest", -1, "Invalid tag in text: 'Hi<pa3x>rest'"},
        {u"Hi<p99999999999>rest", INT_MAX / 2, nullptr},
    };
    SetSpeed(200);
    for (const TCase& c : cases) {
        // Created before Start, because the first part is cut and its tag checked while output
        // starts.
        TLogCapture log(eLogWarning);
        auto controller = Start(c.text);
        EXPECT_EQ(Current(), "Hi") << ToUTF8(c.text);
        // The tag is taken out of the text even when its body is invalid, so the following part is
        // still reached.
        EXPECT_EQ(Remaining(), "rest") << ToUTF8(c.text);
        EXPECT_EQ(Wait(), c.wait) << ToUTF8(c.text);
        if (c.logged)
            EXPECT_TRUE(log.Contains(c.logged)) << ToUTF8(c.text);
        else
            EXPECT_TRUE(log.Lines().empty()) << ToUTF8(c.text);
    }
}

TEST_F(ShownText, MissingSpeechWarningsNameTheOwner)
{
    {
        // The scopes keep the captures apart, so a warning from one case cannot satisfy the check
        // of the next.
        TLogCapture log(eLogWarning);
        auto controller = Start(u"Hi<pa>rest");
        EXPECT_TRUE(log.Contains("text of 'Hall' (id: " + TextId() + ") has a <pa> pause tag but no speech file."));
    }
    {
        TLogCapture log(eLogWarning);
        // A file that is named but does not exist gives its own warning with the normalized path.
        // The part is then timed as if no speech were set.
        auto controller = Start(u"Hi<pa>rest", true, nullptr, eTextAndSpeechOutput, "speech/missing.ogg");
        EXPECT_TRUE(
            log.Contains("Speech file 'speech\\missing.ogg' for text of 'Hall' (id: " + TextId() + ") does not exist."));
        EXPECT_EQ(Wait(), 260);
    }
    {
        // Text only: speech is ruled out, so its absence is not reported.
        TLogCapture log(eLogWarning);
        auto controller = Start(u"Hi<pa>rest", true, nullptr, eOnlyTextOutput);
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_EQ(Wait(), 260);
        EXPECT_TRUE(controller->IsSpeechSuppressed());
    }
    {
        // This capture takes errors, and the same text leaves it empty: missing speech is reported
        // as a warning and no higher.
        TLogCapture log(eLogError);
        auto controller = Start(u"Hi<pa>rest");
        EXPECT_TRUE(log.Lines().empty());
    }
}

TEST_F(ShownText, SpeechPlaysAndPartsWaitForIt)
{
    TFakeSound sound;
    auto controller = Start(u"Hi<pa>rest", true, &sound, eTextAndSpeechOutput, SpeechFile());
    EXPECT_EQ(controller->GetSpeechPath(), m_strSpeech);
    EXPECT_EQ(Current(), "Hi");
    EXPECT_TRUE(WaitsForAudio());
    EXPECT_EQ(Wait(), -1);
    // The order matters: the controller asks whether sound is disabled, then fetches the speech
    // volume, then plays.
    EXPECT_EQ(sound.Codes(), (std::vector<int>{eSoundSignalIsDisabled, eSoundSignalGetSpeechVolume, eSoundSignalPlay}));
    const TSignal* play = sound.Find(eSoundSignalPlay);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->m_strText, m_strSpeech);
    // The values are the volume the fake replied, the 25 passed by Start, 0 and the sound kind.
    EXPECT_EQ((std::vector<int>(play->m_iValues, play->m_iValues + 4)), (std::vector<int>{80, 25, 0, kSoundKindSpeech}));

    // Clearing the record makes the next check cover the messages of a single update.
    sound.messages.clear();
    controller->Update();
    EXPECT_EQ(Current(), "Hi");
    // While the speech plays, an update asks just that one question and leaves the part in place.
    ASSERT_EQ(sound.Codes(), std::vector<int>{eSoundSignalIsPlaying});
    EXPECT_EQ(sound.messages[0].m_strText, m_strSpeech);

    // The speech ended: the untagged last part waits for it too, as the device is open.
    sound.playing = false;
    sound.messages.clear();
    controller->Update();
    EXPECT_EQ(Current(), "rest");
    EXPECT_TRUE(WaitsForAudio());
    EXPECT_EQ(Wait(), -1);
    EXPECT_EQ(sound.Codes(), (std::vector<int>{eSoundSignalIsPlaying, eSoundSignalIsDeviceOpen}));

    sound.messages.clear();
    // The fake still reports that nothing is playing, so this update ends the last part. Ending
    // the text sends the stop message with the same path and then empties the speech path.
    controller->Update();
    EXPECT_FALSE(Active());
    EXPECT_EQ(sound.Codes(), (std::vector<int>{eSoundSignalIsPlaying, eSoundSignalIsDeviceOpen, eSoundSignalStop}));
    EXPECT_EQ(sound.Find(eSoundSignalStop)->m_strText, m_strSpeech);
    EXPECT_EQ(controller->GetSpeechPath(), u"");
}

TEST_F(ShownText, ClosedDeviceTimesTheLastPartByLength)
{
    TFakeSound sound;
    // With a closed device the end of the speech cannot time the untagged last part, so its length
    // does: 10 * 130 = 1300.
    sound.deviceOpen = false;
    auto controller = Start(u"abcdefghij", true, &sound, eTextAndSpeechOutput, SpeechFile());
    EXPECT_FALSE(WaitsForAudio());
    EXPECT_EQ(Wait(), 1300);
}

TEST_F(ShownText, SpeechOnlyShowsNothingAndEndsWithTheSpeech)
{
    TFakeSound sound;
    auto controller = Start(u"Hello", true, &sound, eOnlySpeechOutput, SpeechFile());
    // The text row stays empty from the start, and just the wait for audio keeps the output
    // active.
    EXPECT_EQ(Current(), "");
    EXPECT_EQ(Remaining(), "");
    EXPECT_TRUE(WaitsForAudio());
    EXPECT_EQ(Wait(), -1);
    EXPECT_NE(sound.Find(eSoundSignalPlay), nullptr);
    sound.playing = false;
    controller->Update();
    EXPECT_FALSE(Active());
    EXPECT_NE(sound.Find(eSoundSignalStop), nullptr);
}

TEST_F(ShownText, DisabledSoundShowsTheTextWithoutSpeech)
{
    TFakeSound sound;
    sound.disabled = true;
    // Disabled sound must not hide the text, so even speech-only output falls back to showing it.
    // "Hello" then lasts 5 * 130 = 650 ms, as without a speech file.
    for (const int mode : {eTextAndSpeechOutput, eOnlySpeechOutput}) {
        sound.messages.clear();
        auto controller = Start(u"Hello", true, &sound, mode, SpeechFile());
        EXPECT_EQ(Current(), "Hello");
        EXPECT_TRUE(controller->IsSpeechSuppressed());
        EXPECT_EQ(controller->GetSpeechPath(), u"");
        EXPECT_EQ(Wait(), 650);
        EXPECT_EQ(sound.Find(eSoundSignalPlay), nullptr);
    }
}

TEST_F(ShownText, SpeechOnlyWithoutSoundSystemEndsAtTheNextUpdate)
{
    auto controller = Start(u"Hello", true, nullptr, eOnlySpeechOutput, SpeechFile());
    // The wait for audio is set although no sound system exists. The first update finds nothing
    // playing and ends the output, so it cannot hang.
    EXPECT_TRUE(WaitsForAudio());
    controller->Update();
    EXPECT_FALSE(Active());
}

TEST_F(ShownText, WrongRepliesAreAssertedAndPlayNothing)
{
    TFakeSound sound;
    sound.wrongReplies = true;
    TLogCapture log;
    auto controller = Start(u"Hi<pa>rest", true, &sound, eTextAndSpeechOutput, SpeechFile());
    EXPECT_TRUE(log.Contains("assert failed: false"));
    EXPECT_EQ(sound.Find(eSoundSignalPlay), nullptr);
    // Not disabled without an answer: the speech file counts, the part waits for it.
    EXPECT_TRUE(WaitsForAudio());
    sound.messages.clear();
    controller->Update();
    // Without a valid answer the speech does not count as ended, so the part stays. The update
    // sends its question and nothing else.
    EXPECT_EQ(sound.Codes(), std::vector<int>{eSoundSignalIsPlaying});
    EXPECT_EQ(Current(), "Hi");
}

TEST_F(ShownText, UnclosedTagEndsAsAnUntaggedLastPart)
{
    {
        TLogCapture log(eLogWarning);
        auto controller = Start(u"Hi<p");
        EXPECT_TRUE(log.Contains("Invalid tag in text: 'Hi<p'"));
        // With no closing ">" there is no pause tag to cut at, so the rest is shown as it stands.
        // It is timed as an untagged last part: "Hi<p" has 4 units, 4 * 130 = 520.
        EXPECT_EQ(Current(), "Hi<p");
        EXPECT_EQ(Remaining(), "");
        EXPECT_EQ(Wait(), 520);
        controller->NextTextPart();
        EXPECT_FALSE(Active());
    }
    TLogCapture log(eLogWarning);
    auto controller = Start(u"A<p1>B<p2");
    EXPECT_EQ(Current(), "A");
    // The unclosed tag belongs to the second part and is reported when that part is cut, not at
    // the start.
    EXPECT_TRUE(log.Lines().empty());
    controller->NextTextPart();
    EXPECT_TRUE(log.Contains("Invalid tag in text: 'B<p2'"));
    EXPECT_EQ(Current(), "B<p2");
    EXPECT_EQ(Wait(), 520);
}

TEST_F(ShownText, TextEndingWithATagStopsAtItsEmptyLastPart)
{
    auto controller = Start(u"Hi<p1>");
    EXPECT_EQ(Current(), "Hi");
    // An empty remaining text does not mean the output is over: "Hi" is still shown. The next step
    // meets the empty last part and ends instead of showing nothing for a while.
    EXPECT_EQ(Remaining(), "");
    EXPECT_TRUE(Active());
    controller->NextTextPart();
    EXPECT_FALSE(Active());
}

TEST_F(ShownText, UpdateMovesOnWhenTheTimeIsOver)
{
    TLogCapture log(eLogWarning);
    // The invalid tag gives a wait of 0, so the time is over at once and the test needs no sleep.
    // "there" then lasts 5 * 130 = 650 ms.
    auto controller = Start(u"Hi<px>there");
    ASSERT_EQ(Wait(), 0);
    controller->Update();
    EXPECT_EQ(Current(), "there");
    EXPECT_EQ(Wait(), 650);
}

TEST_F(ShownText, ValueTagsAreExpandedAtTheStart)
{
    TZorObjRef score = m_game.CreateObject(eValues, TZorObjRef(), -1);
    score.SetName(TUTF8String("Score"));
    score.SetInt(XmlId::ValueInt, 12, 0);
    auto controller = Start(u"Score: <v=Score><p1>next");
    // Values are filled in before the text is cut at pause tags, so the first part already holds
    // the number.
    EXPECT_EQ(Current(), "Score: 12");

    TLogCapture log(eLogWarning);
    auto broken = Start(u"Odd <vx=Score> tag");
    EXPECT_TRUE(log.Contains("Invalid tag in text: 'Odd <vx=Score> tag'"));
    // The malformed value tag stays visible. It is not a pause tag either, so the whole text forms
    // a single part.
    EXPECT_EQ(Current(), "Odd <vx=Score> tag");
}

TEST_F(ShownText, SetTextUsesTheGameTextOutput)
{
    TFakeSound sound;
    Show(u"Hello", SpeechFile());
    // Built without a text row; SetText supplies it later and starts the output itself.
    TSText controller(m_active, TZorObjRef(), &sound, true);
    // The output mode has to be set before SetText, which reads it from the game when it starts.
    m_game.GetMainObject().SetInt(XmlId::GameTextOutput, eOnlyTextOutput, 0);
    controller.SetText(m_text);
    EXPECT_TRUE(controller.GetTextRow() == m_text);
    EXPECT_EQ(Current(), "Hello");
    EXPECT_TRUE(controller.IsSpeechSuppressed());
    EXPECT_EQ(sound.Find(eSoundSignalPlay), nullptr);

    m_game.GetMainObject().SetInt(XmlId::GameTextOutput, eTextAndSpeechOutput, 0);
    // Setting the same text again restarts it with the new mode, which also lifts the speech
    // suppression of the first run.
    controller.SetText(m_text);
    EXPECT_FALSE(controller.IsSpeechSuppressed());
    EXPECT_NE(sound.Find(eSoundSignalPlay), nullptr);
}

TEST_F(ShownText, StopEndsTheTextAndItsSpeech)
{
    TFakeSound sound;
    auto controller = Start(u"Hello<p>World", true, &sound, eTextAndSpeechOutput, SpeechFile());
    sound.messages.clear();
    controller->Stop();
    // Stopping sends one stop message and asks nothing first.
    EXPECT_EQ(sound.Codes(), std::vector<int>{eSoundSignalStop});
    EXPECT_FALSE(Active());
    EXPECT_EQ(Current(), "");
    EXPECT_EQ(Remaining(), "");
    EXPECT_EQ(Wait(), 0);
    EXPECT_FALSE(WaitsForAudio());

    // A controller without an ActiveTexts row has nowhere to show its text, so starting it must
    // have no effect, down to sending no sound message.
    TSText empty(TZorObjRef(), m_text, &sound, true);
    sound.messages.clear();
    empty.StartOutput(eTextAndSpeechOutput, 0);
    EXPECT_TRUE(sound.messages.empty());
}

} // namespace
