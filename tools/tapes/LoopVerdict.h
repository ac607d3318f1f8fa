// The loader's loop rule (tapes/LoopRule.h) as the tape writer reports it: the loop a tape
// would get, and in words why a loop would be rejected.
#pragma once

#include <cstdint>
#include <string>

#include "tapes/LoopRule.h"

namespace spoolcraft::tools {

using spoolcraft::LoopPoints;

struct LoopVerdict {
    bool accepted = false;
    int32_t loopEnd = 0;     // as the loader will use it
    int32_t loopLength = 0;  // 0 when the loop was rejected
    std::string reason;      // why it was rejected
};

LoopVerdict judgeLoop(int64_t tapeSamples, const LoopPoints& points);

}  // namespace spoolcraft::tools
