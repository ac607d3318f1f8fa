// spoolcraft-tapes import and sample, end to end: recordings written by sox and libsndfile
// (and notes rendered by libfluidsynth and a VST2 instrument) become a model's tapes; the
// folder then checks clean, and the built plug-in plays each key at its pitch, measured from
// its rendered output, with no step at the loop.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/tools/support/TapeFixtures.h"
#include "tests/tools/support/ToolPaths.h"
#include "tests/tools/support/WavReading.h"

namespace spoolcraft::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr double kRate = 44100.0;
constexpr double kPitchToleranceCents = 3.0;
// The largest step around the loop, relative to the largest step of the steady note before
// it: a loop that jumps shows far above this.
constexpr double kSeamBound = 1.25;

const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
std::string noteName(int key) { return std::string(kNoteNames[key % 12]) + std::to_string(key / 12 - 1); }

std::string soundFontPath() { return environmentOr("SPOOLCRAFT_TEST_SF2", "/usr/share/sounds/sf2/TimGM6mb.sf2"); }

// The pitch of a steady stretch, checked near the expected frequency and not an octave up.
double pitchOf(const std::vector<float>& samples, size_t from, size_t to, double expectedHz) {
    const PitchMeasure measure = measurePitch(samples, from, to, expectedHz);
    EXPECT_GT(measure.correlation, 0.7);
    EXPECT_LT(measure.halfPeriodCorrelation, 0.5);
    return measure.frequencyHz;
}

// The plug-in's output for a held key: its pitch over a steady second, and the seam at the
// first loop jump (the voice starts at the tape's start, so it meets the loop end at the
// frame of the loop end). expectedHz 0: the pitch of the key's tape itself, measured the
// same way (a sampled source's own tuning). `report` is check's of the folder as it is.
void expectPlaysAtPitchWithoutSeam(const std::string& folder, const json& report, const std::string& model,
                                   const std::string& modelChoice, int key, double expectedHz, double toleranceCents,
                                   const TempFolder& scratch) {
    SCOPED_TRACE(model + " key " + std::to_string(key));
    const json& entry = keyOf(report, model, key);
    ASSERT_EQ(entry["state"], "accepted");
    ASSERT_TRUE(entry["loop"]["accepted"].get<bool>());
    const auto loopEnd = entry["loop"]["loopEnd"].get<size_t>();
    const auto crossfade = entry["loop"]["crossfade"].get<size_t>();
    const double seconds = static_cast<double>(loopEnd) / kRate + 0.5;
    const std::vector<float> out = renderHeldNote(folder, modelChoice, noteName(key), seconds * 2.0,
                                                  scratch.file(model + std::to_string(key) + ".wav"));
    ASSERT_GT(out.size(), loopEnd + 2000);

    const size_t steadyFrom = std::min<size_t>(loopEnd / 4, 22050);
    const size_t steadyTo = steadyFrom + std::min<size_t>(44100, loopEnd / 2);
    if (expectedHz == 0.0) {
        const std::vector<short> tape =
            readWavShorts(folder + "/Content/Tapes/" + model + "/" + std::to_string(key) + ".wav");
        expectedHz = pitchOf(std::vector<float>(tape.begin(), tape.end()), steadyFrom, steadyTo, keyFrequencyHz(key));
    }
    const double hz = pitchOf(out, steadyFrom, steadyTo, expectedHz);
    EXPECT_NEAR(centsBetween(hz, expectedHz), 0.0, toleranceCents) << hz << " Hz";

    const auto largestStep = [&](size_t from, size_t to) {
        double step = 0.0;
        for (size_t i = from + 1; i < to; ++i)
            step = std::max(step, std::fabs(static_cast<double>(out[i]) - out[i - 1]));
        return step;
    };
    const size_t fadeStart = loopEnd - crossfade;
    const double steady = largestStep(fadeStart - std::min<size_t>(fadeStart / 2, 22050), fadeStart - 1000);
    const double seam = largestStep(fadeStart - 1000, loopEnd + 1000);
    EXPECT_LT(seam / steady, kSeamBound) << seam << " vs " << steady;
}

