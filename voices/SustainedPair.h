// The most common chunk of all in its own tight form: a sustained voice whose two tapes are
// both read through the vector kernel (the blend reads both and the voice has both). What
// stays fixed through a render call is worked out once by the caller (the blend gains, the
// frames the kernel reads, and per voice its tapes' run limits and its reads' gains), so the
// chunk does only what moves: the steps, the checks, the reads' fixed-point form and the
// positions. The same values as sustainedRunChunk for such a voice, bit for bit.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "voices/ChunkCall.h"
#include "voices/ChunkReads.h"
#include "voices/FastReads.h"
#include "voices/Voice.h"

#if defined(__aarch64__)
#include <arm_neon.h>

#include "voices/FastReadsNeonLoop.h"
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace spoolcraft::voicechunk {

// A voice's CallVoice where both sounds are read; blend: the call's blend gains.
inline CallVoice pairVoiceOf(const Voice& voice, double limitA, double limitB, ChunkGains blend) {
    const float level = voice.envelope.sustainLevel * voice.velocityGain;
    return {limitA,
            limitB,
            spanFromOne(quickRunLimit(limitA)),
            spanFromOne(quickRunLimit(limitB)),
            readGainOf(blend.gainA * level),
            readGainOf(blend.gainB * level),
            std::bit_cast<uint32_t>(voice.incrementA) == std::bit_cast<uint32_t>(voice.incrementB)};
}

// The portable form. False, with nothing done, where a tape's run does not allow the
// kernel: the ladder (VoiceChunk.h) then goes on to sustainedFadeChunk.
inline bool sustainedPairScalar(Voice& voice, float ratio, const CallVoice& pair, const ChunkCall& call, float* mixLeft,
                                float* mixRight) {
    const float stepA = voice.incrementA * ratio;
    const float stepB = voice.incrementB * ratio;
    const double a = static_cast<double>(stepA);
    const double b = static_cast<double>(stepB);
    const double positionA = voice.positionA;
    const double positionB = voice.positionB;
    // Nearly always far from the run limits, where the quick tests decide; near them the
    // full tests, which the quick ones imply.
    const bool quick = kernelTakesStep(stepA) && kernelTakesStep(stepB) &&
                       insideSpanFromOne(positionA, pair.quickSpanA) && insideSpanFromOne(positionB, pair.quickSpanB);
    if (!quick &&
        !(a < fastreads::kMaxStep && b < fastreads::kMaxStep && runFits(positionA, a, call.readFrames, pair.limitA) &&
          runFits(positionB, b, call.readFrames, pair.limitB)))
        return false;

    voice.envelope.level = voice.envelope.sustainLevel;
    const fastreads::FastRead reads[2] = {fastReadOf(voice.tapeA->samples.data(), positionA, a, pair.readGainA),
                                          fastReadOf(voice.tapeB->samples.data(), positionB, b, pair.readGainB)};
    // Both tests leave positions of at least 1 and steps of at least 0.
    voice.positionA = advancedRisingPosition(positionA, stepA, call.frameCount);
    voice.positionB = advancedRisingPosition(positionB, stepB, call.frameCount);
    call.kernel(reads, 2, call.groups, voice.panLeft, voice.panRight, mixLeft, mixRight);
    return true;
}

#if defined(__aarch64__)
// The same with the two tapes as the two lanes of 64-bit ARM's double vectors: each
// operation of the scalar form once for both tapes, fused where the compiler fuses the scalar
// form's (every a * b + c of it), so the checks, the reads and the positions are the same.
// The reads go straight into the NEON kernel's loop, inline: NEON is the only kernel of
// 64-bit ARM, so call.kernel is not called.
inline bool sustainedPairLanes(Voice& voice, float ratio, const CallVoice& pair, const ChunkCall& call, float* mixLeft,
                               float* mixRight) {
    static_assert(offsetof(Voice, positionB) == offsetof(Voice, positionA) + sizeof(double));
    static_assert(offsetof(Voice, incrementB) == offsetof(Voice, incrementA) + sizeof(float));
    static_assert(offsetof(CallVoice, limitB) == offsetof(CallVoice, limitA) + sizeof(double));
    static_assert(offsetof(CallVoice, quickSpanB) == offsetof(CallVoice, quickSpanA) + sizeof(uint64_t));
    static_assert(offsetof(CallVoice, readGainB) == offsetof(CallVoice, readGainA) + sizeof(float));
    const float32x2_t stepsOfFloat = vmul_n_f32(vld1_f32(&voice.incrementA), ratio);
    const float64x2_t steps = vcvt_f64_f32(stepsOfFloat);
    const float64x2_t positions = vld1q_f64(&voice.positionA);
    const float64x2_t one = vdupq_n_f64(1.0);
    // The quick tests (kernelTakesStep and insideSpanFromOne, both on the bits of the values);
    // where they fail, runFits over the frames the kernel reads and the kernel's largest step.
    const uint32x2_t stepsTaken = vclt_u32(vreinterpret_u32_f32(stepsOfFloat), vdup_n_u32(kKernelStepBoundBits));
    const uint64x2_t inside =
        vcltq_u64(vsubq_u64(vreinterpretq_u64_f64(positions), vreinterpretq_u64_f64(one)), vld1q_u64(&pair.quickSpanA));
    const uint32x2_t quick = vand_u32(stepsTaken, vmovn_u64(inside));
    if (vget_lane_u64(vreinterpret_u64_u32(quick), 0) != ~uint64_t{0}) {
        const float64x2_t last = vfmaq_f64(positions, steps, vdupq_n_f64(static_cast<double>(call.readFrames)));
        const float64x2_t bound = vfmaq_f64(last, vaddq_f64(vabsq_f64(last), one), vdupq_n_f64(1e-6));
        const uint64x2_t fits =
            vandq_u64(vandq_u64(vcltq_f64(steps, vdupq_n_f64(fastreads::kMaxStep)), vcgeq_f64(steps, vdupq_n_f64(0.0))),
                      vandq_u64(vcgeq_f64(positions, one), vcltq_f64(bound, vld1q_f64(&pair.limitA))));
        if (vminvq_u32(vreinterpretq_u32_u64(fits)) == 0) return false;
    }

    voice.envelope.level = voice.envelope.sustainLevel;
    // fastReadOf's fixed-point forms.
    const float64x2_t scale = vdupq_n_f64(fastreads::kFractionScale);
    const float64x2_t half = vdupq_n_f64(0.5);
    const int64x2_t whole = vcvtq_s64_f64(positions);
    const uint64x2_t fraction = vcvtq_u64_f64(vfmaq_f64(half, vsubq_f64(positions, vrndq_f64(positions)), scale));
    const uint64x2_t step = vcvtq_u64_f64(vfmaq_f64(half, steps, scale));
    const float32x2_t gains = vld1_f32(&pair.readGainA);
    const int16_t* const baseA = voice.tapeA->samples.data() + (vgetq_lane_s64(whole, 0) - 1);
    const int16_t* const baseB = voice.tapeB->samples.data() + (vgetq_lane_s64(whole, 1) - 1);
    // advancedPosition: the closed form where additionsExactOfFloatStep holds for both.
    const float64x2_t ends = vfmaq_f64(positions, steps, vdupq_n_f64(static_cast<double>(call.frameCount)));
    const uint64x2_t startBinade = vshrq_n_u64(vreinterpretq_u64_f64(positions), 52);
    const uint64x2_t exact = vandq_u64(
        vandq_u64(vceqq_u64(startBinade, vshrq_n_u64(vreinterpretq_u64_f64(ends), 52)),
                  vcleq_u64(startBinade, vaddq_u64(vshrq_n_u64(vreinterpretq_u64_f64(steps), 52), vdupq_n_u64(29)))),
        vcgtq_f64(steps, vdupq_n_f64(0.0)));
    if (vminvq_u32(vreinterpretq_u32_u64(exact)) != 0) {
        vst1q_f64(&voice.positionA, ends);
    } else {
        voice.positionA =
            advancedPosition(vgetq_lane_f64(positions, 0), vget_lane_f32(stepsOfFloat, 0), call.frameCount);
        voice.positionB =
            advancedPosition(vgetq_lane_f64(positions, 1), vget_lane_f32(stepsOfFloat, 1), call.frameCount);
    }
    // The NEON kernel's loop (the kernel of 64-bit ARM), inline: the reads' start positions
    // and steps as its startPositions forms them, from the lanes.
    const uint32x2_t fractions = vmovn_u64(fraction);
    const uint32x2_t stepsFixed = vmovn_u64(step);
    const uint32x4_t frames = {0, 1, 2, 3};
    const uint32x4_t ra = vmlaq_lane_u32(vdupq_lane_u32(fractions, 0), frames, stepsFixed, 0);
    const uint32x4_t rb = vmlaq_lane_u32(vdupq_lane_u32(fractions, 1), frames, stepsFixed, 1);
    const uint32x2_t groupSteps = vshl_n_u32(stepsFixed, 2);
    static_assert(offsetof(Voice, panRight) == offsetof(Voice, panLeft) + sizeof(float));
    const float32x2_t pans = vld1_f32(&voice.panLeft);
    // The two reads nearly always step together (see addTwoReadsInStep): the same steps
    // where the increments are the same, and the same fractions.
    const uint64_t fractionBits = vget_lane_u64(vreinterpret_u64_u32(fractions), 0);
    if (pair.sameSteps && static_cast<uint32_t>(fractionBits) == fractionBits >> 32) {
        fastreads::addTwoReadsInStep<true>(baseA, baseB, ra, vdupq_lane_u32(groupSteps, 0), gains, pans, call.groups,
                                           mixLeft, mixRight);
    } else {
        fastreads::addTwoReads<true>(baseA, baseB, ra, rb, vdupq_lane_u32(groupSteps, 0), vdupq_lane_u32(groupSteps, 1),
                                     gains, pans, call.groups, mixLeft, mixRight);
    }
    return true;
}
#endif

#if defined(__SSE2__)
// The same with SSE2's double vectors on x86-64, whose baseline has no fused multiply-add:
// the scalar form's products and sums, unfused as there, once for both tapes.
inline bool sustainedPairLanes(Voice& voice, float ratio, const CallVoice& pair, const ChunkCall& call, float* mixLeft,
                               float* mixRight) {
    static_assert(offsetof(Voice, positionB) == offsetof(Voice, positionA) + sizeof(double));
    static_assert(offsetof(Voice, incrementB) == offsetof(Voice, incrementA) + sizeof(float));
    const __m128 increments = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&voice.incrementA)));
    const __m128 stepsOfFloat = _mm_mul_ps(increments, _mm_set1_ps(ratio));
    const __m128d steps = _mm_cvtps_pd(stepsOfFloat);
    const __m128d positions = _mm_loadu_pd(&voice.positionA);
    const __m128d one = _mm_set1_pd(1.0);
    // runFits over the frames the kernel reads, and the kernel's largest step.
    const __m128d limits = _mm_set_pd(pair.limitB, pair.limitA);
    const __m128d last = _mm_add_pd(positions, _mm_mul_pd(steps, _mm_set1_pd(static_cast<double>(call.readFrames))));
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), last);
    const __m128d bound = _mm_add_pd(last, _mm_mul_pd(_mm_set1_pd(1e-6), _mm_add_pd(one, magnitude)));
    const __m128d fits = _mm_and_pd(
        _mm_and_pd(_mm_cmplt_pd(steps, _mm_set1_pd(fastreads::kMaxStep)), _mm_cmpge_pd(steps, _mm_setzero_pd())),
        _mm_and_pd(_mm_cmpge_pd(positions, one), _mm_cmplt_pd(bound, limits)));
    if (_mm_movemask_pd(fits) != 3) return false;

    voice.envelope.level = voice.envelope.sustainLevel;
    // fastReadOf's fixed-point forms (below 2^31, so 32-bit conversions hold them).
    const __m128d scale = _mm_set1_pd(fastreads::kFractionScale);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128i whole = _mm_cvttpd_epi32(positions);
    const __m128d fraction = _mm_sub_pd(positions, _mm_cvtepi32_pd(whole));
    const __m128i fixedFraction = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(fraction, scale), half));
    const __m128i fixedStep = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(steps, scale), half));
    alignas(16) int32_t wholeOf[4];
    alignas(16) uint32_t fractionOf[4];
    alignas(16) uint32_t stepOf[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(wholeOf), whole);
    _mm_store_si128(reinterpret_cast<__m128i*>(fractionOf), fixedFraction);
    _mm_store_si128(reinterpret_cast<__m128i*>(stepOf), fixedStep);
    const fastreads::FastRead reads[2] = {
        {voice.tapeA->samples.data() + wholeOf[0] - 1, fractionOf[0], stepOf[0], pair.readGainA},
        {voice.tapeB->samples.data() + wholeOf[1] - 1, fractionOf[1], stepOf[1], pair.readGainB}};
    // advancedPosition: the closed form where additionsExactOfFloatStep holds for both. The
    // binades are below 2^12, so 32-bit compares of the lower halves decide.
    const __m128d ends = _mm_add_pd(positions, _mm_mul_pd(steps, _mm_set1_pd(static_cast<double>(call.frameCount))));
    const __m128i startBinade = _mm_srli_epi64(_mm_castpd_si128(positions), 52);
    const __m128i endBinade = _mm_srli_epi64(_mm_castpd_si128(ends), 52);
    const __m128i stepBinade = _mm_srli_epi64(_mm_castpd_si128(steps), 52);
    const __m128i sameBinade = _mm_cmpeq_epi32(startBinade, endBinade);
    const __m128i tooFine = _mm_cmpgt_epi32(startBinade, _mm_add_epi32(stepBinade, _mm_set1_epi32(29)));
    const int lowerHalves = _mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(tooFine, sameBinade))) & 5;
    if (lowerHalves == 5 && _mm_movemask_pd(_mm_cmpgt_pd(steps, _mm_setzero_pd())) == 3) {
        _mm_storeu_pd(&voice.positionA, ends);
    } else {
        alignas(16) float stepsOf[4];
        _mm_store_ps(stepsOf, stepsOfFloat);
        voice.positionA = advancedPosition(_mm_cvtsd_f64(positions), stepsOf[0], call.frameCount);
        voice.positionB =
            advancedPosition(_mm_cvtsd_f64(_mm_unpackhi_pd(positions, positions)), stepsOf[1], call.frameCount);
    }
    call.kernel(reads, 2, call.groups, voice.panLeft, voice.panRight, mixLeft, mixRight);
    return true;
}
#endif

// The form this target compiles to.
inline bool sustainedPairChunk(Voice& voice, float ratio, const CallVoice& pair, const ChunkCall& call, float* mixLeft,
                               float* mixRight) {
#if defined(__aarch64__) || defined(__SSE2__)
    return sustainedPairLanes(voice, ratio, pair, call, mixLeft, mixRight);
#else
    return sustainedPairScalar(voice, ratio, pair, call, mixLeft, mixRight);
#endif
}

}  // namespace spoolcraft::voicechunk
