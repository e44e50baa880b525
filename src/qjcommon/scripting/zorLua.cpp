#include "qjcommon/scripting/zorLua.h"

#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "baselib/log.h"
#include "baselib/profiler.h"
#include "baselib/scripthost.h"
#include "baselib/sprite.h"
#include "baselib/wxstring.h"
#include "baselib/xmlCommon.h"
#include "datastruct/gloamcrest.h"
#include "qjcommon/objAccess.h"
#include "qjcommon/scripting/command.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/luaHooks.h"
#include "qjcommon/scripting/luaParticles.h"
#include "qjcommon/scripting/luaSprite.h"
#include "qjcommon/scripting/luaPreloads.h"
#include "qjcommon/scripting/luaValues.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjcommon/tweens.h"
#include "qjtables/gloamcrestGame.h"

namespace
{

lua_State* g_pLua = nullptr;
TGloamcrest* g_pScriptGame = nullptr;
TGloamcrestGame* g_pGame = nullptr;
std::set<wxString> g_startupGlobals;

using TLuaOpener = void (*)(lua_State*);

/// The start-up steps that other units of the script host fill in, in the order they run.
enum eStartSlot {
    eSlotModuleLoaders,   ///< stores the preloaded modules' loaders into package.preload (on top)
    eSlotObjectBinding,   ///< the engine-object binding and the table globals
    eSlotSpriteBinding,   ///< the sprite binding and createSprite
    eSlotObjectCommands,  ///< getObject and getTime with their syntaxes
    eSlotObjectGlobals,   ///< emptyObject and game as engine-object userdata
    eSlotParticleBinding, ///< the particle-system binding and particleSystem
    eSlotCount
};

/// Each slot is opened by its unit when that unit is present; an empty slot opens nothing.
constexpr TLuaOpener kStartSlots[eSlotCount] = {
    &OpenModuleLoaders,
    &RegisterObjectBinding,
    &RegisterSpriteBinding,
    &RegisterObjectCommands,
    &SetObjectGlobals,
    &OpenParticleBinding,
};

void OpenSlot(lua_State* L, eStartSlot slot)
{
    if (kStartSlots[slot])
        kStartSlots[slot](L);
}

/// The steps of script shutdown before the Lua state closes, in order: the command result, the
/// command queue and the command registry. Each is emptied by its unit when that unit is present.
constexpr void (*kShutdownSlots[])() = {
    &ClearCommandResult,
    &DeleteCommandQueue,
    &DeleteCommandSyntaxes,
};

/// Creating the command queue.
constexpr void (*kCreateCommandQueue)() = &CreateCommandQueue;

struct TLuaConstant {
    const char* name;
    int value;
};

/// The script-visible values of the engine's enumerations, created in this order.
constexpr TLuaConstant kEnumConstants[] = {
    // transparency mode
    {"eTransparencyUndefined", -1},
    {"eTransparencyAlpha", 2},
    {"eTransparencyNone", 0},
    {"eTransparencyColorKey", 1},
    // action execution type
    {"eExecutionTypeRightMouseClick", 0},
    {"eExecutionTypeMouseEntersArea", 1},
    {"eExecutionTypeMouseLeavesArea", 2},
    {"eExecutionTypeFixtureDropped", 3},
    {"eExecutionTypeCalledByOtherAction", 5},
    {"eExecutionTypeActionCommand", 6},
    {"eExecutionTypeLeftMouseClickIm", 7},
    {"eExecutionTypeLeftMouseDblClick", 12},
    {"eExecutionTypeLeftMouseDblClickIm", 13},
    {"eExecutionTypeLeftMouseHold", 14},
    {"eExecutionTypeLeftMouseHoldIm", 15},
    {"eExecutionTypeRightMouseClickIm", 16},
    {"eExecutionTypeActionCommandIm", 17},
    {"eExecutionTypeCommandMouseClickIm", 18},
    {"eExecutionTypeCombinedCommandMouseClickIm", 19},
    {"eExecutionTypeFixtureDroppedIm", 20},
    {"eExecutionTypeActionCommandBoth", 21},
    {"eExecutionTypeActionCommandImBoth", 22},
    {"eExecutionTypeActionCommandOther", 23},
    {"eExecutionTypeActionCommandImOther", 24},
    {"eExecutionTypeFixtureDroppedBoth", 25},
    {"eExecutionTypeFixtureDroppedImBoth", 26},
    {"eExecutionTypeFixtureDroppedOther", 27},
    {"eExecutionTypeFixtureDroppedImOther", 28},
    {"eAtBeginningOfScene", 31},
    {"eAtEndOfScene", 32},
    // animation replay
    {"eReplayNormal", 0},
    {"eReplayReverse", 1},
    {"eReplayRandom", 2},
    // command button kind
    {"eButtonNormal", 0},
    {"eButtonCombined", 1},
    {"eButtonGive", 2},
    // button type
    {"eButtonPlaceholder", 0},
    {"eButtonScrollUp", 1},
    {"eButtonScrollDown", 2},
    {"eButtonCommand", 3},
    {"eButtonActionArea", 4},
    {"eButtonCommandGroup", 5},
    {"eButtonCommandInGroup", 6},
    // item use
    {"eUseOnAll", 0},
    {"eUseOnCharacters", 1},
    {"eUseOnObjects", 2},
    // animation kind
    {"eNoAnim", 0},
    {"eWalkAnim", 1},
    {"eTalkAnim", 2},
    {"eStandingAnim", 3},
    {"eCharacterAnim", 4},
    {"eRandomAnim", 5},
    // dialog return
    {"eDialogReturnToSame", 0},
    {"eDialogReturnToUpper", 1},
    {"eDialogReturnToEnd", 2},
    // texture interpolation
    {"eLinearInterpolation", 0},
    {"eNearestNeighborInterpolation", 1},
    {"eTriLinearInterpolation", 2},
    // container layout
    {"eMainContainer", 0},
    {"eSingleContainer", 1},
    {"eMultipleContainers", 2},
    // standard command
    {"eSetStdCommandAlways", 0},
    {"eSetStdCommandNever", 1},
    {"eSetStdCommandOnSuccess", 2},
    // mouse action behaviour
    {"eMouseActionBehaviourDoNotSendCharacter", 0},
    {"eMouseActionBehaviourSendCharacterToCursor", 1},
    {"eMouseActionBehaviourSendCharacterToObjects", 2},
    // text output
    {"eTextAndSpeechOutput", 0},
    {"eOnlySpeechOutput", 1},
    {"eOnlyTextOutput", 2},
    // action text
    {"eDrawNoActionText", 0},
    {"eDrawActionTextAtCurrentPos", 1},
    {"eDrawActionTextAtRect", 2},
    // disable interaction
    {"eDisableInteractionNever", 0},
    {"eDisableInteractionCharacterAnim", 1},
    {"eDisableInteractionAlways", 2},
    // shader exclusion
    {"eShaderExcludeNothing", 0},
    {"eShaderExcludeInterfaces", 1},
    {"eShaderExcludeTextsAndCursor", 2},
    {"eShaderExcludeCursor", 3},
    // fade effect
    {"eFadeNo", 0},
    {"eFadeIn", 1},
    {"eFadeOut", 2},
    {"eFadeInAndOut", 3},
    {"eFadeToNew", 4},
    {"eShiftLeft", 5},
    {"eShiftRight", 6},
    {"eTunnelEffect", 7},
    {"eTunnelEffectFadeOut", 8},
    {"eTunnelEffectFadeIn", 9},
    {"eFadeKeep", 10},
    {"eFadeShader", 11},
    // interface displacement
    {"eInterfaceDisplacementTop", 0},
    {"eInterfaceDisplacementBottom", 1},
    {"eInterfaceDisplacementLeft", 2},
    {"eInterfaceDisplacementRight", 3},
    {"eInterfaceDisplacementAbsolute", 4},
    {"eInterfaceDisplacementRelative", 5},
    // script type
    {"eScriptTypeExecution", 0},
    {"eScriptTypeDefinition", 1},
    // text alignment
    {"eAlignLeft", 0},
    {"eAlignRight", 1},
    {"eAlignCentered", 2},
    {"eAlignLeftWithCenterPos", 3},
    {"eAlignRightWithCenterPos", 4},
    {"eAlignCenteredWithLeftPos", 5},
    // volume kind
    {"eMusicVolume", 0},
    {"eSoundVolume", 1},
    {"eSpeechVolume", 2},
    {"eMovieVolume", 3},
    {"eGlobalVolume", 4},
    // mouse and touch events
    {"eEvtMouseMove", 1},
    {"eEvtMouseLeftButtonDoubleClick", 2},
    {"eEvtMouseLeftButtonDown", 3},
    {"eEvtMouseLeftButtonUp", 4},
    {"eEvtMouseLeftButtonHold", 5},
    {"eEvtMouseLeftButtonHolding", 6},
    {"eEvtMouseRightButtonDoubleClick", 7},
    {"eEvtMouseRightButtonDown", 8},
    {"eEvtMouseRightButtonUp", 9},
    {"eEvtMouseMiddleButtonDown", 10},
    {"eEvtMouseMiddleButtonUp", 11},
    {"eEvtMouseWheelUp", 12},
    {"eEvtMouseWheelDown", 13},
    {"eEvtMultiGesture", 14},
    {"eEvtDollarGesture", 15},
    {"eEvtTouchDown", 16},
    {"eEvtTouchUp", 17},
    {"eEvtTouchMove", 18},
    // key and controller events
    {"eEvtKeyUp", 2},
    {"eEvtKeyDown", 1},
    {"eEvtKeyTextInput", 3},
    {"eEvtControllerKeyUp", 5},
    {"eEvtControllerKeyDown", 4},
    {"eEvtControllerAxis", 6},
    {"eMsgControllerConnected", 7},
    {"eMsgControllerDisconnected", 8},
    {"eMsgControllerRemapped", 9},
    // key modifiers (SDL's bits)
    {"eKeyModLShift", 1},
    {"eKeyModRShift", 2},
    {"eKeyModLCtrl", 64},
    {"eKeyModRCtrl", 128},
    {"eKeyModLAlt", 256},
    {"eKeyModRAlt", 512},
    {"eKeyModLGui", 1024},
    {"eKeyModRGui", 2048},
    {"eKeyModNum", 4096},
    {"eKeyModCaps", 8192},
    {"eKeyModMode", 16384},
    {"eKeyModCtrl", 192},
    {"eKeyModShift", 3},
    {"eKeyModAlt", 768},
    {"eKeyModGui", 3072},
    // key codes
    {"eKeyReturn", 13},
    {"eKeyEscape", 27},
    {"eKeyBackspace", 8},
    {"eKeyTab", 9},
    {"eKeySpace", 32},
};

/// The field names of these ids become the Q constants (100 is the root element, 839 its end).
constexpr int kFirstFieldConstant = 101;
constexpr int kLastFieldConstant = 838;

/// Defines debugfunc, the message handler of the engine's protected calls.
constexpr const char* kDebugFuncChunk = "function debugfunc(err) debugerror(err) end";

void SetGlobalNumber(lua_State* L, const char* name, double value)
{
    lua_pushnumber(L, value);
    lua_setglobal(L, name);
}

void SetGlobalText(lua_State* L, const char* name, const wxString& text)
{
    const std::string utf8 = text.ToUTF8();
    lua_pushlstring(L, utf8.data(), utf8.size());
    lua_setglobal(L, name);
}

/// The replacement of Lua's print: the tostring forms of the arguments joined by tabs, one log
/// line at level Info and above.
int LuaPrint(lua_State* L)
{
    const int count = lua_gettop(L);
    lua_getglobal(L, "tostring");
    std::string line;
    for (int i = 1; i <= count; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        if (!text)
            return luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1)
            line += '\t';
        line.append(text, length);
        lua_pop(L, 1);
    }
    if (GetLogLevel() >= eLogInfo)
        LogMessage(u"%s", FromUTF8(line));
    return 0;
}

