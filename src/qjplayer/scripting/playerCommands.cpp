/*
 * Binds the player's script commands to a Lua state from one constant table that pairs each
 * command name with the function registering it. OpenPlayerCommands walks the table and hands the
 * caller's state to those functions, while GetPlayerCommandTable exposes the same rows for
 * reading, so both work from one list. The table is fixed at compile time and nothing here changes
 * it or remembers a state. Shutdown does not touch the table and goes straight to the shared
 * scripting layer.
 */
#include "qjplayer/scripting/playerCommands.h"

#include <iterator>

#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/scripting/actionCommands.h"
#include "qjplayer/scripting/eventCommands.h"
#include "qjplayer/scripting/gameClientCommands.h"
#include "qjplayer/scripting/hapticCommands.h"
#include "qjplayer/scripting/propertyCommands.h"
#include "qjplayer/scripting/shaderCommands.h"
#include "qjplayer/scripting/soundCommands.h"
#include "qjplayer/scripting/tweenCommands.h"
#include "qjplayer/scripting/windowCommands.h"

namespace
{

/// The 49 commands in registration order; a command not built yet has no registration.
constexpr TPlayerCommandEntry kPlayerCommands[] = {
    {"startAction", &RegisterStartAction},
    {"stopAction", &RegisterStopAction},
    {"startAnimation", &RegisterStartAnimation},
    {"stopAnimation", &RegisterStopAnimation},
    {"getVolume", &RegisterGetVolume},
    {"setVolume", &RegisterSetVolume},
    {"getCursorPos", &RegisterGetCursorPos},
    {"setCursorPos", &RegisterSetCursorPos},
    {"createScreenshot", &RegisterCreateScreenshot},
    {"registerEventHandler", &RegisterRegisterEventHandler},
    {"unregisterEventHandler", &RegisterUnregisterEventHandler},
    {"registerHookFunction", &RegisterRegisterHookFunction},
    {"initGameClient", &RegisterInitGameClient},
    {"getGameClientStat", &RegisterGetGameClientStat},
    {"setGameClientStat", &RegisterSetGameClientStat},
    {"resetGameClientStats", &RegisterResetGameClientStats},
    {"getGameClientAchievement", &RegisterGetGameClientAchievement},
    {"setGameClientAchievement", &RegisterSetGameClientAchievement},
    {"startDefaultBrowser", &RegisterStartDefaultBrowser},
    {"getProperty", &RegisterGetProperty},
    {"startSound", &RegisterStartSound},
    {"stopSound", &RegisterStopSound},
    {"getSoundId", &RegisterGetSoundId},
    {"getSoundProperty", &RegisterGetSoundProperty},
    {"setSoundProperty", &RegisterSetSoundProperty},
    {"toggleSoundPause", &RegisterToggleSoundPause},
    {"setWindowTitle", &RegisterSetWindowTitle},
    {"getWindowBrightness", &RegisterGetWindowBrightness},
    {"setWindowBrightness", &RegisterSetWindowBrightness},
    {"replaceGame", &RegisterReplaceGame},
    {"startObjectTween", &RegisterStartObjectTween},
    {"startTween", &RegisterStartTween},
    {"shaderCompile", &RegisterShaderCompile},
    {"shaderUniform", &RegisterShaderUniform},
    {"shaderSetOptions", &RegisterShaderSetOptions},
    {"isPointInsidePolygon", &RegisterIsPointInsidePolygon},
    {"toggleWindowMode", &RegisterToggleWindowMode},
    {"getWindowMode", &RegisterGetWindowMode},
    {"setWindowSize", &RegisterSetWindowSize},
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
// Adding or removing a row stops the build until this number is changed too. Rows with a null
// registration count as well, since std::size counts array elements.
static_assert(std::size(kPlayerCommands) == 49);

} // namespace

// Registration runs in table order, so if two rows ever set the same Lua name, the later one would
// win.
void OpenPlayerCommands(lua_State* L)
{
    // A row with a null pointer is skipped here but still appears in what GetPlayerCommandTable
    // returns.
    for (const TPlayerCommandEntry& entry : kPlayerCommands)
        if (entry.registration)
            entry.registration(L);
}

// The returned pointer refers to static storage: it stays valid for the whole run and the caller
// must not free it. Valid indexes run from 0 to count - 1; there is no terminating row.
const TPlayerCommandEntry* GetPlayerCommandTable(size_t& count)
{
    // Overwrites whatever the caller had in count, so it needs no initial value.
    count = std::size(kPlayerCommands);
    return kPlayerCommands;
}

// Takes no state, unlike OpenPlayerCommands: which state is closed is left to ShutdownScripting.
void ShutdownPlayerScripting()
{
    ShutdownScripting();
}
