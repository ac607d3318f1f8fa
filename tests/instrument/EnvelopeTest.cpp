/*
 * Drives the envelope one sample at a time and compares it with the closed form of its exponential
 * segments. Each segment is a recursion, level * coef + base, whose coefficients come from times
 * in milliseconds and the sample rate, so the rate is set before setTimes, start or refresh. A
 * note then runs from start through attack, decay and sustain until release, and ends Idle at
 * exactly 0. The parameterised tests recompute the coefficients and the step counts, and the
 * single tests cover calls made in the middle of a segment.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "instrument/Envelope.h"

namespace spoolcraft::test {
namespace {

Envelope envelopeAt(float sampleRate) {
    Envelope e;
    e.sampleRate = sampleRate;
    return e;
}

// Steps until the stage leaves `stage`; returns the number of the step that left it.
int stepsUntilStageLeaves(Envelope& e, EnvelopeStage stage, int limit = 1000000) {
    // The step that leaves the stage is counted too, so an exit on the first step returns 1. The
    // limit turns a stage that never ends into -1, a failed comparison instead of a hang.
    for (int n = 1; n <= limit; ++n) {
        e.step();
        if (e.stage != stage) return n;
    }
    return -1;
}

// The coefficients are not derived from the constructed times: attackCoef is 0 although attackMs
// is 5. An envelope therefore needs setTimes or start before those times take effect.
TEST(Envelope, ConstructedRecord) {
    const Envelope e;
    EXPECT_EQ(e.sampleRate, 44100.0f);
    EXPECT_EQ(e.attackMs, 5.0f);
    EXPECT_EQ(e.decayMs, 100.0f);
    EXPECT_EQ(e.sustainLevel, 0.8f);
    EXPECT_EQ(e.releaseMs, 100.0f);
    EXPECT_EQ(e.attackCoef, 0.0f);
    EXPECT_EQ(e.attackBase, 1.3f);
    EXPECT_EQ(e.decayCoef, 0.0f);
    EXPECT_EQ(e.decayBase, 0.8f);
    EXPECT_EQ(e.releaseCoef, 0.0f);
    EXPECT_EQ(e.releaseBase, 0.0f);
    EXPECT_EQ(e.stage, EnvelopeStage::Idle);
    EXPECT_EQ(e.level, 0.0f);
}

struct CoefficientCase {
    float sampleRate, attackMs, decayMs, sustain, releaseMs;
};

class EnvelopeCoefficients : public ::testing::TestWithParam<CoefficientCase> {};

TEST_P(EnvelopeCoefficients, FollowTheSegmentRules) {
    const CoefficientCase c = GetParam();
    Envelope e = envelopeAt(c.sampleRate);
    e.setTimes(c.attackMs, c.decayMs, c.sustain, c.releaseMs);
    const float a = c.attackMs * 0.001f * c.sampleRate;
    const float d = c.decayMs * 0.001f * c.sampleRate;
    const float r = c.releaseMs * 0.001f * c.sampleRate;
    const float sustain = std::fmin(std::fmax(c.sustain, 0.0f), 1.0f);
    // The attack aims at 1.3 and is cut off at 1, so the distance to its target shrinks from 1.3
    // to 0.3 in exactly a samples. Below one sample the coefficient is 0 and a single step covers
    // the whole distance.
    const float attackCoef = a < 1.0f ? 0.0f : std::exp(-std::log(1.3f / 0.3f) / a);
    const float decayCoef = d < 1.0f ? 0.0f : std::exp(-std::log(1.0001f / 0.0001f) / d);
    const float releaseCoef = r < 1.0f ? 0.0f : std::exp(-std::log(1.0001f / 0.0001f) / r);
    EXPECT_EQ(e.sustainLevel, sustain);
    EXPECT_NEAR(e.attackCoef, attackCoef, 1e-6f);
    EXPECT_NEAR(e.attackBase, (1.0f - attackCoef) * 1.3f, 1e-6f);
    EXPECT_NEAR(e.decayCoef, decayCoef, 1e-6f);
    EXPECT_NEAR(e.decayBase, (sustain - 0.0001f) * (1.0f - decayCoef), 1e-6f);
    EXPECT_NEAR(e.releaseCoef, releaseCoef, 1e-6f);
    // The tolerance is tighter here because the base is tiny: 120 ms at 44.1 kHz is 5292 samples,
    // which gives about -1.7e-7. A tolerance of 1e-6 would accept 0.
    EXPECT_NEAR(e.releaseBase, (1.0f - releaseCoef) * -0.0001f, 1e-9f);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnvelopeCoefficients,
                         ::testing::Values(CoefficientCase{44100.0f, 8.0f, 1.0f, 1.0f, 120.0f},
                                           CoefficientCase{48000.0f, 1.0f, 100.0f, 0.8f, 5.0f},
                                           CoefficientCase{800.0f, 1.0f, 1.0f, 1.0f, 1000.0f},  // sub-sample
                                           CoefficientCase{96000.0f, 4000.0f, 50.0f, 1.7f, 5000.0f},
                                           CoefficientCase{44100.0f, 10.0f, 10.0f, -0.5f, 10.0f}));

struct StepCountCase {
    float sampleRate, attackMs, releaseMs;
    int attackSteps;   // step in which the level first reaches 1
    int releaseSteps;  // step in which a release from 1 ends
};

class EnvelopeStepCounts : public ::testing::TestWithParam<StepCountCase> {};

TEST_P(EnvelopeStepCounts, SegmentsEndAfterTheirTime) {
    const StepCountCase c = GetParam();
    Envelope e = envelopeAt(c.sampleRate);
    e.start(c.attackMs, c.releaseMs);
    for (int n = 1; n < c.attackSteps; ++n) ASSERT_LT(e.step(), 1.0f) << "step " << n;
    EXPECT_EQ(e.step(), 1.0f);
    EXPECT_EQ(e.stage, EnvelopeStage::Decay);
    // With sustain 1 the first decay step falls just below 1 and ends the decay.
    EXPECT_EQ(e.step(), 1.0f);
    EXPECT_EQ(e.stage, EnvelopeStage::Sustain);
    EXPECT_EQ(e.step(), 1.0f);

    e.release();
    EXPECT_EQ(e.stage, EnvelopeStage::Release);
    // The release has to begin at exactly 1, which the sustain steps above ensure, because the
    // expected count is derived from that level.
    EXPECT_EQ(stepsUntilStageLeaves(e, EnvelopeStage::Release), c.releaseSteps);
    EXPECT_EQ(e.stage, EnvelopeStage::Idle);
    EXPECT_EQ(e.level, 0.0f);
}

// 1 ms at 44.1 kHz: 44.1 samples, so the 45th step reaches 1. A release of 5 ms at 48 kHz
// from 1 to 0.0005 takes 240 * ln(1.0001/0.0006) / ln(1.0001/0.0001) = 193.3 samples.
// At 800 Hz a 1 ms attack is shorter than a sample: the first step is clamped from 1.3 to 1.
INSTANTIATE_TEST_SUITE_P(Cases, EnvelopeStepCounts,
                         ::testing::Values(StepCountCase{44100.0f, 1.0f, 5.0f, 45, 178},
                                           StepCountCase{48000.0f, 1.1f, 5.0f, 53, 194},
                                           StepCountCase{800.0f, 1.0f, 5.0f, 1, 4},
                                           StepCountCase{48000.0f, 10.3f, 100.0f, 495, 3867}));

TEST(Envelope, SubSampleAttackIsFullInTheFirstStep) {
    Envelope e = envelopeAt(800.0f);
    e.start(1.0f, 100.0f);
    EXPECT_EQ(e.attackCoef, 0.0f);
    EXPECT_EQ(e.step(), 1.0f);
}

TEST(Envelope, ReleaseDuringAttackStartsFromTheLevelReached) {
    Envelope e = envelopeAt(44100.0f);
    e.start(100.0f, 10.0f);
    for (int n = 0; n < 100; ++n) e.step();
    const float reached = e.level;
    ASSERT_GT(reached, 0.0f);
    ASSERT_LT(reached, 1.0f);
    e.release();
    EXPECT_EQ(e.level, reached);
    // One step of the recursion from the level reached, about 0.04 after 100 of 4410 attack
    // samples. A release that jumped to 1 or to 0 first would fail here.
    EXPECT_FLOAT_EQ(e.step(), reached * e.releaseCoef + e.releaseBase);
    EXPECT_EQ(e.stage, EnvelopeStage::Release);
}

TEST(Envelope, ReleasingAnIdleEnvelopeChangesNothing) {
    Envelope e = envelopeAt(44100.0f);
    e.release();
    EXPECT_EQ(e.stage, EnvelopeStage::Idle);
    EXPECT_EQ(e.step(), 0.0f);
}

TEST(Envelope, StartAlwaysBeginsFromZero) {
    Envelope e = envelopeAt(44100.0f);
    e.start(1.0f, 100.0f);
    // A 1 ms attack takes 45 steps, so after 100 the envelope is holding at 1 and the restart has
    // a level to discard.
    for (int n = 0; n < 100; ++n) e.step();
    e.start(50.0f, 200.0f);
    EXPECT_EQ(e.level, 0.0f);
    EXPECT_EQ(e.stage, EnvelopeStage::Attack);
    EXPECT_EQ(e.attackMs, 50.0f);
    EXPECT_EQ(e.decayMs, 1.0f);
    EXPECT_EQ(e.sustainLevel, 1.0f);
    EXPECT_EQ(e.releaseMs, 200.0f);
}

TEST(Envelope, RefreshKeepsStageAndLevel) {
    Envelope e = envelopeAt(48000.0f);
    e.start(1.0f, 5.0f);
    for (int n = 0; n < 60; ++n) e.step();
    e.release();
    e.step();
    const float level = e.level;
    e.refresh(1.0f, 5000.0f);
    EXPECT_EQ(e.stage, EnvelopeStage::Release);
    EXPECT_EQ(e.level, level);
    Envelope slow = envelopeAt(48000.0f);
    slow.setTimes(1.0f, 1.0f, 1.0f, 5000.0f);
    // Exact equality holds only if refresh derives the coefficient as setTimes does, at the same
    // sample rate.
    EXPECT_EQ(e.releaseCoef, slow.releaseCoef);
}

TEST(Envelope, ClearKeepsTimes) {
    Envelope e = envelopeAt(44100.0f);
    e.start(20.0f, 300.0f);
    e.step();
    const float attackCoef = e.attackCoef;
    e.clear();
    EXPECT_EQ(e.stage, EnvelopeStage::Idle);
    EXPECT_EQ(e.level, 0.0f);
    EXPECT_EQ(e.attackCoef, attackCoef);
    EXPECT_EQ(e.releaseMs, 300.0f);
}

TEST(Envelope, DecayToALowerSustainSettles) {
    Envelope e = envelopeAt(1000.0f);
    e.setTimes(0.5f, 10.0f, 0.5f, 10.0f);
    // The stage is set by hand because start would replace the decay with 1 ms and the sustain
    // with 1. The 0.5 ms attack is half a sample at 1 kHz, so the next step already reaches 1.
    e.stage = EnvelopeStage::Attack;
    EXPECT_EQ(e.step(), 1.0f);
    // 10 samples of decay: from 1 the level meets 0.5 after 10 * ln(0.5001/0.0001) /
    // ln(1.0001/0.0001) = 9.25 samples.
    EXPECT_EQ(stepsUntilStageLeaves(e, EnvelopeStage::Decay), 10);
    EXPECT_EQ(e.level, 0.5f);
    EXPECT_EQ(e.step(), 0.5f);
}

}  // namespace
}  // namespace spoolcraft::test
