// Objects of b2 worlds seen from a script across their lives: results that follow or copy the
// world's objects, and objects whose storage Box2D gave back (destroyed bodies, fixtures and
// joints, the objects of a collected world, contacts of an earlier step).

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <string>

#include "bindings/Box2D.h"
#include "bindings/box2dLive.h"
#include "box2dlua.h"
#include "support/fallingbox.h"

namespace
{

const char kHelloWorldScript[] = R"(
local world = b2.World(b2.Vec2(0, -10))
local groundDef = b2.BodyDef()
groundDef.position:Set(0, -10)
local groundBox = b2.PolygonShape()
groundBox:SetAsBox(50, 10)
world:CreateBody(groundDef):CreateFixture(groundBox, 0)
local boxDef = b2.BodyDef()
boxDef.type = b2.b2_dynamicBody
boxDef.position:Set(0, 4)
local body = world:CreateBody(boxDef)
local box = b2.PolygonShape()
box:SetAsBox(1, 1)
body:CreateFixture(box, 1):SetFriction(0.3)
local lines = {}
for i = 1, 60 do
    world:Step(1 / 60, 6, 2)
    local p = body:GetPosition()
    lines[#lines + 1] = table.concat({tostring(p.x), tostring(p.y), tostring(body:GetAngle())}, ' ')
end
return table.concat(lines, '\n')
)";

const char kTwoBodiesScript[] = R"(
world = b2.World(b2.Vec2(0, -10))
local def = b2.BodyDef()
def.type = b2.b2_dynamicBody
body = world:CreateBody(def)
local box = b2.PolygonShape()
box:SetAsBox(1, 1)
fixture = body:CreateFixture(box, 1)
other = world:CreateBody(def)
other:CreateFixture(box, 1)
)";

} // namespace

TEST(Box2DLive, HelloWorldMatchesTheSameCallsMadeDirectly)
{
    TFallingBox scene(0);
    b2World& world = scene.world;
    b2Body* body = scene.box;
    std::string expected;
    for (int i = 0; i < 60; ++i) {
        world.Step(1.0f / 60.0f, 6, 2);
        if (!expected.empty())
            expected += '\n';
        expected += LuaNumberText(body->GetPosition().x) + " " + LuaNumberText(body->GetPosition().y) + " " +
                    LuaNumberText(body->GetAngle());
    }
    TBox2DLua lua;
    EXPECT_EQ(lua.Run(kHelloWorldScript), expected);
}

TEST(Box2DLive, ResultsCopyOrFollowTheWorldsObjects)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kTwoBodiesScript), "");
    EXPECT_EQ(lua.Run("local p = body:GetWorldPoint(b2.Vec2(0, 0)) p.x = 5 return body:GetPosition().x"), "0");
    EXPECT_EQ(lua.Run("local p = body:GetPosition() local y = p.y world:Step(1 / 60, 8, 3) "
                      "return p.y ~= y, p.y == body:GetPosition().y"),
              "true true");
    EXPECT_EQ(lua.Run("return rawequal(world:GetBodyList(), world:GetBodyList())"), "true");
    const qjb2::TLiveObjects& live = qjb2::TLiveObjects::Get();
    const char* loop = "local v = b2.Vec2(1, 1) for i = 1, 200000 do body:GetWorldPoint(v) end v = nil "
                       "collectgarbage() collectgarbage() return collectgarbage('count')";
    ASSERT_EQ(lua.Run("collectgarbage() collectgarbage()"), "");
    const size_t before = live.Count();
    const double first = std::stod(lua.Run(loop));
    EXPECT_EQ(live.Count(), before);
    // No box and no vector stays. What the heap still gains (a doubling of a table, 6-12 bytes a
    // call) are the dead slots of the runtime's tables of boxes by address, which meet only new
    // addresses while the sanitizer keeps freed ones from coming back; kept boxes with their
    // table slots would take about 80 bytes a call.
    const double second = std::stod(lua.Run(loop));
    EXPECT_EQ(live.Count(), before);
    EXPECT_LT(second - first, 32.0 * 1024.0) << first << " " << second;
}

