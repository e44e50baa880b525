// The scripts' haptic commands over stand-in haptic devices on SDL's virtual joysticks: effect
// ids across two pads, each pad running only its own effect numbers, the effects as the devices
// receive them, rumble strengths and lengths, the refused type, direction and strength values
// with their messages, and the answers without a device or a game control.

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "qjcommon/scripting/argumentSyntax.h"
#include "qjcommon/scripting/command.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/control/gameController.h"
#include "qjplayer/scripting/hapticCommands.h"
#include "support/fakehaptics.h"
#include "support/logcapture.h"
#include "support/luarun.h"

namespace
{

// The leading return hands the new effect's id to Value(). The three -1 arguments are the delay,
// the attack level and the fade level, which the first test finds as 0 in the device's record;
// 'polar' uses the single direction value 20000.
constexpr const char* kConstantExampleCall =
    "return createHapticEffectConstant('constant', 1000, -1, 0x6000, 1000, -1, 1000, -1, 'polar', 20000)";

class HapticCommandsTest : public ActionGameTest
{
  protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp before scripting starts; gtest then skips the test
        // body but still runs TearDown.
        ASSERT_TRUE(m_pads.Started()) << SDL_GetError();
        L = StartGameScripting();
        ASSERT_NE(L, nullptr);
        // The commands are registered after L has been checked, because each registration needs a
        // valid Lua state.
        RegisterStartHapticRumble(L);
        RegisterStopHapticRumble(L);
        RegisterStartHapticEffect(L);
        RegisterStopHapticEffect(L);
        RegisterCreateHapticEffectConstant(L);
        RegisterCreateHapticEffectPeriodic(L);
        RegisterCreateHapticEffectCondition(L);
        RegisterCreateHapticEffectRamp(L);
        RegisterCreateHapticEffectLeftRight(L);
    }
    void TearDown() override { ShutdownScripting(); }

    /// A pad with a stand-in device that can play what query says.
    void AddPad(const char* name, unsigned int query, int firstEffect = 0, int axes = 2)
    {
        // firstEffect is the number the device gives to its first effect: with 5, its effects are
        // run and stopped as 5, 6 and so on. The assertion below leaves only this helper when
        // adding fails, so the calling test goes on.
        THapticSpec spec;
        spec.query = query;
        spec.firstEffect = firstEffect;
        spec.axes = axes;
        ASSERT_GE(m_pads.AddHapticPad(*m_control.GetGameController(), name, spec), 0) << SDL_GetError();
    }
    /// The one value code returns, as text.
    std::string Value(const std::string& code)
    {
        // A function that returns a value cannot use gtest's ASSERT macros, so a wrong count is
        // reported without stopping. The empty string stands in for a missing result and keeps
        // results[0] from reading an empty vector.
        const std::vector<std::string> results = RunLua(L, code);
        EXPECT_EQ(results.size(), 1u) << code;
        return results.empty() ? "" : results[0];
    }
    /// The message with which the call in code fails.
    std::string Refusal(const std::string& code) { return LuaErrorOf(L, code); }
    /// The effects the pad's device received.
    std::vector<SDL_HapticEffect>& Effects(const char* pad) { return m_pads.haptics.opened.at(pad)->effects; }
    // Returned by reference so that a test can clear the list and then compare just the calls of
    // its next command. Adding a pad records nothing here, as the test without a game control
    // shows.
    THapticCalls& Calls() { return m_pads.haptics.calls; }

    TFakePads m_pads;
    lua_State* L = nullptr;
};

