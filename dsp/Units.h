// Conversions between the units parameters are given in and the units the signal path
// works in.
#pragma once

#include <cmath>
#include <numbers>

namespace dsp {

inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kTwoPi = 2.0f * kPi;

// Amplitude factor of a level in dB: 10^(dB / 20).
inline float decibelsToGain(float gainDb) { return std::pow(10.0f, gainDb / 20.0f); }

// Frequency ratio of an interval in cents: 2^(cents / 1200). For floats and doubles alike.
template <class Real>
Real centsToRatio(Real cents) {
    return std::exp2(cents / Real(1200));
}

// Samples in a time span at a rate (fractional; callers round or clamp as they need).
inline float msToSamples(float timeMs, float sampleRateHz) { return timeMs * 0.001f * sampleRateHz; }

}  // namespace dsp
