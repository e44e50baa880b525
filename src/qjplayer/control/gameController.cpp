/*
 * Opens game controllers through SDL together with their force feedback devices, plays haptic
 * effects and rumble on them, and turns raw stick values into cursor steps and walk input. State
 * lives in file-level variables: the open controllers, one element per effect and device, and the
 * stick state, which CloseGameControllers empties together. A controller has to be added before an
 * effect is created, because creation uploads the effect to the devices open at that moment and a
 * controller added later does not receive it. The id returned by creation is then what StartEffect
 * and StopEffect look up. WriteDiagnostics stands apart: it probes each joystick and writes a
 * report without touching the list of open controllers.
 */
#include "qjplayer/control/gameController.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "baselib/log.h"
#include "baselib/process.h"
#include "baselib/wxstring.h"

namespace
{

/// One element per device an effect was created on. The device is recorded because SDL's
/// effect numbers count per device; it is cleared when its controller goes.
struct THapticEffectEntry {
    // Shared by the elements of one effect, so a single id addresses that effect on several
    // devices.
    int m_iId = 0;
    int m_iNumber = -1;
    // Not owned: the controller entry holds the device. Null means the device is gone, and
    // ForEachEffectElement then skips the element.
    THapticDevice* m_pDevice = nullptr;
};

// Forwards to one SDL haptic handle and turns SDL's zero-for-success results into bool. There is
// no closing destructor, so whoever drops a device has to call Close first or the handle stays
// open.
class TSDLHapticDevice : public THapticDevice
{
  public:
    explicit TSDLHapticDevice(SDL_Haptic* haptic) : m_pHaptic(haptic) {}
    int GetNumEffects() override { return SDL_HapticNumEffects(m_pHaptic); }
    unsigned int GetQuery() override { return SDL_HapticQuery(m_pHaptic); }
    int GetNumAxes() override { return SDL_HapticNumAxes(m_pHaptic); }
    bool IsRumbleSupported() override { return SDL_HapticRumbleSupported(m_pHaptic) == SDL_TRUE; }
    bool InitRumble() override { return SDL_HapticRumbleInit(m_pHaptic) == 0; }
    int NewEffect(SDL_HapticEffect& effect) override { return SDL_HapticNewEffect(m_pHaptic, &effect); }
    bool RunEffect(int effect, uint32_t iterations) override
    {
        return SDL_HapticRunEffect(m_pHaptic, effect, iterations) == 0;
    }
    bool StopEffect(int effect) override { return SDL_HapticStopEffect(m_pHaptic, effect) == 0; }
    bool StopAll() override { return SDL_HapticStopAll(m_pHaptic) == 0; }
    bool PlayRumble(float strength, uint32_t length) override
    {
        return SDL_HapticRumblePlay(m_pHaptic, strength, length) == 0;
    }
    bool StopRumble() override { return SDL_HapticRumbleStop(m_pHaptic) == 0; }
    void Close() override
    {
        // Clearing the handle afterwards makes a second Close do nothing instead of closing the
        // same handle twice.
        if (m_pHaptic)
            SDL_HapticClose(m_pHaptic);
        m_pHaptic = nullptr;
    }

