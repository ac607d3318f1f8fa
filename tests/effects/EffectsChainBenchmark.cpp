// The effects chain alone, per frame, in the host's usual 128-frame blocks at 48 kHz:
// with every stage off and with every stage on.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "effects/EffectsChain.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace spoolcraft {
namespace {

constexpr float kSampleRate = 48000.0f;
constexpr int kBlockFrames = 128;

// The host callback runs with denormals flushed; so does the benchmark.
void flushDenormals() {
#if defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
}

ChainSettings everythingOff() {
    ChainSettings s;
    s.flavmode = 0.0f;
    s.flavdrv = 0.0f;
    s.flavnz = 0.0f;
    return s;
}

ChainSettings everythingOn() {
    ChainSettings s;
    s.clean = 1.0f;
    s.formant = 40.0f;
    s.cutoff = 9000.0f;
    s.compon = 1.0f;
    s.eqon = 1.0f;
    s.eqlow = 3.0f;
    s.eqlomid = -2.0f;
    s.eqhimid = 2.0f;
    s.eqhigh = 4.0f;
    s.dlon = 1.0f;
    s.dlbellg = 40.0f;
    s.rvon = 1.0f;
    s.flavmode = 3.0f;
    s.flavdep = 60.0f;
    s.flavdrv = 30.0f;
    s.flavnz = 20.0f;
    return s;
}

void runChain(benchmark::State& state, const ChainSettings& settings) {
    flushDenormals();
    static EffectsChain chain;  // large: keep it off the stack
    chain.prepare(kSampleRate, settings.level);
    // A few seconds of noise-like voice mix, played block by block in a loop.
    std::vector<float> source(kBlockFrames * 1024);
    uint32_t s = 1;
    for (float& v : source) {
        s = s * 1664525u + 1013904223u;
        v = 0.3f * static_cast<float>(static_cast<int32_t>(s)) * 4.656613e-10f;
    }
    float left[kBlockFrames];
    float right[kBlockFrames];
    RandomGenerator random;
    size_t offset = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlockFrames; ++i) {
            left[i] = source[offset + i];
            right[i] = source[offset + kBlockFrames - 1 - i];
        }
        offset = (offset + kBlockFrames) % source.size();
        chain.process(left, right, kBlockFrames, settings, 16, random);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    state.SetItemsProcessed(state.iterations() * kBlockFrames);
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlockFrames),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ChainEverythingOff(benchmark::State& state) { runChain(state, everythingOff()); }
void BM_ChainEverythingOn(benchmark::State& state) { runChain(state, everythingOn()); }

BENCHMARK(BM_ChainEverythingOff);
BENCHMARK(BM_ChainEverythingOn);

}  // namespace
}  // namespace spoolcraft

BENCHMARK_MAIN();
