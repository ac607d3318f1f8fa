// The effects chain alone, per frame, in the host's usual 128-frame blocks at 48 kHz:
// with every stage off and with every stage on, on this processor's fastest path and on the
// plain reference loops.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "effects/chain/EffectsChain.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace spoolcraft::test {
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
    s.flavourMode = 0.0f;
    s.flavourDrivePercent = 0.0f;
    s.flavourNoisePercent = 0.0f;
    return s;
}

ChainSettings everythingOn() {
    ChainSettings s;
    s.clean = 1.0f;
    s.formantPercent = 40.0f;
    s.cutoffHz = 9000.0f;
    s.compressorOn = 1.0f;
    s.equaliserOn = 1.0f;
    s.eqLowDb = 3.0f;
    s.eqLowMidDb = -2.0f;
    s.eqHighMidDb = 2.0f;
    s.eqHighDb = 4.0f;
    s.delayOn = 1.0f;
    s.delayBellGainPercent = 40.0f;
    s.reverbOn = 1.0f;
    s.flavourMode = 3.0f;
    s.flavourDepthPercent = 60.0f;
    s.flavourDrivePercent = 30.0f;
    s.flavourNoisePercent = 20.0f;
    return s;
}

void runChain(benchmark::State& state, const ChainSettings& settings, dsp::SimdPath path = dsp::detectSimdPath()) {
    flushDenormals();
    static EffectsChain chain;  // large: keep it off the stack
    chain.prepare(kSampleRate, settings.levelDb, path);
    // A few seconds of noise-like voice mix, played block by block in a loop.
    std::vector<float> source(kBlockFrames * 1024);
    uint32_t s = 1;
    for (float& v : source) {
        s = s * 1664525u + 1013904223u;
        v = 0.3f * static_cast<float>(static_cast<int32_t>(s)) * 4.656613e-10f;
    }
    float left[kBlockFrames];
    float right[kBlockFrames];
    dsp::RandomGenerator random;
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

void BM_ChainEverythingOffPlain(benchmark::State& state) { runChain(state, everythingOff(), dsp::SimdPath::Plain); }
void BM_ChainEverythingOnPlain(benchmark::State& state) { runChain(state, everythingOn(), dsp::SimdPath::Plain); }

BENCHMARK(BM_ChainEverythingOff);
BENCHMARK(BM_ChainEverythingOn);
BENCHMARK(BM_ChainEverythingOffPlain);
BENCHMARK(BM_ChainEverythingOnPlain);

}  // namespace
}  // namespace spoolcraft::test

BENCHMARK_MAIN();
