/*
 * Runs the stereo delay's feedback loop in groups of four frames, compiled only where NEON is
 * available. Each group reads both taps, crossfeeds them into two path inputs, filters these frame
 * by frame, saturates them and writes lines and output. The filter states and the write position
 * travel in the DelayRun: they are loaded before the loop, kept in registers and stored once after
 * it, so the caller must copy them back to continue from there.
 */
#include "effects/space/DelayKernels.h"

#if SPOOLCRAFT_NEON_HERE

#include <arm_neon.h>

#include "dsp/FlushTiny.h"
#include "dsp/Lanes.h"
#include "dsp/NeonDivide.h"
#include "dsp/RationalTanh.h"

namespace spoolcraft::delaykernels {

namespace {

// The constants of rationalTanh, two to a register half, for multiplies by a lane.
struct TanhConstants {
    // The fourth value is the limit beyond which the ratio gives way to 1; it is compared with |x|
    // and is no coefficient.
    float32x4_t numerator;    // 378, 17325, 135135, 4.97
    float32x4_t denominator;  // 28, 3150, 62370
};

// rationalTanh on every lane, operation for operation; |x| > 4.97 selects 1 with x's sign
// (NaN is not above, so its ratio passes as in the scalar code).
[[gnu::always_inline]] inline float32x4_t rationalTanhLanes(float32x4_t x, const TanhConstants& k) {
    const float32x2_t n01 = vget_low_f32(k.numerator);
    const float32x2_t n23 = vget_high_f32(k.numerator);
    const float32x2_t d01 = vget_low_f32(k.denominator);
    const float32x2_t d23 = vget_high_f32(k.denominator);
    // The last term is the same above and below, so the ratio tends to x near zero. For x = 1 the
    // numerator is 1 + 378 + 17325 + 135135 = 152839 and the denominator 28 + 3150 + 62370 +
    // 135135 = 200683, giving about 0.7616.
    const float32x4_t constant = vdupq_lane_f32(n23, 0);
    const float32x4_t x2 = vmulq_f32(x, x);
    const float32x4_t x4 = vmulq_f32(x2, x2);
    const float32x4_t x6 = vmulq_f32(x4, x2);
    const float32x4_t numerator =
        vaddq_f32(vaddq_f32(vaddq_f32(x6, vmulq_lane_f32(x4, n01, 0)), vmulq_lane_f32(x2, n01, 1)), constant);
    const float32x4_t denominator = vaddq_f32(
        vaddq_f32(vaddq_f32(vmulq_lane_f32(x6, d01, 0), vmulq_lane_f32(x4, d01, 1)), vmulq_lane_f32(x2, d23, 0)),
        constant);
    const float32x4_t ratio = divideLanes(vmulq_f32(x, numerator), denominator);
    // x's sign on 1.0.
    const float32x4_t limit = vbslq_f32(vdupq_n_u32(0x80000000u), x, vdupq_n_f32(1.0f));
    return vbslq_f32(vcagtq_f32(x, vdupq_lane_f32(n23, 1)), limit, ratio);
}

// The line's interpolated taps for four frames: a + (b - a) fraction, a at positions
// p .. p + 3 and b one sample older.
[[gnu::always_inline]] inline float32x4_t readTaps(const float* line, uint32_t mask, uint32_t p, float32x2_t fractions,
                                                   int lane) {
    float32x4_t a;
    float32x4_t b;
    // Both loads must stay inside the line: b starts at p - 1 and a ends at p + 3. With mask 15, p
    // = 12 still loads directly, while p = 0 or p = 13 takes the masked copy below.
    if (p >= 1 && p + 3 <= mask) {
        a = vld1q_f32(line + p);
        b = vld1q_f32(line + p - 1);
    } else {
        float av[4];
        float bv[4];
        for (uint32_t k = 0; k < 4; ++k) {
            av[k] = line[(p + k) & mask];
            bv[k] = line[(p + k - 1) & mask];
        }
        a = vld1q_f32(av);
        b = vld1q_f32(bv);
    }
    const float32x4_t difference = vsubq_f32(b, a);
    // The lane of the multiply has to be a compile-time constant, hence a branch on lane instead
    // of passing it through.
    return vaddq_f32(a,
                     lane == 0 ? vmulq_lane_f32(difference, fractions, 0) : vmulq_lane_f32(difference, fractions, 1));
}

// Stores four frames from w on, wrapping value by value at the end of the line: with mask 15 and w
// = 14 they land at 14, 15, 0 and 1.
[[gnu::always_inline]] inline void writeLine(float* line, uint32_t mask, uint32_t w, float32x4_t values) {
    if (w + 3 <= mask) {
        vst1q_f32(line + w, values);
    } else {
        float v[4];
        vst1q_f32(v, values);
        for (uint32_t k = 0; k < 4; ++k) {
            line[(w + k) & mask] = v[k];
        }
    }
}

}  // namespace

// Expects landed glides, since distances and mix are read once and hold for the whole run. The one
// to three frames beyond the last full group are neither read nor changed; the returned count
// tells the caller where they begin.
int runFramesNeon(DelayRun& run, float* left, float* right, int numFrames) {
    const uint32_t mask = run.mask;
    // The whole and fractional parts of each distance, as DelayLine::read takes them.
    const float wholeLeft = static_cast<float>(static_cast<int32_t>(run.delayLeft));
    const float wholeRight = static_cast<float>(static_cast<int32_t>(run.delayRight));
    // A distance of 10.25 splits into 10 whole samples and a fraction of 0.25, so the tap lies a
    // quarter of the way from the sample 10 back to the one 11 back.
    const uint32_t backLeft = static_cast<uint32_t>(wholeLeft);
    const uint32_t backRight = static_cast<uint32_t>(wholeRight);
    const float fractionLeft = run.delayLeft - wholeLeft;
    const float fractionRight = run.delayRight - wholeRight;
    const float c = run.crossfeed;
    // Every factor of the loop, two to a register half (multiplies by a lane).
    const float factorValues[4] = {1.0f - c, c, run.feedback, run.mix};
    const float32x4_t factors = vld1q_f32(factorValues);
    const float32x2_t keepAndCross = vget_low_f32(factors);
    const float32x2_t feedbackAndMix = vget_high_f32(factors);
    const float pathValues[4] = {fractionLeft, fractionRight, run.highpassCoefficient, run.lowpassCoefficient};
    const float32x4_t pathFactors = vld1q_f32(pathValues);
    const float32x2_t fractions = vget_low_f32(pathFactors);
    const float32x2_t onePoles = vget_high_f32(pathFactors);
    const float numeratorValues[4] = {378.0f, 17325.0f, 135135.0f, kRationalTanhLimit};
    const float denominatorValues[4] = {28.0f, 3150.0f, 62370.0f, 0.0f};
    const TanhConstants tanhConstants = {vld1q_f32(numeratorValues), vld1q_f32(denominatorValues)};
    float32x2_t highpassState = vld1_f32(run.highpassState);
    float32x2_t lowpassState = vld1_f32(run.lowpassState);
    uint32_t w = run.writePosition;
    int i = 0;
    for (; i + 4 <= numFrames; i += 4) {
        // Both taps are read before either line is written. At w = 20 a distance of 4 reads 16 to
        // 19 and, for the older neighbours, 15 to 18, while this group writes 20 to 23; a shorter
        // distance would need samples not yet written.
        const float32x4_t tapLeft = readTaps(run.lineLeft, mask, (w - backLeft) & mask, fractions, 0);
        const float32x4_t tapRight = readTaps(run.lineRight, mask, (w - backRight) & mask, fractions, 1);
        // Each path's input for the four frames, then frame by frame {left path, right path}.
        const float32x4_t inputLeft =
            vaddq_f32(vmulq_lane_f32(tapLeft, keepAndCross, 0), vmulq_lane_f32(tapRight, keepAndCross, 1));
        const float32x4_t inputRight =
            vaddq_f32(vmulq_lane_f32(tapLeft, keepAndCross, 1), vmulq_lane_f32(tapRight, keepAndCross, 0));
        // Zipping turns four left and four right inputs into {left, right} pairs in frame order:
        // L0 R0 L1 R1, then L2 R2 L3 R3. The unzip after the saturation undoes it.
        const float32x4x2_t frames = vzipq_f32(inputLeft, inputRight);
        const float32x2_t input[4] = {vget_low_f32(frames.val[0]), vget_high_f32(frames.val[0]),
                                      vget_low_f32(frames.val[1]), vget_high_f32(frames.val[1])};
        float32x2_t filtered[4];
        for (int k = 0; k < 4; ++k) {
            // The one-poles depend on the frame before, so the frames go in sequence and only the
            // two paths run in parallel. The state follows the low frequencies; subtracting its
            // updated value leaves the high-passed signal.
            highpassState = dsp::lanes::flushTinyPair(
                vadd_f32(highpassState, vmul_lane_f32(vsub_f32(input[k], highpassState), onePoles, 0)));
            const float32x2_t highpassed = vsub_f32(input[k], highpassState);
            lowpassState = dsp::lanes::flushTinyPair(
                vadd_f32(lowpassState, vmul_lane_f32(vsub_f32(highpassed, lowpassState), onePoles, 1)));
            filtered[k] = lowpassState;
        }
        // Saturated as frame pairs, then split into the left and the right path.
        const float32x4x2_t saturated =
            vuzpq_f32(rationalTanhLanes(vcombine_f32(filtered[0], filtered[1]), tanhConstants),
                      rationalTanhLanes(vcombine_f32(filtered[2], filtered[3]), tanhConstants));

        // The dry samples are loaded before the output is stored, because left and right are
        // processed in place.
        const float32x4_t dryLeft = vld1q_f32(left + i);
        const float32x4_t dryRight = vld1q_f32(right + i);
        writeLine(run.lineLeft, mask, w, vaddq_f32(dryLeft, vmulq_lane_f32(saturated.val[0], feedbackAndMix, 0)));
        writeLine(
            run.lineRight, mask, w,
            vaddq_f32(vmulq_lane_f32(dryRight, keepAndCross, 0), vmulq_lane_f32(saturated.val[1], feedbackAndMix, 0)));
        // Advanced only after both lines have taken their four values at the same w, which lets
        // one position serve both.
        w = (w + 4) & mask;
        vst1q_f32(left + i, vaddq_f32(dryLeft, vmulq_lane_f32(vsubq_f32(tapLeft, dryLeft), feedbackAndMix, 1)));
        vst1q_f32(right + i, vaddq_f32(dryRight, vmulq_lane_f32(vsubq_f32(tapRight, dryRight), feedbackAndMix, 1)));
    }
    vst1_f32(run.highpassState, highpassState);
    vst1_f32(run.lowpassState, lowpassState);
    run.writePosition = w;
    return i;
}

}  // namespace spoolcraft::delaykernels

#endif
