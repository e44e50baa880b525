#pragma once
// The scripts' cursor and window commands: getCursorPos and setCursorPos in game coordinates,
// setWindowTitle, getWindowBrightness and setWindowBrightness on the player's window, and
// toggleWindowMode, getWindowMode and setWindowSize through the renderer. Main thread.

#include <lua.hpp>

#include "baselib/geometry.h"

/// The window position of a game position: the view rectangle's corner plus the position scaled
/// from the game resolution to the view's size, truncated; false (nothing) when the resolution
/// is 0 on an axis.
bool GamePointToWindow(const wxPoint& game, const wxSize& resolution, const wxRect& view, wxPoint& window);

/// The rectangle of the window the game picture fills and the game resolution it shows, as the
/// main loop maps mouse positions with them; before the main loop has a game size, the
/// renderer's view and the game's GameWindowResolution. False without either.
bool GetGameViewMapping(wxRect& view, wxSize& resolution);

void RegisterGetCursorPos(lua_State* L);
void RegisterSetCursorPos(lua_State* L);
void RegisterSetWindowTitle(lua_State* L);
void RegisterGetWindowBrightness(lua_State* L);
void RegisterSetWindowBrightness(lua_State* L);
void RegisterToggleWindowMode(lua_State* L);
void RegisterGetWindowMode(lua_State* L);
void RegisterSetWindowSize(lua_State* L);
