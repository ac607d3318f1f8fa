// A tape of pseudo-random samples with the loop fields given, for the chunk forms' tests.
#pragma once

#include <cstdint>

#include "tapes/TapeSet.h"

namespace spoolcraft::voicechunk {

inline TapeSlot noiseTape(int count, uint32_t seed, int32_t loopEnd, int32_t loopLength, int32_t crossfade) {
    TapeSlot slot;
    slot.samples.resize(static_cast<size_t>(count));
    for (int16_t& s : slot.samples) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<int16_t>(seed >> 16);
    }
    slot.loopEnd = loopEnd;
    slot.loopLength = loopLength;
    slot.crossfade = crossfade;
    return slot;
}

}  // namespace spoolcraft::voicechunk
