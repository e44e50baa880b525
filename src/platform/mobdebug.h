#pragma once
// Our stand-in for the MobDebug remote-debugger client module, which Debian
// does not package: a Lua text with its version and its entry points, whose
// start and stop functions return without connecting anywhere.

#include <string_view>

/// The module's Lua source, built into the program.
extern const std::string_view kMobDebugText;
