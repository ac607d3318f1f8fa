// What users expect of a renderer, on the stand-in instrument: a tail that ends by itself,
// warnings (and a failing status under --strict) for output nobody wants, a gain, choices
// and programs matched as typed, plain answers to --version, --help and usage mistakes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/support/ToolPaths.h"
#include "tests/tools/support/WavReading.h"

namespace spoolcraft::test {
namespace {

// Runs the built renderer as a separate process on a fake instrument and judges it by exit status,
// printed text and the WAV file it leaves. Most tests go through renderFake, which supplies the
// program and the plug-in, and then read the file back to measure its length or level. Expected
// values follow from the fake's fixed traits: a level of -12 dBFS, a release set through the
// environment, two wave choices and a few named programs. The exit statuses kept apart are 0 for
// success, 1 for a refused request, 2 for a wrong command line and 4 for warnings under --strict.
constexpr double kRate = 44100.0;
constexpr double kBeatSeconds = 0.5;  // one beat at 120 bpm: the phrase "A4:1"

// The renderer and the plug-in go in front of the caller's options, because the first element is
// the program to run. Environment entries are NAME=value strings.
ToolRun renderFake(std::vector<std::string> args, std::vector<std::string> environment = {}) {
    args.insert(args.begin(), {renderTool(), fakePlugin("instrument")});
    return runTool(args, environment);
}

// One choice of tail together with the length of file it must give. The tail list is either empty
// or an option followed by its value, which the test relies on when it reads the second element.
struct TailCase {
    const char* name;
    std::vector<std::string> tail;  // the tail options given, none for the default
    const char* releaseSeconds;     // how the fake's note dies away; "0": at once
    double seconds;                 // expected length of the file
    double tolerance;               // block granularity of the automatic tail
    bool capped;
};

class Tails : public ::testing::TestWithParam<TailCase> {};

TEST_P(Tails, EndWhereTheSoundEndsOrWhereTheyAreTold) {
    TempFolder folder;
    // Float output keeps levels that 16-bit samples could barely hold: -90 dBFS is about
    // 0.0000316, close to a single 16-bit step of 1/32768.
    std::vector<std::string> args = {"--phrase", "A4:1", "--format", "float", "-o", folder.file("out.wav")};
    args.insert(args.end(), GetParam().tail.begin(), GetParam().tail.end());
    const ToolRun run = renderFake(args, {std::string("FAKE_RELEASE_SECONDS=") + GetParam().releaseSeconds});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const WavContents wav = readWav(folder.file("out.wav"));
    ASSERT_TRUE(wav.opened);
    // A tolerance of 0.5 / kRate is half a frame, so those cases demand an exact frame count. The
    // 0.03 s of the automatic cases allows about 1323 frames.
    EXPECT_NEAR(static_cast<double>(wav.frames) / kRate, GetParam().seconds, GetParam().tolerance);
    EXPECT_EQ(contains(run.err, "warning: the output still sounded after 30 s of tail; it was cut there"),
              GetParam().capped)
        << run.err;
    // The emptiness check comes first because a default tail has no second element to read.
    if (GetParam().tail.empty() || GetParam().tail[1] == "auto") {
        // An automatic tail ends on half a second below -90 dBFS, so it never ends on a click.
        const size_t last = static_cast<size_t>(0.5 * kRate) * 2;
        // A capped tail is cut while the note still sounds. With a constant of 10 s it has dropped
        // only about 26 dB after 30 s, to roughly -38 dBFS, so the quiet ending cannot be asked of
        // it.
        if (!GetParam().capped) {
            // Takes the last 44100 values, which is 22050 frames of two channels. The file must
            // hold at least that many; each uncapped automatic case does, with a beat of sound
            // before its half second of quiet.
            const std::vector<float> end(wav.interleaved.end() - static_cast<long>(last), wav.interleaved.end());
            EXPECT_LT(levelsOf(end).peak, std::pow(10.0f, -90.0f / 20.0f));
        }
    }
}

// Released at once, the tail is the half second of quiet. With a time constant of 0.25 s,
// -12 dBFS falls below -90 dBFS after 0.25 s times ln(10^(78/20)) = 2.245 s, then half a
// second of quiet follows. A constant of 10 s would need 90 s: the cap of 30 s cuts it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tails,
    ::testing::Values(
        TailCase{"DefaultIsAutomatic", {}, "0", kBeatSeconds + 0.5, 0.03, false},
        TailCase{"AutomaticWaitsForTheRelease", {"--tail", "auto"}, "0.25", kBeatSeconds + 2.245 + 0.5, 0.03, false},
        TailCase{"AutomaticStopsAtItsCap", {"--tail", "auto"}, "10", (22051 + 30 * kRate) / kRate, 0.5 / kRate, true},
        TailCase{"SecondsKeepTheirMeaning", {"--tail", "1.5"}, "0.25", kBeatSeconds + 1.5, 0.5 / kRate, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A small MIDI file with a tempo and an end of track but no note.
void writeMidiWithoutNotes(const std::string& path) {
    // The header gives format 0, one track and 96 ticks per beat. The tempo 0x07A120 is 500000
    // microseconds per beat, or 120 bpm, and the end of track comes 96 ticks later, so the file
    // lasts one beat. The track length 11 counts the 7 bytes of the tempo event and the 4 of the
    // end event, and must change with them.
    const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0,  0, 0,    6,    0, 0,    0,    1,    0,  96,   'M',  'T', 'r',
                                   'k', 0,   0,   0,   11, 0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 96, 0xFF, 0x2F, 0};
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // the renderer is started.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

struct WarningCase {
    const char* name;
    std::vector<std::string> args;  // {tmp} is the test's folder
    const char* warning;            // nullptr: none is expected
};

class Warnings : public ::testing::TestWithParam<WarningCase> {};

// Runs the same command twice, the second time with --strict added. The warning text must appear
// in both runs; only the exit status may differ, and without a warning --strict changes nothing.
TEST_P(Warnings, AreGivenAndFailUnderStrict) {
    TempFolder folder;
    writeMidiWithoutNotes(folder.file("empty.mid"));
    // Replaces one marker at most, which is enough for the arguments and warnings in this table.
    const auto fillIn = [&](std::string text) {
        if (const size_t at = text.find("{tmp}"); at != std::string::npos) text.replace(at, 5, folder.path());
        return text;
    };
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) args.push_back(fillIn(arg));
    args.insert(args.end(), {"-o", folder.file("out.wav")});
    const ToolRun plain = renderFake(args);
    args.push_back("--strict");
    const ToolRun strict = renderFake(args);
    const bool warned = GetParam().warning != nullptr;
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(strict.exitCode, warned ? 4 : 0) << strict.err;
    for (const ToolRun* run : {&plain, &strict}) {
        if (warned) {
            EXPECT_TRUE(contains(run->err, fillIn(GetParam().warning))) << run->err;
            // rfind with position 0 matches only at the start, so the warning has to be the first
            // thing on the error stream.
            EXPECT_EQ(run->err.rfind("warning: ", 0), 0u) << run->err;
        } else {
            EXPECT_FALSE(contains(run->err, "warning:")) << run->err;
        }
        EXPECT_TRUE(fileExists(folder.file("out.wav")));
    }
}

// SilentOutput and PhraseWithoutNotes share one command line: a lone rest draws both warnings, and
// each case looks for its own. In ClippedSamples the fake's -12 dB plus 18 dB of gain gives the
// 6.0 dBFS peak. Its text leaves out the sample count, which the next test works out from the
// file.
INSTANTIATE_TEST_SUITE_P(
    Cases, Warnings,
    ::testing::Values(WarningCase{"None", {"--phrase", "A4:1"}, nullptr},
                      WarningCase{"SilentOutput",
                                  {"--phrase", "r:1"},
                                  "warning: the output is silent: its peak is -inf dBFS, below -90 dBFS"},
                      WarningCase{"PhraseWithoutNotes", {"--phrase", "r:1"}, "warning: the phrase holds no notes"},
                      WarningCase{"MidiFileWithoutNotes",
                                  {"-m", "{tmp}/empty.mid"},
                                  "warning: the MIDI file '{tmp}/empty.mid' holds no notes"},
                      WarningCase{
                          "ClampedValue",
                          {"--phrase", "A4:1", "--set", "gain=-80"},
                          "warning: 'gain=-80' lies outside the range -60 to 0 dB; it was clamped to '-60.0 dB'"},
                      WarningCase{"ClippedSamples",
                                  {"--phrase", "A4:1", "--gain", "18"},
                                  "samples lie beyond full scale (peak 6.0 dBFS) and were clipped"}),
    [](const auto& info) { return std::string(info.param.name); });

// Float output stores values above 1.0 unchanged, so the file itself shows how many samples the
// warning should report.
TEST(Warnings, TheClippedCountIsTheNumberOfSamplesBeyondFullScale) {
    TempFolder folder;
    const ToolRun run = renderFake(
        {"--phrase", "A4:1", "--tail", "0", "--gain", "18", "--format", "float", "-o", folder.file("out.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const WavContents wav = readWav(folder.file("out.wav"));
    ASSERT_TRUE(wav.opened);
    long long beyond = 0;
    // Counts each channel's sample separately, and a value of exactly 1.0 is not beyond full
    // scale.
    for (float sample : wav.interleaved) beyond += std::fabs(sample) > 1.0f ? 1 : 0;
    // Without at least one such sample the comparison of counts would prove nothing.
    ASSERT_GT(beyond, 0);
    EXPECT_TRUE(contains(run.err, "warning: " + std::to_string(beyond) + " samples lie beyond full scale")) << run.err;
    EXPECT_TRUE(contains(run.err, "the float file keeps them")) << run.err;
}

TEST(Gain, ScalesTheOutputInDecibels) {
    TempFolder folder;
    const ToolRun run = renderFake(
        {"--phrase", "A4:1", "--tail", "0", "--gain", "6", "--format", "float", "-o", folder.file("out.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "peak -6.0 dBFS")) << run.out;  // the fake plays at -12 dB
    // -12 dB plus 6 dB is -6 dB, a linear peak of about 0.501. Reading it from the file shows that
    // the gain reached the samples and not just the printed summary.
    EXPECT_NEAR(levelsOf(readWav(folder.file("out.wav")).interleaved).peak, std::pow(10.0f, -6.0f / 20.0f), 1e-3f);
}

// An assignment as typed after --set, with the choice the parameter must then show.
struct ChoiceCase {
    const char* typed;
    const char* shown;  // nullptr: refused
};

class Choices : public ::testing::TestWithParam<ChoiceCase> {};

// Setting and listing happen in one run, so the list shows the value after the assignment. The
// line break in the expected text makes sure that nothing follows the choice.
TEST_P(Choices, MatchByTextInAnyCaseOrByNumber) {
    const ToolRun run = renderFake({"--set", GetParam().typed, "--list-params"});
    if (GetParam().shown != nullptr) {
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(contains(run.out, std::string("wave  Wave Shape  ") + GetParam().shown + "\n")) << run.out;
    } else {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(contains(run.err, "its choices are 'Sine' or 'Square', or their numbers 0 to 1")) << run.err;
    }
}

// The parameter answers to its id wave and to its displayed name Wave Shape. Numbers count the
// choices from 0, so 2 and -1 fall just outside the two that exist.
INSTANTIATE_TEST_SUITE_P(Cases, Choices,
                         ::testing::Values(ChoiceCase{"wave=Square", "Square"}, ChoiceCase{"wave=square", "Square"},
                                           ChoiceCase{"Wave Shape=SQUARE", "Square"}, ChoiceCase{"wave=1", "Square"},
                                           ChoiceCase{"wave=0", "Sine"}, ChoiceCase{"wave=2", nullptr},
                                           ChoiceCase{"wave=Triangle", nullptr}, ChoiceCase{"wave=-1", nullptr}));

// The answer is the part of the message between the fixed opening and the closing hint; an empty
// one means no suggestion.
struct ProgramCase {
    const char* typed;
    const char* answer;
};

class UnknownPrograms : public ::testing::TestWithParam<ProgramCase> {};

// The message is matched as one continuous piece, so for an empty answer the hint must follow
// directly and a stray suggestion fails the test.
TEST_P(UnknownPrograms, SuggestTheNearestNames) {
    const ToolRun run = renderFake({"-p", GetParam().typed, "--info"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, std::string("unknown program '") + GetParam().typed +
                                      "': the plug-in has no program of that name" + GetParam().answer +
                                      " (spoolcraft-render PLUGIN --list-programs lists them)"))
        << run.err;
}

// The near misses cover a missing letter (Lod), a missing letter with different case (sof) and two
// swapped letters (Sotf). Harpsichord is too far from the fake's names to suggest one.
INSTANTIATE_TEST_SUITE_P(Cases, UnknownPrograms,
                         ::testing::Values(ProgramCase{"Lod", "; did you mean 'Loud'?"},
                                           ProgramCase{"sof", "; did you mean 'Soft'?"},
                                           ProgramCase{"Sotf", "; did you mean 'Soft'?"},
                                           ProgramCase{"Harpsichord", ""}));

struct MachineCase {
    unsigned char machine;
    const char* name;
};

class ForeignModules : public ::testing::TestWithParam<MachineCase> {};

TEST_P(ForeignModules, AreNamedByTheirArchitecture) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the expected text names x86-64";
#endif
    TempFolder folder;
    // The fake with another processor in its ELF header (e_machine, little-endian at 18).
    std::string bytes = readText(fakePlugin("instrument"));
    // The cast is needed because 183 does not fit in a signed char; the bit pattern is what
    // counts.
    bytes[18] = static_cast<char>(GetParam().machine);
    // The field is two bytes wide, so the high byte is cleared to leave exactly the number in the
    // table.
    bytes[19] = 0;
    writeBytes(folder.file("foreign.so"), bytes);
    const ToolRun run = runTool({renderTool(), folder.file("foreign.so"), "--info"});
    EXPECT_EQ(run.exitCode, 1);
    const std::string expected =
        folder.file("foreign.so") + "' is built for " + std::string(GetParam().name) + "; this renderer runs on x86-64";
    EXPECT_TRUE(contains(run.err, expected)) << run.err;
}

// These are the ELF machine numbers for the two processors. Both are below 256, as the single byte
// in MachineCase requires.
INSTANTIATE_TEST_SUITE_P(Cases, ForeignModules,
                         ::testing::Values(MachineCase{183, "AArch64"}, MachineCase{40, "32-bit ARM"}));

TEST(Answers, VersionNamesTheProjectVersionAndCommit) {
    for (const std::string& tool : {renderTool(), tapesTool()}) {
        const ToolRun run = runTool({tool, "--version"});
        EXPECT_EQ(run.exitCode, 0);
        const std::string name = std::filesystem::path(tool).filename().string();
        // Only the start is compared, since the commit that follows changes from build to build.
        EXPECT_EQ(run.out.rfind(name + " 1.0.0 (commit ", 0), 0u) << run.out;
        EXPECT_EQ(run.out.back(), '\n');
    }
}

TEST(Answers, HelpDocumentsPhrasesEnvironmentAndExitStatuses) {
    const ToolRun run = runTool({renderTool(), "--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* part : {"PITCH[+PITCH...][:BEATS][@VELOCITY]", "SPOOLCRAFT_SYNC_LOAD", "MPC_PLUGIN_FOLDER",
                             "Exit status:", "2  the command line is wrong", "4  with --strict"}) {
        EXPECT_TRUE(contains(run.out, part)) << part;
    }
}

// The program is itself one of the arguments here, because the table covers both tools.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;  // after the program; {fake} is the stand-in instrument
    const char* messagePart;
};

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

// A placeholder is recognised only when it is the whole argument; inside a longer string it would
// be passed on as typed.
TEST_P(UsageErrors, ExitWithStatusTwo) {
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) {
        args.push_back(arg == "{fake}"     ? fakePlugin("instrument")
                       : arg == "{render}" ? renderTool()
                       : arg == "{tapes}"  ? tapesTool()
                                           : arg);
    }
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(contains(run.err, GetParam().messagePart)) << run.err;
}

// BadRate asks for --info and the other bad values name an output file, so the malformed option is
// the only mistake on the line and the answer cannot be "nothing to do".
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    ::testing::Values(
        UsageCase{"NoPlugin", {"{render}", "-o", "x.wav"}, "plugin is required"},
        UsageCase{"UnknownOption", {"{render}", "{fake}", "--loudness", "3"}, "--loudness"},
        UsageCase{"NothingToDo", {"{render}", "{fake}"}, "nothing to do"},
        UsageCase{"BadRate",
                  {"{render}", "{fake}", "--rate", "fast", "--info"},
                  "--rate expects a whole number of Hz from 8000 to 384000 (or 8k to 384k), got 'fast'"},
        UsageCase{"BadTail",
                  {"{render}", "{fake}", "--tail", "forever", "-o", "x.wav"},
                  "--tail takes a number, bare or with s or ms (1 s = 1000 ms), from 0 to 600 s; got 'forever'"},
        UsageCase{"BadGain",
                  {"{render}", "{fake}", "--gain", "loud", "-o", "x.wav"},
                  "--gain takes a number, bare or with dB, from -120 to 40 dB; got 'loud'"},
        UsageCase{"TapesWithoutCommand", {"{tapes}"}, "A subcommand is required"},
        UsageCase{"TapesWithoutFolder", {"{tapes}", "synth"}, "folder is required"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spoolcraft::test
