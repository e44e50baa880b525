/*
 * Turns script calls into force-feedback and rumble requests to the gamepad manager of the running
 * game control. In each command, Do reads the arguments by position into members and then calls
 * Execute, which passes those members to the manager and stores the result; when Do rejects an
 * argument it returns false before Execute, so no result is stored. The create commands share a
 * base class that parses the type name, the integers and the direction, and the ids they return
 * are what the start and stop commands take. Each Define function adds its arguments in the order
 * in which Do reads them, so the two must be changed together. The Register functions join class,
 * name and syntax.
 */
#include "qjplayer/scripting/hapticCommands.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "baselib/log.h"
#include "qjcommon/scripting/argumentSyntax.h"
#include "qjcommon/scripting/command.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/gameController.h"
#include "qjplayer/scripting/playerCommands.h"

namespace
{

// The command names are named constants rather than literals because RegisterCommandClass takes
// the address of each one as a template argument, which a string literal cannot provide.
constexpr const char* kStartHapticRumbleName = "startHapticRumble";
constexpr const char* kStopHapticRumbleName = "stopHapticRumble";
constexpr const char* kStartHapticEffectName = "startHapticEffect";
constexpr const char* kStopHapticEffectName = "stopHapticEffect";
constexpr const char* kCreateHapticEffectConstantName = "createHapticEffectConstant";
constexpr const char* kCreateHapticEffectPeriodicName = "createHapticEffectPeriodic";
constexpr const char* kCreateHapticEffectConditionName = "createHapticEffectCondition";
constexpr const char* kCreateHapticEffectRampName = "createHapticEffectRamp";
constexpr const char* kCreateHapticEffectLeftRightName = "createHapticEffectLeftRight";

// Shared by the nine Define functions, so a command added later with another version needs its own
// constant.
constexpr const char16_t* kHapticVersion = u"4.3";
/// The strongest rumble accepted: 100 is full strength, more is passed on as it is.
constexpr int kMaxRumbleStrength = 200;

/// An effect-type name of a create command and its kind.
struct THapticKindName {
    // Compared whole and case-sensitively with the script's argument: "Sine" does not match
    // u"sine".
    const char16_t* name;
    // One of the eHaptic constants, handed to the manager unchanged as the first argument of its
    // create call.
    int kind;
};

// Each create command accepts only the names of its own table, so 'sine' given to
// createHapticEffectConstant is refused although it is a valid periodic type.
constexpr THapticKindName kConstantKinds[] = {{u"constant", eHapticConstant}};
// The name leftright is also in kLeftRightKinds with the same kind. Here it goes through
// CreatePeriodicEffect with the periodic parameters, there through CreateLeftRightEffect with two
// magnitudes.
constexpr THapticKindName kPeriodicKinds[] = {{u"sine", eHapticSine},
                                              {u"leftright", eHapticLeftRight},
                                              {u"triangle", eHapticTriangle},
                                              {u"sawtoothup", eHapticSawtoothUp},
                                              {u"sawtoothdown", eHapticSawtoothDown}};
// These kinds are created without a direction, so their command never calls TakeDirection.
constexpr THapticKindName kConditionKinds[] = {{u"spring", eHapticSpring},
                                               {u"damper", eHapticDamper},
                                               {u"inertia", eHapticInertia},
                                               {u"friction", eHapticFriction}};
constexpr THapticKindName kRampKinds[] = {{u"ramp", eHapticRamp}};
constexpr THapticKindName kLeftRightKinds[] = {{u"leftright", eHapticLeftRight}};

/// The direction names by direction kind.
constexpr const char16_t* kHapticDirectionNames[] = {u"none", u"polar", u"cartesian", u"spherical"};

/// The gamepad manager of the running game control; null without one, which counts as no device.
TGameController* HapticManager()
{
    // Looked up again at every call, so no command holds a manager pointer across a change of game
    // control.
    TGameControl* control = GetGameControl();
    return control ? control->GetGameController() : nullptr;
}

// Serves for unknown effect types as well as unknown direction names; the rejected text itself is
// the only hint in the log as to which of the two it was.
void WarnUnsupportedHapticProperty(const wxString& name)
{
    LogAt(eLogWarning, u"Unsupported property '%s'.", name);
}

/// A create command: the effect kind from its type name, its integer parameters (-1 for each one
/// that is not given, which leaves the effect's field 0) and, for the directed effects, the
/// direction.
class THapticCreateCommand : public TCommand
{
  protected:
    /// The kind of the type name in argument 0; false (logged) for a name not in kinds.
    template <size_t N> bool TakeKind(const THapticKindName (&kinds)[N])
    {
        // A missing argument becomes an empty name, which matches no table entry and so ends in
        // the same warning and false as a misspelt one.
        const TArgument* type = Argument(0);
        const wxString name = type ? type->GetString() : wxString();
        for (const THapticKindName& entry : kinds)
            if (name == entry.name) {
                // Set only on a match; after a refusal the kind stays as it was, and the caller
                // must return without running Execute.
                m_iKind = entry.kind;
                return true;
            }
        WarnUnsupportedHapticProperty(name);
        return false;
    }
    /// count integers from argument 1 on.
    void TakeIntegers(unsigned count)
    {
        // Argument 0 is the type name, so argument 1 + i fills value i. The second bound keeps a
        // count above the array size from writing past its end, and an argument that is not given
        // leaves its entry untouched at -1.
        for (unsigned i = 0; i < count && i < std::size(m_iValues); ++i)
            if (const TArgument* value = Argument(1 + i))
                m_iValues[i] = value->GetInt();
    }
    /// The direction name in argument index and up to three values after it (0: not used); false
    /// (logged) for a name that is none of the four, which would leave the direction undefined.
    bool TakeDirection(unsigned index)
    {
        // The index is one past the last integer, hence 1 plus the count given to TakeIntegers: 7
        // integers put the direction name at argument 8 and its values at 9 to 11.
        const TArgument* type = Argument(index);
        const wxString name = type ? type->GetString() : wxString();
        const auto* found = std::find_if(std::begin(kHapticDirectionNames), std::end(kHapticDirectionNames),
                                         [&](const char16_t* known) { return name == known; });
        // Has to come before the subtraction below, which for the end iterator would give 4, a
        // kind that no name stands for.
        if (found == std::end(kHapticDirectionNames)) {
            WarnUnsupportedHapticProperty(name);
            return false;
        }
        // The position in the name table is the direction kind: 'none' gives 0, 'polar' 1,
        // 'cartesian' 2 and 'spherical' 3. Reordering the table would change what scripts get.
        m_direction.m_iType = static_cast<int32_t>(found - std::begin(kHapticDirectionNames));
        // Up to three values are taken whatever the direction kind is; how many of them count is
        // left to the receiver of m_direction. Values not given keep what THapticDirection was
        // constructed with.
        for (unsigned i = 0; i < 3; ++i)
            if (const TArgument* value = Argument(index + 1 + i))
                m_direction.m_iValues[i] = value->GetInt();
        return true;
    }
    /// Stores the created effect's id, or -1 when there is no gamepad manager.
    template <class F> bool ReturnEffect(F create)
    {
        // The callback runs only with a manager present, which is why the lambdas of the create
        // commands can take it by reference. The command still succeeds without one: the script
        // gets -1 and no error, unlike a bad type name, which makes Do return false.
        TGameController* manager = HapticManager();
        ReturnInt(manager ? create(*manager) : -1);
        return true;
    }

