/*
 * Computes noise from constant tables and the given coordinates alone. The public functions first
 * reject coordinates that do not fit an int cell. The lattice versions then split each axis into
 * corner indices, offsets and a fade weight and pass these to Classic1 to Classic4, which hash the
 * cell corners through the permutation, take a gradient's dot product at each corner and blend the
 * results. The periodic versions differ only in how an axis wraps its corner indices. The simplex
 * versions add up fading contributions from two or three corners instead of blending.
 */
#include "qjcommon/noise.h"

#include <cstdint>

#define QJ_NOISE_PERMUTATION                                                                                 \
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, \
        37, 240, 21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, \
        32, 57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139,  \
        48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, \
        40, 244, 102, 143, 54, 65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200,    \
        196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123,  \
        5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42,    \
        223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9, 129,    \
        22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97, 228, 251, 34,    \
        242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214,  \
        31, 181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93,    \
        222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180

// The largest index used is 511: in SimplexNoise2 a masked cell of 255, plus 1, plus a table byte
// of 255. A shorter table would be read past its end.
const unsigned char NoisePermutation[512] = {QJ_NOISE_PERMUTATION, QJ_NOISE_PERMUTATION};
#undef QJ_NOISE_PERMUTATION

namespace
{

const unsigned char* const kNoisePerm = NoisePermutation;

// Lattice cells are ints: below this magnitude both the cell and the one after it fit.
constexpr float kNoiseCoordinateLimit = 2147483648.0f;

// This test has to come before NoiseCell, because converting a float outside int's range is
// undefined. The nearest floats inside the limit lie 128 away from it, which leaves room for cell
// + 1.
inline bool NoiseCoordinateValid(float c)
{
    // False for NaN as well.
    return c > -kNoiseCoordinateLimit && c < kNoiseCoordinateLimit;
}

inline int NoiseCell(float c)
{
    // Zero and negatives go one below the truncated value: 2.5 gives 2 and -0.5 gives -1. The
    // value 0 gives -1 too, with an offset of 1; its fade weight is then 1, so the upper corner
    // decides and the noise stays continuous.
    return static_cast<int>(c) - static_cast<int>(!(c > 0));
}

inline float NoiseFade(float t)
{
    // This is 6t^5 - 15t^4 + 10t^3: 0 at 0, 0.5 at 0.5 and 1 at 1. Its slope is zero at both ends,
    // so neighbouring cells join without a crease.
    return ((t * 6 - 15) * t + 10) * t * t * t;
}

inline float NoiseLerp(float t, float a, float b)
{
    return a + t * (b - a);
}

/// One axis of a lattice cell: the masked corner indices, the offsets from both corners and the
/// fade weight.
struct TNoiseAxis {
    int i0, i1;
    float f0, f1, fade;
};

inline TNoiseAxis NoiseAxis(float c)
{
    const int cell = NoiseCell(c);
    TNoiseAxis axis;
    axis.f0 = c - static_cast<float>(cell);
    axis.f1 = axis.f0 - 1.0f;
    // The mask also works for negative cells: -1 becomes 255, the neighbour of 0, so the pattern
    // repeats every 256 cells.
    axis.i0 = cell & 255;
    axis.i1 = (cell + 1) & 255;
    axis.fade = NoiseFade(axis.f0);
    return axis;
}

inline TNoiseAxis PeriodicNoiseAxis(float c, int period)
{
    TNoiseAxis axis = NoiseAxis(c);
    if (period != 0) {
        // Only the corner indices wrap; offsets and fade weight stay as they are. With period 4,
        // cell 3 gets i0 = 3 and i1 = 4 % 4 = 0, so its far edge uses the same gradients as the
        // near edge of cell 0.
        const int cell = NoiseCell(c);
        // The remainder truncates toward zero, so a negative cell keeps a negative remainder.
        axis.i1 = static_cast<int>((static_cast<int64_t>(cell) + 1) % period) & 255;
        axis.i0 = static_cast<int>(static_cast<int64_t>(cell) % period) & 255;
    }
    return axis;
}

// The classic gradients as tables: random hashes make branches mispredict, while a sum with
// zero components gives exactly the two or three signed terms of the gradient.
struct TNoiseGradients
{
    float g1[16];
    float g2[8][2];
    float g3[16][3];
    float g4[32][4];
};

constexpr TNoiseGradients MakeNoiseGradients()
{
    TNoiseGradients g{};
    // Slopes run from 1 to 8 with either sign: h = 3 gives 4 and h = 11 gives -4.
    for (int h = 0; h < 16; ++h)
        g.g1[h] = static_cast<float>((h & 8) ? -(1.0 + (h & 7)) : 1.0 + (h & 7));
    // One component has size 1 and the other size 2: h = 5 gives (2, -1).
    for (int h = 0; h < 8; ++h) {
        const float u = (h & 1) ? -1.0f : 1.0f;
        const float v = (h & 2) ? -2.0f : 2.0f;
        g.g2[h][0] = h < 4 ? u : v;
        g.g2[h][1] = h < 4 ? v : u;
    }
    // For no h do u and v go to the same component, so a gradient has two entries of size 1 and
    // one zero: h = 12 gives (1, 1, 0), h = 13 gives (0, -1, 1).
    for (int h = 0; h < 16; ++h) {
        const float u = (h & 1) ? -1.0f : 1.0f;
        const float v = (h & 2) ? -1.0f : 1.0f;
        g.g3[h][h < 8 ? 0 : 1] += u;
        g.g3[h][h < 4 ? 1 : (h == 12 || h == 14 ? 0 : 2)] += v;
    }
    // Each run of eight hashes leaves one component zero, in the order w, z, y, x, and the low
    // three bits give the signs: h = 9 gives (-1, 1, 0, 1).
    for (int h = 0; h < 32; ++h) {
        g.g4[h][h < 24 ? 0 : 1] = (h & 1) ? -1.0f : 1.0f;
        g.g4[h][h < 16 ? 1 : 2] = (h & 2) ? -1.0f : 1.0f;
        g.g4[h][h < 8 ? 2 : 3] = (h & 4) ? -1.0f : 1.0f;
    }
    return g;
}

constexpr TNoiseGradients kNoiseGradients = MakeNoiseGradients();

inline float ClassicGrad1(int hash, float x)
{
    return kNoiseGradients.g1[hash & 15] * x;
}

inline float ClassicGrad2(int hash, float x, float y)
{
    const float* g = kNoiseGradients.g2[hash & 7];
    return g[0] * x + g[1] * y;
}

inline float NoiseGrad3(int hash, float x, float y, float z)
{
    const float* g = kNoiseGradients.g3[hash & 15];
    return g[0] * x + g[1] * y + g[2] * z;
}

inline float NoiseGrad4(int hash, float x, float y, float z, float w)
{
    const float* g = kNoiseGradients.g4[hash & 31];
    return g[0] * x + g[1] * y + g[2] * z + g[3] * w;
}

inline float SimplexGrad1(int hash, float x)
{
    // Yields the same slope as row h of the g1 table, worked out directly.
    const int h = hash & 15;
    float g = 1.0f + static_cast<float>(h & 7);
    if (h & 8)
        g = -g;
    return g * x;
}

inline float SimplexGrad2(int hash, float x, float y)
{
    // Yields the same sum as row h of the g2 table: h = 5 gives 2x - y.
    const int h = hash & 7;
    const float u = h < 4 ? x : y;
    const float v = h < 4 ? y : x;
    return ((h & 1) ? -u : u) + ((h & 2) ? -2.0f * v : 2.0f * v);
}

// Each factor brings the blended sum of its dimension to about -1..1. In one dimension slopes of 8
// and -8 meet at 4 in mid-cell, and 0.188 * 4 is 0.752.
constexpr float kScale1 = 0.188f;
constexpr float kScale2 = 0.507f;
constexpr float kScale3 = 0.936f;
constexpr float kScale4 = 0.87f;

float Classic1(const TNoiseAxis& a)
{
    // At a whole coordinate the corner that carries the full weight has offset 0, so the result is
    // 0. The same holds in the higher dimensions when all coordinates are whole.
    const float n0 = ClassicGrad1(kNoisePerm[a.i0], a.f0);
    const float n1 = ClassicGrad1(kNoisePerm[a.i1], a.f1);
    return kScale1 * NoiseLerp(a.fade, n0, n1);
}

float Classic2(const TNoiseAxis& a, const TNoiseAxis& b)
{
    const unsigned char* p = kNoisePerm;
    // The last axis is hashed first and its byte shifts the index of the axis before it. The sum
    // is at most 255 + 255 = 510, so it needs no mask.
    const float n00 = ClassicGrad2(p[a.i0 + p[b.i0]], a.f0, b.f0);
    const float n01 = ClassicGrad2(p[a.i0 + p[b.i1]], a.f0, b.f1);
    const float n10 = ClassicGrad2(p[a.i1 + p[b.i0]], a.f1, b.f0);
    const float n11 = ClassicGrad2(p[a.i1 + p[b.i1]], a.f1, b.f1);
    const float x0 = NoiseLerp(b.fade, n00, n01);
    const float x1 = NoiseLerp(b.fade, n10, n11);
    return kScale2 * NoiseLerp(a.fade, x0, x1);
}

float Classic3(const TNoiseAxis& a, const TNoiseAxis& b, const TNoiseAxis& c)
{
    const unsigned char* p = kNoisePerm;
    // The eight corners collapse one axis at a time: c in the inner loop, then b, then a. Each
    // pair must be blended with the fade weight of the axis it spans.
    float byX[2];
    for (int ix = 0; ix < 2; ++ix) {
        const int i = ix ? a.i1 : a.i0;
        const float fx = ix ? a.f1 : a.f0;
        float byY[2];
        for (int iy = 0; iy < 2; ++iy) {
            const int j = iy ? b.i1 : b.i0;
            const float fy = iy ? b.f1 : b.f0;
            const float n0 = NoiseGrad3(p[i + p[j + p[c.i0]]], fx, fy, c.f0);
            const float n1 = NoiseGrad3(p[i + p[j + p[c.i1]]], fx, fy, c.f1);
            byY[iy] = NoiseLerp(c.fade, n0, n1);
        }
        byX[ix] = NoiseLerp(b.fade, byY[0], byY[1]);
    }
    return kScale3 * NoiseLerp(a.fade, byX[0], byX[1]);
}

float Classic4(const TNoiseAxis& a, const TNoiseAxis& b, const TNoiseAxis& c, const TNoiseAxis& d)
{
    // Works as Classic3 does with one more level: d is blended first, and byZ holds the two
    // results along c.
    const unsigned char* p = kNoisePerm;
    float byX[2];
    for (int ix = 0; ix < 2; ++ix) {
        const int i = ix ? a.i1 : a.i0;
        const float fx = ix ? a.f1 : a.f0;
        float byY[2];
        for (int iy = 0; iy < 2; ++iy) {
            const int j = iy ? b.i1 : b.i0;
            const float fy = iy ? b.f1 : b.f0;
            float byZ[2];
            for (int iz = 0; iz < 2; ++iz) {
                const int k = iz ? c.i1 : c.i0;
                const float fz = iz ? c.f1 : c.f0;
                const float n0 = NoiseGrad4(p[i + p[j + p[k + p[d.i0]]]], fx, fy, fz, d.f0);
                const float n1 = NoiseGrad4(p[i + p[j + p[k + p[d.i1]]]], fx, fy, fz, d.f1);
                byZ[iz] = NoiseLerp(d.fade, n0, n1);
            }
            byY[iy] = NoiseLerp(c.fade, byZ[0], byZ[1]);
        }
        byX[ix] = NoiseLerp(b.fade, byY[0], byY[1]);
    }
    return kScale4 * NoiseLerp(a.fade, byX[0], byX[1]);
}

} // namespace

