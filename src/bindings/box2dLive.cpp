#include "bindings/box2dLive.h"

#include "bindings/box2dSupport.h"

#include <box2d/b2_common.h>
#include <box2d/b2_math.h>
#include <box2d/b2_shape.h>
#include <tolua++.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace qjb2
{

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
    m_cacheType = it->second.type;
    return true;
}

const char* TLiveObjects::TypeAt(uintptr_t address) const
{
    // The cached range is the one that begins there when its beginning is the address: every
    // change of the ranges forgets the cache.
    if (address && address == m_cacheBegin)
        return m_cacheType;
    const auto it = m_ranges.find(address);
    return it != m_ranges.end() ? it->second.type : nullptr;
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

namespace
{

/// The class a type name stands for: "const b2Vec2" is b2Vec2.
const char* ClassOf(const char* type)
{
    if (type && std::strncmp(type, "const ", 6) == 0)
        return type + 6;
    return type;
}

} // namespace

void TLiveObjects::Add(const void* object, size_t size, const TRange& range)
{
    if (!object)
        return;
    ForgetCache();
    const auto begin = reinterpret_cast<uintptr_t>(object);
    TRange placed = range;
    placed.end = begin + (size ? size : 1);
    EraseOverlapping(begin, placed.end);
    m_ranges.emplace(begin, placed);
}

void TLiveObjects::AddOwned(const void* object, size_t size, const char* type)
{
    Add(object, size, TRange{0, ClassOf(type), false, true});
}

void TLiveObjects::AddGlobal(const void* object, size_t size, bool readOnly)
{
    Add(object, size, TRange{0, nullptr, readOnly, false});
}

bool TLiveObjects::OwnedByScript(const void* object, const char* const* types, size_t count) const
{
    const auto it = m_ranges.find(reinterpret_cast<uintptr_t>(object));
    if (it == m_ranges.end() || !it->second.scriptOwned || !it->second.type)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(it->second.type, types[i]) == 0)
            return true;
    return false;
}

bool TLiveObjects::OwnedByScript(const void* object) const
{
    const auto it = m_ranges.find(reinterpret_cast<uintptr_t>(object));
    return it != m_ranges.end() && it->second.scriptOwned;
}

bool TLiveObjects::KnownAsSlow(uintptr_t address, const char* type) const
{
    const char* known = TypeAt(address);
    if (!known)
        return false;
    const char* wanted = ClassOf(type);
    return known == wanted || std::strcmp(known, wanted) == 0;
}

void TLiveObjects::AddBorrowed(const void* object, size_t size, const char* type, bool readOnly)
{
    if (!object)
        return;
    const auto begin = reinterpret_cast<uintptr_t>(object);
    const uintptr_t end = begin + (size ? size : 1);
    if (Contains(object)) {
        if (readOnly) {
            const auto it = m_ranges.find(begin);
            if (it != m_ranges.end() && it->second.end == end) {
                ForgetCache();
                it->second.readOnly = true;
            }
        }
        return;
    }
    ForgetCache();
    // Objects known inside it are parts of it; one reaching into it from before cannot be, as
    // the address itself was not inside any.
    auto it = m_ranges.lower_bound(begin);
    while (it != m_ranges.end() && it->first < end && it->second.end <= end)
        it = m_ranges.erase(it);
    m_ranges.emplace(begin, TRange{end, ClassOf(type), readOnly, false});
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
    TLiveObjects::Get().AddOwned(object, size, type);
    tolua_pushusertype(L, object, type);
    if (collect && object)
        tolua_register_gc(L, lua_gettop(L));
}

void PushBorrowed(lua_State* L, const void* object, const char* type, size_t size)
{
    TLiveObjects::Get().AddBorrowed(object, object ? BorrowedSize(object, type, size) : size, type);
    tolua_pushusertype(L, const_cast<void*>(object), type);
}

void RaiseFieldSelf(lua_State* L, const char* name)
{
    lua_pushfstring(L, "invalid 'self' in accessing variable '%s'", name);
    tolua_error(L, lua_tostring(L, -1), nullptr);
    std::abort(); // tolua_error does not return
}

namespace
{

/// Metatables that passed the runtime's check for a type name (by its address: the callers pass
/// literals) in the state with this registry. Only passes are kept: the runtime's registry holds
/// those metatables as long as the state lives, and a type's passes stay passes.
struct TUserTypeEntry {
    const void* registry;
    const char* type;
    const void* metatables[2];
    unsigned next;
};
TUserTypeEntry s_userTypes[128];

TUserTypeEntry& UserTypeEntry(const char* type)
{
    const auto key = reinterpret_cast<uintptr_t>(type);
    return s_userTypes[((key >> 3) ^ (key >> 11)) % std::size(s_userTypes)];
}

/// The box at index is an object of type (the runtime's check, without a default): a box whose
/// metatable passed that check for type in this state before passes at once.
bool IsBoxOf(lua_State* L, int index, const char* type)
{
    tolua_Error err;
    if (!lua_getmetatable(L, index))
        return tolua_isusertype(L, index, type, 0, &err) != 0;
    const void* metatable = lua_topointer(L, -1);
    lua_pop(L, 1);
    const void* registry = lua_topointer(L, LUA_REGISTRYINDEX);
    TUserTypeEntry& entry = UserTypeEntry(type);
    if (entry.type == type && entry.registry == registry &&
        (entry.metatables[0] == metatable || entry.metatables[1] == metatable))
        return true;
    if (!tolua_isusertype(L, index, type, 0, &err))
        return false;
    if (entry.type != type || entry.registry != registry)
        entry = TUserTypeEntry{registry, type, {nullptr, nullptr}, 0};
    entry.metatables[entry.next] = metatable;
    entry.next ^= 1;
    return true;
}

} // namespace

