// Objects of the b2 module seen from a script: who owns them, their fields and fixed-size arrays,
// the version record, and boxes whose storage is gone.

#include <gtest/gtest.h>

#include <box2d/box2d.h>
#include <box2d/b2_stack_allocator.h>
#include <tolua++.h>

#include <string>

#include "bindings/box2dLive.h"
#include "box2dlua.h"

namespace
{

/// Sets the global name to a borrowed box of object, as a host hands its own records to scripts.
void SetBorrowed(lua_State* L, const char* name, void* object, const char* type, size_t size)
{
    // The box only points at object, so the caller's record must outlive each script use of it.
    // lua_setglobal then pops the box, which leaves the stack as it was.
    qjb2::PushBorrowed(L, object, type, size);
    lua_setglobal(L, name);
}

/// The address the box in the global name holds.
void* GlobalAddress(lua_State* L, const char* name)
{
    // The address has to be read while the box is still on the stack. The result is a bare pointer
    // that neither keeps the box from collection nor tells whether the object still exists.
    lua_getglobal(L, name);
    void* address = tolua_tousertype(L, -1, nullptr);
    lua_pop(L, 1);
    return address;
}

} // namespace

// Class calls such as b2.World(...) give objects the collector owns, so the loop's 10000 worlds
// and their 10000 gravity vectors must leave both the live-object registry and Lua's own memory
// where they were.
TEST(Box2DObjects, DroppedWorldsLeaveMemoryFlat)
{
    TBox2DLua lua;
    const qjb2::TLiveObjects& live = qjb2::TLiveObjects::Get();
    // Two passes are run because the first calls the finalizers of dead userdata and only a later
    // one frees their memory.
    ASSERT_EQ(lua.Run("collectgarbage() collectgarbage()"), "");
    // The count is compared with this baseline rather than with zero, so objects already
    // registered before the loop do not matter.
    const size_t before = live.Count();
    const std::string kilobytes = lua.Run("for i = 1, 10000 do local w = b2.World(b2.Vec2(0, -10)) end "
                                          "collectgarbage() collectgarbage() return collectgarbage('count')");
    // An error text has to be stopped here, since std::stod further down throws when its text does
    // not start with a number.
    ASSERT_EQ(kilobytes.find("ERROR"), std::string::npos) << kilobytes;
    // Every world and gravity vector was destroyed and forgotten (LeakSanitizer checks the rest).
    EXPECT_EQ(live.Count(), before);
    // collectgarbage('count') answers in kilobytes, so the limit is 2 MiB for the whole Lua state.
    EXPECT_LT(std::stod(kilobytes), 2048.0);
}

// An object from new outlives its box and goes only by an explicit delete, while one from a class
// call goes with its box. The two worlds have different gravity so that the surviving one can be
// recognised from C++.
TEST(Box2DObjects, NewObjectsLiveUntilDeleteAndClassCallsAreCollected)
{
    TBox2DLua lua;
    lua_State* L = lua.State();
    const qjb2::TLiveObjects& live = qjb2::TLiveObjects::Get();
    // The weak table watches the box of lost without keeping it alive: once the box is collected,
    // weak[1] reads nil.
    ASSERT_EQ(lua.Run("kept = b2.World:new(b2.Vec2(0, -10)) lost = b2.World:new(b2.Vec2(0, -1)) "
                      "weak = setmetatable({lost}, {__mode = 'v'})"),
              "");
    // The address must be taken before the global is cleared, because afterwards no script value
    // leads to this world.
    auto* lost = static_cast<b2World*>(GlobalAddress(L, "lost"));
    ASSERT_EQ(lua.Run("lost = nil collectgarbage() collectgarbage()"), "");
    // The box went, not the world.
    EXPECT_EQ(lua.Run("return weak[1]"), "nil");
    EXPECT_TRUE(live.Contains(lost));
    EXPECT_EQ(lost->GetGravity().y, -1.0f);
    // Gone as the module's own delete takes a world: the module forgets it too.
    qjb2::DeleteWorld(lost);
    EXPECT_EQ(lua.Run("kept:CreateBody(b2.BodyDef()) return kept:GetBodyCount()"), "1");
    // Taken before the delete for the registry lookup after it. From then on the pointer is only
    // compared and must not be dereferenced.
    void* kept = GlobalAddress(L, "kept");
    EXPECT_TRUE(live.Contains(kept));
    EXPECT_EQ(lua.Run("kept:delete()"), "");
    EXPECT_FALSE(live.Contains(kept));
    // delete of a script-owned world destroys it once: its collection finds nothing more to do.
    EXPECT_EQ(lua.Run("local w = b2.World(b2.Vec2(0, -10)) w:CreateBody(b2.BodyDef()) w:delete() w = nil "
                      "collectgarbage() collectgarbage()"),
              "");
    EXPECT_EQ(lua.Run("local a = b2.Vec2(3, 4) local b = b2.Vec2:new_local(3, 4) return a.x, a.y, b.x, b.y"),
              "3 4 3 4");
    // The world of the first new: LeakSanitizer would report it.
    ASSERT_EQ(lua.Run("local w = b2.World:new(b2.Vec2(0, 0)) w:delete()"), "");
}

