#pragma once
// The one comparison of drawn frames that the relations of the player's tests share: a frame read
// back from the composed window (TWindowPlay::ReadWindow, glrendering.h) held against the frames
// it is made of, pixel by pixel, each channel within a tolerance. A relation gives the rule a
// pixel must keep (the colour of another frame, a blend of two frames, one frame moved); the
// comparison names the first place that breaks it, with its colour and what the rule expected
// there, and counts the others.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "support/pngimage.h"

/// One pixel's red, green and blue.
using TRGB = std::array<int, 3>;

inline TRGB PixelAt(const TRGBImage& image, int x, int y)
{
    const size_t at = (size_t(y) * size_t(image.width) + size_t(x)) * 3;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

inline std::string ColourText(const TRGB& colour)
{
    return std::to_string(colour[0]) + "," + std::to_string(colour[1]) + "," + std::to_string(colour[2]);
}

/// Every channel of a within tolerance of b's.
inline bool NearColour(const TRGB& a, const TRGB& b, int tolerance)
{
    for (size_t c = 0; c < 3; ++c)
        if (std::abs(a[c] - b[c]) > tolerance)
            return false;
    return true;
}

/// a + (b - a) * t, rounded, each channel.
inline TRGB MixColour(const TRGB& a, const TRGB& b, double t)
{
    TRGB mixed{};
    for (size_t c = 0; c < 3; ++c)
        mixed[c] = int(std::lround(a[c] + (b[c] - a[c]) * t));
    return mixed;
}

/// A rule every pixel of a frame must keep: whether the pixel at (x, y) of that colour keeps it,
/// and what the rule expected there, in words and colours, asked only of the first pixel that
/// breaks it (the comparison adds the place and the colour found).
struct TPixelRule {
    std::function<bool(int x, int y, const TRGB& colour)> keeps;
    std::function<std::string(int x, int y)> expected;
};

/// The pixels of a frame that broke a rule: how many, and the first of them in reading order.
struct TPictureFinding {
    size_t count = 0;
    int x = -1;
    int y = -1;
    TRGB colour{};
    std::string expected;

    explicit operator bool() const { return count > 0; }
    /// "at (x, y) r,g,b where <expected> (and n more pixels)"; empty when nothing broke the rule.
    std::string Text() const
    {
        if (count == 0)
            return {};
        return "at (" + std::to_string(x) + ", " + std::to_string(y) + ") " + ColourText(colour) + " where " +
               expected + (count > 1 ? " (and " + std::to_string(count - 1) + " more pixels)" : "");
    }
};

/// Whether a mask of a frame's size leaves the pixel out of a comparison: it is not black there.
inline bool Masked(const TRGBImage* mask, int x, int y)
{
    return mask && !NearColour(PixelAt(*mask, x, y), {0, 0, 0}, 0);
}

/// Every pixel of the frame held against the rule, but those the mask leaves out.
inline TPictureFinding ComparePicture(const TRGBImage& frame, const TPixelRule& rule,
                                      const TRGBImage* mask = nullptr)
{
    TPictureFinding finding;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const TRGB colour = PixelAt(frame, x, y);
            if (Masked(mask, x, y) || rule.keeps(x, y, colour))
                continue;
            if (finding.count++ == 0) {
                finding.x = x;
                finding.y = y;
                finding.colour = colour;
                finding.expected = rule.expected(x, y);
            }
        }
    return finding;
}

/// The frame equals the expected one, each channel within tolerance, but where the mask leaves it
/// out; a frame of another size breaks it at (0, 0).
inline TPictureFinding CompareEqual(const TRGBImage& frame, const TRGBImage& expected, int tolerance,
                                    const TRGBImage* mask = nullptr)
{
    if (frame.width != expected.width || frame.height != expected.height) {
        TPictureFinding size;
        size.count = 1;
        size.expected = "a frame of " + std::to_string(expected.width) + "x" +
                        std::to_string(expected.height) + ", not " + std::to_string(frame.width) + "x" +
                        std::to_string(frame.height);
        return size;
    }
    return ComparePicture(
        frame,
        {[&](int x, int y, const TRGB& colour) {
             return NearColour(colour, PixelAt(expected, x, y), tolerance);
         },
         [&](int x, int y) { return "the expected frame has " + ColourText(PixelAt(expected, x, y)); }},
        mask);
}

