#pragma once
// The scripts' commands createScreenshot (the savegame picture, or a PNG file of the view),
// startDefaultBrowser (a store overlay, else the desktop's handler), getProperty (platform,
// store clients, the system language, the view), replaceGame and isPointInsidePolygon.
// Main thread.

#include <lua.hpp>

#include "baselib/wxstring.h"

/// The text after the last '.' of path; the whole path when it has none.
wxString ScreenshotExtension(const wxString& path);

void RegisterCreateScreenshot(lua_State* L);
void RegisterStartDefaultBrowser(lua_State* L);
void RegisterGetProperty(lua_State* L);
void RegisterReplaceGame(lua_State* L);
void RegisterIsPointInsidePolygon(lua_State* L);
