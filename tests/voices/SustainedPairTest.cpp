// The tight two-tape forms (sustainedPairScalar, and the two-lane form of targets that have
// one) against sustainedRunChunk, which they stand in for: on the same voice, the same
// chunk and the same kernel, they must add the same mix, leave the same positions and
// envelope, bit for bit, and refuse (changing nothing) the same chunks.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "NoiseTape.h"
#include "dsp/SimdPath.h"
#include "voices/SustainedChunks.h"
#include "voices/SustainedPair.h"

namespace spoolcraft::test {
namespace {

using namespace spoolcraft::voicechunk;

struct PairCase {
    const char* name;
    double positionA;
    double positionB;
    float ratio;
    int frameCount;
    bool loopMode;
    bool expectFast;      // whether the kernel takes the chunk
    bool inStep = false;  // both tapes at the same step, and positions with the same fraction
};

class SustainedPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(SustainedPair, MatchesTheGeneralKernelChunkBitForBit) {
    const PairCase& c = GetParam();
    const fastreads::ReadKernel kernel = fastreads::readKernelFor(dsp::detectSimdPath());
    if (kernel == nullptr) GTEST_SKIP() << "this processor runs the plain path only";
    // Loops far from the reads, except where a case walks up to them.
    const TapeSlot tapeA = noiseTape(9000, 7u, 8000, 6000, 500);
    const TapeSlot tapeB = noiseTape(12000, 11u, 11000, 9000, 800);

    Voice voice;
    voice.tapeA = &tapeA;
    voice.tapeB = &tapeB;
    voice.positionA = c.positionA;
    voice.positionB = c.positionB;
    voice.incrementA = 0.918749f;
    voice.incrementB = c.inStep ? voice.incrementA : 1.0594631f;
    voice.velocityGain = 0.63f;
    voice.panLeft = 0.81f;
    voice.panRight = 0.58f;
    voice.envelope.stage = EnvelopeStage::Sustain;
    voice.envelope.sustainLevel = 0.7f;
    voice.envelope.level = 0.7f;
    const ChunkGains gains{0.7071068f, 0.7071067f};
    const double limitA = runLimitOf(tapeA, c.loopMode);
    const double limitB = runLimitOf(tapeB, c.loopMode);

    // Mixes with something in them already, and room for the kernel's padding frames.
    struct Mix {
        float left[kMaxFrames];
        float right[kMaxFrames];
    };
    const auto startedMix = [] {
        Mix mix;
        for (int f = 0; f < kMaxFrames; ++f) {
            mix.left[f] = 0.001f * static_cast<float>(f);
            mix.right[f] = -0.002f * static_cast<float>(f);
        }
        return mix;
    };
    Voice general = voice;
    Mix generalMix = startedMix();
    const bool generalTook =
        sustainedRunChunk(general, general.incrementA * c.ratio, general.incrementB * c.ratio, true, true, limitA,
                          limitB, gains, c.frameCount, kernel, generalMix.left, generalMix.right);
    EXPECT_EQ(generalTook, c.expectFast);
    const ChunkCall call{c.frameCount, kernelReadFrames(c.frameCount), paddedToGroups(c.frameCount) / 4, kernel, gains,
                         c.loopMode};