void ForgetUserTypes()
{
    for (TUserTypeEntry& entry : s_userTypes)
        entry = TUserTypeEntry{};
}

void* FieldSelf(lua_State* L, const char* name, const char* type, size_t size)
{
    // An object of another class would be read and written past its end or across its members.
    void* self = nullptr;
    if (lua_type(L, 1) == LUA_TUSERDATA) {
        // A box holds its object's address.
        if (IsBoxOf(L, 1, type))
            self = *static_cast<void**>(lua_touserdata(L, 1));
    } else {
        // Nil passes the runtime's check and stands for none.
        tolua_Error err;
        if (tolua_isusertype(L, 1, type, 0, &err))
            self = tolua_tousertype(L, 1, nullptr);
    }
    if (!self || !TLiveObjects::Get().Holds(self, size))
        RaiseFieldSelf(L, name);
    return self;
}

namespace
{

template <size_t N> bool KnownAsOneOf(const void* object, const char* const (&types)[N])
{
    for (const char* type : types)
        if (TLiveObjects::Get().KnownAs(object, type))
            return true;
    return false;
}

} // namespace

bool ShapeIs(const void* object, int type)
{
    static const char* const kShapes[] = {"b2Shape", "b2CircleShape", "b2EdgeShape", "b2PolygonShape",
                                          "b2ChainShape"};
    if (!KnownAsOneOf(object, kShapes))
        return false;
    return type < 0 || static_cast<const b2Shape*>(object)->GetType() == type;
}

bool JointKnown(const void* object)
{
    static const char* const kJoints[] = {
        "b2Joint",      "b2DistanceJoint", "b2FrictionJoint", "b2GearJoint",  "b2MotorJoint", "b2MouseJoint",
        "b2PrismaticJoint", "b2PulleyJoint", "b2RevoluteJoint", "b2RopeJoint", "b2WeldJoint", "b2WheelJoint"};
    return KnownAsOneOf(object, kJoints);
}

bool ContactKnown(const void* object)
{
    static const char* const kContacts[] = {
        "b2Contact",           "b2ChainAndCircleContact",  "b2ChainAndPolygonContact", "b2CircleContact",
        "b2EdgeAndCircleContact", "b2EdgeAndPolygonContact", "b2PolygonAndCircleContact", "b2PolygonContact"};
    return KnownAsOneOf(object, kContacts);
}

void* FieldSelfForWrite(lua_State* L, const char* name, const char* type, size_t size)
{
    void* self = FieldSelf(L, name, type, size);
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

void RefuseReadOnlySelf(lua_State* L, const void* self, const char* name)
{
    if (!self || TLiveObjects::Get().Writable(self))
        return;
    lua_pushfstring(L, "read-only 'self' in function '%s'", name);
    tolua_error(L, lua_tostring(L, -1), nullptr);
    std::abort(); // tolua_error does not return
}

void RefuseReadOnlyArgument(lua_State* L, const void* object, const char* function, int index,
                            const char* type)
{
    if (!object || TLiveObjects::Get().Writable(object))
        return;
    // The text stays on the stack until the error is raised.
    lua_pushfstring(L, "writable %s", type);
    RaiseArgument(L, function, index, lua_tostring(L, -1));
}

void RaiseNotOwned(lua_State* L, const char* name)
{
    lua_pushfstring(L, "'self' in function '%s' is not owned by the script", name);
    tolua_error(L, lua_tostring(L, -1), nullptr);
    std::abort(); // tolua_error does not return
}

namespace
{

/// True for a C function without upvalues at index: the runtime's events and helpers are such
/// functions, which a guard may call directly; every guard has an upvalue.
bool IsPlainCFunction(lua_State* L, int index)
{
    if (!lua_iscfunction(L, index))
        return false;
    const bool upvalues = lua_getupvalue(L, index, 1) != nullptr;
    if (upvalues)
        lua_pop(L, 1);
    return !upvalues;
}

/// Replaces the plain C function on top of the stack by a light userdata of its address, which a
/// guard keeps as its upvalue 1. A script reads a C closure's upvalues (debug.getupvalue): the
/// runtime's function itself there would give it the unguarded function to call with anything.
void ToRuntimeAddress(lua_State* L)
{
    void* address = reinterpret_cast<void*>(lua_tocfunction(L, -1));
    lua_pop(L, 1);
    lua_pushlightuserdata(L, address);
}

/// The runtime's function whose address the running guard keeps in upvalue 1.
lua_CFunction RuntimeFunction(lua_State* L)
{
    return reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
}

/// Calls the runtime's helper of the running guard with the arguments as given. It runs in the
/// guard's own frame, as Lua would have called it: its arguments are the values on the stack.
int CallHelper(lua_State* L)
{
    return RuntimeFunction(L)(L);
}

int GuardedTakeOwnership(lua_State* L)
{
    // The runtime would register any box for collection, and its collector would then free
    // storage of Box2D's or of another object.
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_objlen(L, 1) >= sizeof(void*) &&
        !TLiveObjects::Get().OwnedByScript(*static_cast<void**>(lua_touserdata(L, 1)))) {
        lua_pushboolean(L, 0);
        return 1;
    }
    return CallHelper(L);
}

} // namespace

