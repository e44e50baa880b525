// The private-memory reading: the fields of the /proc memory files it sums, and a live reading.

#include <gtest/gtest.h>

#include "platform/privateMemory.h"

namespace
{

TEST(PrivateMemoryTest, SumsTheNamedKilobyteFieldsOnly)
{
    const char* rollup = "55d0-7ffe ---p 00000000 00:00 0   [rollup]\n"
                         "Rss:               10240 kB\n"
                         "Private_Clean:       100 kB\n"
                         "Private_Dirty:      2000 kB\n"
                         "Private_Hugetlb:       7 kB\n"
                         "Swap:                 28 kB\n"
                         "SwapPss:              99 kB\n";
    // Starts at a value no sum can give, so the check proves it was written.
    int64_t bytes = -1;
    // The sum is 2128 kB, or 2179072 bytes. SwapPss begins with a requested name but must not
    // count as Swap.
    ASSERT_TRUE(SumProcMemoryFields(rollup, {"Private_Clean", "Private_Dirty", "Swap"}, bytes));
    EXPECT_EQ(bytes, (100 + 2000 + 28) * 1024);
    // With none of the fields present the call fails and clears the previous sum.
    EXPECT_FALSE(SumProcMemoryFields("Name:\tplayer\n", {"RssAnon", "VmSwap"}, bytes));
    EXPECT_EQ(bytes, 0);
    // 3000000 kB is 3072000000 bytes, above the 32-bit signed maximum of 2147483647. The last line
    // also lacks a newline.
    ASSERT_TRUE(SumProcMemoryFields("RssAnon:\t  3000000 kB\nVmSwap:\t 0 kB", {"RssAnon", "VmSwap"}, bytes));
    EXPECT_EQ(bytes, int64_t(3000000) * 1024) << "beyond 2 GiB without overflow";
}

TEST(PrivateMemoryTest, ThisProcessHasPrivateBytes)
{
    EXPECT_GT(GetPrivateBytes(), 0);
}

} // namespace
