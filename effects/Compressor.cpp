#include "effects/Compressor.h"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.h"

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
    v.thresholdDb = settings.compthr;
    // A ratio below 1 is outside the parameter's range and would expand; it counts as 1.
    v.ratio = std::max(settings.compratio, 1.0f);
    v.makeupGain = dsp::fastDecibelsToGain(settings.compgain);
    v.attackCoefficient = dsp::fastExp(-1.0f / (sampleRate_ * std::max(settings.compatk, kMinAttackMs) * 0.001f));
    v.releaseCoefficient = dsp::fastExp(-1.0f / (sampleRate_ * std::max(settings.comprel, kMinReleaseMs) * 0.001f));
    v.kneeFactor = -(1.0f - 1.0f / v.ratio);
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
        // Below the knee the target is exactly 10^0 = 1, which the approximation gives too.
        const float overDb = dsp::fastGainToDecibels(envelope + 1e-9f) - v.thresholdDb;
        const float target = dsp::fastDecibelsToGain(compressorGainDb(overDb, v.ratio, v.kneeFactor));
        gain += (target - gain) * (target < gain ? kGainFallRate : kGainRiseRate);
        left[i] = left[i] * v.makeupGain * gain;
        right[i] = right[i] * v.makeupGain * gain;
    }
    envelope_ = envelope;
    gain_ = gain;
}

}  // namespace spoolcraft
