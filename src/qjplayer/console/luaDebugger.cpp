#include "qjplayer/console/luaDebugger.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

#include <luajit.h>

#include "baselib/log.h"
#include "baselib/process.h"
#include "baselib/wxstring.h"
#include "qjplayer/console/debugConnection.h"
#include "qjplayer/console/debugProtocol.h"
#include "qjplayer/console/luaProfiler.h"

namespace
{

constexpr uint32_t kBreakpointLineBuckets = 128;
/// A table's text stops listing entries once it is this long.
constexpr size_t kTableTextLimit = 100;
constexpr int kStopPollMs = 10;

TLuaDebugger* s_pActiveDebugger = nullptr;
TLuaDebugger* s_pLastDebugger = nullptr;

/// A table key as the stack report writes it, the '=' included.
std::string TableKeyText(lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TNUMBER: {
        const double truncated = std::trunc(lua_tonumber(L, index));
        if (truncated == 0.0 || std::isnan(truncated))
            return std::string();
        if (std::fabs(truncated) < 9.0e18)
            return std::to_string(static_cast<int64_t>(truncated)) + "=";
        return FormatFixed(truncated) + "=";
    }
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return std::string(text, length) + "=";
    }
    default:
        return "<key>=";
    }
}

/// A breakpoint as a hash key; the source is viewed, not copied.
struct TBreakpointKey {
    int line = 0;
    std::string_view source;
    bool operator==(const TBreakpointKey&) const = default;
};

struct TBreakpointKeyHash {
    size_t operator()(const TBreakpointKey& key) const
    {
        return std::hash<std::string_view>()(key.source) ^ (static_cast<size_t>(key.line) * 0x9E3779B97F4A7C15u);
    }
};

/// Two threads of one Lua state share its registry.
bool SameLuaState(lua_State* a, lua_State* b)
{
    return a == b || lua_topointer(a, LUA_REGISTRYINDEX) == lua_topointer(b, LUA_REGISTRYINDEX);
}

void AppendVariableEntry(std::string& block, lua_State* L, const char* name)
{
    const int type = lua_type(L, -1);
    AppendTextField(block, name ? name : "");
    AppendIntField(block, type);
    AppendTextField(block, LuaValueText(L, true));
}

} // namespace

std::string LuaValueText(lua_State* L, bool expand)
{
    switch (lua_type(L, -1)) {
    case LUA_TNIL:
        return "nil";
    case LUA_TBOOLEAN:
        return lua_toboolean(L, -1) ? "1" : "0";
    case LUA_TLIGHTUSERDATA:
        return "luserdata";
    case LUA_TNUMBER:
        return FormatFixed(lua_tonumber(L, -1));
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        return std::string(text, length);
    }
    case LUA_TTABLE: {
        if (!expand)
            return "{...}";
        if (!lua_checkstack(L, 3))
            return "{...}";
        std::string text = "{";
        bool first = true;
        const int table = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, table) != 0) {
            if (text.size() < kTableTextLimit) {
                if (!first)
                    text += ',';
                first = false;
                text += TableKeyText(L, -2);
                text += LuaValueText(L, false);
            }
            lua_pop(L, 1);
        }
        text += '}';
        return text;
    }
    case LUA_TFUNCTION:
        return "function";
    case LUA_TUSERDATA:
        return "userdata";
    case LUA_TTHREAD:
        return "thread";
    default:
        return std::string();
    }
}

int LuaStackDepth(lua_State* L)
{
    lua_Debug record{};
    int levels = 0;
    while (lua_getstack(L, levels, &record))
        ++levels;
    return levels - 1;
}

TLuaDebugger::TLuaDebugger(TDebugChannel& channel, TLuaProfiler& profiler)
    : m_channel(channel), m_profiler(profiler), m_breakpointsByLine(kBreakpointLineBuckets),
      m_exit([](int code) {
          std::fflush(nullptr);
          std::_Exit(code);
      }),
      m_sleep([](int milliseconds) { MilliSleep(milliseconds); })
{
    s_pLastDebugger = this;
}

TLuaDebugger::~TLuaDebugger()
{
    if (s_pActiveDebugger == this)
        s_pActiveDebugger = nullptr;
    if (s_pLastDebugger == this)
        s_pLastDebugger = nullptr;
}

TLuaDebugger* TLuaDebugger::GetActive()
{
    return s_pActiveDebugger ? s_pActiveDebugger : s_pLastDebugger;
}

void TLuaDebugger::RequestPause()
{
    m_bPauseRequested = true;
    UpdateLineEvents(m_pAttached);
}