// CreateFixture copies the shape, so the script's own polygon may be collected while the fixture
// still answers with the four vertices SetAsBox made. GetShape gives a box typed as the base
// class, so the script has to cast it to b2PolygonShape before it can call GetVertexCount.
TEST(Box2DObjects, ShapesGivenToFixturesAndShapesBorrowedFromThem)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run("world = b2.World(b2.Vec2(0, -10)) local body = world:CreateBody(b2.BodyDef()) "
                      "local poly = b2.PolygonShape() poly:SetAsBox(1, 2) boxFixture = body:CreateFixture(poly, 1) "
                      "shapes = setmetatable({poly}, {__mode = 'v'}) poly = nil "
                      "local circle = b2.CircleShape() circle.m_radius = 0.5 "
                      "circleFixture = body:CreateFixture(circle, 1) circle = nil collectgarbage() collectgarbage()"),
              "");
    // The script's polygon is collected; the fixture keeps the copy Box2D made.
    EXPECT_EQ(lua.Run("return shapes[1], tolua.cast(boxFixture:GetShape(), 'b2PolygonShape'):GetVertexCount()"),
              "nil 4");
    // A circle seen as a Shape is borrowed: collecting its box destroys nothing.
    EXPECT_EQ(lua.Run("local s = circleFixture:GetShape() local t = tolua.type(s) s = nil "
                      "collectgarbage() collectgarbage() return t, circleFixture:GetShape().m_radius"),
              "const b2Shape 0.5");
}

// Numbers are converted to the C++ type of the field, so what reads back can differ from what was
// assigned. A boolean field takes nil as false but refuses a number, even 0.
TEST(Box2DObjects, AssignmentsReadBackAsTheirKindsStoreThem)
{
    TBox2DLua lua;
    lua_State* L = lua.State();
    // These two records live on the C++ side so that the checks after the loop can see the stored
    // bytes themselves, not just what the script reads back.
    b2ContactFeature feature{};
    b2ContactID id{};
    SetBorrowed(L, "feature", &feature, "b2ContactFeature", sizeof(feature));
    SetBorrowed(L, "id", &id, "b2ContactID", sizeof(id));
    ASSERT_EQ(lua.Run("def = b2.BodyDef() filter = b2.Filter() rope = b2.RopeDef()"), "");
    struct TCase {
        const char* assignment;
        const char* read;
        const char* expected;
    };
    // Fractions are cut toward zero, and integers too wide for a narrow field wrap: 65537 - 65536
    // = 1, 40000 - 65536 = -25536 and 300 - 256 = 44. NaN becomes 0, and infinities stop at the
    // end of the range: 2147483647 for the int, 0 for the unsigned key. Seventeen digits show that
    // 0.1 was rounded to a float.
    const TCase cases[] = {
        {"def.angle = 0.1", "string.format('%.17g', def.angle)", "0.10000000149011612"},
        {"def.angle = '2'", "def.angle", "2"},
        {"rope.count = 2.9", "rope.count", "2"},
        {"rope.count = -2.9", "rope.count", "-2"},
        {"filter.categoryBits = 65537", "filter.categoryBits", "1"},
        {"filter.groupIndex = 40000", "filter.groupIndex", "-25536"},
        {"feature.indexA = 300", "feature.indexA", "44"},
        {"id.key = -1", "string.format('%d', id.key)", "4294967295"},
        {"def.bullet = true def.bullet = nil", "def.bullet", "false"},
        {"filter.groupIndex = 0/0", "filter.groupIndex", "0"},
        {"rope.count = 1/0", "rope.count", "2147483647"},
        {"id.key = -1/0", "id.key", "0"},
    };
    // The rows share one state and its globals, so their order matters: the last row leaves id.key
    // at 0, which is the value checked below.
    for (const TCase& c : cases)
        EXPECT_EQ(lua.Run(std::string(c.assignment) + " return " + c.read), c.expected) << c.assignment;
    EXPECT_EQ(feature.indexA, 44);
    EXPECT_EQ(id.key, 0u);
    EXPECT_EQ(lua.Error("def.bullet = 0"),
              "invalid type in variable assignment.\n     value is 'number'; 'boolean' expected.\n");
}

