#include "bindings/box2dLive.h"

#include <box2d/b2_common.h>
#include <box2d/b2_math.h>
#include <tolua++.h>

#include <cstdlib>

namespace qjb2
{

TLiveObjects& TLiveObjects::Get()
{
    static TLiveObjects s_objects;
    return s_objects;
}

bool TLiveObjects::Find(uintptr_t address) const
{
    auto it = m_ranges.upper_bound(address);
    if (it == m_ranges.begin())
        return false;
    --it;
    if (address >= it->second.end)
        return false;
    m_cacheBegin = it->first;
    m_cacheEnd = it->second.end;
    m_cacheReadOnly = it->second.readOnly;
    return true;
}

void TLiveObjects::EraseOverlapping(uintptr_t begin, uintptr_t end)
{
    auto it = m_ranges.upper_bound(begin);
    if (it != m_ranges.begin()) {
        auto before = std::prev(it);
        if (before->second.end > begin)
            it = before;
    }
    while (it != m_ranges.end() && it->first < end)
        it = m_ranges.erase(it);
}

void TLiveObjects::AddOwned(const void* object, size_t size, bool readOnly)
{
    if (!object)
        return;
    ForgetCache();
    const auto begin = reinterpret_cast<uintptr_t>(object);
    const uintptr_t end = begin + (size ? size : 1);
    EraseOverlapping(begin, end);
    m_ranges.emplace(begin, TRange{end, readOnly});
}

void TLiveObjects::AddBorrowed(const void* object, size_t size)
{
    if (!object || Contains(object))
        return;
    ForgetCache();
    const auto begin = reinterpret_cast<uintptr_t>(object);
    const uintptr_t end = begin + (size ? size : 1);
    // Objects known inside it are parts of it; one reaching into it from before cannot be, as
    // the address itself was not inside any.
    auto it = m_ranges.lower_bound(begin);
    while (it != m_ranges.end() && it->first < end && it->second.end <= end)
        it = m_ranges.erase(it);
    m_ranges.emplace(begin, TRange{end, false});
}

void TLiveObjects::Retire(const void* object)
{
    const auto begin = reinterpret_cast<uintptr_t>(object);
    const auto it = m_ranges.find(begin);
    if (it == m_ranges.end())
        return;
    ForgetCache();
    const uintptr_t end = it->second.end;
    EraseOverlapping(begin, end);
}

void PushOwned(lua_State* L, void* object, const char* type, size_t size, bool collect)
{
    TLiveObjects::Get().AddOwned(object, size);
    tolua_pushusertype(L, object, type);
    if (collect && object)
        tolua_register_gc(L, lua_gettop(L));
}

void PushBorrowed(lua_State* L, const void* object, const char* type, size_t size)
{
    TLiveObjects::Get().AddBorrowed(object, size);
    tolua_pushusertype(L, const_cast<void*>(object), type);
}

void* FieldSelf(lua_State* L, const char* name)
{
    void* self = tolua_tousertype(L, 1, nullptr);
    if (!self || !TLiveObjects::Get().Contains(self)) {
        lua_pushfstring(L, "invalid 'self' in accessing variable '%s'", name);
        tolua_error(L, lua_tostring(L, -1), nullptr);
        std::abort(); // tolua_error does not return
    }
    return self;
}

void* FieldSelfForWrite(lua_State* L, const char* name)
{
    void* self = FieldSelf(L, name);
    if (!TLiveObjects::Get().Writable(self)) {
        lua_pushfstring(L, "read-only 'self' in assigning variable '%s'", name);
        tolua_error(L, lua_tostring(L, -1), nullptr);
        std::abort();
    }
    return self;
}

void RetireDeleted(lua_State* L, const void* object)
{
    TLiveObjects::Get().Retire(object);
    // The box may be registered for collection (an object of the class call): its collector
    // must not destroy the object a second time.
    lua_pushstring(L, "tolua_gc");
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, const_cast<void*>(object));
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

void AddLibraryGlobals()
{
    TLiveObjects::Get().AddOwned(&b2Vec2_zero, sizeof(b2Vec2_zero), true);
    TLiveObjects::Get().AddOwned(&b2_version, sizeof(b2_version));
}

} // namespace qjb2

namespace qjb2
{

namespace
{

/// A field read the way the runtime's own index event reads it, without its second call when the
/// object has no peer table and the key names a method or a field of the object's own class.
int FastIndex(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_type(L, 2) == LUA_TSTRING && lua_gettop(L) == 2) {
        lua_getfenv(L, 1);
        const bool peer = !lua_rawequal(L, -1, LUA_REGISTRYINDEX);
        lua_pop(L, 1);
        if (!peer && lua_getmetatable(L, 1)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, 3);
            if (!lua_isnil(L, -1))
                return 1;
            lua_pop(L, 1);
            lua_pushliteral(L, ".get");
            lua_rawget(L, 3);
            if (lua_istable(L, -1)) {
                lua_pushvalue(L, 2);
                lua_rawget(L, -2);
                const lua_CFunction getter = lua_tocfunction(L, -1);
                if (getter) {
                    lua_settop(L, 2);
                    return getter(L);
                }
            }
            lua_settop(L, 2);
        }
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

/// A field write the way the runtime's own event writes it, calling the setter of the object's
/// own class at once.
int FastNewIndex(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_type(L, 2) == LUA_TSTRING && lua_gettop(L) == 3 &&
        lua_getmetatable(L, 1)) {
        lua_pushliteral(L, ".set");
        lua_rawget(L, 4);
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            const lua_CFunction setter = lua_tocfunction(L, -1);
            if (setter) {
                lua_settop(L, 3);
                lua_remove(L, 2);
                setter(L);
                return 0;
            }
        }
        lua_settop(L, 3);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 0);
    return 0;
}

void Replace(lua_State* L, const char* event, lua_CFunction function)
{
    lua_getfield(L, -1, event);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, function, 1);
    lua_setfield(L, -2, event);
}

} // namespace

void InstallFastAccess(lua_State* L, const char* const* types, int count)
{
    for (int i = 0; i < count; ++i) {
        luaL_getmetatable(L, types[i]);
        if (lua_istable(L, -1)) {
            Replace(L, "__index", FastIndex);
            Replace(L, "__newindex", FastNewIndex);
        }
        lua_pop(L, 1);
    }
}

} // namespace qjb2
