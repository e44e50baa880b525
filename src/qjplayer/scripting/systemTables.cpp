/*
 * Builds the global tables system, steam and galaxy, through which scripts read facts about the
 * machine and the game, pause parts of it and call the store clients. OpenSystemTables fills one
 * metatable per table from a constant method list and puts an empty table in front of it, so field
 * reads end in the metatable. For system, a read looks for a method in a process-wide hash table
 * and then for a computed property, while an assignment sets an engine switch and stores nothing
 * in the table. Two separate helpers turn 64-bit client handles into decimal text and back.
 */
#include "qjplayer/scripting/systemTables.h"

#include <SDL.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "baselib/frameTimers.h"
#include "baselib/hashtable.h"
#include "gameclients/gameClientSDK.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/graphicsSubSystem.h"
#include "graphicslib/sprite_cache.h"
#include "mmedialib/sound.h"
#include "platform/machineInfo.h"
#include "platform/privateMemory.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/gameController.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/main/osDescription.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/xmlNames.h"

namespace
{

constexpr const char* kSystemMetatable = "Gloamcrest.TSystem";
constexpr const char* kSteamMetatable = "Gloamcrest.TSteam";
constexpr const char* kGalaxyMetatable = "Gloamcrest.TGalaxy";
constexpr uint32_t kSystemMethodBuckets = 1024;
constexpr int64_t kBytesPerMiB = 1048576;

/// The sound kinds "all sounds" covers: every kind but the music (0) and movie sound (4).
constexpr int kPausableSoundKinds[] = {1, 2, 3, 5};

int SystemNothing(lua_State*)
{
    return 0;
}

// Created on first use and shared by all Lua states of the process. It is empty until
// OpenSystemTables fills it. Sharing works because the entries are plain C functions without
// upvalues.
THashTable<lua_CFunction>& SystemMethods()
{
    static THashTable<lua_CFunction> s_methods(kSystemMethodBuckets);
    return s_methods;
}

// Null covers three cases at once: no game control, no current scene, and a scene that is not a
// TGScene.
TGScene* CurrentMenuScene()
{
    const TGameControl* control = GetGameControl();
    return control ? dynamic_cast<TGScene*>(control->GetCurrentScene()) : nullptr;
}

/// The property key's value pushed; false for a key that is no property.
bool PushSystemProperty(lua_State* L, std::string_view key)
{
    // Each branch that returns true pushes exactly one value, which SystemIndex relies on for its
    // result count. Sizes are cut to whole MiB: 100000000 bytes give 95.
    if (key == "vramUsed") {
        lua_pushinteger(L, static_cast<lua_Integer>(EstimateVideoMemory() / kBytesPerMiB));
    } else if (key == "memoryUsed") {
        lua_pushinteger(L, static_cast<lua_Integer>(GetPrivateBytes() / kBytesPerMiB));
    } else if (key == "lastFrameTime") {
        lua_pushinteger(L, GetMeasuredFrameTime());
    } else if (key == "frameTime") {
        // The average is cut to a whole number; lastFrameTime above is the single measured value.
        lua_pushinteger(L, static_cast<lua_Integer>(GetAverageFrameTime()));
    } else if (key == "cacheContents") {
        // The report becomes one string with a newline after each line. Without a renderer it is
        // an empty string, not nil.
        std::vector<wxString> lines;
        if (TGraphicsInterface* renderer = GetGraphicsInterface())
            renderer->GetSpriteCache().Report(lines);
        std::string text;
        for (const wxString& line : lines)
            text += line.ToUTF8() + "\n";
        lua_pushlstring(L, text.data(), text.size());
    } else if (key == "savegamesCount" || key == "selectedSavegame" || key == "savegamesScrollPos") {
        // Before the first scene shows there is no menu to read: 0.
        const TGScene* scene = CurrentMenuScene();
        // Only three keys enter this branch, so the last else below can only mean
        // savegamesScrollPos.
        lua_Integer value = 0;
        if (scene && key == "savegamesCount")
            value = static_cast<lua_Integer>(scene->GetSavegames().size());
        else if (scene && key == "selectedSavegame")
            value = scene->GetSelectedSavegame();
        else if (scene)
            value = scene->GetFirstSavegame();
        lua_pushinteger(L, value);
    } else {
        // Nothing has been pushed on this path, so the caller must report no result.
        return false;
    }
    return true;
}

// Lua calls this for every key the table itself does not hold, and the table starts empty. Methods
// are tried first, so a property with a method's name could never be reached.
int SystemIndex(lua_State* L)
{
    // Testing the type first also keeps numbers out, which lua_tolstring would convert to strings
    // on the stack. No result makes the script see nil.
    if (lua_type(L, 2) != LUA_TSTRING)
        return 0;
    size_t length = 0;
    const char* key = lua_tolstring(L, 2, &length);
    const std::string_view name(key, length);
    if (const lua_CFunction* method = SystemMethods().FindPtr(name)) {
        lua_pushcclosure(L, *method, 0);
        return 1;
    }
    return PushSystemProperty(L, name) ? 1 : 0;
}

// Receives assignments to system, because the keys are never stored in the table. Only real
// booleans count: system.pauseMainLoops = 1 changes nothing, and no error is raised.
int SystemNewIndex(lua_State* L)
{
    if (lua_type(L, 2) != LUA_TSTRING)
        return 0;
    const std::string_view key = lua_tostring(L, 2);
    if (lua_type(L, 3) == LUA_TBOOLEAN) {
        const bool value = lua_toboolean(L, 3) != 0;
        if (key == "moviePauseAllowed") {
            // The accessor returns a reference, so this writes the shared flag itself.
            MoviePauseAllowed() = value;
        } else if (key == "pauseOnFocusLost") {
            GetMainState().m_bPauseOnFocusLost = value;
        } else if (key == "pauseMainLoops") {
            PauseMainLoops() = value;
        } else if (key == "pauseEngineUpdate") {
            // The object under the mouse is looked up afresh once the world moves again.
            if (TGloamcrestGame* game = GetScriptingGame())
                game->GetMainObject().ClearLink(XmlId::GameCurrentObject, true);
            // Set even when there is no game, and after the link is cleared, which happens for
            // true and false alike.
            PauseEngineUpdate() = value;
        }
    }
    // A number for selectedSavegame is taken and changes nothing; anything else is dropped.
    return 0;
}

// Accepts the layouts with eight bits per colour channel in a 32-bit pixel. Others, such as 16-bit
// or ten-bit-per-channel modes, are left out of the list.
bool IsListedPixelFormat(uint32_t format)
{
    switch (format) {
    case SDL_PIXELFORMAT_RGB888:
    case SDL_PIXELFORMAT_RGBX8888:
    case SDL_PIXELFORMAT_BGR888:
    case SDL_PIXELFORMAT_BGRX8888:
    case SDL_PIXELFORMAT_ARGB8888:
    case SDL_PIXELFORMAT_RGBA8888:
    case SDL_PIXELFORMAT_ABGR8888:
    case SDL_PIXELFORMAT_BGRA8888:
        return true;
    default:
        return false;
    }
}

// Answers an array of texts such as "1920x1080" for the first display. If SDL reports an error,
// the count is negative, the loop does not run and the script gets an empty table.
int SystemGetDisplayModes(lua_State* L)
{
    lua_newtable(L);
    int lastWidth = -1;
    int lastHeight = -1;
    int key = 1;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || !IsListedPixelFormat(mode.format))
            continue;
        if (mode.w == lastWidth || mode.h == lastHeight)
            continue;
        char text[32];
        std::snprintf(text, sizeof text, "%dx%d", mode.w, mode.h);
        lua_pushstring(L, text);
        // The key moves on only when an entry is stored, so skipped modes leave no gaps and the #
        // operator gives the true length.
        lua_rawseti(L, -2, key++);
        lastWidth = mode.w;
        lastHeight = mode.h;
    }
    return 1;
}

