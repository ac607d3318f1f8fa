// What the user should know about keys made from another key's recording: how far they are
// transposed, and the band a low-rate recording leaves them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/tapes/TapeSetBuilder.h"

namespace spoolcraft::tools {

// A filled key this many semitones or more from its recording gets a note: its timbre (and
// the recording's formants) shift with the distance.
constexpr int kFarFillSemitones = 7;
// A recording below this rate lacks the top of the band the other tapes have.
constexpr double kFullBandRateHz = 32000.0;

struct TakeSource {
    std::string name;   // the file
    double rateHz = 0;  // as recorded
};

// One note per recording whose keys lie far from it or whose band is narrow.
std::vector<std::string> fillNotes(const BuildSummary& summary, const std::map<int, TakeSource>& sources);

}  // namespace spoolcraft::tools
