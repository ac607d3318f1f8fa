// The hand-written NEON sequences against their intrinsics twins (dsp/InlineAsm.h), both
// built into this one program: the read loop's tap loaders must put the same samples into
// the same lanes, and 32-bit ARM's four-lane divide must give the same bits, on every
// position a chunk's reads can take and on divisions at the edges of the float range. On
// 32-bit ARM this file is compiled for NEON (and run where the processor has it); elsewhere
// there is nothing to compare.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#if defined(__ARM_NEON)
#include "dsp/NeonDivide.h"
#include "voices/FastReadsNeonLoop.h"
#endif

namespace spoolcraft::test {
namespace {

#if defined(__ARM_NEON)

using fastreads::TapPair;
using fastreads::Taps;

bool sameTaps(const Taps& x, const Taps& y) {
    const int16x4_t xs[] = {x.a, x.b, x.d, x.e};
    const int16x4_t ys[] = {y.a, y.b, y.d, y.e};
    return std::memcmp(xs, ys, sizeof xs) == 0;
}

// Four frames' fixed-point positions, whole samples 0 to 255 as the read loop has them.
struct Positions {
    uint32_t lane[4];
};

TEST(InlineAsmTwins, TapLoadersLoadWhatTheirIntrinsicsTwinsLoad) {
    // Two tapes far enough apart for the in-step loader's distance to matter, with a span of
    // 256 + 4 samples each; samples that differ everywhere, so a wrong lane shows.
    std::vector<int16_t> samples(4096);
    uint32_t seed = 12345u;
    for (int16_t& s : samples) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<int16_t>(seed >> 16);
    }
    const int16_t* const baseA = samples.data() + 3;
    const int16_t* const baseB = samples.data() + 1900;
    int compared = 0;
    for (int i = 0; i < 4000; ++i) {
        Positions p;
        for (uint32_t& lane : p.lane) {
            seed = seed * 1664525u + 1013904223u;
            lane = i % 5 == 0 ? seed | 0xFF000000u : seed;  // now and then the last whole sample
        }
        const uint32x4_t r = vld1q_u32(p.lane);
#if defined(__aarch64__)
        const fastreads::Wholes w = fastreads::wholesOf(r);
        const Taps twin = fastreads::loadTapsIntrinsics(baseA, w.s01, w.s23);
        ASSERT_TRUE(sameTaps(fastreads::loadTapsFirstAsm(baseA, w.s01, w.s23), twin)) << i;
        ASSERT_TRUE(sameTaps(fastreads::loadTapsSecondAsm(baseA, w.s01, w.s23), twin)) << i;
        const TapPair inStep = fastreads::loadTapsInStepAsm(baseA, baseB, w.s01, w.s23);
        const TapPair inStepTwin = fastreads::loadTapsInStepIntrinsics(baseA, baseB, w.s01, w.s23);
#else
        const Taps twin = fastreads::loadTapsIntrinsics(baseA, r);
        const TapPair inStep = fastreads::loadTapsInStepAsm(baseA, baseB, r);
        const TapPair inStepTwin = fastreads::loadTapsInStepIntrinsics(baseA, baseB, r);
#endif
        ASSERT_TRUE(sameTaps(inStep.first, inStepTwin.first)) << i;
        ASSERT_TRUE(sameTaps(inStep.second, inStepTwin.second)) << i;
        // And the twin loads the four taps s[i - 1] to s[i + 2] around each frame's sample.
        for (int lane = 0; lane < 4; ++lane) {
            const int16_t* const tap = baseA + (p.lane[lane] >> 24);
            int16_t a[4];
            int16_t b[4];
            int16_t d[4];
            int16_t e[4];
            vst1_s16(a, twin.a);
            vst1_s16(b, twin.b);
            vst1_s16(d, twin.d);
            vst1_s16(e, twin.e);
            ASSERT_EQ(a[lane], tap[0]);
            ASSERT_EQ(b[lane], tap[1]);
            ASSERT_EQ(d[lane], tap[2]);
            ASSERT_EQ(e[lane], tap[3]);
        }
        ++compared;
    }
    EXPECT_EQ(compared, 4000);
}

#if !defined(__aarch64__)
TEST(InlineAsmTwins, LaneDivideGivesTheBitsOfItsTwin) {
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float edges[] = {0.0f, -0.0f, 1.0f, -3.0f, 1e-38f, tiny, 3.4e38f, inf, -inf, std::nanf(""), 0.1f, 7.0f};
    std::vector<float> values(std::begin(edges), std::end(edges));
    uint32_t seed = 99u;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float v = std::bit_cast<float>(seed);
        if (!std::isnan(v)) values.push_back(v);
    }
    int compared = 0;
    for (size_t i = 0; i + 4 <= values.size(); ++i) {
        for (size_t j = 0; j + 4 <= values.size(); j += 3) {
            const float32x4_t dividend = vld1q_f32(&values[i]);
            const float32x4_t divisor = vld1q_f32(&values[j]);
            float byAsm[4];
            float byLane[4];
            vst1q_f32(byAsm, divideLanesAsm(dividend, divisor));
            vst1q_f32(byLane, divideLanesByLane(dividend, divisor));
            for (int lane = 0; lane < 4; ++lane) {
                if (std::isnan(byLane[lane])) {
                    ASSERT_TRUE(std::isnan(byAsm[lane]));
                } else {
                    ASSERT_EQ(std::bit_cast<uint32_t>(byAsm[lane]), std::bit_cast<uint32_t>(byLane[lane]))
                        << values[i + lane] << " / " << values[j + lane];
                }
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 10000);
}
#endif

#else

TEST(InlineAsmTwins, NothingToCompareWithoutNeon) { GTEST_SKIP() << "no inline assembly on this target"; }

#endif

}  // namespace
}  // namespace spoolcraft::test