/// The package.preload table, created when missing, with the modules' loaders.
void OpenModulePreloads(lua_State* L)
{
    luaL_findtable(L, LUA_GLOBALSINDEX, "package.preload", 2);
    OpenSlot(L, eSlotModuleLoaders);
    lua_pop(L, 1);
}

/// Q + the registered name of every field id, as that id.
void SetFieldConstants(lua_State* L)
{
    for (int id = kFirstFieldConstant; id <= kLastFieldConstant; ++id) {
        const char* name = GetXMLNameUTF8(id);
        if (name && *name)
            SetGlobalNumber(L, (std::string("Q") + name).c_str(), id);
    }
}

/// Every table's e-name as its index, the game's eGame = -1 first.
void SetTableConstants(lua_State* L, const TGloamcrest& game)
{
    for (int index = kGameTable; index < game.GetTableCount(); ++index) {
        const TUTF8String& name = game.GetTableZorName(index, false);
        if (name.IsNotEmpty())
            SetGlobalNumber(L, name.c_str(), index);
    }
}

void SetEnumConstants(lua_State* L)
{
    for (const TLuaConstant& constant : kEnumConstants)
        SetGlobalNumber(L, constant.name, constant.value);
    for (int number = 0; number < kEasingCount; ++number)
        SetGlobalNumber(L, EasingName(number).c_str(), number);
}

