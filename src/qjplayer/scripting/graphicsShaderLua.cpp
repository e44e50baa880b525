// The graphics table's programmable side: uniforms, programs, callbacks, render targets and the
// scripts' own vertex and index buffers, and the runner of the shaders' draw callbacks.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/log.h"
#include "baselib/profiler.h"
#include "baselib/wxstring.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/graphicsSubSystem.h"
#include "qjcommon/geometry.h"
#include "qjcommon/scripting/luaHooks.h"
#include "qjcommon/scripting/luaValues.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/scripting/graphicsLuaFunctions.h"
#include "qjplayer/scripting/scriptValues.h"
#include "qjplayer/scripting/shaderCommands.h"

namespace
{

/// A buffer of the scripts with what was last uploaded into it: the byte count, and for an index
/// buffer the indices, so that a draw can be checked against the data it would read.
struct TScriptBuffer {
    std::unique_ptr<TBuffer> buffer;
    int kind = 0; ///< 0 vertex, 1 index
    size_t bytes = 0;
    std::vector<uint32_t> indices;
};

/// One setupOffsets declaration.
struct TScriptAttribute {
    int index = 0;
    int components = 0;
    int stride = 0;
    int offset = 0;
    int componentBytes = 4;
};

/// What the scripts' own geometry draws from: the buffers last bound through `bind` and the
/// attributes declared since the last draw (a draw keeps them until the next declaration).
struct TScriptGeometry {
    TScriptBuffer* vertex = nullptr;
    TScriptBuffer* index = nullptr;
    std::vector<TScriptAttribute> attributes;
    bool drawnSince = false;
    bool refused = false; ///< a declaration since the last draw could not be taken
};

TScriptGeometry& ScriptGeometry()
{
    static TScriptGeometry s_geometry;
    return s_geometry;
}

/// The registry key of the table every draw callback gets.
char s_shaderQuadTableKey;

/// A table's values as floats, the list reused from call to call.
std::vector<float>& ShaderUniformScratch()
{
    static std::vector<float> s_values;
    return s_values;
}

/// A new userdata of the metatable holding a null pointer of T.
template <class T> T** NewHeldUserdata(lua_State* L, const char* metatable)
{
    auto** slot = static_cast<T**>(lua_newuserdata(L, sizeof(T*)));
    *slot = nullptr;
    luaL_getmetatable(L, metatable);
    lua_setmetatable(L, -2);
    return slot;
}

/// The pointer slot of argument 1, which must be of the metatable.
template <class T> T*& HeldPointer(lua_State* L, const char* metatable)
{
    return *static_cast<T**>(luaL_checkudata(L, 1, metatable));
}

/// The engine's main render target current again: the scene target, or the window without one.
void BindMainFramebuffer()
{
    TGraphicsOGL* renderer = GetScriptShaderRenderer();
    TFramebuffer* scene = renderer ? renderer->GetSceneFramebuffer() : nullptr;
    if (scene && scene->IsValid())
        scene->BindAsTarget();
    else if (TGraphicsSubSystem* device = GetGraphicsSubSystem())
        device->BindDefaultFramebuffer();
}

/// The shader of argument 1, or null (nothing to do) outside the list.
TShader* ShaderArgument(lua_State* L)
{
    return GetScriptShaderByNumber(static_cast<long long>(luaL_checkinteger(L, 1)));
}

int FramebufferBind(lua_State* L)
{
    TFramebuffer* framebuffer = HeldPointer<TFramebuffer>(L, kGraphicsFramebufferMetatable);
    if (framebuffer && framebuffer->IsValid())
        framebuffer->BindAsTarget();
    return 0;
}

int FramebufferCollect(lua_State* L)
{
    TFramebuffer*& framebuffer = HeldPointer<TFramebuffer>(L, kGraphicsFramebufferMetatable);
    if (!framebuffer)
        return 0;
    TGraphicsSubSystem* device = GetGraphicsSubSystem();
    if (device && device->GetCurrentFramebuffer() == framebuffer)
        BindMainFramebuffer();
    delete framebuffer;
    framebuffer = nullptr;
    return 0;
}

int BufferBind(lua_State* L)
{
    TScriptBuffer* held = HeldPointer<TScriptBuffer>(L, kGraphicsBufferMetatable);
    if (!held || !held->buffer)
        return 0;
    held->buffer->Bind();
    (held->kind == 1 ? ScriptGeometry().index : ScriptGeometry().vertex) = held;
    return 0;
}

int BufferUpdate(lua_State* L)
{
    luaL_checkudata(L, 1, kGraphicsBufferMetatable);
    luaL_checktype(L, 2, LUA_TTABLE);
    const bool isIndex = [&] {
        const TScriptBuffer* held = HeldPointer<TScriptBuffer>(L, kGraphicsBufferMetatable);
        return held && held->kind == 1;
    }();
    std::vector<int32_t> integers;
    std::vector<float> floats;
    if (isIndex)
        LuaReadIntArray(L, integers, 2);
    else
        LuaReadFloatArray(L, floats, 2);
    // Read afterwards: an __index of the table may have collected the buffer by hand.
    TScriptBuffer* held = HeldPointer<TScriptBuffer>(L, kGraphicsBufferMetatable);
    if (!held || !held->buffer)
        return 0;
    const size_t count = isIndex ? integers.size() : floats.size();
    if (count > static_cast<size_t>(INT_MAX / 4)) {
        LogAt(eLogWarning, u"Buffer update: %d values are too many for one buffer.", static_cast<int>(count));
        return 0;
    }
    const int bytes = static_cast<int>(count * 4);
    if (isIndex) {
        held->indices.assign(integers.begin(), integers.end());
        held->buffer->Upload(bytes, static_cast<const void*>(held->indices.data()));
    } else {
        held->buffer->Upload(bytes, floats.data());
    }
    held->bytes = static_cast<size_t>(bytes);
    return 0;
}

int BufferCollect(lua_State* L)
{
    TScriptBuffer*& held = HeldPointer<TScriptBuffer>(L, kGraphicsBufferMetatable);
    if (!held)
        return 0;
    TScriptGeometry& geometry = ScriptGeometry();
    if (geometry.vertex == held)
        geometry.vertex = nullptr;
    if (geometry.index == held)
        geometry.index = nullptr;
    delete held;
    held = nullptr;
    return 0;
}

int NewScriptBuffer(lua_State* L, int kind)
{
    const bool dynamic = lua_toboolean(L, 1) != 0;
    const lua_Integer size = luaL_checkinteger(L, 2);
    TScriptBuffer** slot = NewHeldUserdata<TScriptBuffer>(L, kGraphicsBufferMetatable);
    TGraphicsSubSystem* device = GetGraphicsSubSystem();
    if (!device) {
        LogAt(eLogWarning, u"There is no render device for a script buffer.");
        return 1;
    }
    auto held = std::make_unique<TScriptBuffer>();
    held->kind = kind;
    held->buffer.reset(
        device->CreateBuffer(kind, dynamic, static_cast<int>(std::clamp<lua_Integer>(size, 0, INT_MAX))));
    *slot = held.release();
    return 1;
}

/// The highest index of the range (first + count within the list).
uint32_t HighestIndex(const std::vector<uint32_t>& indices, size_t first, size_t count)
{
    const auto begin = indices.begin() + static_cast<std::ptrdiff_t>(first);
    return *std::max_element(begin, begin + static_cast<std::ptrdiff_t>(count));
}

} // namespace

