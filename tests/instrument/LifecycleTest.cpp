// The instrument's life through the shipped plug-in: prepare and reset as the host switches
// it on and changes its rate, the resets after program and state loads, envelopes re-timed
// for a new rate, events at one frame, and mono blocks that skip the effects. The tapes load
// synchronously (SPOOLCRAFT_SYNC_LOAD is set for this program), so every note of a model
// in the manifest sounds from the first block on.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "instrument/ParameterIndex.h"
#include "tests/instrument/PlayingSupport.h"
#include "tests/support/PluginHost.h"
#include "tests/tapes/ContentFolderFixture.h"
#include "tests/tapes/TestFiles.h"

namespace spoolcraft::test {
namespace {

constexpr int32_t kBlockFrames = 512;
constexpr int16_t kKey60Value = 8000;
constexpr int16_t kKey64Value = 3000;

MidiMessage pitchBend(int32_t frame, int value14) {
    return MidiMessage{frame, 0xE0, static_cast<uint8_t>(value14 & 0x7F), static_cast<uint8_t>(value14 >> 7)};
}
// With the default range of 2 semitones: a quarter of the way up is one semitone exactly.
constexpr int kBendOneSemitone = 8192 + 4096;
constexpr int kBendCentre = 8192;

// Key 60 constant, key 64 constant, key 67 a ramp rising by one per sample, whose slope in
// the output is the voice's read step.
void writeContent() {
    clearContent();
    writeContentFile("tapes.txt", "tape choir\nnote 60 0 0 0 1.0\nnote 64 0 0 0 1.0\nnote 67 0 0 0 1.0\n");
    writeConstantTape("choir", "60", kKey60Value, 8192);
    writeConstantTape("choir", "64", kKey64Value, 8192);
    std::vector<int16_t> ramp(16384);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i);
    writeContentFile("Tapes/choir/67.wav", pcm16MonoWav(ramp));
}

// The read step of a ramp tape's voice between two frames of a mono block in its sustain.
double readStep(const std::vector<float>& block, size_t from, size_t to, int key) {
    return (static_cast<double>(block[to]) - block[from]) / static_cast<double>(to - from) * 32768.0 / monoPanGain(key);
}

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { writeContent(); }

    std::unique_ptr<PluginHost> openHost(float rate) {
        auto host = std::make_unique<PluginHost>(PluginHost::modulePath());
        EXPECT_TRUE(host->ok()) << host->error();
        host->setSampleRate(rate);
        host->setBlockSize(kBlockFrames);
        return host;
    }

    // Wow, flutter and drift off, so that a voice reads at exactly its pitch.
    static void steadyTape(PluginHost& host) { setPlain(host, kAge, "0"); }

    static std::vector<float> play(PluginHost& host, const std::vector<MidiMessage>& events = {}) {
        if (!events.empty()) host.sendMidi(events);
        return playMono(host, kBlockFrames);
    }
};

// --- Prepare and reset ---

TEST_F(Lifecycle, ResumeResetsSoundingNotes) {
    auto host = openHost(44100.0f);
    host->resume();
    play(*host, {noteOn(0, 60, 127)});
    EXPECT_NEAR(play(*host).back(), heldLevel(kKey60Value), 1e-6);
    host->suspend();
    host->resume();
    EXPECT_EQ(peakOf(play(*host)), 0.0f);
}

// The first block after a rate change prepares before it handles its events: the note
// sounding before is gone, and the note of this block already has the new rate's attack.
TEST_F(Lifecycle, RateChangePreparesAndResetsBeforeTheNextBlocksEvents) {
    auto host = openHost(44100.0f);
    host->setParameter(kAttack, 0.0f);  // 1 ms
    host->resume();
    play(*host, {noteOn(0, 64, 127)});
    EXPECT_NEAR(play(*host).back(), heldLevel(kKey64Value, 64), 1e-6);

    host->setSampleRate(88200.0f);
    const std::vector<float> block = play(*host, {noteOn(100, 60, 127)});
    for (size_t f = 0; f < 100; ++f) ASSERT_EQ(block[f], 0.0f) << "frame " << f;
    const float full = heldLevel(kKey60Value);
    size_t reached = 0;
    while (reached < block.size() && block[reached] < full * (1.0f - 1e-5f)) ++reached;
    // 1 ms at 88.2 kHz is 88.2 steps: full level in the 89th.
    EXPECT_EQ(reached - 100 + 1, 89u);
}

