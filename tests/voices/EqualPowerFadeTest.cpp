// The loop crossfade's gains against libm's cos and sin over the whole fade, and the two
// properties the crossfade relies on: the ends are (almost exactly) 1 and 0, and the power
// stays 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "dsp/EqualPowerFade.h"

namespace spoolcraft::test {
namespace {

TEST(EqualPowerFade, WithinItsStatedErrorOfCosAndSinOverTheWholeFade) {
    constexpr double kHalfPi = 1.5707963267948966;
    constexpr int kSteps = 1 << 20;
    double worstOut = 0.0;
    double worstIn = 0.0;
    double worstPower = 0.0;
    for (int i = 0; i <= kSteps; ++i) {
        const float angle = static_cast<float>(kHalfPi * i / kSteps);
        const dsp::FadeGains fade = dsp::equalPowerGains(angle);
        const double t = static_cast<double>(angle);
        worstOut = std::fmax(worstOut, std::fabs(fade.out - std::cos(t)));
        worstIn = std::fmax(worstIn, std::fabs(fade.in - std::sin(t)));
        const double power = static_cast<double>(fade.out) * fade.out + static_cast<double>(fade.in) * fade.in;
        worstPower = std::fmax(worstPower, std::fabs(power - 1.0));
    }
    EXPECT_LT(worstOut, 3e-7);
    EXPECT_LT(worstIn, 3e-7);
    EXPECT_LT(worstPower, 6e-7);
}

TEST(EqualPowerFade, StartsAtTheFadingSoundAndEndsAtTheOther) {
    const dsp::FadeGains start = dsp::equalPowerGains(0.0f);
    const dsp::FadeGains end = dsp::equalPowerGains(1.57079637f);
    EXPECT_NEAR(start.out, 1.0f, 3e-7f);
    EXPECT_NEAR(start.in, 0.0f, 3e-7f);
    EXPECT_NEAR(end.out, 0.0f, 3e-7f);
    EXPECT_NEAR(end.in, 1.0f, 3e-7f);
}

TEST(EqualPowerFade, AnglesOutsideTheFadeTakeTheNearestEnd) {
    const dsp::FadeGains start = dsp::equalPowerGains(0.0f);
    const dsp::FadeGains end = dsp::equalPowerGains(1.57079637f);
    struct Case {
        float angle;
        const dsp::FadeGains& expected;
    };
    const float nan = std::nanf("");
    for (const Case& c :
         {Case{-1e-3f, start}, Case{-1e6f, start}, Case{-3e38f, start}, Case{-INFINITY, start}, Case{nan, start},
          Case{1.6f, end}, Case{4000.0f, end}, Case{3e38f, end}, Case{INFINITY, end}}) {
        const dsp::FadeGains fade = dsp::equalPowerGains(c.angle);
        EXPECT_EQ(fade.out, c.expected.out) << c.angle;
        EXPECT_EQ(fade.in, c.expected.in) << c.angle;
    }
}

// A crossfade that knows its angles lie inside the fade skips the clamp: the same gains,
// bit for bit, from 0 to pi/2 (a million floats spread over every binade, and both ends).
TEST(EqualPowerFade, InsideTheFadeTheUnclampedFormIsTheSame) {
    const uint32_t last = std::bit_cast<uint32_t>(1.57079637f);
    int checked = 0;
    for (uint32_t bits = 0;; bits = std::min(bits + 1021, last)) {
        const float angle = std::bit_cast<float>(bits);
        const dsp::FadeGains clamped = dsp::equalPowerGains(angle);
        const dsp::FadeGains inside = dsp::equalPowerGainsInside(angle);
        ASSERT_EQ(clamped.out, inside.out) << angle;
        ASSERT_EQ(clamped.in, inside.in) << angle;
        ++checked;
        if (bits == last) break;
    }
    EXPECT_GT(checked, 1000000);
}

}  // namespace
}  // namespace spoolcraft::test
