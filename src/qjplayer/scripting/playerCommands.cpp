#include "qjplayer/scripting/playerCommands.h"

#include <iterator>

#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/scripting/actionCommands.h"
#include "qjplayer/scripting/eventCommands.h"
#include "qjplayer/scripting/gameClientCommands.h"
#include "qjplayer/scripting/hapticCommands.h"

namespace
{

/// The 49 commands in registration order; a command not built yet has no registration.
constexpr TPlayerCommandEntry kPlayerCommands[] = {
    {"startAction", &RegisterStartAction},
    {"stopAction", &RegisterStopAction},
    {"startAnimation", &RegisterStartAnimation},
    {"stopAnimation", &RegisterStopAnimation},
    {"getVolume", nullptr},
    {"setVolume", nullptr},
    {"getCursorPos", nullptr},
    {"setCursorPos", nullptr},
    {"createScreenshot", nullptr},
    {"registerEventHandler", &RegisterRegisterEventHandler},
    {"unregisterEventHandler", &RegisterUnregisterEventHandler},
    {"registerHookFunction", &RegisterRegisterHookFunction},
    {"initGameClient", &RegisterInitGameClient},
    {"getGameClientStat", &RegisterGetGameClientStat},
    {"setGameClientStat", &RegisterSetGameClientStat},
    {"resetGameClientStats", &RegisterResetGameClientStats},
    {"getGameClientAchievement", &RegisterGetGameClientAchievement},
    {"setGameClientAchievement", &RegisterSetGameClientAchievement},
    {"startDefaultBrowser", nullptr},
    {"getProperty", nullptr},
    {"startSound", nullptr},
    {"stopSound", nullptr},
    {"getSoundId", nullptr},
    {"getSoundProperty", nullptr},
    {"setSoundProperty", nullptr},
    {"toggleSoundPause", nullptr},
    {"setWindowTitle", nullptr},
    {"getWindowBrightness", nullptr},
    {"setWindowBrightness", nullptr},
    {"replaceGame", nullptr},
    {"startObjectTween", nullptr},
    {"startTween", nullptr},
    {"shaderCompile", nullptr},
    {"shaderUniform", nullptr},
    {"shaderSetOptions", nullptr},
    {"isPointInsidePolygon", nullptr},
    {"toggleWindowMode", nullptr},
    {"getWindowMode", nullptr},
    {"setWindowSize", nullptr},
    {"startHapticRumble", &RegisterStartHapticRumble},
    {"stopHapticRumble", &RegisterStopHapticRumble},
    {"startHapticEffect", &RegisterStartHapticEffect},
    {"stopHapticEffect", &RegisterStopHapticEffect},
    {"createHapticEffectConstant", &RegisterCreateHapticEffectConstant},
    {"createHapticEffectPeriodic", &RegisterCreateHapticEffectPeriodic},
    {"createHapticEffectCondition", &RegisterCreateHapticEffectCondition},
    {"createHapticEffectRamp", &RegisterCreateHapticEffectRamp},
    {"createHapticEffectLeftRight", &RegisterCreateHapticEffectLeftRight},
    {"createEvent", &RegisterCreateEvent},
};
static_assert(std::size(kPlayerCommands) == 49);

} // namespace

void OpenPlayerCommands(lua_State* L)
{
    for (const TPlayerCommandEntry& entry : kPlayerCommands)
        if (entry.registration)
            entry.registration(L);
}

const TPlayerCommandEntry* GetPlayerCommandTable(size_t& count)
{
    count = std::size(kPlayerCommands);
    return kPlayerCommands;
}

void ShutdownPlayerScripting()
{
    ShutdownScripting();
}
