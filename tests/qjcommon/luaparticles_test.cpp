// Particle systems from scripts: the global particleSystem and its system userdata in a bare
// Lua state, every key of a description with its value forms, emitter kinds, images packed into
// one atlas over a recording back end, the warm-up, the writer's text read back to the same
// text, and descriptions of the wrong shape, which log and fail without harm.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "graphicslib/graphicsInterface.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/picture.h"
#include "qjcommon/particleHaduken.h"
#include "qjcommon/particleLead.h"
#include "qjcommon/quitRequest.h"
#include "qjcommon/scripting/luaParticles.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "scriptingtest.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/pngimage.h"
#include "support/recordingbackend.h"
#include "support/tempdir.h"
#include "support/testrenderer.h"
#include "support/watchdog.h"

namespace
{

// Descriptions written in Lua go through particleSystem:new, and the tests then look at the C++
// system behind the userdata, at the log, or at the calls a recording back end has noted. Make
// stores each system in the Lua global ps and hands out a bare pointer to it; the userdata keeps
// ownership, so such a pointer holds only until a later Make or a collection lets the system go.
// Tests that look at textures or draw calls install the back end before they make a system. The
// round trip through the writer's text builds its systems in C++, and the last test swaps the bare
// Lua state for the started script host.
class ParticleBinding : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        OpenParticleBinding(L);
    }
    void TearDown() override
    {
        // The state goes first: closing it collects the remaining systems, whose pictures and
        // atlases may still need the renderer. The shared drawing resources follow, then the
        // global interface pointer is cleared, and only then is the renderer it pointed to
        // destroyed.
        lua_close(L);
        if (m_renderer) {
            ReleaseParticleDrawResources();
            SetGraphicsInterface(nullptr);
            m_renderer.reset();
        }
    }

    /// A recording back end behind an installed renderer.
    void InstallBackEnd()
    {
        // The fixture does not delete the back end. It is handed to TGraphicsOGL, and the bare
        // pointer is kept to read the recorded calls and to set limits.
        m_backEnd = new TRecordingBackEnd;
        m_renderer = InstallTestRenderer(std::make_unique<TGraphicsOGL>(m_backEnd, TGraphicsOGLSettings()), 640, 360);
        // A failed ASSERT returns from this helper only, not from the test that called it.
        ASSERT_NE(m_renderer, nullptr);
    }

    /// Runs "ps = particleSystem:new(" + description + ")"; the system, or null (with the error
    /// in m_error) when that fails or gives no system.
    TParticles* Make(const std::string& description)
    {
        // When new raises an error, the assignment does not run and ps still holds the system of
        // an earlier Make. That is why the error text decides here, and not whether ps holds a
        // system.
        m_error = LuaErrorOf(L, "ps = particleSystem:new(" + description + ")");
        return m_error.empty() ? System("ps") : nullptr;
    }
    /// The system held by the global name.
    TParticles* System(const char* name)
    {
        lua_getglobal(L, name);
        // The userdata is a box around a pointer. luaL_testudata gives null for a value of another
        // type instead of raising an error, which would have no protected call around it here.
        // Null from this method therefore means either no system userdata or a box already emptied
        // by __gc.
        auto** box = static_cast<TParticles**>(luaL_testudata(L, -1, kParticlesMetatable));
        lua_pop(L, 1);
        return box ? *box : nullptr;
    }
    std::vector<std::string> Run(const std::string& code) { return RunLua(L, code); }

    /// A w x h RGB picture in the temporary folder; its path.
    std::string Picture(const std::string& name, int w, int h)
    {
        TRGBImage image;
        image.width = w;
        image.height = h;
        // Three bytes for each pixel, all 200: one flat grey, as the tests care about sizes and
        // places and not about content.
        image.pixels.assign(size_t(w) * size_t(h) * 3, 200);
        const std::string path = m_dir / name;
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so
        // only fit void functions.
        EXPECT_TRUE(WritePngRGB(path, image));
        return path;
    }

    // The recorded calls that begin with prefix, in their order. The match is at position 0 only,
    // so "texture " finds created textures but not "bind texture ". InstallBackEnd must have run,
    // as the back end pointer is null before it.
    std::vector<std::string> Calls(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& c : m_backEnd->calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }

    lua_State* L = nullptr;
    // Set anew by each Make, so it is empty after a success and tells only about the latest call.
    std::string m_error;
    TTempDir m_dir;
    TRecordingBackEnd* m_backEnd = nullptr;
    // Empty in tests without a back end; TearDown uses it to tell whether there is anything of the
    // renderer to release.
    std::unique_ptr<TGraphicsOGL> m_renderer;
};

TEST_F(ParticleBinding, TheGlobalAndTheSystemAnswerOnlyWithTheirFunctions)
{
    ASSERT_NE(Make("{creationRate = 3}"), nullptr);
    // The metamethods __gc and __newindex can be read through the system like its other functions.
    // The last comparison shows that two reads of update give the same function and not a fresh
    // one for each read.
    EXPECT_EQ(Run("return type(particleSystem.new), type(ps.update), type(ps.draw), type(ps.updateDraw), "
                  "type(ps.__gc), type(ps.__newindex), ps.update == ps.update"),
              (std::vector<std::string>{"function", "function", "function", "function", "function", "function",
                                        "true"}));
    // Properties are written, never read back.
    EXPECT_EQ(Run("return ps.creationRate, ps[1], ps[true], particleSystem.maximum"),
              (std::vector<std::string>{"nil", "nil", "nil", "nil"}));
    // The field does hold 3, so the nil above comes from reading and not from a lost assignment.
    EXPECT_EQ(System("ps")->creationRate, 3);
    // The key of an assignment is text; a number becomes its text, anything else is refused.
    TLogCapture log(eLogError);
    Run("ps[7] = 1");
    EXPECT_TRUE(log.Contains("no field 7 in particle system"));
    // In an assignment the system is argument 1 and the key argument 2, so a table as key is
    // refused as argument 2.
    EXPECT_NE(LuaErrorOf(L, "ps[{}] = 1").find("bad argument #2"), std::string::npos);
    // Called with a dot, the function gets the empty table as its system, and the check of the
    // metatable refuses it.
    EXPECT_NE(LuaErrorOf(L, "ps.update({})").find("Gloamcrest.TParticles expected"), std::string::npos);
    // The global is no system itself, so an assignment to it already fails on argument 1.
    EXPECT_NE(LuaErrorOf(L, "particleSystem.creationRate = 1").find("bad argument #1"), std::string::npos);
}

