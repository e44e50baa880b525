// The gamepad manager: controllers on SDL's virtual joysticks, haptic devices through stand-ins
// of the haptic seam, effect ids per device, rumble, and the two stick setters.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qjplayer/control/gameController.h"
#include "support/fakehaptics.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace
{

using TCalls = THapticCalls;

// Fixture for the pad tests: SDL virtual joysticks stand in for controllers and recorded fakes for
// their haptic devices, so a test can compare the exact calls the manager makes. The haptic spec
// of a pad is looked up by its name, so pads in one test need distinct names.
class GameControllerTest : public ::testing::Test
{
  protected:
    // A fatal assertion in SetUp makes gtest skip the test body, so no test runs against pads that
    // did not start.
    void SetUp() override { ASSERT_TRUE(m_pads.Started()) << SDL_GetError(); }

    /// A virtual game pad with 15 buttons and 6 axes; its device index.
    int AttachPad(const char* name)
    {
        const int index = TFakePads::Attach(name);
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a
        // function returning void. After a failure the negative index is still handed back to the
        // caller.
        EXPECT_GE(index, 0) << SDL_GetError();
        return index;
    }
    /// Adds a pad with a stand-in haptic device of that spec; its instance id.
    int AddHapticPad(const char* name, const THapticSpec& spec)
    {
        // The spec has to be in place before AddController, which opens the haptic device and
        // checks its rumble support at once.
        m_haptics.specs[name] = spec;
        return m_manager.AddController(AttachPad(name));
    }
    int CreateConstant()
    {
        THapticDirection polar;
        // Type 1 arrives in SDL as SDL_HAPTIC_POLAR, where angles count hundredths of a degree:
        // 20000 is 200 degrees.
        polar.m_iType = 1;
        polar.m_iValues[0] = 20000;
        return m_manager.CreateConstantEffect(eHapticConstant, polar, 1000, -1, 0x4000, -1, -1, -1, -1);
    }

    // Declaration order matters: m_haptics refers into m_pads, and m_manager comes last so that it
    // is destroyed first, while the fakes it uses still exist.
    TFakePads m_pads;
    TFakeHaptics& m_haptics = m_pads.haptics;
    TGameController m_manager;
};

TEST_F(GameControllerTest, TheSamePadTwiceKeepsOneEntry)
{
    TLogCapture log(eLogInfo);
    const int index = AttachPad("Pad One");
    ASSERT_EQ(SDL_IsGameController(index), SDL_TRUE);
    const int id = m_manager.AddController(index);
    ASSERT_GE(id, 0);
    EXPECT_EQ(m_manager.AddController(index), id);
    ASSERT_EQ(GetGameControllers().size(), 1u);
    // No spec was registered under this name, so the pad is listed as a controller without a
    // haptic device.
    EXPECT_EQ(GetGameControllers()[0].m_pHaptic, nullptr);
    EXPECT_TRUE(log.Contains("Added controller: Pad One"));

    EXPECT_EQ(m_manager.AddController(index + 5), -1) << "no such device";
    m_manager.RemoveController(id);
    EXPECT_TRUE(GetGameControllers().empty());
    EXPECT_TRUE(log.Contains("Closed controller: Pad One"));
}

TEST_F(GameControllerTest, RemovingAnUnknownIdAssertsAndKeepsTheList)
{
    const int first = m_manager.AddController(AttachPad("First"));
    const int second = m_manager.AddController(AttachPad("Second"));
    const int third = m_manager.AddController(AttachPad("Third"));
    TLogCapture log;
    // With ids of zero or more, the sum plus 100 is larger than each of the three, so it cannot
    // match a listed pad.
    m_manager.RemoveController(first + second + third + 100);
    EXPECT_TRUE(log.Contains("assert failed: gamecontroller_it != m_gamecontrollers.end()"));
    ASSERT_EQ(GetGameControllers().size(), 3u);
    // Removing the middle entry shows that the id picks the right pad and that the others keep
    // their order.
    m_manager.RemoveController(second);
    ASSERT_EQ(GetGameControllers().size(), 2u);
    EXPECT_STREQ(SDL_GameControllerName(GetGameControllers()[0].m_pController), "First");
    EXPECT_STREQ(SDL_GameControllerName(GetGameControllers()[1].m_pController), "Third");
}

TEST_F(GameControllerTest, FirstConstantEffectOnARumblePadGetsIdOne)
{
    AddHapticPad("Rumbler", THapticSpec());
    ASSERT_NE(GetGameControllers()[0].m_pHaptic, nullptr);
    EXPECT_EQ(CreateConstant(), 1);
    // Two numberings meet here: the manager's id 1 stands for effect number 0 on the device.
    const SDL_HapticEffect& effect = m_haptics.opened["Rumbler"]->effects.at(0);
    EXPECT_EQ(effect.type, SDL_HAPTIC_CONSTANT);
    EXPECT_EQ(effect.constant.direction.type, SDL_HAPTIC_POLAR);
    EXPECT_EQ(effect.constant.direction.dir[0], 20000);
    EXPECT_EQ(effect.constant.length, 1000u);
    EXPECT_EQ(effect.constant.delay, 0) << "-1 leaves the field 0";
    EXPECT_EQ(effect.constant.level, 0x4000);
    EXPECT_TRUE(m_manager.StartEffect(1));
    EXPECT_FALSE(m_manager.StartEffect(2)) << "no element has that id";
}

TEST_F(GameControllerTest, TwoPadsShareAnIdAndEachRunsItsOwnEffectNumber)
{
    THapticSpec second;
    // The fake numbers this device's effects from 5, while the left one starts at 0, so a mix-up
    // of the two devices' numbers would show in the calls.
    second.firstEffect = 5;
    AddHapticPad("Left", THapticSpec());
    AddHapticPad("Right", second);
    EXPECT_EQ(CreateConstant(), 1);
    EXPECT_EQ(m_manager.CreateLeftRightEffect(eHapticLeftRight, 300, 100, 50), 3) << "the next id skips one";
    m_haptics.calls.clear();
    // Id 3 is the second effect created, which is number 1 on the left device and 6 on the right.
    // Id 1 is the first, numbers 0 and 5. One call reaches both pads, in the order they were
    // added.
    EXPECT_TRUE(m_manager.StartEffect(3));
    EXPECT_TRUE(m_manager.StopEffect(1));
    EXPECT_EQ(m_haptics.calls,
              (TCalls{"Left: run 1 x1", "Right: run 6 x1", "Left: stop 0", "Right: stop 5"}));
}

TEST_F(GameControllerTest, PadWithoutRumbleKeepsNoHapticDevice)
{
    THapticSpec noRumble;
    noRumble.rumble = false;
    TLogCapture log(eLogInfo);
    AddHapticPad("Quiet", noRumble);
    ASSERT_EQ(GetGameControllers().size(), 1u);
    EXPECT_EQ(GetGameControllers()[0].m_pHaptic, nullptr);
    // The device is opened to ask about rumble, then closed again; the controller itself stays in
    // the list.
    EXPECT_EQ(m_haptics.calls, TCalls{"Quiet: close"});
    EXPECT_TRUE(log.Contains("ForceFeedback not supported"));
    EXPECT_EQ(CreateConstant(), -1);
    // False here means that no pad has a haptic device. It does not report a failed SDL call, as
    // the test with the failing device shows.
    EXPECT_FALSE(m_manager.StartRumble(0.5f, 200));
    EXPECT_FALSE(m_manager.StopRumble());
    EXPECT_FALSE(m_manager.StopAllEffects());
}

TEST_F(GameControllerTest, FailedRumbleInitClosesTheDevice)
{
    THapticSpec broken;
    broken.rumbleInit = false;
    TLogCapture log(eLogInfo);
    AddHapticPad("Broken", broken);
    EXPECT_EQ(GetGameControllers()[0].m_pHaptic, nullptr);
    EXPECT_TRUE(log.Contains("Haptic Rumble Init: no rumble here"));
    EXPECT_EQ(m_haptics.calls, TCalls{"Broken: close"});
}

TEST_F(GameControllerTest, RumbleAnswersTrueWithADeviceWhateverSDLSays)
{
    THapticSpec failing;
    // Rumble and run calls on this device fail, yet effects can still be created on it, so
    // StartEffect can be tested with a valid id.
    failing.succeeds = false;
    AddHapticPad("Failing", failing);
    EXPECT_TRUE(m_manager.StartRumble(0.75f, 250));
    EXPECT_TRUE(m_manager.StopRumble());
    EXPECT_TRUE(m_manager.StopAllEffects());
    EXPECT_EQ(m_haptics.calls,
              (TCalls{"Failing: rumble 75% 250", "Failing: rumble stop", "Failing: stop all"}));
    const int id = CreateConstant();
    EXPECT_EQ(id, 1);
    EXPECT_FALSE(m_manager.StartEffect(id)) << "the only run failed";
}

TEST_F(GameControllerTest, RumbleLengthMinusOnePlaysUntilStopped)
{
    AddHapticPad("Rumbler", THapticSpec());
    const struct {
        int length;
        uint32_t handed;
    } cases[] = {
        {-1, SDL_HAPTIC_INFINITY}, {-2, 0}, {INT32_MIN, 0}, {0, 0}, {1000, 1000}, {INT32_MAX, INT32_MAX},
    };
    for (const auto& test : cases) {
        m_haptics.calls.clear();
        EXPECT_TRUE(m_manager.StartRumble(0.5f, test.length));
        EXPECT_EQ(m_haptics.calls, TCalls{"Rumbler: rumble 50% " + std::to_string(test.handed)})
            << test.length;
    }
}

TEST_F(GameControllerTest, CreatorsRefuseOtherTypesAndUnsupportedEffects)
{
    AddHapticPad("Basic", THapticSpec());
    TLogCapture log(eLogWarning);
    THapticDirection none;
    // Each creator accepts only its own kinds of effect, so a sine is refused here although the
    // numeric arguments are harmless.
    EXPECT_EQ(m_manager.CreateConstantEffect(eHapticSine, none, 1, 1, 1, 1, 1, 1, 1), -1);
    EXPECT_TRUE(log.Contains("Unsupported property for haptic constant effect"));
    EXPECT_EQ(m_manager.CreatePeriodicEffect(eHapticRamp, none, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1), -1);
    EXPECT_EQ(m_manager.CreateRampEffect(eHapticConstant, none, 1, 1, 1, 1, 1, 1, 1, 1), -1);
    EXPECT_EQ(m_manager.CreateConditionEffect(eHapticSine, 1, 1, 1, 1, 1, 1, 1, 1), -1);
    EXPECT_EQ(m_manager.CreateLeftRightEffect(eHapticConstant, 1, 1, 1), -1);
    // Drops the warnings of the refused types, so the check below can only match the one about the
    // device.
    log.Clear();
    // The device lacks spring effects: one warning naming the pad.
    EXPECT_EQ(m_manager.CreateConditionEffect(eHapticSpring, 100, 0, 1, 2, 3, 4, 5, 6), -1);
    EXPECT_TRUE(log.Contains("controller: Basic does not support this effect"));
}

TEST_F(GameControllerTest, ConditionValuesOnEveryAxisOfTheDevice)
{
    THapticSpec spring;
    // The query mask decides which effects the device claims to support; here it includes the
    // spring that the default spec lacks.
    spring.query = SDL_HAPTIC_SPRING;
    spring.axes = 2;
    AddHapticPad("Spring", spring);
    // The arguments after the delay of -1 are spread over the axes: 100 becomes right_sat, 400
    // left_coeff and 50 deadband. The last -1 leaves center at 0.
    EXPECT_EQ(m_manager.CreateConditionEffect(eHapticSpring, 500, -1, 100, 200, 300, 400, 50, -1), 1);
    const SDL_HapticCondition& c = m_haptics.opened["Spring"]->effects.at(0).condition;
    EXPECT_EQ(c.type, SDL_HAPTIC_SPRING);
    for (int axis = 0; axis < 2; ++axis) {
        EXPECT_EQ(c.right_sat[axis], 100);
        EXPECT_EQ(c.left_coeff[axis], 400);
        EXPECT_EQ(c.deadband[axis], 50);
        EXPECT_EQ(c.center[axis], 0);
    }
    // SDL's condition arrays hold three axes, so values beyond the device's own count must stay
    // untouched.
    EXPECT_EQ(c.right_sat[2], 0) << "the third axis is not the device's";
}

TEST_F(GameControllerTest, RemovedPadsEffectsNoLongerRun)
{
    const int left = AddHapticPad("Left", THapticSpec());
    AddHapticPad("Right", THapticSpec());
    EXPECT_EQ(CreateConstant(), 1);
    m_manager.RemoveController(left);
    m_haptics.calls.clear();
    // Id 1 existed on both pads. It still succeeds through the right one, and the removed pad gets
    // no call.
    EXPECT_TRUE(m_manager.StartEffect(1));
    EXPECT_EQ(m_haptics.calls, TCalls{"Right: run 0 x1"});
    EXPECT_EQ(CreateConstant(), 3) << "ids are not reused";
}

TEST(GamepadSticks, CursorStep)
{
    TGameController manager;
    const struct {
        int x, y, deadZone, base;
        wxPoint step;
    } cases[] = {
        {100, 0, 19, 9, {10, 0}}, {19, -100, 19, 9, {0, -10}},   {20, 20, 19, 9, {2, 2}},
        {100, 100, 9, 9, {0, 0}}, {-32768, 0, 0, 1, {32768, 0}},
    };
    // The expected steps fit value / (deadZone - base), with 0 for a value inside the dead zone:
    // 100 / (19 - 9) = 10, while 19 does not exceed 19. Equal dead zone and base would divide by
    // zero and give no step. The last case, -32768 / -1 = 32768, no longer fits 16 bits.
    for (const auto& test : cases) {
        manager.SetCursorStick(test.x, test.y, test.deadZone, test.base);
        EXPECT_EQ(GetGamepadSticks().m_cursorStep, test.step) << test.x << "," << test.y;
    }
    CloseGameControllers();
}

TEST(GamepadSticks, WalkStickRaisesStopWhenBackAtRest)
{
    TGameController manager;
    // The steps run in order on one manager, as each result depends on the stick position before
    // it. Stop is raised only on the change from walking to rest: the second {0, 0} leaves it
    // false, {10, 10} counts as rest within the dead zone of 25, and going from {30, 30} to {0,
    // 30} is still walking.
    const struct {
        int x, y;
        wxPoint walk;
        bool stop;
    } steps[] = {
        {30, 0, {30, 0}, false},   {0, 0, {0, 0}, true},   {0, 0, {0, 0}, false},
        {0, -40, {0, -40}, false}, {10, 10, {0, 0}, true}, {30, 30, {30, 30}, false},
        {0, 30, {0, 30}, false},
    };
    for (const auto& step : steps) {
        // Cleared before each call, so a true value can only come from this step.
        GetGamepadSticks().m_bStopWalking = false;
        manager.SetWalkStick(step.x, step.y, 25);
        EXPECT_EQ(GetGamepadSticks().m_walk, step.walk) << step.x << "," << step.y;
        EXPECT_EQ(GetGamepadSticks().m_bStopWalking, step.stop) << step.x << "," << step.y;
    }
    CloseGameControllers();
}

TEST(GamepadButtons, KeyCodes)
{
    // Codes run from 1000001 for button 0 to 1000015 for button 14; numbers outside 0 to 14 give
    // -1.
    EXPECT_EQ(GetControllerButtonCode(0), 1000001);
    EXPECT_EQ(GetControllerButtonCode(14), 1000015);
    EXPECT_EQ(GetControllerButtonCode(15), -1);
    EXPECT_EQ(GetControllerButtonCode(-1), -1);
}

} // namespace

