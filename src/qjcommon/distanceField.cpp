/*
 * Turns a glyph's coverage image into a signed distance map and resizes such images with a cubic
 * filter. MakeDistanceMap runs gradient and transform twice, on the image and on its inverse, and
 * normalises the difference of the two distances. The transform gives each pixel a starting
 * distance from its own coverage, then sweeps up and down the rows, handing edge-pixel offsets
 * from neighbour to neighbour until nothing improves. The gradients must be ready before the
 * transform, because the estimates at edge pixels read them. Resampling is independent of all this
 * and shares no state with it.
 */
#include "qjcommon/distanceField.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

namespace
{

/// Distance of a pixel that no shape pixel has reached.
constexpr double kFar = 1000000.0;
/// Offsets are 16-bit: an edge pixel lies at most 32767 pixels away on either axis.
constexpr int kMaxSide = 32768;

bool Transformable(int w, int h)
{
    // Both ends of a row are handled apart and look at the column beside them, so a single column
    // would read outside its row. Height 0 passes because the loops then do nothing.
    return w >= 2 && w <= kMaxSide && h >= 0 && h <= kMaxSide;
}

struct TStep {
    int dx, dy; ///< the neighbour's position relative to the pixel
};

// Neighbours of one sweep step, in the order they are tried.
constexpr TStep kForwardFirst[] = {{0, -1}, {1, -1}};
constexpr TStep kForwardInner[] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr TStep kForwardLast[] = {{-1, 0}, {-1, -1}, {0, -1}};
// The inner steps look left and up only; this second pass over the row, right to left, carries
// distances the other way.
constexpr TStep kForwardBack[] = {{1, 0}};
constexpr TStep kBackwardFirst[] = {{0, 1}, {-1, 1}};
constexpr TStep kBackwardInner[] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}};
constexpr TStep kBackwardLast[] = {{1, 0}, {1, 1}, {0, 1}};
constexpr TStep kBackwardBack[] = {{-1, 0}};

/// The working state of one transform.
struct TSweep {
    const double* image;
    const double* gx;
    const double* gy;
    int w;
    int16_t* ox;
    int16_t* oy;
    double* dist;
    // Cleared before each pair of sweeps; still false afterwards, it ends the transform.
    bool changed = false;

    /// Tries the edge pixels of the listed neighbours for pixel (x, y).
    void Step(int x, int y, std::span<const TStep> neighbours)
    {
        const int64_t p = static_cast<int64_t>(y) * w + x;
        // Fully covered pixels and edge pixels at least half covered keep their starting value.
        if (dist[p] <= 0.0)
            return;
        for (const TStep& s : neighbours) {
            const int64_t c = p + s.dx + static_cast<int64_t>(s.dy) * w;
            const int cx = ox[c], cy = oy[c];
            // Offsets run from the edge pixel to this pixel, so a step to the neighbour is
            // subtracted: a left neighbour (dx -1) with offset 2 gives 3 here.
            const int nx = cx - s.dx, ny = cy - s.dy;
            const double d = CandidateEdgeDistance(image, gx, gy, w, c, cx, cy, nx, ny);
            // The margin makes every accepted change a real gain, so rounding noise cannot keep
            // the sweeps running. Between near-equal candidates the one tried first stays.
            if (d < dist[p] - 0.001) {
                // Offsets stay within the image's size, which Transformable keeps to 16 bits.
                ox[p] = static_cast<int16_t>(nx);
                oy[p] = static_cast<int16_t>(ny);
                dist[p] = d;
                changed = true;
            }
        }
    }

    // Starts at row 1 because each step reads the row above; row 0 gets its distances from
    // Backward.
    void Forward(int h)
    {
        for (int y = 1; y < h; ++y) {
            Step(0, y, kForwardFirst);
            for (int x = 1; x <= w - 2; ++x)
                Step(x, y, kForwardInner);
            Step(w - 1, y, kForwardLast);
            for (int x = w - 2; x >= 0; --x)
                Step(x, y, kForwardBack);
        }
    }

    void Backward(int h)
    {
        for (int y = h - 2; y >= 0; --y) {
            Step(w - 1, y, kBackwardFirst);
            for (int x = w - 2; x >= 1; --x)
                Step(x, y, kBackwardInner);
            Step(0, y, kBackwardLast);
            for (int x = 1; x <= w - 1; ++x)
                Step(x, y, kBackwardBack);
        }
    }
};

// Makes each pixel count on one side only. With a straight edge at coverage 0.75 the outside run
// gives -0.25, clipped to 0, and the inverted run 0.25, so the difference is -0.25.
void ClipNegatives(std::vector<double>& values)
{
    for (double& v : values)
        v = std::max(v, 0.0);
}

} // namespace

