/*
 * Runs the eight feedback lines in scalar code and picks the loop for a given path. Each pass
 * plans a run, processes its frames, then advances the line positions the next plan starts from.
 * Damping state lives in a local copy and reaches the lines only after the last frame.
 */
#include <algorithm>

#include "dsp/FlushTiny.h"
#include "dsp/RationalTanh.h"
#include "effects/space/Hadamard.h"
#include "effects/space/ReverbNetwork.h"
#include "effects/space/ReverbNetworkConstants.h"
#include "effects/space/ReverbNetworkRun.h"

namespace spoolcraft {

void runReverbNetworkPlain(ReverbNetworkLines& lines, const ReverbNetworkBlock& block,
                           const ReverbNetworkFrames& frames) {
    constexpr int kLines = ReverbNetworkLines::kLineCount;
    float damping[kLines];
    std::copy(lines.damping, lines.damping + kLines, damping);
    for (int done = 0; done < frames.numFrames;) {
        ReverbNetworkRun run;
        planReverbNetworkRun(lines, block, frames, frames.numFrames - done, run);
        for (int n = 0; n < run.frames; ++n) {
            float y[kLines];
            for (int i = 0; i < kLines; ++i) {
                const float a = run.newer[i][n];
                // With a = 0.2, an older sample of 0.6 and a fraction of 0.25, the tap is 0.3.
                const float tap = a + (run.older[i] - a) * run.fraction[i];
                run.older[i] = a;
                damping[i] = flushTiny(damping[i] + block.dampingCoefficient * (tap - damping[i]));
                y[i] = block.gain[i] * damping[i];
            }
            float* out = frames.outputPairs + 2 * (done + n);
            out[0] = 0.5f * (y[0] - y[2] + y[4] - y[6]);
            out[1] = 0.5f * (y[1] - y[3] + y[5] - y[7]);

            // Overwrites y in place, so the outputs must be taken first.
            hadamard8(y);
            const float x = frames.input[done + n];
            for (int j = 0; j < kLines; ++j) {
                // At a delay of one sample the next frame reads this value, so frames must run in
                // order.
                run.write[j][n] = rationalTanh(kReverbMixScale * y[j] + kReverbInputSign[j] * x);
            }
        }
        finishReverbNetworkRun(lines, run.frames);
        done += run.frames;
    }
    std::copy(damping, damping + kLines, lines.damping);
}

ReverbNetworkLoop reverbNetworkLoopFor(dsp::SimdPath path) {
#if SPOOLCRAFT_TARGET_X86_64
    // Tested before SSE2, so a path passing both tests gets the AVX loop.
    if (dsp::runsAvx(path)) {
        return runReverbNetworkAvx;
    }
#endif
#if SPOOLCRAFT_SSE2_HERE
    if (dsp::runsSse2(path)) {
        return runReverbNetworkSse2;
    }
#endif
#if SPOOLCRAFT_TARGET_ARM
    if (path == dsp::SimdPath::Neon) {
        return runReverbNetworkNeon;
    }
#endif
    return runReverbNetworkPlain;
}

}  // namespace spoolcraft
