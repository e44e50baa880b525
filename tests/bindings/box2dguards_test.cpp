// What module b2 refuses so that no script ends the player or reaches freed storage: time steps
// Box2D cannot take, delete and collection of objects the script does not own, callback objects
// and joints called as another class, and objects that go with their allocator or with a joint.

#include <gtest/gtest.h>

#include <box2d/box2d.h>
#include <tolua++.h>

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bindings/Box2D.h"
#include "bindings/box2dSupport.h"
#include "box2dlua.h"

namespace
{

/// A ground box with two boxes overlapping each other on it, stepped once at 1/60 s.
const char kPileScript[] = R"(
world = b2.World(b2.Vec2(0, -10))
local groundDef = b2.BodyDef()
groundDef.position:Set(0, -10)
local groundBox = b2.PolygonShape()
groundBox:SetAsBox(50, 10)
ground = world:CreateBody(groundDef)
ground:CreateFixture(groundBox, 0)
local def = b2.BodyDef()
def.type = b2.b2_dynamicBody
local box = b2.PolygonShape()
box:SetAsBox(1, 1)
def.position:Set(0, 1)
first = world:CreateBody(def)
first:CreateFixture(box, 1)
def.position:Set(0.5, 2)
second = world:CreateBody(def)
second:CreateFixture(box, 1)
world:Step(1 / 60, 8, 3)
manager = tolua.cast(world:GetContactManager(), 'b2ContactManager')
)";

/// Counts the polygons it draws and tells when it goes.
class TDrawProbe : public b2Draw
{
public:
    explicit TDrawProbe(bool* destroyed) : m_pDestroyed(destroyed) { SetFlags(e_shapeBit); }
    ~TDrawProbe() override { *m_pDestroyed = true; }
    void DrawPolygon(const b2Vec2*, int32, const b2Color&) override { ++m_iPolygons; }
    void DrawSolidPolygon(const b2Vec2*, int32, const b2Color&) override { ++m_iPolygons; }
    void DrawCircle(const b2Vec2&, float, const b2Color&) override {}
    void DrawSolidCircle(const b2Vec2&, float, const b2Vec2&, const b2Color&) override {}
    void DrawSegment(const b2Vec2&, const b2Vec2&, const b2Color&) override {}
    void DrawTransform(const b2Transform&) override {}
    void DrawPoint(const b2Vec2&, float, const b2Color&) override {}

    int m_iPolygons = 0;

private:
    bool* m_pDestroyed;
};

/// Sets the global name to a collected draw probe, as the player hands out its debug renderer.
TDrawProbe* PushDrawProbe(lua_State* L, const char* name, bool* destroyed)
{
    auto* draw = new TDrawProbe(destroyed);
    qjb2::PushOwned(L, draw, "b2Draw", sizeof(*draw), true);
    lua_setglobal(L, name);
    return draw;
}

struct TStepCase {
    /// Lua lists of a time step and two iteration counts; the last is the one judged, those
    /// before it are taken first.
    const char* steps;
    bool refused;
};

const TStepCase kStepCases[] = {
    {"{1e-45, 8, 3}", true},                      // the smallest denormal
    {"{1e-39, 8, 3}", true},                      // its inverse is beyond the floats
    {"{2.9e-39, 8, 3}", true},
    {"{1e-38, 8, 3}", false},                     // the inverse and the ratio are finite
    {"{1e-30, 8, 3}, {1e6, 8, 3}", false},
    {"{1e-30, 8, 3}, {1e9, 8, 3}", true},         // ratio 1e39 to the last step
    {"{1e-30, 8, 3}, {0, 8, 3}, {1e9, 8, 3}", true}, // a step of 0 leaves the last step as it was
    {"{1e37, 8, 3}", true},                       // ratio 6e38 to the script's 1/60
    {"{3.4e38, 8, 3}", true},
    {"{1e30, 8, 3}", false},
    {"{1e30, 8, 3}, {1e-9, 8, 3}", false},
    {"{0, 8, 3}", false},
    {"{-1 / 60, 8, 3}", false},
    {"{-1e30, 8, 3}", false},
    {"{1 / 0, 8, 3}", true},
    {"{0 / 0, 8, 3}", true},
    {"{1 / 60, -1, -1}", false},                  // negative counts run no iterations
    {"{1 / 60, -2 ^ 31, -2 ^ 31}", false},
    {"{1 / 60, 0, 0}", false},
    {"{1 / 60, 1000, 10000}", false},
};

/// Runs every case on a pile of its own and then steps the pile on as a game would: "" when each
/// case stepped or was refused as its row says, a line per mismatch otherwise.
std::string RunStepCases()
{
    std::string mismatches;
    for (const TStepCase& c : kStepCases) {
        TBox2DLua lua;
        if (lua.Run(kPileScript) != "")
            return "the pile failed";
        const std::string result = lua.Error(std::string("local steps = {") + c.steps + "} "
                                             "for i = 1, #steps - 1 do world:Step(unpack(steps[i])) end "
                                             "world:Step(unpack(steps[#steps]))");
        const std::string refusal = "error in function 'Step'.\n     argument #2 is 'number'; 'finite time step "
                                    "with a finite inverse and ratio to the last one' expected.\n";
        if (result != (c.refused ? refusal : ""))
            mismatches += std::string(c.steps) + ": " + (result.empty() ? "stepped" : result) + "\n";
        const std::string after = lua.Run("for i = 1, 30 do world:Step(1 / 60, 8, 3) end return 'stepped'");
        if (after != "stepped")
            mismatches += std::string(c.steps) + ", then 1/60: " + after + "\n";
    }
    return mismatches;
}

} // namespace

TEST(Box2DGuards, TimeStepsEitherStepOrAreRefusedAndNoneAborts)
{
    // Box2D's assertions end the process: the table runs in a child.
    EXPECT_EXIT(
        {
            const std::string mismatches = RunStepCases();
            std::fputs(mismatches.c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(mismatches.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Box2DGuards, AWorldKeepsItsDebugDrawWhileItHoldsIt)
{
    TBox2DLua lua;
    lua_State* L = lua.State();
    bool destroyed = false;
    TDrawProbe* draw = PushDrawProbe(L, "probe", &destroyed);
    // A world of new whose box the script drops, reached again through one of its bodies.
    ASSERT_EQ(lua.Run("local w = b2.World:new(b2.Vec2(0, -10)) local box = b2.PolygonShape() box:SetAsBox(1, 1) "
                      "body = w:CreateBody(b2.BodyDef()) body:CreateFixture(box, 0) w:SetDebugDraw(probe) "
                      "probe = nil w = nil for i = 1, 10 do collectgarbage() end"),
              "");
    EXPECT_FALSE(destroyed);
    ASSERT_EQ(lua.Run("tolua.cast(body:GetWorld(), 'b2World'):DrawDebugData()"), "");
    EXPECT_EQ(draw->m_iPolygons, 1);
    // Replaced, it goes.
    ASSERT_EQ(lua.Run("tolua.cast(body:GetWorld(), 'b2World'):SetDebugDraw(nil) "
                      "for i = 1, 10 do collectgarbage() end"),
              "");
    EXPECT_TRUE(destroyed);
    // It goes with the world too, deleted or collected.
    bool deletedWith = false;
    bool collectedWith = false;
    PushDrawProbe(L, "probe", &deletedWith);
    ASSERT_EQ(lua.Run("tolua.cast(body:GetWorld(), 'b2World'):SetDebugDraw(probe) probe = nil "
                      "collectgarbage() tolua.cast(body:GetWorld(), 'b2World'):delete() "
                      "for i = 1, 10 do collectgarbage() end"),
              "");
    EXPECT_TRUE(deletedWith);
    PushDrawProbe(L, "probe", &collectedWith);
    ASSERT_EQ(lua.Run("local w = b2.World(b2.Vec2(0, -10)) w:SetDebugDraw(probe) probe = nil w = nil "
                      "for i = 1, 10 do collectgarbage() end"),
              "");
    EXPECT_TRUE(collectedWith);
}

TEST(Box2DGuards, ADeletedDebugDrawIsForgottenByEveryWorldHoldingIt)
{
    // The probes tell of their end through these, which outlive the state.
    bool destroyed = false;
    bool otherDestroyed = false;
    TBox2DLua lua;
    lua_State* L = lua.State();
    PushDrawProbe(L, "probe", &destroyed);
    // Two worlds hold it, one of new and one collected; a third holds another.
    ASSERT_EQ(lua.Run("local box = b2.PolygonShape() box:SetAsBox(1, 1) "
                      "worlds = {b2.World:new(b2.Vec2(0, -10)), b2.World(b2.Vec2(0, -10)), b2.World(b2.Vec2(0, 0))} "
                      "for _, w in ipairs(worlds) do w:CreateBody(b2.BodyDef()):CreateFixture(box, 0) end "
                      "worlds[1]:SetDebugDraw(probe) worlds[2]:SetDebugDraw(probe)"),
              "");
    TDrawProbe* other = PushDrawProbe(L, "other", &otherDestroyed);
    ASSERT_EQ(lua.Run("worlds[3]:SetDebugDraw(other) probe:delete()"), "");
    EXPECT_TRUE(destroyed);
    // The worlds draw with nothing now and stay usable; the other world's object is untouched.
    EXPECT_EQ(lua.Run("for _, w in ipairs(worlds) do w:DrawDebugData() w:Step(1 / 60, 8, 3) end "
                      "collectgarbage() collectgarbage() return worlds[1]:GetBodyCount(), worlds[2]:GetBodyCount()"),
              "1 1");
    EXPECT_EQ(other->m_iPolygons, 1);
    EXPECT_FALSE(otherDestroyed);
    // A world that forgot it takes another.
    ASSERT_EQ(lua.Run("worlds[1]:SetDebugDraw(other) worlds[1]:DrawDebugData()"), "");
    EXPECT_EQ(other->m_iPolygons, 2);
    EXPECT_EQ(lua.Error("probe:delete()"), "invalid 'self' in function 'delete'");
    ASSERT_EQ(lua.Run("worlds[1]:delete()"), "");
}

TEST(Box2DGuards, DeleteRefusesWhatTheScriptDoesNotOwn)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kPileScript), "");
    const std::string notOwned = "'self' in function 'delete' is not owned by the script";
    const char* const kNotOwned[] = {
        "manager.m_contactFilter:delete()",   // Box2D's default filter, a library global
        "manager.m_contactListener:delete()", // its default listener
        "rawcast(first:GetFixtureList():GetShape(), 'b2PolygonShape'):delete()",
        "rawcast(first:GetFixtureList():GetShape(), 'b2Shape'):delete()",
        // The world's own allocator begins where the world does.
        "rawcast(manager.m_allocator, 'b2BlockAllocator'):delete()",
    };
    ASSERT_EQ(lua.Run("circle = b2.CircleShape:new()"), "");
    for (const char* code : kNotOwned)
        EXPECT_EQ(lua.Error(code), notOwned) << code;
    // A script's shape as an unrelated, larger class is no object of that class at all.
    EXPECT_EQ(lua.Error("rawcast(circle, 'b2Rope'):delete()"), "invalid 'self' in function 'delete'");
    // Nothing went: the world steps with its filter, listener and shapes.
    EXPECT_EQ(lua.Run("for i = 1, 10 do world:Step(1 / 60, 8, 3) end "
                      "return first:GetFixtureList():GetShape():GetChildCount(), world:GetContactCount() > 0"),
              "1 true");
    // What the script made, it deletes: once.
    EXPECT_EQ(lua.Run("rawcast(circle, 'b2CircleShape'):delete() "
                      "local w = b2.World:new(b2.Vec2(0, 0)) w:delete() local p = b2.PolygonShape() p:delete() "
                      "local c = b2.CircleShape:new() rawcast(c, 'b2Shape'):delete() "
                      "local r = b2.Rope:new() r:delete() local a = b2.BlockAllocator:new() a:delete() return 'ok'"),
              "ok");
    EXPECT_EQ(lua.Error("local c = b2.ChainShape:new() c:delete() c:delete()"), "invalid 'self' in function 'delete'");
}

TEST(Box2DGuards, CollectionFreesNothingTheScriptDoesNotOwn)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kPileScript), "");
    EXPECT_EQ(lua.Run("return tolua.takeownership(first:GetPosition()), tolua.takeownership(b2Vec2_zero), "
                      "tolua.takeownership(manager.m_contactFilter), "
                      "tolua.takeownership(first:GetFixtureList():GetShape())"),
              "false false false false");
    // Registered for collection behind the guard's back, they are still not freed.
    lua_State* L = lua.State();
    ASSERT_EQ(lua.Run("position = first:GetPosition() listener = manager.m_contactListener"), "");
    for (const char* name : {"position", "listener"}) {
        lua_getglobal(L, name);
        tolua_register_gc(L, lua_gettop(L));
        lua_pop(L, 1);
    }
    ASSERT_EQ(lua.Run("position = nil listener = nil for i = 1, 5 do collectgarbage() end"), "");
    EXPECT_EQ(lua.Run("for i = 1, 10 do world:Step(1 / 60, 8, 3) end return first:GetPosition().y < 2, "
                      "manager.m_contactListener ~= nil"),
              "true true");
    // A script's own new object is handed to collection as before.
    EXPECT_EQ(lua.Run("local v = b2.Vec2:new(1, 2) return tolua.takeownership(v)"), "true");
    // The script's shape of new handed to collection as another class is not destroyed as that
    // class: it stays for its delete.
    ASSERT_EQ(lua.Run("keep = b2.PolygonShape:new() keep:SetAsBox(1, 1) "
                      "return tolua.takeownership(rawcast(keep, 'b2Vec2'))"),
              "true");
    lua_getglobal(L, "keep");
    auto* shape = static_cast<b2PolygonShape*>(tolua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_EQ(lua.Run("keep = nil for i = 1, 5 do collectgarbage() end"), "");
    EXPECT_TRUE(qjb2::TLiveObjects::Get().Contains(shape));
    EXPECT_EQ(shape->m_count, 4);
    qjb2::TLiveObjects::Get().Retire(shape);
    qjb2::DeleteShape(shape);
}

