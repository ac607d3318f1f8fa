// The chain with its fast paths (both channels of the tone filters, the flavour stage, the
// equaliser and the delay's feedback paths as the lanes of one pair; the reverb network in
// groups of four lanes) against the plain reference loops, on the same input and settings.
// On x86-64 every fast path keeps the reference's operations and order, so the two agree
// bit for bit. On ARM 1e-5 (-100 dBFS) per sample is allowed: there the compiler fuses the
// scalar loops' multiply-adds but not always the vector ones'. Both must also draw the same
// numbers from the shared generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "ClosedForm.h"
#include "PathDifference.h"
#include "dsp/RandomGenerator.h"
#include "dsp/SimdPath.h"
#include "effects/chain/EffectsChain.h"

namespace spoolcraft::test {
namespace {

struct PairsCase {
    const char* name;
    float sampleRate;
    std::function<void(ChainSettings&)> change;
};

void PrintTo(const PairsCase& c, std::ostream* os) { *os << c.name; }

struct Rendered {
    std::vector<float> left;
    std::vector<float> right;
    uint32_t randomState = 0;
};

// Loud noise with three voices sounding, then silence for the tails, in uneven blocks.
Rendered render(dsp::SimdPath path, const PairsCase& c) {
    ChainSettings s;
    s.compressorOn = true;
    s.equaliserOn = true;
    s.delayOn = true;
    s.reverbOn = true;
    c.change(s);
    auto chain = std::make_unique<EffectsChain>();
    chain->prepare(c.sampleRate, s.levelDb, path);
    dsp::RandomGenerator random;
    const int frames = static_cast<int>(c.sampleRate * 0.75f);
    Rendered out;
    out.left = test::noise(frames, 0.6f, 11);
    out.right = test::noise(frames, 0.6f, 12);
    std::fill(out.left.begin() + frames / 3, out.left.end(), 0.0f);
    std::fill(out.right.begin() + frames / 3, out.right.end(), 0.0f);
    const int blockLengths[] = {128, 1, 37, 512, 200};
    int start = 0;
    for (int k = 0; start < frames; ++k) {
        const int n = std::min(blockLengths[k % 5], frames - start);
        const int voices = start < frames / 3 ? 3 : 0;
        chain->process(out.left.data() + start, out.right.data() + start, n, s, voices, random);
        start += n;
    }
    out.randomState = random.state;
    return out;
}

class StereoPairsTest : public testing::TestWithParam<PairsCase> {};

TEST_P(StereoPairsTest, FastPathsMatchThePlainLoops) {
    const dsp::SimdPath fast = dsp::detectSimdPath();
    if (fast == dsp::SimdPath::Plain) {
        GTEST_SKIP() << "this processor has no SIMD path";
    }
    const Rendered plain = render(dsp::SimdPath::Plain, GetParam());
    const Rendered quick = render(fast, GetParam());
    const test::PathDifference d = test::differenceOf(plain.left, plain.right, quick.left, quick.right);
    EXPECT_LE(d.worst, test::fastPathTolerance(fast)) << dsp::simdPathName(fast);
    EXPECT_GT(d.loudest, 0.01f);
    EXPECT_EQ(plain.randomState, quick.randomState);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, StereoPairsTest,
    testing::Values(PairsCase{"Defaults48k", 48000.0f, [](ChainSettings&) {}},
                    PairsCase{"ToneAndEq44k", 44100.0f,
                              [](ChainSettings& s) {
                                  s.clean = true;
                                  s.formantPercent = -60.0f;
                                  s.cutoffHz = 2500.0f;
                                  s.eqLowDb = 9.0f;
                                  s.eqLowMidDb = -6.0f;
                                  s.eqHighMidDb = 4.0f;
                                  s.eqHighDb = -12.0f;
                              }},
                    // Tape colouring with drive and hiss: every flavour branch and both draws per frame.
                    PairsCase{"TapeDriveHiss48k", 48000.0f,
                              [](ChainSettings& s) {
                                  s.flavourMode = 3;
                                  s.flavourDrivePercent = 70.0f;
                                  s.flavourNoisePercent = 40.0f;
                              }},
                    PairsCase{"PhoneNoDrive96k", 96000.0f, [](ChainSettings& s) { s.flavourMode = 2; }},
                    PairsCase{"RadioHissOnly48k", 48000.0f,
                              [](ChainSettings& s) {
                                  s.flavourMode = 1;
                                  s.flavourDepthPercent = 100.0f;
                                  s.flavourNoisePercent = 15.0f;
                              }},
                    // The delay's bell, cross-feed and a feedback that saturates its writes.
                    PairsCase{"DelayBellCrossfeed48k", 48000.0f,
                              [](ChainSettings& s) {
                                  s.delayTimeMs = 90.0f;
                                  s.delayRatioPercent = -70.0f;
                                  s.delayFeedbackPercent = 95.0f;
                                  s.delayBellGainPercent = 80.0f;
                                  s.delayBellHz = 3000.0f;
                                  s.delayLowpassHz = 2000.0f;
                                  s.delayMixPercent = 100.0f;
                                  s.reverbOn = false;
                              }},
                    PairsCase{"DelayOnlyRatioRight44k", 44100.0f,
                              [](ChainSettings& s) {
                                  s.delayRatioPercent = 100.0f;
                                  s.compressorOn = false;
                                  s.equaliserOn = false;
                                  s.reverbOn = false;
                              }}),
    [](const testing::TestParamInfo<PairsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace spoolcraft::test
