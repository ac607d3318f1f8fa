// The Standard MIDI File reader, on files written by an independent writer (mido) and on
// hand-made byte strings for what that writer cannot produce or refuses to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/support/ToolRunner.h"
#include "tools/common/ToolError.h"
#include "tools/render/MidiFileReader.h"

namespace spoolcraft::test {
namespace {

using namespace spoolcraft::tools;

// An event as the reader should deliver it: its time in seconds from the start and its complete
// message, status byte included even where the file left it out by running status.
struct ExpectedEvent {
    double seconds;
    std::vector<uint8_t> bytes;
};

// Compares by position, so events that share a time must also come out in the listed order. The
// function returns void because ASSERT_ needs that; a failed ASSERT_ leaves only this helper, and
// the calling test goes on.
void expectEvents(const Score& score, const std::vector<ExpectedEvent>& expected) {
    ASSERT_EQ(score.events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_NEAR(score.events[i].seconds, expected[i].seconds, 1e-9);
        // Checked before the bytes, so the loop below reads no further than the event's own
        // message.
        ASSERT_EQ(score.events[i].size, expected[i].bytes.size());
        for (size_t b = 0; b < expected[i].bytes.size(); ++b) EXPECT_EQ(score.events[i].bytes[b], expected[i].bytes[b]);
    }
}

// The fixtures are written once for the suite and shared by its tests, which only read them.
// SetUpTestSuite runs before the first test and leaves written_ true only if the script ended with
// exit code 0; SetUp checks that flag before each test.
class MidoFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string python = environmentOr("SPOOLCRAFT_MIDO_PYTHON", "");
        const std::string script = environmentOr("SPOOLCRAFT_MIDI_FIXTURE_SCRIPT", "");
        // Leaving here keeps folder_ null and written_ false: the tests are skipped, and the
        // delete in TearDownTestSuite does nothing.
        if (python.empty() || script.empty()) return;
        folder_ = new TempFolder();
        const auto run = runTool({python, script, folder_->path()});
        written_ = run.exitCode == 0;
        if (!written_) std::cerr << "the MIDI fixture script failed: " << run.err << '\n';
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so file() is not reached while folder_
        // is null.
        if (!written_) GTEST_SKIP() << "python3 with mido is not available: no MIDI fixtures";
    }
    static std::string file(const std::string& name) { return folder_->file(name); }

    static inline TempFolder* folder_ = nullptr;
    static inline bool written_ = false;
};

TEST_F(MidoFiles, FormatZeroAtOneTempo) {
    const Score score = readMidiFile(file("format0.mid"));
    // At 0.5 s the note-off of 60 has to come before the note-on of 64, although both have the
    // same time.
    expectEvents(score, {{0.0, {0x90, 60, 100}}, {0.5, {0x80, 60, 64}}, {0.5, {0x90, 64, 90}}, {1.5, {0x80, 64, 64}}});
    EXPECT_NEAR(score.endSeconds, 1.5, 1e-9);
    EXPECT_NEAR(score.tempo.bpmAt(1.0), 120.0, 1e-9);
}

// Tempo track: 120 bpm, 60 bpm from 1 s, 240 bpm from 3 s; 96 ticks per quarter.
TEST_F(MidoFiles, FormatOneMergesTracksAndHonoursTempoChanges) {
    const Score score = readMidiFile(file("format1.mid"));
    // At 240 bpm a quarter lasts 0.25 s, so 16 of its 96 ticks after 3 s give 3.0417 s, 48 ticks
    // give 3.125 s and a whole quarter gives 3.25 s.
    expectEvents(score, {{0.0, {0x90, 60, 100}},
                         {0.0, {0xC1, 5}},
                         {0.5, {0x80, 60, 0}},
                         {1.0, {0xB1, 64, 127}},
                         {2.0, {0x90, 62, 80}},
                         {3.0 + 16.0 / 96.0 * 0.25, {0xE1, 0, 96}},
                         {3.125, {0x91, 67, 0}},
                         {3.25, {0x80, 62, 0}}});
    EXPECT_NEAR(score.tempo.bpmAt(0.5), 120.0, 1e-9);
    EXPECT_NEAR(score.tempo.bpmAt(2.0), 60.0, 1e-9);
    EXPECT_NEAR(score.tempo.bpmAt(3.1), 240.0, 1e-9);
    // One second at 120 bpm is 2 beats and two seconds at 60 bpm are 2 more, so 4 at 3 s; a
    // quarter second at 240 bpm adds the fifth.
    EXPECT_NEAR(score.tempo.beatsAt(3.0), 4.0, 1e-9);
    EXPECT_NEAR(score.tempo.beatsAt(3.25), 5.0, 1e-9);
}

