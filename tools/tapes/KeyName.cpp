/*
 * Converts between key numbers and their written names. keyFromFileName strips folder and
 * extension, then offers parseKey the whole stem and, failing that, the part after each separator
 * from left to right, until one reads as a key. keyNameOf goes the other way and spells black keys
 * as sharps.
 */
#include "tools/tapes/KeyName.h"

#include <string>

namespace spoolcraft::tools {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSeparator(char c) { return c == '_' || c == '-' || c == ' ' || c == '.'; }

// Accepts a word only if all of it is a key. Digits are read as a number of up to three places, so
// 127 passes and 128 does not; otherwise it is a letter, an optional accidental and an octave.
std::optional<int> parseKey(std::string_view word) {
    if (word.empty()) return std::nullopt;
    int key = 0;
    if (isDigit(word[0])) {
        if (word.size() > 3) return std::nullopt;
        for (char c : word) {
            if (!isDigit(c)) return std::nullopt;
            key = key * 10 + (c - '0');
        }
        return key <= 127 ? std::optional<int>(key) : std::nullopt;
    }
    static constexpr int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    // Setting this bit lowers A..G to a..g, so both cases share one table.
    const char letter = static_cast<char>(word[0] | 0x20);
    if (letter < 'a' || letter > 'g') return std::nullopt;
    int semitone = kSemitones[letter - 'a'];
    size_t at = 1;
    if (at < word.size() && (word[at] == '#' || word[at] == 's')) {
        ++semitone;
        ++at;
    } else if (at < word.size() && word[at] == 'b') {
        --semitone;
        ++at;
    }
    bool negative = false;
    if (at < word.size() && word[at] == '-') {
        negative = true;
        ++at;
    }
    // Exactly one octave digit must be left, with nothing after it.
    if (at + 1 != word.size() || !isDigit(word[at])) return std::nullopt;
    const int octave = (negative ? -1 : 1) * (word[at] - '0');
    // C#3 gives (3 + 1) * 12 + 1 = 49, and C-1 gives 0.
    key = (octave + 1) * 12 + semitone;
    if (key < 0 || key > 127) return std::nullopt;
    return key;
}

}  // namespace

std::optional<int> keyFromFileName(std::string_view fileName) {
    const size_t slash = fileName.rfind('/');
    std::string_view stem = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = stem.rfind('.');
    // A dot at the very start is not taken as the start of an extension.
    if (dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);
    // The whole stem, else the part after each separator from the left: "cello_C#3" and
    // "c-1" both read, the latter as C-1 before "1" alone is tried.
    if (auto key = parseKey(stem)) return key;
    for (size_t i = 0; i < stem.size(); ++i) {
        if (isSeparator(stem[i])) {
            if (auto key = parseKey(stem.substr(i + 1))) return key;
        }
    }
    return std::nullopt;
}

std::string keyNameOf(int key) {
    static constexpr const char* kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Expects a key of 0 or more: 61 gives index 1 and octave 5 - 1, so "C#4".
    return std::string(kNames[key % 12]) + std::to_string(key / 12 - 1);
}

}  // namespace spoolcraft::tools
