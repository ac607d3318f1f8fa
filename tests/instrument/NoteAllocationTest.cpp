// Which voices sound, through the shipped plug-in: the pedal, all notes off, retriggering
// and stealing. Every choir key reads its own constant, so the mono output tells exactly
// which voices are sounding and at what level.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/instrument/PlayingTest.h"

namespace spoolcraft::test {
namespace {

using namespace tapes;

// A voice expected at a check: its key and, for a voice in its release, the frame of its
// note-off (the release takes its first step in that frame).
struct Sounding {
    int key;
    int releasedAt = -1;
};

struct Check {
    int from;
    int to;
    std::vector<Sounding> voices;
};

struct Scenario {
    const char* name;
    int poly;
    int releaseMs;
    std::vector<TimedMessage> messages;
    std::vector<Check> checks;
};

TimedMessage on(int frame, uint8_t key) { return {frame, noteOn(0, key, 127)}; }
TimedMessage off(int frame, uint8_t key) { return {frame, noteOff(0, key)}; }
TimedMessage pedal(int frame, bool down) { return {frame, controlChange(0, 64, down ? 127 : 0)}; }
TimedMessage control(int frame, uint8_t controller) { return {frame, controlChange(0, controller, 0)}; }

// The release heads for -0.0001 from level 1: level(n) = 1.0001 * c^n - 0.0001 after n
// steps, c = exp(-ln(1.0001 / 0.0001) / (release in samples)).
double releaseLevel(int steps, int releaseMs) {
    const double coefficient = std::exp(-9.210441 / (releaseMs * 0.001 * 44100.0));
    return 1.0001 * std::pow(coefficient, steps) - 0.0001;
}

class NoteAllocation : public PlayingTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(NoteAllocation, SoundsTheExpectedVoices) {
    const Scenario& s = GetParam();
    set(kPoly, std::to_string(s.poly));
    set(kRelease, std::to_string(s.releaseMs));
    int frames = 0;
    for (const Check& check : s.checks) frames = std::max(frames, check.to);
    const std::vector<float> out = play(frames, s.messages);

    for (const Check& check : s.checks) {
        bool releasing = false;
        for (int f = check.from; f < check.to; ++f) {
            double expected = 0.0;
            for (const Sounding& v : check.voices) {
                const double level = v.releasedAt < 0 ? 1.0 : releaseLevel(f - v.releasedAt + 1, s.releaseMs);
                releasing = releasing || v.releasedAt >= 0;
                expected += level * monoHeld(v.key, 1.0, 0.0, choirValue(std::clamp(v.key, 43, 77)));
            }
            // The envelope steps in 32-bit floats; the release's closed form drifts from them.
            const double tolerance = releasing ? 1e-4 * expected + 1e-6 : floatTolerance(expected);
            ASSERT_NEAR(out[static_cast<size_t>(f)], expected, tolerance) << "frame " << f;
        }
    }
}

std::vector<TimedMessage> fortyHeldKeysThenOneMore() {
    std::vector<TimedMessage> messages;
    for (int key = 30; key < 70; ++key) messages.push_back(on(0, static_cast<uint8_t>(key)));
    messages.push_back(on(100, 70));
    return messages;
}

std::vector<Sounding> keys(int first, int last) {
    std::vector<Sounding> voices;
    for (int key = first; key <= last; ++key) voices.push_back({key});
    return voices;
}

// Checks start 64 frames or more after a note-on (full level) and 250 or more after a
// note-off with the 5 ms release (silent by then).
const Scenario kScenarios[] = {
    {"PedalHoldsAReleasedKey",
     16,
     5,
     {pedal(0, true), on(0, 60), off(200, 60), pedal(600, false)},
     {{400, 600, {{60}}}, {900, 1000, {}}}},
    {"PedalUpSparesKeysStillDown",
     16,
     5,
     {pedal(0, true), on(0, 60), on(0, 64), off(200, 60), pedal(400, false)},
     {{700, 800, {{64}}}}},
    {"PedalHeldKeyIsRetriggered", 16, 5, {pedal(0, true), on(0, 60), off(200, 60), on(400, 60)}, {{500, 700, {{60}}}}},
    {"HeldKeyTakesASecondVoice", 16, 5, {on(0, 60), on(200, 60)}, {{300, 500, {{60}, {60}}}}},
    {"ReleasingKeyIsRetriggered",
     16,
     5000,
     {on(0, 60), off(200, 60), on(300, 60)},
     {{210, 300, {{60, 200}}}, {400, 600, {{60}}}}},
    {"NoteOnWithVelocityZeroIsNoteOff",
     16,
     5,
     {on(0, 60), {200, MidiMessage{0, 0x90, 60, 0}}},
     {{100, 200, {{60}}}, {500, 600, {}}}},
    {"AllNotesOffReleasesAndLiftsThePedal",
     16,
     5,
     {pedal(0, true), on(0, 60), on(0, 64), off(100, 64), control(300, 123), on(800, 67), off(1000, 67)},
     {{200, 300, {{60}, {64}}}, {600, 700, {}}, {900, 1000, {{67}}}, {1300, 1400, {}}}},
    {"ControllerOneTwentyIsAllNotesOffToo", 16, 5, {on(0, 60), on(0, 64), control(300, 120)}, {{600, 700, {}}}},
    {"ResetAllControllersKeepsThePedal",
     16,
     5,
     {pedal(0, true), control(10, 121), on(20, 60), off(200, 60)},
     {{400, 600, {{60}}}}},
    {"PolyOneStealsTheSoundingVoice", 1, 5, {on(0, 60), on(200, 62)}, {{300, 500, {{62}}}}},
    {"OldestHeldVoiceIsStolen", 2, 5, {on(0, 60), on(100, 62), on(200, 64)}, {{300, 500, {{62}, {64}}}}},
    {"ReleasedVoiceGoesBeforeAnOlderHeldOne",
     2,
     5000,
     {on(0, 60), on(100, 62), off(200, 62), on(300, 64)},
     {{250, 300, {{60}, {62, 200}}}, {400, 600, {{60}, {64}}}}},
    {"QuieterReleasedVoiceGoesFirst",
     3,
     5000,
     {on(0, 60), on(0, 62), on(0, 64), off(100, 60), off(200, 62), on(300, 65)},
     {{400, 600, {{62, 200}, {64}, {65}}}}},
    {"FortyHeldVoicesLoseTheOldest",
     40,
     5,
     fortyHeldKeysThenOneMore(),
     {{64, 100, keys(30, 69)}, {200, 400, keys(31, 70)}}},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, NoteAllocation, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// A held key counts 3 more than its level when a voice is stolen: a note still deep in a
// slow attack outlasts a released note near full level. Attack times reach sounding voices
// within a chunk, so the test slows the attack for the new note and speeds it up after.
TEST_F(PlayingTest, HeldVoiceInASlowAttackOutlastsAReleasedOne) {
    set(kPoly, "2");
    set(kRelease, "5000");
    play(300, {on(0, 60), off(200, 60)});
    set(kAttack, "4000");
    play(200, {on(0, 62), on(100, 64)});
    set(kAttack, "1");
    const std::vector<float> out = play(300);
    const double expected = monoHeld(62, 1.0, 0.0, choirValue(62)) + monoHeld(64, 1.0, 0.0, choirValue(64));
    for (int f = 100; f < 300; ++f)
        ASSERT_NEAR(out[static_cast<size_t>(f)], expected, floatTolerance(expected)) << "frame " << f;
}

}  // namespace
}  // namespace spoolcraft::test