/// The one share t (0 at a, 1 at b) by which the frame is a blend of a and b throughout, fitted by
/// least squares over the channels where a and b differ; nullopt where they never differ enough
/// (the share is then whatever).
inline std::optional<double> BlendShare(const TRGBImage& frame, const TRGBImage& a, const TRGBImage& b)
{
    double along = 0, span = 0;
    for (size_t i = 0; i < frame.pixels.size() && i < a.pixels.size() && i < b.pixels.size(); ++i) {
        const double d = double(b.pixels[i]) - double(a.pixels[i]);
        if (std::abs(d) < 16)
            continue;
        along += (double(frame.pixels[i]) - double(a.pixels[i])) * d;
        span += d * d;
    }
    if (span <= 0)
        return std::nullopt;
    return along / span;
}

/// a and b blended by the share t at each place (0: a, 1: b); where they differ, the blend also
/// darkened by the factor darken gives for t (a composition that leaves the blend partly
/// transparent over black); where they show the same (what is drawn over both alike) it stays.
inline TRGBImage BlendPicture(const TRGBImage& a, const TRGBImage& b, double t,
                              const std::function<double(double)>& darken = {})
{
    TRGBImage blend = a;
    const double factor = darken ? darken(t) : 1.0;
    for (int y = 0; y < a.height && a.height == b.height && a.width == b.width; ++y)
        for (int x = 0; x < a.width; ++x) {
            const TRGB from = PixelAt(a, x, y), to = PixelAt(b, x, y);
            const bool alike = NearColour(from, to, 0);
            const TRGB mixed = MixColour(from, to, t);
            for (size_t c = 0; c < 3; ++c)
                blend.pixels[(size_t(y) * size_t(a.width) + size_t(x)) * 3 + c] =
                    uint8_t(std::clamp(int(std::lround(alike ? mixed[c] : mixed[c] * factor)), 0, 255));
        }
    return blend;
}

/// The frame is a and b blended by the share t (see BlendPicture), each pixel within tolerance;
/// a frame that is not names the share that fits it best.
inline TPictureFinding CompareBlend(const TRGBImage& frame, const TRGBImage& a, const TRGBImage& b, double t,
                                    int tolerance, const std::function<double(double)>& darken = {},
                                    const TRGBImage* mask = nullptr)
{
    TPictureFinding finding = CompareEqual(frame, BlendPicture(a, b, t, darken), tolerance, mask);
    if (finding) {
        const std::optional<double> fitted = BlendShare(frame, a, b);
        finding.expected += " (the blend of the two by " + std::to_string(t).substr(0, 5) + "; " +
                            (fitted ? "the share that fits best is " + std::to_string(*fitted).substr(0, 5)
                                    : std::string("no share fits")) +
                            ")";
    }
    return finding;
}

/// The frame shows a and b side by side, both moved sideways by one amount: `leaving` moved out
/// by offset pixels, `entering` coming in after it (from the right when leftward, else from the
/// left); each pixel within tolerance of the span between the two source pixels it falls between
/// (a shift by a part of a pixel filters them), but where the mask leaves it out. Tries every
/// offset on a few rows, then compares the whole frame at the best; gives it in offset.
inline TPictureFinding CompareShift(const TRGBImage& frame, const TRGBImage& leaving,
                                    const TRGBImage& entering, bool leftward, int tolerance,
                                    int* offset = nullptr, const TRGBImage* mask = nullptr)
{
    const int width = frame.width;
    if (width != leaving.width || frame.height != leaving.height || width != entering.width ||
        frame.height != entering.height)
        return CompareEqual(frame, leaving, 0);
    // The source pixel of frame column x at the offset: the leaving frame's, or the entering one's.
    const auto source = [&](int x, int y, int moved, int column) -> TRGB {
        if (leftward) {
            const int from = x + moved + column;
            return from < width ? PixelAt(leaving, std::min(from, width - 1), y)
                                : PixelAt(entering, std::min(from - width, width - 1), y);
        }
        const int from = x - moved + column;
        return from >= 0 ? PixelAt(leaving, std::min(from, width - 1), y)
                         : PixelAt(entering, std::clamp(from + width, 0, width - 1), y);
    };
    // Whether the pixel lies between the two source pixels at the offset.
    const auto keeps = [&](int x, int y, int moved, const TRGB& colour) {
        const TRGB first = source(x, y, moved, 0);
        const TRGB second = source(x, y, moved, leftward ? 1 : -1);
        for (size_t c = 0; c < 3; ++c)
            if (colour[c] < std::min(first[c], second[c]) - tolerance ||
                colour[c] > std::max(first[c], second[c]) + tolerance)
                return false;
        return true;
    };
    int best = 0;
    size_t fewest = SIZE_MAX;
    for (int moved = 0; moved <= width; ++moved) {
        size_t broken = 0;
        for (int y = frame.height / 8; y < frame.height && broken < fewest; y += frame.height / 4)
            for (int x = 0; x < width; ++x)
                broken += !Masked(mask, x, y) && !keeps(x, y, moved, PixelAt(frame, x, y));
        if (broken < fewest) {
            fewest = broken;
            best = moved;
        }
    }
    if (offset)
        *offset = best;
    return ComparePicture(frame,
                          {[&](int x, int y, const TRGB& colour) { return keeps(x, y, best, colour); },
                           [&](int x, int y) {
                               return "the scenes moved by " + std::to_string(best) + " px show " +
                                      ColourText(source(x, y, best, 0)) + " to " +
                                      ColourText(source(x, y, best, leftward ? 1 : -1));
                           }},
                          mask);
}

