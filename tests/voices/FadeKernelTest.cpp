// The fade kernel against the two reads and the mix it stands in for: on the same tape,
// cursor and crossfade, a chunk that lies inside the crossfade throughout must come out of
// FadeBuffers with the same values, whether the kernel makes them or the read kernel's two
// reads and the turned gains do (the two differ by float rounding alone: the kernel applies
// the gains in another order).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "dsp/SimdPath.h"
#include "voices/FadeRun.h"

namespace spoolcraft::test {
namespace {

using namespace spoolcraft::voicechunk;

// Full-scale noise, with a loop: 6,000 samples from 2,000 to 8,000, a crossfade from 6,000.
TapeSlot loopedNoise() {
    TapeSlot slot;
    slot.samples.resize(9000);
    uint32_t seed = 99u;
    for (int16_t& s : slot.samples) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<int16_t>(seed >> 16);
    }
    slot.loopEnd = 8000;
    slot.loopLength = 6000;
    slot.crossfade = 2000;
    return slot;
}

struct FadeCase {
    double position;
    float step;
    int frameCount;
};

TEST(FadeKernel, MatchesTheTwoReadsAndTheirMix) {
    const fastreads::ReadKernel kernel = fastreads::readKernelFor(dsp::detectSimdPath());
    const fastreads::FadeKernel fadeKernel = fastreads::fadeKernelOf(kernel);
    if (fadeKernel == nullptr) GTEST_SKIP() << "this processor reads its crossfades through the read kernel";
    const TapeSlot tape = loopedNoise();
    // 1 / 32768: full scale to 1, so the tolerance reads in full-scale units (-120 dBFS).
    constexpr float kGain = 1.0f;
    constexpr double kTolerance = 1e-6;
    const FadeCase cases[] = {
        {6001.0, 0.91875f, 32}, {6001.3125, 1.0f, 32}, {6917.77, 0.91875f, 32},  {7900.5, 1.0594631f, 32},
        {6500.25, 0.5f, 32},    {7003.0, 3.71f, 32},   {6200.125, 0.91875f, 12}, {7400.6, 1.2f, 9},
    };
    for (const FadeCase& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position) + ", step " + std::to_string(c.step) + ", frames " +
                     std::to_string(c.frameCount));
        const TapeCursor cursor(tape, c.position, c.step, true);
        const LoopRun run = loopRunOf<false>(cursor, c.frameCount, nullptr);
        ASSERT_TRUE(fadeRunFits(cursor, c.frameCount));
        ASSERT_EQ(run.fadeFrom, 0);
        ASSERT_EQ(run.beforeEnd, c.frameCount);
        ASSERT_TRUE(fadeReadsInside(cursor, run, c.frameCount));

        constexpr float kSentinel = 1234.5f;
        FadeBuffers fused;
        FadeBuffers plain;
        for (FadeBuffers* b : {&fused, &plain})
            for (int f = 0; f < kMaxFrames + 4; ++f) b->here[f] = b->earlier[f] = b->value[f] = kSentinel;
        fused.read(cursor, run, c.frameCount, kGain, kernel, fadeKernel);
        plain.read(cursor, run, c.frameCount, kGain, kernel, nullptr);
        // The kernel's path makes the values alone.
        EXPECT_EQ(fused.here[0], kSentinel);
        for (int f = 0; f < c.frameCount; ++f) ASSERT_NEAR(fused.value[f], plain.value[f], kTolerance) << "frame " << f;
        for (int f = c.frameCount; f < kMaxFrames; ++f) ASSERT_TRUE(std::isfinite(fused.value[f])) << "frame " << f;
    }
}

}  // namespace
}  // namespace spoolcraft::test
