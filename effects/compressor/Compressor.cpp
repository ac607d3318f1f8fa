#include "effects/compressor/Compressor.h"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.h"
#include "dsp/OnePole.h"
#include "dsp/Units.h"
#include "effects/compressor/CompressorKernels.h"
#include "effects/common/RestState.h"

namespace spoolcraft {

namespace {

constexpr float kMinAttackMs = 0.1f;
constexpr float kMinReleaseMs = 5.0f;
constexpr float kHalfKneeDb = 3.0f;
// Gain smoothing per sample, independent of the rate: reduction sets in within a few
// samples, recovery is slow.
constexpr float kGainFallRate = 0.2f;
constexpr float kGainRiseRate = 0.002f;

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

}  // namespace

float compressorGainDb(float overDb, float ratio, float kneeFactor) { return gainCurveDb(overDb, ratio, kneeFactor); }

void Compressor::prepare(float sampleRate, dsp::SimdPath path) {
    sampleRate_ = sampleRate;
    simdPath_ = path;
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
    v.makeupGain = makeupGain_.of(settings.compressorMakeupDb, 0.0f, [](float db, float) { return dsp::decibelsToGain(db); });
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

// The target gain for a detector envelope, and one smoothing step towards it.
// Inlined on purpose: the curve loop in process vectorises only with it in place.
[[gnu::always_inline]] inline float targetGain(float envelope, const CompressorBlockValues& v) {
    // Below the knee the target is exactly 10^0 = 1, which the approximation gives too.
    const float overDb = dsp::fastGainToDecibels(envelope + 1e-9f) - v.thresholdDb;
    return dsp::fastDecibelsToGain(gainCurveDb(overDb, v.ratio, v.kneeFactor));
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
    // The detector and the gain glide are recursions, the rest is not: each stretch takes
    // the louder channel's magnitude, runs the detector, the level-to-gain curve, the glide,
    // and then applies the gains, each over all its frames at once (all but the two
    // recursions vectorise). Every value is the one a single pass would compute.
    constexpr int kStretchFrames = 64;
    // Zeroed once: the NEON curve runs whole vectors, and lanes past a short stretch's end
    // must hold some level (their gains are never read).
    float levels[kStretchFrames] = {};
    float gains[kStretchFrames];
#if defined(__arm__) || defined(__aarch64__)
    // On 32-bit ARM the vector loops below stay scalar (VFP), and on aarch64 the curve does;
    // the kernels name NEON's instructions where the processor has them.
    const bool neon = simdPath_ != dsp::SimdPath::Plain;
#else
    constexpr bool neon = false;
#endif
    for (int start = 0; start < numFrames; start += kStretchFrames) {
        const int n = std::min(kStretchFrames, numFrames - start);
        float* l = left + start;
        float* r = right + start;
        if (neon) {
#if defined(__arm__) || defined(__aarch64__)
            compressorkernels::peakLevelsNeon(l, r, levels, n);
#endif
        } else {
            for (int i = 0; i < n; ++i) {
                const float a = std::fabs(l[i]);
                const float b = std::fabs(r[i]);
                levels[i] = a < b ? b : a;  // std::max, written so it vectorises
            }
        }
        for (int i = 0; i < n; ++i) {
            const float peak = levels[i];
            envelope += (peak - envelope) * (peak > envelope ? attackStep : releaseStep);
            levels[i] = envelope;
        }
        if (neon) {
#if defined(__arm__) || defined(__aarch64__)
            compressorkernels::targetGainsNeon(levels, gains, n, v);
#endif
        } else {
            for (int i = 0; i < n; ++i) {
                gains[i] = targetGain(levels[i], v);
            }
        }
        for (int i = 0; i < n; ++i) {
            gain = smoothGain(gain, gains[i]);
            gains[i] = gain;
        }
        if (neon) {
#if defined(__arm__) || defined(__aarch64__)
            compressorkernels::applyGainsNeon(l, r, gains, v.makeupGain, n);
#endif
        } else {
            for (int i = 0; i < n; ++i) {
                l[i] = l[i] * v.makeupGain * gains[i];
            }
            for (int i = 0; i < n; ++i) {
                r[i] = r[i] * v.makeupGain * gains[i];
            }
        }
    }
    envelope_ = envelope;
    gain_ = gain;
}

}  // namespace spoolcraft
