// The whole instrument through the shipped plug-in: 128-frame stereo blocks at 48 kHz with
// 1, 16 or 40 held voices, both sounds read (`blend` 50) or one (`blend` 0), every effect on
// or all off. Reported per block as the real-time factor (audio time rendered per processor
// time) and as processor time per frame.
//
// The tapes are written once, before the first benchmark: for every model and key three
// seconds of a sine looping over whole periods, the size of a real tape, so that forty
// voices stream from memory as they do on the device.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "instrument/ParameterIndex.h"
#include "tests/perf/BenchScenario.h"
#include "tests/support/ContentFolder.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

constexpr float kRateHz = 48000.0f;
constexpr int kBlockFrames = 128;
constexpr int kTapeSamples = 3 * 44100;
constexpr const char* kModels[] = {"choir", "cello", "flute", "violins"};

void writeBenchmarkTapes(const ContentFolder& folder) {
    std::string manifest;
    for (int model = 0; model < 4; ++model) {
        manifest += std::string("tape ") + kModels[model] + "\n";
        for (int key = 43; key <= 77; ++key) {
            const int period = 60 + key + 7 * model;
            std::vector<int16_t> cycle(static_cast<size_t>(period));
            for (int i = 0; i < period; ++i)
                cycle[static_cast<size_t>(i)] =
                    static_cast<int16_t>(std::lround(9000.0 * std::sin(2.0 * std::numbers::pi * i / period)));
            std::vector<int16_t> tape(kTapeSamples);
            for (int i = 0; i < kTapeSamples; ++i)
                tape[static_cast<size_t>(i)] = cycle[static_cast<size_t>(i % period)];
            folder.writeNoteTape(kModels[model], key, tape);
            const int loopEnd = kTapeSamples - 2000;
            const int loopLength = period * (100000 / period);
            manifest += "note " + std::to_string(key) + " " + std::to_string(loopEnd) + " " +
                        std::to_string(loopLength) + " 4000 1.0\n";
        }
        const std::vector<int16_t> click(1500, 3000);
        for (int number = 1; number <= 8; ++number) folder.writeClick(kModels[model], number, click);
    }
    folder.writeManifest(manifest);
}

std::string pluginPath() {
    const std::string fromEnvironment = PluginHost::modulePath();
    return fromEnvironment.empty() ? SPOOLCRAFT_BUILT_PLUGIN : fromEnvironment;
}

// The effects of the performance figures' full-load scenario, or every switch off; then the
// blend asked for.
void configure(PluginHost& host, bool effects, int blendPercent) {
    perf::configureScenario(host, effects ? perf::Scenario::Full : perf::Scenario::EffectsOff);
    host.setParameterText(kBlend, std::to_string(blendPercent));
}

void wholeInstrument(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    PluginHost host(pluginPath());
    if (!host.ok()) {
        state.SkipWithError(host.error().c_str());
        return;
    }
    host.setRecording(false);
    host.setSampleRate(kRateHz);
    host.setBlockSize(kBlockFrames);
    configure(host, state.range(2) != 0, static_cast<int>(state.range(1)));
    host.resume();
    host.reserveFrames(kBlockFrames);

    EventList chord;
    for (int i = 0; i < voices; ++i) chord.add(noteOn(0, static_cast<uint8_t>(38 + i), 100));
    host.sendEvents(chord);
    for (int b = 0; b < 100; ++b) host.processStereo(kBlockFrames);  // past the attacks

    for (auto _ : state) {
        host.processStereo(kBlockFrames);
        benchmark::ClobberMemory();
    }
    float peak = 0.0f;
    for (float x : host.left()) peak = std::max(peak, std::fabs(x));
    if (peak == 0.0f) state.SkipWithError("the instrument is silent: were the tapes loaded?");

    state.counters["realtime_factor"] =
        benchmark::Counter(kBlockFrames / static_cast<double>(kRateHz), benchmark::Counter::kIsIterationInvariantRate);
    // Seconds per frame; the suffix n means nanoseconds.
    state.counters["s_per_frame"] =
        benchmark::Counter(kBlockFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(wholeInstrument)
    ->ArgNames({"voices", "blend", "effects"})
    ->Args({1, 50, 1})
    ->Args({16, 50, 1})
    ->Args({40, 50, 1})
    ->Args({40, 0, 1})
    ->Args({1, 50, 0})
    ->Args({16, 50, 0})
    ->Args({40, 50, 0});

}  // namespace
}  // namespace spoolcraft::test

int main(int argc, char** argv) {
    using namespace spoolcraft::test;
    // The plug-in fixes its content folder at first use, so the folder comes first.
    const ContentFolder folder;
    writeBenchmarkTapes(folder);
    folder.useForThisProcess();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
