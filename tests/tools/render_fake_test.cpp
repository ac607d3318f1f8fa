// The render host driving a small stand-in instrument that writes down what it was told:
// where each event lands, what the transport says, and what comes out in the file.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "framework/VstAbi.h"
#include "tests/tools/support/ToolPaths.h"
#include "tests/tools/support/WavReading.h"

namespace spoolcraft::test {
namespace {

// Frames count from the start of the render, not of a block: with blocks of 100 the tests still
// expect 24000. The defaulted equality lets whole vectors be compared, so a missing, extra or
// reordered event fails like a wrong value.
struct LoggedEvent {
    long long frame;
    int status, data1, data2;
    bool operator==(const LoggedEvent&) const = default;
};

// GoogleTest finds this through the namespace of LoggedEvent and uses it to print vectors that
// differ; without it a failure would show raw bytes. The status comes out in decimal, so 0x90
// reads as 144.
std::ostream& operator<<(std::ostream& out, const LoggedEvent& event) {
    return out << "{" << event.frame << " " << event.status << " " << event.data1 << " " << event.data2 << "}";
}

// The transport as it stood for one block, with start and frames giving the stretch of the render
// that the block covers.
struct LoggedBlock {
    long long start;
    int frames;
    double samplePos, ppq, tempo;
    int flags;
};

// Does not depend on the locale. Text that does not parse gives 0 and no error, so a damaged word
// in the log shows up as a wrong value in the comparison, not as a failure here.
double number(const std::string& text) {
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Appends to both vectors and passes over lines of any other shape, such as the "host level" line
// that OfflineHost looks for. Events and blocks land in separate vectors, so how they were
// interleaved in the log is lost; only frame numbers relate them.
void readLog(const std::string& path, std::vector<LoggedEvent>& events, std::vector<LoggedBlock>& blocks) {
    std::istringstream lines(readText(path));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        // The word count is checked first, so an empty line never reaches w[0].
        if (w.size() == 5 && w[0] == "event") {
            events.push_back({static_cast<long long>(number(w[1])), static_cast<int>(number(w[2])),
                              static_cast<int>(number(w[3])), static_cast<int>(number(w[4]))});
        } else if (w.size() == 8 && w[0] == "block") {
            // The fourth word of a block line, w[3], is not kept: samplePos comes from w[4], and
            // the fields after it follow in order.
            blocks.push_back({static_cast<long long>(number(w[1])), static_cast<int>(number(w[2])), number(w[4]),
                              number(w[5]), number(w[6]), static_cast<int>(number(w[7]))});
        }
    }
}

// GoogleTest builds a new fixture for each test, so each has its own folder and log. Renders
// within one test share the log path.
class FakeInstrument : public ::testing::Test {
protected:
    ToolRun render(std::vector<std::string> args, std::vector<std::string> environment = {}) {
        // The program to run comes first and the plug-in second, so callers pass only the options
        // that follow. Both parameters are copies, which is why they can be extended here.
        args.insert(args.begin(), {renderTool(), fakePlugin("instrument")});
        environment.push_back("FAKE_LOG=" + folder.file("log.txt"));
        return runTool(args, environment);
    }
    TempFolder folder;
};

// Works out as C4 from 0 to 24000, a rest up to 48000, and two beats of E4 up to 96000. The
// note-offs of a phrase carry velocity 64, the note-ons 100.
TEST_F(FakeInstrument, PhraseEventsLandOnTheirFrames) {
    // 120 bpm at 48 kHz: a beat is 24000 frames; blocks of 100 split nothing evenly on purpose.
    const ToolRun run = render({"--phrase", "C4:1 r:1 E4:2", "--tempo", "120", "--rate", "48000", "--block", "100",
                                "--tail", "0.5", "-o", folder.file("out.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<LoggedEvent> events;
    std::vector<LoggedBlock> blocks;
    readLog(folder.file("log.txt"), events, blocks);
    const std::vector<LoggedEvent> expected = {
        {0, 0x90, 60, 100}, {24000, 0x80, 60, 64}, {48000, 0x90, 64, 100}, {96000, 0x80, 64, 64}};
    EXPECT_EQ(events, expected);

    ASSERT_EQ(blocks.size(), 1200u);  // (2 s of phrase + 0.5 s of tail) in blocks of 100
    // Each block has to start where the one before it ended, so a gap, an overlap or a repeated
    // block stops the test at the first bad start.
    long long next = 0;
    for (const LoggedBlock& block : blocks) {
        ASSERT_EQ(block.start, next);
        EXPECT_EQ(block.frames, 100);
        EXPECT_DOUBLE_EQ(block.samplePos, static_cast<double>(block.start));
        // Position in beats at the start of the block: frame 36000 has to read as 36000 / 24000 =
        // 1.5.
        EXPECT_NEAR(block.ppq, block.start / 24000.0, 1e-6);
        EXPECT_DOUBLE_EQ(block.tempo, 120.0);
        // Only these three bits are required; masking leaves others, such as the transport-changed
        // bit checked below, free to differ from block to block.
        const int wanted = vst::kVstTransportPlaying | vst::kVstPpqPosValid | vst::kVstTempoValid;
        EXPECT_EQ(block.flags & wanted, wanted);
        next += block.frames;
    }
    // Starting to play counts as a transport change, so the first block has to carry the flag and
    // the last must not. The blocks in between are not checked for it.
    EXPECT_NE(blocks.front().flags & vst::kVstTransportChanged, 0);
    EXPECT_EQ(blocks.back().flags & vst::kVstTransportChanged, 0);

    const WavContents wav = readWav(folder.file("out.wav"));
    ASSERT_TRUE(wav.opened);
    // The file has to be as long as the blocks together: 1200 blocks of 100 frames, or 2.5 s at 48
    // kHz.
    EXPECT_EQ(wav.frames, 120000);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sampleRate, 48000);
}

TEST_F(FakeInstrument, MidiFileTempoChangesReachEventsAndTransport) {
    const std::string python = environmentOr("SPOOLCRAFT_MIDO_PYTHON", "");
    // The skip returns from the test, so nothing below runs with an empty program name.
    if (python.empty()) GTEST_SKIP() << "python3 with mido is not available";
    // The script gets the test's folder as its argument, and format1.mid is read from there, so it
    // has to succeed before the render starts.
    ASSERT_EQ(runTool({python, environmentOr("SPOOLCRAFT_MIDI_FIXTURE_SCRIPT", ""), folder.path()}).exitCode, 0);
    const ToolRun run = render({"-m", folder.file("format1.mid"), "--rate", "48000", "--block", "480", "--tail", "0",
                                "-o", folder.file("out.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<LoggedEvent> events;
    std::vector<LoggedBlock> blocks;
    readLog(folder.file("log.txt"), events, blocks);
    // 120 bpm, then 60 bpm from 1 s, then 240 bpm from 3 s (see write_midi_fixtures.py).
    const std::vector<LoggedEvent> expected = {{0, 0x90, 60, 100},     {0, 0xC1, 5, 0},       {24000, 0x80, 60, 0},
                                               {48000, 0xB1, 64, 127}, {96000, 0x90, 62, 80}, {146000, 0xE1, 0, 96},
                                               {150000, 0x91, 67, 0},  {156000, 0x80, 62, 0}};
    // A beat is 24000 frames up to frame 48000, then 48000 frames up to 144000, then 12000. So
    // beat 3 falls on 96000, beat 4 on 144000 and beat 5 on 156000, where the last note-off lands.
    // The note-on with velocity 0 at 150000 has to arrive as it is, not turned into a note-off.
    EXPECT_EQ(events, expected);
    // The last note-off falls on the end with no tail: one more frame carries it.
    ASSERT_EQ(blocks.size(), 156000u / 480u + 1);
    // 325 blocks of 480 end exactly at 156000, so the event at that frame needs a 326th block,
    // which is cut to a single frame.
    EXPECT_EQ(blocks.back().frames, 1);
    // Tempo and beats are worked out again from the start of each block. At frame 96000, 2 s in,
    // the tempo is 60 and the position 2 + (2 - 1) = 3 beats. Both changes fall on block borders,
    // 48000 / 480 = 100 and 144000 / 480 = 300.
    for (const LoggedBlock& block : blocks) {
        const double seconds = block.start / 48000.0;
        const double tempo = seconds < 1.0 ? 120.0 : seconds < 3.0 ? 60.0 : 240.0;
        const double beats = seconds < 1.0   ? 2.0 * seconds
                             : seconds < 3.0 ? 2.0 + (seconds - 1.0)
                                             : 4.0 + 4.0 * (seconds - 3.0);
        EXPECT_DOUBLE_EQ(block.tempo, tempo) << seconds;
        EXPECT_NEAR(block.ppq, beats, 1e-6) << seconds;
    }
}

// An offline host: the plug-in learns it is rendering offline and at which rate and block
// size, and content that loads on switch-on is loaded before the first block, unless the
// user chose otherwise.
struct OfflineCase {
    const char* userSetting;  // nullptr: SPOOLCRAFT_SYNC_LOAD not in the environment
    // The word that has to follow "sync-load" in the log.
    const char* pluginSees;
};

// FakeInstrument is already a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class OfflineHost : public FakeInstrument, public ::testing::WithParamInterface<OfflineCase> {};

TEST_P(OfflineHost, AnswersAsAnOfflineHostAndLoadsContentFirst) {
    // With no user setting the variable is passed as a bare name without "=", which stands for
    // taking it out of the environment, so a value set where the tests run does not decide the
    // result.
    const char* user = GetParam().userSetting;
    const ToolRun run = render(
        {"--phrase", "C4:1", "--rate", "48000", "--block", "256", "--tail", "0", "-q", "-o", folder.file("out.wav")},
        {user != nullptr ? std::string("SPOOLCRAFT_SYNC_LOAD=") + user : "SPOOLCRAFT_SYNC_LOAD"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The newline at the end closes the match; without it an expected "1" would also accept a
    // longer value that begins with 1.
    EXPECT_TRUE(contains(readText(folder.file("log.txt")),
                         std::string("host level 4 rate 48000 block 256 sync-load ") + GetParam().pluginSees + "\n"))
        << readText(folder.file("log.txt"));
}

// Unset has to become "1", while a value of the user's own has to reach the plug-in unchanged,
// even one that is no number.
INSTANTIATE_TEST_SUITE_P(SyncLoad, OfflineHost,
                         ::testing::Values(OfflineCase{nullptr, "1"}, OfflineCase{"yes-please", "yes-please"}));

struct FormatCase {
    const char* option;
    int subtype;
    // Allowed error of the peak in linear amplitude, not in dB.
    float tolerance;
};

class OutputFormats : public FakeInstrument, public ::testing::WithParamInterface<FormatCase> {};

// Neither a rate nor a tempo is given, so the expected numbers also pin the defaults: 0.75 s at
// 44100 Hz is 33075 frames.
TEST_P(OutputFormats, ReadBackAsWritten) {
    // A sine at -6 dB for one beat at 120 bpm: 0.5 s, then 0.25 s of tail.
    const ToolRun run = render({"--phrase", "A4:1", "--set", "gain=-6", "--tail", "0.25", "--format", GetParam().option,
                                "-o", folder.file("out.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const WavContents wav = readWav(folder.file("out.wav"));
    ASSERT_TRUE(wav.opened);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | GetParam().subtype);
    EXPECT_EQ(wav.sampleRate, 44100);
    EXPECT_EQ(wav.frames, 33075);
    const Levels levels = levelsOf(wav.interleaved);
    EXPECT_TRUE(levels.finite);
    // -6 dB is 10^(-6/20), about 0.501. The RMS below comes to about 0.501 * 0.707 * 0.816 =
    // 0.289, and would drop if the note were cut short or rise if it rang on into the tail.
    EXPECT_NEAR(levels.peak, std::pow(10.0f, -6.0f / 20.0f), GetParam().tolerance);
    // The sounding half second holds a sine: RMS of peak / sqrt 2 over 2/3 of the file.
    EXPECT_NEAR(levels.rms, std::pow(10.0, -6.0 / 20.0) / std::sqrt(2.0) * std::sqrt(2.0 / 3.0), 2e-3);
    EXPECT_TRUE(contains(run.out, "rendered 0.75 s (33075 frames, 2 channels, 44100 Hz)")) << run.out;
    EXPECT_TRUE(contains(run.out, "x real time, peak -6.0 dBFS")) << run.out;
    // Not a terminal: no progress bar.
    EXPECT_FALSE(contains(run.err, "[#")) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Formats, OutputFormats,
                         ::testing::Values(FormatCase{"16", SF_FORMAT_PCM_16, 1e-3f},
                                           FormatCase{"24", SF_FORMAT_PCM_24, 1e-3f},
                                           FormatCase{"float", SF_FORMAT_FLOAT, 1e-3f}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             // GoogleTest wants names of letters, digits and underscores that
                             // differ within the suite; these become Pcm16, Pcm24 and Float.
                             return std::string(info.param.option) == "float" ? std::string("Float")
                                                                              : "Pcm" + std::string(info.param.option);
                         });

TEST_F(FakeInstrument, DescriptorIsPrintedAsGiven) {
    const ToolRun run = render({"--descriptor"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The whole of standard output is parsed, so any other text printed around the JSON makes the
    // parser throw and the test fail.
    const auto descriptor = nlohmann::json::parse(run.out);
    EXPECT_EQ(descriptor["params"][0]["id"], "gain");
    EXPECT_EQ(descriptor["params"][1]["id"], "wave");
}

// The single values go over the chosen program: Loud alone has -3.0 dB and Square, and here shows
// -6.0 dB and Sine. A parameter can be named by its id or its display name, and the star stays on
// Loud after the edits.
TEST_F(FakeInstrument, ListsShowIdsValuesAndTheCurrentProgram) {
    const ToolRun run =
        render({"-p", "Loud", "--set", "gain=-6", "--set", "Wave Shape=Sine", "--list-params", "--list-programs"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "index  id    name        value\n"
              "    0  gain  Gain        -6.0 dB\n"
              "    1  wave  Wave Shape  Sine\n"
              "number  name\n"
              "     0  Soft\n"
              "     1 *Loud\n");
}

// One value per -s/--set, as cmake's -D: whatever follows an assignment is read on its own,
// so a plug-in path given after one is still the plug-in.
class OneValuePerSet : public FakeInstrument, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(OneValuePerSet, ThePluginPathIsNotSwallowed) {
    std::vector<std::string> args = {renderTool()};
    // The cases put the plug-in path at different places, so the command is built here; render()
    // would always put it first. "{plugin}" marks the spot because the real path comes from a
    // call.
    for (const std::string& arg : GetParam()) args.push_back(arg == "{plugin}" ? fakePlugin("instrument") : arg);
    args.push_back("--list-params");
    const ToolRun run = runTool(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "gain  Gain        -6.0 dB")) << run.out;
    EXPECT_TRUE(contains(run.out, "wave  Wave Shape  Square")) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Orders, OneValuePerSet,
    ::testing::Values(std::vector<std::string>{"--set", "gain=-6", "{plugin}", "--set", "wave=Square"},
                      std::vector<std::string>{"-s", "gain=-6", "-s", "wave=Square", "{plugin}"},
                      std::vector<std::string>{"--set=gain=-6", "{plugin}", "-s", "wave=Square"},
                      std::vector<std::string>{"{plugin}", "-s", "wave=Square", "--set", "gain=-6"}));

// With one value per --set, wave=Square is a word of its own and stands where a plug-in path
// could. The run has to end with exit code 2, list nothing on standard output and name the real
// plug-in path in its message.
TEST_F(FakeInstrument, TwoValuesAfterOneSetAreAUsageError) {
    const ToolRun run =
        runTool({renderTool(), "--set", "gain=-6", "wave=Square", fakePlugin("instrument"), "--list-params"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(contains(run.err, fakePlugin("instrument"))) << run.err;
}

// Numbers count from 0, so 1 is Loud. The program is recognised by its own values, -3.0 dB and
// Square.
TEST_F(FakeInstrument, ProgramByNameIgnoringCaseAndByNumber) {
    for (const char* program : {"loud", "1"}) {
        const ToolRun run = render({"-p", program, "--list-params"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(contains(run.out, "gain  Gain        -3.0 dB")) << run.out;
        EXPECT_TRUE(contains(run.out, "wave  Wave Shape  Square")) << run.out;
    }
}

TEST_F(FakeInstrument, StateRoundTripAndTheOrderOfSettings) {
    const std::string state = folder.file("fake.state");
    ASSERT_EQ(render({"--set", "gain=-7.5", "--set", "wave=Square", "--save-state", state}).exitCode, 0);
    EXPECT_EQ(readText(state).substr(0, 4), "FAKE");
    // The exact size pins the whole file, so nothing may be added around the plug-in's bytes
    // without this test noticing.
    EXPECT_EQ(readText(state).size(), 12u);

    // A state goes over the program, single values over the state.
    const ToolRun loaded = render({"-p", "Soft", "--load-state", state, "--list-params"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    EXPECT_TRUE(contains(loaded.out, "-7.5 dB")) << loaded.out;
    EXPECT_TRUE(contains(loaded.out, "Square")) << loaded.out;
    // The state holds -7.5 dB, so reading -1.0 dB shows that --set is applied after the state is
    // loaded.
    const ToolRun overridden = render({"--load-state", state, "--set", "gain=-1", "--list-params"});
    EXPECT_TRUE(contains(overridden.out, "-1.0 dB")) << overridden.out;

    const std::string again = folder.file("again.state");
    // Loading and saving again without a change has to give the same bytes.
    ASSERT_EQ(render({"--load-state", state, "--save-state", again}).exitCode, 0);
    EXPECT_EQ(readText(again), readText(state));
}

// Exit code 3 sets this result apart from a usage error, which is 2, and the file is still
// written. The float format matters because integer samples cannot hold a NaN.
TEST_F(FakeInstrument, NonFiniteAudioIsReported) {
    const ToolRun run =
        render({"--phrase", "C4:1", "--tail", "0", "-o", folder.file("out.wav"), "--format", "float"}, {"FAKE_NAN=1"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(contains(run.err, "samples that are not finite numbers")) << run.err;
    EXPECT_TRUE(fileExists(folder.file("out.wav")));
}

TEST_F(FakeInstrument, AnEffectRendersWhenAskedAndItsSilenceReadsAsMinusInfinity) {
    // Runs the tool directly because render() would name the instrument as the plug-in. A peak of
    // zero has no finite level in dB, so the summary has to print "-inf".
    const ToolRun run = runTool({renderTool(), fakePlugin("effect"), "--allow-effect", "--phrase", "C4:1", "--tail",
                                 "0", "--format", "float", "-o", folder.file("out.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "peak -inf dBFS")) << run.out;
    EXPECT_TRUE(readWav(folder.file("out.wav")).opened);
}

TEST_F(FakeInstrument, QuietPrintsNothing) {
    const ToolRun run = render({"--phrase", "C4:1", "-q", "-o", folder.file("out.wav")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

TEST_F(FakeInstrument, AnExistingOutputIsReplacedWhole) {
    writeBytes(folder.file("out.wav"), "old contents");
    ASSERT_EQ(render({"--phrase", "C4:1", "-q", "-o", folder.file("out.wav")}).exitCode, 0);
    EXPECT_TRUE(readWav(folder.file("out.wav")).opened);
    // The full listing also catches a temporary file left beside the output; log.txt is there
    // because render() asks for it.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"log.txt", "out.wav"}));
}

}  // namespace
}  // namespace spoolcraft::test
