// The chunk reads with AVX2 and FMA, eight frames at a time, for x86-64 processors that
// report both (checked at run time; this file alone is compiled for them). The same integer
// tap sums as the SSE2 form (see FastReads.h); the cubic's Horner steps are fused, which
// changes the float rounding only.
#include "voices/FastReads.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

namespace spoolcraft::fastreads {

namespace {

__m256i pairWeights(int16_t first, int16_t second) {
    return _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(first)) |
                             (static_cast<int32_t>(static_cast<uint16_t>(second)) << 16));
}

struct Weights {
    // Over the tap pairs (a, b) and (d, e) of a frame, each gathered as one 32-bit word.
    __m256i c1FromAb = pairWeights(-1, 0);
    __m256i c1FromDe = pairWeights(1, 0);
    __m256i c2FromAb = pairWeights(2, -5);
    __m256i c2FromDe = pairWeights(4, -1);
    __m256i c3FromAb = pairWeights(-1, 3);
    __m256i c3FromDe = pairWeights(-3, 1);
    __m256i twoB = pairWeights(0, 2);
    __m256i fractionMask = _mm256_set1_epi32(0xFFFFFF);
    __m256 fractionScale = _mm256_set1_ps(1.0f / 16777216.0f);
};

// Eight frames of one sound, already scaled by its gain.
inline __m256 readEight(const Weights& w, const int16_t* base, __m256i r, __m256 gain) {
    const __m256i index = _mm256_srli_epi32(r, 24);
    const __m256 x = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(r, w.fractionMask)), w.fractionScale);
    // Two 32-bit gathers, one sample apart: the tap pairs (a, b) and (d, e) of every frame,
    // already in the 16-bit pairs that the multiply-adds take.
    const __m256i ab = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), index, 2);
    const __m256i de = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base + 2), index, 2);
    const __m256 c1 =
        _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_madd_epi16(ab, w.c1FromAb), _mm256_madd_epi16(de, w.c1FromDe)));
    const __m256 c2 =
        _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_madd_epi16(ab, w.c2FromAb), _mm256_madd_epi16(de, w.c2FromDe)));
    const __m256 c3 =
        _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_madd_epi16(ab, w.c3FromAb), _mm256_madd_epi16(de, w.c3FromDe)));
    const __m256 b2 = _mm256_cvtepi32_ps(_mm256_madd_epi16(ab, w.twoB));
    const __m256 v = _mm256_fmadd_ps(x, _mm256_fmadd_ps(x, _mm256_fmadd_ps(x, c3, c2), c1), b2);
    return _mm256_mul_ps(v, gain);
}

inline __m256i startPositions(const FastRead& read) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(read.position)),
                            _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int32_t>(read.step))));
}

// Eight frames per step; a last group of four takes the low half of a step, and so reads
// four frames more than it adds, which the tape bound of the caller covers (it allows a
// whole step of margin at the chunk's end, see kernelFrames).
template <bool kPanned>
void addReads(const FastRead* reads, int readCount, int groups, float panLeft, float panRight, float* left,
              float* right) {
    const Weights w;
    const __m256 pl = _mm256_set1_ps(panLeft);
    const __m256 pr = _mm256_set1_ps(panRight);
    const auto add = [](float* out, __m256 v, bool half) {
        if (half) {
            _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm256_castps256_ps128(v)));
        } else {
            _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), v));
        }
    };
    const auto store = [&](int frame, __m256 v, bool half) {
        if constexpr (kPanned) {
            add(left + frame, _mm256_mul_ps(pl, v), half);
            add(right + frame, _mm256_mul_ps(pr, v), half);
        } else {
            add(left + frame, v, half);
        }
    };
    const int frames = 4 * groups;
    const int16_t* const baseA = reads[0].base;
    __m256i ra = startPositions(reads[0]);
    const __m256i stepA = _mm256_set1_epi32(static_cast<int32_t>(8 * reads[0].step));
    const __m256 gainA = _mm256_set1_ps(reads[0].gain);
    if (readCount == 1) {
        for (int f = 0; f < frames; f += 8) {
            store(f, readEight(w, baseA, ra, gainA), f + 8 > frames);
            ra = _mm256_add_epi32(ra, stepA);
        }
        return;
    }
    const int16_t* const baseB = reads[1].base;
    __m256i rb = startPositions(reads[1]);
    const __m256i stepB = _mm256_set1_epi32(static_cast<int32_t>(8 * reads[1].step));
    const __m256 gainB = _mm256_set1_ps(reads[1].gain);
    for (int f = 0; f < frames; f += 8) {
        store(f, _mm256_add_ps(readEight(w, baseA, ra, gainA), readEight(w, baseB, rb, gainB)), f + 8 > frames);
        ra = _mm256_add_epi32(ra, stepA);
        rb = _mm256_add_epi32(rb, stepB);
    }
}

}  // namespace

void readsAvx2(const FastRead* reads, int readCount, int groups, float panLeft, float panRight, float* left,
               float* right) {
    if (right == nullptr) {
        addReads<false>(reads, readCount, groups, panLeft, panRight, left, right);
    } else {
        addReads<true>(reads, readCount, groups, panLeft, panRight, left, right);
    }
}

}  // namespace spoolcraft::fastreads
#endif
