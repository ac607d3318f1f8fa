/*
 * Cuts the loop end first and tests the length against the cut end, so a loop that fitted its
 * requested end can still be rejected.
 */
#include "tools/tapes/LoopRule.h"

#include <algorithm>

namespace spoolcraft::tools {

LoopVerdict judgeLoop(int64_t tapeSamples, const LoopPoints& points) {
    LoopVerdict verdict;
    const int64_t lastLoopEnd = tapeSamples - kLoopEndGuardSamples;
    verdict.loopEnd = static_cast<int32_t>(std::min<int64_t>(points.loopEnd, lastLoopEnd));
    verdict.loopLength = points.loopLength;
    // Summed in 64 bits so a huge crossfade cannot overflow; a crossfade of 4410 needs a length of
    // at least 5410.
    if (static_cast<int64_t>(points.loopLength) < static_cast<int64_t>(points.crossfade) + kLoopMarginSamples) {
        verdict.reason = "loop length " + std::to_string(points.loopLength) + " is shorter than the crossfade " +
                         std::to_string(points.crossfade) + " plus " + std::to_string(kLoopMarginSamples);
    } else if (verdict.loopEnd < points.loopLength) {
        verdict.reason = "loop end " + std::to_string(verdict.loopEnd) + " lies before the loop length " +
                         std::to_string(points.loopLength);
    } else {
        verdict.accepted = true;
        return verdict;
    }
    // A rejected loop's requested end is discarded too: 44100 samples give 44096, even if an
    // earlier end was asked for.
    verdict.loopEnd = static_cast<int32_t>(lastLoopEnd);
    verdict.loopLength = 0;
    return verdict;
}

}  // namespace spoolcraft::tools