TEST_F(ParticleBinding, NumbersThatAreNoNumbersInColoursAndVisibilityGiveBlack)
{
    // 0/0 and 1/0 as colours are black; a visibility of NaN draws every byte 0.
    TParticles* s = Make("{creationRate = 1, maximum = 1, emitter = {emitterType = 'point', "
                         "numberOfEmitted = {0, 1}, life = {0, 100, 0, 100}, visibility = {0, 1, 0, 1}, "
                         "colorOverLife = {0, 0/0, 0.5, 1/0, 1, -1/0}, visibilityOverLife = {0, 0/0}}}");
    ASSERT_NE(s, nullptr) << m_error;
    ASSERT_NE(s->emitter, nullptr);
    // The keys 0, 0.5 and 1 carry NaN, plus infinity and minus infinity, and each of the three
    // becomes colour 0.
    EXPECT_EQ(s->emitter->colorOverLife.colors, (std::vector<uint32_t>{0u, 0u, 0u}));
    // The description has no images, so a default frame is added for the particle's image index to
    // refer to.
    s->images.emplace_back();
    // The first update spawns the particle, the second ages it through the curves.
    EXPECT_TRUE(Run("ps:update() ps:update()").empty());
    ASSERT_EQ(s->BuildVertices(), 1);
    uint8_t color[4];
    // The four colour bytes of the first vertex begin at byte 16; memcpy reads them without
    // relying on the vertex type's field names.
    std::memcpy(color, reinterpret_cast<const uint8_t*>(s->vertices.data()) + 16, 4);
    EXPECT_EQ(std::vector<uint8_t>(color, color + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(ParticleBinding, AnEmptyDescriptionGivesAQuietSystemThatStepsAndDrawsNothing)
{
    InstallBackEnd();
    TParticles* s = Make("{}");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->emitter, nullptr);
    EXPECT_TRUE(s->images.empty());
    EXPECT_EQ(s->atlas, nullptr);
    EXPECT_TRUE(s->additive);
    EXPECT_FALSE(s->randomImage);
    EXPECT_EQ(s->creationRate, 0);
    EXPECT_EQ(s->maximum, 0);
    // Drops what installing the renderer and making the system have recorded, so that only the Lua
    // calls below count.
    m_backEnd->calls.clear();
    EXPECT_TRUE(Run("ps:update() ps:draw() ps:updateDraw()").empty());
    EXPECT_TRUE(s->particles.empty());
    EXPECT_TRUE(Calls("triangles ").empty());
}

TEST_F(ParticleBinding, NumbersAndTextsOfTheSystem)
{
    TParticles* s = Make("{creationRate = 7.9, maximum = -3.7, warmup = 0, transferMode = 'blend', imageChoice = 0.25}");
    ASSERT_NE(s, nullptr);
    // Fractions are cut off towards zero and not rounded down: 7.9 gives 7, and -3.7 gives -3 and
    // not -4.
    EXPECT_EQ(s->creationRate, 7);
    EXPECT_EQ(s->maximum, -3);
    EXPECT_FALSE(s->additive);
    EXPECT_DOUBLE_EQ(s->imageInterval, 0.25);
    EXPECT_FALSE(s->randomImage);
    Run("ps.imageChoice = 'rnd' ps.transferMode = 'add'");
    EXPECT_TRUE(s->randomImage);
    EXPECT_TRUE(s->additive);
    // An unknown text turns additive off just as 'blend' does, with no check against a list of
    // modes.
    Run("ps.transferMode = 'anything'");
    EXPECT_FALSE(s->additive);
    // imageChoice takes two forms. The text 'rnd' turns random images on, while a number sets the
    // interval and turns them off again, so the latest assignment decides.
    Run("ps.imageChoice = 3");
    EXPECT_FALSE(s->randomImage);
    EXPECT_DOUBLE_EQ(s->imageInterval, 3.0);
    // A number where a text belongs: logged, nothing changes.
    TLogCapture log(eLogError);
    Run("ps.transferMode = 1");
    EXPECT_FALSE(s->additive);
    EXPECT_TRUE(log.Contains("no field transferMode in particle system"));
    // Huge numbers wrap like every engine integer instead of overflowing.
    Run("ps.maximum = 1e300 ps.creationRate = 0/0");
    // NaN has no integer value and ends up as 0.
    EXPECT_EQ(s->creationRate, 0);
}

TEST_F(ParticleBinding, EveryEmitterKindByItsName)
{
    struct Case {
        const char* type;
        bool (*is)(const Emitter*);
    };
    // The subclasses are told by dynamic_cast. That would accept any emitter for the basic kind,
    // since all of them derive from Emitter, so there typeid compares the exact type.
    const Case cases[] = {
        {"line", [](const Emitter* e) { return dynamic_cast<const LineEmitter*>(e) != nullptr; }},
        {"basic", [](const Emitter* e) { return typeid(*e) == typeid(Emitter); }},
        {"circle", [](const Emitter* e) { return dynamic_cast<const CircleEmitter*>(e) != nullptr; }},
        {"square", [](const Emitter* e) { return dynamic_cast<const SquareEmitter*>(e) != nullptr; }},
        {"box", [](const Emitter* e) { return dynamic_cast<const BoxEmitter*>(e) != nullptr; }},
        {"point", [](const Emitter* e) { return dynamic_cast<const PointEmitter*>(e) != nullptr; }},
        {"image", [](const Emitter* e) { return dynamic_cast<const ImageEmitter*>(e) != nullptr; }},
    };
    for (const Case& c : cases) {
        TParticles* s = Make(std::string("{emitter = {emitterType = '") + c.type + "', radius = 20}}");
        ASSERT_NE(s, nullptr) << c.type << m_error;
        ASSERT_NE(s->emitter, nullptr) << c.type;
        EXPECT_TRUE(c.is(s->emitter.get())) << c.type;
        EXPECT_FLOAT_EQ(s->emitter->radius, 20.0f) << c.type;
        // The description gives no duration, so this is the default. No warm-up was asked for
        // either, so no update has moved normalizedTime from 0.
        EXPECT_FLOAT_EQ(s->emitter->duration, 1.0f) << c.type;
        EXPECT_EQ(s->emitter->normalizedTime, 0.0f) << c.type;
    }
}

TEST_F(ParticleBinding, EmitterNumbersCurvesRangesAndColours)
{
    TParticles* s = Make("{emitter = {emitterType = 'circle', center = {3, 4}, length = 1.5, angle = 0.5, "
                         "sizeX = 6, sizeY = 7, radius = 8, innerRadius = 2, duration = 2.5, loops = 2.9, "
                         "directionToRotation = true, directionToRotationOffset = 0.75, "
                         "velocity = {0, 10, 0, 20}, life = {0, 10, -10000, 0, 20}, size = {0, 1, 2}, "
                         "sizeOverLife = {0, 1, 1, 0}, colorOverLife = {0, 0xff8000, 1, 0x0000ff}, "
                         "numberOfEmitted = {0, 0.5}}}");
    ASSERT_NE(s, nullptr) << m_error;
    ASSERT_NE(s->emitter, nullptr);
    const Emitter& e = *s->emitter;
    EXPECT_EQ(e.centerX, 3.0f);
    EXPECT_EQ(e.centerY, 4.0f);
    EXPECT_EQ(e.length, 1.5f);
    EXPECT_EQ(e.angle, 0.5f);
    EXPECT_EQ(e.sizeX, 6.0f);
    EXPECT_EQ(e.sizeY, 7.0f);
    EXPECT_EQ(e.radius, 8.0f);
    EXPECT_EQ(e.innerRadius, 2.0f);
    EXPECT_EQ(e.duration, 2.5f);
    // The fraction of 2.9 loops is cut off like that of the system's integers.
    EXPECT_EQ(e.loops, 2);
    EXPECT_TRUE(e.directionToRotation);
    EXPECT_EQ(e.directionToRotationOffset, 0.75f);
    // An even range splits in halves, an odd one at -10000: the same curves.
    for (const ValueRange* range : {&e.velocity, &e.life}) {
        // velocity has four numbers: the first half {0, 10} is the lower curve with value 10 at
        // key 0, the second half {0, 20} the upper one. life has five, and the -10000 in the
        // middle only separates the same two pairs.
        EXPECT_EQ(range->minimum.keys, std::vector<float>{0.0f});
        EXPECT_EQ(range->minimum.values, std::vector<float>{10.0f});
        EXPECT_EQ(range->maximum.keys, std::vector<float>{0.0f});
        EXPECT_EQ(range->maximum.values, std::vector<float>{20.0f});
    }
    // Odd without the separator: everything in the lower curve, the upper one empty.
    EXPECT_EQ(e.size.minimum.keys, (std::vector<float>{0.0f, 2.0f}));
    EXPECT_TRUE(e.size.maximum.keys.empty());
    EXPECT_EQ(e.colorOverLife.colors, (std::vector<uint32_t>{0xff8000u, 0x0000ffu}));
    // A curve with a single key has the same value everywhere, here 0.5.
    EXPECT_FLOAT_EQ(e.numberOfEmitted.Evaluate(0.5f), 0.5f);
    // Assigning appends to what is there.
    Run("ps.sizeOverLife = {0, 1, 1, 0}");
    // The description gave the two keys 0 and 1, and the same list assigned again adds two more.
    // The key belongs to the emitter, yet it is assigned on the system, which passes it on.
    EXPECT_EQ(e.sizeOverLife.keys.size(), 4u);
    TLogCapture log(eLogError);
    // A centre takes exactly two numbers. Three are logged and change neither coordinate.
    Run("ps.center = {1, 2, 3}");
    EXPECT_TRUE(log.Contains("no field center in particle system"));
    EXPECT_EQ(e.centerX, 3.0f);
    Run("ps.center = {5, 6}");
    EXPECT_EQ(e.centerX, 5.0f);
    EXPECT_EQ(e.centerY, 6.0f);
}

TEST_F(ParticleBinding, UnknownEmitterTypesLeaveTheSystemWithoutEmitterAndSay)
{
    struct Case {
        const char* emitter;
        const char* logged;
    };
    // Emitter names are compared with their case, so 'Circle' is unknown. A text is logged as it
    // stands, while a missing type or one that is no text is logged by the name of its Lua type,
    // so 3 appears as "number".
    const Case cases[] = {
        {"{emitterType = 'Circle', radius = 20, velocity = {0, 1}}", "no emittertype Circle"},
        {"{emitterType = 'spiral'}", "no emittertype spiral"},
        {"{radius = 20}", "no emittertype nil"},
        {"{emitterType = 3}", "no emittertype number"},
        {"{emitterType = {}}", "no emittertype table"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so that a line logged by an earlier one cannot satisfy
        // the check.
        TLogCapture log(eLogError);
        TParticles* s = Make(std::string("{emitter = ") + c.emitter + "}");
        ASSERT_NE(s, nullptr) << c.emitter << m_error;
        EXPECT_EQ(s->emitter, nullptr) << c.emitter;
        EXPECT_TRUE(log.Contains(c.logged)) << c.emitter;
        // Without an emitter nothing steps.
        EXPECT_TRUE(Run("ps:update() ps:updateDraw()").empty());
    }
    // The other keys are still visited: numbers say they need an emitter, tables go silently.
    TLogCapture log(eLogError);
    Make("{emitter = {emitterType = 'Circle', radius = 20, velocity = {0, 1}}}");
    EXPECT_TRUE(log.Contains("no field radius in particle system"));
    EXPECT_FALSE(log.Contains("no field velocity"));
}

TEST_F(ParticleBinding, DescriptionsOfTheWrongShapeFailOrAreSkippedWithoutHarm)
{
    struct Case {
        const char* description;
        const char* error;  ///< part of the Lua error, or "" for a system
        const char* logged; ///< a log line, or ""
    };
    // The last description raises an error on any lookup of a missing key that goes through its
    // metatable. That new still gives a system shows that it does not ask for absent keys in that
    // way. The first description is empty, which calls new without an argument.
    const Case cases[] = {
        {"", "table expected", ""},
        {"5", "table expected", ""},
        {"'text'", "table expected", ""},
        {"{emitter = 5, images = 'a.png', imageCenter = 3}", "", ""},
        {"{creationRate = {}, maximum = true, warmup = print}", "", ""},
        {"{[1] = 5, [2] = 'x', [true] = 1, creationRate = 2}", "", ""},
        {"{creationRate = 'many'}", "", "no field creationRate in particle system"},
        {"{speed = 3}", "", "no field speed in particle system"},
        {"{emitter = {emitterType = 'point', velocity = 'fast'}}", "", "no field velocity in particle system"},
        {"{emitter = {emitterType = 'point', loops = true}}", "", "no field loops in particle system"},
        {"{emitter = {emitterType = 'point', [1] = 2}}", "", "no field 1 in particle system"},
        {"{emitter = {emitterType = 'point', center = {'a', 'b'}}}", "", "no field center in particle system"},
        {"{emitter = {emitterType = 'point', velocity = {0, 'x', 3}}}", "", ""},
        {"{emitter = {emitterType = 'image', image = 'missing.png'}}", "", ""},
        {"{emitter = {emitterType = 'image', image = 7, imageType = {}}}", "", ""},
        {"{images = {'missing1.png', 'missing2.png', 3, 'never.png'}}", "", ""},
        {"setmetatable({}, {__index = function() error('no') end})", "", ""},
    };
    for (const Case& c : cases) {
        TLogCapture log(eLogError);
        TParticles* s = Make(c.description);
        if (*c.error) {
            EXPECT_EQ(s, nullptr) << c.description;
            EXPECT_NE(m_error.find(c.error), std::string::npos) << c.description << ": " << m_error;
        } else {
            ASSERT_NE(s, nullptr) << c.description << ": " << m_error;
            // No back end is installed in this test, so stepping and drawing must also get through
            // without a renderer.
            EXPECT_TRUE(Run("ps:updateDraw()").empty()) << c.description;
        }
        // An empty text makes no claim: the case may log something or nothing.
        if (*c.logged)
            EXPECT_TRUE(log.Contains(c.logged)) << c.description;
    }
    // The wrong value types left the defaults alone.
    TParticles* s = Make("{creationRate = {}, maximum = true}");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->creationRate, 0);
    EXPECT_EQ(s->maximum, 0);
    // A list ends at its first element of another type.
    s = Make("{emitter = {emitterType = 'point', velocity = {0, 'x', 3}}, images = {'a.png', 3, 'b.png'}}");
    ASSERT_NE(s, nullptr);
    // The list stops at 'x', so only the number 0 arrives. One number is an odd count without a
    // separator, hence one lower key without a value and an empty upper curve.
    EXPECT_EQ(s->emitter->velocity.minimum.keys, std::vector<float>{0.0f});
    EXPECT_TRUE(s->emitter->velocity.minimum.values.empty());
    EXPECT_TRUE(s->emitter->velocity.maximum.keys.empty());
    // The path is kept although no such picture exists; loading and remembering the path are
    // separate matters.
    EXPECT_EQ(s->imagePaths, std::vector<std::string>{"a.png"});
    // The image emitter without a usable path or type: no points, colour mode.
    s = Make("{emitter = {emitterType = 'image', image = 7}}");
    auto* image = dynamic_cast<ImageEmitter*>(s->emitter.get());
    ASSERT_NE(image, nullptr);
    // With no picture read there is no pixel to emit from, but the emitter itself is still made.
    EXPECT_TRUE(image->points.empty());
    EXPECT_EQ(image->imageType, ImageEmitter::eColor);
}

TEST_F(ParticleBinding, TheImageEmitterReadsItsPictureWithoutThePrefix)
{
    TRGBImage picture;
    picture.width = 4;
    picture.height = 2;
    picture.pixels.assign(4 * 2 * 3, 90);
    const std::string path = m_dir / "shape.png";
    ASSERT_TRUE(WritePngRGB(path, picture));
    TParticles* s = Make("{emitter = {emitterType = 'image', image = 'zorpath:" + path + "', imageType = 'alpha'}}");
    ASSERT_NE(s, nullptr) << m_error;
    auto* e = dynamic_cast<ImageEmitter*>(s->emitter.get());
    ASSERT_NE(e, nullptr);
    // The prefix is taken off before the path is stored, so the file can be opened by it.
    EXPECT_EQ(e->path, path);
    EXPECT_EQ(e->imageType, ImageEmitter::eAlpha);
    // One point for each of the 4 x 2 pixels. The file is plain RGB, and in alpha mode all its
    // pixels count.
    EXPECT_EQ(e->points.size(), 8u);
    EXPECT_TRUE(e->pixelColors.empty());
    s = Make("{emitter = {emitterType = 'image', image = '" + path + "', imageType = 'color'}}");
    e = dynamic_cast<ImageEmitter*>(s->emitter.get());
    ASSERT_NE(e, nullptr);
    // Only the colour mode keeps the pixels' colours, one for each of the 8 pixels; in alpha mode
    // above the list stayed empty. This path has no prefix and is read just the same.
    EXPECT_EQ(e->pixelColors.size(), 8u);
}

TEST_F(ParticleBinding, SeveralImagesArePackedIntoOneAtlas)
{
    InstallBackEnd();
    const std::string a = Picture("a.png", 100, 100);
    const std::string b = Picture("b.png", 100, 100);
    const std::string c = Picture("c.png", 100, 100);
    // Cleared right before Make, because the texture and its uploads are recorded while the
    // description is read.
    m_backEnd->calls.clear();
    TParticles* s = Make("{images = {'zorpath:" + a + "', '" + b + "', '" + m_dir / "missing.png" + "', '" + c +
                         "'}, imageCenter = {{0, 1}, 'skipped', {0.2, 0.8, 0.1}, {0.25, 0.75}, {9, 9}}}");
    ASSERT_NE(s, nullptr) << m_error;
    // 101 x 101 cells need 256 x 256; the missing picture keeps its place as a frame without
    // area, so that image i stays the picture of path i.
    EXPECT_EQ(Calls("texture "), std::vector<std::string>{"texture 256x256x4"});
    // One upload for each picture that was read, none for the missing one. A side of 256 holds two
    // cells of 101, which take 202, so there is room for all three; a side of 128 holds only one.
    EXPECT_EQ(Calls("update ").size(), 3u);
    ASSERT_NE(s->atlas, nullptr);
    EXPECT_EQ(s->imagePaths, (std::vector<std::string>{a, b, m_dir / "missing.png", c}));
    ASSERT_EQ(s->images.size(), 4u);
    EXPECT_EQ(s->images[2].width, 0.0f);
    EXPECT_EQ(s->images[2].height, 0.0f);
    std::vector<std::pair<float, float>> corners;
    for (size_t i : {0u, 1u, 3u}) {
        const ParticleImage& frame = s->images[i];
        // Frames are in fractions of the atlas: 100 of 256 pixels, about 0.39. The extra pixel of
        // the 101 wide cell is not part of the frame.
        EXPECT_FLOAT_EQ(frame.width, 100.0f / 256.0f);
        EXPECT_FLOAT_EQ(frame.height, 100.0f / 256.0f);
        EXPECT_FLOAT_EQ(frame.aspect, 1.0f);
        EXPECT_LE(frame.left + frame.width, 1.0f);
        EXPECT_LE(frame.top + frame.height, 1.0f);
        corners.emplace_back(frame.left, frame.top);
    }
    // The three pictures are of the same size, so their corners are what shows that no two of them
    // were given the same place.
    EXPECT_NE(corners[0], corners[1]);
    EXPECT_NE(corners[1], corners[2]);
    EXPECT_NE(corners[0], corners[2]);
    // Entry i is image i's: the text leaves image 2 as it was, entry 3 has three numbers and
    // changes nothing, entry 4 is the last picture's and entry 5 names no picture.
    EXPECT_EQ(std::make_pair(s->images[0].centerX, s->images[0].centerY), std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(std::make_pair(s->images[1].centerX, s->images[1].centerY), std::make_pair(0.5f, 0.5f));
    EXPECT_EQ(std::make_pair(s->images[2].centerX, s->images[2].centerY), std::make_pair(0.5f, 0.5f));
    EXPECT_EQ(std::make_pair(s->images[3].centerX, s->images[3].centerY), std::make_pair(0.25f, 0.75f));
    // A particle on the missing picture's frame draws nothing; the others draw.
    s->particles.resize(4);
    for (int i = 0; i < 4; ++i) {
        s->particles[size_t(i)].life = 1.0f;
        s->particles[size_t(i)].size = 10.0f;
        s->particles[size_t(i)].imageIndex = i;
    }
    EXPECT_EQ(s->BuildVertices(), 3);
    s->particles.clear();
    // The system draws from the atlas.
    s->emitter = std::make_unique<PointEmitter>();
    m_backEnd->calls.clear();
    // No particle is left at this point, so the check is about the atlas being bound once and not
    // about triangles.
    s->Draw();
    EXPECT_EQ(Calls("bind texture ").size(), 1u);
}

TEST_F(ParticleBinding, TheAtlasStopsAtTheBackEndsLimitAndEmptyListsGetTheSmallestOne)
{
    InstallBackEnd();
    // Set before Make, because the size of the atlas is chosen while the images are read.
    m_backEnd->maxTextureSize = 128;
    const std::string a = Picture("a.png", 100, 100);
    const std::string b = Picture("b.png", 100, 100);
    const std::string big = Picture("big.png", 300, 20);
    TLogCapture log(eLogError);
    TParticles* s = Make("{images = {'" + a + "', '" + big + "', '" + b + "'}}");
    ASSERT_NE(s, nullptr) << m_error;
    // The first picture's cell of 101 fits into 128. The one that is 300 wide cannot fit at all,
    // and the last finds no room beside or below the first, as 101 + 101 is 202.
    EXPECT_EQ(Calls("texture "), std::vector<std::string>{"texture 128x128x4"});
    // The pictures that found no room keep their places without area.
    ASSERT_EQ(s->images.size(), 3u);
    EXPECT_GT(s->images[0].width, 0.0f);
    EXPECT_EQ(s->images[1].width, 0.0f);
    EXPECT_EQ(s->images[2].width, 0.0f);
    EXPECT_TRUE(log.Contains("big.png does not fit"));
    EXPECT_TRUE(log.Contains("b.png does not fit"));
    m_backEnd->calls.clear();
    s = Make("{images = {}}");
    ASSERT_NE(s, nullptr);
    // A list without pictures still gets its texture, though no frames.
    EXPECT_EQ(Calls("texture "), std::vector<std::string>{"texture 128x128x4"});
    EXPECT_TRUE(s->images.empty());
}

// Each imageCenter entry is the centre of the image at its own place in the list: one that is no
// table, or a hole, moves no later entry onto another image; keys that are no place are passed over.
TEST_F(ParticleBinding, EachImageCenterEntryKeepsItsPlace)
{
    InstallBackEnd();
    // Only the first path carries the prefix, so both forms of path are mixed in one list.
    const std::string images = "{'zorpath:" + Picture("a.png", 10, 10) + "', '" + Picture("b.png", 10, 10) + "', '" +
                               Picture("c.png", 10, 10) + "'}";
    struct TCase {
        const char* centers;
        std::vector<std::pair<float, float>> expected;
    };
    // Worked out for the second case: entry 3 is the third image's centre and entry 1 the first's,
    // whatever order Lua walks them in, and the second image keeps the default 0.5, 0.5. In the
    // third case the empty table has no two numbers and changes nothing, and the fourth entry has
    // no image to go to.
    const TCase cases[] = {
        {"{false, {0.25, 0.75}}", {{0.5f, 0.5f}, {0.25f, 0.75f}, {0.5f, 0.5f}}},
        {"{[3] = {0, 1}, [1] = {1, 0}}", {{1.0f, 0.0f}, {0.5f, 0.5f}, {0.0f, 1.0f}}},
        {"{'x', {}, {0.25, 0.75}, {1, 1}}", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.25f, 0.75f}}},
        {"{[0] = {0, 0}, [1.5] = {0, 0}, first = {0, 0}, [-1] = {0, 0}}", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}},
    };
    for (const TCase& c : cases) {
        // Lua walks the named keys of a table in no promised order, so writing images before
        // imageCenter does not ensure that they are met in that order.
        TParticles* s = Make("{images = " + images + ", imageCenter = " + c.centers + "}");
        ASSERT_NE(s, nullptr) << m_error;
        ASSERT_EQ(s->images.size(), 3u);
        std::vector<std::pair<float, float>> centers;
        for (const ParticleImage& frame : s->images)
            centers.emplace_back(frame.centerX, frame.centerY);
        EXPECT_EQ(centers, c.expected) << c.centers;
    }
}

