#include "bindings/box2dSupport.h"

#include "baselib/log.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <unistd.h>

namespace qjb2
{

namespace
{

/// The older Box2D's limit states a rope joint reports.
constexpr int32 kRopeInactiveLimit = 0;
constexpr int32 kRopeAtUpperLimit = 2;

/// Box2D's largest block size class: bigger blocks come from b2Alloc.
constexpr int32 kLargestBlockSize = 640;

/// Registry key of the table of the references objects keep, by the objects' addresses.
const char kReferencesKey[] = "qjb2.references";

template <typename TInteger> TInteger TruncateSaturating(lua_Number value)
{
    if (std::isnan(value))
        return 0;
    const lua_Number truncated = std::trunc(value);
    // The limits as doubles: the lower one is exact, the upper one rounds up to 2^(bits-1).
    constexpr lua_Number kLow = static_cast<lua_Number>(std::numeric_limits<TInteger>::min());
    constexpr lua_Number kHigh = -kLow;
    if (truncated < kLow)
        return std::numeric_limits<TInteger>::min();
    if (truncated >= kHigh)
        return std::numeric_limits<TInteger>::max();
    return static_cast<TInteger>(truncated);
}

float PolygonArea(const b2Vec2* vertices, int32 count)
{
    // The same sum Box2D's polygon mass uses: triangles from the first vertex.
    const b2Vec2 s = vertices[0];
    float area = 0.0f;
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2 e1 = vertices[i] - s;
        const b2Vec2 e2 = i + 1 < count ? vertices[i + 1] - s : vertices[0] - s;
        area += 0.5f * b2Cross(e1, e2);
    }
    return area;
}

b2Vec2 PrevGhost(const b2ChainShape* chain)
{
    return 2.0f * chain->m_vertices[0] - chain->m_vertices[1];
}

b2Vec2 NextGhost(const b2ChainShape* chain)
{
    const int32 n = chain->m_count;
    return 2.0f * chain->m_vertices[n - 1] - chain->m_vertices[n - 2];
}

/// A block allocator that records its blocks with their sizes.
class TTrackedBlockAllocator : public b2BlockAllocator
{
public:
    /// Blocks above the largest size class come from b2Alloc, which the base leaves to Free.
    void FreeLargeBlocks()
    {
        for (const auto& [block, size] : m_blocks)
            if (size > kLargestBlockSize)
                Free(block, size);
        m_blocks.clear();
    }
    /// The shapes cloned into it go with their blocks, destroyed as Box2D destroys a fixture's
    /// shape (a chain's vertices are its own allocation).
    void DestroyClones()
    {
        for (b2Shape* clone : m_clones) {
            RetireShape(clone);
            clone->~b2Shape();
        }
        m_clones.clear();
    }
    ~TTrackedBlockAllocator()
    {
        DestroyClones();
        FreeLargeBlocks();
    }
    std::unordered_map<void*, int32> m_blocks;
    std::vector<b2Shape*> m_clones;
};

/// The block allocators scripts made (the others, a world's, are not ours to clear or fill).
std::unordered_set<const b2BlockAllocator*>& ScriptBlockAllocators()
{
    static std::unordered_set<const b2BlockAllocator*> s_allocators;
    return s_allocators;
}

int AbsoluteIndex(lua_State* L, int index)
{
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

/// A stack allocator that records its entries and returns them before it goes.
class TTrackedStackAllocator : public b2StackAllocator
{
public:
    ~TTrackedStackAllocator()
    {
        while (!m_entries.empty()) {
            Free(m_entries.back());
            m_entries.pop_back();
        }
    }
    std::vector<void*> m_entries;
};

} // namespace

void PrepareLibrary()
{
    if (b2_version.major == 2 && b2_version.minor == 4 && b2_version.revision == 0)
        b2_version.revision = 1;
}

int32 ToInteger(lua_Number value)
{
    return TruncateSaturating<int32_t>(value);
}

uint32 ToFlags(lua_Number value)
{
    return static_cast<uint32>(static_cast<uint64_t>(TruncateSaturating<int64_t>(value)));
}

void* ToAddress(lua_State* L, int index)
{
    if (lua_islightuserdata(L, index))
        return lua_touserdata(L, index);
    if (lua_type(L, index) == LUA_TUSERDATA && lua_objlen(L, index) >= sizeof(void*))
        return *static_cast<void**>(lua_touserdata(L, index));
    return nullptr;
}

namespace
{

TFunctionEntryHook g_functionEntryHook = nullptr;

} // namespace

void SetFunctionEntryHook(TFunctionEntryHook hook)
{
    g_functionEntryHook = hook;
}

void RegisterFunction(lua_State* L, const char* name, lua_CFunction function)
{
    if (g_functionEntryHook)
        g_functionEntryHook(L, name, function);
    tolua_function(L, name, function);
}

void RegisterMethod(lua_State* L, const char* name, lua_CFunction function, const char* plainType)
{
    if (g_functionEntryHook)
        g_functionEntryHook(L, name, function);
    lua_pushstring(L, name);
    luaL_getmetatable(L, plainType);
    lua_pushcclosure(L, function, 1);
    lua_rawset(L, -3);
}

void RaiseArgument(lua_State* L, const char* function, int index, const char* expected)
{
    tolua_Error error{index, 0, expected};
    lua_pushfstring(L, "#ferror in function '%s'.", function);
    // tolua_error copies the message before it raises; the string stays on the stack till then.
    tolua_error(L, lua_tostring(L, -1), &error);
    std::abort(); // tolua_error does not return
}

void RaiseValue(lua_State* L, const char* expected)
{
    tolua_Error error{2, 0, expected};
    tolua_error(L, "#vinvalid type in variable assignment.", &error);
    std::abort();
}

bool RefuseAssignment(tolua_Error* err)
{
    err->index = 2;
    err->array = 0;
    err->type = "nothing";
    return false;
}

void* ArraySelf(lua_State* L, bool write, lua_CFunction getter, size_t size)
{
    // Scripts reach the element accessors through the class tables with anything at position 1.
    if (!IsArrayProxy(L, 1, getter))
        tolua_error(L, "invalid 'self' in array indexing", nullptr);
    lua_pushstring(L, ".self");
    lua_rawget(L, 1);
    void* self = lua_touserdata(L, -1);
    lua_pop(L, 1);
    const TLiveObjects& live = TLiveObjects::Get();
    if (!self || !live.Holds(self, size))
        tolua_error(L, "invalid 'self' in array indexing", nullptr);
    if (write && !live.Writable(self))
        tolua_error(L, "read-only 'self' in array indexing", nullptr);
    return self;
}

int ArrayIndex(lua_State* L, int length)
{
    tolua_Error error;
    if (!tolua_isnumber(L, 2, 0, &error))
        tolua_error(L, "#vinvalid type in array indexing.", &error);
    const int32 index = ToInteger(tolua_tonumber(L, 2, 0));
    if (index < 0 || index >= length)
        tolua_error(L, "array indexing out of range.", nullptr);
    return index;
}

void KeepReference(lua_State* L, int objectIndex, const char* key, int valueIndex)
{
    void* const object = ToAddress(L, objectIndex);
    if (!object)
        return;
    valueIndex = AbsoluteIndex(L, valueIndex);
    lua_getfield(L, LUA_REGISTRYINDEX, kReferencesKey);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kReferencesKey);
    }
    // Keyed by the object's address, not its box: the script may drop the box while the object
    // lives on (a world of new), and the object still uses what it was given.
    lua_pushlightuserdata(L, object);
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, object);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_pushvalue(L, valueIndex);
    lua_setfield(L, -2, key);
    lua_pop(L, 2);
}

