// The part that import and sample share: recordings at 44.1 kHz for some keys become the
// 35 tapes of a model (keys without a recording filled from the nearest recorded key,
// transposed by resampling), each with its loop, then the eight clicks, then the summary.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/tapes/ModelFolder.h"
#include "tools/tapes/TapeAnalysis.h"

namespace spoolcraft::tools {

struct BuildOptions {
    bool normalise = false;  // every tape's peak at -1 dBFS
    LoopSearch search;
    // Clicks without a recording that the folder already has: left as they are.
    std::array<bool, kClickCount> keepFolderClicks{};
};

struct KeyOutcome {
    int key = 0;
    int sourceKey = 0;      // the recording it came from; the key itself unless filled
    TapeAnalysis analysis;  // of the tape as written, for the key
};

struct BuildSummary {
    int keysWritten = 0;
    int keysFilled = 0;
    int loopsFound = 0;
    std::array<KeyOutcome, kNoteSlotCount> keys{};
    std::vector<std::string> warnings;
    std::vector<std::string> notes;  // worth knowing, nothing wrong: shown with the summary
};

// recordings: key (any MIDI key) to mono samples at 44.1 kHz; at least one. clicks: what
// the source gave for click 1..8; a missing one is kept (keepFolderClicks) or synthesised,
// and the summary says so. progress is called once per key done.
ModelTapes buildModelTapes(int model, const std::map<int, std::vector<float>>& recordings,
                           const std::array<std::optional<std::vector<float>>, kClickCount>& clicks,
                           const BuildOptions& options, BuildSummary& summary,
                           const std::function<void(int done, int total)>& progress = {});

// The nearest recorded key; the lower one of two equally near.
int nearestRecordedKey(const std::map<int, std::vector<float>>& recordings, int key);

// One line per key for the terminal, then the summary line, the warnings and the notes.
std::string summaryText(const std::string& modelKey, const ModelTapes& tapes, const BuildSummary& summary);

// The summary's warnings alone, one "warning: " line each: what -q still shows.
std::string warningsText(const BuildSummary& summary);

// Notes on what writing the folder found: leftovers of an interrupted run cleared, and the
// other models that have no section, so the user knows they stay silent.
void noteWriteOutcome(const WriteOutcome& outcome, const std::string& modelKey, BuildSummary& summary);

// The summary on standard output; with quiet, only the warnings, on standard error.
void printSummary(const std::string& modelKey, const ModelTapes& tapes, const BuildSummary& summary, bool quiet);

// A model key ("choir", "cello", "flute", "violins") to its index; throws ToolError.
int modelIndexOf(const std::string& name);

}  // namespace spoolcraft::tools
