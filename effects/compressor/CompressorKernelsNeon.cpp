/*
 * Computes the compressor's peak levels, target gains and final gain application in four-lane
 * vectors. The small helpers rebuild the scalar logarithm, power of two and knee curve, and
 * targetGainsNeon chains them: envelope to dB over the threshold, to gain change in dB, to linear
 * gain. The caller runs the recursive detector between peakLevelsNeon and targetGainsNeon, and the
 * gain smoothing before applyGainsNeon. No state is kept here; the block's values come in as
 * arguments.
 */
#include "effects/compressor/CompressorKernels.h"

#if defined(__aarch64__) || (defined(__ARM_NEON) && defined(__arm__))

#include <arm_neon.h>

#include <cmath>
#include <cstdint>

#include "dsp/FastMath.h"
#include "dsp/NeonDivide.h"

namespace spoolcraft::compressorkernels {

namespace {

// The constants of dsp::fastLog2, dsp::fastExp2 and the compressor's knee, spelled as they
// are there; the operations below follow those functions step by step.
constexpr float kSmallestNormal = 1.17549435e-38f;
// The bits of the square root of one half, the lower end of the range log2Of reduces its mantissa
// to.
constexpr uint32_t kSqrtHalfBits = 0x3f3504f3u;
constexpr float kHalfKneeDb = 3.0f;

// Lanes where a > b. GCC keeps vcgtq_f32 on scalar VFP compares unless fast math is on (NEON
// treats subnormal inputs as zero); none of the values compared here is subnormal.
inline uint32x4_t greater(float32x4_t a, float32x4_t b) {
#if defined(__aarch64__)
    return vcgtq_f32(a, b);
#else
    uint32x4_t result;
    // The assembly forces the vector compare; a lane becomes all ones when a > b, and zero
    // otherwise or when either is NaN.
    asm("vcgt.f32 %q0, %q1, %q2" : "=w"(result) : "w"(a), "w"(b));
    return result;
#endif
}

// 32-bit NEON has no float division: there each lane divides on VFP, as the scalar loop does.
inline float32x4_t divide(float32x4_t a, float32x4_t b) { return divideLanes(a, b); }

inline float32x4_t divide(float32x4_t a, float b) { return divide(a, vdupq_n_f32(b)); }

// One Horner step, p * x + c, with the product rounded before the sum; a fused operation could
// change the last bit.
inline float32x4_t mulAdd(float32x4_t p, float32x4_t x, float c) { return vaddq_f32(vmulq_f32(p, x), vdupq_n_f32(c)); }

// "x > bound ? x : bound" and "x < bound ? x : bound", NaN giving the bound, as in the scalar code.
inline float32x4_t aboveOr(float32x4_t x, float bound) {
    const float32x4_t b = vdupq_n_f32(bound);
    return vbslq_f32(greater(x, b), x, b);
}
inline float32x4_t belowOr(float32x4_t x, float bound) {
    const float32x4_t b = vdupq_n_f32(bound);
    return vbslq_f32(greater(b, x), x, b);
}

// Splits x into 2^e * m with m between about 0.707 and 1.414, then adds e to a polynomial for
// log2(m) in t = (m - 1) / (m + 1). For x = 8, e is 3 and m is 1, so t is 0 and the result is
// exactly 3.
inline float32x4_t log2Of(float32x4_t x) {
    x = aboveOr(x, kSmallestNormal);
    const uint32x4_t bits = vreinterpretq_u32_f32(x);
    // The shift must be arithmetic so that it rounds down for small x: 0.5 gives e = -1 and m = 1,
    // hence -1.
    const int32x4_t e = vshrq_n_s32(vreinterpretq_s32_u32(vsubq_u32(bits, vdupq_n_u32(kSqrtHalfBits))), 23);
    const float32x4_t m = vreinterpretq_f32_u32(vsubq_u32(bits, vshlq_n_u32(vreinterpretq_u32_s32(e), 23)));
    const float32x4_t one = vdupq_n_f32(1.0f);
    const float32x4_t t = divide(vsubq_f32(m, one), vaddq_f32(m, one));
    const float32x4_t s = vmulq_f32(t, t);
    float32x4_t g = vdupq_n_f32(0.5957596069010724f);
    g = mulAdd(g, s, 0.9615889466940929f);
    g = mulAdd(g, s, 2.8853904219618323f);
    return vaddq_f32(vcvtq_f32_s32(e), vmulq_f32(t, g));
}

// Splits x into a nearest whole number and a remainder f, and multiplies a polynomial for 2^f by
// 2^whole. For x = 3.25, f is 0.25, the polynomial gives about 1.189 and the result is about 9.51.
inline float32x4_t exp2Of(float32x4_t x) {
    // With these bounds the biased exponent below stays within 1 to 254, so the shifted bits
    // always form a normal float.
    x = belowOr(aboveOr(x, -126.0f), 127.0f);
    const float32x4_t bias = vdupq_n_f32(dsp::fastmath_detail::kRoundingBias);
    const float32x4_t whole = vsubq_f32(vaddq_f32(x, bias), bias);
    const float32x4_t f = vsubq_f32(x, whole);
    float32x4_t p = vdupq_n_f32(1.5461444695632573e-4f);
    p = mulAdd(p, f, 1.3400428177416093e-3f);
    p = mulAdd(p, f, 9.618056678532362e-3f);
    p = mulAdd(p, f, 5.550327226670846e-2f);
    p = mulAdd(p, f, 2.402265092228873e-1f);
    p = mulAdd(p, f, 6.931472067028324e-1f);
    p = mulAdd(p, f, 1.0f);
    const int32x4_t exponent = vaddq_s32(vcvtq_s32_f32(whole), vdupq_n_s32(127));
    return vmulq_f32(p, vreinterpretq_f32_u32(vshlq_n_u32(vreinterpretq_u32_s32(exponent), 23)));
}

// For ratio 3 the knee factor is -2/3: overDb 0 gives -0.5 dB, and at 3 the knee gives 36 * (-2/3)
// / 12 = -2, the same as the full curve's -(3 - 1), so the pieces meet.
inline float32x4_t gainCurveDb(float32x4_t overDb, float ratio, float kneeFactor) {
    const float32x4_t full = vnegq_f32(vsubq_f32(overDb, divide(overDb, ratio)));
    const float32x4_t k = vaddq_f32(overDb, vdupq_n_f32(kHalfKneeDb));
    const float32x4_t knee = divide(vmulq_f32(vmulq_f32(k, k), vdupq_n_f32(kneeFactor)), 12.0f);
    float32x4_t gainDb = vdupq_n_f32(0.0f);
    gainDb = vbslq_f32(greater(overDb, vdupq_n_f32(-kHalfKneeDb)), knee, gainDb);
    // This select has to come second: levels above the knee also pass the first compare and hold
    // the knee value until replaced here.
    gainDb = vbslq_f32(greater(overDb, vdupq_n_f32(kHalfKneeDb)), full, gainDb);
    return gainDb;
}

}  // namespace

void peakLevelsNeon(const float* left, const float* right, float* levels, int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const float32x4_t a = vabsq_f32(vld1q_f32(left + i));
        const float32x4_t b = vabsq_f32(vld1q_f32(right + i));
        // a stays unless b is strictly larger, so a NaN in the left channel is kept and one in the
        // right is passed over, as in the tail.
        vst1q_f32(levels + i, vbslq_f32(greater(b, a), b, a));
    }
    for (; i < count; ++i) {
        const float a = std::fabs(left[i]);
        const float b = std::fabs(right[i]);
        levels[i] = a < b ? b : a;
    }
}