void TLuaDebugger::NoteBreakpointSources()
{
    m_breakpointSources.clear();
    for (const TBreakpoint& breakpoint : m_breakpoints)
        m_breakpointSources.insert(breakpoint.m_strSource);
    m_bSourceHasBreakpoints = m_breakpointSources.count(m_strCurrentSource) > 0;
    UpdateLineEvents(m_pAttached);
}

void TLuaDebugger::UpdateLineEvents(lua_State* L)
{
    // The hook mask belongs to the whole Lua state, coroutines included: a hook call from a
    // coroutine switches line events for the attached state.
    if (!L || !m_pAttached || !SameLuaState(L, m_pAttached))
        return;
    // Inside a coroutine they stay on while any breakpoint is set: after a yield its thread
    // resumes where it was, with no call event naming the source.
    const bool inCoroutine = (L != m_pAttached || m_bResuming) && !m_breakpoints.empty();
    const bool wanted = !m_modes.m_bLuaProfiler && (m_bPauseRequested || m_bStepOver || m_bStepOut ||
                                                    m_bSourceHasBreakpoints || inCoroutine);
    if (wanted == m_bLineEvents)
        return;
    m_bLineEvents = wanted;
    lua_sethook(m_pAttached, &TLuaDebugger::LuaDebugHook,
                LUA_MASKCALL | LUA_MASKRET | (wanted ? LUA_MASKLINE : 0), 0);
}

void TLuaDebugger::AddBreakpoints(std::string_view payload)
{
    for (TBreakpointSpec& spec : ParseBreakpointList(payload)) {
        const int index = static_cast<int>(m_breakpoints.size());
        m_breakpoints.push_back({spec.m_iLine, std::move(spec.m_strSource)});
        int& list = m_breakpointsByLine[static_cast<uint32_t>(m_breakpoints.back().m_iLine)];
        // Stored one above the position, so that a new entry (0) means "no list yet".
        if (list == 0) {
            m_lineLists.emplace_back();
            list = static_cast<int>(m_lineLists.size());
        }
        m_lineLists[static_cast<size_t>(list - 1)].push_back(index);
    }
    NoteBreakpointSources();
}

void TLuaDebugger::RebuildLineIndex()
{
    m_breakpointsByLine.clear();
    m_lineLists.clear();
    for (size_t i = 0; i < m_breakpoints.size(); ++i) {
        int& list = m_breakpointsByLine[static_cast<uint32_t>(m_breakpoints[i].m_iLine)];
        if (list == 0) {
            m_lineLists.emplace_back();
            list = static_cast<int>(m_lineLists.size());
        }
        m_lineLists[static_cast<size_t>(list - 1)].push_back(static_cast<int>(i));
    }
}

void TLuaDebugger::RemoveBreakpoints(std::string_view payload)
{
    const std::vector<TBreakpointSpec> pairs = ParseBreakpointList(payload);
    if (!pairs.empty()) {
        // Each pair removes the first equal record left: all in all, per named breakpoint, as
        // many of its first records as pairs name it. One pass over the list does that.
        std::unordered_map<TBreakpointKey, int, TBreakpointKeyHash> requested;
        requested.reserve(pairs.size());
        for (const TBreakpointSpec& spec : pairs)
            ++requested[TBreakpointKey{spec.m_iLine, spec.m_strSource}];
        size_t kept = 0;
        for (size_t i = 0; i < m_breakpoints.size(); ++i) {
            const auto found =
                requested.find(TBreakpointKey{m_breakpoints[i].m_iLine, m_breakpoints[i].m_strSource});
            if (found != requested.end() && found->second > 0) {
                --found->second;
                continue;
            }
            if (kept != i)
                m_breakpoints[kept] = std::move(m_breakpoints[i]);
            ++kept;
        }
        if (kept != m_breakpoints.size()) {
            m_breakpoints.resize(kept);
            RebuildLineIndex();
        }
    }
    NoteBreakpointSources();
}

bool TLuaDebugger::ResumesACoroutine(lua_State* L) const
{
    if (m_pResumeFunction && lua_topointer(L, -1) == m_pResumeFunction)
        return true;
    // A function made by coroutine.wrap holds its coroutine as its C upvalue.
    if (!lua_iscfunction(L, -1) || !lua_getupvalue(L, -1, 1))
        return false;
    const bool wrapped = lua_type(L, -1) == LUA_TTHREAD;
    lua_pop(L, 1);
    return wrapped;
}

