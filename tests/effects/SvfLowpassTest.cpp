/*
 * Measures the low-pass by running sines through it one sample at a time and holds the gain
 * against the closed form of a prewarped second-order low-pass. The design is made once per case,
 * and the states are reset before each sine so that the ringing of one frequency doesn't reach the
 * next. The other tests cover rates too low for the usual cutoff range and the decay of the states
 * in silence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ClosedForm.h"
#include "effects/filters/SvfLowpass.h"

namespace spoolcraft::test {
namespace {

struct SvfCase {
    float cutoffHz;
    float sampleRate;
    double effectiveCutoffHz;  // 20 Hz at least, 0.45 fs at most
};

// The third value is the cutoff after limiting: 20000 Hz at a rate of 8000 Hz becomes 0.45 * 8000
// = 3600 Hz, and 5 Hz is raised to 20 Hz.
const SvfCase kSvfCases[] = {
    {1000.0f, 44100.0f, 1000.0}, {16000.0f, 48000.0f, 16000.0}, {200.0f, 8000.0f, 200.0},
    {20000.0f, 8000.0f, 3600.0}, {20000.0f, 44100.0f, 19845.0}, {20000.0f, 192000.0f, 20000.0},
    {5.0f, 44100.0f, 20.0},      {3000.0f, 11025.0f, 3000.0},
};

class SvfResponse : public ::testing::TestWithParam<SvfCase> {};

TEST_P(SvfResponse, SineGainMatchesThePrewarpedSecondOrderLowpass) {
    const SvfCase& c = GetParam();
    SvfLowpass svf;
    svf.design(c.cutoffHz, c.sampleRate);
    for (double ratio : {0.25, 0.5, 1.0, 1.5, 2.0}) {
        const double f = ratio * c.effectiveCutoffHz;
        if (f >= 0.48 * c.sampleRate) {
            continue;
        }
        svf.reset();
        // Twenty periods of the cutoff plus 2000 samples, since a low cutoff rings longer: 20 Hz
        // at 44100 Hz waits 46100 samples.
        const int settle = static_cast<int>(20.0 * c.sampleRate / c.effectiveCutoffHz) + 2000;
        const double measured =
            test::measureSineGain([&](float x) { return svf.process(x); }, f, c.sampleRate, settle, 8000);
        const double expected = test::svfLowpassMagnitude(c.effectiveCutoffHz, c.sampleRate, 1.0 / 0.9, f);
        EXPECT_NEAR(test::toDb(measured), test::toDb(expected), 0.02) << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Cutoffs, SvfResponse, ::testing::ValuesIn(kSvfCases));

TEST(SvfLowpass, CutoffGainIsTheInverseDamping) {
    SvfLowpass svf;
    svf.design(2000.0f, 48000.0f);
    const double measured =
        test::measureSineGain([&](float x) { return svf.process(x); }, 2000.0, 48000.0, 4000, 12000);
    EXPECT_NEAR(measured, 0.9, 1e-3);
}

// At a rate under 44 Hz even the lowest cutoff lies past 0.45 fs: the upper limit wins, so
// the prewarp stays below Nyquist and the filter stays finite.
TEST(SvfLowpass, RatesBelowTheLowestCutoffKeepTheFilterFinite) {
    for (float fs : {0.5f, 1.0f, 2.0f, 10.0f, 40.0f}) {
        for (float cutoffHz : {5.0f, 20.0f, 20000.0f}) {
            SvfLowpass svf;
            svf.design(cutoffHz, fs);
            float peak = 0.0f;
            for (float x : test::noise(4096, 1.0f, 5)) peak = std::max(peak, std::fabs(svf.process(x)));
            EXPECT_TRUE(std::isfinite(peak)) << cutoffHz << " Hz at " << fs << " Hz";
            EXPECT_LT(peak, 10.0f) << cutoffHz << " Hz at " << fs << " Hz";
        }
    }
}

TEST(SvfLowpass, TinyStatesAreStoredAsZero) {
    SvfLowpass svf;
    svf.design(1000.0f, 44100.0f);
    svf.process(1.0f);
    for (int i = 0; i < 200000; ++i) {
        svf.process(0.0f);
        // Checked after every silent sample: a state is exactly zero or at least 1e-15, far above
        // the float denormals, which start below about 1.2e-38.
        ASSERT_TRUE(svf.ic1 == 0.0f || std::fabs(svf.ic1) >= 1e-15f);
        ASSERT_TRUE(svf.ic2 == 0.0f || std::fabs(svf.ic2) >= 1e-15f);
    }
    EXPECT_EQ(svf.ic1, 0.0f);
    EXPECT_EQ(svf.ic2, 0.0f);
}

}  // namespace
}  // namespace spoolcraft::test
