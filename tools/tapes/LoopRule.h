// The loop points a tape's manifest line gives, and what the instrument's loader makes of
// them: the loop end is cut to four samples before the tape's end, and a loop that is too
// short for its crossfade or starts before the tape is dropped (the tape then plays once).
#pragma once

#include <cstdint>
#include <string>

namespace spoolcraft::tools {

struct LoopPoints {
    int32_t loopEnd = 0;
    int32_t loopLength = 0;
    int32_t crossfade = 0;
};

struct LoopVerdict {
    bool accepted = false;
    int32_t loopEnd = 0;     // as the loader will use it
    int32_t loopLength = 0;  // 0 when the loop was rejected
    std::string reason;      // why it was rejected
};

// The shortest loop the loader keeps is the crossfade plus this many samples.
constexpr int32_t kLoopMarginSamples = 1000;
// The loader never loops later than this many samples before the tape's end.
constexpr int32_t kLoopEndGuardSamples = 4;

LoopVerdict judgeLoop(int64_t tapeSamples, const LoopPoints& points);

}  // namespace spoolcraft::tools