  private:
    SDL_Haptic* m_pHaptic;
};

class TSDLHapticSystem : public THapticSystem
{
  public:
    std::unique_ptr<THapticDevice> OpenFromJoystick(SDL_Joystick* joystick) override
    {
        // SDL answers 1 for haptic, 0 for not haptic and a negative value on error, so comparing
        // with 1 treats an error like a joystick without haptics.
        if (SDL_JoystickIsHaptic(joystick) != 1)
            return nullptr;
        SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(joystick);
        if (!haptic)
            return nullptr;
        return std::make_unique<TSDLHapticDevice>(haptic);
    }
};

TSDLHapticSystem s_sdlHaptics;
// Not null at any time, since SetHapticSystem replaces null with the SDL system; users call
// through it without a check.
THapticSystem* s_pHaptics = &s_sdlHaptics;
std::vector<TGameControllerEntry> s_controllers;
// Grows with each successful upload and shrinks only when CloseGameControllers clears it.
// CreateHapticEffect derives new ids from its size, so erasing single elements would let an id be
// given out twice.
std::vector<THapticEffectEntry> s_effects;
TGamepadSticks s_sticks;

/// SDL's effect type of a type index; 0xFFFF for an unknown index.
uint16_t EffectTypeOf(int type)
{
    // The position in this table is the type index that callers pass, so reordering it changes the
    // meaning of existing indices.
    static constexpr uint16_t kTypes[] = {SDL_HAPTIC_CONSTANT, SDL_HAPTIC_SINE,       SDL_HAPTIC_LEFTRIGHT,
                                          SDL_HAPTIC_TRIANGLE, SDL_HAPTIC_SAWTOOTHUP, SDL_HAPTIC_SAWTOOTHDOWN,
                                          SDL_HAPTIC_RAMP,     SDL_HAPTIC_SPRING,     SDL_HAPTIC_DAMPER,
                                          SDL_HAPTIC_INERTIA,  SDL_HAPTIC_FRICTION};
    if (type < 0 || type >= static_cast<int>(std::size(kTypes)))
        return 0xFFFF;
    return kTypes[type];
}

/// A creator's argument into a field: -1 leaves the field 0.
template <class T> void SetField(T& field, int value)
{
    // Because -1 means "not given", it cannot be passed as a real value; a length of -1 gives 0
    // here, not the endless length it means in StartRumble. Other values are cast to the field's
    // type and must fit it: 70000 in an unsigned 16-bit field becomes 4464.
    if (value != -1)
        field = static_cast<T>(value);
}

void SetDirection(SDL_HapticDirection& target, const THapticDirection& direction)
{
    switch (direction.m_iType) {
    // Leaves the target as the caller prepared it.
    case 0:
        break;
    case 1:
        target.type = SDL_HAPTIC_POLAR;
        target.dir[0] = direction.m_iValues[0];
        break;
    case 2:
        target.type = SDL_HAPTIC_CARTESIAN;
        for (int i = 0; i < 3; ++i)
            target.dir[i] = direction.m_iValues[i];
        break;
    case 3:
        target.type = SDL_HAPTIC_SPHERICAL;
        target.dir[0] = direction.m_iValues[0];
        target.dir[1] = direction.m_iValues[1];
        break;
    // 255 is none of SDL's direction types; it is left to NewEffect to accept or refuse the
    // effect.
    default:
        target.type = 255;
        break;
    }
}

/// Type, direction, length and delay, which the directed effects share.
template <class T> void SetHead(T& effect, int type, const THapticDirection& direction, int length, int delay)
{
    effect.type = EffectTypeOf(type);
    SetDirection(effect.direction, direction);
    SetField(effect.length, length);
    SetField(effect.delay, delay);
}

/// The attack and fade of an effect.
template <class T>
void SetEnvelope(T& effect, int attackLength, int attackLevel, int fadeLength, int fadeLevel)
{
    SetField(effect.attack_length, attackLength);
    SetField(effect.attack_level, attackLevel);
    SetField(effect.fade_length, fadeLength);
    SetField(effect.fade_level, fadeLevel);
}

// A null controller or one without a name gives an empty string, so log calls can use the result
// directly.
wxString ControllerName(SDL_GameController* controller)
{
    const char* name = controller ? SDL_GameControllerName(controller) : nullptr;
    return FromUTF8(name ? name : "");
}

// The instance id stays with a controller while it is connected, whereas a device index can shift
// when others are plugged in or out. That is why entries are matched by this id and not by the
// index given to AddController.
int InstanceIdOf(SDL_GameController* controller)
{
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
}

/// Runs action on every haptic device; true when at least one exists.
template <class F> bool ForEachHaptic(F action)
{
    // The result speaks of existence, not success: what the action's device call returned is not
    // looked at.
    bool any = false;
    for (TGameControllerEntry& entry : s_controllers)
        if (entry.m_pHaptic) {
            action(*entry.m_pHaptic);
            any = true;
        }
    return any;
}

/// Runs action on each device that holds the effect; true when one call succeeded.
template <class F> bool ForEachEffectElement(int effectId, F action)
{
    bool done = false;
    // There is no early exit, so the action runs on each matching device even after one has
    // succeeded. The null check stands before the action because elements of removed controllers
    // remain in the list.
    for (const THapticEffectEntry& element : s_effects)
        if (element.m_iId == effectId && element.m_pDevice && action(*element.m_pDevice, element.m_iNumber))
            done = true;
    return done;
}

/// |value| without overflow for the most negative int.
int64_t Magnitude(int value)
{
    // Widening comes before abs, as the positive counterpart of the most negative int does not fit
    // in an int.
    return std::abs(static_cast<int64_t>(value));
}

void WarnUnsupported(const char16_t* kind)
{
    LogAt(eLogWarning, u"Unsupported property for haptic %s effect", wxString(kind));
}

} // namespace

