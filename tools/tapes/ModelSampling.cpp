/*
 * Renders notes and, unless they are to be synthesised, clicks from one sound source and levels
 * them before buildModelTapes makes the tapes. The order matters: the warnings are drawn from the
 * untouched renders, then the lead-ins are cut, and only then is the gain measured over the keys
 * together. The summary collects warnings and notes along the way.
 */
#include "tools/tapes/ModelSampling.h"

#include <algorithm>
#include <cmath>

#include "tools/common/DecimalText.h"
#include "tools/common/ToolError.h"
#include "tools/tapes/SourceWarnings.h"
#include "tools/tapes/TapeAnalysis.h"

namespace spoolcraft::tools {

namespace {

constexpr float kSetPeak = 0.891251f;  // -1 dBFS for the loudest key
// Clicks are short notes spread over the range, cut and faded: the source's own attack.
constexpr double kClickHoldSeconds = 0.03;
constexpr double kClickSeconds = 0.15;
constexpr int kClickFadeSamples = 441;

// Click 1 plays key 43, click 2 key 48, and so on in steps of five. The render is cut or padded
// with silence to 6615 samples (0.15 s), so there is always room for the 441-sample fade, whose
// last factor is exactly 0.
std::vector<float> clickFrom(SoundSource& source, int click, int velocity) {
    NoteRequest note;
    note.key = 43 + (click - 1) * 5;
    note.velocity = velocity;
    note.holdSeconds = kClickHoldSeconds;
    note.tailSeconds = kClickSeconds - kClickHoldSeconds;
    std::vector<float> samples = source.renderNote(note);
    samples.resize(static_cast<size_t>(kClickSeconds * 44100.0), 0.0f);
    for (int i = 0; i < kClickFadeSamples; ++i) {
        samples[samples.size() - static_cast<size_t>(kClickFadeSamples) + static_cast<size_t>(i)] *=
            1.0f - static_cast<float>(i + 1) / kClickFadeSamples;
    }
    return samples;
}

}  // namespace

ModelTapes sampleModel(SoundSource& source, int model, const SampleSettings& settings, BuildSummary& summary,
                       const std::function<void(int done, int total)>& progress) {
    // Rendering takes the first half of the progress range, 1 to steps; the builder's key count
    // goes on from there.
    const int steps = kNoteSlotCount + (settings.synthClicks ? 0 : kClickCount);
    int done = 0;
    const auto step = [&] {
        if (progress) progress(++done, 2 * steps);
    };
    std::map<int, std::vector<float>> recordings;
    for (int key = kFirstTapeKey; key <= kLastTapeKey; ++key) {
        recordings[key] = source.renderNote({key, settings.velocity, settings.holdSeconds, settings.releaseSeconds});
        step();
    }
    // With synthClicks every entry stays empty.
    std::array<std::optional<std::vector<float>>, kClickCount> clicks{};
    if (!settings.synthClicks) {
        for (int click = 1; click <= kClickCount; ++click) {
            clicks[static_cast<size_t>(click - 1)] = clickFrom(source, click, settings.velocity);
            step();
        }
    }
    for (std::string& warning : sourceWarnings(recordings)) summary.warnings.push_back(std::move(warning));
    // A source's latency or silent start is cut as import cuts a take's lead-in.
    double longestCut = 0.0;
    int keysCut = 0;
    for (auto& [key, samples] : recordings) {
        // 2205 samples removed count as 0.05 s; only keys that lost something enter the note.
        if (const int64_t removed = trimLeadIn(samples, 44100.0); removed > 0) {
            longestCut = std::max(longestCut, static_cast<double>(removed) / 44100.0);
            ++keysCut;
        }
    }
    if (keysCut > 0) {
        summary.notes.push_back(std::to_string(keysCut) + " keys began with silence, up to " +
                                formatFixed(longestCut, 2) + " s: cut, so they start at once");
    }
    // One gain for the whole set keeps the source's balance between keys.
    float peak = 0.0f;
    for (const auto& [key, samples] : recordings) {
        for (float x : samples) peak = std::max(peak, std::fabs(x));
    }
    // Must come before the division below, which needs a peak above zero.
    if (peak <= 0.0f) throw ToolError("the source stayed silent: " + source.description());
    // A loudest key at 0.5 gives a gain of about 1.78 for every key.
    const float gain = kSetPeak / peak;
    for (auto& [key, samples] : recordings) {
        for (float& x : samples) x *= gain;
    }
    // Clicks stay outside the set's gain: each is brought to a peak of 0.5 by itself, and a silent
    // one stays silent.
    for (auto& click : clicks) {
        if (!click) continue;
        float clickPeak = 0.0f;
        for (float x : *click) clickPeak = std::max(clickPeak, std::fabs(x));
        for (float& x : *click) x *= clickPeak > 0.0f ? 0.5f / clickPeak : 0.0f;
    }

    BuildOptions build;
    build.normalise = settings.normalise;
    ModelTapes tapes = buildModelTapes(model, recordings, clicks, build, summary, [&](int keysDone, int) {
        if (progress) progress(steps + keysDone, 2 * steps);
    });
    tapes.comment = "sampled from " + source.description();
    return tapes;
}

}  // namespace spoolcraft::tools
