#pragma once
// The scripts' store-client commands: the GOG Galaxy sign-in with the game's own client id and
// secret, and achievements and integer stats read and changed on Steam and on GOG Galaxy. Each
// asks Steam first and Galaxy second when that client is there; Galaxy's answer wins. Store
// errors come back as false (or -1), never as script errors. Main thread.

#include <lua.hpp>

void RegisterInitGameClient(lua_State* L);
void RegisterGetGameClientStat(lua_State* L);
void RegisterSetGameClientStat(lua_State* L);
void RegisterResetGameClientStats(lua_State* L);
void RegisterGetGameClientAchievement(lua_State* L);
void RegisterSetGameClientAchievement(lua_State* L);
