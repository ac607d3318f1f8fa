// The manifest tapes.txt: model sections ("tape <model key>") holding note lines
// ("note <key> <loop end> <loop length> <crossfade> <number>"), read as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tapes/TapeSet.h"
#include "tapes/WholeFile.h"

namespace spoolcraft {

struct NoteLine {
    int32_t key = 0;
    int32_t loopEnd = 0;
    int32_t loopLength = 0;
    int32_t crossfade = 0;

    bool operator==(const NoteLine&) const = default;
};

// Reads "note %d %d %d %d %f" from the line start as the C library's formatted input does in
// the C locale: white space between values may include line feeds, so the values of one
// note line may continue on the following line. False unless all five values are present;
// also false for an integer beyond the 32-bit range.
bool parseNoteLine(std::string_view text, size_t lineStart, NoteLine& line);

struct ManifestSection {
    bool found = false;                         // "tape <key>" occurs somewhere in the text
    size_t headerAt = std::string_view::npos;   // where that occurrence begins
    size_t bodyStart = std::string_view::npos;  // the line after the header; npos when it has none
};

// The first occurrence of "tape " + key anywhere in the text, even inside another line.
ManifestSection findSection(std::string_view manifest, std::string_view modelKey);

// Every line of the section's body that begins with "note ", in file order, as the loader
// meets it: where it starts and whether its five values read. Keys are not checked here.
struct SectionLine {
    size_t lineStart = 0;
    bool wellFormed = false;
    NoteLine line;  // meaningful when wellFormed
};
std::vector<SectionLine> sectionLines(std::string_view manifest, const ManifestSection& section);

// Whether the loader uses a well-formed note line's key (43 to 77).
bool isTapeKey(int32_t key);

// The section's note lines in file order: well-formed and for keys 43 to 77 only.
std::vector<NoteLine> sectionNoteLines(std::string_view manifest, const ManifestSection& section);

// The lines the loader acts on: of the note lines above, each key's last only, in file
// order. Every line of a key names the same file, which loads or fails as it does for the
// last line, and a later line that loads replaces an earlier one; so the last line alone
// makes the slot, and the file is read once however many lines name it.
std::vector<NoteLine> lastNoteLinePerKey(std::vector<NoteLine> lines);

// Sets the slot's loop from a note line once its tape is loaded, by the loop rule
// (tapes/LoopRule.h); the crossfade is kept as given, also for a rejected loop.
void applyLoopRule(TapeSlot& slot, const NoteLine& line);

}  // namespace spoolcraft
