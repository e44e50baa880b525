// The legacy emitter: retiring and refilling slots in one step, the emission
// rate's carried fraction, a full emitter, the emission rotation, box corners,
// and the mends for lives of 0 and negative maxima.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "graphicslib/particles.h"

namespace
{

// Steps the particle in slot i still has to live. The index is not checked against m_iCount, so
// callers pass a live slot.
int Life(const TParticleEmitter& e, int i)
{
    return e.m_pMotionBuffer[size_t(i)].remaining;
}

// Slot 0 dies in the second Update and the last particle is moved into its place. That particle
// must still be moved and aged in the same step, so its life goes from 5 to 4 just as slot 1's
// does.
TEST(LegacyEmitter, RetiredParticleIsReplacedAndTheMovedOneUpdatedInTheSameStep)
{
    TParticleEmitter e;
    e.SetPointEmitter(TVector3(0, 0, 0), TVector3(0, 0, 1), 0.0f, 0.0f);
    e.m_fParticlesPerStep = 0.0f;
    e.Allocate(4, eParticlePoints);
    e.m_fWorldScale = 1.0f;
    // Three particles: slot 0 with life 1, slots 1 and 2 with life 5 each.
    e.m_fParticlesPerStep = 3.0f;
    e.m_iLifeMin = e.m_iLifeMax = 5;
    e.Update();
    // With emission left on, new particles would refill the freed slot and the count would not
    // drop from 3 to 2.
    e.m_fParticlesPerStep = 0.0f;
    ASSERT_EQ(e.m_iCount, 3);
    e.m_pMotionBuffer[0].remaining = 1;
    e.m_pMotionBuffer[0].total = 1;
    // A point takes 5 floats in the draw buffer with z at offset 2, so slot 2 has its z at 2 * 5 +
    // 2 = 12.
    e.m_pDrawBuffer[2 * 5 + 2] = 100.0f; // marks the last particle's z
    const float zBefore = e.m_pDrawBuffer[2 * 5 + 2];
    const float vz = e.m_pMotionBuffer[2].velocity.z;
    e.Update();
    ASSERT_EQ(e.m_iCount, 2);
    // The last particle now sits in slot 0, moved and aged once.
    EXPECT_FLOAT_EQ(e.m_pDrawBuffer[2], zBefore + vz);
    EXPECT_EQ(Life(e, 0), 4);
    EXPECT_EQ(Life(e, 1), 4);
}

// The accumulator carries the fraction: 2.5 emits 2 and keeps 0.5, then 0.5 + 2.5 = 3 emits 3 and
// keeps 0. Differences in m_iCount equal the emissions only while no particle dies and the
// capacity of 100 is not reached.
TEST(LegacyEmitter, FractionalRateEmitsTwoThreeTwoThree)
{
    TParticleEmitter e;
    e.m_fParticlesPerStep = 2.5f;
    e.Allocate(100, eParticleTiles);
    std::vector<int> added;
    int before = 0;
    for (int step = 0; step < 4; ++step) {
        e.Update();
        added.push_back(e.m_iCount - before);
        before = e.m_iCount;
    }
    EXPECT_EQ(added, (std::vector<int>{2, 3, 2, 3}));
}

// Whole particles that find no free slot are dropped, not saved up. Step one emits 2 and keeps
// 0.5; step two has 3 due but room for 1 and ends at 0; step three emits none and keeps 0.5.
TEST(LegacyEmitter, FullEmitterKeepsTheFraction)
{
    TParticleEmitter e;
    e.m_fParticlesPerStep = 2.5f;
    e.Allocate(3, eParticlePoints);
    e.Update();
    e.Update();
    EXPECT_EQ(e.m_iCount, 3);
    EXPECT_FLOAT_EQ(e.m_fAccumulator, 0.0f);
    e.Update();
    EXPECT_EQ(e.m_iCount, 3);
    EXPECT_FLOAT_EQ(e.m_fAccumulator, 0.5f);
}

TEST(LegacyEmitter, EmissionRotationTurnsZOntoTheDirection)
{
    const TVector3 cases[] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 2, 3}, {-2, 1, -1}};
    for (const TVector3& d : cases) {
        TParticleEmitter e;
        e.SetPointEmitter(TVector3(), d, 0.1f, 0.1f);
        // The vector is a row, multiplied from the left. For (1, 2, 3) the length is about 3.742,
        // so z must land near (0.267, 0.535, 0.802).
        const TVector3 out = TVector3(0, 0, 1) * e.GetEmissionRotation();
        const float len = d.Length();
        EXPECT_NEAR(out.x, d.x / len, 1e-5f) << d.x << "," << d.y << "," << d.z;
        EXPECT_NEAR(out.y, d.y / len, 1e-5f) << d.x << "," << d.y << "," << d.z;
        EXPECT_NEAR(out.z, d.z / len, 1e-5f) << d.x << "," << d.y << "," << d.z;
    }
}

// Minimum and maximum are taken per component, so neither has to be one of the given corners. The
// size stays second corner minus first, which is 0 - 10 = -10 in x.
TEST(LegacyEmitter, BoxCornersAreSortedAndTheSizeKeptAsPassed)
{
    TParticleEmitter e;
    e.SetBoxEmitter(TVector3(10, 0, 0), TVector3(0, 5, 0), TVector3(0, 1, 0), 0.2f, 0.2f);
    EXPECT_EQ(e.m_boxMin, TVector3(0, 0, 0));
    EXPECT_EQ(e.m_boxMax, TVector3(10, 5, 0));
    EXPECT_EQ(e.m_boxSize, TVector3(-10, 5, 0));
    EXPECT_EQ(e.m_iShape, eParticleShapeBox);
}

