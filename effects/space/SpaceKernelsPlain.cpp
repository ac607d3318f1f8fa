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

SpaceKernels spaceKernelsFor(dsp::SimdPath path) {
#if SPOOLCRAFT_SSE2_HERE
    if (dsp::runsSse2(path)) {
        return spaceKernelsSse2();
    }
#endif
#if SPOOLCRAFT_TARGET_ARM
    if (path == dsp::SimdPath::Neon) {
        return spaceKernelsNeon();
    }
#endif
    return spaceKernelsPlain();
}

}  // namespace spoolcraft
