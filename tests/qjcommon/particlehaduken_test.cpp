// The particle system of scripts: the generator's sequence and its per-thread
// instances, curves, ranges and the emitter clock, the update's creation and
// retirement rules, image choice, the vertex layout, and the description text
// with its read-back through a bare Lua state.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include "qjcommon/particleHaduken.h"
#include "support/luarun.h"

namespace
{

TEST(ParticleRandom, SeededSequence)
{
    RandomGenerator g;
    g.Seed(88172645463325252ull);
    EXPECT_NEAR(g.Next(), 0.68980, 5e-6);
    EXPECT_NEAR(g.Next(), 0.51626, 5e-6);
    RandomGenerator fresh;
    RandomGenerator seeded;
    // A new generator already starts from the default seed, so seeding with it changes nothing.
    seeded.Seed(RandomGenerator::kDefaultSeed);
    EXPECT_EQ(fresh.Next(), seeded.Next());
}

TEST(ParticleRandom, AudioThreadDrawsDoNotDisturbTheMainSequence)
{
    // Earlier tests on this thread may have drawn from the same instance, so it goes back to the
    // start of the default sequence.
    ParticleRandom().Seed(RandomGenerator::kDefaultSeed);
    std::vector<double> expected;
    {
        RandomGenerator reference;
        for (int i = 0; i < 1000; ++i)
            expected.push_back(reference.Next());
    }
    std::atomic<bool> stop{false};
    std::atomic<int> audioDraws{0};
    // Keep ASSERTs out of the stretch from here to join: they return from the test, and destroying
    // a std::thread that was not joined ends the program.
    std::thread audio([&] {
        while (!stop.load()) {
            const float f = RandomFloat(2.0f);
            if (f >= 0.0f && f <= 2.0f)
                audioDraws.fetch_add(1);
        }
    });
    std::vector<double> drawn;
    TParticles system;
    system.emitter = std::make_unique<Emitter>();
    for (int i = 0; i < 1000; ++i)
        drawn.push_back(ParticleRandom().Next());
    // The main loop may finish before the thread has started, so wait until it has really drawn.
    // Only draws from 0 to 2 are counted, and the wait relies on them.
    while (audioDraws.load() < 100)
        std::this_thread::yield();
    stop = true;
    audio.join();
    // Compared exactly: one draw taken from this sequence by the other thread would shift the
    // values after it.
    EXPECT_EQ(drawn, expected);
}

TEST(ParticleCurves, EvaluateAlongSegments)
{
    Curve c;
    c.Parse({0.0f, 10.0f, 1.0f, 20.0f});
    struct TCase {
        float t, expected;
    };
    // Keys are given as time and value pairs. After the last key the value is held (20 at time 2),
    // but before the first key the first segment is extended: 10 + (-0.5) * 10 = 5.
    for (const TCase& k : {TCase{0.5f, 15.0f}, TCase{2.0f, 20.0f}, TCase{-0.5f, 5.0f}, TCase{0.0f, 10.0f}})
        EXPECT_FLOAT_EQ(c.Evaluate(k.t), k.expected) << k.t;
    Curve one;
    one.Parse({0.3f, 7.0f});
    EXPECT_FLOAT_EQ(one.Evaluate(-3.0f), 7.0f);
    EXPECT_FLOAT_EQ(one.Evaluate(9.0f), 7.0f);
    EXPECT_FLOAT_EQ(Curve().Evaluate(0.5f), 0.0f);
    Curve equalKeys;
    equalKeys.Parse({0.0f, 0.0f, 0.5f, 1.0f, 0.5f, 3.0f});
    // Keys 0.5 and 0.5: the width counts as 1.
    EXPECT_FLOAT_EQ(equalKeys.Evaluate(0.25f), 0.5f);
    // At the time shared by two keys the first one counts, so the value is 1 and not 3.
    EXPECT_FLOAT_EQ(equalKeys.Evaluate(0.5f), 1.0f);
}

TEST(ParticleCurves, ColourCurveInterpolatesPerChannel)
{
    ColorCurve c;
    c.Parse({0.0f, float(0x0000FF), 1.0f, float(0xFF0000)});
    // Red rises from 0 to 255 while blue falls from 255 to 0. Both are 127.5 in the middle, which
    // is cut to 127, or 0x7F.
    EXPECT_EQ(c.Evaluate(0.5f), 0x7F007Fu);
    EXPECT_EQ(c.Evaluate(2.0f), 0xFF0000u);
    ColorCurve single;
    single.Parse({0.0f, float(0x123456)});
    EXPECT_EQ(single.Evaluate(0.7f), 0x123456u);
}

TEST(ParticleCurves, ColourChannelsOutsideTheirRangeAreClamped)
{
    // Keys closer than a channel step: a time before them gives a fraction of about -1.6e7.
    ColorCurve c;
    c.Parse({0.99f, float(0x0000FF), 0.99000006f, float(0xFF0000)});
    // That fraction drives red far below 0 and blue to about 4.2e9, more than an int can hold.
    // Clamped, they become 0 and 255, the colour of the first key.
    EXPECT_EQ(c.Evaluate(0.0f), 0x0000FFu);
    EXPECT_EQ(c.Evaluate(2.0f), 0xFF0000u);
    EXPECT_EQ(c.Evaluate(std::numeric_limits<float>::quiet_NaN()), 0u);
}

TEST(ParticleCurves, RangeParsing)
{
    ValueRange odd;
    // With an odd count the separator -10000 splits the list: pairs before it form the minimum
    // curve, pairs after it the maximum. The second argument of Evaluate blends from minimum at 0
    // to maximum at 1.
    odd.Parse({0.0f, 1.0f, -10000.0f, 0.0f, 3.0f});
    for (float t : {0.0f, 0.5f, 4.0f}) {
        EXPECT_FLOAT_EQ(odd.Evaluate(t, 0.0f), 1.0f);
        EXPECT_FLOAT_EQ(odd.Evaluate(t, 1.0f), 3.0f);
    }
    ValueRange even;
    // An even count is split in half, here one pair each. Blend 0.5 then gives 1 + 0.5 * (3 - 1) =
    // 2.
    even.Parse({0.0f, 1.0f, 0.0f, 3.0f});
    EXPECT_EQ(even.minimum.keys, (std::vector<float>{0.0f}));
    EXPECT_EQ(even.minimum.values, (std::vector<float>{1.0f}));
    EXPECT_EQ(even.maximum.values, (std::vector<float>{3.0f}));
    EXPECT_FLOAT_EQ(even.Evaluate(0.0f, 0.5f), 2.0f);
}

TEST(ParticleEmitters, ClockLoopsTwiceThenStops)
{
    Emitter e;
    e.loops = 2;
    e.duration = 1.0f;
    int restarts = 0;
    float previous = 0.0f;
    // 200 steps of 0.0166 s make 3.32 s, longer than two loops of 1 s. A restart shows as the time
    // falling; after the second loop the clock stays at 1, so one fall is seen.
    for (int i = 0; i < 200; ++i) {
        e.Advance(0.0166f);
        if (e.time < previous)
            ++restarts;
        previous = e.time;
    }
    EXPECT_EQ(restarts, 1);
    EXPECT_FLOAT_EQ(e.time, 1.0f);
    EXPECT_FLOAT_EQ(e.normalizedTime, 1.0f);
    Emitter endless;
    for (int i = 0; i < 200; ++i)
        endless.Advance(0.0166f);
    EXPECT_LT(endless.time, 1.0f);
}

TEST(ParticleEmitters, ShapesPlaceWithinTheirBounds)
{
    CircleEmitter circle;
    circle.centerX = 100;
    circle.centerY = 50;
    circle.radius = 20;
    circle.innerRadius = 10;
    BoxEmitter box;
    box.sizeX = 40;
    box.sizeY = 10;
    for (int i = 0; i < 100; ++i) {
        ParticleRecord p;
        circle.SpawnParticle(p);
        const float d = std::hypot(p.x - 100.0f, p.y - 50.0f);
        EXPECT_GE(d, 9.999f);
        EXPECT_LE(d, 20.001f);
        box.SpawnParticle(p);
        // The box lies around the origin unless moved, so the bounds are half its sizes.
        EXPECT_LE(std::abs(p.x), 20.0f);
        EXPECT_LE(std::abs(p.y), 5.0f);
    }
    ImageEmitter image;
    image.imageType = ImageEmitter::eColor;
    // Two RGBA pixels: the first has alpha 0 and gives no point, the second is opaque and gives
    // the only one. Further down, alpha 127 is still too low for a point.
    const uint8_t pixels[] = {0, 0, 0, 0, 10, 20, 30, 255};
    image.SetPixels(pixels, 2, 1);
    ASSERT_EQ(image.points.size(), 1u);
    ParticleRecord p;
    image.SpawnParticle(p);
    EXPECT_FLOAT_EQ(p.x, 0.0f); // point (1, 0) less the half width 1
    EXPECT_EQ(p.red, 10);
    EXPECT_EQ(p.blue, 30);
    ImageEmitter transparent;
    const uint8_t clear[] = {9, 9, 9, 127};
    transparent.SetPixels(clear, 1, 1);
    EXPECT_TRUE(transparent.points.empty());
}

/// A system with a point emitter whose particles live `life` seconds.
TParticles MakeSystem(float emitted, int rate, int maximum, float life)
{
    TParticles s;
    s.emitter = std::make_unique<PointEmitter>();
    s.emitter->numberOfEmitted.Parse({0.0f, emitted});
    // Minimum and maximum are equal, so the blend between them cannot change how long particles
    // live.
    s.emitter->life.Parse({0.0f, life, 0.0f, life});
    s.emitter->visibilityOverLife.Parse({0.0f, 1.0f});
    s.emitter->visibility.Parse({0.0f, 1.0f, 0.0f, 1.0f});
    s.creationRate = rate;
    s.maximum = maximum;
    return s;
}

TEST(ScriptParticles, HalfAParticlePerUpdateCreatesOneEverySecondUpdate)
{
    // Fractions are carried over: the first update reaches 0.5 and creates nothing, the second
    // reaches 1 and creates one. The rate, maximum and life are too large to interfere.
    TParticles s = MakeSystem(0.5f, 10, 100, 100.0f);
    std::vector<int> counts;
    for (int i = 0; i < 6; ++i) {
        s.Update(false, 0, 0, true);
        counts.push_back(s.liveCount);
    }
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 1, 2, 2, 3}));
}

