// The demo content writer, run as users run it: the folder layout the loader expects, a
// manifest whose every loop the loader keeps, tapes it can read, loops without a seam,
// models that sound like themselves, and the same bytes on every run.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <charconv>
#include <cmath>
#include <complex>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "tapes/TapeSet.h"
#include "tests/tools/support/ToolPaths.h"
#include "tests/tools/support/WavReading.h"
#include "tools/tapes/LoopVerdict.h"

namespace spoolcraft::test {
namespace {

using tools::LoopPoints;

// One note line of the manifest, together with the section it stands in. The loop is counted in
// samples of the tape.
struct ManifestNote {
    std::string model;
    int key = 0;
    LoopPoints loop;
};

// Paths are relative to the root, so the lists of two different folders can be compared. They are
// sorted because the iterator's order is unspecified and may differ between folders.
std::vector<std::string> filesBelow(const std::string& root) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) names.push_back(std::filesystem::relative(entry.path(), root).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The whole word has to be a number. For "60x" the conversion succeeds but stops at the x, so the
// end check turns it down; an empty or too large number sets the error.
bool readInt(const std::string& word, int& value) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

// Sections and note lines, read the way the loader reads them.
std::vector<ManifestNote> readManifest(const std::string& text, std::vector<std::string>& sections) {
    std::vector<ManifestNote> notes;
    std::istringstream lines(text);
    std::string line;
    std::string model;
    while (std::getline(lines, line)) {
        // Finding the word at position 0 means the line starts with it. "tape choir" gives the
        // model "choir", which holds for the note lines that follow until the next section; lines
        // of other kinds are passed over.
        if (line.rfind("tape ", 0) == 0) {
            model = line.substr(5);
            sections.push_back(model);
        } else if (line.rfind("note ", 0) == 0) {
            std::istringstream words(line.substr(5));
            std::vector<std::string> w;
            for (std::string word; words >> word;) w.push_back(word);
            ManifestNote note;
            note.model = model;
            EXPECT_EQ(w.size(), 5u) << line;
            // The expectation above only records the failure and carries on, so a line of the
            // wrong length must be left here, before its words are read by index.
            if (w.size() != 5) continue;
            // The order in the file is key, loop end, loop length, crossfade. The fifth word has
            // to be there but is not read.
            EXPECT_TRUE(readInt(w[0], note.key) && readInt(w[1], note.loop.loopEnd) &&
                        readInt(w[2], note.loop.loopLength) && readInt(w[3], note.loop.crossfade))
                << line;
            notes.push_back(note);
        }
    }
    return notes;
}

// Power spectrum of a Hann-windowed stretch, by a plain radix-2 transform.
std::vector<double> powerSpectrum(const std::vector<short>& samples, size_t start, size_t size) {
    // The size must be a power of two, and the samples must reach at least to start + size, as
    // neither is checked here.
    std::vector<std::complex<double>> bins(size);
    for (size_t i = 0; i < size; ++i) {
        // The window rises from 0 at the first sample to 1 in the middle and falls again, so the
        // cut edges of the stretch do not smear a partial over distant bins.
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / size);
        bins[i] = window * samples[start + i];
    }
    // Puts the values into bit-reversed order, which the in-place passes below need. j counts
    // along as the mirrored i: with size 8, index 1 (001) trades places with 4 (100), and 3 (011)
    // with 6 (110).
    for (size_t i = 1, j = 0; i < size; ++i) {
        size_t bit = size >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Swapping only when i is smaller moves each pair once; a second swap would undo the
        // first.
        if (i < j) std::swap(bins[i], bins[j]);
    }
    // Each pass joins pairs of half-length transforms into one of the full length, so 32768 values
    // take 15 passes.
    for (size_t length = 2; length <= size; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(length));
        for (size_t i = 0; i < size; i += length) {
            std::complex<double> turn = 1.0;
            for (size_t k = 0; k < length / 2; ++k) {
                // Both values are copied before either slot is overwritten, as the sum and the
                // difference need the old ones.
                const std::complex<double> a = bins[i + k];
                const std::complex<double> b = bins[i + k + length / 2] * turn;
                bins[i + k] = a + b;
                bins[i + k + length / 2] = a - b;
                turn *= step;
            }
        }
    }
    // The input is real, so the upper half of the bins mirrors the lower half and is left out.
    std::vector<double> power(size / 2);
    for (size_t k = 0; k < size / 2; ++k) power[k] = std::norm(bins[k]);
    return power;
}