bool TLuaDebugger::BreakpointAt(int line) const
{
    const int* list = m_breakpointsByLine.find(static_cast<uint32_t>(line));
    if (!list)
        return false;
    for (int index : m_lineLists[static_cast<size_t>(*list - 1)])
        if (m_breakpoints[static_cast<size_t>(index)].m_strSource == m_strCurrentSource)
            return true;
    return false;
}

void TLuaDebugger::Attach(lua_State* L)
{
    if (!L)
        return;
    s_pActiveDebugger = this;
    m_pAttached = L;
    m_pEventThread = L;
    // coroutine.resume as the state has it, read without metamethods.
    m_pResumeFunction = nullptr;
    lua_pushliteral(L, "coroutine");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, -1)) {
        lua_pushliteral(L, "resume");
        lua_rawget(L, -2);
        m_pResumeFunction = lua_iscfunction(L, -1) ? lua_topointer(L, -1) : nullptr;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_FLUSH);
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    // Until the first call or return event names the running source, every line is watched. The
    // source named before a detach is forgotten: the state may run anything since, and the first
    // event naming that same source must still decide about line events.
    m_strCurrentSource.clear();
    m_bLineEvents = true;
    m_bSourceHasBreakpoints = true;
    lua_sethook(L, &TLuaDebugger::LuaDebugHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE, 0);
}

void TLuaDebugger::Detach(lua_State* L)
{
    if (L) {
        lua_sethook(L, nullptr, 0, 0);
        luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON);
    }
    if (L == m_pAttached)
        m_pAttached = nullptr;
    if (s_pActiveDebugger == this)
        s_pActiveDebugger = nullptr;
}

void TLuaDebugger::LuaDebugHook(lua_State* L, lua_Debug* record)
{
    if (s_pActiveDebugger)
        s_pActiveDebugger->OnHook(L, record);
}

void TLuaDebugger::OnHook(lua_State* L, lua_Debug* record)
{
    // A coroutine resumed, or one that yielded, runs on in a function no call event named.
    const bool threadChanged = L != m_pEventThread;
    m_pEventThread = L;
    m_bResuming = false;
    const bool callOrReturn = record->event == LUA_HOOKCALL || record->event == LUA_HOOKRET;
    if (record->event == LUA_HOOKRET) {
        NoteReturnedTo(L);
    } else if (record->event == LUA_HOOKCALL || (threadChanged && record->event == LUA_HOOKLINE)) {
        // A call of a C function may resume a coroutine, which goes on after its yield without a
        // call event: while line events are off, the function is looked at.
        const bool watchResume = record->event == LUA_HOOKCALL && !m_bLineEvents && !m_breakpoints.empty();
        // Only the source is needed here; a stop and the profiler read the rest themselves.
        lua_getinfo(L, watchResume ? "Sf" : "S", record);
        if (record->what && std::strcmp(record->what, "C") != 0)
            SetCurrentSource(record->source);
        else if (watchResume)
            m_bResuming = ResumesACoroutine(L);
        if (watchResume)
            lua_pop(L, 1);
    }
    if (callOrReturn) {
        if (m_bPauseRequested)
            LuaDebuggerStop(L, record, nullptr);
        if (m_modes.m_bLuaProfiler)
            m_profiler.Step(L);
        UpdateLineEvents(L);
        return;
    }
    if (record->event != LUA_HOOKLINE || m_modes.m_bLuaProfiler)
        return;
    m_iCurrentLine = record->currentline;
    if (m_bPauseRequested) {
        LuaDebuggerStop(L, record, nullptr);
    } else if (m_bStepOver) {
        const int depth = LuaStackDepth(L);
        if (depth < m_iStopDepth || (depth == m_iStopDepth && m_iCurrentLine != m_iStopLine))
            LuaDebuggerStop(L, record, nullptr);
    } else if (m_bStepOut) {
        if (LuaStackDepth(L) < m_iStopDepth)
            LuaDebuggerStop(L, record, nullptr);
    } else if (BreakpointAt(m_iCurrentLine)) {
        LuaDebuggerStop(L, record, nullptr);
    }
    UpdateLineEvents(L);
}

void TLuaDebugger::SetCurrentSource(const char* source)
{
    if (!source)
        source = "";
    if (m_strCurrentSource != source) {
        m_strCurrentSource.assign(source);
        m_bSourceHasBreakpoints = m_breakpointSources.count(m_strCurrentSource) > 0;
    }
}

