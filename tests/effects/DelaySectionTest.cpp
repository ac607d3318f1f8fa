/*
 * Checks the delay through the engine that owns it: repeat times and levels, feedback, the output
 * clip, gliding times and the bell in the feedback path, and finally the tanh approximation on its
 * own. Each engine is prepared with a sample rate and the detected SIMD path, then processes
 * buffers in place with the settings passed on every call. The line, the smoothed time and the
 * filter states live in the engine between calls, so several tests make two or three calls in a
 * row and then read that state through engine.delay().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ClosedForm.h"
#include "dsp/RationalTanh.h"
#include "effects/space/SpaceEngine.h"

namespace spoolcraft::test {
namespace {

// Holds only up to a magnitude of 1.5, where the curve reaches 1.5 - 0.5 = 1 with zero slope;
// beyond that this formula would fall again, so the callers keep their inputs below it.
float cubicClip(float x) { return x - (4.0f / 27.0f) * x * x * x; }

// The ratio is a signed fraction, not a percentage. The low-pass is set high so that it colours
// the repeats little; a test that needs a darker feedback overrides it.
SpaceSettings delaySettings(float timeMs, float ratio, float feedback, float mix) {
    SpaceSettings s;
    s.delayOn = true;
    s.delayTimeMs = timeMs;
    s.delayRatio = ratio;
    s.feedback = feedback;
    s.delayMix = mix;
    s.feedbackLowpassHz = 20000.0f;
    return s;
}

// Returns the frames whose magnitude is strictly above the threshold, so a threshold of 0 lists
// whatever is not exactly zero. A NaN compares false and is not listed.
std::vector<int> nonZeroFrames(const std::vector<float>& v, float threshold) {
    std::vector<int> frames;
    for (size_t i = 0; i < v.size(); ++i) {
        if (std::fabs(v[i]) > threshold) {
            frames.push_back(static_cast<int>(i));
        }
    }
    return frames;
}

TEST(DelaySection, OffLeavesTheSignalBitExact) {
    SpaceEngine engine;
    engine.prepare(48000.0f, dsp::detectSimdPath());
    SpaceSettings s = delaySettings(100.0f, 0.0f, 0.5f, 1.0f);
    s.delayOn = false;
    // The noise goes beyond 1, where the output clip would change it clearly, so equality also
    // shows that the clip is skipped when the delay is off.
    std::vector<float> left = test::noise(4096, 1.4f, 41);
    std::vector<float> right = test::noise(4096, 1.4f, 42);
    const std::vector<float> inLeft = left;
    const std::vector<float> inRight = right;
    engine.process(left.data(), right.data(), 4096, s);
    EXPECT_EQ(left, inLeft);
    EXPECT_EQ(right, inRight);
}

TEST(DelaySection, OnWithMixZeroIsTheCubicClipAlone) {
    SpaceEngine engine;
    engine.prepare(44100.0f, dsp::detectSimdPath());
    std::vector<float> left = test::noise(4096, 0.99f, 43);
    std::vector<float> right = test::noise(4096, 0.99f, 44);
    const std::vector<float> inLeft = left;
    const std::vector<float> inRight = right;
    // The delay time of 2205 frames is shorter than the buffer, so repeats do come due within it,
    // and a mix of 0 must keep them out.
    engine.process(left.data(), right.data(), 4096, delaySettings(50.0f, 0.0f, 0.9f, 0.0f));
    for (int i = 0; i < 4096; ++i) {
        ASSERT_NEAR(left[i], cubicClip(inLeft[i]), 1e-7f) << i;
        ASSERT_NEAR(right[i], cubicClip(inRight[i]), 1e-7f) << i;
    }
}

TEST(DelaySection, OutputClipMeetsOneAtOneAndAHalf) {
    const std::pair<float, float> cases[] = {{0.0f, 0.0f},  {0.5f, 0.5f - 0.5f * 0.5f * 0.5f * 4.0f / 27.0f},
                                             {1.5f, 1.0f},  {1.49f, 1.49f - 1.49f * 1.49f * 1.49f * 4.0f / 27.0f},
                                             {7.0f, 1.0f},  {-1.5f, -1.0f},
                                             {-3.0f, -1.0f}};
    for (const auto& [x, y] : cases) {
        EXPECT_NEAR(spaceOutputClip(x), y, 1e-6f) << x;
    }
}

// Repeat times for time and ratio, with no feedback: one repeat per channel, the right one
// at half the right input's level.
TEST(DelaySection, SingleRepeatsComeAtTheirTimesAndLevels) {
    struct RepeatCase {
        float sampleRate;
        float timeMs;
        float ratioPercent;
        int leftFrame;
        int rightFrame;
    };
    // A positive ratio shortens the right time and a negative one the left, by that fraction of
    // the full time: 50 percent is passed as 0.25, so 1764 frames become 1764 * 0.75 = 1323 on the
    // right.
    const RepeatCase cases[] = {
        {48000.0f, 380.0f, 0.0f, 18240, 18240},    {48000.0f, 100.0f, 100.0f, 4800, 2400},
        {48000.0f, 100.0f, -100.0f, 2400, 4800},   {44100.0f, 40.0f, 50.0f, 1764, 1323},
        {96000.0f, 1500.0f, 0.0f, 144000, 144000}, {8000.0f, 250.0f, -50.0f, 1500, 2000},
    };
    for (const RepeatCase& c : cases) {
        SpaceEngine engine;
        engine.prepare(c.sampleRate, dsp::detectSimdPath());
        // Room for a second repeat at twice the tap, so one that should not exist would be found.
        const int frames = std::max(c.leftFrame, c.rightFrame) * 2 + 100;
        std::vector<float> left(frames, 0.0f);
        std::vector<float> right(frames, 0.0f);
        left[0] = 0.5f;
        right[0] = 0.5f;
        engine.process(left.data(), right.data(), frames, delaySettings(c.timeMs, c.ratioPercent * 0.005f, 0.0f, 1.0f));
        // ms * 0.001 * fs is a float product: the tap may sit a hundredth of a sample past
        // the whole number and let a trace into the next frame.
        EXPECT_EQ(nonZeroFrames(left, 0.01f), std::vector<int>{c.leftFrame}) << c.timeMs << " " << c.ratioPercent;
        EXPECT_EQ(nonZeroFrames(right, 0.01f), std::vector<int>{c.rightFrame}) << c.timeMs << " " << c.ratioPercent;
        // With the mix at 1 the repeat carries the full 0.5 and leaves the clip at about 0.481;
        // the right one enters the clip at 0.25 and leaves at about 0.248.
        EXPECT_NEAR(left[c.leftFrame], cubicClip(0.5f), 0.01f);
        EXPECT_NEAR(right[c.rightFrame], cubicClip(0.25f), 0.005f);
    }
}

TEST(DelaySection, LongestTimeFitsTheLineAtHighRates) {
    for (float fs : {96000.0f, 192000.0f}) {
        SpaceEngine engine;
        engine.prepare(fs, dsp::detectSimdPath());
        const int longest = static_cast<int>(std::floor(2.05f * fs));
        EXPECT_EQ(engine.delay().maxDelaySamples(), longest + 8);
        const uint32_t capacity = engine.delay().lineCapacity();
        // The capacity must be the smallest power of two that holds the longest delay and its
        // margin. At 96 kHz that is 196800 + 10 samples, so 262144 fits and its half, 131072, does
        // not.
        EXPECT_GE(capacity, static_cast<uint32_t>(longest + 10));
        EXPECT_LT(capacity / 2, static_cast<uint32_t>(longest + 10));
        EXPECT_EQ(capacity & (capacity - 1), 0u);
    }
}

// Feedback repeats pass the feedback filters and the saturation: with 90 % they decay
// from repeat to repeat and never leave the clip's range.
TEST(DelaySection, NinetyPercentFeedbackDecaysAndStaysBounded) {
    const float fs = 44100.0f;
    SpaceEngine engine;
    engine.prepare(fs, dsp::detectSimdPath());
    SpaceSettings s = delaySettings(100.0f, 0.0f, 0.9f, 1.0f);
    s.feedbackLowpassHz = 9000.0f;
    // 100 ms at 44.1 kHz, so each window of this length holds one repeat of the burst, which fills
    // only half of it.
    const int period = 4410;
    const int repeats = 60;
    std::vector<float> left(period * repeats, 0.0f);
    std::vector<float> right(period * repeats, 0.0f);
    const std::vector<float> burst = test::noise(period / 2, 1.0f, 45);
    std::copy(burst.begin(), burst.end(), left.begin());
    std::copy(burst.begin(), burst.end(), right.begin());
    engine.process(left.data(), right.data(), static_cast<int>(left.size()), s);

    double previous = 1e9;
    double first = 0.0;
    // Window 0 is left out because it holds the input burst's own time, before the first repeat.
    for (int k = 1; k < repeats; ++k) {
        double energy = 0.0;
        for (int i = k * period; i < (k + 1) * period; ++i) {
            energy += left[i] * left[i] + right[i] * right[i];
            ASSERT_LE(std::fabs(left[i]), 1.0f);
            ASSERT_LE(std::fabs(right[i]), 1.0f);
        }
        EXPECT_LT(energy, previous) << "repeat " << k;
        previous = energy;
        first = k == 1 ? energy : first;
    }
    // Feedback of 0.9 alone would leave 0.81 of the energy per repeat, about 5e-6 after the 58
    // steps from the first repeat to the last, so the bound leaves ample room.
    EXPECT_LT(previous, 1e-3 * first);
}

TEST(DelaySection, TapTimeGlidesTowardsANewTarget) {
    const float fs = 48000.0f;
    SpaceEngine engine;
    engine.prepare(fs, dsp::detectSimdPath());
    std::vector<float> left(1000, 0.0f);
    std::vector<float> right(1000, 0.0f);
    engine.process(left.data(), right.data(), 1000, delaySettings(100.0f, 0.0f, 0.0f, 0.5f));
    // The first call takes its time at once instead of gliding up to it; only later changes glide.
    EXPECT_FLOAT_EQ(engine.delay().smoothedDelaySamples(), 4800.0f);
    engine.process(left.data(), right.data(), 1000, delaySettings(200.0f, 0.0f, 0.0f, 0.5f));
    // Each frame closes 0.0008 of the remaining distance: after 1000 frames about 0.449 of the
    // 4800 samples is left, which puts the tap near 7444.
    const double expected = 9600.0 + (4800.0 - 9600.0) * std::pow(1.0 - 0.0008, 1000);
    EXPECT_NEAR(engine.delay().smoothedDelaySamples(), expected, 0.05);
}

// With the bell at work, an old tail lives in its states too: a clean start clears them,
// so nothing comes back when the delay is switched on again.
TEST(DelaySection, SwitchingOnAgainStartsFromSilenceBellIncluded) {
    SpaceEngine engine;
    engine.prepare(44100.0f, dsp::detectSimdPath());
    SpaceSettings s = delaySettings(30.0f, 0.0f, 0.8f, 0.5f);
    s.bellGain = 1.0f;
    s.bellFrequencyHz = 1000.0f;
    std::vector<float> left = test::noise(8192, 0.9f, 46);
    std::vector<float> right = test::noise(8192, 0.9f, 47);
    engine.process(left.data(), right.data(), 8192, s);
    // Without a ringing bell the checks for cleared states below would prove nothing.
    ASSERT_NE(engine.delay().path(0).bell.z1, 0.0f);

    SpaceSettings off = s;
    off.delayOn = false;
    // The buffers still hold the loud output of the first run, so sound that arrives while the
    // delay is off must not come back later either.
    engine.process(left.data(), right.data(), 8192, off);

    std::vector<float> silentLeft(8192, 0.0f);
    std::vector<float> silentRight(8192, 0.0f);
    // The time is 1323 frames, so a tail left in the line would show up early in these 8192.
    engine.process(silentLeft.data(), silentRight.data(), 8192, s);
    EXPECT_EQ(nonZeroFrames(silentLeft, 0.0f), std::vector<int>{});
    EXPECT_EQ(nonZeroFrames(silentRight, 0.0f), std::vector<int>{});
    EXPECT_EQ(engine.delay().path(0).bell.z1, 0.0f);
    EXPECT_EQ(engine.delay().path(1).bell.z2, 0.0f);
}

// The noise comes round the feedback loop several times in 8192 frames, so states of exactly zero
// mean that the bell is not run at all, rather than run and scaled by 0.
TEST(DelaySection, BellAtZeroGainStandsStill) {
    SpaceEngine engine;
    engine.prepare(44100.0f, dsp::detectSimdPath());
    SpaceSettings s = delaySettings(30.0f, 0.0f, 0.8f, 0.5f);
    s.bellGain = 0.0f;
    std::vector<float> left = test::noise(8192, 0.9f, 48);
    std::vector<float> right = test::noise(8192, 0.9f, 49);
    engine.process(left.data(), right.data(), 8192, s);
    EXPECT_EQ(engine.delay().path(0).bell.z1, 0.0f);
    EXPECT_EQ(engine.delay().path(1).bell.z2, 0.0f);
}

// The count adds up over the engine's life: two calls at one frequency leave it at 1, and the new
// frequency makes it 2.
TEST(DelaySection, BellIsDesignedOnlyWhenItsFrequencyChanges) {
    SpaceEngine engine;
    engine.prepare(44100.0f, dsp::detectSimdPath());
    SpaceSettings s = delaySettings(30.0f, 0.0f, 0.5f, 0.5f);
    s.bellGain = 0.5f;
    std::vector<float> left(64, 0.0f);
    std::vector<float> right(64, 0.0f);
    engine.process(left.data(), right.data(), 64, s);
    engine.process(left.data(), right.data(), 64, s);
    EXPECT_EQ(engine.delay().bellDesignCount(), 1);
    s.bellFrequencyHz = 3000.0f;
    engine.process(left.data(), right.data(), 64, s);
    EXPECT_EQ(engine.delay().bellDesignCount(), 2);
    const double fs = 44100.0;
    // A band-pass has unit gain at its centre. The point an octave below checks the width against
    // a divisor of 6, and path 1 shows that the right channel gets the new design too.
    EXPECT_NEAR(test::magnitude(engine.delay().path(1).bell.coefficients, 3000.0, fs), 1.0, 1e-4);
    EXPECT_NEAR(test::magnitude(engine.delay().path(1).bell.coefficients, 1500.0, fs),
                test::cookbookMagnitude(test::Form::Bandpass, 3000.0, fs, 6.0, 0.0, 1500.0), 1e-4);
}

TEST(RationalTanh, FollowsTanhAndSaturatesAtOne) {
    for (float x = -6.0f; x <= 6.0f; x += 0.01f) {
        const float y = rationalTanh(x);
        EXPECT_LE(std::fabs(y), 1.0f) << x;
        EXPECT_NEAR(y, std::tanh(x), 0.025f) << x;
        EXPECT_FLOAT_EQ(rationalTanh(-x), -y);
    }
    // The approximation reaches exactly 1 here, where tanh itself is still about 0.9999.
    EXPECT_EQ(rationalTanh(4.98f), 1.0f);
    EXPECT_EQ(rationalTanh(-100.0f), -1.0f);
    EXPECT_NEAR(rationalTanh(0.5f), std::tanh(0.5f), 1e-6f);
}

}  // namespace
}  // namespace spoolcraft::test
