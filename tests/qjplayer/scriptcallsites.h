#pragma once
// Where the player calls into script code, found at run time: the test program is linked with
// lua_pcall and lua_call wrapped (see CMakeLists.txt), so every call the player's own code makes
// into the Lua state passes here first. Each call is named by its site, the chain of the player's
// functions above the script host's runners, symbolized by the sanitizer runtime; a call made
// while a field listener handles a change names that listener and the code that wrote the field.
// The player's own build calls Lua directly and carries none of this.

#include <set>
#include <string>

struct lua_State;

namespace scriptcallsites
{

/// Whether sites can be named: the sanitizer runtime's symbolizer is in the program.
bool CanName();

/// Starts collecting the sites of the calls from now on (forgetting earlier ones). Main thread.
void Begin();

/// Stops collecting and gives the sites seen since Begin.
std::set<std::string> End();

/// The environment variable that names a file to which a child run appends each new site, one a line.
constexpr const char* kFileVariable = "QJ_SCRIPT_CALL_SITES";

/// The sites of the game's start-up scripts, at the program's start and in a replacement's
/// set-up: their cells are child runs that start the player (GLReentryStart), which check that
/// their scripts run at these sites.
constexpr const char* kStartScriptsSites[] = {
    "TGameControl::RunStartScripts < TGameControl::SetUpGame < TGameControl::InitGame < LoadGameInFull",
    "TGameControl::RunStartScripts < TGameControl::SetUpGame < TGameControl::InitGame < "
    "TGameControl::ReplaceGameNow",
};

/// Sites at which no game's script runs: the player's own chunks, run before any of the game's
/// scripts exist, and the object method `debug`, which calls the traceback the host kept at its
/// start (Lua's own, which calls nothing of a script's).
constexpr const char* kSitesWithoutScripts[] = {
    "DefineDebugFunc < StartLua < StartScripting < InitPlayerScripting",
    "OpenModule < OpenGraphicsStep < InitPlayerScripting < InitPlayer",
    "OpenModule < InitPlayerScripting < InitPlayer",
    "Debug < LuaGuarded",
};

/// The sites the re-entry table's places reach, one a line in a file of the sources that
/// SavegameLoadTest.ReentryPlacesReachScriptCallSites keeps true.
std::set<std::string> TableSites();

/// The sites of `reached` that have no cells: neither a place of the table, nor the start-up
/// scripts' child runs, reaches them, and scripts run there.
std::set<std::string> WithoutCells(const std::set<std::string>& reached);

/// The environment variable that, set to 1 for a run of the test program (the sweeps' and the
/// oracles' runs under CTest, with the file variable), makes it check at its end the sites that it
/// and its children wrote to that file, failing on each that has no cells.
constexpr const char* kCheckVariable = "QJ_SCRIPT_CALL_SITES_CHECK";

/// Stops collecting and gives the sites at which a handler called the function that
/// RegisterHandlerNote made: the sites whose script that handler was.
std::set<std::string> EndHandled();

/// Makes the Lua global `name` a function that, called by a script, notes the innermost site
/// under way (the one that called that script) for EndHandled.
void RegisterHandlerNote(lua_State* L, const char* name);

/// Whether a run that reached the site `reached` tried the site `site`: the same, or the same
/// cut short where a test called into the player below the frame loop.
bool Covers(const std::string& reached, const std::string& site);

/// The sites named in such a file.
std::set<std::string> ReadFile(const std::string& path);

} // namespace scriptcallsites
