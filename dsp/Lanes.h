// The lane vocabulary of four-lane (Quad) and two-lane (Pair) kernels: one set of names
// for the operations, so that a kernel written once with them compiles to each instruction
// set. On 32-bit ARM (files of spoolcraft_simd_sources) they name NEON intrinsics, because
// GCC keeps float vector arithmetic written with operators on scalar VFP there; elsewhere
// they are GCC vector operators, which compile to SSE2 or aarch64 NEON. Each operation
// rounds as its scalar counterpart does, so a kernel's lanes compute what its plain loop
// computes. Everything is always inlined: a NEON object may define no function of its own
// that other code could pick up (see dsp/IsaNamespace.h). The vocabulary includes the
// stereo pair (dsp/FloatPair.h), the tiny-value flush, and NEON's division and multiply-add.
#pragma once

#include <bit>
#include <cstdint>

#include "dsp/FloatPair.h"
#include "dsp/FlushTiny.h"
#include "dsp/IsaNamespace.h"
#include "dsp/Target.h"

#include "dsp/NeonDivide.h"       // divideLanes: four IEEE divisions in NEON code
#include "dsp/NeonMultiplyAdd.h"  // multiplyAdd: as the plain code compiles it there

#if SPOOLCRAFT_NEON_HERE
#include <arm_neon.h>
#endif

