// The reverb network's SIMD loop against the plain reference loop, on the same input: loud
// and quiet noise, silence (the tail), sizes, decays and pre-delays across their ranges, at
// three rates and in uneven block lengths. SSE2 keeps the plain loop's operations and order,
// so on x86-64 the two agree bit for bit. NEON is allowed 1e-5 (-100 dBFS) per sample: on
// aarch64 the plain loop's multiply-adds are fused by the compiler and the NEON loop's are
// not, and 32-bit NEON divides by a refined reciprocal estimate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ClosedForm.h"
#include "PathDifference.h"
#include "dsp/SimdPath.h"
#include "effects/space/SpaceEngine.h"

namespace spoolcraft::test {
namespace {

struct ReverbCase {
    const char* name;
    float sampleRate;
    float size;
    float decaySeconds;
    float preDelayMs;
    float dampingHz;
    float inputLevel;
};

void PrintTo(const ReverbCase& c, std::ostream* os) { *os << c.name; }

// Noise, then silence long enough for the tail to ring through every line several times.
std::vector<float> render(dsp::SimdPath path, const ReverbCase& c, std::vector<float>& right) {
    auto engine = std::make_unique<SpaceEngine>();
    engine->prepare(c.sampleRate, path);
    SpaceSettings s;
    s.reverbOn = true;
    s.reverbSize = c.size;
    s.reverbDecaySeconds = c.decaySeconds;
    s.reverbPreDelayMs = c.preDelayMs;
    s.reverbDampingHz = c.dampingHz;
    s.reverbWet = 1.0f;
    const int frames = static_cast<int>(c.sampleRate);  // one second
    std::vector<float> left = test::noise(frames, c.inputLevel, 7);
    right = test::noise(frames, c.inputLevel, 8);
    std::fill(left.begin() + frames / 4, left.end(), 0.0f);
    std::fill(right.begin() + frames / 4, right.end(), 0.0f);
    const int blockLengths[] = {128, 1, 37, 512, 200};
    int start = 0;
    for (int k = 0; start < frames; ++k) {
        const int n = std::min(blockLengths[k % 5], frames - start);
        engine->process(left.data() + start, right.data() + start, n, s);
        start += n;
    }
    return left;
}

class ReverbSimdTest : public testing::TestWithParam<ReverbCase> {};

TEST_P(ReverbSimdTest, FastPathMatchesThePlainLoop) {
    const dsp::SimdPath fast = dsp::detectSimdPath();
    if (fast == dsp::SimdPath::Plain) {
        GTEST_SKIP() << "this processor has no SIMD path";
    }
    const ReverbCase& c = GetParam();
    std::vector<float> plainRight;
    std::vector<float> fastRight;
    const std::vector<float> plainLeft = render(dsp::SimdPath::Plain, c, plainRight);
    const std::vector<float> fastLeft = render(fast, c, fastRight);
    const test::PathDifference d = test::differenceOf(plainLeft, plainRight, fastLeft, fastRight);
    EXPECT_LE(d.worst, test::fastPathTolerance(fast)) << dsp::simdPathName(fast);
    EXPECT_GT(d.loudest, 0.01f);  // the reverb did ring
}

INSTANTIATE_TEST_SUITE_P(Settings, ReverbSimdTest,
                         testing::Values(ReverbCase{"Default48k", 48000.0f, 0.55f, 2.0f, 12.0f, 4500.0f, 0.3f},
                                         ReverbCase{"SmallShort44k", 44100.0f, 0.0f, 0.3f, 0.0f, 500.0f, 0.3f},
                                         ReverbCase{"LargeLong96k", 96000.0f, 1.0f, 8.0f, 250.0f, 18000.0f, 0.3f},
                                         // Loud enough that the line writes saturate.
                                         ReverbCase{"Saturating48k", 48000.0f, 0.75f, 30.0f, 40.0f, 9000.0f, 4.0f}),
                         [](const testing::TestParamInfo<ReverbCase>& info) { return info.param.name; });

}  // namespace
}  // namespace spoolcraft::test
