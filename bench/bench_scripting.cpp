// Script access to project objects over the sample game: a field read through a
// table global and the object binding, and a name lookup in a cached link-list
// table, each beside plain Lua reads through C __index functions of the same
// shape, measured in the same run; allocations of the engine side are counted.

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "baselib/log.h"
#include "baselib/stopwatch.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/objAccess.h"
#include "qjcommon/scripting/argument.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/luaHooks.h"
#include "qjcommon/scripting/zorLua.h"
#include "support/alloccount.h"
#include "support/benchtable.h"
#include "support/samplegame.h"

namespace
{

using namespace qjbench;

/// Reads per benchmark iteration.
constexpr int kReads = 1000000;

/// The sample game with the script host started on it, made once for every benchmark.
struct TScripting {
    TScripting()
    {
        SetLogLevel(eLogError);
        loaded = sample.IsLoaded();
        if (loaded)
            StartScripting(&sample.Game(), u"", u"");
    }
    TSampleGame sample;
    bool loaded = false;
};

lua_State* State()
{
    static TScripting s_scripting;
    return s_scripting.loaded ? GetLuaState() : nullptr;
}

int ReturnConstant(lua_State* L)
{
    lua_pushinteger(L, 100);
    return 1;
}

/// An __index that returns the value it was made with.
int ReturnStored(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

/// Pushes a table whose __index gives the value on top of the stack (which it replaces).
void PushIndexedBy(lua_State* L)
{
    lua_newtable(L);
    lua_newtable(L);
    lua_pushvalue(L, -3);
    lua_pushcclosure(L, ReturnStored, 1);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_remove(L, -2);
}

/// The baselines' globals: constant(), and Plain.Lighthouse.SceneObjects['Cellar door'] read
/// through three C __index functions that return stored tables and at last a stored string.
void DefineBaselines(lua_State* L)
{
    lua_register(L, "constant", ReturnConstant);
    lua_pushliteral(L, "Cellar door");
    PushIndexedBy(L);
    PushIndexedBy(L);
    PushIndexedBy(L);
    lua_setglobal(L, "Plain");
}

/// Runs the chunk (a loop over kReads) once per iteration; counts the allocations when asked.
void RunChunk(benchmark::State& state, const std::string& code, bool countAllocations)
{
    lua_State* L = State();
    if (!L) {
        state.SkipWithError("the sample game did not load");
        return;
    }
    DefineBaselines(L);
    if (luaL_loadstring(L, code.c_str()) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_pop(L, 1);
        return;
    }
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    // A first run fills the caches (the link-list table, resolved names).
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    lua_pcall(L, 0, 0, 0);
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        if (lua_pcall(L, 0, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_pop(L, 1);
            break;
        }
    }
    if (countAllocations)
        state.counters["allocations"] = static_cast<double>(AllocationCount() - before);
    luaL_unref(L, LUA_REGISTRYINDEX, chunk);
}

std::string Loop(const std::string& read)
{
    return "local sum = 0 for i = 1, " + std::to_string(kReads) + " do local v = " + read +
           " if v then sum = sum + 1 end end";
}

void BM_FieldRead(benchmark::State& state)
{
    RunChunk(state, Loop("Scenes.Lighthouse.SceneBrightness"), true);
}

void BM_ConstantFunction(benchmark::State& state)
{
    RunChunk(state, Loop("constant()"), false);
}

void BM_LinkListName(benchmark::State& state)
{
    RunChunk(state, Loop("Scenes.Lighthouse.SceneObjects['Cellar door']"), true);
}

void BM_PlainIndexChain(benchmark::State& state)
{
    RunChunk(state, Loop("Plain.Lighthouse.SceneObjects['Cellar door']"), false);
}

/// Hook calls per benchmark iteration.
constexpr int kHookCalls = 100000;

/// The hook both runs call: the one argument back.
lua_State* HookState(benchmark::State& state)
{
    lua_State* L = State();
    if (!L) {
        state.SkipWithError("the sample game did not load");
        return nullptr;
    }
    luaL_dostring(L, "function identity(x) return x end");
    lua_gc(L, LUA_GCCOLLECT, 0);
    return L;
}

/// Lua's own memory in KB after a full collection, as collectgarbage("count") gives it.
double LuaKilobytes(lua_State* L)
{
    lua_gc(L, LUA_GCCOLLECT, 0);
    return lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0;
}

void BM_CallLuaHook(benchmark::State& state)
{
    lua_State* L = HookState(state);
    if (!L)
        return;
    TArgument argument, result;
    const TArgument* arguments[] = {&argument};
    TArgument* results[] = {&result};
    int64_t sum = 0;
    // A first batch lets LuaJIT compile its traces, which are objects of Lua's own memory too.
    for (int i = 0; i < kHookCalls; ++i) {
        argument.SetInt(i);
        result.SetType(A_INT);
        CallLuaHook("identity", arguments, results);
    }
    const double kilobytes = LuaKilobytes(L);
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        for (int i = 0; i < kHookCalls; ++i) {
            argument.SetInt(i);
            result.SetType(A_INT);
            CallLuaHook("identity", arguments, results);
            sum += result.GetInt();
        }
    }
    state.counters["allocations"] = static_cast<double>(AllocationCount() - before);
    state.counters["lua_kb_growth"] = LuaKilobytes(L) - kilobytes;
    benchmark::DoNotOptimize(sum);
}

void BM_RawLuaCall(benchmark::State& state)
{
    lua_State* L = HookState(state);
    if (!L)
        return;
    int64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kHookCalls; ++i) {
            lua_getglobal(L, "identity");
            lua_pushinteger(L, i);
            if (lua_pcall(L, 1, 1, 0) == 0)
                sum += lua_tointeger(L, -1);
            lua_pop(L, 1);
        }
    }
    benchmark::DoNotOptimize(sum);
}

