#pragma once
// The objects that boxes of module b2 may reach: the module's own (script-owned objects, objects
// of new until their delete), the library's globals and the borrowed objects handed to scripts.
// A box whose address lies outside all of them is stale: its storage may already be freed, so no
// accessor reads or writes through it. Each object keeps the class it was made or handed out as,
// and whether the script owns it: only those may be deleted or collected.

#include <box2d/b2_types.h>
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <type_traits>

class b2Body;
struct b2Vec2;
class b2Contact;
class b2BlockAllocator;
class b2BroadPhase;
class b2ContactManager;
struct b2AABB;
struct b2ContactEdge;
struct b2FixtureProxy;
struct b2JointEdge;
class b2Fixture;
class b2Joint;
class b2Shape;
class b2World;

namespace qjb2
{

class TLiveObjects
{
public:
    /// Inline: every wrapper and accessor asks for it, often twice.
    static TLiveObjects& Get()
    {
        static TLiveObjects s_objects;
        return s_objects;
    }

    /// An object the module made for the script, of class type: replaces whatever was known to
    /// overlap it, since that storage was given back before it was handed out again.
    void AddOwned(const void* object, size_t size, const char* type);
    /// A global of the library, as AddOwned but never the script's.
    void AddGlobal(const void* object, size_t size, bool readOnly);
    /// An object of someone else's storage handed to a script as class type: known from now on
    /// unless it lies in a live object already. A read-only one is never written through a box;
    /// an object known as it stands becomes read-only when handed out so.
    void AddBorrowed(const void* object, size_t size, const char* type, bool readOnly = false);
    /// The object at this address goes, and every borrowed object inside it.
    void Retire(const void* object);
    /// Everything known inside the size bytes from begin goes.
    void RetireRange(const void* begin, size_t size)
    {
        ForgetCache();
        const auto first = reinterpret_cast<uintptr_t>(begin);
        EraseOverlapping(first, first + (size ? size : 1));
    }

    bool Contains(const void* address) const
    {
        const auto a = reinterpret_cast<uintptr_t>(address);
        if (a >= m_cacheBegin && a < m_cacheEnd)
            return true;
        return Find(a);
    }
    /// Inside a live object that holds size bytes from address on.
    bool Holds(const void* address, size_t size) const
    {
        return Contains(address) && reinterpret_cast<uintptr_t>(address) + size <= m_cacheEnd;
    }
    /// Inside a live object that may be written (the library's constant globals may not).
    bool Writable(const void* address) const
    {
        return Contains(address) && !m_cacheReadOnly;
    }
    size_t Count() const { return m_ranges.size(); }

    /// The script owns the object that begins at this address, made as one of the count classes
    /// of types (the class a delete or collector destroys it as, and the classes derived from it).
    bool OwnedByScript(const void* object, const char* const* types, size_t count) const;
    /// The script owns the object that begins at this address, whatever its class.
    bool OwnedByScript(const void* object) const;
    /// The object that begins at this address was made or handed out as class type.
    /// The class the object that begins at this address was made or handed out as (null when none
    /// or classless).
    const char* ClassAt(const void* object) const { return TypeAt(reinterpret_cast<uintptr_t>(object)); }
    bool KnownAs(const void* object, const char* type) const
    {
        // The usual case at once: the object last found, known by the very name it is asked as.
        const auto a = reinterpret_cast<uintptr_t>(object);
        if (a && a == m_cacheBegin && m_cacheType == type)
            return true;
        return KnownAsSlow(a, type);
    }

private:
    struct TRange {
        uintptr_t end;
        /// The class without "const ", null when the object has none (the library's globals).
        const char* type;
        bool readOnly;
        bool scriptOwned;
    };
    bool Find(uintptr_t address) const;
    bool KnownAsSlow(uintptr_t address, const char* type) const;
    /// The class of the object that begins at this address (null when none or classless).
    const char* TypeAt(uintptr_t address) const;
    void Add(const void* object, size_t size, const TRange& range);
    void EraseOverlapping(uintptr_t begin, uintptr_t end);
    void ForgetCache() { m_cacheBegin = m_cacheEnd = 0; }

