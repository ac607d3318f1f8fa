// Pitch through the shipped plug-in, read off the cello ramps: a ramp's output at frame f
// is its offset plus the position f * step, so the slope is the playback step. At 44.1 kHz
// a key on its own tape steps 1; a semitone is a factor 2^(1/12).
#include <cmath>
#include <string>
#include <vector>

#include "tests/instrument/PlayingTest.h"

namespace spoolcraft::test {
namespace {

using namespace tapes;

// The ramp heard from a note that started at frame 0, its sound reading `tapeKey` with the
// given step, weighted as sound A (blend 0) or sound B (blend 100).
void expectRamp(const std::vector<float>& out, int key, int tapeKey, double step, int blendPercent) {
    for (int f = kSteadyFrame; f < static_cast<int>(out.size()); ++f) {
        const double read = rampOffset(tapeKey) + f * step;
        const double expected =
            blendPercent == 0 ? monoHeld(key, 1.0, 0.0, read) : monoHeld(key, 1.0, 100.0, 0.0, read);
        ASSERT_NEAR(out[static_cast<size_t>(f)], expected, floatTolerance(expected)) << "frame " << f;
    }
}

struct PitchCase {
    const char* name;
    int bendLsb;
    int bendMsb;
    int bendRange;
    int tuneCents;
    int tapeSpeedPercent;
};

class Pitch : public PlayingTest, public ::testing::WithParamInterface<PitchCase> {};

// cents = tune + tape speed * 12 + bend * 100; the bend is (value - 8192) / 8192 of the
// rounded range, without smoothing.
TEST_P(Pitch, BendTuneAndTapeSpeedMoveTheStep) {
    const PitchCase c = GetParam();
    set(kModel, "Cello");
    set(kBend, std::to_string(c.bendRange));
    set(kTune, std::to_string(c.tuneCents));
    set(kTapeSpeed, std::to_string(c.tapeSpeedPercent));
    const MidiMessage bend{0, 0xE0, static_cast<uint8_t>(c.bendLsb), static_cast<uint8_t>(c.bendMsb)};
    const std::vector<float> out = play(1024, {{0, bend}, {0, noteOn(0, 60, 127)}});
    const double cents =
        c.tuneCents + c.tapeSpeedPercent * 12.0 + laws::bendSemitones(c.bendLsb, c.bendMsb, c.bendRange) * 100.0;
    expectRamp(out, 60, 60, std::exp2(cents / 1200.0), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Pitch,
                         ::testing::Values(PitchCase{"CentreBendIsZero", 0, 64, 2, 0, 0},               // 0x2000
                                           PitchCase{"TopBendIsJustBelowTheRange", 127, 127, 2, 0, 0},  // 8191/8192 * 2
                                           PitchCase{"BottomBendIsTheWholeRange", 0, 0, 2, 0, 0},       // -2
                                           PitchCase{"OctaveDownWithRangeTwelve", 0, 0, 12, 0, 0},
                                           PitchCase{"TopBendWithRangeTwelve", 127, 127, 12, 0, 0},
                                           PitchCase{"ThreeQuartersUp", 0, 96, 12, 0, 0},  // +6
                                           PitchCase{"RangeZeroDoesNotBend", 0, 0, 0, 0, 0},
                                           PitchCase{"OddRange", 0, 32, 7, 0, 0},  // -3.5
                                           PitchCase{"TuneUpAHundredCents", 0, 64, 2, 100, 0},
                                           PitchCase{"TapeSpeedMinusHalfWithBend", 0, 96, 2, 0, -50}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TransposeCase {
    const char* name;
    int key;
    const char* transpose;  // "-12", "0", "+12"
    bool soundB;
    int tapeKey;    // the key m clamped into 43..77
    int semitones;  // m - tapeKey, played as a change of speed
};

class Transposition : public PlayingTest, public ::testing::WithParamInterface<TransposeCase> {};

TEST_P(Transposition, PlaysTheNearestTapeAtTheKeysPitch) {
    const TransposeCase c = GetParam();
    if (c.soundB) {
        set(kModelB, "Cello");
        set(kTransposeB, c.transpose);
        set(kBlend, "100");
    } else {
        set(kModel, "Cello");
        set(kTransposeA, c.transpose);
    }
    const std::vector<float> out = play(1024, {{0, noteOn(0, static_cast<uint8_t>(c.key), 127)}});
    expectRamp(out, c.key, c.tapeKey, std::exp2(c.semitones / 12.0), c.soundB ? 100 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Transposition,
                         ::testing::Values(TransposeCase{"OwnTape", 60, "0", false, 60, 0},
                                           TransposeCase{"OctaveDownReadsAnotherTape", 65, "-12", false, 53, 0},
                                           TransposeCase{"OctaveUpReadsAnotherTape", 50, "+12", false, 62, 0},
                                           TransposeCase{"OctaveUpPastTheTopTape", 70, "+12", false, 77, 5},
                                           TransposeCase{"OctaveDownFarBelowTheTapes", 20, "-12", false, 43, -35},
                                           TransposeCase{"BelowTheTapes", 30, "0", false, 43, -13},
                                           TransposeCase{"AboveTheTapes", 90, "0", false, 77, 13},
                                           TransposeCase{"SoundBOctaveUpPastTheTop", 70, "+12", true, 77, 5},
                                           TransposeCase{"SoundBOctaveDown", 60, "-12", true, 48, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Tapes always play as 44.1 kHz recordings: after the host moves to 48 kHz (and the next
// prepare re-times everything), a key on its own tape steps 44100 / 48000 per frame.
TEST_F(PlayingTest, ANewSampleRateRepitchesTheTapes) {
    restartAt(48000.0f);
    set(kModel, "Cello");
    const std::vector<float> out = play(1024, {{0, noteOn(0, 60, 127)}});
    expectRamp(out, 60, 60, 44100.0 / 48000.0, 0);
}

}  // namespace
}  // namespace spoolcraft::test
