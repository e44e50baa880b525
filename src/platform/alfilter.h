#pragma once
// The sample-rate converter and shelf filters the sound buses run their channels
// through. Debian's OpenAL Soft keeps its own resamplers and filters internal,
// so these are ours: 12-bit fixed-point positions, biquad shelves in single
// precision with two input and two output history values.

#include <cstdint>

/// Source positions carry 12 fraction bits: this is one source frame.
constexpr int kResampleFracOne = 4096;

/// Writes count samples to dst from src, starting at the fraction frac (0..4095) of src[0] and
/// advancing by increment (fixed point) per sample; returns dst. src must hold every frame the
/// positions reach plus the one after the last.
using ResamplerFunc = const float* (*)(const float* src, int frac, int increment, float* dst, int count);

/// 0: nearest earlier sample; 1 (and anything else): linear interpolation.
ResamplerFunc SelectResampler(int resampler);

enum eALFilterType : int {
    eALFilterHighShelf = 0,
    eALFilterLowShelf = 1,
};

/// One biquad section with its coefficients normalised by a0.
struct ALfilterState
{
    float x[2] = {0.0f, 0.0f}; ///< the last two inputs, newest first
    float y[2] = {0.0f, 0.0f}; ///< the last two outputs, newest first
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f;
};

/// Sets a shelf from gain (linear amplitude of the shelved band, at least 0.00001), the shelf
/// frequency as a fraction of the sample rate and 1/Q; the history is kept.
void ALfilterState_setParams(ALfilterState* filter, int type, float gain, float freqMult, float rcpQ);
/// Filters count samples from src into dst (they may be the same block).
void ALfilterState_process(ALfilterState* filter, float* dst, const float* src, int count);

/// Runs src through none (0), the low-pass state (1), the high-pass state (2) or both in that
/// order (3); returns where the result is: src for 0, else dst.
const float* DoFilters(ALfilterState* lowPass, ALfilterState* highPass, float* dst, const float* src, int count,
                       int type);
