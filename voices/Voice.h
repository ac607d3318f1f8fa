// The records of the voice engine: a sounding note, a one-shot click player and the
// smoothed controllers that set the vibrato depth.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/OnePole.h"
#include "instrument/Envelope.h"
#include "tapes/TapeSet.h"

namespace spoolcraft {

// One note replaying up to two tapes, sound A and sound B. It references tape slots of
// ready models only; tape sets live as long as the instrument, so nothing dangles.
struct Voice {
    Envelope envelope;
    const TapeSlot* tapeA = nullptr;
    const TapeSlot* tapeB = nullptr;
    double positionA = 0.0;  // samples into tapeA
    double positionB = 0.0;
    float incrementA = 1.0f;  // read step per output frame before pitch modulation
    float incrementB = 1.0f;
    int32_t note = -1;  // MIDI key, -1 for none
    float velocityGain = 1.0f;
    float panLeft = 0.7f;
    float panRight = 0.7f;
    float wowPhase = 0.0f;      // 0 to 1
    float flutterPhase = 0.0f;  // 0 to 1
    float drift = 0.0f;         // slow random pitch deviation, about -1 to 1
    float noise = 0.0f;         // smoothed random value feeding drift
    uint8_t keyDown = 0;
    uint8_t sustained = 0;  // the pedal holds the released key
    uint32_t serial = 0;    // note counter at the start: older notes are stolen first

    bool hasTape() const { return tapeA != nullptr || tapeB != nullptr; }
};

// Plays one click tape once; a player without a tape is free.
struct ClickPlayer {
    const TapeSlot* tape = nullptr;
    int32_t index = 0;
    float gain = 0.0f;
};

// A controller value glided per sample toward what the last message set.
struct SmoothedController {
    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;

    void advance() {
        current = dsp::onePoleStep(current, target, coefficient);
        if (std::fabs(target - current) < 0.000001f) current = target;
    }
    // Once at its target a controller stays there, so the remaining frames can be skipped.
    void advance(int frames) {
        for (int i = 0; i < frames && current != target; ++i) advance();
    }
    void snap() { current = target; }
};

struct ControllerState {
    SmoothedController modWheel;
    SmoothedController pressure;
};

}  // namespace spoolcraft
