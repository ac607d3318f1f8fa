// The compressor's level-to-gain curve: the soft knee in dB and the target gain for a
// detector envelope. The stage and its plain kernels share it; the NEON kernels follow it
// step by step (CompressorKernelsNeon.cpp).
#pragma once

#include "dsp/FastMath.h"
#include "dsp/IsaNamespace.h"
#include "effects/compressor/CompressorValues.h"

namespace spoolcraft {

SPOOLCRAFT_ISA_BEGIN

constexpr float kHalfKneeDb = 3.0f;

// Both pieces are computed and one is selected, so a loop over many levels vectorises.
[[gnu::always_inline]] inline float gainCurveDb(float overDb, float ratio, float kneeFactor) {
    const float full = -(overDb - overDb / ratio);
    const float k = overDb + kHalfKneeDb;
    const float knee = k * k * kneeFactor / 12.0f;
    // One select after another, each on a plain ordered compare: nested, the compiler
    // inverts one and pays for its NaN case in every vector lane.
    float gainDb = 0.0f;
    gainDb = overDb > -kHalfKneeDb ? knee : gainDb;
    gainDb = overDb > kHalfKneeDb ? full : gainDb;
    return gainDb;
}

// The target gain for a detector envelope. Inlined on purpose: the curve loop vectorises
// only with it in place.
[[gnu::always_inline]] inline float targetGain(float envelope, const CompressorBlockValues& v) {
    // Below the knee the target is exactly 10^0 = 1, which the approximation gives too.
    const float overDb = dsp::fastGainToDecibels(envelope + 1e-9f) - v.thresholdDb;
    return dsp::fastDecibelsToGain(gainCurveDb(overDb, v.ratio, v.kneeFactor));
}

SPOOLCRAFT_ISA_END

}  // namespace spoolcraft
