/*
 * Checks the engine's state at three points: as constructed, after prepare at several sample
 * rates, and after a reset in the middle of playing. The first two use a bare VoiceEngine, so they
 * see it before any reset, while the last goes through EngineFixture, which has already prepared
 * and reset its engine at 44.1 kHz. Together they pin down what belongs to which call: prepare
 * retimes envelopes and controllers, and reset silences voices and clicks but leaves envelope
 * times and the pitch bend alone.
 */
#include <cmath>

#include "EngineFixture.h"

namespace spoolcraft::test {
namespace {

TEST(EngineLifecycle, ConstructedState) {
    const VoiceEngine engine;
    for (const Voice& v : engine.voices) {
        EXPECT_EQ(v.envelope.stage, EnvelopeStage::Idle);
        EXPECT_EQ(v.envelope.attackMs, 5.0f);
        EXPECT_EQ(v.envelope.attackBase, 1.3f);
        EXPECT_EQ(v.tapeA, nullptr);
        EXPECT_EQ(v.tapeB, nullptr);
        // Free voices hold -1 because 0 is a valid MIDI key.
        EXPECT_EQ(v.note, -1);
        EXPECT_EQ(v.incrementA, 1.0f);
        EXPECT_EQ(v.incrementB, 1.0f);
        EXPECT_EQ(v.velocityGain, 1.0f);
        EXPECT_EQ(v.panLeft, 0.7f);
        EXPECT_EQ(v.panRight, 0.7f);
    }
    for (const ClickPlayer& p : engine.clickPlayers) EXPECT_EQ(p.tape, nullptr);
    // With a coefficient of 1 a controller reaches its target in one step.
    EXPECT_EQ(engine.controllers.modWheel.coefficient, 1.0f);
    EXPECT_EQ(engine.controllers.pressure.current, 0.0f);
    EXPECT_FALSE(engine.sustain);
    EXPECT_EQ(engine.pitchBendSemitones, 0.0f);
    EXPECT_EQ(engine.noteCounter, 0u);
    EXPECT_EQ(engine.vibratoPhase, 0.0f);
    EXPECT_EQ(engine.sampleRate, 44100.0f);
    EXPECT_EQ(engine.activeVoiceCount(), 0);
}

struct RateCase {
    float sampleRate;
    // Kept in double and worked out apart from the engine: at 44100 Hz, 10 ms is 441 samples,
    // giving 1 - exp(-1/441), about 0.002265.
    double controllerCoefficient;
};

class EnginePrepare : public ::testing::TestWithParam<RateCase> {};

TEST_P(EnginePrepare, RetimesEnvelopesAndControllers) {
    const RateCase c = GetParam();
    VoiceEngine engine;
    // Targets that differ from the constructed current values, so the checks below can tell a jump
    // to the target from no change.
    engine.controllers.modWheel.target = 0.75f;
    engine.controllers.pressure.target = 0.25f;
    engine.prepare(c.sampleRate);
    EXPECT_EQ(engine.sampleRate, c.sampleRate);
    EXPECT_NEAR(engine.controllers.modWheel.coefficient, c.controllerCoefficient, 1e-7);
    EXPECT_EQ(engine.controllers.pressure.coefficient, engine.controllers.modWheel.coefficient);
    EXPECT_EQ(engine.controllers.modWheel.current, 0.75f);  // no glide after a rate change
    EXPECT_EQ(engine.controllers.pressure.current, 0.25f);
    // A voice that never sounded keeps its construction times, re-timed for the rate.
    const Envelope& e = engine.voices[7].envelope;
    EXPECT_EQ(e.sampleRate, c.sampleRate);
    EXPECT_EQ(e.attackMs, 5.0f);
    EXPECT_EQ(e.sustainLevel, 0.8f);
    const float attackSamples = 5.0f * 0.001f * c.sampleRate;
    // At 44100 Hz, 5 ms is 220.5 samples and the coefficient about 0.99337. At 150 Hz it is 0.75
    // samples, less than one, so the coefficient is 0.
    EXPECT_NEAR(e.attackCoef, attackSamples < 1.0f ? 0.0 : std::exp(-1.466337 / attackSamples), 1e-6);
    const float decaySamples = 100.0f * 0.001f * c.sampleRate;
    // At 50 Hz the decay lasts 5 samples, so the base is 0.7999 * (1 - exp(-9.210441 / 5)), about
    // 0.673.
    EXPECT_NEAR(e.decayBase, (0.8 - 0.0001) * (1.0 - (decaySamples < 1.0f ? 0.0 : std::exp(-9.210441 / decaySamples))),
                1e-6);
}

// 10 ms of one-pole glide; at 100 Hz and below a controller jumps.
INSTANTIATE_TEST_SUITE_P(Rates, EnginePrepare,
                         ::testing::Values(RateCase{44100.0f, 1.0 - std::exp(-1.0 / 441.0)},
                                           RateCase{48000.0f, 1.0 - std::exp(-1.0 / 480.0)},
                                           RateCase{150.0f, 1.0 - std::exp(-1.0 / 1.5)}, RateCase{100.0f, 1.0},
                                           RateCase{50.0f, 1.0}));

class EngineReset : public EngineFixture {};

TEST_F(EngineReset, FreesEverythingButKeepsTimesAndBend) {
    tapes.fillNotes(0, constantTape(2000, 16384, 1800, 1500, 100));
    tapes.fillClicks(0, constantTape(500, 1000));
    tapes.setReady(0);
    notes.keyOnClick = true;
    // Differs from the constructed 5 ms, so a reset that restored the default times would show.
    notes.attackMs = 30.0f;
    press(60);
    press(62);
    pedal(true);
    send(kControl, 1, 127);
    // Both data bytes 0 is the lowest pitch bend value, which the engine holds as -2 semitones.
    send(0xE0, 0, 0);
    play(40);
    // Without a phase that has moved, the zero expected after the reset would prove nothing.
    ASSERT_NE(engine.vibratoPhase, 0.0f);
    const float attackCoef = voice(0).envelope.attackCoef;
    const uint32_t randomState = random.state;

    engine.reset();
    for (const Voice& v : engine.voices) {
        EXPECT_TRUE(v.envelope.isIdle());
        EXPECT_EQ(v.envelope.level, 0.0f);
        EXPECT_EQ(v.tapeA, nullptr);
        EXPECT_EQ(v.tapeB, nullptr);
        EXPECT_EQ(v.note, -1);
        EXPECT_EQ(v.keyDown, 0);
        EXPECT_EQ(v.sustained, 0);
    }
    EXPECT_EQ(voice(0).envelope.attackCoef, attackCoef);
    EXPECT_EQ(busyClickPlayers(), 0);
    EXPECT_FALSE(engine.sustain);
    EXPECT_EQ(engine.vibratoPhase, 0.0f);
    EXPECT_EQ(engine.noteCounter, 0u);
    // Exactly the wheel's target: 40 frames are about 0.9 ms of a 10 ms glide, so the reset must
    // jump there.
    EXPECT_EQ(engine.controllers.modWheel.current, 1.0f);
    EXPECT_EQ(engine.pitchBendSemitones, -2.0f);
    EXPECT_EQ(random.state, randomState);
    EXPECT_EQ(engine.activeVoiceCount(), 0);
    press(64);
    // The cleared counter gives the next note serial 1, and with every voice free it lands on
    // voice 0.
    EXPECT_EQ(voice(0).serial, 1u);
}

}  // namespace
}  // namespace spoolcraft::test
