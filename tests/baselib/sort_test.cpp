/*
 * Checks a sorter that leaves float keys in place and orders a list of ranks instead. Prepare
 * comes first: it sets capacity, count and stride and fills the ranks with 0, stride, 2 * stride
 * and so on. Sort starts from the ranks the previous call left, so its answer depends on history,
 * and it returns false when that order still holds. Ranks copies the list out for comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "baselib/sort.h"
#include "support/logcapture.h"

namespace {

std::vector<uint32_t> Ranks(const TRadixSorter& sorter)
{
    return std::vector<uint32_t>(sorter.GetRanks(), sorter.GetRanks() + sorter.GetCount());
}

uint32_t Bits(float f)
{
    // Copying the bytes is the defined way to see a float's bits; reading it through a cast
    // pointer would break the aliasing rules.
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

bool IsNegativeZero(float f)
{
    // 0.0f == -0.0f is true, so only the sign bit can tell them apart.
    return Bits(f) == 0x80000000u;
}

} // namespace

TEST(RadixSorter, FewerThanTwoKeysChangeNothing)
{
    TRadixSorter sorter;
    ASSERT_TRUE(sorter.Prepare(4, 4, 1));
    const float keys[] = {4, 3, 2, 1};
    // The keys are in descending order, yet a count of 0 or 1 leaves the ranks as Prepare set them
    // and still returns true.
    EXPECT_TRUE(sorter.Sort(keys, 0));
    EXPECT_TRUE(sorter.Sort(keys, 1));
    EXPECT_EQ(Ranks(sorter), (std::vector<uint32_t>{0, 1, 2, 3}));
}

TEST(RadixSorter, MixedSignsSortAscending)
{
    TRadixSorter sorter;
    sorter.Prepare(4, 4, 1);
    const float keys[] = {3, -1, 2, -5};
    EXPECT_TRUE(sorter.Sort(keys, 4));
    // The smallest key, -5, is at index 3, then come -1 at 1, 2 at 2 and 3 at 0.
    EXPECT_EQ(Ranks(sorter), (std::vector<uint32_t>{3, 1, 2, 0}));
    // The order still holds: the coherence check returns before any pass.
    EXPECT_FALSE(sorter.Sort(keys, 4));
    EXPECT_EQ(Ranks(sorter), (std::vector<uint32_t>{3, 1, 2, 0}));
}

TEST(RadixSorter, AlreadyAscendingKeysLeaveRanksAlone)
{
    TRadixSorter sorter;
    sorter.Prepare(5, 5, 1);
    // The equal pair at the end counts as ascending, so no sorting is needed.
    const float keys[] = {-2, -1, 0, 1, 1};
    EXPECT_FALSE(sorter.Sort(keys, 5));
    EXPECT_EQ(Ranks(sorter), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

TEST(RadixSorter, AllNegativeWithSharedTopByteReversesInsteadOfLastPass)
{
    TRadixSorter sorter;
    sorter.Prepare(3, 3, 1);
    // All three share the top byte 0xBF. Among negatives larger bits mean a smaller value, so the
    // order by bits, 0, 2, 1, has to be turned round to 1, 2, 0.
    const float keys[] = {-1.0f, -1.5f, -1.25f};
    ASSERT_EQ(Bits(keys[0]) >> 24, Bits(keys[1]) >> 24);
    ASSERT_EQ(Bits(keys[0]) >> 24, Bits(keys[2]) >> 24);
    EXPECT_TRUE(sorter.Sort(keys, 3));
    EXPECT_EQ(Ranks(sorter), (std::vector<uint32_t>{1, 2, 0}));
}

TEST(RadixSorter, StrideGivesRanksInFloatUnits)
{
    struct TRecord {
        float key;
        float other[2];
    };
    // Twelve bytes are three floats, which is the stride given to Prepare.
    static_assert(sizeof(TRecord) == 12);
    const TRecord records[] = {{5, {9, 9}}, {-3, {9, 9}}, {1, {9, 9}}, {0.5f, {9, 9}}};
    TRadixSorter sorter;
    sorter.Prepare(4, 4, 3);
    EXPECT_TRUE(sorter.Sort(&records[0].key, 4));
    // Ranks are record index times 3: -3 in record 1 gives 3, 0.5 in record 3 gives 9, 1 in record
    // 2 gives 6 and 5 in record 0 gives 0.
    EXPECT_EQ(Ranks(sorter), (std::vector<uint32_t>{3, 9, 6, 0}));
}

TEST(RadixSorter, PrepareReportsChangesAndNeverShrinks)
{
    TRadixSorter sorter;
    EXPECT_FALSE(sorter.Prepare(0, 0, 1));
    EXPECT_TRUE(sorter.Prepare(100, 50, 1));
    EXPECT_FALSE(sorter.Prepare(100, 50, 1));
    EXPECT_TRUE(sorter.Prepare(80, 60, 1)) << "a new count resets the ranks";
    EXPECT_EQ(sorter.GetCount(), 60u);
    EXPECT_EQ(sorter.GetCapacity(), 100u);
    EXPECT_TRUE(sorter.Prepare(10, 5, 2)) << "a new stride reallocates at the old capacity";
    EXPECT_EQ(sorter.GetCapacity(), 100u);
    EXPECT_EQ(sorter.GetStride(), 2u);
    EXPECT_EQ(Ranks(sorter), (std::vector<uint32_t>{0, 2, 4, 6, 8}));
    EXPECT_TRUE(sorter.Prepare(200, 5, 2));
    EXPECT_EQ(sorter.GetCapacity(), 200u);
}

TEST(RadixSorter, MoreKeysThanCapacityAreRefused)
{
    TRadixSorter unprepared;
    const float keys[] = {3, 2, 1};
    EXPECT_FALSE(unprepared.Sort(keys, 3));

    TRadixSorter sorter;
    sorter.Prepare(2, 2, 1);
    TLogCapture log;
    EXPECT_FALSE(sorter.Sort(keys, 3));
    // A refused sort must not change the count.
    EXPECT_EQ(sorter.GetCount(), 2u);
    EXPECT_TRUE(log.Contains("assert failed: maxused <= Size in sort:89"));
}

TEST(RadixSorter, RandomFloatsGiveAscendingPermutation)
{
    constexpr uint32_t kCount = 10000;
    // The fixed seed lets a failing run be repeated.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> spread(-1000.0f, 1000.0f);
    std::vector<float> keys(kCount);
    for (auto& key : keys)
        key = spread(random);
    // Signed zeros and repeated values of both signs.
    for (uint32_t i = 0; i < 40; ++i) {
        keys[random() % kCount] = (i & 1) ? -0.0f : 0.0f;
        keys[random() % kCount] = -7.25f;
        keys[random() % kCount] = 7.25f;
        keys[random() % kCount] = -1e-30f;
    }

    TRadixSorter sorter;
    ASSERT_TRUE(sorter.Prepare(kCount, kCount, 1));
    ASSERT_TRUE(sorter.Sort(keys.data(), kCount));
    const auto ranks = Ranks(sorter);

    std::vector<uint32_t> sorted = ranks;
    // Ascending keys alone would not prove a correct result, as one index repeated throughout
    // would pass too. Sorted ranks equal to 0, 1, 2 and so on show that each index occurs once.
    std::sort(sorted.begin(), sorted.end());
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(sorted[i], i) << "ranks are a permutation";

    for (uint32_t k = 1; k < kCount; ++k) {
        const float before = keys[ranks[k - 1]];
        const float after = keys[ranks[k]];
        ASSERT_LE(before, after) << "at rank " << k;
        if (before == 0.0f && after == 0.0f) {
            ASSERT_FALSE(!IsNegativeZero(before) && IsNegativeZero(after)) << "-0.0 sorts before 0.0";
        }
        // Bits are compared, not values, so that 0.0 and -0.0 do not count as equal keys. Two
        // -7.25 keys at indexes 10 and 20 come out as 20, 10; two 7.25 keys there come out as 10,
        // 20.
        if (Bits(before) == Bits(after)) {
            if (before < 0.0f || IsNegativeZero(before))
                EXPECT_GT(ranks[k - 1], ranks[k]) << "equal negative keys come out reversed";
            else
                EXPECT_LT(ranks[k - 1], ranks[k]) << "equal positive keys keep their order";
        }
    }

    // One key moves: the next sort notices and restores the order.
    keys[ranks[0]] = 5000.0f;
    // 5000 lies above the whole range of the other keys, so the former smallest key must now be
    // last. The local ranks are a copy of the old order and still name it.
    ASSERT_TRUE(sorter.Sort(keys.data(), kCount));
    EXPECT_EQ(sorter.GetRanks()[kCount - 1], ranks[0]);
    EXPECT_FALSE(sorter.Sort(keys.data(), kCount));
}
