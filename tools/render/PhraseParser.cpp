/*
 * Turns a typed phrase into a score of note-ons and note-offs. Blank-separated tokens are taken
 * from left to right, each starting at the beat where the previous one ended. A token is stripped
 * from its end, first the velocity after '@', then the length after ':', and what is left is a
 * rest or pitches joined by '+'. Beats become seconds through the score's own constant tempo map,
 * and the events are sorted at the end.
 */
#include "tools/render/PhraseParser.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tools/common/DecimalText.h"
#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

namespace {

// Keeps empty parts, so "C4+" yields "C4" and an empty pitch, which parsePitch rejects.
// splitBlanks, in contrast, drops them.
std::vector<std::string_view> splitOn(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

std::vector<std::string_view> splitBlanks(std::string_view text) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// "2", "0.5" or "3/4".
std::optional<double> parseBeats(std::string_view text) {
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) return parseDecimal(text);
    const auto numerator = parseDecimal(text.substr(0, slash));
    const auto denominator = parseDecimal(text.substr(slash + 1));
    if (!numerator || !denominator || *denominator == 0.0) return std::nullopt;
    return *numerator / *denominator;
}

}  // namespace

// Returns a key from 0 to 127, or -1 for text that is no pitch or lies outside that range.
int parsePitch(std::string_view text) {
    if (text.empty()) return -1;
    if (text[0] >= '0' && text[0] <= '9') {
        const auto number = parseInteger(text);
        return number && *number >= 0 && *number <= 127 ? static_cast<int>(*number) : -1;
    }
    static constexpr int kSemitoneOfLetter[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const char letter = static_cast<char>(text[0] >= 'a' ? text[0] - 'a' + 'A' : text[0]);
    if (letter < 'A' || letter > 'G') return -1;
    int semitone = kSemitoneOfLetter[letter - 'A'];
    size_t i = 1;
    // Starts after the letter, so in "bb3" the first b is the note and the second a flat.
    // Accidentals add up and may cross the octave: "Cb4" is 60 - 1 = 59.
    for (; i < text.size() && (text[i] == '#' || text[i] == 'b'); ++i) semitone += text[i] == '#' ? 1 : -1;
    const auto octave = parseInteger(text.substr(i));
    if (i == text.size() || !octave || *octave < -1 || *octave > 9) return -1;
    // Octave -1 starts at key 0, so C4 is 5 * 12 + 0 = 60 and A4 is 69. G9 is 127, the highest
    // key, and "G#9" fails the range test.
    const long long key = (*octave + 1) * 12 + semitone;
    return key >= 0 && key <= 127 ? static_cast<int>(key) : -1;
}

Score parsePhrase(std::string_view text, double bpm, int defaultVelocity) {
    // Written as a negation so that NaN is refused too.
    if (!(bpm > 0.0)) throw ToolError("the tempo must be above 0 beats per minute");
    Score score;
    score.tempo = TempoMap(bpm);
    double beat = 0.0;
    int tokenNumber = 0;
    bool anyNoteOrRest = false;
    for (std::string_view token : splitBlanks(text)) {
        ++tokenNumber;
        // A bar line takes no time and is not checked against the beat, but it counts in the token
        // numbers used by messages.
        if (token == "|") continue;
        anyNoteOrRest = true;
        const auto bad = [&](const std::string& why) {
            return ToolError("phrase token " + std::to_string(tokenNumber) + " " + inQuotes(std::string(token)) + ": " +
                             why);
        };
        std::string_view body = token;
        int velocity = defaultVelocity;
        // Everything after '@' is read as the velocity, so it has to follow the length.
        // "C4+E4:1/2@100" gives velocity 100, then 0.5 beats, then two pitches.
        if (const size_t at = body.find('@'); at != std::string_view::npos) {
            const auto value = parseInteger(body.substr(at + 1));
            if (!value || *value < 1 || *value > 127) throw bad("velocity must be 1 to 127");
            velocity = static_cast<int>(*value);
            body = body.substr(0, at);
        }
        double beats = 1.0;
        if (const size_t colon = body.find(':'); colon != std::string_view::npos) {
            const auto value = parseBeats(body.substr(colon + 1));
            if (!value || !(*value > 0.0)) throw bad("the length in beats must be a number above 0");
            beats = *value;
            body = body.substr(0, colon);
        }
        const double start = score.tempo.secondsAtBeats(beat);
        // Uses the same sum that beat takes on below, so this end and the next token's start are
        // identical doubles and the sort can see them as equal.
        const double end = score.tempo.secondsAtBeats(beat + beats);
        if (body != "r" && body != "R") {
            for (std::string_view pitchText : splitOn(body, '+')) {
                const int key = parsePitch(pitchText);
                if (key < 0) throw bad("unknown pitch " + inQuotes(std::string(pitchText)));
                const auto k = static_cast<uint8_t>(key);
                // Both messages are on the first channel; the note-off carries a middling release
                // velocity of 64.
                score.events.push_back({start, {0x90, k, static_cast<uint8_t>(velocity)}, 3});
                score.events.push_back({end, {0x80, k, 64}, 3});
            }
        }
        beat += beats;
    }
    // Also reached by a phrase made of bar lines only.
    if (!anyNoteOrRest) throw ToolError("the phrase holds no notes or rests");
    // Note-offs first at equal times, so a repeated key sounds again.
    std::stable_sort(score.events.begin(), score.events.end(), [](const TimedMidiEvent& a, const TimedMidiEvent& b) {
        if (a.seconds != b.seconds) return a.seconds < b.seconds;
        return !isNoteOn(a) && isNoteOn(b);
    });
    // Taken from the beat count, not the last event, so a closing rest counts: "C4 r:2" at 120
    // beats per minute ends at 1.5 seconds, though its note-off is at 0.5.
    score.endSeconds = score.tempo.secondsAtBeats(beat);
    return score;
}

}  // namespace spoolcraft::tools