// SDL's instance id stays with a device while it is open, unlike the device index, which can shift
// when devices come and go.
SDL_JoystickID ControllerInstance(SDL_GameController* controller)
{
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
}

// Entries without an open controller are passed over. The pointer still belongs to the controller
// list, so callers must not close it.
SDL_GameController* OpenControllerByInstance(lua_Integer instance)
{
    for (const TGameControllerEntry& entry : GetGameControllers())
        if (entry.m_pController && ControllerInstance(entry.m_pController) == instance)
            return entry.m_pController;
    return nullptr;
}

// Gives the highest instance id plus one, not the number of controllers: with ids 0 and 3 open the
// answer is 4. A script can thus try every id from 0 up to count - 1 and skip those that give
// nothing.
int SystemControllerCount(lua_State* L)
{
    lua_Integer count = 0;
    for (const TGameControllerEntry& entry : GetGameControllers())
        if (entry.m_pController)
            count = std::max<lua_Integer>(count, ControllerInstance(entry.m_pController) + 1);
    lua_pushinteger(L, count);
    return 1;
}

// The instance id is argument 1, so scripts call this with a dot; a colon would put the table
// there and luaL_checkinteger would raise an error.
int SystemControllerGuid(lua_State* L)
{
    SDL_GameController* controller = OpenControllerByInstance(luaL_checkinteger(L, 1));
    if (!controller)
        return 0;
    // 32 hexadecimal digits and the closing zero.
    char guid[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(SDL_GameControllerGetJoystick(controller)), guid, sizeof guid);
    lua_pushstring(L, guid);
    return 1;
}