TEST_F(ParticleBinding, OneImageIsTheSystemsOwnPicture)
{
    InstallBackEnd();
    const std::string tall = Picture("tall.png", 50, 100);
    TParticles* s = Make("{images = {'zorpath:" + tall + "'}, imageCenter = {{0.1, 0.9}}}");
    ASSERT_NE(s, nullptr) << m_error;
    EXPECT_EQ(s->imagePaths, std::vector<std::string>{tall});
    // A single picture needs no packing: the system draws from its picture directly and makes no
    // atlas.
    EXPECT_EQ(s->atlas, nullptr);
    EXPECT_NE(s->picture->GetSprite(), nullptr);
    ASSERT_EQ(s->images.size(), 1u);
    const ParticleImage& frame = s->images[0];
    EXPECT_EQ(frame.left, 0.0f);
    // Without an atlas the frame covers the whole picture, so its width is 1 and not a fraction.
    EXPECT_EQ(frame.width, 1.0f);
    // The aspect is height over width: 100 / 50 = 2.
    EXPECT_FLOAT_EQ(frame.aspect, 2.0f);
    EXPECT_FLOAT_EQ(frame.centerX, 0.1f);
    // A single picture that fails still has its frame, square.
    s = Make("{images = {'" + m_dir / "missing.png" + "'}}");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->images.size(), 1u);
    // Unlike a missing picture in an atlas, whose frame has no area, this frame stays whole, and
    // the missing sprite is what tells of the failure.
    EXPECT_EQ(s->images[0].aspect, 1.0f);
    EXPECT_EQ(s->picture->GetSprite(), nullptr);
}

