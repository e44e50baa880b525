#include "qjplayer/scripting/eventCommands.h"

#include "baselib/log.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/control/gameControl.h"

namespace
{

constexpr const char* kRegisterName = "registerEventHandler";
constexpr const char* kUnregisterName = "unregisterEventHandler";

/// The event names by kind.
constexpr const char16_t* kEventNames[] = {u"animationStarted", u"animationStopped", u"textStarted",
                                           u"textStopped",      u"mainLoop",         u"mouseEvent",
                                           u"keyEvent",         u"engineEvent"};

/// The arguments of one call, read as the command syntax declares them: two mandatory strings
/// and, when allowed, an optional list of integers.
struct TEventArguments {
    wxString m_event;
    wxString m_handler;
    bool m_bHasCodes = false;
    std::vector<int32_t> m_codes;
};

/// A table that holds flags rather than an argument (the syntax of these commands has none).
bool IsFlagsTable(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TTABLE)
        return false;
    lua_getfield(L, index, "flags");
    const bool flags = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return flags;
}

/// Reads t[1], t[2] ... up to the first nil; false when an element is not a number.
bool ReadIntList(lua_State* L, int index, std::vector<int32_t>& out)
{
    for (int i = 1;; ++i) {
        lua_rawgeti(L, index, i);
        const int type = lua_type(L, -1);
        if (type == LUA_TNIL) {
            lua_pop(L, 1);
            return true;
        }
        if (type != LUA_TNUMBER) {
            lua_pop(L, 1);
            return false;
        }
        out.push_back(static_cast<int32_t>(lua_tointeger(L, -1)));
        lua_pop(L, 1);
    }
}

/// Parses the Lua call against (string, string [, intlist]); false after logging the mismatch.
bool ParseArguments(lua_State* L, bool withCodes, TEventArguments& out)
{
    int count = lua_gettop(L);
    const int declared = withCodes ? 3 : 2;
    // A trailing flags table is no argument; these commands declare no flags.
    if (count > 2 && IsFlagsTable(L, count))
        --count;
    if (count < 2) {
        LogAt(eLogError, u"Command has too few arguments.");
        return false;
    }
    if (count > declared) {
        LogAt(eLogError, u"Command has more arguments than defined in command syntax.");
        return false;
    }
    for (int i = 1; i <= 2; ++i)
        if (lua_type(L, i) != LUA_TSTRING) {
            LogAt(eLogError, u"Wrong argument type for Argument #%d (expected %s)", i, u"string");
            return false;
        }
    out.m_event = FromUTF8(lua_tostring(L, 1));
    out.m_handler = FromUTF8(lua_tostring(L, 2));
    if (count == 3) {
        if (lua_type(L, 3) != LUA_TTABLE || !ReadIntList(L, 3, out.m_codes)) {
            LogAt(eLogError, u"Wrong argument type for Argument #%d (expected %s)", 3, u"intlist");
            return false;
        }
        out.m_bHasCodes = true;
    }
    return true;
}

/// The outcome of one command call; the Lua error is raised after every C++ object is gone.
enum eCallOutcome { eCallDone, eCallBadSyntax, eCallFailed };

eCallOutcome RunRegister(lua_State* L)
{
    TEventArguments arguments;
    if (!ParseArguments(L, true, arguments))
        return eCallBadSyntax;
    return RegisterScriptEventHandler(arguments.m_event, arguments.m_handler,
                                      arguments.m_bHasCodes ? &arguments.m_codes : nullptr)
               ? eCallDone
               : eCallFailed;
}

eCallOutcome RunUnregister(lua_State* L)
{
    TEventArguments arguments;
    if (!ParseArguments(L, false, arguments))
        return eCallBadSyntax;
    return UnregisterScriptEventHandler(arguments.m_event, arguments.m_handler) ? eCallDone : eCallFailed;
}

template <eCallOutcome (*run)(lua_State*), const char* const* name> int CommandEntry(lua_State* L)
{
    const eCallOutcome outcome = run(L);
    if (outcome == eCallBadSyntax)
        return luaL_error(L, "Invalid syntax for command %s", *name);
    if (outcome == eCallFailed)
        return luaL_error(L, "Failed to execute command %s", *name);
    return 0;
}

} // namespace

int GetScriptEventKind(const wxString& event)
{
    for (int kind = 0; kind < static_cast<int>(std::size(kEventNames)); ++kind)
        if (event == kEventNames[kind])
            return kind;
    return -1;
}

bool RegisterScriptEventHandler(const wxString& event, const wxString& handler,
                                const std::vector<int32_t>* codes)
{
    const int kind = GetScriptEventKind(event);
    if (kind < 0) {
        LogAt(eLogWarning, u"Unsupported event '%s'.", event);
        return false;
    }
    if (codes && kind != eScriptEventMouse) {
        LogAt(eLogWarning, u"The parameter \"eventFlags\" cannot be specified for the event '%s'.", event);
        return false;
    }
    if (kind == eScriptEventAnimationStarted) {
        SetAnimationStartedHandler(handler);
        return true;
    }
    if (kind == eScriptEventAnimationStopped) {
        SetAnimationStoppedHandler(handler);
        return true;
    }
    TGameControl* control = GetGameControl();
    if (!control) {
        LogAt(eLogWarning, u"No game runs to register the handler '%s'.", handler);
        return false;
    }
    switch (kind) {
    case eScriptEventTextStarted:
        control->SetTextStartedHandler(handler);
        break;
    case eScriptEventTextStopped:
        control->SetTextStoppedHandler(handler);
        break;
    case eScriptEventMainLoop:
        control->RegisterMainLoopHandler(handler);
        break;
    case eScriptEventMouse: {
        std::vector<int32_t> all;
        for (int32_t code = 1; code <= 18; ++code)
            all.push_back(code);
        control->AddMouseEventHandler(handler, codes ? *codes : all);
        break;
    }
    case eScriptEventKey:
        control->AddKeyEventHandler(handler);
        break;
    default:
        control->AddEngineEventHandler(handler);
        break;
    }
    return true;
}

bool UnregisterScriptEventHandler(const wxString& event, const wxString& handler)
{
    const int kind = GetScriptEventKind(event);
    if (kind < eScriptEventMainLoop) {
        LogAt(eLogWarning, u"Unsupported event '%s'.", event);
        return false;
    }
    TGameControl* control = GetGameControl();
    if (!control) {
        LogAt(eLogWarning, u"No game runs to unregister the handler '%s'.", handler);
        return false;
    }
    if (kind == eScriptEventMainLoop)
        control->UnregisterMainLoopHandler(handler);
    else if (kind == eScriptEventMouse)
        control->RemoveMouseEventHandler(handler);
    else if (kind == eScriptEventKey)
        control->RemoveKeyEventHandler(handler);
    else
        control->RemoveEngineEventHandler(handler);
    return true;
}

void OpenEventHandlerCommands(lua_State* L)
{
    lua_pushcclosure(L, &LuaGuarded<CommandEntry<&RunRegister, &kRegisterName>>, 0);
    lua_setfield(L, LUA_GLOBALSINDEX, kRegisterName);
    lua_pushcclosure(L, &LuaGuarded<CommandEntry<&RunUnregister, &kUnregisterName>>, 0);
    lua_setfield(L, LUA_GLOBALSINDEX, kUnregisterName);
}