TEST(Box2DObjects, ValueFieldsAreBoxesAtTheirOwnAddressAndTakeCopies)
{
    TBox2DLua lua;
    // The field's box refers to the storage inside d, and reading the field again gives the same
    // box, so writing p.x changes d itself.
    EXPECT_EQ(lua.Run("local d = b2.BodyDef() local p = d.position p.x = 5 "
                      "return rawequal(d.position, p), d.position.x"),
              "true 5");
    // Assigning to a value field copies the vector: the later v.x = 9 leaves the 1 in d.position,
    // and the field's box stays distinct from v.
    EXPECT_EQ(lua.Run("local d = b2.BodyDef() local v = b2.Vec2(1, 2) d.position = v v.x = 9 "
                      "return d.position.x, d.position.y, rawequal(d.position, v)"),
              "1 2 false");
    // A pointer field keeps the body's address instead of a copy, so it reads back as the very
    // same box, and nil clears it.
    EXPECT_EQ(lua.Run("local w = b2.World(b2.Vec2(0, -10)) local b = w:CreateBody(b2.BodyDef()) "
                      "local j = b2.JointDef() j.bodyA = b local first = rawequal(j.bodyA, b) j.bodyA = nil "
                      "return first, j.bodyA"),
              "true nil");
    // userData carries no class: it reads back as plain userdata without a metatable, even though
    // the body's own box is still a b2Body.
    EXPECT_EQ(lua.Run("local w = b2.World(b2.Vec2(0, -10)) local b = w:CreateBody(b2.BodyDef()) "
                      "local d = b2.BodyDef() d.userData = b return type(d.userData), tolua.type(b)"),
              "userdata b2Body");
    EXPECT_EQ(lua.Run("local d = b2.BodyDef() local w = b2.World(b2.Vec2(0, -10)) "
                      "d.userData = w:CreateBody(b2.BodyDef()) return getmetatable(d.userData)"),
              "nil");
    // The runtime keeps an assigned shape with the script object; the definition's pointer stays.
    ASSERT_EQ(lua.Run("fixtureDef = b2.FixtureDef() local s = b2.CircleShape() fixtureDef.shape = s "
                      "return rawequal(fixtureDef.shape, s)"),
              "true");
    EXPECT_EQ(static_cast<b2FixtureDef*>(GlobalAddress(lua.State(), "fixtureDef"))->shape, nullptr);
    // The two refusals differ in wording: nil is told that a 'value' is expected, while a number
    // is told the class the field needs.
    EXPECT_EQ(lua.Error("b2.BodyDef().position = nil"),
              "invalid type in variable assignment.\n     value is 'nil'; 'value' expected.\n");
    EXPECT_EQ(lua.Error("b2.BodyDef().position = 1"),
              "invalid type in variable assignment.\n     value is 'number'; 'b2Vec2' expected.\n");
}

