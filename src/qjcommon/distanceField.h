#pragma once
// Distance-field glyph images: a coverage image becomes a normalised signed
// distance map through the anti-aliased Euclidean distance transform (outside and
// inside measured apart), and such images are resized with a cubic filter. One
// channel of doubles, row after row; rendering glyphs and uploading them is the
// font module's. No process-wide state: calls on different images may run at once.

#include <cstdint>

/// Replaces a w x h coverage image (<= 0 background, >= 1 inside, between: edge pixels) by
/// its distance map: 0.5 on the outline, 0 at the deepest inside pixel, 1 at least as far
/// outside. Images narrower than 2 or larger than 32768 either way stay unchanged.
void MakeDistanceMap(double* image, int w, int h);

/// Writes into gx, gy the unit coverage gradient of every edge pixel off the border rows and
/// columns ((0, 0) where it vanishes); every other value is left as the caller put it.
void ComputeCoverageGradient(const double* image, int w, int h, double* gx, double* gy);

/// Distance of every pixel to the outline (0 inside, negative for edge pixels covered more
/// than half, 1000000 where nothing reaches); ox, oy address each pixel's edge pixel at
/// index - ox - oy * w. Images narrower than 2 or larger than 32768 either way are not touched.
void AntiAliasedDistanceTransform(const double* image, const double* gx, const double* gy, int w, int h,
                                  int16_t* ox, int16_t* oy, double* dist);

/// The distance a pixel at offsets (nx, ny) from the edge pixel of candidate c (whose own
/// offsets are cx, cy) would get; 1000000 when that edge pixel is not covered.
double CandidateEdgeDistance(const double* image, const double* gx, const double* gy, int w, int64_t c, int cx,
                             int cy, int nx, int ny);

/// Distance from the centre of a pixel of coverage a to the straight outline with normal
/// (gx, gy) that crosses it; negative beyond half coverage.
double EstimateEdgeOffset(double gx, double gy, double a);

/// Resamples src (sw x sh, at least 1 x 1) into dst (dw x dh) with the cubic filter; equal
/// sizes copy. Always 0.
int ResampleBicubic(const double* src, int sw, int sh, double* dst, int dw, int dh);

/// The filtered value, clamped to 0 .. 1, at the point t before y1 (samples one unit apart).
float InterpolateCubic4(float t, float y0, float y1, float y2, float y3);

/// Mitchell-Netravali weight with B = C = 1/3: 8/9 at 0, 1/18 at 1, 0 from 2 on.
float CubicFilterWeight(float x);
