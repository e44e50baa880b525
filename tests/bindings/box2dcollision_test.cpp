// Boxes, collision functions, distance, the dynamic tree and contacts from a script.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "box2dlua.h"

namespace
{

// The centres are 0.8 apart and the radii add up to 1, so the circles overlap by 0.2 and one step
// is enough to create and update their contact. Without gravity nothing else moves them. The
// definition is reused because CreateBody takes its values at the call. The globals world,
// fixtureA, fixtureB and contact serve later chunks.
const char kTwoCircles[] = R"(
world = b2.World(b2.Vec2(0, 0))
local def = b2.BodyDef()
def.type = b2.b2_dynamicBody
local circle = b2.CircleShape()
circle.m_radius = 0.5
def.position:Set(0, 0)
local a = world:CreateBody(def)
fixtureA = a:CreateFixture(circle, 1)
fixtureA:SetFriction(0.4)
def.position:Set(0.8, 0)
local b = world:CreateBody(def)
fixtureB = b:CreateFixture(circle, 1)
fixtureB:SetFriction(0.9)
world:Step(1 / 60, 8, 3)
contact = world:GetContactList()
)";

} // namespace

TEST(Box2DCollision, MixingFunctionsCombineTwoFixtures)
{
    TBox2DLua lua;
    // Friction mixes as the geometric mean: sqrt(0.4 * 0.9) = sqrt(0.36) = 0.6, and a zero on
    // either side gives 0. Restitution takes the larger value, 0.5.
    EXPECT_EQ(lua.Run("return math.abs(b2.b2MixFriction(0.4, 0.9) - 0.6) < 1e-6, b2.b2MixFriction(0, 5), "
                      "b2.b2MixRestitution(0.2, 0.5)"),
              "true 0 0.5");
}

TEST(Box2DCollision, TouchingCirclesGiveAContactWithItsManifold)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kTwoCircles), "");
    // Two circles can touch at one point only. Which fixture becomes A is left open, so either is
    // accepted, but it must be the very value the script already holds.
    EXPECT_EQ(lua.Run("return tolua.type(contact), contact:IsTouching(), contact:GetManifold().pointCount, "
                      "tolua.type(contact:GetManifold()), "
                      "rawequal(contact:GetFixtureA(), fixtureA) or rawequal(contact:GetFixtureA(), fixtureB)"),
              "b2Contact true 1 const b2Manifold true");
    // SetFriction replaces the mixed value for this contact only, and ResetFriction mixes again
    // from the fixtures' 0.4 and 0.9. 0.25 is exact as a float, so it prints unchanged.
    EXPECT_EQ(lua.Run("local mixed = contact:GetFriction() contact:SetFriction(0.25) local set = contact:GetFriction() "
                      "contact:ResetFriction() return set, math.abs(contact:GetFriction() - mixed) < 1e-7, "
                      "math.abs(mixed - 0.6) < 1e-6"),
              "0.25 true true");
    // The manifold is filled in place. Its normal points from fixture A to fixture B, here along
    // +x, and the point lies midway between the two surfaces, near x = 0.4.
    EXPECT_EQ(lua.Run("local m = b2.WorldManifold() contact:GetWorldManifold(m) return m.normal.x, m.points[0].x > 0"),
              "1 true");
    EXPECT_EQ(lua.Error("contact:GetWorldManifold(nil)"),
              "error in function 'GetWorldManifold'.\n     argument #2 is 'nil'; 'value' expected.\n");
}

TEST(Box2DCollision, AWorldsContactManagerPairsCollidesAndDestroys)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kTwoCircles), "");
    // The world hands its manager out const; the cast is needed before the functions that change
    // it can be called.
    ASSERT_EQ(lua.Run("manager = tolua.cast(world:GetContactManager(), 'b2ContactManager')"), "");
    EXPECT_EQ(lua.Run("return manager.m_contactCount, world:GetContactCount()"), "1 1");
    // Destroying the contact takes it out of the world and makes its box stale.
    EXPECT_EQ(lua.Run("manager:Destroy(contact) return world:GetContactCount(), world:GetContactList()"), "0 nil");
    // The Lua value outlives the C++ contact but no longer leads to it, so a later call ends in an
    // error instead of reading freed memory.
    EXPECT_EQ(lua.Error("return contact:IsTouching()"), "invalid 'self' in function 'IsTouching'");
    // A fixture's box is the start of its proxy, so it serves as the proxy's user data.
    EXPECT_EQ(lua.Run("manager:AddPair(fixtureA:GetAABB(0), fixtureB:GetAABB(0)) "
                      "manager:AddPair(fixtureB:GetAABB(0), fixtureA:GetAABB(0)) "
                      "local c = world:GetContactList() return world:GetContactCount(), c:IsTouching()"),
              "1 false");
    // AddPair only creates the contact; it is not touching until Collide has computed its
    // manifold.
    EXPECT_EQ(lua.Run("manager:Collide() return world:GetContactList():IsTouching()"), "true");
    // A body added between steps is paired by FindNewContacts.
    EXPECT_EQ(lua.Run("local def = b2.BodyDef() def.type = b2.b2_dynamicBody def.position:Set(0, 0.8) "
                      "local circle = b2.CircleShape() circle.m_radius = 0.5 "
                      "world:CreateBody(def):CreateFixture(circle, 1) "
                      "manager:FindNewContacts() return world:GetContactCount()"),
              "3");
}

