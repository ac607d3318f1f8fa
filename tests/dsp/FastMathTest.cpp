// Each approximation against the library function, computed in double, over its whole
// stated input range: the largest error found must stay below the bound its comment states.
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace spoolcraft::test {
namespace {

enum class Measure { Relative, Absolute };
// Where the allowed error grows with the size of the argument or of the result.
enum class Growth { None, WithInput, WithResult };

struct Approximation {
    std::string name;
    float (*fast)(float);
    double (*exact)(double);
    double low;
    double high;
    Measure measure;
    double bound;
    Growth growth = Growth::None;
    double growthRate = 0.0;

    double allowed(double x, double exact) const {
        switch (growth) {
            case Growth::None: return bound;
            case Growth::WithInput: return bound + growthRate * std::fabs(x);
            case Growth::WithResult: return bound + growthRate * std::fabs(exact);
        }
        return bound;
    }
};

void PrintTo(const Approximation& a, std::ostream* os) { *os << a.name; }

double exp2Exact(double x) { return std::exp2(x); }
double log2Exact(double x) { return std::log2(x); }
double expExact(double x) { return std::exp(x); }
double expm1Exact(double x) { return std::expm1(x); }
double decibelsExact(double db) { return std::pow(10.0, db / 20.0); }
double gainDbExact(double gain) { return 20.0 * std::log10(gain); }
double tanhExact(double x) { return std::tanh(x); }
double sinOfTurnsExact(double turns) { return std::sin(2.0 * std::numbers::pi * turns); }

// Every float between low and high in 400,001 evenly spaced steps, and, for ranges that
// span many octaves, as many steps evenly spaced in the logarithm.
template <class Visit>
void sweep(const Approximation& a, Visit&& visit) {
    constexpr int kSteps = 400000;
    for (int i = 0; i <= kSteps; ++i) {
        visit(static_cast<float>(a.low + (a.high - a.low) * i / kSteps));
    }
    if (a.low > 0.0) {
        const double span = std::log(a.high / a.low);
        for (int i = 0; i <= kSteps; ++i) {
            visit(static_cast<float>(a.low * std::exp(span * i / kSteps)));
        }
    }
}

class FastMathTest : public testing::TestWithParam<Approximation> {};

TEST_P(FastMathTest, StaysWithinItsStatedErrorOverItsRange) {
    const Approximation& a = GetParam();
    // The largest share of the allowed error used anywhere in the range.
    double worst = 0.0;
    float worstInput = 0.0f;
    sweep(a, [&](float x) {
        const double exact = a.exact(static_cast<double>(x));
        const double error = std::fabs(static_cast<double>(a.fast(x)) - exact);
        const double measured = a.measure == Measure::Relative ? error / std::fabs(exact) : error;
        const double share = measured / a.allowed(x, exact);
        if (share > worst) {
            worst = share;
            worstInput = x;
        }
    });
    EXPECT_LT(worst, 1.0) << "at " << worstInput;
}

constexpr double kSmallestNormal = std::numeric_limits<float>::min();
constexpr double kLargestFloat = std::numeric_limits<float>::max();

INSTANTIATE_TEST_SUITE_P(
    Functions, FastMathTest,
    testing::Values(
        Approximation{"exp2", dsp::fastExp2, exp2Exact, -126.0, 127.0, Measure::Relative, 3e-7},
        Approximation{"exp2Near0", dsp::fastExp2, exp2Exact, -1.0, 1.0, Measure::Relative, 3e-7},
        Approximation{"log2", dsp::fastLog2, log2Exact, kSmallestNormal, kLargestFloat, Measure::Absolute, 2e-7,
                      Growth::WithResult, 6e-8},
        Approximation{"log2Near1", dsp::fastLog2, log2Exact, 0.5, 2.0, Measure::Absolute, 2e-7},
        Approximation{"exp", dsp::fastExp, expExact, -87.0, 88.0, Measure::Relative, 3e-7, Growth::WithInput, 7e-8},
        Approximation{"expNear0", dsp::fastExp, expExact, -2.0, 2.0, Measure::Relative, 3e-7},
        Approximation{"expm1Small", dsp::fastExpm1, expm1Exact, -0.5, 0.5, Measure::Relative, 3e-7},
        Approximation{"expm1", dsp::fastExpm1, expm1Exact, -87.0, 88.0, Measure::Relative, 1e-6, Growth::WithInput,
                      7e-8},
        Approximation{"decibelsToGain", dsp::fastDecibelsToGain, decibelsExact, -758.0, 764.0, Measure::Relative, 3e-7,
                      Growth::WithInput, 1e-8},
        Approximation{"decibelsToGainAudio", dsp::fastDecibelsToGain, decibelsExact, -160.0, 40.0, Measure::Relative,
                      2e-6},
        Approximation{"gainToDecibels", dsp::fastGainToDecibels, gainDbExact, kSmallestNormal, kLargestFloat,
                      Measure::Absolute, 1.2e-6, Growth::WithResult, 1.2e-7},
        Approximation{"tanh", dsp::fastTanh, tanhExact, -20.0, 20.0, Measure::Absolute, 2e-7},
        Approximation{"tanhNear0", dsp::fastTanh, tanhExact, -0.2, 0.2, Measure::Relative, 3e-6},
        // The voices' phases lie in [0, 1); a few turns either side and far out show the
        // reduction is exact.
        Approximation{"sinOfTurns", dsp::fastSinOfTurns, sinOfTurnsExact, -3.0, 3.0, Measure::Absolute, 2e-7},
        Approximation{"sinOfTurnsFar", dsp::fastSinOfTurns, sinOfTurnsExact, 1000.0, 1010.0, Measure::Absolute, 2e-7}),
    [](const testing::TestParamInfo<Approximation>& info) { return info.param.name; });

// What lies outside the ranges: held to the nearest end, never infinite, never NaN.
TEST(FastMathEdgesTest, OutOfRangeInputsGiveTheRangesEnds) {
    EXPECT_FLOAT_EQ(dsp::fastExp2(-1000.0f), std::exp2(-126.0f));
    EXPECT_FLOAT_EQ(dsp::fastExp2(1000.0f), std::exp2(127.0f));
    EXPECT_FLOAT_EQ(dsp::fastLog2(0.0f), -126.0f);
    EXPECT_FLOAT_EQ(dsp::fastLog2(-5.0f), -126.0f);
    EXPECT_FLOAT_EQ(dsp::fastLog2(1e-40f), -126.0f);
    EXPECT_FLOAT_EQ(dsp::fastTanh(1e30f), 1.0f);
    EXPECT_FLOAT_EQ(dsp::fastTanh(-std::numeric_limits<float>::infinity()), -1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(dsp::fastExp2(nan), std::exp2(-126.0f));
    EXPECT_FLOAT_EQ(dsp::fastLog2(nan), -126.0f);
    EXPECT_EQ(dsp::fastTanh(nan), 0.0f);
    EXPECT_FLOAT_EQ(dsp::fastLog2(std::numeric_limits<float>::infinity()), 128.0f);
    // Every float this large is a whole or half turn.
    EXPECT_EQ(dsp::fastSinOfTurns(1e30f), 0.0f);
    EXPECT_EQ(dsp::fastSinOfTurns(4194304.5f), 0.0f);
    EXPECT_TRUE(std::isnan(dsp::fastSinOfTurns(nan)));
}

TEST(FastMathEdgesTest, ExactWherePowersOfTwoAreExact) {
    for (int e = -126; e <= 127; ++e) {
        EXPECT_EQ(dsp::fastExp2(static_cast<float>(e)), std::ldexp(1.0f, e)) << e;
        EXPECT_EQ(dsp::fastLog2(std::ldexp(1.0f, e)), static_cast<float>(e)) << e;
    }
    EXPECT_EQ(dsp::fastDecibelsToGain(0.0f), 1.0f);
    EXPECT_EQ(dsp::fastTanh(0.0f), 0.0f);
    // Whole and half turns give an exact zero, quarter turns one within 2 ulp: a phase that
    // starts at 0 starts from silence.
    for (const float turns : {-2.0f, -0.5f, 0.0f, 0.5f, 1.0f, 7.5f})
        EXPECT_EQ(dsp::fastSinOfTurns(turns), 0.0f) << turns;
    EXPECT_NEAR(dsp::fastSinOfTurns(0.25f), 1.0f, 1.2e-7f);
    EXPECT_NEAR(dsp::fastSinOfTurns(-0.25f), -1.0f, 1.2e-7f);
}

}  // namespace
}  // namespace spoolcraft::test
