// How one voice's chunk is rendered: the sustained fast forms where they fit, else the
// reference walk with each read sound through the kernel where its run allows.
#pragma once

#include "voices/ChunkReads.h"
#include "voices/FastReads.h"
#include "voices/KernelSounds.h"
#include "voices/ReferenceWalk.h"
#include "voices/SustainedChunks.h"
#include "voices/Voice.h"

namespace spoolcraft::voicechunk {

// Adds `frameCount` frames (at most kMaxFrames) of the voice into mixLeft/mixRight, which
// hold kMaxFrames values each. The voice is not idle and has at least one tape.
// kReadA/kReadB: the sound's blend gain is above kAudibleGain. A kernel (null on the plain
// path) reads the chunks that allow it; the others take the scalar walk.
template <bool kReadA, bool kReadB>
void renderVoiceChunk(Voice& voice, const TapeCursor& a, const TapeCursor& b, ChunkGains gains, int frameCount,
                      fastreads::ReadKernel kernel, float* mixLeft, float* mixRight) {
    // Only a release leaves Sustain, and releases happen between spans.
    if (kernel != nullptr && voice.envelope.stage == EnvelopeStage::Sustain &&
        sustainedFadeChunk<kReadA, kReadB>(voice, a, b, gains, frameCount, kernel, mixLeft, mixRight))
        return;
    const auto readFast = [&](const TapeCursor& cursor, float gain, SoundPass& pass, float* y) {
        return kernel != nullptr && kernelSound(cursor, frameCount, gain, kernel, pass, y);
    };
    walkChunk<kReadA, kReadB>(voice, a, b, gains, frameCount, readFast, mixLeft, mixRight);
}

}  // namespace spoolcraft::voicechunk
