/*
 * Turns recordings into a model's complete set of tapes and clicks, then words the result for the
 * terminal. buildModelTapes sends each key through the same steps on a few threads: pick the
 * nearest recording, resample it if the key differs, normalise on request, make the tape, analyse
 * it. Workers share only atomic counters, two locks and arrays in which each key has its own slot,
 * so counts and warnings are joined after the threads have ended. noteWriteOutcome adds notes to
 * the same summary, so it has to run before summaryText or printSummary if they are to appear.
 */
#include "tools/tapes/TapeSetBuilder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <thread>

#include "tools/common/DecimalText.h"
#include "tools/common/ToolError.h"
#include "tools/tapes/ClickSynth.h"
#include "tools/tapes/Recording.h"

namespace spoolcraft::tools {

namespace {

constexpr float kNormalisedPeak = 0.891251f;  // -1 dBFS
// Tested on a tape after resampling and on a click as it was given. The error text in
// buildModelTapes spells out 64, so the two change together.
constexpr size_t kMinTapeFrames = 64;
constexpr unsigned kMaxWorkers = 4;  // the machine is shared; four keep a long set quick

void normalise(std::vector<float>& samples) {
    float peak = 0.0f;
    for (float x : samples) peak = std::max(peak, std::fabs(x));
    if (peak <= 0.0f) return;
    const float gain = kNormalisedPeak / peak;
    for (float& x : samples) x *= gain;
}

// Converts sample by sample with no gain, so a click keeps its recorded level even when
// options.normalise is set.
std::vector<int16_t> clickTape(const std::vector<float>& samples) {
    std::vector<int16_t> tape(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) tape[i] = tapeSampleOf(samples[i]);
    return tape;
}

}  // namespace

// Needs at least one recording, since it starts from begin(). The map runs in ascending key order
// and only a strictly smaller distance replaces the best, which settles ties: with 55 and 59
// recorded, key 57 is 2 from both and stays with 55.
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
    // The names in this message are written out by hand, so a change to kModelKeys has to be made
    // here too.
    throw UsageError("unknown model " + inQuotes(name) + ": choose choir, cello, flute or violins");
}

