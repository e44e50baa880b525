#pragma once
// The scripts' sound commands: startSound, stopSound, getSoundId, getSoundProperty,
// setSoundProperty and toggleSoundPause on single sounds by id, getVolume and setVolume on the
// five volume kinds. They reach the process-wide sound interface; main thread.

#include <lua.hpp>

void RegisterGetVolume(lua_State* L);
void RegisterSetVolume(lua_State* L);
void RegisterStartSound(lua_State* L);
void RegisterStopSound(lua_State* L);
void RegisterGetSoundId(lua_State* L);
void RegisterGetSoundProperty(lua_State* L);
void RegisterSetSoundProperty(lua_State* L);
void RegisterToggleSoundPause(lua_State* L);