TEST(Box2DGuards, CallbackObjectsRefuseBeingCalledAsAnotherClass)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kPileScript), "");
    EXPECT_EQ(lua.Error("rawcast(manager.m_contactListener, 'b2DestructionListener'):SayGoodbye(nil)"),
              "invalid 'self' in function 'SayGoodbye'");
    EXPECT_EQ(lua.Error("rawcast(manager.m_contactFilter, 'b2ContactListener'):BeginContact(nil)"),
              "invalid 'self' in function 'BeginContact'");
    EXPECT_EQ(lua.Error("rawcast(manager.m_contactListener, 'b2Draw'):GetFlags()"),
              "invalid 'self' in function 'GetFlags'");
    EXPECT_EQ(lua.Error("local box = first:GetFixtureList():GetAABB(0) "
                        "world:QueryAABB(rawcast(manager.m_contactListener, 'b2QueryCallback'), box)"),
              "error in function 'QueryAABB'.\n     argument #2 is 'b2QueryCallback'; 'b2QueryCallback' expected.\n");
    EXPECT_EQ(lua.Error("world:SetContactListener(rawcast(manager.m_contactFilter, 'b2ContactListener'))"),
              "error in function 'SetContactListener'.\n     argument #2 is 'b2ContactListener'; 'b2ContactListener' "
              "expected.\n");
    // Cast back to their own class they work.
    EXPECT_EQ(lua.Run("local l = rawcast(manager.m_contactListener, 'b2ContactListener') l:BeginContact(nil) "
                      "world:SetContactListener(l) return rawcast(manager.m_contactFilter, 'b2ContactFilter')"
                      ":ShouldCollide(first:GetFixtureList(), second:GetFixtureList())"),
              "true");
}

TEST(Box2DGuards, ClonesGoWithTheirAllocator)
{
    TBox2DLua lua;
    const char* const kEnds[] = {
        "allocator:Clear()",
        "allocator:delete()",
        "allocator = nil collectgarbage() collectgarbage()",
    };
    for (const char* end : kEnds) {
        ASSERT_EQ(lua.Run("allocator = b2.BlockAllocator() local c = b2.CircleShape() c.m_radius = 2 "
                          "clone = tolua.cast(c:Clone(allocator), 'b2CircleShape') "
                          "local p = b2.PolygonShape() p:SetAsBox(1, 2) polygon = p:Clone(allocator) "
                          "local ch = b2.ChainShape() ch:CreateChain(p.m_vertices[0], 4) chain = ch:Clone(allocator)"),
                  "");
        EXPECT_EQ(lua.Run("return clone.m_radius, polygon:GetChildCount(), chain:GetChildCount()"), "2 1 3") << end;
        ASSERT_EQ(lua.Run(end), "") << end;
        EXPECT_EQ(lua.Error("return clone.m_radius"), "invalid 'self' in accessing variable 'm_radius'") << end;
        EXPECT_EQ(lua.Error("return polygon:GetChildCount()"), "invalid 'self' in function 'GetChildCount'") << end;
        // The chain's vertices went with it (LeakSanitizer would see them otherwise).
        EXPECT_EQ(lua.Error("return chain:GetChildCount()"), "invalid 'self' in function 'GetChildCount'") << end;
    }
    ASSERT_EQ(lua.Run(kPileScript), "");
    // A world's own allocator is not the script's to fill, clear or clone into.
    EXPECT_EQ(lua.Error("manager.m_allocator:Clear()"),
              "error in function 'Clear'.\n     argument #1 is 'b2BlockAllocator'; 'block allocator made by a script' "
              "expected.\n");
    EXPECT_EQ(lua.Error("b2.CircleShape():Clone(manager.m_allocator)"),
              "error in function 'Clone'.\n     argument #2 is 'b2BlockAllocator'; 'block allocator made by a script' "
              "expected.\n");
}

TEST(Box2DGuards, GearJointsGoBeforeTheJointsTheyCouple)
{
    TBox2DLua lua;
    const std::string kGear = std::string(kPileScript) + R"(
local def = b2.RevoluteJointDef()
def:Initialize(ground, first, b2.Vec2(0, 1))
revolute = tolua.cast(world:CreateJoint(def), 'b2RevoluteJoint')
local pdef = b2.PrismaticJointDef()
pdef:Initialize(ground, second, b2.Vec2(0.5, 2), b2.Vec2(1, 0))
prismatic = world:CreateJoint(pdef)
local gdef = b2.GearJointDef()
gdef.bodyA = first
gdef.bodyB = second
gdef.joint1 = revolute
gdef.joint2 = prismatic
gear = tolua.cast(world:CreateJoint(gdef), 'b2GearJoint')
)";
    // Destroying a coupled joint, or a body whose destruction takes one with it.
    const char* const kEnds[] = {"world:DestroyJoint(revolute)", "world:DestroyJoint(prismatic)",
                                 "world:DestroyBody(ground)"};
    for (const char* end : kEnds) {
        ASSERT_EQ(lua.Run(kGear), "");
        ASSERT_EQ(lua.Run("return world:GetJointCount(), gear:GetJoint1():GetType()"), "3 1");
        ASSERT_EQ(lua.Run(end), "") << end;
        EXPECT_EQ(lua.Error("return gear:GetJoint1():GetType()"), "invalid 'self' in function 'GetJoint1'") << end;
        EXPECT_EQ(lua.Run("for i = 1, 10 do world:Step(1 / 60, 8, 3) end return world:GetJointCount()"),
                  std::string(end).find("Body") != std::string::npos ? "0" : "1")
            << end;
    }
}

TEST(Box2DGuards, JointWrappersRefuseAJointOfAnotherType)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(std::string(kPileScript) +
                      "local def = b2.RevoluteJointDef() def:Initialize(ground, first, b2.Vec2(0, 1)) "
                      "joint = world:CreateJoint(def) "
                      "local rope = b2.RopeJointDef() rope.bodyA = ground rope.bodyB = second rope.maxLength = 3 "
                      "ropeJoint = world:CreateJoint(rope)"),
              "");
    struct TCase {
        const char* code;
        const char* function;
    };
    const TCase kCases[] = {
        {"rawcast(joint, 'b2WheelJoint'):SetSpringFrequencyHz(4)", "SetSpringFrequencyHz"},
        {"rawcast(joint, 'b2PrismaticJoint'):GetJointTranslation()", "GetJointTranslation"},
        {"rawcast(joint, 'b2GearJoint'):GetJoint1()", "GetJoint1"},
        // The rope joint is a distance joint underneath, and neither is the other to scripts.
        {"rawcast(ropeJoint, 'b2DistanceJoint'):SetLength(1)", "SetLength"},
        {"rawcast(ropeJoint, 'b2RevoluteJoint'):GetJointAngle()", "GetJointAngle"},
    };
    for (const TCase& c : kCases)
        EXPECT_EQ(lua.Error(c.code), std::string("invalid 'self' in function '") + c.function + "'") << c.code;
    // Cast to their real types they work, and so do the base class's functions.
    EXPECT_EQ(lua.Run("local r = rawcast(joint, 'b2RevoluteJoint') r:EnableLimit(true) "
                      "return r:IsLimitEnabled(), rawcast(ropeJoint, 'b2RopeJoint'):GetMaxLength(), "
                      "rawcast(joint, 'b2Joint'):GetType(), ropeJoint:GetType()"),
              "true 3 1 10");
}