class Import : public DemoFolderCopy {
protected:
    std::string manifest() const { return readText(folder.path() + "/Content/tapes.txt"); }
    ToolRun import(const std::string& model, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {tapesTool(), "import", "--model", model, recordings.path(), folder.path()};
        args.insert(args.end(), extra.begin(), extra.end());
        return runTool(args);
    }

    TempFolder recordings;
    TempFolder scratch;
};

TEST_F(Import, RecordingsOfAnyRateDepthAndFormatPlayAtTheirPitch) {
    // 48 kHz stereo 24-bit WAV with a slow tremolo, 22.05 kHz FLAC, 96 kHz AIFF from libsndfile.
    sox({"-n",    "-r", "48000", "-c",       "2",       "-b",  "24", recordings.file("C4.wav"),
         "synth", "3",  "sine",  "261.6256", "tremolo", "0.7", "5",  "fade",
         "0.08",  "3",  "0.3",   "gain",     "-3"});
    sox({"-n", "-r", "22050", "-b", "16", recordings.file("cello_G4.flac"), "synth", "2.5", "sine", "391.9954", "fade",
         "0.05", "2.5", "0.2", "gain", "-6"});
    std::vector<float> low(static_cast<size_t>(96000 * 3));
    for (size_t i = 0; i < low.size(); ++i) {
        low[i] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * keyFrequencyHz(50) * static_cast<double>(i) / 96000.0) *
                                    std::min(1.0, static_cast<double>(i) / 9600.0));
    }
    writeSoundFile(recordings.file("50.aiff"), 96000, 1, low, SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
    writeBytes(recordings.file("notes.txt"), "recorded on the balcony\n");

    const ToolRun run = import("cello");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "cello: 35 keys written, 35 loops found, 32 keys filled, 1 warnings")) << run.out;
    EXPECT_TRUE(contains(run.out, "  62  filled from 60")) << run.out;
    EXPECT_TRUE(contains(run.out, "warning: ignored 'notes.txt': no key in its name")) << run.out;
    EXPECT_EQ(run.err, "");  // no progress bar without a terminal

    const json report = checkReport(folder.path());
    EXPECT_EQ(report["status"], 0) << report.dump(1).substr(0, 2000);
    for (int key : {43, 50, 60, 62, 67, 77}) {
        expectPlaysAtPitchWithoutSeam(folder.path(), report, "cello", "Cello", key, keyFrequencyHz(key),
                                      kPitchToleranceCents, scratch);
    }
}