int SystemControllerName(lua_State* L)
{
    SDL_GameController* controller = OpenControllerByInstance(luaL_checkinteger(L, 1));
    if (!controller)
        return 0;
    const char* joystick = SDL_JoystickName(SDL_GameControllerGetJoystick(controller));
    const char* name = SDL_GameControllerName(controller);
    // SDL may return null for either name. An empty string replaces it, so the script gets two
    // strings for any open controller.
    lua_pushstring(L, joystick ? joystick : "");
    lua_pushstring(L, name ? name : "");
    return 2;
}

// Counts every joystick SDL sees, including those it cannot treat as a game controller.
int SystemJoystickCount(lua_State* L)
{
    lua_pushinteger(L, SDL_NumJoysticks());
    return 1;
}

// Takes a device index from 0 to joystickCount() - 1, not the instance id that controllerGuid and
// controllerName expect.
int SystemJoystickIsController(lua_State* L)
{
    lua_pushboolean(L, SDL_IsGameController(static_cast<int>(luaL_checkinteger(L, 1))) == SDL_TRUE);
    return 1;
}

// Reaches only the actions running at this moment; one started later is not touched. Resuming
// applies to the whole list and does not check what paused an action.
void PauseRunningActions(bool paused)
{
    for (const auto& action : GetRunningActionList())
        action->SetPaused(paused);
}

int SystemPauseCurrentActions(lua_State*)
{
    PauseRunningActions(true);
    return 0;
}

int SystemResumeAllActions(lua_State*)
{
    PauseRunningActions(false);
    return 0;
}

// Animations have their own list, so they are paused and resumed independently of the actions.
void PauseRunningAnimations(bool paused)
{
    for (TGAnimation* animation : GetRunningAnimationList())
        animation->SetPaused(paused);
}

int SystemPauseCurrentAnimations(lua_State*)
{
    PauseRunningAnimations(true);
    return 0;
}

int SystemResumeAllAnimations(lua_State*)
{
    PauseRunningAnimations(false);
    return 0;
}

// Kind 0 is the music, which pauseAllSounds leaves alone; a script that wants both quiet has to
// call both.
int SystemPauseBackgroundMusic(lua_State*)
{
    if (TSoundInterface* sound = GetSoundInterface())
        sound->PauseKind(0);
    return 0;
}

int SystemResumeBackgroundMusic(lua_State*)
{
    if (TSoundInterface* sound = GetSoundInterface())
        sound->ResumeKind(0);
    return 0;
}

int SystemPauseAllSounds(lua_State*)
{
    // Sounds started by scripts have kind 1 and are included. These are sound kinds, not the
    // volume types of getVolume, where 4 is the global volume.
    if (TSoundInterface* sound = GetSoundInterface())
        for (int kind : kPausableSoundKinds)
            sound->PauseKind(kind);
    return 0;
}

// Must walk the same kinds as SystemPauseAllSounds, or a kind paused there would stay paused.
int SystemResumeAllSounds(lua_State*)
{
    if (TSoundInterface* sound = GetSoundInterface())
        for (int kind : kPausableSoundKinds)
            sound->ResumeKind(kind);
    return 0;
}

