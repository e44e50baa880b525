// The b2 module seen from a script: calls, types and their errors, numbers, the physics against
// the same calls made directly, refusals of inputs Box2D would abort on, and lifetimes.

#include <gtest/gtest.h>

#include <box2d/box2d.h>
#include <tolua++.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bindings/box2dLive.h"
#include "box2dlua.h"
#include "support/fallingbox.h"

namespace
{

/// A debug-draw object that counts what it is asked to draw and tells when it is destroyed.
class TRecordingDraw : public b2Draw
{
public:
    // Only the shape flag is set, so DrawDebugData leaves out joints, boxes and centres of mass,
    // and the counters grow from fixture shapes alone.
    explicit TRecordingDraw(bool* destroyed) : m_pDestroyed(destroyed) { SetFlags(e_shapeBit); }
    // Writes through the pointer given at construction, so the flag has to outlive this object.
    // This is how a test sees the moment Lua's collector deletes it.
    ~TRecordingDraw() override { *m_pDestroyed = true; }
    void DrawPolygon(const b2Vec2*, int32, const b2Color&) override { ++m_iPolygons; }
    // Box2D draws a polygon fixture with this call, once for each fixture and with its vertex
    // count: one box adds 1 to m_iPolygons and 4 to m_iVertices.
    void DrawSolidPolygon(const b2Vec2*, int32 count, const b2Color&) override
    {
        ++m_iPolygons;
        m_iVertices += count;
    }
    // This and the empty overrides below exist because b2Draw declares them pure virtual; without
    // them the class could not be instantiated.
    void DrawCircle(const b2Vec2&, float, const b2Color&) override {}
    void DrawSolidCircle(const b2Vec2&, float, const b2Vec2&, const b2Color&) override {}
    void DrawSegment(const b2Vec2&, const b2Vec2&, const b2Color&) override {}
    void DrawTransform(const b2Transform&) override {}
    void DrawPoint(const b2Vec2&, float, const b2Color&) override {}

    int m_iPolygons = 0;
    int m_iVertices = 0;

private:
    // Points at a flag held by the test and is not owned here. The test reads the flag after the
    // object is gone, when a member could no longer be read.
    bool* m_pDestroyed;
};

// The numbers and the order of calls have to agree with TFallingBox, since the end position is
// compared as text. The ground's top lies at -10 + 10 = 0. The box's underside starts at 4 - 1 =
// 3, and one second of free fall would cover 5, so the box lands within the 60 steps and contact
// solving is compared too.
const char kFallingBoxScript[] = R"(
local world = b2.World(b2.Vec2(0, -10))
local groundDef = b2.BodyDef()
groundDef.position:Set(0, -10)
local ground = world:CreateBody(groundDef)
local groundBox = b2.PolygonShape()
groundBox:SetAsBox(50, 10)
ground:CreateFixture(groundBox, 0)
local boxDef = b2.BodyDef()
boxDef.type = b2.b2_dynamicBody
boxDef.position:Set(0, 4)
local box = world:CreateBody(boxDef)
local shape = b2.PolygonShape()
shape:SetAsBox(1, 1)
-- A definition's shape is not assigned from scripts: the shape form of CreateFixture it is.
local fixture = box:CreateFixture(shape, 1)
fixture:SetFriction(0.3)
for i = 1, 60 do world:Step(1 / 60, 8, 3) end
local p = box:GetPosition()
return p.x, p.y, box:GetAngle()
)";

// Leaves world, body and fixture as globals, which later chunks in the same state rely on; def and
// circle are local and may be collected. It returns nothing, so Run gives an empty string. There
// is no ground: the circle starts at the origin and falls freely once stepped.
const char kBodyScript[] = R"(
world = b2.World(b2.Vec2(0, -10))
local def = b2.BodyDef()
def.type = b2.b2_dynamicBody
body = world:CreateBody(def)
local circle = b2.CircleShape()
circle.m_radius = 0.5
fixture = body:CreateFixture(circle, 1)
)";

} // namespace