TEST(Box2DGuards, EventsAndAccessorsReachedThroughTheTablesCheckTheirFirstArgument)
{
    TBox2DLua lua;
    struct TCase {
        const char* code;
        const char* error;
    };
    const TCase kCases[] = {
        // The module table's index events, reachable through its metatable.
        {"return getmetatable(b2).__index(1e30, 'x')", "bad argument #1 to '__index' (table expected, got number)"},
        {"getmetatable(b2).__newindex(1e30, 'x', 1)", "bad argument #1 to '__newindex' (table expected, got number)"},
        {"return getmetatable(b2).__index(nil, 'b2_version')",
         "bad argument #1 to '__index' (table expected, got nil)"},
        // The element accessors of an array, whose table is reachable through the class table.
        {"return b2.PolygonShape['.get'].m_vertices.__index(1e30, 0)", "invalid 'self' in array indexing"},
        {"b2.WorldManifold['.get'].separations.__newindex(true, 0, 1)", "invalid 'self' in array indexing"},
        // A field accessor of one class given an object of another.
        {"return b2.BodyDef['.get'].angularDamping(b2.Vec2(1, 2))",
         "invalid 'self' in accessing variable 'angularDamping'"},
        {"b2.BodyDef['.set'].angularDamping(b2.Vec2(1, 2), 5)",
         "invalid 'self' in accessing variable 'angularDamping'"},
        {"b2.World(b2.Vec2(0, 0)):CreateBody(b2.BodyDef()):GetPosition().y = 1 "
         "b2.RevoluteJointDef['.set'].lowerAngle(b2.JointDef(), 1)",
         "invalid 'self' in accessing variable 'lowerAngle'"},
    };
    for (const TCase& c : kCases)
        EXPECT_EQ(lua.Error(c.code), c.error) << c.code;
    // A second registration on the state keeps the one metatable, guarded.
    tolua_Box2D_open(lua.State());
    EXPECT_EQ(lua.Run("local found = 0 local mt = getmetatable(b2) while mt do "
                      "for _, event in ipairs({'__index', '__newindex'}) do "
                      "if mt[event] then found = found + 1 assert(not pcall(mt[event], 1e30, 'x', 1)) end end "
                      "mt = getmetatable(mt) end b2.again = 8 return found, b2.again"),
              "2 8");
    // Through objects, the module and the arrays as scripts use them, they answer as before: a base
    // class's field of a derived object, a const object's field, the module's variables.
    EXPECT_EQ(lua.Run("local d = b2.RevoluteJointDef() d.collideConnected = true d.lowerAngle = 0.5 "
                      "local p = b2.PolygonShape() p:SetAsBox(1, 2) p.m_vertices[1] = b2.Vec2(3, 4) "
                      "b2.extra = 7 "
                      "return d.collideConnected, d.lowerAngle, p.m_vertices[1].y, b2.b2Vec2_zero.x, "
                      "b2.b2_version.major, b2.extra, b2.nothing"),
              "true 0.5 4 0 2 7 nil");
}

namespace
{

struct TMassCase {
    /// Run after the pile with a dynamic body "body" holding a unit circle "unit" at its origin.
    const char* code;
    /// The expected text of the refusal.
    const char* refused;
};

const TMassCase kMassCases[] = {
    // A radius Box2D's time of impact cannot take is not even set.
    {"local c = b2.CircleShape() c.m_radius = 0 / 0 body:CreateFixture(c, 1)", "radius of at least 0"},
    {"local c = b2.CircleShape() c.m_radius = 1 / 0 body:CreateFixture(c, 1)", "radius of at least 0"},
    {"local p = b2.PolygonShape() p:SetAsBox(1, 1) p.m_radius = 0 / 0 body:CreateFixture(p, 1)",
     "radius of at least 0"},
    {"unit:GetShape().m_radius = 0 / 0", "radius of at least 0"},
    {"local e = b2.EdgeShape() e:Set(b2.Vec2(0 / 0, 0), b2.Vec2(1, 0)) body:CreateFixture(e, 1)",
     "shape with its vertices"},
    {"local c = b2.CircleShape() c.m_radius = 1e38 body:CreateFixture(c, 1)", "shape whose mass the body can take"},
    // Alone, a small circle far from the body's origin leaves its inertia about the centre to
    // rounding: nothing.
    {"body:DestroyFixture(unit) "
     "local c = b2.CircleShape() c.m_radius = 0.01 c.m_p.x = 1e4 body:CreateFixture(c, 1)",
     "shape whose mass the body can take"},
    {"local c = b2.CircleShape() c.m_radius = 0.01 c.m_p.x = 1e4 local tiny = body:CreateFixture(c, 1) "
     "body:DestroyFixture(unit)",
     "fixture without which the body keeps a positive rotational inertia about the centre"},
    {"local c = b2.CircleShape() c.m_radius = 0.01 c.m_p.x = 1e4 body:CreateFixture(c, 1) "
     "unit:SetDensity(0) body:ResetMassData()",
     "body whose fixtures give a positive rotational inertia about the centre"},
    {"body:DestroyFixture(unit) body:SetFixedRotation(true) "
     "local c = b2.CircleShape() c.m_radius = 0.01 c.m_p.x = 1e4 body:CreateFixture(c, 1) body:SetFixedRotation(false)",
     "rotation the body's fixtures give a positive rotational inertia"},
    {"body:DestroyFixture(unit) body:SetType(0) "
     "local c = b2.CircleShape() c.m_radius = 0.01 c.m_p.x = 1e4 body:CreateFixture(c, 1) body:SetType(2)",
     "body type whose mass the body's fixtures give"},
};

std::string RunMassCases()
{
    std::string mismatches;
    for (const TMassCase& c : kMassCases) {
        TBox2DLua lua;
        if (lua.Run(std::string(kPileScript) + "local def = b2.BodyDef() def.type = b2.b2_dynamicBody "
                                               "body = world:CreateBody(def) "
                                               "local u = b2.CircleShape() u.m_radius = 1 "
                                               "unit = body:CreateFixture(u, 1)") != "")
            return "the pile failed";
        const std::string result = lua.Error(c.code);
        if (result.find(std::string("'; '") + c.refused + "' expected.") == std::string::npos)
            mismatches += std::string(c.code) + ": " + (result.empty() ? "taken" : result) + "\n";
        if (lua.Run("for i = 1, 10 do world:Step(1 / 60, 8, 3) end return 'stepped'") != "stepped")
            mismatches += std::string(c.code) + ": no step after it\n";
    }
    return mismatches;
}

} // namespace