// Refusals are checked on two managers: the world's own, and one made by the script that belongs
// to no world.
TEST(Box2DCollision, ContactManagerRefusesWhatBox2DCouldNotTake)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kTwoCircles), "");
    // The world hands its manager out const; its functions need the plain type.
    EXPECT_EQ(lua.Error("world:GetContactManager():Collide()"),
              "error in function 'Collide'.\n     argument #1 is 'const b2ContactManager'; 'b2ContactManager' "
              "expected.\n");
    // The cast manager and the script's own one are globals, as the cases below use both.
    ASSERT_EQ(lua.Run("manager = tolua.cast(world:GetContactManager(), 'b2ContactManager') own = b2.ContactManager()"),
              "");
    // A manager of the script's own has nothing to pair and collides nothing.
    EXPECT_EQ(lua.Run("own:FindNewContacts() own:Collide() return own.m_contactCount, own.m_contactList"), "0 nil");
    // The own cases show that the manager is checked before the other arguments: these would be
    // valid for the world's manager. The last case passes a live contact to the manager of a
    // different world, so being a contact is not enough.
    const struct {
        const char* code;
        const char* error;
    } kCases[] = {
        {"own:AddPair(fixtureA:GetAABB(0), fixtureB:GetAABB(0))",
         "error in function 'AddPair'.\n     argument #1 is 'b2ContactManager'; 'contact manager of a world outside "
         "its step' expected.\n"},
        {"own:Destroy(contact)", "error in function 'Destroy'.\n     argument #1 is 'b2ContactManager'; 'contact "
                                 "manager of a world outside its step' expected.\n"},
        {"manager:AddPair(b2.Vec2(0, 0), fixtureB:GetAABB(0))",
         "error in function 'AddPair'.\n     argument #2 is 'b2Vec2'; 'fixture proxy of the manager's world' "
         "expected.\n"},
        {"manager:AddPair(fixtureA:GetAABB(0), nil)",
         "error in function 'AddPair'.\n     argument #3 is 'nil'; 'fixture proxy of the manager's world' "
         "expected.\n"},
        {"manager:Destroy(nil)", "error in function 'Destroy'.\n     argument #2 is 'nil'; 'value' expected.\n"},
        {"local other = b2.World(b2.Vec2(0, 0)) "
         "tolua.cast(other:GetContactManager(), 'b2ContactManager'):Destroy(contact)",
         "error in function 'Destroy'.\n     argument #2 is 'b2Contact'; 'contact of this contact manager' "
         "expected.\n"},
    };
    // The state is shared by the cases, and the check after the loop depends on every refusal
    // having left the contact alone.
    for (const auto& c : kCases)
        EXPECT_EQ(lua.Error(c.code), c.error) << c.code;
    // Nothing changed on the way.
    EXPECT_EQ(lua.Run("return world:GetContactCount(), contact:IsTouching()"), "1 true");
}

