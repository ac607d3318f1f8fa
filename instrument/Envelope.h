// The amplitude envelope inside every voice: exponential segments that head for targets
// beyond their end values, so that each segment ends after its set time.
#pragma once

#include <cstdint>

namespace spoolcraft {

enum class EnvelopeStage : int32_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

struct Envelope {
    // Notes always start and refresh with a 1 ms decay to a sustain of 1: the envelope holds
    // full level from the end of the attack until it is released.
    static constexpr float kNoteDecayMs = 1.0f;
    static constexpr float kNoteSustain = 1.0f;

    float sampleRate = 44100.0f;
    float attackMs = 5.0f;
    float decayMs = 100.0f;
    float sustainLevel = 0.8f;  // 0 to 1
    float releaseMs = 100.0f;
    // Each segment steps as next = level * coef + base. The constructed values do not match
    // the times above; the first prepare or start computes them.
    float attackCoef = 0.0f;
    float attackBase = 1.3f;
    float decayCoef = 0.0f;
    float decayBase = 0.8f;
    float releaseCoef = 0.0f;
    float releaseBase = 0.0f;
    EnvelopeStage stage = EnvelopeStage::Idle;
    float level = 0.0f;

    // Stores the times (sustain clamped to 0..1) and derives the coefficients from them and
    // from sampleRate.
    void setTimes(float newAttackMs, float newDecayMs, float newSustainLevel, float newReleaseMs);

    // Note on: new attack and release times, level 0, stage Attack, whatever was sounding.
    void start(float newAttackMs, float newReleaseMs);

    // Note off: Release from the current level; an idle envelope stays idle.
    void release();

    // Picks up changed attack and release times while sounding; stage and level stay.
    void refresh(float newAttackMs, float newReleaseMs) {
        setTimes(newAttackMs, kNoteDecayMs, kNoteSustain, newReleaseMs);
    }

    // Takes the times and coefficients of another envelope at the same sample rate, which is
    // what refresh would compute when `shape` was set with the same times. Inline: every
    // sounding voice does it once per chunk.
    void copyTimesFrom(const Envelope& shape) {
        attackMs = shape.attackMs;
        decayMs = shape.decayMs;
        sustainLevel = shape.sustainLevel;
        releaseMs = shape.releaseMs;
        attackCoef = shape.attackCoef;
        attackBase = shape.attackBase;
        decayCoef = shape.decayCoef;
        decayBase = shape.decayBase;
        releaseCoef = shape.releaseCoef;
        releaseBase = shape.releaseBase;
    }

    // Note on with the times of `shape`, an envelope started at the same sample rate: the
    // same result as start with its times, without working the coefficients out again.
    void startLike(const Envelope& shape) {
        copyTimesFrom(shape);
        level = 0.0f;
        stage = EnvelopeStage::Attack;
    }

    void clear() {
        stage = EnvelopeStage::Idle;
        level = 0.0f;
    }

    bool isIdle() const { return stage == EnvelopeStage::Idle; }

    // One sample: advances the envelope and returns the gain for that sample.
    float step() {
        switch (stage) {
            case EnvelopeStage::Attack:
                level = level * attackCoef + attackBase;
                if (level >= 1.0f) {
                    level = 1.0f;
                    stage = EnvelopeStage::Decay;
                }
                break;
            case EnvelopeStage::Decay:
                level = level * decayCoef + decayBase;
                if (sustainLevel >= level) {
                    level = sustainLevel;
                    stage = EnvelopeStage::Sustain;
                }
                break;
            case EnvelopeStage::Sustain:
                level = sustainLevel;
                break;
            case EnvelopeStage::Release:
                level = level * releaseCoef + releaseBase;
                if (level <= kReleaseEndLevel) {
                    level = 0.0f;
                    stage = EnvelopeStage::Idle;
                }
                break;
            case EnvelopeStage::Idle:
                break;
        }
        return level;
    }

    // Below this a releasing voice is silent enough to count as ended.
    static constexpr float kReleaseEndLevel = 0.0005f;
};

}  // namespace spoolcraft
