// The chain's output stays below full scale also with the space effects, which come after
// the limiter: the delay's clip lets a channel reach 1, and the reverb adds on top.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ClosedForm.h"
#include "effects/chain/EffectsChain.h"
#include "effects/chain/OutputSoftClip.h"

namespace spoolcraft::test {
namespace {

TEST(FullScaleGuard, HoldsOnlyFullScaleAndBeyond) {
    for (float x : {0.0f, 0.5f, -0.95f, 0.99f, kBelowFullScale, -kBelowFullScale}) EXPECT_EQ(fullScaleGuard(x), x);
    for (float x : {1.0f, 1.5f, std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(fullScaleGuard(x), kBelowFullScale) << x;
        EXPECT_EQ(fullScaleGuard(-x), -kBelowFullScale) << x;
    }
}

TEST(OutputSoftClip, LeavesUpToNineTenthsAloneAndStaysBelowOne) {
    for (float x : {0.0f, 0.25f, -0.5f, 0.84f, 0.9f, -0.9f}) EXPECT_EQ(outputSoftClip(x), x);
    // Above 0.9: 0.9 + 0.1 tanh(10 (|x| - 0.9)).
    for (float x : {0.95f, 1.0f, 1.2f}) {
        EXPECT_NEAR(outputSoftClip(x), 0.9 + 0.1 * std::tanh(10.0 * (x - 0.9)), 1e-6) << x;
        EXPECT_EQ(outputSoftClip(-x), -outputSoftClip(x)) << x;
    }
    // Where tanh rounds to 1 in float, the sum would round to exactly 1.
    for (float x : {1.7f, 1.8f, 2.0f, 10.0f, 1e6f, std::numeric_limits<float>::max()}) {
        EXPECT_LT(outputSoftClip(x), 1.0f) << x;
        EXPECT_GT(outputSoftClip(-x), -1.0f) << x;
        EXPECT_GT(outputSoftClip(x), 0.9999f) << x;
    }
    float previous = 0.0f;
    for (float x = 0.0f; x < 3.0f; x += 0.001f) {
        EXPECT_GE(outputSoftClip(x), previous) << x;
        previous = outputSoftClip(x);
    }
}

ChainSettings spaceAtItsLoudest() {
    ChainSettings s;
    s.levelDb = 24.0f;
    s.delayOn = 1.0f;
    s.delayTimeMs = 20.0f;
    s.delayFeedbackPercent = 90.0f;
    s.delayMixPercent = 100.0f;
    s.delayBellGainPercent = 100.0f;
    s.reverbOn = 1.0f;
    s.reverbMixPercent = 100.0f;
    s.reverbTimeSeconds = 8.0f;
    s.reverbWidthPercent = 100.0f;
    s.reverbPreDelayMs = 0.0f;
    return s;
}

struct SpaceCase {
    const char* name;
    bool delay;
    bool reverb;
};

class SpaceOutputBound : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(SpaceOutputBound, LoudInputEndsBelowFullScale) {
    const SpaceCase& c = GetParam();
    ChainSettings s = spaceAtItsLoudest();
    s.delayOn = c.delay ? 1.0f : 0.0f;
    s.reverbOn = c.reverb ? 1.0f : 0.0f;
    EffectsChain chain;
    chain.prepare(44100.0f, s.levelDb);
    const int frames = 22050;
    std::vector<float> left = test::noise(frames, 2.0f, 31);
    std::vector<float> right = test::noise(frames, 2.0f, 32);
    // A held square wave, the loudest steady input the limiter lets through at 0.84.
    for (int i = 0; i < frames / 2; ++i) {
        left[i] = (i / 50) % 2 ? 1.0f : -1.0f;
        right[i] = left[i];
    }
    dsp::RandomGenerator random;
    float loudest = 0.0f;
    for (int start = 0; start < frames; start += 256) {
        const int n = std::min(256, frames - start);
        chain.process(left.data() + start, right.data() + start, n, s, 40, random);
    }
    for (int i = 0; i < frames; ++i) loudest = std::max({loudest, std::fabs(left[i]), std::fabs(right[i])});
    EXPECT_LT(loudest, 1.0f);
    // The space effects did push well beyond the soft clip's knee, or the case proves nothing.
    EXPECT_GT(loudest, 0.95f);
}

INSTANTIATE_TEST_SUITE_P(Effects, SpaceOutputBound,
                         ::testing::Values(SpaceCase{"Delay", true, false}, SpaceCase{"Reverb", false, true},
                                           SpaceCase{"DelayAndReverb", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Below full scale the final guard is transparent: the delay with its mix at 0 passes the
// limited signal through its cubic clip alone, exactly.
TEST(SpaceOutputBound, QuietOutputPassesUntouched) {
    ChainSettings s;
    s.levelDb = 0.0f;
    s.delayOn = 1.0f;
    s.delayMixPercent = 0.0f;
    EffectsChain plain;
    EffectsChain delayed;
    plain.prepare(44100.0f, s.levelDb);
    delayed.prepare(44100.0f, s.levelDb);
    std::vector<float> a = test::noise(4096, 0.5f, 7);
    std::vector<float> b = test::noise(4096, 0.5f, 8);
    std::vector<float> c = a;
    std::vector<float> d = b;
    dsp::RandomGenerator random;
    ChainSettings off = s;
    off.delayOn = 0.0f;
    plain.process(a.data(), b.data(), 4096, off, 1, random);
    delayed.process(c.data(), d.data(), 4096, s, 1, random);
    for (int i = 0; i < 4096; ++i) {
        const float expected = a[i] - 0.14814815f * a[i] * a[i] * a[i];
        ASSERT_EQ(c[i], expected == 0.0f || std::fabs(expected) >= 1e-15f ? expected : 0.0f) << i;
    }
}

}  // namespace
}  // namespace spoolcraft::test