    // The scalar form and the one this target compiles to (the same on targets without one
    // of their own).
    using PairForm = bool (*)(Voice&, float, const CallVoice&, const ChunkCall&, float*, float*);
    const CallVoice pair = pairVoiceOf(voice, limitA, limitB, gains);
    const std::pair<const char*, PairForm> forms[] = {{"scalar", &sustainedPairScalar},
                                                      {"this target's", &sustainedPairChunk}};
    for (const auto& [formName, form] : forms) {
        SCOPED_TRACE(formName);
        Voice tight = voice;
        Mix tightMix = startedMix();
        const bool tightTook = form(tight, c.ratio, pair, call, tightMix.left, tightMix.right);
        EXPECT_EQ(tightTook, generalTook);
        EXPECT_EQ(std::bit_cast<uint64_t>(tight.positionA), std::bit_cast<uint64_t>(general.positionA));
        EXPECT_EQ(std::bit_cast<uint64_t>(tight.positionB), std::bit_cast<uint64_t>(general.positionB));
        EXPECT_EQ(std::bit_cast<uint32_t>(tight.envelope.level), std::bit_cast<uint32_t>(general.envelope.level));
        EXPECT_EQ(std::memcmp(tightMix.left, generalMix.left, sizeof tightMix.left), 0);
        EXPECT_EQ(std::memcmp(tightMix.right, generalMix.right, sizeof tightMix.right), 0);
        if (!c.expectFast) {
            EXPECT_EQ(tight.positionA, c.positionA);
            EXPECT_EQ(tight.positionB, c.positionB);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, SustainedPair,
    ::testing::Values(PairCase{"typical", 1234.5678, 2345.25, 1.0f, 32, true, true},
                      PairCase{"short chunk", 1234.5678, 2345.25, 1.01f, 5, true, true},
                      PairCase{"tapes in step", 1234.3125, 2345.3125, 1.0f, 32, true, true, true},
                      PairCase{"tapes in step, short chunk", 1234.3125, 4321.3125, 0.97f, 7, true, true, true},
                      PairCase{"crossing a binade: serial positions", 4090.75, 8180.5, 1.0f, 32, true, true},
                      PairCase{"slow", 3.5, 1.25, 0.03f, 32, true, true},
                      // Steps whose last bit lies below A's position's last place (B's does not).
                      PairCase{"a step finer than the position", 5000.123, 2000.5, 5.1e-6f, 32, true, true},
                      PairCase{"near the largest step", 100.0, 100.0, 7.0f, 32, true, true},
                      PairCase{"a step the kernel cannot take", 100.0, 100.0, 7.6f, 32, true, false},
                      // Inside quickRunLimit's margin, where only the full tests find that it fits.
                      PairCase{"A near its crossfade", 7440.0, 2000.0, 1.0f, 32, true, true},
                      PairCase{"B near its crossfade", 2000.0, 10140.0, 1.0f, 32, true, true},
                      PairCase{"A reaches its crossfade", 7480.0, 2000.0, 1.0f, 32, true, false},
                      PairCase{"B reaches its crossfade", 2000.0, 10180.0, 1.0f, 32, true, false},
                      PairCase{"without loops, A near its end", 8970.0, 2000.0, 1.0f, 32, false, false},
                      PairCase{"without loops, past the loop end", 8200.0, 11100.0, 1.0f, 32, false, true},
                      PairCase{"before the first sample", 0.5, 2000.0, 1.0f, 32, true, false}),
    [](const ::testing::TestParamInfo<PairCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// The quick tests stand in for runFits only where runFits holds: at the edge of what they
// let through (just below the quick limit, the largest step, the most frames read), over
// run limits from small to far beyond any tape.
TEST(QuickRunLimit, ImpliesThatTheRunFits) {
    const float largestStep = std::nextafter(static_cast<float>(fastreads::kMaxStep), 0.0f);
    ASSERT_TRUE(kernelTakesStep(largestStep));
    for (const float refused : {static_cast<float>(fastreads::kMaxStep), -0.0f, -1.0f, std::nanf("")})
        EXPECT_FALSE(kernelTakesStep(refused)) << refused;
    EXPECT_TRUE(kernelTakesStep(0.0f));
    const int frames = kernelReadFrames(kMaxFrames);
    int checked = 0;
    for (const double limit : {242.5, 300.0, 1000.0, 44100.0, 1e6, 3e7, 2.1e9}) {
        const double quick = quickRunLimit(limit);
        ASSERT_GT(quick, 1.0) << limit;
        for (double position = std::nextafter(quick, 0.0); position >= 1.0 && position > quick - 4.0;
             position -= 0.37) {
            EXPECT_TRUE(runFits(position, static_cast<double>(largestStep), frames, limit))
                << "limit " << limit << ", position " << position;
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
    // At or below 241 nothing passes the quick test (positions start at 1).
    EXPECT_LE(quickRunLimit(241.0), 1.0);
}

// The span test against the two compares it stands for, at the edges and on values no
// position should have.
TEST(QuickRunLimit, SpanFromOneIsTheRangeFromOne) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double limit : {-3.0, 0.0, 1.0, std::nextafter(1.0, 2.0), 2.0, 7000.25, 2.1e9}) {
        const uint64_t span = spanFromOne(limit);
        for (const double position : {1.0, std::nextafter(1.0, 0.0), 0.5, 0.0, -0.0, -1.0, -inf, inf, nan, 1.5,
                                      std::nextafter(limit, 0.0), limit, std::nextafter(limit, inf), 3.0e9}) {
            EXPECT_EQ(insideSpanFromOne(position, span), position >= 1.0 && position < limit)
                << "limit " << limit << ", position " << position;
        }
    }
}

}  // namespace
}  // namespace spoolcraft::test