/// Runs the text defining debugfunc; a failure leaves debugfunc undefined, unreported.
void DefineDebugFunc(lua_State* L)
{
    const int top = lua_gettop(L);
    if (luaL_loadstring(L, kDebugFuncChunk) == 0)
        lua_pcall(L, 0, LUA_MULTRET, 0);
    lua_settop(L, top);
}

/// A sprite read from a copy of the table passed as argument 1, in protected mode (argument 2
/// is the job).
struct TSpriteReadJob {
    TSprite* sprite;
    bool ok;
};

/// The job the next ReadSpriteProtected serves: set right before the protected call, taken on
/// entry. The table's own index events run script code, which reaches the function on the call
/// stack and may call it with anything.
TSpriteReadJob* g_pPendingSpriteRead = nullptr;

int ReadSpriteProtected(lua_State* L)
{
    TSpriteReadJob* job = g_pPendingSpriteRead;
    if (!job || !lua_islightuserdata(L, 2) || lua_touserdata(L, 2) != job)
        return luaL_typerror(L, 2, "waiting sprite read");
    g_pPendingSpriteRead = nullptr;
    job->ok = LuaReadSprite(L, *job->sprite, 1);
    return 0;
}

/// The services the base library and the data model reach through their script-host hooks.
class TLuaScriptHost final : public TScriptHostHooks
{
  public:
    void ReleaseScriptObjectRef(const TObjId& id, int registryHandle) override
    {
        ReleaseLuaObject(id, registryHandle);
    }
    void ClearLuaLinkCache(const TObjId& id, int field) override { DropLinkTables(id, field); }
    bool RunLuaScript(const char* code, const char* chunkName) override { return RunLuaChunk(code, chunkName); }
    bool RunKeptLuaScript(const char* code, const char* chunkName, int key) override
    {
        return RunKeptLuaChunk(code, chunkName, key);
    }
    void ForgetKeptLuaScript(int key) override { ForgetKeptLuaChunk(key); }

