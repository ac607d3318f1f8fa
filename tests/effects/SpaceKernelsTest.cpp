// The space kernels' SIMD loops against the plain loops on the same input: the output clip
// across its knees, the limits, infinities, NaN and denormals, and all-pass runs of every
// length around the vector width. On x86-64 and aarch64 they agree bit for bit (the same
// operations in the same order, no fused multiply-adds); 32-bit NEON flushes denormals to
// zero, so there a difference below 1e-37 is allowed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ClosedForm.h"
#include "dsp/SimdPath.h"
#include "effects/space/SpaceKernels.h"

namespace spoolcraft::test {
namespace {

float allowedDifference() {
#if defined(__arm__) && !defined(__aarch64__)
    return 1e-37f;
#else
    return 0.0f;
#endif
}

void expectSame(const std::vector<float>& plain, const std::vector<float>& fast, const char* what) {
    ASSERT_EQ(plain.size(), fast.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        if (std::isnan(plain[i])) {
            EXPECT_TRUE(std::isnan(fast[i])) << what << " at " << i;
        } else {
            EXPECT_LE(std::fabs(plain[i] - fast[i]), allowedDifference()) << what << " at " << i << ": " << plain[i];
        }
    }
}

class SpaceKernelsTest : public testing::Test {
protected:
    void SetUp() override {
        if (dsp::detectSimdPath() == dsp::SimdPath::Plain) {
            GTEST_SKIP() << "this processor has no SIMD path";
        }
    }
    const SpaceKernels plain = spaceKernelsPlain();
    const SpaceKernels fast = spaceKernelsFor(dsp::detectSimdPath());
};

TEST_F(SpaceKernelsTest, ClipMatchesThePlainLoop) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> input = {0.0f,
                                -0.0f,
                                1.0f,
                                -1.0f,
                                1.5f,
                                -1.5f,
                                std::nextafter(1.5f, 0.0f),
                                std::nextafter(-1.5f, 0.0f),
                                std::nextafter(1.5f, 2.0f),
                                3.0f,
                                -7.0f,
                                inf,
                                -inf,
                                std::numeric_limits<float>::quiet_NaN(),
                                1e-40f,
                                -1e-40f,
                                1e-20f,
                                0.3f,
                                1e30f};
    const std::vector<float> noise = test::noise(203, 2.5f, 3);
    input.insert(input.end(), noise.begin(), noise.end());
    // Every length from empty to two vectors and a tail, at every start within a vector.
    for (int start = 0; start < 4; ++start) {
        for (int length = 0; length <= 9; ++length) {
            std::vector<float> a(input.begin() + start, input.begin() + start + length);
            std::vector<float> b = a;
            plain.clip(a.data(), length);
            fast.clip(b.data(), length);
            expectSame(a, b, "clip");
        }
    }
    std::vector<float> a = input;
    std::vector<float> b = input;
    plain.clip(a.data(), static_cast<int>(a.size()));
    fast.clip(b.data(), static_cast<int>(b.size()));
    expectSame(a, b, "clip");
}

TEST_F(SpaceKernelsTest, AllpassRunsMatchThePlainLoop) {
    struct Case {
        int length;
        float coefficient;
        float level;
    };
    const Case cases[] = {{0, 0.7f, 1.0f},    {1, 0.7f, 1.0f},   {3, 0.7f, 1.0f},     {4, 0.7f, 1.0f}, {5, -0.5f, 1.0f},
                          {17, 0.7f, 1e-39f}, {128, 0.7f, 1.0f}, {131, 0.99f, 30.0f}, {64, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        std::vector<float> delayedA = test::noise(c.length, c.level, 22);
        std::vector<float> delayedB = delayedA;
        // Two passes over the same buffer with new input each, as a diffuser goes round.
        for (uint32_t seed : {21u, 23u}) {
            const std::vector<float> input = test::noise(c.length, c.level, seed);
            std::vector<float> samplesA = input;
            std::vector<float> samplesB = input;
            plain.allpass(samplesA.data(), delayedA.data(), c.length, c.coefficient);
            fast.allpass(samplesB.data(), delayedB.data(), c.length, c.coefficient);
            expectSame(samplesA, samplesB, "allpass output");
            expectSame(delayedA, delayedB, "allpass buffer");
            if (c.length > 0 && c.level >= 1.0f) {
                EXPECT_NE(samplesA, input);  // it did run
            }
        }
    }
}

}  // namespace
}  // namespace spoolcraft::test
