// The control-rate maths against the float library functions over the inputs the callers
// give them: within one unit in the last place (they are the correctly rounded values, which
// the library's float functions miss now and then by one).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "dsp/PreciseMath.h"

namespace spoolcraft::test {
namespace {

// Distance in representable floats between two finite values of the same sign.
int64_t ulpDistance(float a, float b) {
    return std::llabs(static_cast<int64_t>(std::bit_cast<int32_t>(a)) - std::bit_cast<int32_t>(b));
}

// Logarithmically spaced points from low to high (both > 0), endpoints included.
template <typename F>
void sweepLog(float low, float high, int points, F check) {
    for (int i = 0; i <= points; ++i) {
        const double t = static_cast<double>(i) / points;
        check(static_cast<float>(low * std::pow(static_cast<double>(high) / low, t)));
    }
}

template <typename F>
void sweepLinear(float low, float high, int points, F check) {
    for (int i = 0; i <= points; ++i) check(low + (high - low) * static_cast<float>(i) / static_cast<float>(points));
}

// Ratios max / min of log-mapped parameters (a cutoff 200..20000 Hz is 100, an attack
// 1..4000 ms 4000), and a wider one; exponents are the normalised positions 0..1.
TEST(PreciseMath, PowerMatchesTheLibraryOnParameterRanges) {
    for (float ratio : {1.5f, 7.5f, 26.666666f, 100.0f, 1000.0f, 4000.0f, 1.0e6f}) {
        sweepLinear(0.0f, 1.0f, 2000, [&](float n) {
            EXPECT_LE(ulpDistance(dsp::precisePow(ratio, n), std::pow(ratio, n)), 1) << ratio << "^" << n;
        });
    }
}

// Skewed mappings raise a position 0..1 to a power on both sides of 1.
TEST(PreciseMath, PowerOfAPositionMatchesTheLibrary) {
    for (float exponent : {0.2f, 0.5f, 1.0f / 3.0f, 2.0f, 3.0f, 5.0f}) {
        sweepLog(1.0e-6f, 1.0f, 2000, [&](float r) {
            EXPECT_LE(ulpDistance(dsp::precisePow(r, exponent), std::pow(r, exponent)), 1) << r << "^" << exponent;
        });
    }
}

TEST(PreciseMath, PowerEdgeCases) {
    struct Case {
        float base, exponent, expected;
    };
    const Case cases[] = {
        {0.0f, 0.5f, 0.0f}, {0.0f, 3.0f, 0.0f},       {1.0f, 0.7f, 1.0f},    {4000.0f, 0.0f, 1.0f},
        {0.0f, 0.0f, 1.0f}, {4000.0f, 1.0f, 4000.0f}, {100.0f, 0.5f, 10.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dsp::precisePow(c.base, c.exponent), c.expected) << c.base << "^" << c.exponent;
}

TEST(PreciseMath, LogRatioMatchesTheLibrary) {
    for (float ratio : {1.5f, 100.0f, 4000.0f, 1.0e6f}) {
        sweepLog(1.0f, ratio, 2000, [&](float a) {
            const float library = std::log(a) / std::log(ratio);
            // The library's quotient rounds twice (each log, then the division): two steps.
            EXPECT_LE(ulpDistance(dsp::preciseLogRatio(a, ratio), library), 2) << a << " in " << ratio;
        });
        EXPECT_EQ(dsp::preciseLogRatio(1.0f, ratio), 0.0f);
        EXPECT_EQ(dsp::preciseLogRatio(ratio, ratio), 1.0f);
    }
}

// Envelope coefficients are e^(-k / samples) for k up to about 9.2 and at least one sample;
// the sweep covers that and the rest of the float range that neither over- nor underflows.
TEST(PreciseMath, ExpMatchesTheLibrary) {
    sweepLinear(-87.0f, 88.0f, 20000, [](float x) { EXPECT_LE(ulpDistance(dsp::preciseExp(x), std::exp(x)), 1) << x; });
    sweepLog(1.0e-7f, 9.3f, 4000, [](float x) { EXPECT_LE(ulpDistance(dsp::preciseExp(-x), std::exp(-x)), 1) << -x; });
    EXPECT_EQ(dsp::preciseExp(0.0f), 1.0f);
}

// Levels in dB become gains through 10^(dB / 20): the sweep covers every level a setting
// takes (-120 to +24 dB) and the float range beyond it.
TEST(PreciseMath, Exp10MatchesTheLibrary) {
    sweepLinear(-37.0f, 38.0f, 20000,
                [](float x) { EXPECT_LE(ulpDistance(dsp::preciseExp10(x), std::pow(10.0f, x)), 1) << x; });
    EXPECT_EQ(dsp::preciseExp10(0.0f), 1.0f);
    EXPECT_EQ(dsp::preciseExp10(1.0f), 10.0f);
    EXPECT_EQ(dsp::preciseExp10(-2.0f), 0.01f);
}

}  // namespace
}  // namespace spoolcraft::test
