/*
 * Checks the seeded generator for known first values, range, repeatability and separate state in
 * each thread; tests on the main thread seed first, because the state carries over between them.
 */
#include "baselib/random.h"

#include <thread>

#include <gtest/gtest.h>

TEST(GameRand, SeedOneGivesTheRuntimeSequence)
{
    GameSrand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int value : expected)
        EXPECT_EQ(GameRand(), value);
}

TEST(GameRand, SeedZeroStartsWith38)
{
    // The clock gives 0 here, as checked below, so this is a seed of zero.
    GameSrand(GetSecondsClock());
    EXPECT_EQ(GetSecondsClock(), 0u);
    EXPECT_EQ(GameRand(), 38);
}

TEST(GameRand, StaysWithin15Bits)
{
    GameSrand(12345);
    bool sawHigh = false;
    for (int i = 0; i < 100000; ++i) {
        const int value = GameRand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, kGameRandMax);
        sawHigh = sawHigh || value > 32000;
    }
    EXPECT_TRUE(sawHigh);
}

TEST(GameRand, ReseedingRepeatsTheSequence)
{
    GameSrand(777);
    const int a = GameRand();
    const int b = GameRand();
    GameSrand(777);
    EXPECT_EQ(GameRand(), a);
    EXPECT_EQ(GameRand(), b);
}

TEST(GameRand, EachThreadStartsFromSeedOne)
{
    GameSrand(99);
    int first = -1;
    // 41 is the first value for seed one, so the 99 set on the main thread did not reach this one.
    std::thread worker([&first] { first = GameRand(); });
    worker.join();
    EXPECT_EQ(first, 41);
}
