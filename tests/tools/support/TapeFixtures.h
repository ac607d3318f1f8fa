// Material for the content tools' tests: sound files written by libsndfile and by sox,
// plug-in folders written by the tape tool, and measurements of what the plug-in plays.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/tools/support/ToolRunner.h"

namespace spoolcraft::test {

// libsndfile writes it; format as SF_FORMAT_* (major | minor). Interleaved samples.
void writeSoundFile(const std::string& path, int sampleRate, int channels, const std::vector<float>& interleaved,
                    int format);

// sox with the arguments; fails the test when sox does.
void sox(const std::vector<std::string>& args);

// `spoolcraft-tapes check --json FOLDER`, parsed; a test failure when it is not JSON.
nlohmann::json checkReport(const std::string& folder);
// One key's entry of such a report.
const nlohmann::json& keyOf(const nlohmann::json& report, const std::string& model, int key);

// `spoolcraft-tapes synth FOLDER -q`: all four models' demo tapes.
void writeDemoFolder(const std::string& folder);

// The demo set, written at the first call and shared by the whole test program (synth is the
// costliest step of these fixtures in a sanitizer build); removed at exit. Never changed:
// tests change copies of it.
const std::string& sharedDemoFolder();

// A fresh copy of the shared demo set in `folder` for each test to change as it likes.
class DemoFolderCopy : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(
            sharedDemoFolder(), folder.path(),
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }

    TempFolder folder;
};

// Renders one held note of the model through the built plug-in with spoolcraft-render, the
// tapes from the folder, tape wobble, clicks and effects off. Mono (the left channel).
std::vector<float> renderHeldNote(const std::string& pluginFolder, const std::string& model, const std::string& note,
                                  double beats, const std::string& outputFile);

// Frequency of a stretch of a periodic signal near the expected one: the lag of best
// normalised autocorrelation near a whole number of expected periods (about 4000 samples,
// refined by a parabola, so a cent is well resolved). 0 when the stretch is not periodic
// near that frequency; an octave-high signal is caught by the half-period check.
struct PitchMeasure {
    double frequencyHz = 0.0;
    double correlation = 0.0;            // at the measured lag
    double halfPeriodCorrelation = 0.0;  // at half the expected period: high for a signal an octave up
};
PitchMeasure measurePitch(const std::vector<float>& samples, size_t from, size_t to, double expectedHz,
                          double sampleRateHz = 44100.0);

double centsBetween(double measuredHz, double expectedHz);

double keyFrequencyHz(int key);

}  // namespace spoolcraft::test
