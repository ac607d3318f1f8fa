#include "tests/tools/support/TapeFixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>

#include "tests/tools/support/ToolPaths.h"
#include "tests/tools/support/WavReading.h"

namespace spoolcraft::testing {

void writeSoundFile(const std::string& path, int sampleRate, int channels, const std::vector<float>& interleaved,
                    int format) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    const auto frames = static_cast<sf_count_t>(interleaved.size() / static_cast<size_t>(channels));
    EXPECT_EQ(sf_writef_float(file, interleaved.data(), frames), frames);
    sf_close(file);
}

void sox(const std::vector<std::string>& args) {
    std::vector<std::string> command = {environmentOr("SPOOLCRAFT_SOX", "/usr/bin/sox")};
    command.insert(command.end(), args.begin(), args.end());
    const ToolRun run = runTool(command);
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

void writeDemoFolder(const std::string& folder) {
    const ToolRun run = runTool({tapesTool(), "synth", folder, "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

std::vector<float> renderHeldNote(const std::string& pluginFolder, const std::string& model, const std::string& note,
                                  double beats, const std::string& outputFile) {
    const std::string phrase = note + ":" + std::to_string(beats);
    const ToolRun run = runTool({renderTool(), spoolcraftPlugin(), "--phrase", phrase, "--set", "model=" + model,
                                 "--set", "blend=0", "--set", "age=0", "--set", "keyon=0", "--set", "keyoff=0",
                                 "--set", "rvon=0", "--set", "dlon=0", "--tail", "0.2", "--format", "float", "-q", "-o",
                                 outputFile},
                                {"MPC_PLUGIN_FOLDER=" + pluginFolder, "SPOOLCRAFT_SYNC_LOAD=1"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const WavContents wav = readWav(outputFile);
    std::vector<float> left;
    for (size_t i = 0; i + 1 < wav.interleaved.size(); i += 2) left.push_back(wav.interleaved[i]);
    return left;
}

double measuredFrequencyHz(const std::vector<float>& samples, size_t from, size_t to, double sampleRateHz) {
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to && i < samples.size(); ++i) {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            const double at = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (first < 0.0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * sampleRateHz / (last - first);
}

double centsBetween(double measuredHz, double expectedHz) { return 1200.0 * std::log2(measuredHz / expectedHz); }

double keyFrequencyHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

}  // namespace spoolcraft::testing
