#include "effects/BiquadCascade.h"

#include <algorithm>
#include <bit>

namespace spoolcraft {

namespace {

using Quad = float __attribute__((vector_size(16)));
using IntQuad = int __attribute__((vector_size(16)));
using Pair = float __attribute__((vector_size(8)));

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
    q.b0 = Quad{f.b0, g.b0, h.b0, k.b0};
    q.b1 = Quad{f.b1, g.b1, h.b1, k.b1};
    q.b2 = Quad{f.b2, g.b2, h.b2, k.b2};
    q.a1 = Quad{f.a1, g.a1, h.a1, k.a1};
    q.a2 = Quad{f.a2, g.a2, h.a2, k.a2};
    if (second != nullptr) {
        q.z1 = Quad{first.left->z1, first.right->z1, second->left->z1, second->right->z1};
        q.z2 = Quad{first.left->z2, first.right->z2, second->left->z2, second->right->z2};
    } else {
        q.z1 = Quad{first.left->z1, first.right->z1, 0.0f, 0.0f};
        q.z2 = Quad{first.left->z2, first.right->z2, 0.0f, 0.0f};
    }
    return q;
}

void storeQuad(const SectionQuad& q, const StereoBiquad& first, const StereoBiquad* second) {
    first.left->z1 = q.z1[0];
    first.right->z1 = q.z1[1];
    first.left->z2 = q.z2[0];
    first.right->z2 = q.z2[1];
    if (second != nullptr) {
        second->left->z1 = q.z1[2];
        second->right->z1 = q.z1[3];
        second->left->z2 = q.z2[2];
        second->right->z2 = q.z2[3];
    }
}

// Biquad::process on every lane.
[[gnu::always_inline]] inline Quad step(SectionQuad& q, Quad x) {
    const Quad y = q.b0 * x + q.z1;
    q.z1 = q.z2 + q.b1 * x - q.a1 * y;
    q.z2 = q.b2 * x - q.a2 * y;
    return y;
}

// The same, but lanes outside the mask keep their states (their output is not used).
[[gnu::always_inline]] inline Quad maskedStep(SectionQuad& q, Quad x, IntQuad valid) {
    const Quad y = q.b0 * x + q.z1;
    const Quad z1 = q.z2 + q.b1 * x - q.a1 * y;
    const Quad z2 = q.b2 * x - q.a2 * y;
    q.z1 = valid ? z1 : q.z1;
    q.z2 = valid ? z2 : q.z2;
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
    constexpr int kTinyBits = std::bit_cast<int>(kTinyMagnitude);
    const IntQuad magnitude = reinterpret_cast<IntQuad>(v) & 0x7fffffff;
    return reinterpret_cast<Quad>(magnitude < kTinyBits ? IntQuad{} : reinterpret_cast<IntQuad>(v));
}

// SvfLowpass::process on every lane.
[[gnu::always_inline]] inline Quad lowpassStep(SvfQuad& s, Quad x) {
    const Quad d = x - s.ic2;
    const Quad bp = s.a1 * s.ic1 + s.a2 * d;
    const Quad lp = s.ic2 + s.a2 * s.ic1 + s.a3 * d;
    s.ic1 = flushTinyQuad(2.0f * bp - s.ic1);
    s.ic2 = flushTinyQuad(2.0f * lp - s.ic2);
    return lp;
}

// kQuads vectors carry 2 kQuads sections: vector v runs sections 2v and 2v + 1 on frames
// t - 2v and t - 2v - 1 at step t, so the last section's output of frame t - (2 kQuads - 1)
// is ready after step t. The first and last steps of a stretch have lanes whose frame lies
// outside it (done before, or due after): those lanes keep their states. The frames are
// interleaved (left, right, left, ...) and rewritten in place.
template <int kQuads, bool kLowpass>
void runQuads(SectionQuad (&quads)[kQuads], SvfQuad& lowpass, float* frames, int numFrames) {
    constexpr int kDelay = 2 * kQuads - 1;
    Quad outputs[kQuads] = {};
    auto advance = [&]<bool kMasked>(int t) {
        for (int v = kQuads - 1; v >= 0; --v) {
            Quad x;
            if (v == 0) {
                Pair in = {0.0f, 0.0f};
                if (!kMasked || t < numFrames) {
                    __builtin_memcpy(&in, frames + 2 * t, sizeof in);
                }
                // The input in the low half, the first section's last output in the high.
                x = __builtin_shufflevector(__builtin_shufflevector(in, in, 0, 1, -1, -1), outputs[0], 0, 1, 4, 5);
            } else {
                x = __builtin_shufflevector(outputs[v - 1], outputs[v], 2, 3, 4, 5);
            }
            if constexpr (kMasked) {
                const IntQuad frame = t - IntQuad{2 * v, 2 * v, 2 * v + 1, 2 * v + 1};
                outputs[v] = maskedStep(quads[v], x, (frame >= 0) & (frame < numFrames));
            } else {
                outputs[v] = step(quads[v], x);
            }
        }
        if (t >= kDelay) {
            Pair y;
            if constexpr (kLowpass) {
                const Quad z = lowpassStep(lowpass, __builtin_shufflevector(outputs[kQuads - 1], outputs[kQuads - 1], 2, 3, 2, 3));
                y = __builtin_shufflevector(z, z, 0, 1);
            } else {
                y = __builtin_shufflevector(outputs[kQuads - 1], outputs[kQuads - 1], 2, 3);
            }
            __builtin_memcpy(frames + 2 * (t - kDelay), &y, sizeof y);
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
}

// Runs the quads over a block in stretches, each interleaved into a local buffer first.
template <int kQuads, bool kLowpass>
void runStretches(SectionQuad (&quads)[kQuads], SvfQuad& lowpass, const float* inLeft, const float* inRight,
                  float* outLeft, float* outRight, int numFrames) {
    constexpr int kStretchFrames = 256;
    float frames[2 * kStretchFrames];
    for (int start = 0; start < numFrames; start += kStretchFrames) {
        const int n = std::min(kStretchFrames, numFrames - start);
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
    SvfQuad svf = {};
    if (lowpass.left != nullptr) {
        const SvfLowpass& l = *lowpass.left;
        const SvfLowpass& r = *lowpass.right;
        svf = {Quad{l.a1, r.a1, l.a1, r.a1}, Quad{l.a2, r.a2, l.a2, r.a2}, Quad{l.a3, r.a3, l.a3, r.a3},
               Quad{l.ic1, r.ic1, l.ic1, r.ic1}, Quad{l.ic2, r.ic2, l.ic2, r.ic2}};
        runStretches<kQuads, true>(quads, svf, inLeft, inRight, outLeft, outRight, numFrames);
        lowpass.left->ic1 = svf.ic1[0];
        lowpass.right->ic1 = svf.ic1[1];
        lowpass.left->ic2 = svf.ic2[0];
        lowpass.right->ic2 = svf.ic2[1];
    } else {
        runStretches<kQuads, false>(quads, svf, inLeft, inRight, outLeft, outRight, numFrames);
    }
    for (int v = 0; v < kQuads; ++v) {
        storeQuad(quads[v], sections[2 * v], 2 * v + 1 < sectionCount ? &sections[2 * v + 1] : nullptr);
    }
}

}  // namespace

void runBiquadCascade(const StereoBiquad* sections, int sectionCount, StereoSvf lowpass, const float* inLeft,
                      const float* inRight, float* outLeft, float* outRight, int numFrames) {
    if (numFrames <= 0 || sectionCount <= 0) {
        return;
    }
    if (sectionCount <= 2) {
        runWith<1>(sections, sectionCount, lowpass, inLeft, inRight, outLeft, outRight, numFrames);
    } else {
        runWith<2>(sections, sectionCount, lowpass, inLeft, inRight, outLeft, outRight, numFrames);
    }
}

}  // namespace spoolcraft
