/*
 * Runs the hash map side by side with an ordered standard map and demands the same contents after
 * random inserts, erases and clears. Keys are made from signed 24-bit numbers as object ids use
 * them. Further tests pin down that clearing keeps the capacity and that the key used to mark free
 * slots also works as a normal key.
 */
#include "datastruct/idhashmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "datastruct/objid.h"

namespace
{

/// Every entry of the map, by key, through ForEach.
std::map<uint32_t, int> Entries(IdHashMap& map)
{
    std::map<uint32_t, int> entries;
    map.ForEach([&entries](uint32_t key, int& value) { entries.emplace(key, value); });
    return entries;
}

// Compares along three paths, because size, iteration and lookup could each go wrong alone. A
// failed ASSERT leaves just this helper, not the calling test.
void ExpectSame(IdHashMap& map, const std::map<uint32_t, int>& reference)
{
    ASSERT_EQ(map.size(), reference.size());
    EXPECT_EQ(Entries(map), reference);
    for (const auto& [key, value] : reference) {
        const int* found = map.find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, value) << key;
    }
}

// Sign extension sends -1 to 0xFFFFFFFF and -8388608 to 0xFF800000, so negative numbers land at
// the top of the key range.
uint32_t Key(int number)
{
    return static_cast<uint32_t>(SignExtend24(number));
}

TEST(IdHashMapTest, RandomInsertEraseAndClearMatchAnOrderedMap)
{
    // A small first capacity, so that the map grows several times, and keys over the whole signed
    // 24-bit range (negative numbers included) plus a dense run that collides after hashing.
    IdHashMap map(4);
    std::map<uint32_t, int> reference;
    // The fixed seed makes a failing sequence repeatable.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> wide(-8388608, 8388607);
    std::uniform_int_distribution<int> dense(-300, 300);
    for (int round = 0; round < 3; ++round) {
        for (int step = 0; step < 6000; ++step) {
            // One step in three draws from the wide range. The others stay within 601 numbers, so
            // that erases and overwrites often meet an existing key.
            const uint32_t key = Key(step % 3 == 0 ? wide(random) : dense(random));
            if (random() % 3 == 0) {
                EXPECT_EQ(map.Erase(key), reference.erase(key) == 1);
            } else {
                map[key] = step;
                reference[key] = step;
            }
            if (step % 997 == 0)
                ExpectSame(map, reference);
        }
        ExpectSame(map, reference);
        for (int number = -300; number <= 300; ++number) {
            if (!reference.count(Key(number))) {
                EXPECT_EQ(map.find(Key(number)), nullptr) << number;
            }
        }
        map.clear();
        reference.clear();
        ExpectSame(map, reference);
        EXPECT_EQ(map.find(Key(0)), nullptr);
    }
}

TEST(IdHashMapTest, ClearAfterFewEntriesKeepsTheCapacityAndForgetsEveryKey)
{
    IdHashMap map(4096);
    EXPECT_EQ(map.GetBucketCount(), 4096u);
    for (int number : {-8388608, -1, 0, 1, 4096, 8388607})
        map[Key(number)] = number;
    EXPECT_EQ(map.size(), 6u);
    map.clear();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.GetBucketCount(), 4096u);
    for (int number : {-8388608, -1, 0, 1, 4096, 8388607})
        EXPECT_EQ(map.find(Key(number)), nullptr) << number;
    EXPECT_TRUE(Entries(map).empty());
    map[Key(5)] = 9;
    ASSERT_NE(map.find(Key(5)), nullptr);
    EXPECT_EQ(*map.find(Key(5)), 9);
}

TEST(IdHashMapTest, TheMarkerKeyOfFreePairsIsAnOrdinaryKeyToo)
{
    // 0x80000000 is no table's key, yet the map keeps it like any other.
    IdHashMap map(16);
    // Looked up before it is inserted: a free slot carrying this very key must not be taken for an
    // entry.
    EXPECT_EQ(map.find(0x80000000u), nullptr);
    map[0x80000000u] = 3;
    map[1] = 4;
    EXPECT_EQ(map.size(), 2u);
    ASSERT_NE(map.find(0x80000000u), nullptr);
    EXPECT_EQ(*map.find(0x80000000u), 3);
    EXPECT_EQ(Entries(map), (std::map<uint32_t, int>{{1, 4}, {0x80000000u, 3}}));
    EXPECT_TRUE(map.Erase(0x80000000u));
    EXPECT_FALSE(map.Erase(0x80000000u));
    EXPECT_EQ(map.find(0x80000000u), nullptr);
    // Stored once more so that clear, and not just Erase, is shown to forget this key.
    map[0x80000000u] = 5;
    map.clear();
    EXPECT_EQ(map.find(0x80000000u), nullptr);
    EXPECT_EQ(map.size(), 0u);
}

} // namespace