/// The message raised is the failure of command (after the chunk's name, which Lua shortens).
::testing::AssertionResult FailedCall(const std::string& message, const char* command)
{
    // Lua puts [string "chunk"]:1: before the text, so the expected part starts at the closing
    // quote and the shortened chunk text stays out of the comparison. The :1: means that refused
    // chunks must be written on one line, and ends_with allows nothing after the command's name.
    const std::string expected = "\"]:1: Failed to execute command " + std::string(command);
    if (message.ends_with(expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "raised \"" << message << "\", not the failure of " << command;
}

// An effect takes one id number per pad, and the script gets the first of them. The first call
// uses 1 and 2 and returns 1, the second uses 3 and 4 and returns 3. The devices count for
// themselves: Left has effects 0 and 1, Right has 5 and 6.
TEST_F(HapticCommandsTest, TwoPadsShareIdsAndEachRunsOnlyItsOwnEffectNumber)
{
    AddPad("Left", SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SINE);
    AddPad("Right", SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SINE, 5);
    EXPECT_EQ(Value(kConstantExampleCall), "1");
    EXPECT_EQ(Value(kConstantExampleCall), "3") << "one effect on two pads takes two numbers";

    // The index 0 is the place in the list of received records, not the device's effect number,
    // which is 5 for this pad.
    const SDL_HapticConstant& constant = Effects("Right").at(0).constant;
    EXPECT_EQ(constant.type, SDL_HAPTIC_CONSTANT);
    EXPECT_EQ(constant.direction.type, SDL_HAPTIC_POLAR);
    EXPECT_EQ(constant.direction.dir[0], 20000);
    EXPECT_EQ(constant.length, 1000u);
    EXPECT_EQ(constant.delay, 0);
    EXPECT_EQ(constant.level, 0x6000);
    EXPECT_EQ(constant.attack_length, 1000);
    EXPECT_EQ(constant.attack_level, 0);
    EXPECT_EQ(constant.fade_length, 1000);
    EXPECT_EQ(constant.fade_level, 0);

    // Cleared before each command so that the comparison sees the calls of that command alone.
    Calls().clear();
    EXPECT_EQ(Value("return startHapticEffect(1)"), "true");
    EXPECT_EQ(Calls(), (THapticCalls{"Left: run 0 x1", "Right: run 5 x1"}));
    Calls().clear();
    // Id 3 is the second effect, so each pad stops its own second number: 1 on Left and 6 on
    // Right.
    EXPECT_EQ(Value("return stopHapticEffect(3)"), "true");
    EXPECT_EQ(Calls(), (THapticCalls{"Left: stop 1", "Right: stop 6"}));
    Calls().clear();
    EXPECT_EQ(Value("return startHapticEffect(2)"), "false") << "no effect has id 2";
    // For starting, -1 is just an unknown id; for stopping, further down, it means every effect on
    // every pad.
    EXPECT_EQ(Value("return startHapticEffect(-1)"), "false");
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Value("return stopHapticEffect(-1)"), "true");
    EXPECT_EQ(Calls(), (THapticCalls{"Left: stop all", "Right: stop all"}));
}

TEST_F(HapticCommandsTest, WithoutADeviceNothingIsCreatedOrPlayed)
{
    // Capturing from the info level up shows that a missing device is answered by the return value
    // alone, with not even an informational line.
    TLogCapture log(eLogInfo);
    EXPECT_EQ(Value(kConstantExampleCall), "-1");
    EXPECT_EQ(Value("return createHapticEffectLeftRight('leftright', 5000, 0x3000, 0xFFFF)"), "-1");
    EXPECT_EQ(Value("return startHapticEffect(-1)"), "false");
    EXPECT_EQ(Value("return startHapticEffect(1)"), "false");
    EXPECT_EQ(Value("return stopHapticEffect(-1)"), "false");
    EXPECT_EQ(Value("return stopHapticEffect(1)"), "false");
    EXPECT_EQ(Value("return startHapticRumble(50, 5000)"), "false");
    EXPECT_EQ(Value("return stopHapticRumble()"), "false");
    // gtest evaluates the streamed text only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();

    // A pad whose device cannot rumble keeps none.
    THapticSpec quiet;
    // The pad itself is added successfully, yet the commands answer as they do with no pad at all.
    quiet.rumble = false;
    ASSERT_GE(m_pads.AddHapticPad(*m_control.GetGameController(), "Quiet", quiet), 0);
    EXPECT_EQ(Value(kConstantExampleCall), "-1");
    EXPECT_EQ(Value("return stopHapticRumble()"), "false");
}

// The pad is present and can play constant effects, so the refusals come from the missing game
// control alone.
TEST_F(HapticCommandsTest, WithoutAGameControlThereIsNoDevice)
{
    AddPad("Pad", SDL_HAPTIC_CONSTANT);
    SetGameControl(nullptr);
    // The answers are stored first and compared after the control is back, so that the null
    // control lasts no longer than the three calls.
    const std::string created = Value(kConstantExampleCall);
    const std::string rumble = Value("return startHapticRumble(50, 100)");
    const std::string stopped = Value("return stopHapticEffect(-1)");
    SetGameControl(&m_control);
    EXPECT_EQ(created, "-1");
    EXPECT_EQ(rumble, "false");
    EXPECT_EQ(stopped, "false");
    EXPECT_TRUE(Calls().empty());
}

// Strength is a percentage that the device gets as a fraction, so 150 becomes 1.5. The cases put
// its limits at 0 and 200, with -1 and 201 refused. A length of -1 plays without end, while
// another negative length such as -5 becomes 0.
TEST_F(HapticCommandsTest, RumbleStrengthAndLengthAsTheDevicesReceiveThem)
{
    AddPad("Pad", SDL_HAPTIC_CONSTANT);
    const struct {
        const char* call;
        float strength;
        const char* recorded;
    } cases[] = {
        {"return startHapticRumble(150, 1000)", 1.5f, "Pad: rumble 150% 1000"},
        {"return startHapticRumble(50, -1)", 0.5f, "Pad: rumble 50% 4294967295"},
        {"return startHapticRumble(200, 0)", 2.0f, "Pad: rumble 200% 0"},
        {"return startHapticRumble(0, 10)", 0.0f, "Pad: rumble 0% 10"},
        {"return startHapticRumble(100, -5)", 1.0f, "Pad: rumble 100% 0"},
    };
    for (const auto& test : cases) {
        Calls().clear();
        // The strengths are kept apart from the call list and need their own clearing; otherwise
        // the size check below would fail from the second case on.
        m_pads.haptics.opened.at("Pad")->strengths.clear();
        EXPECT_EQ(Value(test.call), "true") << test.call;
        EXPECT_EQ(Calls(), THapticCalls{test.recorded}) << test.call;
        ASSERT_EQ(m_pads.haptics.opened.at("Pad")->strengths.size(), 1u) << test.call;
        // Exact comparison of floats works here because 0, 0.5, 1, 1.5 and 2 all have exact binary
        // forms.
        EXPECT_EQ(m_pads.haptics.opened.at("Pad")->strengths[0], test.strength) << test.call;
    }
    // Ties the number written out in the expected text of the -1 case to SDL's own constant.
    static_assert(SDL_HAPTIC_INFINITY == 4294967295u);

    Calls().clear();
    for (const char* chunk : {"startHapticRumble(201, 1000)", "startHapticRumble(-1, 1000)"}) {
        // A new capture for each chunk, so that the second one cannot pass on the message logged
        // by the first.
        TLogCapture log(eLogWarning);
        EXPECT_TRUE(FailedCall(Refusal(chunk), "startHapticRumble"));
        EXPECT_TRUE(log.Contains("Strength is out of range.")) << chunk;
    }
    // A strength out of range is refused before any device is called.
    EXPECT_TRUE(Calls().empty()) << Calls().front();
    EXPECT_EQ(Value("return stopHapticRumble()"), "true");
    EXPECT_EQ(Calls(), THapticCalls{"Pad: rumble stop"});
}

// Names must match exactly, including case: 'Constant' and 'Polar' fail, and so does an empty
// direction. A type that belongs to another command fails too, such as 'constant' given to the
// ramp command.
TEST_F(HapticCommandsTest, UnknownTypeAndDirectionNamesAreRefused)
{
    // The mask covers all of SDL's effect types, so a refusal below is due to the name and not to
    // what the device can play.
    AddPad("Pad", 0xFFFF);
    const struct {
        const char* chunk;
        const char* command;
        const char* name;
    } cases[] = {
        {"createHapticEffectPeriodic('square', 5000, -1, 500, 0x5000, -1, -1, 1000, -1, 1000, -1, 'none')",
         "createHapticEffectPeriodic", "square"},
        {"createHapticEffectConstant('Constant', 1000, -1, 1, 1, 1, 1, 1, 'none')",
         "createHapticEffectConstant", "Constant"},
        {"createHapticEffectConstant('constant', 1000, -1, 1, 1, 1, 1, 1, 'diagonal', 1)",
         "createHapticEffectConstant", "diagonal"},
        {"createHapticEffectPeriodic('sine', 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 'Polar')",
         "createHapticEffectPeriodic", "Polar"},
        {"createHapticEffectRamp('ramp', 1, 1, 1, 1, 1, 1, 1, 1, '')", "createHapticEffectRamp", ""},
        {"createHapticEffectRamp('constant', 1, 1, 1, 1, 1, 1, 1, 1, 'none')", "createHapticEffectRamp",
         "constant"},
        {"createHapticEffectCondition('sine', 1, 1, 1, 1, 1, 1, 1, 1)", "createHapticEffectCondition",
         "sine"},
        {"createHapticEffectLeftRight('sine', 1, 1, 1)", "createHapticEffectLeftRight", "sine"},
    };
    for (const auto& test : cases) {
        TLogCapture log(eLogWarning);
        // The two checks complement each other: the raised error names only the command, and the
        // refused value appears only in the log.
        EXPECT_TRUE(FailedCall(Refusal(test.chunk), test.command));
        EXPECT_TRUE(log.Contains("Unsupported property '" + std::string(test.name) + "'.")) << test.chunk;
    }
    EXPECT_TRUE(Effects("Pad").empty());
    EXPECT_EQ(Value(kConstantExampleCall), "1") << "no refused call took an id";
}

// With a single pad each effect takes one number, so the ids run 1, 2, 3, 4 while the records lie
// at 0 to 3.
TEST_F(HapticCommandsTest, PeriodicAndRampEffectsAsBuilt)
{
    AddPad("Pad", 0xFFFF);
    EXPECT_EQ(
        Value("return createHapticEffectPeriodic('sawtoothup', -1, -1, 500, 0x5000, -1, -1, 1000, -1, 1000, "
              "-1, 'none')"),
        "1");
    // This refers into the device's list, so its checks come before the next create call, which
    // may make the list grow and move its records. The later records are read in the same way.
    const SDL_HapticPeriodic& periodic = Effects("Pad").at(0).periodic;
    EXPECT_EQ(periodic.type, SDL_HAPTIC_SAWTOOTHUP);
    EXPECT_EQ(periodic.length, 0u) << "-1 is length 0, not an infinite effect";
    // The direction 'none' leaves the type at 0, which is also the value of SDL_HAPTIC_POLAR.
    EXPECT_EQ(periodic.direction.type, 0);
    EXPECT_EQ(periodic.period, 500);
    EXPECT_EQ(periodic.magnitude, 0x5000);
    EXPECT_EQ(periodic.offset, 0);
    EXPECT_EQ(periodic.attack_length, 1000);

    EXPECT_EQ(Value("return createHapticEffectRamp('ramp', 5000, -1, 0x4000, -0x4000, 1000, -1, 1000, -1, "
                    "'cartesian', 1, -1)"),
              "2");
    const SDL_HapticRamp& ramp = Effects("Pad").at(1).ramp;
    EXPECT_EQ(ramp.type, SDL_HAPTIC_RAMP);
    EXPECT_EQ(ramp.direction.type, SDL_HAPTIC_CARTESIAN);
    EXPECT_EQ(ramp.direction.dir[0], 1);
    EXPECT_EQ(ramp.direction.dir[1], -1) << "a direction value keeps -1";
    // The call gave only two of the three direction values; the one left out reads as 0.
    EXPECT_EQ(ramp.direction.dir[2], 0);
    EXPECT_EQ(ramp.length, 5000u);
    EXPECT_EQ(ramp.start, 0x4000);
    // The end level is signed and goes through unchanged, so a ramp can cross from positive to
    // negative.
    EXPECT_EQ(ramp.end, -0x4000);
    EXPECT_EQ(ramp.fade_length, 1000);
    EXPECT_EQ(ramp.fade_level, 0);

    // The periodic command's leftright is a periodic record marked left/right.
    EXPECT_EQ(
        Value("return createHapticEffectPeriodic('leftright', 300, 0, 10, 20, 0, 0, 0, 0, 0, 0, 'spherical', "
              "100, 200, 300)"),
        "3");
    // Read through the periodic member because that is how the command filled the union; the type
    // can be read either way, since every SDL effect record begins with it.
    const SDL_HapticPeriodic& marked = Effects("Pad").at(2).periodic;
    EXPECT_EQ(marked.type, SDL_HAPTIC_LEFTRIGHT);
    EXPECT_EQ(marked.direction.type, SDL_HAPTIC_SPHERICAL);
    EXPECT_EQ(marked.direction.dir[1], 200);
    EXPECT_EQ(marked.direction.dir[2], 0) << "spherical uses two values";
    EXPECT_EQ(marked.magnitude, 20);

    EXPECT_EQ(Value("return createHapticEffectLeftRight('leftright', 5000, 0x3000, 0xFFFF)"), "4");
    // The left/right command fills SDL's own record for this type instead, with the large motor's
    // strength before the small one's. 0xFFFF is the highest value the 16-bit field holds.
    const SDL_HapticLeftRight& leftRight = Effects("Pad").at(3).leftright;
    EXPECT_EQ(leftRight.type, SDL_HAPTIC_LEFTRIGHT);
    EXPECT_EQ(leftRight.length, 5000u);
    EXPECT_EQ(leftRight.large_magnitude, 0x3000);
    EXPECT_EQ(leftRight.small_magnitude, 0xFFFF);
}

// SDL's condition record has three entries per value, so filling for the five-axis pad has to stop
// at the third or it would write past the arrays.
TEST_F(HapticCommandsTest, ConditionValuesReachTheDevicesAxesAtMostThree)
{
    const struct {
        const char* pad;
        int axes;
        int filled;
    } cases[] = {{"One axis", 1, 1}, {"Two axes", 2, 2}, {"Five axes", 5, 3}};
    for (const auto& test : cases)
        AddPad(test.pad, SDL_HAPTIC_SPRING, 0, test.axes);
    // The pads share one record, filled over every device's axes: the widest decides.
    EXPECT_EQ(
        Value("return createHapticEffectCondition('spring', 5000, -1, 0xFFFF, 0xFFFF, 0x2000, 0x2000, -1, "
              "0x1000)"),
        "1");
    const SDL_HapticCondition& condition = Effects("Five axes").at(0).condition;
    EXPECT_EQ(condition.type, SDL_HAPTIC_SPRING);
    EXPECT_EQ(condition.length, 5000u);
    EXPECT_EQ(condition.delay, 0);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(condition.right_sat[axis], 0xFFFF) << axis;
        EXPECT_EQ(condition.left_sat[axis], 0xFFFF) << axis;
        EXPECT_EQ(condition.right_coeff[axis], 0x2000) << axis;
        EXPECT_EQ(condition.left_coeff[axis], 0x2000) << axis;
        // The -1 given for the deadband arrives as 0, while the other values arrive as given on
        // each axis.
        EXPECT_EQ(condition.deadband[axis], 0) << axis;
        EXPECT_EQ(condition.center[axis], 0x1000) << axis;
    }
}

