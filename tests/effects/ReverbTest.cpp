/*
 * Checks the reverb from its parts up to the send that mixes it in: the 8-point transform, the
 * delay line sizes, the onset and decay of the impulse response, the reset, and the width, mix and
 * low cut of the send. Expected lengths and times are worked out here from the base lengths at
 * 44.1 kHz, then compared with what a prepared engine reports or plays. An engine keeps its tail
 * between calls, so each measurement begins with a new or reset one. The send holds no reverb of
 * its own: it is handed an engine, prepared at the same rate, with each call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "ClosedForm.h"
#include "effects/space/Hadamard.h"
#include "effects/space/ReverbSend.h"
#include "effects/space/SpaceEngine.h"

namespace spoolcraft::test {
namespace {

SpaceSettings reverbSettings(float size, float decaySeconds, float preDelayMs) {
    SpaceSettings s;
    s.reverbOn = true;
    s.reverbSize = size;
    s.reverbDecaySeconds = decaySeconds;
    s.reverbPreDelayMs = preDelayMs;
    s.reverbDampingHz = 4500.0f;
    s.reverbWet = 1.0f;
    return s;
}

// Plays one unit sample on both sides at frame 0, then silence, in blocks of at most 1024. The
// engine must come in empty, or an older tail mixes into the response. A null right drops that
// channel.
std::vector<float> impulseResponse(SpaceEngine& engine, const SpaceSettings& s, int frames, std::vector<float>* right) {
    std::vector<float> left(frames, 0.0f);
    std::vector<float> r(frames, 0.0f);
    left[0] = 1.0f;
    r[0] = 1.0f;
    for (int start = 0; start < frames; start += 1024) {
        const int n = std::min(1024, frames - start);
        engine.process(left.data() + start, r.data() + start, n, s);
    }
    if (right != nullptr) {
        *right = r;
    }
    return left;
}

// Compares with exact zero, so even the faintest sample counts. A silent vector gives -1, which
// the reset test expects and the onset test rejects through its lower bound.
int firstNonZero(const std::vector<float>& v) {
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != 0.0f) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TEST(Hadamard, MatchesTheNaturalOrderMatrix) {
    const std::vector<float> input = test::noise(8, 1.0f, 51);
    float values[8];
    std::copy(input.begin(), input.end(), values);
    hadamard8(values);
    for (int j = 0; j < 8; ++j) {
        double expected = 0.0;
        for (int i = 0; i < 8; ++i) {
            // The sign is plus where i and j share an even number of set bits. For j = 3, input 1
            // shares one bit and is subtracted, while input 3 shares two and is added.
            expected += (std::popcount(static_cast<unsigned>(i & j)) % 2 == 0 ? 1.0 : -1.0) * input[i];
        }
        EXPECT_NEAR(values[j], expected, 1e-5) << j;
    }
    hadamard8(values);  // H times H is 8 times the identity
    for (int j = 0; j < 8; ++j) {
        EXPECT_NEAR(values[j], 8.0f * input[j], 1e-5f);
    }
}

TEST(ReverbSection, LineLengthsFollowSizeAndRate) {
    struct LengthCase {
        float sampleRate;
        float size;
        double factor;  // of the base length at 44.1 kHz
    };
    // The factor is 0.68 * (size + 0.5) times the rate ratio, with size held to 0..1: -3 gives
    // 0.34 as size 0 does, and 2 gives 1.02 as size 1 does.
    const LengthCase cases[] = {{44100.0f, 0.25f, 0.51},
                                {44100.0f, 0.75f, 0.85},
                                {48000.0f, 0.25f, 0.51 * 48000 / 44100.0},
                                {44100.0f, -3.0f, 0.34},
                                {96000.0f, 2.0f, 1.02 * 96000 / 44100.0}};
    const int base[8] = {1087, 1283, 1481, 1627, 1823, 2017, 2237, 2459};
    for (const LengthCase& c : cases) {
        SpaceEngine engine;
        engine.prepare(c.sampleRate, dsp::SimdPath::Plain);
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(engine.reverb().nominalLineLength(i, c.size), c.factor * base[i], 0.01 * base[i] * 1e-2)
                << c.sampleRate << " line " << i;
            const int h = static_cast<int>(std::floor(c.sampleRate / 44100.0 * base[i] * 1.45));
            EXPECT_EQ(engine.reverb().lineMaxDelay(i), h + 16);
            const uint32_t capacity = engine.reverb().lineCapacity(i);
            // Together the three checks ask for the smallest power of two that holds h + 18
            // samples, which lets positions wrap with a mask. For h = 1576 that is 2048, as 1024
            // is less than 1594.
            EXPECT_EQ(capacity & (capacity - 1), 0u);
            EXPECT_GE(capacity, static_cast<uint32_t>(h + 18));
            EXPECT_LT(capacity / 2, static_cast<uint32_t>(h + 18));
        }
        const int diffuserBase[4] = {142, 107, 379, 277};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(engine.reverb().diffuserLength(i),
                      static_cast<int>(std::floor(c.sampleRate / 44100.0 * diffuserBase[i])) + 1);
        }
    }
}

// The earliest path from input to output is the pre-delay, then the shortest line (the
// diffusers answer at once).
TEST(ReverbSection, OnsetComesNoEarlierThanPreDelayPlusTheShortestLine) {
    struct OnsetCase {
        float sampleRate;
        float size;
        float preDelayMs;
    };
    const OnsetCase cases[] = {{44100.0f, 0.25f, 0.0f},
                               {44100.0f, 0.25f, 12.0f},
                               {48000.0f, 0.75f, 150.0f},
                               {96000.0f, 0.55f, 40.0f},
                               {8000.0f, 0.25f, 0.0f}};
    for (const OnsetCase& c : cases) {
        SpaceEngine engine;
        engine.prepare(c.sampleRate, dsp::SimdPath::Plain);
        const SpaceSettings s = reverbSettings(c.size, 2.0f, c.preDelayMs);
        std::vector<float> right;
        const std::vector<float> left = impulseResponse(engine, s, static_cast<int>(c.sampleRate * 0.5f), &right);
        // A pre-delay under one sample counts as one, and that one adds no latency. For 12 ms at
        // 44.1 kHz this is 528.2 samples; with a shortest line of 554.4 the onset may not come
        // before frame 1082.
        const double preDelay = std::max(c.preDelayMs * 0.001 * c.sampleRate, 1.0) - 1.0;
        const double shortestLine = 0.68 * (c.size + 0.5) * (c.sampleRate / 44100.0) * 1087.0;
        // The earlier side counts. Any dry impulse left in the output would put the onset at 0 and
        // fail the lower bound.
        const int onset = std::min(firstNonZero(left), firstNonZero(right));
        EXPECT_GE(onset, static_cast<int>(preDelay + shortestLine)) << c.sampleRate << " " << c.preDelayMs;
        // The modulation moves a tap by at most 5 samples: the onset is the shortest line.
        EXPECT_LE(onset, static_cast<int>(preDelay + shortestLine) + 7) << c.sampleRate << " " << c.preDelayMs;
    }
}

// Reverberation time from the backward-integrated energy decay between -5 and -35 dB.
double decayTimeSeconds(const std::vector<float>& left, const std::vector<float>& right, double fs) {
    std::vector<double> remaining(left.size() + 1, 0.0);
    // Summing from the end gives the energy still to come at each frame, a curve that never rises,
    // unlike the response itself. The extra last element is the zero it starts from.
    for (size_t i = left.size(); i-- > 0;) {
        remaining[i] = remaining[i + 1] + left[i] * left[i] + right[i] * right[i];
    }
    const double total = remaining[0];
    int at5 = -1;
    int at35 = -1;
    for (size_t i = 0; i < left.size(); ++i) {
        const double db = 10.0 * std::log10(remaining[i] / total);
        if (at5 < 0 && db <= -5.0) {
            at5 = static_cast<int>(i);
        }
        if (at35 < 0 && db <= -35.0) {
            at35 = static_cast<int>(i);
            break;
        }
    }
    // The fall from -5 to -35 dB is 30 dB, so twice its length stands for 60. A silent response
    // never sets either index and yields 0, which the caller's lower bound rejects.
    return 2.0 * (at35 - at5) / fs;
}

TEST(ReverbSection, TailFallsSixtyDecibelsInAboutTheDecayTime) {
    struct DecayCase {
        float sampleRate;
        float decaySeconds;
        float size;
    };
    const DecayCase cases[] = {{44100.0f, 2.0f, 0.55f}, {48000.0f, 0.3f, 0.25f}, {22050.0f, 1.0f, 0.75f}};
    for (const DecayCase& c : cases) {
        SpaceEngine engine;
        engine.prepare(c.sampleRate, dsp::SimdPath::Plain);
        std::vector<float> right;
        // The response runs half as long again as the decay time plus 0.2 s, 3.2 s for a decay of
        // 2 s, so cutting it off hardly bends the curve above -35 dB.
        const std::vector<float> left =
            impulseResponse(engine, reverbSettings(c.size, c.decaySeconds, 0.0f),
                            static_cast<int>(c.sampleRate * (1.5f * c.decaySeconds + 0.2f)), &right);
        const double measured = decayTimeSeconds(left, right, c.sampleRate);
        // The damping takes a little more on top of the set decay.
        EXPECT_LE(measured, 1.05 * c.decaySeconds) << c.decaySeconds;
        EXPECT_GE(measured, 0.6 * c.decaySeconds) << c.decaySeconds;
    }
}

TEST(ReverbSection, ResetAndCleanStartEmptyTheNetwork) {
    SpaceEngine engine;
    engine.prepare(44100.0f, dsp::SimdPath::Plain);
    const SpaceSettings s = reverbSettings(0.5f, 4.0f, 10.0f);
    std::vector<float> left = test::noise(4096, 0.5f, 52);
    std::vector<float> right = test::noise(4096, 0.5f, 53);
    engine.process(left.data(), right.data(), 4096, s);
    engine.reset();
    // With a decay of 4 s the tail would still be clearly audible here. The largest line holds
    // 4096 samples at 44.1 kHz, so 8192 frames go round each line at least twice and would bring
    // out anything left behind.
    std::vector<float> silentLeft(8192, 0.0f);
    std::vector<float> silentRight(8192, 0.0f);
    engine.process(silentLeft.data(), silentRight.data(), 8192, s);
    EXPECT_EQ(firstNonZero(silentLeft), -1);
    EXPECT_EQ(firstNonZero(silentRight), -1);
}

struct SendCase {
    float width;
    float mix;
};

class ReverbSendMix : public ::testing::TestWithParam<SendCase> {};

// The send adds 0.8 mix (mid +- width side) of the wet pair; width 0 gives both channels
// the same mono reverb and mix 0 adds nothing.
TEST_P(ReverbSendMix, AddsTheWetPairWithWidthAndLevel) {
    const SendCase& c = GetParam();
    const int frames = 3000;  // several chunks
    ChainSettings settings;
    settings.reverbOn = 1.0f;
    settings.reverbWidthPercent = c.width;
    settings.reverbMixPercent = c.mix;
    settings.reverbPreDelayMs = 0.0f;
    settings.reverbDiffusionPercent = 0.0f;

    std::vector<float> left = test::noise(frames, 0.5f, 54);
    // A silent right input makes the right output purely what the send added. On the left the copy
    // of the input has to be subtracted.
    std::vector<float> right(frames, 0.0f);
    const std::vector<float> inLeft = left;

    ReverbSend send;
    send.prepare(44100.0f, dsp::SimdPath::Plain);
    SpaceEngine reverb;
    reverb.prepare(44100.0f, dsp::SimdPath::Plain);
    send.process(left.data(), right.data(), frames, settings, reverb);

    double sideEnergy = 0.0;
    double addedEnergy = 0.0;
    for (int i = 0; i < frames; ++i) {
        const float addedLeft = left[i] - inLeft[i];
        const float addedRight = right[i];
        // At mix 0 the input must come through exactly, not just closely.
        if (c.mix == 0.0f) {
            ASSERT_EQ(left[i], inLeft[i]);
            ASSERT_EQ(right[i], 0.0f);
        }
        // The tolerance covers the rounding of the left side, where the wet sample was added to
        // the input and the input taken off again.
        if (c.width == 0.0f) {
            ASSERT_NEAR(addedLeft, addedRight, 1e-7f) << i;
        }
        sideEnergy += (addedLeft - addedRight) * (addedLeft - addedRight);
        addedEnergy += addedLeft * addedLeft + addedRight * addedRight;
    }
    if (c.mix > 0.0f && c.width > 0.0f) {
        // Asks for a real difference between the sides, not just rounding: at least a thousandth
        // of the added energy.
        EXPECT_GT(sideEnergy, 1e-3 * addedEnergy);
    }
    if (c.mix > 0.0f) {
        EXPECT_GT(addedEnergy, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(WidthAndMix, ReverbSendMix,
                         ::testing::Values(SendCase{0.0f, 100.0f}, SendCase{100.0f, 100.0f}, SendCase{80.0f, 25.0f},
                                           SendCase{100.0f, 0.0f}, SendCase{0.0f, 0.0f}));

TEST(ReverbSend, LowCutIsDesignedOnChangeAndAfterReset) {
    ChainSettings settings;
    settings.reverbOn = 1.0f;
    ReverbSend send;
    send.prepare(48000.0f, dsp::SimdPath::Plain);
    SpaceEngine reverb;
    reverb.prepare(48000.0f, dsp::SimdPath::Plain);
    std::vector<float> left(256, 0.0f);
    std::vector<float> right(256, 0.0f);
    send.process(left.data(), right.data(), 256, settings, reverb);
    send.process(left.data(), right.data(), 256, settings, reverb);
    // Two calls with the same settings design the filter once. The input is silent throughout, so
    // the count follows the settings and not the sound.
    EXPECT_EQ(send.designCount(), 1);
    settings.reverbLowCutHz = 1000.0f;
    send.process(left.data(), right.data(), 256, settings, reverb);
    EXPECT_EQ(send.designCount(), 2);
    // At its own cutoff the filter passes 0.7071 of the amplitude, about -3 dB, which shows that
    // the new frequency reached the coefficients.
    EXPECT_NEAR(test::magnitude(send.lowCut(0).coefficients, 1000.0, 48000.0), 1.4142 / 2, 1e-3);
    // The settings stay as they are, so the third design comes from the reset alone.
    send.reset();
    send.process(left.data(), right.data(), 256, settings, reverb);
    EXPECT_EQ(send.designCount(), 3);
}

}  // namespace
}  // namespace spoolcraft::test
