// The scripts' Box2D debug renderer: the world-to-surface mapping and its offset, the lines of
// each drawing operation on the recording renderer, the object graphics.createBox2DDebugRender
// hands out, and a world's box outline drawn in a real window.

#include <gtest/gtest.h>

#include <box2d/box2d.h>
#include <tolua++.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "bindings/Box2D.h"
#include "qjplayer/scripting/box2DDebugRender.h"
#include "qjplayer/scripting/graphicsLua.h"
#include "support/glrendering.h"
#include "support/glwindow.h"
#include "support/luarun.h"
#include "support/recordingrenderer.h"

namespace
{

/// A script state with b2 and the graphics table, as the player's graphics step opens them.
class TDebugRenderLua
{
  public:
    // Each opener leaves its results on the stack, so the final lua_settop(0) gives Run an empty
    // one. The standard libraries come first, then the Box2D bindings, then the graphics table.
    TDebugRenderLua() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        luaopen_Box2D(L);
        // Called as a Lua function, the opener gets a stack frame of its own. lua_call is
        // unprotected: an error raised in it goes to Lua's panic handler instead of failing an
        // expectation.
        lua_pushcfunction(L, &OpenGraphicsLibrary);
        lua_call(L, 0, 0);
        lua_settop(L, 0);
    }
    // Closing the state runs the finalisers of the userdata it still owns, so a draw object a
    // script made must not be used after this.
    ~TDebugRenderLua() { lua_close(L); }
    // Two copies would close the same state twice.
    TDebugRenderLua(const TDebugRenderLua&) = delete;
    TDebugRenderLua& operator=(const TDebugRenderLua&) = delete;

    // Joins the values the chunk returned with single spaces, so a type name and a number read as
    // "b2Draw 3". A chunk that returns nothing gives "", which is what the setup scripts are
    // compared with.
    std::string Run(const std::string& code)
    {
        std::string text;
        for (const std::string& value : RunLua(L, code))
            text += (text.empty() ? "" : " ") + value;
        return text;
    }

    // Public so that a test can fetch a script's global straight from the stack.
    lua_State* L;
};

/// Puts the offset back for the next test: it is process-wide.
class Box2DDebugRender : public ::testing::Test
{
  protected:
    void TearDown() override { SetBox2DDebugRenderOffset(0.0f, 0.0f); }

    // The draw objects are never handed this renderer; they reach it through the process-wide
    // graphics interface, which is why a test can detach it with SetGraphicsInterface.
    TRecordingRenderer m_renderer;
};

using TRecordedLine = TRecordingRenderer::TLine;

// Writes a line as "x,y x,y" in whole surface pixels, start point first, so that one string
// comparison also fixes the direction in which the line was drawn.
std::string DebugLineText(const TRecordedLine& line)
{
    return std::to_string(line.from.x) + "," + std::to_string(line.from.y) + " " + std::to_string(line.to.x) +
           "," + std::to_string(line.to.y);
}

// For operations whose geometry is checked and whose colour does not matter.
const b2Color kDebugGrey(0.5f, 0.5f, 0.5f);

} // namespace

TEST_F(Box2DDebugRender, WorldPointsMapAt50PixelsPerMetreFromTheSurfacesFoot)
{
    struct TCase {
        float offsetX, offsetY;
        b2Vec2 point;
        wxPoint expected;
    };
    // The results follow x = (point.x + offsetX) * 50 and y = 1080 - (point.y - offsetY) * 50, so
    // the vertical offset is subtracted. With offset (2, 3) the point (0, 3) gives x = 2 * 50 =
    // 100 and y = 1080 - 0. In the truncation case -0.03 * 50 = -1.5 becomes -1 and 1079.5 becomes
    // 1079. Values beyond int stop at its largest value.
    const TCase cases[] = {
        {0, 0, {0, 0}, {0, 1080}},
        {0, 0, {1, 1}, {50, 1030}},
        {2, 3, {0, 3}, {100, 1080}},
        {0, 0, {-0.03f, 0.01f}, {-1, 1079}}, // truncated toward zero
        {0, 0, {1e30f, -1e30f}, {2147483647, 2147483647}},
    };
    for (const TCase& c : cases) {
        // Set for each case, zero included, because the previous case's offset would otherwise
        // still apply.
        SetBox2DDebugRenderOffset(c.offsetX, c.offsetY);
        EXPECT_EQ(Box2DDebugRenderPoint(c.point), c.expected) << c.point.x << ", " << c.point.y;
    }
}