    std::map<uintptr_t, TRange> m_ranges;
    mutable uintptr_t m_cacheBegin = 0;
    mutable uintptr_t m_cacheEnd = 0;
    mutable bool m_cacheReadOnly = false;
    mutable const char* m_cacheType = nullptr;
};

/// The size of an object of type T as the registry counts it (function types count one byte).
template <typename T> constexpr size_t SizeOf()
{
    if constexpr (std::is_function_v<T>)
        return 1;
    else
        return sizeof(T);
}

/// Pushes a fresh object of the module as a box of type and remembers it (collect: registered
/// for collection).
void PushOwned(lua_State* L, void* object, const char* type, size_t size, bool collect);
/// The size a borrowed object of type is known with: a shape's or joint's own class's size when
/// it is handed out as the base class, the given size otherwise.
size_t BorrowedSize(const void* object, const char* type, size_t size);

/// Pushes a borrowed object (nil for null) and remembers it.
void PushBorrowed(lua_State* L, const void* object, const char* type, size_t size);

/// Forgets the metatables that passed FieldSelf's type check: a state that closed may leave their
/// addresses to the tables of another, which cannot reach the accessors before it registers the
/// module.
void ForgetUserTypes();

/// The object of an accessor at position 1: raises "invalid 'self' in accessing variable 'name'"
/// when it is null, stale or no object of type (the accessor's class's const name: scripts reach
/// the accessors of every class through the class tables); for a write also when it is read-only.
void* FieldSelf(lua_State* L, const char* name, const char* type, size_t size);
void* FieldSelfForWrite(lua_State* L, const char* name, const char* type, size_t size);

/// An object the script destroys with delete: forgotten, and its box no longer collected.
void RetireDeleted(lua_State* L, const void* object);

/// Raises "'self' in function 'name' is not owned by the script".
[[noreturn]] void RaiseNotOwned(lua_State* L, const char* name);
/// Refuses a function that changes its object, or writes into an argument, when that object is
/// read-only (the library's constant globals): raises "read-only 'self' in function 'name'" for the
/// object, the argument error with "writable TYPE" expected for argument position index.
void RefuseReadOnlySelf(lua_State* L, const void* self, const char* name);
void RefuseReadOnlyArgument(lua_State* L, const void* object, const char* function, int index,
                            const char* type);

/// A class the module checks for real: whether the object at an address is a live one of it.
struct TRealClass {
    const char* type;
    bool (*holds)(const void* object);
};

/// A class of plain numbers: its fields are numbers and values of such classes, no pointer, no
/// field with a check of its own; any bytes are an object of it.
struct TNumberClass {
    const char* type;
    size_t size;
};

/// The classes a cast looks up: those checked for real, and those of plain numbers.
struct TCastClasses {
    const TRealClass* real;
    size_t realCount;
    const TNumberClass* numbers;
    size_t numberCount;
};

/// Replaces the runtime's tolua.cast, setpeer, inherit and releaseownership with guards that
/// refuse what the runtime would take unchecked: a cast to a name that is no registered type, a
/// peer that is no table or nil, an instance holder that is no table (argument errors), and the
/// release of a light userdata (false). A cast takes an object only as a class it is: the class
/// of its box (the one it was handed out or cast as) or a base of it, the class the registry knows
/// the object beginning there as or a base of that, or a real class whose check it passes. It
/// takes one reinterpretation more: a value of a class of plain numbers that the script made (and
/// owns) as another such class no larger than the value's storage (a matrix as a box, as games
/// make their boxes). Any other reinterpretation raises the argument error.
void GuardToluaHelpers(lua_State* L, const TCastClasses& classes);

/// Replaces the runtime's tolua.takeownership: an object the script does not own is refused
/// (false, nothing registered for collection), anything else goes to the runtime's own.
void GuardTakeOwnership(lua_State* L);

/// Guards the index events of the module table's metatable, which scripts reach: the runtime's
/// events take their first argument for the module table unchecked. Anything but a table there
/// raises the argument error. Unguarded (guard false) the runtime's own are back, so that a second
/// registration knows the metatable as its own and does not stack another on it.
void GuardModuleEvents(lua_State* L, const char* module, bool guard);

/// The table at index is an array proxy the runtime made for an object's array whose element
/// getter is getter, with its ".self" and metatable as made (InstallFastAccess's events remember
/// the proxies).
bool IsArrayProxy(lua_State* L, int index, lua_CFunction getter);

/// Gives the plain types' metatables field events that call a getter or setter of the object's
/// own class directly (anything else goes to the runtime's events, which they keep).
void InstallFastAccess(lua_State* L, const char* const* types, int count);

/// A live object argument: null passes (the type check settled whether nil may come).
inline bool IsLive(const void* object)
{
    return !object || TLiveObjects::Get().Contains(object);
}
/// The same, inside a live object that holds size bytes from it on (an object cast to a larger
/// class does not).
inline bool IsLive(const void* object, size_t size)
{
    return !object || TLiveObjects::Get().Holds(object, size);
}

/// A callback object made or handed out as its class (a cast to another class is no such object).
inline bool KnownAs(const void* object, const char* type)
{
    return TLiveObjects::Get().KnownAs(object, type);
}

/// Objects of the classes that live on their own (never inside another object scripts reach):
/// made or handed out as a class of their family, so that a cast of another object to the class
/// is no such object. A shape is of the type number for real too (-1: any shape).
bool ShapeIs(const void* object, int type);
bool JointKnown(const void* object);
bool ContactKnown(const void* object);

/// Raises "invalid 'self' in accessing variable 'name'".
[[noreturn]] void RaiseFieldSelf(lua_State* L, const char* name);

/// Pushes an object of a pointer a script stored (nil for null) without making it known: it may
/// be gone by now.
void PushStored(lua_State* L, const void* object, const char* type);

/// A shape and its chain's vertices, forgotten before they go.
void RetireShape(const b2Shape* shape);

/// The objects of a world that Box2D frees, forgotten before it frees them.
void RetireContacts(b2Body* body);
void RetireWorldContacts(b2World* world);
void RetireFixture(b2Fixture* fixture);
void RetireJoint(b2Joint* joint);
void RetireBody(b2Body* body);
void RetireWorld(b2World* world);
/// Destroys the world's gear joints that couple joint (which is about to go).
void DestroyCoupledGears(b2World* world, const b2Joint* joint);
void DestroyBody(b2World* world, b2Body* body);
void DestroyFixture(b2Body* body, b2Fixture* fixture);
/// A time step Box2D takes without failing an assertion: finite, and when positive with a finite
/// inverse and a finite ratio to the world's last positive step (as far as it is known).
bool TimeStepUsable(b2World* world, float timeStep);
void StepWorld(b2World* world, float timeStep, int32 velocityIterations, int32 positionIterations);
/// Worlds made by scripts are known until they go, so that their contact managers can be told
/// from a script's own.
b2World* NewWorld(const b2Vec2& gravity);
void DeleteWorld(b2World* world);

// Contact managers. Box2D's own functions run on a world's manager outside its step; on a
// manager of a script's own (no allocator, nothing to pair) only what leaves it untouched runs.

/// The live world whose contact manager this is, or null.
b2World* WorldOfContactManager(const b2ContactManager* manager);
/// An edge in the joint or contact list of a body of a live world; a fixture proxy of a live
/// world's fixture. What their pointer fields hold is Box2D's only then.
bool EdgeOfWorld(const b2JointEdge* edge);
bool EdgeOfWorld(const b2ContactEdge* edge);
bool FixtureProxyOfWorld(const b2FixtureProxy* proxy);
/// Makes the fixture proxy whose box this is known whole (a fixture hands out its proxies' boxes).
void KnowFixtureProxy(const b2AABB& box);
/// The broad phase or block allocator of a live world's contact manager.
bool BroadPhaseOfWorld(const b2BroadPhase* broadPhase);
bool BlockAllocatorOfWorld(const b2BlockAllocator* allocator);
/// A world's manager outside its step.
bool ContactManagerOfIdleWorld(const b2ContactManager* manager);
/// A world's manager outside its step, or a manager with neither proxies nor contacts.
bool ContactManagerCanUpdate(const b2ContactManager* manager);
/// The user data of a proxy of a fixture of the manager's world (a b2FixtureProxy).
bool IsFixtureProxyOf(const b2ContactManager* manager, const void* userData);
/// A contact in the manager's list.
bool IsContactOf(const b2ContactManager* manager, const b2Contact* contact);
void ContactManagerDestroy(b2ContactManager* manager, b2Contact* contact);
void ContactManagerCollide(b2ContactManager* manager);

/// Makes the library's globals known (the zero vector read-only, the version record writable).
void AddLibraryGlobals();

} // namespace qjb2