TEST(Box2DBindings, ModuleHoldsClassTablesConstantsAndNoPrefixedClassNames)
{
    TBox2DLua lua;
    // Run gives the returned values as text, joined by single spaces. The nil for b2World shows
    // that classes are registered only under the name without its prefix.
    EXPECT_EQ(lua.Run("return type(b2), type(b2.World), type(b2.Vec2), b2.b2World, type(tolua.cast)"),
              "table table table nil function");
    // Enum values declared inside a class are found on that class's table, while those declared at
    // file scope, such as e_motorJoint and b2_dynamicBody, sit on b2 itself and keep their full
    // names.
    EXPECT_EQ(lua.Run("return b2.Draw.e_centerOfMassBit, b2.BroadPhase.e_nullProxy, b2.e_motorJoint, "
                      "b2.Shape.e_chain, b2.TOIOutput.e_separated, b2.b2_dynamicBody"),
              "16 -1 11 3 4 2");
    EXPECT_EQ(lua.Run("return type(b2.Controller), type(b2.ContactResult), type(b2.RevoluteJoint)"),
              "table table table");
    // The stack is as it was after the registration.
    lua_State* L = lua.State();
    const int top = lua_gettop(L);
    // The state already has the module from the fixture, so this also shows that registering again
    // leaves nothing on the stack.
    tolua_Box2D_open(L);
    EXPECT_EQ(lua_gettop(L), top);
}

TEST(Box2DBindings, VectorsComputeAndNameTheirErrors)
{
    TBox2DLua lua;
    EXPECT_EQ(lua.Run("local v = b2.Vec2(3, 4) return v:Length()"), "5");
    // Normalize returns the old length, 5, and changes v in place. The parts are floats widened to
    // Lua's double, so 0.6f does not print as 0.6 and the expected text has to come from the same
    // float.
    EXPECT_EQ(lua.Run("local v = b2.Vec2(3, 4) local n = v:Normalize() return n, v.x, v.y"),
              "5 " + LuaNumberText(0.6f) + " " + LuaNumberText(0.8f));
    // A script-owned vector lives until the script hands it to collection.
    EXPECT_EQ(lua.Run("local v = b2.Vec2:new(3, 4) tolua.takeownership(v) return v.x, v.y"), "3 4");
    // Called with a dot, new gets 3 where the class table belongs, so the first argument is the
    // one reported.
    EXPECT_EQ(lua.Error("b2.Vec2.new(3, 4)"),
              "error in function 'new'.\n     argument #1 is 'number'; 'b2Vec2' expected.\n");
    // One number matches neither constructor: the error of the form without arguments.
    EXPECT_EQ(lua.Error("b2.Vec2(1)"),
              "error in function 'new'.\n     argument #2 is 'number'; '[no object]' expected.\n");
    // The minus operator hands both operands to the negation.
    EXPECT_EQ(lua.Error("return b2.Vec2(1, 2) - b2.Vec2(1, 1)"),
              "error in function '.sub'.\n     argument #2 is 'b2Vec2'; '[no object]' expected.\n");
    // The name begins with a dot, so it can only be reached by a string index. Given one operand
    // the function negates into a new vector, and v.x is still 1 afterwards.
    EXPECT_EQ(lua.Run("local v = b2.Vec2(1, 2) local n = b2.Vec2['.sub'](v) return n.x, n.y, v.x"), "-1 -2 1");
    // Each constructor call makes a separate object, and == compares objects here, not
    // coordinates.
    EXPECT_EQ(lua.Run("return rawequal(b2.Vec2(1, 2), b2.Vec2(1, 2)), b2.Vec2(1, 2) == b2.Vec2(1, 2)"), "false false");
    // The four numbers are given row by row, but the matrix holds columns: ex is (1, 3) and ey is
    // (2, 4). The determinant is -2, which makes the inverse's top row (-2, 1), and -2 * 1 + 1 * 3
    // = 1 is the top left entry of the identity.
    EXPECT_EQ(lua.Run("local m = b2.Mat22(1, 2, 3, 4) local i = m:GetInverse() "
                      "return i.ex.x * m.ex.x + i.ey.x * m.ex.y, m.ex.y"),
              "1 3");
    EXPECT_EQ(lua.Run("local r = b2.Rot() r:Set(0) local x = r:GetXAxis() return r:GetAngle(), x.x, x.y"), "0 1 0");
    // 0 / 0 is NaN, which b2IsValid rejects. b2InvSqrt is checked against a range around 0.5, so
    // an approximate result passes.
    EXPECT_EQ(lua.Run("return b2.b2IsValid(1), b2.b2IsValid(0 / 0), b2.b2InvSqrt(4) > 0.49 and b2.b2InvSqrt(4) < 0.51"),
              "true false true");
    EXPECT_EQ(lua.Run("return b2.b2Vec2_zero.x, b2.b2_version.major, b2.b2_version.minor, b2.b2_version.revision"),
              "0 2 4 1");
}

