// The pitch ratios with NEON on 32-bit ARM, where GCC keeps the plain loop on scalar VFP
// (it vectorises float arithmetic for that NEON only under -ffast-math). The same
// operations in the same order as the plain functions (dsp/FastMath.h), on four voices at
// once: NEON's multiply-accumulate rounds the product before the add, as the VFP code
// does, so the ratios come out the same bit for bit. NEON flushes subnormals to zero, which
// none of these values come near (phases are multiples of 2^-24 or zero, and cents are
// far from the extremes). The divisions by 1200 stay IEEE divisions, lane by lane on VFP,
// since NEON has no division. Only this file is compiled for NEON there.
#include "voices/PitchRatios.h"

#if defined(__arm__) && defined(__ARM_NEON)
#include <arm_neon.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "dsp/FastMath.h"

namespace spoolcraft::pitch {

namespace {

using dsp::fastmath_detail::kExp2Series;
using dsp::fastmath_detail::kRoundingBias;
using dsp::fastmath_detail::kSinOfTurnsSeries;

// (x + bias) - bias: the nearest whole number, for magnitudes below 2^22.
inline float32x4_t nearestWhole(float32x4_t x) {
    const float32x4_t bias = vdupq_n_f32(kRoundingBias);
    return vsubq_f32(vaddq_f32(x, bias), bias);
}

// dsp::fastSinOfTurns. Its folds onto [-1/4, 1/4] turn (r > 1/4 to 1/2 - r, r < -1/4 to
// -1/2 - r) are the same as sign(r) * min(|r|, 1/2 - |r|) on [-1/2, 1/2], all exact; written
// so, without the float compares GCC would take out of NEON here.
inline float32x4_t sinOfTurns(float32x4_t turns) {
    const float32x4_t r = vsubq_f32(turns, nearestWhole(turns));
    const float32x4_t magnitude = vabsq_f32(r);
    const float32x4_t folded = vminq_f32(magnitude, vsubq_f32(vdupq_n_f32(0.5f), magnitude));
    const uint32x4_t sign = vdupq_n_u32(0x80000000u);
    const float32x4_t q = vbslq_f32(sign, r, folded);
    const float32x4_t s = vmulq_f32(q, q);
    float32x4_t p = vdupq_n_f32(kSinOfTurnsSeries[0]);
    for (size_t k = 1; k < std::size(kSinOfTurnsSeries); ++k) p = vmlaq_f32(vdupq_n_f32(kSinOfTurnsSeries[k]), p, s);
    return vmulq_f32(q, p);
}

// dsp::fastExp2, for arguments that are not NaN (its clamp is then a max and a min).
inline float32x4_t exp2Of(float32x4_t x) {
    x = vminq_f32(vmaxq_f32(x, vdupq_n_f32(-126.0f)), vdupq_n_f32(127.0f));
    const float32x4_t whole = nearestWhole(x);
    const float32x4_t f = vsubq_f32(x, whole);
    float32x4_t p = vdupq_n_f32(kExp2Series[0]);
    for (size_t k = 1; k < std::size(kExp2Series); ++k) p = vmlaq_f32(vdupq_n_f32(kExp2Series[k]), p, f);
    const int32x4_t exponent = vaddq_s32(vcvtq_s32_f32(whole), vdupq_n_s32(127));
    return vmulq_f32(p, vreinterpretq_f32_s32(vshlq_n_s32(exponent, 23)));
}

}  // namespace

void pitchRatiosNeon(const float* wowPhase, const float* flutterPhase, const float* drift, int count,
                     PitchTerms terms, float* ratio) {
    const float32x4_t base = vdupq_n_f32(terms.baseCents);
    const float32x4_t depth = vdupq_n_f32(terms.flutterDepthCents);
    const float32x4_t age = vdupq_n_f32(terms.age);
    for (int i = 0; i < count; i += 4) {
        const float32x4_t w = sinOfTurns(vld1q_f32(wowPhase + i));
        const float32x4_t f = sinOfTurns(vld1q_f32(flutterPhase + i));
        // base + depth * f + age * (2.5 f + 7 w + 8 drift), in that order.
        const float32x4_t wobble =
            vmlaq_f32(vmlaq_f32(vmulq_f32(f, vdupq_n_f32(2.5f)), w, vdupq_n_f32(7.0f)), vld1q_f32(drift + i),
                      vdupq_n_f32(8.0f));
        float cents[4];
        vst1q_f32(cents, vmlaq_f32(vmlaq_f32(base, depth, f), age, wobble));
        for (float& c : cents) c /= 1200.0f;
        vst1q_f32(ratio + i, exp2Of(vld1q_f32(cents)));
    }
}

}  // namespace spoolcraft::pitch
#endif
