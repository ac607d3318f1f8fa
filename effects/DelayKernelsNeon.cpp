/*
 * Runs a stereo delay with crossed, filtered and saturated feedback, four frames per round, on
 * 32-bit ARM with NEON. A round reads all its taps before it writes its four frames to the lines,
 * so no tap may need a frame of the same round. Filter states and the write position live in the
 * DelayRun, which lets the next call carry on where this one stopped.
 */
#include "effects/DelayKernels.h"

#if defined(__ARM_NEON) && defined(__arm__) && !defined(__aarch64__)

#include <arm_neon.h>

#include "effects/FlushTiny.h"
#include "effects/NeonDivide.h"

namespace spoolcraft::delaykernels {

namespace {

// flushTiny on both lanes: |v| < tiny (false for NaN) gives 0.
[[gnu::always_inline]] inline float32x2_t flushTinyPair(float32x2_t v, float32x2_t tiny) {
    // The compare gives all ones where the magnitude is below tiny, and vbic clears those bits,
    // sign included, so a tiny negative state becomes +0.
    return vreinterpret_f32_u32(vbic_u32(vreinterpret_u32_f32(v), vcagt_f32(tiny, v)));
}

// rationalTanh on every lane, operation for operation; |x| > 4.97 selects 1 with x's sign
// (NaN is not above, so its ratio passes as in the scalar code).
[[gnu::always_inline]] inline float32x4_t rationalTanhLanes(float32x4_t x) {
    const float32x4_t x2 = vmulq_f32(x, x);
    const float32x4_t x4 = vmulq_f32(x2, x2);
    const float32x4_t x6 = vmulq_f32(x4, x2);
    const float32x4_t numerator =
        vaddq_f32(vaddq_f32(vaddq_f32(x6, vmulq_n_f32(x4, 378.0f)), vmulq_n_f32(x2, 17325.0f)), vdupq_n_f32(135135.0f));
    const float32x4_t denominator = vaddq_f32(
        vaddq_f32(vaddq_f32(vmulq_n_f32(x6, 28.0f), vmulq_n_f32(x4, 3150.0f)), vmulq_n_f32(x2, 62370.0f)),
        vdupq_n_f32(135135.0f));
    const float32x4_t ratio = divideLanes(vmulq_f32(x, numerator), denominator);
    const uint32x4_t sign = vandq_u32(vreinterpretq_u32_f32(x), vdupq_n_u32(0x80000000u));
    const float32x4_t limit = vreinterpretq_f32_u32(vorrq_u32(sign, vreinterpretq_u32_f32(vdupq_n_f32(1.0f))));
    // For x = -6 the lane takes the limit, -1. The ratio is computed there too and dropped.
    return vbslq_f32(vcagtq_f32(x, vdupq_n_f32(4.97f)), limit, ratio);
}

// The line's interpolated taps for four frames: a + (b - a) fraction, a at positions
// p .. p + 3 and b one sample older.
[[gnu::always_inline]] inline float32x4_t readTaps(const float* line, uint32_t mask, uint32_t p, float fraction) {
    float32x4_t a;
    float32x4_t b;
    // The direct loads touch p - 1 to p + 3. With mask 1023, p = 1020 still fits, while 0 and 1021
    // go lane by lane.
    if (p >= 1 && p + 3 <= mask) {
        a = vld1q_f32(line + p);
        b = vld1q_f32(line + p - 1);
    } else {
        float av[4];
        float bv[4];
        for (uint32_t k = 0; k < 4; ++k) {
            av[k] = line[(p + k) & mask];
            // At p = 0 and k = 0 the unsigned index wraps below zero and the mask turns it into
            // the last one, which needs a power-of-two line length.
            bv[k] = line[(p + k - 1) & mask];
        }
        a = vld1q_f32(av);
        b = vld1q_f32(bv);
    }
    return vaddq_f32(a, vmulq_n_f32(vsubq_f32(b, a), fraction));
}

// Stores four consecutive frames from w, round the end if need be: with mask 1023 and w = 1022,
// the last two land at 0 and 1.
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

// Distances, gains and coefficients hold still for the whole call. Both whole distances must be at
// least 4. Only full groups of four are done: 10 frames give 8, and fewer than 4 give 0.
int runFramesNeon(DelayRun& run, float* left, float* right, int numFrames) {
    const uint32_t mask = run.mask;
    // The whole and fractional parts of each distance, as DelayLine::read takes them.
    const float wholeLeft = static_cast<float>(static_cast<int32_t>(run.delayLeft));
    const float wholeRight = static_cast<float>(static_cast<int32_t>(run.delayRight));
    const uint32_t backLeft = static_cast<uint32_t>(wholeLeft);
    const uint32_t backRight = static_cast<uint32_t>(wholeRight);
    // A distance of 100.25 reads a quarter of the way from the sample 100 back to the one 101
    // back.
    const float fractionLeft = run.delayLeft - wholeLeft;
    const float fractionRight = run.delayRight - wholeRight;
    const float c = run.crossfeed;
    const float keep = 1.0f - c;
    const float feedback = run.feedback;
    const float mix = run.mix;
    const float highpass = run.highpassCoefficient;
    const float lowpass = run.lowpassCoefficient;
    const float32x2_t tiny = vdup_n_f32(kTinyMagnitude);
    float32x2_t highpassState = vld1_f32(run.highpassState);
    float32x2_t lowpassState = vld1_f32(run.lowpassState);
    uint32_t w = run.writePosition;
    int i = 0;
    for (; i + 4 <= numFrames; i += 4) {
        // With w = 10, a whole distance of 100 and mask 1023, the first position is 934.
        const float32x4_t tapLeft = readTaps(run.lineLeft, mask, (w - backLeft) & mask, fractionLeft);
        const float32x4_t tapRight = readTaps(run.lineRight, mask, (w - backRight) & mask, fractionRight);
        // Each path's input for the four frames, then frame by frame {left path, right path}.
        const float32x4_t inputLeft = vaddq_f32(vmulq_n_f32(tapLeft, keep), vmulq_n_f32(tapRight, c));
        const float32x4_t inputRight = vaddq_f32(vmulq_n_f32(tapLeft, c), vmulq_n_f32(tapRight, keep));
        const float32x4x2_t frames = vzipq_f32(inputLeft, inputRight);
        const float32x2_t input[4] = {vget_low_f32(frames.val[0]), vget_high_f32(frames.val[0]),
                                      vget_low_f32(frames.val[1]), vget_high_f32(frames.val[1])};
        float32x2_t filtered[4];
        // Each filter state depends on the frame before, so the frames go in order and only the
        // two paths run side by side.
        for (int k = 0; k < 4; ++k) {
            highpassState =
                flushTinyPair(vadd_f32(highpassState, vmul_n_f32(vsub_f32(input[k], highpassState), highpass)), tiny);
            // The state is a low-pass of the input; subtracting its updated value leaves the
            // highs.
            const float32x2_t highpassed = vsub_f32(input[k], highpassState);
            lowpassState =
                flushTinyPair(vadd_f32(lowpassState, vmul_n_f32(vsub_f32(highpassed, lowpassState), lowpass)), tiny);
            filtered[k] = lowpassState;
        }
        // Saturated as frame pairs, then split into the left and the right path.
        const float32x4x2_t saturated = vuzpq_f32(rationalTanhLanes(vcombine_f32(filtered[0], filtered[1])),
                                                  rationalTanhLanes(vcombine_f32(filtered[2], filtered[3])));

        // The dry input is loaded before the stores below overwrite the same buffers.
        const float32x4_t dryLeft = vld1q_f32(left + i);
        const float32x4_t dryRight = vld1q_f32(right + i);
        writeLine(run.lineLeft, mask, w, vaddq_f32(dryLeft, vmulq_n_f32(saturated.val[0], feedback)));
        // Unlike the left input, the right one is scaled by keep: at crossfeed 1 the right line
        // receives feedback alone.
        writeLine(run.lineRight, mask, w,
                  vaddq_f32(vmulq_n_f32(dryRight, keep), vmulq_n_f32(saturated.val[1], feedback)));
        w = (w + 4) & mask;
        // The output takes the raw taps, so the filters and the saturation are heard only through
        // the feedback.
        vst1q_f32(left + i, vaddq_f32(dryLeft, vmulq_n_f32(vsubq_f32(tapLeft, dryLeft), mix)));
        vst1q_f32(right + i, vaddq_f32(dryRight, vmulq_n_f32(vsubq_f32(tapRight, dryRight), mix)));
    }
    // The remaining numFrames - i frames continue from these states and this write position.
    vst1_f32(run.highpassState, highpassState);
    vst1_f32(run.lowpassState, lowpassState);
    run.writePosition = w;
    return i;
}

}  // namespace spoolcraft::delaykernels

#endif