// Expects the table on top of the stack. The pushed value moves it to -2, and lua_setfield pops
// that value, so the table is on top again for the next call.
void SetTableInteger(lua_State* L, const char* key, lua_Integer value)
{
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

void SetTableString(lua_State* L, const char* key, const std::string& value)
{
    lua_pushlstring(L, value.data(), value.size());
    lua_setfield(L, -2, key);
}

// Fills a new table on each call. The fields cpuModel and cpuFreq are nil when the platform gives
// no value, while gpu is an empty string without a graphics back end.
int SystemInfo(lua_State* L)
{
    lua_newtable(L);
    TPlatformCpuInfo cpu;
    PlatformReadCpuInfo(cpu);
    if (cpu.m_bHasModel)
        SetTableString(L, "cpuModel", cpu.m_model);
    if (cpu.m_bHasMHz)
        SetTableInteger(L, "cpuFreq", cpu.m_iMHz);
    TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    SetTableString(L, "gpu", backEnd ? backEnd->GetRendererInfo() : std::string());
    SetTableString(L, "os", GetOSDescription());
    TPlatformMemInfo memory;
    PlatformReadMemInfo(memory);
    // Kilobytes to MiB; the page file is memory and swap together, as on the first platform.
    SetTableInteger(L, "pagefileFree",
                    static_cast<lua_Integer>((memory.m_memAvailableKb + memory.m_swapFreeKb) >> 10));
    SetTableInteger(L, "ramFree", static_cast<lua_Integer>(memory.m_memAvailableKb >> 10));
    // The sum is taken before the shift: 8388608 KB of memory and 2097152 KB of swap give 10240
    // MiB.
    SetTableInteger(L, "pagefile", static_cast<lua_Integer>((memory.m_memTotalKb + memory.m_swapTotalKb) >> 10));
    SetTableInteger(L, "ram", static_cast<lua_Integer>(memory.m_memTotalKb >> 10));
    // SDL counts logical processors, so this can exceed the number of physical cores.
    SetTableInteger(L, "cpuCores", SDL_GetCPUCount());
    return 1;
}

struct TSystemMethod {
    const char* name;
    lua_CFunction function;
};

// Used twice by OpenSystemTables, for the metatable and for the hash table SystemIndex searches,
// so a new method needs an entry only here.
constexpr TSystemMethod kSystemMethods[] = {
    {"__index", &SystemIndex},
    {"__newindex", &SystemNewIndex},
    {"__gc", &SystemNothing},
    {"getDisplayModes", &SystemGetDisplayModes},
    {"controllerGuid", &SystemControllerGuid},
    {"controllerName", &SystemControllerName},
    {"controllerCount", &SystemControllerCount},
    {"joystickCount", &SystemJoystickCount},
    {"joystickIsController", &SystemJoystickIsController},
    {"pauseCurrentActions", &SystemPauseCurrentActions},
    {"resumeAllActions", &SystemResumeAllActions},
    {"pauseCurrentAnimations", &SystemPauseCurrentAnimations},
    {"resumeAllAnimations", &SystemResumeAllAnimations},
    {"pauseBackgroundMusic", &SystemPauseBackgroundMusic},
    {"pauseAllSounds", &SystemPauseAllSounds},
    {"resumeBackgroundMusic", &SystemResumeBackgroundMusic},
    {"resumeAllSounds", &SystemResumeAllSounds},
    {"systemInfo", &SystemInfo},
};

// --- steam and galaxy ---------------------------------------------------------------------------
// The store-client wrappers of this build hold none of the Steam user, apps or controller
// interfaces, nor the Galaxy client instance: every function that needs one gives no value.

int SteamNothing(lua_State*)
{
    return 0;
}

// Declared ahead because the list below needs its address and its body searches that list.
int SteamIndex(lua_State* L);

// The names exist although their functions give nothing, so a script that calls them gets nil
// instead of an error about calling a nil value.
constexpr TSystemMethod kSteamMethods[] = {
    {"__index", &SteamIndex},
    {"__newindex", &SteamNothing},
    {"__gc", &SteamNothing},
    {"getCurrentGameLanguage", &SteamNothing},
    {"getControllers", &SteamNothing},
    {"getStringForActionOrigin", &SteamNothing},
    {"getGlyphForActionOrigin", &SteamNothing},
    {"getDigitalActionOrigins", &SteamNothing},
    {"getAnalogActionOrigins", &SteamNothing},
    {"getCurrentActionSet", &SteamNothing},
    {"getDigitalActionHandle", &SteamNothing},
    {"getAnalogActionHandle", &SteamNothing},
    {"getActionSetHandle", &SteamNothing},
    {"activateActionSet", &SteamNothing},
    {"getGamepadIndexForController", &SteamNothing},
    {"getControllerForGamepadIndex", &SteamNothing},
    {"getAnalogActionData", &SteamNothing},
    {"getDigitalActionData", &SteamNothing},
    {"getMotionData", &SteamNothing},
    {"showBindingPanel", &SteamNothing},
};

// Searches the list directly, without a hash table. An unknown key gives nil.
int SteamIndex(lua_State* L)
{
    if (lua_type(L, 2) != LUA_TSTRING)
        return 0;
    const std::string_view key = lua_tostring(L, 2);
    for (const TSystemMethod& method : kSteamMethods)
        if (key == method.name) {
            lua_pushcclosure(L, method.function, 0);
            return 1;
        }
    // "userID" needs the Steam user interface, which no wrapper of this build holds.
    return 0;
}

int GalaxyGetCurrentGameLanguage(lua_State*)
{
    return 0;
}

// Has no __index or __newindex of its own. Reads therefore go to the metatable itself, and unlike
// system and steam, a value assigned to galaxy is stored in the table.
constexpr TSystemMethod kGalaxyMethods[] = {
    {"getCurrentGameLanguage", &GalaxyGetCurrentGameLanguage},
};

/// The metatable name in the registry with its __index set to itself and the functions in it,
/// then an empty table with that metatable as the global.
template <size_t N>
void OpenScriptTable(lua_State* L, const char* metatable, const TSystemMethod (&methods)[N], const char* global)
{
    luaL_newmetatable(L, metatable);
    // The self-reference must be set before the loop: a list with its own "__index" then replaces
    // it. The other way round, SystemIndex would be overwritten and the properties of system would
    // read as nil.
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    for (const TSystemMethod& method : methods) {
        lua_pushcclosure(L, method.function, 0);
        lua_setfield(L, -2, method.name);
    }
    // The metatable stays in the registry and is fetched by name below. The function leaves the
    // stack as it found it.
    lua_pop(L, 1);
    lua_newtable(L);
    luaL_getmetatable(L, metatable);
    lua_setmetatable(L, -2);
    lua_setglobal(L, global);
}

} // namespace