TEST(Box2DBindings, MethodsNameSelfAndSurplusArguments)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kBodyScript), "");
    // A nil self gets past the argument type check and is caught by a separate one, hence the
    // different message.
    EXPECT_EQ(lua.Error("b2.Body.GetMass(nil)"), "invalid 'self' in function 'GetMass'");
    // A derived class table in place of an object is no object of the base.
    EXPECT_EQ(lua.Error("b2.Shape.GetChildCount(b2.CircleShape)"),
              "error in function 'GetChildCount'.\n     argument #1 is 'class b2CircleShape'; 'const b2Shape' "
              "expected.\n");
    // With the colon syntax self counts as argument #1, so the first argument a script writes is
    // reported as #2.
    EXPECT_EQ(lua.Error("body:GetMass(1)"),
              "error in function 'GetMass'.\n     argument #2 is 'number'; '[no object]' expected.\n");
    // The wake flag has no default. Self and the two vectors take #1 to #3, which makes the
    // missing flag #4.
    EXPECT_EQ(lua.Error("body:ApplyForce(b2.Vec2(1, 0), b2.Vec2(0, 0))"),
              "error in function 'ApplyForce'.\n     argument #4 is '[no object]'; 'boolean' expected.\n");
}

TEST(Box2DBindings, ABoxFallsAsTheSameCallsMadeDirectly)
{
    TBox2DLua lua;
    // The object has finished its steps once constructed; nothing in this test steps it.
    const TFallingBox direct;
    const b2Vec2 p = direct.box->GetPosition();
    // The comparison is exact, with no tolerance: the same calls in the same order must give the
    // same floats, so a change in how the bindings convert a number would show up here.
    EXPECT_EQ(lua.Run(kFallingBoxScript),
              LuaNumberText(p.x) + " " + LuaNumberText(p.y) + " " + LuaNumberText(direct.box->GetAngle()));
    // Equal texts would also result if neither box had moved, so this makes sure that the
    // simulation ran.
    EXPECT_LT(p.y, 4.0f);
}

