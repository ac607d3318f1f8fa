// spoolcraft-blocks: plays the block script (tests/perf/BlockScript.h) through the built
// instrument, or through FluidSynth for comparison, and measures every block on its own.
//
//   spoolcraft-blocks PLUGIN [options]            the instrument, loaded through its entry
//   spoolcraft-blocks --soundfont SF2 [options]   FluidSynth with that SoundFont
//     --folder DIR       the plug-in folder with the content (else MPC_PLUGIN_FOLDER)
//     --measure WHAT     none (default), ns, pages or callgrind
//     --runs N           ns: plays the script N times and keeps each block's shortest time
//     --stop-after K     ends the process right after block K (no teardown), so that the
//                        difference of two instruction counts is one block's cost
//   spoolcraft-blocks --list                      the script: "index phase block-in-phase steady"
//   spoolcraft-blocks summary FILE [--title T] [--page-bytes B]
//                                                 per phase the costliest block and its ratio;
//                                                 with --page-bytes, for page counts: the
//                                                 bytes written beyond the steady block
//
// ns and pages print one line per block, "index phase block-in-phase value"; pages counts
// the memory pages the block writes (tests/perf/PageWrites.h). callgrind collects only the
// blocks themselves and dumps after each (run it with --collect-atstart=no); the dumps in
// order are the blocks in order. summary reads such lines (any subset of the blocks; a
// line "mean PHASE value" gives a phase's mean where not every block is there) and
// compares each phase with the median steady block. A play to the end writes a checksum of
// every output sample on stderr. Exit status 0 when the script played
// with finite, audible output, 1 when not, 2 for a usage error.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "tests/perf/BlockPlayer.h"
#include "tests/perf/BlockScript.h"
#include "tests/perf/PageWrites.h"
#include "tests/perf/WholeText.h"

namespace {

using namespace spoolcraft;
using namespace spoolcraft::test;
using perf::ScriptBlock;

constexpr double kAudiblePeak = 0.005;
constexpr int kMaxRuns = 100;

enum class Measure { None, Nanoseconds, Pages, Callgrind };

struct Arguments {
    std::string pluginPath;
    std::string soundFont;
    std::string folder;
    Measure measure = Measure::None;
    int runs = 1;
    long stopAfter = -2;  // -2: play to the end; -1: before the first block
};

int usage(const std::string& problem) {
    std::fprintf(
        stderr,
        "spoolcraft-blocks: %s\n"
        "usage: spoolcraft-blocks (PLUGIN | --soundfont SF2) [--folder DIR] [--measure none|ns|pages|callgrind]\n"
        "                         [--runs N] [--stop-after K]\n"
        "       spoolcraft-blocks --list\n"
        "       spoolcraft-blocks summary FILE [--title TEXT]\n",
        problem.c_str());
    return 2;
}

using perf::parseNumber;

int parseArguments(int argc, char** argv, Arguments& out) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool takesValue =
            arg == "--soundfont" || arg == "--folder" || arg == "--measure" || arg == "--runs" || arg == "--stop-after";
        if (takesValue && i + 1 >= argc) return usage(std::string(arg) + " needs a value");
        if (!takesValue && !arg.empty() && arg[0] == '-') return usage("unknown option \"" + std::string(arg) + "\"");
        const std::string_view value = takesValue ? std::string_view(argv[++i]) : arg;
        if (arg == "--soundfont") {
            out.soundFont = value;
        } else if (arg == "--folder") {
            out.folder = value;
        } else if (arg == "--measure") {
            if (value == "none")
                out.measure = Measure::None;
            else if (value == "ns")
                out.measure = Measure::Nanoseconds;
            else if (value == "pages")
                out.measure = Measure::Pages;
            else if (value == "callgrind")
                out.measure = Measure::Callgrind;
            else
                return usage("--measure expects none, ns, pages or callgrind, got \"" + std::string(value) + "\"");
        } else if (arg == "--runs") {
            if (!parseNumber(value, out.runs) || out.runs < 1 || out.runs > kMaxRuns)
                return usage("--runs expects a whole number from 1 to 100, got \"" + std::string(value) + "\"");
        } else if (arg == "--stop-after") {
            if (!parseNumber(value, out.stopAfter) || out.stopAfter < -1)
                return usage("--stop-after expects a block index from -1, got \"" + std::string(value) + "\"");
        } else if (out.pluginPath.empty()) {
            out.pluginPath = value;
        } else {
            return usage("unexpected argument \"" + std::string(value) + "\"");
        }
    }
    if (out.pluginPath.empty() == out.soundFont.empty()) return usage("give either PLUGIN or --soundfont SF2");
    if (out.runs > 1 && out.measure != Measure::Nanoseconds) return usage("--runs is for --measure ns");
    return 0;
}

