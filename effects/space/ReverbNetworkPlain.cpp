#include <algorithm>

#include "dsp/FlushTiny.h"
#include "effects/space/Hadamard.h"
#include "dsp/RationalTanh.h"
#include "effects/space/ReverbNetwork.h"
#include "effects/space/ReverbNetworkConstants.h"
#include "effects/space/ReverbNetworkRun.h"

namespace spoolcraft {

void runReverbNetworkPlain(ReverbNetworkLines& lines, const ReverbNetworkBlock& block, const ReverbNetworkFrames& frames) {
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
                const float tap = a + (run.older[i] - a) * run.fraction[i];
                run.older[i] = a;
                damping[i] = flushTiny(damping[i] + block.dampingCoefficient * (tap - damping[i]));
                y[i] = block.gain[i] * damping[i];
            }
            float* out = frames.outputPairs + 2 * (done + n);
            out[0] = 0.5f * (y[0] - y[2] + y[4] - y[6]);
            out[1] = 0.5f * (y[1] - y[3] + y[5] - y[7]);

            hadamard8(y);
            const float x = frames.input[done + n];
            for (int j = 0; j < kLines; ++j) {
                run.write[j][n] = rationalTanh(kReverbMixScale * y[j] + kReverbInputSign[j] * x);
            }
        }
        finishReverbNetworkRun(lines, run.frames);
        done += run.frames;
    }
    std::copy(damping, damping + kLines, lines.damping);
}

void runReverbNetwork(dsp::SimdPath path, ReverbNetworkLines& lines, const ReverbNetworkBlock& block,
                      const ReverbNetworkFrames& frames) {
    switch (path) {
#if defined(__x86_64__)
        // A load and a bit test of what libgcc found at start-up: cheap once per run.
        case dsp::SimdPath::Sse2:
            return reverbNetworkAvxRuns() ? runReverbNetworkAvx(lines, block, frames)
                                          : runReverbNetworkSse2(lines, block, frames);
#elif defined(__SSE2__)
        case dsp::SimdPath::Sse2: return runReverbNetworkSse2(lines, block, frames);
#endif
#if defined(__aarch64__) || defined(__arm__)
        case dsp::SimdPath::Neon: return runReverbNetworkNeon(lines, block, frames);
#endif
        default: return runReverbNetworkPlain(lines, block, frames);
    }
}

}  // namespace spoolcraft