// Null restores the SDL system. The pointer is kept without ownership, so the object must outlive
// its use here. Devices already open are unaffected; the change applies to the next one opened.
void SetHapticSystem(THapticSystem* system)
{
    s_pHaptics = system ? system : &s_sdlHaptics;
}

// The reference shows the live list: adding or removing a controller can invalidate iterators and
// element references taken from it.
const std::vector<TGameControllerEntry>& GetGameControllers()
{
    return s_controllers;
}

TGamepadSticks& GetGamepadSticks()
{
    return s_sticks;
}

void CloseGameControllers()
{
    for (TGameControllerEntry& entry : s_controllers) {
        // The haptic device was opened from the controller's joystick, so it is closed before the
        // controller is.
        if (entry.m_pHaptic)
            entry.m_pHaptic->Close();
        SDL_GameControllerClose(entry.m_pController);
    }
    s_controllers.clear();
    // The elements point at devices destroyed by the clear above, so they must go too. Effect ids
    // start again from 1 afterwards, and ids handed out earlier must no longer be used.
    s_effects.clear();
    s_sticks = TGamepadSticks();
}

int GetControllerButtonCode(int button)
{
    // Buttons 0 to 14 map to 1000001 to 1000015, for example 3 to 1000004; anything else gives -1.
    return button >= 0 && button <= 14 ? 1000001 + button : -1;
}

// Takes a device index and returns the instance id that RemoveController expects, or -1 when the
// device is no game controller or cannot be opened. Adding a controller twice returns the same id
// and leaves one entry.
int TGameController::AddController(int deviceIndex)
{
    if (SDL_IsGameController(deviceIndex) != SDL_TRUE)
        return -1;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller) {
        const int instanceId = InstanceIdOf(controller);
        for (const TGameControllerEntry& entry : s_controllers)
            if (InstanceIdOf(entry.m_pController) == instanceId) {
                // SDL counts opens of the same controller, so this close only gives back the extra
                // open made above; the stored entry keeps its handle.
                SDL_GameControllerClose(controller);
                return instanceId;
            }
    }
    if (!controller)
        return -1;
    LogAt(eLogInfo, u"Added controller: %s", ControllerName(controller));

    TGameControllerEntry entry;
    entry.m_pController = controller;
    std::unique_ptr<THapticDevice> haptic =
        s_pHaptics->OpenFromJoystick(SDL_GameControllerGetJoystick(controller));
    // A device is kept only if it supports rumble and its rumble initialisation succeeds, which
    // SDL requires before rumble can be played. ForEachHaptic can therefore rumble any stored
    // device. A controller that fails here is still added, with a null haptic pointer, and takes
    // part in no effects.
    if (haptic) {
        LogAt(eLogInfo, u"Haptic Effects: %d", haptic->GetNumEffects());
        LogAt(eLogInfo, u"Haptic Query: %d", static_cast<int>(haptic->GetQuery()));
        if (!haptic->IsRumbleSupported()) {
            haptic->Close();
            LogAt(eLogInfo, u"ForceFeedback not supported");
        } else if (!haptic->InitRumble()) {
            // The error text is read before Close, because further SDL calls may replace it.
            LogAt(eLogInfo, u"Haptic Rumble Init: %s", FromUTF8(SDL_GetError()));
            haptic->Close();
        } else {
            entry.m_pHaptic = std::move(haptic);
            LogAt(eLogInfo, u"ForceFeedback enabled");
        }
    }
    s_controllers.push_back(std::move(entry));
    // The entry has been moved from by now, so the id is taken from the local handle.
    return InstanceIdOf(controller);
}

// Takes an instance id, not a device index. An unknown id triggers the assertion and changes
// nothing.
void TGameController::RemoveController(int instanceId)
{
    auto it = std::find_if(s_controllers.begin(), s_controllers.end(),
                           [instanceId](const TGameControllerEntry& entry) {
                               return InstanceIdOf(entry.m_pController) == instanceId;
                           });
    if (it == s_controllers.end()) {
        Assert(false, "gamecontroller_it != m_gamecontrollers.end()", "qjplayer/control/gameController",
               __LINE__);
        return;
    }
    // Pointers to the device are cleared while it still exists; erasing the entry at the end
    // destroys it, and a later StartEffect would otherwise call through a dangling pointer.
    if (it->m_pHaptic) {
        // The device's effect numbers die with it; the elements stay so that ids are not reused.
        for (THapticEffectEntry& element : s_effects)
            if (element.m_pDevice == it->m_pHaptic.get())
                element.m_pDevice = nullptr;
        it->m_pHaptic->Close();
    }
    // The name has to be fetched while the controller is still open.
    LogAt(eLogInfo, u"Closed controller: %s", ControllerName(it->m_pController));
    SDL_GameControllerClose(it->m_pController);
    s_controllers.erase(it);
}

