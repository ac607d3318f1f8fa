// The chain kernels four samples wide with NEON on ARM (on 32-bit ARM a file of
// spoolcraft_simd_sources). Magnitudes are compared with vcagt/vcage, which treat NaN as not
// above, as the plain loops' comparisons do; 32-bit GCC splits NEON's plain float
// comparisons into scalar VFP code unless fast math is on. Tails run the plain arithmetic.
#include "effects/common/ChainKernels.h"

#if SPOOLCRAFT_NEON_HERE

#include <arm_neon.h>

#include <cmath>
#include <cstdint>

#include "dsp/FlushTiny.h"

namespace spoolcraft {

namespace {

// With the sign bit cleared, a float whose bits exceed this pattern as an unsigned integer is a
// NaN; infinity itself equals it and does not exceed it.
constexpr uint32_t kInfinityBits = 0x7f800000u;
// Every bit but the sign, so an AND with it takes the magnitude without a float operation.
constexpr uint32_t kMagnitudeBits = 0x7fffffffu;

// Folds the upper two counters onto the lower two, then adds that pair: {1, 2, 3, 4} becomes {4,
// 6}, then 10.
int sumLanes(uint32x4_t counts) {
    const uint32x2_t pair = vadd_u32(vget_low_u32(counts), vget_high_u32(counts));
    return static_cast<int>(vget_lane_u32(vpadd_u32(pair, pair), 0));
}

// Each group is loaded before it is stored, so from and to may be the same array. If to started
// partway into from, later loads would read samples already scaled. Zero frames touch nothing.
void scaleNeon(const float* from, float* to, int numFrames, float gain) {
    int i = 0;
    for (; i + 4 <= numFrames; i += 4) {
        vst1q_f32(to + i, vmulq_n_f32(vld1q_f32(from + i), gain));
    }
    for (; i < numFrames; ++i) {
        to[i] = from[i] * gain;
    }
}

// |x| < tiny (false for NaN) gives 0.
inline float32x4_t flushTinyLanes(float32x4_t x, float32x4_t tiny) {
    // The compare gives all ones in a lane to be flushed, and the bit clear then removes its sign
    // too, so a tiny negative value becomes +0.
    return vreinterpretq_f32_u32(vbicq_u32(vreinterpretq_u32_f32(x), vcagtq_f32(tiny, x)));
}

// The product is tested, not the input: a sample of ordinary size can still fall below the tiny
// magnitude through the gain.
void scaleFlushingNeon(const float* from, float* to, int numFrames, float gain) {
    const float32x4_t tiny = vdupq_n_f32(kTinyMagnitude);
    int i = 0;
    for (; i + 4 <= numFrames; i += 4) {
        vst1q_f32(to + i, flushTinyLanes(vmulq_n_f32(vld1q_f32(from + i), gain), tiny));
    }
    for (; i < numFrames; ++i) {
        to[i] = flushTiny(from[i] * gain);
    }
}

// Scales both channels and counts the frames whose louder scaled channel exceeds the ceiling. A
// frame with both channels above counts once, and a value equal to the ceiling does not count.
int scaleCountingAboveNeon(const float* left, const float* right, float* toLeft, float* toRight, int numFrames,
                           float gain, float ceiling) {
    // The lane compare takes the magnitude of the ceiling as well, so lanes and tail agree only
    // for a ceiling that is not negative.
    const float32x4_t c = vdupq_n_f32(ceiling);
    uint32x4_t counts = vdupq_n_u32(0);
    int i = 0;
    for (; i + 4 <= numFrames; i += 4) {
        const float32x4_t l = vmulq_n_f32(vld1q_f32(left + i), gain);
        const float32x4_t r = vmulq_n_f32(vld1q_f32(right + i), gain);
        vst1q_f32(toLeft + i, l);
        vst1q_f32(toRight + i, r);
        // std::max(|l|, |r|) is |l| unless |l| < |r|, so a NaN left gives NaN (not above)
        // and a NaN right gives |l|.
        const uint32x4_t leftIsNan =
            vcgtq_u32(vandq_u32(vreinterpretq_u32_f32(l), vdupq_n_u32(kMagnitudeBits)), vdupq_n_u32(kInfinityBits));
        const uint32x4_t above = vorrq_u32(vcagtq_f32(l, c), vbicq_u32(vcagtq_f32(r, c), leftIsNan));
        // A true lane is all ones, which is -1 as an integer, so subtracting the mask adds one to
        // that lane's counter.
        counts = vsubq_u32(counts, above);
    }
    int count = sumLanes(counts);
    for (; i < numFrames; ++i) {
        const float l = left[i] * gain;
        const float r = right[i] * gain;
        toLeft[i] = l;
        toRight[i] = r;
        const float a = std::fabs(l);
        const float b = std::fabs(r);
        // The ternary keeps a when either value is NaN, which matches the lane logic above;
        // std::fmax would pick the number instead.
        count += (a < b ? b : a) > ceiling ? 1 : 0;
    }
    return count;
}

// Flushes in place and counts the samples at or beyond full scale: 1.0 and -1.0 both count, NaN
// does not.
int flushCountingFullScaleNeon(float* samples, int numFrames) {
    const float32x4_t tiny = vdupq_n_f32(kTinyMagnitude);
    const float32x4_t one = vdupq_n_f32(1.0f);
    uint32x4_t counts = vdupq_n_u32(0);
    int i = 0;
    for (; i + 4 <= numFrames; i += 4) {
        const float32x4_t x = vld1q_f32(samples + i);
        const float32x4_t y = flushTinyLanes(x, tiny);
        vst1q_f32(samples + i, y);
        counts = vsubq_u32(counts, vcageq_f32(y, one));
    }
    int count = sumLanes(counts);
    for (; i < numFrames; ++i) {
        const float x = flushTiny(samples[i]);
        samples[i] = x;
        count += std::fabs(x) >= 1.0f ? 1 : 0;
    }
    return count;
}

void addReturnNeon(float* left, float* right, const float* wetLeft, const float* wetRight, int numFrames, float level,
                   float width) {
    // x / 2 is x * 0.5 exactly.
    int i = 0;
    for (; i + 4 <= numFrames; i += 4) {
        const float32x4_t a = vld1q_f32(wetLeft + i);
        const float32x4_t b = vld1q_f32(wetRight + i);
        const float32x4_t mid = vmulq_n_f32(vaddq_f32(a, b), 0.5f);
        const float32x4_t side = vmulq_n_f32(vmulq_n_f32(vsubq_f32(a, b), 0.5f), width);
        vst1q_f32(left + i, vaddq_f32(vld1q_f32(left + i), vmulq_n_f32(vaddq_f32(mid, side), level)));
        vst1q_f32(right + i, vaddq_f32(vld1q_f32(right + i), vmulq_n_f32(vsubq_f32(mid, side), level)));
    }
    for (; i < numFrames; ++i) {
        const float mid = (wetLeft[i] + wetRight[i]) / 2.0f;
        const float side = (wetLeft[i] - wetRight[i]) / 2.0f * width;
        // mid and side are taken from the wet arrays before either output is written, and the dry
        // sample stays in at full strength.
        left[i] = left[i] + level * (mid + side);
        right[i] = right[i] + level * (mid - side);
    }
}

void midIntoNeon(const float* left, const float* right, float* to, int numFrames) {
    int i = 0;
    for (; i + 4 <= numFrames; i += 4) {
        vst1q_f32(to + i, vmulq_n_f32(vaddq_f32(vld1q_f32(left + i), vld1q_f32(right + i)), 0.5f));
    }
    for (; i < numFrames; ++i) {
        to[i] = (left[i] + right[i]) * 0.5f;
    }
}

// Blends each sample with the one before it: fraction 0 gives newer[i], 1 gives newer[i - 1], and
// 0.25 between 2 (before) and 4 gives 3.5. Frame 0 reads newer[-1], so the caller must have a
// valid sample there. out must not be newer, or the next group would read an overwritten
// neighbour.
void interpolateBackNeon(const float* newer, float* out, int numFrames, float fraction) {
    int i = 0;
    for (; i + 4 <= numFrames; i += 4) {
        const float32x4_t a = vld1q_f32(newer + i);
        vst1q_f32(out + i, vaddq_f32(a, vmulq_n_f32(vsubq_f32(vld1q_f32(newer + i - 1), a), fraction)));
    }
    for (; i < numFrames; ++i) {
        const float a = newer[i];
        out[i] = a + (newer[i - 1] - a) * fraction;
    }
}

// Crossfades from the dry channels to the interleaved wet pairs: wet 0 keeps the dry sample, wet 1
// replaces it with the pair times outputGain. pairs holds 2 * numFrames floats, left first.
void mixWetPairsNeon(float* left, float* right, const float* pairs, int numFrames, float wet, float outputGain) {
    int i = 0;
    for (; i + 4 <= numFrames; i += 4) {
        // Loads eight floats and separates them, even entries into val[0] for the left and odd
        // ones into val[1] for the right.
        const float32x4x2_t p = vld2q_f32(pairs + 2 * i);
        const float32x4_t l = vld1q_f32(left + i);
        const float32x4_t r = vld1q_f32(right + i);
        vst1q_f32(left + i, vaddq_f32(l, vmulq_n_f32(vsubq_f32(vmulq_n_f32(p.val[0], outputGain), l), wet)));
        vst1q_f32(right + i, vaddq_f32(r, vmulq_n_f32(vsubq_f32(vmulq_n_f32(p.val[1], outputGain), r), wet)));
    }
    for (; i < numFrames; ++i) {
        left[i] = left[i] + wet * (outputGain * pairs[2 * i] - left[i]);
        right[i] = right[i] + wet * (outputGain * pairs[2 * i + 1] - right[i]);
    }
}

}  // namespace

// The table is filled by position. scaleNeon, scaleFlushingNeon and interpolateBackNeon share one
// signature, so swapping them would still compile.
ChainKernels chainKernelsNeon() {
    return {scaleNeon,     scaleFlushingNeon, scaleCountingAboveNeon, flushCountingFullScaleNeon,
            addReturnNeon, midIntoNeon,       interpolateBackNeon,    mixWetPairsNeon};
}

}  // namespace spoolcraft

#endif
