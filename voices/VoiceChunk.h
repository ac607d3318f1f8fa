// The per-frame work of one voice over one chunk: read and advance its tapes, loop or end
// them, step the envelope and add the voice into the chunk's mix. Everything that is fixed
// for the chunk (loop mode, whether each sound is loud enough to be read, pitch steps, the
// tape's loop fields) is decided before the frame loop.
#pragma once

#include <cmath>
#include <cstdint>

#include "voices/CubicRead.h"
#include "voices/Voice.h"

namespace spoolcraft::voicechunk {

constexpr float kSampleScale = 1.0f / 32768.0f;  // exact: a power of two
constexpr float kHalfPi = 1.57079637f;
// Below this gain a sound is not read, but its position still moves so that it is in
// place when the blend changes.
constexpr float kAudibleGain = 0.0005f;

// One sound's tape as the frame loop sees it, with the loop fields widened once per chunk.
struct TapeCursor {
    const int16_t* samples = nullptr;
    int32_t count = 0;
    double position = 0.0;
    double step = 0.0;
    bool loops = false;       // loop mode and the tape has a loop
    double fadeStart = 0.0;   // loopEnd - crossfade
    double crossfade = 0.0;
    double loopEnd = 0.0;
    double loopLength = 0.0;
    double endPosition = 0.0; // without a loop the tape stops here, 4 samples before its end

    void attach(const TapeSlot& tape, double startPosition, float frameStep, bool loopMode) {
        samples = tape.samples.data();
        count = static_cast<int32_t>(tape.samples.size());
        position = startPosition;
        step = static_cast<double>(frameStep);
        loops = loopMode && tape.loopLength > 0;
        loopEnd = static_cast<double>(tape.loopEnd);
        crossfade = static_cast<double>(tape.crossfade);
        fadeStart = loopEnd - crossfade;
        loopLength = static_cast<double>(tape.loopLength);
        endPosition = static_cast<double>(count) - 4.0;
    }

    // The tape at the current position, scaled by gain; over the crossfade before loopEnd
    // it fades by the equal-power law into the read one loop length earlier.
    float read(float gain) const {
        if (loops && position >= fadeStart) {
            const double earlier = position - loopLength;
            // An accepted loop without crossfade is only reached here by a voice that passed
            // loopEnd while not looping; it reads where the loop would have taken it.
            if (crossfade == 0.0) return gain * cubicRead(samples, count, earlier) * kSampleScale;
            const float t = static_cast<float>((position - fadeStart) / crossfade) * kHalfPi;
            return gain * (std::cos(t) * cubicRead(samples, count, position) +
                           std::sin(t) * cubicRead(samples, count, earlier)) *
                   kSampleScale;
        }
        return gain * cubicRead(samples, count, position) * kSampleScale;
    }

    // Moves one frame on; false when a tape without a loop has run out.
    bool advance() {
        position += step;
        if (loops) {
            if (position >= loopEnd) position -= loopLength;
            return true;
        }
        return position < endPosition;
    }
};

struct ChunkGains {
    float gainA = 1.0f;
    float gainB = 0.0f;
};

// Adds `frameCount` frames of the voice into mixLeft/mixRight. The voice is not idle and has
// at least one tape. kReadA/kReadB: the sound's blend gain is above kAudibleGain.
template <bool kReadA, bool kReadB>
void renderVoiceChunk(Voice& voice, TapeCursor a, TapeCursor b, ChunkGains gains, int frameCount,
                      float* mixLeft, float* mixRight) {
    bool hasA = voice.tapeA != nullptr;
    bool hasB = voice.tapeB != nullptr;
    Envelope envelope = voice.envelope;
    const float velocityGain = voice.velocityGain;
    const float panLeft = voice.panLeft;
    const float panRight = voice.panRight;
    // Only a release changes a sustaining envelope, and releases happen between spans.
    const bool sustaining = envelope.stage == EnvelopeStage::Sustain;
    if (sustaining) envelope.level = envelope.sustainLevel;

    int frame = 0;
    for (; frame < frameCount; ++frame) {
        float y = 0.0f;
        if (hasA) {
            if constexpr (kReadA) y += a.read(gains.gainA);
            hasA = a.advance();
        }
        if (hasB) {
            if constexpr (kReadB) y += b.read(gains.gainB);
            hasB = b.advance();
        }
        if (!hasA && !hasB) {
            // The frame's read is dropped: the voice has run out of tape.
            envelope.clear();
            break;
        }
        const float gain = sustaining ? envelope.sustainLevel : envelope.step();
        const float v = y * gain * velocityGain;
        mixLeft[frame] += panLeft * v;
        mixRight[frame] += panRight * v;
        if (envelope.stage == EnvelopeStage::Idle) break;
    }

    voice.envelope.stage = envelope.stage;
    voice.envelope.level = envelope.level;
    if (voice.tapeA != nullptr) {
        voice.positionA = a.position;
        if (!hasA) voice.tapeA = nullptr;
    }
    if (voice.tapeB != nullptr) {
        voice.positionB = b.position;
        if (!hasB) voice.tapeB = nullptr;
    }
}

}  // namespace spoolcraft::voicechunk