namespace
{

[[noreturn]] void RaiseHelperArgument(lua_State* L, const char* helper, int index, const char* expected)
{
    luaL_error(L, "bad argument #%d to '%s' (%s expected, got %s)", index, helper, expected,
               lua_type(L, index) == LUA_TLIGHTUSERDATA ? "light userdata" : luaL_typename(L, index));
    std::abort(); // luaL_error does not return
}

// The runtime's helpers take their arguments unchecked: a light userdata is read as an object's
// box (through its address) by releaseownership; a type name that is no type, a peer that is no
// table and an instance holder that is no table reach its state unchecked.

/// The module's classes checked for real and of plain numbers (the same for every state).
TCastClasses s_castClasses{};

/// The class (const or not) is the class base (const or not) or derives from it, by the runtime's
/// map of every class's bases.
bool IsClassOrDerived(lua_State* L, const char* type, const char* base)
{
    type = ClassOf(type);
    base = ClassOf(base);
    if (std::strcmp(type, base) == 0)
        return true;
    lua_pushliteral(L, "tolua_super");
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_getfield(L, LUA_REGISTRYINDEX, type);
    bool derived = false;
    if (lua_istable(L, -2) && lua_istable(L, -1)) {
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, base);
            derived = lua_toboolean(L, -1) != 0;
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 2);
    return derived;
}

/// The class name of the runtime's box at index (null for any other value).
const char* BoxClass(lua_State* L, int index)
{
    if (!lua_getmetatable(L, index))
        return nullptr;
    lua_rawget(L, LUA_REGISTRYINDEX);
    // The name stays alive: the registry holds it as the metatable's name.
    const char* name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    lua_pop(L, 1);
    return name;
}

/// The class of plain numbers of that name (null for any other class).
const TNumberClass* NumberClass(const char* type)
{
    for (size_t i = 0; i < s_castClasses.numberCount; ++i)
        if (std::strcmp(s_castClasses.numbers[i].type, type) == 0)
            return &s_castClasses.numbers[i];
    return nullptr;
}

/// The object the script made as known (a class of plain numbers) may be read and written as
/// class wanted: both hold numbers only, which any bytes are, and the script's storage holds the
/// whole of the class wanted.
bool NumbersTakeNumbers(const void* object, const char* known, const char* wanted)
{
    const TNumberClass* to = NumberClass(wanted);
    const TLiveObjects& live = TLiveObjects::Get();
    return to && NumberClass(known) && live.OwnedByScript(object) && live.Holds(object, to->size);
}

/// The value at 1 may be taken as an object of class type: an object the module handed out or
/// made as that class or one derived from it, one that passes the class's check for real, or a
/// script's value of plain numbers taken as another class of plain numbers that it holds.
/// Anything else is a reinterpretation of another object's storage, whose fields the accessors
/// would then write across (a world's allocator written as a matrix).
bool CastTakes(lua_State* L, const char* type)
{
    const void* object = nullptr;
    const char* boxClass = nullptr;
    if (lua_type(L, 1) == LUA_TLIGHTUSERDATA) {
        object = lua_touserdata(L, 1);
    } else if (lua_type(L, 1) == LUA_TUSERDATA) {
        boxClass = BoxClass(L, 1);
        if (!boxClass || lua_objlen(L, 1) < sizeof(void*))
            return false;
        object = *static_cast<void**>(lua_touserdata(L, 1));
    }
    // Any other value, and a box of null, the runtime makes nil.
    if (!object)
        return true;
    if (boxClass && IsClassOrDerived(L, boxClass, type))
        return true;
    const char* known = TLiveObjects::Get().ClassAt(object);
    if (known && IsClassOrDerived(L, known, type))
        return true;
    const char* wanted = ClassOf(type);
    for (size_t i = 0; i < s_castClasses.realCount; ++i)
        if (std::strcmp(s_castClasses.real[i].type, wanted) == 0)
            return s_castClasses.real[i].holds(object);
    return known && NumbersTakeNumbers(object, known, wanted);
}

int GuardedCast(lua_State* L)
{
    if (lua_type(L, 2) != LUA_TSTRING)
        RaiseHelperArgument(L, "cast", 2, "type name");
    lua_pushvalue(L, 2);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool known = lua_istable(L, -1);
    lua_pop(L, 1);
    if (!known)
        RaiseHelperArgument(L, "cast", 2, "registered type name");
    // A table that inherits an object stands for that object's box: the runtime's cast takes
    // the box it finds there in its place, and so does the check.
    if (lua_istable(L, 1)) {
        lua_getfield(L, 1, ".c_instance");
        if (lua_isuserdata(L, -1))
            lua_replace(L, 1);
        else
            lua_pop(L, 1);
    }
    if (!CastTakes(L, lua_tostring(L, 2))) {
        const char* boxClass = lua_type(L, 1) == LUA_TUSERDATA ? BoxClass(L, 1) : nullptr;
        luaL_error(L, "bad argument #1 to 'cast' (%s expected, got %s)", ClassOf(lua_tostring(L, 2)),
                   boxClass ? boxClass : lua_type(L, 1) == LUA_TLIGHTUSERDATA ? "light userdata" : luaL_typename(L, 1));
    }
    return CallHelper(L);
}