TEST(Box2DObjects, FixedSizeArraysIndexFromZeroAndTruncate)
{
    TBox2DLua lua;
    // Vertex i is set to (i, -i), so each later read shows which element was reached. Indexes 0 to
    // 7 are the whole array.
    ASSERT_EQ(lua.Run("poly = b2.PolygonShape() for i = 0, 7 do poly.m_vertices[i] = b2.Vec2(i, -i) end"), "");
    EXPECT_EQ(lua.Error("return poly.m_vertices[8]"), "array indexing out of range.");
    EXPECT_EQ(lua.Error("return poly.m_vertices[-1]"), "array indexing out of range.");
    // The index is cut toward zero before use: 7.9 reaches element 7, and -0.5 becomes 0 and is
    // accepted where -1 is refused.
    EXPECT_EQ(lua.Run("return poly.m_vertices[7.9].x, poly.m_vertices[-0.5].x, poly.m_vertices[3].y"), "7 0 -3");
    EXPECT_EQ(lua.Error("return poly.m_vertices['x']"),
              "invalid type in array indexing.\n     value is 'string'; 'number' expected.\n");
    EXPECT_EQ(lua.Error("poly.m_vertices[0] = 5"),
              "invalid type in variable assignment.\n     value is 'number'; 'b2Vec2' expected.\n");
    // An element of number type does not refuse a string as a b2Vec2 element does: 'x' is stored
    // as 0.
    EXPECT_EQ(lua.Run("local m = b2.WorldManifold() m.separations[0] = 0.1 local a = string.format('%.17g', "
                      "m.separations[0]) m.separations[1] = 'x' return a, m.separations[1]"),
              "0.10000000149011612 0");
    lua_State* L = lua.State();
    b2SimplexCache cache{};
    SetBorrowed(L, "cache", &cache, "b2SimplexCache", sizeof(cache));
    // The element is one byte wide, so 257 is stored as 257 - 256 = 1.
    EXPECT_EQ(lua.Run("cache.indexA[2] = 257 return cache.indexA[2]"), "1");
    EXPECT_EQ(cache.indexA[2], 1);
}

TEST(Box2DObjects, TheVersionRecordIsTheLibrarys)
{
    TBox2DLua lua;
    EXPECT_EQ(lua.Run("local v = b2.b2_version return v.major, v.minor, v.revision"),
              std::to_string(b2_version.major) + " " + std::to_string(b2_version.minor) + " " +
                  std::to_string(b2_version.revision));
    EXPECT_EQ(lua.Error("b2.b2_version = 1"),
              "invalid type in variable assignment.\n     value is 'number'; 'b2Version' expected.\n");
    EXPECT_EQ(lua.Error("b2.b2_version = nil"),
              "invalid type in variable assignment.\n     value is 'nil'; 'value' expected.\n");
    // A copy, not a reference, so the checks at the end compare with the values from before the
    // script ran.
    const b2Version before = b2_version;
    // A write through v shows up in a fresh read of b2.b2_version, so both reach one record. The
    // script takes the 10 off again before it returns, because the record is a global of the whole
    // process.
    EXPECT_EQ(lua.Run("b2.b2_version = b2.b2_version local v = b2.b2_version v.minor = v.minor + 10 "
                      "local m = b2.b2_version.minor v.minor = v.minor - 10 return m"),
              std::to_string(before.minor + 10));
    EXPECT_EQ(b2_version.major, before.major);
    EXPECT_EQ(b2_version.minor, before.minor);
    EXPECT_EQ(b2_version.revision, before.revision);
}

TEST(Box2DObjects, StaleAndConstantBoxesAreRefused)
{
    TBox2DLua lua;
    // p is still held by the script, but nothing holds the BodyDef its storage lies in. Collecting
    // that definition must turn p into a refused box rather than a read of freed memory.
    EXPECT_EQ(lua.Error("local p = b2.BodyDef().position collectgarbage() collectgarbage() return p.x"),
              "invalid 'self' in accessing variable 'x'");
    EXPECT_EQ(lua.Error("local p = b2.BodyDef().position collectgarbage() collectgarbage() p.y = 1"),
              "invalid 'self' in accessing variable 'y'");
    EXPECT_EQ(lua.Error("local a = b2.PolygonShape().m_vertices collectgarbage() collectgarbage() return a[0]"),
              "invalid 'self' in array indexing");
    // Here an explicit delete ends the storage instead of a collection: the profile lies inside
    // the world.
    EXPECT_EQ(lua.Error("local w = b2.World:new(b2.Vec2(0, 0)) local p = w:GetProfile() w:delete() return p.step"),
              "invalid 'self' in accessing variable 'step'");
    EXPECT_NE(lua.Error("b2.b2Vec2_zero.x = 1"), "");
    EXPECT_EQ(lua.Run("return b2.b2Vec2_zero.x, b2.b2Vec2_zero.y"), "0 0");
    EXPECT_EQ(b2Vec2_zero.x, 0.0f);
    // A record no script can make: its characters are never taken from a script string.
    lua_State* L = lua.State();
    // The array must outlive the entry's use by the script, since entry.data only points at it.
    char text[] = "entry";
    b2StackEntry entry{text, 5, false};
    SetBorrowed(L, "entry", &entry, "b2StackEntry", sizeof(entry));
    EXPECT_EQ(lua.Run("return entry.data, entry.size, entry.usedMalloc"), "entry 5 false");
    EXPECT_EQ(lua.Error("entry.data = 'other'"),
              "invalid type in variable assignment.\n     value is 'string'; 'nothing' expected.\n");
    // Comparing two char pointers compares addresses, so this shows the pointer was not replaced,
    // whatever the characters are.
    EXPECT_EQ(entry.data, text);
}

