/*
 * Turns a source's renders into warning texts: one pass over the keys reports near-silent ones,
 * gathers pitches and compares the audible keys with the first. The checks after it add at most
 * one verdict on the whole source, identical sound before missing pitch before unchanging pitch.
 */
#include "tools/tapes/SourceWarnings.h"

#include <algorithm>
#include <cmath>

#include "tools/common/DecimalText.h"
#include "tools/tapes/TapeAnalysis.h"

namespace spoolcraft::tools {

std::vector<std::string> sourceWarnings(const std::map<int, std::vector<float>>& renders) {
    std::vector<std::string> warnings;
    std::vector<double> pitches;
    bool allAlike = renders.size() > 1;
    for (const auto& [key, samples] : renders) {
        if (levelOf(samples).nearSilent()) {
            warnings.push_back("key " + std::to_string(key) +
                               ": the source gave (near) silence; the key's tape is silent");
            continue;
        }
        const PitchReading pitch = measureFundamental(samples, 44100.0);
        if (pitch.found) pitches.push_back(pitch.hz);
        if (samples != renders.begin()->second) allAlike = false;
    }
    if (allAlike) {
        warnings.push_back("every key rendered the same sound: the source does not play the note it is sent");
        return warnings;
    }
    if (pitches.empty()) {
        warnings.push_back("no key of the source has a clear pitch (a drum kit, noise, or not an instrument?)");
        return warnings;
    }
    std::sort(pitches.begin(), pitches.end());
    const double low = pitches.front();
    const double high = pitches.back();
    // The spread from lowest to highest pitch is taken in cents: 440 and 450 Hz lie about 39 apart
    // and warn, while two neighbouring keys in tune, 100 apart, do not.
    if (pitches.size() > 1 && 1200.0 * std::log2(high / low) < kMislabelledCents) {
        warnings.push_back("every key sounds at the same pitch, " + formatFixed(pitches[pitches.size() / 2], 1) +
                           " Hz: the source does not follow the note it is sent");
    }
    return warnings;
}

}  // namespace spoolcraft::tools
