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
