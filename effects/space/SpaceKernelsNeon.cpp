// The space kernels four samples wide with NEON. The clip compares magnitudes and selects,
// so that NaN passes as in the plain loop (NEON's min and max would turn it into a limit),
// and because GCC's 32-bit arm_neon.h writes vcltq_f32 and vcgtq_f32 as plain vector
// comparisons, which it splits into scalar VFP compares unless -ffast-math is on. On 32-bit
// ARM a SIMD file (spoolcraft_simd_sources): intrinsics and the ISA-tagged scalar steps only.
#include "effects/space/SpaceKernels.h"

#if defined(__aarch64__) || defined(__arm__)

#include <arm_neon.h>

namespace spoolcraft {

namespace {

void clipNeon(float* samples, int numFrames) {
    const float32x4_t high = vdupq_n_f32(1.5f);
    const uint32x4_t signBit = vdupq_n_u32(0x80000000u);
    const float32x4_t k = vdupq_n_f32(0.14814815f);
    int i = 0;
    for (; i + 4 <= numFrames; i += 4) {
        const float32x4_t x = vld1q_f32(samples + i);
        // x < -1.5 gives -1.5 and x > 1.5 gives 1.5: |x| > 1.5 gives 1.5 with x's sign.
        const uint32x4_t sign = vandq_u32(vreinterpretq_u32_f32(x), signBit);
        const float32x4_t limit = vreinterpretq_f32_u32(vorrq_u32(sign, vreinterpretq_u32_f32(high)));
        const float32x4_t c = vbslq_f32(vcagtq_f32(x, high), limit, x);
        vst1q_f32(samples + i, vsubq_f32(c, vmulq_f32(vmulq_f32(vmulq_f32(k, c), c), c)));
    }
    for (; i < numFrames; ++i) {
        samples[i] = spaceOutputClip(samples[i]);
    }
}

void allpassNeon(float* samples, float* delayed, int numFrames, float coefficient) {
    const float32x4_t c = vdupq_n_f32(coefficient);
    int i = 0;
    for (; i + 4 <= numFrames; i += 4) {
        const float32x4_t u = vld1q_f32(samples + i);
        const float32x4_t v = vsubq_f32(vld1q_f32(delayed + i), vmulq_f32(c, u));
        vst1q_f32(delayed + i, vaddq_f32(u, vmulq_f32(c, v)));
        vst1q_f32(samples + i, v);
    }
    for (; i < numFrames; ++i) {
        samples[i] = allpassStep(samples[i], delayed[i], coefficient);
    }
}

}  // namespace

SpaceKernels spaceKernelsNeon() { return {clipNeon, allpassNeon}; }

}  // namespace spoolcraft

#endif
