// Joints from a script: the base typing and casts, the shared operations, the older frequency
// and damping ratio over the installed springs, and the rope joint kept as a maximum distance.

#include <gtest/gtest.h>

#include <string>

#include "box2dlua.h"

namespace
{

// Shared starting scene, run first by each test here. world, anchor, swing are globals on purpose:
// later chunks in the same Lua state reach them by name, while def and box end with this chunk.
// anchor keeps the default static type at the origin. swing is dynamic, starts 1 unit to the
// right, and gets its mass from the fixture's density of 1.
const char kTwoBodies[] = R"(
world = b2.World(b2.Vec2(0, -10))
local def = b2.BodyDef()
anchor = world:CreateBody(def)
def.type = b2.b2_dynamicBody
def.position:Set(1, 0)
swing = world:CreateBody(def)
local box = b2.PolygonShape()
box:SetAsBox(0.25, 0.25)
swing:CreateFixture(box, 1)
)";

} // namespace

TEST(Box2DJoints, ARevoluteJointIsTypedAsTheBaseUntilCast)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kTwoBodies), "");
    ASSERT_EQ(lua.Run("local def = b2.RevoluteJointDef() def:Initialize(anchor, swing, b2.Vec2(0.5, 0)) "
                      "joint = world:CreateJoint(def)"),
              "");
    // CreateJoint hands back the base type whatever the definition was, so the script has to read
    // GetType to learn which cast fits; 1 is the revolute joint.
    EXPECT_EQ(lua.Run("return tolua.type(joint), joint:GetType()"), "b2Joint 1");
    // Called with a dot, so the joint is argument #1 and must already carry the derived type.
    EXPECT_EQ(lua.Error("b2.RevoluteJoint.GetJointAngle(joint)"),
              "error in function 'GetJointAngle'.\n     argument #1 is 'b2Joint'; 'b2RevoluteJoint' expected.\n");
    EXPECT_EQ(lua.Run("return joint.Dump"), "nil");
    // The cast gives another view of the same joint: both report the anchor at 0.5, 0, but Dump is
    // reachable only through the derived type.
    EXPECT_EQ(lua.Run("local a = joint:GetAnchorA() local r = tolua.cast(joint, 'b2RevoluteJoint') "
                      "local b = r:GetAnchorA() return a.x, a.y, b.x, b.y, type(r.Dump)"),
              "0.5 0 0.5 0 function");
    // The angle is 0 because the world has not been stepped since the joint was made.
    EXPECT_EQ(lua.Run("local r = tolua.cast(joint, 'b2RevoluteJoint') r:SetLimits(-0.5, 0.5) r:EnableLimit(true) "
                      "return r:IsLimitEnabled(), r:GetLowerLimit(), r:GetUpperLimit(), r:GetJointAngle()"),
              "true -0.5 0.5 0");
    // self counts as argument #1, so the upper limit of -1, below the lower limit of 1, is
    // reported as #3.
    EXPECT_EQ(lua.Error("tolua.cast(joint, 'b2RevoluteJoint'):SetLimits(1, -1)"),
              "error in function 'SetLimits'.\n     argument #3 is 'number'; 'upper limit of at least the lower one' "
              "expected.\n");
    EXPECT_EQ(lua.Error("b2.RevoluteJointDef():Initialize(anchor, swing)"),
              "error in function 'Initialize'.\n     argument #4 is '[no object]'; 'const b2Vec2' expected.\n");
    EXPECT_EQ(lua.Run("return joint:GetNext(), world:GetJointCount()"), "nil 1");
    EXPECT_EQ(lua.Run("world:DestroyJoint(joint) return world:GetJointCount()"), "0");
}