TEST_F(Box2DDebugRender, ScriptsSetTheOffsetAndANonNumberCountsAsZero)
{
    TDebugRenderLua lua;
    EXPECT_EQ(lua.Run("graphics.setDebugRenderOffset(2, 3)"), "");
    EXPECT_EQ(Box2DDebugRenderPoint(b2Vec2(0, 3)), wxPoint(100, 1080));
    // 'left' is no number and counts as 0, while the string '3' converts to 3 as Lua strings do.
    // The point (0, 3) therefore lands at x = 0 and, with the 3 taken off again, at y = 1080.
    EXPECT_EQ(lua.Run("graphics.setDebugRenderOffset('left', '3')"), "");
    EXPECT_EQ(Box2DDebugRenderPoint(b2Vec2(0, 3)), wxPoint(0, 1080));
    // Missing arguments count as zero too, which puts the mapping back to its start.
    EXPECT_EQ(lua.Run("graphics.setDebugRenderOffset()"), "");
    EXPECT_EQ(Box2DDebugRenderPoint(b2Vec2(1, 1)), wxPoint(50, 1030));
}

TEST_F(Box2DDebugRender, PolygonsAreClosedOutlinesFromTheLastVertex)
{
    b2DrawZor draw;
    // On the surface these vertices are (0, 1080), (100, 1080) and (0, 980). Drawing starts at the
    // last one, so the first line runs from 0,980 to 0,1080 and closes the outline.
    const b2Vec2 triangle[] = {{0, 0}, {2, 0}, {0, 2}};
    draw.DrawPolygon(triangle, 3, kDebugGrey);
    draw.DrawSolidPolygon(triangle, 3, kDebugGrey);
    // Three lines for each of the two calls. The solid polygon gives the same outline as the plain
    // one, hence the i % 3 below.
    ASSERT_EQ(m_renderer.lines.size(), 6u);
    const char* expected[] = {"0,980 0,1080", "0,1080 100,1080", "100,1080 0,980"};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(DebugLineText(m_renderer.lines[i]), expected[i % 3]) << i;
    // No vertices, no lines.
    draw.DrawPolygon(triangle, 0, kDebugGrey);
    EXPECT_EQ(m_renderer.lines.size(), 6u);
    EXPECT_TRUE(m_renderer.fills.empty());
}

TEST_F(Box2DDebugRender, CirclesAreSixteenChordsTracedFromTheRightmostPoint)
{
    b2DrawZor draw;
    draw.DrawCircle(b2Vec2(0, 0), 1.0f, kDebugGrey);
    ASSERT_EQ(m_renderer.lines.size(), 16u);
    // One chord spans 22.5 degrees: 50 * cos = 46.19 gives x = 46, and 1080 - 50 * sin = 1060.87
    // is cut to 1060.
    EXPECT_EQ(DebugLineText(m_renderer.lines[0]), "50,1080 46,1060");
    // Each chord has to start on the exact pixel where the one before ended. The closing point is
    // compared with a pixel of slack, since a rounded angle followed by truncation can land one
    // pixel beside the start.
    for (size_t i = 1; i < 16; ++i)
        EXPECT_EQ(m_renderer.lines[i].from, m_renderer.lines[i - 1].to) << i;
    EXPECT_LE(std::abs(m_renderer.lines[15].to.x - 50), 1);
    EXPECT_LE(std::abs(m_renderer.lines[15].to.y - 1080), 1);
    // A quarter of the way round is the top of the circle, which is up on the surface.
    EXPECT_EQ(m_renderer.lines[3].to, wxPoint(0, 1030));

    // Emptied so that the indices below count the solid circle's lines from 0.
    m_renderer.lines.clear();
    draw.DrawSolidCircle(b2Vec2(2, 2), 1.0f, b2Vec2(0, -1), kDebugGrey);
    // The seventeenth line is the axis mark, from the centre (2, 2) at 100,980 to centre + radius
    // * axis = (2, 1) at 100,1030.
    ASSERT_EQ(m_renderer.lines.size(), 17u);
    EXPECT_EQ(DebugLineText(m_renderer.lines[0]), "150,980 146,960");
    EXPECT_EQ(DebugLineText(m_renderer.lines[16]), "100,980 100,1030");
}