int GuardedSetPeer(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TUSERDATA)
        RaiseHelperArgument(L, "setpeer", 1, "object");
    if (!lua_istable(L, 2) && !lua_isnil(L, 2))
        RaiseHelperArgument(L, "setpeer", 2, "table or nil");
    lua_settop(L, 2);
    return CallHelper(L);
}

int GuardedInherit(lua_State* L)
{
    if (!lua_istable(L, 1))
        RaiseHelperArgument(L, "inherit", 1, "table");
    lua_settop(L, 2);
    return CallHelper(L);
}

int GuardedReleaseOwnership(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TLIGHTUSERDATA) {
        lua_pushboolean(L, 0);
        return 1;
    }
    return CallHelper(L);
}

void GuardHelper(lua_State* L, const char* name, lua_CFunction guard)
{
    lua_getfield(L, -1, name);
    // A second opening finds its own guard in place.
    if (IsPlainCFunction(L, -1) && lua_tocfunction(L, -1) != guard) {
        ToRuntimeAddress(L);
        lua_pushcclosure(L, guard, 1);
        lua_setfield(L, -2, name);
    } else {
        lua_pop(L, 1);
    }
}

} // namespace

void GuardToluaHelpers(lua_State* L, const TCastClasses& classes)
{
    s_castClasses = classes;
    lua_getglobal(L, "tolua");
    if (lua_istable(L, -1)) {
        GuardHelper(L, "cast", GuardedCast);
        GuardHelper(L, "setpeer", GuardedSetPeer);
        GuardHelper(L, "inherit", GuardedInherit);
        GuardHelper(L, "releaseownership", GuardedReleaseOwnership);
    }
    lua_pop(L, 1);
}

