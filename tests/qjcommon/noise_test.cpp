/*
 * Checks the gradient and simplex noise functions through their results alone: the hash table,
 * zeros on whole coordinates, values worked out by hand, repetition, range, and coordinates too
 * large for a cell. The tests use literal inputs and share no state, so their order does not
 * matter. The hand-worked values depend on the order of the table and on the output scales, so
 * changing either breaks them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "qjcommon/noise.h"

namespace
{

TEST(Noise, PermutationIsTheFixedTableTwice)
{
    // A set drops repeats, so a size of 256 means that no value occurs twice. The spot values
    // below pin the order, which the set cannot show.
    const std::set<int> entries(NoisePermutation, NoisePermutation + 256);
    EXPECT_EQ(entries.size(), 256u);
    EXPECT_EQ(NoisePermutation[0], 151);
    EXPECT_EQ(NoisePermutation[7], 13);
    EXPECT_EQ(NoisePermutation[255], 180);
    EXPECT_TRUE(std::equal(NoisePermutation, NoisePermutation + 256, NoisePermutation + 256));
}

TEST(Noise, ClassicNoiseIsZeroOnTheLattice)
{
    // On a whole coordinate the offset to the nearest corner is 0, so its gradient adds nothing,
    // and the other corners have no weight there.
    for (float c : {0.0f, 1.0f, -3.0f, 17.0f, -256.0f, 1000.0f}) {
        EXPECT_EQ(GradientNoise1(c), 0.0f) << c;
        EXPECT_EQ(GradientNoise2(c, 5.0f), 0.0f) << c;
        EXPECT_EQ(GradientNoise3(c, -2.0f, 9.0f), 0.0f) << c;
        EXPECT_EQ(GradientNoise4(1.0f, c, 0.0f, -7.0f), 0.0f) << c;
        EXPECT_EQ(SimplexNoise1(c), 0.0f) << c;
    }
    EXPECT_EQ(GradientNoise2(2.0f, 5.0f), 0.0f);
}

TEST(Noise, HalfwayValuesFollowTheFirstHashes)
{
    // Cell 0: hashes 151 (gradient +8) and 160 (gradient +1), offsets 0.5 and -0.5, fade 0.5.
    EXPECT_NEAR(GradientNoise1(0.5f), 0.188f * (4.0f + 0.5f * (-0.5f - 4.0f)), 1e-6f);
    // Both simplex corners weigh (1 - 0.25)^4.
    EXPECT_NEAR(SimplexNoise1(0.5f), 0.395f * 0.31640625f * (4.0f - 0.5f), 1e-6f);
    EXPECT_NE(GradientNoise2(0.3f, 0.6f), 0.0f);
    EXPECT_NE(SimplexNoise2(0.3f, 0.7f), 0.0f);
}

TEST(Noise, RepeatsAfter256Units)
{
    // Near 1256 neighbouring floats are about 0.00012 apart, so the shifted x can lose up to half
    // of that from its fraction.
    for (float x = 0.0f; x <= 1000.0f; x += 0.37f) {
        // x + 256 keeps fewer bits of the fraction.
        EXPECT_NEAR(GradientNoise1(x), GradientNoise1(x + 256.0f), 2e-3f) << x;
        EXPECT_NEAR(GradientNoise2(x, 0.5f), GradientNoise2(x, 256.5f), 2e-3f) << x;
    }
}

TEST(Noise, PeriodicNoiseRepeatsOnlyForCellsFromZero)
{
    // Steps of 0.125 are exact in binary, so x and x + 4 have the same fraction and only the
    // wrapping of the cell is tested.
    for (float x = 0.0f; x < 12.0f; x += 0.125f)
        EXPECT_FLOAT_EQ(PeriodicGradientNoise1(x, 4), PeriodicGradientNoise1(x + 4.0f, 4)) << x;
    bool differs = false;
    // These samples lie in cell -1 and their shifted partners in cell 3. One unequal pair is
    // enough, since different cells may still agree at a point.
    for (float x = -0.875f; x < 0.0f; x += 0.125f)
        differs = differs || PeriodicGradientNoise1(x, 4) != PeriodicGradientNoise1(x + 4.0f, 4);
    EXPECT_TRUE(differs);
    // Within the rounding of the fractions of the shifted coordinates.
    EXPECT_NEAR(PeriodicGradientNoise2(0.3f, 1.7f, 3, 5), PeriodicGradientNoise2(3.3f, 6.7f, 3, 5), 1e-5f);
    EXPECT_NEAR(PeriodicGradientNoise3(0.3f, 1.7f, 2.2f, 3, 5, 2),
                PeriodicGradientNoise3(3.3f, 6.7f, 4.2f, 3, 5, 2), 1e-5f);
    EXPECT_NEAR(PeriodicGradientNoise4(0.3f, 1.7f, 2.2f, 0.9f, 3, 5, 2, 7),
                PeriodicGradientNoise4(3.3f, 6.7f, 4.2f, 7.9f, 3, 5, 2, 7), 1e-5f);
    // A shift of 1 is no multiple of the period 3, so the values must differ. Constant noise would
    // pass the comparisons above.
    EXPECT_GT(std::fabs(PeriodicGradientNoise2(0.3f, 1.7f, 3, 5) - PeriodicGradientNoise2(1.3f, 1.7f, 3, 5)),
              1e-3f);
    // A period that is a multiple of 256 is the plain noise; 0 does not divide.
    EXPECT_FLOAT_EQ(PeriodicGradientNoise1(3.4f, 256), GradientNoise1(3.4f));
    EXPECT_FLOAT_EQ(PeriodicGradientNoise1(3.4f, 0), GradientNoise1(3.4f));
}

TEST(Noise, DenseSamplesStayInRange)
{
    float low1 = 0, high1 = 0, lowS = 0, highS = 0, extreme = 0;
    for (float x = -20.0f; x < 20.0f; x += 0.01f) {
        const float g = GradientNoise1(x), s = SimplexNoise1(x);
        low1 = std::min(low1, g), high1 = std::max(high1, g);
        lowS = std::min(lowS, s), highS = std::max(highS, s);
    }
    EXPECT_GE(low1, -1.0f);
    EXPECT_LE(high1, 1.0f);
    EXPECT_GE(lowS, -1.0f);
    EXPECT_LE(highS, 1.0f);
    for (float x = -8.0f; x < 8.0f; x += 0.02f)
        for (float y = -8.0f; y < 8.0f; y += 0.02f) {
            const float g = GradientNoise2(x, y), s = SimplexNoise2(x, y);
            ASSERT_LE(std::fabs(g), 1.0f) << x << "," << y;
            ASSERT_LE(std::fabs(s), 1.0f) << x << "," << y;
            extreme = std::max(extreme, std::fabs(s));
        }
    // The bound alone would accept noise scaled far too small, so one sample must also exceed 0.9.
    EXPECT_GT(extreme, 0.9f);
    for (float x = -3.0f; x < 3.0f; x += 0.07f)
        for (float y = -3.0f; y < 3.0f; y += 0.07f)
            for (float z = -3.0f; z < 3.0f; z += 0.07f) {
                ASSERT_LE(std::fabs(GradientNoise3(x, y, z)), 1.0f);
                ASSERT_LE(std::fabs(GradientNoise4(x, y, z, x - y)), 1.0f);
            }
}

TEST(Noise, CoordinatesWithoutACellGiveZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 3e9 is above the largest 32-bit int, 2147483647, and converting such a float or a NaN to int
    // is undefined in C++. A NaN result fails here as well, since NaN equals nothing.
    for (float bad : {nan, 3e9f, -3e9f, std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(GradientNoise1(bad), 0.0f);
        EXPECT_EQ(GradientNoise2(0.5f, bad), 0.0f);
        EXPECT_EQ(GradientNoise3(0.5f, 0.5f, bad), 0.0f);
        EXPECT_EQ(GradientNoise4(bad, 0.5f, 0.5f, 0.5f), 0.0f);
        EXPECT_EQ(SimplexNoise1(bad), 0.0f);
        EXPECT_EQ(SimplexNoise2(0.5f, bad), 0.0f);
        EXPECT_EQ(PeriodicGradientNoise1(bad, 4), 0.0f);
    }
    // Inside the range but the skewed cell is not.
    EXPECT_EQ(SimplexNoise2(2.1e9f, 2.1e9f), 0.0f);
    EXPECT_TRUE(std::isfinite(GradientNoise1(2.1e9f)));
    EXPECT_TRUE(std::isfinite(PeriodicGradientNoise1(-2.1e9f, -1)));
}

} // namespace
