// The gain between the dynamics stages and the limiter: a voice-count gain that keeps many
// voices from piling up (one voice 1, sixteen about 0.6) and the output level, each
// smoothed by its own one-pole.
#pragma once

#include <algorithm>
#include <cmath>

#include "dsp/OnePole.h"
#include "dsp/Units.h"

namespace spoolcraft {

// 1/sqrt(1 + 0.12 (m - 1)) for m sounding voices; 1 for none or one.
inline float voiceCountGainTarget(int activeVoiceCount) {
    return 1.0f / std::sqrt(1.0f + 0.12f * static_cast<float>(std::max(activeVoiceCount - 1, 0)));
}

struct OutputGain {
    static constexpr float kVoiceGainSeconds = 0.06f;
    static constexpr float kLevelSeconds = 0.01f;
    // The level gain lands exactly on its target once this close.
    static constexpr float kLevelSnap = 1e-6f;

    float voiceGain = 1.0f;
    float voiceCoefficient = 1.0f;
    float levelGain = 1.0f;
    float levelTarget = 1.0f;
    float levelCoefficient = 1.0f;

    void prepare(float sampleRate) {
        // The voice-count gain's coefficient is not guarded like the level's: its time
        // constant is a full sample at every rate above 17 Hz.
        voiceCoefficient = dsp::onePoleCoefficient(kVoiceGainSeconds * sampleRate);
        levelCoefficient = dsp::onePoleCoefficientOrJump(kLevelSeconds * sampleRate);
    }

    void reset(float levelDb) {
        voiceGain = 1.0f;
        levelGain = dsp::decibelsToGain(levelDb);
        levelTarget = levelGain;
    }

    float stepVoice(float gv, float voiceTarget) const { return dsp::onePoleStep(gv, voiceTarget, voiceCoefficient); }
    float stepLevel(float gl) const {
        const float next = dsp::onePoleStep(gl, levelTarget, levelCoefficient);
        return std::fabs(levelTarget - next) < kLevelSnap ? levelTarget : next;
    }

    // True when neither gain moves any more.
    bool atRest(float voiceTarget) const {
        return stepVoice(voiceGain, voiceTarget) == voiceGain && stepLevel(levelGain) == levelGain;
    }

    // The product of both gains, the factor of every sample while they rest.
    float restingGain() const { return voiceGain * levelGain; }

    void process(float* left, float* right, int numFrames, float voiceTarget) {
        if (atRest(voiceTarget)) {
            // Neither glide moves: every step would give the same gains, so the product is
            // one constant for the block (and the loop vectorises).
            const float g = restingGain();
            for (int i = 0; i < numFrames; ++i) {
                left[i] = left[i] * g;
            }
            for (int i = 0; i < numFrames; ++i) {
                right[i] = right[i] * g;
            }
            return;
        }
        float gv = voiceGain;
        float gl = levelGain;
        for (int i = 0; i < numFrames; ++i) {
            gv = stepVoice(gv, voiceTarget);
            gl = stepLevel(gl);
            const float g = gv * gl;
            left[i] = left[i] * g;
            right[i] = right[i] * g;
        }
        voiceGain = gv;
        levelGain = gl;
    }
};

}  // namespace spoolcraft