void GuardTakeOwnership(lua_State* L)
{
    lua_getglobal(L, "tolua");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "takeownership");
        if (IsPlainCFunction(L, -1)) {
            ToRuntimeAddress(L);
            lua_pushcclosure(L, GuardedTakeOwnership, 1);
            lua_setfield(L, -2, "takeownership");
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

namespace
{

/// Calls the runtime's event in upvalue 1, named by upvalue 2, with a table at position 1 and
/// exactly its own arguments (it finds them by their distance from the top).
int GuardedModuleEvent(lua_State* L)
{
    if (!lua_istable(L, 1))
        return luaL_error(L, "bad argument #1 to '%s' (table expected, got %s)", lua_tostring(L, lua_upvalueindex(2)),
                          luaL_typename(L, 1));
    lua_settop(L, std::strcmp(lua_tostring(L, lua_upvalueindex(2)), "__index") == 0 ? 2 : 3);
    return CallHelper(L);
}

} // namespace

void GuardModuleEvents(lua_State* L, const char* module, bool guard)
{
    lua_getglobal(L, module);
    if (lua_istable(L, -1) && lua_getmetatable(L, -1)) {
        for (const char* event : {"__index", "__newindex"}) {
            lua_getfield(L, -1, event);
            const bool guarded = lua_tocfunction(L, -1) == GuardedModuleEvent;
            if (guard && !guarded && IsPlainCFunction(L, -1)) {
                ToRuntimeAddress(L);
                lua_pushstring(L, event);
                lua_pushcclosure(L, GuardedModuleEvent, 2);
                lua_setfield(L, -2, event);
            } else if (!guard && guarded) {
                lua_getupvalue(L, -1, 1);
                lua_pushcfunction(L, reinterpret_cast<lua_CFunction>(lua_touserdata(L, -1)));
                lua_setfield(L, -4, event);
                lua_pop(L, 2);
            } else {
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void AddLibraryGlobals()
{
    TLiveObjects::Get().AddGlobal(&b2Vec2_zero, sizeof(b2Vec2_zero), true);
    TLiveObjects::Get().AddGlobal(&b2_version, sizeof(b2_version), false);
}

} // namespace qjb2

namespace qjb2
{

namespace
{

const char kArrayProxiesKey[] = "qjb2.arrayProxies";

/// The registry's weak-keyed table of the array proxies the runtime made, pushed (made on first use).
void PushArrayProxies(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kArrayProxiesKey);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kArrayProxiesKey);
}

/// After the runtime's index event answered the object at 1 and key at 2 with the value on top:
/// when that is the array proxy the runtime makes for an array of the object's class (its
/// metatable the array's table, its ".self" the object's address), remembers the proxy with both.
void RecordArrayProxy(lua_State* L)
{
    const int result = lua_gettop(L);
    if (!lua_istable(L, result) || lua_type(L, 1) != LUA_TUSERDATA || lua_type(L, 2) != LUA_TSTRING ||
        lua_objlen(L, 1) < sizeof(void*))
        return;
    // The array's table, found the way the runtime finds it: through the metatables upwards.
    lua_pushvalue(L, 1);
    bool found = false;
    while (lua_getmetatable(L, -1)) {
        lua_remove(L, -2);
        lua_pushliteral(L, ".get");
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            lua_remove(L, -2);
            if (lua_istable(L, -1)) {
                found = true;
                break;
            }
        }
        lua_pop(L, 1);
    }
    if (!found) {
        lua_settop(L, result);
        return;
    }
    const int array = lua_gettop(L);
    lua_pushliteral(L, ".self");
    lua_rawget(L, result);
    const bool genuine = lua_getmetatable(L, result) && lua_rawequal(L, -1, array) &&
                         lua_type(L, -2) == LUA_TLIGHTUSERDATA &&
                         lua_touserdata(L, -2) == *static_cast<void**>(lua_touserdata(L, 1));
    if (genuine) {
        PushArrayProxies(L);
        lua_pushvalue(L, result);
        lua_createtable(L, 2, 0);
        lua_pushlightuserdata(L, *static_cast<void**>(lua_touserdata(L, 1)));
        lua_rawseti(L, -2, 1);
        lua_pushvalue(L, array);
        lua_rawseti(L, -2, 2);
        lua_rawset(L, -3);
    }
    lua_settop(L, result);
}

/// The runtime's index event with exactly the object and the key (it finds its tables by their
/// distance from the top, and scripts may call the event with more), leaving its result on top.
/// The event keeps both where they are.
void CallRuntimeIndex(lua_State* L)
{
    lua_settop(L, 2);
    if (RuntimeFunction(L)(L) < 1)
        lua_pushnil(L);
}

/// The runtime's index event of the upvalue, followed by RecordArrayProxy: the const types'.
int RecordingIndex(lua_State* L)
{
    CallRuntimeIndex(L);
    RecordArrayProxy(L);
    return 1;
}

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
            lua_pushvalue(L, lua_upvalueindex(2)); // ".get"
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
    CallRuntimeIndex(L);
    RecordArrayProxy(L);
    return 1;
}

/// Calls the runtime's event of the upvalue with exactly the first count arguments, no result: it
/// finds its tables by their distance from the top, and scripts may call the event with more.
int CallRuntimeEvent(lua_State* L, int count)
{
    lua_settop(L, count);
    RuntimeFunction(L)(L);
    return 0;
}

/// A field write the way the runtime's own event writes it, calling the setter of the object's
/// own class at once.
int FastNewIndex(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_type(L, 2) == LUA_TSTRING && lua_gettop(L) == 3 &&
        lua_getmetatable(L, 1)) {
        lua_pushvalue(L, lua_upvalueindex(2)); // ".set"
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
    }
    return CallRuntimeEvent(L, 3);
}

/// The runtime's assignment event in the upvalue with exactly its three arguments.
int ArityNewIndex(lua_State* L)
{
    return CallRuntimeEvent(L, 3);
}

/// The collection event, for a box only (scripts reach it through the class tables with anything).
/// It calls the collector of the class the box had when it was registered for collection: the
/// runtime gives an object one box, a cast changes that box's class, and the runtime's own event
/// then calls the collector of the class cast to (which frees nothing the script did not make as
/// that class) or none at all, so that the object would never be freed.
int GuardedCollect(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TUSERDATA || lua_objlen(L, 1) < sizeof(void*))
        return 0;
    void* const object = *static_cast<void**>(lua_touserdata(L, 1));
    lua_settop(L, 1);
    lua_pushliteral(L, "tolua_gc");
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, 2))
        return 0;
    lua_pushlightuserdata(L, object);
    lua_rawget(L, 2);
    if (!lua_istable(L, 3))
        return 0;
    lua_pushliteral(L, ".collector");
    lua_rawget(L, 3);
    if (lua_isfunction(L, 4)) {
        lua_pushvalue(L, 1);
        lua_call(L, 1, 0);
    }
    lua_settop(L, 2);
    lua_pushlightuserdata(L, object);
    lua_pushnil(L);
    lua_rawset(L, 2);
    return 0;
}

/// The runtime's class events that Replace took over, found again in the metatables of the types
/// that InstallFastAccess is not given.
struct TRuntimeEvents {
    lua_CFunction index = nullptr;
    lua_CFunction newIndex = nullptr;
    lua_CFunction collect = nullptr;
};
TRuntimeEvents s_runtimeEvents;

