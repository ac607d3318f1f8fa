/*
 * Runs the eight-line feedback network one line at a time and chooses between this loop and the
 * SIMD versions. Each frame reads a modulated tap from every line, damps and attenuates it, takes
 * the stereo output, then mixes the lines and writes them back with the new input. Damping states
 * and write positions are held in locals during the block and returned to lines at the end.
 */
#include <algorithm>

#include "effects/DelayLine.h"
#include "effects/FlushTiny.h"
#include "effects/Hadamard.h"
#include "effects/RationalTanh.h"
#include "effects/ReverbNetwork.h"
#include "effects/ReverbNetworkConstants.h"

namespace spoolcraft {

void runReverbNetworkPlain(ReverbNetworkLines& lines, const ReverbNetworkBlock& block, const ReverbNetworkFrames& frames) {
    constexpr int kLines = ReverbNetworkLines::kLineCount;
    float damping[kLines];
    uint32_t position[kLines];
    std::copy(lines.damping, lines.damping + kLines, damping);
    std::copy(lines.position, lines.position + kLines, position);
    for (int n = 0; n < frames.numFrames; ++n) {
        const float p1 = frames.modulationA[n];
        const float p2 = frames.modulationB[n];
        const float offset[4] = {p2, p1, -p2, -p1};
        float tap[kLines];
        for (int i = 0; i < kLines; ++i) {
            const float delay = std::clamp(block.length[i] + offset[i & 3], 1.0f, block.maxDelay[i]);
            tap[i] = DelayLine::readInterpolated(lines.data[i], lines.mask[i], position[i], delay);
        }
        float y[kLines];
        for (int i = 0; i < kLines; ++i) {
            damping[i] = flushTiny(damping[i] + block.dampingCoefficient * (tap[i] - damping[i]));
            y[i] = block.gain[i] * damping[i];
        }
        // Taken before hadamard8, which overwrites y with the mixed values.
        frames.outputPairs[2 * n] = 0.5f * (y[0] - y[2] + y[4] - y[6]);
        frames.outputPairs[2 * n + 1] = 0.5f * (y[1] - y[3] + y[5] - y[7]);

        hadamard8(y);
        const float x = frames.input[n];
        for (int j = 0; j < kLines; ++j) {
            // Every tap of this frame has been read by now, so the new samples take effect from
            // the next frame on.
            lines.data[j][position[j]] = rationalTanh(kReverbMixScale * y[j] + kReverbInputSign[j] * x);
            position[j] = (position[j] + 1) & lines.mask[j];
        }
    }
    std::copy(damping, damping + kLines, lines.damping);
    std::copy(position, position + kLines, lines.position);
}

// A SIMD case exists only in builds for its processor family; any other path value ends in the
// plain loop.
void runReverbNetwork(dsp::SimdPath path, ReverbNetworkLines& lines, const ReverbNetworkBlock& block,
                      const ReverbNetworkFrames& frames) {
    switch (path) {
#if defined(__SSE2__)
        case dsp::SimdPath::Sse2: return runReverbNetworkSse2(lines, block, frames);
#endif
#if defined(__aarch64__) || defined(__arm__)
        case dsp::SimdPath::Neon: return runReverbNetworkNeon(lines, block, frames);
#endif
        default: return runReverbNetworkPlain(lines, block, frames);
    }
}

}  // namespace spoolcraft