TEST(Box2DGuards, ShapesAndBodiesWhoseMassBox2DCannotTakeAreRefused)
{
    // Box2D's assertions end the process: the table runs in a child.
    EXPECT_EXIT(
        {
            const std::string mismatches = RunMassCases();
            std::fputs(mismatches.c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(mismatches.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // What Box2D takes is still taken.
    TBox2DLua lua;
    EXPECT_EQ(lua.Run(std::string(kPileScript) +
                      "local c = b2.CircleShape() c.m_radius = 0.5 c.m_p.x = 3 local f = first:CreateFixture(c, 2) "
                      "first:SetFixedRotation(true) first:SetFixedRotation(false) first:SetType(0) first:SetType(2) "
                      "first:DestroyFixture(f) first:ResetMassData() world:Step(1 / 60, 8, 3) "
                      "return first:GetFixtureList():GetNext() == nil, first:GetMass()"),
              "true 4");
}

TEST(Box2DGuards, ObjectsCastToAClassTheyAreNotAreRefused)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(std::string(kPileScript) + "circle = b2.CircleShape() circle.m_radius = 1 "
                                                 "shape = first:GetFixtureList():GetShape()"),
              "");
    struct TCase {
        const char* code;
        const char* error;
    };
    const TCase kCases[] = {
        {"rawcast(b2.Vec2(1, 2), 'b2World'):GetBodyCount()", "invalid 'self' in function 'GetBodyCount'"},
        {"rawcast(world, 'b2Body'):GetFixtureList()", "invalid 'self' in function 'GetFixtureList'"},
        {"rawcast(b2.Vec2(1, 2), 'b2Body'):GetMass()", "invalid 'self' in function 'GetMass'"},
        {"rawcast(b2.Vec2(1, 2), 'b2Fixture'):GetBody()", "invalid 'self' in function 'GetBody'"},
        {"rawcast(b2.Vec2(1, 2), 'b2Joint'):GetType()", "invalid 'self' in function 'GetType'"},
        {"rawcast(b2.Vec2(1, 2), 'b2RevoluteJoint'):GetJointAngle()", "invalid 'self' in function 'GetJointAngle'"},
        {"rawcast(b2.Vec2(1, 2), 'b2Contact'):IsTouching()", "invalid 'self' in function 'IsTouching'"},
        {"rawcast(b2.Vec2(1, 2), 'b2Shape'):GetChildCount()", "invalid 'self' in function 'GetChildCount'"},
        {"rawcast(circle, 'b2PolygonShape'):GetVertex(5)", "invalid 'self' in function 'GetVertex'"},
        {"rawcast(shape, 'b2CircleShape'):GetVertex(0)", "invalid 'self' in function 'GetVertex'"},
        {"return rawcast(circle, 'b2ChainShape').m_count", "invalid 'self' in accessing variable 'm_count'"},
        {"rawcast(circle, 'b2ChainShape').m_count = 100", "invalid 'self' in accessing variable 'm_count'"},
        {"return rawcast(circle, 'b2PolygonShape').m_vertices[7]", "invalid 'self' in array indexing"},
        {"world:DestroyBody(rawcast(b2.Vec2(1, 2), 'b2Body'))",
         "error in function 'DestroyBody'.\n     argument #2 is 'b2Body'; 'b2Body' expected.\n"},
        {"first:CreateFixture(rawcast(b2.Vec2(1, 2), 'b2Shape'), 1)",
         "error in function 'CreateFixture'.\n     argument #2 is 'b2Shape'; 'b2Shape' expected.\n"},
    };
    for (const TCase& c : kCases)
        EXPECT_EQ(lua.Error(c.code), c.error) << c.code;
    // Cast to what they are, they work.
    EXPECT_EQ(lua.Run("local p = rawcast(shape, 'b2PolygonShape') local c = rawcast(circle, 'b2Shape') "
                      "return p:GetVertexCount(), p.m_vertices[2].x, rawcast(c, 'b2CircleShape').m_radius, "
                      "c:GetType(), rawcast(world:GetBodyList(), 'b2Body'):GetType()"),
              "4 1 1 0 2");
}

TEST(Box2DGuards, CastsTakeAnObjectOnlyAsAClassItIs)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(std::string(kPileScript) +
                      "circle = b2.CircleShape() circle.m_radius = 1 shape = first:GetFixtureList():GetShape() "
                      "local d = b2.RevoluteJointDef() d:Initialize(ground, first, b2.Vec2(0, 1)) "
                      "joint = world:CreateJoint(d) count = world:GetBodyCount()"),
              "");
    struct TCase {
        const char* code;
        const char* error;
    };
    // Reinterpretations: a record as a plain value or as an unrelated record, a value as a record,
    // a base-class object as a derived class it is not, storage the module does not know.
    const TCase kRefused[] = {
        {"tolua.cast(world, 'b2Mat22').ex.x = 1e30", "bad argument #1 to 'cast' (b2Mat22 expected, got b2World)"},
        {"tolua.cast(first, 'b2Transform').p.x = 1e30", "bad argument #1 to 'cast' (b2Transform expected, got b2Body)"},
        {"tolua.cast(first:GetFixtureList(), 'b2Filter').maskBits = 0",
         "bad argument #1 to 'cast' (b2Filter expected, got b2Fixture)"},
        {"tolua.cast(joint, 'b2Vec3').z = 1", "bad argument #1 to 'cast' (b2Vec3 expected, got b2Joint)"},
        {"tolua.cast(manager, 'b2Sweep').a0 = 1", "bad argument #1 to 'cast' (b2Sweep expected, got b2ContactManager)"},
        {"tolua.cast(world, 'b2Body')", "bad argument #1 to 'cast' (b2Body expected, got b2World)"},
        // Values of numbers only as another such class: not the script's own, larger than the
        // storage; the script's own values and records as a record or as a value.
        {"tolua.cast(first:GetPosition(), 'b2Rot')", "bad argument #1 to 'cast' (b2Rot expected, got const b2Vec2)"},
        {"tolua.cast(b2.Vec2(1, 2), 'b2Mat22')", "bad argument #1 to 'cast' (b2Mat22 expected, got b2Vec2)"},
        {"tolua.cast(b2.Mat22(), 'b2Sweep')", "bad argument #1 to 'cast' (b2Sweep expected, got b2Mat22)"},
        {"tolua.cast(b2.Mat22(), 'b2BodyDef').angle = 1", "bad argument #1 to 'cast' (b2BodyDef expected, got b2Mat22)"},
        {"tolua.cast(b2.Mat33(), 'b2World')", "bad argument #1 to 'cast' (b2World expected, got b2Mat33)"},
        {"tolua.cast(b2.Mat33(), 'b2FixtureProxy')", "bad argument #1 to 'cast' (b2FixtureProxy expected, got b2Mat33)"},
        {"tolua.cast(b2.BodyDef(), 'b2Vec2')", "bad argument #1 to 'cast' (b2Vec2 expected, got b2BodyDef)"},
        {"tolua.cast(b2.Filter(), 'b2Rot')", "bad argument #1 to 'cast' (b2Rot expected, got b2Filter)"},
        {"tolua.cast(circle, 'b2Mat22')", "bad argument #1 to 'cast' (b2Mat22 expected, got b2CircleShape)"},
        {"tolua.cast(b2.Vec2(1, 2), 'b2World')", "bad argument #1 to 'cast' (b2World expected, got b2Vec2)"},
        {"tolua.cast(circle, 'b2PolygonShape')",
         "bad argument #1 to 'cast' (b2PolygonShape expected, got b2CircleShape)"},
        {"tolua.cast(shape, 'b2CircleShape')", "bad argument #1 to 'cast' (b2CircleShape expected, got const b2Shape)"},
        {"tolua.cast(joint, 'b2PrismaticJoint')", "bad argument #1 to 'cast' (b2PrismaticJoint expected, got b2Joint)"},
        {"tolua.cast(manager.m_contactListener, 'b2Draw')",
         "bad argument #1 to 'cast' (b2Draw expected, got b2ContactListener)"},
        {"tolua.cast(io.stdout, 'b2Vec2')", "bad argument #1 to 'cast' (b2Vec2 expected, got userdata)"},
        // A table that inherits an object stands for it.
        {"local t = {} tolua.inherit(t, world) tolua.cast(t, 'b2Mat22').ex.x = 1e30",
         "bad argument #1 to 'cast' (b2Mat22 expected, got b2World)"},
    };
    for (const TCase& c : kRefused)
        EXPECT_EQ(lua.Error(c.code), c.error) << c.code;
    // The world and its allocator are whole: it steps, keeps its bodies and goes.
    EXPECT_EQ(lua.Run("for i = 1, 10 do world:Step(1 / 60, 8, 3) end return world:GetBodyCount() == count, "
                      "first:GetPosition().y < 2"),
              "true true");
    // What the object is: its class, a base, a derived class it is for real, a const box as its
    // plain class, a value as the class handed out, the record beginning at its address.
    EXPECT_EQ(lua.Run("local p = tolua.cast(shape, 'b2PolygonShape') local c = tolua.cast(circle, 'b2Shape') "
                      "local v = tolua.cast(first:GetPosition(), 'b2Vec2') "
                      "local r = tolua.cast(joint, 'b2RevoluteJoint') "
                      "return p.m_count, tolua.cast(c, 'b2CircleShape').m_radius, v.y > 0, r:GetType(), "
                      "tolua.type(tolua.cast(world, 'b2World')), tolua.type(tolua.cast(manager.m_allocator, 'b2World')), "
                      "tolua.type(tolua.cast(first:GetFixtureList():GetAABB(0), 'b2FixtureProxy')), "
                      "tolua.type(tolua.cast(world:GetContactManager(), 'b2ContactManager')), "
                      "tolua.cast(nil, 'b2World'), tolua.type(tolua.cast(setmetatable({}, {}), 'b2World'))"),
              "4 1 true 1 b2World b2World b2FixtureProxy b2ContactManager nil nil");
    EXPECT_EQ(lua.Run("local t = {} tolua.inherit(t, world) return tolua.type(tolua.cast(t, 'b2World'))"), "b2World");
    EXPECT_EQ(lua.Run("world:delete() return 1"), "1");
}

namespace
{

/// Keeps the fixtures a query reports, as the player's query callbacks hand them on.
class TQueryProbe : public b2QueryCallback
{
public:
    bool ReportFixture(b2Fixture* fixture) override
    {
        m_fixtures.push_back(fixture);
        return true;
    }

    std::vector<b2Fixture*> m_fixtures;
};

} // namespace