float GradientNoise1(float x)
{
    if (!NoiseCoordinateValid(x))
        return 0.0f;
    return Classic1(NoiseAxis(x));
}

float GradientNoise2(float x, float y)
{
    if (!NoiseCoordinateValid(x) || !NoiseCoordinateValid(y))
        return 0.0f;
    return Classic2(NoiseAxis(x), NoiseAxis(y));
}

float GradientNoise3(float x, float y, float z)
{
    if (!NoiseCoordinateValid(x) || !NoiseCoordinateValid(y) || !NoiseCoordinateValid(z))
        return 0.0f;
    return Classic3(NoiseAxis(x), NoiseAxis(y), NoiseAxis(z));
}

float GradientNoise4(float x, float y, float z, float w)
{
    if (!NoiseCoordinateValid(x) || !NoiseCoordinateValid(y) || !NoiseCoordinateValid(z) ||
        !NoiseCoordinateValid(w))
        return 0.0f;
    return Classic4(NoiseAxis(x), NoiseAxis(y), NoiseAxis(z), NoiseAxis(w));
}

float PeriodicGradientNoise1(float x, int px)
{
    if (!NoiseCoordinateValid(x))
        return 0.0f;
    return Classic1(PeriodicNoiseAxis(x, px));
}

float PeriodicGradientNoise2(float x, float y, int px, int py)
{
    if (!NoiseCoordinateValid(x) || !NoiseCoordinateValid(y))
        return 0.0f;
    return Classic2(PeriodicNoiseAxis(x, px), PeriodicNoiseAxis(y, py));
}

