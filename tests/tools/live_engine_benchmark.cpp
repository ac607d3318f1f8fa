// What the live host adds to each period on top of the plug-in: the hand-over check, the
// copy into the server's buffers with the peak and the finite-number check, the meters.
// The stand-in instrument plays one held note; the same periods go once straight to the
// plug-in and once through the engine.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tools/live/LiveEngine.h"

namespace spoolcraft::test {
namespace {

using spoolcraft::tools::BlockMidiEvent;
using spoolcraft::tools::LiveEngine;
using spoolcraft::tools::PluginInstance;
using spoolcraft::tools::ProcessLevel;
using spoolcraft::tools::TempoMap;

constexpr double kRateHz = 48000.0;

std::string fakePath() { return std::string(SPOOLCRAFT_FAKE_PLUGIN_DIR) + "/fake_instrument.so"; }

void pluginAlone(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    auto plugin = PluginInstance::load(fakePath(), ProcessLevel::Realtime);
    plugin->start(kRateHz, frames, TempoMap());
    std::vector<std::vector<float>> outputs(2, std::vector<float>(static_cast<size_t>(frames)));
    float* pointers[2] = {outputs[0].data(), outputs[1].data()};
    const BlockMidiEvent noteOn{0, {0x90, 69, 100}};
    plugin->processBlock({&noteOn, 1}, 0, pointers, frames);
    int64_t position = 0;
    for (auto _ : state) {
        plugin->processBlock({}, position, pointers, frames);
        position += frames;
        benchmark::DoNotOptimize(outputs[0].data());
    }
    plugin->stop();
    state.SetItemsProcessed(state.iterations() * frames);
}

void throughTheEngine(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    auto plugin = PluginInstance::load(fakePath(), ProcessLevel::Realtime);
    LiveEngine engine(*plugin);
    engine.start(kRateHz, frames);
    std::vector<float> left(static_cast<size_t>(frames));
    std::vector<float> right(static_cast<size_t>(frames));
    const BlockMidiEvent noteOn{0, {0x90, 69, 100}};
    engine.process({&noteOn, 1}, left.data(), right.data(), frames);
    for (auto _ : state) {
        engine.process({}, left.data(), right.data(), frames);
        benchmark::DoNotOptimize(left.data());
    }
    engine.stop();
    state.SetItemsProcessed(state.iterations() * frames);
}

BENCHMARK(pluginAlone)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(throughTheEngine)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace
}  // namespace spoolcraft::test

BENCHMARK_MAIN();
