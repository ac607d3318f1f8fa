// spoolcraft-tapes check on real folders: the demo set, then one with every kind of fault,
// made from files written by libsndfile and sox and a manifest edited by hand. The --json
// report is read with nlohmann-json.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/tools/support/TapeFixtures.h"
#include "tests/tools/support/ToolPaths.h"

namespace spoolcraft::test {
namespace {

using nlohmann::json;

ToolRun check(const std::string& folder, bool asJson = true) {
    if (asJson) return runTool({tapesTool(), "check", "--json", folder});
    return runTool({tapesTool(), "check", folder});
}

// Parsing is told not to throw, so broken output becomes a discarded value and the failure shows
// the first 400 characters of the output plus the tool's standard error. The check does not stop
// the test; indexing a discarded value afterwards throws, which gtest reports as a failure too.
json reportOf(const ToolRun& run) {
    json document = json::parse(run.out, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << run.out.substr(0, 400) << run.err;
    return document;
}

// Returns a reference into the report, so the caller must keep the report in a variable while
// using the result. For an unknown model the test is marked failed and the report itself is
// returned, only to have something valid to refer to.
const json& modelOf(const json& report, const std::string& model) {
    for (const json& m : report["models"]) {
        if (m["model"] == model) return m;
    }
    ADD_FAILURE() << "no model " << model;
    return report;
}

// A model's keys are an array in key order that starts at key 43, so key 60 is found at index 17.
// The key must lie in 43..77; nothing here checks it.
const json& keyOf(const json& report, const std::string& model, int key) {
    return modelOf(report, model)["keys"][key - 43];
}

// Joins the findings as "severity: message" lines, which lets a test search all of them at once
// and print them when it fails. No findings give an empty string.
std::string messagesOf(const json& findings) {
    std::string text;
    for (const json& f : findings)
        text += f["severity"].get<std::string>() + ": " + f["message"].get<std::string>() + "\n";
    return text;
}

// One of the findings has the severity and a message holding the text.
bool hasFinding(const json& findings, const std::string& severity, const std::string& text) {
    for (const json& f : findings) {
        // Severity and text must match in the same finding; a search in the joined text of
        // messagesOf could not tell a warning's message from a problem's.
        if (f["severity"] == severity && contains(f["message"].get<std::string>(), text)) return true;
    }
    return false;
}

// The search text must occur: if the demo manifest's wording changes, the expectation fails here
// instead of leaving a test to run on an undamaged manifest.
std::string replaceFirst(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // std::string::replace throws when the position is npos, so a text without a match is returned
    // unchanged.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Each test damages a copy of the demo set of its own.
class CheckFolder : public DemoFolderCopy {
protected:
    // The stem is a key number such as "60" or a click's name such as "click2"; both kinds of file
    // lie side by side in the model's folder.
    std::string tape(const std::string& model, const std::string& stem) const {
        return folder.path() + "/Content/Tapes/" + model + "/" + stem + ".wav";
    }
    std::string manifestPath() const { return folder.path() + "/Content/tapes.txt"; }
};

TEST_F(CheckFolder, TheDemoSetIsClean) {
    // The plug-in folder, its Content folder and a path with a trailing slash must give the same
    // report, down to the file names, which stay relative to Content.
    for (const std::string& given : {folder.path(), folder.path() + "/Content", folder.path() + "/"}) {
        const ToolRun run = check(given);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const json report = reportOf(run);
        EXPECT_EQ(report["status"], 0);
        // Four models with 35 keys each (43..77) make 140.
        EXPECT_EQ(report["acceptedKeys"], 140);
        EXPECT_EQ(report["warnings"], 0);
        const json& key = keyOf(report, "flute", 60);
        EXPECT_EQ(key["state"], "accepted");
        EXPECT_EQ(key["file"], "Tapes/flute/60.wav");
        EXPECT_TRUE(key["loop"]["accepted"].get<bool>());
        EXPECT_EQ(key["loop"]["crossfade"], 4410);
        EXPECT_EQ(key["tape"]["sampleRate"], 44100.0);
    }
    const ToolRun table = check(folder.path(), false);
    EXPECT_EQ(table.exitCode, 0);
    EXPECT_TRUE(contains(table.out, "140 of 140 keys play; 0 problems, 0 warnings: clean")) << table.out;
    EXPECT_TRUE(contains(table.out, "  60  accepted  3.00 s  loop ")) << table.out;
}

TEST_F(CheckFolder, WarningsAloneGiveStatusOne) {
    // A click belongs to no key, so losing its file leaves all 140 keys accepted and costs only a
    // warning, which is what separates status 1 from 5.
    std::filesystem::remove(tape("choir", "click3"));
    const ToolRun run = check(folder.path());
    EXPECT_EQ(run.exitCode, 1);
    const json report = reportOf(run);
    EXPECT_EQ(report["acceptedKeys"], 140);
    EXPECT_EQ(report["problems"], 0);
    // Clicks are indexed from 0, so click3 is entry 2.
    const json& click = modelOf(report, "choir")["clicks"][2];
    EXPECT_FALSE(click["loaded"].get<bool>());
    EXPECT_TRUE(contains(messagesOf(click["findings"]), "Tapes/choir/click3.wav: missing")) << click.dump();
}

// Each fault as the loader meets it, and the finding that names it.
struct FileFault {
    int key;
    const char* state;
    // One severity per row; a key that needs two messages checked gets two rows, as key 50 does.
    const char* severity;
    // Only a fragment of the message, so it can stop before parts that may change, such as the
    // manifest's line number after "line ".
    const char* message;
};

// Each key in the state given, with a finding of the severity that holds the message.
template <size_t kCount>
void expectFaults(const json& report, const std::string& model, const FileFault (&faults)[kCount]) {
    // The array is taken by reference so that its length is deduced and a new row needs no count.
    // The expectations don't stop the loop, so one run shows every row that is wrong.
    for (const FileFault& fault : faults) {
        const json& key = keyOf(report, model, fault.key);
        EXPECT_EQ(key["state"], fault.state) << fault.key;
        EXPECT_TRUE(hasFinding(key["findings"], fault.severity, fault.message)) << fault.key << "\n"
                                                                                << messagesOf(key["findings"]);
    }
}

TEST_F(CheckFolder, EveryFaultOfATapeFileIsNamed) {
    const auto cello = [&](int key) { return tape("cello", std::to_string(key)); };
    std::filesystem::remove(cello(50));
    // A wrong rate is a problem although the key still plays: 1200 * log2(44100 / 48000) is -146.7
    // cents, the figure expected below.
    sox({"-n", "-r", "48000", "-b", "16", cello(51), "synth", "1", "sine", "220"});
    sox({"-n", "-r", "44100", "-c", "2", "-b", "16", cello(52), "synth", "1", "sine", "220"});
    // 40 frames lie below the minimum of 64, so this key is rejected, while key 58 with exactly 64
    // is accepted.
    writeSoundFile(cello(53), 44100, 1, std::vector<float>(40, 0.1f), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeBytes(cello(54), "this is no sound file");
    // The length 36 is passed because the bytes contain zeros; without it the string would end at
    // the first one and the file would fail for another reason than its missing data chunk.
    writeBytes(cello(55),
               std::string("RIFF\x1c\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0", 36));
    sox({"-n", "-r", "44100", "-e", "u-law", cello(56), "synth", "1", "sine", "220"});
    // The synthesised sine is already at full scale, so 6 dB more, about double, drives its peaks
    // past the 16-bit range and sox cuts them flat.
    sox({"-n", "-r", "44100", "-b", "16", cello(57), "synth", "1", "sine", "220", "gain", "+6"});
    writeSoundFile(cello(58), 44100, 1, std::vector<float>(64, 0.1f), SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    const ToolRun run = check(folder.path());
    EXPECT_EQ(run.exitCode, 5);
    const json report = reportOf(run);
    const FileFault faults[] = {
        {50, "missing", "problem", "Tapes/cello/50.wav (tapes.txt line "},
        {50, "missing", "problem", "missing: the key is silent"},
        {51, "accepted", "problem", "recorded at 48000 Hz but played as 44100 Hz: -146.7 cents off pitch"},
        {52, "accepted", "warning", "2 channels: only the first is played"},
        {53, "rejected", "problem", "fewer than 64 frames: the key is silent"},
        {54, "rejected", "problem", "not a RIFF/WAVE file"},
        {55, "rejected", "problem", "no data chunk"},
        {56, "rejected", "problem", "unsupported sample format"},
        {57, "accepted", "warning", "clipped: "},
        // 64 frames of float: the shortest tape that plays, too short for the demo's loop.
        {58, "accepted", "warning", "(cut to 60, the tape's end) would start before the tape's first sample"},
    };
    expectFaults(report, "cello", faults);
    EXPECT_EQ(keyOf(report, "cello", 58)["tape"]["frames"], 64);
    // A key and its loop are judged separately: with 64 frames the tape plays, but a loop end cut
    // to 60 leaves no room for the demo's loop, so the key stays accepted without one.
    EXPECT_FALSE(keyOf(report, "cello", 58)["loop"]["accepted"].get<bool>());
}

// What the loader skips unread, named for what it is; the check reads none of it and
// returns (ctest's timeout is the hang detector).
TEST_F(CheckFolder, FilesThatWouldHoldOrFloodTheReaderAreSkippedAndNamed) {
    const auto cello = [&](int key) { return tape("cello", std::to_string(key)); };
    std::filesystem::remove(cello(60));
    // Opening a FIFO for reading blocks until a writer comes, and none ever does here. The demo
    // file has to be removed first, since mkfifo fails on an existing name.
    ASSERT_EQ(mkfifo(cello(60).c_str(), 0600), 0);
    std::filesystem::remove(cello(61));
    // Reading /dev/zero never reaches an end, so a reader that followed the link would go on until
    // memory or time ran out.
    std::filesystem::create_symlink("/dev/zero", cello(61));
    // 1 << 30 is 1073741824 bytes, well over the 528 MB bound, yet the file takes up hardly any
    // disk space.
    std::filesystem::resize_file(cello(62), uintmax_t{1} << 30);  // sparse, past the tape bound
    std::filesystem::remove(tape("cello", "click2"));
    ASSERT_EQ(mkfifo(tape("cello", "click2").c_str(), 0600), 0);

    const ToolRun run = check(folder.path());
    EXPECT_EQ(run.exitCode, 5);
    const json report = reportOf(run);
    const FileFault faults[] = {
        {60, "rejected", "problem", "Tapes/cello/60.wav (tapes.txt line "},
        {60, "rejected", "problem", "not a regular file (a folder, a FIFO or a device): the key is silent"},
        {61, "rejected", "problem", "not a regular file (a folder, a FIFO or a device): the key is silent"},
        {62, "rejected", "problem", "larger than a tape may be (528 MB): the key is silent"},
    };
    expectFaults(report, "cello", faults);
    const json& click = modelOf(report, "cello")["clicks"][1];
    EXPECT_TRUE(contains(messagesOf(click["findings"]), "Tapes/cello/click2.wav: not a regular file")) << click.dump();

    for (const bool fifo : {true, false}) {
        // On the second pass this removes the FIFO left by the first, so the link can take its
        // name.
        std::filesystem::remove(manifestPath());
        if (fifo) {
            ASSERT_EQ(mkfifo(manifestPath().c_str(), 0600), 0);
        } else {
            std::filesystem::create_symlink("/dev/zero", manifestPath());
        }
        const ToolRun skipped = check(folder.path());
        EXPECT_EQ(skipped.exitCode, 5);
        EXPECT_TRUE(contains(messagesOf(reportOf(skipped)["findings"]),
                             "tapes.txt in " + folder.path() + "/Content is skipped (not a regular file)"))
            << skipped.out;
    }
}

TEST_F(CheckFolder, ManifestFaultsAreNamedWithTheirLines) {
    std::string manifest = readText(manifestPath());
    // A comment that names the flute header before the real one: the loader takes the
    // comment, and the real header line then ends the section at once.
    manifest = replaceFirst(manifest, "tape flute\n", "# tape flute follows\ntape flute\n");
    // Violins come last: these lines follow the demo's own, so they replace them.
    manifest +=
        "note 42 1000 500 10 1.0\nnote 61 99999 500 0 1.0\nnote 62 9999999 60000 4410 1.0\n"
        "note 63 5000\nnot a note\nnote 60 120000 60000 4410 1.0\n";
    writeBytes(manifestPath(), manifest);

    const ToolRun run = check(folder.path());
    EXPECT_EQ(run.exitCode, 5);
    const json report = reportOf(run);
    const json& flute = modelOf(report, "flute");
    EXPECT_TRUE(contains(messagesOf(flute["findings"]), "the header 'tape flute' is found inside a comment"))
        << flute["findings"].dump();
    // The flute tapes are all still there; the key has no line because the section taken from the
    // comment ends before the demo's note lines.
    EXPECT_EQ(keyOf(report, "flute", 60)["state"], "no-line");

    const json& violins = modelOf(report, "violins");
    const std::string sectionMessages = messagesOf(violins["findings"]);
    EXPECT_TRUE(contains(sectionMessages, "key 42 lies outside 43..77; ignored")) << sectionMessages;
    EXPECT_TRUE(contains(sectionMessages, "not a note line the loader reads")) << sectionMessages;
    const std::string rejected = messagesOf(keyOf(report, "violins", 61)["findings"]);
    EXPECT_TRUE(contains(rejected, "loop rejected (loop length 500 is shorter than the crossfade 0 plus 1000)"))
        << rejected;
    const json& cut = keyOf(report, "violins", 62);
    EXPECT_TRUE(contains(messagesOf(cut["findings"]), "loop end 9999999 cut to 132296")) << cut.dump();
    // The cut end lies four frames before 132300, which is 3 s at 44100 Hz, just as the 64-frame
    // tape in the test above is cut to 60.
    EXPECT_EQ(cut["loop"]["loopEnd"], 132296);
    // Key 60 now has two lines in the section; the later one counts, and the finding tells which
    // line it replaces.
    EXPECT_TRUE(contains(messagesOf(keyOf(report, "violins", 60)["findings"]), "replaces line "));
    // "note 63 5000" reads on into the next line and fails there: the demo's line stays.
    EXPECT_EQ(keyOf(report, "violins", 63)["state"], "accepted");

    std::filesystem::remove(manifestPath());
    const ToolRun none = check(folder.path());
    EXPECT_EQ(none.exitCode, 5);
    EXPECT_TRUE(contains(messagesOf(reportOf(none)["findings"]), "tapes.txt not found"));
}

TEST_F(CheckFolder, AModelWithoutSectionIsSilent) {
    // The renamed header leaves the choir's note lines and tapes in place, but no section bears
    // the model's name, so its 35 keys drop out: 140 - 35 = 105.
    writeBytes(manifestPath(), replaceFirst(readText(manifestPath()), "tape choir", "tape choral"));
    const json report = reportOf(check(folder.path()));
    EXPECT_EQ(report["status"], 5);
    EXPECT_FALSE(modelOf(report, "choir")["section"].get<bool>());
    EXPECT_TRUE(contains(messagesOf(modelOf(report, "choir")["findings"]), "no section 'tape choir'"));
    EXPECT_EQ(report["acceptedKeys"], 105);
}

// Usage errors are 2 as in every tool; the report's own statuses are 0, 1 and 5.
TEST(CheckUsage, ErrorsAreNotReportStatuses) {
    // The folder is checked before any report is made, so the complaint goes to standard error
    // with status 2 and can't be mistaken for a finding about tapes.
    const ToolRun missing = runTool({tapesTool(), "check", "/nonexistent/folder"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(contains(missing.err, "'/nonexistent/folder' does not exist")) << missing.err;
    const ToolRun noFolder = runTool({tapesTool(), "check"});
    EXPECT_EQ(noFolder.exitCode, 2);
}

}  // namespace
}  // namespace spoolcraft::test
