#include "effects/filters/BiquadCascade.h"

#include <bit>
#include <cstdint>

#if defined(__ARM_NEON) && !defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace spoolcraft {

namespace {

// The few vector operations the kernel needs. On 32-bit ARM the compiler keeps float vector
// arithmetic written with operators in scalar VFP code (NEON flushes subnormals, which IEEE
// arithmetic does not), so there they name NEON's instructions; elsewhere the operators
// compile to SSE2 or aarch64 NEON directly.
#if defined(__ARM_NEON) && !defined(__aarch64__)
using Quad = float32x4_t;
using Pair = float32x2_t;
using Mask = uint32x4_t;

inline Quad add(Quad a, Quad b) { return vaddq_f32(a, b); }
inline Quad sub(Quad a, Quad b) { return vsubq_f32(a, b); }
inline Quad mul(Quad a, Quad b) { return vmulq_f32(a, b); }
inline Quad twice(Quad a) { return vaddq_f32(a, a); }  // exactly 2 a
inline Quad choose(Mask m, Quad ifSet, Quad ifClear) { return vbslq_f32(m, ifSet, ifClear); }
inline Quad zeroQuad() { return vdupq_n_f32(0.0f); }
inline Quad quadOf(float a, float b, float c, float d) {
    const float v[4] = {a, b, c, d};
    return vld1q_f32(v);
}
inline float laneOf(Quad v, int i) {
    float lanes[4];
    vst1q_f32(lanes, v);
    return lanes[i];
}
inline Pair loadPair(const float* p) { return vld1_f32(p); }
inline void storePair(float* p, Pair v) { vst1_f32(p, v); }
inline Pair zeroPair() { return vdup_n_f32(0.0f); }
inline Pair add(Pair a, Pair b) { return vadd_f32(a, b); }
inline Pair sub(Pair a, Pair b) { return vsub_f32(a, b); }
inline Pair mul(Pair a, Pair b) { return vmul_f32(a, b); }
inline Pair twice(Pair a) { return vadd_f32(a, a); }
inline Pair pairOf(float a, float b) {
    const float v[2] = {a, b};
    return vld1_f32(v);
}
// The frame's left and right samples as one pair, and back.
inline Pair loadFrame(const float* left, const float* right) {
    return vld1_lane_f32(right, vld1_lane_f32(left, vdup_n_f32(0.0f), 0), 1);
}
inline void storeFrame(float* left, float* right, Pair v) {
    vst1_lane_f32(left, v, 0);
    vst1_lane_f32(right, v, 1);
}
inline float laneOf(Pair v, int i) { return i == 0 ? vget_lane_f32(v, 0) : vget_lane_f32(v, 1); }
// flushTiny on both lanes: |v| < tiny (NEON's magnitude compare, false for NaN) gives 0.
inline Pair flushTinyPair(Pair v) {
    return vreinterpret_f32_u32(vbic_u32(vreinterpret_u32_f32(v), vcagt_f32(vdup_n_f32(kTinyMagnitude), v)));
}
inline Pair lowHalf(Quad v) { return vget_low_f32(v); }
inline Pair highHalf(Quad v) { return vget_high_f32(v); }
// {low's two lanes, the low half of high}
inline Quad pairThenLow(Pair low, Quad high) { return vcombine_f32(low, vget_low_f32(high)); }
// {the high half of a, the low half of b}
inline Quad highThenLow(Quad a, Quad b) { return vextq_f32(a, b, 2); }
// {the high half of v, twice}
inline Quad highTwice(Quad v) { return vcombine_f32(vget_high_f32(v), vget_high_f32(v)); }
// Lanes whose frames (t - offsets) lie in [0, numFrames).
inline Mask framesInside(int t, const int32_t (&offsets)[4], int numFrames) {
    const int32x4_t frame = vsubq_s32(vdupq_n_s32(t), vld1q_s32(offsets));
    return vandq_u32(vcgeq_s32(frame, vdupq_n_s32(0)), vcltq_s32(frame, vdupq_n_s32(numFrames)));
}
// Lanes whose magnitude's bit pattern lies below the given one.
inline Mask magnitudeBelow(Quad v, uint32_t bits) {
    const uint32x4_t magnitude = vandq_u32(vreinterpretq_u32_f32(v), vdupq_n_u32(0x7fffffffu));
    return vcltq_u32(magnitude, vdupq_n_u32(bits));
}
#else
using Quad = float __attribute__((vector_size(16)));
using Pair = float __attribute__((vector_size(8)));
using IntQuad = int32_t __attribute__((vector_size(16)));
using Mask = IntQuad;

inline Quad add(Quad a, Quad b) { return a + b; }
inline Quad sub(Quad a, Quad b) { return a - b; }
inline Quad mul(Quad a, Quad b) { return a * b; }
inline Quad twice(Quad a) { return 2.0f * a; }
inline Quad choose(Mask m, Quad ifSet, Quad ifClear) { return m ? ifSet : ifClear; }
inline Quad zeroQuad() { return Quad{}; }
inline Quad quadOf(float a, float b, float c, float d) { return Quad{a, b, c, d}; }
inline float laneOf(Quad v, int i) { return v[i]; }
inline Pair loadPair(const float* p) {
    Pair v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
inline void storePair(float* p, Pair v) { __builtin_memcpy(p, &v, sizeof v); }
inline Pair zeroPair() { return Pair{}; }
inline Pair add(Pair a, Pair b) { return a + b; }
inline Pair sub(Pair a, Pair b) { return a - b; }
inline Pair mul(Pair a, Pair b) { return a * b; }
inline Pair twice(Pair a) { return 2.0f * a; }
inline Pair pairOf(float a, float b) { return Pair{a, b}; }
inline Pair loadFrame(const float* left, const float* right) { return Pair{*left, *right}; }
inline void storeFrame(float* left, float* right, Pair v) {
    *left = v[0];
    *right = v[1];
}
inline float laneOf(Pair v, int i) { return v[i]; }
using IntPair = int32_t __attribute__((vector_size(8)));
// flushTiny on both lanes, compared as integers (see flushTinyQuad).
inline Pair flushTinyPair(Pair v) {
    const IntPair magnitude = reinterpret_cast<IntPair>(v) & 0x7fffffff;
    return magnitude < static_cast<int32_t>(std::bit_cast<uint32_t>(kTinyMagnitude)) ? Pair{} : v;
}
inline Pair lowHalf(Quad v) { return __builtin_shufflevector(v, v, 0, 1); }
inline Pair highHalf(Quad v) { return __builtin_shufflevector(v, v, 2, 3); }
inline Quad pairThenLow(Pair low, Quad high) {
    return __builtin_shufflevector(__builtin_shufflevector(low, low, 0, 1, -1, -1), high, 0, 1, 4, 5);
}
inline Quad highThenLow(Quad a, Quad b) { return __builtin_shufflevector(a, b, 2, 3, 4, 5); }
inline Quad highTwice(Quad v) { return __builtin_shufflevector(v, v, 2, 3, 2, 3); }
inline Mask framesInside(int t, const int32_t (&offsets)[4], int numFrames) {
    const IntQuad frame = t - IntQuad{offsets[0], offsets[1], offsets[2], offsets[3]};
    return (frame >= 0) & (frame < numFrames);
}
// Signed compares suffice: a magnitude's pattern is below 2^31.
inline Mask magnitudeBelow(Quad v, uint32_t bits) {
    const IntQuad magnitude = reinterpret_cast<IntQuad>(v) & 0x7fffffff;
    return magnitude < static_cast<int32_t>(bits);
}
#endif

inline Quad splat(float v) { return quadOf(v, v, v, v); }

// Two stereo sections in the lanes of one vector: {first left, first right, second left,
// second right}.
struct SectionQuad {
    Quad b0, b1, b2, a1, a2, z1, z2;
};

// A section that passes its input through and keeps its states at 0: the partner of the
// last section when the count is odd.
constexpr BiquadCoefficients kPassThrough = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};

SectionQuad loadQuad(const StereoBiquad& first, const StereoBiquad* second) {
    const BiquadCoefficients& f = first.left->coefficients;
    const BiquadCoefficients& g = first.right->coefficients;
    const BiquadCoefficients& h = second != nullptr ? second->left->coefficients : kPassThrough;
    const BiquadCoefficients& k = second != nullptr ? second->right->coefficients : kPassThrough;
    SectionQuad q;
    q.b0 = quadOf(f.b0, g.b0, h.b0, k.b0);
    q.b1 = quadOf(f.b1, g.b1, h.b1, k.b1);
    q.b2 = quadOf(f.b2, g.b2, h.b2, k.b2);
    q.a1 = quadOf(f.a1, g.a1, h.a1, k.a1);
    q.a2 = quadOf(f.a2, g.a2, h.a2, k.a2);
    if (second != nullptr) {
        q.z1 = quadOf(first.left->z1, first.right->z1, second->left->z1, second->right->z1);
        q.z2 = quadOf(first.left->z2, first.right->z2, second->left->z2, second->right->z2);
    } else {
        q.z1 = quadOf(first.left->z1, first.right->z1, 0.0f, 0.0f);
        q.z2 = quadOf(first.left->z2, first.right->z2, 0.0f, 0.0f);
    }
    return q;
}

void storeQuad(const SectionQuad& q, const StereoBiquad& first, const StereoBiquad* second) {
    first.left->z1 = laneOf(q.z1, 0);
    first.right->z1 = laneOf(q.z1, 1);
    first.left->z2 = laneOf(q.z2, 0);
    first.right->z2 = laneOf(q.z2, 1);
    if (second != nullptr) {
        second->left->z1 = laneOf(q.z1, 2);
        second->right->z1 = laneOf(q.z1, 3);
        second->left->z2 = laneOf(q.z2, 2);
        second->right->z2 = laneOf(q.z2, 3);
    }
}

// Biquad::process on every lane.
[[gnu::always_inline]] inline Quad step(SectionQuad& q, Quad x) {
    const Quad y = add(mul(q.b0, x), q.z1);
    q.z1 = sub(add(q.z2, mul(q.b1, x)), mul(q.a1, y));
    q.z2 = sub(mul(q.b2, x), mul(q.a2, y));
    return y;
}

// The same, but lanes outside the mask keep their states (their output is not used).
[[gnu::always_inline]] inline Quad maskedStep(SectionQuad& q, Quad x, Mask valid) {
    const Quad y = add(mul(q.b0, x), q.z1);
    const Quad z1 = sub(add(q.z2, mul(q.b1, x)), mul(q.a1, y));
    const Quad z2 = sub(mul(q.b2, x), mul(q.a2, y));
    q.z1 = choose(valid, z1, q.z1);
    q.z2 = choose(valid, z2, q.z2);
    return y;
}

// The low-pass of both channels in lanes 0 and 1 (lanes 2 and 3 repeat them).
struct SvfQuad {
    Quad a1, a2, a3, ic1, ic2;
};

// flushTiny on every lane, compared as integers: for magnitudes (sign bit cleared) the order
// of the bit patterns is the order of the floats, and a NaN's pattern lies above every
// number's, so the result is the same; integer compares need no care for NaN.
[[gnu::always_inline]] inline Quad flushTinyQuad(Quad v) {
    return choose(magnitudeBelow(v, std::bit_cast<uint32_t>(kTinyMagnitude)), zeroQuad(), v);
}

// SvfLowpass::process on every lane.
[[gnu::always_inline]] inline Quad lowpassStep(SvfQuad& s, Quad x) {
    const Quad d = sub(x, s.ic2);
    const Quad bp = add(mul(s.a1, s.ic1), mul(s.a2, d));
    const Quad lp = add(add(s.ic2, mul(s.a2, s.ic1)), mul(s.a3, d));
    s.ic1 = flushTinyQuad(sub(twice(bp), s.ic1));
    s.ic2 = flushTinyQuad(sub(twice(lp), s.ic2));
    return lp;
}

// kQuads vectors carry 2 kQuads sections: vector v runs sections 2v and 2v + 1 on frames
// t - 2v and t - 2v - 1 at step t, so the last section's output of frame t - (2 kQuads - 1)
// is ready after step t. The first and last steps of a stretch have lanes whose frame lies
// outside it (done before, or due after): those lanes keep their states. The frames are
// interleaved (left, right, left, ...) and rewritten in place.
template <int kQuads, bool kLowpass>
void runQuads(SectionQuad (&sections)[kQuads], SvfQuad& svf, float* frames, int numFrames) {
    constexpr int kDelay = 2 * kQuads - 1;
    // Local copies, stored back at the end: the compiler then keeps them in registers where
    // it would otherwise write the states back through the references at every step.
    SectionQuad quads[kQuads];
    for (int v = 0; v < kQuads; ++v) {
        quads[v] = sections[v];
    }
    SvfQuad lowpass = svf;
    Quad outputs[kQuads];
    for (Quad& o : outputs) {
        o = zeroQuad();
    }
    auto advance = [&]<bool kMasked>(int t) {
        for (int v = kQuads - 1; v >= 0; --v) {
            Quad x;
            if (v == 0) {
                // The input in the low half, the first section's last output in the high.
                const Pair in = !kMasked || t < numFrames ? loadPair(frames + 2 * t) : zeroPair();
                x = pairThenLow(in, outputs[0]);
            } else {
                x = highThenLow(outputs[v - 1], outputs[v]);
            }
            if constexpr (kMasked) {
                const int32_t offsets[4] = {2 * v, 2 * v, 2 * v + 1, 2 * v + 1};
                outputs[v] = maskedStep(quads[v], x, framesInside(t, offsets, numFrames));
            } else {
                outputs[v] = step(quads[v], x);
            }
        }
        if (t >= kDelay) {
            if constexpr (kLowpass) {
                storePair(frames + 2 * (t - kDelay), lowHalf(lowpassStep(lowpass, highTwice(outputs[kQuads - 1]))));
            } else {
                storePair(frames + 2 * (t - kDelay), highHalf(outputs[kQuads - 1]));
            }
        }
    };
    const int end = numFrames + kDelay;
    const int steady = numFrames > kDelay ? numFrames : kDelay;
    int t = 0;
    for (; t < kDelay; ++t) {
        advance.template operator()<true>(t);
    }
    for (; t < steady; ++t) {
        advance.template operator()<false>(t);
    }
    for (; t < end; ++t) {
        advance.template operator()<true>(t);
    }
    for (int v = 0; v < kQuads; ++v) {
        sections[v] = quads[v];
    }
    svf = lowpass;
}

// Runs the quads over a block in stretches, each interleaved into a local buffer first.
template <int kQuads, bool kLowpass>
void runStretches(SectionQuad (&quads)[kQuads], SvfQuad& lowpass, const float* inLeft, const float* inRight,
                  float* outLeft, float* outRight, int numFrames) {
    constexpr int kStretchFrames = 256;
    float frames[2 * kStretchFrames];
    for (int start = 0; start < numFrames; start += kStretchFrames) {
        const int n = numFrames - start < kStretchFrames ? numFrames - start : kStretchFrames;
        for (int i = 0; i < n; ++i) {
            frames[2 * i] = inLeft[start + i];
            frames[2 * i + 1] = inRight[start + i];
        }
        runQuads<kQuads, kLowpass>(quads, lowpass, frames, n);
        for (int i = 0; i < n; ++i) {
            outLeft[start + i] = frames[2 * i];
            outRight[start + i] = frames[2 * i + 1];
        }
    }
}

template <int kQuads>
void runWith(const StereoBiquad* sections, int sectionCount, StereoSvf lowpass, const float* inLeft,
             const float* inRight, float* outLeft, float* outRight, int numFrames) {
    SectionQuad quads[kQuads];
    for (int v = 0; v < kQuads; ++v) {
        quads[v] = loadQuad(sections[2 * v], 2 * v + 1 < sectionCount ? &sections[2 * v + 1] : nullptr);
    }
    if (lowpass.left != nullptr) {
        const SvfLowpass& l = *lowpass.left;
        const SvfLowpass& r = *lowpass.right;
        SvfQuad svf = {quadOf(l.a1, r.a1, l.a1, r.a1), quadOf(l.a2, r.a2, l.a2, r.a2), quadOf(l.a3, r.a3, l.a3, r.a3),
                       quadOf(l.ic1, r.ic1, l.ic1, r.ic1), quadOf(l.ic2, r.ic2, l.ic2, r.ic2)};
        runStretches<kQuads, true>(quads, svf, inLeft, inRight, outLeft, outRight, numFrames);
        lowpass.left->ic1 = laneOf(svf.ic1, 0);
        lowpass.right->ic1 = laneOf(svf.ic1, 1);
        lowpass.left->ic2 = laneOf(svf.ic2, 0);
        lowpass.right->ic2 = laneOf(svf.ic2, 1);
    } else {
        SvfQuad unused = {splat(0.0f), splat(0.0f), splat(0.0f), splat(0.0f), splat(0.0f)};
        runStretches<kQuads, false>(quads, unused, inLeft, inRight, outLeft, outRight, numFrames);
    }
    for (int v = 0; v < kQuads; ++v) {
        storeQuad(quads[v], sections[2 * v], 2 * v + 1 < sectionCount ? &sections[2 * v + 1] : nullptr);
    }
}

// A lone section (and the low-pass) on pairs {left, right}: it needs no partner section, and
// the frames no interleaving. Each lane does what Biquad::process and SvfLowpass::process do.
template <bool kLowpass>
void runSingle(const StereoBiquad& section, StereoSvf lowpass, const float* inLeft, const float* inRight,
               float* outLeft, float* outRight, int numFrames) {
    const BiquadCoefficients& f = section.left->coefficients;
    const BiquadCoefficients& g = section.right->coefficients;
    const Pair b0 = pairOf(f.b0, g.b0);
    const Pair b1 = pairOf(f.b1, g.b1);
    const Pair b2 = pairOf(f.b2, g.b2);
    const Pair a1 = pairOf(f.a1, g.a1);
    const Pair a2 = pairOf(f.a2, g.a2);
    Pair z1 = pairOf(section.left->z1, section.right->z1);
    Pair z2 = pairOf(section.left->z2, section.right->z2);
    Pair svfA1 = zeroPair();
    Pair svfA2 = zeroPair();
    Pair svfA3 = zeroPair();
    Pair ic1 = zeroPair();
    Pair ic2 = zeroPair();
    if constexpr (kLowpass) {
        const SvfLowpass& l = *lowpass.left;
        const SvfLowpass& r = *lowpass.right;
        svfA1 = pairOf(l.a1, r.a1);
        svfA2 = pairOf(l.a2, r.a2);
        svfA3 = pairOf(l.a3, r.a3);
        ic1 = pairOf(l.ic1, r.ic1);
        ic2 = pairOf(l.ic2, r.ic2);
    }
    for (int i = 0; i < numFrames; ++i) {
        const Pair x = loadFrame(inLeft + i, inRight + i);
        Pair y = add(mul(b0, x), z1);
        z1 = sub(add(z2, mul(b1, x)), mul(a1, y));
        z2 = sub(mul(b2, x), mul(a2, y));
        if constexpr (kLowpass) {
            const Pair d = sub(y, ic2);
            const Pair bp = add(mul(svfA1, ic1), mul(svfA2, d));
            const Pair lp = add(add(ic2, mul(svfA2, ic1)), mul(svfA3, d));
            ic1 = flushTinyPair(sub(twice(bp), ic1));
            ic2 = flushTinyPair(sub(twice(lp), ic2));
            y = lp;
        }
        storeFrame(outLeft + i, outRight + i, y);
    }
    section.left->z1 = laneOf(z1, 0);
    section.right->z1 = laneOf(z1, 1);
    section.left->z2 = laneOf(z2, 0);
    section.right->z2 = laneOf(z2, 1);
    if constexpr (kLowpass) {
        lowpass.left->ic1 = laneOf(ic1, 0);
        lowpass.right->ic1 = laneOf(ic1, 1);
        lowpass.left->ic2 = laneOf(ic2, 0);
        lowpass.right->ic2 = laneOf(ic2, 1);
    }
}

}  // namespace

void runBiquadCascade(const StereoBiquad* sections, int sectionCount, StereoSvf lowpass, const float* inLeft,
                      const float* inRight, float* outLeft, float* outRight, int numFrames) {
    if (numFrames <= 0 || sectionCount <= 0) {
        return;
    }
    if (sectionCount == 1) {
        if (lowpass.left != nullptr) {
            runSingle<true>(sections[0], lowpass, inLeft, inRight, outLeft, outRight, numFrames);
        } else {
            runSingle<false>(sections[0], lowpass, inLeft, inRight, outLeft, outRight, numFrames);
        }
    } else if (sectionCount == 2) {
        runWith<1>(sections, sectionCount, lowpass, inLeft, inRight, outLeft, outRight, numFrames);
    } else {
        runWith<2>(sections, sectionCount, lowpass, inLeft, inRight, outLeft, outRight, numFrames);
    }
}

}  // namespace spoolcraft