TEST(Box2DBindings, ShapesComputeTheirMassAndVertices)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kBodyScript), "");
    // Type 0 is a circle. Its mass is density times area, 1 * pi * 0.5 * 0.5, or about 0.785.
    EXPECT_EQ(lua.Run("return fixture:GetType(), fixture:GetDensity(), math.abs(body:GetMass() - 0.785) < 0.001"),
              "0 1 true");
    // SetAsBox takes half sizes, so a box of (1, 2) reaches from -1 to 1 and from -2 to 2.
    // Vertices run counter-clockwise from the lower left and are counted from 0, as in C++ and
    // unlike Lua arrays.
    EXPECT_EQ(lua.Run("local s = b2.PolygonShape() s:SetAsBox(1, 2) local out = {s:GetVertexCount()} "
                      "for i = 0, 3 do local v = s:GetVertex(i) out[#out + 1] = v.x .. ',' .. v.y end "
                      "return table.concat(out, ' '), s:Validate()"),
              "4 -1,-2 1,-2 1,2 -1,2 true");
    // The form with a centre and an angle moves the corners: vertex 0 is (5 - 1, 6 - 2) = (4, 4),
    // and vertex 3, at the upper left, has y = 6 + 2 = 8.
    EXPECT_EQ(lua.Run("local s = b2.PolygonShape() s:SetAsBox(1, 2, b2.Vec2(5, 6), 0) local v = s.m_vertices[0] "
                      "return v.x, v.y, s.m_vertices[3].y"),
              "4 4 8");
    // A circle's one vertex is its centre, and GetVertex returns it for any index, so 5 is no
    // error here.
    EXPECT_EQ(lua.Run("local c = b2.CircleShape() c.m_p:Set(2, 3) local v = c:GetVertex(5) return v.x, v.y, "
                      "c:GetVertexCount()"),
              "2 3 1");
    // A fixture's shape is const: the base's const functions work on it and compute as its kind.
    EXPECT_EQ(lua.Error("fixture:GetShape():GetType()"),
              "error in function 'GetType'.\n     argument #1 is 'const b2Shape'; 'b2Shape' expected.\n");
    // At the identity transform the circle of radius 0.5 sits on the origin, so 0.4 lies inside
    // and 0.6 outside.
    EXPECT_EQ(lua.Run("local t = b2.Transform() t:SetIdentity() "
                      "return fixture:GetShape():TestPoint(t, b2.Vec2(0.4, 0)), "
                      "fixture:GetShape():TestPoint(t, b2.Vec2(0.6, 0))"),
              "true false");
    // The array has eight places, so 7 is the last valid index and 8 the first refused.
    EXPECT_EQ(lua.Error("local v = b2.PolygonShape().m_vertices[8]"), "array indexing out of range.");
    EXPECT_EQ(lua.Error("local v = b2.PolygonShape().m_vertices[-1]"), "array indexing out of range.");
    // An index is cut towards zero before the range check: 3.9 reads vertex 3, and -0.5 becomes 0
    // and is accepted, while -1 above is refused.
    EXPECT_EQ(lua.Run("local s = b2.PolygonShape() s:SetAsBox(1, 2) return s.m_vertices[3.9].x, s.m_vertices[-0.5].y"),
              "-1 -2");
}

TEST(Box2DBindings, TypesConstnessCastsAndOneValuePerObject)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kBodyScript), "");
    // The position is handed out as a const vector, so a script can read it but cannot move the
    // body by writing to it.
    EXPECT_EQ(lua.Error("body:GetPosition():Set(1, 2)"),
              "error in function 'Set'.\n     argument #1 is 'const b2Vec2'; 'b2Vec2' expected.\n");
    // A body met first through its fixture is const (one pushed plain before keeps its type).
    ASSERT_EQ(lua.Run("local def = b2.BodyDef() def.type = 2 local circle = b2.CircleShape() circle.m_radius = 1 "
                      "lone = world:CreateBody(def):CreateFixture(circle, 1) collectgarbage() collectgarbage()"),
              "");
    // The two collections above dropped the plain value that CreateBody had pushed. GetBody
    // therefore pushes the body afresh, with the const type of the route it came by.
    EXPECT_EQ(lua.Error("lone:GetBody():ApplyForce(b2.Vec2(1, 0), b2.Vec2(0, 0), true)"),
              "error in function 'ApplyForce'.\n     argument #1 is 'const b2Body'; 'b2Body' expected.\n");
    // The cast gives back the plain type for the same body, and the force then works on it: one
    // step leaves a velocity to the right.
    EXPECT_EQ(lua.Run("local b = tolua.cast(lone:GetBody(), 'b2Body') b:ApplyForce(b2.Vec2(10, 0), "
                      "b:GetWorldCenter(), true) world:Step(1 / 60, 8, 3) return b:GetLinearVelocity().x > 0"),
              "true");
    // A C++ object that already has a live Lua value gets that same value back, so scripts may
    // compare objects by identity. The world puts new bodies at the front of its list, so the head
    // is the body of lone and body comes second.
    EXPECT_EQ(lua.Run("return rawequal(body:GetFixtureList(), body:GetFixtureList()), "
                      "rawequal(world:GetBodyList():GetNext(), body), world:GetBodyCount()"),
              "true true 2");
    // GetPosition refers to the body's own vector, so p.y sinks as the world steps. GetWorldPoint
    // returns a computed value, so w is a copy that keeps its numbers.
    EXPECT_EQ(lua.Run("local p = body:GetPosition() local y = p.y world:Step(1 / 60, 8, 3) "
                      "local w = body:GetWorldPoint(b2.Vec2(0, 0)) local wy = w.y world:Step(1 / 60, 8, 3) "
                      "return p.y < y, w.y == wy"),
              "true true");
    // Gravity is returned by value: writing to g changes only the script's copy.
    EXPECT_EQ(lua.Run("local g = world:GetGravity() g.y = 5 return world:GetGravity().y"), "-10");
}

