// Legacy systems from Particle rows: curve lists of the wrong length, the lead
// time's steps, a container's emitters, and the particle file: export then
// import into a fresh row, and truncated files refused without a change.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <utility>
#include <vector>

#include "baselib/wxstring.h"
#include "datastruct/datagrp.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/particleLead.h"
#include "qjcommon/quitRequest.h"
#include "qjcommon/sceneParticles.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/logcapture.h"
#include "support/samplegame.h"
#include "support/tempdir.h"
#include "support/watchdog.h"

namespace
{

class SceneParticles : public ::testing::Test
{
  protected:
    // A fatal failure here keeps the test body from running, so the tests can use the game without
    // checking it again.
    void SetUp() override { ASSERT_TRUE(m_sample.IsLoaded()) << TSampleGame::Source(); }

    TZorObjRef NewContainer() { return m_sample.Game().CreateObject(eParticleContainers, TZorObjRef(), -1); }
    // The container is the row's parent. The tests set the lead time and the camera on the
    // container, and code that gets only the row has to reach them through this link.
    TZorObjRef NewParticle(const TZorObjRef& container)
    {
        return m_sample.Game().CreateObject(eParticles, container, XmlId::ParticleContainerParticles);
    }

    TSampleGame m_sample;
    TTempDir m_dir;
};

// A curve counts only when it has exactly 100 values. Lists of 99, 101 and 7 are neither padded
// nor cut: the colour curves fall back to 0 and the size curve to 1, while the list of 100 is
// taken as it is.
TEST_F(SceneParticles, CurveListsOfAnotherLengthFallBack)
{
    const TZorObjRef row = NewParticle(NewContainer());
    ASSERT_FALSE(row.IsEmpty());
    const std::vector<float> full(100, 0.5f);
    row.SetFloats(XmlId::ParticleBlendColorCurve0, std::vector<float>(99, 0.5f), eWriteSilent);
    row.SetFloats(XmlId::ParticleBlendColorCurve1, std::vector<float>(101, 0.5f), eWriteSilent);
    row.SetFloats(XmlId::ParticleBlendColorCurve2, full, eWriteSilent);
    row.SetFloats(XmlId::ParticleBlendSizeCurve, std::vector<float>(7, 3.0f), eWriteSilent);
    TGParticleEmitter e;
    ASSERT_TRUE(e.Init(row));
    for (int k = 0; k < 100; ++k) {
        EXPECT_EQ(e.m_stageCurves[0][k], 0.0f);
        EXPECT_EQ(e.m_stageCurves[1][k], 0.0f);
        EXPECT_EQ(e.m_stageCurves[2][k], 0.5f);
        EXPECT_EQ(e.m_sizeCurve[k], 1.0f);
    }
    // An empty reference is refused by the return value, so a caller has to check Init before it
    // uses the emitter.
    TGParticleEmitter empty;
    EXPECT_FALSE(empty.Init(TZorObjRef()));
}

// The lead time runs 40 updates per second, so 2 seconds are 80 updates, and the one update Init
// makes of its own brings them to 81. At one particle per update, with a life of 10000 and room
// for 1000, none dies and none is turned away, so the particle count equals the number of updates.
TEST_F(SceneParticles, LeadTimeOfTwoSecondsRuns81Updates)
{
    const TZorObjRef container = NewContainer();
    container.SetInt(XmlId::ParticleContainerLeadTime, 2, eWriteSilent);
    const TZorObjRef row = NewParticle(container);
    row.SetInt(XmlId::ParticleMaxParticles, 1000, eWriteSilent);
    row.SetFloat(XmlId::ParticlePerTime, 1.0f, eWriteSilent);
    row.SetInt(XmlId::ParticleMinLife, 10000, eWriteSilent);
    row.SetInt(XmlId::ParticleMaxLife, 10000, eWriteSilent);
    TGParticleEmitter e;
    ASSERT_TRUE(e.Init(row));
    EXPECT_EQ(e.m_iCount, 81);
}

/// A quit check that answers yes from its third question on.
int g_iQuitQuestions = 0;
bool QuitOnTheThirdQuestion()
{
    // The count goes up before the comparison, so the first two calls answer false and the third
    // answers true. The test also reads the count to see how often the question was asked.
    return ++g_iQuitQuestions >= 3;
}

TEST_F(SceneParticles, ALeadTimeIsBoundedByItsWorkAndEndsOnAPendingQuit)
{
    // Particles that never die count the updates: each update after the one that emits them takes
    // one step of their life.
    constexpr int kLife = 2000000000;
    constexpr int kMaxLead = std::numeric_limits<int>::max();
    struct TCase {
        const char* what;
        int capacity;
        bool quitCheck;
        int64_t updates; ///< the lead time's updates that ran (after the one of its own)
        const char* reason;
    };
    // The expected numbers follow from the units of work per update. With a full emitter the
    // division rounds up, because the update that crosses the bound still runs to its end. For the
    // quit, two units per update reach 100000 units after 50000 updates, long before the lead time
    // itself would end.
    const TCase kCases[] = {
        // Two units of work per update (one particle and the update itself).
        {"one particle", 1, false, kMaxParticleLeadWork / 2, "the bound of the work before a first frame"},
        // Every slot filled by the first update: 100001 units per update.
        {"a full emitter", kMaxLegacyParticles, false,
         (kMaxParticleLeadWork + kMaxLegacyParticles) / (kMaxLegacyParticles + 1),
         "the bound of the work before a first frame"},
        // Asked at the start and after every 50000 units: the third question comes at 100000.
        {"a quit", 1, true, 50000, "the player is to end"},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const TZorObjRef container = NewContainer();
        container.SetName(TUTF8String("Endless fire"));
        container.SetInt(XmlId::ParticleContainerLeadTime, kMaxLead, eWriteSilent);
        const TZorObjRef row = NewParticle(container);
        row.SetInt(XmlId::ParticleMaxParticles, c.capacity, eWriteSilent);
        // A rate this high fills the emitter in its first update whatever its capacity, so the
        // work per update is the same from then on and the number of updates can be worked out.
        row.SetFloat(XmlId::ParticlePerTime, 1e9f, eWriteSilent);
        row.SetInt(XmlId::ParticleMinLife, kLife, eWriteSilent);
        row.SetInt(XmlId::ParticleMaxLife, kLife, eWriteSilent);
        // The counter is shared by the cases, so it starts again from zero for each one.
        g_iQuitQuestions = 0;
        const TQuitPendingCheck previous =
            SetQuitPendingCheck(c.quitCheck ? &QuitOnTheThirdQuestion : nullptr);
        TLogCapture log(eLogInfo);
        TGParticleEmitter e;
        {
            TWatchdog watchdog("a lead time of 2147483647 s ran on");
            ASSERT_TRUE(e.Init(row));
        }
        SetQuitPendingCheck(previous);
        ASSERT_EQ(e.m_iCount, c.capacity);
        // Init's own update emits the first particle without ageing it, and each lead update then
        // takes one from its remaining life. What is missing from the full life is therefore the
        // number of lead updates that ran.
        EXPECT_EQ(int64_t{kLife} - e.m_pMotionBuffer[0].remaining, c.updates);
        // Exactly three questions: after the yes the loop ends and does not ask again. Without a
        // check installed the function is not called at all.
        EXPECT_EQ(g_iQuitQuestions, c.quitCheck ? 3 : 0);
        // The number asked for is 2147483647 * 40 = 85899345880, more than 32 bits hold, so the
        // count of updates has to be kept in 64 bits. The message gives the number asked for, the
        // number that ran and the reason for stopping.
        const std::string line =
            "Particle container \"Endless fire\": the lead time of 2147483647 s asks for "
            "85899345880 updates before the first frame; " +
            std::to_string(c.updates) + " ran (" + c.reason + ").";
        EXPECT_EQ(log.Texts(), std::vector<std::string>{line});
    }
}

TEST_F(SceneParticles, AContainersEmittersShareTheBoundOfTheLeadTimesWork)
{
    // Three full emitters of 1000 particles that never die: 1001 units of work per update. The
    // first one's lead time takes the whole bound; the scene would otherwise wait three bounds.
    constexpr int kLife = 2000000000;
    constexpr int kCapacity = 1000;
    constexpr int kEmitters = 3;
    const TZorObjRef container = NewContainer();
    container.SetName(TUTF8String("Three fires"));
    container.SetInt(XmlId::ParticleContainerLeadTime, std::numeric_limits<int>::max(), eWriteSilent);
    for (int i = 0; i < kEmitters; ++i) {
        const TZorObjRef row = NewParticle(container);
        row.SetInt(XmlId::ParticleMaxParticles, kCapacity, eWriteSilent);
        row.SetFloat(XmlId::ParticlePerTime, 1e9f, eWriteSilent);
        row.SetInt(XmlId::ParticleMinLife, kLife, eWriteSilent);
        row.SetInt(XmlId::ParticleMaxLife, kLife, eWriteSilent);
    }
    TLogCapture log(eLogInfo);
    TGParticleSystem system;
    {
        TWatchdog watchdog("the lead times of three emitters ran on");
        ASSERT_TRUE(system.Load(container, 800, 600));
    }
    ASSERT_EQ(system.m_emitters.size(), size_t(kEmitters));
    // The work divided by 1001 units per update, rounded up: adding kCapacity, one less than the
    // divisor, before the integer division does the rounding. The last update may therefore go
    // past the bound by part of its own work.
    const int64_t bound = (kMaxParticleLeadWork + kCapacity) / (kCapacity + 1);
    std::vector<int64_t> updates;
    for (const auto& emitter : system.m_emitters) {
        // The later two emitters are full as well although they get no lead updates, because each
        // one's own first update runs outside the shared bound.
        ASSERT_EQ(emitter->m_iCount, kCapacity);
        updates.push_back(int64_t{kLife} - emitter->m_pMotionBuffer[0].remaining);
    }
    // The order matters: the emitters are loaded in row order and the first uses up the bound. A
    // zero means that particle 0 still has its whole life left.
    EXPECT_EQ(updates, (std::vector<int64_t>{bound, 0, 0}));
    const std::string asked = "Particle container \"Three fires\": the lead time of 2147483647 s asks for "
                              "85899345880 updates before the first frame; ";
    const std::string reason = " ran (the bound of the work before a first frame).";
    // Each emitter whose lead time was cut short logs a line of its own, so the two that ran 0
    // updates are reported too.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{asked + std::to_string(bound) + reason,
                                                     asked + "0" + reason, asked + "0" + reason}));
}

