// The draw callback of a script shader: RunShaderDrawCallback on an empty Lua function, 10,000
// calls per iteration, beside lua_pcall of the same function with one reused table filled with
// the same 16 numbers, measured in the same run; the Lua heap's growth over the run is shown.

#include <string>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "baselib/log.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/scripting/scriptValues.h"
#include "support/benchtable.h"

namespace
{

using namespace qjbench;

constexpr int kCalls = 10000;

const float kQuad[16] = {10, 20, 0, 0, 42, 20, 1, 0, 42, 52, 1, 1, 10, 52, 0, 1};

/// The script host with the empty draw function, started once.
lua_State* State()
{
    static lua_State* s_state = [] {
        SetLogLevel(eLogError);
        StartScripting(nullptr, u"", u"");
        lua_State* L = GetLuaState();
        if (L)
            luaL_dostring(L, "function emptyDraw(quad) end");
        return L;
    }();
    return s_state;
}

double LuaKilobytes(lua_State* L)
{
    return lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0;
}

void BM_ShaderDrawCallback(benchmark::State& state)
{
    lua_State* L = State();
    if (!L) {
        state.SkipWithError("no Lua state");
        return;
    }
    const std::string name = "emptyDraw";
    RunShaderDrawCallback(name, kQuad); // the table exists from now on
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCSTOP, 0);
    const double kilobytes = LuaKilobytes(L);
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i)
            RunShaderDrawCallback(name, kQuad);
    state.counters["lua_kb_growth"] = LuaKilobytes(L) - kilobytes;
    lua_gc(L, LUA_GCRESTART, 0);
}

void BM_PcallReusedTable(benchmark::State& state)
{
    lua_State* L = State();
    if (!L) {
        state.SkipWithError("no Lua state");
        return;
    }
    lua_createtable(L, 16, 0);
    const int table = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            lua_getglobal(L, "emptyDraw");
            lua_rawgeti(L, LUA_REGISTRYINDEX, table);
            for (int k = 0; k < 16; ++k) {
                lua_pushnumber(L, static_cast<lua_Number>(kQuad[k]));
                lua_rawseti(L, -2, k + 1);
            }
            if (lua_pcall(L, 1, 0, 0) != 0)
                lua_pop(L, 1);
        }
    }
    luaL_unref(L, LUA_REGISTRYINDEX, table);
}

} // namespace

int main(int argc, char** argv)
{
    Compare("shader_draw_callback", "`RunShaderDrawCallback`", "10,000 calls of an empty Lua function",
            "`lua_pcall` of it with one reused table filled with the same 16 numbers", TimeAtMost(2.0),
            BM_ShaderDrawCallback, BM_PcallReusedTable);
    const int result = RunComparisons(argc, argv);
    ShutdownScripting();
    return result;
}
