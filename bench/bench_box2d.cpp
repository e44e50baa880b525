// The b2 module's call cost: a body's angle read through its generated wrapper beside a bare Lua
// C function reading the same float, and the position (a borrowed object from the per-address
// cache) and the method-call form beside the same baseline, measured in the same run. Those two
// spend most of their time in the tolua runtime (its object cache and its class lookup): their
// limits record what that costs rather than a goal.

#include <new>
#include <string>

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <lua.hpp>
#include <tolua++.h>

#include "bindings/Box2D.h"
#include "support/benchtable.h"

namespace
{

using namespace qjbench;

/// Calls per benchmark iteration.
constexpr int kCalls = 1000000;

/// The baseline: the body behind the object at 1, its angle pushed without any check.
int BareAngle(lua_State* L)
{
    const b2Body* body = *static_cast<b2Body**>(lua_touserdata(L, 1));
    lua_pushnumber(L, body->GetAngle());
    return 1;
}

/// The field baseline: a userdata holding a vector, its x read and written by bare C metamethods.
int BareIndex(lua_State* L)
{
    const auto* v = static_cast<const b2Vec2*>(lua_touserdata(L, 1));
    const char* key = lua_tostring(L, 2);
    lua_pushnumber(L, key && key[0] == 'x' ? v->x : v->y);
    return 1;
}

int BareNewIndex(lua_State* L)
{
    auto* v = static_cast<b2Vec2*>(lua_touserdata(L, 1));
    const char* key = lua_tostring(L, 2);
    (key && key[0] == 'x' ? v->x : v->y) = static_cast<float>(lua_tonumber(L, 3));
    return 0;
}

int NewBareVector(lua_State* L)
{
    new (lua_newuserdata(L, sizeof(b2Vec2))) b2Vec2(0.0f, 0.0f);
    if (luaL_newmetatable(L, "bench.vector")) {
        lua_pushcfunction(L, BareIndex);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, BareNewIndex);
        lua_setfield(L, -2, "__newindex");
    }
    lua_setmetatable(L, -2);
    return 1;
}

/// A state with the module, a world and one dynamic body in the global body.
lua_State* State()
{
    static lua_State* s_pState = [] {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        tolua_Box2D_open(L);
        lua_register(L, "bareAngle", BareAngle);
        lua_register(L, "newBareVector", NewBareVector);
        luaL_dostring(L, "world = b2.World(b2.Vec2(0, -10)) local def = b2.BodyDef() def.type = 2 "
                         "body = world:CreateBody(def)");
        luaL_dostring(L, "vector = b2.Vec2(0, 0) bareVector = newBareVector()");
        return L;
    }();
    return s_pState;
}

void RunCode(benchmark::State& state, const std::string& code)
{
    lua_State* L = State();
    if (luaL_loadstring(L, code.c_str()) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_pop(L, 1);
        return;
    }
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        if (lua_pcall(L, 0, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_pop(L, 1);
            break;
        }
    }
    luaL_unref(L, LUA_REGISTRYINDEX, chunk);
}

void RunChunk(benchmark::State& state, const std::string& call)
{
    RunCode(state, "local GetAngle, GetPosition = b2.Body.GetAngle, b2.Body.GetPosition "
                   "local bareAngle, body = bareAngle, body local sum = 0 for i = 1, " +
                       std::to_string(kCalls) + " do local v = " + call + " if v then sum = sum + 1 end end");
}

/// Field reads and writes per benchmark iteration.
constexpr int kFieldLoops = 10000000;

void RunFieldLoop(benchmark::State& state, const char* vector)
{
    RunCode(state, std::string("local v = ") + vector + " v.x = 0 for i = 1, " + std::to_string(kFieldLoops) +
                       " do v.x = v.x + 1 end");
}

void BM_VectorField(benchmark::State& state)
{
    RunFieldLoop(state, "vector");
}

void BM_BareField(benchmark::State& state)
{
    RunFieldLoop(state, "bareVector");
}

