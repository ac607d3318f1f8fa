/*
 * Plays key, pedal, controller, bend and program messages into a voice engine and checks which
 * voice a note takes and what it leaves there: tapes, pitch, gain, pan, start position and
 * envelope. The tests set `notes` and the tape library first, because the engine is handed both
 * with an event. Free voices are expected to fill from index 0 up, so the first press is read from
 * voice(0) and the second from voice(1). Where a test needs a voice at some level, it writes the
 * level into the envelope by hand instead of rendering up to it.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "EngineFixture.h"
#include "VoiceLaws.h"
#include "dsp/Rounding.h"
#include "instrument/SettingsReaders.h"

namespace spoolcraft::test {
namespace {

class NoteHandling : public EngineFixture {
protected:
    // Model 0 gets 2000-sample tapes whose loop ends at 1800 with a crossfade of 100, and is made
    // ready. The base set-up goes first, so nothing in it can undo these settings. With 40 voices
    // allowed, a test steals only if it fills them all or lowers the limit.
    void SetUp() override {
        EngineFixture::SetUp();
        tapes.fillNotes(0, constantTape(2000, 16384, 1800, 1500, 100));
        tapes.setReady(0);
        notes.polyphony = 40;
    }
};

TEST_F(NoteHandling, NoteOnStartsAVoice) {
    press(60, 100);
    const Voice& v = voice(0);
    EXPECT_EQ(v.note, 60);
    EXPECT_EQ(v.tapeA, &tapes.set(0).noteSlot(60));
    EXPECT_EQ(v.tapeB, nullptr);  // sound B's model (violins) is not ready
    EXPECT_EQ(v.positionA, 0.0);
    // Exactly 1 because key 60 has a tape of its own and the engine runs at the tapes' 44.1 kHz;
    // at 48 kHz it would be 0.91875.
    EXPECT_EQ(v.incrementA, 1.0f);
    EXPECT_EQ(v.keyDown, 1);
    EXPECT_EQ(v.sustained, 0);
    EXPECT_EQ(v.serial, 1u);
    EXPECT_EQ(engine.noteCounter, 1u);
    EXPECT_EQ(v.envelope.stage, EnvelopeStage::Attack);
    EXPECT_EQ(v.envelope.level, 0.0f);
    EXPECT_EQ(v.envelope.attackMs, notes.attackMs);
    EXPECT_EQ(v.envelope.releaseMs, notes.releaseMs);
    EXPECT_EQ(engine.activeVoiceCount(), 1);
}

// Notes share the envelope coefficients of the last start with the same times; a change of
// a time or of the rate gives exactly what a start of its own computes.
TEST_F(NoteHandling, EveryNoteGetsTheEnvelopeOfItsOwnTimesAndRate) {
    struct Case {
        float attackMs, releaseMs, rateHz;
    };
    // The order matters. Row 2 repeats row 1 and may reuse its coefficients, then the attack, the
    // release and the rate change one at a time. Row 6 goes back to times used before, but at the
    // new rate, so values kept from 44.1 kHz would show.
    const Case cases[] = {{8, 120, 44100},  {8, 120, 44100}, {30, 120, 44100}, {30, 500, 44100},
                          {30, 500, 48000}, {8, 120, 48000}, {8, 120, 48000}};
    int key = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.attackMs << " ms, " << c.releaseMs << " ms, " << c.rateHz << " Hz");
        // Only on a real change, so that the repeated rows meet whatever the last start kept. The
        // voices must stay in place through it: after the change to 48 kHz, key 44 is looked for
        // in voice 4.
        if (engine.sampleRate != c.rateHz) engine.prepare(c.rateHz);
        notes.attackMs = c.attackMs;
        notes.releaseMs = c.releaseMs;
        press(key);
        Envelope expected;
        expected.sampleRate = c.rateHz;
        expected.start(c.attackMs, c.releaseMs);
        const Envelope& got = voice(key - 40).envelope;
        for (auto field : {&Envelope::attackMs, &Envelope::decayMs, &Envelope::sustainLevel, &Envelope::releaseMs,
                           &Envelope::attackCoef, &Envelope::attackBase, &Envelope::decayCoef, &Envelope::decayBase,
                           &Envelope::releaseCoef, &Envelope::releaseBase, &Envelope::level})
            EXPECT_EQ(got.*field, expected.*field);
        EXPECT_EQ(got.stage, EnvelopeStage::Attack);
        ++key;
    }
}

// A note takes two numbers from the generator, the wow phase first and the flutter phase second.
// The top 24 of 32 bits divided by 16777216, which is 2 to the 24th, give a phase from 0 up to but
// not including 1, without rounding in a float. The end state s2 shows that exactly two were
// drawn.
TEST_F(NoteHandling, NoteOnDrawsTheTapePhases) {
    uint32_t s = random.state;
    const uint32_t s1 = nextState(s);
    const uint32_t s2 = nextState(s1);
    press(60);
    EXPECT_FLOAT_EQ(voice(0).wowPhase, static_cast<float>(s1 >> 8) / 16777216.0f);
    EXPECT_FLOAT_EQ(voice(0).flutterPhase, static_cast<float>(s2 >> 8) / 16777216.0f);
    EXPECT_EQ(random.state, s2);
    EXPECT_EQ(voice(0).drift, 0.0f);
    EXPECT_EQ(voice(0).noise, 0.0f);
}

TEST_F(NoteHandling, VelocityZeroIsANoteOff) {
    press(60);
    send(kNoteOn, 60, 0);
    EXPECT_EQ(voice(0).keyDown, 0);
    EXPECT_EQ(voice(0).envelope.stage, EnvelopeStage::Release);
}

struct VelocityCase {
    int velocity;
    float amountPercent;
    double gain;
};

class VelocityLaw : public NoteHandling, public ::testing::WithParamInterface<VelocityCase> {};

// The amount blends between full gain and velocity / 127. Velocity 100 at 50 percent gives 1 +
// (0.7874 - 1) * 0.5 = 0.8937; at 0 percent velocity has no effect.
TEST_P(VelocityLaw, GainFollowsVelocityByTheAmount) {
    const VelocityCase c = GetParam();
    notes.velocityAmountPercent = c.amountPercent;
    press(60, c.velocity);
    EXPECT_NEAR(voice(0).velocityGain, c.gain, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, VelocityLaw,
                         ::testing::Values(VelocityCase{127, 40.0f, 1.0}, VelocityCase{1, 0.0f, 1.0},
                                           VelocityCase{64, 0.0f, 1.0}, VelocityCase{1, 100.0f, 1.0 / 127.0},
                                           VelocityCase{64, 100.0f, 64.0 / 127.0},
                                           VelocityCase{1, 40.0f, 1.0 + (1.0 / 127.0 - 1.0) * 0.4},
                                           VelocityCase{100, 50.0f, 1.0 + (100.0 / 127.0 - 1.0) * 0.5}));

class PanLaw : public NoteHandling, public ::testing::WithParamInterface<int> {};

TEST_P(PanLaw, EqualPowerLeaningWithTheKey) {
    const int key = GetParam();
    press(key);
    EXPECT_NEAR(voice(0).panLeft, laws::panLeft(key), 1e-6);
    EXPECT_NEAR(voice(0).panRight, laws::panRight(key), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Keys, PanLaw, ::testing::Values(0, 26, 27, 43, 59, 60, 61, 77, 93, 94, 127));

// The squares of a voice's two gains add up to about 2, not 1: 1.26 and 0.64 give 1.588 + 0.410 =
// 1.998. In the centre both sides are therefore near 1, just below it, and must be the same float.
TEST_F(NoteHandling, PanExtremesAndCentre) {
    press(20);
    press(60);
    press(110);
    EXPECT_NEAR(voice(0).panLeft, 1.26, 0.01);
    EXPECT_NEAR(voice(0).panRight, 0.64, 0.01);
    EXPECT_LT(voice(1).panLeft, 1.0f);
    EXPECT_NEAR(voice(1).panLeft, 0.99999, 1e-5);
    EXPECT_EQ(voice(1).panLeft, voice(1).panRight);
    EXPECT_NEAR(voice(2).panLeft, 0.64, 0.01);
    EXPECT_NEAR(voice(2).panRight, 1.26, 0.01);
}

struct TransposeCase {
    int key;
    float transpose;  // choice index: 0 "-12", 1 "0", 2 "+12"
    int tapeKey;
    int semitones;  // how far the tape is pitched
};

class Transposition : public NoteHandling, public ::testing::WithParamInterface<TransposeCase> {};

// The wanted key is the played key plus the transposition; the tape is the nearest one in 43 to
// 77, and pitch makes up the rest. Key 70 with +12 wants 82, takes tape 77 and goes up 5
// semitones, so at 48 kHz the increment is 1.33484 * 0.91875 = 1.2264.
TEST_P(Transposition, PitchesTheNearestRecordedTape) {
    const TransposeCase c = GetParam();
    prepareAt(48000.0f);
    notes.transposeSemitonesA = transposeSemitones(c.transpose);
    press(c.key);
    EXPECT_EQ(voice(0).tapeA, &tapes.set(0).noteSlot(c.tapeKey));
    EXPECT_NEAR(voice(0).incrementA, std::exp2(c.semitones / 12.0) * 44100.0 / 48000.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, Transposition,
                         ::testing::Values(TransposeCase{60, 1.0f, 60, 0}, TransposeCase{60, 0.0f, 48, 0},
                                           TransposeCase{60, 2.0f, 72, 0}, TransposeCase{70, 2.0f, 77, 5},
                                           TransposeCase{20, 0.0f, 43, -35}, TransposeCase{50, 0.0f, 43, -5},
                                           TransposeCase{100, 1.0f, 77, 23}, TransposeCase{43, 1.0f, 43, 0},
                                           TransposeCase{77, 1.0f, 77, 0}, TransposeCase{61, 1.4f, 61, 0},
                                           TransposeCase{61, 1.5f, 73, 0}));

TEST_F(NoteHandling, BothSoundsTakeTheirOwnModelAndTransposition) {
    tapes.fillNotes(3, constantTape(3000, 1000));
    tapes.setReady(3);
    notes.transposeSemitonesB = 12;
    press(50);
    EXPECT_EQ(voice(0).tapeA, &tapes.set(0).noteSlot(50));
    EXPECT_EQ(voice(0).tapeB, &tapes.set(3).noteSlot(62));
}

struct StartCase {
    int samples;
    int32_t loopEnd, loopLength, crossfade;
    float startPercent;
    double position;
};

class StartPosition : public NoteHandling, public ::testing::WithParamInterface<StartCase> {};

// The start asked for is startPercent of 132300 samples, held at loopEnd - crossfade - 8 and then
// at 0. With the loop end at 120000 and a crossfade of 4000, 100 percent stops at 115992. With 996
// and 4000 the bound is -3012, so the note starts at 0; with no crossfade it is 988.
TEST_P(StartPosition, StaysBeforeTheCrossfadeAndNeverBeforeTheTape) {
    const StartCase c = GetParam();
    tapes.set(0).noteSlot(60) = constantTape(c.samples, 100, c.loopEnd, c.loopLength, c.crossfade);
    notes.startPercent = c.startPercent;
    press(60);
    EXPECT_DOUBLE_EQ(voice(0).positionA, c.position);
}

// `start` spans 3 s of 44.1 kHz tape; the latest start is 8 samples before the crossfade. A
// rejected loop keeps its crossfade, which on a short tape would put that before sample 0.
INSTANTIATE_TEST_SUITE_P(Cases, StartPosition,
                         ::testing::Values(StartCase{200000, 150000, 100000, 4000, 0.0f, 0.0},
                                           StartCase{200000, 150000, 100000, 4000, 50.0f, 66150.0},
                                           StartCase{200000, 150000, 100000, 4000, 100.0f, 132300.0},
                                           StartCase{200000, 120000, 100000, 4000, 100.0f, 115992.0},
                                           StartCase{1000, 996, 0, 4000, 0.0f, 0.0},
                                           StartCase{1000, 996, 0, 4000, 50.0f, 0.0},
                                           StartCase{1000, 996, 0, 0, 50.0f, 988.0}));

// 64 samples is the shortest tape that sounds. A shorter one takes neither a voice nor a serial,
// so the counter stays at 0.
TEST_F(NoteHandling, TapesShorterThan64SamplesAreSilent) {
    tapes.set(0).noteSlot(60) = constantTape(63, 100);
    tapes.set(0).noteSlot(61) = constantTape(64, 100);
    press(60);
    EXPECT_EQ(engine.activeVoiceCount(), 0);
    EXPECT_EQ(engine.noteCounter, 0u);
    press(61);
    EXPECT_EQ(engine.activeVoiceCount(), 1);
}

struct ReadinessCase {
    bool readyA, readyB;
    bool sounds;
};

// Built on EngineFixture, not NoteHandling, whose SetUp already marks model 0 ready.
class Readiness : public EngineFixture, public ::testing::WithParamInterface<ReadinessCase> {};

TEST_P(Readiness, OnlyReadyModelsPlay) {
    const ReadinessCase c = GetParam();
    // Both models have tapes; only the ready flag decides.
    tapes.fillNotes(0, constantTape(2000, 16384));
    tapes.fillNotes(3, constantTape(2000, 8192));
    tapes.fillClicks(0, constantTape(100, 1000));
    tapes.fillClicks(3, constantTape(100, 1000));
    if (c.readyA) tapes.setReady(0);
    if (c.readyB) tapes.setReady(3);
    notes.keyOnClick = true;
    // Taken before the press to show that a note with no ready model draws no random numbers
    // either.
    const uint32_t before = random.state;
    press(60);
    EXPECT_EQ(engine.activeVoiceCount(), c.sounds ? 1 : 0);
    EXPECT_EQ(busyClickPlayers(), c.sounds ? 1 : 0);
    if (!c.sounds) {
        EXPECT_EQ(random.state, before);
        EXPECT_EQ(engine.noteCounter, 0u);
        return;
    }
    EXPECT_EQ(voice(0).tapeA != nullptr, c.readyA);
    EXPECT_EQ(voice(0).tapeB != nullptr, c.readyB);
}

INSTANTIATE_TEST_SUITE_P(Cases, Readiness,
                         ::testing::Values(ReadinessCase{false, false, false}, ReadinessCase{true, false, true},
                                           ReadinessCase{false, true, true}, ReadinessCase{true, true, true}));

TEST_F(NoteHandling, ModelsAreRoundedAndClamped) {
    tapes.fillNotes(2, constantTape(2000, 500));
    tapes.setReady(2);
    notes.model = dsp::roundToInt(1.6f);  // rounds to 2
    notes.modelB = 9;                     // clamps to 3, not ready
    press(60);
    EXPECT_EQ(voice(0).tapeA, &tapes.set(2).noteSlot(60));
    EXPECT_EQ(voice(0).tapeB, nullptr);
}

// --- voice choice ---

TEST_F(NoteHandling, ReleasedVoiceOfTheSameKeyIsRetriggered) {
    press(60);
    press(62);
    lift(60);
    voice(0).envelope.level = 0.4f;
    press(60);
    EXPECT_EQ(voiceOf(60), 0);
    EXPECT_EQ(engine.activeVoiceCount(), 2);
    EXPECT_EQ(voice(0).envelope.stage, EnvelopeStage::Attack);
    EXPECT_EQ(voice(0).envelope.level, 0.0f);
    EXPECT_EQ(voice(0).serial, 3u);
}

// A voice whose key is still down is not retriggered, so a second one sounds. Note-off goes by the
// key and releases both voices that play it.
TEST_F(NoteHandling, HeldKeyPressedAgainTakesASecondVoiceAndOneNoteOffEndsBoth) {
    press(60);
    press(60);
    EXPECT_EQ(voice(1).note, 60);
    EXPECT_EQ(engine.activeVoiceCount(), 2);
    lift(60);
    EXPECT_EQ(voice(0).envelope.stage, EnvelopeStage::Release);
    EXPECT_EQ(voice(1).envelope.stage, EnvelopeStage::Release);
}

TEST_F(NoteHandling, PolyOneStealsTheSoundingVoice) {
    notes.polyphony = 1;
    press(60);
    voice(0).envelope.level = 0.9f;
    press(64);
    EXPECT_EQ(voice(0).note, 64);
    EXPECT_EQ(voice(0).envelope.level, 0.0f);
    EXPECT_EQ(engine.activeVoiceCount(), 1);
    // A released voice of the key is retriggered, also with poly 1.
    lift(64);
    press(64);
    EXPECT_EQ(voice(0).note, 64);
    EXPECT_EQ(engine.activeVoiceCount(), 1);
}

TEST_F(NoteHandling, PolyIsRoundedAndHeldWithin1To40) {
    notes.polyphony = 0;  // at least 1
    press(60);
    press(62);
    EXPECT_EQ(engine.activeVoiceCount(), 1);
    // Half rounds up, so 2.5 allows 3. After the limit is raised the next two presses take free
    // voices, and only the third steals.
    notes.polyphony = dsp::roundToInt(2.5f);  // 3
    press(64);
    press(65);
    EXPECT_EQ(engine.activeVoiceCount(), 3);
    press(67);
    EXPECT_EQ(engine.activeVoiceCount(), 3);
}

struct StealCase {
    const char* name;
    // Voices 0..39 all sound, held, at level 0.5; then these changes:
    int releasedA, releasedB;  // -1 for none
    float levelA, levelB;
    int heldQuiet;  // a held voice at heldLevel, -1 for none
    float heldLevel;
    bool olderB;  // give voice releasedB the smaller serial
    int expected;
};

class Stealing : public NoteHandling, public ::testing::WithParamInterface<StealCase> {};

// Forty presses put key 40 + i into voice i with serial i + 1, so the new note gets serial 41.
// Levels are written after all the presses, since a note-on sets its own to 0. Key 100 is none of
// the sounding keys, so it cannot retrigger a voice and has to steal one.
TEST_P(Stealing, TheQuietestReleasedVoiceGoesFirst) {
    const StealCase c = GetParam();
    for (int i = 0; i < 40; ++i) press(40 + i);
    for (int i = 0; i < 40; ++i) voice(i).envelope.level = 0.5f;
    if (c.releasedA >= 0) {
        lift(40 + c.releasedA);
        voice(c.releasedA).envelope.level = c.levelA;
    }
    if (c.releasedB >= 0) {
        lift(40 + c.releasedB);
        voice(c.releasedB).envelope.level = c.levelB;
    }
    if (c.heldQuiet >= 0) voice(c.heldQuiet).envelope.level = c.heldLevel;
    if (c.olderB) voice(c.releasedB).serial = 0;
    ASSERT_EQ(engine.activeVoiceCount(), 40);
    press(100);
    EXPECT_EQ(voice(c.expected).note, 100) << c.name;
    EXPECT_EQ(voice(c.expected).serial, 41u);
    EXPECT_EQ(voice(c.expected).envelope.level, 0.0f);
    EXPECT_EQ(engine.activeVoiceCount(), 40);
}

// A held voice scores its level plus 3, a released one its level; the lowest goes, and the smaller
// serial settles a tie. With all held at 0.5 the scores are 3.5 each, so voice 0 with serial 1
// goes. Voice 25 at 0.1 scores 3.1 and goes before the rest.
INSTANTIATE_TEST_SUITE_P(Cases, Stealing,
                         ::testing::Values(
                             // 0.2 released beats 0.1 held: 0.1 + 3 > 0.2.
                             StealCase{"released before held", 7, -1, 0.2f, 0.0f, 12, 0.1f, false, 7},
                             // All held at one level: the oldest note, voice 0.
                             StealCase{"oldest held", -1, -1, 0.0f, 0.0f, -1, 0.0f, false, 0},
                             StealCase{"quietest held", -1, -1, 0.0f, 0.0f, 25, 0.1f, false, 25},
                             StealCase{"quieter of two released", 3, 9, 0.3f, 0.25f, -1, 0.0f, false, 9},
                             // Same level: the smaller serial, whatever the index.
                             StealCase{"older of two released", 3, 9, 0.3f, 0.3f, -1, 0.0f, true, 9},
                             StealCase{"older by index order", 3, 9, 0.3f, 0.3f, -1, 0.0f, false, 3}),
                         [](const ::testing::TestParamInfo<StealCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

// The limit counts sounding voices, whatever is still free. Both are held, so the quieter, voice 1
// at 0.6, is taken and voice 2 stays idle.
TEST_F(NoteHandling, FullPolyphonyStealsEvenWithIdleVoicesLeft) {
    notes.polyphony = 2;
    press(60);
    press(62);
    voice(0).envelope.level = 0.7f;
    voice(1).envelope.level = 0.6f;
    press(64);
    EXPECT_EQ(voice(1).note, 64);
    EXPECT_TRUE(voice(2).envelope.isIdle());
}

// --- pedal, all notes off ---

TEST_F(NoteHandling, PedalHoldsReleasedKeys) {
    pedal(true);
    press(60);
    press(62);
    // With the pedal down a note-off only moves the voice from keyDown to sustained, and the
    // envelope goes on. Lifting the pedal then releases the sustained voice alone.
    lift(60);
    EXPECT_EQ(voice(0).keyDown, 0);
    EXPECT_EQ(voice(0).sustained, 1);
    EXPECT_EQ(voice(0).envelope.stage, EnvelopeStage::Attack);
    pedal(false);
    EXPECT_EQ(voice(0).sustained, 0);
    EXPECT_EQ(voice(0).envelope.stage, EnvelopeStage::Release);
    // The key still down is not affected.
    EXPECT_EQ(voice(1).keyDown, 1);
    EXPECT_EQ(voice(1).envelope.stage, EnvelopeStage::Attack);
    EXPECT_FALSE(engine.sustain);
}

// A voice held by the pedal alone counts as released for a new press of its key, though its stage
// is not Release. Repeated notes under the pedal therefore reuse one voice. The sustained flag has
// to be cleared, or lifting the pedal would release a key that is down.
TEST_F(NoteHandling, PedalHeldVoiceOfTheKeyIsRetriggered) {
    pedal(true);
    press(60);
    lift(60);
    press(60);
    EXPECT_EQ(voiceOf(60), 0);
    EXPECT_EQ(engine.activeVoiceCount(), 1);
    EXPECT_EQ(voice(0).keyDown, 1);
    EXPECT_EQ(voice(0).sustained, 0);
}

struct PedalValueCase {
    uint8_t value;
    bool down;
};

class PedalValues : public NoteHandling, public ::testing::WithParamInterface<PedalValueCase> {};

TEST_P(PedalValues, DownAbove63) {
    send(kControl, 64, GetParam().value);
    EXPECT_EQ(engine.sustain, GetParam().down);
}

INSTANTIATE_TEST_SUITE_P(Values, PedalValues,
                         ::testing::Values(PedalValueCase{0, false}, PedalValueCase{63, false},
                                           PedalValueCase{64, true}, PedalValueCase{127, true}));

class AllNotesOff : public NoteHandling, public ::testing::WithParamInterface<uint8_t> {};

// Voice 0 is held by its key and voice 1 by the pedal when the message comes, so both ways of
// holding are covered. Controllers 120 and 123 act alike: the voices go into Release and are not
// cut off.
TEST_P(AllNotesOff, ReleasesEverythingAndLiftsThePedal) {
    tapes.fillClicks(0, constantTape(500, 1000));
    notes.keyOnClick = true;
    pedal(true);
    press(60);
    press(62);
    lift(62);
    send(kControl, GetParam(), 0);
    for (int i : {0, 1}) {
        EXPECT_EQ(voice(i).envelope.stage, EnvelopeStage::Release);
        EXPECT_EQ(voice(i).keyDown, 0);
        EXPECT_EQ(voice(i).sustained, 0);
    }
    EXPECT_FALSE(engine.sustain);
    EXPECT_EQ(busyClickPlayers(), 2);  // clicks play on
}

INSTANTIATE_TEST_SUITE_P(Controllers, AllNotesOff, ::testing::Values(uint8_t{120}, uint8_t{123}));

// --- controllers, bend, programs ---

TEST_F(NoteHandling, ControllersSetTheirTargets) {
    // Values are divided by 127, so 127 gives exactly 1. 0xD3 is channel pressure on the fourth
    // channel, whose value sits in the first data byte.
    send(kControl, 1, 127);
    send(0xD3, 64, 0);
    EXPECT_EQ(engine.controllers.modWheel.target, 1.0f);
    EXPECT_FLOAT_EQ(engine.controllers.pressure.target, 64.0f / 127.0f);
    EXPECT_EQ(engine.controllers.modWheel.current, 0.0f);  // glides while rendering
    pedal(true);
    send(kControl, 121, 0);
    EXPECT_EQ(engine.controllers.modWheel.target, 0.0f);
    EXPECT_EQ(engine.controllers.modWheel.current, 0.0f);
    EXPECT_EQ(engine.controllers.pressure.target, 0.0f);
    EXPECT_TRUE(engine.sustain);  // reset all controllers leaves the pedal
}

struct ControllerMessageCase {
    uint8_t status, data1, data2;
    bool taken;
};

class ControllerMessages : public NoteHandling, public ::testing::WithParamInterface<ControllerMessageCase> {};

// The upper half of the status decides: 0xB and 0xD are taken, with 0xBF showing that the channel
// does not matter. The others are left, including 0x40, which is no status byte. send() answers -1
// because none of these choose a program.
TEST_P(ControllerMessages, UpdateTakesControlChangesAndPressure) {
    const ControllerMessageCase c = GetParam();
    EXPECT_EQ(engine.updateController(c.status, c.data1, c.data2), c.taken);
    EXPECT_EQ(send(c.status, c.data1, c.data2), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerMessages,
    ::testing::Values(ControllerMessageCase{0xB0, 7, 100, true}, ControllerMessageCase{0xBF, 1, 10, true},
                      ControllerMessageCase{0xD0, 10, 0, true}, ControllerMessageCase{0xA0, 60, 10, false},
                      ControllerMessageCase{0xF8, 0, 0, false}, ControllerMessageCase{0x40, 1, 1, false}));

TEST_F(NoteHandling, PolyPressureAndSystemMessagesChangeNothing) {
    press(60);
    const VoiceEngine before = engine;
    for (uint8_t status : {uint8_t{0xA0}, uint8_t{0xF0}, uint8_t{0xF8}, uint8_t{0xFF}, uint8_t{0x3C}})
        send(status, 60, 100);
    EXPECT_EQ(engine.controllers.modWheel.target, before.controllers.modWheel.target);
    EXPECT_EQ(engine.controllers.pressure.target, before.controllers.pressure.target);
    EXPECT_EQ(engine.activeVoiceCount(), 1);
    EXPECT_EQ(voice(0).keyDown, 1);
}

struct BendCase {
    uint8_t lsb, msb;
    float range;
    double semitones;
};

class PitchBend : public NoteHandling, public ::testing::WithParamInterface<BendCase> {};

// The bend value is msb * 128 + lsb with 8192 as the centre. Msb 96 gives 12288, which is (12288 -
// 8192) / 8192 = 0.5 of a range of 12, or 6 semitones. The top value 16383 stays just short of the
// full range, the bottom one reaches it.
TEST_P(PitchBend, ScalesTheFourteenBitValueByTheRoundedRange) {
    const BendCase c = GetParam();
    notes.bendRangeSemitones = dsp::roundToInt(c.range);
    send(0xE5, c.lsb, c.msb);
    EXPECT_NEAR(engine.pitchBendSemitones, c.semitones, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, PitchBend,
                         ::testing::Values(BendCase{0, 64, 2.0f, 0.0}, BendCase{127, 127, 2.0f, 8191.0 / 8192.0 * 2.0},
                                           BendCase{0, 0, 2.0f, -2.0}, BendCase{0, 0, 12.0f, -12.0},
                                           BendCase{0, 96, 12.0f, 6.0}, BendCase{0, 0, 2.5f, -3.0},
                                           BendCase{127, 127, 0.0f, 0.0}, BendCase{1, 64, 12.0f, 12.0 / 8192.0}));

struct ProgramCase {
    uint8_t status, data1, data2;
    int program;
};

class ProgramSelection : public NoteHandling, public ::testing::WithParamInterface<ProgramCase> {};

// send() returns the program asked for, or -1. A program change carries it in the first data byte,
// controller 3 in its value. The number is only reported here, so the sounding voice keeps its
// key.
TEST_P(ProgramSelection, AsksTheInstrumentAndLeavesVoicesSounding) {
    const ProgramCase c = GetParam();
    press(60);
    EXPECT_EQ(send(c.status, c.data1, c.data2), c.program);
    EXPECT_EQ(engine.activeVoiceCount(), 1);
    EXPECT_EQ(voice(0).keyDown, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramSelection,
                         ::testing::Values(ProgramCase{0xB0, 3, 5, 5}, ProgramCase{0xB9, 3, 127, 127},
                                           ProgramCase{0xC0, 12, 0, 12}, ProgramCase{0xCF, 0, 99, 0},
                                           ProgramCase{0xB0, 4, 5, -1}, ProgramCase{0x90, 3, 0, -1},
                                           ProgramCase{0xE0, 3, 64, -1}));

// Kept steal scores and voice counts (the instrument's block) against looking at every voice
// at each note-on, the reference: a seeded stream of chords into free voices and chords that
// steal, releases, the pedal and renders between them, played into two engines; the same
// voice takes every note, the voices end the same, and each key's set of voices stays that
// of the voices' notes.
TEST_F(NoteHandling, KeptChoiceChoosesAsLookingAtEveryVoice) {
    // Each engine needs its own generator in the same state, since a note-on draws from it; one
    // shared generator would give the two engines different phases.
    VoiceEngine kept = engine;
    dsp::RandomGenerator keptRandom = random;
    notes.polyphony = 12;
    // A fixed seed makes each run play the same stream. The low 8 bits are dropped because in this
    // kind of generator they repeat after short periods.
    uint32_t state = 5u;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const auto both = [&](uint8_t status, uint8_t data1, uint8_t data2) {
        send(status, data1, data2);
        kept.handleEvent(status, data1, data2, notes, tapes.library, keptRandom);
    };
    int noteOns = 0;
    for (int block = 0; block < 300; ++block) {
        if (block % 10 == 0) {  // every voice free: a chord into free voices, then steals
            engine.reset();
            kept.reset();
        }
        // Only this engine keeps scores, switched on for the block's events and renders and off
        // again before the comparison. The other one is the reference.
        kept.keepStealScores(true);
        const int events = static_cast<int>(next() % 30);
        for (int e = 0; e < events; ++e) {
            // Every tenth block has note-ons only and uses no random number for the choice.
            // Elsewhere 10 in 16 events are note-ons, 4 are note-offs, and one each puts the pedal
            // down or up.
            const uint32_t what = block % 10 == 0 ? 0 : next() % 16;
            const auto key = static_cast<uint8_t>(30 + next() % 40);
            if (what < 10) {
                // Velocity runs from 1 to 127, because 0 would turn the note-on into a note-off.
                both(kNoteOn, key, static_cast<uint8_t>(1 + next() % 127));
                ++noteOns;
            } else if (what < 14) {
                both(kNoteOff, key, 0);
            } else {
                both(kControl, 64, what == 14 ? 127 : 0);
            }
            // A render moves the levels, so kept scores that did not follow could pick another
            // voice at a later steal.
            if (next() % 8 == 0) {  // a render between events, as at an event's frame
                renderBlock(engine, 7, render, random);
                renderBlock(kept, 7, render, keptRandom);
            }
        }
        renderBlock(engine, 64, render, random);
        renderBlock(kept, 64, render, keptRandom);
        kept.keepStealScores(false);
        ASSERT_TRUE(engine.keyIndexMatchesVoices()) << "block " << block;
        ASSERT_TRUE(kept.keyIndexMatchesVoices()) << "block " << block;
        for (int i = 0; i < VoiceEngine::kVoiceCount; ++i) {
            const Voice& a = engine.voices[static_cast<size_t>(i)];
            const Voice& b = kept.voices[static_cast<size_t>(i)];
            ASSERT_EQ(a.note, b.note) << "block " << block << " voice " << i;
            ASSERT_EQ(a.serial, b.serial) << "block " << block << " voice " << i;
            ASSERT_EQ(a.envelope.level, b.envelope.level) << "block " << block << " voice " << i;
        }
    }
    // Makes sure the stream had enough to test. With 14.5 events a block on average, 30 blocks of
    // note-ons and 270 mixed ones give about 435 + 2447 = 2882.
    EXPECT_GT(noteOns, 2000);
}

// Keys a direct call can give beyond the MIDI bytes, and the last byte: each sounds, goes
// up and retriggers as a MIDI key does, side by side with a MIDI key.
TEST_F(NoteHandling, KeysOutsideTheMidiBytesPlayAsAnyKey) {
    // Cut to 8 bits, -5 would become 251, 256 would become 0 and 1000 would become 232, so looking
    // voices up by such a byte would mix up keys. noteOn and noteOff are called directly because a
    // message carries only bytes.
    for (const int key : {-5, 255, 256, 1000}) {
        engine.reset();
        press(60);
        engine.noteOn(key, 100, notes, tapes.library, random);
        ASSERT_EQ(voice(1).note, key);
        EXPECT_EQ(voice(1).keyDown, 1);
        engine.noteOff(key, notes, tapes.library, random);
        EXPECT_EQ(voice(1).keyDown, 0) << key;
        EXPECT_EQ(voice(0).keyDown, 1) << key;
        engine.noteOn(key, 100, notes, tapes.library, random);
        EXPECT_EQ(voice(1).note, key) << "the released voice of the key is retriggered";
        EXPECT_EQ(engine.activeVoiceCount(), 2);
        EXPECT_TRUE(engine.keyIndexMatchesVoices()) << key;
    }
}

}  // namespace
}  // namespace spoolcraft::test