TEST_F(SceneParticles, HugeCountsFromTheGameFileAreBounded)
{
    // A capacity of two billion would be tens of gigabytes of records; a tile grid of
    // 100000 x 100000 has more tiles than an int holds.
    const TZorObjRef container = NewContainer();
    const TZorObjRef row = NewParticle(container);
    row.SetInt(XmlId::ParticleMaxParticles, 2000000000, eWriteSilent);
    row.SetInt(XmlId::ParticleTilesX, 100000, eWriteSilent);
    row.SetInt(XmlId::ParticleTilesY, 100000, eWriteSilent);
    TGParticleEmitter e;
    ASSERT_TRUE(e.Init(row));
    // The capacity is lowered to the limit and Init still succeeds, so a game file with such a
    // number loads with fewer particles instead of failing.
    EXPECT_EQ(e.m_iCapacity, kMaxLegacyParticles);
    // 100000 * 100000 is 10000000000, above the largest int of 2147483647. The result stays at
    // that largest value instead of wrapping round to a wrong or negative tile number.
    EXPECT_EQ(e.GetMaxTile(), std::numeric_limits<int>::max());
}

TEST_F(SceneParticles, RatesAndCurvesBeyondTheirRangesAreHeldToThem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The rate: particles after the first step of an emitter with room for 50.
    const std::pair<float, int> rates[] = {{1e20f, 50}, {inf, 50}, {nan, 0}, {-1e20f, 0}, {2.0f, 2}};
    for (const auto& [rate, count] : rates) {
        const TZorObjRef row = NewParticle(NewContainer());
        row.SetInt(XmlId::ParticleMaxParticles, 50, eWriteSilent);
        row.SetFloat(XmlId::ParticlePerTime, rate, eWriteSilent);
        row.SetInt(XmlId::ParticleMinLife, 10000, eWriteSilent);
        row.SetInt(XmlId::ParticleMaxLife, 10000, eWriteSilent);
        TGParticleEmitter e;
        ASSERT_TRUE(e.Init(row));
        EXPECT_EQ(e.m_iCount, count) << rate;
        // An accumulator that once became infinite or not a number would stay so through every
        // later addition, so the rate has to be limited before it is added.
        EXPECT_TRUE(std::isfinite(e.m_fAccumulator)) << rate;
    }
    // Tile and colour curves: a grid of 4 x 2 tiles (the last is 7) and one colour stage from
    // black towards 0x808080; each curve value gives the tiles (column, row) of t0 and t1 and
    // the colour.
    struct TCurve {
        float value;
        float tiles[4];
        uint32_t colour;
    };
    // For the value 0.5 the tile position is 0.5 * 7 = 3.5: t0 is tile 3 at column 3, row 0, and
    // t1 is tile 4 at column 0, row 1. The colour is half of 0x80 per channel, 0x40. For 1e30 both
    // tiles stop at 7 and each channel stops at 0xFF, while the negative value and the one that is
    // not a number both give tiles 0 and 1 and black.
    const TCurve curves[] = {
        {1e30f, {3, 1, 3, 1}, 0xFFFFFFu},
        {-1e30f, {0, 0, 1, 0}, 0u},
        {nan, {0, 0, 1, 0}, 0u},
        {0.5f, {3, 0, 0, 1}, 0x404040u},
    };
    for (const TCurve& c : curves) {
        const TZorObjRef row = NewParticle(NewContainer());
        row.SetInt(XmlId::ParticleType, eParticleBlendedTiles, eWriteSilent);
        row.SetInt(XmlId::ParticleTilesX, 4, eWriteSilent);
        row.SetInt(XmlId::ParticleTilesY, 2, eWriteSilent);
        // With -1 the last tile comes from the grid, 4 * 2 - 1 = 7, and not from the row.
        row.SetInt(XmlId::ParticleBlendMaxTile, -1, eWriteSilent);
        row.SetInt(XmlId::ParticleMaxParticles, 1, eWriteSilent);
        row.SetFloat(XmlId::ParticlePerTime, 1.0f, eWriteSilent);
        // Equal lowest and highest colours take the chance out of the starting colour, so the
        // result depends on the curve alone.
        row.SetInt(XmlId::ParticleMinColor, 0, eWriteSilent);
        row.SetInt(XmlId::ParticleMaxColor, 0, eWriteSilent);
        row.SetInt(XmlId::ParticleActiveStages, 1, eWriteSilent);
        row.SetInt(XmlId::ParticleBlendColor0, 0x808080, eWriteSilent);
        row.SetFloats(XmlId::ParticleBlendColorCurve0, std::vector<float>(100, c.value), eWriteSilent);
        row.SetFloats(XmlId::ParticleBlendTilesCurve, std::vector<float>(100, c.value), eWriteSilent);
        TGParticleEmitter e;
        ASSERT_TRUE(e.Init(row));
        ASSERT_EQ(e.m_iCount, 1) << c.value;
        const float* draw = e.m_pDrawBuffer.get();
        // The colour is stored as raw bits in a float slot. It has to be read with bit_cast, since
        // a numeric conversion would give another value.
        EXPECT_EQ(std::bit_cast<uint32_t>(draw[4]), c.colour) << c.value;
        // Slots 6 to 9 hold column and row of t0, then column and row of t1.
        EXPECT_EQ(std::vector<float>(draw + 6, draw + 10), std::vector<float>(c.tiles, c.tiles + 4)) << c.value;
    }
}