int GraphicsLightmapCallback(lua_State* L)
{
    size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    ScriptGraphicsValues().lightmapCallback.assign(name, length);
    return 0;
}

int GraphicsShaderUniform(lua_State* L)
{
    const lua_Integer number = luaL_checkinteger(L, 1);
    size_t length = 0;
    const char* text = luaL_checklstring(L, 2, &length);
    std::string_view name(text, length);
    const bool integer = TakeUniformPrefix(name, "_i_");
    TShader* shader = GetScriptShaderByNumber(static_cast<long long>(number));
    if (!shader)
        return 0;
    // A program that failed to build has no uniforms: nothing is set, as for a name it lacks.
    const bool valid = shader->IsValid();
    std::string_view sampler = name;
    switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
        if (!valid)
            break;
        if (integer)
            shader->SetInt(std::string(name), TruncateToInt(lua_tonumber(L, 3)));
        else
            shader->SetFloat(std::string(name), static_cast<float>(lua_tonumber(L, 3)));
        break;
    case LUA_TSTRING:
        if (valid && TakeUniformPrefix(sampler, "_t_")) {
            size_t pathLength = 0;
            const char* path = lua_tolstring(L, 3, &pathLength);
            shader->SetTextureFile(std::string(sampler), std::string(WithoutZorPath({path, pathLength})));
        }
        break;
    case LUA_TTABLE: {
        std::vector<float>& values = ShaderUniformScratch();
        values.clear();
        LuaReadFloatArray(L, values, 3);
        if (valid)
            SetUniformValues(*shader, std::string(name), values.data(), values.size());
        break;
    }
    case LUA_TUSERDATA:
        if (TakeUniformPrefix(sampler, "_t_")) {
            TFramebuffer* framebuffer =
                *static_cast<TFramebuffer**>(luaL_checkudata(L, 3, kGraphicsFramebufferMetatable));
            if (valid && framebuffer)
                shader->SetTexture(std::string(sampler), framebuffer);
        }
        break;
    default:
        LogAt(eLogError, u"invalid argument to fastShaderUniform");
        break;
    }
    return 0;
}