// This pad is alone because a wider one beside it would decide how far the shared record is
// filled. The values 1 to 6 all differ, so a mix-up of arguments would show in the center, which
// must be 6.
TEST_F(HapticCommandsTest, ConditionValuesOnATwoAxisDeviceStopAtItsAxes)
{
    AddPad("Two axes", SDL_HAPTIC_DAMPER, 0, 2);
    EXPECT_EQ(Value("return createHapticEffectCondition('damper', 100, 5, 1, 2, 3, 4, 5, 6)"), "1");
    const SDL_HapticCondition& condition = Effects("Two axes").at(0).condition;
    EXPECT_EQ(condition.type, SDL_HAPTIC_DAMPER);
    EXPECT_EQ(condition.delay, 5);
    EXPECT_EQ(condition.center[1], 6);
    // Index 1 is the second and last axis; the entries at index 2 keep their 0.
    EXPECT_EQ(condition.right_sat[2], 0);
    EXPECT_EQ(condition.center[2], 0);
}

// One pad that lacks the type does not fail the call: the effect is created on the others and the
// script still gets an id.
TEST_F(HapticCommandsTest, ADeviceWithoutTheTypeIsNamedAndPassedBy)
{
    AddPad("Basic", SDL_HAPTIC_CONSTANT);
    AddPad("Full", SDL_HAPTIC_CONSTANT | SDL_HAPTIC_RAMP);
    TLogCapture log(eLogWarning);
    EXPECT_EQ(Value("return createHapticEffectRamp('ramp', 5000, -1, 0x4000, -0x4000, 1000, -1, 1000, -1, "
                    "'cartesian', 1, -1)"),
              "1");
    EXPECT_TRUE(log.Contains("controller: Basic does not support this effect"));
    EXPECT_FALSE(log.Contains("controller: Full"));
    EXPECT_TRUE(Effects("Basic").empty());
    EXPECT_EQ(Effects("Full").size(), 1u);
    Calls().clear();
    EXPECT_EQ(Value("return startHapticEffect(1)"), "true");
    // Basic has no part in effect 1, so starting it reaches Full alone.
    EXPECT_EQ(Calls(), THapticCalls{"Full: run 0 x1"});
    // Numbers are counted per pad that took the effect. Basic took none, so the next free one is 2
    // and not 3.
    EXPECT_EQ(Value(kConstantExampleCall), "2") << "the ramp took one number";
}