// Uploads the prepared effect to each haptic device that reports support and records one element
// per success. The result is the common id, or -1 if no device took the effect.
int TGameController::CreateHapticEffect(int type, SDL_HapticEffect& effect)
{
    // Fixed before the loop so that all elements of this effect share it. With two devices the
    // first effect gets id 1 and adds two elements, so the next gets 3: ids are unique but not
    // consecutive. If no device accepts the effect, nothing is added and the next attempt uses the
    // same number.
    const int effectId = static_cast<int>(s_effects.size()) + 1;
    const uint16_t sdlType = EffectTypeOf(type);
    bool created = false;
    for (TGameControllerEntry& entry : s_controllers) {
        if (!entry.m_pHaptic)
            continue;
        // The query result is a bit mask of the device's features, and SDL's effect types are bits
        // in that mask.
        if ((entry.m_pHaptic->GetQuery() & sdlType) != 0) {
            const int number = entry.m_pHaptic->NewEffect(effect);
            if (number != -1) {
                // The raw pointer survives growth and erasure in s_controllers, since moving an
                // entry moves its owning pointer and not the device itself.
                s_effects.push_back({effectId, number, entry.m_pHaptic.get()});
                created = true;
            }
        } else {
            LogAt(eLogWarning, u"controller: %s does not support this effect",
                  ControllerName(entry.m_pController));
        }
    }
    return created ? effectId : -1;
}

int TGameController::CreateConstantEffect(int type, const THapticDirection& direction, int length, int delay,
                                          int level, int attackLength, int attackLevel, int fadeLength,
                                          int fadeLevel)
{
    if (type != eHapticConstant) {
        WarnUnsupported(u"constant");
        return -1;
    }
    SDL_HapticEffect effect{};
    // The effect is a union, so only the member matching the type may be filled; the reference
    // writes straight into the object passed on below.
    SDL_HapticConstant& c = effect.constant;
    SetHead(c, type, direction, length, delay);
    SetField(c.level, level);
    SetEnvelope(c, attackLength, attackLevel, fadeLength, fadeLevel);
    return CreateHapticEffect(type, effect);
}

int TGameController::CreatePeriodicEffect(int type, const THapticDirection& direction, int length, int delay,
                                          int period, int magnitude, int offset, int phase, int attackLength,
                                          int attackLevel, int fadeLength, int fadeLevel)
{
    if (type < eHapticSine || type > eHapticSawtoothDown) {
        WarnUnsupported(u"periodic");
        return -1;
    }
    SDL_HapticEffect effect{};
    SDL_HapticPeriodic& p = effect.periodic;
    SetHead(p, type, direction, length, delay);
    SetField(p.period, period);
    SetField(p.magnitude, magnitude);
    SetField(p.offset, offset);
    SetField(p.phase, phase);
    SetEnvelope(p, attackLength, attackLevel, fadeLength, fadeLevel);
    return CreateHapticEffect(type, effect);
}

// Takes no direction: the values apply per axis, and the same numbers are written to each axis in
// use.
int TGameController::CreateConditionEffect(int type, int length, int delay, int rightSat, int leftSat,
                                           int rightCoeff, int leftCoeff, int deadband, int center)
{
    if (type < eHapticSpring || type > eHapticFriction) {
        WarnUnsupported(u"condition");
        return -1;
    }
    SDL_HapticEffect effect{};
    SDL_HapticCondition& c = effect.condition;
    c.type = EffectTypeOf(type);
    SetField(c.length, length);
    SetField(c.delay, delay);
    for (TGameControllerEntry& entry : s_controllers) {
        if (!entry.m_pHaptic)
            continue;
        // SDL's condition arrays hold three axes, hence the cap. One effect object serves all
        // devices, so with a two-axis and a three-axis device all three slots end up filled;
        // repeated writes store the same values. Without any haptic device the loop writes nothing
        // and creation returns -1.
        const int axes = std::min(entry.m_pHaptic->GetNumAxes(), 3);
        for (int axis = 0; axis < axes; ++axis) {
            SetField(c.right_sat[axis], rightSat);
            SetField(c.left_sat[axis], leftSat);
            SetField(c.right_coeff[axis], rightCoeff);
            SetField(c.left_coeff[axis], leftCoeff);
            SetField(c.deadband[axis], deadband);
            SetField(c.center[axis], center);
        }
    }
    return CreateHapticEffect(type, effect);
}

