// Four IEEE divisions for NEON code. aarch64 divides vectors. 32-bit ARM's vector unit has no
// divide: each lane divides on VFP, exactly as scalar code would. GCC moves every lane
// through a core register for vdiv when left to itself; pinned to q0 and q1, the four lanes
// are s0-s3 and s4-s7 and the division is four instructions. On 32-bit ARM only for files of
// spoolcraft_simd_sources.
#pragma once

#if defined(__aarch64__) || (defined(__ARM_NEON) && defined(__arm__))

#include <arm_neon.h>

#include "dsp/IsaNamespace.h"

namespace spoolcraft {

SPOOLCRAFT_ISA_BEGIN

[[gnu::always_inline]] inline float32x4_t divideLanes(float32x4_t dividend, float32x4_t divisor) {
#if defined(__aarch64__)
    return vdivq_f32(dividend, divisor);
#else
    register float32x4_t a asm("q0") = dividend;
    register float32x4_t b asm("q1") = divisor;
    asm("vdiv.f32 s0, s0, s4\n\t"
        "vdiv.f32 s1, s1, s5\n\t"
        "vdiv.f32 s2, s2, s6\n\t"
        "vdiv.f32 s3, s3, s7"
        : "+w"(a)
        : "w"(b));
    return a;
#endif
}

SPOOLCRAFT_ISA_END

}  // namespace spoolcraft

#endif