TEST_F(ParticleBinding, WarmUpRunsAtCreationOnly)
{
    TParticles* s = Make("{warmup = 5, creationRate = 10, maximum = 10, emitter = {emitterType = 'point', "
                         "numberOfEmitted = {0, 1}, life = {0, 100, 0, 100}}}");
    ASSERT_NE(s, nullptr) << m_error;
    EXPECT_EQ(s->warmup, 5);
    // Each update moves the clock by 0.0166, so five updates give 0.083.
    EXPECT_NEAR(s->emitter->time, 5 * 0.0166f, 1e-4f);
    // One particle is born in each update, and with a life of 100 none of them dies during the
    // test.
    EXPECT_EQ(s->liveCount, 5);
    Run("ps.warmup = 50");
    // The assigned number is stored but runs no updates: the clock below still stands at five
    // steps.
    EXPECT_EQ(s->warmup, 50);
    EXPECT_NEAR(s->emitter->time, 5 * 0.0166f, 1e-4f);
    Run("ps:update()");
    EXPECT_NEAR(s->emitter->time, 6 * 0.0166f, 1e-4f);
    EXPECT_EQ(s->liveCount, 6);
}

TEST_F(ParticleBinding, AWarmUpBeyondTheBoundRunsTheBoundOnly)
{
    // The emitter's clock tells how many updates ran. A count of a billion or two updates from
    // a script would hold the game for minutes.
    const std::string emitter = ", emitter = {emitterType = 'point', duration = 1e9}}";
    struct Case {
        const char* warmup;
        int updates;
    };
    // 1e10 does not fit into a 32 bit integer, and 2147483647 is the largest one. Both must end at
    // the bound, while 7 lies under it and runs in full.
    for (const Case& c : {Case{"1e10", kMaxWarmUpUpdates}, Case{"2147483647", kMaxWarmUpUpdates}, Case{"7", 7}}) {
        TParticles* s = Make(std::string("{warmup = ") + c.warmup + emitter);
        ASSERT_NE(s, nullptr) << c.warmup << ": " << m_error;
        // The clock is a float summed over thousands of steps, so the tolerance leaves room for
        // the rounding that piles up.
        EXPECT_NEAR(s->emitter->time, float(c.updates) * 0.0166f, 0.5f) << c.warmup;
    }
}