TEST(Box2DGuards, AScriptsValueOfNumbersIsTakenAsAnotherThatItsStorageHolds)
{
    TBox2DLua lua;
    lua_State* L = lua.State();
    auto* probe = new TQueryProbe;
    qjb2::PushOwned(L, probe, "b2QueryCallback", sizeof(*probe), true);
    lua_setglobal(L, "query");
    // The module has no constructor of boxes: games make one as a matrix, two vectors as well.
    ASSERT_EQ(lua.Run("world = b2.World(b2.Vec2(0, -10)) local def = b2.BodyDef() def.type = b2.b2_dynamicBody "
                      "def.position:Set(10, 5) local shape = b2.PolygonShape() shape:SetAsBox(1, 1) "
                      "fixture = world:CreateBody(def):CreateFixture(shape, 1) "
                      "function around(a, b, c, d) local box = tolua.cast(b2.Mat22(), 'b2AABB') "
                      "box.lowerBound:Set(a, b) box.upperBound:Set(c, d) world:QueryAABB(query, box) "
                      "return tolua.type(box), box.lowerBound.x, box.upperBound.y end"),
              "");
    lua_getglobal(L, "fixture");
    auto* fixture = static_cast<b2Fixture*>(tolua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(fixture, nullptr);
    EXPECT_EQ(lua.Run("return around(9, 4, 11, 6)"), "b2AABB 9 6");
    EXPECT_EQ(probe->m_fixtures, std::vector<b2Fixture*>{fixture});
    probe->m_fixtures.clear();
    EXPECT_EQ(lua.Run("return around(-5, 20, -4, 21)"), "b2AABB -5 21");
    EXPECT_TRUE(probe->m_fixtures.empty());
    // Other values of numbers the script made, as a class of numbers as large or smaller, const
    // or not: the fields read the numbers stored.
    struct TCase {
        const char* code;
        const char* answer;
    };
    const TCase kTaken[] = {
        {"local r = tolua.cast(b2.Vec2(1, 2), 'b2Rot') return tolua.type(r), r.s, r.c", "b2Rot 1 2"},
        {"local v = tolua.cast(b2.Vec3(1, 2, 3), 'const b2Vec2') return tolua.type(v), v.x, v.y", "const b2Vec2 1 2"},
        {"local b = tolua.cast(b2.Transform(b2.Vec2(1, 2), b2.Rot(0)), 'b2AABB') "
         "return tolua.type(b), b.lowerBound.y, b.upperBound.x, b.upperBound.y",
         "b2AABB 2 0 1"},
        {"local s = tolua.cast(b2.Mat33(b2.Vec3(1, 2, 3), b2.Vec3(4, 5, 6), b2.Vec3(7, 8, 0.5)), 'b2Sweep') "
         "s:Advance(0.25) return tolua.type(s), s.c.x, s.alpha0",
         "b2Sweep 5 0.25"},
        {"local m = tolua.cast(b2.Mat22(1, 2, 3, 4), 'b2AABB') return tolua.type(tolua.cast(m, 'b2Mat22')), "
         "tolua.cast(m, 'b2Rot').c",
         "b2Mat22 3"},
    };
    for (const TCase& c : kTaken)
        EXPECT_EQ(lua.Run(c.code), c.answer) << c.code;
    EXPECT_EQ(lua.Run("collectgarbage() world:delete() return 1"), "1");
}

namespace
{

/// Makes box(lowerX, lowerY, upperX, upperY): scripts make no box of their own, so each is the
/// box of a fixture of a world that never steps.
const char kBoxMaker[] = "local scratch = b2.World(b2.Vec2(0, 0)) local disc = b2.CircleShape() disc.m_radius = 1 "
                         "local function box(a, b, c, d) local f = scratch:CreateBody(b2.BodyDef()):CreateFixture(disc, 1) "
                         "local m = tolua.cast(f:GetAABB(0), 'b2AABB') m.lowerBound:Set(a, b) m.upperBound:Set(c, d) "
                         "keep[#keep + 1] = m return m end "
                         "local t = b2.DynamicTree() ";

/// Run on kBoxMaker's empty tree "t", each refused with the text (argument errors name what they
/// expected in quotes); the tree is usable after.
const TMassCase kTreeCases[] = {
    {"t:CreateProxy(box(0 / 0, 0, 1, 1), nil) t:CreateProxy(box(0 / 0, 0, 1, 1), nil) t:Validate()",
     "'box of finite coordinates' expected"},
    {"local id = t:CreateProxy(box(0, 0, 1, 1), nil) t:CreateProxy(box(0, 0, 1, 1), nil) "
     "t:MoveProxy(id, box(0, 0, 1, 1), b2.Vec2(0 / 0, 0)) t:Validate()",
     "'finite displacement' expected"},
    // No pair of these has a perimeter below the largest float.
    {"t:CreateProxy(box(0, 0, 1, 1), nil) t:CreateProxy(box(1, 1, 1e38, 1e38), nil) t:RebuildBottomUp()",
     "'dynamic tree made by a script with proxies whose boxes together have a finite perimeter' expected"},
    // A tree without proxies has no root to validate or rebuild from.
    {"t:Validate()", "'dynamic tree made by a script with at least one proxy' expected"},
    {"t:DestroyProxy(t:CreateProxy(box(0, 0, 1, 1), nil)) t:Validate()",
     "'dynamic tree made by a script with at least one proxy' expected"},
    {"t:RebuildBottomUp()",
     "'dynamic tree made by a script with proxies whose boxes together have a finite perimeter' expected"},
    {"t:DestroyProxy(t:CreateProxy(box(0, 0, 1, 1), nil)) t:RebuildBottomUp()",
     "'dynamic tree made by a script with proxies whose boxes together have a finite perimeter' expected"},
    {"t:CreateProxy(box(0, 0, 1, 1), nil) t:ShiftOrigin(b2.Vec2(0 / 0, 0))", "'finite origin' expected"},
    {"t:CreateProxy(box(0, 0, 1, 1), nil) t:CreateProxy(box(2, 0, 3, 1), nil) t:ShiftOrigin(b2.Vec2(1 / 0, 0))",
     "'finite origin' expected"},
    {"t:ShiftOrigin(b2.Vec2(0, -1 / 0))", "'finite origin' expected"},
    {"local p = b2.BroadPhase() p:CreateProxy(box(0, 0, 1, 1), nil) p:ShiftOrigin(b2.Vec2(0 / 0, 0))",
     "'finite origin' expected"},
    {"local w = b2.World(b2.Vec2(0, -10)) w:CreateBody(b2.BodyDef()) w:ShiftOrigin(b2.Vec2(0, 1 / 0))",
     "'finite origin' expected"},
    // The box a tree hands out is its own node's: written, the tree's inner boxes no longer are
    // the unions of their children's.
    {"local id = t:CreateProxy(box(0, 0, 1, 1), nil) t:CreateProxy(box(2, 0, 3, 1), nil) "
     "tolua.cast(t:GetFatAABB(id), 'b2AABB').lowerBound.x = 0 / 0",
     "read-only 'self' in assigning variable 'x'"},
    {"local id = t:CreateProxy(box(0, 0, 1, 1), nil) t:CreateProxy(box(2, 0, 3, 1), nil) "
     "tolua.cast(t:GetFatAABB(id), 'b2AABB').upperBound:Set(-5, -5)",
     "read-only 'self' in function 'Set'"},
    {"local id = t:CreateProxy(box(0, 0, 1, 1), nil) t:CreateProxy(box(2, 0, 3, 1), nil) "
     "tolua.cast(t:GetFatAABB(id), 'b2AABB'):Combine(box(-9, -9, -8, -8))",
     "read-only 'self' in function 'Combine'"},
    {"local p = b2.BroadPhase() local id = p:CreateProxy(box(0, 0, 1, 1), nil) "
     "tolua.cast(p:GetFatAABB(id), 'b2AABB').lowerBound.y = 1 / 0",
     "read-only 'self' in assigning variable 'y'"},
};

/// After a refusal the tree takes proxies and checks itself (a rebuild may be refused still: one
/// row leaves boxes no rebuild can pair).
const char kTreeStillUsable[] = "t:CreateProxy(box(0, 0, 1, 1), nil) t:CreateProxy(box(4, 0, 5, 1), nil) "
                                "t:Validate() return t:GetHeight() > 0";

std::string RunTreeCases()
{
    std::string mismatches;
    for (const TMassCase& c : kTreeCases) {
        TBox2DLua lua;
        const std::string result = lua.Error(std::string("keep = {} ") + kBoxMaker + "tree = t " + c.code);
        if (result.find(c.refused) == std::string::npos)
            mismatches += std::string(c.code) + ": " + (result.empty() ? "taken" : result) + "\n";
        const std::string usable = lua.Run(std::string("keep = {} ") + kBoxMaker + "t = tree " + kTreeStillUsable);
        if (usable != "true")
            mismatches += std::string(c.code) + ", then: " + usable + "\n";
    }
    return mismatches;
}

} // namespace

TEST(Box2DGuards, TreeCallsTheLibraryWouldAssertOnAreRefusedAndTheTreeGoesOn)
{
    // Box2D's assertions end the process: the table runs in a child.
    EXPECT_EXIT(
        {
            const std::string mismatches = RunTreeCases();
            std::fputs(mismatches.c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(mismatches.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Large boxes whose union stays finite are rebuilt.
    TBox2DLua lua;
    EXPECT_EQ(lua.Run(std::string("keep = {} ") + kBoxMaker +
                      "for i = 1, 4 do t:CreateProxy(box(0, 0, 1, 1), nil) "
                      "t:CreateProxy(box(1, 1, 1e37, 1e37), nil) end "
                      "t:RebuildBottomUp() t:Validate() return t:GetHeight() > 0"),
              "true");
    // A tree of one proxy validates and rebuilds; its box reads as the proxy's.
    TBox2DLua single;
    EXPECT_EQ(single.Run(std::string("keep = {} ") + kBoxMaker +
                         "local id = t:CreateProxy(box(0, 0, 1, 1), nil) t:Validate() t:RebuildBottomUp() t:Validate() "
                         "local fat = t:GetFatAABB(id) t:ShiftOrigin(b2.Vec2(1, 0)) "
                         "return t:GetHeight(), fat.lowerBound.x < -1, fat.upperBound.x < 1"),
              "0 true true");
}

TEST(Box2DGuards, FreeTakesBackOnlyWhatAllocHandedOut)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kPileScript), "");
    const char* const kRefused[] = {
        "b2.b2Free(b2.Vec2(1, 2))",                       // a vector of new, not of malloc
        "b2.b2Free(first)",                               // a body inside the world's blocks
        "local p = b2.b2Alloc(16) b2.b2Free(p) b2.b2Free(p)", // twice
        "b2.b2Free(b2.BlockAllocator():Allocate(16))",    // a block of another allocator
    };
    for (const char* code : kRefused) {
        const std::string error = lua.Error(code);
        EXPECT_NE(error.find("'memory from b2Alloc not freed yet' expected."), std::string::npos) << code << ": "
                                                                                                 << error;
    }
    EXPECT_EQ(lua.Run("local p = b2.b2Alloc(16) local q = b2.b2Alloc(0) b2.b2Free(p) b2.b2Free(q) b2.b2Free(nil) "
                      "world:Step(1 / 60, 8, 3) return 'freed'"),
              "freed");
}

TEST(Box2DGuards, VerticesHandedOutGoWithTheChainOrRopeThatHoldsThem)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run("polygon = b2.PolygonShape() polygon:SetAsBox(1, 1) square = polygon.m_vertices"), "");
    // Each gives a vertex box, then frees the storage behind it.
    const char* const kEnds[] = {
        "local c = b2.ChainShape() c:CreateChain(square[0], 4) v = c.m_vertices c:Clear()",
        "local c = b2.ChainShape() c:CreateChain(square[0], 4) v = c.m_vertices c:CreateLoop(square[0], 4)",
        "local c = b2.ChainShape() c:CreateLoop(square[0], 4) v = c.m_vertices c:CreateChain(square[0], 3)",
        "local c = b2.ChainShape:new() c:CreateChain(square[0], 4) v = c.m_vertices c:delete()",
        "local c = b2.ChainShape:new() c:CreateChain(square[0], 4) v = c.m_vertices tolua.cast(c, 'b2Shape'):delete()",
        "local c = b2.ChainShape() c:CreateChain(square[0], 4) v = c.m_vertices c = nil",
        "local r = b2.Rope() local d = b2.RopeDef() d.vertices = square[0] d.count = 3 r:Initialize(d) "
        "v = r:GetVertices() d.count = 8 r:Initialize(d)",
        "local r = b2.Rope:new() local d = b2.RopeDef() d.vertices = square[0] d.count = 3 r:Initialize(d) "
        "v = r:GetVertices() r:delete()",
        "local r = b2.Rope() local d = b2.RopeDef() d.vertices = square[0] d.count = 3 r:Initialize(d) "
        "v = r:GetVertices() r = nil",
    };
    for (const char* end : kEnds) {
        ASSERT_EQ(lua.Run(std::string(end) + " for i = 1, 5 do collectgarbage() end"), "") << end;
        EXPECT_EQ(lua.Error("return v.x"), "invalid 'self' in accessing variable 'x'") << end;
    }
    // While the storage lives, the boxes read it.
    EXPECT_EQ(lua.Run("local c = b2.ChainShape() c:CreateChain(square[0], 4) "
                      "local r = b2.Rope() local d = b2.RopeDef() d.vertices = square[0] d.count = 3 r:Initialize(d) "
                      "return c.m_vertices.x, r:GetVertices().y"),
              "-1 -1");
}

