// The instrument's four performance figures in processor time, on the same scenarios the
// instruction counts of scripts/perf-figures.sh use (tests/perf/BenchScenario.h): the demo
// content, 48 kHz, stereo blocks of 128, 40 held notes at blend 50. Each scenario renders
// 2 s of audio unmeasured after the notes start, then times the next 2 s (750 blocks), the
// window the counts use: held notes cost more once their loops cross-fade.
//
// At the end it prints the four figures in ns per frame: full load, per voice-frame, the
// chain's share and idle. Under callgrind (--collect-atstart=no) only the timed windows are
// collected, so `valgrind --tool=callgrind --collect-atstart=no ... --benchmark_filter=full`
// gives Ir for 96,000 frames of that scenario.
//
// The content is the folder MPC_PLUGIN_FOLDER names, or else the demo content written into a
// temporary folder before the first benchmark.
#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include "tests/perf/BenchScenario.h"
#include "tests/support/ContentFolder.h"
#include "tests/support/PluginHost.h"
#include "tools/tapes/DemoContent.h"

namespace spoolcraft::test {
namespace {

constexpr int kPrerollBlocks = 750;   // 2 s at 48 kHz
constexpr int kMeasuredBlocks = 750;  // the next 2 s

std::string pluginPath() {
    const std::string fromEnvironment = PluginHost::modulePath();
    return fromEnvironment.empty() ? SPOOLCRAFT_BUILT_PLUGIN : fromEnvironment;
}

void playScenario(benchmark::State& state, perf::Scenario scenario) {
    PluginHost host(pluginPath());
    if (!host.ok()) {
        state.SkipWithError(host.error().c_str());
        return;
    }
    host.setRecording(false);
    host.setSampleRate(perf::kBenchRateHz);
    host.setBlockSize(perf::kBenchBlockFrames);
    perf::configureScenario(host, scenario);
    host.resume();
    host.reserveFrames(perf::kBenchBlockFrames);
    perf::startScenario(host, scenario);
    for (int b = 0; b < kPrerollBlocks; ++b) host.processStereo(perf::kBenchBlockFrames);

    CALLGRIND_TOGGLE_COLLECT;
    for (auto _ : state) {
        host.processStereo(perf::kBenchBlockFrames);
        benchmark::ClobberMemory();
    }
    CALLGRIND_TOGGLE_COLLECT;

    float peak = 0.0f;
    for (float x : host.left()) peak = std::max(peak, std::fabs(x));
    if (perf::scenarioPlaysNotes(scenario) && peak == 0.0f)
        state.SkipWithError("the instrument is silent: were the tapes loaded?");
    // Seconds per frame; the suffix n means nanoseconds.
    state.counters["s_per_frame"] = benchmark::Counter(
        perf::kBenchBlockFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Keeps the ns per frame of each scenario and prints the derived figures when all are in.
class FiguresReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal.
    FiguresReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            nsPerFrame_[run.run_name.function_name] =
                run.cpu_accumulated_time * 1e9 / (static_cast<double>(run.iterations) * perf::kBenchBlockFrames);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto find = [&](const char* name) {
            const auto it = nsPerFrame_.find(name);
            return it == nsPerFrame_.end() ? NAN : it->second;
        };
        const double full = find("full"), off = find("effects-off"), idle = find("idle"), silent = find("silent");
        std::printf("\nper frame (ns):\n");
        std::printf("  full load, every effect on      %8.1f\n", full);
        std::printf("  per voice-frame, two tapes      %8.2f\n", (off - silent) / perf::kBenchNotes);
        std::printf("  the chain's share at full load  %8.1f\n", full - off);
        std::printf("  idle, nothing has played        %8.1f\n", idle);
    }

private:
    std::map<std::string, double> nsPerFrame_;
};

}  // namespace
}  // namespace spoolcraft::test

// The entry point stands outside, where the C runtime and the loader look for it.
using namespace spoolcraft;
using namespace spoolcraft::test;

int main(int argc, char** argv) {
    // The plug-in fixes its content folder at first load, so the folder comes first.
    std::unique_ptr<test::ContentFolder> folder;
    if (!std::getenv("MPC_PLUGIN_FOLDER")) {
        folder = std::make_unique<test::ContentFolder>();
        tools::writeDemoContent(folder->pluginFolder());
        folder->useForThisProcess();
    }
    setenv("SPOOLCRAFT_SYNC_LOAD", "1", 1);

    for (perf::Scenario s :
         {perf::Scenario::Full, perf::Scenario::EffectsOff, perf::Scenario::Idle, perf::Scenario::Silent})
        benchmark::RegisterBenchmark(perf::scenarioName(s), playScenario, s)
            ->Iterations(kMeasuredBlocks)
            ->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FiguresReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
