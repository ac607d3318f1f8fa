// The chunk reads with SSE2, the x86-64 baseline. See FastReads.h for the arithmetic.
#include "voices/FastReads.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace spoolcraft::fastreads {

namespace {

// 16-bit weight pairs for _mm_madd_epi16 over (a, d) and (b, e) pairs.
__m128i pairWeights(int16_t first, int16_t second) {
    return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(first)) |
                          (static_cast<int32_t>(static_cast<uint16_t>(second)) << 16));
}

struct Weights {
    __m128i dMinusA = pairWeights(-1, 1);
    __m128i c2FromAd = pairWeights(2, 4);
    __m128i c2FromBe = pairWeights(-5, -1);
    __m128i c3FromAd = pairWeights(-1, -3);
    __m128i c3FromBe = pairWeights(3, 1);
    __m128i twoB = pairWeights(2, 0);
    __m128i fractionMask = _mm_set1_epi32(0xFFFFFF);
    __m128 fractionScale = _mm_set1_ps(1.0f / 16777216.0f);
};

// Four frames of one sound, already scaled by its gain.
inline __m128 readFour(const Weights& w, const int16_t* base, __m128i r, __m128 gain) {
    const __m128i index = _mm_srli_epi32(r, 24);
    const __m128 x = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(r, w.fractionMask)), w.fractionScale);
    // Indices are below 256, so the low word of each lane is the whole index.
    const int16_t* p0 = base + _mm_cvtsi128_si32(index);
    const int16_t* p1 = base + _mm_extract_epi16(index, 2);
    const int16_t* p2 = base + _mm_extract_epi16(index, 4);
    const int16_t* p3 = base + _mm_extract_epi16(index, 6);
    // Taps a b d e of frames 0 and 1, and of frames 2 and 3.
    const __m128i t01 = _mm_castpd_si128(_mm_loadh_pd(
        _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0))), reinterpret_cast<const double*>(p1)));
    const __m128i t23 = _mm_castpd_si128(_mm_loadh_pd(
        _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p2))), reinterpret_cast<const double*>(p3)));
    const __m128i lo = _mm_unpacklo_epi16(t01, t23);  // a0 a2 b0 b2 d0 d2 e0 e2
    const __m128i hi = _mm_unpackhi_epi16(t01, t23);  // a1 a3 b1 b3 d1 d3 e1 e3
    const __m128i ab = _mm_unpacklo_epi16(lo, hi);    // a0 a1 a2 a3 b0 b1 b2 b3
    const __m128i de = _mm_unpackhi_epi16(lo, hi);    // d0 d1 d2 d3 e0 e1 e2 e3
    const __m128i ad = _mm_unpacklo_epi16(ab, de);    // a0 d0 a1 d1 ...
    const __m128i be = _mm_unpackhi_epi16(ab, de);    // b0 e0 b1 e1 ...
    const __m128 c1 = _mm_cvtepi32_ps(_mm_madd_epi16(ad, w.dMinusA));
    const __m128 c2 = _mm_cvtepi32_ps(_mm_add_epi32(_mm_madd_epi16(ad, w.c2FromAd), _mm_madd_epi16(be, w.c2FromBe)));
    const __m128 c3 = _mm_cvtepi32_ps(_mm_add_epi32(_mm_madd_epi16(ad, w.c3FromAd), _mm_madd_epi16(be, w.c3FromBe)));
    const __m128 b2 = _mm_cvtepi32_ps(_mm_madd_epi16(be, w.twoB));
    const __m128 v = _mm_add_ps(b2, _mm_mul_ps(x, _mm_add_ps(c1, _mm_mul_ps(x, _mm_add_ps(c2, _mm_mul_ps(x, c3))))));
    return _mm_mul_ps(v, gain);
}

inline __m128i startPositions(const FastRead& read) {
    const uint32_t p = read.position;
    const uint32_t s = read.step;
    return _mm_set_epi32(static_cast<int32_t>(p + 3 * s), static_cast<int32_t>(p + 2 * s), static_cast<int32_t>(p + s),
                         static_cast<int32_t>(p));
}

// One loop per output form, so that nothing is decided per group.
template <bool kPanned>
void addReads(const FastRead* reads, int readCount, int groups, float panLeft, float panRight, float* left,
              float* right) {
    const Weights w;
    const __m128 pl = _mm_set1_ps(panLeft);
    const __m128 pr = _mm_set1_ps(panRight);
    const auto store = [&](int g, __m128 v) {
        if constexpr (kPanned) {
            _mm_storeu_ps(left + 4 * g, _mm_add_ps(_mm_loadu_ps(left + 4 * g), _mm_mul_ps(pl, v)));
            _mm_storeu_ps(right + 4 * g, _mm_add_ps(_mm_loadu_ps(right + 4 * g), _mm_mul_ps(pr, v)));
        } else {
            _mm_storeu_ps(left + 4 * g, _mm_add_ps(_mm_loadu_ps(left + 4 * g), v));
        }
    };
    const int16_t* const baseA = reads[0].base;
    __m128i ra = startPositions(reads[0]);
    const __m128i stepA = _mm_set1_epi32(static_cast<int32_t>(4 * reads[0].step));
    const __m128 gainA = _mm_set1_ps(reads[0].gain);
    if (readCount == 1) {
        for (int g = 0; g < groups; ++g) {
            store(g, readFour(w, baseA, ra, gainA));
            ra = _mm_add_epi32(ra, stepA);
        }
        return;
    }
    const int16_t* const baseB = reads[1].base;
    __m128i rb = startPositions(reads[1]);
    const __m128i stepB = _mm_set1_epi32(static_cast<int32_t>(4 * reads[1].step));
    const __m128 gainB = _mm_set1_ps(reads[1].gain);
    for (int g = 0; g < groups; ++g) {
        store(g, _mm_add_ps(readFour(w, baseA, ra, gainA), readFour(w, baseB, rb, gainB)));
        ra = _mm_add_epi32(ra, stepA);
        rb = _mm_add_epi32(rb, stepB);
    }
}

}  // namespace

void readsSse2(const FastRead* reads, int readCount, int groups, float panLeft, float panRight, float* left,
               float* right) {
    if (right == nullptr) {
        addReads<false>(reads, readCount, groups, panLeft, panRight, left, right);
    } else {
        addReads<true>(reads, readCount, groups, panLeft, panRight, left, right);
    }
}

}  // namespace spoolcraft::fastreads
#endif
