#pragma once
// The scripts' haptic commands: five build a force-feedback effect on every gamepad that can
// play it and return its effect id, two start and stop an effect by id, two play and stop the
// simple rumble. They never name a gamepad; the gamepad manager of the running game control
// does the work. Main thread.

#include <lua.hpp>

void RegisterStartHapticRumble(lua_State* L);
void RegisterStopHapticRumble(lua_State* L);
void RegisterStartHapticEffect(lua_State* L);
void RegisterStopHapticEffect(lua_State* L);
void RegisterCreateHapticEffectConstant(lua_State* L);
void RegisterCreateHapticEffectPeriodic(lua_State* L);
void RegisterCreateHapticEffectCondition(lua_State* L);
void RegisterCreateHapticEffectRamp(lua_State* L);
void RegisterCreateHapticEffectLeftRight(lua_State* L);
