/*
 * Converts sample rates by walking a source block in 12-bit fixed-point steps, and shapes tone
 * with second-order shelf filters. A filter state has its coefficients set first and is then run
 * over successive blocks; its input and output history carries from one block to the next. The
 * resamplers keep nothing between calls.
 */
#include "platform/alfilter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTau = 6.28318530717958647692f;
constexpr float kFracScale = 1.0f / float(kResampleFracOne);

const float* ResamplePoint(const float* src, int frac, int increment, float* dst, int count)
{
    // 64 bits wide, so a long run of steps does not overflow. With frac 2048 and increment 6144
    // the positions 2048, 8192 and 14336 read frames 0, 2 and 3.
    int64_t pos = frac;
    for (int i = 0; i < count; ++i) {
        dst[i] = src[pos >> 12];
        pos += increment;
    }
    return dst;
}

const float* ResampleLinear(const float* src, int frac, int increment, float* dst, int count)
{
    // The position stays split so that the fraction keeps its 12 bits exactly.
    int64_t index = 0;
    int64_t f = frac;
    for (int i = 0; i < count; ++i) {
        const float a = src[index];
        // Read even when the fraction is 0, hence the extra frame src must hold.
        const float b = src[index + 1];
        dst[i] = a + (b - a) * (float(f) * kFracScale);
        f += increment;
        // Whole frames move from f into index: from 3072 a step of 2048 gives 5120, so index grows
        // by 1 and f becomes 1024, a weight of 0.25.
        index += f >> 12;
        f &= kResampleFracOne - 1;
    }
    return dst;
}

} // namespace

ResamplerFunc SelectResampler(int resampler)
{
    return resampler == 0 ? ResamplePoint : ResampleLinear;
}

void ALfilterState_setParams(ALfilterState* filter, int type, float gain, float freqMult, float rcpQ)
{
    // The shelf's band sits at gain: A is its square root, as the shelf's level is A squared.
    gain = std::max(gain, 0.00001f);
    const float w0 = kTau * freqMult;
    const float cosW0 = std::cos(w0);
    const float alpha = std::sin(w0) / 2.0f * rcpQ;
    const float a = std::sqrt(gain);
    const float sqrtAAlpha2 = 2.0f * std::sqrt(a) * alpha;
    float b[3];
    float c[3];
    if (type == eALFilterHighShelf) {
        b[0] = a * ((a + 1.0f) + (a - 1.0f) * cosW0 + sqrtAAlpha2);
        b[1] = -2.0f * a * ((a - 1.0f) + (a + 1.0f) * cosW0);
        b[2] = a * ((a + 1.0f) + (a - 1.0f) * cosW0 - sqrtAAlpha2);
        c[0] = (a + 1.0f) - (a - 1.0f) * cosW0 + sqrtAAlpha2;
        c[1] = 2.0f * ((a - 1.0f) - (a + 1.0f) * cosW0);
        c[2] = (a + 1.0f) - (a - 1.0f) * cosW0 - sqrtAAlpha2;
    } else {
        b[0] = a * ((a + 1.0f) - (a - 1.0f) * cosW0 + sqrtAAlpha2);
        b[1] = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * cosW0);
        b[2] = a * ((a + 1.0f) - (a - 1.0f) * cosW0 - sqrtAAlpha2);
        c[0] = (a + 1.0f) + (a - 1.0f) * cosW0 + sqrtAAlpha2;
        c[1] = -2.0f * ((a - 1.0f) + (a + 1.0f) * cosW0);
        c[2] = (a + 1.0f) + (a - 1.0f) * cosW0 - sqrtAAlpha2;
    }
    // Dividing by c[0] spares the sample loop a division. At gain 1 both rows are equal, so the
    // signal passes unchanged.
    filter->b0 = b[0] / c[0];
    filter->b1 = b[1] / c[0];
    filter->b2 = b[2] / c[0];
    filter->a1 = c[1] / c[0];
    filter->a2 = c[2] / c[0];
}

void ALfilterState_process(ALfilterState* filter, float* dst, const float* src, int count)
{
    float x1 = filter->x[0], x2 = filter->x[1];
    float y1 = filter->y[0], y2 = filter->y[1];
    const float b0 = filter->b0, b1 = filter->b1, b2 = filter->b2;
    const float a1 = filter->a1, a2 = filter->a2;
    for (int i = 0; i < count; ++i) {
        // Read before dst[i] is written, which lets src and dst be the same block.
        const float x = src[i];
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        dst[i] = y;
    }
    // Written back so the next block continues without a jump.
    filter->x[0] = x1;
    filter->x[1] = x2;
    filter->y[0] = y1;
    filter->y[1] = y2;
}

const float* DoFilters(ALfilterState* lowPass, ALfilterState* highPass, float* dst, const float* src, int count,
                       int type)
{
    switch (type) {
    case 1:
        ALfilterState_process(lowPass, dst, src, count);
        return dst;
    case 2:
        ALfilterState_process(highPass, dst, src, count);
        return dst;
    case 3:
        ALfilterState_process(lowPass, dst, src, count);
        ALfilterState_process(highPass, dst, dst, count);
        return dst;
    default:
        // dst is left unwritten here, so callers must read through the returned pointer.
        return src;
    }
}
