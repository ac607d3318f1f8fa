#include "effects/compressor/Compressor.h"

#include <algorithm>
#include <cmath>

#include "dsp/OnePole.h"
#include "dsp/Units.h"
#include "effects/common/RestState.h"
#include "effects/compressor/GainCurve.h"

namespace spoolcraft {

namespace {

constexpr float kMinAttackMs = 0.1f;
constexpr float kMinReleaseMs = 5.0f;
// Gain smoothing per sample, independent of the rate: reduction sets in within a few
// samples, recovery is slow.
constexpr float kGainFallRate = 0.2f;
constexpr float kGainRiseRate = 0.002f;

}  // namespace

float compressorGainDb(float overDb, float ratio, float kneeFactor) { return gainCurveDb(overDb, ratio, kneeFactor); }

void Compressor::prepare(float sampleRate, dsp::SimdPath path) {
    sampleRate_ = sampleRate;
    kernels_ = compressorKernelsFor(path);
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
    v.makeupGain =
        makeupGain_.of(settings.compressorMakeupDb, 0.0f, [](float db, float) { return dsp::decibelsToGain(db); });
    // The rate comes first in these products (unlike dsp::msToSamples): the order fixes the
    // last bit of the compressor's timing.
    const auto pole = [](float samples, float) { return dsp::onePolePole(samples); };
    v.attackCoefficient =
        attackPole_.of(sampleRate_ * std::max(settings.compressorAttackMs, kMinAttackMs) * 0.001f, 0.0f, pole);
    v.releaseCoefficient =
        releasePole_.of(sampleRate_ * std::max(settings.compressorReleaseMs, kMinReleaseMs) * 0.001f, 0.0f, pole);
    v.kneeFactor = -(1.0f - 1.0f / v.ratio);
}

namespace {

// One smoothing step of the gain towards its target.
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

bool Compressor::atRest() const { return envelope_ == 0.0f && smoothGain(gain_, targetGain(0.0f, values_)) == gain_; }

void Compressor::process(float* left, float* right, int numFrames) {
    const CompressorBlockValues v = values_;
    const float attackStep = 1.0f - v.attackCoefficient;
    const float releaseStep = 1.0f - v.releaseCoefficient;
    float envelope = envelope_;
    float gain = gain_;
    // The detector and the gain glide are recursions, the rest is not: each stretch takes
    // the louder channel's magnitude, runs the detector, the level-to-gain curve, the glide,
    // and then applies the gains, each over all its frames at once (all but the two
    // recursions vectorise). Every value is the one a single pass would compute.
    constexpr int kStretchFrames = 64;
    // Zeroed once: the NEON curve runs whole vectors, and lanes past a short stretch's end
    // must hold some level (their gains are never read).
    float levels[kStretchFrames] = {};
    float gains[kStretchFrames];
    const CompressorKernels& k = kernels_;
    for (int start = 0; start < numFrames; start += kStretchFrames) {
        const int n = std::min(kStretchFrames, numFrames - start);
        float* l = left + start;
        float* r = right + start;
        k.peakLevels(l, r, levels, n);
        for (int i = 0; i < n; ++i) {
            const float peak = levels[i];
            envelope += (peak - envelope) * (peak > envelope ? attackStep : releaseStep);
            levels[i] = envelope;
        }
        k.targetGains(levels, gains, n, v);
        for (int i = 0; i < n; ++i) {
            gain = smoothGain(gain, gains[i]);
            gains[i] = gain;
        }
        k.applyGains(l, r, gains, v.makeupGain, n);
    }
    envelope_ = envelope;
    gain_ = gain;
}

}  // namespace spoolcraft
