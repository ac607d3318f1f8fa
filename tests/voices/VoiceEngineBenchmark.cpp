// Cost of the voice engine for held notes: blocks of 128 frames at 48 kHz with 1, 16 and 40
// voices, sound A alone (blend 0) or both sounds (blend 50). The literal frame-by-frame
// renderer of the tests runs beside it as the baseline.
#include <benchmark/benchmark.h>

#include <vector>

#include "ReferenceRenderer.h"
#include "VoiceTestSupport.h"

namespace spoolcraft::test {
namespace {

constexpr float kRateHz = 48000.0f;
constexpr int kBlockFrames = 128;

struct HeldChord {
    TestLibrary tapes;
    VoiceEngine engine;
    dsp::RandomGenerator random;
    VoiceRenderSettings settings;

    HeldChord(int voiceCount, float blendPercent) {
        // Two seconds of a sine looping over whole periods, as long as a short real tape.
        const TapeSlot tape = sineTape(96000, 100, 12000.0, 90000, 60000, 4000);
        for (int model : {0, 3}) {
            tapes.fillNotes(model, tape);
            tapes.setReady(model);
        }
        engine.prepare(kRateHz);
        engine.reset();
        NoteSettings notes;
        notes.polyphony = 40;
        notes.blendPercent = blendPercent;
        notes.keyOnClick = false;
        for (int i = 0; i < voiceCount; ++i)
            engine.handleEvent(kNoteOn, static_cast<uint8_t>(40 + i), 100, notes, tapes.library, random);
        settings.blendPercent = blendPercent;
    }
};

template <bool kReference>
void renderHeldVoices(benchmark::State& state) {
    const int voiceCount = static_cast<int>(state.range(0));
    HeldChord chord(voiceCount, static_cast<float>(state.range(1)));
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    for (auto _ : state) {
        if constexpr (kReference) {
            referenceRender(chord.engine, left.data(), right.data(), 0, kBlockFrames, chord.settings, chord.random);
        } else {
            chord.engine.render(left.data(), right.data(), 0, kBlockFrames, chord.settings, chord.random);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    if (chord.engine.activeVoiceCount() != voiceCount) state.SkipWithError("a held voice stopped");
    // Shown as seconds per voice-frame (a suffix n is nanoseconds) and as the ratio of audio
    // time rendered to processor time spent.
    state.counters["s_per_voice_frame"] =
        benchmark::Counter(static_cast<double>(voiceCount * kBlockFrames),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] =
        benchmark::Counter(kBlockFrames / static_cast<double>(kRateHz), benchmark::Counter::kIsIterationInvariantRate);
}

void heldVoiceArguments(benchmark::internal::Benchmark* b) {
    for (int voices : {1, 16, 40})
        for (int blend : {0, 50}) b->Args({voices, blend});
    b->ArgNames({"voices", "blend"});
}

BENCHMARK(renderHeldVoices<false>)->Name("VoiceEngine")->Apply(heldVoiceArguments);
BENCHMARK(renderHeldVoices<true>)->Name("FrameByFrameBaseline")->Apply(heldVoiceArguments);

}  // namespace
}  // namespace spoolcraft::test

BENCHMARK_MAIN();
