/*
 * Runs the clip and the all-pass step one sample at a time, and maps a SIMD path to the table of
 * loops a stage then calls.
 */
#include "effects/space/SpaceKernels.h"

namespace spoolcraft {

namespace {

void clipPlain(float* samples, int numFrames) {
    for (int i = 0; i < numFrames; ++i) {
        samples[i] = spaceOutputClip(samples[i]);
    }
}

void allpassPlain(float* samples, float* delayed, int numFrames, float coefficient) {
    for (int i = 0; i < numFrames; ++i) {
        samples[i] = allpassStep(samples[i], delayed[i], coefficient);
    }
}

}  // namespace

SpaceKernels spaceKernelsPlain() { return {clipPlain, allpassPlain}; }

// A SIMD case is compiled only where its loops exist, so the remaining paths reach default.
SpaceKernels spaceKernelsFor(dsp::SimdPath path) {
    switch (path) {
#if defined(__SSE2__)
        case dsp::SimdPath::Sse2: return spaceKernelsSse2();
#endif
#if defined(__aarch64__) || defined(__arm__)
        case dsp::SimdPath::Neon: return spaceKernelsNeon();
#endif
        default: return spaceKernelsPlain();
    }
}

}  // namespace spoolcraft