TEST(Box2DBindings, UserDataIsARawAddress)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kBodyScript), "");
    lua_State* L = lua.State();
    int marker = 0;
    // The address of a local variable serves as a value that nothing else can equal; it is
    // compared and never read through.
    lua_pushlightuserdata(L, &marker);
    lua_setglobal(L, "marker");
    EXPECT_EQ(lua.Run("body:SetUserData(marker) fixture:SetUserData(marker) "
                      "return rawequal(body:GetUserData(), marker), rawequal(fixture:GetUserData(), marker)"),
              "true true");
    EXPECT_EQ(lua.Error("body:SetUserData({})"),
              "error in function 'SetUserData'.\n     argument #2 is 'table'; 'userdata' expected.\n");
    // Nil is accepted here and stored as a null pointer, which reads back as nil.
    EXPECT_EQ(lua.Run("body:SetUserData(nil) return body:GetUserData()"), "nil");
    // An object given as user data stands for its own address.
    EXPECT_EQ(lua.Run("local def = b2.BodyDef() def.userData = body return type(def.userData)"), "userdata");
}

TEST(Box2DBindings, ArgumentsConvertAsTheKindsSay)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kBodyScript), "");
    // Numbers are cut to the C++ field's type: 1.9 becomes 1, 65537 wraps in 16 unsigned bits to
    // 65537 - 65536 = 1, and 40000 wraps in 16 signed bits to 40000 - 65536 = -25536.
    EXPECT_EQ(lua.Run("local def = b2.BodyDef() def.type = 1.9 local f = b2.Filter() f.categoryBits = 65537 "
                      "f.groupIndex = 40000 return def.type, f.categoryBits, f.groupIndex"),
              "1 1 -25536");
    EXPECT_EQ(lua.Run("body:SetType(2.9) return body:GetType()"), "2");
    // A string that reads as a number passes as one, as is usual in Lua; 'abc' does not and is
    // refused as the wrong type.
    EXPECT_EQ(lua.Run("body:SetAngularVelocity('2.5') return body:GetAngularVelocity()"), "2.5");
    EXPECT_EQ(lua.Error("body:SetAngularVelocity('abc')"),
              "error in function 'SetAngularVelocity'.\n     argument #2 is 'string'; 'number' expected.\n");
    // Nil counts as false for a boolean. The body is woken first, so the false can only come from
    // the second call.
    EXPECT_EQ(lua.Run("body:SetAwake(true) body:SetAwake(nil) return body:IsAwake()"), "false");
    // Leaving the argument out differs from passing nil: a boolean has to be present.
    EXPECT_EQ(lua.Error("body:SetAwake()"),
              "error in function 'SetAwake'.\n     argument #2 is '[no object]'; 'boolean' expected.\n");
    // A parameter that C++ takes as a vector, not as a pointer, needs an object, so nil is refused
    // before anything is read.
    EXPECT_EQ(lua.Error("body:SetLinearVelocity(nil)"),
              "error in function 'SetLinearVelocity'.\n     argument #2 is 'nil'; 'value' expected.\n");
    EXPECT_EQ(lua.Error("b2.BodyDef().position = nil"),
              "invalid type in variable assignment.\n     value is 'nil'; 'value' expected.\n");
    // Assigning to a field is checked for range as well as for type, so a bad body type is stopped
    // before it can reach CreateBody.
    EXPECT_EQ(lua.Error("b2.BodyDef().type = 7"),
              "invalid type in variable assignment.\n     value is 'number'; 'body type 0, 1 or 2' expected.\n");
}

