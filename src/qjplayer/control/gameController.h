#pragma once
// The gamepad manager: opens SDL game controllers as they appear (with their haptic devices
// when rumble works on them), closes them when they go, creates and plays haptic effects for
// the scripts, and holds the stick values with which scripts move the cursor and walk the
// current character. The controller list, the effect list and the stick values are
// process-wide; the manager object itself carries no state. Button and axis events are the
// game control's. Haptic devices are reached through a small seam so that tests can stand in
// for them. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include <SDL.h>

#include "baselib/geometry.h"

/// One open haptic device as the gamepad manager uses it.
class THapticDevice
{
  public:
    virtual ~THapticDevice() = default;
    /// Number of effects the device holds.
    virtual int GetNumEffects() = 0;
    /// The supported-feature bits (SDL_HAPTIC_CONSTANT, ...).
    virtual unsigned int GetQuery() = 0;
    virtual int GetNumAxes() = 0;
    virtual bool IsRumbleSupported() = 0;
    virtual bool InitRumble() = 0;
    /// Uploads the effect; the device's effect number, or -1.
    virtual int NewEffect(SDL_HapticEffect& effect) = 0;
    virtual bool RunEffect(int effect, uint32_t iterations) = 0;
    virtual bool StopEffect(int effect) = 0;
    virtual bool StopAll() = 0;
    /// strength 0 to 1, length in milliseconds.
    virtual bool PlayRumble(float strength, uint32_t length) = 0;
    virtual bool StopRumble() = 0;
    /// Closes the device; nothing else may be called afterwards.
    virtual void Close() = 0;
};

/// Opens the haptic devices of joysticks.
class THapticSystem
{
  public:
    virtual ~THapticSystem() = default;
    /// The haptic device of the joystick, or null when it has none or it cannot be opened.
    virtual std::unique_ptr<THapticDevice> OpenFromJoystick(SDL_Joystick* joystick) = 0;
};

/// Installs the haptic system (borrowed; it must outlive its use); null restores SDL's own.
void SetHapticSystem(THapticSystem* system);

/// One open controller with its haptic device (none when rumble does not work on it).
struct TGameControllerEntry {
    SDL_GameController* m_pController = nullptr;
    std::unique_ptr<THapticDevice> m_pHaptic;
};

/// Stick values the frame loop applies each frame.
struct TGamepadSticks {
    /// Pixels per frame the cursor moves by.
    wxPoint m_cursorStep;
    /// Direction in which the current character walks.
    wxPoint m_walk;
    /// Set when the walk stick comes back to rest; the frame loop clears it after stopping.
    bool m_bStopWalking = false;
};

/// Haptic effect kinds, the scripts' type index.
enum eHapticEffectKind : int {
    eHapticConstant = 0,
    eHapticSine = 1,
    eHapticLeftRight = 2,
    eHapticTriangle = 3,
    eHapticSawtoothUp = 4,
    eHapticSawtoothDown = 5,
    eHapticRamp = 6,
    eHapticSpring = 7,
    eHapticDamper = 8,
    eHapticInertia = 9,
    eHapticFriction = 10,
};

/// A direction argument of the effect creators: type 0 none, 1 polar, 2 cartesian, 3 spherical.
struct THapticDirection {
    int32_t m_iType = 0;
    int32_t m_iValues[3] = {0, 0, 0};
};

class TGameController
{
  public:
    TGameController() = default;
    /// Controllers and haptic devices stay open until SDL shuts down.
    virtual ~TGameController() = default;
    TGameController(const TGameController&) = delete;
    TGameController& operator=(const TGameController&) = delete;

    /// Opens the device as a game controller; its joystick instance id (the listed one when it is
    /// open already), or -1 when it is no game controller or cannot be opened.
    int AddController(int deviceIndex);
    /// Closes the controller of that joystick instance id; an unknown id asserts.
    void RemoveController(int instanceId);

    // Effect creators: -1 for length, delay or a 16-bit field leaves it 0. Each returns the
    // effect id, or -1 for a wrong type index or when no device took the effect.
    int CreateConstantEffect(int type, const THapticDirection& direction, int length, int delay, int level,
                             int attackLength, int attackLevel, int fadeLength, int fadeLevel);
    int CreatePeriodicEffect(int type, const THapticDirection& direction, int length, int delay, int period,
                             int magnitude, int offset, int phase, int attackLength, int attackLevel,
                             int fadeLength, int fadeLevel);
    int CreateConditionEffect(int type, int length, int delay, int rightSat, int leftSat, int rightCoeff,
                              int leftCoeff, int deadband, int center);
    int CreateRampEffect(int type, const THapticDirection& direction, int length, int delay, int start,
                         int end, int attackLength, int attackLevel, int fadeLength, int fadeLevel);
    int CreateLeftRightEffect(int type, int length, int largeMagnitude, int smallMagnitude);
    /// Uploads the filled effect to every capable haptic device under one new id; -1 when none took it.
    int CreateHapticEffect(int type, SDL_HapticEffect& effect);

    /// Runs (stops) the effect once on each device it was created on; true when one succeeded.
    bool StartEffect(int effectId);
    bool StopEffect(int effectId);
    /// These three act on every haptic device; true when at least one exists.
    bool StopAllEffects();
    /// length in milliseconds; -1 plays until stopped, other negative lengths give 0.
    bool StartRumble(float strength, int length);
    bool StopRumble();

    /// Cursor step per axis: value / (deadZone - base) beyond the dead zone, else 0 (also when
    /// deadZone equals base).
    void SetCursorStick(int x, int y, int deadZone, int base);
    /// Walk direction per axis beyond the dead zone; raises stop walking when the stick returns
    /// to rest on both axes.
    void SetWalkStick(int x, int y, int deadZone);

    /// The report "controllerdiag.log" in the current folder (the log writes there from then on),
    /// opened with the desktop afterwards. Nothing in the player calls it.
    void WriteDiagnostics();
};

/// The open controllers in the order opened.
const std::vector<TGameControllerEntry>& GetGameControllers();
/// The process-wide stick values.
TGamepadSticks& GetGamepadSticks();
/// Closes every controller and haptic device and forgets the effects and stick values (before
/// SDL shuts down, and between tests).
void CloseGameControllers();
/// The key code of a game-controller button: 1000001 + button for 0 to 14, otherwise -1.
int GetControllerButtonCode(int button);
