#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "EngineFixture.h"
#include "VoiceLaws.h"
#include "dsp/Rounding.h"

namespace spoolcraft::test {
namespace {

constexpr double kPi = std::numbers::pi;
// Pan gain of both sides at key 60.
const double kCentrePan = std::cos(kPi / 4.0) * 1.4142;
// 1 ms of attack at 44.1 kHz reaches full level in its 45th step (frame 44).
constexpr int kFullLevelFrame = 44;

class Renderer : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        notes.polyphony = 40;
    }
    void useTape(int model, const TapeSlot& tape) {
        tapes.fillNotes(model, tape);
        tapes.setReady(model);
    }
};

TEST_F(Renderer, HeldNoteOnAConstantTape) {
    useTape(0, constantTape(2000, 16384, 1800, 1500, 200));
    press(60, 127);
    const StereoBlock out = play(1000);
    // The first frame carries the first attack step.
    const Envelope& e = voice(0).envelope;
    EXPECT_NEAR(out.left[0], 0.5 * kCentrePan * 0.5 * e.attackBase, 1e-7);
    EXPECT_LT(out.left[kFullLevelFrame - 1], out.left[kFullLevelFrame]);
    for (int f = kFullLevelFrame; f < 1000; ++f) {
        ASSERT_NEAR(out.left[static_cast<size_t>(f)], 0.5 * kCentrePan * 0.5, 1e-7) << f;
        ASSERT_EQ(out.left[static_cast<size_t>(f)], out.right[static_cast<size_t>(f)]) << f;
    }
    EXPECT_NEAR(out.left[500], 0.25, 1e-5);
    EXPECT_EQ(voice(0).envelope.stage, EnvelopeStage::Sustain);
}

TEST_F(Renderer, PanAndVelocityScaleTheHeldLevel) {
    useTape(0, constantTape(2000, 16384, 1800, 1500, 200));
    notes.velocityAmountPercent = 100.0f;
    press(30, 64);
    const StereoBlock out = play(100);
    const double gain = laws::velocityGain(64, 100.0);
    EXPECT_NEAR(gain, 64.0 / 127.0, 1e-12);
    EXPECT_NEAR(out.left[99], laws::heldChannel(laws::panLeft(30), gain, 0.0, 16384.0, 0.0), 1e-6);
    EXPECT_NEAR(out.right[99], laws::heldChannel(laws::panRight(30), gain, 0.0, 16384.0, 0.0), 1e-6);
}

struct BlendCase {
    float blendPercent;
    double gainA, gainB;  // 0 where the sound is below the read threshold
};