TEST(Box2DLive, DestroyedObjectsRefuseTheirFunctionsAndFields)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kTwoBodiesScript), "");
    ASSERT_EQ(lua.Run("position = body:GetPosition() filter = fixture:GetFilterData() world:DestroyBody(body)"), "");
    EXPECT_EQ(lua.Error("return body:GetPosition()"), "invalid 'self' in function 'GetPosition'");
    EXPECT_EQ(lua.Error("return fixture:GetDensity()"), "invalid 'self' in function 'GetDensity'");
    EXPECT_EQ(lua.Error("return position.x"), "invalid 'self' in accessing variable 'x'");
    EXPECT_EQ(lua.Error("return filter.groupIndex"), "invalid 'self' in accessing variable 'groupIndex'");
    // As an argument, a destroyed body is refused like one of the wrong type.
    EXPECT_EQ(lua.Error("world:DestroyBody(body)"),
              "error in function 'DestroyBody'.\n     argument #2 is 'b2Body'; 'b2Body' expected.\n");
    // The other body stays usable; a fixture destroyed on its own goes too.
    EXPECT_EQ(lua.Run("local f = other:GetFixtureList() other:DestroyFixture(f) kept = f return other:GetMass()"), "0");
    EXPECT_EQ(lua.Error("return kept:GetFriction()"), "invalid 'self' in function 'GetFriction'");
    // A joint goes with its body.
    ASSERT_EQ(lua.Run("local def = b2.BodyDef() def.type = 2 local a = world:CreateBody(def) third = world:CreateBody(def) "
                      "local jd = b2.DistanceJointDef() jd:Initialize(a, third, b2.Vec2(0, 0), b2.Vec2(1, 0)) "
                      "joint = world:CreateJoint(jd) world:DestroyBody(a)"),
              "");
    EXPECT_EQ(lua.Error("return joint:GetType()"), "invalid 'self' in function 'GetType'");
    EXPECT_EQ(lua.Run("return third:GetJointList()"), "nil");
}

TEST(Box2DLive, ObjectsOfACollectedWorldAndContactsOfAnEarlierStep)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run("local w = b2.World(b2.Vec2(0, -10)) local def = b2.BodyDef() def.type = 2 "
                      "lonely = w:CreateBody(def) lonely:CreateFixture(b2.CircleShape(), 1) w = nil "
                      "collectgarbage() collectgarbage()"),
              "");
    EXPECT_EQ(lua.Error("return lonely:GetMass()"), "invalid 'self' in function 'GetMass'");
    ASSERT_EQ(lua.Run(kTwoBodiesScript), "");
    ASSERT_EQ(lua.Run("world:Step(1 / 60, 8, 3) contact = world:GetContactList() manifold = contact:GetManifold()"), "");
    EXPECT_EQ(lua.Run("return contact:IsTouching(), manifold.pointCount > 0"), "true true");
    ASSERT_EQ(lua.Run("world:Step(1 / 60, 8, 3)"), "");
    EXPECT_EQ(lua.Error("return contact:GetFriction()"), "invalid 'self' in function 'GetFriction'");
    EXPECT_EQ(lua.Error("return manifold.pointCount"), "invalid 'self' in accessing variable 'pointCount'");
    // The contact of this step is handed out afresh.
    EXPECT_EQ(lua.Run("return world:GetContactList():GetFriction() > 0"), "true");
    // A definition keeps what the script stored: a destroyed body read back is refused.
    EXPECT_EQ(lua.Error("local jd = b2.JointDef() jd.bodyA = other world:DestroyBody(other) return jd.bodyA:GetMass()"),
              "invalid 'self' in function 'GetMass'");
}

TEST(Box2DLive, RegistrationOverloadsAndTheirErrors)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushinteger(L, 7);
    EXPECT_EQ(luaopen_Box2D(L), 1);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_close(L);
    TBox2DLua lua;
    EXPECT_EQ(lua.Run("return b2.b2World, b2.b2_version ~= nil, b2.b2CollideCircles ~= nil, "
                      "b2.Draw.e_centerOfMassBit, b2.BroadPhase.e_nullProxy, b2.e_motorJoint"),
              "nil true true 16 -1 11");
    EXPECT_EQ(lua.Run("local d = b2.RevoluteJointDef() return d.bodyA, d.collideConnected, b2.CircleShape():GetType()"),
              "nil false 0");
    EXPECT_EQ(lua.Run("local p = b2.PolygonShape() p:SetAsBox(1, 2) local a = p:GetVertexCount() "
                      "p:SetAsBox(1, 2, b2.Vec2(0, 0), 0) return a, p:GetVertexCount()"),
              "4 4");
    EXPECT_EQ(lua.Error("b2.PolygonShape():SetAsBox('x')"),
              "error in function 'SetAsBox'.\n     argument #2 is 'string'; 'number' expected.\n");
    EXPECT_EQ(lua.Run("return b2.Color(1, 0, 0).a"), "1");
    EXPECT_EQ(lua.Run("local v = b2.Vec2['.sub'](b2.Vec2(1, 2)) return v.x, v.y"), "-1 -2");
    EXPECT_NE(lua.Error("return b2.Vec2(1, 2) - b2.Vec2(1, 1)").find("error in function '.sub'."), std::string::npos);
}
