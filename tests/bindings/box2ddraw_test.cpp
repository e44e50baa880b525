// Debug drawing, colours and ropes from a script: a recording draw object pushed from C++, its
// flags and drawing functions, the colour constructors, and the rope kept over the installed one.

#include <gtest/gtest.h>

#include <box2d/box2d.h>
#include <tolua++.h>

#include <string>

#include "bindings/box2dLive.h"
#include "box2dlua.h"

namespace
{

/// Counts the segments and points it is asked to draw.
class TCountingDraw : public b2Draw
{
public:
    // Only the count is added up and the vertices are never read, so the totals show which count
    // arrived.
    void DrawPolygon(const b2Vec2*, int32 count, const b2Color&) override { m_iPolygonVertices += count; }
    void DrawSolidPolygon(const b2Vec2*, int32 count, const b2Color&) override { m_iPolygonVertices += count; }
    void DrawCircle(const b2Vec2&, float radius, const b2Color&) override { m_fRadius = radius; }
    // Left empty, but b2Draw declares its drawing functions pure virtual, so the class could not
    // be instantiated without it.
    void DrawSolidCircle(const b2Vec2&, float, const b2Vec2&, const b2Color&) override {}
    void DrawSegment(const b2Vec2&, const b2Vec2&, const b2Color& color) override
    {
        ++m_iSegments;
        // Copied out because the colour is only a reference, here to a temporary of the script's
        // call.
        m_fLastAlpha = color.a;
    }
    void DrawTransform(const b2Transform&) override {}
    void DrawPoint(const b2Vec2&, float, const b2Color&) override { ++m_iPoints; }

    int m_iSegments = 0;
    int m_iPoints = 0;
    int m_iPolygonVertices = 0;
    float m_fRadius = 0.0f;
    float m_fLastAlpha = 0.0f;
};

} // namespace

TEST(Box2DDraw, FlagsAndDrawingFunctionsReachTheObjectsOwnClass)
{
    TBox2DLua lua;
    lua_State* L = lua.State();
    TCountingDraw draw;
    draw.SetFlags(3);
    // The object is a local of this test, so Lua's collector must not delete it. The name is the
    // base class scripts know, while the size is that of the derived class.
    qjb2::PushBorrowed(L, &draw, "b2Draw", sizeof(draw));
    lua_setglobal(L, "draw");
    // 3 with 16 added is 19, and without bit 1 it is 18. Setting -1 turns on all 32 bits, read
    // back unsigned as 4294967295.
    EXPECT_EQ(lua.Run("local out = {draw:GetFlags()} draw:AppendFlags(16) out[2] = draw:GetFlags() "
                      "draw:ClearFlags(1) out[3] = draw:GetFlags() draw:SetFlags(-1) out[4] = draw:GetFlags() "
                      "return unpack(out)"),
              "3 19 18 4294967295");
    // The radius is a numeric string on purpose, since Lua converts those to numbers. A lone
    // vector holds one vertex, so a count of 1 is the largest it can back.
    EXPECT_EQ(lua.Run("draw:DrawSegment(b2.Vec2(0, 0), b2.Vec2(1, 1), b2.Color(1, 0, 0, 0.5)) "
                      "draw:DrawCircle(b2.Vec2(0, 0), '2.5', b2.Color(0, 1, 0)) "
                      "draw:DrawPolygon(b2.Vec2(0, 0), 1, b2.Color(0, 0, 1))"),
              "");
    EXPECT_EQ(draw.m_iSegments, 1);
    EXPECT_FLOAT_EQ(draw.m_fLastAlpha, 0.5f);
    EXPECT_FLOAT_EQ(draw.m_fRadius, 2.5f);
    EXPECT_EQ(draw.m_iPolygonVertices, 1);
    // The object itself is argument 1, which makes the count argument 3.
    EXPECT_EQ(lua.Error("draw:DrawPolygon(b2.Vec2(0, 0), 4, b2.Color(0, 0, 1))"),
              "error in function 'DrawPolygon'.\n     argument #3 is 'number'; 'vertex count the vector holds' "
              "expected.\n");
    EXPECT_EQ(lua.Error("draw:DrawPolygon(nil, 1, b2.Color(0, 0, 1))"),
              "error in function 'DrawPolygon'.\n     argument #2 is 'nil'; 'value' expected.\n");
    // Still the 1 from the accepted call: a refused call that got through would have added 4 or 1.
    EXPECT_EQ(draw.m_iPolygonVertices, 1);
}

TEST(Box2DDraw, ColoursTakeAnOptionalAlpha)
{
    TBox2DLua lua;
    // A left out alpha becomes 1. The values used are exact in a float, so they print without
    // rounding digits.
    EXPECT_EQ(lua.Run("local a, b = b2.Color(1, 0, 0), b2.Color(1, 0, 0, 0.5) return a.a, b.a, a.r"), "1 0.5 1");
    EXPECT_EQ(lua.Run("local c = b2.Color() c:Set(0, 0.5, 1) return c.g, c.a"), "0.5 1");
}

TEST(Box2DDraw, ARopeWithoutMassesStepsAndShowsItsVertices)
{
    TBox2DLua lua;
    TCountingDraw draw;
    qjb2::PushBorrowed(lua.State(), &draw, "b2Draw", sizeof(draw));
    lua_setglobal(lua.State(), "draw");
    // Five vertices in a script's polygon's vertex array, whose element 0 holds eight vectors.
    ASSERT_EQ(lua.Run("local holder = b2.PolygonShape() for i = 0, 4 do holder.m_vertices[i] = b2.Vec2(i * 0.5, 0) end "
                      "local def = b2.RopeDef() def.vertices = holder.m_vertices[0] def.count = 5 "
                      "def.gravity:Set(0, -10) rope = b2.Rope() rope:Initialize(def) "
                      "for i = 1, 30 do rope:Step(1 / 60, 4) end "
                      "local v = rope:GetVertices() return rope:GetVertexCount(), v.y < 0"),
              "5 true");
    // The rope's vertex object holds its five vertices; a polygon of them would have no area.
    EXPECT_EQ(lua.Error("b2.PolygonShape():Set(rope:GetVertices(), 5)"),
              "error in function 'Set'.\n     argument #2 is 'const b2Vec2'; 'vertices that span an area' expected.\n");
    // Element 0 stands for the array from there on, so 4 of its eight vectors may be read.
    EXPECT_EQ(lua.Run("local corners = b2.PolygonShape() corners:SetAsBox(1, 2) local p = b2.PolygonShape() "
                      "p:Set(corners.m_vertices[0], 4) return p:GetVertexCount(), p:Validate()"),
              "4 true");
    // With 5 the count fits and the area check refuses argument 2; with 6 the count itself is
    // refused, as argument 3.
    EXPECT_EQ(lua.Error("b2.PolygonShape():Set(rope:GetVertices(), 6)"),
              "error in function 'Set'.\n     argument #3 is 'number'; 'vertex count the vector holds' expected.\n");
    EXPECT_EQ(lua.Run("rope:Draw(draw)"), "");
    // Five vertices in a row are joined by four segments, and each gets a point.
    EXPECT_EQ(draw.m_iSegments, 4);
    EXPECT_EQ(draw.m_iPoints, 5);
    // The count meets the minimum of 3, but the single vector holds only one vertex.
    EXPECT_EQ(lua.Error("local d = b2.RopeDef() d.vertices = b2.Vec2(0, 0) d.count = 3 b2.Rope():Initialize(d)"),
              "error in function 'Initialize'.\n     argument #2 is 'b2RopeDef'; 'rope definition with 3 or more "
              "vertices the vector holds' expected.\n");
}
