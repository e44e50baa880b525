#pragma once
// Gradient noise for scripts: the classic lattice noise in one to four dimensions (also with a
// whole-number period per axis) and simplex noise in one and two. Pure functions of their
// coordinates: the permutation is a fixed table, nothing is seeded, nothing is allocated.
// Results lie in about -1..1. A coordinate outside the signed 32-bit range, or NaN, gives 0.

/// The lattice permutation: 256 entries, then the same 256 again so that nested look-ups need no
/// wrapping.
extern const unsigned char NoisePermutation[512];

float GradientNoise1(float x);
float GradientNoise2(float x, float y);
float GradientNoise3(float x, float y, float z);
float GradientNoise4(float x, float y, float z, float w);

/// Repeats after px (py, pz, pw) units; a period of 0 leaves that axis unwrapped.
float PeriodicGradientNoise1(float x, int px);
float PeriodicGradientNoise2(float x, float y, int px, int py);
float PeriodicGradientNoise3(float x, float y, float z, int px, int py, int pz);
float PeriodicGradientNoise4(float x, float y, float z, float w, int px, int py, int pz, int pw);

float SimplexNoise1(float x);
float SimplexNoise2(float x, float y);
