/*
 * Checks the Tween class and the catalogue of easing functions it draws on. Each Update adds a
 * step to the tween's time, stops at the duration, and passes the finished share of it through the
 * easing to get the current value between start and end. Easings are looked up by number, in
 * families of In, Out and InOut variants, and a tween also accepts a function of the caller's own.
 */
#include "qjcommon/tweens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

Tween Linear(double from, double to, double duration, bool repeat = false, bool pingPong = false)
{
    return Tween(from, to, duration, FindEasing(easeLinearIn), repeat, pingPong);
}

// Reads the value after each update, so the starting value is not in the list. The tween keeps its
// state, and a second call goes on where the first ended.
std::vector<double> Values(Tween& tween, float dt, int count)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        tween.Update(dt);
        values.push_back(tween.m_value);
    }
    return values;
}

} // namespace

TEST(Tween, QuarterStepsReachTheEndAndFinish)
{
    Tween tween = Linear(10, 20, 1000);
    tween.Update(250);
    EXPECT_DOUBLE_EQ(tween.m_value, 12.5);
    EXPECT_FALSE(tween.IsFinished());
    EXPECT_EQ(Values(tween, 250, 3), (std::vector<double>{15, 17.5, 20}));
    EXPECT_TRUE(tween.IsFinished());
    // Further updates add no time and recompute the end value.
    tween.Update(250);
    EXPECT_EQ(tween.m_time, 1000);
    EXPECT_EQ(tween.m_value, 20);
}

TEST(Tween, OneLongStepStopsAtTheEnd)
{
    Tween tween = Linear(10, 20, 1000);
    tween.Update(5000);
    EXPECT_EQ(tween.m_value, 20);
    EXPECT_EQ(tween.m_time, 1000);
    EXPECT_TRUE(tween.IsFinished());
}

TEST(Tween, PingPongRepeatsDropTheRestOfAStep)
{
    // A step of 150 on a duration of 100 stops at 1 and drops the other 50. Were they carried
    // over, the first value would already be 0.5 on the way back.
    Tween exact = Linear(0, 1, 100, true, true);
    EXPECT_EQ(Values(exact, 100, 3), (std::vector<double>{1, 0, 1}));
    EXPECT_FALSE(exact.IsFinished());

    Tween over = Linear(0, 1, 100, true, true);
    EXPECT_EQ(Values(over, 150, 2), (std::vector<double>{1, 0}));
    EXPECT_EQ(over.m_time, 0);

    // Without ping-pong every pass runs from the start again.
    Tween again = Linear(0, 1, 100, true, false);
    // The step that completes a pass still shows the end value 1; the return to the start shows in
    // the next step.
    EXPECT_EQ(Values(again, 50, 4), (std::vector<double>{0.5, 1, 0.5, 1}));
}

TEST(Tween, DurationZeroOrLessLastsOneUnit)
{
    for (double duration : {0.0, -5.0}) {
        Tween tween = Linear(0, 4, duration);
        EXPECT_EQ(tween.m_duration, 1.0);
        // The duration counts as 1, so a step of 0.5 is half the way: 4 * 0.5 = 2.
        tween.Update(0.5f);
        EXPECT_DOUBLE_EQ(tween.m_value, 2);
    }
}

TEST(Tween, TakesAnyEasingFunctionAndThrowsWithoutOne)
{
    Tween squared(
        0, 1, 1, [](double x) { return x * x; }, false, false);
    squared.Update(0.5f);
    EXPECT_DOUBLE_EQ(squared.m_value, 0.25);

    // Building a tween without a function succeeds; the exception comes with the first update,
    // when the empty std::function is called.
    Tween empty(0, 1, 1, TEasingFunction(), false, false);
    EXPECT_THROW(empty.Update(0.5f), std::bad_function_call);
}