std::unique_ptr<perf::BlockPlayer> makePlayer(const Arguments& args) {
    std::string error;
    auto player = args.soundFont.empty() ? perf::makeInstrumentPlayer(args.pluginPath, error)
                                         : perf::makeSoundFontPlayer(args.soundFont, error);
    if (!player) std::fprintf(stderr, "spoolcraft-blocks: %s\n", error.c_str());
    return player;
}

void printBlock(size_t index, const ScriptBlock& block, double value) {
    std::printf("%zu %s %d %.0f\n", index, perf::phaseName(block.phase), block.blockInPhase, value);
}

// One playing of the script; `costs` gets each block's measure when one is taken.
bool play(const Arguments& args, const std::vector<ScriptBlock>& script, std::vector<double>& costs) {
    auto player = makePlayer(args);
    if (!player) return false;
    perf::PageWrites pages;
    if (args.measure == Measure::Pages && !pages.watchCurrentMappings()) {
        std::fprintf(stderr, "spoolcraft-blocks: cannot watch the process's memory\n");
        return false;
    }
    if (args.stopAfter == -1) {
        std::fflush(stdout);
        _exit(0);
    }
    double peak = 0.0;
    bool finite = true;
    uint64_t checksum = perf::kChecksumStart;
    for (size_t i = 0; i < script.size(); ++i) {
        const ScriptBlock& block = script[i];
        player->prepareBlock(block);
        switch (args.measure) {
            case Measure::None: player->renderBlock(block); break;
            case Measure::Nanoseconds: {
                const auto begin = std::chrono::steady_clock::now();
                player->renderBlock(block);
                const auto end = std::chrono::steady_clock::now();
                costs[i] = std::min(costs[i], std::chrono::duration<double, std::nano>(end - begin).count());
                break;
            }
            case Measure::Pages:
                pages.start();
                player->renderBlock(block);
                costs[i] = static_cast<double>(pages.stop());
                break;
            case Measure::Callgrind:
                CALLGRIND_TOGGLE_COLLECT;
                player->renderBlock(block);
                CALLGRIND_TOGGLE_COLLECT;
                CALLGRIND_DUMP_STATS;
                break;
        }
        if (static_cast<long>(i) == args.stopAfter) {
            std::fflush(stdout);
            _exit(0);
        }
        bool blockFinite = true;
        peak = std::max(peak, player->lastPeak(blockFinite, checksum));
        finite = finite && blockFinite;
    }
    // Renders that must stay the same bit for bit compare by this line.
    std::fprintf(stderr, "spoolcraft-blocks: output checksum %016llx\n", static_cast<unsigned long long>(checksum));
    if (!finite) {
        std::fprintf(stderr, "spoolcraft-blocks: the output has non-finite samples\n");
        return false;
    }
    if (peak < kAudiblePeak) {
        std::fprintf(stderr, "spoolcraft-blocks: the notes are silent: is the content folder right?\n");
        return false;
    }
    return true;
}

// --- summary ---

struct Entry {
    std::string phase;
    int blockInPhase = 0;
    double value = 0.0;
};

double median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

