// The feedback network with AVX, where the processor has it (chosen at run time): all eight
// lines in one vector. Every operation is the plain loop's per lane, in the same order and
// without fused multiply-adds (the file is compiled with -mavx alone), and the runs are the
// plain loop's (ReverbNetworkRun.h), so its output matches the plain loop's bit for bit.
// Apart from intrinsics it uses only this file's functions and the ISA-tagged run planner
// (dsp/IsaNamespace.h), so no shared inline code is compiled for AVX under a baseline name.
#include "effects/space/ReverbNetwork.h"

#if SPOOLCRAFT_TARGET_X86_64

#include <immintrin.h>

#include "dsp/RationalTanh.h"
#include "effects/space/ReverbNetworkConstants.h"
#include "effects/space/ReverbNetworkRun.h"

namespace spoolcraft {

namespace {

// Within each half: lanes swapped in pairs, and the pairs swapped.
inline __m256 swapPairs(__m256 v) { return _mm256_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); }
inline __m256 swapInnerHalves(__m256 v) { return _mm256_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)); }
// Lines 0-3 and 4-7 swapped.
inline __m256 swapGroups(__m256 v) { return _mm256_permute2f128_ps(v, v, 1); }

// The three butterfly stages of the 8-point Hadamard transform, as the SSE2 loop does
// them: the first two within each group of four, then the sum and difference of the groups.
inline __m256 hadamard8(__m256 v) {
    const __m256 alternate = _mm256_set_ps(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    const __m256 lowHigh = _mm256_set_ps(-1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f);
    const __m256 groupSign = _mm256_set_ps(-1.0f, -1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    const __m256 s1 = _mm256_add_ps(_mm256_mul_ps(v, alternate), swapPairs(v));
    const __m256 s2 = _mm256_add_ps(_mm256_mul_ps(s1, lowHigh), swapInnerHalves(s1));
    // [a + b, -b + a]: the same sums as a + b and a - b.
    return _mm256_add_ps(_mm256_mul_ps(s2, groupSign), swapGroups(s2));
}

inline __m256 flushTiny8(__m256 v) {
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v);
    return _mm256_andnot_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(1e-15f), _CMP_LT_OQ), v);
}

}  // namespace

void runReverbNetworkAvx(ReverbNetworkLines& lines, const ReverbNetworkBlock& block,
                         const ReverbNetworkFrames& frames) {
    const __m256 gain = _mm256_loadu_ps(block.gain);
    const __m256 sign = _mm256_loadu_ps(kReverbInputSign);
    __m256 damping = _mm256_loadu_ps(lines.damping);
    const __m256 coefficient = _mm256_set1_ps(block.dampingCoefficient);
    const __m256 mixScale = _mm256_set1_ps(kReverbMixScale);

    alignas(32) float written[8];
    for (int done = 0; done < frames.numFrames;) {
        ReverbNetworkRun run;
        planReverbNetworkRun(lines, block, frames, frames.numFrames - done, run);
        __m256 older = _mm256_loadu_ps(run.older);
        const __m256 fraction = _mm256_loadu_ps(run.fraction);
        const float* const* p = run.newer;
        float* const* write = run.write;
        for (int n = 0; n < run.frames; ++n) {
            const __m256 a = _mm256_set_ps(p[7][n], p[6][n], p[5][n], p[4][n], p[3][n], p[2][n], p[1][n], p[0][n]);
            const __m256 tap = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(older, a), fraction));
            older = a;
            damping = flushTiny8(_mm256_add_ps(damping, _mm256_mul_ps(coefficient, _mm256_sub_ps(tap, damping))));
            const __m256 y = _mm256_mul_ps(gain, damping);
            // ((y0 - y2) + y4) - y6 and ((y1 - y3) + y5) - y7, in the plain loop's order.
            const __m128 first = _mm256_castps256_ps128(y);
            const __m128 second = _mm256_extractf128_ps(y, 1);
            const __m128 out = _mm_mul_ps(_mm_set1_ps(0.5f),
                                          _mm_sub_ps(_mm_add_ps(_mm_sub_ps(first, _mm_movehl_ps(first, first)), second),
                                                     _mm_movehl_ps(second, second)));
            _mm_storel_pi(reinterpret_cast<__m64*>(frames.outputPairs + 2 * (done + n)), out);

            const __m256 x = _mm256_set1_ps(frames.input[done + n]);
            _mm256_store_ps(written, rationalTanhLanes(
                                         _mm256_add_ps(_mm256_mul_ps(mixScale, hadamard8(y)), _mm256_mul_ps(sign, x))));
            for (int k = 0; k < 8; ++k) {
                write[k][n] = written[k];
            }
        }
        finishReverbNetworkRun(lines, run.frames);
        done += run.frames;
    }
    _mm256_storeu_ps(lines.damping, damping);
}

}  // namespace spoolcraft

#endif
