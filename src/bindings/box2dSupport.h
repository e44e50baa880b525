#pragma once
// What the generated b2 wrappers share: number conversions without undefined behaviour, the
// argument error of a refused call, the arrays' proxy access, the references a world keeps for
// its callback objects, and the layer that keeps scripts written for the older Box2D working on
// the installed one (renamed members, user data records, ghost vertices, dumps). Refusals sit
// here too: Box2D keeps its assertions on, so an input that fails one is stopped before the call.

#include <box2d/b2_broad_phase.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_contact_manager.h>
#include <box2d/b2_distance.h>
#include <box2d/b2_dynamic_tree.h>
#include <box2d/b2_rope.h>
#include <box2d/b2_time_of_impact.h>
#include <box2d/box2d.h>
#include <lua.hpp>
#include <tolua++.h>

#include "bindings/box2dLive.h"

#include <cstdint>
#include <memory>
#include <vector>

int tolua_Box2D_open(lua_State* L);

namespace qjb2
{

/// Settles what the installed library leaves wrong before scripts see it: Debian's 2.4.1 carries
/// the version record of 2.4.0.
void PrepareLibrary();

/// A script number as a 32-bit integer: truncated toward zero; NaN is 0, values beyond the range
/// saturate at its ends.
int32 ToInteger(lua_Number value);

/// A script number as 32 flag bits: truncated toward zero to 64 bits (NaN 0, saturating at the
/// ends of that range), then the low 32 bits.
uint32 ToFlags(lua_Number value);

/// The address a userdata argument stands for: a light userdata's pointer, the object an object
/// value holds, null for nil and anything else.
void* ToAddress(lua_State* L, int index);

/// Places a function entry in the table on top of the stack (the module or a class table), as the
/// runtime's tolua_function does.
void RegisterFunction(lua_State* L, const char* name, lua_CFunction function);
/// Places a method in the table on top of the stack, with the metatable of its self's plain type
/// as its upvalue: IsSelf then knows the usual object at once.
void RegisterMethod(lua_State* L, const char* name, lua_CFunction function, const char* plainType);

/// Told of every function entry the registration places, with the table it goes into on top of
/// the stack, before the entry is placed. Null for none (the default).
using TFunctionEntryHook = void (*)(lua_State* L, const char* name, lua_CFunction function);
void SetFunctionEntryHook(TFunctionEntryHook hook);

/// The self check of a method registered with RegisterMethod: an object whose metatable is the
/// upvalue passes at once, anything else goes through the runtime's full check against type.
inline bool IsSelf(lua_State* L, const char* type, tolua_Error* err)
{
    // A derived class table has its base's metatable as its own: only objects take the short way.
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1)) {
        const bool same = lua_rawequal(L, -1, lua_upvalueindex(1)) != 0;
        lua_pop(L, 1);
        if (same)
            return true;
    }
    return tolua_isusertype(L, 1, type, 0, err) != 0;
}

/// True when nothing lies at index (the check that no argument follows the last one).
inline bool IsNoObject(lua_State* L, int index, tolua_Error* err)
{
    return lua_gettop(L) < index || tolua_isnoobj(L, index, err) != 0;
}

/// The object at position 1 of a method whose self check passed: null for nil.
inline void* ToSelf(lua_State* L)
{
    void* box = lua_touserdata(L, 1);
    return box ? *static_cast<void**>(box) : nullptr;
}

/// Raises the argument error of the function name for the value at index, the wanted text naming
/// what the function accepts there.
[[noreturn]] void RaiseArgument(lua_State* L, const char* function, int index, const char* expected);

/// Raises the error of a field assignment that the field cannot hold.
[[noreturn]] void RaiseValue(lua_State* L, const char* expected);

/// Fills err for a field that takes no assignment and returns false.
bool RefuseAssignment(tolua_Error* err);

