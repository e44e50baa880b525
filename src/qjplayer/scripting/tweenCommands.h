#pragma once
// The scripts' tween commands: startTween moves a Lua variable, startObjectTween an int, float
// or point field of an engine object, from a start to an end value over a duration along one of
// the 33 easing curves; the game control's update advances them. Main thread.

#include <lua.hpp>

void RegisterStartTween(lua_State* L);
void RegisterStartObjectTween(lua_State* L);
