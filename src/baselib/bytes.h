#pragma once
// Small byte and word helpers shared by the hashes and the file formats.

#include <cstdint>

/// Stores value as four bytes, most significant first.
inline void StoreBigEndianU32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
}

/// Rotates x left by n bits (0 < n < 32).
inline uint32_t RotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}
