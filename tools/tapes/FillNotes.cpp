/*
 * Turns the outcome of a tape build into advice for the user. For each recording it gathers the
 * keys that were made from it, then may add two separate notes: one when some of those keys lie
 * far from the recording, one when its sample rate leaves a narrow band. Notes come out in
 * ascending order of the recordings' keys, because the sources are a map.
 */
#include "tools/tapes/FillNotes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "tools/common/DecimalText.h"
#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

namespace {

std::string keyRange(int low, int high) {
    return low == high ? "key " + std::to_string(low) : "keys " + std::to_string(low) + ".." + std::to_string(high);
}

}  // namespace

std::vector<std::string> fillNotes(const BuildSummary& summary, const std::map<int, TakeSource>& sources) {
    std::vector<std::string> notes;
    for (const auto& [sourceKey, source] : sources) {
        // Starts as an inverted range far outside the MIDI keys, so the first outcome sets both
        // ends and low > high still means none was found.
        int low = 1000;
        int high = -1000;
        int farthest = 0;
        // The far keys below the recording and above it, as two ranges.
        std::array<std::pair<int, int>, 2> far = {std::pair{1000, -1000}, std::pair{1000, -1000}};
        for (const KeyOutcome& outcome : summary.keys) {
            if (outcome.sourceKey != sourceKey) continue;
            low = std::min(low, outcome.key);
            high = std::max(high, outcome.key);
            const int distance = outcome.key - sourceKey;
            if (std::abs(distance) >= kFarFillSemitones) {
                // Index 0 collects far keys below the recording, index 1 those above. With a
                // recording at key 60, keys up to 53 and from 67 on count as far.
                auto& range = far[distance > 0 ? 1 : 0];
                range = {std::min(range.first, outcome.key), std::max(range.second, outcome.key)};
                farthest = std::max(farthest, std::abs(distance));
            }
        }
        // No key was made from this recording, so there is nothing to tell.
        if (high < low) continue;
        const std::string from = inQuotes(source.name) + " (key " + std::to_string(sourceKey) + ")";
        if (farthest != 0) {
            std::string keys;
            int ranges = 0;
            for (const auto& [first, last] : far) {
                if (last < first) continue;
                // Keys 43..53 and 67..77 give "keys 43..53 and 67..77"; the second range leaves
                // out the leading word.
                keys += ranges++ == 0
                            ? keyRange(first, last)
                            : " and " + std::to_string(first) + (first == last ? "" : ".." + std::to_string(last));
            }
            const bool one = ranges == 1 && keys.starts_with("key ");
            // Two single keys first read "key 53 and 67"; the singular word, four characters with
            // its space, is swapped for "keys ".
            if (ranges == 2 && keys.starts_with("key ")) keys = "keys " + keys.substr(4);
            notes.push_back(
                keys + (one ? " is" : " are") + " filled from " + from + ", up to " + std::to_string(farthest) +
                " semitones away: the timbre shifts with the distance; a recording nearer would sound truer");
        }
        if (source.rateHz < kFullBandRateHz) {
            // A recording holds nothing above half its sample rate.
            const double bandHz = source.rateHz / 2.0;
            const int up = std::max(0, high - sourceKey);
            std::string line = keyRange(low, high) + (low == high ? " comes" : " come") + " from " + from +
                               ", recorded at " + formatFixed(source.rateHz, 0) + " Hz: the tapes hold nothing above " +
                               formatFixed(bandHz / 1000.0, 1) + " kHz";
            // Transposing up by n semitones stretches the band by 2^(n/12). A 22050 Hz recording
            // at key 60 ends at 11.0 kHz; played at key 67 it reaches about 16.5 kHz.
            if (up > 0) {
                line += " (" + formatFixed(bandHz * std::exp2(up / 12.0) / 1000.0, 1) + " kHz at key " +
                        std::to_string(high) + ", transposed up)";
            }
            notes.push_back(line + "; dull beside full-band tapes");
        }
    }
    return notes;
}

}  // namespace spoolcraft::tools
