// The pitch ratios with NEON, four voices at once, with the operations of the plain
// functions (dsp/FastMath.h) in their order, so the ratios come out the same bit for bit.
// On 32-bit ARM GCC keeps the plain loop on scalar VFP (it vectorises float arithmetic for
// that NEON only under -ffast-math). NEON's multiply-accumulate there rounds the product
// before the add, as the VFP code does; NEON flushes subnormals to zero, which none of
// these values come near (phases are multiples of 2^-24 or zero, and cents are far from
// the extremes); the divisions by 1200 stay IEEE divisions, lane by lane on VFP, since that
// NEON has none. Only this file is compiled for NEON there.
// On 64-bit ARM GCC vectorises the plain loop itself but keeps its compares and selects
// exact for NaN at a high price; here every a * b + c of the plain pass is the fused
// multiply-add the voices' rule makes of it there (CMakeLists.txt), the folds are as on 32-bit ARM, and the
// clamp takes maxNum and minNum, which give -126 for NaN as the plain clamp does.
#include "voices/PitchRatios.h"

#if defined(__aarch64__) || (defined(__arm__) && defined(__ARM_NEON))
#include <arm_neon.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "dsp/FastMath.h"
#include "dsp/NeonMultiplyAdd.h"

namespace spoolcraft::pitch {

namespace {

using dsp::fastmath_detail::kExp2Series;
using dsp::fastmath_detail::kRoundingBias;
using dsp::fastmath_detail::kSinOfTurnsSeries;

using dsp::multiplyAdd;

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
    for (size_t k = 1; k < std::size(kSinOfTurnsSeries); ++k) p = multiplyAdd(vdupq_n_f32(kSinOfTurnsSeries[k]), p, s);
    return vmulq_f32(q, p);
}

// dsp::fastExp2; on 32-bit ARM for arguments that are not NaN (its clamp is then a max
// and a min).
inline float32x4_t exp2Of(float32x4_t x) {
#if defined(__aarch64__)
    x = vminnmq_f32(vmaxnmq_f32(x, vdupq_n_f32(-126.0f)), vdupq_n_f32(127.0f));
#else
    x = vminq_f32(vmaxq_f32(x, vdupq_n_f32(-126.0f)), vdupq_n_f32(127.0f));
#endif
    const float32x4_t whole = nearestWhole(x);
    const float32x4_t f = vsubq_f32(x, whole);
    float32x4_t p = vdupq_n_f32(kExp2Series[0]);
    for (size_t k = 1; k < std::size(kExp2Series); ++k) p = multiplyAdd(vdupq_n_f32(kExp2Series[k]), p, f);
    const int32x4_t exponent = vaddq_s32(vcvtq_s32_f32(whole), vdupq_n_s32(127));
    return vmulq_f32(p, vreinterpretq_f32_s32(vshlq_n_s32(exponent, 23)));
}

}  // namespace

void pitchRatiosNeon(const float* wowPhase, const float* flutterPhase, const float* drift, int count, PitchTerms terms,
                     float* ratio) {
    const float32x4_t base = vdupq_n_f32(terms.baseCents);
    const float32x4_t depth = vdupq_n_f32(terms.flutterDepthCents);
    const float32x4_t age = vdupq_n_f32(terms.age);
    for (int i = 0; i < count; i += 4) {
        const float32x4_t w = sinOfTurns(vld1q_f32(wowPhase + i));
        const float32x4_t f = sinOfTurns(vld1q_f32(flutterPhase + i));
        // base + depth * f + age * (2.5 f + 7 w + 8 drift), in that order.
        const float32x4_t wobble = multiplyAdd(multiplyAdd(vmulq_f32(w, vdupq_n_f32(7.0f)), f, vdupq_n_f32(2.5f)),
                                               vld1q_f32(drift + i), vdupq_n_f32(8.0f));
        const float32x4_t cents = multiplyAdd(multiplyAdd(base, depth, f), age, wobble);
#if defined(__aarch64__)
        vst1q_f32(ratio + i, exp2Of(vdivq_f32(cents, vdupq_n_f32(1200.0f))));
#else
        float lanes[4];
        vst1q_f32(lanes, cents);
        for (float& c : lanes) c /= 1200.0f;
        vst1q_f32(ratio + i, exp2Of(vld1q_f32(lanes)));
#endif
    }
}

}  // namespace spoolcraft::pitch
#endif