TEST_F(SceneParticles, ContainerGivesOneEmitterAndPicturePerRow)
{
    const TZorObjRef container = NewContainer();
    container.SetFloat(XmlId::ParticleContainerCameraZPosition, -5.0f, eWriteSilent);
    NewParticle(container);
    // The first row keeps its default shape, which is a point; type 2 makes the second one a box.
    // The two shapes also show that the emitters stand in the order of their rows.
    NewParticle(container).SetInt(XmlId::ParticleEmitterType, 2, eWriteSilent);
    TGParticleSystem system;
    ASSERT_TRUE(system.Load(container, 800, 600));
    ASSERT_EQ(system.m_emitters.size(), 2u);
    EXPECT_EQ(system.m_pictures.size(), 2u);
    EXPECT_EQ(system.m_fCameraZ, -5.0f);
    EXPECT_EQ(system.m_emitters[0]->m_iShape, eParticleShapePoint);
    EXPECT_EQ(system.m_emitters[1]->m_iShape, eParticleShapeBox);
    // A failed load also drops the emitters of the load before it, so the system does not go on
    // showing the old effect.
    EXPECT_FALSE(system.Load(TZorObjRef(), 800, 600));
    EXPECT_TRUE(system.m_emitters.empty());
}

TEST_F(SceneParticles, LeadTimeParticlesStartAtTheirEmitter)
{
    // Two seconds of lead time from a resting point emitter at (200, 200): every particle, the
    // lead time's among them, sits at the emitter's place in the world of an 800 x 600 view.
    const TZorObjRef container = NewContainer();
    container.SetInt(XmlId::ParticleContainerLeadTime, 2, eWriteSilent);
    const TZorObjRef row = NewParticle(container);
    row.SetInt(XmlId::ParticleEmitterType, 1, eWriteSilent);
    row.SetInt(XmlId::ParticlePosX, 200, eWriteSilent);
    row.SetInt(XmlId::ParticlePosY, 200, eWriteSilent);
    // The lead time offers 80 particles at one per update, more than the 60 places, so the emitter
    // is full before the first frame.
    row.SetInt(XmlId::ParticleMaxParticles, 60, eWriteSilent);
    row.SetFloat(XmlId::ParticlePerTime, 1.0f, eWriteSilent);
    // With no velocity a particle stays where it was emitted, so its place in the draw buffer
    // tells where it started.
    row.SetFloat(XmlId::ParticleMinVelocity, 0.0f, eWriteSilent);
    row.SetFloat(XmlId::ParticleMaxVelocity, 0.0f, eWriteSilent);
    row.SetInt(XmlId::ParticleMinLife, 10000, eWriteSilent);
    row.SetInt(XmlId::ParticleMaxLife, 10000, eWriteSilent);
    TGParticleSystem system;
    ASSERT_TRUE(system.Load(container, 800, 600));
    ASSERT_TRUE(system.Update());
    ASSERT_EQ(system.m_emitters.size(), 1u);
    const TParticleEmitter& e = *system.m_emitters[0];
    // The factor from pixels to world units is 6 * 2/3 / 600, or 4 units over the height of 600
    // pixels. The emitter at 200 pixels thus stands at about 1.333, and y changes its sign because
    // it grows downwards in pixels and upwards in the world.
    const float scale = -3.0f * -2.0f * (2.0f / 3.0f) / 600.0f;
    ASSERT_EQ(e.m_iCount, 60);
    int atTheEmitter = 0;
    for (int i = 0; i < e.m_iCount; ++i) {
        // The records lie one after another, m_iDrawStride floats each, and begin with x, y and z.
        const float* draw = &e.m_pDrawBuffer[size_t(i) * size_t(e.m_iDrawStride)];
        if (draw[0] == 200.0f * scale && draw[1] == -200.0f * scale && draw[2] == 0.0f)
            ++atTheEmitter;
    }
    EXPECT_EQ(atTheEmitter, 60);
}

