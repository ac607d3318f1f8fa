// The eight-line feedback network at the heart of the reverb, one frame after another: read
// each line at its modulated length, damp, mix through the Hadamard matrix, saturate and
// write back. The plain loop is the reference; the SIMD loops run the eight lines as two
// groups of four lanes and are tested against it. Which one runs is chosen once per
// instance (dsp::SimdPath) and dispatched once per call. The modulation offsets hold for a
// whole call: the caller steps them every few frames (ReverbSection).
#pragma once

#include <cstdint>

#include "dsp/SimdPath.h"
#include "dsp/Target.h"

namespace spoolcraft {

struct ReverbNetworkLines {
    static constexpr int kLineCount = 8;

    float* data[kLineCount] = {};
    uint32_t mask[kLineCount] = {};
    uint32_t position[kLineCount] = {};  // the next write
    float damping[kLineCount] = {};      // one-pole state per line
    // Samples written to each line since it was last emptied, counted up to its capacity
    // (mask + 1): a read from further back meets an old sample, which counts as silence, so
    // an emptied line needs no zeroing.
    uint32_t written[kLineCount] = {};
};

// What stays fixed for one block.
struct ReverbNetworkBlock {
    float length[ReverbNetworkLines::kLineCount];
    float gain[ReverbNetworkLines::kLineCount];
    float maxDelay[ReverbNetworkLines::kLineCount];
    float dampingCoefficient;
};

// The signals of one stretch of frames: the network input per frame in, the left and right
// network outputs per frame out (interleaved pairs), and the two modulation offsets that
// hold over the stretch.
struct ReverbNetworkFrames {
    const float* input;
    float* outputPairs;  // 2 * numFrames values: left, right, left, right...
    int numFrames;
    float modulationA;  // lines 1 and 5 add it, lines 3 and 7 subtract it
    float modulationB;  // lines 0 and 4 add it, lines 2 and 6 subtract it
};

void runReverbNetworkPlain(ReverbNetworkLines& lines, const ReverbNetworkBlock& block,
                           const ReverbNetworkFrames& frames);
#if SPOOLCRAFT_SSE2_HERE
void runReverbNetworkSse2(ReverbNetworkLines& lines, const ReverbNetworkBlock& block,
                          const ReverbNetworkFrames& frames);
#endif
#if SPOOLCRAFT_TARGET_X86_64
// All eight lines in one AVX vector; only on a path that runs AVX (dsp::runsAvx).
void runReverbNetworkAvx(ReverbNetworkLines& lines, const ReverbNetworkBlock& block, const ReverbNetworkFrames& frames);
#endif
#if SPOOLCRAFT_TARGET_ARM
void runReverbNetworkNeon(ReverbNetworkLines& lines, const ReverbNetworkBlock& block,
                          const ReverbNetworkFrames& frames);
#endif

// The loop for the path, chosen once in prepare; a path this build has no loop for runs the
// plain one.
using ReverbNetworkLoop = void (*)(ReverbNetworkLines& lines, const ReverbNetworkBlock& block,
                                   const ReverbNetworkFrames& frames);
ReverbNetworkLoop reverbNetworkLoopFor(dsp::SimdPath path);

}  // namespace spoolcraft