// Given to SetQuitPendingCheck, it makes any question about a pending quit come out as yes.
bool QuitIsPending()
{
    return true;
}

TEST_F(ParticleBinding, AWarmUpIsBoundedByItsWorkAndEndsOnAPendingQuit)
{
    // Every slot is filled by the first update and lives on: 100001 units of work per update. The
    // chunk is named as a scene's container names it.
    const std::string code =
        "ps = particleSystem:new({warmup = 10000, creationRate = 100000, maximum = 100000, "
        "emitter = {emitterType = 'point', duration = 1e9, numberOfEmitted = {0, 1e9}, "
        "life = {0, 1e9, 0, 1e9}}})";
    struct TCase {
        const char* what;
        bool quit;
        int64_t updates;
        const char* line;
    };
    // The count of updates is the bound of the work divided by the work of one update, rounded up,
    // as the update that reaches the bound still runs whole. One update costs the live particles
    // plus one, so adding the live particles before dividing rounds up: with a bound of 1000000,
    // for example, 1100000 / 100001 gives 10. With a quit pending, not even the first update runs.
    const TCase kCases[] = {
        {"the work", false, (kMaxParticleLeadWork + kMaxLiveParticles) / (kMaxLiveParticles + 1),
         "the bound of the work before a first frame"},
        {"a quit", true, 0, "the player is to end"},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // The check is a global setting, so the former one is remembered here and put back once
        // the script is done. Null in the first case takes away any check, so that only the work
        // can stop the warm-up.
        const TQuitPendingCheck previous = SetQuitPendingCheck(c.quit ? &QuitIsPending : nullptr);
        TLogCapture log(eLogInfo);
        {
            // The inner block limits the watchdog to loading and running the script.
            TWatchdog watchdog("a warm-up over 100000 particles ran on");
            // Lua shows a chunk name that starts with "=" as it stands, without that sign, and so
            // the log can name the container. Make gives no way to name its chunk, so the script
            // is loaded directly.
            ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "=particle container \"Fire\""), 0);
            ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
        }
        SetQuitPendingCheck(previous);
        TParticles* s = System("ps");
        ASSERT_NE(s, nullptr);
        EXPECT_NEAR(s->emitter->time, float(c.updates) * 0.0166f, 1e-3f);
        // The first update already fills all slots and nothing dies, so the count is either the
        // full bound or, when no update ran, zero.
        EXPECT_EQ(s->liveCount, c.updates > 0 ? kMaxLiveParticles : 0);
        EXPECT_EQ(log.Texts(),
                  std::vector<std::string>{
                      "Particle system made in particle container \"Fire\": the warm-up asks for 10000 "
                      "updates before the first frame; " +
                      std::to_string(c.updates) + " ran (" + c.line + ")."});
        // Frees the large system before the next case, which then cannot find the old one in ps
        // either.
        Run("ps = nil collectgarbage()");
    }
    // A script's own call is named by its place.
    TLogCapture log(eLogWarning);
    // Without creationRate no particle is born and each update costs little, so this warm-up meets
    // the bound on the number of updates and not the one on the work.
    ASSERT_NE(Make("{warmup = 1e9, emitter = {emitterType = 'point', duration = 1e9}}"), nullptr) << m_error;
    ASSERT_EQ(log.Texts().size(), 1u);
    // Lua names a chunk loaded from text by its source, shortened when it is long, so only the
    // beginning is compared.
    EXPECT_EQ(
        log.Texts()[0].rfind("Particle system made in [string \"ps = particleSystem:new({warmup = 1e9", 0),
        0u)
        << log.Texts()[0];
    EXPECT_NE(
        log.Texts()[0].find("the warm-up asks for 1000000000 updates before the first frame; 10000 ran (the "
                            "bound of their number)."),
        std::string::npos)
        << log.Texts()[0];
}

