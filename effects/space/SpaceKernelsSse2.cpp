// The space kernels four samples wide with SSE2. (lo > x ? lo : x) is maxps(lo, x) and
// (hi < c ? hi : c) is minps(hi, c) operand for operand, so NaN passes as in the plain loop.
#include "effects/space/SpaceKernels.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace spoolcraft {

namespace {

void clipSse2(float* samples, int numFrames) {
    const __m128 low = _mm_set1_ps(-1.5f);
    const __m128 high = _mm_set1_ps(1.5f);
    const __m128 k = _mm_set1_ps(0.14814815f);
    int i = 0;
    for (; i + 4 <= numFrames; i += 4) {
        const __m128 c = _mm_min_ps(high, _mm_max_ps(low, _mm_loadu_ps(samples + i)));
        _mm_storeu_ps(samples + i, _mm_sub_ps(c, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(k, c), c), c)));
    }
    for (; i < numFrames; ++i) {
        samples[i] = spaceOutputClip(samples[i]);
    }
}

void allpassSse2(float* samples, float* delayed, int numFrames, float coefficient) {
    const __m128 c = _mm_set1_ps(coefficient);
    int i = 0;
    for (; i + 4 <= numFrames; i += 4) {
        const __m128 u = _mm_loadu_ps(samples + i);
        const __m128 v = _mm_sub_ps(_mm_loadu_ps(delayed + i), _mm_mul_ps(c, u));
        _mm_storeu_ps(delayed + i, _mm_add_ps(u, _mm_mul_ps(c, v)));
        _mm_storeu_ps(samples + i, v);
    }
    for (; i < numFrames; ++i) {
        samples[i] = allpassStep(samples[i], delayed[i], coefficient);
    }
}

}  // namespace

SpaceKernels spaceKernelsSse2() { return {clipSse2, allpassSse2}; }

}  // namespace spoolcraft

#endif