TEST_F(Box2DDebugRender, SegmentsTransformsAndPoints)
{
    b2DrawZor draw;
    draw.DrawSegment(b2Vec2(1, 1), b2Vec2(2, 3), kDebugGrey);
    draw.DrawTransform(b2Transform(b2Vec2(1, 1), b2Rot(0.0f)));
    draw.DrawPoint(b2Vec2(1, 1), 20.0f, kDebugGrey);
    // One line from the segment and two from the transform; the point adds none.
    ASSERT_EQ(m_renderer.lines.size(), 3u);
    EXPECT_EQ(DebugLineText(m_renderer.lines[0]), "50,1030 100,930");
    // The transform's two axes are 20 pixels long, 0.4 m at 50 pixels per metre. The y axis goes
    // up, towards smaller surface coordinates, and both axes are red.
    EXPECT_EQ(DebugLineText(m_renderer.lines[1]), "50,1030 70,1030");
    EXPECT_EQ(DebugLineText(m_renderer.lines[2]), "50,1030 50,1010");
    EXPECT_EQ(m_renderer.lines[1].colour, 0x0000FFu);
    EXPECT_EQ(m_renderer.lines[2].colour, 0x0000FFu);
    EXPECT_TRUE(m_renderer.fills.empty());
    EXPECT_TRUE(m_renderer.outlines.empty());
}

TEST_F(Box2DDebugRender, ColoursBecomeBytesAndEveryLineIsOpaque)
{
    struct TCase {
        b2Color color;
        uint32_t expected;
    };
    // Red is the lowest byte and blue the third. Channels are scaled by 255 and truncated: 0.5
    // gives 127 = 7F and 0.999 gives 254 = FE. The colour's own alpha, 0.3 or 0 here, does not
    // reach the line.
    const TCase cases[] = {
        {{0.5f, 1.0f, 0.0f, 0.3f}, 0x00FF7F},
        {{1.0f, 0.0f, 0.0f, 0.0f}, 0x0000FF},
        {{0.0f, 0.0f, 1.0f, 1.0f}, 0xFF0000},
        {{2.0f, -1.0f, 0.999f, 1.0f}, 0xFE00FF}, // outside 0..1: clamped to a byte
    };
    b2DrawZor draw;
    for (const TCase& c : cases) {
        EXPECT_EQ(Box2DDebugRenderColour(c.color), c.expected);
        draw.DrawSegment(b2Vec2(0, 0), b2Vec2(1, 0), c.color);
        EXPECT_EQ(m_renderer.lines.back().colour, c.expected);
        EXPECT_EQ(m_renderer.lines.back().alpha, 1.0f);
    }
}

TEST_F(Box2DDebugRender, WithoutARendererNothingIsDrawn)
{
    // Detaches the fixture's renderer from the process-wide interface. The draw calls must then
    // return without a renderer to call.
    SetGraphicsInterface(nullptr);
    b2DrawZor draw;
    const b2Vec2 square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    draw.DrawPolygon(square, 4, kDebugGrey);
    draw.DrawSolidCircle(b2Vec2(0, 0), 1.0f, b2Vec2(1, 0), kDebugGrey);
    // Puts back what the fixture set up before the recorded lines are looked at.
    SetGraphicsInterface(&m_renderer);
    EXPECT_TRUE(m_renderer.lines.empty());
}

TEST_F(Box2DDebugRender, ScriptsGetACollectedDrawObjectOfShapesAndJoints)
{
    // The flags 3 are Box2D's shape bit 1 and joint bit 2. Appending 16 gives 19, and clearing 1
    // leaves 18.
    TDebugRenderLua lua;
    EXPECT_EQ(lua.Run("local r = graphics.createBox2DDebugRender() return tolua.type(r), r:GetFlags()"),
              "b2Draw 3");
    EXPECT_EQ(lua.Run("local r = graphics.createBox2DDebugRender() r:AppendFlags(16) r:ClearFlags(1) "
                      "return r:GetFlags()"),
              "18");
    // Each call makes a new object; dropped ones go with the collector (LeakSanitizer checks).
    EXPECT_EQ(
        lua.Run("return rawequal(graphics.createBox2DDebugRender(), graphics.createBox2DDebugRender())"),
        "false");
    // The first pass runs the finalisers of the dropped draw objects, the second frees their
    // userdata.
    lua.Run("collectgarbage() collectgarbage()");
    // The bindings' drawing functions reach the operations above.
    EXPECT_EQ(
        lua.Run("local r = graphics.createBox2DDebugRender() r:DrawSegment(b2.Vec2(0, 0), b2.Vec2(1, 1), "
                "b2.Color(0.5, 1, 0, 0.3)) r:DrawPoint(b2.Vec2(0, 0), 4, b2.Color(1, 1, 1))"),
        "");
    // The segment is the one line recorded; the point call has to be accepted without drawing.
    ASSERT_EQ(m_renderer.lines.size(), 1u);
    EXPECT_EQ(DebugLineText(m_renderer.lines[0]), "0,1080 50,1030");
    EXPECT_EQ(m_renderer.lines[0].colour, 0x00FF7Fu);
}

