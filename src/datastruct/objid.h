#pragma once
// The identity of a project object: a signed 24-bit object number and a signed
// table byte packed into four bytes (number in bytes 0..2, table in byte 3).
// Packing and sign extension are done with shifts, never with bit-fields, so
// the layout is the same on every compiler.

#include <cstdint>

class TObjId
{
  public:
    /// The empty id: number -1, table -1.
    constexpr TObjId() = default;
    /// Keeps the low 24 bits of number and the low byte of table.
    constexpr TObjId(int number, int table)
        : m_uValue((static_cast<uint32_t>(number) & kNumberMask) | (static_cast<uint32_t>(table) << 24))
    {
    }

    /// The number, sign-extended from bit 23.
    constexpr int GetNumber() const { return static_cast<int32_t>(m_uValue << 8) >> 8; }
    /// The table byte read as signed (-1 for the game pseudo-table or no table).
    constexpr int GetTable() const { return static_cast<int8_t>(static_cast<uint8_t>(m_uValue >> 24)); }
    /// Writes bytes 0..2 alone.
    constexpr void SetNumber(int number)
    {
        m_uValue = (m_uValue & ~kNumberMask) | (static_cast<uint32_t>(number) & kNumberMask);
    }
    constexpr void SetTable(int table)
    {
        m_uValue = (m_uValue & kNumberMask) | (static_cast<uint32_t>(table) << 24);
    }

    /// Number -1 and table -1.
    constexpr bool IsEmpty() const { return m_uValue == kEmptyValue; }
    constexpr bool operator==(const TObjId& other) const { return m_uValue == other.m_uValue; }
    /// Orders by table byte, then number, both signed.
    constexpr bool operator<(const TObjId& other) const
    {
        if (GetTable() != other.GetTable())
            return GetTable() < other.GetTable();
        return GetNumber() < other.GetNumber();
    }

    /// (number << 7) | (table & 0x7F), the integer form of an id.
    constexpr int32_t Pack() const
    {
        return static_cast<int32_t>((static_cast<uint32_t>(GetNumber()) << 7) |
                                    (static_cast<uint32_t>(GetTable()) & 0x7Fu));
    }
    /// The reverse of Pack: value >> 7 as number, value & 0x7F as table with 0x7F meaning -1.
    static constexpr TObjId Unpack(int32_t value)
    {
        const int table = value & 0x7F;
        return TObjId(value >> 7, table == 0x7F ? -1 : table);
    }

    /// The four bytes as one little-endian word, for the binary formats.
    constexpr uint32_t GetRaw() const { return m_uValue; }
    static constexpr TObjId FromRaw(uint32_t raw)
    {
        TObjId id;
        id.m_uValue = raw;
        return id;
    }

  private:
    static constexpr uint32_t kNumberMask = 0x00FFFFFFu;
    static constexpr uint32_t kEmptyValue = 0xFFFFFFFFu;

    uint32_t m_uValue = kEmptyValue;
};

static_assert(sizeof(TObjId) == 4, "object ids are four bytes in every record that holds them");

/// Sign-extends the low 24 bits of a value (orders, stamps and numbers are 24-bit).
constexpr int SignExtend24(int value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value) << 8) >> 8;
}
