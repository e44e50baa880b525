// The scripts' sound commands on the real sound system (OpenAL's null driver) with the sample
// game's speech: ids, properties by exact name, the presets setSoundProperty passes, the volume
// kinds and their checks.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "mmedialib/soundFFMPEG.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/scripting/soundCommands.h"
#include "support/logcapture.h"
#include "support/luarun.h"

namespace
{

// Runs the scripts' sound commands in a Lua state against a sound system, both made anew for each
// test. SetUp starts scripting, registers the commands and hands them the sound system through
// SetSoundInterface; a test then passes Lua text to Value, Run or ExpectRefused and compares the
// answers as strings. A started sound's id is kept in the Lua global id, so a later chunk can name
// the same sound. The device must already be open when a test begins, or SetUp stops it.
class SoundCommandsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        {
            // The inner block ends this capture before a test makes its own.
            TLogCapture quiet(eLogError);
            StartScripting(nullptr, u"", u"");
        }
        L = GetLuaState();
        ASSERT_NE(L, nullptr);
        for (auto registration : {&RegisterGetVolume, &RegisterSetVolume, &RegisterStartSound, &RegisterStopSound,
                                  &RegisterGetSoundId, &RegisterGetSoundProperty, &RegisterSetSoundProperty,
                                  &RegisterToggleSoundPause})
            registration(L);
        SetSoundInterface(&m_sound);
        ASSERT_TRUE(m_sound.IsDeviceOpen());
        // As a Lua global the path needs no quoting inside the chunks, and startSound and
        // getSoundId get the same string.
        lua_pushstring(L, QJ_SAMPLE_WAKE_OGG);
        lua_setglobal(L, "wake");
    }
    void TearDown() override
    {
        // The sounds stop while the interface is still set. The pointer is withdrawn next, because
        // m_sound is destroyed with the fixture after TearDown.
        m_sound.StopAll();
        SetSoundInterface(nullptr);
        ShutdownScripting();
    }
    // The parentheses cut the expression to one result, and at(0) throws if the chunk gave none.
    // Numbers and booleans come back as text, such as "50" or "false".
    std::string Value(const std::string& expression) { return RunLua(L, "return (" + expression + ")").at(0); }
    void Run(const std::string& code) { EXPECT_TRUE(RunLua(L, code).empty()) << code; }
    // The error a script gets names just the command, while the reason goes to the log, so both
    // are checked. The ending "]:1:" ties the error to the chunk's first line, so the refused call
    // must stand there.
    void ExpectRefused(const std::string& code, const std::string& name, const std::string& message)
    {
        TLogCapture log(eLogWarning);
        EXPECT_TRUE(LuaErrorOf(L, code).ends_with("]:1: Failed to execute command " + name)) << code;
        EXPECT_TRUE(log.Contains(message)) << code;
    }

    lua_State* L = nullptr;
    TSoundFFMPEG m_sound;
};

TEST_F(SoundCommandsTest, NoSoundAnswersWithoutTheSoundSystem)
{
    EXPECT_EQ(Value("getSoundProperty(-1, 'playing')"), "-1");
    EXPECT_EQ(Value("getSoundProperty(-1, 'volume')"), "-1");
    EXPECT_EQ(Value("stopSound(-1)"), "false");
    EXPECT_EQ(Value("toggleSoundPause(-1)"), "false");
    EXPECT_EQ(Value("setSoundProperty(-1, {flags=1, volume=10})"), "false");
    // An id no sound has: each property's own answer.
    EXPECT_EQ(Value("getSoundProperty(987654, 'volume')"), "-1");
    EXPECT_EQ(Value("getSoundProperty(987654, 'balance')"), "0");
    EXPECT_EQ(Value("getSoundProperty(987654, 'loop')"), "false");
    EXPECT_EQ(Value("stopSound(987654)"), "false");
    EXPECT_EQ(Value("startSound('missing/none.ogg')"), "-1");
}

