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

    // The segments' recurrences, for step and stepInto alike.
    float attackNext(float x) const { return x * attackCoef + attackBase; }
    float decayNext(float x) const { return x * decayCoef + decayBase; }
    float releaseNext(float x) const { return x * releaseCoef + releaseBase; }

    // One sample: advances the envelope and returns the gain for that sample.
    float step() {
        switch (stage) {
            case EnvelopeStage::Attack:
                level = attackNext(level);
                if (level >= 1.0f) {
                    level = 1.0f;
                    stage = EnvelopeStage::Decay;
                }
                break;
            case EnvelopeStage::Decay:
                level = decayNext(level);
                if (sustainLevel >= level) {
                    level = sustainLevel;
                    stage = EnvelopeStage::Sustain;
                }
                break;
            case EnvelopeStage::Sustain: level = sustainLevel; break;
            case EnvelopeStage::Release:
                level = releaseNext(level);
                if (level <= kReleaseEndLevel) {
                    level = 0.0f;
                    stage = EnvelopeStage::Idle;
                }
                break;
            case EnvelopeStage::Idle: break;
        }
        return level;
    }

    // Up to `frames` steps at once, each gain into gains[f], exactly as step() frame by frame;
    // stops after the step that ends the envelope. Returns the steps taken; gains past them
    // hold no meaning. Each stage runs as a loop of its own, without step()'s choice of
    // stage every frame, and attack and release mostly in runs without a test per frame.
    int stepInto(float* gains, int frames) {
        int f = 0;
        float x = level;
        while (f < frames) {
            switch (stage) {
                case EnvelopeStage::Attack:
                    f = attackRunsBelowOne(gains, f, frames, x);
                    // Unrolled: a note's attack steps every voice-frame of a chord's block.
#pragma GCC unroll 4
                    for (; f < frames; ++f) {
                        x = attackNext(x);
                        if (x >= 1.0f) {
                            x = 1.0f;
                            stage = EnvelopeStage::Decay;
                            gains[f++] = x;
                            break;
                        }
                        gains[f] = x;
                    }
                    break;
                case EnvelopeStage::Decay:
                    for (; f < frames; ++f) {
                        x = decayNext(x);
                        if (sustainLevel >= x) {
                            x = sustainLevel;
                            stage = EnvelopeStage::Sustain;
                            gains[f++] = x;
                            break;
                        }
                        gains[f] = x;
                    }
                    break;
                case EnvelopeStage::Sustain:
                    x = sustainLevel;
                    for (; f < frames; ++f) gains[f] = x;
                    break;
                case EnvelopeStage::Release:
                    f = releaseRunsAboveEnd(gains, f, frames, x);
                    // The tested steps, unrolled as the attack's.
#pragma GCC unroll 4
                    for (; f < frames; ++f) {
                        x = releaseNext(x);
                        if (x <= kReleaseEndLevel) {
                            level = 0.0f;
                            stage = EnvelopeStage::Idle;
                            gains[f] = 0.0f;
                            return f + 1;
                        }
                        gains[f] = x;
                    }
                    break;
                case EnvelopeStage::Idle: level = x; return f;
            }
        }
        level = x;
        return f;
    }

    // Below this a releasing voice is silent enough to count as ended.
    static constexpr float kReleaseEndLevel = 0.0005f;

    // The frames of stepInto's runs taken without the per-frame test. A segment's step
    // x * coef + base, rounded, never falls as x rises where coef >= 0, so its levels move
    // one way only: a run's lowest and highest levels are its first and last. Runs go
    // without the test while both ends stay inside the segment; the run that leaves it is
    // stepped again by the tested loop, from the same level and with the same arithmetic,
    // so the gains are step()'s bit for bit. Attack runs are longer: a chord's notes all
    // start in one block, while the steps a run wastes at a segment's end pile up where
    // many releases end together (all notes off).
    static constexpr int kAttackRun = 16;
    static constexpr int kReleaseRun = 8;

    // Attack runs from gains[f], while each run stays below 1, and release runs while each
    // stays above the end level. Each returns the frame after its last run, with x its level;
    // a coefficient below 0 or NaN takes no run.
    int attackRunsBelowOne(float* gains, int f, int frames, float& x) const {
        if (!(attackCoef >= 0.0f)) return f;
        return uncheckedRuns<kAttackRun>(
            gains, f, frames, x, [this](float v) { return attackNext(v); }, [](float v) { return v < 1.0f; });
    }
    int releaseRunsAboveEnd(float* gains, int f, int frames, float& x) const {
        if (!(releaseCoef >= 0.0f)) return f;
        return uncheckedRuns<kReleaseRun>(
            gains, f, frames, x, [this](float v) { return releaseNext(v); },
            [](float v) { return v > kReleaseEndLevel; });
    }

    // Runs of kRun steps while a run's first and last levels are both inside the segment.
    template <int kRun, typename Next, typename Inside>
    static int uncheckedRuns(float* gains, int f, int frames, float& x, Next next, Inside inside) {
        while (frames - f >= kRun) {
            float t = x;
#pragma GCC unroll 16
            for (int k = 0; k < kRun; ++k) {
                t = next(t);
                gains[f + k] = t;
            }
            if (!(inside(gains[f]) && inside(t))) break;
            x = t;
            f += kRun;
        }
        return f;
    }
};

}  // namespace spoolcraft
