// The NEON read loops themselves, for the NEON kernel file and, on 64-bit ARM (where NEON is
// always there), for the tight two-tape form (sustainedPairChunk), which hands them its
// reads in registers instead of writing them out for the kernel. See FastReads.h for the
// arithmetic. On 32-bit ARM only the NEON file includes it. Everything here has internal
// linkage, so that no copy of it is shared between objects (see dsp/IsaNamespace.h for why
// that matters on 32-bit ARM).
#pragma once

#include <cstdint>

#include "dsp/InlineAsm.h"
#include "dsp/NeonMultiplyAdd.h"
#include "voices/FastReads.h"

#if !defined(__ARM_NEON)
#error "the NEON read loop is for NEON builds only"
#endif
#include <arm_neon.h>

namespace spoolcraft::fastreads {
namespace {

using dsp::multiplyAdd;

// The same with a lane of a pair of constants, so that constants share registers.
template <int kLane>
inline float32x4_t multiplyAddLane(float32x4_t sum, float32x4_t x, float32x2_t pair) {
#if defined(__aarch64__)
    return vfmaq_lane_f32(sum, x, pair, kLane);
#else
    return vmlaq_lane_f32(sum, x, pair, kLane);
#endif
}

// The taps a b d e of four frames, one register per tap, a frame to a lane.
struct Taps {
    int16x4_t a, b, d, e;
};

// The taps of two reads at once.
struct TapPair {
    Taps first, second;
};

// One structure load per frame spreads its taps over the four registers: the first frame's
// load fills every lane and the other three overwrite theirs.
//
// The loaders below are that load written out (their intrinsics twins follow them; the
// switch of dsp/InlineAsm.h chooses): GCC 12 passes the intrinsics' four-register structures
// through the stack and the whole samples through core registers one lane at a time (with
// the twins 40 notes at full load take 1,773 instructions a frame instead of 1,399 on 64-bit
// ARM, 1,847 instead of 1,724 on 32-bit ARM). Each read's taps load into a fixed register
// set, so two reads need no moves between them. The memory operand names everything a
// read's positions can reach (whole samples below 256, four taps each), so that the
// compiler orders the loads against any store there.
#if defined(__aarch64__)
// The frames' whole samples come two to a general register (frames 0 and 1, then 2 and 3);
// each address is one add that also doubles the sample into bytes (the odd frame's shift
// by 31 takes the upper lane doubled; the lower lane, below 256, shifts out).
constexpr int kSpanSamples = 256 + 4;
#define SPOOLCRAFT_TAP_LOADER(name, r0, r1, r2, r3)                                                               \
    inline Taps name(const int16_t* base, uint64_t samples01, uint64_t samples23) {                               \
        using Span = const int16_t[kSpanSamples];                                                                 \
        register int16x4_t a asm(r0);                                                                             \
        register int16x4_t b asm(r1);                                                                             \
        register int16x4_t d asm(r2);                                                                             \
        register int16x4_t e asm(r3);                                                                             \
        const int16_t* even;                                                                                      \
        const int16_t* odd;                                                                                       \
        asm("add %[even], %[base], %w[s01], uxtw #1\n\t"                                                          \
            "add %[odd], %[base], %[s01], lsr #31\n\t"                                                            \
            "ld4r {" r0 ".4h-" r3                                                                                 \
            ".4h}, [%[even]]\n\t"                                                                                 \
            "ld4 {" r0 ".h-" r3                                                                                   \
            ".h}[1], [%[odd]]\n\t"                                                                                \
            "add %[even], %[base], %w[s23], uxtw #1\n\t"                                                          \
            "add %[odd], %[base], %[s23], lsr #31\n\t"                                                            \
            "ld4 {" r0 ".h-" r3                                                                                   \
            ".h}[2], [%[even]]\n\t"                                                                               \
            "ld4 {" r0 ".h-" r3 ".h}[3], [%[odd]]"                                                                \
            : "=w"(a), "=w"(b), "=w"(d), "=w"(e), [even] "=&r"(even), [odd] "=&r"(odd)                            \
            : [base] "r"(base), [s01] "r"(samples01), [s23] "r"(samples23), "m"(*reinterpret_cast<Span*>(base))); \
        return {a, b, d, e};                                                                                      \
    }
SPOOLCRAFT_TAP_LOADER(loadTapsFirstAsm, "v16", "v17", "v18", "v19")
SPOOLCRAFT_TAP_LOADER(loadTapsSecondAsm, "v20", "v21", "v22", "v23")
#undef SPOOLCRAFT_TAP_LOADER

// Both reads' taps where the two reads step together (the same positions from their
// bases): each load of the first read moves its address on to the second read's (a
// post-indexed load by the distance between the bases), so the second read's loads need
// no address of their own. The first read's taps go to v20-v23, which the loop leaves in place.
inline TapPair loadTapsInStepAsm(const int16_t* baseA, const int16_t* baseB, uint64_t samples01, uint64_t samples23) {
    using Span = const int16_t[kSpanSamples];
    register int16x4_t a asm("v20");
    register int16x4_t b asm("v21");
    register int16x4_t d asm("v22");
    register int16x4_t e asm("v23");
    register int16x4_t a2 asm("v16");
    register int16x4_t b2 asm("v17");
    register int16x4_t d2 asm("v18");
    register int16x4_t e2 asm("v19");
    const int64_t distance = reinterpret_cast<intptr_t>(baseB) - reinterpret_cast<intptr_t>(baseA);
    const int16_t* p0;
    const int16_t* p1;
    const int16_t* p2;
    const int16_t* p3;
    asm("add %[p0], %[baseA], %w[s01], uxtw #1\n\t"
        "add %[p1], %[baseA], %[s01], lsr #31\n\t"
        "add %[p2], %[baseA], %w[s23], uxtw #1\n\t"
        "add %[p3], %[baseA], %[s23], lsr #31\n\t"
        "ld4r {v20.4h-v23.4h}, [%[p0]], %[distance]\n\t"
        "ld4 {v20.h-v23.h}[1], [%[p1]], %[distance]\n\t"
        "ld4 {v20.h-v23.h}[2], [%[p2]], %[distance]\n\t"
        "ld4 {v20.h-v23.h}[3], [%[p3]], %[distance]\n\t"
        "ld4r {v16.4h-v19.4h}, [%[p0]]\n\t"
        "ld4 {v16.h-v19.h}[1], [%[p1]]\n\t"
        "ld4 {v16.h-v19.h}[2], [%[p2]]\n\t"
        "ld4 {v16.h-v19.h}[3], [%[p3]]"
        : "=w"(a), "=w"(b), "=w"(d), "=w"(e), "=w"(a2), "=w"(b2), "=w"(d2),
          "=w"(e2), [p0] "=&r"(p0), [p1] "=&r"(p1), [p2] "=&r"(p2), [p3] "=&r"(p3)
        : [baseA] "r"(baseA), [distance] "r"(distance), [s01] "r"(samples01), [s23] "r"(samples23),
          "m"(*reinterpret_cast<Span*>(baseA)), "m"(*reinterpret_cast<Span*>(baseB)));
    return {{a, b, d, e}, {a2, b2, d2, e2}};
}
#else
// Only the loader of two reads in step: a single read's loads written out gained under 2%
// here (see loadTapsFirst). The whole samples are shifted out of the positions into a
// scratch register, and two lanes come to the core registers in one move.
constexpr int kSpanSamples = 256 + 4;

// Both reads' taps where the two reads step together (the same positions from their
// bases): one shift and two moves make the whole samples for both, and each load of the
// first read moves its address on to the second read's (a post-indexed load by the
// distance between the bases), so the second read's loads need no address of their own.
inline TapPair loadTapsInStepAsm(const int16_t* baseA, const int16_t* baseB, uint32x4_t positions) {
    using Span = const int16_t[kSpanSamples];
    register int16x4_t a asm("d16");
    register int16x4_t b asm("d17");
    register int16x4_t d asm("d18");
    register int16x4_t e asm("d19");
    register int16x4_t a2 asm("d20");
    register int16x4_t b2 asm("d21");
    register int16x4_t d2 asm("d22");
    register int16x4_t e2 asm("d23");
    const int32_t distance =
        static_cast<int32_t>(reinterpret_cast<intptr_t>(baseB) - reinterpret_cast<intptr_t>(baseA));
    const int16_t* p0;
    const int16_t* p1;
    const int16_t* p2;
    const int16_t* p3;
    uint32x4_t whole;
    asm("vshr.u32 %q[w], %q[r], #24\n\t"
        "vmov %[p0], %[p1], %e[w]\n\t"
        "vmov %[p2], %[p3], %f[w]\n\t"
        "add %[p0], %[baseA], %[p0], lsl #1\n\t"
        "add %[p1], %[baseA], %[p1], lsl #1\n\t"
        "add %[p2], %[baseA], %[p2], lsl #1\n\t"
        "add %[p3], %[baseA], %[p3], lsl #1\n\t"
        "vld4.16 {d16[],d17[],d18[],d19[]}, [%[p0]], %[distance]\n\t"
        "vld4.16 {d16[1],d17[1],d18[1],d19[1]}, [%[p1]], %[distance]\n\t"
        "vld4.16 {d16[2],d17[2],d18[2],d19[2]}, [%[p2]], %[distance]\n\t"
        "vld4.16 {d16[3],d17[3],d18[3],d19[3]}, [%[p3]], %[distance]\n\t"
        "vld4.16 {d20[],d21[],d22[],d23[]}, [%[p0]]\n\t"
        "vld4.16 {d20[1],d21[1],d22[1],d23[1]}, [%[p1]]\n\t"
        "vld4.16 {d20[2],d21[2],d22[2],d23[2]}, [%[p2]]\n\t"
        "vld4.16 {d20[3],d21[3],d22[3],d23[3]}, [%[p3]]"
        : "=&w"(a), "=&w"(b), "=&w"(d), "=&w"(e), "=&w"(a2), "=&w"(b2), "=&w"(d2),
          "=&w"(e2), [p0] "=&r"(p0), [p1] "=&r"(p1), [p2] "=&r"(p2), [p3] "=&r"(p3), [w] "=&w"(whole)
        : [baseA] "r"(baseA), [distance] "r"(distance), [r] "w"(positions), "m"(*reinterpret_cast<Span*>(baseA)),
          "m"(*reinterpret_cast<Span*>(baseB)));
    return {{a, b, d, e}, {a2, b2, d2, e2}};
}
#endif

// The loaders' intrinsics twins: the same loads into the same lanes, with the compiler's own
// registers and addresses.
inline Taps loadTapsAt(const int16_t* p0, const int16_t* p1, const int16_t* p2, const int16_t* p3) {
    int16x4x4_t t = vld4_dup_s16(p0);
    t = vld4_lane_s16(p1, t, 1);
    t = vld4_lane_s16(p2, t, 2);
    t = vld4_lane_s16(p3, t, 3);
    return {t.val[0], t.val[1], t.val[2], t.val[3]};
}
#if defined(__aarch64__)
inline Taps loadTapsIntrinsics(const int16_t* base, uint64_t samples01, uint64_t samples23) {
    return loadTapsAt(base + static_cast<uint32_t>(samples01), base + (samples01 >> 32),
                      base + static_cast<uint32_t>(samples23), base + (samples23 >> 32));
}
inline TapPair loadTapsInStepIntrinsics(const int16_t* baseA, const int16_t* baseB, uint64_t samples01,
                                        uint64_t samples23) {
    return {loadTapsIntrinsics(baseA, samples01, samples23), loadTapsIntrinsics(baseB, samples01, samples23)};
}
#else
inline Taps loadTapsIntrinsics(const int16_t* base, uint32x4_t positions) {
    const uint32x4_t whole = vshrq_n_u32(positions, 24);
    return loadTapsAt(base + vgetq_lane_u32(whole, 0), base + vgetq_lane_u32(whole, 1), base + vgetq_lane_u32(whole, 2),
                      base + vgetq_lane_u32(whole, 3));
}
inline TapPair loadTapsInStepIntrinsics(const int16_t* baseA, const int16_t* baseB, uint32x4_t positions) {
    return {loadTapsIntrinsics(baseA, positions), loadTapsIntrinsics(baseB, positions)};
}
#endif

// The loaders the loops take, by the switch.
// A single read's loads are written out on 64-bit ARM only: 40 notes at blend 0 without
// effects (one read a voice) take 815 instructions a frame with them and 952 without; on
// 32-bit ARM 949 against 968, under 2%, so there the twin serves.
constexpr bool kTapsByAsm = SPOOLCRAFT_INLINE_ASM != 0;
template <typename... Wholes>
[[gnu::always_inline]] inline Taps loadTapsFirst(const int16_t* base, Wholes... wholes) {
#if defined(__aarch64__)
    if constexpr (kTapsByAsm) return loadTapsFirstAsm(base, wholes...);
#endif
    return loadTapsIntrinsics(base, wholes...);
}
template <typename... Wholes>
[[gnu::always_inline]] inline Taps loadTapsSecond(const int16_t* base, Wholes... wholes) {
#if defined(__aarch64__)
    if constexpr (kTapsByAsm) return loadTapsSecondAsm(base, wholes...);
#endif
    return loadTapsIntrinsics(base, wholes...);
}
template <typename... Wholes>
[[gnu::always_inline]] inline TapPair loadTapsInStep(const int16_t* baseA, const int16_t* baseB, Wholes... wholes) {
    if constexpr (kTapsByAsm)
        return loadTapsInStepAsm(baseA, baseB, wholes...);
    else
        return loadTapsInStepIntrinsics(baseA, baseB, wholes...);
}

// A read's fractions as unsigned 0.32 fixed point, converted exactly.
inline float32x4_t fractionsOf(uint32x4_t r) { return vcvtq_n_f32_u32(vshlq_n_u32(r, 8), 32); }

#if defined(__aarch64__)
// The whole samples of four frames, two to a general register, as the loaders take them.
struct Wholes {
    uint64_t s01, s23;
};
inline Wholes wholesOf(uint32x4_t r) {
    const uint64x2_t pairs = vreinterpretq_u64_u32(vshrq_n_u32(r, 24));
    return {vgetq_lane_u64(pairs, 0), vgetq_lane_u64(pairs, 1)};
}
#endif

// Twice the cubic of four frames' taps at their fractions x.
inline float32x4_t twiceCubic(const Taps& t, float32x4_t x) {
    const int32x4_t c1 = vsubl_s16(t.d, t.a);
#if defined(__aarch64__)
    const int32x4_t c3 = vmlaq_s32(vsubl_s16(t.e, t.a), vsubl_s16(t.b, t.d), vdupq_n_s32(3));
#else
    // By lane, to spare the 32-bit loop a register.
    const int32x4_t c3 = vmlaq_lane_s32(vsubl_s16(t.e, t.a), vsubl_s16(t.b, t.d), vdup_n_s32(3), 0);
#endif
    const int32x4_t b2 = vshll_n_s16(t.b, 1);
    // 2a + 4d - 5b - e = (a + d - 2b) - c3
    const int32x4_t c2 = vsubq_s32(vsubq_s32(vaddl_s16(t.a, t.d), b2), c3);
    float32x4_t v = multiplyAdd(vcvtq_f32_s32(c2), x, vcvtq_f32_s32(c3));
    v = multiplyAdd(vcvtq_f32_s32(c1), x, v);
    return multiplyAdd(vcvtq_f32_s32(b2), x, v);
}

// Four frames of one sound, twice the cubic (the gain is applied by the caller, where it
// can join another multiplication); kSecond picks the second read's registers.
template <bool kSecond>
inline float32x4_t readFour(const int16_t* base, uint32x4_t r) {
#if defined(__aarch64__)
    const Wholes w = wholesOf(r);
    const Taps t = kSecond ? loadTapsSecond(base, w.s01, w.s23) : loadTapsFirst(base, w.s01, w.s23);
#else
    const Taps t = kSecond ? loadTapsSecond(base, r) : loadTapsFirst(base, r);
#endif
    return twiceCubic(t, fractionsOf(r));
}

// Both reads' taps for two reads in step, at positions r from their bases.
inline TapPair tapsInStep(const int16_t* baseA, const int16_t* baseB, uint32x4_t r) {
#if defined(__aarch64__)
    const Wholes w = wholesOf(r);
    return loadTapsInStep(baseA, baseB, w.s01, w.s23);
#else
    return loadTapsInStep(baseA, baseB, r);
#endif
}

// Frames 0 to 3 of a read, formed in the registers (an array of them goes through memory).
inline uint32x4_t startPositions(const FastRead& read) {
    const uint32x4_t frames = {0, 1, 2, 3};
    return vmlaq_n_u32(vdupq_n_u32(read.position), frames, read.step);
}

// Two reads of one voice added over `groups` groups of four frames from the start
// positions ra and rb (frames 0 to 3), stepping by stepA and stepB (four frames' steps):
// their sum with the gains, into left alone when kPanned is false, else times the pans
// into left and right.
// On 64-bit ARM never inlined: inside the renderer's large function the fixed tap registers
// of the loads crowd its register allocation into copies. On 32-bit ARM, where only the
// kernel calls it, always inlined: a call would pass its vectors through the stack.
#if defined(__aarch64__)
#define SPOOLCRAFT_READ_LOOP [[gnu::noinline]]
#else
#define SPOOLCRAFT_READ_LOOP [[gnu::always_inline]] inline
#endif
template <bool kPanned>
SPOOLCRAFT_READ_LOOP void addTwoReads(const int16_t* baseA, const int16_t* baseB, uint32x4_t ra, uint32x4_t rb,
                                      uint32x4_t stepA, uint32x4_t stepB, float32x2_t gains, float32x2_t pans,
                                      int groups, float* left, float* right) {
    // Two groups a pass on 64-bit ARM, where the loop's count and branch are a tenth of a
    // group's work (32-bit ARM gains nothing: its stores count the pointers up themselves).
#if defined(__aarch64__)
#pragma GCC unroll 2
#endif
    for (int g = 0; g < groups; ++g) {
        const float32x4_t v =
            multiplyAddLane<1>(vmulq_lane_f32(readFour<false>(baseA, ra), gains, 0), readFour<true>(baseB, rb), gains);
        if constexpr (kPanned) {
            vst1q_f32(left + 4 * g, multiplyAddLane<0>(vld1q_f32(left + 4 * g), v, pans));
            vst1q_f32(right + 4 * g, multiplyAddLane<1>(vld1q_f32(right + 4 * g), v, pans));
        } else {
            vst1q_f32(left + 4 * g, vaddq_f32(vld1q_f32(left + 4 * g), v));
        }
        ra = vaddq_u32(ra, stepA);
        rb = vaddq_u32(rb, stepB);
    }
}

// The same for two reads that step together: the same positions r from their bases and the
// same step (a voice's two tapes, nearly always: they start at the same place, take the
// same step, and loops are whole samples long), so that one set of whole samples and
// fractions serves both: the same arithmetic as addTwoReads, for fewer instructions.
template <bool kPanned>
SPOOLCRAFT_READ_LOOP void addTwoReadsInStep(const int16_t* baseA, const int16_t* baseB, uint32x4_t r, uint32x4_t step,
                                            float32x2_t gains, float32x2_t pans, int groups, float* left,
                                            float* right) {
#if defined(__aarch64__)
#pragma GCC unroll 2
#endif
    for (int g = 0; g < groups; ++g) {
        const float32x4_t x = fractionsOf(r);
        const TapPair taps = tapsInStep(baseA, baseB, r);
        const float32x4_t v =
            multiplyAddLane<1>(vmulq_lane_f32(twiceCubic(taps.first, x), gains, 0), twiceCubic(taps.second, x), gains);
        if constexpr (kPanned) {
            vst1q_f32(left + 4 * g, multiplyAddLane<0>(vld1q_f32(left + 4 * g), v, pans));
            vst1q_f32(right + 4 * g, multiplyAddLane<1>(vld1q_f32(right + 4 * g), v, pans));
        } else {
            vst1q_f32(left + 4 * g, vaddq_f32(vld1q_f32(left + 4 * g), v));
        }
        r = vaddq_u32(r, step);
    }
}

#undef SPOOLCRAFT_READ_LOOP

}  // namespace
}  // namespace spoolcraft::fastreads