int GraphicsShaderCallback(lua_State* L)
{
    const lua_Integer number = luaL_checkinteger(L, 1);
    size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    TShader* shader = GetScriptShaderByNumber(static_cast<long long>(number));
    if (!shader)
        return 0;
    std::vector<std::string>& callbacks = ScriptGraphicsValues().shaderCallbacks;
    callbacks.resize(static_cast<size_t>(GetScriptShaderRenderer()->GetScriptShaderCount()));
    // The objects' drawing calls it without asking: a program that failed to build keeps none.
    callbacks[static_cast<size_t>(number) - 1] =
        shader->IsValid() ? std::string(name, length) : std::string();
    return 0;
}

int GraphicsShaderDrawCallback(lua_State* L)
{
    const lua_Integer number = luaL_checkinteger(L, 1);
    size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    TGraphicsOGL* renderer = GetScriptShaderRenderer();
    if (!GetScriptShaderByNumber(static_cast<long long>(number)))
        return 0;
    renderer->SetScriptShaderDrawCallback(static_cast<int>(number), std::string(name, length));
    renderer->SetShaderDrawCallback(&RunShaderDrawCallback);
    return 0;
}

int GraphicsShaderUse(lua_State* L)
{
    TShader* shader = ShaderArgument(L);
    if (shader && shader->IsValid()) {
        shader->Use();
        shader->BindTextures();
    }
    return 0;
}

int GraphicsShaderAttrib(lua_State* L)
{
    const lua_Integer number = luaL_checkinteger(L, 1);
    size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    TShader* shader = GetScriptShaderByNumber(static_cast<long long>(number));
    if (!shader)
        return 0;
    lua_pushinteger(L, shader->IsValid() ? shader->GetAttributeLocation(std::string(name, length)) : -1);
    return 1;
}

