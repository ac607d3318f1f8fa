#include "effects/Compressor.h"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.h"
#include "dsp/OnePole.h"
#include "dsp/Units.h"
#include "effects/RestState.h"

namespace spoolcraft {

namespace {

constexpr float kMinAttackMs = 0.1f;
constexpr float kMinReleaseMs = 5.0f;
constexpr float kHalfKneeDb = 3.0f;
// Gain smoothing per sample, independent of the rate: reduction sets in within a few
// samples, recovery is slow.
constexpr float kGainFallRate = 0.2f;
constexpr float kGainRiseRate = 0.002f;

}  // namespace

float compressorGainDb(float overDb, float ratio, float kneeFactor) {
    if (overDb > kHalfKneeDb) {
        return -(overDb - overDb / ratio);
    }
    if (overDb > -kHalfKneeDb) {
        const float k = overDb + kHalfKneeDb;
        return k * k * kneeFactor / 12.0f;
    }
    return 0.0f;
}

void Compressor::prepare(float sampleRate) {
    sampleRate_ = sampleRate;
    reset();
}

void Compressor::reset() {
    envelope_ = 0.0f;
    gain_ = 1.0f;
}

void Compressor::update(const ChainSettings& settings) {
    CompressorBlockValues& v = values_;
    v.thresholdDb = settings.compressorThresholdDb;
    // A ratio below 1 is outside the parameter's range and would expand; it counts as 1.
    v.ratio = std::max(settings.compressorRatio, 1.0f);
    v.makeupGain = dsp::decibelsToGain(settings.compressorMakeupDb);
    // The rate comes first in these products (unlike dsp::msToSamples): the order fixes the
    // last bit of the compressor's timing.
    v.attackCoefficient = dsp::onePolePole(sampleRate_ * std::max(settings.compressorAttackMs, kMinAttackMs) * 0.001f);
    v.releaseCoefficient = dsp::onePolePole(sampleRate_ * std::max(settings.compressorReleaseMs, kMinReleaseMs) * 0.001f);
    v.kneeFactor = -(1.0f - 1.0f / v.ratio);
}

namespace {

// The target gain for a detector envelope, and one smoothing step towards it.
float targetGain(float envelope, const CompressorBlockValues& v) {
    // Below the knee the target is exactly 10^0 = 1, which the approximation gives too.
    const float overDb = dsp::fastGainToDecibels(envelope + 1e-9f) - v.thresholdDb;
    return dsp::fastDecibelsToGain(compressorGainDb(overDb, v.ratio, v.kneeFactor));
}

float smoothGain(float gain, float target) {
    return dsp::onePoleStep(gain, target, target < gain ? kGainFallRate : kGainRiseRate);
}

}  // namespace

bool Compressor::settle() {
    if (std::fabs(envelope_) < kRestMagnitude) {
        envelope_ = 0.0f;
    }
    return atRest();
}

bool Compressor::atRest() const {
    return envelope_ == 0.0f && smoothGain(gain_, targetGain(0.0f, values_)) == gain_;
}

void Compressor::process(float* left, float* right, int numFrames) {
    const CompressorBlockValues v = values_;
    const float attackStep = 1.0f - v.attackCoefficient;
    const float releaseStep = 1.0f - v.releaseCoefficient;
    float envelope = envelope_;
    float gain = gain_;
    for (int i = 0; i < numFrames; ++i) {
        const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        envelope += (peak - envelope) * (peak > envelope ? attackStep : releaseStep);
        gain = smoothGain(gain, targetGain(envelope, v));
        left[i] = left[i] * v.makeupGain * gain;
        right[i] = right[i] * v.makeupGain * gain;
    }
    envelope_ = envelope;
    gain_ = gain;
}

}  // namespace spoolcraft