/// The object behind an array proxy at position 1 (raising for a null, stale or, to be written,
/// read-only one, and for a table that is no proxy of the array whose element getter is getter),
/// and the checked index at position 2.
void* ArraySelf(lua_State* L, bool write, lua_CFunction getter, size_t size);
int ArrayIndex(lua_State* L, int length);

/// Keeps the Lua value at valueIndex alive as long as the object at objectIndex lives, under key
/// (nil releases it): the world holds only pointers to its debug-draw object and listeners. Kept
/// until ReleaseReferences, whatever becomes of the object's box.
void KeepReference(lua_State* L, int objectIndex, const char* key, int valueIndex);
/// The key a world keeps its debug-draw object under.
constexpr const char* kDebugDrawKey = "debugDraw";
/// A debug-draw object the script deletes: every world that holds it draws with none from now on.
void ForgetDebugDraw(lua_State* L, const b2Draw* draw);
/// Lets go of every value the object keeps.
void ReleaseReferences(lua_State* L, const void* object);
/// A world's delete and collection: what it kept goes with it.
void DeleteScriptWorld(lua_State* L, b2World* world);

/// True when count vectors may be read from first: a vector object holds one, a rope's vertex
/// object the rope's vertex count, an element of a script's polygon's vertex or normal array the
/// elements from it to the array's end.
bool VectorsHold(const b2Vec2* first, int32 count);

/// The older Box2D's approximate inverse square root.
float InvSqrt(float x);

/// Polygons made by scripts, known while they live (their arrays hold several vectors).
b2PolygonShape* NewPolygonShape();
void DeleteShape(b2Shape* shape);

/// The largest block scripts take from b2Alloc and the allocators: far beyond what Box2D's
/// records need, and sums of sizes in the stack allocator's int arithmetic stay in range.
constexpr int32 kMaxAllocation = 1 << 24;

/// The most iterations a step takes: Box2D runs as many as it is asked for, and a count near the
/// end of the integers keeps one step busy for hours.
constexpr int32 kMaxIterations = 100000;

// Refusals of inputs that fail one of Box2D's assertions.
bool IsDensity(float density);
/// A box's half extent Box2D's time of impact and collision keep apart: finite, up to 1e6 either way.
bool IsHalfExtent(float extent);
bool BodyDefUsable(const b2BodyDef& def);
bool FixtureDefUsable(const b2FixtureDef* def);
bool ShapeUsable(const b2Shape* shape);
bool ShapeCloneUsable(const b2Shape* shape);
/// Whether a shape's mass can be computed: Box2D's polygon asserts vertices that span an area.
bool MassComputable(const b2Shape* shape);
/// A ray cast input Box2D's polygon can take: its maximum fraction a number of at least 0.
bool RayCastInputUsable(const b2RayCastInput& input);
/// What a body's mass computation would see after a change: a fixture added or removed, another
/// type or fixed rotation (null: as the body has it).
struct TMassChange {
    const b2Shape* added = nullptr;
    float addedDensity = 0.0f;
    const b2Fixture* removed = nullptr;
    const b2BodyType* type = nullptr;
    const bool* fixedRotation = nullptr;
};
/// The body's mass computation keeps a positive rotational inertia about its centre after the
/// change (Box2D asserts it).
bool BodyMassUsable(const b2Body* body, const TMassChange& change);
inline bool MassWithFixture(const b2Body* body, const b2Shape* shape, float density)
{
    // Box2D computes the mass again only for a fixture with a density.
    return !(density > 0.0f) || BodyMassUsable(body, {shape, density, nullptr, nullptr, nullptr});
}
inline bool MassWithoutFixture(const b2Body* body, const b2Fixture* fixture)
{
    return BodyMassUsable(body, {nullptr, 0.0f, fixture, nullptr, nullptr});
}
inline bool MassAsType(const b2Body* body, int32 type)
{
    const auto asType = static_cast<b2BodyType>(type);
    return BodyMassUsable(body, {nullptr, 0.0f, nullptr, &asType, nullptr});
}
inline bool MassWithFixedRotation(const b2Body* body, bool fixed)
{
    return BodyMassUsable(body, {nullptr, 0.0f, nullptr, nullptr, &fixed});
}
bool ShapeChildInRange(const b2Shape* shape, int32 child);
bool FixtureChildInRange(b2Fixture* fixture, int32 child);
bool MassDataUsable(b2Body* body, const b2MassData* data);
bool PolygonHullUsable(const b2Vec2* points, int32 count);
bool ChainVerticesUsable(const b2ChainShape* chain, const b2Vec2* vertices, int32 count);
bool JointDefUsable(b2World* world, const b2JointDef* def);
bool JointInWorld(b2World* world, b2Joint* joint);
b2BodyType ToBodyType(lua_State* L, int32 value);
b2Manifold::Type ToManifoldType(lua_State* L, int32 value);
int32 ToManifoldPointCount(lua_State* L, int32 value);
/// A polygon's vertex count: up to 8, and at least 3 for a polygon the script does not own (a
/// fixture's, which Box2D's collision and mass computations read).
int32 ToPolygonCount(lua_State* L, const b2PolygonShape* polygon, int32 value);
/// A field's value that Box2D's solver and its time of impact take: finite and at least 0;
/// raises the assignment error naming expected otherwise.
float ToAtLeastZero(lua_State* L, float value, const char* expected);
[[noreturn]] void RefuseVertexPointer(lua_State* L);

