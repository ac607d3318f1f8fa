// Bad input to the render host: every case exits non-zero, names the problem, and leaves
// nothing under the output name, not even a temporary file beside it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/tools/support/ToolPaths.h"

namespace spoolcraft::test {
namespace {

// The C library this test runs with: a real shared library that is no plug-in.
std::string cLibraryPath() {
    // dladdr finds the loaded object that holds the address of fputs and returns 0 when it finds
    // none. The empty string returned then tells the caller to make no copy.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&std::fputs), &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
}

// One command line and a piece of the error text it must produce. The name becomes part of the
// test's name, so it has to be unique and free of spaces and punctuation.
struct ErrorCase {
    const char* name;
    std::vector<std::string> args;  // {tmp}, {out} and {fake:<kind>} are filled in
    const char* messagePart;
};

// Works on its own copy of the text and replaces every marker in it, so the table can be written
// before the folder exists. Expected messages go through it as well, which lets them quote the
// same paths as the arguments.
std::string fillIn(std::string arg, const TempFolder& folder) {
    const auto replace = [&](const std::string& marker, const std::string& value) {
        // The search restarts at the beginning after each replacement, so a value must not contain
        // its own marker or the loop would not end.
        for (size_t at = arg.find(marker); at != std::string::npos; at = arg.find(marker))
            arg.replace(at, marker.size(), value);
    };
    replace("{out}", folder.file("out.wav"));
    replace("{tmp}", folder.path());
    // A new kind of fake has to be added to this list, or its marker reaches the command line
    // unreplaced.
    for (const char* kind : {"no_entry", "null_effect", "bad_magic", "instrument", "effect"}) {
        replace(std::string("{fake:") + kind + "}", fakePlugin(kind));
    }
    return arg;
}

class RenderErrors : public ::testing::TestWithParam<ErrorCase> {};

// Lays out the same set of bad files for each case, runs the renderer once with the case's
// arguments, then checks status, message and leftovers. A case picks its file through {tmp}; the
// other files go unused.
TEST_P(RenderErrors, FailCleanly) {
#if defined(__SANITIZE_ADDRESS__)
    // A second C library inside an address-sanitized process makes the sanitizer runtime
    // abort before the host can answer.
    if (std::string_view(GetParam().name) == "CopyOfTheCLibrary") GTEST_SKIP() << "not under AddressSanitizer";
#endif
    TempFolder folder;
    writeBytes(folder.file("notes.txt"), "just some text, not a library\n");
    // Starts with RIFF where a Standard MIDI File has MThd, so it is turned down at the header,
    // before any track is read.
    writeBytes(folder.file("garbage.mid"), "RIFF....WAVEfmt this is not MIDI");
    // A header and the start of a track that claims more bytes than follow.
    writeBytes(folder.file("truncated.mid"), std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x20\0\x90\x3C\x64", 26));
    writeBytes(folder.file("bad.state"), "this is no state of the fake");
    // The copy gets a name inside the folder so that the arguments and the expected message can
    // refer to it through {tmp}.
    if (const std::string libc = cLibraryPath(); !libc.empty()) {
        std::filesystem::copy_file(libc, folder.file("libc-copy.so"));
    }

    std::vector<std::string> args = {renderTool()};
    for (const std::string& arg : GetParam().args) args.push_back(fillIn(arg, folder));
    // HOME points into the temporary folder, so files looked up or written under the home
    // directory stay apart from those of the account running the test.
    const ToolRun run = runTool(args, {"HOME=" + folder.path()});

    // The exact status is left open because the table mixes kinds of failure: a malformed --rate
    // ends with 2 as a usage error, while an unknown program ends with 1.
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(contains(run.err, "spoolcraft-render: ")) << run.err;
    EXPECT_TRUE(contains(run.err, fillIn(GetParam().messagePart, folder))) << run.err;
    EXPECT_FALSE(fileExists(folder.file("out.wav")));
    // Matching on part of the name also catches a temporary file that adds a prefix or suffix to
    // out.wav.
    for (const std::string& entry : folder.entries()) EXPECT_FALSE(contains(entry, "out.wav")) << entry;
}

// The plug-in cases follow the stages of loading: the path, the shared library, the entry point,
// the returned record, its magic. In TruncatedMidi the track length byte 0x20 claims 32 bytes
// where only 4 follow. The range in ProgramNumberOutOfRange comes from the fake's two programs, so
// a third one would change the text to 0 to 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderErrors,
    ::testing::Values(
        ErrorCase{"MissingPlugin",
                  {"{tmp}/none.so", "-o", "{out}"},
                  "cannot open plug-in '{tmp}/none.so': No such file or directory"},
        ErrorCase{"EffectAsInstrument",
                  {"{fake:effect}", "--phrase", "C4:1", "-o", "{out}"},
                  "'{fake:effect}' is an effect, not an instrument (its flags do not mark it as a synth)"},
        ErrorCase{"PluginIsAFolder", {"{tmp}", "-o", "{out}"}, "not a regular file"},
        ErrorCase{"TextFileAsPlugin",
                  {"{tmp}/notes.txt", "-o", "{out}"},
                  "'{tmp}/notes.txt' is not a VST2 plug-in: it cannot be loaded as a shared library"},
        ErrorCase{"CopyOfTheCLibrary",
                  {"{tmp}/libc-copy.so", "-o", "{out}"},
                  // Whether the copy loads at all depends on the C library's TLS reserve (a sanitizer
                  // runtime takes it), so only the verdict is pinned.
                  "'{tmp}/libc-copy.so' is not a VST2 plug-in: it "},
        ErrorCase{"LibraryWithoutEntryPoint", {"{fake:no_entry}", "-o", "{out}"}, "exports no VSTPluginMain"},
        ErrorCase{"EntryPointGivesNoEffect", {"{fake:null_effect}", "-o", "{out}"}, "VSTPluginMain returned no effect"},
        ErrorCase{"RecordWithoutMagic", {"{fake:bad_magic}", "-o", "{out}"}, "lacks the VST magic"},
        ErrorCase{"MissingMidiFile",
                  {"{fake:instrument}", "-m", "{tmp}/none.mid", "-o", "{out}"},
                  "cannot read MIDI file '{tmp}/none.mid'"},
        ErrorCase{"NotMidi",
                  {"{fake:instrument}", "-m", "{tmp}/garbage.mid", "-o", "{out}"},
                  "malformed MIDI file '{tmp}/garbage.mid': not a Standard MIDI File"},
        ErrorCase{"TruncatedMidi",
                  {"{fake:instrument}", "-m", "{tmp}/truncated.mid", "-o", "{out}"},
                  "malformed MIDI file '{tmp}/truncated.mid': chunk 1 claims 32 bytes"},
        ErrorCase{"EmptyPhrase", {"{fake:instrument}", "--phrase", "", "-o", "{out}"}, "no notes or rests"},
        ErrorCase{"BadPhrase", {"{fake:instrument}", "--phrase", "C4:1 Q4:1", "-o", "{out}"}, "unknown pitch 'Q4'"},
        ErrorCase{"UnknownProgramName", {"{fake:instrument}", "-p", "Nope", "-o", "{out}"}, "unknown program 'Nope'"},
        ErrorCase{"ProgramNumberOutOfRange", {"{fake:instrument}", "-p", "7", "-o", "{out}"}, "programs 0 to 1"},
        ErrorCase{
            "UnknownParameter", {"{fake:instrument}", "--set", "nope=1", "-o", "{out}"}, "unknown parameter 'nope'"},
        ErrorCase{"RefusedNumber",
                  {"{fake:instrument}", "--set", "gain=loud", "-o", "{out}"},
                  "refused the value 'loud' for parameter 'gain' (it stays at '-12.0 dB')"},
        ErrorCase{"RefusedChoice",
                  {"{fake:instrument}", "--set", "Wave Shape=Triangle", "-o", "{out}"},
                  "refused the value 'Triangle' for parameter 'Wave Shape'"},
        ErrorCase{"AssignmentWithoutValue",
                  {"{fake:instrument}", "--set", "gain", "-o", "{out}"},
                  "--set expects id=value, got 'gain'"},
        ErrorCase{"RefusedState",
                  {"{fake:instrument}", "--load-state", "{tmp}/bad.state", "-o", "{out}"},
                  "refused the state chunk"},
        ErrorCase{"MissingState",
                  {"{fake:instrument}", "--load-state", "{tmp}/none.state", "-o", "{out}"},
                  "cannot read state file '{tmp}/none.state'"},
        ErrorCase{"OutputFolderMissing",
                  {"{fake:instrument}", "-o", "{tmp}/missing/out.wav"},
                  "cannot write '{tmp}/missing/out.wav': folder '{tmp}/missing': No such file or directory"},
        ErrorCase{"OutputIsAFolder", {"{fake:instrument}", "-o", "{tmp}"}, "cannot write '{tmp}': it is a folder"},
        ErrorCase{"UnknownFormat", {"{fake:instrument}", "--format", "8", "-o", "{out}"}, "--format expects"},
        ErrorCase{"RateNotANumber", {"{fake:instrument}", "--rate", "fast", "-o", "{out}"}, "--rate expects"},
        ErrorCase{"NegativeTail", {"{fake:instrument}", "--tail", "-1", "-o", "{out}"}, "--tail takes a number"},
        ErrorCase{"NothingToDo", {"{fake:instrument}"}, "nothing to do"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spoolcraft::test