// Each refusal must arrive as a Lua error raised before a joint exists, since Box2D itself guards
// such input only with assertions.
TEST(Box2DJoints, DefinitionsTheWorldCannotBuildAreRefused)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kTwoBodies), "");
    struct TCase {
        const char* code;
        const char* found;
    };
    // In order: no type and no bodies, a type without bodies, the same body twice, a gear without
    // its two joints, and a lower angle of 1 above an upper angle of -1. The message is the same
    // for all, even where the bodies are fine.
    const TCase refused[] = {
        {"world:CreateJoint(b2.JointDef())", "b2JointDef"},
        {"world:CreateJoint(b2.RevoluteJointDef())", "b2RevoluteJointDef"},
        {"local d = b2.RevoluteJointDef() d.bodyA = anchor d.bodyB = anchor world:CreateJoint(d)",
         "b2RevoluteJointDef"},
        {"local d = b2.GearJointDef() d.bodyA = anchor d.bodyB = swing world:CreateJoint(d)", "b2GearJointDef"},
        {"local d = b2.RevoluteJointDef() d:Initialize(anchor, swing, b2.Vec2(0, 0)) d.lowerAngle = 1 "
         "d.upperAngle = -1 world:CreateJoint(d)",
         "b2RevoluteJointDef"},
    };
    for (const TCase& c : refused)
        EXPECT_EQ(lua.Error(c.code), std::string("error in function 'CreateJoint'.\n     argument #2 is '") + c.found +
                                         "'; 'joint definition with two bodies of this world' expected.\n")
            << c.code;
    // Box2D picks the joint class from this field and casts the definition to match, so a changed
    // type would make it read a revolute definition as another struct.
    EXPECT_EQ(lua.Error("b2.RevoluteJointDef().type = 2"),
              "invalid type in variable assignment.\n     value is 'number'; 'the type the definition was made "
              "with' expected.\n");
    EXPECT_EQ(lua.Run("return world:GetJointCount()"), "0");
}

TEST(Box2DJoints, RopeAndMotorJointsKeepTheOlderTypeNumbers)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kTwoBodies), "");
    ASSERT_EQ(lua.Run("local def = b2.RopeJointDef() def.bodyA = anchor def.bodyB = swing "
                      "def.localAnchorA:Set(0, 0) def.localAnchorB:Set(0, 0) def.maxLength = 2 "
                      "rope = world:CreateJoint(def) "
                      "for i = 1, 120 do world:Step(1 / 60, 8, 3) end"),
              "");
    // In these 2 simulated seconds swing falls from distance 1 until the rope stops it at 2. The
    // upper bound leaves 0.01 for solver error; the lower one shows the rope is taut.
    EXPECT_EQ(lua.Run("local p = swing:GetPosition() local d = math.sqrt(p.x * p.x + p.y * p.y) "
                      "return rope:GetType(), d <= 2.01, d > 1.9"),
              "10 true true");
    // The second 2 is the limit state for resting at the upper limit, which agrees with the taut
    // rope.
    EXPECT_EQ(lua.Run("local r = tolua.cast(rope, 'b2RopeJoint') return r:GetMaxLength(), r:GetLimitState()"),
              "2 2");
    EXPECT_EQ(lua.Run("local def = b2.MotorJointDef() def:Initialize(anchor, swing) "
                      "return world:CreateJoint(def):GetType()"),
              "11");
}

TEST(Box2DJoints, ADistanceSpringReadsBackWhatWasSetAndOscillates)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kTwoBodies), "");
    ASSERT_EQ(lua.Run("world:SetGravity(b2.Vec2(0, 0)) local def = b2.DistanceJointDef() "
                      "def:Initialize(anchor, swing, b2.Vec2(0, 0), b2.Vec2(1, 0)) "
                      "spring = tolua.cast(world:CreateJoint(def), 'b2DistanceJoint') "
                      "spring:SetFrequency(4) spring:SetDampingRatio(0.5)"),
              "");
    // Box2D's spring holds stiffness and damping, which depend on the bodies' masses, so both
    // values must survive the conversion there and back.
    EXPECT_EQ(lua.Run("return spring:GetFrequency(), spring:GetDampingRatio(), spring:GetType()"), "4 0.5 3");
    // Pulled out to 1.5, the box swings back past the rest length of 1 before it settles.
    EXPECT_EQ(lua.Run("swing:SetTransform(b2.Vec2(1.5, 0), 0) local least = 10 "
                      "for i = 1, 60 do world:Step(1 / 60, 8, 3) least = math.min(least, swing:GetPosition().x) end "
                      "return least < 1, swing:GetPosition().x > 0.9"),
              "true true");
    // Without a frequency the joint is a rod again.
    EXPECT_EQ(lua.Run("spring:SetFrequency(0) swing:SetTransform(b2.Vec2(1.5, 0), 0) swing:SetAwake(true) "
                      "for i = 1, 60 do world:Step(1 / 60, 8, 3) end return math.abs(swing:GetPosition().x - 1) < 0.05"),
              "true");
}