class BlendLaw : public Renderer, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(BlendLaw, EqualPowerBetweenTheSounds) {
    const BlendCase c = GetParam();
    useTape(0, constantTape(2000, 16384, 1800, 1500, 200));  // sound A reads 0.5
    useTape(3, constantTape(2000, 8192, 1800, 1500, 200));   // sound B reads 0.25
    render.blendPercent = c.blendPercent;
    press(60);
    const StereoBlock out = play(200);
    EXPECT_NEAR(out.left[199], 0.5 * kCentrePan * (c.gainA * 0.5 + c.gainB * 0.25), 1e-6);
    EXPECT_NEAR(out.left[199], laws::heldChannel(laws::panLeft(60), 1.0, c.blendPercent, 16384.0, 8192.0), 1e-6);
    // Unheard, sound B still moves.
    EXPECT_EQ(voice(0).positionB, 200.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlendLaw,
                         ::testing::Values(BlendCase{0.0f, 1.0, 0.0},
                                           BlendCase{50.0f, std::cos(kPi / 4), std::sin(kPi / 4)},
                                           BlendCase{25.0f, std::cos(kPi / 8), std::sin(kPi / 8)},
                                           BlendCase{100.0f, 0.0, 1.0}));

TEST_F(Renderer, MonoBufferGetsBothSides) {
    useTape(0, constantTape(2000, 16384, 1800, 1500, 200));
    render.agePercent = 50.0f;
    press(40);
    press(80);
    VoiceEngine copy = engine;
    dsp::RandomGenerator copyRandom = random;
    const StereoBlock stereo = play(300);
    std::vector<float> mono(300, 0.0f);
    copy.render(mono.data(), mono.data(), 0, 300, render, copyRandom);
    for (size_t f = 0; f < 300; ++f) ASSERT_EQ(mono[f], stereo.left[f] + stereo.right[f]) << f;
}

struct OneShotCase {
    int samples;
    float loopMode;
    int32_t loopLength;  // 0: the tape's loop was rejected
};

class OneShot : public Renderer, public ::testing::WithParamInterface<OneShotCase> {};

TEST_P(OneShot, PlaysSampleCountMinusFiveFrames) {
    const OneShotCase c = GetParam();
    useTape(0, constantTape(c.samples, 10000, c.loopLength > 0 ? c.samples - 10 : c.samples - 4, c.loopLength, 0));
    tapes.fillClicks(0, constantTape(100, 1000));
    render.looping = dsp::roundToInt(c.loopMode) == 0;
    press(60);
    const StereoBlock out = play(c.samples + 50);
    const auto sounding = std::count_if(out.left.begin(), out.left.end(), [](float v) { return v != 0.0f; });
    EXPECT_EQ(sounding, c.samples - 5);
    EXPECT_NE(out.left[static_cast<size_t>(c.samples - 6)], 0.0f);
    EXPECT_EQ(out.left[static_cast<size_t>(c.samples - 5)], 0.0f);
    EXPECT_TRUE(voice(0).envelope.isIdle());
    EXPECT_FALSE(voice(0).hasTape());
    EXPECT_EQ(voice(0).keyDown, 1);
    // A later note-off only lifts the key: no release, no click from a voice without tape.
    notes.keyOffClick = true;
    lift(60);
    EXPECT_EQ(voice(0).keyDown, 0);
    EXPECT_TRUE(voice(0).envelope.isIdle());
    EXPECT_EQ(busyClickPlayers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, OneShot,
                         ::testing::Values(OneShotCase{200, 1.0f, 0}, OneShotCase{200, 1.0f, 1200},
                                           OneShotCase{200, 0.0f, 0}, OneShotCase{64, 1.0f, 0},
                                           OneShotCase{1000, 0.0f, 0}));

TEST_F(Renderer, SoundThatEndsFirstLeavesTheOtherPlaying) {
    useTape(0, constantTape(100, 16384));  // A runs out after 95 frames
    useTape(3, constantTape(1000, 8192));  // B lasts longer
    render.blendPercent = 50.0f;
    press(60);
    const StereoBlock out = play(300);
    const double g = std::cos(kPi / 4);
    EXPECT_NEAR(out.left[95], 0.5 * kCentrePan * (g * 0.5 + g * 0.25), 1e-6);  // A's last read counts
    EXPECT_NEAR(out.left[96], 0.5 * kCentrePan * g * 0.25, 1e-6);
    EXPECT_EQ(voice(0).tapeA, nullptr);
    EXPECT_NE(voice(0).tapeB, nullptr);
    EXPECT_FALSE(voice(0).envelope.isIdle());
}

// A ramp tape (sample i holds i) reads its own position, so the crossfade is visible in
// closed form: cos t * p + sin t * (p - loopLength).
TEST_F(Renderer, LoopCrossfadesAndJumpsBack) {
    constexpr int32_t kLoopEnd = 15000, kLoopLength = 10000, kCrossfade = 4000;
    useTape(0, rampTape(20000, kLoopEnd, kLoopLength, kCrossfade));
    press(60);
    const StereoBlock out = play(26000);
    const auto expected = [](double p) {
        const double fadeStart = kLoopEnd - kCrossfade;
        if (p < fadeStart) return 0.5 * kCentrePan * p / 32768.0;
        const double t = (p - fadeStart) / kCrossfade * kPi / 2.0;
        return 0.5 * kCentrePan * (std::cos(t) * p + std::sin(t) * (p - kLoopLength)) / 32768.0;
    };
    double p = 0.0;
    for (int f = 0; f < 26000; ++f) {
        if (f >= 100) {
            ASSERT_NEAR(out.left[static_cast<size_t>(f)], expected(p), 2e-6) << f;
        }
        p += 1.0;
        if (p >= kLoopEnd) p -= kLoopLength;  // at frames 15000 and 25000
    }
    EXPECT_EQ(voice(0).positionA, 26000.0 - 2 * kLoopLength);
}

struct LoopStepCase {
    float sampleRate;  // the tape's step per frame is 44100 / rate
    int frames;
    double position;
};

class LoopJump : public Renderer, public ::testing::WithParamInterface<LoopStepCase> {};

TEST_P(LoopJump, LandsLoopLengthEarlierWithTheOvershoot) {
    const LoopStepCase c = GetParam();
    prepareAt(c.sampleRate);
    useTape(0, rampTape(20000, 15001, 10000, 2000));
    press(60);
    play(c.frames);
    EXPECT_DOUBLE_EQ(voice(0).positionA, c.position);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoopJump,
                         ::testing::Values(LoopStepCase{44100.0f, 15000, 15000.0},   // just before loopEnd
                                           LoopStepCase{44100.0f, 15001, 5001.0},    // reaching it jumps
                                           LoopStepCase{17640.0f, 6000, 15000.0},    // step 2.5, not yet
                                           LoopStepCase{17640.0f, 6001, 5002.5},     // 15002.5 - 10000
                                           LoopStepCase{88200.0f, 30002, 5001.0}));  // step 0.5

// A sine loop over whole periods, ending on a crest, loops without a step larger than any
// the tape itself has.
TEST_F(Renderer, WholePeriodLoopHasNoStepAtTheJump) {
    constexpr int kPeriod = 100;
    constexpr int32_t kLoopEnd = 25025, kLoopLength = 20000, kCrossfade = 2000;
    const TapeSlot tape = sineTape(30000, kPeriod, 16000.0, kLoopEnd, kLoopLength, kCrossfade);
    useTape(0, tape);
    int tapeStep = 0;
    for (size_t i = 1; i < tape.samples.size(); ++i)
        tapeStep = std::max(tapeStep, std::abs(tape.samples[i] - tape.samples[i - 1]));
    press(60);
    const StereoBlock out = play(70000);
    const double outputStep = 0.5 * kCentrePan * tapeStep / 32768.0;
    double largest = 0.0;
    // The jumps come at frames 25025, 45025 and 65025.
    for (int jump : {25025, 45025, 65025})
        for (int f = jump - 20; f < jump + 20; ++f)
            largest = std::max(largest, std::fabs(static_cast<double>(out.left[static_cast<size_t>(f)]) -
                                                  out.left[static_cast<size_t>(f - 1)]));
    EXPECT_LE(largest, outputStep);
    EXPECT_GT(largest, 0.5 * outputStep);  // the window does see the wave move
    for (float v : out.left) ASSERT_LE(std::fabs(v), 0.5 * kCentrePan * 16000.0 * std::sqrt(2.0) / 32768.0);
}

// Switching to "Loop" after a one-shot voice passed loopEnd of a loop without crossfade
// reads one loop length back instead of dividing by the zero crossfade.
TEST_F(Renderer, LoopWithoutCrossfadeReadsOneLoopBack) {
    useTape(0, rampTape(8000, 5000, 2000, 0));
    render.looping = false;
    press(60);
    play(6000);
    ASSERT_EQ(voice(0).positionA, 6000.0);
    render.looping = true;
    const StereoBlock out = play(3);
    EXPECT_NEAR(out.left[0], 0.5 * kCentrePan * 4000.0 / 32768.0, 1e-7);
    EXPECT_NEAR(out.left[1], 0.5 * kCentrePan * 4001.0 / 32768.0, 1e-7);
    EXPECT_NEAR(out.left[2], 0.5 * kCentrePan * 4002.0 / 32768.0, 1e-7);
    EXPECT_EQ(voice(0).positionA, 4003.0);
}

TEST_F(Renderer, ShortTapeWithRejectedLoopStartsAtItsFirstSample) {
    // The loop of a 1000-sample tape was rejected and kept a crossfade of 4000.
    useTape(0, rampTape(1000, 996, 0, 4000));
    notes.startPercent = 0.0f;
    press(60);
    const StereoBlock out = play(1000);
    EXPECT_NEAR(out.left[500], 0.5 * kCentrePan * 500.0 / 32768.0, 1e-7);
    const auto sounding = std::count_if(out.left.begin() + 1, out.left.end(), [](float v) { return v != 0.0f; });
    EXPECT_EQ(sounding, 1000 - 5 - 1);
}

struct PitchCase {
    float tuneCents, speedPercent;
    uint8_t bendLsb, bendMsb;
    float bendRange;
};

class Pitch : public Renderer, public ::testing::WithParamInterface<PitchCase> {};

// Without wobble and vibrato a chunk steps by 2^(cents / 1200), cents from tune, tape
// speed (12 cents per percent) and bend.
TEST_P(Pitch, TuneSpeedAndBendSetTheStep) {
    const PitchCase c = GetParam();
    useTape(0, constantTape(200000, 1000, 150000, 100000, 4000));
    notes.bendRangeSemitones = dsp::roundToInt(c.bendRange);
    send(0xE0, c.bendLsb, c.bendMsb);
    render.tuneCents = c.tuneCents;
    render.tapeSpeedPercent = c.speedPercent;
    press(60);
    play(32);
    const double bend = ((c.bendMsb * 128 + c.bendLsb) - 8192) / 8192.0 * std::round(c.bendRange);
    const double cents = c.tuneCents + c.speedPercent * 12.0 + bend * 100.0;
    EXPECT_NEAR(voice(0).positionA, 32.0 * std::exp2(cents / 1200.0), 32.0 * 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pitch,
                         ::testing::Values(PitchCase{0.0f, 0.0f, 0, 64, 2.0f}, PitchCase{100.0f, 0.0f, 0, 64, 2.0f},
                                           PitchCase{-100.0f, 0.0f, 0, 64, 2.0f}, PitchCase{0.0f, 100.0f, 0, 64, 2.0f},
                                           PitchCase{0.0f, -100.0f, 0, 64, 2.0f},
                                           PitchCase{0.0f, 0.0f, 127, 127, 12.0f}, PitchCase{0.0f, 0.0f, 0, 0, 12.0f},
                                           PitchCase{50.0f, 25.0f, 0, 96, 2.0f}));

TEST_F(Renderer, BeyondTheTapeRangeTheTapeIsPitched) {
    useTape(0, constantTape(200000, 1000, 150000, 100000, 4000));
    notes.transposeSemitonesA = -12;
    press(20);  // plays the tape of key 43, 35 semitones down
    play(32);
    EXPECT_NEAR(voice(0).positionA, 32.0 * std::exp2(-35.0 / 12.0), 1e-5);
}

struct ChunkCase {
    std::vector<int> spans;  // render calls, frames each
    int chunks;
};

class Chunking : public Renderer, public ::testing::WithParamInterface<ChunkCase> {};

// Each chunk draws once per sounding voice, so the generator counts the chunks.
TEST_P(Chunking, SpansSplitIntoChunksOf32) {
    const ChunkCase c = GetParam();
    useTape(0, constantTape(200000, 1000, 150000, 100000, 4000));
    prepareAt(48000.0f);
    press(60);
    press(64);
    uint32_t expected = random.state;
    for (int i = 0; i < 2 * c.chunks; ++i) expected = nextState(expected);
    float phase = 0.0f;
    int start = 0;
    std::vector<float> left(1000), right(1000);
    for (int span : c.spans) {
        engine.render(left.data(), right.data(), start, start + span, render, random);
        for (int done = 0; done < span; done += 32) {
            phase += render.vibratoSpeedHz * static_cast<float>(std::min(32, span - done)) / 48000.0f;
            phase -= std::floor(phase);
        }
        start += span;
    }
    EXPECT_EQ(random.state, expected);
    EXPECT_FLOAT_EQ(engine.vibratoPhase, phase);
}

INSTANTIATE_TEST_SUITE_P(Cases, Chunking,
                         ::testing::Values(ChunkCase{{70}, 3}, ChunkCase{{32}, 1}, ChunkCase{{1}, 1},
                                           ChunkCase{{35, 35}, 4}, ChunkCase{{64, 0, 64}, 4}, ChunkCase{{128}, 4}));

TEST_F(Renderer, VibratoPhaseAdvancesPerFullChunk) {
    prepareAt(48000.0f);
    std::vector<float> buffer(32);
    engine.render(buffer.data(), buffer.data(), 0, 32, render, random);
    EXPECT_NEAR(engine.vibratoPhase, 5.5 * 32 / 48000.0, 1e-7);
    EXPECT_NEAR(engine.vibratoPhase, 0.003667, 1e-6);
}

TEST_F(Renderer, EmptySpanDoesNothing) {
    useTape(0, constantTape(2000, 16384, 1800, 1500, 200));
    press(60);
    const uint32_t before = random.state;
    std::vector<float> buffer(8, 7.0f);
    engine.render(buffer.data(), buffer.data(), 5, 5, render, random);
    engine.render(buffer.data(), buffer.data(), 6, 2, render, random);
    EXPECT_EQ(random.state, before);
    EXPECT_EQ(engine.vibratoPhase, 0.0f);
    for (float v : buffer) EXPECT_EQ(v, 7.0f);
}

TEST_F(Renderer, RendersIntoTheSpanAndAddsToWhatIsThere) {
    useTape(0, constantTape(2000, 16384, 1800, 1500, 200));
    press(60);
    play(100);  // to full level
    std::vector<float> left(64, 1.0f), right(64, 1.0f);
    engine.render(left.data(), right.data(), 10, 20, render, random);
    for (int f = 0; f < 64; ++f) {
        const double expected = f >= 10 && f < 20 ? 1.0 + 0.5 * kCentrePan * 0.5 : 1.0;
        ASSERT_NEAR(left[static_cast<size_t>(f)], expected, 1e-6) << f;
    }
}

TEST_F(Renderer, WobbleNeedsAgeOrFlutter) {
    useTape(0, constantTape(200000, 1000, 150000, 100000, 4000));
    press(60);
    play(320);
    EXPECT_EQ(voice(0).positionA, 320.0);
    render.agePercent = 100.0f;
    play(320);
    EXPECT_NE(voice(0).positionA, 640.0);
    EXPECT_NEAR(voice(0).positionA, 640.0, 320.0 * 0.02);  // a few cents at most
}

TEST_F(Renderer, ModulationWheelDrivesTheVibrato) {
    useTape(0, constantTape(200000, 1000, 150000, 100000, 4000));
    render.modWheelVibratoPercent = 100.0f;
    press(60);
    send(kControl, 1, 127);
    // The wheel glides with a 10 ms time constant. In single precision the glide stops a
    // little short of its target (the per-sample move drops below half a unit in the last
    // place at about 1.3e-5 before 1); the vibrato then swings 40 cents around the note.
    play(1000);
    EXPECT_NEAR(engine.controllers.modWheel.current, 1.0 - std::exp(-1000.0 / 441.0), 1e-4);
    play(7000);
    EXPECT_NEAR(engine.controllers.modWheel.current, 1.0f, 2e-5f);
    const double before = voice(0).positionA;
    play(32);
    const double step = (voice(0).positionA - before) / 32.0;
    const double cents = 40.0 * std::sin(2.0 * kPi * engine.vibratoPhase);
    EXPECT_NEAR(step, std::exp2(cents / 1200.0), 1e-5);
}

TEST_F(Renderer, ReleaseTimeChangesReachAReleasingNote) {
    useTape(0, constantTape(200000, 1000, 150000, 100000, 4000));
    render.releaseMs = 5000.0f;
    notes.releaseMs = 5000.0f;
    press(60);
    play(100);
    lift(60);
    play(10);
    EXPECT_EQ(voice(0).envelope.stage, EnvelopeStage::Release);
    render.releaseMs = 5.0f;
    play(32);
    EXPECT_NEAR(voice(0).envelope.releaseCoef, std::exp(-9.210441 / (5.0 * 0.001 * 44100.0)), 1e-6);
    play(300);
    EXPECT_TRUE(voice(0).envelope.isIdle());
    EXPECT_EQ(engine.activeVoiceCount(), 0);
}

}  // namespace
}  // namespace spoolcraft::test