void ReleaseReferences(lua_State* L, const void* object)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kReferencesKey);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, const_cast<void*>(object));
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

void ForgetDebugDraw(lua_State* L, const b2Draw* draw)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kReferencesKey);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    // Only a world's SetDebugDraw keeps a value under this key, and a world's entry goes with it.
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, kDebugDrawKey);
            const bool held = ToAddress(L, -1) == draw;
            lua_pop(L, 1);
            if (held) {
                static_cast<b2World*>(lua_touserdata(L, -2))->SetDebugDraw(nullptr);
                lua_pushnil(L);
                lua_setfield(L, -2, kDebugDrawKey);
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void DeleteScriptWorld(lua_State* L, b2World* world)
{
    ReleaseReferences(L, world);
    DeleteWorld(world);
}

namespace
{

/// The rope vertex arrays scripts can reach, with their lengths.
std::unordered_map<const b2Vec2*, int32>& VertexArrays()
{
    static std::unordered_map<const b2Vec2*, int32> s_arrays;
    return s_arrays;
}

/// Reads the rope's positions from its drawing, the one way the installed rope shows them.
class TVertexReader : public b2Draw
{
public:
    explicit TVertexReader(std::vector<b2Vec2>& vertices) : m_vertices(vertices) {}
    void DrawPolygon(const b2Vec2*, int32, const b2Color&) override {}
    void DrawSolidPolygon(const b2Vec2*, int32, const b2Color&) override {}
    void DrawCircle(const b2Vec2&, float, const b2Color&) override {}
    void DrawSolidCircle(const b2Vec2&, float, const b2Vec2&, const b2Color&) override {}
    void DrawSegment(const b2Vec2&, const b2Vec2&, const b2Color&) override {}
    void DrawTransform(const b2Transform&) override {}
    void DrawPoint(const b2Vec2& p, float, const b2Color&) override
    {
        if (m_iNext < m_vertices.size())
            m_vertices[m_iNext++] = p;
    }

private:
    std::vector<b2Vec2>& m_vertices;
    size_t m_iNext = 0;
};

std::unordered_set<const b2PolygonShape*>& LivePolygons()
{
    static std::unordered_set<const b2PolygonShape*> s_polygons;
    return s_polygons;
}

/// The vectors from first to the end of the array, when first is one of its elements.
int32 VectorsFrom(const b2Vec2* first, const b2Vec2* array, int32 length)
{
    const auto address = reinterpret_cast<uintptr_t>(first);
    const auto begin = reinterpret_cast<uintptr_t>(array);
    const auto end = reinterpret_cast<uintptr_t>(array + length);
    if (address < begin || address >= end || (address - begin) % sizeof(b2Vec2) != 0)
        return 0;
    return length - static_cast<int32>((address - begin) / sizeof(b2Vec2));
}

} // namespace

b2PolygonShape* NewPolygonShape()
{
    auto* polygon = new b2PolygonShape;
    LivePolygons().insert(polygon);
    return polygon;
}

void DeleteShape(b2Shape* shape)
{
    // A chain's vertices go with it, and with them what scripts were handed of them.
    if (shape)
        RetireShape(shape);
    if (shape && shape->GetType() == b2Shape::e_polygon)
        LivePolygons().erase(static_cast<const b2PolygonShape*>(shape));
    delete shape;
}

bool VectorsHold(const b2Vec2* first, int32 count)
{
    if (count <= 1)
        return true;
    const auto found = VertexArrays().find(first);
    if (found != VertexArrays().end())
        return count <= found->second;
    for (const b2PolygonShape* polygon : LivePolygons()) {
        const int32 held = std::max(VectorsFrom(first, polygon->m_vertices, b2_maxPolygonVertices),
                                    VectorsFrom(first, polygon->m_normals, b2_maxPolygonVertices));
        if (held > 0)
            return count <= held;
    }
    return false;
}

TRope::~TRope()
{
    ForgetVertices();
}

void TRope::ForgetVertices()
{
    // What scripts were handed of the vertices goes with their storage.
    if (m_vertices.empty())
        return;
    VertexArrays().erase(m_vertices.data());
    TLiveObjects::Get().RetireRange(m_vertices.data(), m_vertices.size() * sizeof(b2Vec2));
}

void TRope::Initialize(const TRopeDef* def)
{
    ForgetVertices();
    // The definition's vertices may be this rope's own: copied before they are replaced.
    std::vector<b2Vec2> start(def->vertices, def->vertices + def->count);
    std::vector<float> masses(start.size(), 1.0f);
    ::b2RopeDef ropeDef;
    ropeDef.position.SetZero();
    ropeDef.vertices = start.data();
    ropeDef.count = def->count;
    ropeDef.masses = masses.data();
    ropeDef.gravity = def->gravity;
    ropeDef.tuning.damping = def->damping;
    ropeDef.tuning.stretchStiffness = def->k2;
    ropeDef.tuning.bendStiffness = def->k3;
    m_pRope = std::make_unique<b2Rope>();
    m_pRope->Create(ropeDef);
    m_vertices = start;
    VertexArrays()[m_vertices.data()] = GetVertexCount();
}

void TRope::Step(float timeStep, int32 iterations)
{
    if (!m_pRope)
        return;
    m_pRope->Step(timeStep, iterations, b2Vec2(0.0f, 0.0f));
    ReadVertices();
}

void TRope::Draw(b2Draw* draw) const
{
    if (m_pRope)
        m_pRope->Draw(draw);
}

void TRope::ReadVertices()
{
    TVertexReader reader(m_vertices);
    m_pRope->Draw(&reader);
}

float InvSqrt(float x)
{
    // The estimate with one Newton step, in unsigned arithmetic on the float's bits.
    uint32 bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    bits = 0x5f3759dfu - (bits >> 1);
    float y = 0.0f;
    std::memcpy(&y, &bits, sizeof y);
    return y * (1.5f - 0.5f * x * y * y);
}

bool IsDensity(float density)
{
    return b2IsValid(density) && density >= 0.0f;
}

bool BodyDefUsable(const b2BodyDef& def)
{
    return def.position.IsValid() && def.linearVelocity.IsValid() && b2IsValid(def.angle) &&
           b2IsValid(def.angularVelocity) && b2IsValid(def.angularDamping) && def.angularDamping >= 0.0f &&
           b2IsValid(def.linearDamping) && def.linearDamping >= 0.0f && def.type >= b2_staticBody &&
           def.type <= b2_dynamicBody;
}

bool FixtureDefUsable(const b2FixtureDef* def)
{
    // Scripts cannot set the shape: one there comes of an object cast to a definition, or went.
    return def->shape && ShapeIs(def->shape, -1) && IsDensity(def->density) && ShapeUsable(def->shape);
}

bool IsHalfExtent(float extent)
{
    return extent >= -1.0e6f && extent <= 1.0e6f;
}

bool ShapeUsable(const b2Shape* shape)
{
    // A radius that is not a number reaches the time of impact's assertion on its target distance.
    if (!b2IsValid(shape->m_radius))
        return false;
    switch (shape->GetType()) {
    case b2Shape::e_circle:
        return static_cast<const b2CircleShape*>(shape)->m_p.IsValid();
    case b2Shape::e_edge: {
        // Box2D's edge collision asserts the edge's squared length positive where it divides by it:
        // a vertex that is no number, or two that coincide, fail it.
        const auto* edge = static_cast<const b2EdgeShape*>(shape);
        return edge->m_vertex1.IsValid() && edge->m_vertex2.IsValid() &&
               (edge->m_vertex2 - edge->m_vertex1).LengthSquared() > 0.0f;
    }
    case b2Shape::e_polygon: {
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        return polygon->m_count >= 3 && polygon->m_count <= b2_maxPolygonVertices &&
               PolygonArea(polygon->m_vertices, polygon->m_count) > b2_epsilon;
    }
    case b2Shape::e_chain:
        return static_cast<const b2ChainShape*>(shape)->m_count >= 2;
    default:
        return false;
    }
}

bool BodyMassUsable(const b2Body* body, const TMassChange& change)
{
    // Box2D's ResetMassData, which asserts a positive rotational inertia about the centre: huge
    // or far shapes make it infinite minus infinite, or round it away to nothing.
    const b2BodyType type = change.type ? *change.type : body->GetType();
    const bool fixedRotation = change.fixedRotation ? *change.fixedRotation : body->IsFixedRotation();
    if (type != b2_dynamicBody)
        return true;
    float mass = 0.0f;
    float rotationalInertia = 0.0f;
    b2Vec2 localCenter = b2Vec2_zero;
    const auto add = [&](const b2Shape* shape, float density) {
        if (density == 0.0f)
            return;
        b2MassData data;
        shape->ComputeMass(&data, density);
        mass += data.mass;
        localCenter += data.mass * data.center;
        rotationalInertia += data.I;
    };
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
        if (fixture != change.removed)
            add(fixture->GetShape(), fixture->GetDensity());
    if (change.added)
        add(change.added, change.addedDensity);
    if (mass > 0.0f)
        localCenter *= 1.0f / mass;
    else
        mass = 1.0f;
    if (rotationalInertia > 0.0f && !fixedRotation)
        return rotationalInertia - mass * b2Dot(localCenter, localCenter) > 0.0f;
    return true;
}

bool ShapeCloneUsable(const b2Shape* shape)
{
    // A distance proxy of the shape reads its first vertex.
    if (shape->GetType() == b2Shape::e_polygon)
        return static_cast<const b2PolygonShape*>(shape)->m_count >= 1;
    return shape->GetType() != b2Shape::e_chain || static_cast<const b2ChainShape*>(shape)->m_count >= 2;
}

bool MassComputable(const b2Shape* shape)
{
    return shape->GetType() != b2Shape::e_polygon || ShapeUsable(shape);
}

bool RayCastInputUsable(const b2RayCastInput& input)
{
    // The polygon's cast asserts the fraction it found between 0 and the maximum, and finds 0 for
    // a ray that starts inside or for a polygon without vertices.
    return input.maxFraction >= 0.0f;
}

bool ShapeChildInRange(const b2Shape* shape, int32 child)
{
    return child >= 0 && child < shape->GetChildCount();
}

bool FixtureChildInRange(b2Fixture* fixture, int32 child)
{
    // A disabled body's fixtures have no proxies, so no box to give.
    return fixture->GetBody()->IsEnabled() && ShapeChildInRange(fixture->GetShape(), child);
}

bool MassDataUsable(b2Body* body, const b2MassData* data)
{
    if (body->GetType() != b2_dynamicBody || body->IsFixedRotation() || !(data->I > 0.0f))
        return true;
    const float mass = data->mass > 0.0f ? data->mass : 1.0f;
    return data->I - mass * b2Dot(data->center, data->center) > 0.0f;
}

bool PolygonHullUsable(const b2Vec2* points, int32 count)
{
    // Box2D welds points closer than half the linear slop and needs a hull of three or more
    // points around an area; the hull here is Andrew's monotone chain over the welded points.
    std::vector<b2Vec2> welded;
    for (int32 i = 0; i < count; ++i) {
        if (!points[i].IsValid())
            return false;
        const bool unique = std::none_of(welded.begin(), welded.end(), [&](const b2Vec2& w) {
            return b2DistanceSquared(points[i], w) < 0.5f * b2_linearSlop * (0.5f * b2_linearSlop);
        });
        if (unique)
            welded.push_back(points[i]);
    }
    if (welded.size() < 3)
        return false;
    std::sort(welded.begin(), welded.end(),
              [](const b2Vec2& a, const b2Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<b2Vec2> hull(2 * welded.size());
    size_t k = 0;
    for (size_t i = 0; i < welded.size(); ++i) {
        while (k >= 2 && b2Cross(hull[k - 1] - hull[k - 2], welded[i] - hull[k - 2]) <= 0.0f)
            --k;
        hull[k++] = welded[i];
    }
    for (size_t i = welded.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && b2Cross(hull[k - 1] - hull[k - 2], welded[i - 1] - hull[k - 2]) <= 0.0f)
            --k;
        hull[k++] = welded[i - 1];
    }
    const int32 hullCount = static_cast<int32>(k) - 1;
    // A margin over Box2D's own limit, as its hull may differ from this one in the last bit.
    return hullCount >= 3 && PolygonArea(hull.data(), hullCount) > 4.0f * b2_epsilon;
}

bool ChainVerticesUsable(const b2ChainShape*, const b2Vec2* vertices, int32 count)
{
    for (int32 i = 1; i < count; ++i)
        if (!(b2DistanceSquared(vertices[i - 1], vertices[i]) > b2_linearSlop * b2_linearSlop))
            return false;
    return true;
}

namespace
{

/// A spring of this frequency and damping ratio between the two bodies: both of at least 0, and
/// Box2D's stiffness and damping made of them finite (a huge frequency squares past the floats).
bool SpringUsable(float hertz, float ratio, const b2Body* bodyA, const b2Body* bodyB, bool angular)
{
    if (!IsDensity(hertz) || !IsDensity(ratio))
        return false;
    float stiffness = 0.0f;
    float damping = 0.0f;
    if (angular)
        b2AngularStiffness(stiffness, damping, hertz, ratio, bodyA, bodyB);
    else
        b2LinearStiffness(stiffness, damping, hertz, ratio, bodyA, bodyB);
    return b2IsValid(stiffness) && b2IsValid(damping);
}

} // namespace

bool JointDefUsable(b2World* world, const b2JointDef* def)
{
    if (!def->bodyA || !def->bodyB || def->bodyA == def->bodyB)
        return false;
    if (def->bodyA->GetWorld() != world || def->bodyB->GetWorld() != world)
        return false;
    switch (def->type) {
    case e_revoluteJoint: {
        const auto* d = static_cast<const b2RevoluteJointDef*>(def);
        return d->lowerAngle <= d->upperAngle;
    }
    case e_prismaticJoint: {
        const auto* d = static_cast<const b2PrismaticJointDef*>(def);
        return d->lowerTranslation <= d->upperTranslation && d->localAxisA.LengthSquared() > 0.0f;
    }
    case e_pulleyJoint: {
        // Box2D divides by the ratio and takes its square root's part: as Initialize asks.
        const float ratio = static_cast<const b2PulleyJointDef*>(def)->ratio;
        return b2IsValid(ratio) && ratio > b2_epsilon;
    }
    case e_mouseJoint: {
        const auto* d = static_cast<const TMouseJointDef*>(def);
        return d->target.IsValid() && IsDensity(d->maxForce) &&
               SpringUsable(d->frequencyHz, d->dampingRatio, d->bodyA, d->bodyB, false);
    }
    case e_gearJoint: {
        const auto* d = static_cast<const b2GearJointDef*>(def);
        const auto geared = [world](const b2Joint* j) {
            return j && JointInWorld(world, const_cast<b2Joint*>(j)) &&
                   (j->GetType() == e_revoluteJoint || j->GetType() == e_prismaticJoint);
        };
        return geared(d->joint1) && geared(d->joint2) && b2IsValid(d->ratio);
    }
    case e_distanceJoint: {
        const auto* d = static_cast<const TDistanceJointDef*>(def);
        return SpringUsable(d->frequencyHz, d->dampingRatio, d->bodyA, d->bodyB, false);
    }
    case e_weldJoint: {
        const auto* d = static_cast<const TWeldJointDef*>(def);
        return SpringUsable(d->frequencyHz, d->dampingRatio, d->bodyA, d->bodyB, true);
    }
    case e_wheelJoint: {
        const auto* d = static_cast<const TWheelJointDef*>(def);
        return SpringUsable(d->frequencyHz, d->dampingRatio, d->bodyA, d->bodyB, false) &&
               d->localAxisA.LengthSquared() > 0.0f;
    }
    case e_frictionJoint: {
        const auto* d = static_cast<const b2FrictionJointDef*>(def);
        return IsDensity(d->maxForce) && IsDensity(d->maxTorque);
    }
    case e_motorJoint: {
        const auto* d = static_cast<const b2MotorJointDef*>(def);
        return IsDensity(d->maxForce) && IsDensity(d->maxTorque) && d->correctionFactor >= 0.0f &&
               d->correctionFactor <= 1.0f;
    }
    case e_ropeJoint:
        return true;
    default:
        return false;
    }
}

bool JointInWorld(b2World* world, b2Joint* joint)
{
    for (b2Joint* j = world->GetJointList(); j; j = j->GetNext())
        if (j == joint)
            return true;
    return false;
}

b2BodyType ToBodyType(lua_State* L, int32 value)
{
    if (value < b2_staticBody || value > b2_dynamicBody)
        RaiseValue(L, "body type 0, 1 or 2");
    return static_cast<b2BodyType>(value);
}

b2Manifold::Type ToManifoldType(lua_State* L, int32 value)
{
    if (value < b2Manifold::e_circles || value > b2Manifold::e_faceB)
        RaiseValue(L, "manifold type 0, 1 or 2");
    return static_cast<b2Manifold::Type>(value);
}

int32 ToManifoldPointCount(lua_State* L, int32 value)
{
    if (value < 0 || value > b2_maxManifoldPoints)
        RaiseValue(L, "point count 0, 1 or 2");
    return value;
}

int32 ToPolygonCount(lua_State* L, const b2PolygonShape* polygon, int32 value)
{
    if (value < 0 || value > b2_maxPolygonVertices)
        RaiseValue(L, "vertex count from 0 to 8");
    if (value < 3 && !TLiveObjects::Get().OwnedByScript(polygon))
        RaiseValue(L, "vertex count from 3 to 8 for a polygon the script does not own");
    return value;
}

float ToAtLeastZero(lua_State* L, float value, const char* expected)
{
    if (!(value >= 0.0f) || !b2IsValid(value))
        RaiseValue(L, expected);
    return value;
}

void RefuseVertexPointer(lua_State* L)
{
    RaiseValue(L, "CreateChain or CreateLoop");
}

bool ChainOfScript(const b2ChainShape* chain)
{
    return TLiveObjects::Get().OwnedByScript(chain);
}

void ClearChain(b2ChainShape* chain)
{
    // The vertices are freed: what scripts were handed of them goes first.
    if (chain->m_vertices)
        TLiveObjects::Get().RetireRange(chain->m_vertices, sizeof(b2Vec2) * static_cast<size_t>(chain->m_count));
    chain->Clear();
}

void CreateLoop(b2ChainShape* chain, const b2Vec2* vertices, int32 count)
{
    ClearChain(chain);
    chain->CreateLoop(vertices, count);
}

void CreateChain(b2ChainShape* chain, const b2Vec2* vertices, int32 count)
{
    // Without ghost vertices of its own a chain ends as if it went on straight.
    ClearChain(chain);
    const b2Vec2 prev = 2.0f * vertices[0] - vertices[1];
    const b2Vec2 next = 2.0f * vertices[count - 1] - vertices[count - 2];
    chain->CreateChain(vertices, count, prev, next);
}

void SetPrevVertex(b2ChainShape* chain, const b2Vec2& vertex)
{
    chain->m_prevVertex = vertex;
}

void SetNextVertex(b2ChainShape* chain, const b2Vec2& vertex)
{
    chain->m_nextVertex = vertex;
}

bool HasPrevVertex(const b2ChainShape* chain)
{
    return chain->m_count >= 2 && !(chain->m_prevVertex == PrevGhost(chain));
}

bool HasNextVertex(const b2ChainShape* chain)
{
    return chain->m_count >= 2 && !(chain->m_nextVertex == NextGhost(chain));
}

void SetHasPrevVertex(b2ChainShape* chain, bool has)
{
    if (!has && chain->m_count >= 2)
        chain->m_prevVertex = PrevGhost(chain);
}

void SetHasNextVertex(b2ChainShape* chain, bool has)
{
    if (!has && chain->m_count >= 2)
        chain->m_nextVertex = NextGhost(chain);
}

namespace
{

/// What the older joints kept that the installed ones do not.
struct TJointExtra {
    float m_fFrequency = 0.0f;
    float m_fDampingRatio = 0.0f;
    bool m_bRope = false;
};

/// Keyed by joint; an entry is made afresh whenever a joint is created at that address.
std::unordered_map<const b2Joint*, TJointExtra>& JointExtras()
{
    static std::unordered_map<const b2Joint*, TJointExtra> s_extras;
    return s_extras;
}

TJointExtra& Extra(const b2Joint* joint)
{
    return JointExtras()[joint];
}

/// Turns the joint's frequency and damping ratio into the installed Box2D's spring terms.
void ApplySpring(b2Joint* joint)
{
    const TJointExtra& extra = Extra(joint);
    float stiffness = 0.0f;
    float damping = 0.0f;
    if (joint->GetType() == e_weldJoint)
        b2AngularStiffness(stiffness, damping, extra.m_fFrequency, extra.m_fDampingRatio, joint->GetBodyA(),
                           joint->GetBodyB());
    else
        b2LinearStiffness(stiffness, damping, extra.m_fFrequency, extra.m_fDampingRatio, joint->GetBodyA(),
                          joint->GetBodyB());
    switch (joint->GetType()) {
    case e_distanceJoint: {
        auto* distance = static_cast<b2DistanceJoint*>(joint);
        distance->SetStiffness(stiffness);
        distance->SetDamping(damping);
        // A spring needs room between the lengths; without one the joint is a rod again.
        const float length = distance->GetLength();
        distance->SetMinLength(0.0f);
        if (extra.m_fFrequency > 0.0f) {
            distance->SetMaxLength(b2_maxFloat);
        } else {
            distance->SetMaxLength(length);
            distance->SetMinLength(length);
        }
        break;
    }
    case e_mouseJoint:
        static_cast<b2MouseJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2MouseJoint*>(joint)->SetDamping(damping);
        break;
    case e_weldJoint:
        static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
        break;
    case e_wheelJoint:
        static_cast<b2WheelJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(joint)->SetDamping(damping);
        break;
    default:
        break;
    }
}

b2Joint* CreateWithSpring(b2World* world, const b2JointDef& def, float frequency, float ratio)
{
    b2Joint* joint = world->CreateJoint(&def);
    if (joint) {
        JointExtras()[joint] = TJointExtra{frequency, ratio, false};
        ApplySpring(joint);
    }
    return joint;
}

} // namespace

b2Joint* CreateJoint(b2World* world, const b2JointDef* def)
{
    switch (def->type) {
    case e_distanceJoint: {
        const auto* d = static_cast<const TDistanceJointDef*>(def);
        b2DistanceJointDef copy = *d;
        copy.minLength = copy.maxLength = copy.length;
        return CreateWithSpring(world, copy, d->frequencyHz, d->dampingRatio);
    }
    case e_mouseJoint: {
        const auto* d = static_cast<const TMouseJointDef*>(def);
        return CreateWithSpring(world, b2MouseJointDef(*d), d->frequencyHz, d->dampingRatio);
    }
    case e_weldJoint: {
        const auto* d = static_cast<const TWeldJointDef*>(def);
        return CreateWithSpring(world, b2WeldJointDef(*d), d->frequencyHz, d->dampingRatio);
    }
    case e_wheelJoint: {
        const auto* d = static_cast<const TWheelJointDef*>(def);
        return CreateWithSpring(world, b2WheelJointDef(*d), d->frequencyHz, d->dampingRatio);
    }
    case e_ropeJoint: {
        // A distance joint without spring that only holds its bodies within the maximum length.
        const auto* d = static_cast<const TRopeJointDef*>(def);
        b2DistanceJointDef rope;
        rope.bodyA = d->bodyA;
        rope.bodyB = d->bodyB;
        rope.collideConnected = d->collideConnected;
        rope.userData = d->userData;
        rope.localAnchorA = d->localAnchorA;
        rope.localAnchorB = d->localAnchorB;
        rope.length = d->maxLength;
        rope.minLength = 0.0f;
        rope.maxLength = d->maxLength;
        b2Joint* joint = world->CreateJoint(&rope);
        if (joint)
            JointExtras()[joint] = TJointExtra{0.0f, 0.0f, true};
        return joint;
    }
    default: {
        b2Joint* joint = world->CreateJoint(def);
        if (joint)
            JointExtras()[joint] = TJointExtra{};
        return joint;
    }
    }
}

void DestroyJoint(b2World* world, b2Joint* joint)
{
    if (joint->GetType() != e_gearJoint)
        DestroyCoupledGears(world, joint);
    JointExtras().erase(joint);
    RetireJoint(joint);
    world->DestroyJoint(joint);
}

int32 JointType(const b2Joint* joint)
{
    const auto found = JointExtras().find(joint);
    if (found != JointExtras().end() && found->second.m_bRope && joint->GetType() == e_distanceJoint)
        return e_ropeJoint;
    return joint->GetType();
}

bool JointIs(const b2Joint* joint, int32 type)
{
    // Only a distance joint may be a rope joint in disguise.
    const int32 own = joint->GetType();
    if (own != e_distanceJoint)
        return own == type;
    return JointType(joint) == type;
}

void SetJointFrequency(b2Joint* joint, float hertz)
{
    Extra(joint).m_fFrequency = hertz;
    ApplySpring(joint);
}

void SetJointDampingRatio(b2Joint* joint, float ratio)
{
    Extra(joint).m_fDampingRatio = ratio;
    ApplySpring(joint);
}

bool JointSpringUsable(b2Joint* joint, float hertz, float ratio)
{
    return SpringUsable(hertz, ratio, joint->GetBodyA(), joint->GetBodyB(), joint->GetType() == e_weldJoint);
}

float JointFrequency(const b2Joint* joint)
{
    return Extra(joint).m_fFrequency;
}

float JointDampingRatio(const b2Joint* joint)
{
    return Extra(joint).m_fDampingRatio;
}

void SetDistanceLength(b2DistanceJoint* joint, float length)
{
    joint->SetLength(length);
    ApplySpring(joint);
}

void SetRopeMaxLength(b2DistanceJoint* joint, float length)
{
    joint->SetMinLength(0.0f);
    joint->SetMaxLength(length);
    joint->SetLength(length);
}

int32 RopeLimitState(const b2DistanceJoint* joint)
{
    return joint->GetCurrentLength() >= joint->GetMaxLength() - b2_linearSlop ? kRopeAtUpperLimit : kRopeInactiveLimit;
}

bool PulleyLengthsUsable(const b2Vec2& groundA, const b2Vec2& groundB, const b2Vec2& anchorA, const b2Vec2& anchorB)
{
    return b2Distance(anchorA, groundA) > b2_epsilon && b2Distance(anchorB, groundB) > b2_epsilon;
}

void RefuseJointType(lua_State* L)
{
    RaiseValue(L, "the type the definition was made with");
}

b2BlockAllocator* NewBlockAllocator()
{
    auto* allocator = new TTrackedBlockAllocator;
    ScriptBlockAllocators().insert(allocator);
    return allocator;
}

void DeleteBlockAllocator(b2BlockAllocator* allocator)
{
    ScriptBlockAllocators().erase(allocator);
    delete static_cast<TTrackedBlockAllocator*>(allocator);
}

bool BlockAllocatorOfScript(const b2BlockAllocator* allocator)
{
    return ScriptBlockAllocators().count(allocator) != 0;
}

b2Shape* CloneShape(const b2Shape* shape, b2BlockAllocator* allocator)
{
    b2Shape* clone = shape->Clone(allocator);
    if (clone)
        static_cast<TTrackedBlockAllocator*>(allocator)->m_clones.push_back(clone);
    return clone;
}

namespace
{

/// What b2Alloc handed to scripts and b2Free has not taken back.
std::unordered_set<void*>& ScriptMemory()
{
    static std::unordered_set<void*> s_blocks;
    return s_blocks;
}

} // namespace

void* ScriptAlloc(int32 size)
{
    void* block = b2Alloc(size);
    if (block)
        ScriptMemory().insert(block);
    return block;
}

bool ScriptMemoryHeld(const void* block)
{
    return !block || ScriptMemory().count(const_cast<void*>(block)) != 0;
}

void ScriptFree(void* block)
{
    if (ScriptMemory().erase(block) != 0)
        b2Free(block);
}

void* BlockAllocate(b2BlockAllocator* allocator, int32 size)
{
    void* block = allocator->Allocate(size);
    if (block)
        static_cast<TTrackedBlockAllocator*>(allocator)->m_blocks[block] = size;
    return block;
}

bool BlockHeld(b2BlockAllocator* allocator, void* block, int32 size)
{
    if (!block && size == 0)
        return true;
    const auto& blocks = static_cast<TTrackedBlockAllocator*>(allocator)->m_blocks;
    const auto found = blocks.find(block);
    return found != blocks.end() && found->second == size;
}

void BlockFree(b2BlockAllocator* allocator, void* block, int32 size)
{
    if (!block)
        return;
    static_cast<TTrackedBlockAllocator*>(allocator)->m_blocks.erase(block);
    allocator->Free(block, size);
}

void BlockClear(b2BlockAllocator* allocator)
{
    auto* tracked = static_cast<TTrackedBlockAllocator*>(allocator);
    tracked->DestroyClones();
    tracked->FreeLargeBlocks();
    allocator->Clear();
}

namespace
{

/// The stack allocators scripts made and did not delete.
std::unordered_set<const b2StackAllocator*>& ScriptStackAllocators()
{
    static std::unordered_set<const b2StackAllocator*> s_allocators;
    return s_allocators;
}

} // namespace

b2StackAllocator* NewStackAllocator()
{
    b2StackAllocator* allocator = new TTrackedStackAllocator;
    ScriptStackAllocators().insert(allocator);
    return allocator;
}

void DeleteStackAllocator(b2StackAllocator* allocator)
{
    ScriptStackAllocators().erase(allocator);
    delete static_cast<TTrackedStackAllocator*>(allocator);
}

bool StackAllocatorOfScript(const b2StackAllocator* allocator)
{
    return ScriptStackAllocators().count(allocator) != 0;
}

bool StackHasRoom(b2StackAllocator* allocator)
{
    return static_cast<TTrackedStackAllocator*>(allocator)->m_entries.size() < static_cast<size_t>(b2_maxStackEntries);
}

void* StackAllocate(b2StackAllocator* allocator, int32 size)
{
    void* block = allocator->Allocate(size);
    static_cast<TTrackedStackAllocator*>(allocator)->m_entries.push_back(block);
    return block;
}

bool StackTop(b2StackAllocator* allocator, void* block)
{
    const auto& entries = static_cast<TTrackedStackAllocator*>(allocator)->m_entries;
    return !entries.empty() && entries.back() == block;
}

void StackFree(b2StackAllocator* allocator, void* block)
{
    static_cast<TTrackedStackAllocator*>(allocator)->m_entries.pop_back();
    allocator->Free(block);
}

void RefuseWrite(lua_State* L)
{
    RaiseValue(L, "a field Box2D keeps for itself");
}

namespace
{

bool ProxyHasVertices(const b2DistanceProxy& proxy)
{
    return proxy.m_vertices && proxy.m_count >= 1 && proxy.m_count <= b2_maxPolygonVertices &&
           ProxyVerticesLive(proxy);
}

template <typename TOwner> std::unordered_map<const TOwner*, std::unordered_set<int32>>& LiveProxies()
{
    static std::unordered_map<const TOwner*, std::unordered_set<int32>> s_proxies;
    return s_proxies;
}

template <typename TOwner> bool ProxyLive(const TOwner* owner, int32 proxy)
{
    const auto found = LiveProxies<TOwner>().find(owner);
    return found != LiveProxies<TOwner>().end() && found->second.count(proxy) != 0;
}

/// Where the node array of a script's tree or broad phase begins (null without live proxies):
/// GetFatAABB hands out the box of a proxy's node.
template <typename TOwner> const char* NodeArray(const TOwner* owner)
{
    const auto& proxies = LiveProxies<TOwner>()[owner];
    if (proxies.empty())
        return nullptr;
    const int32 proxy = *proxies.begin();
    return reinterpret_cast<const char*>(&owner->GetFatAABB(proxy)) - offsetof(b2TreeNode, aabb) -
           sizeof(b2TreeNode) * static_cast<size_t>(proxy);
}

/// Forgets the boxes handed out of the node array that begins at nodes, which Box2D has freed or
/// is about to: every one lies in the node of a live proxy.
template <typename TOwner> void RetireNodeBoxes(const TOwner* owner, const char* nodes)
{
    if (!nodes)
        return;
    const auto& proxies = LiveProxies<TOwner>()[owner];
    const int32 last = *std::max_element(proxies.begin(), proxies.end());
    TLiveObjects::Get().RetireRange(nodes, sizeof(b2TreeNode) * (static_cast<size_t>(last) + 1));
}

/// A proxy made in a script's tree or broad phase: the tree moves its nodes when it grows.
template <typename TOwner> int32 CreateTreeProxy(TOwner* owner, const b2AABB& box, void* userData)
{
    const char* nodes = NodeArray(owner);
    const int32 proxy = owner->CreateProxy(box, userData);
    if (nodes && NodeArray(owner) != nodes)
        RetireNodeBoxes(owner, nodes);
    LiveProxies<TOwner>()[owner].insert(proxy);
    return proxy;
}

/// A proxy destroyed: its node goes back to the tree, which hands it to another proxy or keeps it
/// for its own inner nodes.
template <typename TOwner> void DestroyTreeProxy(TOwner* owner, int32 proxy)
{
    TLiveObjects::Get().RetireRange(&owner->GetFatAABB(proxy), sizeof(b2AABB));
    LiveProxies<TOwner>()[owner].erase(proxy);
    owner->DestroyProxy(proxy);
}

/// A script's tree or broad phase deleted: its nodes go with it.
template <typename TOwner> void DeleteTreeOwner(TOwner* owner)
{
    RetireNodeBoxes(owner, NodeArray(owner));
    LiveProxies<TOwner>().erase(owner);
    delete owner;
}

} // namespace

namespace
{

/// Where the vertices a distance proxy was set to lie: in a shape, or in the buffer of the proxy
/// that was set (copies of a proxy point into the buffer of the one they were copied from).
struct TProxyVertices {
    const void* object;
    bool shape;
};

std::unordered_map<const b2Vec2*, TProxyVertices>& ProxyVertexSources()
{
    static std::unordered_map<const b2Vec2*, TProxyVertices> s_sources;
    return s_sources;
}

} // namespace

void SetDistanceProxy(b2DistanceProxy* proxy, const b2Shape* shape, int32 index)
{
    proxy->Set(shape, index);
    if (proxy->m_vertices == proxy->m_buffer)
        ProxyVertexSources()[proxy->m_vertices] = TProxyVertices{proxy, false};
    else
        ProxyVertexSources()[proxy->m_vertices] = TProxyVertices{shape, true};
}

bool ProxyVerticesLive(const b2DistanceProxy& proxy)
{
    // The proxy keeps a pointer into the shape it was set to (or into another proxy's buffer),
    // which may be gone since.
    if (!proxy.m_vertices)
        return false;
    if (proxy.m_vertices == proxy.m_buffer)
        return true;
    const auto found = ProxyVertexSources().find(proxy.m_vertices);
    if (found == ProxyVertexSources().end())
        return false;
    if (found->second.shape)
        return ShapeIs(found->second.object, -1);
    return TLiveObjects::Get().Contains(found->second.object);
}

const b2Vec2* ProxyVertices(const b2DistanceProxy* proxy)
{
    return ProxyVerticesLive(*proxy) ? proxy->m_vertices : nullptr;
}

bool DistanceUsable(const b2SimplexCache* cache, const b2DistanceInput* input)
{
    if (!ProxyHasVertices(input->proxyA) || !ProxyHasVertices(input->proxyB) || cache->count > 3)
        return false;
    for (int i = 0; i < cache->count; ++i)
        if (cache->indexA[i] >= input->proxyA.m_count || cache->indexB[i] >= input->proxyB.m_count)
            return false;
    return true;
}

bool TimeOfImpactUsable(const b2TOIInput* input)
{
    return ProxyHasVertices(input->proxyA) && ProxyHasVertices(input->proxyB) && input->sweepA.alpha0 < 1.0f &&
           input->sweepB.alpha0 < 1.0f && b2IsValid(input->tMax);
}

b2DynamicTree* NewDynamicTree()
{
    auto* tree = new b2DynamicTree;
    LiveProxies<b2DynamicTree>()[tree];
    return tree;
}

void DeleteDynamicTree(b2DynamicTree* tree)
{
    DeleteTreeOwner(tree);
}

int32 TreeCreateProxy(b2DynamicTree* tree, const b2AABB& box, void* userData)
{
    return CreateTreeProxy(tree, box, userData);
}

void TreeDestroyProxy(b2DynamicTree* tree, int32 proxy)
{
    DestroyTreeProxy(tree, proxy);
}

bool TreeProxyLive(const b2DynamicTree* tree, int32 proxy)
{
    return ProxyLive(tree, proxy);
}

bool TreeBoxUsable(const b2AABB& box)
{
    // A coordinate that is not a number stays one in every box combined from it, and the tree's
    // own check of its boxes (Validate, and RebuildBottomUp's) asserts that each equals itself.
    return box.lowerBound.IsValid() && box.upperBound.IsValid();
}

bool TreeRebuildable(const b2DynamicTree* tree)
{
    // RebuildBottomUp pairs the boxes whose union has the smallest perimeter below the largest
    // float; when no pair has one it indexes its pair array at -1. Every pair's union lies inside
    // the union of all, so a finite perimeter of that one is enough.
    const auto found = LiveProxies<b2DynamicTree>().find(tree);
    if (found == LiveProxies<b2DynamicTree>().end() || found->second.empty())
        return false;
    if (found->second.size() < 2)
        return true;
    bool first = true;
    b2AABB all;
    for (const int32 proxy : found->second) {
        const b2AABB& box = tree->GetFatAABB(proxy);
        if (first)
            all = box;
        else
            all.Combine(box);
        first = false;
    }
    return all.GetPerimeter() < b2_maxFloat;
}

bool TreeHasProxies(const b2DynamicTree* tree)
{
    // Validate walks down from the root, which an empty tree has none of: the library asserts.
    const auto found = LiveProxies<b2DynamicTree>().find(tree);
    return found != LiveProxies<b2DynamicTree>().end() && !found->second.empty();
}

void KnowTreeBox(const b2AABB& box)
{
    TLiveObjects::Get().AddBorrowed(&box, sizeof(b2AABB), "b2AABB", true);
}

b2BroadPhase* NewBroadPhase()
{
    auto* broadPhase = new b2BroadPhase;
    LiveProxies<b2BroadPhase>()[broadPhase];
    return broadPhase;
}

void DeleteBroadPhase(b2BroadPhase* broadPhase)
{
    DeleteTreeOwner(broadPhase);
}

bool BroadPhaseOwned(const b2BroadPhase* broadPhase)
{
    return LiveProxies<b2BroadPhase>().count(broadPhase) != 0;
}

bool TreeOfScript(const b2DynamicTree* tree)
{
    return LiveProxies<b2DynamicTree>().count(tree) != 0;
}

int32 BroadPhaseCreateProxy(b2BroadPhase* broadPhase, const b2AABB& box, void* userData)
{
    return CreateTreeProxy(broadPhase, box, userData);
}

void BroadPhaseDestroyProxy(b2BroadPhase* broadPhase, int32 proxy)
{
    DestroyTreeProxy(broadPhase, proxy);
}

bool BroadPhaseProxyLive(const b2BroadPhase* broadPhase, int32 proxy)
{
    return ProxyLive(broadPhase, proxy);
}

void DumpWorld(b2World* world)
{
    const char* const kDumpFile = "box2d_dump.inl";
    // Box2D opens the file without looking at the result and writes through it.
    FILE* probe = std::fopen(kDumpFile, "w");
    if (!probe) {
        LogAt(eLogError, u"Could not write the physics world's dump into the working folder");
        return;
    }
    std::fclose(probe);
    world->Dump();
    if (FILE* dump = std::fopen(kDumpFile, "rb")) {
        char buffer[4096];
        size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, dump)) > 0)
            std::fwrite(buffer, 1, count, stdout);
        std::fclose(dump);
        std::fflush(stdout);
    }
}

} // namespace qjb2
