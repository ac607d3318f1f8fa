// The feedback network with NEON: lines 0-3 and 4-7 as two vectors, the plain loop's
// operations in its order. aarch64 always has NEON and divides exactly. On 32-bit ARM this
// is a SIMD file (spoolcraft_simd_sources, compiled with -mfpu=neon while the rest of the
// build stays VFPv3-D16) and runs only where the processor reports NEON; it divides by a
// reciprocal estimate with two Newton steps, within a few ulp of the plain division. Only
// intrinsics and functions local to this file are used, so no shared inline code is
// compiled for NEON.
#include "effects/ReverbNetwork.h"

#if defined(__aarch64__) || defined(__arm__)

#include <arm_neon.h>

#include "effects/ReverbNetworkConstants.h"

namespace spoolcraft {

namespace {

// Turns (a, b, c, d) into (b, a, d, c).
inline float32x4_t swapPairs(float32x4_t v) { return vrev64q_f32(v); }
// Turns (a, b, c, d) into (c, d, a, b).
inline float32x4_t swapHalves(float32x4_t v) { return vextq_f32(v, v, 2); }

inline float32x4_t constant4(float a, float b, float c, float d) {
    const float values[4] = {a, b, c, d};
    return vld1q_f32(values);
}

// The first two butterfly stages of the 8-point Hadamard transform within four lanes.
inline float32x4_t hadamard4(float32x4_t v, float32x4_t alternate, float32x4_t lowHigh) {
    // For (a, b, c, d) this gives (a+b, a-b, c+d, c-d), and the next line adds and subtracts the
    // halves. The input (1, 2, 3, 4) becomes (3, -1, 7, -1) and then (10, -2, -4, 0).
    const float32x4_t s1 = vaddq_f32(vmulq_f32(v, alternate), swapPairs(v));
    return vaddq_f32(vmulq_f32(s1, lowHigh), swapHalves(s1));
}

// The comparison sets all bits of a lane below the threshold, and the select puts 0 in just those
// lanes.
inline float32x4_t flushTiny4(float32x4_t v) {
    return vbslq_f32(vcltq_f32(vabsq_f32(v), vdupq_n_f32(1e-15f)), vdupq_n_f32(0.0f), v);
}

inline float32x4_t divide4(float32x4_t numerator, float32x4_t denominator) {
#if defined(__aarch64__)
    return vdivq_f32(numerator, denominator);
#else
    // A coarse reciprocal estimate; each of the two steps multiplies it by 2 - denominator * r,
    // which roughly doubles the number of correct bits. The one caller's denominator is at least
    // 135135, so division by zero cannot arise.
    float32x4_t r = vrecpeq_f32(denominator);
    r = vmulq_f32(r, vrecpsq_f32(denominator, r));
    r = vmulq_f32(r, vrecpsq_f32(denominator, r));
    return vmulq_f32(numerator, r);
#endif
}

// The ratio is computed for all lanes and then replaced by -1 or 1 beyond the saturation limit. An
// overflow in the sixth power for a huge input therefore never reaches the result.
inline float32x4_t rationalTanh4(float32x4_t x) {
    const float32x4_t x2 = vmulq_f32(x, x);
    const float32x4_t x4 = vmulq_f32(x2, x2);
    const float32x4_t x6 = vmulq_f32(x4, x2);
    const float32x4_t num = vaddq_f32(
        vaddq_f32(vaddq_f32(x6, vmulq_f32(vdupq_n_f32(378.0f), x4)), vmulq_f32(vdupq_n_f32(17325.0f), x2)),
        vdupq_n_f32(135135.0f));
    const float32x4_t den = vaddq_f32(
        vaddq_f32(vaddq_f32(vmulq_f32(vdupq_n_f32(28.0f), x6), vmulq_f32(vdupq_n_f32(3150.0f), x4)),
                  vmulq_f32(vdupq_n_f32(62370.0f), x2)),
        vdupq_n_f32(135135.0f));
    const float32x4_t ratio = divide4(vmulq_f32(x, num), den);
    const float32x4_t low = vbslq_f32(vcltq_f32(x, vdupq_n_f32(-kSaturationLimit)), vdupq_n_f32(-1.0f), ratio);
    return vbslq_f32(vcgtq_f32(x, vdupq_n_f32(kSaturationLimit)), vdupq_n_f32(1.0f), low);
}

struct LineGroup {
    float32x4_t length;
    float32x4_t gain;
    float32x4_t maxDelay;
    uint32x4_t mask;
    float32x4_t sign;
};

}  // namespace

// Keeps damping states and write positions in vectors for the whole block and stores them back at
// the end. Delay arithmetic, damping, mixing and saturation run four lines at a time, while the
// buffer accesses go through small arrays, because NEON has no load or store that takes a separate
// address per lane.
void runReverbNetworkNeon(ReverbNetworkLines& lines, const ReverbNetworkBlock& block, const ReverbNetworkFrames& frames) {
    LineGroup group[2];
    float32x4_t damping[2];
    uint32x4_t position[2];
    for (int g = 0; g < 2; ++g) {
        group[g].length = vld1q_f32(block.length + 4 * g);
        group[g].gain = vld1q_f32(block.gain + 4 * g);
        group[g].maxDelay = vld1q_f32(block.maxDelay + 4 * g);
        group[g].mask = vld1q_u32(lines.mask + 4 * g);
        group[g].sign = vld1q_f32(kReverbInputSign + 4 * g);
        damping[g] = vld1q_f32(lines.damping + 4 * g);
        position[g] = vld1q_u32(lines.position + 4 * g);
    }
    const float32x4_t one = vdupq_n_f32(1.0f);
    const float32x4_t coefficient = vdupq_n_f32(block.dampingCoefficient);
    const float32x4_t mixScale = vdupq_n_f32(kReverbMixScale);
    const float32x4_t alternate = constant4(1.0f, -1.0f, 1.0f, -1.0f);
    const float32x4_t lowHigh = constant4(1.0f, 1.0f, -1.0f, -1.0f);
    const uint32x4_t oneStep = vdupq_n_u32(1);
    float* const* data = lines.data;

    uint32_t newer[8];
    uint32_t older[8];
    uint32_t writeAt[8];
    float newerValue[8];
    float olderValue[8];
    float written[8];
    for (int n = 0; n < frames.numFrames; ++n) {
        const float p1 = frames.modulationA[n];
        const float p2 = frames.modulationB[n];
        // Both groups use the same four offsets, matching the plain loop's index i & 3. Lines two
        // apart within a group are shifted in opposite directions.
        const float32x4_t offset = constant4(p2, p1, -p2, -p1);
        float32x4_t fraction[2];
        for (int g = 0; g < 2; ++g) {
            const float32x4_t delay = vminq_f32(vmaxq_f32(vaddq_f32(group[g].length, offset), one), group[g].maxDelay);
            // The delay is at least 1, so truncation is the floor: 5.25 splits into 5 whole
            // samples and a fraction of 0.25.
            const int32x4_t whole = vcvtq_s32_f32(delay);
            fraction[g] = vsubq_f32(delay, vcvtq_f32_s32(whole));
            // The unsigned subtraction may wrap, and the mask folds it back into the ring:
            // position 2 minus 5 with a mask of 2047 gives 2045. This relies on each ring size
            // being a power of two.
            const uint32x4_t i = vandq_u32(vsubq_u32(position[g], vreinterpretq_u32_s32(whole)), group[g].mask);
            const uint32x4_t j = vandq_u32(vsubq_u32(i, oneStep), group[g].mask);
            vst1q_u32(newer + 4 * g, i);
            vst1q_u32(older + 4 * g, j);
            // Saved here because position has already advanced by the time the new samples are
            // stored.
            vst1q_u32(writeAt + 4 * g, position[g]);
        }
        for (int k = 0; k < 8; ++k) {
            newerValue[k] = data[k][newer[k]];
            olderValue[k] = data[k][older[k]];
        }
        float32x4_t y[2];
        for (int g = 0; g < 2; ++g) {
            const float32x4_t a = vld1q_f32(newerValue + 4 * g);
            const float32x4_t b = vld1q_f32(olderValue + 4 * g);
            // Linear interpolation towards the older sample: a fraction of 0.25 takes three
            // quarters of the newer and one quarter of the older.
            const float32x4_t tap = vaddq_f32(a, vmulq_f32(vsubq_f32(b, a), fraction[g]));
            // A one-pole lowpass inside the loop, so high frequencies lose more on every pass; its
            // state is flushed so a fading tail reaches 0.
            damping[g] = flushTiny4(vaddq_f32(damping[g], vmulq_f32(coefficient, vsubq_f32(tap, damping[g]))));
            y[g] = vmulq_f32(group[g].gain, damping[g]);
        }
        // Lane 0 becomes y0 - y2 + y4 - y6 and lane 1 becomes y1 - y3 + y5 - y7, added in the
        // plain loop's order so that rounding agrees. The upper two lanes are by-products and are
        // not stored.
        const float32x4_t out = vmulq_f32(
            vdupq_n_f32(0.5f), vsubq_f32(vaddq_f32(vsubq_f32(y[0], swapHalves(y[0])), y[1]), swapHalves(y[1])));
        vst1_f32(frames.outputPairs + 2 * n, vget_low_f32(out));

        const float32x4_t a = hadamard4(y[0], alternate, lowHigh);
        const float32x4_t b = hadamard4(y[1], alternate, lowHigh);
        // The third butterfly stage, across the two groups, completes the 8-point transform.
        const float32x4_t mixed[2] = {vaddq_f32(a, b), vsubq_f32(a, b)};
        const float32x4_t x = vdupq_n_f32(frames.input[n]);
        for (int g = 0; g < 2; ++g) {
            // The input joins after the mix and before the saturation, so the limit covers the sum
            // that goes back into the lines.
            vst1q_f32(written + 4 * g, rationalTanh4(vaddq_f32(vmulq_f32(mixScale, mixed[g]), vmulq_f32(group[g].sign, x))));
            position[g] = vandq_u32(vaddq_u32(position[g], oneStep), group[g].mask);
        }
        for (int k = 0; k < 8; ++k) {
            data[k][writeAt[k]] = written[k];
        }
    }
    // The next block continues from these values; the line buffers themselves were updated in
    // place.
    for (int g = 0; g < 2; ++g) {
        vst1q_f32(lines.damping + 4 * g, damping[g]);
        vst1q_u32(lines.position + 4 * g, position[g]);
    }
}

}  // namespace spoolcraft

#endif
