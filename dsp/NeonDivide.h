// Four IEEE divisions for NEON code. aarch64 divides vectors. 32-bit ARM's vector unit has no
// divide: each lane divides on VFP, exactly as scalar code would, and the lanes of q0 and q1
// are s0-s3 and s4-s7, so pinned there the division is four instructions (GCC 12 otherwise
// moves every lane through a core register). On 32-bit ARM only for files of
// spoolcraft_simd_sources.
#pragma once

#if defined(__aarch64__) || (defined(__ARM_NEON) && defined(__arm__))

#include <arm_neon.h>

#include "dsp/InlineAsm.h"
#include "dsp/IsaNamespace.h"

namespace spoolcraft {

SPOOLCRAFT_ISA_BEGIN

#if !defined(__aarch64__)
// The lanes one by one: the assembly's intrinsics twin.
[[gnu::always_inline]] inline float32x4_t divideLanesByLane(float32x4_t dividend, float32x4_t divisor) {
    float32x4_t quotient = dividend;
    quotient = vsetq_lane_f32(vgetq_lane_f32(dividend, 0) / vgetq_lane_f32(divisor, 0), quotient, 0);
    quotient = vsetq_lane_f32(vgetq_lane_f32(dividend, 1) / vgetq_lane_f32(divisor, 1), quotient, 1);
    quotient = vsetq_lane_f32(vgetq_lane_f32(dividend, 2) / vgetq_lane_f32(divisor, 2), quotient, 2);
    return vsetq_lane_f32(vgetq_lane_f32(dividend, 3) / vgetq_lane_f32(divisor, 3), quotient, 3);
}

[[gnu::always_inline]] inline float32x4_t divideLanesAsm(float32x4_t dividend, float32x4_t divisor) {
    register float32x4_t a asm("q0") = dividend;
    register float32x4_t b asm("q1") = divisor;
    asm("vdiv.f32 s0, s0, s4\n\t"
        "vdiv.f32 s1, s1, s5\n\t"
        "vdiv.f32 s2, s2, s6\n\t"
        "vdiv.f32 s3, s3, s7"
        : "+w"(a)
        : "w"(b));
    return a;
}
#endif

[[gnu::always_inline]] inline float32x4_t divideLanes(float32x4_t dividend, float32x4_t divisor) {
#if defined(__aarch64__)
    return vdivq_f32(dividend, divisor);
#elif SPOOLCRAFT_INLINE_ASM
    return divideLanesAsm(dividend, divisor);
#else
    return divideLanesByLane(dividend, divisor);
#endif
}

SPOOLCRAFT_ISA_END

}  // namespace spoolcraft

#endif
