// The one place that chooses how a voice's chunk is rendered.
//
// The ladder, tried from the top; the first form that takes the chunk renders it, and the
// reference walk at the bottom takes every chunk. Forms 1 to 3 need the vector kernel and a
// sustained voice (its level stays through the chunk: only a release leaves Sustain, and
// releases happen between spans); each refuses, changing nothing, a chunk whose runs it
// cannot read.
//
//   1. sustainedPairChunk (SustainedPair.h): both sounds read (the blend) and the voice has
//      both tapes, both plain runs (no clamped tap, crossfade, loop end or tape end in the
//      chunk). The most common chunk, in a tight form per target (two-lane on x86-64 and
//      64-bit ARM, sustainedPairScalar on 32-bit ARM). It refuses exactly what form 2 would,
//      so a refused chunk goes on to form 3.
//   2. sustainedRunChunk (SustainedChunks.h): any other sustained voice whose present tapes
//      are all plain runs; its read sounds through the kernel straight into the mix.
//   3. sustainedFadeChunk (SustainedChunks.h): a sustained voice where a sound meets its
//      loop crossfade or loop end (read as a fade run: the kernel's two reads and their
//      equal-power mix), the others plain runs.
//   4. movingLevelChunk (MovingLevelChunk.h): a voice in attack, decay or release whose
//      present tapes are all plain runs; the envelope steps into a gain line first, the
//      read sounds go through the kernel into one row, and the row times the line into the
//      mix.
//   5. walkChunk with kernelSound (ReferenceWalk.h, KernelSounds.h): a voice in attack,
//      decay or release the form above refuses, or a sustained one the forms above refuse. The envelope steps per
//      frame as in the reference; each read sound goes through the kernel as a plain run or
//      a fade run where it fits, else the walk reads it.
//   6. walkChunk alone: the reference walk, every sound walked and read sample by sample.
//      The plain path (no kernel) takes only this.
//
// Every form leaves the positions, tapes and envelope the walk leaves, bit for bit, and adds
// the same values within the kernel's tolerance (FastReads.h); the tests compare forms 1 and
// 2 (SustainedPairTest), form 4 with the walk (MovingLevelChunkTest), the kernel sound forms' positions
// (PositionAdvanceTest) and whole renders against a frame-by-frame renderer (RendererEquivalenceTest) and the plain
// path (instrument SimdEquivalenceTest).
#pragma once

#include "voices/ChunkCall.h"
#include "voices/ChunkReads.h"
#include "voices/KernelSounds.h"
#include "voices/MovingLevelChunk.h"
#include "voices/ReferenceWalk.h"
#include "voices/SustainedChunks.h"
#include "voices/SustainedPair.h"
#include "voices/Voice.h"

namespace spoolcraft::voicechunk {

// Adds call.frameCount frames (at most kMaxFrames) of the voice into mixLeft/mixRight, which
// hold kMaxFrames values each. The voice is not idle and has at least one tape; ratio is its
// pitch ratio over the chunk. kReadA/kReadB: the sound's blend gain is above kAudibleGain.
// Always inline into the voice loop: one call a voice and chunk costs about 2% of full load.
template <bool kReadA, bool kReadB>
[[gnu::always_inline]] inline void renderVoiceChunk(Voice& voice, float ratio, const ChunkCall& call,
                                                    const CallVoice& fixed, float* mixLeft, float* mixRight) {
    const fastreads::ReadKernel kernel = call.kernel;
    const bool sustained = kernel != nullptr && voice.envelope.stage == EnvelopeStage::Sustain;
    if (sustained) {
        if (kReadA && kReadB && voice.tapeA != nullptr && voice.tapeB != nullptr) {
            if (sustainedPairChunk(voice, ratio, fixed, call, mixLeft, mixRight)) return;
        } else if (sustainedRunChunk(voice, voice.incrementA * ratio, voice.incrementB * ratio, kReadA, kReadB,
                                     fixed.limitA, fixed.limitB, call.gains, call.frameCount, kernel, mixLeft,
                                     mixRight)) {
            return;
        }
    } else if (kernel != nullptr &&
               movingLevelChunk(voice, voice.incrementA * ratio, voice.incrementB * ratio, kReadA, kReadB, fixed.limitA,
                                fixed.limitB, call.gains, call.frameCount, kernel, mixLeft, mixRight)) {
        return;
    }
    const float stepA = voice.incrementA * ratio;
    const float stepB = voice.incrementB * ratio;
    // Built in place, so that a present tape's cursor is written once.
    const TapeCursor a =
        voice.tapeA != nullptr ? TapeCursor(*voice.tapeA, voice.positionA, stepA, call.loopMode) : TapeCursor();
    const TapeCursor b =
        voice.tapeB != nullptr ? TapeCursor(*voice.tapeB, voice.positionB, stepB, call.loopMode) : TapeCursor();
    if (sustained &&
        sustainedFadeChunk<kReadA, kReadB>(voice, a, b, call.gains, call.frameCount, kernel, mixLeft, mixRight))
        return;
    const int frameCount = call.frameCount;
    const auto readFast = [&](const TapeCursor& cursor, float gain, SoundPass& pass, float* y) {
        return kernel != nullptr && kernelSound(cursor, frameCount, gain, kernel, pass, y);
    };
    walkChunk<kReadA, kReadB>(voice, a, b, call.gains, frameCount, readFast, mixLeft, mixRight);
}

}  // namespace spoolcraft::voicechunk
