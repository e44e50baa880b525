// The resamplers and shelf filters of the sound buses against their formulas:
// the linear interpolation at 12-bit fractions, the shelves' gains at 0, at the
// shelf frequency and at the Nyquist frequency, and the filter selector.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "platform/alfilter.h"

namespace {

// A sine on a gentle slope, so values one period apart still differ and a sample read from the
// wrong place is likely to show.
std::vector<float> Ramp(size_t n)
{
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = std::sin(0.37f * float(i)) + 0.01f * float(i);
    return s;
}

TEST(ResamplerTest, LinearFollowsTheFormula)
{
    const std::vector<float> src = Ramp(600);
    const ResamplerFunc linear = SelectResampler(1);
    const struct
    {
        // Positions are fixed-point numbers with 12 fraction bits: an increment of 4096 advances
        // one source sample per output, 2048 half a sample and 8192 two.
        int frac;
        int increment;
    } cases[] = {{0, 4096}, {0, 2048}, {4095, 4459}, {1234, 8192}, {17, 1}, {0, 255 * 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frac) + " " + std::to_string(c.increment));
        // Keeps positions below 598 * 4096, so p + 1 is at most 598 and inside the 600 samples.
        // The increment 255 * 4096 leaves 598 / 255 = 2 outputs.
        const int count = int(std::min<int64_t>(500, (598LL * 4096 - c.frac) / c.increment));
        // The extra element holds -7, which the ramp does not reach, to reveal a write past count.
        std::vector<float> dst(size_t(count) + 1, -7.0f);
        EXPECT_EQ(linear(src.data(), c.frac, c.increment, dst.data(), count), dst.data());
        for (int i = 0; i < count; ++i) {
            // For 4095 and 4459 the second output lies at 8554, which is sample 2 plus a weight of
            // 362 / 4096 towards sample 3.
            const int64_t position = c.frac + int64_t(i) * c.increment;
            const size_t p = size_t(position >> 12);
            const double f = double(position & 4095) / 4096.0;
            ASSERT_NEAR(dst[size_t(i)], src[p] + (src[p + 1] - src[p]) * f, 1e-5) << i;
        }
        EXPECT_EQ(dst[size_t(count)], -7.0f);
    }
}

TEST(ResamplerTest, PointTakesTheEarlierSample)
{
    const std::vector<float> src = Ramp(100);
    std::vector<float> dst(40);
    SelectResampler(0)(src.data(), 3000, 6000, dst.data(), 40);
    // The fraction is dropped, not rounded: the first position, 3000 / 4096 = 0.73, takes sample
    // 0.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(dst[size_t(i)], src[size_t((3000 + i * 6000) >> 12)]);
    EXPECT_EQ(SelectResampler(1), SelectResampler(7));
}

/// The filter's response at the angular frequency w (radians per sample).
std::complex<double> Response(const ALfilterState& f, double w)
{
    // z1 stands for a delay of one sample. The denominator adds a1 and a2 because the recursion
    // subtracts them.
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    return (double(f.b0) + double(f.b1) * z1 + double(f.b2) * z2) / (1.0 + double(f.a1) * z1 + double(f.a2) * z2);
}

