// What the tools make of a command line: the status each exits with and what it says, for
// values with units, paths given twice, options that cannot apply, typos and the shared
// table of exit statuses (0 done, 1 a file, plug-in or value could not be used, 2 the
// command line is wrong, then each tool's own).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/tools/support/ToolPaths.h"

namespace spoolcraft::test {
namespace {

// One note: a header, and a track with a note-on, its note-off a beat later and the end.
const std::string kOneNoteMidi("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x0C\0\x90\x3C\x64\x60\x80\x3C\0\0\xFF\x2F\0", 34);

// One command line and what must come of it. The strings hold markers instead of paths because the
// table is built before any test has its folder; the test fills them in for the command, the
// environment and the expected texts alike. The first argument is the program to run.
struct LineCase {
    const char* name;
    std::vector<std::string> args;  // {render}, {tapes}, {docs}, {live}, {fake}, {spoolcraft}, {tmp} filled in
    int status;
    const char* errPart;  // in standard error; "" for none expected
    // Defaults to empty because the refusals in the table are recognised by their error text
    // alone.
    const char* outPart = "";
    // Entries of the form NAME=VALUE, added after the setting that every case gets.
    std::vector<std::string> environment = {};
};

// Takes the text by value and edits that copy, so the shared table entry keeps its markers for the
// next use.
std::string fillIn(std::string text, const TempFolder& folder) {
    const auto replace = [&](const std::string& marker, const std::string& value) {
        // The search goes on after the value just put in, so a value that contained its own marker
        // would not be expanded again and the loop always ends.
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
            text.replace(at, marker.size(), value);
        }
    };
    // The markers are replaced one after another over the whole text, so a value put in early is
    // still searched for the later markers.
    replace("{render}", renderTool());
    replace("{tapes}", tapesTool());
    replace("{docs}", docsTool());
    replace("{live}", environmentOr("SPOOLCRAFT_LIVE", "spoolcraft-live"));
    replace("{fake}", fakePlugin("instrument"));
    replace("{spoolcraft}", spoolcraftPlugin());
    replace("{tmp}", folder.path());
    return text;
}

class CommandLines : public ::testing::TestWithParam<LineCase> {
protected:
    // Lays out what the cases refer to: a MIDI file to render, an old output that must survive, a
    // link to it under a second name, and an empty folder.
    void SetUp() override {
        writeBytes(folder.file("song.mid"), kOneNoteMidi);
        writeBytes(folder.file("old.wav"), "an old take");
        // The link's target is relative and is looked up from the link's own folder, so link.wav
        // leads to the old.wav beside it.
        std::filesystem::create_symlink("old.wav", folder.file("link.wav"));
        // Serves as a plug-in folder without content, and as the detour in {tmp}/empty/../new.wav,
        // which needs a folder that exists.
        std::filesystem::create_directory(folder.file("empty"));
    }
    // A fresh folder for each case, so an output written by one case is never found by another.
    TempFolder folder;
};

TEST_P(CommandLines, ExitWithTheirStatusAndSaySo) {
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) args.push_back(fillIn(arg, folder));
    // Points the instrument at the empty folder, so that tapes installed on the machine cannot
    // change the results.
    std::vector<std::string> environment = {"MPC_PLUGIN_FOLDER=" + folder.file("empty")};
    // The case's own entries are filled in too, since TMPDIR={tmp}/none depends on the folder of
    // this run.
    for (const std::string& entry : GetParam().environment) environment.push_back(fillIn(entry, folder));
    const ToolRun run = runTool(args, environment);
    // The tool's error text is added to a failure, because a wrong status alone does not tell why
    // the tool stopped.
    EXPECT_EQ(run.exitCode, GetParam().status) << run.err;
    // The expected part goes through fillIn as well: messages quote paths, and those must be the
    // ones this run was given.
    EXPECT_TRUE(contains(run.err, fillIn(GetParam().errPart, folder))) << run.err;
    EXPECT_TRUE(contains(run.out, fillIn(GetParam().outPart, folder))) << run.out;
    // Whatever was refused, the inputs are as they were.
    EXPECT_EQ(readText(folder.file("song.mid")), kOneNoteMidi);
    // Some cases name old.wav or its link as an output. A write through link.wav would change this
    // file too, so one comparison covers both names.
    EXPECT_EQ(readText(folder.file("old.wav")), "an old take");
}

