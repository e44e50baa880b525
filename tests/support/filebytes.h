#pragma once
// Whole files as bytes, for tests that make their data with outside tools or
// compare what the engine wrote.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

/// The file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Replaces the file with the bytes.
inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// The file's bytes as a string; empty when it cannot be read.
inline std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Replaces the file with the bytes of the string.
inline void WriteFileText(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// Reproducible noise: count bytes from a Mersenne Twister seeded with seed.
inline std::vector<uint8_t> RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes)
        b = uint8_t(random());
    return bytes;
}

/// The ways a copied or stored file comes back damaged.
enum class eFileDamage { eCut, eZeroed, eBitFlipped };

/// Damages the file in place: cut to half its length, every byte zeroed, or one bit flipped in
/// its ninth byte (the first after a container's magic and member count).
inline void DamageFile(const std::string& path, eFileDamage damage)
{
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    switch (damage) {
    case eFileDamage::eCut:
        bytes.resize(bytes.size() / 2);
        break;
    case eFileDamage::eZeroed:
        std::fill(bytes.begin(), bytes.end(), uint8_t(0));
        break;
    case eFileDamage::eBitFlipped:
        if (bytes.size() > 8)
            bytes[8] ^= 0x10;
        break;
    }
    WriteFileBytes(path, bytes);
}
