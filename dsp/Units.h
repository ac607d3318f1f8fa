// Conversions between the units parameters are given in and the units the signal path
// works in.
#pragma once

#include <cmath>
#include <numbers>
#include <type_traits>

#include "dsp/FastMath.h"
#include "dsp/PreciseMath.h"

namespace dsp {

inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kTwoPi = 2.0f * kPi;

// Amplitude factor of a level in dB: 10^(dB / 20). The float form is for settings, not for
// every sample (dsp/FastMath.h has fastDecibelsToGain for that); the double form serves the
// host-side tools, which measure and report in double precision.
inline float decibelsToGain(float gainDb) { return preciseExp10(gainDb / 20.0f); }
inline double decibelsToGain(double gainDb) { return std::pow(10.0, gainDb / 20.0); }

// Level in dB of an amplitude factor: 20 log10(gain); minus infinity for 0.
inline double gainToDecibels(double gain) { return 20.0 * std::log10(gain); }

// Frequency ratio of an interval in cents: 2^(cents / 1200). The float form runs for every
// voice and chunk, so it takes fastExp2: within 3e-7 of the ratio (0.0005 cents) over the
// whole range. The double form is the library's.
template <class Real>
Real centsToRatio(Real cents) {
    if constexpr (std::is_same_v<Real, float>) {
        return fastExp2(cents / 1200.0f);
    } else {
        return std::exp2(cents / Real(1200));
    }
}

// Samples in a time span at a rate (fractional; callers round or clamp as they need).
inline float msToSamples(float timeMs, float sampleRateHz) { return timeMs * 0.001f * sampleRateHz; }

}  // namespace dsp
