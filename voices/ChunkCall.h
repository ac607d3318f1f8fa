// What a render call fixes for the chunk forms of its voices: per chunk the frames and the
// kernel, and per voice what nothing but the rendering pass changes within the call (which
// moves only a voice's positions, envelope stage and level; its tapes' fields, sustain level,
// velocity and increments stay).
#pragma once

#include <cstdint>

#include "voices/ChunkReads.h"
#include "voices/FastReads.h"

namespace spoolcraft::voicechunk {

struct ChunkCall {
    int frameCount;
    int readFrames;                // kernelReadFrames(frameCount)
    int groups;                    // paddedToGroups(frameCount) / 4
    fastreads::ReadKernel kernel;  // null on the plain path
    ChunkGains gains;              // the blend gains
    bool loopMode;
};

// The run limits always; the rest only where both sounds are read (pairVoiceOf), for
// sustainedPairChunk.
struct CallVoice {
    double limitA;  // runLimitOf each tape in the call's loop mode
    double limitB;
    uint64_t quickSpanA;  // spanFromOne(quickRunLimit) of each
    uint64_t quickSpanB;
    float readGainA;  // the reads' gains in the kernel's form (readGainOf)
    float readGainB;
    bool sameSteps;  // the tapes take the same step (equal increments)
};

}  // namespace spoolcraft::voicechunk
