// The graphics table's drawing on the recording renderer: boxes, lines, texts, sprites and
// nine-patches, the property setter and the render settings it writes, the scroll position of
// the current scene and the noise functions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"
#include "graphicslib/textMatrix.h"
#include "qjcommon/freetypeFont.h"
#include "qjcommon/noise.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/scripting/drawFunctions.h"
#include "qjplayer/scripting/graphicsLua.h"
#include "qjplayer/scripting/graphicsLuaFunctions.h"
#include "qjplayer/scripting/graphicsSprite.h"
#include "qjplayer/scripting/scriptValues.h"
#include "qjtables/gloamcrestGame.h"
#include "support/fakegamecontrol.h"
#include "support/fontrows.h"
#include "support/graphicsscripting.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/recordingrenderer.h"

namespace graphicsdrawtest
{

/// Records the texts drawn through the font service.
class TTextRecorder : public TFontInterface
{
  public:
    // One DrawText call as the tests compare it. The clip rectangle is reduced to whether one was
    // given at all.
    struct TDrawn {
        std::string text;
        wxPoint position;
        bool clipped;
        float alpha;
    };
    void SelectFont(const TZorObjRef& font) override { selected.push_back(font); }
    // Nothing is measured here: each text gets a default-constructed size, so a test must not rely
    // on text extents.
    wxSize GetTextSize(const wxString&) override { return {}; }
    void DrawText(const wxString& text, const wxPoint& position, const wxRect* rect, float alpha) override
    {
        drawn.push_back({text.ToUTF8(), position, rect != nullptr, alpha});
    }
    std::vector<TDrawn> drawn;
    std::vector<TZorObjRef> selected;
};

// Runs Lua snippets against the graphics table and checks what arrives at the recording renderer
// and the recording font service. SetUp builds a fresh Lua state with a global named sprite for
// each test. TearDown undoes that and resets the settings that live outside the fixture, so that
// no test sees another's values.
class GraphicsDraw : public ::testing::Test
{
  protected:
    // Parts() runs while m_control is being constructed and writes m_pTexts. That works only
    // because m_pTexts is declared before m_control: declared after it, its nullptr initialiser
    // would run later and wipe the pointer.
    GraphicsDraw() : m_control(&m_game, Parts()) { m_control.SetSceneControl(&m_control.sceneControl); }
    TMasterControlParts Parts()
    {
        TMasterControlParts parts;
        auto fonts = std::make_unique<TTextRecorder>();
        // The raw pointer has to be taken before the move below, which leaves the local unique_ptr
        // empty. The parts carry the ownership on, and the fixture only looks through the pointer.
        m_pTexts = fonts.get();
        parts.m_pFontManager = std::move(fonts);
        return parts;
    }
    void SetUp() override
    {
        L = StartGraphicsScripting();
        ASSERT_NE(L, nullptr);
        // These settings are not members of the fixture, so they are cleared before the test as
        // well as after it.
        ResetSettings();
        // The 40 x 40 size is what the nine-patch tests calculate with: their source columns and
        // rows add up to 40.
        m_picture.CreateBlankTexture(40, 40, 4);
        ASSERT_NE(m_picture.GetSprite(), nullptr);
        // The test keeps the picture; the userdata only shows it to the scripts.
        auto* sprite = static_cast<TScriptSprite*>(lua_newuserdata(L, sizeof(TScriptSprite)));
        // Lua owns this memory and hands it out raw, so the object is constructed in place. It
        // points at m_picture, which stays a member of the fixture.
        new (sprite) TScriptSprite{&m_picture};
        // The metatable marks the userdata as a sprite for the drawing functions. It is looked up
        // by name in the registry, so scripting must have been started first.
        luaL_getmetatable(L, kGraphicsSpriteMetatable);
        lua_setmetatable(L, -2);
        lua_setglobal(L, "sprite");
        m_pPreviousPaint = TPaintControl::GetCurrent();
    }
    void TearDown() override
    {
        // The userdata must let go of m_picture before scripting shuts down, because the picture
        // belongs to the fixture. Clearing the pointer and removing the metatable leaves no
        // finalizer to run on it. The type check covers a script that has replaced the global.
        lua_getglobal(L, "sprite");
        if (lua_isuserdata(L, -1)) {
            static_cast<TScriptSprite*>(lua_touserdata(L, -1))->picture = nullptr;
            lua_pushnil(L);
            lua_setmetatable(L, -2);
        }
        // Removes the value pushed by lua_getglobal. The nil pushed in the branch was already
        // consumed by lua_setmetatable, so one pop balances both paths.
        lua_pop(L, 1);
        ShutdownScripting();
        ResetSettings();
        TPaintControl::SetCurrent(m_pPreviousPaint);
    }
    static void ResetSettings()
    {
        TScriptGraphicsValues& values = ScriptGraphicsValues();
        values.defaultShader = 0;
        values.matrix1.clear();
        values.matrix2.clear();
        values.invMatrix1.clear();
        GetTextMatrix().clear();
        SetFreetypeTextShader(0);
        SetFreetypeGlyphValues({});
        ClearScriptDrawFunctions();
    }
    std::string Value(const std::string& expression)
    {
        // The parentheses cut the expression to exactly one result, nil if it yields none, so
        // at(0) finds an element whenever the code runs. Use Values when several results matter.
        return RunLua(L, "return (" + expression + ")").at(0);
    }
    std::vector<std::string> Values(const std::string& code) { return RunLua(L, code); }
    // Expects code without results; a snippet that returns something fails the test and is
    // printed.
    void Run(const std::string& code) { EXPECT_TRUE(RunLua(L, code).empty()) << code; }