namespace dsp::lanes {

SPOOLCRAFT_ISA_BEGIN

// 32-bit ARM with NEON: the intrinsics (NEON flushes subnormals, which IEEE arithmetic does
// not, so GCC keeps operator arithmetic on VFP there).
#if SPOOLCRAFT_ARM32_NEON_HERE
using Quad = float32x4_t;
using Pair = float32x2_t;
using Mask = uint32x4_t;

[[gnu::always_inline]] inline Quad add(Quad a, Quad b) { return vaddq_f32(a, b); }
[[gnu::always_inline]] inline Quad sub(Quad a, Quad b) { return vsubq_f32(a, b); }
[[gnu::always_inline]] inline Quad mul(Quad a, Quad b) { return vmulq_f32(a, b); }
[[gnu::always_inline]] inline Quad twice(Quad a) { return vaddq_f32(a, a); }  // exactly 2 a
[[gnu::always_inline]] inline Quad choose(Mask m, Quad ifSet, Quad ifClear) { return vbslq_f32(m, ifSet, ifClear); }
[[gnu::always_inline]] inline Quad zeroQuad() { return vdupq_n_f32(0.0f); }
[[gnu::always_inline]] inline Quad loadLanes(const float* p) { return vld1q_f32(p); }
[[gnu::always_inline]] inline void storeLanes(float* p, Quad v) { vst1q_f32(p, v); }
[[gnu::always_inline]] inline Quad quadOf(float a, float b, float c, float d) {
    const float v[4] = {a, b, c, d};
    return vld1q_f32(v);
}
[[gnu::always_inline]] inline float laneOf(Quad v, int i) {
    float lanes[4];
    vst1q_f32(lanes, v);
    return lanes[i];
}
[[gnu::always_inline]] inline Pair loadPair(const float* p) { return vld1_f32(p); }
[[gnu::always_inline]] inline void storePair(float* p, Pair v) { vst1_f32(p, v); }
[[gnu::always_inline]] inline Pair zeroPair() { return vdup_n_f32(0.0f); }
[[gnu::always_inline]] inline Pair add(Pair a, Pair b) { return vadd_f32(a, b); }
[[gnu::always_inline]] inline Pair sub(Pair a, Pair b) { return vsub_f32(a, b); }
[[gnu::always_inline]] inline Pair mul(Pair a, Pair b) { return vmul_f32(a, b); }
[[gnu::always_inline]] inline Pair twice(Pair a) { return vadd_f32(a, a); }
[[gnu::always_inline]] inline Pair pairOf(float a, float b) {
    const float v[2] = {a, b};
    return vld1_f32(v);
}
// The frame's left and right samples as one pair, and back.
[[gnu::always_inline]] inline Pair loadFrame(const float* left, const float* right) {
    return vld1_lane_f32(right, vld1_lane_f32(left, vdup_n_f32(0.0f), 0), 1);
}
[[gnu::always_inline]] inline void storeFrame(float* left, float* right, Pair v) {
    vst1_lane_f32(left, v, 0);
    vst1_lane_f32(right, v, 1);
}
[[gnu::always_inline]] inline float laneOf(Pair v, int i) { return i == 0 ? vget_lane_f32(v, 0) : vget_lane_f32(v, 1); }
// flushTiny on both lanes: |v| < tiny (NEON's magnitude compare, false for NaN) gives 0.
[[gnu::always_inline]] inline Pair flushTinyPair(Pair v) {
    return vreinterpret_f32_u32(
        vbic_u32(vreinterpret_u32_f32(v), vcagt_f32(vdup_n_f32(spoolcraft::kTinyMagnitude), v)));
}
[[gnu::always_inline]] inline Pair lowHalf(Quad v) { return vget_low_f32(v); }
[[gnu::always_inline]] inline Pair highHalf(Quad v) { return vget_high_f32(v); }
// {low's two lanes, the low half of high}
[[gnu::always_inline]] inline Quad pairThenLow(Pair low, Quad high) { return vcombine_f32(low, vget_low_f32(high)); }
// {the high half of a, the low half of b}
[[gnu::always_inline]] inline Quad highThenLow(Quad a, Quad b) { return vextq_f32(a, b, 2); }
// {the high half of v, twice}
[[gnu::always_inline]] inline Quad highTwice(Quad v) { return vcombine_f32(vget_high_f32(v), vget_high_f32(v)); }
// Lanes whose frames (t - offsets) lie in [0, numFrames).
[[gnu::always_inline]] inline Mask framesInside(int t, const int32_t (&offsets)[4], int numFrames) {
    const int32x4_t frame = vsubq_s32(vdupq_n_s32(t), vld1q_s32(offsets));
    return vandq_u32(vcgeq_s32(frame, vdupq_n_s32(0)), vcltq_s32(frame, vdupq_n_s32(numFrames)));
}
// Lanes whose magnitude's bit pattern lies below the given one.
[[gnu::always_inline]] inline Mask magnitudeBelow(Quad v, uint32_t bits) {
    const uint32x4_t magnitude = vandq_u32(vreinterpretq_u32_f32(v), vdupq_n_u32(0x7fffffffu));
    return vcltq_u32(magnitude, vdupq_n_u32(bits));
}
#else  // GCC vector operators: SSE2 on x86-64, NEON on aarch64
using Quad = float __attribute__((vector_size(16)));
using Pair = dsp::FloatPair;
using IntQuad = int32_t __attribute__((vector_size(16)));
using Mask = IntQuad;

[[gnu::always_inline]] inline Quad add(Quad a, Quad b) { return a + b; }
[[gnu::always_inline]] inline Quad sub(Quad a, Quad b) { return a - b; }
[[gnu::always_inline]] inline Quad mul(Quad a, Quad b) { return a * b; }
[[gnu::always_inline]] inline Quad twice(Quad a) { return 2.0f * a; }
[[gnu::always_inline]] inline Quad choose(Mask m, Quad ifSet, Quad ifClear) { return m ? ifSet : ifClear; }
[[gnu::always_inline]] inline Quad zeroQuad() { return Quad{}; }
[[gnu::always_inline]] inline Quad loadLanes(const float* p) {
    Quad v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void storeLanes(float* p, Quad v) { __builtin_memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline Quad quadOf(float a, float b, float c, float d) { return Quad{a, b, c, d}; }
[[gnu::always_inline]] inline float laneOf(Quad v, int i) { return v[i]; }
[[gnu::always_inline]] inline Pair loadPair(const float* p) {
    Pair v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void storePair(float* p, Pair v) { __builtin_memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline Pair zeroPair() { return Pair{}; }
[[gnu::always_inline]] inline Pair add(Pair a, Pair b) { return a + b; }
[[gnu::always_inline]] inline Pair sub(Pair a, Pair b) { return a - b; }
[[gnu::always_inline]] inline Pair mul(Pair a, Pair b) { return a * b; }
[[gnu::always_inline]] inline Pair twice(Pair a) { return 2.0f * a; }
[[gnu::always_inline]] inline Pair pairOf(float a, float b) { return Pair{a, b}; }
[[gnu::always_inline]] inline Pair loadFrame(const float* left, const float* right) { return Pair{*left, *right}; }
[[gnu::always_inline]] inline void storeFrame(float* left, float* right, Pair v) {
    *left = v[0];
    *right = v[1];
}
[[gnu::always_inline]] inline float laneOf(Pair v, int i) { return v[i]; }
using IntPair = dsp::IntPair;
#if SPOOLCRAFT_TARGET_AARCH64
// flushTiny on both lanes with NEON's magnitude compare, as on 32-bit ARM.
[[gnu::always_inline]] inline Pair flushTinyPair(Pair v) {
    return vreinterpret_f32_u32(
        vbic_u32(vreinterpret_u32_f32(v), vcagt_f32(vdup_n_f32(spoolcraft::kTinyMagnitude), v)));
}
#else
// flushTiny on both lanes, compared as integers (see flushTinyQuad).
[[gnu::always_inline]] inline Pair flushTinyPair(Pair v) {
    const IntPair magnitude = reinterpret_cast<IntPair>(v) & 0x7fffffff;
    return magnitude < static_cast<int32_t>(std::bit_cast<uint32_t>(spoolcraft::kTinyMagnitude)) ? Pair{} : v;
}
#endif
[[gnu::always_inline]] inline Pair lowHalf(Quad v) { return __builtin_shufflevector(v, v, 0, 1); }
[[gnu::always_inline]] inline Pair highHalf(Quad v) { return __builtin_shufflevector(v, v, 2, 3); }
[[gnu::always_inline]] inline Quad pairThenLow(Pair low, Quad high) {
    return __builtin_shufflevector(__builtin_shufflevector(low, low, 0, 1, -1, -1), high, 0, 1, 4, 5);
}
[[gnu::always_inline]] inline Quad highThenLow(Quad a, Quad b) { return __builtin_shufflevector(a, b, 2, 3, 4, 5); }
[[gnu::always_inline]] inline Quad highTwice(Quad v) { return __builtin_shufflevector(v, v, 2, 3, 2, 3); }
[[gnu::always_inline]] inline Mask framesInside(int t, const int32_t (&offsets)[4], int numFrames) {
    const IntQuad frame = t - IntQuad{offsets[0], offsets[1], offsets[2], offsets[3]};
    return (frame >= 0) & (frame < numFrames);
}
// Signed compares suffice: a magnitude's pattern is below 2^31.
[[gnu::always_inline]] inline Mask magnitudeBelow(Quad v, uint32_t bits) {
    const IntQuad magnitude = reinterpret_cast<IntQuad>(v) & 0x7fffffff;
    return magnitude < static_cast<int32_t>(bits);
}
#endif

[[gnu::always_inline]] inline Quad splat(float v) { return quadOf(v, v, v, v); }

// flushTiny on every lane, compared as integers: for magnitudes (sign bit cleared) the order
// of the bit patterns is the order of the floats, and a NaN's pattern lies above every
// number's, so the result is the same; integer compares need no care for NaN.
[[gnu::always_inline]] inline Quad flushTinyQuad(Quad v) {
    return choose(magnitudeBelow(v, std::bit_cast<uint32_t>(spoolcraft::kTinyMagnitude)), zeroQuad(), v);
}

SPOOLCRAFT_ISA_END

}  // namespace dsp::lanes