    /// stackIndex is an ordinary stack position (-1: the top). The read runs in protected mode,
    /// as its caller is engine code: a Lua error (a value that cannot be indexed) gives false.
    bool LuaReadSprite(TSprite& sprite, int stackIndex) override
    {
        lua_State* L = GetLuaState();
        if (!L)
            return false;
        const int top = lua_gettop(L);
        const int index =
            stackIndex < 0 && stackIndex > LUA_REGISTRYINDEX ? top + stackIndex + 1 : stackIndex;
        if (index < 1 || index > top)
            return false;
        TSprite read(sprite);
        TSpriteReadJob job{&read, false};
        lua_pushcfunction(L, &LuaGuarded<ReadSpriteProtected>);
        lua_pushvalue(L, index);
        lua_pushlightuserdata(L, &job);
        g_pPendingSpriteRead = &job;
        const int status = lua_pcall(L, 2, 0, 0);
        g_pPendingSpriteRead = nullptr;
        if (status != 0) {
            size_t length = 0;
            const char* message = lua_tolstring(L, -1, &length);
            LogAt(eLogWarning, u"Reading a sprite from Lua failed: %s",
                  FromUTF8(message ? std::string_view(message, length) : std::string_view()));
            lua_settop(L, top);
            return false;
        }
        if (job.ok)
            sprite = read;
        return job.ok;
    }
};

