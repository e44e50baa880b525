#pragma once
// The initialisation that the main function runs between SDL's start and the
// first frame: settings, game control, game, renderer, scripts and window.

#include "baselib/cmdline.h"
#include "baselib/wxstring.h"

/// True when the game is ready for its first frame; false ends the start-up (the caller shows the
/// message and runs the shutdown without writing volumes).
bool InitPlayer(const wxString& programPath, int count, char** arguments, const wxCmdLineParser& parser);