TEST_F(Import, OtherModelsStayAndNothingIsHalfWritten) {
    const std::string before = manifest();
    const std::string choirBefore = before.substr(0, before.find("tape cello"));
    const std::string restBefore = before.substr(before.find("tape flute"));
    const std::vector<short> clickBefore = readWavShorts(folder.path() + "/Content/Tapes/cello/click1.wav");
    sox({"-n", "-r", "44100", recordings.file("60.wav"), "synth", "2", "sine", "261.6256", "gain", "-6"});
    sox({"-n", "-r", "44100", recordings.file("A4.wav"), "synth", "0.05", "sine", "440", "gain",
         "-6"});  // too short to loop
    sox({"-n", "-r", "44100", recordings.file("click2.wav"), "synth", "0.05", "pinknoise", "fade", "0", "0.05", "0.04",
         "gain", "-12"});

    const ToolRun run = import("cello", {"--normalise"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "key 69: no loop (")) << run.out;
    EXPECT_TRUE(contains(run.out, "  69  recorded")) << run.out;
    const std::string after = manifest();
    EXPECT_EQ(after.substr(0, after.find("tape cello")), choirBefore);
    EXPECT_EQ(after.substr(after.find("tape flute")), restBefore);
    EXPECT_TRUE(contains(after, "note 69 " + std::to_string(static_cast<int>(0.05 * kRate) - 4) + " 0 0 1.0\n"))
        << after;
    // The folder's own clicks stay where no recording replaces them.
    EXPECT_EQ(readWavShorts(folder.path() + "/Content/Tapes/cello/click1.wav"), clickBefore);
    EXPECT_NE(readWavShorts(folder.path() + "/Content/Tapes/cello/click2.wav").size(), clickBefore.size());
    const WavContents normalised = readWav(folder.path() + "/Content/Tapes/cello/60.wav");
    // -1 dBFS before the tape is cut at its loop end, which may drop the very highest sample.
    EXPECT_LE(levelsOf(normalised.interleaved).peak, 0.8913f);
    EXPECT_GE(levelsOf(normalised.interleaved).peak, 0.87f);
    EXPECT_EQ(normalised.sampleRate, 44100);
    EXPECT_EQ(normalised.channels, 1);
    EXPECT_EQ(normalised.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const json report = checkReport(folder.path());
    EXPECT_EQ(report["status"], 0);  // a key that plays once is no fault
    EXPECT_FALSE(keyOf(report, "cello", 69)["loop"]["accepted"].get<bool>());

    // Quiet: no summary, but the warnings still, on standard error.
    const ToolRun quiet = import("cello", {"-q"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_TRUE(contains(quiet.err, "warning: key 69: no loop (")) << quiet.err;
}

TEST_F(Import, IntoANewFolder) {
    sox({"-n", "-r", "44100", recordings.file("flute-C5.wav"), "synth", "2", "sine", "523.2511", "gain", "-6"});
    const std::string target = scratch.file("new/Spoolcraft");
    const ToolRun run = runTool({tapesTool(), "import", "--model", "flute", recordings.path(), target, "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fileExists(target + "/plugin.json"));
    EXPECT_EQ(readText(target + "/Content/tapes.txt").rfind("tape flute\n# imported from ", 0), 0u);
    const json report = checkReport(target);
    EXPECT_EQ(report["status"], 5);  // three models missing
    EXPECT_EQ(report["acceptedKeys"], 35);
}

struct ImportError {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, "sine" for a good recording, else bytes
    std::vector<std::string> extra;
    std::string model;
    std::string message;
    int status = 1;  // 2 for a mistake of the command line
};

class ImportErrors : public Import, public ::testing::WithParamInterface<ImportError> {};

TEST_P(ImportErrors, NameTheFileAndWriteNothing) {
    const ImportError& c = GetParam();
    for (const auto& [name, content] : c.files) {
        if (content == "sine") {
            sox({"-n", "-r", "44100", recordings.file(name), "synth", "1", "sine", "440"});
        } else {
            writeBytes(recordings.file(name), content);
        }
    }
    const std::string before = manifest();
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
            names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> filesBefore = listing();
    const std::vector<short> tapeBefore = readWavShorts(folder.path() + "/Content/Tapes/cello/60.wav");
    if (std::string(c.name) == "HeaderInsideAComment") {
        writeBytes(folder.path() + "/Content/tapes.txt", "# tape cello comes later\n" + before);
    }
    const std::string manifestBefore = manifest();

    const ToolRun run = import(c.model, c.extra);
    EXPECT_EQ(run.exitCode, c.status);
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    EXPECT_EQ(manifest(), manifestBefore);
    EXPECT_EQ(listing(), filesBefore);
    EXPECT_EQ(readWavShorts(folder.path() + "/Content/Tapes/cello/60.wav"), tapeBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportErrors,
    ::testing::Values(
        ImportError{"UnreadableRecording", {{"C3.wav", "sine"}, {"60.wav", "no sound in here"}}, {}, "cello", "60.wav"},
        ImportError{"TwoRecordingsForOneKey",
                    {{"60.wav", "sine"}, {"C4.wav", "sine"}},
                    {},
                    "cello",
                    "two recordings for key 60: '60.wav' and 'C4.wav'"},
        // A take with a clear pitch would be keyed by it; this one is not a recording at all.
        ImportError{"NoKeyedRecording", {{"take1.wav", "no sound in here"}}, {}, "cello", "no recording in"},
        ImportError{"UnknownModel", {{"60.wav", "sine"}}, {}, "banjo", "unknown model 'banjo'", 2},
        ImportError{"KeyForAMissingFile", {{"60.wav", "sine"}}, {"--key", "x.wav=61"}, "cello", "'x.wav'"},
        ImportError{"MalformedKey", {{"take.wav", "sine"}}, {"--key", "take.wav=H2"}, "cello", "expected FILE=KEY", 2},
        ImportError{"HeaderInsideAComment", {{"60.wav", "sine"}}, {}, "cello", "inside another line"}),
    [](const auto& info) { return std::string(info.param.name); });

// tapes.txt a link into a folder that is gone: the manifest cannot be written, so the old
// tapes must stay, not new tapes under note lines that no longer describe them.
TEST_F(Import, AManifestThatCannotBeWrittenKeepsTheOldTapes) {
    sox({"-n", "-r", "44100", recordings.file("60.wav"), "synth", "2", "sine", "261.6256", "gain", "-6"});
    const std::string manifestPath = folder.path() + "/Content/tapes.txt";
    const std::vector<short> tapeBefore = readWavShorts(folder.path() + "/Content/Tapes/cello/60.wav");
    fs::remove(manifestPath);
    fs::create_symlink(scratch.file("gone/tapes.txt"), manifestPath);

    const ToolRun run = import("cello", {"-q"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "tapes.txt")) << run.err;
    EXPECT_EQ(readWavShorts(folder.path() + "/Content/Tapes/cello/60.wav"), tapeBefore);
    for (const char* left : {"cello.new", "cello.old"})
        EXPECT_FALSE(fs::exists(folder.path() + "/Content/Tapes/" + left)) << left;
    EXPECT_TRUE(fs::is_symlink(manifestPath));
}

TEST_F(Import, AKeyGivenForAFileWithoutOne) {
    sox({"-n", "-r", "44100", recordings.file("take1.wav"), "synth", "2", "sine", "440", "gain", "-6"});
    const ToolRun run = import("violins", {"--key", "take1.wav=A4", "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(checkReport(folder.path())["status"], 0);
}

TEST_F(Import, MissingRecordingsFolder) {
    const ToolRun run = runTool({tapesTool(), "import", "--model", "cello", scratch.file("none"), folder.path()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "the recordings folder '" + scratch.file("none") + "' does not exist")) << run.err;
}

TEST_F(Import, SampledFromAVstInstrument) {
    // The stand-in instrument plays a sine at the key's equal-tempered pitch.
    const ToolRun run = runTool({tapesTool(), "sample", "--model", "choir", "--vst", fakePlugin("instrument"), "--set",
                                 "gain=-6", "--hold", "1.5", "--release", "0.1", folder.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "choir: 35 keys written, 35 loops found, 0 keys filled, 0 warnings")) << run.out;
    EXPECT_TRUE(contains(manifest(), "tape choir\n# sampled from VST ")) << manifest().substr(0, 300);
    const json report = checkReport(folder.path());
    EXPECT_EQ(report["status"], 0);
    for (int key : {43, 60, 77}) {
        expectPlaysAtPitchWithoutSeam(folder.path(), report, "choir", "Choir", key, keyFrequencyHz(key), 1.0, scratch);
    }
}

TEST_F(Import, SampledFromADebianVstInstrument) {
    // amsynth, written by others: a program by name, made steady by parameters (held at full
    // level, one oscillator, no filter wobble, no reverb), played at the pitch of its tapes;
    // the synth keeps its own files below HOME, and allocations past its unloading that are
    // not ours to report in a sanitizer build.
    if (!fileExists(amsynthPlugin())) GTEST_SKIP() << amsynthPlugin() << " is not installed (amsynth)";
    const ToolRun run = runTool(
        {tapesTool(), "sample",       "--model",       "violins", "--vst",      amsynthPlugin(), "--program",
         "basic11",   "--set",        "amp_sustain=1", "--set",   "osc_mix=-1", "--set",         "filter_mod_amount=-1",
         "--set",     "reverb_wet=0", "--hold",        "2",       "--release",  "0.2",           folder.path()},
        {"HOME=" + scratch.path(), "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "violins: 35 keys written, 35 loops found, 0 keys filled, 0 warnings")) << run.out;
    const json report = checkReport(folder.path());
    EXPECT_EQ(report["status"], 0);
    for (int key : {43, 65, 77}) {
        expectPlaysAtPitchWithoutSeam(folder.path(), report, "violins", "Violins", key, 0.0, kPitchToleranceCents,
                                      scratch);
    }
}

TEST_F(Import, SampledFromASoundFont) {
    if (!fileExists(soundFontPath())) GTEST_SKIP() << soundFontPath() << " is not installed (timgm6mb-soundfont)";
    const ToolRun run = runTool({tapesTool(), "sample", "--model", "flute", "--sf2", soundFontPath(), "--preset", "73",
                                 "--hold", "2", "--release", "0.2", folder.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "flute: 35 keys written, 35 loops found, 0 keys filled")) << run.out;
    EXPECT_TRUE(contains(manifest(), "# sampled from SoundFont " + soundFontPath() + " preset 0:73 ")) << manifest();
    const json report = checkReport(folder.path());
    EXPECT_EQ(report["status"], 0) << report.dump(1).substr(0, 3000);
    // Played at the pitch the SoundFont gave its tape, which lies near the key's.
    for (int key : {60, 72}) {
        expectPlaysAtPitchWithoutSeam(folder.path(), report, "flute", "Flute", key, 0.0, 1.0, scratch);
        const std::vector<short> tape =
            readWavShorts(folder.path() + "/Content/Tapes/flute/" + std::to_string(key) + ".wav");
        const double tapeHz =
            measurePitch(std::vector<float>(tape.begin(), tape.end()), 22050, 44100, keyFrequencyHz(key)).frequencyHz;
        EXPECT_NEAR(centsBetween(tapeHz, keyFrequencyHz(key)), 0.0, 15.0) << key;
    }
}

struct SampleError {
    const char* name;
    std::vector<std::string> args;
    std::string message;
    int status = 1;  // 2 for a mistake of the command line
};

class SampleErrors : public Import, public ::testing::WithParamInterface<SampleError> {};

TEST_P(SampleErrors, NameTheProblemAndWriteNothing) {
    std::vector<std::string> args = {tapesTool(), "sample", "--model", "cello"};
    for (const std::string& arg : GetParam().args) args.push_back(arg == "SF2" ? soundFontPath() : arg);
    args.push_back(folder.path());
    const std::string before = manifest();
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.exitCode, GetParam().status);
    EXPECT_TRUE(contains(run.err, GetParam().message)) << run.err;
    EXPECT_EQ(manifest(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SampleErrors,
    ::testing::Values(SampleError{"NoSource", {}, "give either --sf2 FILE or --vst PLUGIN.so", 2},
                      SampleError{"MissingSoundFont",
                                  {"--sf2", "/nonexistent.sf2", "--preset", "1"},
                                  "cannot load the SoundFont '/nonexistent.sf2'"},
                      SampleError{"UnknownPreset", {"--sf2", "SF2", "--preset", "Kazoo"}, "has no preset 'Kazoo'"},
                      SampleError{"NoPreset", {"--sf2", "SF2"}, "--sf2 needs --preset", 2},
                      SampleError{"NotAPlugin", {"--vst", "/nonexistent.so"}, "/nonexistent.so"},
                      SampleError{"BadHold", {"--vst", "/nonexistent.so", "--hold", "0"}, "--hold takes a number", 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spoolcraft::test
