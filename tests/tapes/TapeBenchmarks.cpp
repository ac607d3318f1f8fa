// Loader-side costs: decoding a tape image, reading a large manifest, and loading a model
// whose keys are named by many lines each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tapes/TapeLoading.h"
#include "tapes/TapeManifest.h"
#include "tapes/WavReader.h"
#include "tests/tapes/TestFiles.h"

namespace spoolcraft::test {
namespace {

// Ten seconds of 16-bit mono at 44.1 kHz, the size of a typical note tape.
void decodeTenSecondTape(benchmark::State& state) {
    std::vector<int16_t> samples(441000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(10000.0 * std::sin(0.01 * static_cast<double>(i)));
    const std::vector<uint8_t> image = pcm16MonoWav(samples);
    std::vector<int16_t> tape;
    for (auto _ : state) {
        WavAudio audio;
        benchmark::DoNotOptimize(parseWav(image, audio));
        benchmark::DoNotOptimize(toTapeSamples(audio, tape));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}
BENCHMARK(decodeTenSecondTape)->Unit(benchmark::kMillisecond);

// A hostile manifest: many note lines in one section.
void readLargeManifest(benchmark::State& state) {
    std::string manifest = "tape choir\n";
    for (int i = 0; i < state.range(0); ++i)
        manifest += "note " + std::to_string(43 + i % 35) + " 210000 150000 4000 1.0\n";
    for (auto _ : state) {
        benchmark::DoNotOptimize(sectionNoteLines(manifest, findSection(manifest, "choir")));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(readLargeManifest)->Range(1 << 10, 1 << 17)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

// A model of 35 one-second tapes, each key named by range(0) / 35 lines in turn: the loader
// reads each tape once, so the time stays that of the tapes plus a small cost per line.
// The content folder is fixed at first use: MPC_PLUGIN_FOLDER is set before any load.
const std::string& benchmarkContent() {
    static const std::string content = [] {
        const std::string folder = (std::filesystem::temp_directory_path() / "spoolcraft-tape-benchmarks").string();
        std::vector<int16_t> samples(44100);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(8000.0 * std::sin(0.02 * static_cast<double>(i)));
        for (int key = 43; key <= 77; ++key) {
            makeFolders(folder + "/Content/Tapes/choir");
            writeFile(folder + "/Content/Tapes/choir/" + std::to_string(key) + ".wav", pcm16MonoWav(samples));
        }
        setenv("MPC_PLUGIN_FOLDER", folder.c_str(), 1);
        return folder + "/Content";
    }();
    return content;
}

void loadModelNamedByManyLines(benchmark::State& state) {
    benchmarkContent();
    std::string manifest = "tape choir\n";
    for (int i = 0; i < state.range(0); ++i)
        manifest += "note " + std::to_string(43 + i % 35) + " 40000 20000 1000 1.0\n";
    for (auto _ : state) {
        TapeLibrary library;
        loadModelTapes(library, 0, manifest);
        benchmark::DoNotOptimize(library.sets[0].get());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(loadModelNamedByManyLines)
    ->RangeMultiplier(8)
    ->Range(35, 35 << 12)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace spoolcraft::test

BENCHMARK_MAIN();