// Chains: the older Box2D's optional ghost vertices over the installed one's required ones.
/// Whether a chain's vertices may be replaced or freed: only a script's own chain, as a fixture's
/// chain keeps the child count its proxies were made with and are freed by.
bool ChainOfScript(const b2ChainShape* chain);
void ClearChain(b2ChainShape* chain);
void CreateLoop(b2ChainShape* chain, const b2Vec2* vertices, int32 count);
void CreateChain(b2ChainShape* chain, const b2Vec2* vertices, int32 count);
void SetPrevVertex(b2ChainShape* chain, const b2Vec2& vertex);
void SetNextVertex(b2ChainShape* chain, const b2Vec2& vertex);
bool HasPrevVertex(const b2ChainShape* chain);
bool HasNextVertex(const b2ChainShape* chain);
void SetHasPrevVertex(b2ChainShape* chain, bool has);
void SetHasNextVertex(b2ChainShape* chain, bool has);

// Joints: the older Box2D's frequency and damping ratio over the installed one's stiffness and
// damping, and its rope joint as a distance joint that only keeps a maximum length.

/// Definitions that carry the older fields beside the installed ones.
struct TDistanceJointDef : b2DistanceJointDef {
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};
struct TMouseJointDef : b2MouseJointDef {
    float frequencyHz = 5.0f;
    float dampingRatio = 0.7f;
};
struct TWeldJointDef : b2WeldJointDef {
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};
struct TWheelJointDef : b2WheelJointDef {
    float frequencyHz = 2.0f;
    float dampingRatio = 0.7f;
};
struct TRopeJointDef : b2JointDef {
    TRopeJointDef() { type = e_ropeJoint; }
    b2Vec2 localAnchorA{-1.0f, 0.0f};
    b2Vec2 localAnchorB{1.0f, 0.0f};
    float maxLength = 0.0f;
};

