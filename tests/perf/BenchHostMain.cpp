// spoolcraft-bench: plays one load scenario through a built spoolcraft.so, as a host does,
// for a given number of seconds of audio, and reports what it rendered. It measures
// nothing itself: scripts/perf-figures.sh runs it under an instruction counter (callgrind,
// or the ARM counter under qemu) for a long and a short run and divides the difference by
// the frames between them, so loading and start-up cancel.
//
//   spoolcraft-bench PLUGIN SCENARIO SECONDS [--notes N] [--folder DIR]
//
// SCENARIO is full, effects-off, idle or silent (tests/perf/BenchScenario.h). --folder
// names the plug-in folder with the content (else MPC_PLUGIN_FOLDER must); the tapes load
// synchronously inside resume (SPOOLCRAFT_SYNC_LOAD), so no loader thread runs while
// counting. Exit status 0 when the render is as expected, 1 when it is not (silent notes,
// non-finite samples, a plug-in that does not load), 2 for a usage error.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/perf/BenchScenario.h"
#include "tests/perf/WholeText.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

constexpr double kMaxSeconds = 3600.0;
// Held notes reach far above this (the demo content peaks near 0.08 at full load); the hiss
// of the full-load scenario alone stays far below it, so missing tapes cannot pass for notes.
constexpr double kAudiblePeak = 0.005;

struct Arguments {
    std::string pluginPath;
    perf::Scenario scenario = perf::Scenario::Full;
    double seconds = 0.0;
    int notes = perf::kBenchNotes;
    std::string folder;
};

int usage(const char* problem) {
    std::fprintf(stderr,
                 "spoolcraft-bench: %s\n"
                 "usage: spoolcraft-bench PLUGIN full|effects-off|idle|silent SECONDS [--notes 1..40] [--folder DIR]\n",
                 problem);
    return 2;
}

using perf::parseNumber;

// Returns 0 when the arguments are complete, else the usage status.
int parseArguments(int argc, char** argv, Arguments& out) {
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--notes" || arg == "--folder") {
            if (i + 1 >= argc) return usage((std::string(arg) + " needs a value").c_str());
            const std::string_view value = argv[++i];
            if (arg == "--folder") {
                out.folder = value;
            } else if (!parseNumber(value, out.notes) || out.notes < 1 || out.notes > perf::kBenchNotes) {
                return usage(
                    ("--notes expects a whole number from 1 to 40, got \"" + std::string(value) + "\"").c_str());
            }
        } else if (positional == 0) {
            out.pluginPath = arg;
            ++positional;
        } else if (positional == 1) {
            const auto scenario = perf::scenarioFromName(arg);
            if (!scenario) return usage(("unknown scenario \"" + std::string(arg) + "\"").c_str());
            out.scenario = *scenario;
            ++positional;
        } else if (positional == 2) {
            if (!parseNumber(arg, out.seconds) || !(out.seconds > 0.0) || out.seconds > kMaxSeconds)
                return usage(
                    ("SECONDS expects a number above 0 and up to 3600, got \"" + std::string(arg) + "\"").c_str());
            ++positional;
        } else {
            return usage(("unexpected argument \"" + std::string(arg) + "\"").c_str());
        }
    }
    return positional == 3 ? 0 : usage("PLUGIN, SCENARIO and SECONDS are required");
}

}  // namespace
}  // namespace spoolcraft::test

// The entry point stands outside, where the C runtime and the loader look for it.
using namespace spoolcraft;
using namespace spoolcraft::test;

int main(int argc, char** argv) {
    Arguments args;
    if (const int status = parseArguments(argc, argv, args); status != 0) return status;
    // The plug-in fixes its content folder and loading mode when it is first loaded.
    if (!args.folder.empty()) setenv("MPC_PLUGIN_FOLDER", args.folder.c_str(), 1);
    setenv("SPOOLCRAFT_SYNC_LOAD", "1", 1);

    test::PluginHost host(args.pluginPath);
    if (!host.ok()) {
        std::fprintf(stderr, "spoolcraft-bench: %s\n", host.error().c_str());
        return 1;
    }
    host.setRecording(false);
    host.setSampleRate(perf::kBenchRateHz);
    host.setBlockSize(perf::kBenchBlockFrames);
    perf::configureScenario(host, args.scenario);
    host.resume();
    host.reserveFrames(perf::kBenchBlockFrames);
    perf::startScenario(host, args.scenario, args.notes);

    const long long blocks = std::llround(args.seconds * perf::kBenchRateHz / perf::kBenchBlockFrames);
    for (long long b = 0; b < blocks; ++b) host.processStereo(perf::kBenchBlockFrames);
    // Only the last block is inspected: anything done per frame here would be counted as the
    // plug-in's cost. Held notes loop, so a playing scenario still sounds at the end.
    double peak = 0.0;
    bool finite = true;
    for (std::span<const float> channel : {host.left(), host.right()})
        for (float x : channel) {
            finite = finite && std::isfinite(x);
            peak = std::fmax(peak, std::fabs(static_cast<double>(x)));
        }
    host.suspend();

    std::printf("scenario %s notes %d frames %lld peak %.6f\n", perf::scenarioName(args.scenario),
                perf::scenarioPlaysNotes(args.scenario) ? args.notes : 0, blocks * perf::kBenchBlockFrames, peak);
    if (!finite) {
        std::fprintf(stderr, "spoolcraft-bench: the output has non-finite samples\n");
        return 1;
    }
    if (perf::scenarioPlaysNotes(args.scenario) && peak < kAudiblePeak) {
        std::fprintf(stderr, "spoolcraft-bench: the notes are silent: is the content folder right?\n");
        return 1;
    }
    return 0;
}