// Some expected figures can be worked out. One beat of C4:1 lasts 0.5 s by default, so a 3 s tail
// gives 3.5 s, times 44100 is 154350 frames; 1500 ms gives 2 s and 88200 frames. At 60 bpm the
// beat lasts 1 s. The fake plays at -12 dB, so a gain of -6 dB leaves a peak of -18. The cases
// with one path for two jobs reach the same file through a link, a "./" or a "..", and once before
// the file exists, so comparing the spelling of the paths would not be enough.
INSTANTIATE_TEST_SUITE_P(
    Values, CommandLines,
    ::testing::Values(
        // A unit the parameter converts exactly, read as written.
        LineCase{"SecondsForMilliseconds",
                 {"{render}", "{spoolcraft}", "-s", "atk=1s", "-s", "rel=5s", "--list-params"},
                 0,
                 "",
                 "Attack              1000 ms"},
        LineCase{"MillisecondsForSeconds",
                 {"{render}", "{spoolcraft}", "-s", "rvtime=500ms", "--list-params"},
                 0,
                 "",
                 "Reverb Time         0.5 s"},
        LineCase{"Kilohertz",
                 {"{render}", "{spoolcraft}", "-s", "cutoff=2k", "--list-params"},
                 0,
                 "",
                 "Cutoff              2000 Hz"},
        LineCase{"SemitonesForCents",
                 {"{render}", "{spoolcraft}", "-s", "tune=1st", "--list-params"},
                 0,
                 "",
                 "Tune                100 ct"},
        LineCase{"ASignIsOptional",
                 {"{render}", "{spoolcraft}", "-s", "transa=12", "--list-params"},
                 0,
                 "",
                 "Transpose A         +12"},
        // Anything else after the number, or a second value, is refused before any work.
        LineCase{"TrailingText",
                 {"{render}", "{spoolcraft}", "-s", "rvmix=30abc", "--list-params"},
                 2,
                 "--set 'rvmix=30abc': parameter 'rvmix' takes a number, bare or with % (it is in %), not '30abc'"},
        LineCase{"AnotherUnit",
                 {"{render}", "{spoolcraft}", "-s", "cutoff=2s", "--list-params"},
                 2,
                 "takes a number, bare or with Hz, kHz or k (2k = 2000 Hz) (it is in Hz), not '2s'"},
        LineCase{"TwoValues",
                 {"{render}", "{spoolcraft}", "-s", "rvmix=30,atk=200", "--list-params"},
                 2,
                 "one value per --set"},
        LineCase{"ParameterTypo",
                 {"{render}", "{spoolcraft}", "-s", "rvmx=30", "--list-params"},
                 1,
                 "unknown parameter 'rvmx': the plug-in has no parameter with that id or name; did you mean 'rvmix'?"},
        LineCase{"SampleReadsValuesTheSameWay",
                 {"{tapes}", "sample", "--model", "choir", "--vst", "{fake}", "-s", "gain=-6x", "{tmp}/sampled"},
                 2,
                 "parameter 'gain' takes a number, bare or with dB (it is in dB), not '-6x'"},
        LineCase{"ProgramHintNamesAToolThatHasTheOption",
                 {"{tapes}", "sample", "--model", "choir", "--vst", "{fake}", "-p", "Lowd", "{tmp}/sampled"},
                 1,
                 "did you mean 'Loud'? (spoolcraft-render PLUGIN --list-programs lists them)"},
        LineCase{"RateInKilohertz",
                 {"{render}", "{fake}", "--phrase", "C4:1", "-r", "48k", "-o", "{tmp}/out.wav"},
                 0,
                 "",
                 "48000 Hz) to {tmp}/out.wav"},
        LineCase{"RateNotWhole",
                 {"{render}", "{fake}", "-r", "44.1", "-o", "{tmp}/out.wav"},
                 2,
                 "--rate expects a whole number of Hz from 8000 to 384000 (or 8k to 384k), got '44.1'"},
        LineCase{
            "ShortOptionsOfFluidsynth",
            {"{render}", "{fake}", "-m", "{tmp}/song.mid", "-r", "48000", "-g", "-6", "-T", "flac", "-F", "{tmp}/take"},
            0,
            "",
            "to {tmp}/take in"},
        // Phrase mistakes are command-line mistakes, as a bad --tail is.
        LineCase{"BadPhraseToken",
                 {"{render}", "{fake}", "--phrase", "C4:1 Q4:1", "-o", "{tmp}/out.wav"},
                 2,
                 "unknown pitch 'Q4'"},
        LineCase{"BadTail",
                 {"{render}", "{fake}", "--tail", "-1", "-o", "{tmp}/out.wav"},
                 2,
                 "--tail takes a number, bare or with s or ms (1 s = 1000 ms), from 0 to 600 s; got '-1'"},
        // Times, gains and tempi of every tool in the same grammar as --set.
        LineCase{"TailInSeconds",
                 {"{render}", "{fake}", "--phrase", "C4:1", "--tail", "3s", "-o", "{tmp}/out.wav"},
                 0,
                 "",
                 "rendered 3.50 s (154350 frames"},
        LineCase{"TailInMilliseconds",
                 {"{render}", "{fake}", "--phrase", "C4:1", "--tail", "1500ms", "-o", "{tmp}/out.wav"},
                 0,
                 "",
                 "rendered 2.00 s (88200 frames"},
        LineCase{"TailInAnotherUnit",
                 {"{render}", "{fake}", "--tail", "3Hz", "-o", "{tmp}/out.wav"},
                 2,
                 "--tail takes a number, bare or with s or ms (1 s = 1000 ms), from 0 to 600 s; got '3Hz'"},
        LineCase{
            "TailTrailingText", {"{render}", "{fake}", "--tail", "3 s x", "-o", "{tmp}/out.wav"}, 2, "got '3 s x'"},
        LineCase{"GainInDecibels",
                 {"{render}", "{fake}", "--phrase", "C4:1", "--tail", "0", "-g", "-6dB", "-o", "{tmp}/out.wav"},
                 0,
                 "",
                 "peak -18.0 dBFS"},
        LineCase{"GainWithTrailingText",
                 {"{render}", "{fake}", "-g", "-6x", "-o", "{tmp}/out.wav"},
                 2,
                 "--gain takes a number, bare or with dB, from -120 to 40 dB; got '-6x'"},
        LineCase{"TempoWithItsUnit",
                 {"{render}", "{fake}", "--phrase", "C4:1", "--tempo", "60bpm", "--tail", "0", "-o", "{tmp}/out.wav"},
                 0,
                 "",
                 "rendered 1.00 s"},
        LineCase{"TempoInSeconds",
                 {"{render}", "{fake}", "--phrase", "C4:1", "--tempo", "1s", "-o", "{tmp}/out.wav"},
                 2,
                 "--tempo takes a number, bare or with bpm, from 1 to 1000 bpm; got '1s'"},
        // --hold is read before --release: a refused release shows the hold in ms was taken.
        LineCase{"SampleHoldInMilliseconds",
                 {"{tapes}", "sample", "--model", "choir", "--vst", "{fake}", "--hold", "500ms", "--release", "31s",
                  "{tmp}/sampled"},
                 2,
                 "--release takes a number, bare or with s or ms (1 s = 1000 ms), from 0 to 30 s; got '31s'"},
        LineCase{"SampleHoldInAnotherUnit",
                 {"{tapes}", "sample", "--model", "choir", "--vst", "{fake}", "--hold", "2k", "{tmp}/sampled"},
                 2,
                 "--hold takes a number, bare or with s or ms (1 s = 1000 ms), from 0.1 to 60 s; got '2k'"},
        // One file for one job, however it is spelt.
        LineCase{"OutputAndSavedState",
                 {"{render}", "{fake}", "-o", "{tmp}/x.wav", "--save-state", "{tmp}/x.wav"},
                 2,
                 "'{tmp}/x.wav' is given as the output (-o) and as the state to save (--save-state)"},
        LineCase{
            "SavedStateOverTheMidiFile",
            {"{render}", "{fake}", "-m", "{tmp}/song.mid", "-o", "{tmp}/out.wav", "--save-state", "{tmp}/song.mid"},
            2,
            "is given as the MIDI file (-m) and as the state to save (--save-state)"},
        LineCase{"OutputThroughALinkToTheSavedState",
                 {"{render}", "{fake}", "-o", "{tmp}/link.wav", "--save-state", "{tmp}/old.wav"},
                 2,
                 "'{tmp}/link.wav' and '{tmp}/old.wav' is given as the output (-o) and as the state to save"},
        LineCase{"OutputOverTheLoadedStateSpeltAnotherWay",
                 {"{render}", "{fake}", "--load-state", "{tmp}/old.wav", "-o", "{tmp}/./old.wav"},
                 2,
                 "is given as the state to load (--load-state) and as the output (-o)"},
        LineCase{"StandardOutputTwice",
                 {"{render}", "{fake}", "-o", "-", "--save-state", "-"},
                 2,
                 "'-' is given as the output (-o) and as the state to save (--save-state)"},
        LineCase{"NewPathsSpeltTwoWays",
                 {"{render}", "{fake}", "-o", "{tmp}/new.wav", "--save-state", "{tmp}/empty/../new.wav"},
                 2,
                 "is given as the output (-o) and as the state to save (--save-state)"},
        // Options that cannot apply to the output type, and a scratch folder that is not there.
        LineCase{"SampleFormatForOgg",
                 {"{render}", "{fake}", "--format", "16", "-o", "{tmp}/x.ogg"},
                 2,
                 "--format 16 cannot apply to Ogg Vorbis '{tmp}/x.ogg', which keeps no sample format"},
        LineCase{
            "MissingTmpdir",
            {"{render}", "{fake}", "--phrase", "C4:1", "-T", "flac", "-o", "-"},
            1,
            "cannot write '-': it is gathered in a scratch file first, and TMPDIR '{tmp}/none' takes none: No such "
            "file or directory; set TMPDIR to a folder you can write to",
            "",
            {"TMPDIR={tmp}/none"}},
        LineCase{"StreamedWavNeedsNoTmpdir",
                 {"{render}", "{fake}", "--phrase", "C4:1", "-o", "-"},
                 0,
                 "to standard output",
                 "RIFF",
                 {"TMPDIR={tmp}/none"}},
        // Subcommand typos and usage errors of the tape tool.
        LineCase{"SubcommandTypo",
                 {"{tapes}", "imprt"},
                 2,
                 "unknown subcommand 'imprt': did you mean 'import'? (the subcommands are synth, check, import, "
                 "sample, report, factory)"},
        LineCase{"CheckWithoutFolder", {"{tapes}", "check", "{tmp}/none"}, 2, "the folder '{tmp}/none' does not exist"},
        LineCase{"CheckUnknownOption", {"{tapes}", "check", "--bogus", "{tmp}"}, 2, "--bogus"},
        LineCase{"CheckOfSilentContent", {"{tapes}", "check", "{tmp}/empty"}, 5, "", "tapes.txt not found"},
        LineCase{"SampleHoldOutOfRange",
                 {"{tapes}", "sample", "--model", "choir", "--vst", "{fake}", "--hold", "0", "{tmp}/sampled"},
                 2,
                 "--hold takes a number, bare or with s or ms (1 s = 1000 ms), from 0.1 to 60 s; got '0'"},
        LineCase{"ImportBadKey",
                 {"{tapes}", "import", "--model", "cello", "--key", "a.wav=Q9", "{tmp}/empty", "{tmp}/x"},
                 2,
                 "--key 'a.wav=Q9': expected FILE=KEY"},
        // Every --help ends with the one table.
        LineCase{"RenderHelp",
                 {"{render}", "--help"},
                 0,
                 "",
                 "Exit status:\n  0  done\n  1  a file, plug-in or value could not be used\n  2  the command line is "
                 "wrong (an unknown option or subcommand, a bad value)\n  3  the plug-in produced samples"},
        LineCase{"TapesHelp", {"{tapes}", "--help"}, 0, "", "  2  the command line is wrong"},
        LineCase{"CheckHelp", {"{tapes}", "check", "--help"}, 0, "", "  5  something will be silent or wrong"},
        LineCase{"LiveHelp", {"{live}", "--help"}, 0, "", "  0  done: stopped by Ctrl-C or SIGTERM\n  1  a file"},
        // Live may load and save one state file (LiveHost tests it); every other pair stays refused.
        LineCase{"LiveSavedStateOverThePlugin",
                 {"{live}", "{tmp}/old.wav", "--save-state", "{tmp}/link.wav"},
                 2,
                 "is given as the plug-in and as the state to save (--save-state)"},
        LineCase{"LiveStateInAndOutOnADevice",
                 {"{live}", "{fake}", "--load-state", "/dev/null", "--save-state", "/dev/null"},
                 2,
                 "is given as the state to load (--load-state) and as the state to save (--save-state)"},
        LineCase{"RenderStateInAndOut",
                 {"{render}", "{fake}", "--load-state", "{tmp}/old.wav", "--save-state", "{tmp}/link.wav"},
                 2,
                 "is given as the state to load (--load-state) and as the state to save (--save-state)"},
        LineCase{"DocsHelp", {"{docs}", "--help"}, 0, "", "  2  the command line is wrong"},
        LineCase{
            "SampleHelp", {"{tapes}", "sample", "--help"}, 0, "", "  1  a file, plug-in or value could not be used"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Tests that need the real instrument rather than the fake one. SetUp tries to open it and skips
// the test if it gives no effect.
class SpoolcraftLines : public ::testing::Test {
protected:
    void SetUp() override {
        // A separate run with --info, which asks for no audio, so the probe writes no output file.
        const ToolRun probe = runTool({renderTool(), spoolcraftPlugin(), "--info"});
        // Only this one answer leads to a skip. Any other failure of the probe lets the test run,
        // so that a real fault is reported there and not hidden as skipped.
        if (probe.exitCode != 0 && contains(probe.err, "returned no effect"))
            GTEST_SKIP() << "the instrument does not open yet";
    }
    TempFolder folder;
};

// Takes three runs: one saves the state of a program, one loads it and lists the programs, and one
// loads it and changes a value. The star must follow the values held, since the listing run is
// never told the program's name.
TEST_F(SpoolcraftLines, ProgramsAreStarredAfterALoadedStateByTheValuesItHolds) {
    const std::string state = folder.file("cello.state");
    // The later runs read this file, so the test stops here if it was not saved.
    ASSERT_EQ(runTool({renderTool(), spoolcraftPlugin(), "-p", "Cello Mournful", "--save-state", state}).exitCode, 0);
    const ToolRun run = runTool({renderTool(), spoolcraftPlugin(), "--load-state", state, "--list-programs"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The star takes the place of a blank before the name, so a starred line and a plain one keep
    // the same width. The line of program 0 has two blanks there.
    EXPECT_TRUE(contains(run.out, "     8 *Cello Mournful\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "     0  Choir Classic\n")) << run.out;
    // A value changed after the state: no program holds them.
    const ToolRun changed =
        runTool({renderTool(), spoolcraftPlugin(), "--load-state", state, "-s", "rvmix=31", "--list-programs"});
    // Looks for a blank followed by a star anywhere in the output, so it fails if any program at
    // all is starred.
    EXPECT_FALSE(contains(changed.out, " *")) << changed.out;
    EXPECT_TRUE(contains(changed.out, "(the loaded state holds values of no program)")) << changed.out;
}

// Runs one render twice against two states of the same folder: first without any content, then
// with a full set from which one model was removed. Each must give its own explanation.
TEST_F(SpoolcraftLines, SilentOutputNamesTheFolderAndWhatItLacks) {
    const std::string plugin = folder.file("plugin");
    std::filesystem::create_directory(plugin);
    // Kept as one list so that the two runs differ only in what the folder holds.
    const std::vector<std::string> render = {renderTool(), spoolcraftPlugin(),    "--phrase", "C4:1", "--tail", "0",
                                             "-o",         folder.file("out.wav")};
    const ToolRun bare = runTool(render, {"MPC_PLUGIN_FOLDER=" + plugin});
    // Missing tapes do not fail the render: it exits with 0, and the reason is only told in
    // standard error.
    EXPECT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_TRUE(contains(bare.err, "[plugin] Spoolcraft: tapes.txt not found\n"))
        << bare.err;  // the instrument's own line
    EXPECT_TRUE(contains(bare.err, "note: Spoolcraft took its content from '" + plugin +
                                       "/Content' (MPC_PLUGIN_FOLDER), which holds no tapes.txt"))
        << bare.err;

    // Fills the folder with a whole set of tapes. It has to succeed before the next step, because
    // remove_all does not complain about a path that is missing, and the run below would then be
    // testing an empty folder.
    ASSERT_EQ(runTool({tapesTool(), "synth", plugin, "-q"}).exitCode, 0);
    // Takes away one model only, so the message must name choir and not report that tapes.txt is
    // absent.
    std::filesystem::remove_all(plugin + "/Content/Tapes/choir");
    const ToolRun partial = runTool(render, {"MPC_PLUGIN_FOLDER=" + plugin});
    EXPECT_EQ(partial.exitCode, 0) << partial.err;
    EXPECT_TRUE(contains(partial.err, "these models have no tapes there: choir ('spoolcraft-tapes check FOLDER'"))
        << partial.err;
}

// Follows one cause through the whole summary: 20 dB of gain on a -12 dB signal peaks near +8
// dBFS, which lies beyond full scale, so samples are counted as clipped, a warning is given, and
// --strict turns that warning into exit status 4.
TEST(RenderJson, SummarisesTheRenderForAJsonParser) {
    TempFolder folder;
    const ToolRun run = runTool({renderTool(), fakePlugin("instrument"), "--phrase", "A4:1", "--tail", "0", "-g", "20",
                                 "--strict", "--json", "-o", folder.file("out.wav")});
    EXPECT_EQ(run.exitCode, 4) << run.err;
    // The whole of standard output must be one JSON value; an extra line of plain text there would
    // make the parser throw and fail the test.
    const auto summary = nlohmann::json::parse(run.out);
    EXPECT_EQ(summary["output"], folder.file("out.wav"));
    // Half a second at 44100 Hz is 22050 frames; with a tail of 0 the render holds one frame more.
    // The seconds below are derived from the same count.
    EXPECT_EQ(summary["frames"], 22051);
    EXPECT_EQ(summary["channels"], 2);
    // Allows for a few units in the last place, so the tool may reach the quotient by a slightly
    // different calculation.
    EXPECT_DOUBLE_EQ(summary["seconds"].get<double>(), 22051.0 / 44100.0);
    EXPECT_NEAR(summary["peakDbfs"].get<double>(), 8.0, 0.1);  // the fake's -12 dB, 20 dB up
    EXPECT_GT(summary["clippedSamples"].get<long long>(), 0);
    // The size must be checked before the first element is read, and a second warning would be as
    // wrong as none.
    ASSERT_EQ(summary["warnings"].size(), 1u);
    EXPECT_TRUE(contains(summary["warnings"][0].get<std::string>(), "samples lie beyond full scale"));
    // The status in the summary must agree with the one the process really returned, checked
    // above.
    EXPECT_EQ(summary["exitStatus"], 4);
}

TEST(RenderJson, SaysSilenceIsNoLevel) {
    TempFolder folder;
    const ToolRun run =
        runTool({renderTool(), fakePlugin("instrument"), "--phrase", "r:1", "--tail", "0", "--json", "-o", "-"});
    // Without --strict the same kind of warnings leave the status at 0.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Audio on standard output: the summary is the last line of standard error.
    const std::string last = run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
    // Standard error ends with the object and a newline. Starting the search two characters from
    // the end steps over that newline and finds the one before the last line.
    const auto summary = nlohmann::json::parse(last);
    // Silence would be minus infinity in decibels, a value JSON cannot write as a number, so the
    // field is null.
    EXPECT_TRUE(summary["peakDbfs"].is_null());
    EXPECT_EQ(summary["output"], "standard output");
    EXPECT_EQ(summary["warnings"].size(), 2u);  // no notes, silent
}

// A run that fails after its command line was read still ends with the one JSON object:
// its status, the error and the warnings given before it stopped.
struct JsonFailure {
    const char* name;
    std::vector<std::string> args;  // after the plug-in; {tmp} filled in
    // Handed to fakePlugin to choose which fake to load: "no_entry" for the cases where loading
    // must fail, "instrument" for the others.
    const char* plugin;             // the fake's kind
    int status;
    const char* errorPart;  // in "error"; "" for null
    const char* warningPart = "";
    // Passed to the tool as written; markers are not filled in here, unlike in LineCase.
    std::vector<std::string> environment = {};
};

// Holds nothing of its own, since the test makes its folder itself. The class is there to give the
// table a suite name.
class RenderJsonFailures : public ::testing::TestWithParam<JsonFailure> {};

TEST_P(RenderJsonFailures, EndWithTheStatusTheErrorAndTheWarnings) {
    TempFolder folder;
    // The option goes before the case's own arguments, so each row lists only what sets it apart.
    std::vector<std::string> args = {renderTool(), fakePlugin(GetParam().plugin), "--json"};
    for (const std::string& arg : GetParam().args) args.push_back(fillIn(arg, folder));
    const ToolRun run = runTool(args, GetParam().environment);
    EXPECT_EQ(run.exitCode, GetParam().status) << run.err;
    // Audio on standard output: the object is the last line of standard error instead.
    const bool audioOut = std::find(args.begin(), args.end(), "-") != args.end();
    // Both choices are strings inside run, so the reference stays valid for as long as run does
    // and nothing is copied.
    const std::string& stream = audioOut ? run.err : run.out;
    // Must come before the search below: size() - 2 is unsigned and would wrap for an empty
    // string, and there would be no object to parse.
    ASSERT_FALSE(stream.empty()) << run.err;
    // Takes the last line only, since messages may come before it. For "a\nb\n" the search starts
    // at b, finds the newline at 1 and cuts from 2. With a single line nothing is found, and npos
    // + 1 is 0, which keeps the whole text.
    const auto summary = nlohmann::json::parse(stream.substr(stream.rfind('\n', stream.size() - 2) + 1));
    EXPECT_EQ(summary["exitStatus"], GetParam().status);
    // An empty errorPart stands for a run that was not stopped by an error: its status comes from
    // what the render produced, and "error" must then be null, not an empty string.
    if (*GetParam().errorPart == '\0') {
        EXPECT_TRUE(summary["error"].is_null()) << summary;
    } else {
        EXPECT_TRUE(contains(summary["error"].get<std::string>(), fillIn(GetParam().errorPart, folder))) << summary;
        // The error in the object and the one for people must be the same text, with the tool's
        // name in front in standard error.
        EXPECT_TRUE(contains(run.err, "spoolcraft-render: " + summary["error"].get<std::string>())) << run.err;
    }
    std::string warnings;
    // The newline after each warning keeps a match from running from the end of one into the start
    // of the next.
    for (const auto& warning : summary["warnings"]) warnings += warning.get<std::string>() + "\n";
    EXPECT_TRUE(contains(warnings, GetParam().warningPart)) << warnings;
    if (audioOut) {
        // If the object went to standard output as well, it would end up inside the audio that a
        // pipe receives.
        EXPECT_FALSE(contains(run.out, "exitStatus"));  // the audio stays audio
    }
}

// The rows stop the tool at different stages: loading the plug-in, writing the file, and reading a
// value that was accepted as an argument but has a wrong unit. The last two rows do render, and
// get 3 for samples that are not finite and 4 for a warning under --strict. Loading fails once
// with a file as output and once with "-", because the object then has to change streams even
// though no audio was ever produced.
INSTANTIATE_TEST_SUITE_P(
    Table, RenderJsonFailures,
    ::testing::Values(
        JsonFailure{"PluginThatCannotBeLoaded", {"-o", "{tmp}/out.wav"}, "no_entry", 1, "exports no VSTPluginMain"},
        JsonFailure{"PluginThatCannotBeLoadedWithAudioOut", {"-o", "-"}, "no_entry", 1, "exports no VSTPluginMain"},
        JsonFailure{"FileThatCannotBeWritten",
                    {"--phrase", "r:1", "-o", "{tmp}/none/out.wav"},
                    "instrument",
                    1,
                    "cannot write '{tmp}/none/out.wav'"},
        JsonFailure{"ValueRefusedAfterTheCommandLine",
                    {"--tail", "3x", "-o", "{tmp}/out.wav"},
                    "instrument",
                    2,
                    "--tail takes a number"},
        JsonFailure{"NonFiniteSamples",
                    {"--phrase", "C4:1", "--tail", "0", "-o", "{tmp}/out.wav"},
                    "instrument",
                    3,
                    "",
                    "samples that are not finite numbers",
                    {"FAKE_NAN=1"}},
        JsonFailure{"StrictWithAWarning",
                    {"--phrase", "r:1", "--tail", "0", "--strict", "-o", "-"},
                    "instrument",
                    4,
                    "",
                    "the phrase holds no notes"}),
    [](const ::testing::TestParamInfo<JsonFailure>& info) { return std::string(info.param.name); });

// The counterpart to the --tail 3x row above: both exit with 2, but here the options themselves
// cannot be read, so --json does not take effect. Standard output stays empty and the complaint is
// plain text.
TEST(RenderJson, AnUnreadableCommandLineGetsPlainText) {
    const ToolRun run = runTool({renderTool(), fakePlugin("instrument"), "--json", "--bogus"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_TRUE(contains(run.err, "--bogus")) << run.err;
}

// Uses "-" as the MIDI input, once fed with a real file and once claimed by two options at the
// same time.
TEST(RenderInput, AMidiFileFromStandardInput) {
    TempFolder folder;
    writeBytes(folder.file("song.mid"), kOneNoteMidi);
    // The arguments after the script become $0, $1 and so on: the tool, the plug-in, the output
    // and the MIDI file. The shell is there only for the redirection; exec replaces it with the
    // tool, so the exit status is the tool's own. The quotes keep paths with blanks in one piece.
    const ToolRun run = runTool({"/bin/sh", "-c", "exec \"$0\" \"$1\" -m - --tail 0 -o \"$2\" < \"$3\"", renderTool(),
                                 fakePlugin("instrument"), folder.file("out.wav"), folder.file("song.mid")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The note lasts 96 ticks at 96 ticks to the beat. The file sets no tempo, so the MIDI default
    // of 120 beats a minute applies and the beat takes 0.5 s.
    EXPECT_TRUE(contains(run.out, "rendered 0.50 s (22051 frames")) << run.out;

    const ToolRun twice =
        runTool({renderTool(), fakePlugin("instrument"), "-m", "-", "--load-state", "-", "-o", folder.file("out.wav")});
    // Standard input can be read through only once, so it cannot serve as both the MIDI file and
    // the state, and the command line is refused as a whole.
    EXPECT_EQ(twice.exitCode, 2);
    EXPECT_TRUE(contains(twice.err, "'-' is given as the MIDI file (-m) and as the state to load")) << twice.err;
}

}  // namespace
}  // namespace spoolcraft::test