b2Joint* CreateJoint(b2World* world, const b2JointDef* def);
void DestroyJoint(b2World* world, b2Joint* joint);
/// The joint's type number as scripts know it (a rope joint is 10).
int32 JointType(const b2Joint* joint);
/// The joint is of that type as scripts know it: what the wrappers of a joint class check.
bool JointIs(const b2Joint* joint, int32 type);
/// A frequency and damping ratio the joint's spring can take (what its setters check).
bool JointSpringUsable(b2Joint* joint, float hertz, float ratio);
void SetJointFrequency(b2Joint* joint, float hertz);
void SetJointDampingRatio(b2Joint* joint, float ratio);
float JointFrequency(const b2Joint* joint);
float JointDampingRatio(const b2Joint* joint);
void SetDistanceLength(b2DistanceJoint* joint, float length);
void SetRopeMaxLength(b2DistanceJoint* joint, float length);
int32 RopeLimitState(const b2DistanceJoint* joint);
bool PulleyLengthsUsable(const b2Vec2& groundA, const b2Vec2& groundB, const b2Vec2& anchorA, const b2Vec2& anchorB);
[[noreturn]] void RefuseJointType(lua_State* L);

/// b2Alloc and b2Free for scripts: only what b2Alloc handed out and b2Free has not taken back is
/// freed (null frees nothing, as free does).
void* ScriptAlloc(int32 size);
bool ScriptMemoryHeld(const void* block);
void ScriptFree(void* block);

// Allocators that know what they handed out, so that a wrong free is refused and collection
// returns what a script still holds.
b2BlockAllocator* NewBlockAllocator();
void DeleteBlockAllocator(b2BlockAllocator* allocator);
/// Made by NewBlockAllocator and not deleted.
bool BlockAllocatorOfScript(const b2BlockAllocator* allocator);
/// A shape's clone in a script's allocator, retired when the allocator is cleared or goes.
b2Shape* CloneShape(const b2Shape* shape, b2BlockAllocator* allocator);
void* BlockAllocate(b2BlockAllocator* allocator, int32 size);
bool BlockHeld(b2BlockAllocator* allocator, void* block, int32 size);
void BlockFree(b2BlockAllocator* allocator, void* block, int32 size);
void BlockClear(b2BlockAllocator* allocator);
b2StackAllocator* NewStackAllocator();
void DeleteStackAllocator(b2StackAllocator* allocator);
/// Made by NewStackAllocator and not deleted.
bool StackAllocatorOfScript(const b2StackAllocator* allocator);
bool StackHasRoom(b2StackAllocator* allocator);
void* StackAllocate(b2StackAllocator* allocator, int32 size);
bool StackTop(b2StackAllocator* allocator, void* block);
void StackFree(b2StackAllocator* allocator, void* block);

// Ropes: the older Box2D's rope surface over the installed one's rope.

/// The older rope definition: vertices, no masses (every vertex weighs 1), stretching k2 and
/// bending k3.
struct TRopeDef {
    b2Vec2* vertices = nullptr;
    int32 count = 0;
    b2Vec2 gravity{0.0f, 0.0f};
    float damping = 0.1f;
    float k2 = 0.9f;
    float k3 = 0.1f;
};

class TRope
{
public:
    TRope() = default;
    ~TRope();
    TRope(const TRope&) = delete;
    TRope& operator=(const TRope&) = delete;

    void Initialize(const TRopeDef* def);
    void Step(float timeStep, int32 iterations);
    int32 GetVertexCount() const { return static_cast<int32>(m_vertices.size()); }
    /// The first vertex; the vertices follow it, as many as GetVertexCount says.
    const b2Vec2* GetVertices() const { return m_vertices.empty() ? nullptr : m_vertices.data(); }
    void Draw(b2Draw* draw) const;
    /// The installed rope has no target angle: kept, not simulated.
    void SetAngle(float angle) { m_fAngle = angle; }

private:
    void ReadVertices();
    void ForgetVertices();

    /// Made afresh by each Initialize: the installed rope's Create does not free what it had.
    std::unique_ptr<b2Rope> m_pRope;
    std::vector<b2Vec2> m_vertices;
    float m_fAngle = 0.0f;
};

/// The older Box2D's joint Jacobian record, which the installed one no longer has.
struct TJacobian {
    b2Vec2 linear{0.0f, 0.0f};
    float angularA = 0.0f;
    float angularB = 0.0f;
};

