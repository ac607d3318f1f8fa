// The most common chunk of all in its own tight form: a sustained voice whose two tapes are
// both read through the vector kernel (the blend reads both and the voice has both). What
// stays fixed through a render call is worked out once by the caller (the blend gains, the
// frames the kernel reads, the tapes' run limits), so the
// chunk does only what moves: the steps, the checks, the reads' fixed-point form and the
// positions. The same values as fastSustainedChunk for such a voice, bit for bit.
#pragma once

#include "voices/VoiceChunk.h"

namespace spoolcraft::voicechunk {

// What fastSustainedPair takes from the render call.
struct PairCall {
    float blendGainA;
    float blendGainB;
    int frameCount;
    int readFrames;     // kernelReadFrames(frameCount)
    int groups;         // paddedToGroups(frameCount) / 4
    fastreads::ReadKernel kernel;
};

// False, with nothing done, where a tape's run does not allow the kernel: the caller then
// takes the general chunk. limitA/limitB: runLimitOf each tape in the call's loop mode.
inline bool fastSustainedPair(Voice& voice, float ratio, double limitA, double limitB, const PairCall& call,
                              float* mixLeft, float* mixRight) {
    const float stepA = voice.incrementA * ratio;
    const float stepB = voice.incrementB * ratio;
    const double a = static_cast<double>(stepA);
    const double b = static_cast<double>(stepB);
    const double positionA = voice.positionA;
    const double positionB = voice.positionB;
    // Non-short-circuit: four cheap tests without a branch between them.
    const bool fits = (a < fastreads::kMaxStep) & (b < fastreads::kMaxStep) &
                      runFits(positionA, a, call.readFrames, limitA) & runFits(positionB, b, call.readFrames, limitB);
    if (!fits) return false;

    Envelope& envelope = voice.envelope;
    const float level = envelope.sustainLevel * voice.velocityGain;
    envelope.level = envelope.sustainLevel;
    const fastreads::FastRead reads[2] = {
        fastReadAt(voice.tapeA->samples.data(), positionA, a, call.blendGainA * level),
        fastReadAt(voice.tapeB->samples.data(), positionB, b, call.blendGainB * level)};
    voice.positionA = advancedPosition(positionA, stepA, call.frameCount);
    voice.positionB = advancedPosition(positionB, stepB, call.frameCount);
    call.kernel(reads, 2, call.groups, voice.panLeft, voice.panRight, mixLeft, mixRight);
    return true;
}

}  // namespace spoolcraft::voicechunk