TEST(Easing, ValuesOfTheCatalogue)
{
    struct Case {
        int number;
        double x;
        double expected;
    };
    const double pi = std::acos(-1.0);
    // Most inputs are chosen so that the result can be checked by hand: circle in at 0.6 is 1 -
    // sqrt(1 - 0.36) = 0.2, and bounce in-out at 0.75 is the out curve at 0.5, halved and moved up
    // by 0.5.
    const Case cases[] = {
        {easeBackIn, 0.5, -0.0876975},
        {easeBounceOut, 0.5, 0.765625},
        {easeBounceIn, 0.5, 1 - 0.765625},
        {easeBounceInOut, 0.75, 0.765625 / 2 + 0.5},
        {easeQuadInOut, 0.5, 0.5},
        {easeQuadInOut, 0.25, 0.125},
        {easeQuadOut, 0.5, 0.75},
        {easeCubicIn, 0.5, 0.125},
        {easeCubicOut, 0.5, 0.875},
        {easeQuartIn, 0.5, 0.0625},
        {easeQuintIn, 0.5, 0.03125},
        {easeCircIn, 0.6, 0.2},
        {easeCircOut, 0.4, 0.8},
        {easeSineIn, 0.5, 1 - std::cos(pi / 4)},
        {easeSineInOut, 0.5, 0.5},
        {easeLinearOut, 0.3, 0.3},
        {easeLinearInOut, 0.7, 0.7},
        {easeElasticIn, 0.5, -std::sin((0.5 - 1 - 0.075) * 2 * pi / 0.3) * std::pow(2.0, -5)},
        {easeElasticOut, 0.25, 1 + std::sin((-0.25 - 0.075) * 2 * pi / 0.3) * std::pow(2.0, -2.5)},
        {easeNoneIn, 0.999, 0},
        {easeNoneOut, 0, 0},
        {easeNoneInOut, 0.5, 0},
        {easeNoneInOut, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FindEasing(c.number)(c.x), c.expected, 1e-9) << EasingName(c.number) << " at " << c.x;
}

TEST(Easing, EveryEntryRunsFromZeroToOne)
{
    for (int number = 0; number < kEasingCount; ++number) {
        const TEasingPointer easing = FindEasing(number);
        ASSERT_NE(easing, nullptr);
        // The elastic curve is cut off at 2^-10 of its swing, not at a zero of its sine.
        const bool elastic = number / kEasingVariantCount == easeElasticIn / kEasingVariantCount;
        const double tolerance = elastic ? std::pow(2.0, -10) : 1e-9;
        EXPECT_NEAR(easing(0), 0, tolerance) << EasingName(number);
        EXPECT_NEAR(easing(1), 1, tolerance) << EasingName(number);
    }
    EXPECT_EQ(FindEasing(-1), nullptr);
    EXPECT_EQ(FindEasing(kEasingCount), nullptr);
}

TEST(Easing, NoneHoldsTheStartUntilTheEnd)
{
    Tween tween(3, 9, 100, FindEasing(easeNoneInOut), false, false);
    // The times are 30, 60, 90 and then 120 held at 100, so the end value appears with the fourth
    // step.
    EXPECT_EQ(Values(tween, 30, 4), (std::vector<double>{3, 3, 3, 9}));
}

TEST(Easing, ExpoInStartsAtExactlyZero)
{
    // The formula 2^(10 * (x - 1)) gives 2^-10 at 0, so zero needs a case of its own.
    EXPECT_EQ(EaseExpoIn(0), 0);
    EXPECT_DOUBLE_EQ(EaseExpoIn(1), 1);
    EXPECT_DOUBLE_EQ(EaseExpoIn(0.5), std::pow(2.0, -5));
}

TEST(Easing, NumbersAndNames)
{
    const char* const names[] = {
        "easeBackIn",      "easeBackOut",    "easeBackInOut",   "easeBounceIn",   "easeBounceOut",
        "easeBounceInOut", "easeCircIn",     "easeCircOut",     "easeCircInOut",  "easeCubicIn",
        "easeCubicOut",    "easeCubicInOut", "easeElasticIn",   "easeElasticOut", "easeElasticInOut",
        "easeLinearIn",    "easeLinearOut",  "easeLinearInOut", "easeNoneIn",     "easeNoneOut",
        "easeNoneInOut",   "easeQuadIn",     "easeQuadOut",     "easeQuadInOut",  "easeQuartIn",
        "easeQuartOut",    "easeQuartInOut", "easeQuintIn",     "easeQuintOut",   "easeQuintInOut",
        "easeSineIn",      "easeSineOut",    "easeSineInOut"};
    // This has to stop the test on a mismatch, since the loop below would otherwise read past the
    // end of the names.
    ASSERT_EQ(std::size(names), size_t(kEasingCount));
    for (int number = 0; number < kEasingCount; ++number)
        EXPECT_EQ(EasingName(number), names[number]);
    EXPECT_EQ(EasingName(33), "");
    // The enumerators carry the same numbers.
    EXPECT_EQ(easeBounceIn, 3);
    EXPECT_EQ(easeLinearIn, 15);
    EXPECT_EQ(easeQuadInOut, 23);
    EXPECT_EQ(easeSineInOut, 32);
}
