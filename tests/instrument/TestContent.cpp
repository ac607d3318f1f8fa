/*
 * Builds a temporary plug-in folder of synthetic tapes and points the process at it through the
 * environment. The manifest and the wave files are made from the same key range and the same
 * period function, so the loop lengths in the text fit the waves on disk. A global test
 * environment, registered during static initialisation, writes the folder before the first test
 * and removes it after the last. The folder's path is shared through one string that stays empty
 * until setup has created the directory.
 */
#include "tests/instrument/TestContent.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "tests/instrument/TapeFile.h"

namespace spoolcraft::test {

namespace {

constexpr std::array<std::string_view, 4> kModelKeys = {"choir", "cello", "flute", "violins"};
constexpr double kPi = 3.14159265358979323846;

// Loop length: whole periods, at least 10000 samples (the loop must exceed the crossfade by
// 1000 samples and end after its own length).
int loopLengthSamples(int period) { return period * ((10000 + period - 1) / period); }

// One period of model m's wave at full scale: m + 1 cosine partials falling off as 1/k,
// starting at the peak so that a note's first sample is loud.
std::vector<int16_t> periodTable(int model, int period) {
    std::vector<double> wave(static_cast<size_t>(period));
    double peak = 0.0;
    for (int i = 0; i < period; ++i) {
        double v = 0.0;
        for (int k = 1; k <= model + 1; ++k) v += std::cos(2.0 * kPi * k * i / period) / k;
        wave[static_cast<size_t>(i)] = v;
        // At i = 0 each cosine is 1, so the peak is at least 1 and the division below cannot be by
        // zero; for model 1 it is 1 + 1/2 = 1.5, and sample 0 comes out as 32767.
        peak = std::max(peak, std::fabs(v));
    }
    std::vector<int16_t> table(static_cast<size_t>(period));
    for (int i = 0; i < period; ++i)
        table[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(32767.0 * wave[static_cast<size_t>(i)] / peak));
    return table;
}

// Repeats one period from frame 0, so samples a whole number of periods apart are equal. That is
// what lets the loop jump back without a step; the tape itself may end in mid-period.
std::vector<int16_t> noteTape(int model, int key) {
    const int period = tapePeriodSamples(key);
    const std::vector<int16_t> table = periodTable(model, period);
    std::vector<int16_t> tape(kTapeFrames);
    for (int i = 0; i < kTapeFrames; ++i) tape[static_cast<size_t>(i)] = table[static_cast<size_t>(i % period)];
    return tape;
}

// A decaying burst; click k rings at its own frequency.
std::vector<int16_t> clickTape(int model, int click) {
    std::vector<int16_t> tape(kClickFrames);
    // Cycles per sample. The model adds at most 0.006, less than the 0.01 between clicks, so no
    // two model and click pairs share a frequency; the highest is 0.136, well below the limit of
    // 0.5.
    const double cycles = 0.05 + 0.01 * click + 0.002 * model;
    for (int i = 0; i < kClickFrames; ++i)
        tape[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(24000.0 * std::exp(-i / 40.0) * std::sin(2.0 * kPi * cycles * i)));
    return tape;
}

std::string manifestText() {
    std::string text = "# Written by the instrument tests: whole-period loops\n";
    for (std::string_view key : kModelKeys) {
        text += "tape " + std::string(key) + "\n";
        for (int note = kFirstKey; note <= kLastKey; ++note) {
            // Key 43 has a period of 450 samples, and 23 periods are the first to reach 10000, so
            // its line reads "note 43 22000 10350 1000 1.0".
            text += "note " + std::to_string(note) + " " + std::to_string(kTapeLoopEnd) + " " +
                    std::to_string(loopLengthSamples(tapePeriodSamples(note))) + " " + std::to_string(kTapeCrossfade) +
                    " 1.0\n";
        }
    }
    return text;
}

void writeContent(const std::filesystem::path& content) {
    std::filesystem::create_directories(content);
    writeTextFile(content / "tapes.txt", manifestText());
    for (size_t m = 0; m < kModelKeys.size(); ++m) {
        const std::filesystem::path folder = content / "Tapes" / std::string(kModelKeys[m]);
        std::filesystem::create_directories(folder);
        // The index picks both the folder name and the number of partials, so reordering
        // kModelKeys changes which wave a model gets.
        const int model = static_cast<int>(m);
        for (int note = kFirstKey; note <= kLastKey; ++note)
            writeTapeFile(folder / (std::to_string(note) + ".wav"), noteTape(model, note));
        for (int click = 1; click <= 8; ++click)
            writeTapeFile(folder / ("click" + std::to_string(click) + ".wav"), clickTape(model, click));
    }
}

std::string folderPath;

class ContentEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/spoolcraft-instrument-XXXXXX";
        // mkdtemp replaces the X's in place, which is why the pattern is a mutable string. On
        // failure the assertion leaves SetUp with folderPath still empty.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Set before the content is written, so TearDown can still remove a half-written folder.
        folderPath = std::filesystem::canonical(pattern).string();
        writeContent(std::filesystem::path(folderPath) / "Content");
        setenv("MPC_PLUGIN_FOLDER", folderPath.c_str(), 1);
        setenv("SPOOLCRAFT_SYNC_LOAD", "1", 1);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!folderPath.empty()) std::filesystem::remove_all(folderPath, ignored);
    }
};

// GoogleTest takes ownership of the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ContentEnvironment);

}  // namespace

int tapePeriodSamples(int key) {
    // Equal temperament from key 69 at 440 Hz. Rounding to whole samples shifts the pitch
    // slightly: key 69 gives 100.2, so 100 samples, or 441 Hz.
    const double hz = 440.0 * std::pow(2.0, (key - 69) / 12.0);
    return static_cast<int>(std::lround(44100.0 / hz));
}

const std::string& testPluginFolder() { return folderPath; }

}  // namespace spoolcraft::test
