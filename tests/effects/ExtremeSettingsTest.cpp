#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "ClosedForm.h"
#include "effects/chain/EffectsChain.h"

namespace spoolcraft::test {
namespace {

// Sets a field from a plain value of its parameter's range (switches and the mode take 0 and
// 1 or 3 as their ends).
template <auto kField>
void setPlain(ChainSettings& s, float value) {
    s.*kField = static_cast<std::remove_reference_t<decltype(s.*kField)>>(value);
}

struct Range {
    const char* id;
    void (*set)(ChainSettings&, float);
    float min;
    float max;
};

// Every value the chain reads, with its parameter's range.
const Range kRanges[] = {
    {"level", setPlain<&ChainSettings::levelDb>, -40.0f, 24.0f},
    {"clean", setPlain<&ChainSettings::clean>, 0.0f, 1.0f},
    {"formant", setPlain<&ChainSettings::formantPercent>, -100.0f, 100.0f},
    {"cutoff", setPlain<&ChainSettings::cutoffHz>, 200.0f, 20000.0f},
    {"compon", setPlain<&ChainSettings::compressorOn>, 0.0f, 1.0f},
    {"compthr", setPlain<&ChainSettings::compressorThresholdDb>, -48.0f, 0.0f},
    {"compratio", setPlain<&ChainSettings::compressorRatio>, 1.0f, 20.0f},
    {"compatk", setPlain<&ChainSettings::compressorAttackMs>, 0.5f, 100.0f},
    {"comprel", setPlain<&ChainSettings::compressorReleaseMs>, 20.0f, 1500.0f},
    {"compgain", setPlain<&ChainSettings::compressorMakeupDb>, 0.0f, 18.0f},
    {"eqon", setPlain<&ChainSettings::equaliserOn>, 0.0f, 1.0f},
    {"eqlow", setPlain<&ChainSettings::eqLowDb>, -12.0f, 12.0f},
    {"eqlomid", setPlain<&ChainSettings::eqLowMidDb>, -12.0f, 12.0f},
    {"eqhimid", setPlain<&ChainSettings::eqHighMidDb>, -12.0f, 12.0f},
    {"eqhigh", setPlain<&ChainSettings::eqHighDb>, -12.0f, 12.0f},
    {"dlon", setPlain<&ChainSettings::delayOn>, 0.0f, 1.0f},
    {"dltime", setPlain<&ChainSettings::delayTimeMs>, 20.0f, 1500.0f},
    {"dlratio", setPlain<&ChainSettings::delayRatioPercent>, -100.0f, 100.0f},
    {"dlfb", setPlain<&ChainSettings::delayFeedbackPercent>, 0.0f, 90.0f},
    {"dllp", setPlain<&ChainSettings::delayLowpassHz>, 200.0f, 20000.0f},
    {"dlbellf", setPlain<&ChainSettings::delayBellHz>, 200.0f, 8000.0f},
    {"dlbellg", setPlain<&ChainSettings::delayBellGainPercent>, 0.0f, 100.0f},
    {"dlmix", setPlain<&ChainSettings::delayMixPercent>, 0.0f, 100.0f},
    {"rvon", setPlain<&ChainSettings::reverbOn>, 0.0f, 1.0f},
    {"rvpre", setPlain<&ChainSettings::reverbPreDelayMs>, 0.0f, 150.0f},
    {"rvtime", setPlain<&ChainSettings::reverbTimeSeconds>, 0.3f, 8.0f},
    {"rvlocut", setPlain<&ChainSettings::reverbLowCutHz>, 20.0f, 1000.0f},
    {"rvdiff", setPlain<&ChainSettings::reverbDiffusionPercent>, 0.0f, 100.0f},
    {"rvwid", setPlain<&ChainSettings::reverbWidthPercent>, 0.0f, 100.0f},
    {"rvmix", setPlain<&ChainSettings::reverbMixPercent>, 0.0f, 100.0f},
    {"flavmode", setPlain<&ChainSettings::flavourMode>, 0.0f, 3.0f},
    {"flavdep", setPlain<&ChainSettings::flavourDepthPercent>, 0.0f, 100.0f},
    {"flavdrv", setPlain<&ChainSettings::flavourDrivePercent>, 0.0f, 100.0f},
    {"flavnz", setPlain<&ChainSettings::flavourNoisePercent>, 0.0f, 100.0f},
};

const float kRates[] = {8000.0f, 11025.0f, 16000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};

ChainSettings allSwitchesOn() {
    ChainSettings s;
    s.clean = s.compressorOn = s.equaliserOn = s.delayOn = s.reverbOn = true;
    s.flavourMode = 2;
    s.flavourDrivePercent = 40.0f;
    s.flavourNoisePercent = 30.0f;
    s.delayBellGainPercent = 60.0f;
    return s;
}

// Loud noise with spikes, then silence, so both the loud and the decaying behaviour run.
void fillInput(std::vector<float>& left, std::vector<float>& right, uint32_t seed) {
    const int frames = static_cast<int>(left.size());
    left = test::noise(frames, 1.0f, seed);
    right = test::noise(frames, 1.0f, seed + 1);
    for (int i = 0; i < frames; ++i) {
        if (i % 997 == 0) {
            left[i] = 8.0f;
            right[i] = -8.0f;
        }
        if (i > frames / 2) {
            left[i] = 0.0f;
            right[i] = 0.0f;
        }
    }
}

bool allFinite(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

// One chain per rate serves every case, prepared once (the lines are large at 192 kHz).
class ExtremeSettings : public ::testing::TestWithParam<float> {};

TEST_P(ExtremeSettings, EveryParameterAtEitherEndKeepsTheOutputFinite) {
    const float fs = GetParam();
    EffectsChain chain;
    chain.prepare(fs, 0.0f, dsp::detectSimdPath());
    const int frames = 2048;
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    dsp::RandomGenerator random;
    uint32_t seed = 100;
    for (const Range& r : kRanges) {
        for (float value : {r.min, r.max}) {
            ChainSettings s = allSwitchesOn();
            r.set(s, value);
            chain.reset(s.levelDb);
            fillInput(left, right, seed++);
            for (int start = 0; start < frames; start += 128) {
                chain.process(left.data() + start, right.data() + start, 128, s, 40, random);
            }
            EXPECT_TRUE(allFinite(left) && allFinite(right)) << r.id << " = " << value << " at " << fs;
        }
    }
}

// All parameters at their minima, then all at their maxima, for a longer stretch: slow
// growth of a marginal filter would show here.
TEST_P(ExtremeSettings, AllAtOnceStaysFiniteAndBounded) {
    const float fs = GetParam();
    EffectsChain chain;
    chain.prepare(fs, 0.0f, dsp::detectSimdPath());
    for (bool useMax : {false, true}) {
        ChainSettings s = allSwitchesOn();
        for (const Range& r : kRanges) {
            r.set(s, useMax ? r.max : r.min);
        }
        s.clean = s.compressorOn = s.equaliserOn = s.delayOn = s.reverbOn = true;
        chain.reset(s.levelDb);
        const int frames = static_cast<int>(fs / 2);
        std::vector<float> left(frames);
        std::vector<float> right(frames);
        fillInput(left, right, useMax ? 7 : 8);
        dsp::RandomGenerator random;
        for (int start = 0; start < frames; start += 512) {
            chain.process(left.data() + start, right.data() + start, std::min(512, frames - start), s, 1, random);
        }
        ASSERT_TRUE(allFinite(left) && allFinite(right)) << (useMax ? "max" : "min") << " at " << fs;
        float peak = 0.0f;
        for (int i = 0; i < frames; ++i) {
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        }
        // The delay's clip holds each channel at 1, the reverb adds at most 0.8 of its own.
        EXPECT_LE(peak, 1.8f) << (useMax ? "max" : "min") << " at " << fs;
    }
}

// Rates no device runs at, if a stage is ever prepared with one: below 2 Hz the filter
// limits cross, at 1e-30 Hz the reverb's modulation step is about 3e29 samples, from about
// 1e9 Hz the delay's longest line is past the end of int. Every conversion stays defined
// (the sanitizer build checks float-to-int casts), the output stays finite, and the lines
// that would need more than they can address are simply not had.
TEST(ExtremeSettingsRates, RatesNoDeviceRunsAtKeepTheChainFinite) {
    for (float fs : {1e-30f, 0.5f, 1.0f, 1.9f, 1.05e9f, 3e9f, 3.4e38f}) {
        EffectsChain chain;
        chain.prepare(fs, 0.0f, dsp::detectSimdPath());
        ChainSettings s = allSwitchesOn();
        s.delayMixPercent = s.reverbMixPercent = 50.0f;
        chain.reset(s.levelDb);
        std::vector<float> left(1024);
        std::vector<float> right(1024);
        fillInput(left, right, 21);
        dsp::RandomGenerator random;
        for (int start = 0; start < 1024; start += 128) {
            chain.process(left.data() + start, right.data() + start, 128, s, 4, random);
        }
        EXPECT_TRUE(allFinite(left) && allFinite(right)) << fs;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ExtremeSettings, ::testing::ValuesIn(kRates),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

}  // namespace
}  // namespace spoolcraft::test