void TLuaDebugger::NoteReturnedTo(lua_State* L)
{
    // The returning function is level 0; the next lines run in the first Lua function above it
    // (C functions in between, pcall or the host, have no lines). Without one the return leaves
    // Lua, and the next call event names the source.
    lua_Debug caller;
    for (int level = 1; lua_getstack(L, level, &caller); ++level) {
        lua_getinfo(L, "S", &caller);
        if (caller.what && std::strcmp(caller.what, "C") != 0) {
            SetCurrentSource(caller.source);
            return;
        }
    }
}

void TLuaDebugger::LuaDebuggerStop(lua_State* L, lua_Debug* record, const std::string* error)
{
    if (!m_channel.IsConnected())
        return;
    std::string payload;
    AppendTextField(payload, error ? std::string_view(*error) : std::string_view());
    int levels = 0;
    for (; lua_getstack(L, levels, record); ++levels) {
        if (!lua_checkstack(L, 4))
            break;
        const int top = lua_gettop(L);
        lua_getinfo(L, "lnSf", record);
        const int function = lua_gettop(L);
        AppendTextField(payload, record->source ? record->source : "");
        AppendTextField(payload, record->name ? record->name : "");
        AppendIntField(payload, record->currentline);
        std::string block;
        for (int i = 1;; ++i) {
            const char* name = lua_getupvalue(L, function, i);
            if (!name)
                break;
            AppendVariableEntry(block, L, name);
            lua_pop(L, 1);
        }
        AppendTextField(payload, block);
        block.clear();
        for (int i = 1;; ++i) {
            const char* name = lua_getlocal(L, record, i);
            if (!name)
                break;
            if (std::strcmp(name, "(*temporary)") != 0)
                AppendVariableEntry(block, L, name);
            lua_pop(L, 1);
        }
        AppendTextField(payload, block);
        lua_settop(L, top);
    }
    if (*m_szCurrentHookName) {
        AppendIntField(payload, static_cast<int64_t>(std::strlen(m_szCurrentHookName)) + 1);
        payload += '#';
        payload += m_szCurrentHookName;
        payload += ';';
        payload += "0;;-1;0;;0;;";
    }
    m_channel.SendMessage(kDebugStack, payload);
    m_bPauseRequested = false;
    m_bStepOver = false;
    m_bStepOut = false;
    m_channel.SendCode(kDebugBreak);
    WaitForCommand(levels);
}

void TLuaDebugger::WaitForCommand(int levels)
{
    std::string payload;
    for (;;) {
        // A closed link ends the process in the link; without a process end (tests) the script
        // simply goes on.
        if (!m_channel.IsConnected())
            return;
        const int64_t code = m_channel.Receive(payload);
        if (code == kDebugContinue)
            return;
        if (code == kDebugStepInto) {
            m_bPauseRequested = true;
            return;
        }
        if (code == kDebugStepOver) {
            m_iStopDepth = levels - 1;
            m_iStopLine = m_iCurrentLine;
            m_bStepOver = true;
            return;
        }
        if (code == kDebugStepOut) {
            m_iStopDepth = levels - 1;
            m_bStepOut = true;
            return;
        }
        if (code == kDebugExit) {
            m_exit(0);
            return;
        }
        if (code == kDebugSetBreakpoints)
            AddBreakpoints(payload);
        else if (code == kDebugDeleteBreakpoints)
            RemoveBreakpoints(payload);
        m_sleep(kStopPollMs);
    }
}

void TLuaDebugger::LuaProfilerStopTimer()
{
    if (m_modes.m_bLuaProfiler)
        m_profiler.StopTimer();
}

lua_CFunction TLuaDebugger::GetErrorReporter()
{
    return &TLuaDebugger::DebugError;
}

int TLuaDebugger::DebugError(lua_State* L)
{
    size_t length = 0;
    const char* text = lua_gettop(L) >= 1 ? lua_tolstring(L, -1, &length) : nullptr;
    const std::string message = text ? std::string(text, length) : std::string();
    TLuaDebugger* debugger = GetActive();
    if (debugger && !debugger->m_modes.m_bLuaProfiler && !debugger->m_modes.m_bFrameProfiler &&
        !debugger->m_modes.m_bRemoteConsoleOpen) {
        lua_Debug record{};
        debugger->LuaDebuggerStop(L, &record, &message);
    }
    if (GetLogLevel() < eLogInfo)
        return 0;
    LogMessage(u"%s", FromUTF8(message));
    const int top = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "traceback");
        lua_remove(L, -2);
        lua_pcall(L, 0, 1, 0);
        size_t traceLength = 0;
        const char* trace = lua_tolstring(L, -1, &traceLength);
        LogMessage(u"%s", FromUTF8(trace ? std::string_view(trace, traceLength) : std::string_view()));
    }
    lua_settop(L, top);
    return 0;
}