    // Stays -1 until TakeKind has matched a name.
    int32_t m_iKind = -1;
    // Ten entries because the periodic effect, the one with the most parameters, reads v[0] to
    // v[9]. An explicit -1 from a script cannot be told from an argument left out. Nothing resets
    // the entries, so the defaults hold for a newly constructed command.
    int32_t m_iValues[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // Filled and passed on by the constant, periodic and ramp commands only.
    THapticDirection m_direction;
};

// Arguments: type, 7 integers, then the direction. In the documented example 1000 becomes v[0]
// (length), -1 v[1] (delay) and 0x6000 v[2] (level), the next four fill the envelope in v[3] to
// v[6], and 'polar', 20000 gives direction kind 1 with 20000 as its first value.
class CmdCreateHapticEffectConstant final : public THapticCreateCommand
{
  public:
    bool Do() override
    {
        // The type is tested first, so a wrong name logs one warning and nothing further is
        // parsed.
        if (!TakeKind(kConstantKinds))
            return false;
        TakeIntegers(7);
        if (!TakeDirection(8))
            return false;
        return Execute();
    }
    bool Execute() override
    {
        // The values go on in the order of the syntax, so v[0] to v[6] follow
        // DefineCreateHapticEffectConstant one for one.
        const int32_t* v = m_iValues;
        // Capturing by reference is enough because ReturnEffect calls the lambda before it returns
        // and does not keep it.
        return ReturnEffect([&](TGameController& manager) {
            return manager.CreateConstantEffect(m_iKind, m_direction, v[0], v[1], v[2], v[3], v[4], v[5],
                                                v[6]);
        });
    }
};

// The longest create command: type, 10 integers, direction at argument 11. In its example 500
// lands in v[2] as the period and 0x5000 in v[3] as the magnitude, while v[4] and v[5], offset and
// phase, are -1 and so count as not given.
class CmdCreateHapticEffectPeriodic final : public THapticCreateCommand
{
  public:
    bool Do() override
    {
        if (!TakeKind(kPeriodicKinds))
            return false;
        // Ten integers fill m_iValues completely; another parameter needs a larger array, since
        // TakeIntegers would silently drop it.
        TakeIntegers(10);
        if (!TakeDirection(11))
            return false;
        return Execute();
    }
    bool Execute() override
    {
        const int32_t* v = m_iValues;
        return ReturnEffect([&](TGameController& manager) {
            return manager.CreatePeriodicEffect(m_iKind, m_direction, v[0], v[1], v[2], v[3], v[4], v[5],
                                                v[6], v[7], v[8], v[9]);
        });
    }
};

// Takes type and 8 integers but no direction, so Execute does not pass m_direction. In its example
// 0xFFFF fills both saturations v[2] and v[3], 0x2000 both coefficients v[4] and v[5], the dead
// zone v[6] is -1 and its centre v[7] is 0x1000.
class CmdCreateHapticEffectCondition final : public THapticCreateCommand
{
  public:
    bool Do() override
    {
        if (!TakeKind(kConditionKinds))
            return false;
        TakeIntegers(8);
        return Execute();
    }
    bool Execute() override
    {
        const int32_t* v = m_iValues;
        return ReturnEffect([&](TGameController& manager) {
            return manager.CreateConditionEffect(m_iKind, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        });
    }
};

// Type, 8 integers, direction at argument 9. The example runs from 0x4000 in v[2] to -0x4000 in
// v[3], so levels may be negative; its 'cartesian', 1, -1 gives kind 2 with two values and leaves
// the third as constructed.
class CmdCreateHapticEffectRamp final : public THapticCreateCommand
{
  public:
    bool Do() override
    {
        if (!TakeKind(kRampKinds))
            return false;
        TakeIntegers(8);
        if (!TakeDirection(9))
            return false;
        return Execute();
    }
    bool Execute() override
    {
        const int32_t* v = m_iValues;
        return ReturnEffect([&](TGameController& manager) {
            return manager.CreateRampEffect(m_iKind, m_direction, v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                                            v[7]);
        });
    }
};

// The one create command without a delay: v[1] is already the large motor's magnitude and v[2] the
// small one's, where the other four have the delay in v[1].
class CmdCreateHapticEffectLeftRight final : public THapticCreateCommand
{
  public:
    bool Do() override
    {
        if (!TakeKind(kLeftRightKinds))
            return false;
        TakeIntegers(3);
        return Execute();
    }
    bool Execute() override
    {
        const int32_t* v = m_iValues;
        return ReturnEffect([&](TGameController& manager) {
            return manager.CreateLeftRightEffect(m_iKind, v[0], v[1], v[2]);
        });
    }
};

/// A command on one effect id (-1: none, or for stopping, all).
class THapticEffectIdCommand : public TCommand
{
  public:
    // Without an argument the id stays -1, and each derived Execute decides what that means:
    // starting fails, stopping applies to all effects.
    bool Do() override
    {
        if (const TArgument* id = Argument(0))
            m_iEffectId = id->GetInt();
        return Execute();
    }

