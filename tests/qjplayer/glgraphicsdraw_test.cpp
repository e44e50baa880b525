// The graphics table on a real window and renderer (Xvfb with Mesa's software renderer): draw
// layers run by the master control's paint, clearing the render target, a sprite drawn half
// transparent, and the aspect-ratio switch with the size change it queues.

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "graphicslib/picture.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/scripting/drawFunctions.h"
#include "qjplayer/scripting/graphicsLua.h"
#include "qjplayer/scripting/graphicsLuaFunctions.h"
#include "qjplayer/scripting/graphicsSprite.h"
#include "qjtables/gloamcrestGame.h"
#include "support/fakegamecontrol.h"
#include "support/framedpicture.h"
#include "support/glrendering.h"
#include "support/graphicsscripting.h"
#include "support/logcapture.h"
#include "support/luarun.h"

namespace glgraphicsdrawtest
{

// Runs Lua snippets against the graphics table with a real renderer and checks the effect, for
// drawing by probing single pixels. Draw calls reach the screen indirectly: Run registers a text
// of Lua code in a numbered layer, and PaintedFrame lets the master control paint, which runs the
// text, before a check reads the pixels. The registered texts live outside the fixture, so they
// are cleared before and after each test. Sprites are Lua userdata pointing at a picture the
// fixture owns, which TearDown detaches before Lua shuts down.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
const std::array<int, 3> kBackground{40, 40, 40};
// Pixels are read back as red, green, blue, but scripts pack colours as 0xBBGGRR, so 0x0000FF in a
// script is this red.
const std::array<int, 3> kRed{255, 0, 0};

class GLGraphicsDraw : public ::testing::Test
{
  protected:
    GLGraphicsDraw() : m_control(&m_game, {}) {}
    void SetUp() override
    {
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_renderer = MakeWindowRenderer(m_window, kWidth, kHeight);
        ASSERT_NE(m_renderer, nullptr);
        m_game.NewGame();
        L = StartGraphicsScripting();
        ASSERT_NE(L, nullptr);
        ClearScriptDrawFunctions();
    }
    // Lua shuts down first, then the picture and the sprite cache are released while the renderer
    // still exists. The window is declared before the other members, so it is destroyed after
    // them. The null checks cover a SetUp that stopped at an assertion.
    void TearDown() override
    {
        ClearScriptDrawFunctions();
        if (L) {
            lua_getglobal(L, "sprite");
            if (lua_isuserdata(L, -1)) {
                // The userdata holds a bare pointer to m_picture. With the pointer cleared and the
                // metatable gone, no finalizer can touch the picture when Lua closes, and the
                // fixture remains its one owner.
                static_cast<TScriptSprite*>(lua_touserdata(L, -1))->picture = nullptr;
                lua_pushnil(L);
                lua_setmetatable(L, -2);
            }
            lua_pop(L, 1);
            ShutdownScripting();
        }
        m_picture.reset();
        if (m_renderer) {
            m_renderer->ClearSpriteCache();
            SetGraphicsInterface(nullptr);
        }
        m_renderer.reset();
    }
    void Run(const std::string& code) { EXPECT_TRUE(RunLua(L, code).empty()) << code; }
    /// One painted frame of the master control; check reads the render target before it ends.
    template <class Check> void PaintedFrame(Check check)
    {
        // 0x28 is 40, so an unpainted pixel equals kBackground.
        m_renderer->SetClearColor(0x282828);
        m_renderer->BeginDraw(true, 0);
        m_control.PaintFrame(false);
        m_renderer->ComposeFrame(false, true);
        check();
        m_renderer->EndDraw();
    }
    ::testing::AssertionResult PixelNear(int x, int y, std::array<int, 3> expected, int tolerance = 8)
    {
        return RenderTargetPixelNear(*m_renderer->GetSubSystem(), x, y, kHeight, expected, tolerance);
    }