TEST_F(ParticleBinding, AMaximumBeyondTheBoundKeepsTheBoundAlive)
{
    // A billion particles asked for in one update would be tens of gigabytes of records.
    TParticles* s = Make("{creationRate = 1e9, maximum = 1e9, emitter = {emitterType = 'point', "
                         "numberOfEmitted = {0, 1e9}, life = {0, 100, 0, 100}}}");
    ASSERT_NE(s, nullptr) << m_error;
    // The first update fills the system up to the bound, and the second must not take it further.
    // With a life of 100 no particle dies in between to make room.
    EXPECT_TRUE(Run("ps:update() ps:update()").empty());
    EXPECT_EQ(s->liveCount, kMaxLiveParticles);
    EXPECT_EQ(s->particles.size(), size_t(kMaxLiveParticles));
}

TEST_F(ParticleBinding, ACollectedOrTakenSystemIsLeftAlone)
{
    ASSERT_NE(Make("{emitter = {emitterType = 'point'}}"), nullptr);
    // The first explicit __gc deletes the system and empties the box. What follows must then do
    // nothing and raise no error, and the second __gc must not delete again.
    EXPECT_TRUE(Run("ps:__gc() ps:update() ps:draw() ps:updateDraw() ps.creationRate = 3 ps:__gc()").empty());
    // The global still holds the userdata, so null here means an emptied box.
    EXPECT_EQ(System("ps"), nullptr);
    // Collection deletes what the userdata still holds (the sanitizer tree sees any leak).
    Make("{emitter = {emitterType = 'circle'}}");
    Run("ps = nil collectgarbage()");
}