TEST(ShelfFilterTest, ShelvesSitAtTheirGain)
{
    constexpr float kFrequency = 500.0f / 44100.0f;
    const double w0 = 2.0 * std::numbers::pi * kFrequency;
    for (float gain : {1.0f, 0.7f, 0.2964f, 0.0049628f}) {
        SCOPED_TRACE(gain);
        // Reciprocal Q from the slope formula with a slope of 0.75; a gain of 1 gives sqrt(2 / 3 +
        // 2), about 1.633.
        const float rcpQ = std::sqrt((1.0f / gain + gain) * (1.0f / 0.75f - 1.0f) + 2.0f);
        ALfilterState high, low;
        ALfilterState_setParams(&high, eALFilterHighShelf, gain, kFrequency, rcpQ);
        ALfilterState_setParams(&low, eALFilterLowShelf, gain, kFrequency, rcpQ);
        const double tolerance = 2e-3 + 1e-3 * gain;
        EXPECT_NEAR(std::abs(Response(high, 0.0)), 1.0, tolerance);
        EXPECT_NEAR(std::abs(Response(high, std::numbers::pi)), gain, tolerance);
        // At the shelf frequency half of the decibels are reached, so a gain of 0.2964 measures
        // about 0.544.
        EXPECT_NEAR(std::abs(Response(high, w0)), std::sqrt(gain), tolerance);
        EXPECT_NEAR(std::abs(Response(low, 0.0)), gain, tolerance);
        EXPECT_NEAR(std::abs(Response(low, std::numbers::pi)), 1.0, tolerance);
        EXPECT_NEAR(std::abs(Response(low, w0)), std::sqrt(gain), tolerance);
    }
    // The gain is held at -100 dB at least.
    ALfilterState zero;
    // The reciprocal Q is given directly, since the formula above would divide by the zero gain.
    ALfilterState_setParams(&zero, eALFilterHighShelf, 0.0f, kFrequency, 1.0f);
    EXPECT_TRUE(std::isfinite(zero.b0) && std::isfinite(zero.a1));
}

TEST(ShelfFilterTest, HistoryCarriesAcrossCallsAndTheSelectorPicksTheStages)
{
    const std::vector<float> src = Ramp(64);
    ALfilterState low, high;
    ALfilterState_setParams(&low, eALFilterHighShelf, 0.3f, 0.05f, 1.2f);
    ALfilterState_setParams(&high, eALFilterLowShelf, 0.5f, 0.05f, 1.1f);

    // Direct form I by hand.
    auto direct = [&](const ALfilterState& f, const std::vector<float>& in) {
        std::vector<float> out(in.size());
        float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            out[i] = f.b0 * in[i] + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
            // The older values move first; otherwise the previous input and output would be lost.
            x2 = x1;
            x1 = in[i];
            y2 = y1;
            y1 = out[i];
        }
        return out;
    };
    const std::vector<float> lowOnly = direct(low, src);
    const std::vector<float> highOnly = direct(high, src);
    // The low stage feeds the high one. Swapping them would barely change the output, but it would
    // change the history that each stage keeps.
    const std::vector<float> both = direct(high, lowOnly);

    const struct
    {
        int selector;
        const std::vector<float>* expected;
    } cases[] = {{0, &src}, {1, &lowOnly}, {2, &highOnly}, {3, &both}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        // DoFilters updates the history inside the states, so each case starts from fresh copies.
        ALfilterState l = low, h = high;
        std::vector<float> dst(64, 0.0f);
        // In two calls: the history carries the first part into the second.
        const float* first = DoFilters(&l, &h, dst.data(), src.data(), 40, c.selector);
        const float* second = DoFilters(&l, &h, dst.data() + 40, src.data() + 40, 24, c.selector);
        EXPECT_EQ(first, c.selector == 0 ? src.data() : dst.data());
        EXPECT_EQ(second, c.selector == 0 ? src.data() + 40 : dst.data() + 40);
        // With no stage selected the source pointer itself is the result, so dst is not compared.
        if (c.selector == 0)
            continue;
        for (size_t i = 0; i < 64; ++i)
            ASSERT_NEAR(dst[i], (*c.expected)[i], 1e-6f) << i;
        // Index 0 is the newest entry: after 40 + 24 samples x[0] is input 63 and x[1] input 62,
        // also for selector 3, where this stage still reads the raw source.
        if (c.selector & 1) {
            EXPECT_EQ(l.x[0], src[63]);
            EXPECT_EQ(l.x[1], src[62]);
            EXPECT_EQ(l.y[0], lowOnly[63]);
        }
    }
}

} // namespace
