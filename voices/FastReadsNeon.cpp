// The chunk reads with NEON: always present on 64-bit ARM; on 32-bit ARM this file alone is
// compiled for NEON and only runs where the processor reports it. See FastReads.h for the
// arithmetic.
#include "voices/FastReads.h"

#if defined(__ARM_NEON)
#include <arm_neon.h>

namespace spoolcraft::fastreads {

namespace {

// A multiply-add; fused where the instruction set has it.
inline float32x4_t multiplyAdd(float32x4_t sum, float32x4_t x, float32x4_t y) {
#if defined(__aarch64__)
    return vfmaq_f32(sum, x, y);
#else
    return vmlaq_f32(sum, x, y);
#endif
}

// The taps a b d e of four frames, one register per tap, a frame to a lane.
struct Taps {
    int16x4_t a, b, d, e;
};

// One structure load per frame spreads its taps over the four registers: the first frame's
// load fills every lane and the other three overwrite theirs.
#if defined(__aarch64__)
// GCC 12 moves the four-register structures of the intrinsics through the stack on 64-bit
// ARM, so the loads are written out here, into fixed registers: a set for each read of a
// chunk, so that the two reads' loads need no moves between them. The frames' byte offsets
// come two to a general register (frames 0 and 1, then 2 and 3); each address is one add.
// The memory operand names everything a read's positions can reach (whole samples below
// 256, four taps each), so that the compiler orders the loads against any store there.
constexpr int kSpanSamples = 256 + 4;
#define SPOOLCRAFT_TAP_LOADER(name, r0, r1, r2, r3)                                                          \
    inline Taps name(const int16_t* base, uint64_t offsets01, uint64_t offsets23) {                           \
        using Span = const int16_t[kSpanSamples];                                                            \
        register int16x4_t a asm(r0);                                                                        \
        register int16x4_t b asm(r1);                                                                        \
        register int16x4_t d asm(r2);                                                                        \
        register int16x4_t e asm(r3);                                                                        \
        const int16_t* even;                                                                                 \
        const int16_t* odd;                                                                                  \
        asm("add %[even], %[base], %w[o01], uxtw\n\t"                                                       \
            "add %[odd], %[base], %[o01], lsr #32\n\t"                                                      \
            "ld4r {" r0 ".4h-" r3 ".4h}, [%[even]]\n\t"                                                     \
            "ld4 {" r0 ".h-" r3 ".h}[1], [%[odd]]\n\t"                                                      \
            "add %[even], %[base], %w[o23], uxtw\n\t"                                                       \
            "add %[odd], %[base], %[o23], lsr #32\n\t"                                                      \
            "ld4 {" r0 ".h-" r3 ".h}[2], [%[even]]\n\t"                                                     \
            "ld4 {" r0 ".h-" r3 ".h}[3], [%[odd]]"                                                          \
            : "=w"(a), "=w"(b), "=w"(d), "=w"(e), [even] "=&r"(even), [odd] "=&r"(odd)                       \
            : [base] "r"(base), [o01] "r"(offsets01), [o23] "r"(offsets23),                                  \
              "m"(*reinterpret_cast<Span*>(base)));                                                          \
        return {a, b, d, e};                                                                                 \
    }
SPOOLCRAFT_TAP_LOADER(loadTapsFirst, "v16", "v17", "v18", "v19")
SPOOLCRAFT_TAP_LOADER(loadTapsSecond, "v20", "v21", "v22", "v23")
#undef SPOOLCRAFT_TAP_LOADER
#else
inline Taps loadTaps(const int16_t* p0, const int16_t* p1, const int16_t* p2, const int16_t* p3) {
    int16x4x4_t taps = vld4_dup_s16(p0);
    taps = vld4_lane_s16(p1, taps, 1);
    taps = vld4_lane_s16(p2, taps, 2);
    taps = vld4_lane_s16(p3, taps, 3);
    return {taps.val[0], taps.val[1], taps.val[2], taps.val[3]};
}
#endif

// Four frames of one sound, twice the cubic (the gain is applied by the caller, where it
// can join another multiplication); kSecond picks the second read's registers.
template <bool kSecond>
inline float32x4_t readFour(const int16_t* base, uint32x4_t r) {
    // The fraction as unsigned 0.32 fixed point, converted exactly.
    const float32x4_t x = vcvtq_n_f32_u32(vshlq_n_u32(r, 8), 32);
#if defined(__aarch64__)
    // Byte offsets of each frame's first tap (twice the whole sample), two lanes to a move
    // into a general register.
    const uint64x2_t offsets = vreinterpretq_u64_u32(vbicq_u32(vshrq_n_u32(r, 23), vdupq_n_u32(1)));
    const uint64_t o01 = vgetq_lane_u64(offsets, 0);
    const uint64_t o23 = vgetq_lane_u64(offsets, 1);
    const Taps t = kSecond ? loadTapsSecond(base, o01, o23) : loadTapsFirst(base, o01, o23);
#else
    const uint32x4_t index = vshrq_n_u32(r, 24);
    const Taps t = loadTaps(base + vgetq_lane_u32(index, 0), base + vgetq_lane_u32(index, 1),
                            base + vgetq_lane_u32(index, 2), base + vgetq_lane_u32(index, 3));
#endif
    const int32x4_t c1 = vsubl_s16(t.d, t.a);
    const int32x4_t c3 = vmlaq_s32(vsubl_s16(t.e, t.a), vsubl_s16(t.b, t.d), vdupq_n_s32(3));
    const int32x4_t b2 = vshll_n_s16(t.b, 1);
    // 2a + 4d - 5b - e = (a + d - 2b) - c3
    const int32x4_t c2 = vsubq_s32(vsubq_s32(vaddl_s16(t.a, t.d), b2), c3);
    float32x4_t v = multiplyAdd(vcvtq_f32_s32(c2), x, vcvtq_f32_s32(c3));
    v = multiplyAdd(vcvtq_f32_s32(c1), x, v);
    return multiplyAdd(vcvtq_f32_s32(b2), x, v);
}

// Frames 0 to 3 of a read, formed in the registers (an array of them goes through memory).
inline uint32x4_t startPositions(const FastRead& read) {
    const uint32x4_t frames = {0, 1, 2, 3};
    return vmlaq_n_u32(vdupq_n_u32(read.position), frames, read.step);
}

// One loop per output form, so that nothing is decided per group.
template <bool kPanned>
void addReads(const FastRead* reads, int readCount, int groups, float panLeft, float panRight, float* left,
              float* right) {
    const int16_t* const baseA = reads[0].base;
    uint32x4_t ra = startPositions(reads[0]);
    const uint32x4_t stepA = vdupq_n_u32(4 * reads[0].step);
    if (readCount == 1) {
        // One read: its gain joins the pans, and each output takes one multiply-add.
        const float gain = reads[0].gain;
        const float32x4_t toLeft = vdupq_n_f32(kPanned ? panLeft * gain : gain);
        const float32x4_t toRight = vdupq_n_f32(panRight * gain);
#if defined(__aarch64__)
#pragma GCC unroll 2
#endif
        for (int g = 0; g < groups; ++g) {
            const float32x4_t v = readFour<false>(baseA, ra);
            vst1q_f32(left + 4 * g, multiplyAdd(vld1q_f32(left + 4 * g), toLeft, v));
            if constexpr (kPanned) vst1q_f32(right + 4 * g, multiplyAdd(vld1q_f32(right + 4 * g), toRight, v));
            ra = vaddq_u32(ra, stepA);
        }
        return;
    }
    const float32x4_t gainA = vdupq_n_f32(reads[0].gain);
    const int16_t* const baseB = reads[1].base;
    uint32x4_t rb = startPositions(reads[1]);
    const uint32x4_t stepB = vdupq_n_u32(4 * reads[1].step);
    const float32x4_t gainB = vdupq_n_f32(reads[1].gain);
    const float32x4_t pl = vdupq_n_f32(panLeft);
    const float32x4_t pr = vdupq_n_f32(panRight);
    // Two groups a pass on 64-bit ARM, where the loop's count and branch are a tenth of a
    // group's work (32-bit ARM gains nothing: its stores count the pointers up themselves).
#if defined(__aarch64__)
#pragma GCC unroll 2
#endif
    for (int g = 0; g < groups; ++g) {
        const float32x4_t v =
            multiplyAdd(vmulq_f32(readFour<false>(baseA, ra), gainA), readFour<true>(baseB, rb), gainB);
        if constexpr (kPanned) {
            vst1q_f32(left + 4 * g, multiplyAdd(vld1q_f32(left + 4 * g), pl, v));
            vst1q_f32(right + 4 * g, multiplyAdd(vld1q_f32(right + 4 * g), pr, v));
        } else {
            vst1q_f32(left + 4 * g, vaddq_f32(vld1q_f32(left + 4 * g), v));
        }
        ra = vaddq_u32(ra, stepA);
        rb = vaddq_u32(rb, stepB);
    }
}

}  // namespace

void readsNeon(const FastRead* reads, int readCount, int groups, float panLeft, float panRight, float* left,
               float* right) {
    if (right == nullptr) {
        addReads<false>(reads, readCount, groups, panLeft, panRight, left, right);
    } else {
        addReads<true>(reads, readCount, groups, panLeft, panRight, left, right);
    }
}

}  // namespace spoolcraft::fastreads
#endif
