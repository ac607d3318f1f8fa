// What a held note sounds like through the shipped plug-in: level, pan, velocity and blend
// on constant tapes, the one-shot length, the loop with its crossfade on a ramp and on a
// sine, and the 32-frame chunks of the control rate.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "tests/instrument/PlayingTest.h"

namespace spoolcraft::test {
namespace {

using namespace tapes;

constexpr double kPi = std::numbers::pi;

struct HeldCase {
    const char* name;
    int key;
    int velocity;
    int velocityAmountPercent;
    int blendPercent;
    Layout layout;
};

class HeldNote : public PlayingTest, public ::testing::WithParamInterface<HeldCase> {};

// Sound A is the choir (one value per key), sound B the violins (4096); keys outside 43..77
// read the nearest tape, whose value is the same at any pitch.
TEST_P(HeldNote, SoundsAtTheLevelOfPanVelocityAndBlend) {
    const HeldCase c = GetParam();
    layout = c.layout;
    set(kVelAmp, std::to_string(c.velocityAmountPercent));
    set(kBlend, std::to_string(c.blendPercent));
    const auto key = static_cast<uint8_t>(c.key);
    const std::vector<float> out = play(640, {{0, noteOn(0, key, static_cast<uint8_t>(c.velocity))}});

    const int tapeKey = std::clamp(c.key, 43, 77);
    const double expected = monoHeld(c.key, laws::velocityGain(c.velocity, c.velocityAmountPercent), c.blendPercent,
                                     choirValue(tapeKey), kViolinValue);
    EXPECT_GT(out[0], 0.0f) << "the first frame carries the first attack step";
    for (int f = kSteadyFrame; f < 640; ++f)
        ASSERT_NEAR(out[static_cast<size_t>(f)], expected, floatTolerance(expected)) << "frame " << f;
}

INSTANTIATE_TEST_SUITE_P(Table, HeldNote,
                         ::testing::Values(HeldCase{"KeySixtyFullVelocity", 60, 127, 0, 0, Layout::SameBuffer},
                                           HeldCase{"KeySixtyOnOneOutput", 60, 127, 0, 0, Layout::OneOutput},
                                           HeldCase{"LowKeyLeansLeft", 48, 127, 0, 0, Layout::SameBuffer},
                                           HeldCase{"KeyBelowTheTapesPanClamped", 20, 127, 0, 0, Layout::SameBuffer},
                                           HeldCase{"KeyAboveTheTapesPanClamped", 100, 127, 0, 0, Layout::SameBuffer},
                                           HeldCase{"VelocityHalfWayFullAmount", 60, 64, 100, 0, Layout::SameBuffer},
                                           HeldCase{"VelocityOneFullAmount", 60, 1, 100, 0, Layout::SameBuffer},
                                           HeldCase{"VelocityHalfAmount", 72, 32, 50, 0, Layout::SameBuffer},
                                           HeldCase{"VelocityIgnoredWithoutAmount", 60, 1, 0, 0, Layout::SameBuffer},
                                           HeldCase{"BlendQuarter", 60, 127, 0, 25, Layout::SameBuffer},
                                           HeldCase{"BlendHalf", 60, 127, 0, 50, Layout::SameBuffer},
                                           HeldCase{"BlendFullIsSoundBAlone", 60, 127, 0, 100, Layout::SameBuffer}),
                         [](const auto& info) { return std::string(info.param.name); });

// Key 60 at velocity 127 reading 16384 gives each side about 0.25 (both pan gains are just
// below 1); the mono block receives both sides.
TEST_F(PlayingTest, KeySixtyGivesAQuarterOfFullScaleToEachSide) {
    const std::vector<float> out = play(256, {{0, noteOn(0, 60, 127)}});
    EXPECT_NEAR(out[200], 0.25 + 0.25, 1e-4);
    EXPECT_LT(out[200], 0.5f);
}

// Two distinct buffers take the effects chain, whose limiter delays everything by 47 frames;
// the mono block of the same note starts at once.
TEST_F(PlayingTest, OnlyStereoBlocksPassTheEffectsChain) {
    layout = Layout::Stereo;
    const std::vector<float> stereo = play(128, {{0, noteOn(0, 60, 127)}});
    for (int f = 0; f < 47; ++f) ASSERT_EQ(stereo[static_cast<size_t>(f)], 0.0f) << f;
    EXPECT_NE(stereo[100], 0.0f);
    EXPECT_GT(std::fabs(stereo[100] - monoHeld(60, 1.0, 0.0, choirValue(60))), 1e-3);
}

struct OneShotCase {
    const char* name;
    const char* model;
    const char* loopMode;
    int tapeSamples;
};

class OneShot : public PlayingTest, public ::testing::WithParamInterface<OneShotCase> {};

// Started at 0 with step 1, a tape of c samples sounds for c - 5 frames; then the voice
// ends although the key is held, and the later note-off has no tape left to click.
TEST_P(OneShot, PlaysTheTapeOnceAndEnds) {
    const OneShotCase c = GetParam();
    set(kModel, c.model);
    set(kModelB, c.model);
    set(kLoop, c.loopMode);
    set(kKeyOff, "On");
    set(kKeyOffLevel, "100");
    const int heard = c.tapeSamples - 5;
    const int frames = heard + 300;
    const std::vector<float> out = play(frames, {{0, noteOn(0, 60, 127)}, {heard + 100, noteOff(0, 60)}});
    EXPECT_NE(out[static_cast<size_t>(heard - 1)], 0.0f);
    for (int f = heard; f < frames; ++f) ASSERT_EQ(out[static_cast<size_t>(f)], 0.0f) << "frame " << f;
}

INSTANTIATE_TEST_SUITE_P(Table, OneShot,
                         ::testing::Values(OneShotCase{"OneShotMode", "Choir", "One Shot", kChoirSamples},
                                           OneShotCase{"RejectedLoopInLoopMode", "Violins", "Loop", kViolinSamples}),
                         [](const auto& info) { return std::string(info.param.name); });

// The cello ramp of key 43 reads its own position. Over the crossfade the read at p fades
// out by cos t and the read one loop length earlier fades in by sin t; reaching loopEnd,
// the position jumps back by the loop length, where the faded-in read already was.
TEST_F(PlayingTest, LoopCrossfadesIntoTheJump) {
    set(kModel, "Cello");
    constexpr int kFrames = kCelloLoopEnd + 2000;
    const std::vector<float> out = play(kFrames, {{0, noteOn(0, 43, 127)}});
    constexpr double fadeStart = kCelloLoopEnd - kCelloCrossfade;
    for (int f = kSteadyFrame; f < kFrames; ++f) {
        const double p = f < kCelloLoopEnd ? f : f - kCelloLoopLength;
        double read = p;
        if (p >= fadeStart) {
            const double t = (p - fadeStart) / kCelloCrossfade * kPi / 2.0;
            read = std::cos(t) * p + std::sin(t) * (p - kCelloLoopLength);
        }
        const double expected = monoHeld(43, 1.0, 0.0, read);
        ASSERT_NEAR(out[static_cast<size_t>(f)], expected, floatTolerance(expected)) << "frame " << f;
    }
    EXPECT_NEAR(out[kCelloLoopEnd], monoHeld(43, 1.0, 0.0, kCelloLoopEnd - kCelloLoopLength), 1e-5);
}

// A loop over whole periods of a sine, here jumping at a zero crossing where the sine
// steps most: no frame-to-frame step through three loops is larger than the tape's own
// largest step. Inside the crossfade the reads at p and p - loopLength are the same sample,
// so the equal-power law scales it by cos t + sin t; the bound takes that gain, plus 0.2 %
// for the gain's own change from one frame to the next.
TEST_F(PlayingTest, WholePeriodLoopHasNoStepAtTheJump) {
    set(kModel, "Flute");
    constexpr int kFrames = kFluteLoopEnd + 3 * kFluteLoopLength;
    const std::vector<float> out = play(kFrames, {{0, noteOn(0, 60, 127)}});

    double tapeStep = 0.0;
    for (int i = 0; i + 1 < kFluteSamples; ++i)
        tapeStep = std::max(tapeStep, std::fabs(static_cast<double>(sineSample(i + 1)) - sineSample(i)));
    const double perSample = monoHeld(60, 1.0, 0.0, 1.0);
    constexpr int kLoopStart = kFluteLoopEnd - kFluteLoopLength;
    constexpr int kFadeStart = kFluteLoopEnd - kFluteCrossfade;
    const auto position = [](int f) {
        return f < kFluteLoopEnd ? f : kLoopStart + (f - kFluteLoopEnd) % kFluteLoopLength;
    };
    const auto fadeGain = [](int p) {
        const double t = static_cast<double>(p - kFadeStart) / kFluteCrossfade * kPi / 2.0;
        return p < kFadeStart ? 1.0 : std::cos(t) + std::sin(t);
    };
    int jumps = 0;
    for (int f = kSteadyFrame; f + 1 < kFrames; ++f) {
        const int p = position(f);
        const int q = position(f + 1);
        const double step = std::fabs(out[static_cast<size_t>(f + 1)] - out[static_cast<size_t>(f)]);
        const double bound = tapeStep * perSample * std::max(fadeGain(p), fadeGain(q)) * 1.002 + 1e-6;
        ASSERT_LE(step, bound) << "frames " << f << " to " << f + 1 << " (positions " << p << ", " << q << ")";
        if (q < p) {
            ++jumps;
            EXPECT_NEAR(out[static_cast<size_t>(f + 1)], perSample * sineSample(q), 1e-5) << "after the jump";
        }
    }
    EXPECT_EQ(jumps, 3);
}

struct ChunkCase {
    const char* name;
    std::vector<int> eventFrames;  // within each block of 70 frames
    std::vector<int> chunkStarts;
};

class Chunking : public PlayingTest, public ::testing::WithParamInterface<ChunkCase> {};

// Pitch is computed once per chunk of at most 32 frames, counted from the start of each
// span between events. At 4 kHz a deep, fast vibrato moves the step of the cello ramp from
// chunk to chunk, and the ramp shows the step: constant inside a chunk, changing between.
// Key 31 an octave down reads the tape of key 43 two octaves down, so that the positions,
// and with them the rounding of the read-back steps, stay small.
TEST_P(Chunking, PitchHoldsForChunksOfThirtyTwoFramesFromEachSpan) {
    const ChunkCase c = GetParam();
    constexpr int kBlock = 70;
    constexpr int kBlocks = 20;
    restartAt(4000.0f);
    set(kModel, "Cello");
    set(kTransposeA, "-12");
    set(kModWheelVib, "100");
    set(kVibSpeed, "10");
    std::vector<TimedMessage> messages = {{0, noteOn(0, 31, 127)}, {0, controlChange(0, 1, 127)}};
    for (int b = 1; b < kBlocks; ++b)
        for (int e : c.eventFrames) {
            messages.push_back({b * kBlock + e, controlChange(0, 1, 127)});  // changes nothing
        }
    const std::vector<float> out = play(kBlock * kBlocks, messages, kBlock);

    const double perSample = monoHeld(31, 1.0, 0.0, 1.0);
    // The engine interpolates in 32-bit floats, whose spacing near position 4000 is 0.0005,
    // so a step read back carries up to about 0.001 samples of rounding; the vibrato moves
    // the step by up to 0.03 from one full chunk to the next.
    constexpr double kStepNoise = 0.002;
    int boundaries = 0, moved = 0;
    for (int b = 8; b < kBlocks; ++b) {  // the modulation wheel has glided to full depth
        std::vector<double> step;
        for (int f = 0; f + 1 < kBlock; ++f)
            step.push_back((double(out[size_t(b * kBlock + f + 1)]) - out[size_t(b * kBlock + f)]) / perSample);
        std::vector<int> starts = c.chunkStarts;
        starts.push_back(kBlock - 1);
        double previous = 0.0;
        for (size_t k = 0; k + 1 < starts.size(); ++k) {
            const double chunkStep = step[size_t(starts[k])];
            for (int f = starts[k]; f < starts[k + 1]; ++f)
                ASSERT_NEAR(step[size_t(f)], chunkStep, kStepNoise) << "block " << b << " frame " << f;
            if (k > 0) {
                ++boundaries;
                moved += std::fabs(chunkStep - previous) > 2.0 * kStepNoise ? 1 : 0;
            }
            previous = chunkStep;
        }
    }
    EXPECT_GE(moved * 2, boundaries) << "the vibrato should move the step at most chunk boundaries";
}

INSTANTIATE_TEST_SUITE_P(Table, Chunking,
                         ::testing::Values(ChunkCase{"WholeBlock", {}, {0, 32, 64}},
                                           ChunkCase{"EventAtTen", {10}, {0, 10, 42}},
                                           ChunkCase{"EventAtForty", {40}, {0, 32, 40}},
                                           ChunkCase{"TwoEventsAtTen", {10, 10}, {0, 10, 42}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spoolcraft::test
