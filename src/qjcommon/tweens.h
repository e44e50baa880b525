#pragma once
// Tweens: one double moved from a start to an end value over a duration, shaped
// by an easing function and advanced by elapsed time. The easing catalogue holds
// the 33 functions scripts choose by number (eleven families, each In, Out and
// InOut). Keeping lists of tweens and applying their values is the callers' job.

#include <functional>
#include <string>

/// Catalogue numbers: 3 x family + variant (In 0, Out 1, InOut 2).
enum eEasing : int {
    easeBackIn = 0,
    easeBackOut,
    easeBackInOut,
    easeBounceIn,
    easeBounceOut,
    easeBounceInOut,
    easeCircIn,
    easeCircOut,
    easeCircInOut,
    easeCubicIn,
    easeCubicOut,
    easeCubicInOut,
    easeElasticIn,
    easeElasticOut,
    easeElasticInOut,
    easeLinearIn,
    easeLinearOut,
    easeLinearInOut,
    easeNoneIn,
    easeNoneOut,
    easeNoneInOut,
    easeQuadIn,
    easeQuadOut,
    easeQuadInOut,
    easeQuartIn,
    easeQuartOut,
    easeQuartInOut,
    easeQuintIn,
    easeQuintOut,
    easeQuintInOut,
    easeSineIn,
    easeSineOut,
    easeSineInOut,
};

constexpr int kEasingFamilyCount = 11;
constexpr int kEasingVariantCount = 3;
constexpr int kEasingCount = kEasingFamilyCount * kEasingVariantCount;

/// Family names in number order ("Back" ... "Sine") and variant names ("In", "Out", "InOut").
extern const char* const kEasingFamilyNames[kEasingFamilyCount];
extern const char* const kEasingVariantNames[kEasingVariantCount];

/// Maps the fraction of time passed (0 to 1) to the interpolation factor.
using TEasingFunction = std::function<double(double)>;
using TEasingPointer = double (*)(double);

/// The catalogue entry of number, or null outside 0 .. 32 (callers keep their own default).
TEasingPointer FindEasing(int number);
/// "ease" + family + variant, as scripts know the number; empty outside 0 .. 32.
std::string EasingName(int number);
/// Exponential ease in: 0 at 0, else 2^(10 (x - 1)). Outside the catalogue.
double EaseExpoIn(double x);

/// A plain value, copied with its easing function.
class Tween
{
  public:
    /// A duration of 0 or less lasts 1.0.
    Tween(double from, double to, double duration, TEasingFunction easing, bool repeat, bool pingPong);

    /// Advances by dt (the caller's time unit), never beyond the end of the pass, and
    /// computes m_value. A repeating tween starts its next pass at 0 after the update that
    /// reached the end (swapping from and to with ping-pong); the rest of dt is dropped.
    /// An empty easing function throws std::bad_function_call.
    void Update(float dt);
    bool IsFinished() const { return m_time >= m_duration; }

    double m_time = 0;
    double m_duration;
    double m_from;
    double m_to;
    double m_value;
    bool m_repeat;
    bool m_pingPong;
    TEasingFunction m_easing;
};
