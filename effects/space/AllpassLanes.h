// A wrap-free run of an all-pass diffuser four samples at a time, written once in the lane
// vocabulary (dsp/Lanes.h) for the SSE2 and the NEON kernels: each lane takes allpassStep's
// operations in the same order, so the run matches the plain loop bit for bit. Only for the
// files of the SIMD kernels, which have the vectors.
#pragma once

#include "dsp/IsaNamespace.h"
#include "dsp/Lanes.h"
#include "effects/space/SpaceKernels.h"

namespace spoolcraft {

SPOOLCRAFT_ISA_BEGIN

[[gnu::always_inline]] inline void allpassLanes(float* samples, float* delayed, int numFrames, float coefficient) {
    using namespace dsp::lanes;
    const Quad c = splat(coefficient);
    int i = 0;
    for (; i + 4 <= numFrames; i += 4) {
        const Quad u = loadLanes(samples + i);
        const Quad v = sub(loadLanes(delayed + i), mul(c, u));
        storeLanes(delayed + i, add(u, mul(c, v)));
        storeLanes(samples + i, v);
    }
    for (; i < numFrames; ++i) {
        samples[i] = allpassStep(samples[i], delayed[i], coefficient);
    }
}

SPOOLCRAFT_ISA_END

}  // namespace spoolcraft