/// Gives the row values that differ from every default.
void FillRow(const TZorObjRef& row)
{
    row.SetInt(XmlId::ParticleMaterialMode, 0, eWriteSilent);
    row.SetInt(XmlId::ParticleTilesX, 4, eWriteSilent);
    row.SetInt(XmlId::ParticlePosX, -17, eWriteSilent);
    row.SetInt(XmlId::ParticleEmitterSizeZ, 33, eWriteSilent);
    row.SetFloat(XmlId::ParticleMaxVelocity, 0.125f, eWriteSilent);
    row.SetInt(XmlId::ParticleMaxColor, 0x123456, eWriteSilent);
    row.SetInt(XmlId::ParticleBlendColor3, 0xABCDEF, eWriteSilent);
    std::vector<float> curve(100);
    std::vector<int32_t> points(100);
    for (int i = 0; i < 100; ++i) {
        // Neighbouring entries differ in both lists, 0.00, 0.01 and so on in one and 0, 1, 2, 0 in
        // the other, so an import that shifts the lists by one place would show.
        curve[size_t(i)] = float(i) / 100.0f;
        points[size_t(i)] = i % 3;
    }
    row.SetFloats(XmlId::ParticleBlendColorCurve2, curve, eWriteSilent);
    row.SetInts(XmlId::ParticleColorControlPoints2, points, eWriteSilent);
    row.SetFloats(XmlId::ParticleBlendSizeCurve, curve, eWriteSilent);
    row.SetFloats(XmlId::ParticleBlendTilesCurve, curve, eWriteSilent);
    row.SetInts(XmlId::ParticleBlendTilesControlPoints, points, eWriteSilent);
    row.SetInt(XmlId::ParticleForceType, 2, eWriteSilent);
    row.SetInt(XmlId::ParticleForceRotationZ, 45, eWriteSilent);
    row.SetFloat(XmlId::ParticleForceYPos, 1.5f, eWriteSilent);
    // The path has a folder and a letter outside ASCII, so the round trip also covers how the file
    // stores its text.
    row.SetPath(XmlId::ParticleTexture, u"gfx\\fünke.png", eWriteSilent);
    row.SetInt(XmlId::ParticleActiveStages, 3, eWriteSilent);
    row.SetInt(XmlId::ParticleBlendMaxTile, 5, eWriteSilent);
}

