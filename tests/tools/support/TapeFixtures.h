// Material for the content tools' tests: sound files written by libsndfile and by sox,
// plug-in folders written by the tape tool, and measurements of what the plug-in plays.
#pragma once

#include <string>
#include <vector>

#include "tests/tools/support/ToolRunner.h"

namespace spoolcraft::testing {

// libsndfile writes it; format as SF_FORMAT_* (major | minor). Interleaved samples.
void writeSoundFile(const std::string& path, int sampleRate, int channels, const std::vector<float>& interleaved,
                    int format);

// sox with the arguments; fails the test when sox does.
void sox(const std::vector<std::string>& args);

// `spoolcraft-tapes synth FOLDER -q`: all four models' demo tapes.
void writeDemoFolder(const std::string& folder);

// Renders one held note of the model through the built plug-in with spoolcraft-render, the
// tapes from the folder, tape wobble, clicks and effects off. Mono (the left channel).
std::vector<float> renderHeldNote(const std::string& pluginFolder, const std::string& model, const std::string& note,
                                  double beats, const std::string& outputFile);

// Frequency of a stretch of a nearly sinusoidal signal, from its rising zero crossings.
double measuredFrequencyHz(const std::vector<float>& samples, size_t from, size_t to, double sampleRateHz = 44100.0);

double centsBetween(double measuredHz, double expectedHz);

double keyFrequencyHz(int key);

}  // namespace spoolcraft::testing