struct RateCase {
    float rate;
    int attackSteps;   // 1 ms: the first whole number of steps not below 0.001 * rate; 0 when
                       // that product is whole, where rounding decides
    int releaseSteps;  // 5 ms from level 1: 0.005 * rate * ln(1.0001/0.0006) / ln(1.0001/0.0001), rounded up
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.rate << " Hz"; }

class EnvelopeRetiming : public Lifecycle, public ::testing::WithParamInterface<RateCase> {};

TEST_P(EnvelopeRetiming, EnvelopesFollowTheRateOfTheLatestPrepare) {
    const RateCase& c = GetParam();
    auto host = openHost(96000.0f);
    host->setParameter(kAttack, 0.0f);   // 1 ms
    host->setParameter(kRelease, 0.0f);  // 5 ms
    host->resume();
    play(*host, {noteOn(0, 60, 127)});
    play(*host, {noteOff(0, 60)});

    host->suspend();
    host->setSampleRate(c.rate);
    host->resume();
    const float full = heldLevel(kKey60Value);
    const std::vector<float> attack = play(*host, {noteOn(0, 60, 127)});
    if (c.attackSteps > 0) {
        size_t reached = 0;
        while (reached < attack.size() && attack[reached] < full * (1.0f - 1e-5f)) ++reached;
        EXPECT_EQ(reached + 1, static_cast<size_t>(c.attackSteps));
    }
    EXPECT_NEAR(play(*host).back(), full, 1e-6);

    const std::vector<float> release = play(*host, {noteOff(0, 60)});
    size_t ended = 0;
    while (ended < release.size() && release[ended] != 0.0f) ++ended;
    EXPECT_EQ(ended + 1, static_cast<size_t>(c.releaseSteps));
    for (size_t f = ended; f < release.size(); ++f) ASSERT_EQ(release[f], 0.0f) << "frame " << f;
}

INSTANTIATE_TEST_SUITE_P(Rates, EnvelopeRetiming,
                         ::testing::Values(RateCase{22050.0f, 23, 89}, RateCase{44100.0f, 45, 178},
                                           RateCase{48000.0f, 0, 194}, RateCase{88200.0f, 89, 356}));

// What asks for a reset before the next block, and what does not.
struct ResetCase {
    const char* name;
    void (*apply)(PluginHost& host);
    bool resets;
};