TEST(ScriptParticles, EmissionCountsOutsideIntAndDurationsOfZeroOrLess)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct TCase {
        float duration;
        std::vector<float> emitted;
        int live; ///< after one update, 10 created at most
    };
    // The emission curve runs from 1 to 5, so one live particle shows that it was read at time 0.
    // A count of 1e10 is cut to the creation rate of 10; negative, infinite and NaN counts create
    // nothing.
    const TCase cases[] = {
        {0.0f, {0.0f, 1.0f, 1.0f, 5.0f}, 1}, // read at the start
        {-1.0f, {0.0f, 1.0f, 1.0f, 5.0f}, 1},
        {nan, {0.0f, 1.0f, 1.0f, 5.0f}, 1},
        {1.0f, {0.0f, 1e10f}, 10},
        {1.0f, {0.0f, -1e10f}, 0},
        {1.0f, {0.0f, inf}, 0},
        {1.0f, {0.0f, nan}, 0},
    };
    for (const TCase& c : cases) {
        TParticles s = MakeSystem(0.0f, 10, 100, 100.0f);
        s.emitter->numberOfEmitted = Curve();
        s.emitter->numberOfEmitted.Parse(c.emitted);
        s.emitter->duration = c.duration;
        s.Update(false, 0, 0, true);
        EXPECT_EQ(s.liveCount, c.live) << c.duration << " " << c.emitted[1];
        EXPECT_FALSE(std::isnan(s.emitter->normalizedTime));
        // An infinity or NaN in the accumulator would stay there through later additions, so it is
        // checked after a second update.
        s.Update(false, 0, 0, true);
        EXPECT_TRUE(std::isfinite(s.emitter->emissionAccumulator));
    }
}