// There is no scalar tail: a count of 5 reads and writes lanes 0 to 7. The compressor's stretches
// of at most 64 frames fit, since 64 is itself a multiple of four.
void targetGainsNeon(const float* levels, float* gains, int count, const CompressorBlockValues& values) {
    // Keeps silence finite: an envelope of 0 becomes about -180 dB, far below the knee at usual
    // thresholds. It must equal the offset in targetGain.
    const float32x4_t tiny = vdupq_n_f32(1e-9f);
    const float32x4_t dbPerLog2 = vdupq_n_f32(dsp::kDecibelsPerLog2);
    const float32x4_t threshold = vdupq_n_f32(values.thresholdDb);
    // Turns dB into a power of two, since 10^(dB / 20) is 2^(dB * log2(10) / 20): -6 dB becomes
    // about -0.997, a gain near 0.501.
    const float32x4_t log2PerDb = vdupq_n_f32(dsp::kLog2Of10 / 20.0f);
    for (int i = 0; i < count; i += 4) {
        const float32x4_t envelope = vld1q_f32(levels + i);
        const float32x4_t overDb = vsubq_f32(vmulq_f32(dbPerLog2, log2Of(vaddq_f32(envelope, tiny))), threshold);
        const float32x4_t gainDb = gainCurveDb(overDb, values.ratio, values.kneeFactor);
        vst1q_f32(gains + i, exp2Of(vmulq_f32(gainDb, log2PerDb)));
    }
}

// Make-up gain is multiplied in first, then the frame's gain, in lanes and tail alike; another
// grouping could round differently.
void applyGainsNeon(float* left, float* right, const float* gains, float makeupGain, int count) {
    const float32x4_t makeup = vdupq_n_f32(makeupGain);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const float32x4_t g = vld1q_f32(gains + i);
        vst1q_f32(left + i, vmulq_f32(vmulq_f32(vld1q_f32(left + i), makeup), g));
        vst1q_f32(right + i, vmulq_f32(vmulq_f32(vld1q_f32(right + i), makeup), g));
    }
    for (; i < count; ++i) {
        left[i] = left[i] * makeupGain * gains[i];
        right[i] = right[i] * makeupGain * gains[i];
    }
}

}  // namespace spoolcraft::compressorkernels

#endif
