/*
 * Sets up the engine's rate-dependent state, silences it and counts its busy voices; both prepare
 * and reset end any controller glide at its target.
 */
#include "voices/VoiceEngine.h"

#include "dsp/OnePole.h"

namespace spoolcraft {

namespace {

// Controllers glide with a 10 ms one-pole; at absurdly low rates they simply jump.
float controllerCoefficient(float sampleRateHz) { return dsp::onePoleCoefficientOrJump(0.01f * sampleRateHz); }

}  // namespace

void VoiceEngine::prepare(float sampleRateHz, dsp::SimdPath path) {
    sampleRate = sampleRateHz;
    simdPath = path;
    for (Voice& voice : voices) {
        Envelope& envelope = voice.envelope;
        envelope.sampleRate = sampleRateHz;
        // Feeds the envelope its own times again once the new rate is in place, since the
        // per-sample steps depend on it.
        envelope.setTimes(envelope.attackMs, envelope.decayMs, envelope.sustainLevel, envelope.releaseMs);
    }
    const float coefficient = controllerCoefficient(sampleRateHz);
    for (SmoothedController* controller : {&controllers.modWheel, &controllers.pressure}) {
        controller->coefficient = coefficient;
        controller->snap();
    }
}

void VoiceEngine::reset() {
    dropKeptChoice();
    // The loop below clears the notes directly, so the key index is emptied with them; a leftover
    // bit would point to a voice whose note is -1.
    voicesOfKey_.fill(0);
    for (Voice& voice : voices) {
        voice.envelope.clear();
        voice.tapeA = nullptr;
        voice.tapeB = nullptr;
        voice.note = -1;
        voice.keyDown = 0;
        voice.sustained = 0;
    }
    for (ClickPlayer& player : clickPlayers) player.tape = nullptr;
    controllers.modWheel.snap();
    controllers.pressure.snap();
    sustain = false;
    vibratoPhase = 0.0f;
    noteCounter = 0;
}

int VoiceEngine::activeVoiceCount() const {
    int count = 0;
    // A released voice counts until its envelope goes idle, even with no tape left.
    for (const Voice& voice : voices) count += voice.envelope.isIdle() ? 0 : 1;
    return count;
}

}  // namespace spoolcraft
