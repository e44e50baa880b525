/*
 * Supplies per-thread pseudo-random numbers for particles, and turns curves of key and value pairs
 * into Lua table text. A seed is hashed into the generator's state, which every draw then
 * advances.
 */
#include "graphicslib/particleRandom.h"

#include <cstdio>

uint64_t HashSeed(uint64_t x)
{
    x = ~x + (x << 21);
    x ^= x >> 24;
    x *= 265;
    x ^= x >> 14;
    x *= 21;
    x ^= x >> 28;
    x *= 2147483649ull;
    return x;
}

void RandomGenerator::Seed(uint64_t s)
{
    m_iSeed = s;
    uint64_t x = s;
    do {
        // State 0 must be avoided: the shifts and xors in Next would keep it at 0 forever.
        x = HashSeed(x);
    } while (x == 0);
    m_iState = x;
}

double RandomGenerator::Next()
{
    m_iState ^= m_iState >> 12;
    m_iState ^= m_iState << 25;
    m_iState ^= m_iState >> 27;
    const uint64_t out = m_iState * 0x2545F4914F6CDD1Dull;
    // Scales by 2^64; the largest values round up in the double, so 1.0 itself can occur.
    return double(out) / 18446744073709551616.0;
}

RandomGenerator& ParticleRandom()
{
    thread_local RandomGenerator generator;
    return generator;
}

float RandomFloat(float x)
{
    return float(ParticleRandom().Next() * double(x));
}

void WriteCurvePairs(std::string& text, const std::vector<float>& keys, const std::vector<float>& values)
{
    const size_t n = std::min(keys.size(), values.size());
    for (size_t i = 0; i < n; ++i) {
        // Huge floats print long: size the text first.
        const int length = std::snprintf(nullptr, 0, "%f,%f,", double(keys[i]), double(values[i]));
        if (length <= 0)
            continue;
        // One extra byte for snprintf's terminator, which append leaves out.
        std::string pair(size_t(length) + 1, '\0');
        std::snprintf(pair.data(), pair.size(), "%f,%f,", double(keys[i]), double(values[i]));
        text.append(pair.data(), size_t(length));
    }
}

void DropFinalComma(std::string& text, size_t pairs)
{
    if (pairs > 0 && !text.empty() && text.back() == ',')
        text.pop_back();
}

void Curve::Parse(const std::vector<float>& flat)
{
    // Appends without clearing. {0, 1, 0.5} adds keys 0 and 0.5 but one value, and ToLuaText skips
    // the unpaired key.
    for (size_t i = 0; i < flat.size(); ++i)
        (i % 2 == 0 ? keys : values).push_back(flat[i]);
}

void Curve::ToLuaText(std::string& text) const
{
    text += '{';
    WriteCurvePairs(text, keys, values);
    DropFinalComma(text, std::min(keys.size(), values.size()));
    text += '}';
}