TEST(LegacyEmitter, ZeroLifeAndNegativeMaximumRunClean)
{
    TParticleEmitter e;
    e.m_iLifeMin = e.m_iLifeMax = 0;
    e.m_iMaterialMode = 0;
    e.Allocate(10, eParticleBlendedTiles);
    for (int i = 0; i < 5; ++i)
        e.Update();
    // Every particle lives one step: the ones of the last step are the only ones left.
    EXPECT_EQ(e.m_iCount, 10);
    TParticleEmitter negative;
    // A negative capacity becomes 0, and Update still returns true with no slot to fill.
    negative.Allocate(-5, eParticleLines);
    EXPECT_EQ(negative.m_iCapacity, 0);
    EXPECT_TRUE(negative.Update());
    EXPECT_EQ(negative.m_iCount, 0);
}

TEST(LegacyEmitter, BlendWordRepeatsAByteAboveHalf)
{
    // Three quarters of the way from tile 0 to tile 1: the blend byte 191 in all four bytes.
    TParticleEmitter e;
    e.m_iTilesX = 2;
    e.m_iTilesY = 1;
    e.m_fParticlesPerStep = 1.0f;
    // Filling the whole curve keeps the blend the same at any age of the particle. 0.75 * 255 =
    // 191.25 is cut to 191, which is 0xBF.
    std::fill(std::begin(e.m_tileCurve), std::end(e.m_tileCurve), 0.75f);
    e.Allocate(1, eParticleBlendedTiles);
    e.Update();
    ASSERT_EQ(e.m_iCount, 1);
    // The blend sits as raw bits in a float slot, so the bits are compared and not the number.
    EXPECT_EQ(std::bit_cast<uint32_t>(e.m_pDrawBuffer[5]), 0xBFBFBFBFu);
    EXPECT_EQ(e.m_pDrawBuffer[6], 0.0f);
    EXPECT_EQ(e.m_pDrawBuffer[8], 1.0f);
}

TEST(LegacyEmitter, ShapelessEmitterSpawnsAtItsPointPosition)
{
    TParticleEmitter e;
    e.m_pointPosition = TVector3(3, 4, 5);
    // Without velocity the spawn position is stored unmoved: (3, 4, 5) times the world scale of 2,
    // with y negated, gives (6, -8, 10).
    e.m_fVelocityMin = e.m_fVelocityMax = 0.0f;
    e.m_fParticlesPerStep = 1.0f;
    e.Allocate(2, eParticlePoints);
    e.m_fWorldScale = 2.0f;
    e.Update();
    ASSERT_EQ(e.m_iCount, 1);
    EXPECT_FLOAT_EQ(e.m_pDrawBuffer[0], 6.0f);
    EXPECT_FLOAT_EQ(e.m_pDrawBuffer[1], -8.0f);
    EXPECT_FLOAT_EQ(e.m_pDrawBuffer[2], 10.0f);
}

TEST(LegacyEmitter, DepthOrderAscendsInZ)
{
    TParticleEmitter e;
    e.SetBoxEmitter(TVector3(0, 0, -50), TVector3(10, 10, 50), TVector3(0, 0, 1), 0.0f, 0.0f);
    e.m_iMaterialMode = 0;
    e.m_fParticlesPerStep = 20.0f;
    e.Allocate(50, eParticleTiles);
    e.m_fWorldScale = 1.0f;
    e.Update();
    e.Update();
    ASSERT_EQ(e.m_iCount, 40);
    // The entries are float offsets into the draw buffer, not particle numbers. A tile takes 7
    // floats, so particle 3 appears as 21 and its z is at 23.
    const uint32_t* order = e.GetDepthOrder();
    for (int k = 1; k < e.m_iCount; ++k)
        EXPECT_LE(e.m_pDrawBuffer[order[k - 1] + 2], e.m_pDrawBuffer[order[k] + 2]);
    for (int k = 0; k < e.m_iCount; ++k)
        EXPECT_EQ(order[k] % 7, 0u);
}

// Halfway between 0 and 255 is 127.5, cut to 0x7F in each channel. The top byte of an input colour
// is dropped, as 0x7F102030 shows.
TEST(LegacyEmitter, ColourStagesBlendPerChannel)
{
    EXPECT_EQ(LegacyParticleBlendColor(0x0000FF, 0xFF0000, 0.5f), 0x7F007F);
    EXPECT_EQ(LegacyParticleBlendColor(0x7F102030, 0x102030, 1.0f), 0x102030);
    EXPECT_EQ(LegacyParticleBlendColor(0x112233, 0xFFFFFF, 0.0f), 0x112233);
}

TEST(LegacySystem, ViewSizeAndScaleReachEveryEmitter)
{
    TParticleSystem system;
    system.m_emitters.push_back(std::make_unique<TParticleEmitter>());
    system.m_emitters.push_back(std::make_unique<TParticleEmitter>());
    system.SetViewSize(800, 600);
    system.SetScale(2.0f);
    for (auto& e : system.m_emitters) {
        // The product comes to 4 / 600, about 0.00667: the view's height divides, not its width.
        EXPECT_FLOAT_EQ(e->m_fWorldScale, -3.0f * -2.0f * (2.0f / 3.0f) / 600.0f);
        EXPECT_FLOAT_EQ(e->m_fDrawScale, 2.0f);
    }
    EXPECT_TRUE(system.Update());
    system.Clear();
    EXPECT_TRUE(system.m_emitters.empty());
}

} // namespace