int TGameController::CreateRampEffect(int type, const THapticDirection& direction, int length, int delay,
                                      int start, int end, int attackLength, int attackLevel, int fadeLength,
                                      int fadeLevel)
{
    if (type != eHapticRamp) {
        WarnUnsupported(u"ramp");
        return -1;
    }
    SDL_HapticEffect effect{};
    SDL_HapticRamp& r = effect.ramp;
    SetHead(r, type, direction, length, delay);
    SetField(r.start, start);
    SetField(r.end, end);
    SetEnvelope(r, attackLength, attackLevel, fadeLength, fadeLevel);
    return CreateHapticEffect(type, effect);
}

int TGameController::CreateLeftRightEffect(int type, int length, int largeMagnitude, int smallMagnitude)
{
    if (type != eHapticLeftRight) {
        WarnUnsupported(u"leftright");
        return -1;
    }
    SDL_HapticEffect effect{};
    SDL_HapticLeftRight& l = effect.leftright;
    l.type = EffectTypeOf(type);
    SetField(l.length, length);
    SetField(l.large_magnitude, largeMagnitude);
    SetField(l.small_magnitude, smallMagnitude);
    return CreateHapticEffect(type, effect);
}

// Plays the effect once per device. False means that the id is unknown, its devices are gone, or
// each device refused.
bool TGameController::StartEffect(int effectId)
{
    return ForEachEffectElement(
        effectId, [](THapticDevice& device, int number) { return device.RunEffect(number, 1); });
}

bool TGameController::StopEffect(int effectId)
{
    return ForEachEffectElement(effectId,
                                [](THapticDevice& device, int number) { return device.StopEffect(number); });
}

// True tells that a haptic device is present, not that something was playing or that the stop
// succeeded.
bool TGameController::StopAllEffects()
{
    return ForEachHaptic([](THapticDevice& device) { device.StopAll(); });
}

// As with StopAllEffects, the result only reports that a haptic device exists.
bool TGameController::StartRumble(float strength, int length)
{
    // -1 is the scripts' "infinite"; any other negative length would wrap to a huge one.
    const uint32_t sdlLength =
        length == -1 ? SDL_HAPTIC_INFINITY : static_cast<uint32_t>(std::max(length, 0));
    return ForEachHaptic([=](THapticDevice& device) { device.PlayRumble(strength, sdlLength); });
}

bool TGameController::StopRumble()
{
    return ForEachHaptic([](THapticDevice& device) { device.StopRumble(); });
}

void TGameController::SetCursorStick(int x, int y, int deadZone, int base)
{
    // A dead zone equal to the base would divide by zero: no step then.
    const int64_t divisor = static_cast<int64_t>(deadZone) - base;
    auto step = [=](int value) {
        // With a dead zone of 8000 and a base of 4000 the divisor is 4000: 20000 gives a step of
        // 5, -20000 gives -5, and 8000 gives 0 because the value must exceed the dead zone.
        // Division truncates toward zero.
        return divisor != 0 && Magnitude(value) > deadZone ? static_cast<int>(value / divisor) : 0;
    };
    s_sticks.m_cursorStep = wxPoint(step(x), step(y));
}

// Stores each axis, or 0 inside the dead zone, and raises the stop flag when the stick returns to
// the centre. A stick that was already centred raises nothing. The flag is only set here, not
// cleared, so resetting it is up to whoever reads it through GetGamepadSticks.
void TGameController::SetWalkStick(int x, int y, int deadZone)
{
    // The previous position is copied first because the lines below overwrite it, and the stop
    // tests need it.
    const wxPoint old = s_sticks.m_walk;
    if (Magnitude(x) > deadZone) {
        s_sticks.m_walk.x = x;
    } else {
        s_sticks.m_walk.x = 0;
        // Covers a release from pure sideways movement: from (20000, 0) to (0, 0) this test raises
        // the flag.
        if (Magnitude(old.x) + Magnitude(old.y) != 0 && old.y == 0)
            s_sticks.m_bStopWalking = true;
    }
    if (Magnitude(y) > deadZone) {
        s_sticks.m_walk.y = y;
    } else {
        s_sticks.m_walk.y = 0;
        // Uses the new x, already updated above, so the axes must be handled in this order. Going
        // from (0, 20000) or (20000, 20000) to (0, 0) raises the flag here, while an x still
        // outside the dead zone prevents it.
        if (Magnitude(old.y) + Magnitude(s_sticks.m_walk.x) != 0 && s_sticks.m_walk.x == 0)
            s_sticks.m_bStopWalking = true;
    }
}