TLuaScriptHost g_scriptHost;

} // namespace

int LuaLogPrint(lua_State* L) { return LuaPrint(L); }

lua_State* GetLuaState()
{
    return g_pLua;
}

TGloamcrest* GetScriptGame()
{
    return g_pScriptGame;
}

TGloamcrestGame* GetScriptingGame()
{
    return g_pGame;
}

void StartLua(TGloamcrest* game, const wxString& userConfigDir, const wxString& dataDir)
{
    lua_State* L = luaL_newstate();
    g_pLua = L;
    if (!L) {
        LogAt(eLogError, u"Could not create the Lua state");
        return;
    }
    luaL_openlibs(L);
    lua_register(L, "print", &LuaGuarded<LuaPrint>);
    OpenModulePreloads(L);
    g_pScriptGame = game;
    OpenSlot(L, eSlotObjectBinding);
    OpenSlot(L, eSlotSpriteBinding);
    OpenSlot(L, eSlotObjectCommands);
    SetFieldConstants(L);
    if (game)
        SetTableConstants(L, *game);
    else
        QJ_ASSERT(game);
    SetEnumConstants(L);
    OpenSlot(L, eSlotObjectGlobals);
    // The marker between polygons in point lists.
    LuaPushPoint(L, wxPoint(-10000, -10000));
    lua_setglobal(L, "DIVIDING_POINT");
    if (!userConfigDir.empty())
        SetGlobalText(L, "localAppDir", userConfigDir);
    if (!dataDir.empty())
        SetGlobalText(L, "localResourcesDir", dataDir);
    lua_pushcfunction(L, GetLuaErrorReporter());
    lua_setglobal(L, "debugerror");
    DefineDebugFunc(L);
    OpenSlot(L, eSlotParticleBinding);
    SnapshotLuaGlobals();
}

void CloseLua()
{
    if (!g_pLua)
        return;
    lua_State* L = g_pLua;
    // The pointer stays set while __gc metamethods run: they may still use the state.
    lua_close(L);
    g_pLua = nullptr;
    ForgetObjectBindingState();
}

void SnapshotLuaGlobals()
{
    lua_State* L = g_pLua;
    if (!L)
        return;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        // Only string keys: converting another key in place would confuse lua_next.
        if (lua_type(L, -2) == LUA_TSTRING) {
            size_t length = 0;
            const char* name = lua_tolstring(L, -2, &length);
            g_startupGlobals.insert(FromUTF8(std::string_view(name, length)));
        }
        lua_pop(L, 1);
    }
}

bool IsStartupLuaGlobal(const wxString& name)
{
    return g_startupGlobals.contains(name);
}

void StartScripting(TGloamcrestGame* game, const wxString& userConfigDir, const wxString& dataDir)
{
    Assert(g_pGame == nullptr, "Game == NULL", __FILE__, __LINE__);
    g_pGame = game;
    StartLua(game, userConfigDir, dataDir);
    SetObjectPathProject(game);
    kCreateCommandQueue();
    SetScriptHostHooks(&g_scriptHost);
}

void ShutdownScripting()
{
    for (auto step : kShutdownSlots)
        if (step)
            step();
    CloseLua();
}
