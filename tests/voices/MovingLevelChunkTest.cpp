// The fast form of a voice whose level moves (attack, decay, release) against the reference
// walk it stands in for: on the same voice and chunk it must leave the same positions, tapes
// and envelope, bit for bit, add the same mix within the kernel's tolerance, and refuse
// (changing nothing) the chunks where a tape loops, ends or meets its crossfade.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "NoiseTape.h"
#include "dsp/SimdPath.h"
#include "voices/MovingLevelChunk.h"
#include "voices/ReferenceWalk.h"

namespace spoolcraft::voicechunk {
namespace {

// The kernel's values agree with the walk's to within float rounding of values near 1.
constexpr float kMixTolerance = 2e-6f;

// One row of the table: a voice caught somewhere in a stage, the chunk to play and the answer
// expected of the fast form. A tape can be present yet not read: readA and readB choose the tapes
// that are heard, while a tape that is only moved must still end at the walk's position.
struct MovingCase {
    const char* name;
    EnvelopeStage stage;
    float level;
    float attackMs;
    float releaseMs;
    double positionA;  // negative: no tape A
    double positionB;  // negative: no tape B
    float ratio;
    int frameCount;
    bool readA;
    bool readB;
    bool expectFast;
};

class MovingLevel : public ::testing::TestWithParam<MovingCase> {};

// Runs two copies of one voice over the same chunk, one through movingLevelChunk and one through
// walkChunk, and compares what they leave. The original, voice, stays untouched as the measure for
// a refused chunk.
TEST_P(MovingLevel, MatchesTheWalk) {
    const MovingCase& c = GetParam();
    const fastreads::ReadKernel kernel = fastreads::readKernelFor(dsp::detectSimdPath());
    if (kernel == nullptr) GTEST_SKIP() << "this processor runs the plain path only";
    // The tapes differ in seed, length and loop, so taking one for the other shows. The crossfade
    // of A begins at 8000 - 500 = 7500 and that of B at 11000 - 800 = 10200. Both must outlive the
    // voices, which hold plain pointers to them.
    const TapeSlot tapeA = noiseTape(9000, 7u, 8000, 6000, 500);
    const TapeSlot tapeB = noiseTape(12000, 11u, 11000, 9000, 800);

    Voice voice;
    voice.tapeA = c.positionA >= 0.0 ? &tapeA : nullptr;
    voice.tapeB = c.positionB >= 0.0 ? &tapeB : nullptr;
    voice.positionA = c.positionA;
    voice.positionB = c.positionB;
    voice.incrementA = 0.918749f;
    voice.incrementB = 1.0594631f;
    voice.velocityGain = 0.63f;
    voice.panLeft = 0.81f;
    voice.panRight = 0.58f;
    voice.envelope.sampleRate = 48000.0f;
    voice.envelope.start(c.attackMs, c.releaseMs);
    // Set after start(), so that the case's stage and level stand whatever start() leaves there.
    // The sample rate goes in before it, since the coefficients depend on it.
    voice.envelope.stage = c.stage;
    voice.envelope.level = c.level;
    const ChunkGains gains{0.7071068f, 0.7071067f};
    const bool loopMode = true;

    struct Mix {
        float left[kMaxFrames];
        float right[kMaxFrames];
    };
    Mix fastMix;
    Mix walkMix;
    // Both mixes begin with the same ramp, so a form that overwrites the mix instead of adding to
    // it fails from frame 1 on.
    for (int f = 0; f < kMaxFrames; ++f) {
        fastMix.left[f] = walkMix.left[f] = 0.01f * static_cast<float>(f);
        fastMix.right[f] = walkMix.right[f] = -0.02f * static_cast<float>(f);
    }
    Voice fast = voice;
    Voice walked = voice;
    // Rounded to float once and handed to both forms. The positions are compared exactly, so a
    // step worked out separately with other rounding could part them.
    const float stepA = voice.incrementA * c.ratio;
    const float stepB = voice.incrementB * c.ratio;
    const double limitA = runLimitOf(tapeA, loopMode);
    const double limitB = runLimitOf(tapeB, loopMode);
    const bool took = movingLevelChunk(fast, stepA, stepB, c.readA, c.readB, limitA, limitB, gains, c.frameCount,
                                       kernel, fastMix.left, fastMix.right);
    ASSERT_EQ(took, c.expectFast);
    if (!took) {
        // A refused chunk changes nothing.
        EXPECT_EQ(fast.positionA, voice.positionA);
        EXPECT_EQ(fast.positionB, voice.positionB);
        EXPECT_EQ(fast.envelope.stage, voice.envelope.stage);
        EXPECT_EQ(fast.envelope.level, voice.envelope.level);
        // The walk has not run yet, so walkMix still holds the starting ramp and serves as the
        // copy of the mix before the call.
        for (int f = 0; f < kMaxFrames; ++f) EXPECT_EQ(fastMix.left[f], walkMix.left[f]);
        return;
    }
    const TapeCursor a = walked.tapeA ? TapeCursor(tapeA, walked.positionA, stepA, loopMode) : TapeCursor();
    const TapeCursor b = walked.tapeB ? TapeCursor(tapeB, walked.positionB, stepB, loopMode) : TapeCursor();
    // The flags are template arguments of walkChunk, so the run-time pair has to pick one of four
    // instances below. There is no function argument to deduce them from, hence the explicit
    // operator() calls. The capture is by reference, so the lambda moves walked and adds to
    // walkMix.
    const auto walk = [&]<bool kA, bool kB>() {
        walkChunk<kA, kB>(walked, a, b, gains, c.frameCount, walkOnly, walkMix.left, walkMix.right);
    };
    if (c.readA && c.readB)
        walk.operator()<true, true>();
    else if (c.readA)
        walk.operator()<true, false>();
    else if (c.readB)
        walk.operator()<false, true>();
    else
        walk.operator()<false, false>();

    EXPECT_EQ(fast.envelope.stage, walked.envelope.stage);
    EXPECT_EQ(fast.envelope.level, walked.envelope.level);
    EXPECT_EQ(fast.tapeA, walked.tapeA);
    EXPECT_EQ(fast.tapeB, walked.tapeB);
    EXPECT_EQ(fast.positionA, walked.positionA);
    EXPECT_EQ(fast.positionB, walked.positionB);
    for (int f = 0; f < c.frameCount; ++f) {
        EXPECT_NEAR(fastMix.left[f], walkMix.left[f], kMixTolerance) << "frame " << f;
        EXPECT_NEAR(fastMix.right[f], walkMix.right[f], kMixTolerance) << "frame " << f;
    }
}

constexpr EnvelopeStage kAttack = EnvelopeStage::Attack;
constexpr EnvelopeStage kDecay = EnvelopeStage::Decay;
constexpr EnvelopeStage kRelease = EnvelopeStage::Release;

// Three rows are refused. At ratio 8 tape B would move 8.48 samples a frame, while 6.89 at ratio
// 6.5 is still taken. From 7480 tape A reaches 7480 + 32 * 0.918749 = 7509.4, past the start of
// its crossfade at 7500. From 7990 it passes the loop end at 8000, which refuses the chunk
// although A is not read. In HeadLongerThanTheChunk both tapes stay below sample 1 throughout: A
// gets to 0.29, B to 0.84.
INSTANTIATE_TEST_SUITE_P(
    Chunks, MovingLevel,
    ::testing::Values(
        MovingCase{"AttackFromTheTapesStart", kAttack, 0.0f, 8.0f, 120.0f, 0.0, 0.0, 1.0f, 32, true, true, true},
        MovingCase{"AttackMidTape", kAttack, 0.3f, 8.0f, 120.0f, 1200.25, 3000.5, 1.0f, 32, true, true, true},
        MovingCase{"AttackReachesSustainInTheChunk", kAttack, 0.98f, 2.0f, 120.0f, 100.5, 700.0, 1.0f, 32, true, true,
                   true},
        MovingCase{"ShortAttackInOneStep", kAttack, 0.0f, 0.01f, 120.0f, 10.0, 20.0, 1.0f, 32, true, true, true},
        MovingCase{"DecayToSustain", kDecay, 1.0f, 8.0f, 120.0f, 500.0, 600.0, 1.0f, 32, true, true, true},
        MovingCase{"Release", kRelease, 0.9f, 8.0f, 120.0f, 4000.0, 4000.0, 1.0f, 32, true, true, true},
        MovingCase{"ReleaseEndsInTheChunk", kRelease, 0.0006f, 8.0f, 2.0f, 4000.0, 2000.0, 1.0f, 32, true, true, true},
        MovingCase{"ReleaseEndsAtTheFirstFrame", kRelease, 0.0004f, 8.0f, 120.0f, 300.0, 300.0, 1.3f, 32, true, true,
                   true},
        MovingCase{"SlowHeadAtTheStart", kAttack, 0.0f, 8.0f, 120.0f, 0.2, 0.0, 0.03f, 32, true, true, true},
        MovingCase{"HeadLongerThanTheChunk", kAttack, 0.0f, 8.0f, 120.0f, 0.0, 0.5, 0.01f, 32, true, true, true},
        MovingCase{"OnlyTapeA", kAttack, 0.1f, 8.0f, 120.0f, 0.0, -1.0, 1.0f, 32, true, true, true},
        MovingCase{"OnlyTapeBRead", kRelease, 0.5f, 8.0f, 120.0f, 0.0, 2500.0, 1.0f, 32, false, true, true},
        MovingCase{"NeitherRead", kRelease, 0.5f, 8.0f, 120.0f, 0.5, 2500.0, 1.0f, 32, false, false, true},
        MovingCase{"ShortSpan", kAttack, 0.2f, 8.0f, 120.0f, 0.0, 44.75, 1.0f, 7, true, true, true},
        MovingCase{"HighPitch", kRelease, 0.8f, 8.0f, 120.0f, 40.0, 90.0, 6.5f, 32, true, true, true},
        MovingCase{"StepTooLargeForTheKernel", kRelease, 0.8f, 8.0f, 120.0f, 40.0, 90.0, 8.0f, 32, true, true, false},
        MovingCase{"IntoTheCrossfade", kRelease, 0.8f, 8.0f, 120.0f, 7480.0, 90.0, 1.0f, 32, true, true, false},
        MovingCase{"MovedOnlyIntoTheLoopEnd", kAttack, 0.8f, 8.0f, 120.0f, 7990.0, 90.0, 1.0f, 32, false, true, false}),
    [](const ::testing::TestParamInfo<MovingCase>& info) { return std::string(info.param.name); });

// stepInto is step() frame by frame, bit for bit, in every stage and across the stage
// changes: ends of stages in the first, a middle and the last of its untested runs, on
// and off a run's edge, no end at all, and times whose coefficients are not numbers.
TEST(EnvelopeLine, StepIntoIsStepFrameByFrame) {
    struct Case {
        EnvelopeStage stage;
        float level;
        float attackMs;
        float releaseMs;
    };
    // At 48 kHz the attack times of 0.1, 0.3, 0.5 and 0.65 ms are 4.8, 14.4, 24 and 31.2 frames,
    // so they spread over the longest span of 32.
    const Case cases[] = {{kAttack, 0.0f, 8.0f, 120.0f},
                          {kAttack, 0.99f, 1.0f, 120.0f},
                          {kAttack, 0.0f, 0.0f, 5.0f},
                          {kDecay, 1.0f, 8.0f, 120.0f},
                          {EnvelopeStage::Sustain, 1.0f, 8.0f, 120.0f},
                          {kRelease, 1.0f, 8.0f, 2.0f},
                          {kRelease, 0.0006f, 8.0f, 120.0f},
                          {kRelease, 0.0001f, 8.0f, 120.0f},
                          {EnvelopeStage::Idle, 0.0f, 8.0f, 120.0f},
                          {kAttack, 0.0f, 0.1f, 120.0f},
                          {kAttack, 0.0f, 0.3f, 120.0f},
                          {kAttack, 0.0f, 0.5f, 120.0f},
                          {kAttack, 0.0f, 0.65f, 120.0f},
                          {kAttack, 0.5f, 1000.0f, 120.0f},
                          {kAttack, 0.9999f, 8.0f, 120.0f},
                          {kAttack, 0.0f, std::numeric_limits<float>::quiet_NaN(), 120.0f},
                          {kRelease, 0.01f, 8.0f, 0.2f},
                          {kRelease, 0.02f, 8.0f, 0.4f},
                          {kRelease, 1.0f, 8.0f, 0.6f},
                          {kRelease, 0.0005001f, 8.0f, 120.0f},
                          {kRelease, 1.0f, 8.0f, 5000.0f},
                          {kRelease, 1.0f, 8.0f, std::numeric_limits<float>::quiet_NaN()}};
    for (const Case& c : cases) {
        // Counts below, on and just above 8, and two multiples of it; 32 is also the size of
        // gains.
        for (int frames : {1, 7, 8, 9, 16, 32}) {
            Envelope e;
            e.sampleRate = 48000.0f;
            e.start(c.attackMs, c.releaseMs);
            e.stage = c.stage;
            e.level = c.level;
            Envelope stepped = e;
            float gains[32];
            const int taken = e.stepInto(gains, frames);
            int expected = 0;
            // The stage is tested before the step, so the frame in which a release ends still
            // counts and its gain is compared. From Idle the loop does not run and stepInto must
            // return 0.
            for (int f = 0; f < frames && stepped.stage != EnvelopeStage::Idle; ++f) {
                const float gain = stepped.step();
                // Compared as bits because NaN is unequal to itself, which would fail a gain that
                // is NaN in both, and because 0.0 equals -0.0, which would hide a difference.
                ASSERT_EQ(std::bit_cast<uint32_t>(gains[f]), std::bit_cast<uint32_t>(gain))
                    << "frame " << f << " of " << frames << ", attack " << c.attackMs << " ms, release " << c.releaseMs
                    << " ms, from " << c.level;
                ++expected;
            }
            EXPECT_EQ(taken, expected);
            EXPECT_EQ(e.stage, stepped.stage);
            EXPECT_EQ(std::bit_cast<uint32_t>(e.level), std::bit_cast<uint32_t>(stepped.level));
        }
    }
}

}  // namespace
}  // namespace spoolcraft::voicechunk
