#include "instrument/Envelope.h"

#include <algorithm>
#include <cmath>

#include "dsp/PreciseMath.h"

namespace spoolcraft {

namespace {

// ln(1.3 / 0.3): an attack heading for 1.3 passes 1 after its set number of samples.
constexpr float kAttackLogRatio = 1.466337f;
constexpr float kAttackTarget = 1.3f;
// ln(1.0001 / 0.0001): decay and release head 0.0001 beyond their end value, so a fall
// through the full range ends after the set number of samples.
constexpr float kFallLogRatio = 9.210441f;
constexpr float kFallOvershoot = 0.0001f;

// A segment shorter than one sample jumps in a single step.
float segmentCoef(float samples, float logRatio) {
    return samples < 1.0f ? 0.0f : dsp::preciseExp(-logRatio / samples);
}

}  // namespace

void Envelope::setTimes(float newAttackMs, float newDecayMs, float newSustainLevel, float newReleaseMs) {
    attackMs = newAttackMs;
    decayMs = newDecayMs;
    sustainLevel = std::clamp(newSustainLevel, 0.0f, 1.0f);
    releaseMs = newReleaseMs;

    const float attackSamples = attackMs * 0.001f * sampleRate;
    attackCoef = segmentCoef(attackSamples, kAttackLogRatio);
    attackBase = (1.0f - attackCoef) * kAttackTarget;

    const float decaySamples = decayMs * 0.001f * sampleRate;
    decayCoef = segmentCoef(decaySamples, kFallLogRatio);
    decayBase = (sustainLevel - kFallOvershoot) * (1.0f - decayCoef);

    const float releaseSamples = releaseMs * 0.001f * sampleRate;
    releaseCoef = segmentCoef(releaseSamples, kFallLogRatio);
    releaseBase = (1.0f - releaseCoef) * -kFallOvershoot;
}

void Envelope::start(float newAttackMs, float newReleaseMs) {
    setTimes(newAttackMs, kNoteDecayMs, kNoteSustain, newReleaseMs);
    level = 0.0f;
    stage = EnvelopeStage::Attack;
}

void Envelope::release() {
    if (stage != EnvelopeStage::Idle) stage = EnvelopeStage::Release;
}

}  // namespace spoolcraft
