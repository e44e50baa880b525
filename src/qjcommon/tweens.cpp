/*
 * Turns elapsed time into a value between two ends, along a curve chosen by number. Only the In
 * shape of a family is written out; the Out and InOut templates derive the other two from it, and
 * the None family is one step for all three. The catalogue and both name tables must keep the same
 * order, because a number picks its function by index and its name by division and remainder.
 * Tween::Update feeds the elapsed fraction to the easing and scales the result.
 */
#include "qjcommon/tweens.h"

#include <array>
#include <cmath>
#include <numbers>
#include <string>

const char* const kEasingFamilyNames[kEasingFamilyCount] = {
    "Back", "Bounce", "Circ", "Cubic", "Elastic", "Linear", "None", "Quad", "Quart", "Quint", "Sine"};
const char* const kEasingVariantNames[kEasingVariantCount] = {"In", "Out", "InOut"};

namespace
{

constexpr double kPi = std::numbers::pi;

double BackIn(double x)
{
    return x * x * (2.70158 * x - 1.70158);
}

/// The bounce curve, rising from 0 at 0 to 1 at 1 in four arcs.
double Bounce(double a)
{
    // Neighbouring arcs meet at 1. At a = 1 / 2.75 the first gives 1, and the second gives 7.5625
    // * (0.5 / 2.75)^2 + 0.75 = 0.25 + 0.75.
    if (a < 1 / 2.75)
        return 7.5625 * a * a;
    if (a < 2 / 2.75) {
        a -= 1.5 / 2.75;
        return 7.5625 * a * a + 0.75;
    }
    if (a < 2.5 / 2.75) {
        a -= 2.25 / 2.75;
        return 7.5625 * a * a + 0.9375;
    }
    a -= 2.625 / 2.75;
    return 7.5625 * a * a + 0.984375;
}

double BounceIn(double x)
{
    return 1 - Bounce(1 - x);
}

double CircIn(double x)
{
    return 1 - std::sqrt(1 - x * x);
}

double CubicIn(double x)
{
    return x * x * x;
}

double ElasticIn(double x)
{
    return -std::sin((x - 1 - 0.075) * 2 * kPi / 0.3) * std::pow(2.0, 10 * (x - 1));
}

double LinearIn(double x)
{
    return x;
}

/// Every None variant: a jump to the end at the very end.
double NoneStep(double x)
{
    return x == 1 ? 1 : 0;
}

double QuadIn(double x)
{
    return x * x;
}

double QuartIn(double x)
{
    return x * x * x * x;
}

double QuintIn(double x)
{
    return x * x * x * x * x;
}

double SineIn(double x)
{
    return 1 - std::cos(x * kPi / 2);
}

template <TEasingPointer In> double Out(double x)
{
    return 1 - In(1 - x);
}

template <TEasingPointer In> double InOut(double x)
{
    if (x < 0.5)
        return In(2 * x) / 2;
    // The second half is the first turned about (0.5, 0.5): QuadIn at x = 0.75 gives (1 - 0.25) /
    // 2 + 0.5 = 0.875.
    return (1 - In(2 - 2 * x)) / 2 + 0.5;
}

#define QJ_EASING_FAMILY(In) In, Out<In>, InOut<In>

constexpr std::array<TEasingPointer, kEasingCount> kCatalogue = {
    QJ_EASING_FAMILY(BackIn),
    QJ_EASING_FAMILY(BounceIn),
    QJ_EASING_FAMILY(CircIn),
    QJ_EASING_FAMILY(CubicIn),
    QJ_EASING_FAMILY(ElasticIn),
    QJ_EASING_FAMILY(LinearIn),
    NoneStep, // the three None variants are one step
    NoneStep,
    NoneStep,
    QJ_EASING_FAMILY(QuadIn),
    QJ_EASING_FAMILY(QuartIn),
    QJ_EASING_FAMILY(QuintIn),
    QJ_EASING_FAMILY(SineIn),
};

#undef QJ_EASING_FAMILY

} // namespace

TEasingPointer FindEasing(int number)
{
    if (number < 0 || number >= kEasingCount)
        return nullptr;
    return kCatalogue[number];
}

std::string EasingName(int number)
{
    if (number < 0 || number >= kEasingCount)
        return {};
    // Number 10 is family 10 / 3 = 3 and variant 10 % 3 = 1, so "easeCubicOut".
    return std::string("ease") + kEasingFamilyNames[number / kEasingVariantCount] +
           kEasingVariantNames[number % kEasingVariantCount];
}

double EaseExpoIn(double x)
{
    return x == 0 ? 0 : std::pow(2.0, 10 * (x - 1));
}

Tween::Tween(double from, double to, double duration, TEasingFunction easing, bool repeat, bool pingPong)
    : m_duration(duration > 0 ? duration : 1.0), m_from(from), m_to(to), m_value(from), m_repeat(repeat),
      m_pingPong(pingPong), m_easing(std::move(easing))
{
}

void Tween::Update(float dt)
{
    double step = dt;
    if (step >= m_duration - m_time)
        step = m_duration - m_time;
    m_time += step;
    const double factor = m_easing(m_time / m_duration);
    m_value = (m_to - m_from) * factor + m_from;
    if (m_time >= m_duration && m_repeat) {
        if (m_pingPong)
            std::swap(m_from, m_to);
        // m_value keeps the end value until the next update, but IsFinished is false again from
        // here.
        m_time = 0;
    }
}