/// Command calls per benchmark iteration.
constexpr int kCommandCalls = 100000;

/// The baselines of the two object commands: the same work in a bare C function.
int BareGetTime(lua_State* L)
{
    static TStopWatch s_watch;
    lua_pushinteger(L, s_watch.Time());
    return 1;
}

int BareGetObject(lua_State* L)
{
    TZorObjRef object;
    ResolveObjectPath(FromUTF8(lua_tostring(L, 1)), object, true);
    LuaPushObjectRef(L, object);
    return 1;
}

/// Runs the call kCommandCalls times in a Lua loop per iteration; reports allocations per call.
void RunCalls(benchmark::State& state, const std::string& call, bool countAllocations)
{
    lua_State* L = State();
    if (!L) {
        state.SkipWithError("the sample game did not load");
        return;
    }
    lua_register(L, "bareGetTime", BareGetTime);
    lua_register(L, "bareGetObject", BareGetObject);
    const std::string code =
        "local n = 0 for i = 1, " + std::to_string(kCommandCalls) + " do if " + call + " then n = n + 1 end end";
    if (luaL_loadstring(L, code.c_str()) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_pop(L, 1);
        return;
    }
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    lua_pcall(L, 0, 0, 0);
    const uint64_t before = AllocationCount();
    int64_t runs = 0;
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        if (lua_pcall(L, 0, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_pop(L, 1);
            break;
        }
        ++runs;
    }
    if (countAllocations && runs > 0)
        state.counters["allocations_per_call"] =
            static_cast<double>(AllocationCount() - before) / static_cast<double>(runs * kCommandCalls);
    luaL_unref(L, LUA_REGISTRYINDEX, chunk);
}

void BM_GetTime(benchmark::State& state)
{
    RunCalls(state, "getTime()", true);
}

void BM_BareGetTime(benchmark::State& state)
{
    RunCalls(state, "bareGetTime()", false);
}

void BM_GetObject(benchmark::State& state)
{
    RunCalls(state, "getObject('(4,1)')", true);
}

void BM_BareGetObject(benchmark::State& state)
{
    RunCalls(state, "bareGetObject('(4,1)')", false);
}

} // namespace

int main(int argc, char** argv)
{
    Compare("lua_field_read", "object field read (`Scenes.Lighthouse.SceneBrightness`)",
            "1,000,000 reads, sample game", "a Lua C function returning a constant", TimeAtMost(10.0),
            BM_FieldRead, BM_ConstantFunction);
    Compare("lua_linklist_name", "link-list name read (`Scenes.Lighthouse.SceneObjects['Cellar door']`)",
            "1,000,000 reads, sample game",
            "the same chain of three C __index functions returning stored values", TimeAtMost(5.0),
            BM_LinkListName, BM_PlainIndexChain);
    Compare("lua_hook_call", "`CallLuaHook` (one int argument, one int slot, `function identity(x) return x end`)",
            "100,000 calls, 0 allocations, Lua memory unchanged", "`lua_getglobal` and `lua_pcall` from C",
            TimeAtMost(3.0), BM_CallLuaHook, BM_RawLuaCall);
    Compare("lua_command_gettime", "`getTime()` through the command frame", "100,000 calls, sample game",
            "a bare `lua_CFunction` reading the same stopwatch", TimeAtMost(8.0), BM_GetTime, BM_BareGetTime);
    Compare("lua_command_getobject", "`getObject(\"(4,1)\")` through the command frame", "100,000 calls, sample game",
            "a bare `lua_CFunction` resolving the same text and pushing the object", TimeAtMost(8.0), BM_GetObject,
            BM_BareGetObject);
    const int result = RunComparisons(argc, argv);
    ShutdownScripting();
    return result;
}
