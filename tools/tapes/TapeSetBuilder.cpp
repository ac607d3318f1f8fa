#include "tools/tapes/TapeSetBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tools/common/DecimalText.h"
#include "tools/common/ToolError.h"
#include "tools/tapes/ClickSynth.h"
#include "tools/tapes/Recording.h"

namespace spoolcraft::tools {

namespace {

constexpr float kNormalisedPeak = 0.891251f;  // -1 dBFS
constexpr size_t kMinTapeFrames = 64;

void normalise(std::vector<float>& samples) {
    float peak = 0.0f;
    for (float x : samples) peak = std::max(peak, std::fabs(x));
    if (peak <= 0.0f) return;
    const float gain = kNormalisedPeak / peak;
    for (float& x : samples) x *= gain;
}

std::vector<int16_t> clickTape(const std::vector<float>& samples) {
    std::vector<int16_t> tape(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) tape[i] = tapeSampleOf(samples[i]);
    return tape;
}

}  // namespace

int nearestRecordedKey(const std::map<int, std::vector<float>>& recordings, int key) {
    int best = recordings.begin()->first;
    for (const auto& [recorded, samples] : recordings) {
        if (std::abs(recorded - key) < std::abs(best - key)) best = recorded;
    }
    return best;
}

int modelIndexOf(const std::string& name) {
    for (int model = 0; model < kModelCount; ++model) {
        if (name == kModelKeys[model]) return model;
    }
    throw ToolError("unknown model " + inQuotes(name) + ": choose choir, cello, flute or violins");
}

ModelTapes buildModelTapes(int model, const std::map<int, std::vector<float>>& recordings,
                           const std::array<std::optional<std::vector<float>>, kClickCount>& clicks,
                           const BuildOptions& options, BuildSummary& summary,
                           const std::function<void(int done, int total)>& progress) {
    if (recordings.empty()) throw ToolError("no recordings to make tapes from");
    ModelTapes tapes;
    tapes.model = model;
    for (int key = kFirstTapeKey; key <= kLastTapeKey; ++key) {
        const size_t slot = static_cast<size_t>(key - kFirstTapeKey);
        const int source = nearestRecordedKey(recordings, key);
        // Played back at 44.1 kHz, a recording shortened by 2^(-d/12) sounds d semitones higher.
        std::vector<float> samples = source == key ? recordings.at(source)
                                                   : resampled(recordings.at(source), std::exp2(-(key - source) / 12.0));
        if (samples.size() < kMinTapeFrames) {
            throw ToolError("the recording for key " + std::to_string(source) + " is shorter than 64 frames at 44.1 kHz");
        }
        if (options.normalise) normalise(samples);
        MadeTape& tape = tapes.keys[slot];
        tape = makeTape(samples, options.search);
        summary.keys[slot] = {key, source};
        ++summary.keysWritten;
        if (source != key) ++summary.keysFilled;
        if (tape.loop.found) {
            ++summary.loopsFound;
        } else {
            summary.warnings.push_back("key " + std::to_string(key) + ": no loop (" + tape.loop.note + "): it plays once");
        }
        if (tape.clippedSamples > 0) {
            summary.warnings.push_back("key " + std::to_string(key) + ": " + std::to_string(tape.clippedSamples) +
                                       " samples at or beyond full scale (clipped)");
        }
        if (progress) progress(key - kFirstTapeKey + 1, kNoteSlotCount);
    }
    int synthesised = 0;
    for (int click = 1; click <= kClickCount; ++click) {
        const auto& given = clicks[static_cast<size_t>(click - 1)];
        if (given && given->size() >= kMinTapeFrames) {
            tapes.clicks[static_cast<size_t>(click - 1)] = clickTape(*given);
        } else {
            tapes.clicks[static_cast<size_t>(click - 1)] = synthClick(model, click);
            ++synthesised;
        }
    }
    if (synthesised > 0) {
        summary.warnings.push_back(std::to_string(synthesised) + " of 8 clicks had no recording: synthesised ones were written");
    }
    return tapes;
}

std::string summaryText(const std::string& modelKey, const ModelTapes& tapes, const BuildSummary& summary) {
    std::string out;
    for (const KeyOutcome& outcome : summary.keys) {
        const MadeTape& tape = tapes.keys[static_cast<size_t>(outcome.key - kFirstTapeKey)];
        std::string line = "  " + std::to_string(outcome.key) + "  ";
        line += outcome.sourceKey == outcome.key ? "recorded           "
                                                 : "filled from " + std::to_string(outcome.sourceKey) +
                                                       (outcome.sourceKey < 100 ? "     " : "    ");
        line += formatFixed(static_cast<double>(tape.samples.size()) / 44100.0, 2) + " s  ";
        if (tape.loop.found) {
            const LoopPoints& p = tape.loop.points;
            line += "loop " + std::to_string(p.loopEnd - p.loopLength) + ".." + std::to_string(p.loopEnd) + " crossfade " +
                    std::to_string(p.crossfade) + (tape.loop.matched ? " matched " : " noise-like ") +
                    formatFixed(tape.loop.correlation, 3) + " seam " + formatFixed(tape.seam, 2);
        } else {
            line += "no loop";
        }
        out += line + "\n";
    }
    out += modelKey + ": " + std::to_string(summary.keysWritten) + " keys written, " + std::to_string(summary.loopsFound) +
           " loops found, " + std::to_string(summary.keysFilled) + " keys filled, " +
           std::to_string(summary.warnings.size()) + " warnings\n";
    for (const std::string& warning : summary.warnings) out += "warning: " + warning + "\n";
    return out;
}

}  // namespace spoolcraft::tools