TEST_F(SoundCommandsTest, PropertiesByExactNameAndThePresetsOfSetSoundProperty)
{
    Run("id = startSound(wake, {flags=1, volume=50, balance=-20})");
    ASSERT_GE(std::stoi(Value("id")), 0);
    EXPECT_EQ(Value("getSoundProperty(id, 'volume')"), "50");
    EXPECT_EQ(Value("getSoundProperty(id, 'balance')"), "-20");
    EXPECT_EQ(Value("getSoundProperty(id, 'loop')"), "false");
    EXPECT_GT(std::stoi(Value("getSoundProperty(id, 'duration')")), 0);
    EXPECT_EQ(Value("getSoundId(wake)"), Value("id"));
    // Property names are case-sensitive: volume is answered above, Volume is refused.
    ExpectRefused("getSoundProperty(id, 'Volume')", "getSoundProperty", "Unsupported property 'Volume'.");

    // Only a balance given: the volume goes back to its preset.
    EXPECT_EQ(Value("setSoundProperty(id, {flags=1, balance=40})"), "true");
    EXPECT_EQ(Value("getSoundProperty(id, 'volume')"), "100");
    EXPECT_EQ(Value("getSoundProperty(id, 'balance')"), "40");
    // Both numbers lie outside their ranges: 250 ends at 100 and -300 at -100.
    EXPECT_EQ(Value("setSoundProperty(id, {flags=1, volume=250, balance=-300, loop=true})"), "true");
    EXPECT_EQ(Value("getSoundProperty(id, 'volume')"), "100");
    EXPECT_EQ(Value("getSoundProperty(id, 'balance')"), "-100");
    EXPECT_EQ(Value("getSoundProperty(id, 'loop')"), "true");
    // A false loop flag never switches looping off.
    Run("setSoundProperty(id, {flags=1, loop=false})");
    EXPECT_EQ(Value("getSoundProperty(id, 'loop')"), "true");

    // Paused: not playing, so getSoundId no longer finds it.
    EXPECT_EQ(Value("toggleSoundPause(id)"), "true");
    EXPECT_EQ(Value("getSoundProperty(id, 'paused')"), "true");
    EXPECT_EQ(Value("getSoundProperty(id, 'playing')"), "false");
    EXPECT_EQ(Value("getSoundId(wake)"), "-1");
    EXPECT_EQ(Value("toggleSoundPause(id)"), "true");
    EXPECT_EQ(Value("getSoundProperty(id, 'paused')"), "false");
    EXPECT_EQ(Value("stopSound(id)"), "true");
    EXPECT_EQ(Value("stopSound(id)"), "false");
}

TEST_F(SoundCommandsTest, AStartVolumeIsClampedAsAPropertyChangeClampsIt)
{
    // The two ends of the 32-bit range stand beside values just outside or well past 0 to 100, so
    // a clamp that overflows would show.
    for (const char* volume : {"2147483647", "-2147483648", "250", "-1"}) {
        SCOPED_TRACE(volume);
        Run(std::string("id = startSound(wake, {flags=1, volume=") + volume + "})");
        ASSERT_GE(std::stoi(Value("id")), 0);
        const std::string started = Value("getSoundProperty(id, 'volume')");
        EXPECT_EQ(Value(std::string("setSoundProperty(id, {flags=1, volume=") + volume + "})"), "true");
        EXPECT_EQ(started, Value("getSoundProperty(id, 'volume')"));
        // The sign decides the expected end: "-1" gives "0" and "250" gives "100".
        EXPECT_EQ(started, volume[0] == '-' ? "0" : "100");
        Run("stopSound(id)");
    }
}

TEST_F(SoundCommandsTest, VolumesByKindWithTheirChecks)
{
    Run("setVolume(eGlobalVolume, 30)");
    EXPECT_EQ(Value("getVolume(eGlobalVolume)"), "30");
    EXPECT_EQ(Value("getVolume(eMusicVolume)"), "100");
    EXPECT_EQ(Value("getVolume(eSpeechVolume)"), "100");
    Run("setVolume(eMusicVolume, 0)");
    ExpectRefused("setVolume(0, 101)", "setVolume", "Invalid volume 101. Volume must be between 0 and 100.");
    // The refused 101 leaves the music volume at the 0 set just before, so the check comes ahead
    // of the change.
    EXPECT_EQ(Value("getVolume(eMusicVolume)"), "0");
    ExpectRefused("setVolume(7, 50)", "setVolume", "Invalid sound type 7.");
    ExpectRefused("getVolume(-1)", "getVolume", "Invalid sound type -1.");
    EXPECT_EQ(m_sound.GetGlobalVolume(), 30);
    Run("setVolume(eGlobalVolume, 100)\nsetVolume(eMusicVolume, 100)");
}

} // namespace