TEST(Box2DGuards, DistanceProxiesRefuseVerticesOfAShapeThatWent)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kPileScript), "");
    // Each sets proxy to a shape's vertices and lets the shape go.
    const char* const kEnds[] = {
        "local s = b2.PolygonShape() s:SetAsBox(1, 1) proxy:Set(s, 0)",
        "local s = b2.CircleShape() proxy:Set(s, 0)",
        "local s = b2.EdgeShape() s:Set(b2.Vec2(0, 0), b2.Vec2(1, 0)) proxy:Set(s, 0)",
        "local f = second:GetFixtureList() proxy:Set(f:GetShape(), 0) second:DestroyFixture(f)",
    };
    const std::string refused = "'proxy with its vertices' expected.";
    for (const char* end : kEnds) {
        ASSERT_EQ(lua.Run(std::string("proxy = b2.DistanceProxy() do ") + end +
                          " end for i = 1, 5 do collectgarbage() end"),
                  "")
            << end;
        EXPECT_NE(lua.Error("return proxy:GetVertex(0)").find(refused), std::string::npos) << end;
        EXPECT_NE(lua.Error("return proxy:GetSupport(b2.Vec2(1, 0))").find(refused), std::string::npos)
            << end;
        EXPECT_EQ(lua.Run("return proxy.m_vertices"), "nil") << end;
    }
    // A chain's child is copied into the proxy: it outlives the chain.
    EXPECT_EQ(
        lua.Run("local p = b2.PolygonShape() p:SetAsBox(1, 1) local c = b2.ChainShape() "
                "c:CreateChain(p.m_vertices[0], 4) proxy:Set(c, 1) c = nil collectgarbage() "
                "local f = first:GetFixtureList() local held = b2.DistanceProxy() held:Set(f:GetShape(), 0) "
                "return proxy:GetVertex(1).y, held:GetVertex(2).x, held:GetSupport(b2.Vec2(1, 1))"),
        "1 1 2");
}

TEST(Box2DGuards, ArrayAccessorsTakeOnlyTheProxiesMadeForTheirArray)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(std::string(kPileScript) + "first:SetUserData(world) address = first:GetUserData() "
                                                 "polygon = b2.PolygonShape() polygon:SetAsBox(1, 1) "
                                                 "manifold = b2.WorldManifold()"),
              "");
    const char* const kCases[] = {
        // A table of the script's own pointing at the world, with the array's metatable.
        "local fake = setmetatable({['.self'] = address}, getmetatable(manifold.separations)) "
        "fake[0] = 1e30 fake[1] = 1e30",
        // A proxy made by the runtime, pointed elsewhere.
        "local proxy = b2.WorldManifold().separations rawset(proxy, '.self', address) proxy[0] = 1e30 "
        "proxy[1] = 1e30",
        // A proxy of one array handed to another class's array.
        "b2.Manifold['.get'].points.__newindex(polygon.m_vertices, 0, world:GetContactList():GetManifold().points[0])",
        "local proxy = b2.WorldManifold().points setmetatable(proxy, getmetatable(polygon.m_vertices)) "
        "proxy[5] = b2.Vec2(1, 1)",
    };
    for (const char* code : kCases)
        EXPECT_EQ(lua.Error(code), "invalid 'self' in array indexing") << code;
    // The world's storage is as it was: it makes bodies and steps.
    EXPECT_EQ(lua.Run("for i = 1, 5 do local b = world:CreateBody(b2.BodyDef()) local c = b2.CircleShape() "
                      "c.m_radius = 1 b:CreateFixture(c, 1) world:Step(1 / 60, 8, 3) end return world:GetBodyCount()"),
              "8");
    // The proxies scripts get, of plain and const objects, read and write.
    EXPECT_EQ(lua.Run("local m = world:GetContactList():GetManifold() manifold.separations[1] = 2 "
                      "polygon.m_vertices[0] = b2.Vec2(-3, -1) "
                      "return tolua.type(m), m.points[0].localPoint.x ~= nil, manifold.separations[1], "
                      "polygon:GetVertex(0).x"),
              "const b2Manifold true 2 -3");
}

TEST(Box2DGuards, AContactManagersBroadPhaseIsNotAssigned)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kPileScript), "");
    // A copy would share the tree's storage with the one copied (freed twice) and give the world
    // proxies it never made.
    const std::string refused = "invalid type in variable assignment.\n     value is 'b2BroadPhase'; "
                                "'a field Box2D keeps for itself' expected.\n";
    EXPECT_EQ(lua.Error("local m = b2.ContactManager() m.m_broadPhase = b2.BroadPhase()"), refused);
    EXPECT_EQ(lua.Error("manager.m_broadPhase = b2.BroadPhase()"), refused);
    EXPECT_EQ(lua.Run("for i = 1, 5 do collectgarbage() world:Step(1 / 60, 8, 3) end "
                      "return manager.m_broadPhase:GetProxyCount()"),
              "3");
}

TEST(Box2DGuards, TheRuntimesHelpersRefuseWhatTheyWouldTakeUnchecked)
{
    TBox2DLua lua;
    struct TCase {
        const char* code;
        const char* error;
    };
    const TCase kCases[] = {
        {"tolua.setpeer(b2.Vec2(1, 2), 1e30)", "bad argument #2 to 'setpeer' (table or nil expected, got number)"},
        {"tolua.setpeer(b2.Vec2(1, 2), 'x')", "bad argument #2 to 'setpeer' (table or nil expected, got string)"},
        {"tolua.setpeer(1, {})", "bad argument #1 to 'setpeer' (object expected, got number)"},
        {"tolua.inherit(1e30, 2)", "bad argument #1 to 'inherit' (table expected, got number)"},
        {"return tolua.cast(b2.Vec2(1, 2), 1e30)", "bad argument #2 to 'cast' (type name expected, got number)"},
        {"return tolua.cast(b2.Vec2(1, 2), 'b2Nothing')",
         "bad argument #2 to 'cast' (registered type name expected, got string)"},
    };
    // A light userdata whose page is no longer mapped: the runtime's release reads a box through it.
    const long page = sysconf(_SC_PAGESIZE);
    void* mapped = mmap(nullptr, size_t(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    ASSERT_EQ(munmap(mapped, size_t(page)), 0);
    lua_pushlightuserdata(lua.State(), mapped);
    lua_setglobal(lua.State(), "gone");
    for (const TCase& c : kCases)
        EXPECT_EQ(lua.Error(c.code), c.error) << c.code;
    EXPECT_EQ(lua.Run("return tolua.releaseownership(gone)"), "false");
    // A cast takes no light userdata the module does not know as the class.
    EXPECT_EQ(lua.Error("return tolua.cast(gone, 'b2Vec2')"),
              "bad argument #1 to 'cast' (b2Vec2 expected, got light userdata)");
    // What scripts do with them otherwise answers as before.
    EXPECT_EQ(lua.Run("local v = b2.Vec2(3, 4) tolua.setpeer(v, {tag = 7}) local t = {} tolua.inherit(t, v) "
                      "local c = tolua.cast(v, 'const b2Vec2') tolua.setpeer(v, nil) "
                      "return tolua.type(c), c.x, b2.Vec2.Length(t), v.tag, tolua.cast(nil, 'b2Vec2')"),
              "b2Vec2 3 5 nil nil");
}

TEST(Box2DGuards, ClassEventsCalledDirectlyTakeTheirOwnArgumentsOnly)
{
    TBox2DLua lua;
    struct TCase {
        const char* code;
        const char* result;
    };
    // The runtime's events find their tables by their distance from the top of the stack, and
    // its collection event reads a box's pointer from anything.
    const TCase kCases[] = {
        {"return b2.Vec2.__index({}, 1e30, {})", "nil"},
        {"return getmetatable(b2.Vec2).__index({}, 1e30, {})", "nil"},
        {"return getmetatable(b2.b2Vec2_zero).__index({}, 1e30, {})", "nil"},
        {"local t = {} getmetatable(b2.b2Vec2_zero).__newindex(t, 'k', 5, 1e30) return t.k", "5"},
        {"local t = {} getmetatable(b2.Vec2).__newindex(t, 'k', 6, 1e30) return t.k", "6"},
        {"local t = {} b2.Vec2.__newindex(t, 'k', 7, 1e30) return t.k", "7"},
        {"return getmetatable(b2).__index(b2, 'b2_version', 1e30).major", "2"},
        {"getmetatable(b2).__newindex(b2, 'extra', 8, 1e30) return b2.extra", "8"},
        {"return b2.Vec2.__gc(1e30), b2.World.__gc(nil), getmetatable(b2.Vec2).__gc('x'), "
         "getmetatable(b2.b2Vec2_zero).__gc(true), (b2.Vec2.__gc(newproxy(true)))",
         "nil nil nil nil nil"},
    };
    for (const TCase& c : kCases)
        EXPECT_EQ(lua.Run(c.code), c.result) << c.code;
    // Collection itself still frees what the script owns, as the leak check at exit sees.
    EXPECT_EQ(lua.Run("for i = 1, 100 do local v = b2.Vec2(i, i) end collectgarbage() collectgarbage() "
                      "return b2.Vec2(3, 4):Length()"),
              "5");
}

TEST(Box2DGuards, TheRuntimesOwnFunctionsAreNotWithinScriptsReach)
{
    TBox2DLua lua;
    // A guard's upvalues (debug.getupvalue) hold no function of the runtime's to call unguarded.
    EXPECT_EQ(
        lua.Run("local count = 0 "
                "for _, guard in ipairs({tolua.cast, tolua.inherit, tolua.setpeer, tolua.releaseownership, "
                "tolua.takeownership, getmetatable(b2).__index, getmetatable(b2).__newindex, "
                "getmetatable(b2.Vec2).__index, getmetatable(b2.Vec2).__newindex, "
                "getmetatable(b2.b2Vec2_zero).__index, b2.Vec2.__gc, "
                "debug.getregistry()['tolua_commonclass'].__index}) do "
                "local i = 1 while debug.getupvalue(guard, i) do "
                "if type(select(2, debug.getupvalue(guard, i))) == 'function' then count = count + 1 end "
                "i = i + 1 end end return count"),
        "0");
    struct TCase {
        const char* code;
        const char* result;
    };
    // The metatables of the types without a class of their own, and the collector the runtime
    // keeps for the classes it makes later, all reached through the registry.
    const TCase kCases[] = {
        {"return debug.getregistry()['b2ContactCreateFcn'].__index({}, 'x', 1e30)", "nil"},
        {"return debug.getregistry()['const b2ContactDestroyFcn'].__index({}, 'x', 1e30)", "nil"},
        {"local t = {} debug.getregistry()['b2ContactDestroyFcn'].__newindex(t, 'k', 5, 1e30) return t.k",
         "5"},
        {"local t = {} debug.getregistry()['const b2ContactCreateFcn'].__newindex(t, 'k', 6, 1e30) return "
         "t.k",
         "6"},
        {"return debug.getregistry()['b2ContactCreateFcn'].__gc(1e30), "
         "debug.getregistry()['const b2ContactDestroyFcn'].__gc('x'), "
         "debug.getregistry().tolua_gc_event(nil), "
         "(debug.getregistry().tolua_gc_event(io.stdout))",
         "nil nil nil nil"},
    };
    for (const TCase& c : kCases)
        EXPECT_EQ(lua.Run(c.code), c.result) << c.code;
    // The module answers as before, and collection still frees what the script owns.
    EXPECT_EQ(
        lua.Run(
            "local v = tolua.cast(b2.Vec2(3, 4), 'b2Vec2') for i = 1, 100 do local w = b2.Vec2(i, i) end "
            "collectgarbage() collectgarbage() return v:Length(), b2.b2Vec2_zero.x, rawcast(v, 'b2Vec2').y"),
        "5 0 4");
}

TEST(Box2DGuards, ObjectsCastToALargerClassAreRefused)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(std::string(kPileScript) + "vector = b2.Vec2(1, 2)"), "");
    struct TCase {
        const char* code;
        const char* error;
    };
    const TCase kCases[] = {
        {"rawcast(vector, 'b2DynamicTree'):GetHeight()", "invalid 'self' in function 'GetHeight'"},
        {"rawcast(vector, 'b2BroadPhase'):GetProxyCount()", "invalid 'self' in function 'GetProxyCount'"},
        {"rawcast(vector, 'b2Rope'):GetVertexCount()", "invalid 'self' in function 'GetVertexCount'"},
        {"rawcast(vector, 'b2StackAllocator'):GetMaxAllocation()",
         "invalid 'self' in function 'GetMaxAllocation'"},
        {"rawcast(vector, 'b2Sweep'):Normalize()", "invalid 'self' in function 'Normalize'"},
        {"rawcast(vector, 'b2DistanceProxy'):GetVertex(0)", "invalid 'self' in function 'GetVertex'"},
        {"return rawcast(vector, 'b2BodyDef').angle", "invalid 'self' in accessing variable 'angle'"},
        {"rawcast(vector, 'b2BodyDef').angle = 1", "invalid 'self' in accessing variable 'angle'"},
        {"return rawcast(vector, 'b2WorldManifold').separations[1]", "invalid 'self' in array indexing"},
        {"world:CreateBody(rawcast(vector, 'b2BodyDef'))",
         "error in function 'CreateBody'.\n     argument #2 is 'b2BodyDef'; 'b2BodyDef' expected.\n"},
        // A larger object as a definition: its bytes are no shape pointer.
        {"first:CreateFixture(rawcast(world, 'b2FixtureDef'))",
         "error in function 'CreateFixture'.\n     argument #2 is 'b2FixtureDef'; 'fixture definition with a shape "
         "and a density of at least 0' expected.\n"},
    };
    for (const TCase& c : kCases)
        EXPECT_EQ(lua.Error(c.code), c.error) << c.code;
    // Objects handed out as their base class are known whole: cast to their own class they work.
    EXPECT_EQ(lua.Run("local d = b2.RevoluteJointDef() d:Initialize(ground, first, b2.Vec2(0, 1)) "
                      "local j = rawcast(world:CreateJoint(d), 'b2RevoluteJoint') j:EnableMotor(true) "
                      "local s = rawcast(first:GetFixtureList():GetShape(), 'b2PolygonShape') "
                      "return j:IsMotorEnabled(), s.m_count, s.m_vertices[3].y, rawcast(vector, 'b2Rot').c"),
              "true 4 1 2");
}