// Header, then one track chunk holding the given event bytes.
std::vector<uint8_t> smf(uint16_t format, uint16_t tracks, uint16_t division, const std::vector<uint8_t>& track) {
    // The 8 bytes of chunk name and length plus 6 bytes of data make a 14-byte header, the offset
    // at which other tests insert or cut. The track count is written as given, whatever follows,
    // and no end-of-track event is added: callers put it in their bytes.
    std::vector<uint8_t> bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    // Numbers in a MIDI file are stored high byte first.
    for (uint16_t value : {format, tracks, division}) {
        bytes.push_back(static_cast<uint8_t>(value >> 8));
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    }
    const auto length = static_cast<uint32_t>(track.size());
    bytes.insert(bytes.end(),
                 {'M', 'T', 'r', 'k', static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                  static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    bytes.insert(bytes.end(), track.begin(), track.end());
    return bytes;
}

TEST(MidiFileBytes, RunningStatusAndLongDeltas) {
    // 100 ticks per quarter at 120 bpm: 200 ticks per second. Delta 0x81 0x48 = 200 ticks.
    const Score score = parseMidiFile(smf(0, 1, 100, {0x00, 0x90, 60, 100, 0x81, 0x48, 60, 0, 0x00, 0xFF, 0x2F, 0x00}));
    // Each delta byte carries 7 bits: 1 * 128 + 72 = 200 ticks, one second. The second message
    // takes over status 0x90, and its zero velocity stays a note-on instead of being turned into
    // 0x80.
    expectEvents(score, {{0.0, {0x90, 60, 100}}, {1.0, {0x90, 60, 0}}});
}

TEST(MidiFileBytes, SmpteDivisionCountsRealTime) {
    // -25 frames per second, 40 ticks per frame: 1000 ticks per second; tempo is ignored.
    const Score score = parseMidiFile(
        smf(0, 1, 0xE728, {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x87, 0x68, 0x90, 60, 1, 0x00, 0xFF, 0x2F, 0x00}));
    // 0xE7 is -25 as a signed byte and 0x28 is 40. The delta 0x87 0x68 is 7 * 128 + 104 = 1000
    // ticks, hence 1 s.
    expectEvents(score, {{1.0, {0x90, 60, 1}}});
}

TEST(MidiFileBytes, SystemExclusiveAndOtherChunksAreSkipped) {
    std::vector<uint8_t> bytes = smf(1, 1, 96, {0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7, 0x00, 0xFF, 0x03, 0x02,
                                                'h',  'i',  0x60, 0x80, 61,   0,    0x00, 0xFF, 0x2F, 0x00});
    // An unknown chunk between the header and the track.
    bytes.insert(bytes.begin() + 14, {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 0xAA, 0xBB});
    // The only channel message comes 0x60 = 96 ticks in, one quarter, which lasts half a second at
    // the default 120 bpm. Its time shows that the skipped events were passed over by exactly
    // their length.
    expectEvents(parseMidiFile(bytes), {{0.5, {0x80, 61, 0}}});
}

// 100,000 tempo changes in one track and notes in another: every note's time against the
// exact sum of the segments before it (integer microsecond-ticks), and the tempo map's
// times, beats and tempos at the changes.
TEST(MidiFileBytes, ATrackOfAHundredThousandTempoChangesTimesEveryEvent) {
    constexpr int kChanges = 100000;
    // Both deltas stay below 128 and so fit in one byte. As 7 and 13 share no factor, the notes
    // fall at every offset within a tempo segment, every seventh one exactly on a change.
    constexpr uint64_t kTempoDelta = 7;
    constexpr uint64_t kNoteDelta = 13;
    constexpr double kTicksPerQuarter = 480.0;
    // Stays within 250000 to 749999 microseconds per quarter, which fits the event's three bytes,
    // and two neighbouring changes always differ, so a change applied one too early or late shows
    // up in the times.
    const auto microsOf = [](int i) { return static_cast<uint32_t>(250000 + (i * 7919) % 500000); };
    std::vector<uint8_t> tempoTrack;
    for (int i = 0; i < kChanges; ++i) {
        const uint32_t micros = microsOf(i);
        tempoTrack.insert(tempoTrack.end(),
                          {static_cast<uint8_t>(kTempoDelta), 0xFF, 0x51, 0x03, static_cast<uint8_t>(micros >> 16),
                           static_cast<uint8_t>(micros >> 8), static_cast<uint8_t>(micros)});
    }
    tempoTrack.insert(tempoTrack.end(), {0x00, 0xFF, 0x2F, 0x00});
    const uint64_t lastTick = kTempoDelta * kChanges;
    std::vector<uint8_t> noteTrack;
    size_t notes = 0;
    // Runs 50 ticks past the last change, so the final notes are timed by the last tempo alone.
    // The velocity cycles through 1 to 127 and marks each note's place in the sequence.
    for (uint64_t tick = kNoteDelta; tick <= lastTick + 50; tick += kNoteDelta, ++notes)
        noteTrack.insert(noteTrack.end(),
                         {static_cast<uint8_t>(kNoteDelta), 0x90, 60, static_cast<uint8_t>(1 + notes % 127)});
    noteTrack.insert(noteTrack.end(), {0x00, 0xFF, 0x2F, 0x00});
    // The header announces two tracks, while smf appends only the first; the second chunk is added
    // below.
    std::vector<uint8_t> bytes = smf(1, 2, 480, tempoTrack);
    const std::vector<uint8_t> second = smf(1, 1, 480, noteTrack);
    bytes.insert(bytes.end(), second.begin() + 14, second.end());  // its track chunk

    // Microsecond-ticks from the start to each change, exact in 64 bits; a tick's time is
    // that of the last change at or before it plus the rest at that change's tempo.
    std::vector<uint64_t> microTicksAt(kChanges + 1, 0);  // [i]: at change i - 1; [0]: the start
    // Change i takes effect at tick (i + 1) * 7, and the ticks before it run at the previous
    // tempo, or at the default 500000 before the first. The entries begin 0, 3500000, 5250000.
    for (int i = 0; i < kChanges; ++i)
        microTicksAt[static_cast<size_t>(i) + 1] =
            microTicksAt[static_cast<size_t>(i)] + kTempoDelta * (i == 0 ? 500000 : microsOf(i - 1));
    const auto exactSeconds = [&](uint64_t tick) {
        // Capped because the notes after the last change would otherwise index past microTicksAt.
        // Tick 13, for example, has one change before it: 3500000 + 6 * 250000 = 5000000
        // microsecond-ticks, or about 0.0104 s.
        const uint64_t changes = std::min<uint64_t>(tick / kTempoDelta, kChanges);
        const uint32_t micros = changes == 0 ? 500000 : microsOf(static_cast<int>(changes) - 1);
        return static_cast<double>(microTicksAt[changes] + (tick - changes * kTempoDelta) * micros) /
               (1e6 * kTicksPerQuarter);
    };

    const Score score = parseMidiFile(bytes);
    ASSERT_EQ(score.events.size(), notes);
    for (size_t n = 0; n < notes; ++n) {
        const double expected = exactSeconds((n + 1) * kNoteDelta);
        // The tolerance grows with the time, so it bounds the relative error that may build up
        // over the segments.
        ASSERT_NEAR(score.events[n].seconds, expected, 1e-9 * expected) << "note " << n;
        ASSERT_EQ(score.events[n].bytes[2], 1 + n % 127) << "note " << n;
    }

    const TempoMap& map = score.tempo;
    // One segment for the default tempo from the start, then one for each change; hence the + 1
    // when indexing below.
    ASSERT_EQ(map.segments().size(), static_cast<size_t>(kChanges) + 1);
    for (int i = 0; i < kChanges; i += 1009) {
        const uint64_t tick = (i + 1) * kTempoDelta;
        const double at = exactSeconds(tick);
        const TempoSegment& segment = map.segments()[static_cast<size_t>(i) + 1];
        EXPECT_NEAR(segment.startSeconds, at, 1e-9 * at) << i;
        EXPECT_NEAR(segment.startBeats, tick / kTicksPerQuarter, 1e-9 * tick) << i;
        // The small step past the change keeps rounding from landing in the segment before. The
        // shortest segment lasts about 3.6 ms, so the step cannot reach the next one.
        EXPECT_DOUBLE_EQ(map.bpmAt(at + 1e-7), 60e6 / microsOf(i)) << i;
        EXPECT_NEAR(map.beatsAt(at), tick / kTicksPerQuarter, 1e-9 * tick) << i;
        EXPECT_NEAR(map.secondsAtBeats(tick / kTicksPerQuarter), at, 1e-9 * at) << i;
    }
    // A time before the start takes the tempo of the first segment.
    EXPECT_DOUBLE_EQ(map.bpmAt(-1.0), 120.0);
}

// messagePart is the piece of the error text that tells this refusal from the others; the rest of
// the wording is free to change.
struct MalformedCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* messagePart;
};

class MalformedMidi : public ::testing::TestWithParam<MalformedCase> {};

// Only a ToolError counts as a refusal: an exception of another type is not caught here and fails
// the test.
TEST_P(MalformedMidi, IsRefusedWithItsReason) {
    try {
        parseMidiFile(GetParam().bytes);
        FAIL() << "accepted";
    } catch (const ToolError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().messagePart), std::string::npos) << error.what();
    }
}

