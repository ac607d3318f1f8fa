// Each stage's fast path against its plain reference loop, stage by stage, while the settings
// change between blocks: sections that pass the signal through are left out only while they
// truly do (a 0 dB design with empty states), so a design that has just become flat keeps
// running until its states are empty. On x86-64 the fast paths keep the reference's
// operations and their order, so the two agree bit for bit; on ARM 1e-5 (-100 dBFS) per
// sample is allowed, as for the whole chain. The compressor's NEON kernels keep the scalar
// operations lane by lane, so it must agree bit for bit everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "ClosedForm.h"
#include "dsp/SimdPath.h"
#include "effects/compressor/Compressor.h"
#include "effects/equaliser/Equaliser.h"
#include "effects/tone/ToneFilters.h"

namespace spoolcraft::test {
namespace {

// One stretch of a run: these settings for this many frames.
struct Phase {
    std::function<void(ChainSettings&)> change;
    int frames;
};

struct StageCase {
    const char* name;
    std::vector<Phase> phases;
};

void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

float toleranceFor(dsp::SimdPath path) { return dsp::runsSse2(path) ? 0.0f : 1e-5f; }

struct Rendered {
    std::vector<float> left;
    std::vector<float> right;
};

// Noise for the first half of every phase, silence after it, in uneven blocks.
template <typename Stage>
Rendered render(dsp::SimdPath path, const StageCase& c) {
    Stage stage;
    stage.prepare(48000.0f, path);
    ChainSettings s;
    Rendered out;
    uint32_t seed = 40;
    for (const Phase& phase : c.phases) {
        phase.change(s);
        std::vector<float> l = test::noise(phase.frames, 0.5f, ++seed);
        std::vector<float> r = test::noise(phase.frames, 0.5f, ++seed);
        std::fill(l.begin() + phase.frames / 2, l.end(), 0.0f);
        std::fill(r.begin() + phase.frames / 2, r.end(), 0.0f);
        const int blockLengths[] = {128, 1, 37, 300};
        for (int start = 0, k = 0; start < phase.frames; ++k) {
            const int n = std::min(blockLengths[k % 4], phase.frames - start);
            stage.update(s);
            stage.process(l.data() + start, r.data() + start, n);
            start += n;
        }
        out.left.insert(out.left.end(), l.begin(), l.end());
        out.right.insert(out.right.end(), r.begin(), r.end());
    }
    return out;
}

enum class Agreement { WithinTolerance, BitForBit };

template <typename Stage>
void expectFastMatchesPlain(const StageCase& c, Agreement agreement = Agreement::WithinTolerance) {
    const dsp::SimdPath fast = dsp::detectSimdPath();
    if (fast == dsp::SimdPath::Plain) {
        GTEST_SKIP() << "this processor has no SIMD path";
    }
    const Rendered plain = render<Stage>(dsp::SimdPath::Plain, c);
    const Rendered quick = render<Stage>(fast, c);
    float worst = 0.0f;
    float loudest = 0.0f;
    for (size_t i = 0; i < plain.left.size(); ++i) {
        worst = std::max({worst, std::fabs(plain.left[i] - quick.left[i]), std::fabs(plain.right[i] - quick.right[i])});
        loudest = std::max(loudest, std::fabs(plain.left[i]));
    }
    const float tolerance = agreement == Agreement::BitForBit ? 0.0f : toleranceFor(fast);
    EXPECT_LE(worst, tolerance) << c.name << " on " << dsp::simdPathName(fast);
    EXPECT_GT(loudest, 0.05f) << c.name;
}

constexpr int kPhase = 6000;

const StageCase kToneCases[] = {
    {"Flat", {{[](ChainSettings&) {}, kPhase}}},
    {"CleanOnThenOff",
     {{[](ChainSettings& s) { s.clean = true; }, kPhase}, {[](ChainSettings& s) { s.clean = false; }, kPhase}}},
    // The formant sections turn flat while their states still ring.
    {"FormantThenFlatWhileRinging",
     {{[](ChainSettings& s) { s.formantPercent = 70.0f; }, kPhase / 4},
      {[](ChainSettings& s) { s.formantPercent = 0.0f; }, kPhase}}},
    {"FormantOnlyThenEverything",
     {{[](ChainSettings& s) { s.formantPercent = -40.0f; }, kPhase},
      {[](ChainSettings& s) {
           s.clean = true;
           s.formantPercent = 25.0f;
           s.cutoffHz = 3000.0f;
       },
       kPhase}}},
};

class ToneFastPath : public testing::TestWithParam<StageCase> {};

TEST_P(ToneFastPath, MatchesThePlainLoop) { expectFastMatchesPlain<ToneFilters>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Settings, ToneFastPath, testing::ValuesIn(kToneCases),
                         [](const testing::TestParamInfo<StageCase>& info) { return info.param.name; });

// Every count of active bands (one to four), and bands turning flat while they ring.
const StageCase kEqualiserCases[] = {
    {"Flat", {{[](ChainSettings&) {}, kPhase}}},
    {"OneBand", {{[](ChainSettings& s) { s.eqHighMidDb = -7.0f; }, kPhase}}},
    {"TwoBands",
     {{[](ChainSettings& s) {
           s.eqLowDb = 3.0f;
           s.eqHighMidDb = -2.0f;
       },
       kPhase}}},
    {"ThreeBands",
     {{[](ChainSettings& s) {
           s.eqLowDb = -9.0f;
           s.eqLowMidDb = 5.0f;
           s.eqHighDb = 12.0f;
       },
       kPhase}}},
    {"FourThenFlatWhileRinging",
     {{[](ChainSettings& s) {
           s.eqLowDb = 6.0f;
           s.eqLowMidDb = -4.0f;
           s.eqHighMidDb = 8.0f;
           s.eqHighDb = -12.0f;
       },
       kPhase / 4},
      {[](ChainSettings& s) {
           s.eqLowMidDb = 0.0f;
           s.eqHighMidDb = 0.0f;
       },
       kPhase},
      {[](ChainSettings& s) {
           s.eqLowDb = 0.0f;
           s.eqHighDb = 0.0f;
       },
       kPhase}}},
};

class EqualiserFastPath : public testing::TestWithParam<StageCase> {};

TEST_P(EqualiserFastPath, MatchesThePlainLoop) { expectFastMatchesPlain<Equaliser>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Settings, EqualiserFastPath, testing::ValuesIn(kEqualiserCases),
                         [](const testing::TestParamInfo<StageCase>& info) { return info.param.name; });

// Below, inside and above the knee, recovery in the silent halves, the fastest and slowest
// timings, and a ratio below 1 (counted as 1).
const StageCase kCompressorCases[] = {
    {"Defaults", {{[](ChainSettings&) {}, kPhase}}},
    {"AcrossTheKnee",
     {{[](ChainSettings& s) {
           s.compressorThresholdDb = -4.0f;
           s.compressorRatio = 8.0f;
       },
       kPhase}}},
    {"HardAndFastThenSlow",
     {{[](ChainSettings& s) {
           s.compressorThresholdDb = -40.0f;
           s.compressorRatio = 20.0f;
           s.compressorAttackMs = 0.0f;
           s.compressorReleaseMs = 0.0f;
           s.compressorMakeupDb = 12.0f;
       },
       kPhase},
      {[](ChainSettings& s) {
           s.compressorAttackMs = 200.0f;
           s.compressorReleaseMs = 2000.0f;
       },
       kPhase}}},
    {"RatioBelowOne",
     {{[](ChainSettings& s) {
           s.compressorThresholdDb = -30.0f;
           s.compressorRatio = 0.5f;
       },
       kPhase}}},
};

class CompressorFastPath : public testing::TestWithParam<StageCase> {};

TEST_P(CompressorFastPath, MatchesThePlainLoopBitForBit) {
    expectFastMatchesPlain<Compressor>(GetParam(), Agreement::BitForBit);
}

INSTANTIATE_TEST_SUITE_P(Settings, CompressorFastPath, testing::ValuesIn(kCompressorCases),
                         [](const testing::TestParamInfo<StageCase>& info) { return info.param.name; });

}  // namespace
}  // namespace spoolcraft::test