TEST(Box2DGuards, BroadPhasesTreesManagersAndAllocatorsAreTakenOnlyAsMade)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kPileScript), "");
    // Objects at least as large cast to classes that hold pointers: their bytes are no such object.
    const char* const kCases[] = {
        "rawcast(world, 'b2BroadPhase'):GetTreeQuality()",
        "rawcast(first, 'b2DynamicTree'):GetHeight()",
        "rawcast(world, 'b2StackAllocator'):Allocate(10)",
        "rawcast(world, 'b2ContactManager'):FindNewContacts()",
    };
    for (const char* code : kCases) {
        const std::string error = lua.Error(code);
        EXPECT_EQ(error.rfind("invalid 'self' in function '", 0), 0u) << code << ": " << error;
    }
    // What scripts made, and the world's own manager, broad phase and allocator, are taken.
    EXPECT_EQ(lua.Run("local t = b2.DynamicTree() local s = b2.StackAllocator() local p = s:Allocate(8) s:Free(p) "
                      "local b = b2.BlockAllocator() b:Free(b:Allocate(8), 8) world:Step(1 / 60, 8, 3) "
                      "return manager.m_broadPhase:GetProxyCount(), t:GetHeight(), b2.BroadPhase():GetProxyCount(), "
                      "b2.ContactManager().m_contactCount, tolua.type(manager.m_allocator)"),
              "3 0 0 0 b2BlockAllocator");
}

TEST(Box2DGuards, TheEdgesOfABodysListsAreNotWrittenNorReadThroughOtherObjects)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(std::string(kPileScript) + "local d = b2.RevoluteJointDef() "
                                                 "d:Initialize(ground, first, b2.Vec2(0, 1)) world:CreateJoint(d)"),
              "");
    // Box2D walks these lists in every step and destruction: a null contact or a looped list ends it.
    const char* const kWrites[] = {
        "first:GetContactList().contact = nil",
        "first:GetContactList().next = first:GetContactList()",
        "first:GetJointList().other = second",
        "first:GetJointList().joint = nil",
        "first:GetJointList().prev = first:GetJointList()",
    };
    for (const char* code : kWrites) {
        const std::string error = lua.Error(code);
        EXPECT_NE(error.find("'a field Box2D keeps for itself' expected."), std::string::npos) << code << ": " << error;
    }
    // Another object as an edge or a fixture proxy: its bytes are no pointers of Box2D's.
    const char* const kReads[] = {
        "return rawcast(world, 'b2JointEdge').other",
        "return rawcast(world, 'b2ContactEdge').other",
        "return rawcast(world, 'b2FixtureProxy').fixture",
    };
    for (const char* code : kReads) {
        const std::string error = lua.Error(code);
        EXPECT_EQ(error.rfind("invalid 'self' in accessing variable '", 0), 0u) << code << ": " << error;
    }
    // A fixture's box begins its proxy: cast to one it reads the fixture.
    EXPECT_EQ(lua.Run("local f = first:GetFixtureList() "
                      "return rawcast(f:GetAABB(0), 'b2FixtureProxy').fixture == f"),
              "true");
    EXPECT_EQ(lua.Run("for i = 1, 10 do world:Step(1 / 60, 8, 3) end local e = first:GetJointList() "
                      "local c = first:GetContactList() local read = {e.other == ground, e.joint:GetType(), "
                      "c.contact ~= nil} world:DestroyBody(second) world:DestroyBody(first) world:Step(1 / 60, 8, 3) "
                      "return read[1], read[2], read[3], world:GetBodyCount()"),
              "true 1 true 1");
}

TEST(Box2DGuards, AContactManagersListAndCallbacksAreNotAssigned)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run(kPileScript), "");
    // A second pile: its contacts in the first world's list would outlive their own world's
    // destruction of them.
    ASSERT_EQ(lua.Run("firstWorld, firstBody = world, first " + std::string(kPileScript) +
                      "otherWorld, otherBody = world, first world = firstWorld"),
              "");
    const std::string refused = "invalid type in variable assignment.\n     value is '%s'; "
                                "'a field Box2D keeps for itself' expected.\n";
    struct TCase {
        const char* code;
        const char* value;
    };
    const TCase kCases[] = {
        {"tolua.cast(world:GetContactManager(), 'b2ContactManager').m_contactList = otherWorld:GetContactList()",
         "b2Contact"},
        {"tolua.cast(world:GetContactManager(), 'b2ContactManager').m_contactList = nil", "nil"},
        // A listener or filter set here would not be kept alive by the world, as its setters keep them.
        {"local m = tolua.cast(world:GetContactManager(), 'b2ContactManager') "
         "m.m_contactListener = tolua.cast(otherWorld:GetContactManager(), 'b2ContactManager').m_contactListener",
         "b2ContactListener"},
        {"tolua.cast(world:GetContactManager(), 'b2ContactManager').m_contactFilter = nil", "nil"},
        {"b2.ContactManager().m_contactList = otherWorld:GetContactList()", "b2Contact"},
    };
    for (const TCase& c : kCases) {
        char expected[256];
        std::snprintf(expected, sizeof expected, refused.c_str(), c.value);
        EXPECT_EQ(lua.Error(c.code), expected) << c.code;
    }
    // Each world steps with its own contacts after the other lost a body and its contacts.
    EXPECT_EQ(lua.Run("otherWorld:DestroyBody(otherBody) for i = 1, 10 do world:Step(1 / 60, 8, 3) "
                      "otherWorld:Step(1 / 60, 8, 3) end "
                      "local own = world:GetContactList() "
                      "return world:GetContactCount(), otherWorld:GetContactCount(), "
                      "own:GetFixtureA():GetBody():GetWorld() == world"),
              "2 0 true");
}

TEST(Box2DGuards, AScriptsObjectCastToAnotherClassIsCollectedAsMade)
{
    TBox2DLua lua;
    lua_State* L = lua.State();
    // A cast gives the object's one box the class cast to: to a derived class, to an unrelated one.
    ASSERT_EQ(lua.Run("derived = rawcast(b2.JointDef(), 'b2RevoluteJointDef') "
                      "unrelated = rawcast(b2.Vec3(1, 2, 3), 'b2Vec2')"),
              "");
    void* objects[2];
    const char* const kNames[] = {"derived", "unrelated"};
    for (int i = 0; i < 2; ++i) {
        lua_getglobal(L, kNames[i]);
        objects[i] = tolua_tousertype(L, -1, nullptr);
        lua_pop(L, 1);
        ASSERT_TRUE(qjb2::TLiveObjects::Get().Contains(objects[i])) << kNames[i];
    }
    ASSERT_EQ(lua.Run("derived = nil unrelated = nil for i = 1, 5 do collectgarbage() end"), "");
    // Freed as made (LeakSanitizer would see them otherwise), and known no longer.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(qjb2::TLiveObjects::Get().Contains(objects[i])) << kNames[i];
}

