/*
 * Checks how TPointScaling turns a few sized points into a scale for other heights, and checks the
 * Lerp helper. Build takes the points and GetScale then answers from the y alone, along the
 * straight line through two neighbouring sized points. A size of -1 marks a point that carries no
 * size, and with no sized point the answer is 100.
 */
#include "qjcommon/pointScaling.h"

#include <gtest/gtest.h>

namespace
{

struct ScaleCase {
    int y;
    float size;
};

TEST(PointScaling, WithoutSizedPointsEverythingIs100)
{
    TPointScaling scaling;
    EXPECT_FLOAT_EQ(scaling.GetScale({0, 0}), 100.0f);
    const TScalePoint unsized[] = {{{0, 100}, -1}, {{5, 300}, -1}};
    scaling.Build(unsized);
    EXPECT_TRUE(scaling.GetEntries().empty());
    EXPECT_FLOAT_EQ(scaling.GetScale({7, -50}), 100.0f);
}

TEST(PointScaling, OneSizedPointGivesItsSizeEverywhere)
{
    TPointScaling scaling;
    const TScalePoint one[] = {{{0, 100}, -1}, {{0, 300}, 70}};
    scaling.Build(one);
    for (int y : {-1000, 0, 300, 5000})
        EXPECT_FLOAT_EQ(scaling.GetScale({0, y}), 70.0f) << y;
}

TEST(PointScaling, TwoPointsGiveTheExtendedLineInEitherOrder)
{
    // The line rises 50 over 200 units of height, so y = 0 gives 50 - 25 = 25 and y = -200 gives
    // -25; results below zero are not clamped.
    const ScaleCase cases[] = {{200, 75}, {0, 25}, {400, 125}, {100, 50}, {300, 100}, {-100, 0}, {-200, -25}};
    const TScalePoint ascending[] = {{{10, 100}, 50}, {{-4, 300}, 100}};
    const TScalePoint descending[] = {{{-4, 300}, 100}, {{10, 100}, 50}};
    for (const auto& points :
         {std::span<const TScalePoint>(ascending), std::span<const TScalePoint>(descending)}) {
        TPointScaling scaling;
        scaling.Build(points);
        for (const ScaleCase& c : cases)
            EXPECT_FLOAT_EQ(scaling.GetScale({12345, c.y}), c.size) << c.y; // x plays no part
    }
}

TEST(PointScaling, InnerSegmentsFollowTheirOwnPair)
{
    // At 300, halfway from 200 to 400, the size is halfway from 100 to 60. At 500 that pair goes
    // on falling by 0.2 per unit: 60 - 20 = 40.
    const TScalePoint points[] = {{{0, 100}, 50}, {{0, 200}, 100}, {{0, 400}, 60}};
    TPointScaling scaling;
    scaling.Build(points);
    EXPECT_FLOAT_EQ(scaling.GetScale({0, 150}), 75.0f);
    EXPECT_FLOAT_EQ(scaling.GetScale({0, 300}), 80.0f);
    EXPECT_FLOAT_EQ(scaling.GetScale({0, 500}), 40.0f); // beyond the last: the last two
}

TEST(PointScaling, EqualHeightsUseDivisorOne)
{
    const TScalePoint points[] = {{{0, 100}, 50}, {{0, 100}, 80}};
    TPointScaling scaling;
    scaling.Build(points);
    EXPECT_FLOAT_EQ(scaling.GetScale({0, 100}), 50.0f);
    // The height difference of 0 counts as 1, so 10 below the pair gives 50 - 10 * 30 = -250.
    EXPECT_FLOAT_EQ(scaling.GetScale({0, 90}), -250.0f);
}

TEST(PointScaling, SizesNarrowToSixteenBits)
{
    const TScalePoint points[] = {{{0, 0}, 40000}};
    TPointScaling scaling;
    scaling.Build(points);
    ASSERT_EQ(scaling.GetEntries().size(), 1u);
    // 40000 does not fit a signed 16-bit value and wraps to 40000 - 65536 = -25536.
    EXPECT_EQ(scaling.GetEntries()[0].m_size, -25536);
    EXPECT_FLOAT_EQ(scaling.GetScale({0, 0}), -25536.0f);
}

TEST(PointScaling, Lerp)
{
    EXPECT_FLOAT_EQ(Lerp(0.0f, 2.0f, 6.0f), 2.0f);
    EXPECT_FLOAT_EQ(Lerp(0.25f, 2.0f, 6.0f), 3.0f);
    EXPECT_FLOAT_EQ(Lerp(1.5f, 2.0f, 6.0f), 8.0f);
}

} // namespace