double EstimateEdgeOffset(double gx, double gy, double a)
{
    // For an outline parallel to the pixel's sides this is exact. It also catches the zero
    // gradient of border pixels, which would otherwise divide 0 by 0 below.
    if (gx == 0.0 || gy == 0.0)
        return 0.5 - a;
    const double length = std::sqrt(gx * gx + gy * gy);
    // Squares of tiny components can underflow to 0.
    if (length > 0.0) {
        gx /= length;
        gy /= length;
    }
    const double g1 = std::max(std::fabs(gx), std::fabs(gy));
    const double g2 = std::min(std::fabs(gx), std::fabs(gy));
    // Coverage at which the outline passes through a pixel corner. Below it the covered part is a
    // triangle, hence the square root; between a1 and 1 - a1 the distance is linear; above, the
    // first case is mirrored. On a diagonal a1 is 0.5, and coverage 0.125 gives 0.707 - 0.354 =
    // 0.354.
    const double a1 = 0.5 * g2 / g1;
    if (a < a1)
        return 0.5 * (g1 + g2) - std::sqrt(2.0 * g1 * g2 * a);
    if (a < 1.0 - a1)
        return (0.5 - a) * g1;
    return std::sqrt(2.0 * g1 * g2 * (1.0 - a)) - 0.5 * (g1 + g2);
}

double CandidateEdgeDistance(const double* image, const double* gx, const double* gy, int w, int64_t c,
                             int cx, int cy, int nx, int ny)
{
    const int64_t e = c - cx - static_cast<int64_t>(cy) * w;
    double a = image[e];
    // A neighbour not yet reached has offsets (0, 0) and so points at itself, a background pixel;
    // the far value then never wins in Step.
    if (a <= 0.0)
        return kFar;
    a = std::min(a, 1.0);
    const double di = std::sqrt(static_cast<double>(nx) * nx + static_cast<double>(ny) * ny);
    // Away from the edge pixel, the direction to it replaces the gradient as normal. Coverage 0.25
    // seen from offset (3, 0) gives 3 + 0.25 = 3.25.
    const double df = di == 0.0 ? EstimateEdgeOffset(gx[e], gy[e], a) : EstimateEdgeOffset(nx, ny, a);
    return di + df;
}

void ComputeCoverageGradient(const double* image, int w, int h, double* gx, double* gy)
{
    // The square root of 2 weights direct neighbours above diagonal ones.
    constexpr double s = 1.4142136;
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 2; ++x) {
            const int64_t i = static_cast<int64_t>(y) * w + x;
            const double v = image[i];
            if (!(v > 0.0 && v < 1.0))
                continue;
            const auto p = [&](int dx, int dy) { return image[i + dx + static_cast<int64_t>(dy) * w]; };
            double x1 = p(1, -1) + s * p(1, 0) + p(1, 1) - p(-1, -1) - s * p(-1, 0) - p(-1, 1);
            double y1 = p(-1, 1) + s * p(0, 1) + p(1, 1) - p(-1, -1) - s * p(0, -1) - p(1, -1);
            const double squared = x1 * x1 + y1 * y1;
            if (squared > 0.0) {
                const double length = std::sqrt(squared);
                x1 /= length;
                y1 /= length;
            }
            gx[i] = x1;
            gy[i] = y1;
        }
}

void AntiAliasedDistanceTransform(const double* image, const double* gx, const double* gy, int w, int h,
                                  int16_t* ox, int16_t* oy, double* dist)
{
    if (!Transformable(w, h))
        return;
    const int64_t n = static_cast<int64_t>(w) * h;
    for (int64_t i = 0; i < n; ++i) {
        ox[i] = 0;
        oy[i] = 0;
        const double v = image[i];
        dist[i] = v <= 0.0 ? kFar : v < 1.0 ? EstimateEdgeOffset(gx[i], gy[i], v) : 0.0;
    }
    TSweep sweep{image, gx, gy, w, ox, oy, dist};
    // An offset found late in one pair of sweeps may still improve pixels already passed, so the
    // pair repeats.
    do {
        sweep.changed = false;
        sweep.Forward(h);
        sweep.Backward(h);
    } while (sweep.changed);
}