void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class ResetRequests : public Lifecycle, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetRequests, ResetStopsTheVoicesButKeepsThePitchBend) {
    const ResetCase& c = GetParam();
    auto host = openHost(44100.0f);
    steadyTape(*host);
    host->resume();
    play(*host, {pitchBend(0, kBendOneSemitone), noteOn(0, 67, 127)});
    const std::vector<float> bent = play(*host);
    EXPECT_NEAR(readStep(bent, 100, 500, 67), std::exp2(1.0 / 12.0), 1e-4);

    c.apply(*host);
    steadyTape(*host);  // a program brings its own age back
    const std::vector<float> after = play(*host);
    if (!c.resets) {
        EXPECT_NE(after.back(), 0.0f);
        return;
    }
    EXPECT_EQ(peakOf(after), 0.0f);
    // The bend is not the reset's: a new note plays at the bent pitch.
    play(*host, {noteOn(0, 67, 127)});
    EXPECT_NEAR(readStep(play(*host), 100, 500, 67), std::exp2(1.0 / 12.0), 1e-4);
    // And it is still the bend: back at the centre the tape plays at its own pitch.
    play(*host, {pitchBend(0, kBendCentre)});
    EXPECT_NEAR(readStep(play(*host), 100, 500, 67), 1.0, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ResetRequests,
    ::testing::Values(
        ResetCase{"hostProgramChange", [](PluginHost& host) { host.setProgram(0); }, true},
        ResetCase{"stateLoad", [](PluginHost& host) { host.setChunk(host.getChunk()); }, true},
        ResetCase{"bulkValueLoad", [](PluginHost& host) { host.setPlainValues(host.getPlainValues()); }, true},
        // Program selection over MIDI changes the values only; the chord rings on.
        ResetCase{"midiProgramChange", [](PluginHost& host) { host.sendMidi({programChange(0, 0)}); }, false}),
    [](const ::testing::TestParamInfo<ResetCase>& info) { return std::string(info.param.name); });

// --- Block composition ---

struct SameFrameCase {
    const char* name;
    std::vector<MidiMessage> events;
    float held;  // the level once the attack is over
};

void PrintTo(const SameFrameCase& c, std::ostream* os) { *os << c.name; }

class EventsAtOneFrame : public Lifecycle, public ::testing::WithParamInterface<SameFrameCase> {};

TEST_P(EventsAtOneFrame, AreHandledThereInTheirOrder) {
    const SameFrameCase& c = GetParam();
    auto host = openHost(44100.0f);
    host->resume();
    const std::vector<float> first = play(*host, c.events);
    for (size_t f = 0; f < 100; ++f) ASSERT_EQ(first[f], 0.0f) << "frame " << f;
    EXPECT_EQ(first[100] != 0.0f, c.held != 0.0f);
    EXPECT_NEAR(play(*host).back(), c.held, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventsAtOneFrame,
    ::testing::Values(SameFrameCase{"twoNotesStartTogether",
                                    {noteOn(100, 60, 127), noteOn(100, 64, 127)},
                                    heldLevel(kKey60Value) + heldLevel(kKey64Value, 64)},
                      // Released in the frame it started, from level 0: nothing is heard.
                      SameFrameCase{"noteOnThenOff", {noteOn(100, 60, 127), noteOff(100, 60)}, 0.0f},
                      SameFrameCase{"noteOffThenOn", {noteOff(100, 60), noteOn(100, 60, 127)}, heldLevel(kKey60Value)}),
    [](const ::testing::TestParamInfo<SameFrameCase>& info) { return std::string(info.param.name); });

// One output, or the same buffer twice: the voices as they are, without effects or level.
TEST_F(Lifecycle, MonoBlocksSkipTheEffectsAndTheLevel) {
    auto host = openHost(44100.0f);
    host->resume();
    host->sendMidi({noteOn(0, 60, 127)});
    host->processMono(kBlockFrames);
    host->processMono(kBlockFrames);
    EXPECT_NEAR(host->left().back(), heldLevel(kKey60Value), 1e-6);
    for (const char* level : {"-40", "24"}) {
        setPlain(*host, kLevel, level);
        host->processMono(kBlockFrames);
        EXPECT_NEAR(host->left().back(), heldLevel(kKey60Value), 1e-6) << level << " dB, one output";
        host->processSameBuffer(kBlockFrames);
        EXPECT_NEAR(host->left().back(), heldLevel(kKey60Value), 1e-6) << level << " dB, one buffer twice";
    }
}

TEST_F(Lifecycle, StereoBlocksRunTheEffectsWithTheLevel) {
    // Two instruments playing the same, one 20 dB quieter: with the chain's dynamics idle at
    // this level everything after the voices is linear.
    float last[2] = {};
    const char* levels[2] = {"0", "-20"};
    for (int i = 0; i < 2; ++i) {
        auto host = openHost(44100.0f);
        setPlain(*host, kLevel, levels[i]);
        host->resume();
        host->sendMidi({noteOn(0, 60, 127)});
        for (int block = 0; block < 8; ++block) host->processStereo(kBlockFrames);
        last[i] = host->left().back();
        EXPECT_NE(host->left().back(), 0.0f);
    }
    EXPECT_NEAR(last[1] / last[0], 0.1f, 0.001f);
}

}  // namespace
}  // namespace spoolcraft::test