void TGameController::WriteDiagnostics()
{
    // The report stays the log's target from here on, so its file lives to the end.
    static wxLogFile s_report;
    // Opened on the first call only; a later call continues in the same stream instead of
    // truncating the report.
    if (!s_report.m_pStream)
        s_report.m_pStream = std::fopen("controllerdiag.log", "w");
    // Set before SDL is initialised so that a failure there already lands in the report. A failure
    // is logged and the run goes on.
    SetLogTarget(&s_report);
    LogAt(eLogInfo, u"Controller Diagnostics");

    const int result = SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER);
    if (result != 0)
        LogMessage(u"SDL Init failed %d %s", result, FromUTF8(SDL_GetError()));
    const char* mappings = "gamecontrollerdb.txt";
    if (SDL_RWops* file = SDL_RWFromFile(mappings, "rb")) {
        // The 1 hands the file over to SDL, which closes it after reading, so there is no close
        // here.
        SDL_GameControllerAddMappingsFromRW(file, 1);
        LogMessage(u"Added Controller mappings from File %s", FromUTF8(mappings));
    } else {
        LogMessage(u"No mappings file found %s", FromUTF8(mappings));
    }

    const int count = SDL_NumJoysticks();
    LogMessage(u"Found %d joystick/s", count);
    // SDL returns a negative count on error; the loop then does not run.
    for (int index = 0; index < count; ++index) {
        char guid[64] = {};
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof(guid));
        const char* name = SDL_JoystickNameForIndex(index);
        LogMessage(u"------");
        LogMessage(u"ID: %d Name: %s GUID: %s", index, FromUTF8(name ? name : ""), FromUTF8(guid));
        LogMessage(u"------");
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        if (joystick)
            LogMessage(u"Axes: %d Balls: %d Hats: %d Buttons: %d", SDL_JoystickNumAxes(joystick),
                       SDL_JoystickNumBalls(joystick), SDL_JoystickNumHats(joystick),
                       SDL_JoystickNumButtons(joystick));
        else
            LogMessage(u"joystick open failed %s", FromUTF8(SDL_GetError()));
        // Checked even if opening the joystick failed, since the controller is opened separately
        // by index.
        if (SDL_IsGameController(index) == SDL_TRUE) {
            if (SDL_GameController* controller = SDL_GameControllerOpen(index)) {
                LogMessage(u"Game Controller: %s", ControllerName(controller));
                char* mapping = SDL_GameControllerMapping(controller);
                LogMessage(u"Mapping: %s", FromUTF8(mapping ? mapping : ""));
                // SDL allocates the mapping string for the caller, who must release it with
                // SDL_free; null is accepted.
                SDL_free(mapping);
                std::unique_ptr<THapticDevice> haptic =
                    s_pHaptics->OpenFromJoystick(SDL_GameControllerGetJoystick(controller));
                if (haptic) {
                    LogMessage(u"Haptic Effects: %d", haptic->GetNumEffects());
                    LogMessage(u"Haptic Query: %d", static_cast<int>(haptic->GetQuery()));
                    if (!haptic->IsRumbleSupported())
                        LogMessage(u"ForceFeedback not supported");
                    else if (haptic->InitRumble())
                        LogMessage(u"ForceFeedback enabled");
                    else
                        LogMessage(u"Haptic Rumble Init failed: %s", FromUTF8(SDL_GetError()));
                    // Needed on all three outcomes above, because the device is only probed here
                    // and letting the pointer go would not close the handle.
                    haptic->Close();
                } else {
                    LogMessage(u"controller has no haptic");
                }
                SDL_GameControllerClose(controller);
            } else {
                LogMessage(u"controller open failed %s", FromUTF8(SDL_GetError()));
            }
        } else {
            LogMessage(u"This is no game controller, You can create mappings, use above GUID");
        }
        if (joystick)
            SDL_JoystickClose(joystick);
    }
    ShellOpen(u"controllerdiag.log");
}