  protected:
    int32_t m_iEffectId = -1;
};

class CmdStartHapticEffect final : public THapticEffectIdCommand
{
  public:
    bool Execute() override
    {
        // An id of -1 gives false without looking up the manager. A script can therefore pass the
        // result of a failed create command straight on and only has to check the status.
        TGameController* manager = m_iEffectId == -1 ? nullptr : HapticManager();
        ReturnBool(manager && manager->StartEffect(m_iEffectId));
        return true;
    }
};

class CmdStopHapticEffect final : public THapticEffectIdCommand
{
  public:
    bool Execute() override
    {
        TGameController* manager = HapticManager();
        bool stopped = false;
        // Here -1 is a request to stop everything, so passing on the -1 of a failed create command
        // stops the effects that are running as well.
        if (manager)
            stopped = m_iEffectId == -1 ? manager->StopAllEffects() : manager->StopEffect(m_iEffectId);
        ReturnBool(stopped);
        return true;
    }
};

// Plays a rumble without an effect id: strength in percent, then length. A strength out of range
// makes Do return false, whereas a missing manager or a refused rumble is reported to the script
// as a false status.
class CmdStartHapticRumble final : public TCommand
{
  public:
    bool Do() override
    {
        // A strength that is not given stays -1 and is then caught by the range check, so it
        // cannot be left out; a length can, and is then 0.
        if (const TArgument* strength = Argument(0))
            m_iStrength = strength->GetInt();
        if (const TArgument* length = Argument(1))
            m_iLength = length->GetInt();
        // Both ends are accepted: 0 and 200 pass, -1 and 201 are refused with a warning.
        if (m_iStrength < 0 || m_iStrength > kMaxRumbleStrength) {
            LogAt(eLogWarning, u"Strength is out of range.");
            return false;
        }
        return Execute();
    }
    bool Execute() override
    {
        TGameController* manager = HapticManager();
        // Turns percent into a factor: 50 becomes 0.5 and 200 becomes 2.0. The divisor has to be a
        // floating-point number, as an integer division would turn every strength below 100 into
        // 0. The length goes on unchanged, including the -1 documented as infinite.
        ReturnBool(manager && manager->StartRumble(static_cast<float>(m_iStrength / 100.0), m_iLength));
        return true;
    }

