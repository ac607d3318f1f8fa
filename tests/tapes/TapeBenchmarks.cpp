// Loader-side costs: decoding a tape image and reading a large manifest.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "tapes/TapeManifest.h"
#include "tapes/WavReader.h"
#include "tests/tapes/TestFiles.h"

namespace spoolcraft::test {
namespace {

// Ten seconds of 16-bit mono at 44.1 kHz, the size of a typical note tape.
void decodeTenSecondTape(benchmark::State& state) {
    std::vector<int16_t> samples(441000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(10000.0 * std::sin(0.01 * static_cast<double>(i)));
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
    for (int i = 0; i < state.range(0); ++i) manifest += "note " + std::to_string(43 + i % 35) + " 210000 150000 4000 1.0\n";
    for (auto _ : state) {
        benchmark::DoNotOptimize(sectionNoteLines(manifest, findSection(manifest, "choir")));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(readLargeManifest)->Range(1 << 10, 1 << 17)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace spoolcraft::test

BENCHMARK_MAIN();
