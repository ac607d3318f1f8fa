/*
 * Prepares audio and tape folders for tests by running external tools, and measures the tones that
 * come back. The tool helpers go through runTool and turn a bad exit code or unreadable output
 * into a gtest failure. sharedDemoFolder runs the costly synth step once and hands out the same
 * folder afterwards. For pitch checks, renderHeldNote yields one channel of samples, and
 * measurePitch correlates a stretch of such samples with a delayed copy of itself.
 */
#include "tests/tools/support/TapeFixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>

#include "tests/tools/support/ToolPaths.h"
#include "tests/tools/support/WavReading.h"

namespace spoolcraft::test {

void writeSoundFile(const std::string& path, int sampleRate, int channels, const std::vector<float>& interleaved,
                    int format) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal assertion leaves only this function; the calling test runs on unless it checks for
    // the failure.
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    // libsndfile counts frames, not samples: 88200 samples in 2 channels are 44100 frames. The
    // channel count must not be 0.
    const auto frames = static_cast<sf_count_t>(interleaved.size() / static_cast<size_t>(channels));
    EXPECT_EQ(sf_writef_float(file, interleaved.data(), frames), frames);
    sf_close(file);
}

void sox(const std::vector<std::string>& args) {
    // The fallback is a full path because runTool does not search PATH.
    std::vector<std::string> command = {environmentOr("SPOOLCRAFT_SOX", "/usr/bin/sox")};
    command.insert(command.end(), args.begin(), args.end());
    const ToolRun run = runTool(command);
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

void writeDemoFolder(const std::string& folder) {
    const ToolRun run = runTool({tapesTool(), "synth", folder, "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

const std::string& sharedDemoFolder() {
    // Function-local statics are set up once, in this order, even with several threads calling.
    // demo has to come first, since the lambda writes into its path.
    static const TempFolder demo;
    static const bool written = [] {
        writeDemoFolder(demo.path());
        return true;
    }();
    (void)written;
    return demo.path();
}

nlohmann::json checkReport(const std::string& folder) {
    const ToolRun run = runTool({tapesTool(), "check", "--json", folder});
    // With exceptions turned off, bad JSON gives a discarded value instead of a throw. The exit
    // code is not checked here.
    nlohmann::json report = nlohmann::json::parse(run.out, nullptr, false);
    EXPECT_FALSE(report.is_discarded()) << run.err;
    return report;
}

// The key list starts at key 43, so key 60 is entry 17, and a lower key must not be passed. The
// result refers into the report, which has to outlive it. For an unknown model the test fails and
// the whole report comes back.
const nlohmann::json& keyOf(const nlohmann::json& report, const std::string& model, int key) {
    for (const nlohmann::json& m : report["models"]) {
        if (m["model"] == model) return m["keys"][key - 43];
    }
    ADD_FAILURE() << model;
    return report;
}

std::vector<float> renderHeldNote(const std::string& pluginFolder, const std::string& model, const std::string& note,
                                  double beats, const std::string& outputFile) {
    const std::string phrase = note + ":" + std::to_string(beats);
    const ToolRun run = runTool({renderTool(), spoolcraftPlugin(),
                                 "--phrase",   phrase,
                                 "--set",      "model=" + model,
                                 "--set",      "blend=0",
                                 "--set",      "age=0",
                                 "--set",      "keyon=0",
                                 "--set",      "keyoff=0",
                                 "--set",      "rvon=0",
                                 "--set",      "dlon=0",
                                 "--tail",     "0.2",
                                 "--format",   "float",
                                 "-q",         "-o",
                                 outputFile},
                                {"MPC_PLUGIN_FOLDER=" + pluginFolder, "SPOOLCRAFT_SYNC_LOAD=1"});
    // EXPECT, because a fatal ASSERT needs a function that returns void.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const WavContents wav = readWav(outputFile);
    std::vector<float> left;
    // Takes every second sample, which is the left channel only if the file is stereo. A file that
    // could not be opened gives an empty result.
    for (size_t i = 0; i + 1 < wav.interleaved.size(); i += 2) left.push_back(wav.interleaved[i]);
    return left;
}

namespace {

// Reads up to index from + length + lag - 1, with no bounds check; the caller must keep that
// inside the samples.
double correlationAt(const std::vector<float>& samples, size_t from, size_t length, size_t lag) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = from; i < from + length; ++i) {
        ab += static_cast<double>(samples[i]) * samples[i + lag];
        aa += static_cast<double>(samples[i]) * samples[i];
        bb += static_cast<double>(samples[i + lag]) * samples[i + lag];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

}  // namespace

PitchMeasure measurePitch(const std::vector<float>& samples, size_t from, size_t to, double expectedHz,
                          double sampleRateHz) {
    PitchMeasure measure;
    const double period = sampleRateHz / expectedHz;
    // Measuring across many periods divides the lag error by their number. At 44100 Hz and 440 Hz
    // a period is 100.23 samples, so 40 periods give a centre of 4009 and a reach of 33, and lags
    // 3976 to 4042 are tried.
    const double periods = std::max(1.0, std::round(4000.0 / period));
    const auto centre = static_cast<size_t>(std::llround(periods * period));
    const auto reach = static_cast<size_t>(period / 3.0);
    if (to > samples.size() || to <= from + centre + reach + 1) return measure;
    // The largest lag used is centre + reach + 1, for the upper neighbour of the best one, so this
    // length keeps the last read at to - 1.
    const size_t length = to - from - centre - reach - 1;
    size_t best = centre;
    // Below any possible correlation, so the first lag is always accepted.
    double bestValue = -2.0;
    for (size_t lag = centre - reach; lag <= centre + reach; ++lag) {
        const double value = correlationAt(samples, from, length, lag);
        if (value > bestValue) {
            bestValue = value;
            best = lag;
        }
    }
    const double before = correlationAt(samples, from, length, best - 1);
    const double after = correlationAt(samples, from, length, best + 1);
    const double curve = before - 2.0 * bestValue + after;
    const double offset = curve < 0.0 ? 0.5 * (before - after) / curve : 0.0;
    // The lag spans several periods, hence the factor: 40 * 44100 / 4009.09 is 440 Hz.
    measure.frequencyHz = periods * sampleRateHz / (static_cast<double>(best) + offset);
    measure.correlation = bestValue;
    // For 440 Hz this lag is 50 samples: a sine at that pitch gives about -1 here, one at 880 Hz
    // about +1.
    measure.halfPeriodCorrelation =
        correlationAt(samples, from, length, static_cast<size_t>(std::llround(period / 2.0)));
    return measure;
}

// Positive when the measured tone is sharp; 442 Hz against 440 Hz is about 7.9 cents.
double centsBetween(double measuredHz, double expectedHz) { return 1200.0 * std::log2(measuredHz / expectedHz); }

double keyFrequencyHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

}  // namespace spoolcraft::test