TEST_F(Box2DDebugRender, ARendererTheScriptDeletesIsNoLongerDrawnWithByItsWorld)
{
    TDebugRenderLua lua;
    // A static box: one outline of four lines per draw while the renderer is set.
    ASSERT_EQ(lua.Run("world = b2.World(b2.Vec2(0, -10)) local box = b2.PolygonShape() box:SetAsBox(1, 1) "
                      "world:CreateBody(b2.BodyDef()):CreateFixture(box, 0) "
                      "local r = graphics.createBox2DDebugRender() world:SetDebugDraw(r) world:DrawDebugData() "
                      "r:delete() world:DrawDebugData() collectgarbage() collectgarbage() world:DrawDebugData()"),
              "");
    // Of the three draws, the first one counts. After r:delete() the world must not call the
    // object again, neither before nor after the collector has run.
    EXPECT_EQ(m_renderer.lines.size(), 4u);
    EXPECT_EQ(lua.Run("world:SetDebugDraw(graphics.createBox2DDebugRender()) world:DrawDebugData() "
                      "return world:GetBodyCount()"),
              "1");
    // A new renderer on the same world draws the same box again, 4 + 4 lines, so the deletion cost
    // the world just its renderer and not the body.
    EXPECT_EQ(m_renderer.lines.size(), 8u);
}

