/*
 * Checks an object id that holds a signed 24-bit number and a signed 8-bit table in one 32-bit
 * word. The tests build ids from both parts and read them back through the getters, the raw word
 * and the bytes in memory. They also replace one part at a time, take ids through the shorter
 * packed form and back, and compare them for order.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "datastruct/objid.h"

namespace
{

TEST(ObjIdTest, EmptyIdIsAllOnes)
{
    const TObjId empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetNumber(), -1);
    EXPECT_EQ(empty.GetTable(), -1);
    EXPECT_EQ(empty.GetRaw(), 0xFFFFFFFFu);
    EXPECT_EQ(TObjId(-1, -1), empty);
    // A number of -1 alone does not make an id empty; the table byte counts too.
    EXPECT_FALSE(TObjId(-1, 0).IsEmpty());
}

TEST(ObjIdTest, NumberIsSignedTwentyFourBits)
{
    struct TCase {
        int number;
        int table;
        int expectNumber;
        int expectTable;
        uint32_t raw;
    };
    const TCase cases[] = {
        {0, 0, 0, 0, 0x00000000u},
        {12, 4, 12, 4, 0x0400000Cu},
        {0x7FFFFF, 38, 0x7FFFFF, 38, 0x267FFFFFu},
        {0x800000, 1, -0x800000, 1, 0x01800000u}, // bit 23 is the sign
        {-2, -1, -2, -1, 0xFFFFFFFEu},
        {0x1234567, 0x1FF, 0x234567, -1, 0xFF234567u}, // only the low bits are kept
    };
    for (const TCase& c : cases) {
        const TObjId id(c.number, c.table);
        EXPECT_EQ(id.GetNumber(), c.expectNumber) << c.number;
        EXPECT_EQ(id.GetTable(), c.expectTable) << c.table;
        EXPECT_EQ(id.GetRaw(), c.raw) << c.number;
        // Bytes 0..2 hold the number, byte 3 the table.
        uint8_t bytes[4];
        std::memcpy(bytes, &id, sizeof bytes);
        // Byte 3 is the top byte only where the low byte is stored first.
        EXPECT_EQ(bytes[3], static_cast<uint8_t>(c.raw >> 24));
        EXPECT_EQ(bytes[0], static_cast<uint8_t>(c.raw));
    }
}

TEST(ObjIdTest, SetNumberKeepsTheTable)
{
    TObjId id(5, 7);
    id.SetNumber(-3);
    EXPECT_EQ(id.GetNumber(), -3);
    EXPECT_EQ(id.GetTable(), 7);
    id.SetTable(-1);
    EXPECT_EQ(id.GetNumber(), -3);
    EXPECT_EQ(id.GetTable(), -1);
}

TEST(ObjIdTest, PackRoundTrips)
{
    struct TCase {
        int number;
        int table;
        int32_t packed;
    };
    // Packing leaves seven bits for the table: 12 and 4 give 12 * 128 + 4 = 1540.
    const TCase cases[] = {
        {12, 4, (12 << 7) | 4},
        {0, 0, 0},
        {-1, -1, static_cast<int32_t>(0xFFFFFFFFu)},
        {1000, 38, (1000 << 7) | 38},
        {-5, 3, static_cast<int32_t>((static_cast<uint32_t>(-5) << 7) | 3u)},
    };
    for (const TCase& c : cases) {
        const TObjId id(c.number, c.table);
        EXPECT_EQ(id.Pack(), c.packed) << c.number;
        const TObjId back = TObjId::Unpack(c.packed);
        EXPECT_EQ(back.GetNumber(), c.number);
        EXPECT_EQ(back.GetTable(), c.table);
    }
}

TEST(ObjIdTest, OrdersByTableThenNumber)
{
    // Tables compare as signed, so -1 sorts before 0 whatever the numbers are.
    EXPECT_TRUE(TObjId(100, -1) < TObjId(0, 0));
    EXPECT_TRUE(TObjId(-5, 2) < TObjId(3, 2));
    EXPECT_FALSE(TObjId(3, 2) < TObjId(3, 2));
    EXPECT_TRUE(TObjId(9, 1) < TObjId(0, 2));
}

} // namespace