    // Declared first and therefore destroyed last, so the renderer outlives the picture and the
    // control below.
    TRecordingRenderer m_renderer;
    TGloamcrestGame m_game;
    TTextRecorder* m_pTexts = nullptr;
    TFakeGameControl m_control;
    TPictureIO m_picture;
    TPaintControl* m_pPreviousPaint = nullptr;
    lua_State* L = nullptr;
};

TEST_F(GraphicsDraw, FunctionsComeFromTheMetatableAndPropertiesAreNeverStored)
{
    // rawget bypasses the metatable, so nil here together with a function on the next line shows
    // that drawBox is not stored in the table itself.
    EXPECT_EQ(Value("rawget(graphics, 'drawBox')"), "nil");
    EXPECT_EQ(Value("type(graphics.drawBox)"), "function");
    Run("graphics.fontShader = 3");
    EXPECT_EQ(GetFreetypeTextShader(), 3);
    // Lua consults __newindex only for keys absent from the table. Had the first assignment stored
    // the key, later ones would change the table and no longer reach the setting.
    EXPECT_EQ(Value("graphics.fontShader"), "nil");
    // The fraction is cut off, not rounded: 4.7 becomes 4.
    Run("graphics.defaultShader = 4.7");
    EXPECT_EQ(ScriptGraphicsValues().defaultShader, 4);
    // A value of another type than the key takes is ignored, as is an unknown key.
    Run("graphics.fontShader = {1} graphics.defaultShader = '9' graphics.matrix1 = 5 graphics.speed = 2");
    EXPECT_EQ(GetFreetypeTextShader(), 3);
    // The string '9' is not converted either, although Lua could read it as a number, so the 4
    // from before remains.
    EXPECT_EQ(ScriptGraphicsValues().defaultShader, 4);
    EXPECT_TRUE(ScriptGraphicsValues().matrix1.empty());
    EXPECT_EQ(Value("rawget(graphics, 'speed')"), "nil");
    EXPECT_EQ(Value("graphics.isUpsideDown()"), "false");
}

TEST_F(GraphicsDraw, ListPropertiesReplaceTheirWholeList)
{
    Run("graphics.matrix2 = {1, 2, 3} graphics.matrix2 = {4, 5}");
    // The second list is shorter than the first; a leftover 3 at the end would show that elements
    // were overwritten in place.
    EXPECT_EQ(ScriptGraphicsValues().matrix2, (std::vector<float>{4, 5}));
    Run("graphics.textMatrix = {1, 0, 0, 0, 1, 0, 8, 9, 1}");
    EXPECT_EQ(GetTextMatrix(), (std::vector<float>{1, 0, 0, 0, 1, 0, 8, 9, 1}));
    Run("graphics.invMatrix1 = {0.5, 0, 0, 0, 0.5, 0, 0, 0, 1}");
    EXPECT_EQ(ScriptGraphicsValues().invMatrix1.size(), 9u);
    Run("graphics.invMatrix1 = {}");
    EXPECT_TRUE(ScriptGraphicsValues().invMatrix1.empty());
    // The elements before a bad one stay.
    Run("graphics.fontShaderIndizes = {7, 8, 9} graphics.fontShaderIndizes = {1, 2, 'x', 4}");
    EXPECT_EQ(GetFreetypeGlyphValues(), (std::vector<int>{1, 2}));
}

TEST_F(GraphicsDraw, FontPropertySelectsTheFontOfAnEngineObject)
{
    m_game.NewGame();
    const TZorObjRef font = MakeBitmapFontRow(m_game, "names", u"ab", 2, 16, 20);
    LuaPushObjectRef(L, font);
    lua_setglobal(L, "names");
    // Three assignments but one selection: the empty table and the number are ignored without an
    // error.
    Run("graphics.font = names graphics.font = {} graphics.font = 3");
    ASSERT_EQ(m_pTexts->selected.size(), 1u);
    EXPECT_TRUE(m_pTexts->selected[0] == font);
    // Another userdata is no engine object.
    EXPECT_NE(LuaErrorOf(L, "graphics.font = sprite"), "");
    EXPECT_EQ(m_pTexts->selected.size(), 1u);
    EXPECT_EQ(Value("graphics.font"), "nil");
}

// The four results are elements 1, 5, 7 and 8 of the list: {2, 0, 0, 0, 3, 0, 5, 7, 1} gives 2, 3,
// 5 and 7. An empty list gives 1, 1, 0, 0.
TEST_F(GraphicsDraw, Matrix1PropertiesNeedNineNumbers)
{
    struct TCase {
        const char* assignment;
        std::vector<std::string> expected;
    };
    const TCase cases[] = {
        {"", {"1", "1", "0", "0"}},
        {"graphics.matrix1 = {2, 0, 0, 0, 3, 0, 5, 7, 1}", {"2", "3", "5", "7"}},
        {"graphics.matrix1 = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}", {"1", "1", "0", "0"}},
        {"graphics.matrix1 = {0.5, 0, 0, 0, 4, 0, -2, 1.5, 1}", {"0.5", "4", "-2", "1.5"}},
        {"graphics.matrix1 = {}", {"1", "1", "0", "0"}},
    };
    // The cases share one Lua state and run in order, so the last one has to clear the values the
    // fourth left behind.
    for (const TCase& c : cases) {
        Run(c.assignment);
        EXPECT_EQ(Values("return graphics.getMatrix1Properties()"), c.expected) << c.assignment;
    }
}

TEST_F(GraphicsDraw, BoxesAndLinesGoToTheRenderer)
{
    Run("graphics.drawBox(10, 11, 20, 21, 0x0000FF) graphics.drawBox(1, 2, 3, 4, 0xFF00, 0.25)");
    ASSERT_EQ(m_renderer.fills.size(), 2u);
    EXPECT_EQ(m_renderer.fills[0].rect, wxRect(10, 11, 20, 21));
    EXPECT_EQ(m_renderer.fills[0].colour, 0x0000FFu);
    EXPECT_EQ(m_renderer.fills[0].alpha, 1.0f);
    EXPECT_EQ(m_renderer.fills[1].alpha, 0.25f);
    Run("graphics.drawLine(1, 2, 30, 40, 0x123456)");
    ASSERT_EQ(m_renderer.lines.size(), 1u);
    EXPECT_EQ(m_renderer.lines[0].from, wxPoint(1, 2));
    EXPECT_EQ(m_renderer.lines[0].to, wxPoint(30, 40));
    EXPECT_EQ(m_renderer.lines[0].colour, 0x123456u);
    // The colour is the fifth argument and has no default, unlike the alpha after it, which
    // becomes 1 when left out.
    EXPECT_NE(LuaErrorOf(L, "graphics.drawBox(1, 2, 3, 4)").find("bad argument #5"), std::string::npos);
    EXPECT_NE(LuaErrorOf(L, "graphics.drawLine(1, 2, 'x', 4, 5)").find("bad argument #3"), std::string::npos);
    // Two boxes and one line from above: the two failing calls drew nothing before raising their
    // errors.
    EXPECT_EQ(m_renderer.fills.size() + m_renderer.lines.size(), 3u);
}

TEST_F(GraphicsDraw, TextsGoToTheFontServiceUnclipped)
{
    Run("graphics.drawFont('Moth wing', 12, 34) graphics.drawFont('', 1, 1) graphics.drawFont('x', 5, 6, "
        "0.5)");
    // Three calls leave two records, because the empty text never reaches the font service.
    ASSERT_EQ(m_pTexts->drawn.size(), 2u);
    EXPECT_EQ(m_pTexts->drawn[0].text, "Moth wing");
    EXPECT_EQ(m_pTexts->drawn[0].position, wxPoint(12, 34));
    EXPECT_FALSE(m_pTexts->drawn[0].clipped);
    EXPECT_EQ(m_pTexts->drawn[0].alpha, 1.0f);
    EXPECT_EQ(m_pTexts->drawn[1].alpha, 0.5f);
}

TEST_F(GraphicsDraw, SpriteDrawsOnTheSurfaceThroughItsOwnPaintControl)
{
    m_picture.SetPosition(wxPoint(5, 6), -1.0f);
    TPaintControl scrolled;
    // A scroll offset that would be visible if drawSprite used the current control. The
    // destination stays at the picture's own (5, 6), and this control is current again afterwards.
    scrolled.SetScrollPositionF(100, 200);
    TPaintControl::SetCurrent(&scrolled);
    Run("graphics.drawSprite(sprite, 0.5) graphics.drawSprite(sprite, 1, 0x0000FF)");
    ASSERT_EQ(m_renderer.draws.size(), 2u);
    EXPECT_EQ(m_renderer.draws[0].destination.x, 5.0f);
    EXPECT_EQ(m_renderer.draws[0].destination.y, 6.0f);
    EXPECT_EQ(m_renderer.draws[0].alpha, 0.5f);
    // Without a colour argument the sprite is drawn in white.
    EXPECT_EQ(m_renderer.draws[0].colour, 0xFFFFFFu);
    EXPECT_EQ(m_renderer.draws[1].alpha, 1.0f);
    EXPECT_EQ(m_renderer.draws[1].colour, 0x0000FFu);
    EXPECT_EQ(TPaintControl::GetCurrent(), &scrolled);
    // With no control current before, the function's own stays current.
    TPaintControl::SetCurrent(nullptr);
    Run("graphics.drawSprite(sprite)");
    EXPECT_NE(TPaintControl::GetCurrent(), nullptr);
    TPaintControl::SetCurrent(nullptr);
    EXPECT_NE(LuaErrorOf(L, "graphics.drawSprite({})").find("Gloamcrest.Sprite"), std::string::npos);
    EXPECT_EQ(m_renderer.draws.size(), 3u);
}

// The second rectangle holds border widths, not an area: x and y are the left and top borders,
// width and height the right and bottom ones. With borders of 10, the 40 wide picture splits into
// 10, 20 and 10.
TEST_F(GraphicsDraw, NineRectKeepsCornersAndStretchesTheRest)
{
    Run("graphics.drawSpriteWithNineRect(sprite, {x=0, y=0, width=100, height=30},"
        " {x=10, y=10, width=10, height=10}, 0x00FF00, 0.75)");
    ASSERT_EQ(m_renderer.draws.size(), 9u);
    const wxRect sources[9] = {{0, 0, 10, 10},  {10, 0, 20, 10},  {30, 0, 10, 10},
                               {0, 10, 10, 20}, {10, 10, 20, 20}, {30, 10, 10, 20},
                               {0, 30, 10, 10}, {10, 30, 20, 10}, {30, 30, 10, 10}};
    // The corners keep their 10 x 10 size. The middle column gets 100 - 10 - 10 = 80 and the
    // middle row 30 - 10 - 10 = 10, so the middle is stretched across and squeezed down.
    const TFloatRect targets[9] = {{0, 0, 10, 10},  {10, 0, 80, 10},  {90, 0, 10, 10},
                                   {0, 10, 10, 10}, {10, 10, 80, 10}, {90, 10, 10, 10},
                                   {0, 20, 10, 10}, {10, 20, 80, 10}, {90, 20, 10, 10}};
    // The pieces are compared by index, so the drawing order counts too: row by row from the top,
    // left to right.
    for (size_t i = 0; i < 9; ++i) {
        const TSpriteDraw& draw = m_renderer.draws[i];
        EXPECT_EQ(m_renderer.drawnSprites[i], m_picture.GetSprite());
        EXPECT_EQ(draw.source, sources[i]) << i;
        EXPECT_EQ(draw.destination, targets[i]) << i;
        EXPECT_EQ(draw.colour, 0x00FF00u);
        EXPECT_EQ(draw.alpha, 0.75f);
        EXPECT_EQ(draw.shader, -1);
        EXPECT_FALSE(draw.mirrored);
        EXPECT_EQ(draw.rotation, 0.0f);
        EXPECT_EQ(draw.rotationCentre, wxPoint(-1, -1));
        EXPECT_EQ(draw.scaleX, 1.0f);
        EXPECT_TRUE(draw.transformable);
    }
}

TEST_F(GraphicsDraw, NineRectNarrowerThanItsBordersHasNoMiddle)
{
    // Borders 10 + 12 on a destination 15 wide, at x 50.
    Run("graphics.drawSpriteWithNineRect(sprite, {x=50, y=0, width=15, height=40},"
        " {x=10, y=0, width=12, height=0})");
    ASSERT_EQ(m_renderer.draws.size(), 9u);
    // 15 - 10 - 12 is negative, so the middle width stops at 0. The piece is still drawn, which
    // keeps the count at nine.
    EXPECT_EQ(m_renderer.draws[1].destination.width, 0.0f);
    EXPECT_EQ(m_renderer.draws[2].destination.x, 60.0f);
    // The left border keeps its full 10 and the right one gets what remains, 15 - 10 = 5 instead
    // of 12, starting at 50 + 10 = 60.
    EXPECT_EQ(m_renderer.draws[2].destination.width, 5.0f);
    EXPECT_EQ(m_renderer.draws[0].colour, 0xFFFFFFu);
    EXPECT_EQ(m_renderer.draws[0].alpha, 1.0f);
}

TEST_F(GraphicsDraw, NineRectRejectsIncompleteRectangles)
{
    // The destination lacks its height here; in the next call it is complete and the border
    // rectangle is empty. Each has its own message, and neither call draws a piece.
    EXPECT_EQ(LuaErrorOf(L, "graphics.drawSpriteWithNineRect(sprite, {x=0, y=0, width=100},"
                            " {x=1, y=1, width=1, height=1})"),
              "destRect invalid");
    EXPECT_EQ(LuaErrorOf(L, "graphics.drawSpriteWithNineRect(sprite, {x=0, y=0, width=100, height=9}, {})"),
              "ninerect invalid");
    EXPECT_TRUE(m_renderer.draws.empty());
}

TEST_F(GraphicsDraw, ScrollPositionOfTheCurrentSceneIsNotClamped)
{
    EXPECT_EQ(Values("return graphics.getScrollPosition()"), (std::vector<std::string>{"0", "0"}));
    Run("graphics.setScrollPosition(4, 4)"); // no scene: nothing happens
    TPaintControl scene;
    scene.Init(50, 50);
    m_control.sceneControl.currentScene = &scene;
    Run("graphics.setScrollPosition(10.5, 3)");
    EXPECT_EQ(Values("return graphics.getScrollPosition()"), (std::vector<std::string>{"10.5", "3"}));
    EXPECT_EQ(scene.GetScrollPosition(), wxPoint(10, 3));
    Run("graphics.setScrollPosition(-7.75, 900)");
    // The whole-number copy is cut towards zero: -7.75 becomes -7, where rounding down would give
    // -8.
    EXPECT_EQ(scene.GetScrollPosition(), wxPoint(-7, 900));
    // Far beyond int the whole copy stays in range.
    Run("graphics.setScrollPosition(1e20, -1e20)");
    // Converting a float beyond the range of int is undefined in C++, so the value has to be
    // limited first. The bounds leave room for a limit slightly inside the range.
    EXPECT_GT(scene.GetScrollPosition().x, 2000000000);
    EXPECT_LT(scene.GetScrollPosition().y, -2000000000);
    // The scene is a local of this test while m_control lives until the fixture is destroyed, so
    // the pointer must not stay behind.
    m_control.sceneControl.currentScene = nullptr;
}

TEST_F(GraphicsDraw, LayerTextsRunCompiledOnceUntilRemovedAndFailEveryFrame)
{
    // Each run notes the function object it is and its chunk name.
    const std::string counted = "seen = seen or {} seen[debug.getinfo(1, 'f').func] = true "
                                "source = debug.getinfo(1, 'S').source runs = (runs or 0) + 1";
    AddScriptDrawFunction(0, counted);
    AddScriptDrawFunction(0, "error('moth')");
    AddScriptDrawFunction(0, "this is no Lua");
    // Counts the different function objects noted in seen. A text compiled again for each frame
    // would add a new key every time.
    const auto distinct = [this] {
        return Value("(function() local n = 0 for _ in pairs(seen) do n = n + 1 end "
                     "return n end)()");
    };
    TLogCapture log(eLogError);
    for (int frame = 0; frame < 3; ++frame)
        RunScriptDrawFunctions(0);
    EXPECT_EQ(Value("runs"), "3");
    EXPECT_EQ(distinct(), "1");
    // The text itself serves as the chunk name, so Lua's own messages can quote it.
    EXPECT_EQ(Value("source"), counted);
    const auto count = [&log](const std::string& text) {
        return std::count_if(log.Lines().begin(), log.Lines().end(), [&text](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    // Two failing texts in three frames make six reports. Neither the runtime error nor the syntax
    // error takes its text off the layer, and neither stops the good text.
    EXPECT_EQ(count("Failed to run string in Lua"), 6);
    EXPECT_EQ(count("String content: error('moth')"), 3);
    EXPECT_EQ(count("String content: this is no Lua"), 3);
    // Removed and added again, the text is compiled anew.
    Run("graphics.removeDrawFunc([[" + counted + "]]) graphics.addDrawFunc([[" + counted + "]], 1)");
    // The text was added again on layer 1, so that layer is run. The table seen still holds the
    // first function as a key, so it cannot be collected and the new one is sure to count as a
    // second.
    RunScriptDrawFunctions(1);
    EXPECT_EQ(distinct(), "2");
}

TEST_F(GraphicsDraw, NoiseByArgumentCount)
{
    // Both kinds of noise are zero at these whole-number coordinates, so the comparisons below use
    // fractions.
    EXPECT_EQ(Value("graphics.noise(3)"), "0");
    EXPECT_EQ(Value("graphics.noise2(3, 4)"), "0");
    EXPECT_EQ(std::stof(Value("graphics.noise(0.5)")), SimplexNoise1(0.5f));
    EXPECT_EQ(std::stof(Value("graphics.noise(0.5, 0.25)")), SimplexNoise2(0.5f, 0.25f));
    EXPECT_EQ(std::stof(Value("graphics.noise2(0.5)")), GradientNoise1(0.5f));
    EXPECT_EQ(std::stof(Value("graphics.noise2(0.5, 0.25)")), GradientNoise2(0.5f, 0.25f));
    EXPECT_EQ(std::stof(Value("graphics.noise2(0.5, 0.25, 0.75)")), GradientNoise3(0.5f, 0.25f, 0.75f));
    EXPECT_EQ(std::stof(Value("graphics.noise2(0.5, 0.25, 0.75, 0.1)")),
              GradientNoise4(0.5f, 0.25f, 0.75f, 0.1f));
    // select('#') counts the results, which tells no result at all from a returned nil. noise
    // takes up to two coordinates and noise2 up to four; with more they return nothing and raise
    // no error.
    EXPECT_EQ(Value("select('#', graphics.noise(1, 2, 3))"), "0");
    EXPECT_EQ(Value("select('#', graphics.noise2(1, 2, 3, 4, 5))"), "0");
    EXPECT_NE(LuaErrorOf(L, "graphics.noise2('x')").find("bad argument #1"), std::string::npos);
    EXPECT_NE(LuaErrorOf(L, "graphics.noise()").find("bad argument #1"), std::string::npos);
}

} // namespace graphicsdrawtest
