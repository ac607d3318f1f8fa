// spoolcraft-tapes import, sample and check on the ordinary mistakes of real recordings:
// each case is a real file (written by libsndfile or sox, or cut and patched by hand) and a
// real run of the built tool; what it wrote is read back with the tapes library's own
// manifest parser and with check, which uses the plug-in's reading code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "tapes/TapeManifest.h"
#include "tests/tools/support/BackgroundTool.h"
#include "tests/tools/support/TapeFixtures.h"
#include "tests/tools/support/ToolPaths.h"
#include "tests/tools/support/WavReading.h"

namespace spoolcraft::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kRate = 44100;

// A tone of harmonics (fundamental, then 1/2, 1/3 of it) at a steady level, with a 10 ms
// fade-in; `leadSeconds` of silence first.
std::vector<float> tone(double hz, double seconds, double level = 0.5, int rate = kRate, double leadSeconds = 0.0) {
    const auto lead = static_cast<size_t>(leadSeconds * rate);
    std::vector<float> samples(lead + static_cast<size_t>(seconds * rate), 0.0f);
    for (size_t i = 0; i + lead < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double x = 0.0;
        // A harmonic at or above half the rate is left out, since it would alias to some other
        // pitch and spoil the measurements made on these tones.
        for (int h = 1; h <= 3 && h * hz < rate / 2.0; ++h) x += std::sin(2.0 * M_PI * h * hz * t) / h;
        // The three harmonics add up to at most 1 + 1/2 + 1/3 = 1.83, so with the factor 0.6 the
        // peak is at most 1.1 times the level: at the usual 0.5 it stays within 0.55 and cannot
        // clip.
        samples[lead + i] = static_cast<float>(level * 0.6 * x * std::min(1.0, t / 0.01));
    }
    return samples;
}

void writeTone(const std::string& path, double hz, double seconds = 1.5, double level = 0.5, int rate = kRate,
               double leadSeconds = 0.0) {
    writeSoundFile(path, rate, 1, tone(hz, seconds, level, rate, leadSeconds), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

std::string fileBytes(const std::string& path) { return readText(path); }

// Flattens check's JSON into one "severity: message" line per finding, from the folder down
// through models, keys and clicks. The tests look for the same text here and in the printed table.
std::string allMessages(const json& report) {
    std::string text;
    const auto add = [&](const json& findings) {
        for (const json& f : findings)
            text += f["severity"].get<std::string>() + ": " + f["message"].get<std::string>() + "\n";
    };
    add(report["findings"]);
    for (const json& m : report["models"]) {
        add(m["findings"]);
        for (const json& k : m["keys"]) add(k["findings"]);
        for (const json& c : m["clicks"]) add(c["findings"]);
    }
    return text;
}

// Sorted because a directory iterator promises no order, so that two results can be compared with
// ==. It holds paths alone: a file rewritten in place does not show, which is why tests compare
// the manifest's text as well.
std::vector<std::string> treeOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What an interrupted run can leave: model folders ending in .new or .old, temporary manifests.
std::vector<std::string> leftoversIn(const std::string& content) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(content)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".new") || name.ends_with(".old") || name.starts_with(".tapes.txt.")) found.push_back(name);
    }
    return found;
}

// The base class supplies folder, the installation that the tests change and check. import() reads
// its takes from recordings and writes into folder unless a target is given; an empty target means
// folder.
class Truth : public DemoFolderCopy {
protected:
    std::string content() const { return folder.path() + "/Content"; }
    std::string manifest() const { return readText(content() + "/tapes.txt"); }
    ToolRun import(const std::string& model, const std::vector<std::string>& extra = {},
                   const std::string& target = "") {
        std::vector<std::string> args = {tapesTool(), "import",          "--model",
                                         model,       recordings.path(), target.empty() ? folder.path() : target};
        args.insert(args.end(), extra.begin(), extra.end());
        return runTool(args);
    }

    // Kept apart from scratch because import reads this folder: a helper file left here would
    // count as one more take or draw a warning about its name.
    TempFolder recordings;
    TempFolder scratch;
};

// --- What the tools write reads back as they meant it ---------------------------------------

struct FolderName {
    const char* name;
    std::string folder;
};