float PeriodicGradientNoise3(float x, float y, float z, int px, int py, int pz)
{
    if (!NoiseCoordinateValid(x) || !NoiseCoordinateValid(y) || !NoiseCoordinateValid(z))
        return 0.0f;
    return Classic3(PeriodicNoiseAxis(x, px), PeriodicNoiseAxis(y, py), PeriodicNoiseAxis(z, pz));
}

float PeriodicGradientNoise4(float x, float y, float z, float w, int px, int py, int pz, int pw)
{
    if (!NoiseCoordinateValid(x) || !NoiseCoordinateValid(y) || !NoiseCoordinateValid(z) ||
        !NoiseCoordinateValid(w))
        return 0.0f;
    return Classic4(PeriodicNoiseAxis(x, px), PeriodicNoiseAxis(y, py), PeriodicNoiseAxis(z, pz),
                    PeriodicNoiseAxis(w, pw));
}

float SimplexNoise1(float x)
{
    if (!NoiseCoordinateValid(x))
        return 0.0f;
    const int i0 = NoiseCell(x);
    const int i1 = i0 + 1;
    const float x0 = x - static_cast<float>(i0);
    const float x1 = x0 - 1.0f;
    // A corner's weight is (1 - x^2)^4, which reaches zero one cell away, so neither corner needs
    // a cut-off test. In mid-cell it is about 0.316; slopes of 8 and -8 then add up to about 2.53,
    // which 0.395 scales to about 1.
    float t0 = 1.0f - x0 * x0;
    t0 *= t0;
    const float c0 = t0 * t0 * SimplexGrad1(kNoisePerm[i0 & 255], x0);
    float t1 = 1.0f - x1 * x1;
    t1 *= t1;
    const float c1 = t1 * t1 * SimplexGrad1(kNoisePerm[i1 & 255], x1);
    return 0.395f * (c0 + c1);
}