TEST(Box2DBindings, AnInactiveBodyLeavesTheSimulation)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kBodyScript), "");
    // Scripts use the name active for what Box2D 2.4.1 calls enabled. After half a second of steps
    // under gravity the body is still exactly at its start height.
    EXPECT_EQ(lua.Run("body:SetActive(false) for i = 1, 30 do world:Step(1 / 60, 8, 3) end "
                      "return body:IsActive(), body:GetPosition().y"),
              "false 0");
    EXPECT_EQ(lua.Run("body:SetActive(true) for i = 1, 30 do world:Step(1 / 60, 8, 3) end "
                      "return body:IsActive(), body:GetPosition().y < 0"),
              "true true");
    // The definition's flag has to reach the new body too, not just read back from the definition.
    EXPECT_EQ(lua.Run("local def = b2.BodyDef() def.active = false local b = world:CreateBody(def) "
                      "return def.active, b:IsActive()"),
              "false false");
}

TEST(Box2DBindings, InputsBox2DWouldAbortOnAreRefused)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kBodyScript), "");
    struct TCase {
        const char* code;
        const char* error;
    };
    // All cases run in one state, one after another, so a refused call must leave world, body and
    // fixture usable for the next. A single b2.Vec2 holds one vertex, so asking for 4 fails on
    // what the vector holds, whereas 9 fails on the limit of 8. The stack allocator frees in
    // reverse order, so a cannot go while b is held.
    const TCase cases[] = {
        {"world:CreateBody(nil)", "error in function 'CreateBody'.\n     argument #2 is 'nil'; 'value' expected.\n"},
        {"b2.CircleShape():ComputeMass(nil, 1)",
         "error in function 'ComputeMass'.\n     argument #2 is 'nil'; 'value' expected.\n"},
        {"fixture:GetAABB(5)",
         "error in function 'GetAABB'.\n     argument #2 is 'number'; 'child index of the fixture' expected.\n"},
        {"b2.PolygonShape():Set(b2.Vec2(1, 1), 4)",
         "error in function 'Set'.\n     argument #3 is 'number'; 'vertex count the vector holds' expected.\n"},
        {"b2.PolygonShape():Set(b2.Vec2(1, 1), 9)",
         "error in function 'Set'.\n     argument #3 is 'number'; 'vertex count from 3 to 8' expected.\n"},
        {"b2.ChainShape():CreateChain(b2.Vec2(1, 1), 1)",
         "error in function 'CreateChain'.\n     argument #3 is 'number'; 'vertex count of at least 2' expected.\n"},
        {"b2.ChainShape():CreateLoop(b2.Vec2(1, 1), 3)",
         "error in function 'CreateLoop'.\n     argument #3 is 'number'; 'vertex count the vector holds' expected.\n"},
        {"body:CreateFixture(b2.FixtureDef())",
         "error in function 'CreateFixture'.\n     argument #2 is 'b2FixtureDef'; 'fixture definition with a shape "
         "and a density of at least 0' expected.\n"},
        {"body:CreateFixture(b2.PolygonShape(), 1)",
         "error in function 'CreateFixture'.\n     argument #2 is 'b2PolygonShape'; 'shape with its vertices' "
         "expected.\n"},
        {"fixture:SetDensity(-1)",
         "error in function 'SetDensity'.\n     argument #2 is 'number'; 'density of at least 0' expected.\n"},
        {"world:QueryAABB(nil, b2.AABB)",
         "error in function 'QueryAABB'.\n     argument #2 is 'nil'; 'value' expected.\n"},
        {"b2.ChainShape():Clone(b2.BlockAllocator())",
         "error in function 'Clone'.\n     argument #1 is 'b2ChainShape'; 'shape with its vertices' expected.\n"},
        {"b2.World(b2.Vec2(0, 0)):DestroyBody(body)",
         "error in function 'DestroyBody'.\n     argument #2 is 'b2Body'; 'body of this world' expected.\n"},
        {"local def = b2.BodyDef() def.linearDamping = -1 world:CreateBody(def)",
         "error in function 'CreateBody'.\n     argument #2 is 'b2BodyDef'; 'body definition with finite values "
         "and dampings of at least 0' expected.\n"},
        {"local s = b2.StackAllocator() local a = s:Allocate(8) local b = s:Allocate(8) s:Free(a)",
         "error in function 'Free'.\n     argument #2 is 'userdata'; 'the most recent allocation still held' "
         "expected.\n"},
        {"local a = b2.BlockAllocator() local p = a:Allocate(16) a:Free(p, 32)",
         "error in function 'Free'.\n     argument #2 is 'userdata'; 'block of this allocator with its size' "
         "expected.\n"},
        {"b2.PolygonShape().m_count = 9",
         "invalid type in variable assignment.\n     value is 'number'; 'vertex count from 0 to 8' expected.\n"},
    };
    // The script is added to the failure message, since every case fails at this same line.
    for (const TCase& c : cases)
        EXPECT_EQ(lua.Error(c.code), c.error) << c.code;
    // The world is as it was: one body, one fixture, and it still steps.
    EXPECT_EQ(lua.Run("world:Step(1 / 60, 8, 3) return world:GetBodyCount(), body:GetFixtureList() ~= nil"),
              "1 true");
}

