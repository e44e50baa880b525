#pragma once
// The scripts' commands registerEventHandler, unregisterEventHandler, registerHookFunction and
// createEvent: a global Lua function's name stored, by event or hook name, in the store of that
// event (the animation and text handlers, the game control's main-loop handlers, the master
// control's mouse, key and engine-event handlers) or hook; and input events put into the
// window system's queue or fed to the gamepad sticks. Main thread.

#include <lua.hpp>

#include "baselib/wxstring.h"

/// The event kinds, numbered as the savegame's handler text and the commands number them.
enum eScriptEventKind : int {
    eScriptEventAnimationStarted = 0,
    eScriptEventAnimationStopped = 1,
    eScriptEventTextStarted = 2,
    eScriptEventTextStopped = 3,
    eScriptEventMainLoop = 4,
    eScriptEventMouse = 5,
    eScriptEventKey = 6,
    eScriptEventEngine = 7,
};

/// The kind of an event name (exact, case-sensitive); -1 for any other name.
int GetScriptEventKind(const wxString& event);

/// The registrations of the four commands.
void RegisterRegisterEventHandler(lua_State* L);
void RegisterUnregisterEventHandler(lua_State* L);
void RegisterRegisterHookFunction(lua_State* L);
void RegisterCreateEvent(lua_State* L);
