/*
 * Checks the compressor's static gain curve, its time constants and its running gain. The buffer
 * tests take their settings from one helper, then call prepare, update and process in that order,
 * since the coefficients depend on the sample rate as well as on the settings. Audio is processed
 * in place, and envelope and gain carry over from one process call to the next, which the silence
 * and stretch tests rely on. The last test repeats the computation frame by frame from the
 * compressor's own block values and demands exact equality, so it runs on the plain path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ClosedForm.h"
#include "dsp/FastMath.h"
#include "effects/compressor/Compressor.h"

namespace spoolcraft::test {
namespace {

// Fields not set here keep the ChainSettings defaults.
ChainSettings compressor(float thresholdDb, float ratio, float attackMs, float releaseMs, float makeupDb) {
    ChainSettings s;
    s.compressorOn = 1.0f;
    s.compressorThresholdDb = thresholdDb;
    s.compressorRatio = ratio;
    s.compressorAttackMs = attackMs;
    s.compressorReleaseMs = releaseMs;
    s.compressorMakeupDb = makeupDb;
    return s;
}

// Decibels of gain per decibel over the threshold, above the knee: 4:1 gives -(1 - 0.25) = -0.75,
// and 1:1 gives 0.
float kneeFactor(float ratio) { return -(1.0f - 1.0f / ratio); }

TEST(CompressorGain, StaticCurveAndKneeMeetingPoints) {
    struct CurveCase {
        float overDb;
        float ratio;
        float expectedDb;
    };
    // The expected values follow a knee from -3 to 3 dB over, where the gain is factor * (over +
    // 3)^2 / 12. At 4:1 and 3 dB over that is -0.75 * 36 / 12 = -2.25 dB, the same as the straight
    // line's -0.75 * 3, so the curve has no jump there.
    const CurveCase cases[] = {
        {10.0f, 4.0f, -7.5f},  // 10 dB over at 4:1 leaves 2.5 dB over
        {20.0f, 2.0f, -10.0f},
        {3.0f, 4.0f, -3.0f * (1.0f - 0.25f)},  // knee meets the ratio line
        {3.0001f, 4.0f, -3.0001f * 0.75f},
        {0.0f, 4.0f, 9.0f * -0.75f / 12.0f},  // the middle of the knee
        {-3.0f, 4.0f, 0.0f},                  // knee meets 0 dB
        {-2.9999f, 4.0f, 0.0f},
        {-20.0f, 20.0f, 0.0f},
        {30.0f, 1.0f, 0.0f},  // ratio 1 never compresses
        {1.0f, 1.0f, 0.0f},
    };
    for (const CurveCase& c : cases) {
        EXPECT_NEAR(compressorGainDb(c.overDb, c.ratio, kneeFactor(c.ratio)), c.expectedDb, 1e-4f)
            << c.overDb << " dB over at " << c.ratio;
    }
}

// A steady level holds the envelope still, so the gain settles on the static curve.
TEST(Compressor, SteadyLevelTenDecibelsOverAtRatioFourSettlesAtMinusSevenPointFive) {
    Compressor comp;
    comp.prepare(48000.0f, dsp::SimdPath::Plain);
    comp.update(compressor(-20.0f, 4.0f, 1.0f, 100.0f, 0.0f));
    const float level = std::pow(10.0f, -10.0f / 20.0f);
    std::vector<float> left(48000);
    std::vector<float> right(48000);
    for (int i = 0; i < 48000; ++i) {
        // The sign alternates but the magnitude stays at 0.316, and the silent right channel never
        // wins the maximum, so the detected peak is constant.
        left[i] = (i % 2 == 0) ? level : -level;
        right[i] = 0.0f;
    }
    comp.process(left.data(), right.data(), 48000);
    EXPECT_NEAR(20.0f * std::log10(comp.gain()), -7.5f, 0.01f);
    EXPECT_NEAR(std::fabs(left.back()), level * std::pow(10.0f, -7.5f / 20.0f), 1e-4f);
}

// On its own the right channel, at -40 dB, lies below the threshold of -30 dB and its knee; its
// reduction can come only from the left.
TEST(Compressor, LinkedGainActsOnBothChannelsAlike) {
    Compressor comp;
    comp.prepare(44100.0f, dsp::SimdPath::Plain);
    comp.update(compressor(-30.0f, 8.0f, 5.0f, 200.0f, 6.0f));
    std::vector<float> left(4410, 0.8f);
    std::vector<float> right(4410, 0.01f);
    comp.process(left.data(), right.data(), 4410);
    for (int i = 0; i < 4410; i += 97) {
        EXPECT_FLOAT_EQ(left[i] / 0.8f, right[i] / 0.01f) << i;
    }
    // Roughly 24.6 dB of reduction against 6 dB of makeup leaves about 0.12 of the input, while
    // makeup alone would have doubled it.
    EXPECT_LT(right.back(), 0.01f * 0.5f);
}

// The knee factor is 0 at 1:1, so the target gain stays 1 although both channels lie far above -48
// dB. The left ends near 1.99, so a limit at 1 inside the compressor would fail here.
TEST(Compressor, RatioOneAppliesOnlyTheMakeupGain) {
    Compressor comp;
    comp.prepare(44100.0f, dsp::SimdPath::Plain);
    comp.update(compressor(-48.0f, 1.0f, 10.0f, 200.0f, 12.0f));
    std::vector<float> left(1000, 0.5f);
    std::vector<float> right(1000, -0.25f);
    comp.process(left.data(), right.data(), 1000);
    const float makeup = std::pow(10.0f, 12.0f / 20.0f);
    EXPECT_NEAR(left.back(), 0.5f * makeup, 1e-5f);
    EXPECT_NEAR(right.back(), -0.25f * makeup, 1e-5f);
}

TEST(Compressor, SilenceLetsTheGainRecoverByPointTwoPercentPerSample) {
    Compressor comp;
    comp.prepare(44100.0f, dsp::SimdPath::Plain);
    comp.update(compressor(-40.0f, 10.0f, 1.0f, 20.0f, 0.0f));
    std::vector<float> left(2000, 0.9f);
    std::vector<float> right(2000, 0.9f);
    comp.process(left.data(), right.data(), 2000);
    const float held = comp.gain();
    ASSERT_LT(held, 0.1f);

    // The envelope takes a while to fall below the knee; from then on the target is 1.
    std::vector<float> silenceLeft(44100, 0.0f);
    std::vector<float> silenceRight(44100, 0.0f);
    // A 20 ms release is 882 frames, and falling from 0.9 to the foot of the knee at -43 dB takes
    // about 4.8 of those, some 4300 frames; half a second is well past that.
    comp.process(silenceLeft.data(), silenceRight.data(), 22050);
    const float start = comp.gain();
    comp.process(silenceLeft.data() + 22050, silenceRight.data() + 22050, 500);
    EXPECT_NEAR(1.0f - comp.gain(), (1.0f - start) * std::pow(0.998f, 500.0f), 1e-4f);
    EXPECT_GT(comp.envelope(), 0.0f);
    EXPECT_TRUE(std::isfinite(comp.gain()));
}

TEST(Compressor, BlockValuesHoldTheShortestTimes) {
    struct TimeCase {
        float attackMs;
        float releaseMs;
        float expectedAttackMs;
        float expectedReleaseMs;
    };
    const TimeCase cases[] = {
        {0.01f, 1.0f, 0.1f, 5.0f}, {0.5f, 20.0f, 0.5f, 20.0f}, {100.0f, 1500.0f, 100.0f, 1500.0f}};
    const float fs = 48000.0f;
    for (const TimeCase& c : cases) {
        Compressor comp;
        comp.prepare(fs, dsp::SimdPath::Plain);
        comp.update(compressor(-18.0f, 3.0f, c.attackMs, c.releaseMs, 3.0f));
        // A time t gives exp(-1 / (fs * t)): the shortest attack, 0.1 ms, is 4.8 frames at 48 kHz
        // and gives about 0.812.
        EXPECT_NEAR(comp.blockValues().attackCoefficient, std::exp(-1.0 / (fs * c.expectedAttackMs * 0.001)), 1e-6);
        EXPECT_NEAR(comp.blockValues().releaseCoefficient, std::exp(-1.0 / (fs * c.expectedReleaseMs * 0.001)), 1e-6);
    }
}

// The compressor works in stretches, one kind of step over all frames at a time; this is the
// same computation as one pass, frame by frame, from its published parts.
struct OnePassCompressor {
    CompressorBlockValues v;
    float envelope = 0.0f;
    float gain = 1.0f;

    void process(float& l, float& r) {
        const float peak = std::max(std::fabs(l), std::fabs(r));
        envelope += (peak - envelope) * (peak > envelope ? 1.0f - v.attackCoefficient : 1.0f - v.releaseCoefficient);
        // The 1e-9 keeps the logarithm finite in silence, where the level then reads about -180
        // dB.
        const float overDb = dsp::fastGainToDecibels(envelope + 1e-9f) - v.thresholdDb;
        const float target = dsp::fastDecibelsToGain(compressorGainDb(overDb, v.ratio, v.kneeFactor));
        // The gain falls fast, by a fifth of the distance per frame, and rises slowly, by 0.002 of
        // it.
        gain = gain + (target - gain) * (target < gain ? 0.2f : 0.002f);
        // Makeup first, then gain: another order could round differently and break the exact
        // comparison.
        l = l * v.makeupGain * gain;
        r = r * v.makeupGain * gain;
    }
};

TEST(Compressor, StretchesComputeWhatOnePassWould) {
    struct PassCase {
        const char* name;
        ChainSettings settings;
    };
    const PassCase cases[] = {
        {"defaults", compressor(-18.0f, 3.0f, 10.0f, 200.0f, 3.0f)},
        {"fast and hard", compressor(-40.0f, 20.0f, 0.1f, 5.0f, 12.0f)},
        {"ratio one", compressor(-30.0f, 1.0f, 2.0f, 50.0f, 0.0f)},
    };
    for (const PassCase& c : cases) {
        const int frames = 20000;
        // Bursts of loud noise and quiet stretches, so the gain falls and recovers.
        std::vector<float> left = test::noise(frames, 0.9f, 71);
        std::vector<float> right = test::noise(frames, 0.4f, 72);
        for (int i = 0; i < frames; ++i) {
            const float scale = (i / 1500) % 2 == 0 ? 1.0f : 0.02f;
            left[i] *= scale;
            right[i] *= scale;
        }
        std::vector<float> expectedLeft = left;
        std::vector<float> expectedRight = right;

        Compressor comp;
        comp.prepare(48000.0f, dsp::SimdPath::Plain);
        comp.update(c.settings);
        // Read after update, so the values match the settings; envelope 0 and gain 1 are the
        // defaults of the struct.
        OnePassCompressor reference{comp.blockValues()};
        for (int i = 0; i < frames; ++i) {
            reference.process(expectedLeft[i], expectedRight[i]);
        }
        // After a first block of one frame the sizes run 30, 59, 88 and so on, between 29 and 178,
        // so block edges fall at uneven places. The start advances by the old size before the next
        // one is computed.
        for (int start = 0, size = 1; start < frames; start += size, size = size % 150 + 29) {
            comp.process(left.data() + start, right.data() + start, std::min(size, frames - start));
        }
        EXPECT_EQ(left, expectedLeft) << c.name;
        EXPECT_EQ(right, expectedRight) << c.name;
        EXPECT_EQ(comp.gain(), reference.gain) << c.name;
        EXPECT_EQ(comp.envelope(), reference.envelope) << c.name;
    }
}

}  // namespace
}  // namespace spoolcraft::test