    TTestGLWindow m_window{kWidth, kHeight};
    std::unique_ptr<TGraphicsOGL> m_renderer;
    TGloamcrestGame m_game;
    TFakeGameControl m_control;
    std::unique_ptr<TPictureIO> m_picture;
    lua_State* L = nullptr;
};

TEST_F(GLGraphicsDraw, DrawLayerBoxShowsUntilRemovedFromEveryLayer)
{
    const std::string box = "graphics.drawBox(10,10,20,20,0x0000FF)";
    Run("graphics.addDrawFunc('" + box + "', 1)");
    PaintedFrame([&] {
        EXPECT_TRUE(PixelNear(15, 15, kRed));
        EXPECT_TRUE(PixelNear(40, 40, kBackground));
        EXPECT_TRUE(PixelNear(5, 15, kBackground));
    });
    // Adding the same text to the same layer again makes no second entry.
    Run("graphics.addDrawFunc('" + box + "', 1)");
    EXPECT_EQ(GetScriptDrawFunctions(1).size(), 1u);
    Run("graphics.addDrawFunc('" + box + "', -1) graphics.addDrawFunc('" + box + "', 0)");
    EXPECT_EQ(GetScriptDrawFunctions(-1).size() + GetScriptDrawFunctions(0).size(), 2u);
    // Without a layer number, the removal takes the text out of all three layers that hold it.
    Run("graphics.removeDrawFunc('" + box + "')");
    EXPECT_TRUE(GetScriptDrawFunctions(-1).empty() && GetScriptDrawFunctions(0).empty() &&
                GetScriptDrawFunctions(1).empty());
    Run("graphics.addDrawFunc('" + box + "', 2)");
    PaintedFrame([&] { EXPECT_TRUE(PixelNear(15, 15, kBackground)); });
}

TEST_F(GLGraphicsDraw, TextAddedDuringTheFrameRunsInTheSameFrame)
{
    // The outer text adds the box while layer 1 is being run, so that run has to reach entries
    // appended after it began. The long brackets let the inner call keep its single quotes.
    Run("graphics.addDrawFunc([[graphics.addDrawFunc('graphics.drawBox(0,0,8,8,0xFF0000)', 1)]], 1)");
    PaintedFrame([&] { EXPECT_TRUE(PixelNear(4, 4, {0, 0, 255})); });
}

TEST_F(GLGraphicsDraw, ClearFillsTheCurrentTarget)
{
    // The box turns the frame red first, so green at both points can only come from the clear
    // after it.
    Run("graphics.addDrawFunc('graphics.drawBox(0,0,64,48,0x0000FF) graphics.clear(0, 1, 0, 1)', 1)");
    PaintedFrame([&] {
        EXPECT_TRUE(PixelNear(15, 15, {0, 255, 0}));
        EXPECT_TRUE(PixelNear(60, 40, {0, 255, 0}));
    });
}

TEST_F(GLGraphicsDraw, SpriteHalfTransparentAndTinted)
{
    std::vector<uint8_t> white(16 * 16 * 4, 255);
    m_picture = std::make_unique<TPictureIO>();
    ASSERT_TRUE(m_picture->CreateTextureFromPixels(white.data(), 16, 16, 4));
    m_picture->SetPosition(wxPoint(4, 4), -1.0f);
    // Lua owns this block of memory but not the picture it points to. TearDown looks the sprite up
    // by the global name set below.
    auto* sprite = static_cast<TScriptSprite*>(lua_newuserdata(L, sizeof(TScriptSprite)));
    new (sprite) TScriptSprite{m_picture.get()};
    luaL_getmetatable(L, kGraphicsSpriteMetatable);
    lua_setmetatable(L, -2);
    lua_setglobal(L, "sprite");
    Run("graphics.addDrawFunc('graphics.drawSprite(sprite, 0.5)', 1)");
    PaintedFrame([&] {
        // 0.5 * 255 + 0.5 * 40 = 147.5, hence 148.
        EXPECT_TRUE(PixelNear(8, 8, {148, 148, 148}, 10)); // half white over the background
        EXPECT_TRUE(PixelNear(30, 30, kBackground));
    });
    Run("graphics.removeDrawFunc('graphics.drawSprite(sprite, 0.5)')");
    Run("graphics.addDrawFunc('graphics.drawSprite(sprite, 1, 0x0000FF)', 1)");
    PaintedFrame([&] { EXPECT_TRUE(PixelNear(8, 8, kRed)); });
}

TEST_F(GLGraphicsDraw, NineRectOfAFramedPictureKeepsItsInsideAndItsEdges)
{
    // A 30 x 30 frame: two red rows and columns round a blue inside. Its flat top and left
    // bands are drawn as rectangles; no piece's part may spread them over the inside.
    std::vector<uint8_t> frame = FramedPicturePixels(30, 2);
    m_picture = std::make_unique<TPictureIO>();
    ASSERT_TRUE(m_picture->CreateTextureFromPixels(frame.data(), 30, 30, 4));
    auto* sprite = static_cast<TScriptSprite*>(lua_newuserdata(L, sizeof(TScriptSprite)));
    new (sprite) TScriptSprite{m_picture.get()};
    luaL_getmetatable(L, kGraphicsSpriteMetatable);
    lua_setmetatable(L, -2);
    lua_setglobal(L, "sprite");
    Run("graphics.addDrawFunc('graphics.drawSpriteWithNineRect(sprite, {x=4, y=4, width=40, height=40},"
        " {x=4, y=4, width=4, height=4})', 1)");
    const std::array<int, 3> blue{0, 0, 255};
    PaintedFrame([&] {
        for (const auto& [x, y] :
             {std::pair{24, 24}, std::pair{24, 38}, std::pair{38, 24}, std::pair{10, 10}, std::pair{37, 37}})
            EXPECT_TRUE(PixelNear(x, y, blue)) << "inside at " << x << ", " << y;
        // The target rectangle spans 4 to 43 on both axes, so each of these points lies in its
        // outer two pixels, while 2 and 46 below fall outside it.
        for (const auto& [x, y] : {std::pair{4, 4}, std::pair{24, 5}, std::pair{5, 24}, std::pair{43, 24},
                                   std::pair{24, 43}, std::pair{43, 43}})
            EXPECT_TRUE(PixelNear(x, y, kRed)) << "edge at " << x << ", " << y;
        EXPECT_TRUE(PixelNear(2, 24, kBackground));
        EXPECT_TRUE(PixelNear(46, 24, kBackground));
    });
}

TEST_F(GLGraphicsDraw, ClipboardTextSetThroughTheTable)
{
    Run("graphics.clipboard = 'moth wing' graphics.clipboard = 5");
    EXPECT_EQ(RunLua(L, "return graphics.clipboard()").at(0), "moth wing");
    // The assignments must be caught by the table's metatable and not stored: a raw entry would
    // hide the clipboard function, and later assignments would bypass the handler.
    EXPECT_EQ(RunLua(L, "return rawget(graphics, 'clipboard')").at(0), "nil");
}

TEST_F(GLGraphicsDraw, AspectRatioSwitchQueuesASizeChange)
{
    // Drops events left from creating the window, so that the count starts at the switch.
    SDL_FlushEvent(SDL_WINDOWEVENT);
    const auto sizeChanges = [] {
        SDL_PumpEvents();
        std::vector<SDL_Event> events(16);
        // SDL_GETEVENT takes the events out of the queue, so the second count does not see those
        // of the first switch again.
        const int count = SDL_PeepEvents(events.data(), 16, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
        int changes = 0;
        for (int i = 0; i < count; ++i)
            changes += events[size_t(i)].window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
        return changes;
    };
    ASSERT_FALSE(m_renderer->IsTextureForWidescreen());
    Run("graphics.unlockAspectRatio()");
    EXPECT_TRUE(m_renderer->IsTextureForWidescreen());
    EXPECT_GE(sizeChanges(), 1);
    Run("graphics.lockAspectRatio()");
    EXPECT_FALSE(m_renderer->IsTextureForWidescreen());
    EXPECT_GE(sizeChanges(), 1);
}

} // namespace glgraphicsdrawtest