// Gives the part of the power, from 0 to 1, that lies from lowHz up to but not including highHz.
// Being a ratio, it does not depend on how loud the tape is.
double bandShare(const std::vector<double>& power, double lowHz, double highHz) {
    // The spectrum holds half as many bins as the transform had samples, hence the factor 2. For
    // 32768 samples a bin is about 1.35 Hz wide.
    const double binHz = 44100.0 / (2.0 * static_cast<double>(power.size()));
    double inBand = 0.0;
    double total = 0.0;
    // Starts at bin 1, so a constant offset in the samples counts neither in the band nor in the
    // total.
    for (size_t k = 1; k < power.size(); ++k) {
        const double hz = static_cast<double>(k) * binHz;
        total += power[k];
        if (hz >= lowHz && hz < highHz) inBand += power[k];
    }
    return inBand / total;
}

// Equal temperament with key 69 at 440 Hz; twelve keys up doubles the frequency.
double keyHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

// Runs the writer twice, once for the whole suite, into two folders. The tests share these results
// and only read them, so they can run in any order. Most work on the first folder; the second
// serves the comparison of the two runs.
class DemoContent : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        first_ = new TempFolder();
        second_ = new TempFolder();
        for (TempFolder* folder : {first_, second_}) {
            const ToolRun run = runTool({tapesTool(), "synth", folder->path()});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            // Four models with 35 keys and 8 clicks each make 140 tapes and 32 clicks.
            ASSERT_TRUE(contains(run.out, "wrote 140 tapes and 32 clicks")) << run.out;
        }
        std::vector<std::string> sections;
        notes_ = readManifest(readText(first_->file("Content/tapes.txt")), sections);
        sections_ = sections;
    }
    static void TearDownTestSuite() {
        delete first_;
        delete second_;
    }
    static std::string tape(const std::string& model, const std::string& name) {
        return first_->file("Content/Tapes/" + model + "/" + name + ".wav");
    }
    // Returns a reference into the shared list, which stays valid because the list is not changed
    // after the set-up. A key without a line throws, so the test fails with the model and key
    // named.
    static const ManifestNote& note(const std::string& model, int key) {
        for (const ManifestNote& n : notes_) {
            if (n.model == model && n.key == key) return n;
        }
        throw std::runtime_error("no manifest line for " + model + " " + std::to_string(key));
    }

    // These are static because googletest builds a new fixture object for each test, while the
    // content is written once.
    static inline TempFolder* first_ = nullptr;
    static inline TempFolder* second_ = nullptr;
    static inline std::vector<ManifestNote> notes_;
    static inline std::vector<std::string> sections_;
};

TEST_F(DemoContent, SameBytesEveryRun) {
    const std::vector<std::string> files = filesBelow(first_->path());
    // The lists are compared first, and a difference ends the test: the loop below goes by the
    // first folder's names and would not notice an extra file in the second.
    ASSERT_EQ(files, filesBelow(second_->path()));
    for (const std::string& file : files) {
        // Compares inside EXPECT_TRUE so that a difference prints the file's name and not the
        // binary contents.
        EXPECT_TRUE(readText(first_->file(file)) == readText(second_->file(file))) << file << " differs";
    }
}

TEST_F(DemoContent, LayoutAsTheLoaderExpects) {
    // Builds the complete list of files, so the comparison catches a file too many as well as one
    // missing.
    std::vector<std::string> expected = {"Content/tapes.txt", "plugin.json"};
    for (const char* model : kModelKeys) {
        for (int key = kFirstTapeKey; key <= kLastTapeKey; ++key) {
            expected.push_back("Content/Tapes/" + std::string(model) + "/" + std::to_string(key) + ".wav");
        }
        for (int click = 1; click <= kClickCount; ++click) {
            expected.push_back("Content/Tapes/" + std::string(model) + "/click" + std::to_string(click) + ".wav");
        }
    }
    // Sorted as text, the same way as filesBelow does it, since the vectors are compared place by
    // place.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesBelow(first_->path()), expected);  // and no temporary files left over
    const auto marker = nlohmann::json::parse(readText(first_->file("plugin.json")));
    EXPECT_EQ(marker["name"], "Spoolcraft");
}