class CommentNames : public Truth, public ::testing::WithParamInterface<FolderName> {};

TEST_P(CommentNames, NeverBecomeAHeaderOrALine) {
    const std::string before = manifest();
    // The text reaches the tool as the name of the folder the take comes from. Written raw into
    // the manifest, a line feed in it would start a new line there, and "tape flute" after it
    // would read as a second header.
    const std::string from = scratch.file(GetParam().folder);
    fs::create_directories(from);
    writeTone(from + "/C4.wav", 261.6256);
    const ToolRun run = runTool({tapesTool(), "import", "--model", "cello", from, folder.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ((run.out + run.err).find('\x1b'), std::string::npos) << "raw control bytes printed";

    // The tapes library's own parser: every model's header at the start of its own line,
    // the other models' note lines as they were.
    const std::string after = manifest();
    for (const char* model : {"choir", "cello", "flute", "violins"}) {
        SCOPED_TRACE(model);
        const ManifestSection section = findSection(after, model);
        ASSERT_TRUE(section.found);
        EXPECT_TRUE(section.headerAt == 0 || after[section.headerAt - 1] == '\n');
        EXPECT_EQ(after.compare(section.headerAt, 6 + std::string(model).size(), "tape " + std::string(model) + "\n"),
                  0);
        // One note line for each key from 43 to 77, 77 - 43 + 1 = 35, whether recorded or filled.
        // A stray "note 60" line out of the folder's name would make it 36.
        EXPECT_EQ(sectionNoteLines(after, section).size(), 35u);
        if (std::string(model) != "cello") {
            EXPECT_EQ(sectionNoteLines(after, section), sectionNoteLines(before, findSection(before, model)));
        }
    }
    const json report = checkReport(folder.path());
    EXPECT_EQ(report["status"], 0) << allMessages(report);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommentNames,
                         ::testing::Values(FolderName{"AnotherModelsHeader", "old tape violins"},
                                           FolderName{"AnEarlierModelsHeader", "tape choir takes"},
                                           FolderName{"ALineFeedAndANoteLine", "a\ntape flute\nnote 60 1 1 1 1.0"},
                                           FolderName{"TerminalControl", "take \x1b[2J one"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Truth, AUsersCommentAboveTheNextHeaderStays) {
    std::string text = manifest();
    const std::string comment = "# The flute below was recorded in 2019; keep its loops.\n";
    // In the demo manifest flute's header follows cello's section, so the comment sits where a
    // rewrite of cello could take it for a part of the section it replaces.
    text.insert(text.find("tape flute"), comment);
    writeBytes(content() + "/tapes.txt", text);
    writeTone(recordings.file("C4.wav"), 261.6256);
    ASSERT_EQ(import("cello").exitCode, 0);
    ASSERT_EQ(import("cello").exitCode, 0);  // twice: kept once, not doubled
    const std::string after = manifest();
    const size_t at = after.find(comment);
    ASSERT_NE(at, std::string::npos) << after;
    // The comment must still touch the header it speaks of: its end is exactly where "tape flute"
    // begins, with no line slipped between.
    EXPECT_EQ(at + comment.size(), after.find("tape flute"));
    EXPECT_EQ(after.find(comment, at + 1), std::string::npos);
}

// --- Takes that would not play as the user thinks ------------------------------------------

// A good WAV of 1.5 s at 44.1 kHz, then changed by hand.
std::string goodWavBytes(const TempFolder& scratch) {
    writeTone(scratch.file("good.wav"), 440.0);
    return fileBytes(scratch.file("good.wav"));
}

// Least significant byte first, as RIFF stores numbers: 2000000 is 0x001E8480 and goes in as 80 84
// 1E 00. It overwrites in place, so the caller must give a position with four bytes left.
void put32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The AIFF's 80-bit rate (big-endian exponent and mantissa) in its COMM chunk.
std::string aiffWithRate(const TempFolder& scratch, uint16_t exponent, uint64_t mantissa) {
    writeSoundFile(scratch.file("good.aiff"), kRate, 1, tone(440.0, 1.5), SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    std::string bytes = fileBytes(scratch.file("good.aiff"));
    // 8 bytes of chunk id and size, then 8 of channel count (2), frame count (4) and sample size
    // (2), come before the rate.
    const size_t rate = bytes.find("COMM") + 8 + 8;
    bytes[rate] = static_cast<char>(exponent >> 8);
    bytes[rate + 1] = static_cast<char>(exponent & 0xFF);
    for (int i = 0; i < 8; ++i)
        bytes[rate + 2 + static_cast<size_t>(i)] = static_cast<char>((mantissa >> (56 - 8 * i)) & 0xFF);
    return bytes;
}

struct BadTake {
    const char* name;
    std::string file;
    // A function and not the bytes themselves, because the parameters are built before a fixture
    // with its scratch folder exists; the test calls it when it runs.
    std::function<std::string(const TempFolder&)> bytes;
    std::string message;
};

class BadTakes : public Truth, public ::testing::WithParamInterface<BadTake> {};

TEST_P(BadTakes, AreRefusedByNameAndNothingIsWritten) {
    const BadTake& c = GetParam();
    // A good take lies beside the bad one, so the run has something it could import: the
    // comparisons below show that one bad take stops the whole run, not just its own key.
    writeTone(recordings.file("C3.wav"), 130.8128);
    writeBytes(recordings.file(c.file), c.bytes(scratch));
    const std::vector<std::string> before = treeOf(folder.path());
    const std::string manifestBefore = manifest();
    const ToolRun run = import("cello");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, c.file)) << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    EXPECT_EQ(manifest(), manifestBefore);
    EXPECT_EQ(treeOf(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadTakes,
    ::testing::Values(
        BadTake{"TruncatedWav", "A4.wav", [](const TempFolder& s) { return goodWavBytes(s).substr(0, 5000); },
                "is cut short"},
        BadTake{"TruncatedAiff", "A4.aiff",
                [](const TempFolder& s) {
                    writeSoundFile(s.file("a.aiff"), kRate, 1, tone(440.0, 1.5), SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
                    // 5000 bytes keep the header, which still claims 1.5 s: 66150 frames of 2
                    // bytes, 132300 bytes of sound.
                    return fileBytes(s.file("a.aiff")).substr(0, 5000);
                },
                "is cut short"},
        BadTake{"TruncatedFlac", "A4.flac",
                [](const TempFolder& s) {
                    writeSoundFile(s.file("a.flac"), kRate, 1, tone(440.0, 3.0), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
                    const std::string bytes = fileBytes(s.file("a.flac"));
                    // The size of a FLAC depends on how well the sound packs, so the cut is a
                    // share of the file and not a fixed number of bytes.
                    return bytes.substr(0, bytes.size() / 3);
                },
                "A4.flac"},
        BadTake{"Silent", "A4.wav",
                [](const TempFolder& s) {
                    writeSoundFile(s.file("z.wav"), kRate, 1, std::vector<float>(kRate, 0.0f),
                                   SF_FORMAT_WAV | SF_FORMAT_PCM_16);
                    return fileBytes(s.file("z.wav"));
                },
                "is silent"},
        BadTake{"NearSilent", "A4.wav",
                [](const TempFolder& s) {
                    writeTone(s.file("q.wav"), 440.0, 1.5, 0.0005);  // about -66 dBFS
                    return fileBytes(s.file("q.wav"));
                },
                "is near-silent: its peak is -"},
        BadTake{"RateOneHertz", "A4.wav",
                [](const TempFolder& s) {
                    std::string bytes = goodWavBytes(s);
                    // In the plain WAV header the rate is at byte 24 and the bytes per second at
                    // 28. Both are patched so that they agree: 1 Hz mono at 2 bytes a sample is 2
                    // bytes per second.
                    put32(bytes, 24, 1);
                    put32(bytes, 28, 2);
                    return bytes;
                },
                "sample rate of 1 Hz"},
        BadTake{"RateAbove768k", "A4.wav",
                [](const TempFolder& s) {
                    std::string bytes = goodWavBytes(s);
                    put32(bytes, 24, 2000000);
                    put32(bytes, 28, 4000000);
                    return bytes;
                },
                "sample rate of 2000000 Hz"},
        BadTake{"AiffRateZero", "A4.aiff", [](const TempFolder& s) { return aiffWithRate(s, 0, 0); }, "sample rate"},
        BadTake{"AiffRateAlmostZero", "A4.aiff",
                [](const TempFolder& s) { return aiffWithRate(s, 0x3FFF - 40, 0x8000000000000000ull); },
                "sample rate"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Truth, LeadInIsCutAndSaid) {
    writeTone(recordings.file("C4.wav"), 261.6256, 2.0, 0.5, kRate, 3.0);
    const ToolRun run = import("cello");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "note: 'C4.wav': 3.00 s of silence before its sound cut")) << run.out;
    const json report = checkReport(folder.path());
    // The one take is key 60, and the keys around it are filled from it, so a cut that reached
    // only the recorded tape would show at 55 or 65.
    for (int key : {55, 60, 65}) {
        EXPECT_LT(keyOf(report, "cello", key)["sound"]["leadInSeconds"].get<double>(), 0.01) << key;
    }
    EXPECT_EQ(report["status"], 0) << allMessages(report);
}

// --- Pitch, measured on tones of known pitch ------------------------------------------------

TEST_F(Truth, ImportMeasuresEachTakesPitch) {
    writeTone(recordings.file("C4.wav"), 261.6256 * std::exp2(30.0 / 1200.0));  // 30 cents sharp: kept quietly
    writeTone(recordings.file("E3.wav"), 220.0);                                // an A3 named E3: 500 cents off
    writeTone(recordings.file("violin take.wav"), 391.9954);                    // no key in its name: G4 by pitch
    const ToolRun run = import("cello");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The name wins over the pitch: the take stays at key 52 and the warning tells of the five
    // semitones up to key 57. The later check finds the same 500 cents on the tape, so import does
    // not retune it.
    EXPECT_TRUE(contains(run.out, "warning: 'E3.wav' is for key 52 (E3) but sounds at 220.0 Hz, key 57 (A3 "))
        << run.out;
    EXPECT_FALSE(contains(run.out, "'C4.wav' is for key")) << run.out;
    EXPECT_TRUE(
        contains(run.out, "warning: 'violin take.wav' has no key in its name: keyed by its pitch, 392.0 Hz, key 67"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "  67  recorded")) << run.out;

    const json report = checkReport(folder.path());
    EXPECT_NEAR(keyOf(report, "cello", 60)["sound"]["cents"].get<double>(), 30.0, 2.0);
    EXPECT_NEAR(keyOf(report, "cello", 67)["sound"]["cents"].get<double>(), 0.0, 2.0);
    EXPECT_NEAR(keyOf(report, "cello", 52)["sound"]["cents"].get<double>(), 500.0, 2.0);
    EXPECT_NEAR(keyOf(report, "cello", 52)["sound"]["pitchHz"].get<double>(), 220.0, 0.3);
    // check says it too, in the table as well as in the JSON.
    const ToolRun table = runTool({tapesTool(), "check", folder.path()});
    EXPECT_TRUE(contains(table.out, "  60  accepted")) << table.out;
    EXPECT_TRUE(contains(table.out, "pitch 266.2 Hz +")) << table.out;
    EXPECT_TRUE(contains(table.out, "warning: sounds at 220.0 Hz (key 57, A3): +")) << table.out;
}

TEST_F(Truth, FillsFarAwayOrFromANarrowBandAreNoted) {
    // 8000 samples a second can hold sound up to half of that, which is the 4.0 kHz in the note
    // expected below.
    writeTone(recordings.file("A3.wav"), 220.0, 1.5, 0.5, 8000);
    // A target that does not exist yet: import creates it with cello alone, so the three other
    // models have no section to keep.
    const std::string target = scratch.file("new/Spoolcraft");
    const ToolRun run = import("cello", {}, target);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The note starts at 7 semitones: 57 - 7 = 50 and 57 + 7 = 64, while 51 to 63 go unmentioned.
    // The farthest fill is 77 - 57 = 20 semitones up.
    EXPECT_TRUE(
        contains(run.out, "note: keys 43..50 and 64..77 are filled from 'A3.wav' (key 57), up to 20 semitones away"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "recorded at 8000 Hz: the tapes hold nothing above 4.0 kHz")) << run.out;
    EXPECT_TRUE(contains(run.out, "note: choir, flute and violins have no section in tapes.txt: silent")) << run.out;
}

// --- Output that says everything ------------------------------------------------------------

TEST_F(Truth, QuietKeepsWarningsAndNamesAreEscaped) {
    writeTone(recordings.file("C4.wav"), 261.6256);
    // The name holds a raw escape byte and no key, and the file is no recording: the run must go
    // on without it and show the name in a form a terminal will not act on.
    writeBytes(recordings.file("notes \x1b[2J.txt"), "recorded on the balcony\n");
    const ToolRun run = import("cello", {"-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(contains(run.err, "warning: ignored 'notes \\x1B[2J.txt': no key in its name")) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
}

// Every finding the summary line counts is in the table too.
TEST_F(Truth, CheckListsEveryWarningItCounts) {
    writeTone(recordings.file("C4.wav"), 261.6256);
    const std::string target = scratch.file("one");
    ASSERT_EQ(import("flute", {"-q"}, target).exitCode, 0);
    const ToolRun table = runTool({tapesTool(), "check", target});
    const json report = checkReport(target);
    int warnings = 0;
    int problems = 0;
    for (size_t at = 0; (at = table.out.find("warning: ", at)) != std::string::npos; ++at) ++warnings;
    for (size_t at = 0; (at = table.out.find("problem: ", at)) != std::string::npos; ++at) ++problems;
    // Without at least one warning the counts could agree at 0 and prove nothing.
    EXPECT_GT(report["warnings"].get<int>(), 0);
    EXPECT_EQ(warnings, report["warnings"].get<int>()) << table.out;
    EXPECT_EQ(problems, report["problems"].get<int>()) << table.out;
}

struct TapeFault {
    const char* name;
    std::function<void(const std::string& tape)> plant;
    std::string finding;
};

class TapeFaults : public Truth, public ::testing::WithParamInterface<TapeFault> {};

TEST_P(TapeFaults, CheckNamesThem) {
    // Key 60 of cello is replaced directly on disk, past import and its own refusals, so it is
    // left to check to notice the fault.
    GetParam().plant(content() + "/Tapes/cello/60.wav");
    const ToolRun table = runTool({tapesTool(), "check", folder.path()});
    // Expected to be non-zero for warnings too: four of the five cases look for a warning and only
    // one for a problem.
    EXPECT_NE(table.exitCode, 0);
    EXPECT_TRUE(contains(table.out, GetParam().finding)) << table.out;
    EXPECT_TRUE(contains(allMessages(checkReport(folder.path())), GetParam().finding));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TapeFaults,
    ::testing::Values(TapeFault{"Silent",
                                [](const std::string& tape) {
                                    writeSoundFile(tape, kRate, 1, std::vector<float>(kRate * 2, 0.0f),
                                                   SF_FORMAT_WAV | SF_FORMAT_PCM_16);
                                },
                                "problem: silent: every sample is zero"},
                      TapeFault{"NearSilent", [](const std::string& tape) { writeTone(tape, 261.6256, 3.0, 0.0005); },
                                "warning: near-silent: its peak is -6"},
                      TapeFault{"LateStart",
                                [](const std::string& tape) { writeTone(tape, 261.6256, 2.0, 0.5, kRate, 1.0); },
                                "warning: starts late: its sound begins 1.00 s into the tape"},
                      TapeFault{"OffPitch", [](const std::string& tape) { writeTone(tape, 311.127, 3.0); },
                                "warning: sounds at 311.1 Hz (key 63, D#4): +"},
                      TapeFault{"CutShort",
                                [](const std::string& tape) {
                                    // The whole file is read before it is overwritten with its
                                    // first half. The header lies in that half and keeps the old
                                    // length, which is the mismatch check reports.
                                    const std::string bytes = readText(tape);
                                    writeBytes(tape, bytes.substr(0, bytes.size() / 2));
                                },
                                "warning: cut short: its header claims "}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Interrupted runs -----------------------------------------------------------------------

TEST_F(Truth, LeftoversAreReportedThenCleared) {
    fs::create_directories(content() + "/Tapes/cello.new");
    writeBytes(content() + "/Tapes/cello.new/43.wav", "half");
    // The live flute folder stands beside its .old copy, so the copy is spare. For violins below,
    // .old is the only copy of the tapes, so deleting it like the others would lose them: it has
    // to be renamed back.
    fs::copy(content() + "/Tapes/flute", content() + "/Tapes/flute.old", fs::copy_options::recursive);
    fs::rename(content() + "/Tapes/violins", content() + "/Tapes/violins.old");  // a crash between two renames
    writeBytes(content() + "/.tapes.txt.Ab12Cd", "tape cello\n");
    const ToolRun table = runTool({tapesTool(), "check", folder.path()});
    for (const char* leftover :
         {"Tapes/cello.new: left by", "Tapes/flute.old: left by", ".tapes.txt.Ab12Cd: left by",
          "Tapes/violins.old: left by an interrupted import or sample; the next import or sample "
          "puts it back"}) {
        EXPECT_TRUE(contains(table.out, std::string("warning: ") + leftover)) << table.out;
    }
    writeTone(recordings.file("C4.wav"), 261.6256);
    // The import is of choir, which left nothing behind: clearing up covers the whole content
    // folder and not just the model being written.
    const ToolRun run = import("choir");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "note: put back Tapes/violins")) << run.out;
    EXPECT_TRUE(contains(run.out, "note: removed .tapes.txt.Ab12Cd")) << run.out;
    for (const char* gone : {"/Tapes/cello.new", "/Tapes/flute.old", "/Tapes/violins.old", "/.tapes.txt.Ab12Cd"}) {
        EXPECT_FALSE(fs::exists(content() + gone)) << gone;
    }
    const json report = checkReport(folder.path());
    EXPECT_EQ(report["status"], 0) << allMessages(report);
}

// A second run while one writes would edit the same old manifest: it is refused.
TEST_F(Truth, ARunAtWorkHoldsTheFolder) {
    writeTone(recordings.file("C4.wav"), 261.6256);
    const std::string before = manifest();
    // The test plays the other run by taking the same lock. flock belongs to the open file, so the
    // tool's own open of the folder conflicts with this one; close-on-exec keeps the descriptor,
    // and with it the lock, out of the tool.
    const int held = ::open(content().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const ToolRun run = import("cello");
    ::close(held);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "another import or sample is writing into '" + content() + "'")) << run.err;
    EXPECT_EQ(manifest(), before);
    // Closing the descriptor released the lock, so the same import now goes through: the refusal
    // came from the lock and left nothing in the way.
    EXPECT_EQ(import("cello").exitCode, 0);
}

// A signal at any moment of an import: afterwards the folder holds the old cello or the new
// one, tapes and note lines together, and nothing else. Each delay is a different moment;
// whatever moment the signal meets, the same must hold.
TEST_F(Truth, ASignalAtAnyMomentLeavesOneWholeState) {
    // Five takes for keys 45, 52, 59, 66 and 73, in steps of seven semitones from 110 Hz at key
    // 45, so name and pitch agree: i = 4 gives 110 x 2^(28/12) = 554.4 Hz.
    for (int i = 0; i < 5; ++i)
        writeTone(recordings.file(std::to_string(45 + 7 * i) + ".wav"), 110.0 * std::exp2(7 * i / 12.0), 3.0);
    const std::string oldSection =
        manifest().substr(manifest().find("tape cello"), manifest().find("tape flute") - manifest().find("tape cello"));
    const std::string oldTape = readText(content() + "/Tapes/cello/60.wav");
    const std::vector<std::string> entriesBefore = treeOf(content());
    // The folder is not restored between rounds: as long as the state is old, each round starts
    // from what the interrupted one before it left, so a small remnant would show up later too.
    for (int delayMs = 0; delayMs <= 600; delayMs += 40) {
        SCOPED_TRACE("signal after " + std::to_string(delayMs) + " ms");
        BackgroundTool tool({tapesTool(), "import", "--model", "cello", recordings.path(), folder.path(), "-q"});
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        tool.signal(SIGINT);
        const std::optional<int> status = tool.waitForExit(std::chrono::seconds(60));
        ASSERT_TRUE(status.has_value());
        const std::string text = manifest();
        const std::string section =
            text.substr(text.find("tape cello"), text.find("tape flute") - text.find("tape cello"));
        const bool old = section == oldSection;
        // Both sides must agree: old note lines with the old tape, or new with new. One old and
        // one new would be a mixed state, with note lines that describe other tapes.
        EXPECT_EQ(readText(content() + "/Tapes/cello/60.wav") == oldTape, old);
        if (old) {
            EXPECT_EQ(*status, -1) << "the old state, so the signal stopped it";
            EXPECT_EQ(treeOf(content()), entriesBefore);
        }
        EXPECT_EQ(leftoversIn(content()), std::vector<std::string>{});
        const json report = checkReport(folder.path());
        EXPECT_EQ(report["status"], 0) << allMessages(report);
        if (!old) break;  // the new state is in: later signals would meet the same
    }
}

// --- Full disks and the system's reasons ----------------------------------------------------

// A tmpfs of 64 kB, mounted in a mount namespace of the run's own (so nothing outside sees it
// or outlives it); skipped where namespaces or mounts are refused.
TEST_F(Truth, AFullDiskNamesTheFileAndTheReasonAndLeavesNoTree) {
    // 2 s x 44100 x 2 bytes is 176400 bytes of sound for this take alone, against 65536 on the
    // disk mounted below.
    writeTone(recordings.file("C4.wav"), 261.6256, 2.0);
    const std::string disk = scratch.file("disk");
    fs::create_directories(disk);
    // The import's status is printed because the shell's own exit code is that of the last
    // command, find. A refused mount prints no-mount and exits 0, which the test turns into a
    // skip. The single quotes keep the paths whole as long as they hold no quote themselves.
    const std::string script = "mount -t tmpfs -o size=64k spoolcraft-full '" + disk +
                               "' || { echo no-mount; exit 0; }; '" + tapesTool() + "' import --model cello '" +
                               recordings.path() + "' '" + disk + "/new/Spoolcraft'; echo status=$?; find '" + disk +
                               "' -mindepth 1";
    if (!fileExists("/usr/bin/unshare")) GTEST_SKIP() << "no /usr/bin/unshare (util-linux)";
    const ToolRun run = runTool({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script});
    // A non-zero code here means unshare or the shell's script failed, for example without the
    // right to make a namespace; the import's own failure is read from the printed status instead.
    if (run.exitCode != 0 || contains(run.out, "no-mount")) {
        GTEST_SKIP() << "no private tmpfs here (status " << run.exitCode << "): " << run.err;
    }
    EXPECT_TRUE(contains(run.out, "status=1")) << run.out << run.err;
    EXPECT_TRUE(contains(run.err, "No space left on device")) << run.err;
    EXPECT_TRUE(contains(run.err, disk + "/new/Spoolcraft/Content/")) << run.err;
    // Nothing below the disk: find printed nothing after the status line.
    EXPECT_EQ(run.out.substr(run.out.find("status=")), "status=1\n") << run.out;
}

// --- Sampling a source that does not play notes ---------------------------------------------

struct OddSource {
    const char* name;
    std::string plugin;
    std::vector<std::string> environment;
    int exitCode;
    std::string message;
};

class OddSources : public Truth, public ::testing::WithParamInterface<OddSource> {};

TEST_P(OddSources, AreRefusedOrWarnedOf) {
    const OddSource& c = GetParam();
    const std::string manifestBefore = manifest();
    const ToolRun run = runTool({tapesTool(), "sample", "--model", "choir", "--vst", fakePlugin(c.plugin), "--hold",
                                 "0.5", "--release", "0.1", folder.path(), "-q"},
                                c.environment);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    // A refused source must leave the manifest alone. With exit code 0 the model was sampled in
    // spite of the warning, so its section may change.
    if (c.exitCode != 0) {
        EXPECT_EQ(manifest(), manifestBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddSources,
    ::testing::Values(
        OddSource{"AnEffect", "effect", {}, 1, "is an effect, not an instrument"},
        OddSource{"OneKeyForAll", "instrument", {"FAKE_FIXED_KEY=60"}, 0, "warning: every key "},
        OddSource{"NoPitch", "instrument", {"FAKE_NOISE=1"}, 0, "warning: no key of the source has a clear pitch"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spoolcraft::test
