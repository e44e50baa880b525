#pragma once
// The scripts' commands registerEventHandler and unregisterEventHandler: a global Lua function's
// name stored, by event name, in the registry of that event (the animation and text handlers,
// the game control's main-loop handlers, the master control's mouse, key and engine-event
// handlers). Main thread.

#include <cstdint>
#include <vector>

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

/// Stores handler for the event: the single-name events replace their name, the lists append it
/// unless listed (a listed mouse handler keeps its codes). codes, given only for "mouseEvent",
/// are that handler's mouse codes (null: 1 to 18). False, logged, for an unknown event, for codes
/// with another event, or without a game control.
bool RegisterScriptEventHandler(const wxString& event, const wxString& handler,
                                const std::vector<int32_t>* codes);
/// Removes the first equal name from the list of "mainLoop", "mouseEvent", "keyEvent" or
/// "engineEvent" (an unlisted name changes nothing and succeeds). False, logged, for any other
/// event or without a game control.
bool UnregisterScriptEventHandler(const wxString& event, const wxString& handler);

/// Sets the Lua globals registerEventHandler(event, handler [, eventFlags]) and
/// unregisterEventHandler(event, handler). Bad arguments raise "Invalid syntax for command %s",
/// a refused registration "Failed to execute command %s"; neither returns a value.
void OpenEventHandlerCommands(lua_State* L);
