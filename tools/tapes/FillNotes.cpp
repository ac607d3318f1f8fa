#include "tools/tapes/FillNotes.h"

#include <algorithm>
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
        int low = 1000;
        int high = -1000;
        int farthest = 0;
        int farLow = 1000;
        int farHigh = -1000;
        for (const KeyOutcome& outcome : summary.keys) {
            if (outcome.sourceKey != sourceKey) continue;
            low = std::min(low, outcome.key);
            high = std::max(high, outcome.key);
            const int distance = outcome.key - sourceKey;
            if (std::abs(distance) >= kFarFillSemitones) {
                farLow = std::min(farLow, outcome.key);
                farHigh = std::max(farHigh, outcome.key);
                if (std::abs(distance) > std::abs(farthest)) farthest = distance;
            }
        }
        if (high < low) continue;
        const std::string from = inQuotes(source.name) + " (key " + std::to_string(sourceKey) + ")";
        if (farthest != 0) {
            notes.push_back(keyRange(farLow, farHigh) + (farLow == farHigh ? " is" : " are") + " filled from " + from +
                            ", up to " + std::to_string(std::abs(farthest)) +
                            " semitones away: the timbre shifts with the distance; a recording nearer would sound truer");
        }
        if (source.rateHz < kFullBandRateHz) {
            const double bandHz = source.rateHz / 2.0;
            const int up = std::max(0, high - sourceKey);
            std::string line = keyRange(low, high) + (low == high ? " comes" : " come") + " from " + from + ", recorded at " + formatFixed(source.rateHz, 0) +
                               " Hz: the tapes hold nothing above " + formatFixed(bandHz / 1000.0, 1) + " kHz";
            if (up > 0) {
                line += " (" + formatFixed(bandHz * std::exp2(up / 12.0) / 1000.0, 1) + " kHz at key " + std::to_string(high) +
                        ", transposed up)";
            }
            notes.push_back(line + "; dull beside full-band tapes");
        }
    }
    return notes;
}

}  // namespace spoolcraft::tools
