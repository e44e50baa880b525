// The scripts' variables in savegames: saving and restoring globals held in
// nested tables with the built writer and reader, beside a plain Lua
// serializer that writes the same data as Lua text and loads it back, measured
// in the same run; and the same save and restore at a tenth of the size. The same
// again for one global table of 100,000 entries.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "baselib/log.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/scripting/luaSavegame.h"
#include "qjplayer/scripting/scriptingutils.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "support/benchtable.h"
#include "support/tempdir.h"

namespace
{

using namespace qjbench;

/// An empty game with the player's script host started on it, made once for every benchmark.
struct TSavegameScripting {
    TSavegameScripting()
    {
        SetLogLevel(eLogError);
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        game.NewGame();
        InitPlayerScripting(&game, u"", u"");
    }
    TTempDir config;
    TGloamcrestGame game;
};

TSavegameScripting& Scripting()
{
    static TSavegameScripting s_scripting;
    return s_scripting;
}

/// Globals v1 .. v(count/100), each a table of 10 tables of 10 numbers and strings: count values.
/// With flat, one global v1 whose table holds the count values itself (a tile map, a set of
/// visited flags).
void MakeGlobals(lua_State* L, int count, bool flat)
{
    const std::string code =
        "for i = 1, 100000 do _G['v' .. i] = nil end\n" +
        (flat ? "local t = {} for k = 1, " + std::to_string(count) +
                    " do t[k] = (k % 2 == 0) and k or 's' .. k end v1 = t"
              : "for i = 1, " + std::to_string(count / 100) +
                    " do local t = {}\n"
                    "  for j = 1, 10 do local u = {} for k = 1, 10 do u[k] = (k % 2 == 0) and i * k or "
                    "'s' .. k end t['t' .. j] = u end\n"
                    "  _G['v' .. i] = t end");
    luaL_dostring(L, code.c_str());
}

/// The number of globals MakeGlobals makes.
int GlobalCount(int count, bool flat)
{
    return flat ? 1 : count / 100;
}

/// The plain serializer: the globals v1 .. vN as one Lua text, loaded back and set again.
constexpr const char* kPlainSerializer = R"(
local function write(value, out)
  if type(value) == 'table' then
    out[#out + 1] = '{'
    for k, v in pairs(value) do
      out[#out + 1] = '[' .. (type(k) == 'string' and string.format('%q', k) or tostring(k)) .. ']='
      write(v, out)
      out[#out + 1] = ','
    end
    out[#out + 1] = '}'
  elseif type(value) == 'string' then
    out[#out + 1] = string.format('%q', value)
  else
    out[#out + 1] = tostring(value)
  end
end
function plainSaveRestore(count)
  local out = {'return {'}
  for i = 1, count do out[#out + 1] = '[' .. i .. ']=' write(_G['v' .. i], out) out[#out + 1] = ',' end
  out[#out + 1] = '}'
  local saved = table.concat(out)
  for i = 1, count do _G['v' .. i] = nil end
  local restored = loadstring(saved)()
  for i = 1, count do _G['v' .. i] = restored[i] end
end
)";

void BM_SaveRestore(benchmark::State& state)
{
    TSavegameScripting& scripting = Scripting();
    lua_State* L = GetLuaState();
    if (!L) {
        state.SkipWithError("no Lua state");
        return;
    }
    MakeGlobals(L, static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        scripting.game.ClearSavegameTable(eScriptVariables);
        SaveLuaVariables(&scripting.game);
        RestoreLuaVariables(&scripting.game);
    }
    scripting.game.ClearSavegameTable(eScriptVariables);
}

void BM_PlainSerializer(benchmark::State& state)
{
    Scripting();
    lua_State* L = GetLuaState();
    if (!L) {
        state.SkipWithError("no Lua state");
        return;
    }
    luaL_dostring(L, kPlainSerializer);
    const int count = static_cast<int>(state.range(0));
    const bool flat = state.range(1) != 0;
    MakeGlobals(L, count, flat);
    for (auto _ : state) {
        lua_getglobal(L, "plainSaveRestore");
        lua_pushinteger(L, GlobalCount(count, flat));
        if (lua_pcall(L, 1, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_pop(L, 1);
            break;
        }
    }
}

/// One row of a save and restore beside a baseline; each run's arguments: the number of values
/// and 1 for one flat global table, 0 for nested tables in globals.
void SaveRestoreRow(const std::string& id, const std::string& workload, const std::string& baseline,
                    double limit, TBenchFunction baselineFn, std::vector<int64_t> measuredArgs,
                    std::vector<int64_t> baselineArgs)
{
    const TPair pair = Compare(id, "`SaveLuaVariables` and `RestoreLuaVariables`", workload, baseline,
                               TimeAtMost(limit), BM_SaveRestore, std::move(baselineFn));
    pair.m_pMeasured->Args(measuredArgs);
    pair.m_pBaseline->Args(baselineArgs);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string plain = "a plain Lua serializer writing the same data as text and loading it back";
    SaveRestoreRow("lua_savegame_10000", "10,000 values in 100 globals of nested tables", plain, 3.0,
                   BM_PlainSerializer, {10000, 0}, {10000, 0});
    SaveRestoreRow("lua_savegame_scaling", "10,000 values in 100 globals of nested tables",
                   "the same with 1,000 values in 10 globals", 12.0, BM_SaveRestore, {10000, 0}, {1000, 0});
    SaveRestoreRow("lua_savegame_table_100000", "one global table of 100,000 numbers and strings", plain, 3.0,
                   BM_PlainSerializer, {100000, 1}, {100000, 1});
    SaveRestoreRow("lua_savegame_table_scaling", "one global table of 100,000 numbers and strings",
                   "the same with 10,000 entries", 12.0, BM_SaveRestore, {100000, 1}, {10000, 1});
    const int result = RunComparisons(argc, argv);
    ShutdownScripting();
    return result;
}