// One flag for the whole process, true until a script changes it. Returning a reference lets the
// same function serve for reading and writing.
bool& MoviePauseAllowed()
{
    static bool s_allowed = true;
    return s_allowed;
}

// May run again for another Lua state: the shared hash table is cleared and refilled with the same
// functions, while the three globals are made anew in the given state.
int OpenSystemTables(lua_State* L)
{
    OpenScriptTable(L, kSystemMetatable, kSystemMethods, "system");
    THashTable<lua_CFunction>& map = SystemMethods();
    map.Clear();
    for (const TSystemMethod& method : kSystemMethods)
        map.Set(method.name, method.function);
    OpenScriptTable(L, kSteamMetatable, kSteamMethods, "steam");
    OpenScriptTable(L, kGalaxyMetatable, kGalaxyMethods, "galaxy");
    return 0;
}

// Builds the number digit by digit: "42" gives 4, then 4 * 10 + 2. Any other character, a sign or
// space included, makes the result 0, as does empty text, so 0 also stands for "no handle". The
// length bounds the loop, so the text needs no closing zero.
uint64_t ParseClientHandle(const char* text, size_t length)
{
    uint64_t handle = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        handle = handle * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    return handle;
}

std::string FormatClientHandle(uint64_t handle)
{
    // The largest 64-bit value has 20 digits, so it fits together with the closing zero.
    // ParseClientHandle turns the text back into the same number.
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, handle);
    return text;
}