TEST_F(Box2DDebugRender, AWorldSteppedInCppDrawsThroughTheScriptsObject)
{
    TDebugRenderLua lua;
    ASSERT_EQ(lua.Run("draw = graphics.createBox2DDebugRender()"), "");
    lua_getglobal(lua.L, "draw");
    // The pointer stays valid after the pop because the global "draw" still refers to the
    // userdata, which keeps the collector from freeing it.
    auto* draw = static_cast<b2Draw*>(tolua_tousertype(lua.L, -1, nullptr));
    lua_pop(lua.L, 1);
    ASSERT_NE(draw, nullptr);

    b2World world(b2Vec2(0.0f, -10.0f));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(2.0f, 4.0f);
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    body->CreateFixture(&box, 1.0f);
    // Half a second of free fall: the box drops about 1.3 m, from 4 to roughly 2.7, which is far
    // enough to tell a moved outline from one drawn at the start.
    for (int i = 0; i < 30; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
    world.SetDebugDraw(draw);
    world.DebugDraw();
    // The object belongs to the Lua state, so the world lets go of it once the drawing is done.
    world.SetDebugDraw(nullptr);

    // One outline of four lines where the box has fallen to, in the colour of an awake body.
    ASSERT_EQ(m_renderer.lines.size(), 4u);
    const b2Vec2 p = body->GetPosition();
    // Start values beyond the pixels the box can reach, so the first end point replaces them.
    int top = 2000, bottom = -1, left = 2000, right = -1;
    for (const TRecordedLine& line : m_renderer.lines) {
        for (const wxPoint& end : {line.from, line.to}) {
            top = std::min(top, end.y);
            bottom = std::max(bottom, end.y);
            left = std::min(left, end.x);
            right = std::max(right, end.x);
        }
        EXPECT_EQ(line.colour, Box2DDebugRenderColour(b2Color(0.9f, 0.7f, 0.7f)));
    }
    EXPECT_LT(p.y, 4.0f);
    // One pixel of slack, since the drawn coordinates are truncated and the expected ones are not.
    EXPECT_NEAR(left, (p.x - 0.5f) * 50.0f, 1.0f);
    EXPECT_NEAR(right, (p.x + 0.5f) * 50.0f, 1.0f);
    EXPECT_NEAR(top, 1080.0f - (p.y + 0.5f) * 50.0f, 1.0f);
    EXPECT_NEAR(bottom, 1080.0f - (p.y - 0.5f) * 50.0f, 1.0f);
}

namespace
{

// Large enough for the box at 50..150 by 80..180 to leave a clear margin on each side.
constexpr int kDebugWindowSide = 200;

/// The brightest of the pixels (x - 1, y) .. (x + 1, y) and (x, y - 1) .. (x, y + 1): a line on
/// whole coordinates lights one of two neighbours.
std::array<int, 3> DebugLinePixel(const TRGBImage& image, int x, int y)
{
    std::array<int, 3> best = {0, 0, 0};
    // A plus-shaped probe without a bounds check: callers must stay at least one pixel away from
    // the image's border.
    const std::array<std::array<int, 2>, 5> around = {{{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
    for (const auto& [dx, dy] : around) {
        const size_t at = (size_t(y + dy) * size_t(image.width) + size_t(x + dx)) * 3;
        const std::array<int, 3> rgb = {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
        // Brightness is the sum of the channels, and a tie keeps the earlier pixel. An area that
        // is black throughout gives black, so the same probe also serves to show that nothing was
        // drawn.
        if (rgb[0] + rgb[1] + rgb[2] > best[0] + best[1] + best[2])
            best = rgb;
    }
    return best;
}

// Compares channel by channel; a single one that is off by more than the tolerance is enough to
// fail.
bool DebugPixelNear(const std::array<int, 3>& got, const std::array<int, 3>& expected, int tolerance = 8)
{
    for (size_t c = 0; c < 3; ++c)
        if (std::abs(got[c] - expected[c]) > tolerance)
            return false;
    return true;
}

} // namespace

TEST(GLBox2DDebugRender, AWorldsBoxOutlineIsDrawnInTheWindow)
{
    TTestGLWindow window(kDebugWindowSide, kDebugWindowSide);
    ASSERT_TRUE(window.IsReady()) << window.Error();
    std::unique_ptr<TGraphicsOGL> renderer = MakeWindowRenderer(window, kDebugWindowSide, kDebugWindowSide);
    ASSERT_NE(renderer, nullptr);
    TDebugRenderLua lua;
    // A static 2 x 2 box at the origin, moved by the offset to (50..150, 80..180) on the surface.
    ASSERT_EQ(lua.Run("graphics.setDebugRenderOffset(2, -19) world = b2.World(b2.Vec2(0, -10)) "
                      "local box = b2.PolygonShape() box:SetAsBox(1, 1) "
                      "world:CreateBody(b2.BodyDef()):CreateFixture(box, 0) "
                      "debugDraw = graphics.createBox2DDebugRender() world:SetDebugDraw(debugDraw)"),
              "");

    renderer->SetClearColor(0);
    renderer->BeginDraw(true, 0);
    const std::string drawn =
        lua.Run("world:DrawDebugData() debugDraw:DrawPoint(b2.Vec2(0, 0), 20, b2.Color(1, 1, 1))");
    // Read while the frame is still open, before EndDraw.
    const TRGBImage image = ReadRenderTarget(*renderer->GetSubSystem(), kDebugWindowSide, kDebugWindowSide);
    renderer->EndDraw();
    // This test has no fixture to tidy up, so it resets the process-wide interface and offset
    // itself. The script's result is asserted after that, so a failing draw script cannot leave
    // them set.
    SetGraphicsInterface(nullptr);
    SetBox2DDebugRenderOffset(0.0f, 0.0f);
    ASSERT_EQ(drawn, "");

    // A static body's colour, (0.5, 0.9, 0.5).
    const std::array<int, 3> green = {127, 229, 127};
    // The middle of the left, right, top and bottom edge.
    const std::array<std::array<int, 2>, 4> edges = {{{50, 130}, {150, 130}, {100, 80}, {100, 180}}};
    for (const auto& [x, y] : edges)
        EXPECT_TRUE(DebugPixelNear(DebugLinePixel(image, x, y), green)) << "edge at " << x << ", " << y;
    // Outlines only; the point at the centre draws nothing; outside stays clear.
    for (const auto& [x, y] : std::array<std::array<int, 2>, 3>{{{100, 130}, {75, 105}, {20, 20}}})
        EXPECT_TRUE(DebugPixelNear(DebugLinePixel(image, x, y), {0, 0, 0})) << "at " << x << ", " << y;
}
