/*
 * Turns manifest text into the note lines that shape one model's tapes. findSection locates the
 * model's header, sectionLines walks the lines below it and parses the notes, sectionNoteLines
 * drops malformed lines and foreign keys, and lastNoteLinePerKey reduces the rest to one line per
 * key. applyLoopRule comes last, after a slot's samples are in memory. Nothing is shared between
 * calls; positions are byte offsets, so a ManifestSection is only valid with the text it was found
 * in.
 */
#include "tapes/TapeManifest.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "tapes/LoopRule.h"

namespace spoolcraft {

namespace {

// The formatted reader's view of the text: it stops at the end or at a zero byte, as a C
// string would.
class Cursor {
public:
    Cursor(std::string_view text, size_t position) : text(text), position(position) {}

    // The zero returned at the end is no blank, digit or sign, so the scanning loops stop there
    // without bounds checks of their own.
    char peek() const { return position < text.size() ? text[position] : '\0'; }

    void skipBlanks() {
        while (isBlank(peek())) ++position;
    }

    // "%d": blanks, an optional sign, at least one digit.
    bool readInt(int32_t& value) {
        skipBlanks();
        bool negative = false;
        if (peek() == '+' || peek() == '-') {
            negative = peek() == '-';
            ++position;
        }
        if (!isDigit(peek())) return false;
        // Digits beyond the 32-bit range stop growing the value, which is rejected below.
        constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
        // The limit is 2147483648, one above the largest int32_t. For "99999999999" the tenth
        // digit takes the magnitude past it, the eleventh is consumed but not added, and the value
        // is refused. 64 bits are therefore ample for a digit run of any length.
        int64_t magnitude = 0;
        for (; isDigit(peek()); ++position) {
            if (magnitude <= kLimit) magnitude = magnitude * 10 + (peek() - '0');
        }
        if (magnitude > kLimit) return false;
        const int64_t signedValue = negative ? -magnitude : magnitude;
        // A magnitude of exactly 2147483648 gets this far and is valid only as a negative:
        // "-2147483648" reads, "2147483648" does not.
        if (signedValue > std::numeric_limits<int32_t>::max()) return false;
        value = static_cast<int32_t>(signedValue);
        return true;
    }

    // "%f": blanks, an optional sign, then a decimal number, "inf" or "nan". Only its presence
    // matters, so a value out of range still counts.
    bool readNumber() {
        skipBlanks();
        if (peek() == '+' || peek() == '-') ++position;
        // from_chars takes a minus of its own, so without this test "+-5" would pass as a number.
        if (peek() == '+' || peek() == '-') return false;
        // A number ends at the first blank, so the conversion never looks beyond its own
        // word (a large manifest stays linear to read).
        size_t end = position;
        while (end < text.size() && text[end] != '\0' && !isBlank(text[end])) ++end;
        double value = 0.0;
        const char* first = text.data() + position;
        const auto result = std::from_chars(first, text.data() + end, value, std::chars_format::general);
        // The error code is deliberately not consulted: for "1e999" from_chars reports a range
        // error but still moves ptr past the digits, and that counts as present.
        if (result.ptr == first) return false;
        position += static_cast<size_t>(result.ptr - first);
        return true;
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    std::string_view text;
    size_t position;
};

// `at` must not exceed text.size(), or the unsigned subtraction wraps.
bool startsWithAt(std::string_view text, size_t at, std::string_view word) {
    return text.size() - at >= word.size() && text.compare(at, word.size(), word) == 0;
}

}  // namespace

// Parses into a local, so `line` is untouched on failure. "note 60 1000 500 64 1.0" gives key 60,
// loopEnd 1000, loopLength 500 and crossfade 64; the last number is required but not kept.
bool parseNoteLine(std::string_view text, size_t lineStart, NoteLine& line) {
    if (!startsWithAt(text, lineStart, "note")) return false;
    Cursor cursor(text, lineStart + 4);
    NoteLine parsed;
    if (!cursor.readInt(parsed.key) || !cursor.readInt(parsed.loopEnd) || !cursor.readInt(parsed.loopLength) ||
        !cursor.readInt(parsed.crossfade) || !cursor.readNumber()) {
        return false;
    }
    line = parsed;
    return true;
}

// For "tape choir\nnote ..." headerAt is 0, the line feed is at 10 and bodyStart is 11. A header
// that ends the text without a line feed is found but has no body.
ManifestSection findSection(std::string_view manifest, std::string_view modelKey) {
    ManifestSection section;
    std::string header = "tape ";
    header.append(modelKey);
    const size_t at = manifest.find(header);
    if (at == std::string_view::npos) return section;
    section.found = true;
    section.headerAt = at;
    const size_t lineFeed = manifest.find('\n', at);
    if (lineFeed != std::string_view::npos) section.bodyStart = lineFeed + 1;
    return section;
}

std::vector<SectionLine> sectionLines(std::string_view manifest, const ManifestSection& section) {
    std::vector<SectionLine> lines;
    if (!section.found || section.bodyStart == std::string_view::npos) return lines;
    for (size_t lineStart = section.bodyStart; lineStart < manifest.size();) {
        if (startsWithAt(manifest, lineStart, "tape ")) break;
        if (startsWithAt(manifest, lineStart, "note ")) {
            SectionLine entry;
            entry.lineStart = lineStart;
            entry.wellFormed = parseNoteLine(manifest, lineStart, entry.line);
            lines.push_back(entry);
        }
        // Advances from the line's start, not from where parsing stopped, so a line holding a
        // note's continued values is visited too and passed over unless it begins with "note " or
        // "tape ".
        const size_t lineFeed = manifest.find('\n', lineStart);
        if (lineFeed == std::string_view::npos) break;
        lineStart = lineFeed + 1;
    }
    return lines;
}

bool isTapeKey(int32_t key) { return key >= kFirstTapeKey && key <= kLastTapeKey; }

// The key filter here keeps the unchecked `key - kFirstTapeKey` indexing in lastNoteLinePerKey and
// TapeSet::noteSlot within the arrays.
std::vector<NoteLine> sectionNoteLines(std::string_view manifest, const ManifestSection& section) {
    std::vector<NoteLine> lines;
    for (const SectionLine& entry : sectionLines(manifest, section)) {
        if (entry.wellFormed && isTapeKey(entry.line.key)) lines.push_back(entry.line);
    }
    return lines;
}

std::vector<NoteLine> lastNoteLinePerKey(std::vector<NoteLine> lines) {
    std::array<size_t, kNoteSlotCount> lastLine{};
    for (size_t i = 0; i < lines.size(); ++i) lastLine[static_cast<size_t>(lines[i].key - kFirstTapeKey)] = i;
    size_t kept = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lastLine[static_cast<size_t>(lines[i].key - kFirstTapeKey)] == i) lines[kept++] = lines[i];
    }
    lines.resize(kept);
    return lines;
}

// The samples must be loaded first, since their count goes into the loop rule. Loop end and length
// come from the rule's result, not straight from the line.
void applyLoopRule(TapeSlot& slot, const NoteLine& line) {
    const TapeLoop loop = loopForTape(static_cast<int64_t>(slot.samples.size()),
                                      LoopPoints{line.loopEnd, line.loopLength, line.crossfade});
    slot.crossfade = line.crossfade;
    slot.loopEnd = loop.loopEnd;
    slot.loopLength = loop.loopLength;
}

}  // namespace spoolcraft
