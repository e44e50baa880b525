#pragma once
// The remote debugger as the player uses it: one process-wide object that
// owns the debug link, the Lua debugger and the two profilers, starts them
// from the command line's debugger host and profiling mode, polls the link at
// the start of every frame and makes the shutdown's call-tree report.

#include <functional>
#include <memory>
#include <string>

#include <lua.hpp>

#include "qjplayer/console/debugConnection.h"
#include "qjplayer/console/frameProfiler.h"
#include "qjplayer/console/luaDebugger.h"
#include "qjplayer/console/luaProfiler.h"

class TRemoteDebugger
{
  public:
    /// channel is borrowed (tests); without one the object's own connection is used.
    explicit TRemoteDebugger(TDebugChannel* channel = nullptr);
    ~TRemoteDebugger();

    TDebugConnection& GetConnection() { return m_connection; }
    TDebugChannel& GetChannel() { return *m_pChannel; }
    TFrameProfiler& GetFrameProfiler() { return m_frameProfiler; }
    TLuaProfiler& GetLuaProfiler() { return m_luaProfiler; }
    TLuaDebugger& GetDebugger() { return m_debugger; }

    /// Sets the profiling mode, installs the debugger's hooks on L (its debug hook unless the
    /// frame profiler is on), the log forwarding, the frame poll and the frame profiler; then
    /// connects and waits for the host's STRT. False when the link could not be made (the game
    /// runs without it). Main thread, once.
    bool Start(lua_State* L, const std::string& host, int port, bool luaProfiler, bool frameProfiler);
    /// The frame's first step: handles every complete message (CONS, EXIT, LDEL, LPAU, LSET).
    void DebugPoll();
    /// The call-tree report (PFLU and the 5 s wait when the Lua profiler recorded anything).
    void ReportLuaProfile();
    /// Removes every hook this object installed.
    void Uninstall(lua_State* L);

    /// Replaces what EXIT does while running (default: an SDL quit event).
    void SetQuit(std::function<void()> quit) { m_quit = std::move(quit); }
    void SetSleep(std::function<void(int)> sleep) { m_sleep = std::move(sleep); }

  private:
    TDebugConnection m_connection;
    TDebugChannel* m_pChannel;
    TFrameProfiler m_frameProfiler;
    TLuaProfiler m_luaProfiler;
    TLuaDebugger m_debugger;
    std::function<void()> m_quit;
    std::function<void(int)> m_sleep;
    bool m_bInstalled = false;
};

/// The process's remote debugger, made on first use and never destroyed (other threads may log
/// through its link until the process ends).
TRemoteDebugger& GetRemoteDebugger();
/// Whether GetRemoteDebugger has made it.
bool HasRemoteDebugger();
/// Starts the remote debugger on the script host's state when host is not empty.
void StartRemoteDebugger(const std::string& host, int port, bool luaProfiler, bool frameProfiler);
/// The shutdown's first step: the call-tree report, when a remote debugger exists.
void LuaProfilerReport();
