/*
 * Ties the debug link, the Lua debugger and the two profilers to the running game. Start installs
 * the hooks and then connects, DebugPoll hands each waiting message to its handler, and Uninstall
 * takes the hooks out again. The process-wide object is created only when a host is given or
 * someone asks for it, so the shutdown report can tell whether there is anything to do.
 */
#include "qjplayer/console/remoteDebugger.h"

#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "baselib/debuglink.h"
#include "baselib/process.h"
#include "baselib/profiler.h"
#include "baselib/wxstring.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/objAccess.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/console/remoteConsole.h"
#include "qjplayer/main/frameLoop.h"

namespace
{

TRemoteDebugger* s_pRemoteDebugger = nullptr;

/// The setting that lets the link reach a debugger host on another machine.
bool RemoteDebuggerHostAllowed()
{
    const char* value = std::getenv("QJ_DEBUGGER_ALLOW_REMOTE");
    // Only the exact text "1" allows it; an unset variable or "true" does not.
    return value && std::strcmp(value, "1") == 0;
}

void PushDebuggerQuitEvent()
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL copies the event into its queue, so the local may go out of scope.
    SDL_PushEvent(&quit);
}

bool NameObjectOfPath(const std::string& path, std::string& name)
{
    TZorObjRef object;
    if (!ResolveObjectPath(FromUTF8(path), object, false) || object.IsEmpty())
        return false;
    name = object.GetName().c_str();
    return true;
}

} // namespace

// The debugger is built from *m_pChannel and m_luaProfiler, so both must stay declared before it
// in the class: members are initialised in declaration order.
TRemoteDebugger::TRemoteDebugger(TDebugChannel* channel)
    : m_pChannel(channel ? channel : &m_connection), m_debugger(*m_pChannel, m_luaProfiler),
      m_quit(&PushDebuggerQuitEvent), m_sleep([](int milliseconds) { MilliSleep(milliseconds); })
{
}

TRemoteDebugger::~TRemoteDebugger()
{
    // Does nothing when Start installed nothing or Uninstall has already run.
    Uninstall(nullptr);
}

bool TRemoteDebugger::Start(lua_State* L, const std::string& host, int port, bool luaProfiler,
                            bool frameProfiler)
{
    m_connection.SetAllowRemote(RemoteDebuggerHostAllowed());
    // Refused before anything is installed, so this failure needs no undoing. A borrowed channel
    // skips the check.
    if (m_pChannel == &m_connection && !m_connection.AcceptsHost(host))
        return false;
    TDebugModes& modes = m_debugger.GetModes();
    modes.m_bLuaProfiler = luaProfiler;
    modes.m_bFrameProfiler = frameProfiler;
    m_bInstalled = true;
    SetScriptDebugHooks(&m_debugger);
    if (L) {
        // Empties the whole stack, so a caller must not have values on it that it still needs.
        lua_settop(L, 0);
        // debugfunc calls the global by name: the reporter registered at the script host's
        // start gives way to the debugger's.
        lua_pushcfunction(L, m_debugger.GetErrorReporter());
        lua_setglobal(L, "debugerror");
        // With the frame profiler on, the debug hook stays off, and so does the switching off of
        // LuaJIT's compiler that comes with it.
        if (!frameProfiler)
            m_debugger.Attach(L);
    }
    if (frameProfiler) {
        m_frameProfiler.SetEnabled(true);
        TFrameProfiler::Install(&m_frameProfiler, m_pChannel);
    }
    if (m_pChannel == &m_connection)
        SetDebugLink(&m_connection.GetLink());
    // The callback holds this object's address; Uninstall has to clear it before the object goes.
    SetDebugConnectionPoll([this] { DebugPoll(); });
    if (m_pChannel != &m_connection)
        return true;
    // A failed connection leaves the hooks installed; DebugPoll then returns at once while the
    // channel is not connected. Breakpoints that arrive during the start go straight to the
    // debugger.
    return m_connection.Start(host, port,
                              [this](const std::string& payload) { m_debugger.AddBreakpoints(payload); });
}

void TRemoteDebugger::Uninstall(lua_State* L)
{
    if (!m_bInstalled)
        return;
    m_bInstalled = false;
    m_debugger.Detach(L);
    // Hooks or a link that someone else has installed since are left in place.
    if (GetScriptDebugHooks() == &m_debugger)
        SetScriptDebugHooks(nullptr);
    if (GetDebugLink() == &m_connection.GetLink())
        SetDebugLink(nullptr);
    if (m_frameProfiler.IsEnabled()) {
        SetProfilerHooks({});
        m_frameProfiler.SetEnabled(false);
    }
    SetDebugConnectionPoll({});
}

void TRemoteDebugger::DebugPoll()
{
    if (!m_pChannel->IsConnected())
        return;
    std::string payload;
    // Empties the queue in one frame. The sign is tested before the cast, which would turn a
    // negative result into a large code.
    for (;;) {
        const int64_t code = m_pChannel->Receive(payload);
        if (code < 0)
            return;
        switch (static_cast<uint32_t>(code)) {
        case kDebugConsole:
            HandleRemoteConsoleInput(payload, GetRemoteConsoleTarget(), m_debugger.GetModes());
            break;
        case kDebugExit:
            if (m_quit)
                m_quit();
            // Leaves only the switch: messages queued behind EXIT are still handled.
            break;
        case kDebugDeleteBreakpoints:
            m_debugger.RemoveBreakpoints(payload);
            break;
        case kDebugPause:
            m_debugger.RequestPause();
            break;
        case kDebugSetBreakpoints:
            m_debugger.AddBreakpoints(payload);
            break;
        default:
            break;
        }
    }
}

void TRemoteDebugger::ReportLuaProfile()
{
    m_luaProfiler.Report(m_pChannel, &NameObjectOfPath, m_sleep);
}

TRemoteDebugger& GetRemoteDebugger()
{
    // Test and creation are not locked, so the first use must not race with another thread.
    if (!s_pRemoteDebugger)
        s_pRemoteDebugger = new TRemoteDebugger();
    return *s_pRemoteDebugger;
}

bool HasRemoteDebugger()
{
    return s_pRemoteDebugger != nullptr;
}

void StartRemoteDebugger(const std::string& host, int port, bool luaProfiler, bool frameProfiler)
{
    // Returning before GetRemoteDebugger keeps the object from being made, so LuaProfilerReport
    // stays idle too.
    if (host.empty())
        return;
    GetRemoteDebugger().Start(GetLuaState(), host, port, luaProfiler, frameProfiler);
}

void LuaProfilerReport()
{
    // Asked first because GetRemoteDebugger would create the object.
    if (HasRemoteDebugger())
        GetRemoteDebugger().ReportLuaProfile();
}