ModelTapes buildModelTapes(int model, const std::map<int, std::vector<float>>& recordings,
                           const std::array<std::optional<std::vector<float>>, kClickCount>& clicks,
                           const BuildOptions& options, BuildSummary& summary,
                           const std::function<void(int done, int total)>& progress) {
    if (recordings.empty()) throw ToolError("no recordings to make tapes from");
    ModelTapes tapes;
    tapes.model = model;
    // Keys are independent: a few workers take them in turn. Results land in their own slots,
    // warnings are gathered per key and joined in key order afterwards.
    std::array<std::vector<std::string>, kNoteSlotCount> warnings{};
    std::atomic<int> nextSlot{0};
    std::atomic<int> finished{0};
    std::mutex progressLock;
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        // fetch_add hands each index to exactly one worker, and a worker stops when it draws an
        // index past the last slot.
        for (int slotIndex; (slotIndex = nextSlot.fetch_add(1)) < kNoteSlotCount;) {
            try {
                const int key = kFirstTapeKey + slotIndex;
                const auto slot = static_cast<size_t>(slotIndex);
                const int source = nearestRecordedKey(recordings, key);
                // Played back at 44.1 kHz, a recording shortened by 2^(-d/12) sounds d semitones higher.
                std::vector<float> samples = source == key
                                                 ? recordings.at(source)
                                                 : resampled(recordings.at(source), std::exp2(-(key - source) / 12.0));
                // Checked after resampling, so a recording long enough for its own key can still
                // fail for a higher one: 70 frames taken up two semitones leave about 62.
                if (samples.size() < kMinTapeFrames) {
                    throw ToolError("the recording for key " + std::to_string(source) +
                                    " is shorter than 64 frames at 44.1 kHz");
                }
                if (options.normalise) normalise(samples);
                MadeTape& tape = tapes.keys[slot];
                tape = makeTape(samples, options.search);
                // The analysis gets the same resampled and normalised samples as makeTape, and the
                // key being filled rather than the source key, so the cents are relative to the
                // pitch this tape should play.
                summary.keys[slot] = {key, source, analyseTape(samples, 44100.0, key)};
                if (!tape.loop.found) {
                    warnings[slot].push_back("key " + std::to_string(key) + ": no loop (" + tape.loop.note +
                                             "): it plays once");
                }
                if (tape.clippedSamples > 0) {
                    warnings[slot].push_back("key " + std::to_string(key) + ": " + std::to_string(tape.clippedSamples) +
                                             " samples at or beyond full scale (clipped)");
                }
                const int done = finished.fetch_add(1) + 1;
                // An empty function may not be called, hence the test. The lock keeps callbacks
                // from overlapping, though they can come from different threads.
                if (progress) {
                    const std::lock_guard<std::mutex> lock(progressLock);
                    progress(done, kNoteSlotCount);
                }
            } catch (...) {
                // An exception leaving a thread's function would end the program, so it is held
                // here for the calling thread. Only the first is kept, and the workers go on with
                // the remaining keys.
                const std::lock_guard<std::mutex> lock(failureLock);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    // hardware_concurrency may return 0 when the count is unknown, which the clamp raises to 1.
    // The calling thread is one of the workers: on 8 cores the limit is 4, so three threads start
    // and work() runs here as the fourth.
    const unsigned workerCount = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
    std::vector<std::thread> workers;
    for (unsigned w = 1; w < workerCount; ++w) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    // After the joins no worker is running, so failure can be read without its lock. Leaving here
    // also means that the counting below sees only fully filled slots, which its index from
    // outcome.key relies on.
    if (failure) std::rethrow_exception(failure);
    for (const KeyOutcome& outcome : summary.keys) {
        ++summary.keysWritten;
        if (outcome.sourceKey != outcome.key) ++summary.keysFilled;
        if (tapes.keys[static_cast<size_t>(outcome.key - kFirstTapeKey)].loop.found) ++summary.loopsFound;
    }
    for (const auto& keyWarnings : warnings)
        summary.warnings.insert(summary.warnings.end(), keyWarnings.begin(), keyWarnings.end());

    int synthesised = 0;
    for (int click = 1; click <= kClickCount; ++click) {
        const auto& given = clicks[static_cast<size_t>(click - 1)];
        // A recording wins over the folder's click. One that is under kMinTapeFrames counts as
        // missing and falls through to the next two cases.
        if (given && given->size() >= kMinTapeFrames) {
            tapes.clicks[static_cast<size_t>(click - 1)] = clickTape(*given);
        } else if (options.keepFolderClicks[static_cast<size_t>(click - 1)]) {
            // An empty entry stands for a click to be left as the folder has it, so it is not
            // counted as synthesised.
            tapes.clicks[static_cast<size_t>(click - 1)].reset();
        } else {
            tapes.clicks[static_cast<size_t>(click - 1)] = synthClick(model, click);
            ++synthesised;
        }
    }
    if (synthesised > 0) {
        summary.warnings.push_back(std::to_string(synthesised) +
                                   " of 8 clicks had no recording: synthesised ones were written");
    }
    return tapes;
}

// Looks up each tape by its outcome's key, so the tapes and the summary must come from the same
// finished build.
std::string summaryText(const std::string& modelKey, const ModelTapes& tapes, const BuildSummary& summary) {
    std::string out;
    for (const KeyOutcome& outcome : summary.keys) {
        const MadeTape& tape = tapes.keys[static_cast<size_t>(outcome.key - kFirstTapeKey)];
        std::string line = "  " + std::to_string(outcome.key) + "  ";
        // The padding keeps the next column in line: "filled from " is 12 characters, and 2 digits
        // with 5 spaces or 3 digits with 4 both make 19, the width of the "recorded" text.
        line += outcome.sourceKey == outcome.key
                    ? "recorded           "
                    : "filled from " + std::to_string(outcome.sourceKey) + (outcome.sourceKey < 100 ? "     " : "    ");
        line += formatFixed(static_cast<double>(tape.samples.size()) / 44100.0, 2) + " s  ";
        if (tape.loop.found) {
            const LoopPoints& p = tape.loop.points;
            // The loop's start is derived from its end: loopEnd 90000 with loopLength 30000 prints
            // as 60000..90000.
            line += "loop " + std::to_string(p.loopEnd - p.loopLength) + ".." + std::to_string(p.loopEnd) +
                    " crossfade " + std::to_string(p.crossfade) + (tape.loop.matched ? " matched " : " noise-like ") +
                    formatFixed(tape.loop.correlation, 3) + " seam " + formatFixed(tape.seam, 2);
        } else {
            line += "no loop";
        }
        const TapeAnalysis& analysis = outcome.analysis;
        line += analysis.pitch.found
                    ? "  pitch " + formatFixed(analysis.pitch.hz, 1) + " Hz " + centsText(analysis.cents)
                    : "  no clear pitch";
        out += line + "\n";
    }
    out += modelKey + ": " + std::to_string(summary.keysWritten) + " keys written, " +
           std::to_string(summary.loopsFound) + " loops found, " + std::to_string(summary.keysFilled) +
           " keys filled, " + std::to_string(summary.warnings.size()) + " warnings\n";
    out += warningsText(summary);
    for (const std::string& note : summary.notes) out += "note: " + note + "\n";
    return out;
}

void noteWriteOutcome(const WriteOutcome& outcome, const std::string& modelKey, BuildSummary& summary) {
    for (const std::string& line : outcome.leftoversCleared) summary.notes.push_back(line);
    std::vector<std::string> silent;
    for (const std::string& model : outcome.modelsWithoutSection) {
        // The model just built is left out, so the note names only other models.
        if (model != modelKey) silent.push_back(model);
    }
    if (silent.empty()) return;
    std::string names;
    for (size_t i = 0; i < silent.size(); ++i) {
        // The last name is joined with "and", the earlier ones with commas: three names read "a, b
        // and c".
        if (i > 0) names += i + 1 == silent.size() ? " and " : ", ";
        names += silent[i];
    }
    summary.notes.push_back(names + (silent.size() == 1 ? " has" : " have") +
                            " no section in tapes.txt: silent until imported or sampled "
                            "(or give the folder the demo tapes first: spoolcraft-tapes synth)");
}

void printSummary(const std::string& modelKey, const ModelTapes& tapes, const BuildSummary& summary, bool quiet) {
    if (quiet) {
        std::cerr << warningsText(summary);
    } else {
        std::cout << summaryText(modelKey, tapes, summary);
    }
}

std::string warningsText(const BuildSummary& summary) {
    std::string out;
    for (const std::string& warning : summary.warnings) out += "warning: " + warning + "\n";
    return out;
}

}  // namespace spoolcraft::tools
