// Trapezoidal state-variable low-pass: the tone filter's cutoff. Its damping is fixed at
// 1/0.9, a slight resonance that stays below 1 dB of peaking. Unlike the Biquads it keeps
// working right up to 0.45 fs, where its tan() prewarp is still well behaved.
#pragma once

#include <algorithm>
#include <cmath>

#include "dsp/Units.h"
#include "effects/FlushTiny.h"

namespace spoolcraft {

struct SvfLowpass {
    static constexpr float kDamping = 1.111111f;
    static constexpr float kMinCutoffHz = 20.0f;
    static constexpr float kMaxCutoffRatio = 0.45f;  // of the sample rate

    float a1 = 1.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float ic1 = 0.0f;
    float ic2 = 0.0f;

    void reset() {
        ic1 = 0.0f;
        ic2 = 0.0f;
    }

    float statePeak() const { return std::fmax(std::fabs(ic1), std::fabs(ic2)); }

    // Below 20 Hz counts as 20 Hz; above 0.45 fs as 0.45 fs.
    void design(float cutoffHz, float sampleRate) {
        const float f = cutoffHz < kMinCutoffHz ? kMinCutoffHz : std::min(cutoffHz, kMaxCutoffRatio * sampleRate);
        const float g = std::tan(dsp::kPi * f / sampleRate);
        a1 = 1.0f / (1.0f + g * (g + kDamping));
        a2 = g * a1;
        a3 = g * a2;
    }

    float process(float x) {
        const float d = x - ic2;
        const float bp = a1 * ic1 + a2 * d;
        const float lp = ic2 + a2 * ic1 + a3 * d;
        ic1 = flushTiny(2.0f * bp - ic1);
        ic2 = flushTiny(2.0f * lp - ic2);
        return lp;
    }

    void processBlock(float* samples, int numFrames) {
        SvfLowpass f = *this;
        for (int i = 0; i < numFrames; ++i) {
            samples[i] = f.process(samples[i]);
        }
        ic1 = f.ic1;
        ic2 = f.ic2;
    }
};

}  // namespace spoolcraft