namespace
{

/// Numbers at the ends of their ranges written into a world's records or handed to functions, each
/// run after the pile, with the expected text of its refusal.
const TMassCase kNumberCases[] = {
    {"tolua.cast(first:GetFixtureList():GetShape(), 'b2PolygonShape').m_radius = 0 / 0", "radius of at least 0"},
    {"tolua.cast(first:GetFixtureList():GetShape(), 'b2PolygonShape').m_count = 0",
     "vertex count from 3 to 8 for a polygon the script does not own"},
    {"tolua.cast(first:GetFixtureList():GetShape(), 'b2PolygonShape'):SetAsBox(1e30, 1)", "half extent up to 1e6"},
    {"world:GetContactList():GetManifold().points[0].normalImpulse = -2 ^ 31", "impulse of at least 0"},
    {"tolua.cast(first:GetFixtureList():GetAABB(0), 'b2FixtureProxy').proxyId = -2 ^ 31",
     "a field Box2D keeps for itself"},
    {"local e = b2.EdgeShape() e:Set(b2.Vec2(0 / 0, 0), b2.Vec2(1, 0)) local c = b2.CircleShape() c.m_radius = 1 "
     "b2.b2CollideEdgeAndCircle(tolua.cast(world:GetContactList():GetManifold(), 'b2Manifold'), e, b2.Transform(), c, "
     "b2.Transform())",
     "edge with finite vertices apart"},
    {"world:Step(1 / 60, 2 ^ 31 - 1, 3)", "iteration count up to 100000"},
    {"b2.b2Alloc(2 ^ 31 - 1)", "size from 0 to 16777216"},
    // A ray cast input has no constructor: a script gets one as a cast of a matrix it made.
    {"local input = tolua.cast(b2.Mat33(), 'b2RayCastInput') input.p1:Set(-5, 0) input.p2:Set(5, 0) "
     "input.maxFraction = 0 / 0 local box = b2.PolygonShape() box:SetAsBox(1, 1) "
     "box:RayCast(tolua.cast(b2.Mat22(), 'b2RayCastOutput'), input, b2.Transform(), 0)",
     "ray cast input with a maximum fraction of at least 0"},
    {"local input = tolua.cast(b2.Mat33(), 'b2RayCastInput') input.p1:Set(-5, 0) input.p2:Set(5, 0) "
     "input.maxFraction = -1 b2.PolygonShape():RayCast(tolua.cast(b2.Mat22(), 'b2RayCastOutput'), input, "
     "b2.Transform(), 0)",
     "ray cast input with a maximum fraction of at least 0"},
    {"local input = tolua.cast(b2.Mat33(), 'b2RayCastInput') input.p1:Set(-5, 1) input.p2:Set(5, 1) "
     "input.maxFraction = 0 / 0 first:GetFixtureList():RayCast(tolua.cast(b2.Mat22(), 'b2RayCastOutput'), input, 0)",
     "ray cast input with a maximum fraction of at least 0"},
    // The shape's own function runs the polygon's.
    {"b2.Shape.ComputeMass(b2.PolygonShape(), tolua.cast(b2.Mat33(), 'b2MassData'), 1)", "polygon that spans an area"},
    // A fixture's chain keeps its vertices: the world frees the fixture's proxies by its child count.
    {"local square = b2.PolygonShape() square:SetAsBox(30, 30) local chain = b2.ChainShape() "
     "chain:CreateLoop(square.m_vertices[0], 4) "
     "tolua.cast(ground:CreateFixture(chain, 0):GetShape(), 'b2ChainShape'):Clear()",
     "chain shape the script owns"},
    {"local square = b2.PolygonShape() square:SetAsBox(30, 30) local chain = b2.ChainShape() "
     "chain:CreateLoop(square.m_vertices[0], 4) "
     "tolua.cast(ground:CreateFixture(chain, 0):GetShape(), 'b2ChainShape'):CreateChain(square.m_vertices[0], 3)",
     "chain shape the script owns"},
    // Springs whose stiffness or damping Box2D would compute as no finite number, and pulley
    // ratios Box2D divides by, written into the definition's fields.
    {"local d = b2.DistanceJointDef() d:Initialize(first, second, b2.Vec2(0, 1), b2.Vec2(0.5, 2)) "
     "d.frequencyHz = 1e30 d.dampingRatio = 0.5 world:CreateJoint(d)",
     "joint definition with two bodies of this world"},
    {"local d = b2.WeldJointDef() d:Initialize(first, second, b2.Vec2(0.25, 1.5)) d.frequencyHz = 1e30 "
     "world:CreateJoint(d)",
     "joint definition with two bodies of this world"},
    {"local d = b2.WheelJointDef() d:Initialize(first, second, b2.Vec2(0.25, 1.5), b2.Vec2(0, 1)) "
     "d.frequencyHz = 1e30 world:CreateJoint(d)",
     "joint definition with two bodies of this world"},
    {"local d = b2.MouseJointDef() d.bodyA = ground d.bodyB = first d.target = b2.Vec2(0, 1) "
     "d.maxForce = 1000 d.frequencyHz = 1e30 world:CreateJoint(d)",
     "joint definition with two bodies of this world"},
    {"local d = b2.DistanceJointDef() d:Initialize(first, second, b2.Vec2(0, 1), b2.Vec2(0.5, 2)) "
     "d.frequencyHz = 5 d.dampingRatio = 1e38 world:CreateJoint(d)",
     "joint definition with two bodies of this world"},
    {"local d = b2.PulleyJointDef() d:Initialize(first, second, b2.Vec2(0, 10), b2.Vec2(0.5, 10), "
     "b2.Vec2(0, 1), b2.Vec2(0.5, 2), 1) d.ratio = 0 / 0 world:CreateJoint(d)",
     "joint definition with two bodies of this world"},
    {"local d = b2.PulleyJointDef() d:Initialize(first, second, b2.Vec2(0, 10), b2.Vec2(0.5, 10), "
     "b2.Vec2(0, 1), b2.Vec2(0.5, 2), 1) d.ratio = -1 world:CreateJoint(d)",
     "joint definition with two bodies of this world"},
    // The same springs set on a joint that exists.
    {"local d = b2.DistanceJointDef() d:Initialize(first, second, b2.Vec2(0, 1), b2.Vec2(0.5, 2)) "
     "tolua.cast(world:CreateJoint(d), 'b2DistanceJoint'):SetFrequency(1e30)",
     "frequency of at least 0 giving a finite spring"},
    {"local d = b2.WeldJointDef() d:Initialize(first, second, b2.Vec2(0.25, 1.5)) d.frequencyHz = 5 "
     "tolua.cast(world:CreateJoint(d), 'b2WeldJoint'):SetDampingRatio(1e38)",
     "damping ratio of at least 0 giving a finite spring"},
};

std::string RunNumberCases()
{
    std::string mismatches;
    for (const TMassCase& c : kNumberCases) {
        TBox2DLua lua;
        if (lua.Run(kPileScript) != "")
            return "the pile failed";
        const std::string result = lua.Error(c.code);
        if (result.find(std::string("'; '") + c.refused + "' expected.") == std::string::npos)
            mismatches += std::string(c.code) + ": " + (result.empty() ? "taken" : result) + "\n";
        if (lua.Run("for i = 1, 10 do world:Step(1 / 60, 8, 3) end return world:GetBodyCount()") != "3")
            mismatches += std::string(c.code) + ": no step after it\n";
        else if (lua.Run("return first:GetPosition():IsValid(), second:GetPosition():IsValid()") !=
                 "true true")
            mismatches += std::string(c.code) + ": positions of no number after the steps\n";
    }
    return mismatches;
}

} // namespace

TEST(Box2DGuards, NumbersBox2DCannotTakeAreRefusedBeforeTheStep)
{
    // Box2D's assertions end the process: the table runs in a child.
    EXPECT_EXIT(
        {
            const std::string mismatches = RunNumberCases();
            std::fputs(mismatches.c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(mismatches.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // What Box2D takes is still taken: a ray through the box from 5 to the left of its centre to 5
    // to the right meets it at 0.4, and the shape's mass of a box is the box's.
    TBox2DLua lua;
    EXPECT_EQ(lua.Run("local input = tolua.cast(b2.Mat33(), 'b2RayCastInput') input.p1:Set(-5, 0) "
                      "input.p2:Set(5, 0) input.maxFraction = 1 local box = b2.PolygonShape() box:SetAsBox(1, 1) "
                      "local output = tolua.cast(b2.Mat22(), 'b2RayCastOutput') "
                      "local hit = box:RayCast(output, input, b2.Transform(), 0) "
                      "local mass = tolua.cast(b2.Mat33(), 'b2MassData') b2.Shape.ComputeMass(box, mass, 2) "
                      "return hit, output.fraction, mass.mass"),
              "true 0.40000000596046 8");
}

TEST(Box2DGuards, BoxesOfAScriptsTreeGoWhenItsNodesMoveOrGo)
{
    // The box a tree or broad phase hands out lies in its node array, which Box2D frees when the
    // tree grows, and with the tree; a destroyed proxy's node serves another.
    struct TCase {
        const char* owner;
        const char* change;
        /// What the owner answers afterwards.
        const char* after;
        const char* answer;
    };
    const char kGrow[] = "for i = 1, 40 do o:CreateProxy(box(i, 0, i + 1, 1), nil) end";
    // The proxy's box as made, fattened by Box2D's margin, and the other proxy's.
    const char kBoxes[] = "local a, b = o:GetFatAABB(id), o:GetFatAABB(other) "
                          "return a.lowerBound.x < 0, a.upperBound.x > 1, b.lowerBound.x < 2, b.upperBound.x > 3";
    const char kOther[] = "local b = o:GetFatAABB(other) return b.lowerBound.x < 2, b.upperBound.x > 3";
    const TCase kCases[] = {
        {"b2.DynamicTree()", kGrow, kBoxes, "true true true true"},
        {"b2.DynamicTree()", "o:delete()", "return pcall(o.GetHeight, o)", "false invalid 'self' in function 'GetHeight'"},
        {"b2.DynamicTree()", "o:DestroyProxy(id)", kOther, "true true"},
        {"b2.BroadPhase()", kGrow, kBoxes, "true true true true"},
        {"b2.BroadPhase()", "o:delete()", "return pcall(o.GetProxyCount, o)", "false invalid 'self' in function 'GetProxyCount'"},
        {"b2.BroadPhase()", "o:DestroyProxy(id)", kOther, "true true"},
    };
    for (const TCase& c : kCases) {
        TBox2DLua lua;
        const std::string made = std::string("keep = {} ") + kBoxMaker + "o = " + c.owner +
                                 " id = o:CreateProxy(box(0, 0, 1, 1), nil) other = o:CreateProxy(box(2, 0, 3, 1), nil) "
                                 "fat = o:GetFatAABB(id) ";
        ASSERT_EQ(lua.Run(made + c.change), "") << c.owner << " " << c.change;
        EXPECT_EQ(lua.Error("tolua.cast(fat, 'b2AABB').lowerBound.x = 5"),
                  "invalid 'self' in accessing variable 'lowerBound'")
            << c.owner << " " << c.change;
        EXPECT_EQ(lua.Error("return fat.upperBound.y"), "invalid 'self' in accessing variable 'upperBound'")
            << c.owner << " " << c.change;
        EXPECT_EQ(lua.Run(c.after), c.answer) << c.owner << " " << c.change;
    }
}