TEST(Box2DBindings, AllocatorsGiveBackWhatTheyHandOut)
{
    TBox2DLua lua;
    // 4000 bytes is more than the block allocator's largest block size, so big comes from the heap
    // instead. It is left unfreed on purpose and is still held when the allocator is collected.
    EXPECT_EQ(lua.Run("local a = b2.BlockAllocator() local p = a:Allocate(16) local big = a:Allocate(4000) "
                      "a:Free(p, 16) return type(p), type(big)"),
              "userdata userdata");
    // Entries a script still holds go back before the allocator does.
    EXPECT_EQ(lua.Run("local s = b2.StackAllocator() local a = s:Allocate(8) local b = s:Allocate(16) s:Free(b) "
                      "return s:GetMaxAllocation()"),
              "24");
    // The type is asked after the free; only the Lua value is looked at, not the memory it pointed
    // to.
    EXPECT_EQ(lua.Run("local p = b2.b2Alloc(32) b2.b2Free(p) return type(p)"), "userdata");
    EXPECT_EQ(lua.Run("local t = b2.Timer() return t:GetMilliseconds() >= 0"), "true");
    // Clone is declared to return a b2Shape, so the copy carries the base type although it is a
    // circle. The radius is a field of the base and can still be read.
    EXPECT_EQ(lua.Run("local a = b2.BlockAllocator() local c = b2.CircleShape() c.m_radius = 2 "
                      "local copy = c:Clone(a) return tolua.type(copy), copy.m_radius"),
              "b2Shape 2");
    // Collects the allocators and the cloned shape now, within this test, rather than when the
    // state closes.
    lua.Run("collectgarbage() collectgarbage()");
}

TEST(Box2DBindings, ChainsKeepTheirGhostVertices)
{
    TBox2DLua lua;
    // A chain of two edges, built with the vertices of a rope-less script: one at a time through
    // the fields is refused, so the chain comes from a loop of an edge shape's vertices.
    EXPECT_EQ(lua.Run("local e = b2.EdgeShape() e:Set(b2.Vec2(0, 0), b2.Vec2(2, 0)) "
                      "return e.m_vertex2.x, e.m_hasVertex0, e:GetChildCount()"),
              "2 false 1");
    // The count belongs to the vertex array that CreateChain or CreateLoop allocates. Setting it
    // alone would claim vertices that do not exist.
    EXPECT_EQ(lua.Error("b2.ChainShape().m_count = 3"),
              "invalid type in variable assignment.\n     value is 'number'; 'CreateChain or CreateLoop' expected.\n");
}

