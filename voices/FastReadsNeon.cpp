// The chunk reads with NEON: always present on 64-bit ARM; on 32-bit ARM this file alone is
// compiled for NEON and only runs where the processor reports it. See FastReads.h for the
// arithmetic.
#include "voices/FastReads.h"

#if defined(__ARM_NEON)
#include "voices/FastReadsNeonLoop.h"

namespace spoolcraft::fastreads {

namespace {

// One loop per output form, so that nothing is decided per group.
template <bool kPanned>
void addReads(const FastRead* reads, int readCount, int groups, float panLeft, float panRight, float* left,
              float* right) {
    // The first read is unpacked before the count is looked at, so there must be at least one even
    // when groups is 0.
    const int16_t* const baseA = reads[0].base;
    uint32x4_t ra = startPositions(reads[0]);
    // Four frames' advance in 8.24 fixed point, wrapping modulo 2^32. With position 2.5 and step
    // 1.5 the lanes start at 2.5, 4, 5.5 and 7, and adding 6 makes the next group start at 8.5.
    const uint32x4_t stepA = vdupq_n_u32(4 * reads[0].step);
    if (readCount == 1) {
        // One read: its gain joins the pans, and each output takes one multiply-add.
        const float gain = reads[0].gain;
        // Without pans the left output takes the gain alone and panLeft is ignored. With them,
        // gain 0.5 and panLeft 0.6 make one factor of 0.3.
        const float32x4_t toLeft = vdupq_n_f32(kPanned ? panLeft * gain : gain);
        const float32x4_t toRight = vdupq_n_f32(panRight * gain);
#if defined(__aarch64__)
#pragma GCC unroll 2
#endif
        for (int g = 0; g < groups; ++g) {
            const float32x4_t v = readFour<false>(baseA, ra);
            vst1q_f32(left + 4 * g, multiplyAdd(vld1q_f32(left + 4 * g), toLeft, v));
            // Compiled out without pans, because right is null then.
            if constexpr (kPanned) vst1q_f32(right + 4 * g, multiplyAdd(vld1q_f32(right + 4 * g), toRight, v));
            ra = vaddq_u32(ra, stepA);
        }
        return;
    }
    // Any count other than 1 lands here and takes exactly the first two reads.
    const int16_t* const baseB = reads[1].base;
    const uint32x4_t rb = startPositions(reads[1]);
    const uint32x4_t stepB = vdupq_n_u32(4 * reads[1].step);
    // Gains and pans two to a register, read by lane: the 32-bit loop needs every register.
    const float32x2_t gains = {reads[0].gain, reads[1].gain};
    const float32x2_t pans = {panLeft, panRight};
    // Equal starts and equal steps stay equal through every group, wrapping included, so one
    // comparison before the loop is enough. The bases may still differ.
    if (reads[0].position == reads[1].position && reads[0].step == reads[1].step) {
        addTwoReadsInStep<kPanned>(baseA, baseB, ra, stepA, gains, pans, groups, left, right);
    } else {
        addTwoReads<kPanned>(baseA, baseB, ra, rb, stepA, stepB, gains, pans, groups, left, right);
    }
}

}  // namespace

// Crossfades two reads that share positions: hereBase weighted by c, earlierBase by s. The result
// overwrites values instead of adding to them.
void fadeNeon(const FadeRead& read, int groups, float* values) {
    const uint32x4_t frames = {0, 1, 2, 3};
    uint32x4_t r = vmlaq_n_u32(vdupq_n_u32(read.position), frames, read.step);
    const uint32x4_t step = vdupq_n_u32(4 * read.step);
    // Four gains each, one per frame of the first group; later groups get theirs by turning these.
    float32x4_t c = vld1q_f32(read.outGains);
    float32x4_t s = vld1q_f32(read.inGains);
    const float32x2_t gainAndA = {read.gain, read.turnA};
    const float turnB = read.turnB;
    // Copies, which the stores into the values cannot change.
    const int16_t* const hereBase = read.hereBase;
    const int16_t* const earlierBase = read.earlierBase;
    for (int g = 0; g < groups; ++g) {
        const float32x4_t x = fractionsOf(r);
        const TapPair taps = tapsInStep(hereBase, earlierBase, r);
        const float32x4_t here = vmulq_lane_f32(twiceCubic(taps.first, x), gainAndA, 0);
        const float32x4_t earlier = vmulq_lane_f32(twiceCubic(taps.second, x), gainAndA, 0);
        vst1q_f32(values + 4 * g, multiplyAdd(vmulq_f32(s, earlier), c, here));
        // Each lane's pair (c, s) turns by a fixed angle per group when turnA is 1 - cos and turnB
        // is sin of it. For 60 degrees (0.5 and 0.866), (1, 0) becomes (0.5, 0.866).
        const float32x4_t turned = vsubq_f32(c, multiplyAdd(vmulq_lane_f32(c, gainAndA, 1), s, vdupq_n_f32(turnB)));
        // Needs the old c, which is why the new one waits in turned.
        s = vsubq_f32(s, vsubq_f32(vmulq_lane_f32(s, gainAndA, 1), vmulq_n_f32(c, turnB)));
        c = turned;
        r = vaddq_u32(r, step);
    }
}

// Adds one or two ready-made signals to both outputs; second may be null, left and right may not.
void panNeon(const float* first, const float* second, int groups, float panLeft, float panRight, float* left,
             float* right) {
    const float32x4_t toLeft = vdupq_n_f32(panLeft);
    const float32x4_t toRight = vdupq_n_f32(panRight);
    const auto add = [&](int g, float32x4_t v) {
        vst1q_f32(left + 4 * g, multiplyAdd(vld1q_f32(left + 4 * g), toLeft, v));
        vst1q_f32(right + 4 * g, multiplyAdd(vld1q_f32(right + 4 * g), toRight, v));
    };
    if (second == nullptr) {
        for (int g = 0; g < groups; ++g) add(g, vld1q_f32(first + 4 * g));
    } else {
        // Summing before the pans leaves one multiply-add per output, as with a single signal.
        for (int g = 0; g < groups; ++g) add(g, vaddq_f32(vld1q_f32(first + 4 * g), vld1q_f32(second + 4 * g)));
    }
}

void lineNeon(const float* row, const float* line, int groups, float velocityGain, float panLeft, float panRight,
              float* left, float* right) {
    const float32x4_t velocity = vdupq_n_f32(velocityGain);
    const float32x4_t toLeft = vdupq_n_f32(panLeft);
    const float32x4_t toRight = vdupq_n_f32(panRight);
    for (int g = 0; g < groups; ++g) {
        // The product is formed once, then panned twice.
        const float32x4_t v = vmulq_f32(vmulq_f32(vld1q_f32(row + 4 * g), vld1q_f32(line + 4 * g)), velocity);
        vst1q_f32(left + 4 * g, multiplyAdd(vld1q_f32(left + 4 * g), toLeft, v));
        vst1q_f32(right + 4 * g, multiplyAdd(vld1q_f32(right + 4 * g), toRight, v));
    }
}

void readsNeon(const FastRead* reads, int readCount, int groups, float panLeft, float panRight, float* left,
               float* right) {
    // A null right selects the unpanned form, in which neither pan affects the output.
    if (right == nullptr) {
        addReads<false>(reads, readCount, groups, panLeft, panRight, left, right);
    } else {
        addReads<true>(reads, readCount, groups, panLeft, panRight, left, right);
    }
}

}  // namespace spoolcraft::fastreads
#endif