int summarise(int argc, char** argv) {
    if (argc < 3) return usage("summary needs a FILE");
    std::string title = "per block";
    double pageBytes = 0.0;
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--title" && i + 1 < argc)
            title = argv[++i];
        else if (arg == "--page-bytes" && i + 1 < argc && parseNumber(argv[i + 1], pageBytes) && pageBytes > 0)
            ++i;
        else
            return usage("unexpected argument \"" + std::string(arg) + "\"");
    }
    std::ifstream in(argv[2]);
    if (!in) {
        std::fprintf(stderr, "spoolcraft-blocks: cannot read %s\n", argv[2]);
        return 1;
    }
    const std::vector<ScriptBlock> script = perf::blockScript();
    std::map<std::string, std::vector<std::pair<size_t, double>>> byPhase;
    std::map<std::string, double> givenMeans;
    std::vector<double> steady;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        words.imbue(std::locale::classic());
        std::string first;
        if (!(words >> first)) continue;
        if (first == "mean") {
            std::string phase;
            double value = 0.0;
            if (words >> phase >> value) givenMeans[phase] = value;
            continue;
        }
        size_t index = 0;
        std::string phase;
        int inPhase = 0;
        double value = 0.0;
        if (!parseNumber(first, index) || !(words >> phase >> inPhase >> value) || index >= script.size()) {
            std::fprintf(stderr, "spoolcraft-blocks: %s: not a block line: %s\n", argv[2], line.c_str());
            return 1;
        }
        byPhase[phase].push_back({index, value});
        if (perf::isSteadyBlock(script[index])) steady.push_back(value);
    }
    const double reference = median(steady);
    if (!(reference > 0.0)) {
        std::fprintf(stderr, "spoolcraft-blocks: %s has no steady block to compare with\n", argv[2]);
        return 1;
    }
    std::printf("%s: steady full load (median held block) %.0f\n\n", title.c_str(), reference);
    if (pageBytes > 0)
        std::printf("| phase | costliest block | pages | KB beyond the steady block |\n|---|---|---|---|\n");
    else
        std::printf("| phase | costliest block | its cost | x steady | mean x steady |\n|---|---|---|---|---|\n");
    for (int p = 0; p < perf::kPhaseCount; ++p) {
        const std::string name = perf::phaseName(static_cast<perf::Phase>(p));
        const auto found = byPhase.find(name);
        if (found == byPhase.end()) continue;
        const auto& blocks = found->second;
        const auto worst = std::max_element(blocks.begin(), blocks.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
        double mean = NAN;
        if (const auto given = givenMeans.find(name); given != givenMeans.end()) {
            mean = given->second;
        } else {
            const size_t phaseLength = static_cast<size_t>(std::count_if(
                script.begin(), script.end(), [&](const ScriptBlock& b) { return name == perf::phaseName(b.phase); }));
            if (blocks.size() == phaseLength) {
                double sum = 0.0;
                for (const auto& b : blocks) sum += b.second;
                mean = sum / static_cast<double>(blocks.size());
            }
        }
        if (pageBytes > 0) {
            std::printf("| %s | %zu (+%d) | %.0f | %.0f |\n", name.c_str(), worst->first,
                        script[worst->first].blockInPhase, worst->second,
                        std::max(0.0, worst->second - reference) * pageBytes / 1024.0);
            continue;
        }
        std::printf("| %s | %zu (+%d) | %.0f | %.2f |", name.c_str(), worst->first, script[worst->first].blockInPhase,
                    worst->second, worst->second / reference);
        if (std::isnan(mean))
            std::printf(" |\n");
        else
            std::printf(" %.2f |\n", mean / reference);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "summary") return summarise(argc, argv);
    const std::vector<ScriptBlock> script = perf::blockScript();
    if (argc == 2 && std::string_view(argv[1]) == "--list") {
        for (size_t i = 0; i < script.size(); ++i)
            std::printf("%zu %s %d %d\n", i, perf::phaseName(script[i].phase), script[i].blockInPhase,
                        perf::isSteadyBlock(script[i]) ? 1 : 0);
        return 0;
    }
    Arguments args;
    if (const int status = parseArguments(argc, argv, args); status != 0) return status;
    // The plug-in fixes its content folder and loading mode when it is first loaded.
    if (!args.folder.empty()) setenv("MPC_PLUGIN_FOLDER", args.folder.c_str(), 1);
    setenv("SPOOLCRAFT_SYNC_LOAD", "1", 1);

    std::vector<double> costs(script.size(), args.measure == Measure::Nanoseconds ? INFINITY : 0.0);
    for (int run = 0; run < args.runs; ++run)
        if (!play(args, script, costs)) return 1;
    if (args.measure == Measure::Nanoseconds || args.measure == Measure::Pages)
        for (size_t i = 0; i < script.size(); ++i) printBlock(i, script[i], costs[i]);
    return 0;
}