/// The event's function replaced by function with the runtime's address as its first upvalue and,
/// when given, the string key as its second (pushing that costs no interning on every access).
/// The collection event takes no upvalue: its guard never calls the runtime's, which keeps tables
/// of its own in upvalues. An event that is no runtime function (a guard in place) is kept.
void Replace(lua_State* L, const char* event, lua_CFunction function, const char* key = nullptr)
{
    lua_getfield(L, -1, event);
    const bool collect = function == GuardedCollect;
    if (collect ? !lua_iscfunction(L, -1) || lua_tocfunction(L, -1) == GuardedCollect
                : !IsPlainCFunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    const lua_CFunction runtime = lua_tocfunction(L, -1);
    (collect                                               ? s_runtimeEvents.collect
     : function == FastIndex || function == RecordingIndex ? s_runtimeEvents.index
                                                           : s_runtimeEvents.newIndex) = runtime;
    if (collect) {
        lua_pop(L, 1);
        lua_pushcfunction(L, function);
    } else {
        ToRuntimeAddress(L);
        if (key)
            lua_pushstring(L, key);
        lua_pushcclosure(L, function, key ? 2 : 1);
    }
    lua_setfield(L, -2, event);
}

/// Guards the class events of every other metatable the runtime made (types registered without a
/// class of their own, such as function types): scripts reach them all through the registry.
/// The runtime's collector kept in the registry for the classes it makes later is guarded too.
void GuardRemainingMetatables(lua_State* L)
{
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
        if (lua_istable(L, -1)) {
            // Raw reads: the runtime's tables have metatables whose events would run otherwise.
            const auto runs = [L](const char* event, lua_CFunction runtime) {
                lua_pushstring(L, event);
                lua_rawget(L, -2);
                const bool found = runtime && lua_tocfunction(L, -1) == runtime;
                lua_pop(L, 1);
                return found;
            };
            if (runs("__index", s_runtimeEvents.index))
                Replace(L, "__index", RecordingIndex);
            if (runs("__newindex", s_runtimeEvents.newIndex))
                Replace(L, "__newindex", ArityNewIndex);
            if (runs("__gc", s_runtimeEvents.collect))
                Replace(L, "__gc", GuardedCollect);
        }
        lua_pop(L, 1);
    }
    lua_getfield(L, LUA_REGISTRYINDEX, "tolua_gc_event");
    const bool runtimeCollector = lua_iscfunction(L, -1) && lua_tocfunction(L, -1) != GuardedCollect;
    lua_pop(L, 1);
    if (runtimeCollector) {
        lua_pushcfunction(L, GuardedCollect);
        lua_setfield(L, LUA_REGISTRYINDEX, "tolua_gc_event");
    }
}

} // namespace

void InstallFastAccess(lua_State* L, const char* const* types, int count)
{
    for (int i = 0; i < count; ++i) {
        luaL_getmetatable(L, types[i]);
        if (lua_istable(L, -1)) {
            Replace(L, "__index", FastIndex, ".get");
            Replace(L, "__newindex", FastNewIndex, ".set");
            Replace(L, "__gc", GuardedCollect);
        }
        lua_pop(L, 1);
        // The const types read arrays too: their proxies are remembered as well.
        lua_pushfstring(L, "const %s", types[i]);
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (lua_istable(L, -1)) {
            Replace(L, "__index", RecordingIndex);
            Replace(L, "__newindex", ArityNewIndex);
            Replace(L, "__gc", GuardedCollect);
        }
        lua_pop(L, 1);
    }
    // The class tables' own metatable.
    luaL_getmetatable(L, "tolua_commonclass");
    if (lua_istable(L, -1)) {
        Replace(L, "__index", RecordingIndex);
        Replace(L, "__newindex", ArityNewIndex);
        Replace(L, "__gc", GuardedCollect);
    }
    lua_pop(L, 1);
    GuardRemainingMetatables(L);
}

bool IsArrayProxy(lua_State* L, int index, lua_CFunction getter)
{
    // Scripts reach the element accessors with tables of their own, and may change a proxy's
    // ".self" or metatable: only a proxy as the runtime made it, for the getter's array, passes.
    if (!lua_istable(L, index))
        return false;
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    const int top = lua_gettop(L);
    PushArrayProxies(L);
    lua_pushvalue(L, index);
    lua_rawget(L, -2);
    bool genuine = false;
    if (lua_istable(L, -1)) {
        const int record = lua_gettop(L);
        lua_rawgeti(L, record, 1);
        lua_pushliteral(L, ".self");
        lua_rawget(L, index);
        lua_rawgeti(L, record, 2);
        genuine = lua_rawequal(L, -3, -2) && lua_getmetatable(L, index) && lua_rawequal(L, -1, -2);
        if (genuine) {
            lua_pushliteral(L, "__index");
            lua_rawget(L, -2);
            genuine = lua_tocfunction(L, -1) == getter;
        }
    }
    lua_settop(L, top);
    return genuine;
}

} // namespace qjb2

#include <box2d/box2d.h>

#include <vector>