float SimplexNoise2(float x, float y)
{
    // kF2 is (sqrt(3) - 1) / 2 and skews the plane so that pairs of triangles become unit squares;
    // kG2 is (3 - sqrt(3)) / 6 and undoes the skew.
    constexpr double kF2 = 0.366025403;
    constexpr double kG2 = 0.211324865;
    constexpr double kTwoG2 = 0.42264973;
    if (!NoiseCoordinateValid(x) || !NoiseCoordinateValid(y))
        return 0.0f;
    const float s = static_cast<float>((x + y) * kF2);
    const float xs = x + s;
    const float ys = y + s;
    // Skewing can push valid input out of range: x = y = 2e9 becomes about 3.46e9.
    if (!NoiseCoordinateValid(xs) || !NoiseCoordinateValid(ys))
        return 0.0f;
    const int i = NoiseCell(xs);
    const int j = NoiseCell(ys);
    // The sum is taken in 64 bits because i + j can exceed int.
    const float t = static_cast<float>(static_cast<double>(static_cast<int64_t>(i) + j) * kG2);
    const float x0 = x - (static_cast<float>(i) - t);
    const float y0 = y - (static_cast<float>(j) - t);
    // Picks the triangle of the square that holds the point: the middle corner is (1, 0) when x0 >
    // y0, otherwise (0, 1), the diagonal included.
    const int i1 = x0 > y0 ? 1 : 0;
    const int j1 = x0 > y0 ? 0 : 1;
    // Unskewing adds kG2 once for each unit stepped, so the far corner at (1, 1) gets it twice.
    const float x1 = static_cast<float>(x0 - i1 + kG2);
    const float y1 = static_cast<float>(y0 - j1 + kG2);
    const float x2 = static_cast<float>(x0 - 1.0f + kTwoG2);
    const float y2 = static_cast<float>(y0 - 1.0f + kTwoG2);
    const int ii = i & 255;
    const int jj = j & 255;
    const unsigned char* p = kNoisePerm;
    const int h0 = p[ii + p[jj]];
    const int h1 = p[ii + i1 + p[jj + j1]];
    // jj + 1 can be 256, which reads the repeated first entry.
    const int h2 = p[ii + 1 + p[jj + 1]];
    float sum = 0.0f;
    // The weight is (0.5 - d^2)^4 for distance d. Without the sign test the even power would turn
    // a negative t0 into a positive contribution from a corner that is too far away.
    float t0 = 0.5f - x0 * x0 - y0 * y0;
    if (t0 >= 0) {
        t0 *= t0;
        sum += t0 * t0 * SimplexGrad2(h0, x0, y0);
    }
    float t1 = 0.5f - x1 * x1 - y1 * y1;
    if (t1 >= 0) {
        t1 *= t1;
        sum += t1 * t1 * SimplexGrad2(h1, x1, y1);
    }
    float t2 = 0.5f - x2 * x2 - y2 * y2;
    if (t2 >= 0) {
        t2 *= t2;
        sum += t2 * t2 * SimplexGrad2(h2, x2, y2);
    }
    return 45.23f * sum;
}