int GraphicsDrawIndexed(lua_State* L)
{
    const lua_Integer first = luaL_checkinteger(L, 1);
    const lua_Integer count = luaL_checkinteger(L, 2);
    TScriptGeometry& geometry = ScriptGeometry();
    const bool refused = geometry.refused;
    geometry.drawnSince = true;
    TGraphicsSubSystem* device = GetGraphicsSubSystem();
    if (count == 0 || refused || !device)
        return 0;
    const TScriptBuffer* index = geometry.index;
    const TScriptBuffer* vertex = geometry.vertex;
    if (!index || !vertex || geometry.attributes.empty()) {
        LogAt(eLogWarning,
              u"drawIndexed: needs a bound index buffer, a bound vertex buffer and its attributes.");
        return 0;
    }
    if (first < 0 || count < 0 ||
        static_cast<unsigned long long>(first) + static_cast<unsigned long long>(count) >
            index->indices.size()) {
        LogAt(eLogWarning, u"drawIndexed: indices %d to %d are outside the index buffer's %d.",
              static_cast<long long>(first), static_cast<long long>(first + count),
              static_cast<int>(index->indices.size()));
        return 0;
    }
    const uint64_t highest =
        HighestIndex(index->indices, static_cast<size_t>(first), static_cast<size_t>(count));
    for (const TScriptAttribute& attribute : geometry.attributes) {
        const uint64_t element = uint64_t(attribute.components) * uint64_t(attribute.componentBytes);
        const uint64_t stride = attribute.stride > 0 ? uint64_t(attribute.stride) : element;
        if (uint64_t(attribute.offset) + highest * stride + element > vertex->bytes) {
            LogAt(eLogWarning, u"drawIndexed: vertex attribute %d reads beyond the vertex buffer's %d bytes.",
                  attribute.index, static_cast<long long>(vertex->bytes));
            return 0;
        }
    }
    // The renderer's own drawing may have bound its buffers since: the scripts' come back first.
    vertex->buffer->Bind();
    for (const TScriptAttribute& attribute : geometry.attributes)
        device->SetVertexAttribute(attribute.index, attribute.components, attribute.stride, attribute.offset,
                                 attribute.componentBytes);
    index->buffer->Bind();
    device->DrawIndexedTriangles(static_cast<int>(first), static_cast<int>(count));
    return 0;
}

int GraphicsSetupOffsets(lua_State* L)
{
    const lua_Integer index = luaL_checkinteger(L, 1);
    const lua_Integer components = luaL_checkinteger(L, 2);
    const lua_Integer stride = luaL_checkinteger(L, 3);
    const lua_Integer offset = luaL_checkinteger(L, 4);
    const lua_Integer componentBytes = luaL_optinteger(L, 5, 4);
    TScriptGeometry& geometry = ScriptGeometry();
    if (geometry.drawnSince) {
        geometry.attributes.clear();
        geometry.refused = false;
        geometry.drawnSince = false;
    }
    // -1 is shaderAttrib's answer for an attribute the program lacks: nothing to feed.
    if (index < 0)
        return 0;
    constexpr lua_Integer kAttributeSlots = 16;
    if (!geometry.vertex || index >= kAttributeSlots || components < 1 || components > 4 || stride < 0 ||
        stride > INT_MAX || offset < 0 || offset > INT_MAX) {
        LogAt(eLogWarning,
              u"setupOffsets: attribute %d (%d components, stride %d, offset %d) cannot be read from "
              u"the bound vertex buffer.",
              static_cast<long long>(index), static_cast<long long>(components),
              static_cast<long long>(stride), static_cast<long long>(offset));
        geometry.refused = true;
        return 0;
    }
    TScriptAttribute attribute;
    attribute.index = static_cast<int>(index);
    attribute.components = static_cast<int>(components);
    attribute.stride = static_cast<int>(stride);
    attribute.offset = static_cast<int>(offset);
    attribute.componentBytes = componentBytes == 4 ? 4 : 1;
    std::erase_if(geometry.attributes, [&](const TScriptAttribute& a) { return a.index == attribute.index; });
    geometry.attributes.push_back(attribute);
    return 0;
}

int GraphicsCreateIndexBuffer(lua_State* L)
{
    return NewScriptBuffer(L, 1);
}

int GraphicsCreateBuffer(lua_State* L)
{
    return NewScriptBuffer(L, 0);
}