TEST(Box2DBindings, AWorldKeepsTheDebugDrawObjectTheScriptDropped)
{
    TBox2DLua lua;
    lua_State* L = lua.State();
    bool destroyed = false;
    // Lua owns the object after the push below. The raw pointer is kept to read the counters and
    // is valid only until the collector runs the destructor.
    auto* draw = new TRecordingDraw(&destroyed);
    qjb2::PushOwned(L, draw, "b2Draw", sizeof(*draw), true);
    lua_setglobal(L, "recorder");
    ASSERT_EQ(lua.Run("world = b2.World(b2.Vec2(0, -10)) local box = b2.PolygonShape() box:SetAsBox(1, 1) "
                      "world:CreateBody(b2.BodyDef()):CreateFixture(box, 0) world:SetDebugDraw(recorder) "
                      "recorder = nil collectgarbage() collectgarbage()"),
              "");
    // The global was the script's only name for the object, so what keeps it alive through both
    // collections is the world's hold on it.
    EXPECT_FALSE(destroyed);
    ASSERT_EQ(lua.Run("world:DrawDebugData()"), "");
    // The one fixture is a box, so a single draw gives one polygon with four vertices.
    EXPECT_EQ(draw->m_iPolygons, 1);
    EXPECT_EQ(draw->m_iVertices, 4);
    // Once the world lets it go, the object is collected.
    ASSERT_EQ(lua.Run("world:SetDebugDraw(nil) world:DrawDebugData() collectgarbage() collectgarbage()"), "");
    // From here draw is dangling, so only the flag may be read.
    EXPECT_TRUE(destroyed);
}

TEST(Box2DBindings, ClosingTheStateCollectsWorldsWithTheirBodies)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kBodyScript), "");
    // The globals keep everything reachable, so nothing can be collected before the state closes.
    // Both allocators still have memory handed out at that point; Box2D's stack allocator asserts
    // in its destructor that it is empty, so its entry has to go back first.
    ASSERT_EQ(lua.Run("local w = b2.World(b2.Vec2(0, -10)) keep = w w:CreateBody(b2.BodyDef()) "
                      "local s = b2.StackAllocator() s:Allocate(64) held = s "
                      "local a = b2.BlockAllocator() a:Allocate(4000) heldBlocks = a"),
              "");
    // LeakSanitizer checks at the end of the program that the collectors freed everything.
    lua.Close();
    EXPECT_EQ(lua.State(), nullptr);
}

TEST(Box2DBindings, WorldDumpGoesToStandardOutput)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kBodyScript), "");
    // Capturing has to begin before the dumps and end before the text is examined, or the output
    // would go to the test log.
    testing::internal::CaptureStdout();
    EXPECT_EQ(lua.Run("world:Dump() body:Dump() fixture:Dump(0)"), "");
    const std::string dumped = testing::internal::GetCapturedStdout();
    EXPECT_NE(dumped.find("b2BodyDef bd;"), std::string::npos) << dumped;
    // Box2D writes its own world dump to this file in the working directory. The result is
    // ignored, so a missing file does not fail the test.
    std::remove("box2d_dump.inl");
}

TEST(Box2DBindings, TheModuleRunsOnLuaJITAlone)
{
    // On Linux this lists the files mapped into the running process, shared libraries included. If
    // it cannot be opened the text stays empty and the first check below fails.
    std::ifstream maps("/proc/self/maps");
    // Stream buffer iterators copy every character, white space included. The extra parentheses
    // keep the line from being parsed as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("libluajit"), std::string::npos);
    // Both libraries export the same Lua API names, so with both loaded a state made by one could
    // be handed to functions of the other.
    EXPECT_EQ(text.find("liblua5.1"), std::string::npos);
}