/// The frame shows `scene` inside a circle about the frame's centre and black outside it (a
/// tunnel): each pixel is the scene's darkened by one share for all its channels (1 inside, 0
/// outside, between on the circle's filtered edge); no pixel of the scene lies further out than
/// edge pixels beyond the nearest black one; and the circle's radius (the furthest pixel that
/// shows the scene, held to the frame's corners; 0 when none does) is the expected one within edge
/// pixels. Gives that radius in radius.
inline TPictureFinding CompareTunnel(const TRGBImage& frame, const TRGBImage& scene, int tolerance, int edge,
                                     double expectedRadius, double* radius = nullptr)
{
    if (frame.width != scene.width || frame.height != scene.height)
        return CompareEqual(frame, scene, 0);
    const double cx = frame.width / 2.0, cy = frame.height / 2.0;
    const auto distance = [&](int x, int y) { return std::hypot(x + 0.5 - cx, y + 0.5 - cy); };
    const TRGB black{0, 0, 0};
    double nearestBlack = 1e9, furthestScene = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const TRGB colour = PixelAt(frame, x, y);
            if (NearColour(colour, PixelAt(scene, x, y), tolerance))
                furthestScene = std::max(furthestScene, distance(x, y));
            else if (NearColour(colour, black, tolerance))
                nearestBlack = std::min(nearestBlack, distance(x, y));
        }
    if (radius)
        *radius = furthestScene;
    const double corner = std::hypot(cx, cy);
    const double expected = std::min(std::max(expectedRadius, 0.0), corner);
    if (std::abs(furthestScene - expected) > edge) {
        TPictureFinding wrong;
        wrong.count = 1;
        wrong.x = int(cx);
        wrong.y = int(cy);
        wrong.colour = PixelAt(frame, int(cx), int(cy));
        wrong.expected = "the scene shows within " + std::to_string(int(furthestScene)) +
                         " px of the centre, not " + std::to_string(int(expected));
        return wrong;
    }
    const auto outside = [&](int x, int y, const TRGB& colour) {
        return NearColour(colour, PixelAt(scene, x, y), tolerance) && distance(x, y) > nearestBlack + edge;
    };
    const auto darkened = [&](int x, int y, const TRGB& colour) {
        // The share by the brightest channel, which the scene's pictures keep well above black.
        const TRGB want = PixelAt(scene, x, y);
        const size_t bright = size_t(std::max_element(want.begin(), want.end()) - want.begin());
        const double share =
            want[bright] > 0 ? std::clamp(double(colour[bright]) / want[bright], 0.0, 1.0) : 0.0;
        return NearColour(colour, MixColour(black, want, share), tolerance);
    };
    return ComparePicture(frame, {[&](int x, int y, const TRGB& colour) {
                                      return !outside(x, y, colour) && darkened(x, y, colour);
                                  },
                                  [&](int x, int y) {
                                      const TRGB want = PixelAt(scene, x, y);
                                      if (outside(x, y, PixelAt(frame, x, y)))
                                          return "the scene " + ColourText(want) +
                                                 " shows outside the circle, black from " +
                                                 std::to_string(int(nearestBlack)) + " px out";
                                      return "the scene " + ColourText(want) + ", black or between them";
                                  }});
}
