/*
 * Limits the loop end first, then tests the length against that limited end, so cutting the end
 * can itself reject a loop.
 */
#include "tapes/LoopRule.h"

#include <algorithm>
#include <limits>

namespace spoolcraft {

TapeLoop loopForTape(int64_t tapeSamples, const LoopPoints& points) {
    // The upper cap keeps the later narrowing to int32_t from overflowing.
    const int64_t lastPlayable =
        std::min<int64_t>(tapeSamples - kLoopEndGuardSamples, std::numeric_limits<int32_t>::max());
    const int64_t loopEnd = std::min<int64_t>(points.loopEnd, lastPlayable);
    const int64_t loopLength = points.loopLength;
    TapeLoop loop;
    if (loopLength < int64_t{points.crossfade} + kLoopMarginSamples) {
        loop.rejection = LoopRejection::ShorterThanCrossfade;
    } else if (loopEnd < loopLength) {
        // With 10000 samples, loopEnd 12000 becomes 9996, so a length of 9998 is rejected.
        loop.rejection = LoopRejection::StartsBeforeTheTape;
    }
    if (!loop.accepted()) {
        loop.loopEnd = static_cast<int32_t>(lastPlayable);
        loop.loopLength = 0;
        return loop;
    }
    loop.loopEnd = static_cast<int32_t>(loopEnd);
    loop.loopLength = static_cast<int32_t>(loopLength);
    return loop;
}

}  // namespace spoolcraft