/// Every key the writer knows, with values that survive six decimals.
TParticles FullDescription(std::unique_ptr<Emitter> e)
{
    TParticles s;
    s.warmup = 2;
    s.creationRate = 6;
    s.maximum = 40;
    s.additive = false;
    s.imagePaths = {"gfx/one.png", "gfx/two.png"};
    s.imageInterval = 0.125;
    e->centerX = 12.5f;
    e->centerY = -4.0f;
    e->length = 3.0f;
    e->angle = 0.5f;
    e->sizeX = 20.0f;
    e->sizeY = 10.0f;
    e->radius = 30.0f;
    e->innerRadius = 5.0f;
    e->duration = 2.0f;
    e->loops = 3;
    e->directionToRotation = true;
    e->directionToRotationOffset = 0.25f;
    float v = 1.0f;
    // v goes up by one for each range and curve, so no two keys share their numbers and a mix-up
    // between two of them would show in the text.
    for (ValueRange* range : {&e->emissionDirection, &e->visibility, &e->velocity, &e->life, &e->size, &e->spin,
                              &e->rotation, &e->angularVelocity, &e->motionRandomness, &e->weight}) {
        // Before the -10000 stand two points of the lower curve, v at 0 and v + 0.5 at 1; after it
        // stands one point of the upper curve, v + 1 at 0. The count is odd, so the separator is
        // needed. velocity is the third range, with v = 3, which makes its upper value the 4 that
        // the round trip checks.
        range->Parse({0.0f, v, 1.0f, v + 0.5f, -10000.0f, 0.0f, v + 1.0f});
        v += 1.0f;
    }
    for (Curve* curve : {&e->velocityOverLife, &e->angularVelocityOverLife, &e->motionRandomnessOverLife,
                         &e->sizeOverLife, &e->spinOverLife, &e->weightOverLife, &e->visibilityOverLife,
                         &e->numberOfEmitted}) {
        curve->Parse({0.0f, v, 0.5f, -v});
        v += 1.0f;
    }
    // Colours pass through the same list of floats as the other curves. A 24 bit colour fits a
    // float exactly, so 0xff8000 loses nothing.
    e->colorOverLife.Parse({0.0f, float(0xff8000), 1.0f, float(0x00ff)});
    // Moved last, as e is empty from here on.
    s.emitter = std::move(e);
    return s;
}

