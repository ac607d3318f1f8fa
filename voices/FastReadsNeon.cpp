// The chunk reads with NEON: always present on 64-bit ARM; on 32-bit ARM this file alone is
// compiled for NEON and only runs where the processor reports it. See FastReads.h for the
// arithmetic.
#include "voices/FastReads.h"

#if defined(__ARM_NEON)
#include <arm_neon.h>

namespace spoolcraft::fastreads {

namespace {

// A multiply-add; fused where the instruction set has it.
inline float32x4_t multiplyAdd(float32x4_t sum, float32x4_t x, float32x4_t y) {
#if defined(__aarch64__)
    return vfmaq_f32(sum, x, y);
#else
    return vmlaq_f32(sum, x, y);
#endif
}

// Four frames of one sound, already scaled by its gain.
inline float32x4_t readFour(const int16_t* base, uint32x4_t r, float32x4_t gain) {
    const float32x4_t x = vcvtq_n_f32_u32(vandq_u32(r, vdupq_n_u32(0xFFFFFF)), 24);
    const uint32x4_t index = vshrq_n_u32(r, 24);
    // One deinterleaving load per frame puts its taps a b d e into lane f of four vectors.
    int16x4x4_t taps = {{vdup_n_s16(0), vdup_n_s16(0), vdup_n_s16(0), vdup_n_s16(0)}};
    taps = vld4_lane_s16(base + vgetq_lane_u32(index, 0), taps, 0);
    taps = vld4_lane_s16(base + vgetq_lane_u32(index, 1), taps, 1);
    taps = vld4_lane_s16(base + vgetq_lane_u32(index, 2), taps, 2);
    taps = vld4_lane_s16(base + vgetq_lane_u32(index, 3), taps, 3);
    const int16x4_t a = taps.val[0];
    const int16x4_t b = taps.val[1];
    const int16x4_t d = taps.val[2];
    const int16x4_t e = taps.val[3];
    const int32x4_t c1 = vsubl_s16(d, a);
    const int32x4_t c3 = vmlaq_n_s32(vsubl_s16(e, a), vsubl_s16(b, d), 3);
    // 2a + 4d - 5b - e = (a + d - 2b) - c3
    const int32x4_t c2 = vsubq_s32(vmlsl_n_s16(vaddl_s16(a, d), b, 2), c3);
    const int32x4_t b2 = vshll_n_s16(b, 1);
    float32x4_t v = multiplyAdd(vcvtq_f32_s32(c2), x, vcvtq_f32_s32(c3));
    v = multiplyAdd(vcvtq_f32_s32(c1), x, v);
    v = multiplyAdd(vcvtq_f32_s32(b2), x, v);
    return vmulq_f32(v, gain);
}

inline uint32x4_t startPositions(const FastRead& read) {
    const uint32_t p = read.position;
    const uint32_t s = read.step;
    const uint32_t lanes[4] = {p, p + s, p + 2 * s, p + 3 * s};
    return vld1q_u32(lanes);
}

// One loop per output form, so that nothing is decided per group.
template <bool kPanned>
void addReads(const FastRead* reads, int readCount, int groups, float panLeft, float panRight, float* left,
              float* right) {
    const float32x4_t pl = vdupq_n_f32(panLeft);
    const float32x4_t pr = vdupq_n_f32(panRight);
    const auto store = [&](int g, float32x4_t v) {
        if constexpr (kPanned) {
            vst1q_f32(left + 4 * g, multiplyAdd(vld1q_f32(left + 4 * g), pl, v));
            vst1q_f32(right + 4 * g, multiplyAdd(vld1q_f32(right + 4 * g), pr, v));
        } else {
            vst1q_f32(left + 4 * g, vaddq_f32(vld1q_f32(left + 4 * g), v));
        }
    };
    const int16_t* const baseA = reads[0].base;
    uint32x4_t ra = startPositions(reads[0]);
    const uint32x4_t stepA = vdupq_n_u32(4 * reads[0].step);
    const float32x4_t gainA = vdupq_n_f32(reads[0].gain);
    if (readCount == 1) {
        for (int g = 0; g < groups; ++g) {
            store(g, readFour(baseA, ra, gainA));
            ra = vaddq_u32(ra, stepA);
        }
        return;
    }
    const int16_t* const baseB = reads[1].base;
    uint32x4_t rb = startPositions(reads[1]);
    const uint32x4_t stepB = vdupq_n_u32(4 * reads[1].step);
    const float32x4_t gainB = vdupq_n_f32(reads[1].gain);
    for (int g = 0; g < groups; ++g) {
        store(g, vaddq_f32(readFour(baseA, ra, gainA), readFour(baseB, rb, gainB)));
        ra = vaddq_u32(ra, stepA);
        rb = vaddq_u32(rb, stepB);
    }
}

}  // namespace

void readsNeon(const FastRead* reads, int readCount, int groups, float panLeft, float panRight, float* left,
               float* right) {
    if (right == nullptr) {
        addReads<false>(reads, readCount, groups, panLeft, panRight, left, right);
    } else {
        addReads<true>(reads, readCount, groups, panLeft, panRight, left, right);
    }
}

}  // namespace spoolcraft::fastreads
#endif
