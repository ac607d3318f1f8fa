// sum + x * y on four lanes, as the plain code compiles there: fused on 64-bit ARM, rounded
// twice on 32-bit ARM (NEON's multiply-accumulate rounds the product before the add, as
// the VFP code does). On 32-bit ARM only for files of spoolcraft_simd_sources.
#pragma once

#include "dsp/Target.h"

#if SPOOLCRAFT_NEON_HERE

#include <arm_neon.h>

#include "dsp/IsaNamespace.h"

namespace dsp {

SPOOLCRAFT_ISA_BEGIN

[[gnu::always_inline]] inline float32x4_t multiplyAdd(float32x4_t sum, float32x4_t x, float32x4_t y) {
#if SPOOLCRAFT_TARGET_AARCH64
    return vfmaq_f32(sum, x, y);
#else
    return vmlaq_f32(sum, x, y);
#endif
}

SPOOLCRAFT_ISA_END

}  // namespace dsp

#endif
