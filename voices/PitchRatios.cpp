/*
 * Turns each voice's wow phase, flutter phase and drift into a frequency ratio, and picks the
 * function that does so for an instruction set.
 */
#include "voices/PitchRatios.h"

#include "dsp/FastMath.h"
#include "dsp/Units.h"

namespace spoolcraft::pitch {

void pitchRatiosPlain(const float* wowPhase, const float* flutterPhase, const float* drift, int count, PitchTerms terms,
                      float* ratio) {
    // Independent lanes without calls, which the compiler vectorises where it can.
    for (int i = 0; i < count; ++i) {
        const float w = dsp::fastSinOfTurns(wowPhase[i]);
        const float f = dsp::fastSinOfTurns(flutterPhase[i]);
        // Flutter enters twice, by its own depth and through age; at age 1, f = w = 1 and zero
        // drift, the age term adds 9.5 cents.
        const float cents =
            terms.baseCents + terms.flutterDepthCents * f + terms.age * (2.5f * f + 7.0f * w + 8.0f * drift[i]);
        ratio[i] = dsp::centsToRatio(cents);
    }
}

PitchRatios pitchRatiosFor([[maybe_unused]] dsp::SimdPath path) {
#if defined(__arm__) || defined(__aarch64__)
    // Only ARM builds name pitchRatiosNeon, so others link without it.
    if (path == dsp::SimdPath::Neon) return &pitchRatiosNeon;
#endif
    return &pitchRatiosPlain;
}

}  // namespace spoolcraft::pitch
