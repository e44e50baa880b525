// The Lua debugger's hook: a script of calls and loops with the hook and 100 breakpoints (none
// hit, in the game's other scripts) beside the same script without the hook, both with LuaJIT's
// compiler off as the hook needs it. Notes: the same with a breakpoint in the running script
// (which needs Lua's line events), and the Lua call-tree profiler's cost per call at stack
// depths 10 and 50. And LDEL of 100,000 pairs against 100,000 breakpoints, every pair matching
// or none, beside LSET of the same pairs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <luajit.h>

#include "baselib/log.h"
#include "qjplayer/console/luaDebugger.h"
#include "qjplayer/console/luaProfiler.h"
#include "support/benchtable.h"
#include "support/scripteddebugchannel.h"

namespace
{

using namespace qjbench;

/// A Lua workload as game scripts run it: texts formatted and changed through the string
/// library, tables filled, arithmetic through the math library.
constexpr const char* kDebuggerWorkload = "local names = {'lantern', 'key', 'moth', 'door'}\n"
                                          "local log = {}\n"
                                          "local total = 0\n"
                                          "for i = 1, 20000 do\n"
                                          "  local name = names[i % 4 + 1]\n"
                                          "  local line = string.format('%s has %d items', name, i)\n"
                                          "  log[#log % 32 + 1] = line:upper()\n"
                                          "  if #name > 3 then total = total + math.floor(i / 3) end\n"
                                          "end\n"
                                          "return total\n";

/// The worst case for the hook: one call of a tiny Lua function per loop pass, nothing else.
constexpr const char* kDebuggerCallLoop = "local function add(a, b) return a + b end\n"
                                          "local sum = 0\n"
                                          "for i = 1, 200000 do\n"
                                          "  sum = add(sum, i)\n"
                                          "end\n"
                                          "return sum\n";

struct TDebuggerBench {
    TDebuggerBench()
    {
        SetLogLevel(eLogError);
        L = luaL_newstate();
        luaL_openlibs(L);
        for (int line = 1; line <= 50; ++line)
            list += "other.lua;" + std::to_string(line) + ";(30," + std::to_string(line) + ");" +
                    std::to_string(line) + ";";
        debugger.AddBreakpoints(list);
    }
    ~TDebuggerBench() { lua_close(L); }

    /// Runs the workload once per iteration with the hook attached or not, the compiler off.
    void Run(benchmark::State& state, bool hook)
    {
        if (luaL_loadbuffer(L, kDebuggerWorkload, std::strlen(kDebuggerWorkload), "bench.lua") != 0) {
            state.SkipWithError("the workload does not load");
            return;
        }
        const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
        if (hook) {
            debugger.Attach(L);
        } else {
            luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_FLUSH);
            luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
        }
        for (auto _ : state) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
            if (lua_pcall(L, 0, 1, 0) != 0) {
                state.SkipWithError(lua_tostring(L, -1));
                break;
            }
            benchmark::DoNotOptimize(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        if (!channel.AllSent().empty())
            state.SkipWithError("a breakpoint was hit");
        debugger.Detach(L);
        luaL_unref(L, LUA_REGISTRYINDEX, chunk);
    }

