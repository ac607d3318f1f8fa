/*
 * Makes random draws and shapes frames four at a time. drawManyNeon fills a buffer with draws,
 * which shapeNeon then reads back frame by frame, so the draws must be made before the shaping.
 * shapeNeon turns its three switches into one instantiation of shape, which runs groups of four
 * frames through loadDraws and shapeLanes and the up to three frames left over through
 * shapeSample. shapeLanes and shapeSample must keep the same operations in the same order, or a
 * sample's value would depend on where it falls in the stretch.
 */
#include "effects/flavour/FlavourKernels.h"

#if defined(__ARM_NEON) && defined(__arm__) && !defined(__aarch64__)

#include <arm_neon.h>

#include <cmath>
#include <cstdint>

#include "dsp/NeonDivide.h"

namespace spoolcraft::flavourkernels {

namespace {

// x / (1 + |x|).
[[gnu::always_inline]] inline float32x4_t softSaturate(float32x4_t x) {
    // The divisor is at least 1, so zero input gives zero, and finite input stays within -1 to 1:
    // 3 gives 0.75, -1 gives -0.5.
    return divideLanes(x, vaddq_f32(vdupq_n_f32(1.0f), vabsq_f32(x)));
}

// The scalar overload, picked by argument type when shapeSample handles the leftover frames.
inline float softSaturate(float x) { return x / (1.0f + std::fabs(x)); }

// Lane k of each vector belongs to frame k of the group of four.
struct Draws {
    float32x4_t colourLeft, colourRight, hissLeft, hissRight;
};

// Splits the draws of four frames, which lie frame after frame, into one vector per role. It reads
// 16 floats with both switches on, 8 with one and none otherwise.
template <bool kColour, bool kHiss>
[[gnu::always_inline]] inline Draws loadDraws(const float* draws) {
    // Roles that are switched off stay zero; shapeLanes does not use them.
    Draws d{};
    if constexpr (kColour && kHiss) {
        // Takes every fourth float into one vector: draws 0, 4, 8 and 12 become the left colour
        // draws of frames 0 to 3.
        const float32x4x4_t all = vld4q_f32(draws);
        d = {all.val[0], all.val[1], all.val[2], all.val[3]};
    } else if constexpr (kColour) {
        const float32x4x2_t all = vld2q_f32(draws);
        d.colourLeft = all.val[0];
        d.colourRight = all.val[1];
    } else if constexpr (kHiss) {
        // Without colour the hiss pair comes first in each frame, so the two-way load starts at
        // the same place.
        const float32x4x2_t all = vld2q_f32(draws);
        d.hissLeft = all.val[0];
        d.hissRight = all.val[1];
    }
    return d;
}

// Shapes four samples of one channel: s is the unfiltered signal, y the same frames after the
// colour filters.
template <bool kColour, bool kDrive, bool kHiss>
[[gnu::always_inline]] inline float32x4_t shapeLanes(float32x4_t s, float32x4_t y, float32x4_t colourDraw,
                                                     float32x4_t hissDraw, const FlavourBlockValues& v) {
    if constexpr (kColour) {
        const float32x4_t t = vmulq_n_f32(y, v.preGain);
        // The two scales are applied one after the other, as in shapeSample; multiplying them
        // together first could round differently.
        const float32x4_t wet = vaddq_f32(vmulq_n_f32(vmulq_n_f32(softSaturate(t), v.saturationScale), v.outputScale),
                                          vmulq_n_f32(colourDraw, v.noise));
        // Depth 0 keeps s and depth 1 gives wet, up to rounding: s = 0.2, wet = 0.6 and depth 0.5
        // give 0.4.
        s = vaddq_f32(s, vmulq_n_f32(vsubq_f32(wet, s), v.depth));
    }
    if constexpr (kDrive) {
        // Divides by the makeup value instead of multiplying by its reciprocal, whose own rounding
        // could change the last bit.
        s = divideLanes(softSaturate(vmulq_n_f32(s, v.drive)), vdupq_n_f32(v.makeupDivisor));
    }
    if constexpr (kHiss) {
        // Added after the distortion, so the hiss itself is not saturated.
        s = vaddq_f32(s, vmulq_n_f32(hissDraw, v.hiss));
    }
    return s;
}

// One sample of one channel, step for step as in shapeLanes.
template <bool kColour, bool kDrive, bool kHiss>
float shapeSample(float s, float y, float colourDraw, float hissDraw, const FlavourBlockValues& v) {
    if constexpr (kColour) {
        const float t = v.preGain * y;
        const float wet = softSaturate(t) * v.saturationScale * v.outputScale + v.noise * colourDraw;
        s = s + v.depth * (wet - s);
    }
    if constexpr (kDrive) {
        s = softSaturate(v.drive * s) / v.makeupDivisor;
    }
    if constexpr (kHiss) {
        s = s + hissDraw * v.hiss;
    }
    return s;
}

template <bool kColour, bool kDrive, bool kHiss>
void shape(float* left, float* right, const float* filteredLeft, const float* filteredRight, const float* draws,
           int numFrames, const FlavourBlockValues& v) {
    // Also the stride from one frame's draws to the next: 0, 2 or 4 floats.
    constexpr int kDrawsPerFrame = (kColour ? 2 : 0) + (kHiss ? 2 : 0);
    constexpr int kHissOffset = kColour ? 2 : 0;
    int i = 0;
    // With 10 frames the groups start at 0 and 4, and frames 8 and 9 go to the scalar loop.
    for (; i + 4 <= numFrames; i += 4) {
        const Draws d = loadDraws<kColour, kHiss>(draws + kDrawsPerFrame * i);
        // Without colour the filtered buffers are not read: processStretches leaves them unfilled
        // then.
        float32x4_t yl = vdupq_n_f32(0.0f);
        float32x4_t yr = vdupq_n_f32(0.0f);
        if constexpr (kColour) {
            yl = vld1q_f32(filteredLeft + i);
            yr = vld1q_f32(filteredRight + i);
        }
        vst1q_f32(left + i, shapeLanes<kColour, kDrive, kHiss>(vld1q_f32(left + i), yl, d.colourLeft, d.hissLeft, v));
        vst1q_f32(right + i,
                  shapeLanes<kColour, kDrive, kHiss>(vld1q_f32(right + i), yr, d.colourRight, d.hissRight, v));
    }
    for (; i < numFrames; ++i) {
        const float* d = draws + kDrawsPerFrame * i;
        const float cl = kColour ? d[0] : 0.0f;
        const float cr = kColour ? d[1] : 0.0f;
        // With colour the hiss draws are the frame's third and fourth, otherwise its first and
        // second.
        const float hl = kHiss ? d[kHissOffset] : 0.0f;
        const float hr = kHiss ? d[kHissOffset + 1] : 0.0f;
        left[i] = shapeSample<kColour, kDrive, kHiss>(left[i], kColour ? filteredLeft[i] : 0.0f, cl, hl, v);
        right[i] = shapeSample<kColour, kDrive, kHiss>(right[i], kColour ? filteredRight[i] : 0.0f, cr, hr, v);
    }
}

}  // namespace

void drawManyNeon(dsp::RandomGenerator& random, float* out, int count) {
    // Four states side by side (dsp::RandomGenerator's jumps).
    using dsp::RandomGenerator;
    // The single step, for the draws left after the groups of four.
    constexpr uint32_t a = RandomGenerator::kMultiplier;
    constexpr uint32_t c = RandomGenerator::kIncrement;
    uint32_t s = random.state;
    int i = 0;
    if (count >= 4) {
        // Copied as constants: loading from the generator's arrays would emit them in this
        // file, which NEON-compiled code must not share with the rest under their names.
        constexpr uint32_t multipliers[4] = {RandomGenerator::kJumpMultiplier[0], RandomGenerator::kJumpMultiplier[1],
                                             RandomGenerator::kJumpMultiplier[2], RandomGenerator::kJumpMultiplier[3]};
        constexpr uint32_t increments[4] = {RandomGenerator::kJumpIncrement[0], RandomGenerator::kJumpIncrement[1],
                                            RandomGenerator::kJumpIncrement[2], RandomGenerator::kJumpIncrement[3]};
        // Lane k becomes the state k + 1 steps after s, modulo 2^32, so lane 0 is the next draw
        // and lane 3 the fourth.
        uint32x4_t states = vmlaq_n_u32(vld1q_u32(increments), vld1q_u32(multipliers), s);
        const uint32x4_t stride = vdupq_n_u32(RandomGenerator::kJumpMultiplier[3]);
        const uint32x4_t offset = vdupq_n_u32(RandomGenerator::kJumpIncrement[3]);
        for (; i + 4 <= count; i += 4) {
            // int to float rounds to nearest, as the scalar conversion does; the scale is a
            // power of two.
            const float32x4_t values = vcvtq_f32_s32(vreinterpretq_s32_u32(states));
            vst1q_f32(out + i, vmulq_n_f32(values, dsp::RandomGenerator::kDrawScale));
            // Keeps the state of the last value written, and must come before the lanes jump on.
            // After 8 of 10 draws s is the eighth state, from which the loop below makes the ninth
            // and tenth.
            s = vgetq_lane_u32(states, 3);
            states = vaddq_u32(vmulq_u32(states, stride), offset);
        }
    }
    for (; i < count; ++i) {
        // Steps first and converts afterwards, so the value comes from the new state, as in the
        // lanes.
        s = s * a + c;
        out[i] = static_cast<float>(static_cast<int32_t>(s)) * dsp::RandomGenerator::kDrawScale;
    }
    // The next user of the generator continues right after the last draw; a count of 0 leaves the
    // state as it was.
    random.state = s;
}

// The switches form a three-bit number, with colour as 4, drive as 2 and hiss as 1: colour with
// hiss is case 5. With all three off the samples stay untouched.
void shapeNeon(float* left, float* right, const float* filteredLeft, const float* filteredRight, const float* draws,
               int numFrames, const FlavourBlockValues& v, bool colour, bool drive, bool hiss) {
    switch ((colour ? 4 : 0) | (drive ? 2 : 0) | (hiss ? 1 : 0)) {
        case 0: return;
        case 1: return shape<false, false, true>(left, right, filteredLeft, filteredRight, draws, numFrames, v);
        case 2: return shape<false, true, false>(left, right, filteredLeft, filteredRight, draws, numFrames, v);
        case 3: return shape<false, true, true>(left, right, filteredLeft, filteredRight, draws, numFrames, v);
        case 4: return shape<true, false, false>(left, right, filteredLeft, filteredRight, draws, numFrames, v);
        case 5: return shape<true, false, true>(left, right, filteredLeft, filteredRight, draws, numFrames, v);
        case 6: return shape<true, true, false>(left, right, filteredLeft, filteredRight, draws, numFrames, v);
        default: return shape<true, true, true>(left, right, filteredLeft, filteredRight, draws, numFrames, v);
    }
}

}  // namespace spoolcraft::flavourkernels

#endif