// Each entry breaks one rule. Text is 14 bytes, as long as a real header, so its length alone does
// not give it away. DeltaTooLong still has the continuation bit set in its fourth byte, and
// MetaPastEnd claims 16 bytes where one is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedMidi,
    ::testing::Values(
        MalformedCase{"Empty", {}, "no MThd header"},
        MalformedCase{"Text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'}, "no MThd header"},
        MalformedCase{"ShortHeader", {'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1, 0, 96}, "header chunk"},
        MalformedCase{"FormatTwo", smf(2, 1, 96, {0x00, 0xFF, 0x2F, 0x00}), "format 2"},
        MalformedCase{"MissingTrack", smf(1, 2, 96, {0x00, 0xFF, 0x2F, 0x00}), "after 1 of 2 tracks"},
        MalformedCase{"TruncatedChunk",
                      [] {
                          auto bytes = smf(0, 1, 96, {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0});
                          // The chunk length was written for 8 track bytes; cutting 3 leaves the 5
                          // that the message reports.
                          bytes.resize(bytes.size() - 3);
                          return bytes;
                      }(),
                      "claims 8 bytes but only 5 remain"},
        MalformedCase{"EndsInsideMessage", smf(0, 1, 96, {0x00, 0x90, 60}), "ends inside a channel message"},
        MalformedCase{"DataWithoutStatus", smf(0, 1, 96, {0x00, 60, 100}), "data byte without a status"},
        MalformedCase{"StatusInsideMessage", smf(0, 1, 96, {0x00, 0x90, 0x90, 100}), "inside a channel message"},
        MalformedCase{"DeltaTooLong", smf(0, 1, 96, {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}), "longer than four"},
        MalformedCase{"MetaPastEnd", smf(0, 1, 96, {0x00, 0xFF, 0x01, 0x10, 'a'}), "ends inside a meta event"},
        MalformedCase{"ZeroTempo", smf(0, 1, 96, {0x00, 0xFF, 0x51, 0x03, 0, 0, 0}), "tempo of 0"},
        MalformedCase{"ZeroDivision", smf(0, 1, 0, {0x00, 0x90, 60, 1}), "0 ticks per quarter"},
        MalformedCase{"RealTimeStatus", smf(0, 1, 96, {0x00, 0xF8}), "unexpected status byte 0xF8"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

// The path has to appear in the message, so that the user can see which file could not be read.
TEST(MidiFileRead, MissingFileNamesThePath) {
    try {
        readMidiFile("/nonexistent/song.mid");
        FAIL() << "accepted";
    } catch (const ToolError& error) {
        EXPECT_NE(std::string(error.what()).find("cannot read MIDI file '/nonexistent/song.mid'"), std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace spoolcraft::test