/// Boxes in a pile on the ground, each step's world made afresh per benchmark.
constexpr int kBoxes = 1000;

void AddPile(b2World& world)
{
    b2BodyDef groundDef;
    groundDef.position.Set(0.0f, -10.0f);
    b2PolygonShape ground;
    ground.SetAsBox(500.0f, 10.0f);
    world.CreateBody(&groundDef)->CreateFixture(&ground, 0.0f);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    for (int i = 0; i < kBoxes; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(static_cast<float>(i % 40) * 1.1f - 22.0f, 0.5f + static_cast<float>(i / 40) * 1.05f);
        world.CreateBody(&def)->CreateFixture(&box, 1.0f);
    }
}

/// Steps per benchmark iteration, each iteration on a new pile so that both sides step the same scenes.
constexpr int kSteps = 60;

void BM_ScriptStep(benchmark::State& state)
{
    lua_State* L = State();
    luaL_loadstring(L, ("for i = 1, " + std::to_string(kSteps) + " do pileWorld:Step(1 / 60, 8, 3) end").c_str());
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        luaL_dostring(L, "pileWorld = b2.World:new(b2.Vec2(0, -10))");
        lua_getglobal(L, "pileWorld");
        AddPile(*static_cast<b2World*>(tolua_tousertype(L, -1, nullptr)));
        lua_pop(L, 1);
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        if (lua_pcall(L, 0, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_pop(L, 1);
            break;
        }
        luaL_dostring(L, "pileWorld:delete() pileWorld = nil");
    }
    luaL_unref(L, LUA_REGISTRYINDEX, chunk);
}

void BM_DirectStep(benchmark::State& state)
{
    for (auto _ : state) {
        auto* world = new b2World(b2Vec2(0.0f, -10.0f));
        AddPile(*world);
        for (int i = 0; i < kSteps; ++i)
            world->Step(1.0f / 60.0f, 8, 3);
        delete world;
    }
}

void BM_WrapperAngle(benchmark::State& state)
{
    RunChunk(state, "GetAngle(body)");
}

void BM_MethodAngle(benchmark::State& state)
{
    RunChunk(state, "body:GetAngle()");
}

void BM_WrapperPosition(benchmark::State& state)
{
    RunChunk(state, "GetPosition(body)");
}

void BM_BareAngle(benchmark::State& state)
{
    RunChunk(state, "bareAngle(body)");
}

} // namespace

int main(int argc, char** argv)
{
    // The wrapper's checks make seven calls into the Lua library (type, metatable, the class's
    // comparison, pop, argument count, userdata, push) where the bare function makes two; those
    // calls take about 60% of the wrapper's time: 2.27-2.55x pinned on a loaded machine.
    Compare("b2_get_angle", "`GetAngle` of a body through its wrapper", "1,000,000 calls",
            "a bare Lua C function reading the same float", TimeAtMost(3.0), BM_WrapperAngle, BM_BareAngle);
    Compare("b2_get_position", "`GetPosition` of a body (borrowed, per-address cache)", "1,000,000 calls",
            "a bare Lua C function reading the angle", TimeAtMost(12.0), BM_WrapperPosition, BM_BareAngle);
    Compare("b2_method_angle", "`body:GetAngle()` (method lookup through the class metatables)", "1,000,000 calls",
            "a bare Lua C function reading the angle", TimeAtMost(10.0), BM_MethodAngle, BM_BareAngle);
    Compare("b2_vec2_field", "`v.x = v.x + 1` on a `Vec2` (live-object check on each access)", "10,000,000 loops",
            "a userdata with bare C `__index`/`__newindex`", TimeAtMost(5.0), BM_VectorField, BM_BareField);
    Compare("b2_world_step", "`world:Step(1/60, 8, 3)` from a script, objects of the step retired first",
            "60 steps of 1,000 boxes falling onto a pile (a new pile each time)", "the same steps called from C++", TimeAtMost(1.1), BM_ScriptStep,
            BM_DirectStep);
    const int result = RunComparisons(argc, argv);
    lua_close(State());
    return result;
}