TEST(ScriptParticles, MaximumLimitsLiveParticlesAndExpiredSlotsAreReused)
{
    // 100 particles are asked for per update but only 10 may live, each for 0.05 s, so old ones
    // must expire before new ones fit.
    TParticles s = MakeSystem(100.0f, 100, 10, 0.05f);
    for (int i = 0; i < 20; ++i) {
        s.Update(false, 0, 0, true);
        EXPECT_LE(s.liveCount, 10);
        int alive = 0;
        // Age -1 marks a free slot; the number of other slots must agree with liveCount.
        for (const ParticleRecord& p : s.particles)
            alive += p.age != -1.0f ? 1 : 0;
        EXPECT_EQ(alive, s.liveCount);
    }
}

TEST(ScriptParticles, RandomImagesUseEveryIndex)
{
    TParticles s = MakeSystem(30.0f, 30, 30, 100.0f);
    s.images.resize(3);
    s.randomImage = true;
    s.Update(false, 0, 0, true);
    bool seen[3] = {};
    for (const ParticleRecord& p : s.particles) {
        // These are ASSERTs because the index is used to write into seen just below.
        ASSERT_GE(p.imageIndex, 0);
        ASSERT_LT(p.imageIndex, 3);
        seen[p.imageIndex] = true;
    }
    // With 30 even draws, the chance of missing one of three images is about 3 * (2/3)^30, or
    // 0.00002.
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

TEST(ScriptParticles, ImageIntervalSwitchesEverySevenUpdates)
{
    TParticles s = MakeSystem(1.0f, 1, 1, 100.0f);
    s.images.resize(2);
    s.imageInterval = 0.1;
    s.Update(false, 0, 0, true);
    ASSERT_EQ(s.particles.size(), 1u);
    std::vector<int> indices;
    for (int i = 0; i < 21; ++i) {
        s.Update(false, 0, 0, true);
        indices.push_back(s.particles[0].imageIndex);
    }
    std::vector<int> expected;
    // Integer division gives index 0 for updates 1 to 6, 1 for 7 to 13, 0 for 14 to 20 and 1 at
    // 21. This fits a step of 0.0166 s, where six steps make 0.0996 and seven 0.1162, with the
    // interval counted afresh after each switch; a carried remainder would switch at 13 (0.2158).
    for (int i = 1; i <= 21; ++i)
        expected.push_back((i / 7) % 2);
    EXPECT_EQ(indices, expected);
}

TEST(ScriptParticles, WithoutEmitterNothingHappens)
{
    TParticles s;
    s.creationRate = 5;
    s.maximum = 5;
    s.images.resize(1);
    s.Update(false, 0, 0, true);
    // This test sets up no graphics interface, so Draw has to return before it needs one, although
    // an image is present.
    s.Draw();
    EXPECT_TRUE(s.particles.empty());
    EXPECT_TRUE(s.vertices.empty());
}

TEST(ScriptParticles, VerticesCarryCornersUvColourAndCentre)
{
    TParticles s = MakeSystem(1.0f, 1, 1, 100.0f);
    ParticleImage image;
    image.left = 0.25f;
    image.top = 0.5f;
    image.width = 0.25f;
    image.height = 0.5f;
    image.aspect = 2.0f;
    s.images.push_back(image);
    s.Update(false, 0, 0, true);
    ParticleRecord& p = s.particles.at(0);
    p.x = 10;
    p.y = 20;
    p.size = 8;
    p.red = 200;
    p.green = 100;
    p.blue = 50;
    p.visibility = 0.5f;
    p.rotation = 0.25f;
    p.scale = 1.5f;
    ASSERT_EQ(s.BuildVertices(), 1);
    const float* v = s.vertices.data();
    // Aspect 2 makes the quad 8 / 2 = 4 wide and 8 high around (10, 20). The corners run round
    // from the one with the smallest x and y. Rotation and scale do not move them but travel as
    // separate values.
    const float xs[4] = {8, 12, 12, 8};
    const float ys[4] = {16, 16, 24, 24};
    for (int c = 0; c < 4; ++c, v += kParticleVertexFloats) {
        EXPECT_FLOAT_EQ(v[0], xs[c]);
        EXPECT_FLOAT_EQ(v[1], ys[c]);
        uint8_t color[4];
        // The colour is 4 bytes stored in the place of v[4], hence the memcpy. Each channel is
        // multiplied by the visibility 0.5: red 200 becomes 100, and alpha 255 becomes 127.
        std::memcpy(color, reinterpret_cast<const uint8_t*>(v) + 16, 4);
        EXPECT_EQ(color[0], 100);
        EXPECT_EQ(color[1], 50);
        EXPECT_EQ(color[2], 25);
        EXPECT_EQ(color[3], 127);
        EXPECT_FLOAT_EQ(v[5], 10.0f);
        EXPECT_FLOAT_EQ(v[6], 20.0f);
        EXPECT_FLOAT_EQ(v[7], 0.25f);
        EXPECT_FLOAT_EQ(v[8], 1.5f);
    }
    const float* first = s.vertices.data();
    EXPECT_FLOAT_EQ(first[2], 0.25f);
    EXPECT_FLOAT_EQ(first[3], 0.5f);
    EXPECT_FLOAT_EQ(first[2 + 2 * kParticleVertexFloats], 0.5f);
    EXPECT_FLOAT_EQ(first[3 + 2 * kParticleVertexFloats], 1.0f);
    // An expired record is left out.
    p.age = p.life + 1.0f;
    EXPECT_EQ(s.BuildVertices(), 0);
}

TParticles DescriptionFixture()
{
    // These values are tied to description.txt and to the results in
    // TextReadsBackToTheSameNumbers, so change them together. Spin stays unset and is written as
    // the bare separator.
    TParticles s;
    s.warmup = 3;
    s.creationRate = 4;
    s.maximum = 50;
    s.additive = false;
    s.imagePaths = {"gfx/spark.png", "gfx/smoke.png"};
    s.randomImage = true;
    auto e = std::make_unique<CircleEmitter>();
    e->centerX = 12.5f;
    e->centerY = -4.0f;
    e->radius = 30.0f;
    e->innerRadius = 5.0f;
    e->loops = 3;
    e->duration = 2.0f;
    e->directionToRotation = true;
    e->life.Parse({0.0f, 1.0f, -10000.0f, 0.0f, 3.0f});
    e->velocityOverLife.Parse({0.0f, 1.0f, 1.0f, 0.25f});
    e->numberOfEmitted.Parse({0.0f, 2.0f});
    e->colorOverLife.Parse({0.0f, float(0xFF8000), 1.0f, float(0x0000FF)});
    s.emitter = std::move(e);
    return s;
}

std::string ReadStored(const char* name)
{
    // Without the variable the path is relative, so it depends on the working directory. A file
    // that cannot be opened gives an empty string, which then fails the comparison.
    const char* root = std::getenv("QJ_TEST_DATA");
    std::ifstream in(std::string(root ? root : "tests/data") + "/particles/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    // Line ends at the end of the stored file do not count, but those inside it do.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

TEST(ParticleDescription, WriterMatchesTheStoredText)
{
    std::string text;
    DescriptionFixture().ToLuaText(text);
    EXPECT_EQ(text, ReadStored("description.txt"));
    EXPECT_NE(text.find("life={0.000000,1.000000,-10000,0.000000,3.000000}"), std::string::npos);
    EXPECT_NE(text.find("spin={-10000,}"), std::string::npos);
    EXPECT_NE(text.find("colorOverLife={0.000000,0xff8000,1.000000,0xff}"), std::string::npos);
}

class LuaState : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
    }
    void TearDown() override { lua_close(L); }
    lua_State* L = nullptr;
};

TEST_F(LuaState, TextReadsBackToTheSameNumbers)
{
    std::string text;
    DescriptionFixture().ToLuaText(text);
    // The text is placed after return, so it has to be a complete Lua expression.
    const std::string code = "local t = (function() return " + text +
                             " end)() local e = t.emitter return t.warmup, t.creationRate, t.maximum, "
                             "t.transferMode, t.images[2], t.imageChoice, e.emitterType, e.center[1], e.center[2], "
                             "e.radius, e.innerRadius, e.loops, e.duration, tostring(e.directionToRotation), "
                             "e.life[2], e.life[3], e.life[5], #e.spin, e.velocityOverLife[4], "
                             "e.colorOverLife[2], e.colorOverLife[4]";
    // The colour 0xff8000 reads back as 16744448. The third life value is the separator, and the
    // length 1 of e.spin is the separator alone.
    const std::vector<std::string> expected = {"3",  "4",  "50", "blend", "zorpath:gfx/smoke.png", "rnd", "circle",
                                               "12.5", "-4", "30", "5",   "3", "2", "true", "1", "-10000", "3", "1",
                                               "0.25", "16744448", "255"};
    EXPECT_EQ(RunLua(L, code), expected);
}

TEST_F(LuaState, PathWithQuoteAndBackslashRoundTrips)
{
    TParticles s;
    // Without escaping, the quote would end the Lua string early and os.exit would run as code,
    // ending the test program.
    s.imagePaths = {"odd\"name\\x.png\"); os.exit(1) --"};
    auto e = std::make_unique<ImageEmitter>();
    e->path = "a\\b\"c.png";
    s.emitter = std::move(e);
    s.imageInterval = 0.25;
    std::string text;
    s.ToLuaText(text);
    // With an interval and no random choice, imageChoice holds the number 0.25 in place of rnd.
    const std::vector<std::string> out =
        RunLua(L, "local t = (function() return " + text + " end)() return t.images[1], t.emitter.image, t.imageChoice");
    EXPECT_EQ(out, (std::vector<std::string>{"zorpath:" + s.imagePaths[0], "zorpath:a\\b\"c.png", "0.25"}));
}

} // namespace
