// The feedback network with NEON: lines 0-3 and 4-7 as two vectors, the plain loop's
// operations in its order. aarch64 always has NEON and divides exactly. On 32-bit ARM this
// is a SIMD file (spoolcraft_simd_sources, compiled with -mfpu=neon while the rest of the
// build stays VFPv3-D16) and runs only where the processor reports NEON; it divides by a
// reciprocal estimate with two Newton steps, within a few ulp of the plain division. Besides
// intrinsics and functions local to this file it uses only the ISA-tagged run planner
// (ReverbNetworkRun.h), so no shared inline code is compiled for NEON under a VFP name.
#include "effects/space/ReverbNetwork.h"

#if SPOOLCRAFT_TARGET_ARM

#include <arm_neon.h>

#include "effects/space/ReverbNetworkConstants.h"
#include "effects/space/ReverbNetworkRun.h"

namespace spoolcraft {

namespace {

inline float32x4_t swapHalves(float32x4_t v) { return vextq_f32(v, v, 2); }

inline float32x4_t constant4(float a, float b, float c, float d) {
    const float values[4] = {a, b, c, d};
    return vld1q_f32(values);
}

// The first two butterfly stages of the 8-point Hadamard transform within four lanes, by
// sums, differences and lane moves: [a + b, a - b, c + d, c - d], then
// [p0 + p2, p1 + p3, p0 - p2, p1 - p3], the plain loop's sums exactly.
inline float32x4_t hadamard4(float32x4_t v) {
    const float32x4_t swapped = vrev64q_f32(v);
    const float32x4_t s1 = vtrnq_f32(vaddq_f32(v, swapped), vsubq_f32(v, swapped)).val[0];
    const float32x4_t halves = swapHalves(s1);
    return vcombine_f32(vget_low_f32(vaddq_f32(s1, halves)), vget_low_f32(vsubq_f32(s1, halves)));
}

// Comparisons by magnitude (vcaltq, vcagtq): GCC's 32-bit arm_neon.h writes vcltq_f32 and
// vcgtq_f32 as plain vector comparisons, which it then splits into scalar VFP compares
// unless -ffast-math is on; the magnitude comparisons stay NEON instructions.
inline float32x4_t flushTiny4(float32x4_t v) {
    return vbslq_f32(vcaltq_f32(v, vdupq_n_f32(1e-15f)), vdupq_n_f32(0.0f), v);
}

// +-1 with the sign of x.
inline float32x4_t unitWithSign(float32x4_t x) {
    const uint32x4_t sign = vandq_u32(vreinterpretq_u32_f32(x), vdupq_n_u32(0x80000000u));
    return vreinterpretq_f32_u32(vorrq_u32(sign, vreinterpretq_u32_f32(vdupq_n_f32(1.0f))));
}

inline float32x4_t divide4(float32x4_t numerator, float32x4_t denominator) {
#if SPOOLCRAFT_TARGET_AARCH64
    return vdivq_f32(numerator, denominator);
#else
    float32x4_t r = vrecpeq_f32(denominator);
    r = vmulq_f32(r, vrecpsq_f32(denominator, r));
    r = vmulq_f32(r, vrecpsq_f32(denominator, r));
    return vmulq_f32(numerator, r);
#endif
}

// rationalTanh's coefficients, packed so that few registers hold them: the loop needs
// nearly all sixteen of 32-bit NEON's for its state.
struct TanhConstants {
    float32x4_t products;  // 378, 17325, 28, 3150
    float32x2_t more;      // 62370, unused
    float32x4_t constantTerm;
    float32x4_t limit;
};

TanhConstants tanhConstants() {
    return {constant4(378.0f, 17325.0f, 28.0f, 3150.0f), vdup_n_f32(62370.0f), vdupq_n_f32(135135.0f),
            vdupq_n_f32(kSaturationLimit)};
}

inline float32x4_t rationalTanh4(float32x4_t x, const TanhConstants& k) {
    const float32x2_t low = vget_low_f32(k.products);
    const float32x2_t high = vget_high_f32(k.products);
    const float32x4_t x2 = vmulq_f32(x, x);
    const float32x4_t x4 = vmulq_f32(x2, x2);
    const float32x4_t x6 = vmulq_f32(x4, x2);
    // A product by a lane is the product by that value, rounded the same.
    const float32x4_t num =
        vaddq_f32(vaddq_f32(vaddq_f32(x6, vmulq_lane_f32(x4, low, 0)), vmulq_lane_f32(x2, low, 1)), k.constantTerm);
    const float32x4_t den = vaddq_f32(
        vaddq_f32(vaddq_f32(vmulq_lane_f32(x6, high, 0), vmulq_lane_f32(x4, high, 1)), vmulq_lane_f32(x2, k.more, 0)),
        k.constantTerm);
    const float32x4_t ratio = divide4(vmulq_f32(x, num), den);
    // x > limit gives 1 and x < -limit gives -1: |x| > limit gives +-1 with x's sign, the
    // same for every x, NaN (neither) included.
    return vbslq_f32(vcagtq_f32(x, k.limit), unitWithSign(x), ratio);
}

struct LineGroup {
    float32x4_t gain;
};

}  // namespace

void runReverbNetworkNeon(ReverbNetworkLines& lines, const ReverbNetworkBlock& block,
                          const ReverbNetworkFrames& frames) {
    LineGroup group[2];
    float32x4_t damping[2];
    for (int g = 0; g < 2; ++g) {
        group[g].gain = vld1q_f32(block.gain + 4 * g);
        damping[g] = vld1q_f32(lines.damping + 4 * g);
    }
    const float32x4_t coefficient = vdupq_n_f32(block.dampingCoefficient);
    const float32x4_t mixScale = vdupq_n_f32(kReverbMixScale);
    const float32x4_t inputSign = vld1q_f32(kReverbInputSign);
    const TanhConstants tanh = tanhConstants();
    const uint32x4_t signBit = vdupq_n_u32(0x80000000u);

    for (int done = 0; done < frames.numFrames;) {
        ReverbNetworkRun run;
        planReverbNetworkRun(lines, block, frames, frames.numFrames - done, run);
        float32x4_t older[2];
        float32x4_t fraction[2];
        for (int g = 0; g < 2; ++g) {
            older[g] = vld1q_f32(run.older + 4 * g);
            fraction[g] = vld1q_f32(run.fraction + 4 * g);
        }
        const float* const* newer = run.newer;
        float* const* write = run.write;
        for (int n = 0; n < run.frames; ++n) {
            float32x4_t y[2];
            for (int g = 0; g < 2; ++g) {
                const float* const* p = newer + 4 * g;
                float32x4_t a = vld1q_dup_f32(p[0] + n);
                a = vld1q_lane_f32(p[1] + n, a, 1);
                a = vld1q_lane_f32(p[2] + n, a, 2);
                a = vld1q_lane_f32(p[3] + n, a, 3);
                const float32x4_t tap = vaddq_f32(a, vmulq_f32(vsubq_f32(older[g], a), fraction[g]));
                older[g] = a;
                damping[g] = flushTiny4(vaddq_f32(damping[g], vmulq_f32(coefficient, vsubq_f32(tap, damping[g]))));
                y[g] = vmulq_f32(group[g].gain, damping[g]);
            }
            const float32x4_t out = vmulq_f32(
                vdupq_n_f32(0.5f), vsubq_f32(vaddq_f32(vsubq_f32(y[0], swapHalves(y[0])), y[1]), swapHalves(y[1])));
            vst1_f32(frames.outputPairs + 2 * (done + n), vget_low_f32(out));

            const float32x4_t a = hadamard4(y[0]);
            const float32x4_t b = hadamard4(y[1]);
            const float32x4_t mixed[2] = {vaddq_f32(a, b), vsubq_f32(a, b)};
            // The input signs of lines 4-7 are those of lines 0-3 negated, and a product by
            // +-1 is exact: the second group's term is the first's with its sign flipped.
            const float32x4_t signedFirst = vmulq_f32(inputSign, vdupq_n_f32(frames.input[done + n]));
            const float32x4_t signedInput[2] = {
                signedFirst, vreinterpretq_f32_u32(veorq_u32(vreinterpretq_u32_f32(signedFirst), signBit))};
            for (int g = 0; g < 2; ++g) {
                const float32x4_t w = rationalTanh4(vaddq_f32(vmulq_f32(mixScale, mixed[g]), signedInput[g]), tanh);
                float* const* q = write + 4 * g;
                vst1q_lane_f32(q[0] + n, w, 0);
                vst1q_lane_f32(q[1] + n, w, 1);
                vst1q_lane_f32(q[2] + n, w, 2);
                vst1q_lane_f32(q[3] + n, w, 3);
            }
        }
        finishReverbNetworkRun(lines, run.frames);
        done += run.frames;
    }
    for (int g = 0; g < 2; ++g) {
        vst1q_f32(lines.damping + 4 * g, damping[g]);
    }
}

}  // namespace spoolcraft

#endif