TEST(Box2DCollision, BoxesAndOverlapTests)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kTwoCircles), "");
    // The broad phase keeps a box somewhat larger than the shape, so the half width exceeds the
    // radius of 0.5. The box is const because it belongs to the fixture, while GetCenter computes
    // a new, plain vector. A box contains itself, as equal edges count.
    EXPECT_EQ(lua.Run("local box = fixtureA:GetAABB(0) local c = box:GetCenter() local e = box:GetExtents() "
                      "return tolua.type(box), tolua.type(c), math.abs(c.x) < 0.1, e.x > 0.5, box:Contains(box), "
                      "b2.b2TestOverlap(box, fixtureB:GetAABB(0))"),
              "const b2AABB b2Vec2 true true true true");
    EXPECT_EQ(lua.Error("fixtureA:GetAABB(0):Combine(fixtureB:GetAABB(0))"),
              "error in function 'Combine'.\n     argument #1 is 'const b2AABB'; 'b2AABB' expected.\n");
    // The same name takes two boxes or two shapes with child indices and transforms. The circle
    // overlaps itself in place; moved 5 away, far more than twice its radius, it does not.
    EXPECT_EQ(lua.Run("local t = b2.Transform() t:SetIdentity() local far = b2.Transform() far:Set(b2.Vec2(5, 0), 0) "
                      "local s = fixtureA:GetShape() return b2.b2TestOverlap(s, 0, s, 0, t, t), "
                      "b2.b2TestOverlap(s, 0, s, 0, t, far)"),
              "true false");
    // A circle has one child, index 0, so 3 is out of range.
    EXPECT_EQ(lua.Error("local t = b2.Transform() t:SetIdentity() local s = fixtureA:GetShape() "
                        "b2.b2TestOverlap(s, 3, s, 0, t, t)"),
              "error in function 'b2TestOverlap'.\n     argument #2 is 'number'; 'child index of the shape' "
              "expected.\n");
}

TEST(Box2DCollision, ClipSegmentToLineChecksItsTables)
{
    TBox2DLua lua;
    // The first table holds numbers where clip vertices are needed. The message names the table as
    // a whole, not the entry at fault.
    EXPECT_EQ(lua.Error("local second = {} b2.b2ClipSegmentToLine({1, 2}, second, b2.Vec2(1, 0), 0, 0)"),
              "error in function 'b2ClipSegmentToLine'.\n     argument #1 is array of 'table'; array of "
              "'b2ClipVertex' expected.\n");
    // The second table receives the results. The pcall swallows the error so that the script can
    // go on and see that a refused call wrote nothing into it.
    EXPECT_EQ(lua.Run("local second = {'kept'} pcall(b2.b2ClipSegmentToLine, {1, 2}, second, b2.Vec2(1, 0), 0, 0) "
                      "return second[1]"),
              "kept");
    // Entries that are nil are refused too, as Box2D would read them.
    EXPECT_EQ(lua.Error("b2.b2ClipSegmentToLine({}, {}, b2.Vec2(1, 0), 0, 0)"),
              "error in function 'b2ClipSegmentToLine'.\n     argument #1 is array of 'table'; array of "
              "'b2ClipVertex' expected.\n");
}

TEST(Box2DCollision, DistanceProxiesAndTreesKnowTheirIds)
{
    TBox2DLua lua;
    lua_State* L = lua.State();
    int marker = 0;
    lua_pushlightuserdata(L, &marker);
    lua_setglobal(L, "marker");
    // The proxy takes its four vertices from the box, in the same order: vertex 3 is the upper
    // left corner (-1, 1).
    EXPECT_EQ(lua.Run("local box = b2.PolygonShape() box:SetAsBox(1, 1) local p = b2.DistanceProxy() p:Set(box, 0) "
                      "return p:GetVertexCount(), p:GetVertex(3).y"),
              "4 1");
    // A proxy that was never set has no vertices, so even index 0 is refused.
    EXPECT_EQ(lua.Error("b2.DistanceProxy():GetVertex(0)"),
              "error in function 'GetVertex'.\n     argument #2 is 'number'; 'vertex index of the proxy' expected.\n");
    // The first proxy gets id 0, and a tree with a single leaf has height 0. The user data comes
    // back as the same address.
    EXPECT_EQ(lua.Run("local tree = b2.DynamicTree() local box = b2.PolygonShape() box:SetAsBox(1, 1) "
                      "local f = b2.World(b2.Vec2(0, 0)):CreateBody(b2.BodyDef()):CreateFixture(box, 0) "
                      "local id = tree:CreateProxy(f:GetAABB(0), marker) "
                      "return id, rawequal(tree:GetUserData(id), marker), tree:GetHeight()"),
              "0 true 0");
    // Box2D allocates a pool of nodes in advance, so id 0 lies within the pool of an empty tree.
    // The check therefore has to ask whether the id is in use, not just whether it is in range.
    EXPECT_EQ(lua.Error("local tree = b2.DynamicTree() tree:DestroyProxy(0)"),
              "error in function 'DestroyProxy'.\n     argument #2 is 'number'; 'live proxy id' expected.\n");
    // The same check guards the broad phase of a world without fixtures, reached here as a field
    // of the const manager.
    EXPECT_EQ(lua.Error("local world = b2.World(b2.Vec2(0, 0)) world:GetContactManager().m_broadPhase:GetUserData(0)"),
              "error in function 'GetUserData'.\n     argument #2 is 'number'; 'live proxy id' expected.\n");
}