namespace
{

/// The diagnostics report in a scratch folder, with a PATH in which the desktop opener is
/// missing so that nothing is started.
TEST_F(GameControllerTest, DiagnosticsReportListsThePads)
{
    THapticSpec noRumble;
    noRumble.rumble = false;
    m_haptics.specs["Diag Pad"] = noRumble;
    // The pad is only attached, not added to the manager, so the report has to find it through SDL
    // and the player's list should stay empty.
    AttachPad("Diag Pad");
    TTempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    // Copied into a string because setenv below may invalidate the pointer that getenv returns.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The report is written to the current folder, and the mappings file is looked up without a
    // path, so an empty scratch folder also makes the "No mappings file" line certain.
    std::filesystem::current_path(dir.Path());
    setenv("PATH", dir.Path().c_str(), 1);
    {
        TLogCapture quiet(eLogInfo);
        m_manager.WriteDiagnostics();
        SetLogTarget(nullptr);
    }
    // PATH and the working folder belong to the whole process, so both are put back for later
    // tests, and before the scratch folder goes away.
    setenv("PATH", path.c_str(), 1);
    std::filesystem::current_path(previous);

    std::ifstream file(dir / "controllerdiag.log");
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string report((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Each text is searched for on its own, so their order is not checked. The GUID line stops
    // before its value.
    for (const char* line :
         {"Controller Diagnostics", "No mappings file found gamecontrollerdb.txt", "Found 1 joystick/s",
          "ID: 0 Name: Diag Pad GUID: ", "Axes: 6 Balls: 0 Hats: 0 Buttons: 15", "Game Controller: Diag Pad",
          "Haptic Query: ", "ForceFeedback not supported"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    EXPECT_TRUE(GetGameControllers().empty()) << "the report opens nothing for the player";
}

} // namespace