    lua_State* L = nullptr;
    std::string list;
    TScriptedDebugChannel channel;
    TLuaProfiler profiler;
    TLuaDebugger debugger{channel, profiler};
};

TDebuggerBench& Bench()
{
    static TDebuggerBench s_bench;
    return s_bench;
}

void BM_WithDebugHook(benchmark::State& state)
{
    Bench().Run(state, true);
}

void BM_WithoutDebugHook(benchmark::State& state)
{
    Bench().Run(state, false);
}

/// Milliseconds of the best of three runs of code, with the hook and the breakpoints of list, or
/// without any hook; the compiler off.
double TimeScript(const char* code, bool hook, const std::string& list)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    TScriptedDebugChannel channel;
    TLuaProfiler profiler;
    TLuaDebugger debugger(channel, profiler);
    debugger.AddBreakpoints(list);
    luaL_loadbuffer(L, code, std::strlen(code), "bench.lua");
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    if (hook)
        debugger.Attach(L);
    else
        luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto begin = std::chrono::steady_clock::now();
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_pcall(L, 0, 0, 0);
        best = std::min(
            best,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    debugger.Detach(L);
    lua_close(L);
    return best;
}

void NoteCallLoop(const char* what, const std::string& list)
{
    const double with = TimeScript(kDebuggerCallLoop, true, list);
    const double without = TimeScript(kDebuggerCallLoop, false, list);
    char line[240];
    std::snprintf(
        line, sizeof line,
        "Debug hook on a loop of 200,000 calls of a tiny function, %s: %.1f ms against %.1f ms without "
        "the hook, %.1fx",
        what, with, without, with / without);
    AddNote(line);
}

/// Seconds for calls calls of a leaf function made at the given stack depth, with the Lua
/// call-tree profiler on or without any hook (the compiler off in both).
double TimeCallsAtDepth(int depth, int calls, bool profile)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    TScriptedDebugChannel channel;
    TLuaProfiler profiler;
    TLuaDebugger debugger(channel, profiler);
    debugger.GetModes().m_bLuaProfiler = profile;
    const std::string code = "local function leaf() end\n"
                             "local function down(n, calls)\n"
                             "  if n > 0 then local r = down(n - 1, calls) return r end\n"
                             "  for i = 1, calls do leaf() end\n"
                             "  return 0\n"
                             "end\n"
                             "return down(" +
                             std::to_string(depth - 2) + ", " + std::to_string(calls) + ")\n";
    luaL_loadbuffer(L, code.data(), code.size(), "depth.lua");
    if (profile) {
        debugger.Attach(L);
    } else {
        luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    }
    const auto begin = std::chrono::steady_clock::now();
    lua_pcall(L, 0, 0, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    debugger.Detach(L);
    lua_close(L);
    return seconds;
}

void NoteProfilerCost(int depth)
{
    constexpr int kCalls = 20000;
    double best = 1e9;
    for (int round = 0; round < 3; ++round)
        best = std::min(best, TimeCallsAtDepth(depth, kCalls, true) - TimeCallsAtDepth(depth, kCalls, false));
    char line[160];
    std::snprintf(line, sizeof line,
                  "Lua call-tree profiler: %.2f us per call (call and return events) at stack depth %d",
                  best / kCalls * 1e6, depth);
    AddNote(line);
}

/// 100,000 breakpoints (1,000 sources of 100 lines) as an LSET or LDEL payload of sources named
/// from prefix.
std::string BreakpointPairs(const std::string& prefix)
{
    std::string pairs;
    for (int source = 0; source < 1000; ++source)
        for (int line = 1; line <= 100; ++line)
            pairs += prefix + std::to_string(source) + ".lua;" + std::to_string(line) + ";";
    return pairs;
}

/// LDEL of 100,000 pairs against 100,000 breakpoints: all of them (range 1) or none (range 0).
/// The breakpoints are set outside the timing, in a new debugger each time.
void BM_RemoveBreakpoints(benchmark::State& state)
{
    static const std::string set = BreakpointPairs("script");
    static const std::string other = BreakpointPairs("other");
    const bool all = state.range(0) == 1;
    TScriptedDebugChannel channel;
    TLuaProfiler profiler;
    for (auto _ : state) {
        state.PauseTiming();
        auto debugger = std::make_unique<TLuaDebugger>(channel, profiler);
        debugger->AddBreakpoints(set);
        state.ResumeTiming();
        debugger->RemoveBreakpoints(all ? set : other);
        state.PauseTiming();
        if (debugger->GetBreakpoints().size() != (all ? 0u : 100000u))
            state.SkipWithError("LDEL left the wrong breakpoints");
        debugger.reset();
        state.ResumeTiming();
    }
}

/// LSET of the same 100,000 pairs into a new debugger.
void BM_SetBreakpoints(benchmark::State& state)
{
    static const std::string set = BreakpointPairs("script");
    TScriptedDebugChannel channel;
    TLuaProfiler profiler;
    for (auto _ : state) {
        state.PauseTiming();
        auto debugger = std::make_unique<TLuaDebugger>(channel, profiler);
        state.ResumeTiming();
        debugger->AddBreakpoints(set);
        state.PauseTiming();
        debugger.reset();
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char** argv)
{
    Compare("lua_debug_hook", "Lua script with the debug hook and 100 breakpoints (none hit)",
            "20,000 passes of text formatting, tables and arithmetic",
            "the same script without the hook, compiler off too", TimeAtMost(3.0), BM_WithDebugHook,
            BM_WithoutDebugHook);
    for (const bool all : {true, false}) {
        const TPair removal =
            Compare(all ? "lua_debugger_ldel_all" : "lua_debugger_ldel_none",
                    all ? "LDEL (`RemoveBreakpoints`), every pair matching"
                        : "LDEL (`RemoveBreakpoints`), no pair matching",
                    "100,000 pairs against 100,000 breakpoints (1,000 sources of 100 lines)",
                    "LSET (`AddBreakpoints`) of the same pairs", TimeAtMost(8.0), BM_RemoveBreakpoints,
                    BM_SetBreakpoints);
        removal.m_pMeasured->Arg(all ? 1 : 0);
    }
    NoteCallLoop("100 breakpoints in other scripts", Bench().list);
    NoteCallLoop("a breakpoint in the running script (Lua's line events on)", "bench.lua;100;");
    NoteProfilerCost(10);
    NoteProfilerCost(50);
    return RunComparisons(argc, argv);
}
