// One-pole smoothing: each sample moves a value by a fixed share of its distance to the
// target. For a time constant of n samples that share is 1 - exp(-1/n), and the value has
// covered 1 - 1/e of a step after n samples.
#pragma once

#include <cmath>

#include "dsp/PreciseMath.h"
#include "dsp/Units.h"

namespace dsp {

// The pole exp(-1/n): the share of the distance that remains after one sample.
inline float onePolePole(float timeConstantSamples) { return preciseExp(-1.0f / timeConstantSamples); }

// The share covered per sample, 1 - exp(-1/n).
inline float onePoleCoefficient(float timeConstantSamples) { return 1.0f - onePolePole(timeConstantSamples); }

// The same, but 1 (the value jumps to its target) for a time constant of a sample or less,
// where the exponential would smooth by less than nothing or divide by zero.
inline float onePoleCoefficientOrJump(float timeConstantSamples) {
    return timeConstantSamples > 1.0f ? onePoleCoefficient(timeConstantSamples) : 1.0f;
}

// The coefficient of a one-pole low-pass with a cutoff frequency: 1 - exp(-2 pi f / rate).
inline float onePoleCoefficientForHz(float cutoffHz, float sampleRateHz) {
    return 1.0f - preciseExp(-kTwoPi * cutoffHz / sampleRateHz);
}

// One sample of smoothing.
inline float onePoleStep(float value, float target, float coefficient) {
    return value + (target - value) * coefficient;
}

}  // namespace dsp