namespace qjb2
{

namespace
{

/// The fixture's proxy array, which Box2D keeps to itself.
struct TFixtureProxies : b2Fixture {
    static constexpr b2FixtureProxy* b2Fixture::*kProxies = &TFixtureProxies::m_proxies;
};

size_t ShapeSize(const b2Shape* shape)
{
    switch (shape->GetType()) {
    case b2Shape::e_circle:
        return sizeof(b2CircleShape);
    case b2Shape::e_edge:
        return sizeof(b2EdgeShape);
    case b2Shape::e_polygon:
        return sizeof(b2PolygonShape);
    case b2Shape::e_chain:
        return sizeof(b2ChainShape);
    default:
        return sizeof(b2Shape);
    }
}

size_t JointSize(const b2Joint* joint)
{
    switch (joint->GetType()) {
    case e_revoluteJoint:
        return sizeof(b2RevoluteJoint);
    case e_prismaticJoint:
        return sizeof(b2PrismaticJoint);
    case e_distanceJoint:
        return sizeof(b2DistanceJoint);
    case e_pulleyJoint:
        return sizeof(b2PulleyJoint);
    case e_mouseJoint:
        return sizeof(b2MouseJoint);
    case e_gearJoint:
        return sizeof(b2GearJoint);
    case e_wheelJoint:
        return sizeof(b2WheelJoint);
    case e_weldJoint:
        return sizeof(b2WeldJoint);
    case e_frictionJoint:
        return sizeof(b2FrictionJoint);
    case e_motorJoint:
        return sizeof(b2MotorJoint);
    default:
        return sizeof(b2Joint);
    }
}

} // namespace

size_t BorrowedSize(const void* object, const char* type, size_t size)
{
    // Shapes and joints are handed out as their base class: known with their own class's size,
    // so that a cast to it finds the whole object.
    if (std::strncmp(type, "const ", 6) == 0)
        type += 6;
    if (std::strcmp(type, "b2Shape") == 0)
        return ShapeSize(static_cast<const b2Shape*>(object));
    if (std::strcmp(type, "b2Joint") == 0)
        return JointSize(static_cast<const b2Joint*>(object));
    return size;
}

namespace
{

void RetireContact(b2Contact* contact)
{
    // The contact classes of the shape pairs add no members of their own.
    TLiveObjects::Get().RetireRange(contact, sizeof(b2Contact));
}

/// The worlds scripts made, each with the inverse of its last positive time step (0 before the
/// first), which Box2D keeps to itself.
std::map<b2World*, float>& ScriptWorlds()
{
    static std::map<b2World*, float> s_worlds;
    return s_worlds;
}

} // namespace

void PushStored(lua_State* L, const void* object, const char* type)
{
    tolua_pushusertype(L, const_cast<void*>(object), type);
}

void RetireContacts(b2Body* body)
{
    for (b2ContactEdge* edge = body->GetContactList(); edge; edge = edge->next)
        RetireContact(edge->contact);
}

void RetireWorldContacts(b2World* world)
{
    for (b2Contact* contact = world->GetContactList(); contact; contact = contact->GetNext())
        RetireContact(contact);
}

void RetireShape(const b2Shape* shape)
{
    TLiveObjects& live = TLiveObjects::Get();
    if (shape->GetType() == b2Shape::e_chain) {
        const auto* chain = static_cast<const b2ChainShape*>(shape);
        if (chain->m_vertices)
            live.RetireRange(chain->m_vertices, sizeof(b2Vec2) * static_cast<size_t>(chain->m_count));
    }
    live.RetireRange(shape, ShapeSize(shape));
}

void RetireFixture(b2Fixture* fixture)
{
    TLiveObjects& live = TLiveObjects::Get();
    b2Shape* shape = fixture->GetShape();
    const b2FixtureProxy* proxies = fixture->*TFixtureProxies::kProxies;
    if (proxies)
        live.RetireRange(proxies, sizeof(b2FixtureProxy) * static_cast<size_t>(shape->GetChildCount()));
    RetireShape(shape);
    live.RetireRange(fixture, sizeof(b2Fixture));
}

void RetireJoint(b2Joint* joint)
{
    TLiveObjects::Get().RetireRange(joint, JointSize(joint));
}

void RetireBody(b2Body* body)
{
    RetireContacts(body);
    for (b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next)
        RetireJoint(edge->joint);
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
        RetireFixture(fixture);
    TLiveObjects::Get().RetireRange(body, sizeof(b2Body));
}

void RetireWorld(b2World* world)
{
    RetireWorldContacts(world);
    for (b2Joint* joint = world->GetJointList(); joint; joint = joint->GetNext())
        RetireJoint(joint);
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext())
        RetireBody(body);
}

void DestroyCoupledGears(b2World* world, const b2Joint* joint)
{
    // Box2D wants a gear joint gone before the joints it couples; it would keep their pointers.
    std::vector<b2Joint*> gears;
    for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
        if (j->GetType() != e_gearJoint)
            continue;
        auto* gear = static_cast<b2GearJoint*>(j);
        if (gear->GetJoint1() == joint || gear->GetJoint2() == joint)
            gears.push_back(j);
    }
    for (b2Joint* gear : gears) {
        RetireJoint(gear);
        world->DestroyJoint(gear);
    }
}

void DestroyBody(b2World* world, b2Body* body)
{
    // The body's joints go with it, and with them the gear joints that couple them.
    std::vector<const b2Joint*> coupled;
    for (b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next)
        if (edge->joint->GetType() != e_gearJoint)
            coupled.push_back(edge->joint);
    for (const b2Joint* joint : coupled)
        DestroyCoupledGears(world, joint);
    RetireBody(body);
    world->DestroyBody(body);
}

void DestroyFixture(b2Body* body, b2Fixture* fixture)
{
    for (b2ContactEdge* edge = body->GetContactList(); edge; edge = edge->next)
        if (edge->contact->GetFixtureA() == fixture || edge->contact->GetFixtureB() == fixture)
            RetireContact(edge->contact);
    RetireFixture(fixture);
    body->DestroyFixture(fixture);
}

