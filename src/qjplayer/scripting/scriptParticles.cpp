/*
 * Builds a particle system by running script text, and advances and draws such a system.
 * TakeScriptParticles compiles and calls the text in the shared Lua state, and ParticleBox checks
 * the value it leaves before its pointer is taken. The Lua stack is back at its former height on
 * every return.
 */
#include "qjplayer/scripting/scriptParticles.h"

#include "baselib/log.h"
#include "graphicslib/graphicsInterface.h"
#include "qjcommon/particleHaduken.h"
#include "qjcommon/scripting/zorLua.h"

namespace
{

/// The payload of the top value when it is a particle userdata, else null.
TParticles** ParticleBox(lua_State* L)
{
    void* data = lua_touserdata(L, -1);
    // A value without a metatable pushes nothing, so this early return has nothing to pop.
    if (!data || !lua_getmetatable(L, -1))
        return nullptr;
    luaL_getmetatable(L, kParticlesMetatable);
    const bool ours = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return ours ? static_cast<TParticles**>(data) : nullptr;
}

} // namespace

std::unique_ptr<TParticles> TakeScriptParticles(const std::string& settings, const std::string& container)
{
    lua_State* L = GetLuaState();
    if (!L)
        return nullptr;
    const std::string code = "return particleSystem:new(" + settings + ")";
    const std::string chunk = "=particle container \"" + container + "\"";
    const int base = lua_gettop(L);
    if (luaL_loadbuffer(L, code.data(), code.size(), chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        const char* error = lua_tostring(L, -1);
        LogAt(eLogError, u"Failed to run string in Lua: %s", FromUTF8(error ? error : ""));
        LogAt(eLogError, u"String content: %s", FromUTF8(code.c_str()));
        lua_settop(L, base);
        return nullptr;
    }
    std::unique_ptr<TParticles> system;
    if (TParticles** box = ParticleBox(L)) {
        // The pointer is taken and then cleared in the userdata before the stack drops it;
        // otherwise Lua's finaliser would delete the system a second time.
        system.reset(*box);
        *box = nullptr;
    }
    lua_settop(L, base);
    return system;
}

void StepAndDrawScriptParticles(TParticles& particles, float offsetX, float offsetY)
{
    particles.Update(false, 0.0f, 0.0f, true);
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (!renderer)
        return;
    renderer->SetViewOffset(offsetX, offsetY);
    renderer->ApplyScriptTransform();
    particles.Draw();
    renderer->SetViewOffset(0.0f, 0.0f);
}
