// The delay section's fast paths against its plain reference loop on the same input: the
// pairs loop on x86-64 and aarch64, and on 32-bit ARM the NEON kernel that runs four frames
// at a time where both taps lie at least four samples back (the scalar loop takes the
// others, and the last frames of a block). Runs long enough for the lines to wrap, with taps
// around four samples, uneven blocks, a gliding time and a saturating feedback. x86-64 keeps
// the reference's operations and order, so it must agree bit for bit; on ARM 1e-5 (-100
// dBFS) per sample is allowed, as for the whole chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ClosedForm.h"
#include "PathDifference.h"
#include "dsp/SimdPath.h"
#include "effects/space/DelaySection.h"

namespace spoolcraft::test {
namespace {

struct DelayCase {
    const char* name;
    float sampleRate;
    float seconds;
    float timeMs;       // the time the section starts at
    float laterTimeMs;  // and glides to from the middle on
    float ratio;
    float feedback;
    float bellGain;
};

void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

struct Rendered {
    std::vector<float> left;
    std::vector<float> right;
};

Rendered render(dsp::SimdPath path, const DelayCase& c) {
    auto section = std::make_unique<DelaySection>();
    EXPECT_TRUE(section->prepare(c.sampleRate, path));
    SpaceSettings s;
    s.delayOn = true;
    s.delayTimeMs = c.timeMs;
    s.delayRatio = c.ratio;
    s.feedback = c.feedback;
    s.bellGain = c.bellGain;
    s.delayMix = 0.6f;
    s.feedbackLowpassHz = 6000.0f;
    section->start(s);
    const int frames = static_cast<int>(c.sampleRate * c.seconds);
    Rendered out{test::noise(frames, 0.9f, 31), test::noise(frames, 0.9f, 32)};
    // Bursts of noise between silences, so the repeats ring on their own too.
    for (int i = 0; i < frames; ++i) {
        if ((i / 3000) % 3 == 2) {
            out.left[i] = 0.0f;
            out.right[i] = 0.0f;
        }
    }
    const int blockLengths[] = {128, 1, 6, 37, 512, 203};
    for (int start = 0, k = 0; start < frames; ++k) {
        if (start >= frames / 2) {
            s.delayTimeMs = c.laterTimeMs;
        }
        const int n = std::min(blockLengths[k % 6], frames - start);
        section->process(out.left.data() + start, out.right.data() + start, n, s);
        start += n;
    }
    return out;
}

class DelayPathsTest : public testing::TestWithParam<DelayCase> {};

TEST_P(DelayPathsTest, FastPathsMatchThePlainLoop) {
    const dsp::SimdPath fast = dsp::detectSimdPath();
    if (fast == dsp::SimdPath::Plain) {
        GTEST_SKIP() << "this processor has no SIMD path";
    }
    const Rendered plain = render(dsp::SimdPath::Plain, GetParam());
    const Rendered quick = render(fast, GetParam());
    const test::PathDifference d = test::differenceOf(plain.left, plain.right, quick.left, quick.right);
    EXPECT_LE(d.worst, test::fastPathTolerance(fast)) << dsp::simdPathName(fast);
    EXPECT_GT(d.loudest, 0.1f);
}

// At 8 kHz the lines hold 32768 samples, so five seconds wrap them.
INSTANTIATE_TEST_SUITE_P(
    Settings, DelayPathsTest,
    testing::Values(DelayCase{"LongTapsWrapping8k", 8000.0f, 5.0f, 380.0f, 1500.0f, 0.0f, 0.35f, 0.0f},
                    DelayCase{"RatioAndSaturatingFeedback48k", 48000.0f, 1.0f, 90.0f, 60.0f, -0.4f, 0.92f, 0.0f},
                    // Taps of about 4.3 and 2.2 samples: the right one is too close for the kernel.
                    DelayCase{"TapsAroundFourSamples8k", 8000.0f, 5.0f, 0.54f, 0.55f, 0.49f, 0.8f, 0.0f},
                    DelayCase{"FourSampleTaps48k", 48000.0f, 1.0f, 0.09f, 0.1f, 0.0f, 0.9f, 0.0f},
                    DelayCase{"BellKeepsThePairs48k", 48000.0f, 1.0f, 200.0f, 200.0f, 0.2f, 0.6f, 0.8f}),
    [](const testing::TestParamInfo<DelayCase>& info) { return info.param.name; });

}  // namespace
}  // namespace spoolcraft::test