int GraphicsCreateFramebuffer(lua_State* L)
{
    const lua_Integer width = luaL_checkinteger(L, 1);
    const lua_Integer height = luaL_checkinteger(L, 2);
    TFramebuffer** slot = NewHeldUserdata<TFramebuffer>(L, kGraphicsFramebufferMetatable);
    TGraphicsSubSystem* device = GetGraphicsSubSystem();
    if (!device) {
        LogAt(eLogWarning, u"There is no render device for a script framebuffer.");
        return 1;
    }
    TFramebuffer* framebuffer = device->CreateFramebuffer();
    *slot = framebuffer;
    const lua_Integer largest = device->GetMaxTextureSize();
    if (!framebuffer || width < 1 || height < 1 || width > largest || height > largest) {
        LogAt(eLogWarning, u"createFramebuffer: %dx%d is no texture size (1 to %d).",
              static_cast<long long>(width), static_cast<long long>(height), static_cast<long long>(largest));
        return 1;
    }
    // Making the target binds it; the drawing goes on where it was.
    TFramebuffer* current = device->GetCurrentFramebuffer();
    framebuffer->Create(false, false, false, static_cast<int>(width), static_cast<int>(height));
    if (current)
        current->BindAsTarget();
    else
        device->BindDefaultFramebuffer();
    return 1;
}

int GraphicsBindFramebuffer(lua_State*)
{
    BindMainFramebuffer();
    return 0;
}

void RunShaderDrawCallback(const std::string& callbackName, const float* quad)
{
    lua_State* L = GetLuaState();
    // Sprites are also drawn from inside C functions of scripts, whose stack room is their own.
    if (!L || !quad || !lua_checkstack(L, 5))
        return;
    // A copy: the callback may name another callback or add programs, which moves the renderer's.
    const std::string name = callbackName;
    SetCurrentHookName("ShaderDrawCallback");
    ProfilerBeginSection(kProfilerLuaCategory, name.c_str(), -1);
    const int top = lua_gettop(L);
    // Raw, and the callback is looked up inside the protected call: a game may guard its globals
    // with an __index that raises.
    lua_pushliteral(L, "debugfunc");
    lua_rawget(L, LUA_GLOBALSINDEX);
    const int handler = lua_gettop(L);
    // A callback the globals hold themselves is called straight away: reading it raw cannot
    // raise, and only a missing one would reach a guard's __index. That one is looked up inside
    // the protected call.
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -1);
    lua_rawget(L, LUA_GLOBALSINDEX);
    int arguments = 1;
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushcfunction(L, &LuaCallGlobalByName);
        lua_insert(L, -2);
        arguments = 2;
    } else {
        lua_replace(L, -2);
    }
    // One table for every call, kept in the registry: a sprite drawn this way costs no garbage.
    lua_pushlightuserdata(L, &s_shaderQuadTableKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_createtable(L, 16, 0);
        lua_pushlightuserdata(L, &s_shaderQuadTableKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    for (int i = 0; i < 16; ++i) {
        lua_pushnumber(L, static_cast<lua_Number>(quad[i]));
        lua_rawseti(L, -2, i + 1);
    }
    if (lua_pcall(L, arguments, 0, handler) != 0) {
        size_t length = 0;
        const char* error = lua_isstring(L, -1) ? lua_tolstring(L, -1, &length) : "";
        LogAt(eLogError, u"Failed to execute hook function '%s': %s", FromUTF8(name),
              FromUTF8(std::string_view(error, length)));
    }
    lua_settop(L, top);
    LuaProfilerStopTimer();
    ProfilerEndSection(kProfilerLuaCategory, -1);
}

const luaL_Reg kFramebufferFunctions[] = {
    {"bind", &FramebufferBind},
    {"__gc", &FramebufferCollect},
    {nullptr, nullptr},
};

const luaL_Reg kBufferFunctions[] = {
    {"bind", &BufferBind},
    {"update", &BufferUpdate},
    {"__gc", &BufferCollect},
    {nullptr, nullptr},
};
