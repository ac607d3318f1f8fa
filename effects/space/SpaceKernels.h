// The space effects' sample-by-sample loops that carry nothing from one sample to the next:
// the cubic output clip of SpaceEngine and one wrap-free run of an all-pass diffuser. The
// plain loops are the reference; the SIMD loops run four samples wide with the same
// operations in the same order, NaN included, and are tested against them
// (tests/effects/SpaceKernelsTest.cpp, and through the whole reverb in ReverbSimdTest.cpp).
// A stage picks its table once, in prepare.
#pragma once

#include "dsp/IsaNamespace.h"
#include "dsp/SimdPath.h"

namespace spoolcraft {

SPOOLCRAFT_ISA_BEGIN

// Cubic soft clip: x - (4/27) x^3, meeting +-1 with zero slope at +-1.5 and flat beyond.
// The cubic of the input held to +-1.5 is exactly +-1 there, so beyond it the result is the
// same as a branch to +-1 (checked for every float).
inline float spaceOutputClip(float x) {
    const float above = x < -1.5f ? -1.5f : x;
    const float c = above > 1.5f ? 1.5f : above;
    return c - 0.14814815f * c * c * c;
}

// One all-pass step: the delayed value v out, u + coefficient v back in its place.
inline float allpassStep(float u, float& delayed, float coefficient) {
    const float v = delayed - coefficient * u;
    delayed = u + coefficient * v;
    return v;
}

SPOOLCRAFT_ISA_END

struct SpaceKernels {
    // samples[i] = spaceOutputClip(samples[i]).
    void (*clip)(float* samples, int numFrames);
    // samples[i] = allpassStep(samples[i], delayed[i], coefficient): a run of a diffuser
    // whose buffer does not wrap, every value in it written a whole length before.
    void (*allpass)(float* samples, float* delayed, int numFrames, float coefficient);
};

SpaceKernels spaceKernelsPlain();
#if defined(__SSE2__)
SpaceKernels spaceKernelsSse2();
#endif
#if defined(__aarch64__) || defined(__arm__)
SpaceKernels spaceKernelsNeon();
#endif
// The table for the path; a path this build has no loops for gets the plain ones.
SpaceKernels spaceKernelsFor(dsp::SimdPath path);

}  // namespace spoolcraft