TEST(Box2DObjects, FunctionsThatChangeTheirObjectRefuseTheReadOnlyZeroVector)
{
    // A script reaches it through a cast to its own class without const; the runtime's own cast
    // behind the module's guard (rawcast) reaches the other classes of its size whose functions
    // change their object, and the argument Box2D writes its answer into.
    struct TCase {
        const char* code;
        const char* refused;
    };
    // The casts carry the vector past the class check, so the read-only check has to refuse it.
    // The last row has no cast and already fails on its const type. In the b2TimeOfImpact row the
    // input is really a small b2Vec2, so the refusal must come before Box2D reads it.
    const TCase kCases[] = {
        {"tolua.cast(b2.b2Vec2_zero, 'b2Vec2'):Set(1000, 1000)", "read-only 'self' in function 'Set'"},
        {"tolua.cast(b2.b2Vec2_zero, 'b2Vec2'):SetZero()", "read-only 'self' in function 'SetZero'"},
        {"tolua.cast(b2.b2Vec2_zero, 'b2Vec2'):Normalize()", "read-only 'self' in function 'Normalize'"},
        {"b2.Vec2.Set(tolua.cast(b2.b2Vec2_zero, 'b2Vec2'), -5, 7)", "read-only 'self' in function 'Set'"},
        {"rawcast(b2.b2Vec2_zero, 'b2Rot'):Set(1)", "read-only 'self' in function 'Set'"},
        {"rawcast(b2.b2Vec2_zero, 'b2Rot'):SetIdentity()", "read-only 'self' in function 'SetIdentity'"},
        {"b2.b2TimeOfImpact(rawcast(b2.b2Vec2_zero, 'b2TOIOutput'), rawcast(b2.Vec2(), 'b2TOIInput'))",
         "error in function 'b2TimeOfImpact'.\n     argument #1 is 'b2TOIOutput'; 'writable b2TOIOutput' "
         "expected.\n"},
        {"b2.b2Vec2_zero:Set(1, 1)",
         "error in function 'Set'.\n     argument #1 is 'const b2Vec2'; 'b2Vec2' expected.\n"},
    };
    // Each case gets a state of its own, because the runtime keeps one box for an address and a
    // cast in one case could otherwise affect the next.
    for (const TCase& c : kCases) {
        TBox2DLua lua;
        EXPECT_EQ(lua.Error(c.code), c.refused) << c.code;
        EXPECT_EQ(lua.Run("return b2.b2Vec2_zero.x, b2.b2Vec2_zero.y"), "0 0") << c.code;
        // Read from C++ as well, so the check does not depend on the box the script used.
        EXPECT_EQ(b2Vec2_zero.x, 0.0f) << c.code;
        EXPECT_EQ(b2Vec2_zero.y, 0.0f) << c.code;
    }
    // A vector the script made still changes.
    TBox2DLua lua;
    // Normalize returns the length from before the change, 5 for (3, 4), and Set then overwrites
    // the unit vector. The identity rotation has sine 0 and cosine 1.
    EXPECT_EQ(lua.Run("local v = b2.Vec2(3, 4) local n = v:Normalize() v:Set(1, 2) "
                      "local r = b2.Rot(1) r:SetIdentity() return n, v.x, v.y, r.s, r.c"),
              "5 1 2 0 1");
}