void MakeDistanceMap(double* image, int w, int h)
{
    if (!Transformable(w, h))
        return;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<int16_t> ox(n), oy(n);
    std::vector<double> gx(n), gy(n), outside(n), inside(n);

    ComputeCoverageGradient(image, w, h, gx.data(), gy.data());
    AntiAliasedDistanceTransform(image, gx.data(), gy.data(), w, h, ox.data(), oy.data(), outside.data());
    ClipNegatives(outside);

    // The gradient pass skips border and non-edge pixels, so old values there would survive into
    // the second run.
    std::fill(gx.begin(), gx.end(), 0.0);
    std::fill(gy.begin(), gy.end(), 0.0);
    // Swapping shape and background lets the same transform measure depth inside the shape.
    for (size_t i = 0; i < n; ++i)
        image[i] = 1.0 - image[i];
    ComputeCoverageGradient(image, w, h, gx.data(), gy.data());
    AntiAliasedDistanceTransform(image, gx.data(), gy.data(), w, h, ox.data(), oy.data(), inside.data());
    ClipNegatives(inside);

    float m = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < n; ++i) {
        const double d = outside[i] - inside[i];
        outside[i] = d;
        if (d < m)
            m = static_cast<float>(d);
    }
    // Normally the depth of the deepest inside pixel. With background only, m is 1000000 and the
    // map becomes 1 throughout; with full coverage it is -1000000 and the map becomes 0.
    const float r = std::fabs(m);
    if (r == 0.0f) {
        // No pixel lies inside: the outline itself is the middle, everything else outside.
        for (size_t i = 0; i < n; ++i)
            image[i] = static_cast<float>(outside[i]) == 0.0f ? 0.5 : 1.0;
        return;
    }
    const double twoR = 2.0f * r;
    for (size_t i = 0; i < n; ++i) {
        double d = outside[i];
        const float rounded = static_cast<float>(d);
        if (rounded < -r)
            d = -r;
        else if (rounded > r)
            d = r;
        // With r = 4, a distance of -4 gives 0, 0 gives 0.5, 2 gives 0.75, and 10, limited to 4,
        // gives 1.
        image[i] = (r + d) / twoR;
    }
}

float CubicFilterWeight(float x)
{
    x = std::fabs(x);
    if (x < 1.0f)
        return (7.0f * x * x * x - 12.0f * x * x + 5.3333335f) / 6.0f;
    // This outer piece dips below zero, about -0.035 at 1.5, so a weighted sum can leave 0 .. 1.
    if (x < 2.0f)
        return (12.0f * x * x - 2.3333333f * x * x * x - 20.0f * x + 10.666667f) / 6.0f;
    return 0.0f;
}

float InterpolateCubic4(float t, float y0, float y1, float y2, float y3)
{
    const float r = CubicFilterWeight(t - 1.0f) * y0 + CubicFilterWeight(t) * y1 +
                    CubicFilterWeight(t + 1.0f) * y2 + CubicFilterWeight(t + 2.0f) * y3;
    // Samples 0, 1, 1, 0 at t = -0.5 sum to about 1.07 and are cut to 1.
    if (r >= 1.0f)
        return 1.0f;
    return r > 0.0f ? r : 0.0f; // also for a result that is not a number
}

int ResampleBicubic(const double* src, int sw, int sh, double* dst, int dw, int dh)
{
    // The filter softens even at unchanged size, since a sample's own weight is only 8/9; copying
    // avoids that.
    if (sw == dw && sh == dh) {
        if (sw > 0 && sh > 0)
            std::copy_n(src, static_cast<size_t>(sw) * static_cast<size_t>(sh), dst);
        return 0;
    }
    // An empty source has no samples to read and an empty destination nothing to write.
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1)
        return 0;
    const float xs = static_cast<float>(sw) / static_cast<float>(dw);
    const float ys = static_cast<float>(sh) / static_cast<float>(dh);
    // Coordinates beyond the image repeat the nearest border sample.
    const auto at = [&](int x, int y) {
        return static_cast<float>(
            src[static_cast<int64_t>(std::clamp(y, 0, sh - 1)) * sw + std::clamp(x, 0, sw - 1)]);
    };
    for (int j = 0; j < dh; ++j) {
        const float py = static_cast<float>(j) * ys;
        const int sj = static_cast<int>(std::floor(py));
        // The parameter is how far the destination pixel lies before the second sample.
        const float ty = static_cast<float>(sj) - py;
        for (int i = 0; i < dw; ++i) {
            const float px = static_cast<float>(i) * xs;
            const int si = static_cast<int>(std::floor(px));
            // Lies in (-1, 0]. Enlarging 4 samples to 8, pixel 3 maps to 1.5, giving si = 1, tx =
            // -0.5 and samples 0 to 3.
            const float tx = static_cast<float>(si) - px;
            float rows[4];
            // Filters four source rows across first, then their results downwards; each row value
            // is already clamped.
            for (int k = 0; k < 4; ++k) {
                const int y = sj - 1 + k;
                rows[k] = InterpolateCubic4(tx, at(si - 1, y), at(si, y), at(si + 1, y), at(si + 2, y));
            }
            dst[static_cast<int64_t>(j) * dw + i] = InterpolateCubic4(ty, rows[0], rows[1], rows[2], rows[3]);
        }
    }
    return 0;
}