TEST_F(ParticleBinding, TheWritersTextReadsBackToTheSameText)
{
    std::vector<std::unique_ptr<Emitter>> emitters;
    emitters.push_back(std::make_unique<CircleEmitter>());
    emitters.push_back(std::make_unique<LineEmitter>());
    auto image = std::make_unique<ImageEmitter>();
    image->path = "gfx/shape.png";
    image->imageType = ImageEmitter::eColor;
    emitters.push_back(std::move(image));
    for (auto& emitter : emitters) {
        // Takes the emitter out of the list, so each one serves for a single pass.
        TParticles original = FullDescription(std::move(emitter));
        std::string text;
        original.ToLuaText(text);
        TParticles* read = Make(text);
        ASSERT_NE(read, nullptr) << m_error << "\n" << text;
        std::string again;
        read->ToLuaText(again);
        // Comparing the two texts covers all that the writer writes without naming each field. The
        // checks after it compare two values directly with what was set, since a fault shared by
        // writer and reader could leave the texts equal.
        EXPECT_EQ(again, text);
        EXPECT_EQ(read->imageInterval, 0.125);
        EXPECT_EQ(read->emitter->velocity.maximum.values, std::vector<float>{4.0f});
        // The stored form with random images and one image as well.
        original.randomImage = true;
        original.imagePaths = {"gfx/one.png"};
        text.clear();
        original.ToLuaText(text);
        read = Make(text);
        ASSERT_NE(read, nullptr) << m_error;
        again.clear();
        read->ToLuaText(again);
        EXPECT_EQ(again, text);
    }
}

using ParticleStartup = TScriptingTest;

TEST_F(ParticleStartup, TheScriptHostOpensTheBindingAndReadsTheSamplesDust)
{
    // This fixture does not open the binding itself, so the global must come from the start of the
    // script host.
    EXPECT_TRUE(IsStartupLuaGlobal(u"particleSystem"));
    // The lighthouse's dust, stored as the writer writes it, reads back to the same text.
    const TZorObjRef lighthouse = Object(u"(4,1)");
    const TZorObjRef dust = lighthouse.GetLink(XmlId::SceneParticleSystem);
    ASSERT_FALSE(dust.IsEmpty());
    const std::string stored = dust.GetString(XmlId::ParticleContainerSettings).ToUTF8();
    ASSERT_FALSE(stored.empty());
    TLogCapture log(eLogError);
    // The stored settings are the text of a Lua table and can stand as they are between the
    // brackets of the call.
    ASSERT_TRUE(Run("dust = particleSystem:new(" + stored + ")").empty());
    lua_getglobal(L, "dust");
    auto** box = static_cast<TParticles**>(luaL_testudata(L, -1, kParticlesMetatable));
    lua_pop(L, 1);
    // Null here would mean that dust is no system userdata; the next check is for a box without a
    // system.
    ASSERT_NE(box, nullptr);
    ASSERT_NE(*box, nullptr);
    EXPECT_NE(dynamic_cast<CircleEmitter*>((*box)->emitter.get()), nullptr);
    std::string written;
    (*box)->ToLuaText(written);
    EXPECT_EQ(written, stored);
    EXPECT_FALSE(log.Contains("no field"));
    EXPECT_FALSE(log.Contains("no emittertype"));
    // One short loop: every particle has faded out and died within a second of steps.
    for (int i = 0; i < 60; ++i)
        Run("dust:update()");
    // Sixty updates make 60 * 0.0166 = 0.996 seconds.
    EXPECT_EQ((*box)->liveCount, 0);
    // Dead particles may keep their records, so these are checked as well: each must have faded to
    // 0.
    for (const ParticleRecord& p : (*box)->particles)
        EXPECT_EQ(p.visibility, 0.0f);
    // The stack is back at the height noted by the fixture, so neither the binding nor the lookup
    // above has left a value on it.
    EXPECT_EQ(lua_gettop(L), m_iTop);
}

} // namespace
