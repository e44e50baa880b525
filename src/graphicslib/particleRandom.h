#pragma once
// The particle system's per-thread random generator and its keyed curves, kept
// here so that the script particles and the audio buses share one copy. The
// particles' description texts and drawing stay with the particle system.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// xorshift64* over a hashed seed; not locked: each thread draws from its own instance.
class RandomGenerator
{
  public:
    static constexpr uint64_t kDefaultSeed = 88172645463325252ull;

    RandomGenerator() { Seed(kDefaultSeed); }
    /// Hashes s (again until non-zero) into the state.
    void Seed(uint64_t s);
    /// A double in [0, 1].
    double Next();

  private:
    uint64_t m_iSeed = 0;
    uint64_t m_iState = 0;
};

/// The calling thread's generator, seeded with the default seed on its first use, so the main
/// thread's sequence does not depend on what the audio thread draws.
RandomGenerator& ParticleRandom();
/// Next() * x of the calling thread's generator.
float RandomFloat(float x);
/// Thomas Wang's 64-bit integer hash.
uint64_t HashSeed(uint64_t x);

/// Values by key (normalised times in increasing order), linear in between.
struct Curve
{
    std::vector<float> values;
    std::vector<float> keys;

    /// 0 without values; the only value; else linear along the segment of t (before the first
    /// key along the first segment, after the last key the last value).
    float Evaluate(float t) const;
    /// Appends key, value, key, value, ... (nothing is cleared).
    void Parse(const std::vector<float>& flat);
    void ToLuaText(std::string& text) const;
};

/// Appends "key,value," for every pair the two lists have (both printed with %f).
void WriteCurvePairs(std::string& text, const std::vector<float>& keys, const std::vector<float>& values);
/// Drops the comma after the last of pairs written pairs.
void DropFinalComma(std::string& text, size_t pairs);

namespace particle_detail
{
/// Index of the second key of t's segment (1 for t before the second key), or 0 after the last
/// usable key; keys beyond the values are not used. Inline: it runs per particle and curve.
inline size_t FindSegment(const float* keys, size_t m, float t)
{
    size_t i = 0;
    while (i < m && t > keys[i])
        ++i;
    if (i >= m)
        return 0;
    return i == 0 ? (m > 1 ? 1 : 0) : i;
}

inline float SegmentFraction(const float* keys, size_t i, float t)
{
    float w = keys[i] - keys[i - 1];
    if (w == 0.0f)
        w = 1.0f;
    return (t - keys[i - 1]) / w;
}
} // namespace particle_detail

inline float Curve::Evaluate(float t) const
{
    const size_t n = values.size();
    if (n <= 1)
        return n == 1 ? values[0] : 0.0f;
    const size_t i = particle_detail::FindSegment(keys.data(), std::min(keys.size(), n), t);
    if (i == 0)
        return values[n - 1];
    const float f = particle_detail::SegmentFraction(keys.data(), i, t);
    return (values[i] - values[i - 1]) * f + values[i - 1];
}