  private:
    int32_t m_iStrength = -1;
    int32_t m_iLength = 0;
};

// Has no arguments and no state. The status is false both without a manager and when the manager's
// StopRumble returns false.
class CmdStopHapticRumble final : public TCommand
{
  public:
    bool Do() override { return Execute(); }
    bool Execute() override
    {
        TGameController* manager = HapticManager();
        ReturnBool(manager && manager->StopRumble());
        return true;
    }
};

// --- Syntaxes ----------------------------------------------------------------------------------

void AddHapticInt(TArgSyntax& syntax, const char16_t* name, const char16_t* description)
{
    // Adds the argument and its documentation as a pair. The order of these calls is the order of
    // the indexes read in Do, so inserting one shifts all that follow. The flag is true here and
    // false for dir0 to dir2, which the examples partly or wholly leave out.
    syntax.AddArgument(A_INT, true);
    syntax.AddArgumentDoc(name, description);
}

// Comes first in all five create syntaxes, because TakeKind reads the type name from argument 0.
void AddHapticEffectType(TArgSyntax& syntax, const char16_t* description)
{
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"effectType", description);
}

// Gives v[0] and v[1] of four create commands. The left/right syntax adds its length itself, since
// it has no delay.
void AddHapticLengthAndDelay(TArgSyntax& syntax)
{
    AddHapticInt(syntax, u"length", u"Duration of the effect.\n");
    AddHapticInt(syntax, u"delay", u"Delay before starting the effect.\n");
}

// Four integers that close the integer block, right before the direction: v[3] to v[6] for a
// constant effect, v[6] to v[9] for a periodic one and v[4] to v[7] for a ramp.
void AddHapticEnvelope(TArgSyntax& syntax)
{
    AddHapticInt(syntax, u"attack_length", u"Duration of the attack.\n");
    AddHapticInt(syntax, u"attack_level", u"Level at the start of the attack.\n");
    AddHapticInt(syntax, u"fade_length", u"Duration of the fade.\n");
    AddHapticInt(syntax, u"fade_level", u"Level at the end of the fade.\n");
}

// The names listed in this text have to agree with kHapticDirectionNames, the table TakeDirection
// checks against.
constexpr const char16_t* kHapticDirectionDoc =
    u"Type of the direction.\npossible directions: none, polar, cartesian, spherical.\n"
    u"none = do not use any direction.\npolar = uses the first dir parameter.\n"
    u"cartesian = uses the first three dir parameters. The Z axis represents the height of the effect if "
    u"supported, otherwise it's unused.\nspherical = uses the first two dir parameters.\n";
constexpr const char16_t* kHapticPeriodicDirectionDoc =
    u"Type of the direction.\npossible directions: none, polar, cartesian, spherical.\n"
    u"none = do not use any direction.\npolar = uses the first dir parameter.\n"
    u"cartesian = uses the first three dir parameters. Dir four parameter is the height of the effect if "
    u"supported, otherwise it's unused\nspherical = uses the first two dir parameters.\n";

// Mirrors TakeDirection: a name followed by three integers. It has to be the last group of
// arguments, as Do expects the name directly after the integers.
void AddHapticDirection(TArgSyntax& syntax, const char16_t* description)
{
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"effectDirection", description);
    syntax.AddArgument(A_INT, false);
    syntax.AddArgumentDoc(u"dir0", u"0 to not use dir0 param.\n");
    syntax.AddArgument(A_INT, false);
    syntax.AddArgumentDoc(u"dir1", u"0 to not use dir1 param.\n");
    syntax.AddArgument(A_INT, false);
    syntax.AddArgumentDoc(u"dir2", u"0 to not use dir2 param.\n");
}

// The -1 is also what ReturnEffect stores when there is no gamepad manager at all.
void AddHapticEffectIdResult(TArgSyntax& syntax)
{
    syntax.AddResult(u"effectID",
                     u"Unique id of the effect or -1 if effect was not supported on connected controller.");
}

// Shows creating and starting together, so it serves as the example of both
// createHapticEffectConstant and startHapticEffect.
constexpr const char16_t* kConstantExample =
    u"local effectID = createHapticEffectConstant('constant', 1000, -1, "
    u"0x6000, 1000, -1, 1000, -1, 'polar', 20000)\nstartHapticEffect(effectID)";

// Type at argument 0 and integers at 1 to 8, matching TakeIntegers(8); there is no direction
// group.
void DefineCreateHapticEffectCondition(TArgSyntax& syntax)
{
    syntax.SetVersion(kHapticVersion);
    syntax.SetDescription(u"Create an new haptic condition effect.");
    AddHapticEffectType(syntax,
                        u"Type of the effect.\npossible effects: spring, damper, inertia, friction.\n");
    AddHapticLengthAndDelay(syntax);
    AddHapticInt(syntax, u"right_sat", u"Level when joystick is to the positive side; max 0xFFFF.\n");
    AddHapticInt(syntax, u"left_sat", u"Level when joystick is to the negative side; max 0xFFFF.\n");
    AddHapticInt(syntax, u"right_coeff", u"How fast to increase the force towards the positive side.\n");
    AddHapticInt(syntax, u"left_coeff", u"How fast to increase the force towards the negative side.\n");
    AddHapticInt(syntax, u"deadband",
                 u"Size of the dead zone; max 0xFFFF: whole axis-range when 0-centered.\n");
    AddHapticInt(syntax, u"center", u"Position of the dead zone.\n");
    AddHapticEffectIdResult(syntax);
    syntax.AddExample(u"",
                      u"local effectID = createHapticEffectCondition('spring', 5000, -1, 0xFFFF, 0xFFFF, "
                      u"0x2000, 0x2000, -1, 0x1000)\nstartHapticEffect(effectID)");
}

// One type, 2 + 1 + 4 integers and the direction: this sum is the 7 given to TakeIntegers, and the
// direction name follows at argument 8.
void DefineCreateHapticEffectConstant(TArgSyntax& syntax)
{
    syntax.SetVersion(kHapticVersion);
    syntax.SetDescription(u"Create an new haptic constant effect.");
    AddHapticEffectType(syntax, u"Type of the effect.\npossible effects: constant.\n");
    AddHapticLengthAndDelay(syntax);
    AddHapticInt(syntax, u"level", u"Strength of the constant effect.\n");
    AddHapticEnvelope(syntax);
    AddHapticDirection(syntax, kHapticDirectionDoc);
    AddHapticEffectIdResult(syntax);
    syntax.AddExample(u"", kConstantExample);
}

// Only three integers follow the type, matching TakeIntegers(3).
void DefineCreateHapticEffectLeftRight(TArgSyntax& syntax)
{
    syntax.SetVersion(kHapticVersion);
    syntax.SetDescription(u"Create an new haptic Left/Right effect.");
    AddHapticEffectType(syntax, u"Type of the effect.\npossible effects: leftright.\n");
    AddHapticInt(syntax, u"length", u"Duration of the effect.\n");
    AddHapticInt(syntax, u"large_magnitude", u"Control of the large controller motor.\n");
    AddHapticInt(syntax, u"small_magnitude", u"Control of the small controller motor.\n");
    AddHapticEffectIdResult(syntax);
    syntax.AddExample(u"",
                      u"local effectID = createHapticEffectLeftRight('leftright', 5000, 0x3000, 0xFFFF)\n"
                      u"startHapticEffect(effectID)");
}

// The integers add up to 2 + 4 + 4 = 10, which puts the direction name at argument 11.
void DefineCreateHapticEffectPeriodic(TArgSyntax& syntax)
{
    syntax.SetVersion(kHapticVersion);
    syntax.SetDescription(u"Create an new haptic periodic effect.");
    AddHapticEffectType(
        syntax,
        u"Type of the effect.\npossible effects: sine, leftright, triangle, sawtoothup, sawtoothdown.\n");
    AddHapticLengthAndDelay(syntax);
    AddHapticInt(syntax, u"peroid", u"Period of the wave.\n");
    AddHapticInt(syntax, u"magnitude",
                 u"Peak value; if negative, equivalent to 180 degrees extra phase shift.\n");
    AddHapticInt(syntax, u"offset", u"Mean value of the wave.\n");
    // The value is passed on unconverted, so a shift of 90 degrees is written as 9000.
    AddHapticInt(syntax, u"phase", u"Positive phase shift given by hundredth of a degree.\n");
    AddHapticEnvelope(syntax);
    AddHapticDirection(syntax, kHapticPeriodicDirectionDoc);
    AddHapticEffectIdResult(syntax);
    syntax.AddExample(u"",
                      u"local effectID = createHapticEffectPeriodic('sawtoothup', 5000, -1, 500, 0x5000, -1, "
                      u"-1, 1000, -1, 1000, -1, 'none')\nstartHapticEffect(effectID)");
}

// The integers add up to 2 + 2 + 4 = 8, which puts the direction name at argument 9.
void DefineCreateHapticEffectRamp(TArgSyntax& syntax)
{
    syntax.SetVersion(kHapticVersion);
    syntax.SetDescription(u"Create an new haptic ramp effect.");
    AddHapticEffectType(syntax, u"Type of the effect.\npossible effects: ramp.\n");
    AddHapticLengthAndDelay(syntax);
    AddHapticInt(syntax, u"start", u"Beginning strength level.\n");
    AddHapticInt(syntax, u"end", u"Ending strength level.\n");
    AddHapticEnvelope(syntax);
    AddHapticDirection(syntax, kHapticDirectionDoc);
    AddHapticEffectIdResult(syntax);
    syntax.AddExample(u"",
                      u"local effectID = createHapticEffectRamp('ramp', 5000, -1, 0x4000, -0x4000, 1000, -1, "
                      u"1000, -1, 'cartesian', 1, -1)\nstartHapticEffect(effectID)");
}

void DefineStartHapticEffect(TArgSyntax& syntax)
{
    syntax.SetVersion(kHapticVersion);
    syntax.SetDescription(u"Start the specified haptic effect.");
    AddHapticInt(syntax, u"effectID", u"ID of the effect which should be started");
    syntax.AddResult(u"status", u"True if effect was started successfully, false otherwise.");
    syntax.AddExample(u"", kConstantExample);
}

// The special meaning of -1 documented here is implemented in CmdStopHapticEffect::Execute.
void DefineStopHapticEffect(TArgSyntax& syntax)
{
    syntax.SetVersion(kHapticVersion);
    syntax.SetDescription(u"Stop the specified haptic effect.");
    AddHapticInt(syntax, u"effectID", u"ID of the effect which should be stopped\n-1 to stop all effects");
    syntax.AddResult(u"status", u"True if effect was stopped successfully, false otherwise.");
    syntax.AddExample(u"", u"stopHapticEffect(effectID)");
}

// Strength and length are arguments 0 and 1 of CmdStartHapticRumble::Do.
void DefineStartHapticRumble(TArgSyntax& syntax)
{
    syntax.SetVersion(kHapticVersion);
    syntax.SetDescription(u"Start an basic haptic rumble effect.");
    AddHapticInt(syntax, u"strength", u"Strength of the rumble to play (0 to 100)");
    AddHapticInt(syntax, u"length", u"Length of the rumble to play in milliseconds\n-1 for infinite");
    syntax.AddResult(u"status", u"True if rumble was executed, false otherwise.");
    syntax.AddExample(u"", u"local rumble = startHapticRumble(50, 5000)\n");
}

void DefineStopHapticRumble(TArgSyntax& syntax)
{
    syntax.SetVersion(kHapticVersion);
    syntax.SetDescription(u"Stop the simple haptic rumble effect.");
    syntax.AddResult(u"status", u"True if rumble was stopped, false otherwise.");
    syntax.AddExample(u"", u"local rumble = stopHapticRumble()\n");
}

} // namespace

