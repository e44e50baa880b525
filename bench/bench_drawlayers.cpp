// The scripts' draw layers: a painted frame that runs 100 draw-layer texts of 200 bytes beside
// calling the same texts compiled once, in the same run.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "baselib/log.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/scripting/drawFunctions.h"
#include "qjtables/gloamcrestGame.h"
#include "support/benchtable.h"
#include "support/fakegamecontrol.h"
#include "support/recordingrenderer.h"

namespace
{

using namespace qjbench;

// One pass over the 100 texts adds 0 + 1 + ... + 99 = 4,950 to the Lua global drawCount.
constexpr int kTexts = 100;
constexpr size_t kTextBytes = 200;

/// A game control over an empty game with the script host started, made once.
struct TLayerBench {
    // control receives the address of game, so game must stay declared before it: members are
    // built in declaration order.
    TLayerBench() : control(&game)
    {
        SetLogLevel(eLogError);
        StartScripting(&game, u"", u"");
        // The texts add to this global, and Lua raises an error when adding to nil, so it has to
        // exist before the first text runs.
        luaL_dostring(GetLuaState(), "drawCount = 0");
        for (int i = 0; i < kTexts; ++i) {
            // The trailing "--" starts a Lua comment that swallows the 'x' padding, so the text
            // reaches exactly 200 bytes and remains a valid chunk.
            std::string text = "local n = " + std::to_string(i) + " drawCount = drawCount + n --";
            text.resize(kTextBytes, 'x');
            texts.push_back(text);
        }
    }
    TRecordingRenderer renderer;
    TGloamcrestGame game;
    TFakeGameControl control;
    std::vector<std::string> texts;
};

TLayerBench& Bench()
{
    // Allocated and not deleted, so no destructor of it runs during static teardown at exit.
    static TLayerBench* s_bench = new TLayerBench;
    return *s_bench;
}

void BM_PaintedLayerTexts(benchmark::State& state)
{
    TLayerBench& bench = Bench();
    // The library may call this function several times with different iteration counts; clearing
    // first keeps the layer list at 100 texts.
    ClearScriptDrawFunctions();
    for (const std::string& text : bench.texts)
        AddScriptDrawFunction(1, text);
    for (auto _ : state) {
        bench.control.PaintFrame(false);
    }
    ClearScriptDrawFunctions();
}

void BM_CompiledTexts(benchmark::State& state)
{
    TLayerBench& bench = Bench();
    lua_State* L = GetLuaState();
    std::vector<int> chunks;
    for (const std::string& text : bench.texts) {
        luaL_loadbuffer(L, text.data(), text.size(), text.c_str());
        // luaL_ref pops the compiled chunk and stores it in the registry, which also keeps it from
        // being garbage collected.
        chunks.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    }
    for (auto _ : state) {
        for (int chunk : chunks) {
            // The handler is pushed before the chunk, so with no arguments it sits at index -2,
            // where lua_pcall is told to look.
            lua_getglobal(L, "debugfunc");
            lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
            lua_pcall(L, 0, 0, -2);
            // Drops the handler and a possible error message, otherwise the stack would grow with
            // each call.
            lua_settop(L, 0);
        }
    }
    for (int chunk : chunks)
        luaL_unref(L, LUA_REGISTRYINDEX, chunk);
}

} // namespace

int main(int argc, char** argv)
{
    Compare("drawlayers", "painted frame", "100 layer texts of 200 bytes", "the texts compiled once",
            TimeAtMost(3.0), BM_PaintedLayerTexts, BM_CompiledTexts);
    return RunComparisons(argc, argv);
}
