// What the loader makes of the loop points a manifest line gives a tape. The loop end is
// cut to four samples before the tape's end (a voice never reads the last four); a loop
// shorter than its crossfade plus 1000 samples, or one that would start before the tape,
// is rejected, and the tape then plays once to four samples before its end. The tape
// writer checks its demo loops against the same rule.
#pragma once

#include <cstdint>

namespace spoolcraft {

struct LoopPoints {
    int32_t loopEnd = 0;
    int32_t loopLength = 0;
    int32_t crossfade = 0;
};

enum class LoopRejection : int { None = 0, ShorterThanCrossfade, StartsBeforeTheTape };

// The loop a tape gets.
struct TapeLoop {
    LoopRejection rejection = LoopRejection::None;
    int32_t loopEnd = 0;     // the last index a voice plays up to (or loops at)
    int32_t loopLength = 0;  // 0 when the loop was rejected

    bool accepted() const { return rejection == LoopRejection::None; }
};

// The shortest loop kept is the crossfade plus this many samples.
constexpr int32_t kLoopMarginSamples = 1000;
// No loop ends later than this many samples before the tape's end.
constexpr int32_t kLoopEndGuardSamples = 4;

// 64-bit throughout: a crossfade near the 32-bit limit plus the margin must not wrap into
// an accepted loop, and a tape longer than the 32-bit range cannot make its end wrap.
TapeLoop loopForTape(int64_t tapeSamples, const LoopPoints& points);

}  // namespace spoolcraft