TEST_F(DemoContent, ManifestHasEveryKeyOnceAndEveryLoopIsKept) {
    EXPECT_EQ(sections_, (std::vector<std::string>{"choir", "cello", "flute", "violins"}));
    std::map<std::string, std::vector<int>> keys;
    for (const ManifestNote& n : notes_) {
        keys[n.model].push_back(n.key);
        // The frame count comes from the tape itself, because the verdict on a loop depends on how
        // long the recording really is.
        const long long frames = readWav(tape(n.model, std::to_string(n.key))).frames;
        const tools::LoopVerdict verdict = tools::judgeLoop(frames, n.loop);
        EXPECT_TRUE(verdict.accepted) << n.model << " " << n.key << ": " << verdict.reason;
        // A loop can be accepted and still have its end moved, so the end is compared as well.
        EXPECT_EQ(verdict.loopEnd, n.loop.loopEnd) << n.model << " " << n.key << ": loop end cut";
        EXPECT_GE(n.loop.crossfade, 2205) << "a crossfade of at least 50 ms";
    }
    // The keys must come in ascending order, each one once: a gap, a double or a swapped pair
    // makes the vectors differ.
    std::vector<int> all;
    for (int key = kFirstTapeKey; key <= kLastTapeKey; ++key) all.push_back(key);
    for (const char* model : kModelKeys) EXPECT_EQ(keys[model], all) << model;
}

TEST_F(DemoContent, EveryFileIsMono16BitAt44k) {
    for (const std::string& file : filesBelow(first_->file("Content/Tapes"))) {
        const WavContents wav = readWav(first_->file("Content/Tapes/" + file));
        // Ends the test if a file does not open, as the fields read below would then mean nothing.
        ASSERT_TRUE(wav.opened) << file;
        EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16) << file;
        EXPECT_EQ(wav.channels, 1) << file;
        EXPECT_EQ(wav.sampleRate, 44100) << file;
        EXPECT_GE(wav.frames, 64) << file;
        const bool isClick = contains(file, "click");
        // Clicks last at most 0.2 s (8820 frames), tapes from 2 s to 5 s (88200 to 220500 frames).
        EXPECT_LE(wav.frames, isClick ? 44100 / 5 : 5 * 44100) << file;
        EXPECT_GE(wav.frames, isClick ? 64 : 2 * 44100) << file;
        const Levels levels = levelsOf(wav.interleaved);
        EXPECT_GT(levels.peak, 0.1f) << file;
        EXPECT_LT(levels.peak, 0.9f) << file;
    }
}

// The instrument's loop read at normal speed: over the crossfade before the loop end it
// mixes the tape at p (cos law) with the tape a loop earlier (sin law), then jumps back.
TEST_F(DemoContent, EveryLoopIsSeamless) {
    for (const ManifestNote& n : notes_) {
        SCOPED_TRACE(n.model + " " + std::to_string(n.key));
        const std::vector<short> x = readWavShorts(tape(n.model, std::to_string(n.key)));
        const int end = n.loop.loopEnd;
        const int length = n.loop.loopLength;
        const int fade = n.loop.crossfade;
        // The largest step between neighbouring samples anywhere in the tape is the measure for
        // the seam: a jump no larger than the sound's own movement does not stand out.
        int largestStep = 0;
        for (size_t i = 1; i < x.size(); ++i) largestStep = std::max(largestStep, std::abs(x[i] - x[i - 1]));

        // What the voice plays from a little before the crossfade to a little after the jump.
        std::vector<double> played;
        double largestDeviation = 0.0;
        // Starts 100 samples early, so the step from the plain tape into the crossfade is measured
        // too.
        for (int p = end - fade - 100; p < end; ++p) {
            if (p < end - fade) {
                played.push_back(x[static_cast<size_t>(p)]);
                continue;
            }
            // t runs from 0 to just below a quarter turn, so the cosine falls from 1 towards 0
            // while the sine rises from 0 towards 1.
            const double t = static_cast<double>(p - (end - fade)) / fade * (std::numbers::pi / 2.0);
            // Two equal signals would swell here, as halfway both factors are 0.707 and add up to
            // 1.414. To keep the level, the tape itself has to be lower inside the crossfade:
            // halfway, about 0.414 of the sample one loop earlier.
            const double y = std::cos(t) * x[static_cast<size_t>(p)] + std::sin(t) * x[static_cast<size_t>(p - length)];
            // The sample one loop earlier is what the mix should equal at each point, so the voice
            // is already on the loop's own course when it jumps.
            largestDeviation = std::max(largestDeviation, std::fabs(y - x[static_cast<size_t>(p - length)]));
            played.push_back(y);
        }
        // After the jump the voice reads from end - length onwards, which is p - length with p
        // simply counted on.
        for (int p = end; p < end + 100; ++p) played.push_back(x[static_cast<size_t>(p - length)]);

        double largestPlayedStep = 0.0;
        for (size_t i = 1; i < played.size(); ++i) {
            largestPlayedStep = std::max(largestPlayedStep, std::fabs(played[i] - played[i - 1]));
        }
        // The margin of 2 sample units leaves room for the rounding of the 16-bit samples that are
        // mixed.
        EXPECT_LE(largestPlayedStep, largestStep + 2.0);
        // The crossfade hands over to the loop start at the tape's own level: no swell, no dip.
        EXPECT_LE(largestDeviation, 2.0);
        // Before the crossfade the loop repeats sample for sample.
        for (int p = end - fade - 1000; p < end - fade; ++p) {
            ASSERT_EQ(x[static_cast<size_t>(p)], x[static_cast<size_t>(p - length)]) << "at " << p;
        }
    }
}