TEST_F(SceneParticles, ExportThenImportRestoresTheRow)
{
    const TZorObjRef source = NewContainer();
    // The camera zoom belongs to the container and not to the row. Export has to fetch it from the
    // row's parent, and import has to write it to the parent of the row it fills.
    source.SetFloat(XmlId::ParticleContainerCameraZoom, 1.25f, eWriteSilent);
    const TZorObjRef row = NewParticle(source);
    FillRow(row);
    const std::string path = m_dir / "effect.particle";
    ASSERT_TRUE(ExportParticleFile(FromUTF8(path), row));

    const TZorObjRef target = NewContainer();
    const TZorObjRef fresh = NewParticle(target);
    ASSERT_TRUE(ImportParticleFile(FromUTF8(path), fresh));
    // Both rows are turned into file bytes and compared as a whole, which covers each value the
    // file carries without a list of them here. A value the file does not carry would go unnoticed
    // by this comparison.
    TParticleFile a, b;
    ReadParticleRow(row, a);
    ReadParticleRow(fresh, b);
    std::vector<uint8_t> bytesA, bytesB;
    WriteParticleFile(a, bytesA);
    WriteParticleFile(b, bytesB);
    EXPECT_EQ(bytesA, bytesB);
    EXPECT_EQ(fresh.GetPath(XmlId::ParticleTexture), row.GetPath(XmlId::ParticleTexture));
    EXPECT_EQ(fresh.GetInt(XmlId::ParticlePosX), -17);
    EXPECT_EQ(fresh.GetInt(XmlId::ParticleForceRotationZ), 45);
    EXPECT_EQ(target.GetFloat(XmlId::ParticleContainerCameraZoom), 1.25f);
    // The file is made of 4-byte words, and the texture name must not break that.
    EXPECT_EQ(bytesA.size() % 4, 0u);
}

