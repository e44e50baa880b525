#pragma once
// Stand-in haptic devices for the gamepad manager: each records its calls as text lines
// ("<pad>: run 1 x1") in one shared list, takes the effects it is given and answers as its spec
// says. A test installs TFakeHaptics with SetHapticSystem and attaches SDL virtual joysticks by
// name (TFakePads); each pad named in the specs gets a device.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>

#include "qjplayer/control/gameController.h"

using THapticCalls = std::vector<std::string>;

/// What a stand-in haptic device can do.
struct THapticSpec {
    unsigned int query = SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SINE | SDL_HAPTIC_LEFTRIGHT;
    bool rumble = true;
    bool rumbleInit = true;
    int axes = 2;
    /// The device's first effect number (SDL counts per device).
    int firstEffect = 0;
    /// What SDL answers to runs and rumble.
    bool succeeds = true;
};

class TFakeHaptic : public THapticDevice
{
  public:
    TFakeHaptic(std::string name, THapticSpec spec, THapticCalls& calls)
        : m_name(std::move(name)), m_spec(spec), m_calls(calls), m_iNext(spec.firstEffect)
    {
    }
    int GetNumEffects() override { return 16; }
    unsigned int GetQuery() override { return m_spec.query; }
    int GetNumAxes() override { return m_spec.axes; }
    bool IsRumbleSupported() override { return m_spec.rumble; }
    bool InitRumble() override
    {
        if (!m_spec.rumbleInit)
            SDL_SetError("no rumble here");
        return m_spec.rumbleInit;
    }
    int NewEffect(SDL_HapticEffect& effect) override
    {
        effects.push_back(effect);
        Record("new " + std::to_string(m_iNext));
        return m_iNext++;
    }
    bool RunEffect(int effect, uint32_t iterations) override
    {
        Record("run " + std::to_string(effect) + " x" + std::to_string(iterations));
        return m_spec.succeeds;
    }
    bool StopEffect(int effect) override
    {
        Record("stop " + std::to_string(effect));
        return m_spec.succeeds;
    }
    bool StopAll() override
    {
        Record("stop all");
        return m_spec.succeeds;
    }
    bool PlayRumble(float strength, uint32_t length) override
    {
        strengths.push_back(strength);
        Record("rumble " + std::to_string(static_cast<int>(strength * 100)) + "% " + std::to_string(length));
        return m_spec.succeeds;
    }
    bool StopRumble() override
    {
        Record("rumble stop");
        return m_spec.succeeds;
    }
    void Close() override { Record("close"); }

    /// Every effect uploaded, in order.
    std::vector<SDL_HapticEffect> effects;
    /// Every rumble strength, exactly as handed over.
    std::vector<float> strengths;

  private:
    void Record(const std::string& call) { m_calls.push_back(m_name + ": " + call); }
    std::string m_name;
    THapticSpec m_spec;
    THapticCalls& m_calls;
    int m_iNext;
};

/// Gives joysticks the haptic devices a test names, by the joystick's name.
class TFakeHaptics : public THapticSystem
{
  public:
    std::unique_ptr<THapticDevice> OpenFromJoystick(SDL_Joystick* joystick) override
    {
        const std::string name = SDL_JoystickName(joystick);
        auto it = specs.find(name);
        if (it == specs.end())
            return nullptr;
        auto device = std::make_unique<TFakeHaptic>(name, it->second, calls);
        opened[name] = device.get();
        return device;
    }
    std::map<std::string, THapticSpec> specs;
    std::map<std::string, TFakeHaptic*> opened;
    THapticCalls calls;
};

/// SDL's joystick and game-controller subsystems with the stand-ins installed; at the end every
/// controller is closed, the effects forgotten, the virtual pads detached and SDL's own haptic
/// system back. Check Started() before use.
class TFakePads
{
  public:
    TFakePads()
    {
        m_bStarted = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
        SetHapticSystem(&haptics);
    }
    ~TFakePads()
    {
        CloseGameControllers();
        SetHapticSystem(nullptr);
        if (!m_bStarted)
            return;
        while (SDL_NumJoysticks() > 0)
            SDL_JoystickDetachVirtual(0);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }
    TFakePads(const TFakePads&) = delete;
    TFakePads& operator=(const TFakePads&) = delete;

    bool Started() const { return m_bStarted; }
    /// A virtual game pad with 15 buttons and 6 axes; its device index, or -1.
    static int Attach(const char* name)
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 6;
        desc.nbuttons = 15;
        desc.name = name;
        return SDL_JoystickAttachVirtualEx(&desc);
    }
    /// Attaches a pad with a stand-in device of that spec and opens it through manager; its
    /// instance id, or -1.
    int AddHapticPad(TGameController& manager, const char* name, const THapticSpec& spec)
    {
        haptics.specs[name] = spec;
        const int index = Attach(name);
        return index < 0 ? -1 : manager.AddController(index);
    }

    TFakeHaptics haptics;

  private:
    bool m_bStarted = false;
};
