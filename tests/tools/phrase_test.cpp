// Typed phrases and the tempo map they are placed with.
#include <gtest/gtest.h>

#include <string>

#include "tools/common/ToolError.h"
#include "tools/render/PhraseParser.h"

namespace spoolcraft::test {
namespace {

using namespace spoolcraft::tools;

// Checks how typed text becomes timed MIDI: pitch names first, then whole phrases, then the tempo
// map that relates beats to seconds. Tables of cases feed the pitch and bad-phrase tests, while
// the phrase tests parse one string and compare the resulting events by time and raw bytes.
// parsePitch reports failure as -1, whereas parsePhrase throws a ToolError whose text the tests
// search.
struct PitchCase {
    const char* text;
    int key;
};

class PitchNames : public ::testing::TestWithParam<PitchCase> {};

TEST_P(PitchNames, GiveTheirKey) { EXPECT_EQ(parsePitch(GetParam().text), GetParam().key) << GetParam().text; }

// An accidental shifts the key across the octave line, so Cb4 is 59 and B#3 meets C4 at 60. Both
// ends of the range are pinned: G9 is 127, and G#9 would be 128, hence -1.
INSTANTIATE_TEST_SUITE_P(Cases, PitchNames,
                         ::testing::Values(PitchCase{"C4", 60}, PitchCase{"A4", 69}, PitchCase{"c4", 60},
                                           PitchCase{"F#3", 54}, PitchCase{"Bb2", 46}, PitchCase{"G2", 43},
                                           PitchCase{"F5", 77}, PitchCase{"C-1", 0}, PitchCase{"G9", 127},
                                           PitchCase{"Cb4", 59}, PitchCase{"B#3", 60}, PitchCase{"60", 60},
                                           PitchCase{"0", 0}, PitchCase{"G#9", -1}, PitchCase{"H4", -1},
                                           PitchCase{"C", -1}, PitchCase{"C10", -1}, PitchCase{"128", -1},
                                           PitchCase{"", -1}, PitchCase{"C4x", -1}));

TEST(Phrase, NotesFollowEachOtherAtTheTempo) {
    // 120 bpm: a beat is 0.5 s.
    const Score score = parsePhrase("C4:1 r:1/2 | E4+G4:2@80 62", 120.0, 100);
    struct Expected {
        double seconds;
        uint8_t status, key, velocity;
    };
    // The half-beat rest moves the chord to 0.75 s, and its two beats end at 1.75 s. The bare 62
    // is a key number that takes the defaults: one beat, and the velocity 100 passed in. The bar
    // line takes no time, and note-offs carry velocity 64.
    const Expected expected[] = {{0.0, 0x90, 60, 100},  {0.5, 0x80, 60, 64},  {0.75, 0x90, 64, 80},
                                 {0.75, 0x90, 67, 80},  {1.75, 0x80, 64, 64}, {1.75, 0x80, 67, 64},
                                 {1.75, 0x90, 62, 100}, {2.25, 0x80, 62, 64}};
    // The loop indexes both arrays, so a length mismatch has to stop the test here.
    ASSERT_EQ(score.events.size(), std::size(expected));
    for (size_t i = 0; i < score.events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(score.events[i].seconds, expected[i].seconds, 1e-12);
        EXPECT_EQ(score.events[i].bytes[0], expected[i].status);
        EXPECT_EQ(score.events[i].bytes[1], expected[i].key);
        EXPECT_EQ(score.events[i].bytes[2], expected[i].velocity);
    }
    EXPECT_NEAR(score.endSeconds, 2.25, 1e-12);
    EXPECT_NEAR(score.tempo.beatsAt(2.25), 4.5, 1e-12);
}

TEST(Phrase, ARepeatedKeyIsReleasedBeforeItSoundsAgain) {
    const Score score = parsePhrase("C4:1 C4:1", 60.0, 100);
    ASSERT_EQ(score.events.size(), 4u);
    // Both events fall at 1.0 s. In the opposite order the note-off would end the note that had
    // just begun.
    EXPECT_EQ(score.events[1].bytes[0], 0x80);
    EXPECT_EQ(score.events[2].bytes[0], 0x90);
    EXPECT_DOUBLE_EQ(score.events[1].seconds, 1.0);
    EXPECT_DOUBLE_EQ(score.events[2].seconds, 1.0);
}

TEST(Phrase, TheDemoPhraseReads) {
    const Score score = parsePhrase(kDemoPhrase, kDemoTempoBpm, 100);
    EXPECT_GT(score.events.size(), 20u);
    EXPECT_NEAR(score.endSeconds, 16 * 60.0 / kDemoTempoBpm, 1e-9);
    for (const TimedMidiEvent& event : score.events) {
        EXPECT_GE(event.bytes[1], 43);  // within the keys that have tapes
        EXPECT_LE(event.bytes[1], 77);
    }
}

struct BadPhrase {
    const char* text;
    const char* messagePart;
};

class BadPhrases : public ::testing::TestWithParam<BadPhrase> {};

TEST_P(BadPhrases, NameTheToken) {
    try {
        parsePhrase(GetParam().text, 120.0, 100);
        FAIL() << "accepted";
    } catch (const ToolError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().messagePart), std::string::npos) << error.what();
    }
}

// Tokens count from 1 in the message. Bars and blanks alone give the same answer as an empty
// phrase.
INSTANTIATE_TEST_SUITE_P(Cases, BadPhrases,
                         ::testing::Values(BadPhrase{"C4 X9:1", "token 2 'X9:1': unknown pitch 'X9'"},
                                           BadPhrase{"C4:0", "above 0"}, BadPhrase{"C4:-1", "above 0"},
                                           BadPhrase{"C4:1/0", "above 0"}, BadPhrase{"C4:x", "above 0"},
                                           BadPhrase{"C4@0", "velocity"}, BadPhrase{"C4@128", "velocity"},
                                           BadPhrase{"C4+:1", "unknown pitch ''"}, BadPhrase{"  | | ", "no notes"},
                                           BadPhrase{"", "no notes"}));

TEST(TempoMap, PositionsAcrossChanges) {
    TempoMap map(120.0);
    map.changeAt(2.0, 60.0);  // 4 beats in, then a beat per second
    EXPECT_DOUBLE_EQ(map.beatsAt(1.0), 2.0);
    // Four beats pass by 2.0 s, then 1.5 s at one beat per second add 1.5, which gives 5.5. The
    // next check inverts the same position.
    EXPECT_DOUBLE_EQ(map.beatsAt(3.5), 5.5);
    EXPECT_DOUBLE_EQ(map.secondsAtBeats(5.5), 3.5);
    EXPECT_DOUBLE_EQ(map.bpmAt(1.999), 120.0);
    // A change already holds at its own instant; the old tempo applies only before it.
    EXPECT_DOUBLE_EQ(map.bpmAt(2.0), 60.0);
}

}  // namespace
}  // namespace spoolcraft::test