// The constant, periodic and ramp commands each have three arguments more than they require, for
// example 12 against 9. These are the direction values, of which 'none' needs none, 'polar' one
// and 'spherical' two.
TEST_F(HapticCommandsTest, SyntaxesOfTheNineCommands)
{
    const struct {
        const char* name;
        size_t arguments;
        int mandatory;
    } cases[] = {
        {"startHapticRumble", 2, 2},           {"stopHapticRumble", 0, 0},
        {"startHapticEffect", 1, 1},           {"stopHapticEffect", 1, 1},
        {"createHapticEffectConstant", 12, 9}, {"createHapticEffectPeriodic", 15, 12},
        {"createHapticEffectCondition", 9, 9}, {"createHapticEffectRamp", 13, 10},
        {"createHapticEffectLeftRight", 4, 4},
    };
    for (const auto& test : cases) {
        const TArgSyntax* syntax = LookupCommandSyntax(test.name);
        // Fatal, because the lines below dereference the pointer.
        ASSERT_NE(syntax, nullptr) << test.name;
        EXPECT_EQ(syntax->GetVersion(), u"4.3") << test.name;
        EXPECT_EQ(syntax->GetArgumentTypes().size(), test.arguments) << test.name;
        EXPECT_EQ(syntax->GetMandatoryCount(), test.mandatory) << test.name;
        EXPECT_EQ(syntax->GetArgumentDocs().size(), test.arguments) << test.name;
        EXPECT_EQ(syntax->GetResultDocs().size(), 1u) << test.name;
        EXPECT_EQ(syntax->GetExamples().size(), 1u) << test.name;
    }
    // Index 3 is the fourth argument, the period; its documented name is compared letter for
    // letter.
    EXPECT_EQ(LookupCommandSyntax("createHapticEffectPeriodic")->GetArgumentDocs()[3].first, u"peroid");
}

} // namespace