TEST_F(SceneParticles, TruncatedFilesAreRefusedAndChangeNothing)
{
    const TZorObjRef row = NewParticle(NewContainer());
    FillRow(row);
    const std::string path = m_dir / "full.particle";
    ASSERT_TRUE(ExportParticleFile(FromUTF8(path), row));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being read as the
    // declaration of a function.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // The target keeps its defaults while the file holds other values, so even a partly applied
    // import would change the bytes compared below.
    const TZorObjRef target = NewParticle(NewContainer());
    TParticleFile before;
    ReadParticleRow(target, before);
    std::vector<uint8_t> beforeBytes;
    WriteParticleFile(before, beforeBytes);
    // The cuts leave an empty file, part of the first word, the first word alone and several later
    // places. 4148 bytes are 1037 words, the full length of a version 1 file, but the version word
    // still names the newer layout, so that length is refused too.
    for (size_t cut : {size_t(0), size_t(3), size_t(4), size_t(100), size_t(4148), bytes.size() - 1,
                       bytes.size() - 8, bytes.size() - 810}) {
        SCOPED_TRACE(cut);
        const std::string cutPath = m_dir / "cut.particle";
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the import opens the file. Opening it again also empties what the last pass left
        // there.
        std::ofstream(cutPath, std::ios::binary).write(bytes.data(), std::streamsize(cut));
        EXPECT_FALSE(ImportParticleFile(FromUTF8(cutPath), target));
        TParticleFile after;
        ReadParticleRow(target, after);
        std::vector<uint8_t> afterBytes;
        WriteParticleFile(after, afterBytes);
        EXPECT_EQ(afterBytes, beforeBytes);
    }
    EXPECT_FALSE(ImportParticleFile(FromUTF8(m_dir / "missing.particle"), target));
}

