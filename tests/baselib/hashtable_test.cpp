/*
 * Checks a string hash and the chained hash table built on it, with full hash values written out
 * so that bucket placement can't drift unnoticed. A key is hashed, reduced modulo the bucket count
 * and then looked for in that bucket's chain by exact comparison. Tables with one bucket force all
 * keys into one chain to test comparison and order there, while larger ones test placement and the
 * order of the buckets. The narrow and wide key types share the table's code but feed the hash
 * differently above 0x7F.
 */
#include "baselib/hashtable.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace
{

struct THashCase {
    std::string key;
    // The full 32-bit value, before any reduction to a bucket.
    uint32_t hash;
};

TEST(OneAtATimeHash, NarrowBytesAreSigned)
{
    // 0xE9 taken as unsigned would give 0x7D4B7A55.
    const THashCase cases[] = {
        {"", 0x00000000u},  {"abc", 0xED131F5Bu},  {"\xE9", 0x409848FFu},
        {"x", 0x9303A5E5u}, {"Text", 0xB5A7CD47u},
    };
    // The byte 0xE9 enters the sum as -23. Reading bytes as unsigned would move such keys to other
    // buckets and change the visiting order.
    for (const auto& c : cases)
        EXPECT_EQ(OneAtATimeHash(std::string_view(c.key)), c.hash) << c.key;
}

TEST(OneAtATimeHash, WideUnitsAreUnsigned)
{
    EXPECT_EQ(OneAtATimeHash(std::u16string_view(u"")), 0u);
    EXPECT_EQ(OneAtATimeHash(std::u16string_view(u"abc")), 0xED131F5Bu);
    // As a 16-bit unit the same 0xE9 enters as 233, so the two forms agree for "abc" but part
    // here.
    EXPECT_EQ(OneAtATimeHash(std::u16string_view(u"\u00E9")), 0x7D4B7A55u);
    EXPECT_EQ(OneAtATimeHash(std::u16string_view(u"Character")), 0x66434D1Du);
}

TEST(THashTable, BucketIsHashModuloCount)
{
    THashTable<int> table(1024);
    EXPECT_EQ(table.GetBucketCount(), 1024u);
    EXPECT_EQ(table.BucketOf("abc"), 0xED131F5Bu % 1024);
    // 0x409848FF modulo 1024 keeps the low ten bits, 0x0FF, which is 255.
    EXPECT_EQ(table.BucketOf("\xE9"), 255u);
    EXPECT_EQ(table.BucketOf(""), 0u);
    // The static form takes any bucket count and agrees with the table's own.
    EXPECT_EQ(THashTable<int>::Hash("abc", 1024), table.BucketOf("abc"));
    EXPECT_EQ(THashTable<int>::Hash("abc", 128), 0xED131F5Bu % 128);
    // Zero buckets give 0 instead of a division by zero.
    EXPECT_EQ(THashTable<int>::Hash("abc", 0), 0u);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's own arguments.
    EXPECT_EQ((THashTable<int, std::u16string>::Hash(u"Character", 128)), 0x66434D1Du % 128);
}

TEST(THashTable, FindCopiesValueOrLeavesOutAlone)
{
    THashTable<int> table(16);
    table.Set("alpha", 7);
    // A value that isn't stored, so a failed lookup that wrote to it would show.
    int value = -99;
    EXPECT_TRUE(table.Find("alpha", value));
    EXPECT_EQ(value, 7);

    value = -99;
    EXPECT_FALSE(table.Find("Alpha", value)); // case-sensitive
    EXPECT_FALSE(table.Find("alph", value));  // a prefix is not the key
    EXPECT_FALSE(table.Find("alphab", value));
    EXPECT_EQ(value, -99);
}

TEST(THashTable, KeysWithSameBytesButDifferentLengthDiffer)
{
    // With one bucket the hash can't tell the keys apart, which leaves the comparison to do it.
    THashTable<int> table(1);
    // The length is given because a plain literal would end at the zero byte and become the same
    // key as "a".
    table.Set(std::string_view("a\0b", 3), 1);
    table.Set("a", 2);
    int value = 0;
    ASSERT_TRUE(table.Find(std::string_view("a\0b", 3), value));
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(table.Find("a", value));
    EXPECT_EQ(value, 2);
    EXPECT_EQ(table.GetCount(), 2u);
}

TEST(THashTable, SetAssignsExistingKeyWithoutNewNode)
{
    THashTable<int> table(8);
    table.Set("DSunused", 59);
    // Forty assignments to a key already present: the count stays at 1 and the last value wins.
    for (int id = 60; id <= 99; ++id)
        table.Set("DSunused", id);
    EXPECT_EQ(table.GetCount(), 1u);
    int value = 0;
    ASSERT_TRUE(table.Find("DSunused", value));
    EXPECT_EQ(value, 99);
}

TEST(THashTable, ChainKeepsInsertionOrderAndFindsEveryNode)
{
    // One bucket: every key shares the chain, new keys go to its end.
    THashTable<int> table(1);
    const std::vector<std::string> keys = {"x", "y", "top", "left", "bottom"};
    // Values start at 1, so none can be mistaken for the zero of a new entry.
    for (size_t i = 0; i < keys.size(); ++i)
        table.Set(keys[i], static_cast<int>(i) + 1);

    std::vector<std::pair<std::string, int>> seen;
    table.ForEach([&](const std::string& k, int v) { seen.emplace_back(k, v); });
    ASSERT_EQ(seen.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(seen[i].first, keys[i]);
        EXPECT_EQ(seen[i].second, static_cast<int>(i) + 1);
        int value = 0;
        EXPECT_TRUE(table.Find(keys[i], value));
        EXPECT_EQ(value, static_cast<int>(i) + 1);
    }
}

TEST(THashTable, ForEachVisitsBucketsInRisingOrder)
{
    THashTable<int> table(1024);
    // "abc" lands in bucket 859, "\xE9" in 255, "" in 0: visiting order follows the buckets.
    table.Set("abc", 1);
    table.Set("\xE9", 2);
    table.Set("", 3);
    std::vector<int> order;
    table.ForEach([&](const std::string&, int v) { order.push_back(v); });
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

TEST(THashTable, IndexInsertsZeroValueAndCounts)
{
    THashTable<int> table(4);
    // Reading through the index operator inserts a missing key, which the count confirms; a lookup
    // that must not change the table has to use Find or FindPtr.
    EXPECT_EQ(table["new"], 0);
    EXPECT_EQ(table.GetCount(), 1u);
    table["new"] += 5;
    EXPECT_EQ(table["new"], 5);
    EXPECT_EQ(table.GetCount(), 1u);
}

TEST(THashTable, WideKeysHashUnitsAndCompareExactly)
{
    THashTable<int, std::u16string> table(128);
    table.Set(u"Character", 3);
    table.Set(u"Characters", 4);
    EXPECT_EQ(table.BucketOf(u"Character"), 0x66434D1Du % 128);
    int value = 0;
    EXPECT_TRUE(table.Find(u"Character", value));
    EXPECT_EQ(value, 3);
    EXPECT_FALSE(table.Find(u"character", value));
    // Still 3 from the successful lookup above, since a miss leaves the output alone.
    EXPECT_EQ(value, 3);
}

TEST(THashTable, ClearDeletesEveryNodeAndOwnedValue)
{
    // The value type can be moved but not copied, so Find, which copies its result out, is no use
    // here; FindPtr gives access to the stored value in place.
    THashTable<std::unique_ptr<int>> table(1);
    for (int i = 0; i < 2000; ++i)
        table[std::to_string(i)] = std::make_unique<int>(i);
    EXPECT_EQ(table.GetCount(), 2000u);
    ASSERT_NE(table.FindPtr("1234"), nullptr);
    EXPECT_EQ(**table.FindPtr("1234"), 1234);
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.FindPtr("1234"), nullptr);
    // Clearing leaves the table ready for new keys.
    table.Set("again", std::make_unique<int>(1));
    EXPECT_EQ(table.GetCount(), 1u);
}

} // namespace