bool TimeStepUsable(b2World* world, float timeStep)
{
    if (!b2IsValid(timeStep))
        return false;
    if (timeStep <= 0.0f)
        return true;
    // Box2D divides by the step and scales last step's impulses by its ratio to the last one:
    // an infinite inverse or ratio turns the impulses into NaN, which fails the contact solver's
    // assertion. The same float arithmetic as Box2D's.
    const float inverse = 1.0f / timeStep;
    if (!b2IsValid(inverse))
        return false;
    const auto found = ScriptWorlds().find(world);
    return found == ScriptWorlds().end() || b2IsValid(found->second * timeStep);
}

void StepWorld(b2World* world, float timeStep, int32 velocityIterations, int32 positionIterations)
{
    // A contact lives until the next step, which may destroy it.
    RetireWorldContacts(world);
    world->Step(timeStep, velocityIterations, positionIterations);
    const auto found = ScriptWorlds().find(world);
    if (found != ScriptWorlds().end() && timeStep > 0.0f)
        found->second = 1.0f / timeStep;
}

b2World* NewWorld(const b2Vec2& gravity)
{
    auto* world = new b2World(gravity);
    ScriptWorlds().emplace(world, 0.0f);
    return world;
}

void DeleteWorld(b2World* world)
{
    ScriptWorlds().erase(world);
    RetireWorld(world);
    TLiveObjects::Get().Retire(world);
    delete world;
}

b2World* WorldOfContactManager(const b2ContactManager* manager)
{
    for (const auto& [world, inverseStep] : ScriptWorlds())
        if (&world->GetContactManager() == manager)
            return world;
    return nullptr;
}

bool EdgeOfWorld(const b2JointEdge* edge)
{
    for (const auto& [world, inverseStep] : ScriptWorlds())
        for (b2Body* body = world->GetBodyList(); body; body = body->GetNext())
            for (const b2JointEdge* e = body->GetJointList(); e; e = e->next)
                if (e == edge)
                    return true;
    return false;
}

bool EdgeOfWorld(const b2ContactEdge* edge)
{
    for (const auto& [world, inverseStep] : ScriptWorlds())
        for (b2Body* body = world->GetBodyList(); body; body = body->GetNext())
            for (const b2ContactEdge* e = body->GetContactList(); e; e = e->next)
                if (e == edge)
                    return true;
    return false;
}

void KnowFixtureProxy(const b2AABB& box)
{
    // The box begins its fixture proxy: the whole proxy is known, so that a cast of the box to
    // the proxy holds it.
    TLiveObjects::Get().AddBorrowed(&box, sizeof(b2FixtureProxy), "b2FixtureProxy");
}

bool FixtureProxyOfWorld(const b2FixtureProxy* proxy)
{
    for (const auto& [world, inverseStep] : ScriptWorlds())
        if (IsFixtureProxyOf(&world->GetContactManager(), proxy))
            return true;
    return false;
}

bool BroadPhaseOfWorld(const b2BroadPhase* broadPhase)
{
    for (const auto& [world, inverseStep] : ScriptWorlds())
        if (&world->GetContactManager().m_broadPhase == broadPhase)
            return true;
    return false;
}

bool BlockAllocatorOfWorld(const b2BlockAllocator* allocator)
{
    for (const auto& [world, inverseStep] : ScriptWorlds())
        if (world->GetContactManager().m_allocator == allocator)
            return true;
    return false;
}

bool ContactManagerOfIdleWorld(const b2ContactManager* manager)
{
    const b2World* world = WorldOfContactManager(manager);
    return world && !world->IsLocked();
}

bool ContactManagerCanUpdate(const b2ContactManager* manager)
{
    if (const b2World* world = WorldOfContactManager(manager))
        return !world->IsLocked();
    // Pairing would hand the proxies' user data to Box2D as fixture proxies, and a contact would
    // go back to the allocator a script's manager lacks.
    return manager->m_broadPhase.GetProxyCount() == 0 && !manager->m_contactList;
}

bool IsFixtureProxyOf(const b2ContactManager* manager, const void* userData)
{
    b2World* world = WorldOfContactManager(manager);
    if (!world || !userData)
        return false;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        // A disabled body's fixtures have no proxies.
        if (!body->IsEnabled())
            continue;
        for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
            const int32 children = fixture->GetShape()->GetChildCount();
            for (int32 child = 0; child < children; ++child) {
                // A fixture proxy begins with its box, which the fixture hands out by reference.
                const b2AABB& box = fixture->GetAABB(child);
                if (static_cast<const void*>(&box) == userData)
                    return true;
            }
        }
    }
    return false;
}

bool IsContactOf(const b2ContactManager* manager, const b2Contact* contact)
{
    for (const b2Contact* c = manager->m_contactList; c; c = c->GetNext())
        if (c == contact)
            return true;
    return false;
}

void ContactManagerDestroy(b2ContactManager* manager, b2Contact* contact)
{
    RetireContact(contact);
    manager->Destroy(contact);
}

void ContactManagerCollide(b2ContactManager* manager)
{
    // Collide destroys the contacts whose boxes stopped overlapping; any of them may go.
    for (b2Contact* contact = manager->m_contactList; contact; contact = contact->GetNext())
        RetireContact(contact);
    manager->Collide();
}

} // namespace qjb2
