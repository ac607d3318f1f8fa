// What the instrument will make of a content folder, found out with the loader's own code
// (manifest parser, loop rule, WAV reader, folder layout): per model and key, what plays,
// with which loop, and everything that is silent, wrong or worth a look.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tapes/TapeSet.h"
#include "tools/tapes/TapeAnalysis.h"

namespace spoolcraft::tools {

enum class Severity {
    Warning,  // everything plays; something deserves a look
    Problem,  // a key or a model will be silent or wrong
};

struct Finding {
    Severity severity = Severity::Warning;
    std::string message;
};

enum class KeyState {
    Accepted,      // a tape loads; it plays
    NoLine,        // no usable note line for the key
    FileMissing,   // the line's file does not exist
    FileRejected,  // the file exists but the reader refuses it
};

struct TapeFacts {
    int64_t frames = 0;
    double sampleRateHz = 0.0;
    int channels = 0;
    int bitsPerSample = 0;
    int64_t clippedSamples = 0;  // at full scale in the first channel
    uint64_t missingBytes = 0;   // what the header claims beyond the end of the file
};

struct KeyReport {
    int key = 0;
    KeyState state = KeyState::NoLine;
    std::string file;  // relative to the content folder
    int line = 0;      // manifest line (from 1) of the note line in force; 0 when none
    TapeFacts facts;
    bool loopAccepted = false;
    int32_t loopEnd = 0;  // as the loader sets them
    int32_t loopLength = 0;
    int32_t crossfade = 0;
    double seam = 0.0;  // the loop finder's seam measure of the loop in force; 0 without one
    // The first channel as played (at 44.1 kHz, whatever the file says), for the key; set
    // for an accepted key.
    TapeAnalysis analysis;
    std::vector<Finding> findings;
};

struct ClickReport {
    int number = 0;
    bool loaded = false;
    std::string file;
    TapeFacts facts;
    std::vector<Finding> findings;
};

struct ModelReport {
    std::string key;
    bool sectionFound = false;
    int headerLine = 0;
    std::array<KeyReport, kNoteSlotCount> keys{};
    std::array<ClickReport, kClickCount> clicks{};
    std::vector<Finding> findings;  // of the section itself
};

struct CheckReport {
    std::string contentFolder;
    bool manifestFound = false;
    std::vector<Finding> findings;  // of the folder and manifest, leftovers of interrupted runs among them
    std::array<ModelReport, kModelCount> models{};

    // Findings of one severity, over the folder, every model, key and click.
    int countOf(Severity severity) const;
    int warnings() const;
    int problems() const;
    int acceptedKeys() const;
    // 0 clean, 1 warnings only, 5 (kExitSilentOrWrong) at least one problem.
    int exitStatus() const;
};

// FOLDER is a plug-in folder or its Content/ folder (one that holds tapes.txt, or is named
// Content).
std::string contentFolderOf(const std::string& folder);

// Called once per key that plays, after its findings are complete, with the tape as the
// loader holds it (samples and the loop it accepted); for reports that draw the tapes.
using TapeVisitor = std::function<void(int model, const KeyReport& key, const TapeSlot& tape)>;

CheckReport checkContent(const std::string& folder, const TapeVisitor& visit = {});

}  // namespace spoolcraft::tools