// Class, name and Define function must belong to the same command. The names share one type and so
// do the Define functions, so a mixed-up pair would still compile.
void RegisterStartHapticRumble(lua_State* L)
{
    RegisterCommandClass<CmdStartHapticRumble, &kStartHapticRumbleName>(L, &DefineStartHapticRumble,
                                                                        kPlayerCommandGroup);
}

void RegisterStopHapticRumble(lua_State* L)
{
    RegisterCommandClass<CmdStopHapticRumble, &kStopHapticRumbleName>(L, &DefineStopHapticRumble,
                                                                      kPlayerCommandGroup);
}

void RegisterStartHapticEffect(lua_State* L)
{
    RegisterCommandClass<CmdStartHapticEffect, &kStartHapticEffectName>(L, &DefineStartHapticEffect,
                                                                        kPlayerCommandGroup);
}

void RegisterStopHapticEffect(lua_State* L)
{
    RegisterCommandClass<CmdStopHapticEffect, &kStopHapticEffectName>(L, &DefineStopHapticEffect,
                                                                      kPlayerCommandGroup);
}

void RegisterCreateHapticEffectConstant(lua_State* L)
{
    RegisterCommandClass<CmdCreateHapticEffectConstant, &kCreateHapticEffectConstantName>(
        L, &DefineCreateHapticEffectConstant, kPlayerCommandGroup);
}

void RegisterCreateHapticEffectPeriodic(lua_State* L)
{
    RegisterCommandClass<CmdCreateHapticEffectPeriodic, &kCreateHapticEffectPeriodicName>(
        L, &DefineCreateHapticEffectPeriodic, kPlayerCommandGroup);
}

void RegisterCreateHapticEffectCondition(lua_State* L)
{
    RegisterCommandClass<CmdCreateHapticEffectCondition, &kCreateHapticEffectConditionName>(
        L, &DefineCreateHapticEffectCondition, kPlayerCommandGroup);
}

void RegisterCreateHapticEffectRamp(lua_State* L)
{
    RegisterCommandClass<CmdCreateHapticEffectRamp, &kCreateHapticEffectRampName>(
        L, &DefineCreateHapticEffectRamp, kPlayerCommandGroup);
}

void RegisterCreateHapticEffectLeftRight(lua_State* L)
{
    RegisterCommandClass<CmdCreateHapticEffectLeftRight, &kCreateHapticEffectLeftRightName>(
        L, &DefineCreateHapticEffectLeftRight, kPlayerCommandGroup);
}