TEST(ParticleFile, OlderVersionsFillTheirDefaults)
{
    TParticleFile file;
    file.texture = u"x.png";
    file.activeStages = 4;
    file.maxTile = 7;
    std::vector<uint8_t> bytes;
    // The whole file is written first and then cut back, so the part kept is laid out as the
    // writer makes it.
    WriteParticleFile(file, bytes);
    // Version 1 ends after the size curve: 1037 words.
    bytes.resize(1037 * 4);
    // The first byte is the low byte of the version word. Changing it makes the parser expect the
    // short layout and fill in the rest itself.
    bytes[0] = 1;
    TParticleFile parsed;
    ASSERT_TRUE(ParseParticleFile(bytes.data(), bytes.size(), parsed));
    EXPECT_EQ(parsed.version, 1);
    EXPECT_TRUE(parsed.texture.empty());
    // The tile control points missing from version 1 get their defaults: a 1 at the start, a 0 in
    // the middle, and a curve value of 0 there.
    EXPECT_EQ(parsed.tilePoints[0], 1);
    EXPECT_EQ(parsed.tilePoints[50], 0);
    EXPECT_EQ(parsed.tileCurve[50], 0.0f);
    // The rest of the data is unchanged, so the refusal comes from version 0 alone.
    bytes[0] = 0;
    EXPECT_FALSE(ParseParticleFile(bytes.data(), bytes.size(), parsed));
}

} // namespace
