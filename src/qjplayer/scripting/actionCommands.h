#pragma once
// The scripts' commands startAction, stopAction, startAnimation and stopAnimation:
// each names a definition (or the running action a start returned) and hands the
// script the row of the running action or animation. Main thread.

#include <lua.hpp>

void RegisterStartAction(lua_State* L);
void RegisterStopAction(lua_State* L);
void RegisterStartAnimation(lua_State* L);
void RegisterStopAnimation(lua_State* L);