TEST_F(DemoContent, EachToneHasTheKeysPitch) {
    // Over exactly one loop the tone's partials fall on whole bins: the fundamental's bin
    // gives its frequency. Cello and flute are single voices, so that bin stands out.
    for (const char* model : {"cello", "flute"}) {
        // Every fifth key is enough to span the range: 7 of the 35 keys for each model.
        for (int key = kFirstTapeKey; key <= kLastTapeKey; key += 5) {
            SCOPED_TRACE(std::string(model) + " " + std::to_string(key));
            const ManifestNote& n = note(model, key);
            const std::vector<short> x = readWavShorts(tape(model, std::to_string(key)));
            const int length = n.loop.loopLength;
            // Takes the one loop length that ends where the crossfade begins, so the lowered
            // samples inside the crossfade stay out of the measurement.
            const size_t start = static_cast<size_t>(n.loop.loopEnd - n.loop.crossfade - length);
            // Computes a single bin of the Fourier transform directly. This works for any loop
            // length, where powerSpectrum would need a power of two.
            const auto binPower = [&](long long bin) {
                std::complex<double> sum = 0.0;
                for (int i = 0; i < length; ++i) {
                    sum += static_cast<double>(x[start + static_cast<size_t>(i)]) *
                           std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(bin) * i / length);
                }
                return std::norm(sum);
            };
            // The bin number is the count of periods that fit into one loop, rounded to a whole
            // number.
            const long long bin = std::llround(keyHz(key) * length / 44100.0);
            // Measures how far the rounding moves the pitch. With a loop of 44100 samples, key 60
            // would fall on bin 262 instead of 261.63, about 2.5 cents sharp, and fail; the loop
            // length has to suit the key.
            const double cents = 1200.0 * std::log2(static_cast<double>(bin) * 44100.0 / length / keyHz(key));
            EXPECT_LT(std::fabs(cents), 0.5);
            // A fundamental lying between two bins would spill into its neighbours; a hundredfold
            // power on both sides rules that out.
            EXPECT_GT(binPower(bin), 100.0 * binPower(bin - 1));
            EXPECT_GT(binPower(bin), 100.0 * binPower(bin + 1));
        }
    }
}

TEST_F(DemoContent, ModelsSoundLikeThemselves) {
    // Analyses 32768 samples, about 0.74 s, from the start of the loop, so the tone's attack
    // before the loop is left out. The tape must be at least that long from there.
    const auto spectrum = [&](const std::string& model, int key) {
        const ManifestNote& n = note(model, key);
        return powerSpectrum(readWavShorts(tape(model, std::to_string(key))),
                             static_cast<size_t>(n.loop.loopEnd - n.loop.loopLength), 32768);
    };
    // Five percent either way is less than a semitone: 248.5 to 274.7 Hz around key 60, which
    // holds the fundamental alone.
    const double flute = bandShare(spectrum("flute", 60), keyHz(60) * 0.95, keyHz(60) * 1.05);
    const double choirFormants = bandShare(spectrum("choir", 55), 600.0, 1300.0);
    const double celloLow = bandShare(spectrum("cello", 48), 0.0, 600.0);
    // Key 48 is 130.8 Hz, so the band starts near 458 Hz and takes in the partials from the fourth
    // on. It overlaps the low band above, so the two shares need not add up to 1.
    const double celloOvertones = bandShare(spectrum("cello", 48), keyHz(48) * 3.5, 5000.0);
    const double violinsBright = bandShare(spectrum("violins", 60), 2000.0, 20000.0);
    const double fluteBright = bandShare(spectrum("flute", 60), 2000.0, 20000.0);
    EXPECT_GT(flute, 0.85) << "a flute is nearly a sine";
    EXPECT_GT(choirFormants, 0.6) << "a choir's energy sits in its vowel's formants";
    EXPECT_GT(celloLow, 0.5) << "a cello is low and woody";
    EXPECT_GT(celloOvertones, 0.05) << "a bowed string is rich in overtones";
    EXPECT_GT(violinsBright, 0.15) << "a string section is bright";
    // Compares the two models on the same key, so the difference in brightness cannot come from
    // the pitch.
    EXPECT_GT(violinsBright, 4.0 * fluteBright);
}

