// Trapezoidal state-variable low-pass: the tone filter's cutoff. Its damping is fixed at
// 1/0.9, a slight resonance that stays below 1 dB of peaking. Unlike the Biquads it keeps
// working right up to 0.45 fs, where its tan() prewarp is still well behaved.
#pragma once

#include <algorithm>
#include <cmath>

#include "dsp/FlushTiny.h"
#include "dsp/Units.h"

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

    // Below 20 Hz counts as 20 Hz; above 0.45 fs as 0.45 fs. The upper limit is applied last:
    // at a rate so low that the two cross, a cutoff past Nyquist would make the filter blow up.
    void design(float cutoffHz, float sampleRate) {
        const float f = std::min(std::max(cutoffHz, kMinCutoffHz), kMaxCutoffRatio * sampleRate);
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

// A left and a right low-pass as the two lanes of a dsp::FloatPair, with the arithmetic of
// SvfLowpass::process on each lane.
struct SvfLowpassPair {
    dsp::FloatPair a1, a2, a3;
    dsp::FloatPair ic1, ic2;

    SvfLowpassPair(const SvfLowpass& left, const SvfLowpass& right)
        : a1{left.a1, right.a1},
          a2{left.a2, right.a2},
          a3{left.a3, right.a3},
          ic1{left.ic1, right.ic1},
          ic2{left.ic2, right.ic2} {}

    void storeTo(SvfLowpass& left, SvfLowpass& right) const {
        left.ic1 = ic1[0];
        left.ic2 = ic2[0];
        right.ic1 = ic1[1];
        right.ic2 = ic2[1];
    }

    dsp::FloatPair process(dsp::FloatPair x) {
        const dsp::FloatPair d = x - ic2;
        const dsp::FloatPair bp = a1 * ic1 + a2 * d;
        const dsp::FloatPair lp = ic2 + a2 * ic1 + a3 * d;
        ic1 = flushTiny(2.0f * bp - ic1);
        ic2 = flushTiny(2.0f * lp - ic2);
        return lp;
    }
};

}  // namespace spoolcraft
