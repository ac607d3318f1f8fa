// The feedback network with SSE2 (the x86-64 baseline): lines 0-3 and 4-7 as two vectors.
// Every operation is the plain loop's, in the same order and without fused multiply-adds,
// and the runs are the plain loop's (ReverbNetworkRun.h), so its output matches the plain
// loop's bit for bit; only the line reads and writes stay scalar.
#include "effects/space/ReverbNetwork.h"

#if SPOOLCRAFT_SSE2_HERE

#include <emmintrin.h>

#include "dsp/RationalTanh.h"
#include "effects/space/ReverbNetworkConstants.h"
#include "effects/space/ReverbNetworkRun.h"

namespace spoolcraft {

namespace {

inline __m128 swapPairs(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); }
inline __m128 swapHalves(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)); }

// The first two butterfly stages of the 8-point Hadamard transform within four lanes.
inline __m128 hadamard4(__m128 v) {
    const __m128 alternate = _mm_set_ps(-1.0f, 1.0f, -1.0f, 1.0f);
    const __m128 lowHigh = _mm_set_ps(-1.0f, -1.0f, 1.0f, 1.0f);
    // [a + b, a - b, c + d, c - d], then [p0 + p2, p1 + p3, p0 - p2, p1 - p3].
    const __m128 s1 = _mm_add_ps(_mm_mul_ps(v, alternate), swapPairs(v));
    return _mm_add_ps(_mm_mul_ps(s1, lowHigh), swapHalves(s1));
}

// flushTiny: magnitudes below 1e-15 become exactly 0.
inline __m128 flushTiny4(__m128 v) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    return _mm_andnot_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(1e-15f)), v);
}

struct LineGroup {
    __m128 gain;
    __m128 sign;
};

}  // namespace

void runReverbNetworkSse2(ReverbNetworkLines& lines, const ReverbNetworkBlock& block,
                          const ReverbNetworkFrames& frames) {
    LineGroup group[2];
    __m128 damping[2];
    for (int g = 0; g < 2; ++g) {
        group[g].gain = _mm_loadu_ps(block.gain + 4 * g);
        group[g].sign = _mm_loadu_ps(kReverbInputSign + 4 * g);
        damping[g] = _mm_loadu_ps(lines.damping + 4 * g);
    }
    const __m128 coefficient = _mm_set1_ps(block.dampingCoefficient);
    const __m128 mixScale = _mm_set1_ps(kReverbMixScale);

    alignas(16) float written[8];
    for (int done = 0; done < frames.numFrames;) {
        ReverbNetworkRun run;
        planReverbNetworkRun(lines, block, frames, frames.numFrames - done, run);
        __m128 older[2];
        __m128 fraction[2];
        for (int g = 0; g < 2; ++g) {
            older[g] = _mm_loadu_ps(run.older + 4 * g);
            fraction[g] = _mm_loadu_ps(run.fraction + 4 * g);
        }
        const float* const* newer = run.newer;
        float* const* write = run.write;
        for (int n = 0; n < run.frames; ++n) {
            __m128 y[2];
            for (int g = 0; g < 2; ++g) {
                const float* const* p = newer + 4 * g;
                const __m128 a = _mm_set_ps(p[3][n], p[2][n], p[1][n], p[0][n]);
                const __m128 tap = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(older[g], a), fraction[g]));
                older[g] = a;
                damping[g] = flushTiny4(_mm_add_ps(damping[g], _mm_mul_ps(coefficient, _mm_sub_ps(tap, damping[g]))));
                y[g] = _mm_mul_ps(group[g].gain, damping[g]);
            }
            // ((y0 - y2) + y4) - y6 and ((y1 - y3) + y5) - y7, in the plain loop's order.
            const __m128 out = _mm_mul_ps(
                _mm_set1_ps(0.5f), _mm_sub_ps(_mm_add_ps(_mm_sub_ps(y[0], swapHalves(y[0])), y[1]), swapHalves(y[1])));
            _mm_storel_pi(reinterpret_cast<__m64*>(frames.outputPairs + 2 * (done + n)), out);

            const __m128 a = hadamard4(y[0]);
            const __m128 b = hadamard4(y[1]);
            const __m128 mixed[2] = {_mm_add_ps(a, b), _mm_sub_ps(a, b)};
            const __m128 x = _mm_set1_ps(frames.input[done + n]);
            for (int g = 0; g < 2; ++g) {
                _mm_store_ps(written + 4 * g, rationalTanhLanes(_mm_add_ps(_mm_mul_ps(mixScale, mixed[g]),
                                                                           _mm_mul_ps(group[g].sign, x))));
            }
            for (int k = 0; k < 8; ++k) {
                write[k][n] = written[k];
            }
        }
        finishReverbNetworkRun(lines, run.frames);
        done += run.frames;
    }
    for (int g = 0; g < 2; ++g) {
        _mm_storeu_ps(lines.damping + 4 * g, damping[g]);
    }
}

}  // namespace spoolcraft

#endif