TEST_F(DemoContent, ClicksAreShortAndStartAndEndQuietly) {
    for (const char* model : kModelKeys) {
        for (int click = 1; click <= kClickCount; ++click) {
            SCOPED_TRACE(std::string(model) + " click " + std::to_string(click));
            const std::vector<short> x = readWavShorts(tape(model, "click" + std::to_string(click)));
            // Also guards front() and back() below, which must not be called on an empty vector.
            ASSERT_GE(x.size(), 64u);
            // One eighth of a second, 5512 samples after the integer division.
            EXPECT_LE(x.size(), static_cast<size_t>(44100 / 8));
            // In 16-bit units: the start may have some level already, but the end must have died
            // down almost to zero, or the click would break off audibly.
            EXPECT_LT(std::abs(x.front()), 2000);
            EXPECT_LT(std::abs(x.back()), 50);
        }
    }
}

// A user's recordings are not overwritten without --force; an empty or missing Content/ is.
struct ExistingCase {
    // Becomes part of the test's name, so it may hold only letters and digits.
    const char* name;
    std::vector<std::string> files;  // written below the plug-in folder first
    bool force;
    int exitCode;
    const char* messagePart;  // in the error; nullptr when it succeeds
};

class ExistingContent : public ::testing::TestWithParam<ExistingCase> {};

TEST_P(ExistingContent, IsReplacedOnlyWhenAsked) {
    TempFolder folder;
    // Made even when the case lists no files, which gives the case of an empty content folder.
    std::filesystem::create_directories(folder.file("Content"));
    for (const std::string& file : GetParam().files) {
        std::filesystem::create_directories(std::filesystem::path(folder.file(file)).parent_path());
        // The text marks the files as the user's own, so it shows afterwards whether they were
        // kept or replaced.
        writeBytes(folder.file(file), "mine");
    }
    std::vector<std::string> args = {tapesTool(), "synth", "-q", folder.path()};
    if (GetParam().force) args.push_back("--force");
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    if (GetParam().messagePart != nullptr) {
        EXPECT_TRUE(contains(run.err, GetParam().messagePart)) << run.err;
        EXPECT_TRUE(contains(run.err, "Give --force to replace them")) << run.err;
        // A refusal must come before anything is written: the old files keep their text, and no
        // plugin.json appears beside them.
        for (const std::string& file : GetParam().files) EXPECT_EQ(readText(folder.file(file)), "mine") << file;
        EXPECT_FALSE(fileExists(folder.file("plugin.json")));
    } else {
        // With -q a successful run has nothing to say on the error stream, even when it replaces
        // files.
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(contains(readText(folder.file("Content/tapes.txt")), "tape choir")) << "not replaced";
    }
}

// The message counts the files below Tapes/ and names the manifest separately: two cello tapes and
// tapes.txt read as "2 files below Tapes/ and tapes.txt". With the manifest alone, the count is
// left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExistingContent,
    ::testing::Values(
        ExistingCase{"RecordingsAndManifest",
                     {"Content/tapes.txt", "Content/Tapes/cello/60.wav", "Content/Tapes/cello/61.wav"},
                     false,
                     1,
                     "/Content' is not empty: it holds 2 files below Tapes/ and tapes.txt"},
        ExistingCase{"ManifestAlone", {"Content/tapes.txt"}, false, 1, "it holds tapes.txt;"},
        ExistingCase{"ForcedOverRecordings", {"Content/tapes.txt", "Content/Tapes/cello/60.wav"}, true, 0, nullptr},
        ExistingCase{"EmptyContentFolder", {}, false, 0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spoolcraft::test
