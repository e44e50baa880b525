#include "qjplayer/scripting/scriptingutils.h"

#include "qjcommon/scripting/luaCurl.h"
#include "qjcommon/scripting/zorLua.h"

namespace
{

using TLuaOpener = void (*)(lua_State*);

/// A library opener of the Lua module form, run straight on the state; what it leaves on the
/// stack is dropped.
template <lua_CFunction open> void OpenModule(lua_State* L)
{
    const int top = lua_gettop(L);
    open(L);
    lua_settop(L, top);
}

struct TPlayerLibrary {
    const char* name;
    TLuaOpener open;
};

// clang-format off: one line per library, as each is filled in by its own unit.
/// The player's Lua libraries, opened in this order straight on the state; none runs a game
/// script. Each entry is filled by its unit when that unit is present; an empty entry opens
/// nothing.
constexpr TPlayerLibrary kPlayerLibraries[] = {
    {"graphics", nullptr}, // with b2, system, steam, galaxy, sha1 and setDelay
    {"utf8", nullptr},
    {"curl", &OpenModule<OpenCurlBinding>},
    {"rex_pcre", nullptr},
    {"lfs", nullptr},
    {"commands", nullptr}, // the 49 player commands, startAction first, createEvent last
};
// clang-format on

} // namespace

void InitPlayerScripting(TGloamcrestGame* game, const wxString& userConfigDir, wxString dataDir)
{
    StartScripting(game, userConfigDir, dataDir);
    lua_State* L = GetLuaState();
    if (!L)
        return;
    for (const TPlayerLibrary& library : kPlayerLibraries)
        if (library.open)
            library.open(L);
    // Again, with the libraries and commands: the set now holds every start-up global.
    SnapshotLuaGlobals();
}
