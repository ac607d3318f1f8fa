// The stereo delay's frame loop, for landed glides and no bell, four frames at a time with
// NEON intrinsics on ARM (where 32-bit builds would keep float vectors on scalar VFP). A
// tap at least four samples behind the write position reads only samples written before
// the four frames, so each group reads its taps first, runs the feedback paths' one-poles
// frame by frame (both paths as the lanes of a pair), saturates the eight values at once and
// then writes the lines and the output. Each value sees what DelaySection's scalar loop
// does, in the same order (on 32-bit ARM dividing on VFP, see dsp/NeonDivide.h); 32-bit
// NEON flushes subnormal values to zero, so there results can differ below 1e-37, which the
// feedback carries on at the feedback's gain.
//
// A file of spoolcraft_simd_sources, built only for ARM: call it only on a path other than
// dsp::SimdPath::Plain (on 32-bit ARM that path means the processor has NEON).
#pragma once

#include <cstdint>

namespace spoolcraft::delaykernels {

struct DelayRun {
    float* lineLeft;
    float* lineRight;
    uint32_t mask;           // both lines have the same capacity
    uint32_t writePosition;  // and are written side by side; advanced by the run
    float delayLeft;         // tap distances, each at least 4
    float delayRight;
    float crossfeed;
    float feedback;
    float highpassCoefficient;
    float lowpassCoefficient;
    float mix;
    float highpassState[2];  // the feedback paths' states, left and right, carried on
    float lowpassState[2];
};

// Runs numFrames rounded down to a multiple of four; returns how many it ran.
int runFramesNeon(DelayRun& run, float* left, float* right, int numFrames);

}  // namespace spoolcraft::delaykernels
