/*
 * Turns Box2D's debug drawing callbacks into single lines on the graphics interface. Polygons and
 * circles are split into edges, and DebugRenderLine maps both ends of each edge from metres to
 * pixels before drawing it. The offset used in that mapping is one pair of globals shared by all
 * renderer instances, so a change applies to the lines drawn after it. Two Lua functions let
 * scripts create a renderer and set the offset.
 */
#include "qjplayer/scripting/box2DDebugRender.h"

#include <cmath>
#include <limits>

#include "bindings/box2dLive.h"
#include "qjplayer/scripting/graphicsLuaFunctions.h"

namespace
{

constexpr float kDebugRenderPixelsPerMetre = 50.0f;
constexpr float kDebugRenderSurfaceHeight = 1080.0f;
// Tied to the step of pi / 8 in DebugRenderCircle: 16 steps make one full turn, so changing one
// without the other leaves the circle open or overdrawn.
constexpr int kDebugRenderCircleSegments = 16;
constexpr float kDebugRenderAxisLength = 0.4f;
constexpr uint32_t kDebugRenderAxisColour = 0x0000FF; // red

float g_debugRenderOffsetX = 0.0f;
float g_debugRenderOffsetY = 0.0f;

/// Truncation toward zero that stays defined for values beyond int and for NaN (a script may
/// pass any offset or coordinate).
int DebugRenderTruncate(float value)
{
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<float>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // The largest int has no exact float and rounds up to 2147483648, which no longer fits an int,
    // so equality has to be caught here as well.
    if (value >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

// Scales 0..1 to 0..255 and clamps what lies outside; 0.5 gives 127.5 and is cut to 127.
uint32_t DebugRenderChannel(float value)
{
    const int byte = DebugRenderTruncate(value * 255.0f);
    return static_cast<uint32_t>(byte < 0 ? 0 : byte > 255 ? 255 : byte);
}

void DebugRenderLine(const b2Vec2& from, const b2Vec2& to, uint32_t colour)
{
    if (TGraphicsInterface* renderer = GetGraphicsInterface())
        renderer->DrawLine(Box2DDebugRenderPoint(from), Box2DDebugRenderPoint(to), colour, 1.0f);
}

void DebugRenderOutline(const b2Vec2* vertices, int32 count, const b2Color& color)
{
    if (count < 1)
        return;
    const uint32_t colour = Box2DDebugRenderColour(color);
    // The closing edge is drawn first and the loop adds the rest. A single vertex gives a line of
    // no length, and two vertices give the same edge twice.
    DebugRenderLine(vertices[count - 1], vertices[0], colour);
    for (int32 i = 0; i + 1 < count; ++i)
        DebugRenderLine(vertices[i], vertices[i + 1], colour);
}

void DebugRenderCircle(const b2Vec2& center, float radius, uint32_t colour)
{
    const float step = b2_pi / 8.0f;
    const float sine = std::sin(step);
    const float cosine = std::cos(step);
    b2Vec2 previous(center.x + radius, center.y);
    b2Vec2 unit(1.0f, 0.0f);
    for (int i = 0; i < kDebugRenderCircleSegments; ++i) {
        // Rotates the unit vector by one step, so sine and cosine are computed only once. Both
        // components are built from the old vector before the assignment; updating x in place
        // would spoil y.
        unit = b2Vec2(unit.x * cosine - unit.y * sine, unit.y * cosine + unit.x * sine);
        const b2Vec2 next(center.x + radius * unit.x, center.y + radius * unit.y);
        DebugRenderLine(previous, next, colour);
        previous = next;
    }
}

} // namespace

void SetBox2DDebugRenderOffset(float x, float y)
{
    g_debugRenderOffsetX = x;
    g_debugRenderOffsetY = y;
}

wxPoint Box2DDebugRenderPoint(const b2Vec2& point)
{
    const float x = (g_debugRenderOffsetX + point.x) * kDebugRenderPixelsPerMetre;
    // Surface y grows downward, so the height is flipped. With offset (0, 0) the point (2, 3)
    // lands on (100, 930); with offset (1, 1) it lands on (150, 980).
    const float y = kDebugRenderSurfaceHeight - (point.y - g_debugRenderOffsetY) * kDebugRenderPixelsPerMetre;
    return wxPoint(DebugRenderTruncate(x), DebugRenderTruncate(y));
}

uint32_t Box2DDebugRenderColour(const b2Color& color)
{
    // Red goes in the lowest byte: (1, 0.5, 0) gives 0x007FFF.
    return DebugRenderChannel(color.r) | DebugRenderChannel(color.g) << 8 | DebugRenderChannel(color.b) << 16;
}

b2DrawZor::b2DrawZor()
{
    // Box2D calls DrawTransform for body axes only when the transform flag is set too.
    SetFlags(e_shapeBit | e_jointBit);
}

void b2DrawZor::DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color)
{
    DebugRenderOutline(vertices, vertexCount, color);
}

void b2DrawZor::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color)
{
    DebugRenderOutline(vertices, vertexCount, color);
}

void b2DrawZor::DrawCircle(const b2Vec2& center, float radius, const b2Color& color)
{
    DebugRenderCircle(center, radius, Box2DDebugRenderColour(color));
}

void b2DrawZor::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color)
{
    const uint32_t colour = Box2DDebugRenderColour(color);
    DebugRenderCircle(center, radius, colour);
    // The spoke from the centre to the rim makes the body's rotation visible.
    DebugRenderLine(center, b2Vec2(center.x + radius * axis.x, center.y + radius * axis.y), colour);
}

void b2DrawZor::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color)
{
    DebugRenderLine(p1, p2, Box2DDebugRenderColour(color));
}

void b2DrawZor::DrawTransform(const b2Transform& xf)
{
    const b2Vec2& p = xf.p;
    // q holds the cosine and sine of the angle, so the local x axis is (c, s) and the local y axis
    // (-s, c). Each line is 0.4 metres long, 20 pixels.
    DebugRenderLine(p, b2Vec2(p.x + kDebugRenderAxisLength * xf.q.c, p.y + kDebugRenderAxisLength * xf.q.s),
                    kDebugRenderAxisColour);
    DebugRenderLine(p, b2Vec2(p.x + kDebugRenderAxisLength * -xf.q.s, p.y + kDebugRenderAxisLength * xf.q.c),
                    kDebugRenderAxisColour);
}

void b2DrawZor::DrawPoint(const b2Vec2&, float, const b2Color&) {}

int GraphicsCreateBox2DDebugRender(lua_State* L)
{
    // The physics module's collector of "b2Draw" deletes it through the virtual destructor.
    qjb2::PushOwned(L, new b2DrawZor(), "b2Draw", sizeof(b2DrawZor), true);
    return 1;
}

int GraphicsSetDebugRenderOffset(lua_State* L)
{
    // lua_tonumber gives 0 for a missing or non-numeric argument, so a call without arguments
    // resets the offset to (0, 0).
    SetBox2DDebugRenderOffset(static_cast<float>(lua_tonumber(L, 1)), static_cast<float>(lua_tonumber(L, 2)));
    return 0;
}
