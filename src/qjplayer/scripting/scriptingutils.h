#pragma once
// The player's layer of script start-up: the shared script host, then the
// player's own Lua libraries and commands, then the final snapshot of the
// global names that savegames leave out.

#include "baselib/wxstring.h"

class TGloamcrestGame;

/// Once, from the player's initialisation, after the renderer and the sound system exist and
/// before the window is created. game is borrowed and must outlive the script host's shutdown.
void InitPlayerScripting(TGloamcrestGame* game, const wxString& userConfigDir, wxString dataDir);

/// The update's caller of delayed Lua functions: runs the registry reference once, then releases it.
void RunDelayedLuaFunction(int reference);