// Collision queries.
[[noreturn]] void RefuseWrite(lua_State* L);
/// A distance proxy's Set, remembering what its vertices lie in.
void SetDistanceProxy(b2DistanceProxy* proxy, const b2Shape* shape, int32 index);
/// The proxy's vertices lie in storage that still lives.
bool ProxyVerticesLive(const b2DistanceProxy& proxy);
/// The proxy's vertices, null when their storage is gone.
const b2Vec2* ProxyVertices(const b2DistanceProxy* proxy);
bool DistanceUsable(const b2SimplexCache* cache, const b2DistanceInput* input);
bool TimeOfImpactUsable(const b2TOIInput* input);

/// Dynamic trees and broad phases made by scripts, with the proxy ids they hold alive.
b2DynamicTree* NewDynamicTree();
void DeleteDynamicTree(b2DynamicTree* tree);
int32 TreeCreateProxy(b2DynamicTree* tree, const b2AABB& box, void* userData);
void TreeDestroyProxy(b2DynamicTree* tree, int32 proxy);
bool TreeProxyLive(const b2DynamicTree* tree, int32 proxy);
/// A box a script's tree takes: finite coordinates.
bool TreeBoxUsable(const b2AABB& box);
/// A script's tree whose boxes RebuildBottomUp can pair: it has proxies (with none the library
/// reads its root from an empty array) and their union has a finite perimeter.
bool TreeRebuildable(const b2DynamicTree* tree);
/// A script's tree with at least one proxy.
bool TreeHasProxies(const b2DynamicTree* tree);
/// Registers a proxy's box in a tree's node as read-only before it is handed out: the tree's
/// inner boxes are the unions of these, and a box written through a cast breaks what the tree's
/// checks (Validate, RebuildBottomUp's) assert.
void KnowTreeBox(const b2AABB& box);
b2BroadPhase* NewBroadPhase();
void DeleteBroadPhase(b2BroadPhase* broadPhase);
bool BroadPhaseOwned(const b2BroadPhase* broadPhase);
/// Made by NewDynamicTree and not deleted.
bool TreeOfScript(const b2DynamicTree* tree);
int32 BroadPhaseCreateProxy(b2BroadPhase* broadPhase, const b2AABB& box, void* userData);
void BroadPhaseDestroyProxy(b2BroadPhase* broadPhase, int32 proxy);
bool BroadPhaseProxyLive(const b2BroadPhase* broadPhase, int32 proxy);

/// Reads the two entries of the table at index into out: each must be an object of the type
/// (checked by name, nil refused); sets the array error and returns false otherwise.
template <typename T> bool ReadPairArray(lua_State* L, int index, T* out, const char* type, tolua_Error* err)
{
    for (int i = 0; i < 2; ++i) {
        lua_rawgeti(L, index, i + 1);
        const bool ok = !lua_isnil(L, -1) && tolua_isusertype(L, -1, type, 0, err);
        if (ok)
            out[i] = *static_cast<T*>(tolua_tousertype(L, -1, nullptr));
        lua_pop(L, 1);
        if (!ok) {
            err->index = index;
            err->array = 1;
            err->type = type;
            return false;
        }
    }
    return true;
}

/// Replaces the two entries of the table at index by new collected objects holding values.
template <typename T> void WritePairArray(lua_State* L, int index, const T* values, const char* type)
{
    for (int i = 0; i < 2; ++i) {
        PushOwned(L, new T(values[i]), type, sizeof(T), true);
        lua_rawseti(L, index, i + 1);
    }
}

/// The world's dump: the installed Box2D writes it only into box2d_dump.inl in the working
/// folder; it is written there when the folder takes it and copied to standard output.
void DumpWorld(b2World* world);

/// A lone body's or fixture's dump: the installed Box2D writes these only inside a world's dump.
inline void DumpNothing()
{
}

} // namespace qjb2
