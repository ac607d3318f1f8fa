// The fast form of a voice whose level moves through the chunk (attack, decay, release):
// the envelope steps first, as in the reference walk, into a gain line (Envelope::stepInto); the
// read sounds go into one row, through the vector kernel from the first frame whose read
// needs no clamped tap (the frames before, at the very start of a tape, read as the walk
// reads them); the row times the line, velocity and pan goes into the mix. Where no tape
// loops, ends or meets its crossfade in the chunk. The same positions and envelope as the
// walk, bit for bit; the values within the kernel's tolerance (FastReads.h).
#pragma once

#include <cmath>

#include "voices/ChunkReads.h"
#include "voices/ClearFrames.h"
#include "voices/CubicRead.h"
#include "voices/FastReads.h"
#include "voices/Voice.h"

namespace spoolcraft::voicechunk {

// How one sound takes a moving-level chunk.
struct MovingSound {
    int head = 0;         // leading frames read as the walk reads them (before position 1)
    double kernelAt = 0;  // the position of the first frame the kernel reads
};

// False where the sound does not fit the form: it must not loop, end or fade within the
// chunk (its last position stays below `limit`, runLimitOf the tape), and a read one must
// step less than the kernel's largest step. A read sound's head is the frames before its
// position reaches 1, stepped one addition at a time as the walk steps them.
inline bool planMovingSound(const TapeSlot* tape, double position, double step, bool read, double limit, int frameCount,
                            MovingSound& sound) {
    if (tape == nullptr) return true;
    if (!(position >= 0.0 && step >= 0.0)) return false;
    double p = position;
    if (read) {
        while (sound.head < frameCount && p < 1.0) {
            p += step;
            ++sound.head;
        }
        sound.kernelAt = p;
        if (sound.head < frameCount)
            return step < fastreads::kMaxStep && runFits(p, step, kernelReadFrames(frameCount - sound.head), limit);
    }
    const double last = position + step * static_cast<double>(frameCount);
    return last + 1e-6 * (1.0 + std::fabs(last)) < limit;
}

// A read sound's head into y, as the walk adds a read: gain times the cubic read, scaled.
inline void readHead(const TapeSlot& tape, double position, double step, int head, float gain, float* y) {
    const int16_t* samples = tape.samples.data();
    const int32_t count = static_cast<int32_t>(tape.samples.size());
    double p = position;
    for (int f = 0; f < head; ++f, p += step) y[f] += gain * cubicRead(samples, count, p) * kSampleScale;
}

// The positions after the frames the envelope took; true for movingLevelChunk to return.
inline bool finishMovingLevelChunk(Voice& voice, double stepA, double stepB, int frames) {
    if (voice.tapeA != nullptr) voice.positionA = advancedPosition(voice.positionA, stepA, frames);
    if (voice.tapeB != nullptr) voice.positionB = advancedPosition(voice.positionB, stepB, frames);
    return true;
}

// False, with nothing done, where a present tape does not fit (planMovingSound). limitA,
// limitB: runLimitOf each present tape in the call's loop mode.
inline bool movingLevelChunk(Voice& voice, float stepA, float stepB, bool readA, bool readB, double limitA,
                             double limitB, ChunkGains gains, int frameCount, fastreads::ReadKernel kernel,
                             float* mixLeft, float* mixRight) {
    readA = readA && voice.tapeA != nullptr;
    readB = readB && voice.tapeB != nullptr;
    const double a = static_cast<double>(stepA);
    const double b = static_cast<double>(stepB);
    MovingSound soundA;
    MovingSound soundB;
    if (!planMovingSound(voice.tapeA, voice.positionA, a, readA, limitA, frameCount, soundA) ||
        !planMovingSound(voice.tapeB, voice.positionB, b, readB, limitB, frameCount, soundB))
        return false;

    // The gain line; zero from the frame after the one in which the envelope ends, where
    // the walk stops adding and the voice's tapes stop moving.
    float line[kMaxFrames];
    const int frames = voice.envelope.stepInto(line, frameCount);
    // Nearly every chunk is a whole one the envelope does not end in: nothing to clear.
    if (frames < kMaxFrames) {
        for (int f = frames; f < kMaxFrames; ++f) line[f] = 0.0f;
    }

    if (readA || readB) {
        // Room for the kernel's last group of a sound that starts after a head.
        constexpr int kRowFrames = kMaxFrames + 8;
        float y[kRowFrames];
        clearFrames<kRowFrames>(y);
        const auto kernelRead = [&](const TapeSlot* tape, const MovingSound& sound, double step, float gain) {
            return fastReadAt(tape->samples.data(), sound.kernelAt, step, gain);
        };
        if (soundA.head == 0 && soundB.head == 0) {
            fastreads::FastRead reads[2];
            int readCount = 0;
            if (readA) reads[readCount++] = kernelRead(voice.tapeA, soundA, a, gains.gainA);
            if (readB) reads[readCount++] = kernelRead(voice.tapeB, soundB, b, gains.gainB);
            kernel(reads, readCount, paddedToGroups(frameCount) / 4, 1.0f, 1.0f, y, nullptr);
        } else {
            const auto readSound = [&](const TapeSlot* tape, const MovingSound& sound, double position, double step,
                                       float gain) {
                readHead(*tape, position, step, sound.head, gain, y);
                if (sound.head == frameCount) return;
                const fastreads::FastRead read = kernelRead(tape, sound, step, gain);
                kernel(&read, 1, paddedToGroups(frameCount - sound.head) / 4, 1.0f, 1.0f, y + sound.head, nullptr);
            };
            if (readA) readSound(voice.tapeA, soundA, voice.positionA, a, gains.gainA);
            if (readB) readSound(voice.tapeB, soundB, voice.positionB, b, gains.gainB);
        }
        // In the walk's order: the sum of the reads times the envelope, then velocity, then
        // pan. Past the line's end the products are zeros, which leave the mix as it is.
        const float velocityGain = voice.velocityGain;
        const float panLeft = voice.panLeft;
        const float panRight = voice.panRight;
        if (const fastreads::LineKernel mix = fastreads::lineKernelOf(kernel); mix != nullptr) {
            mix(y, line, kMaxFrames / 4, velocityGain, panLeft, panRight, mixLeft, mixRight);
            return finishMovingLevelChunk(voice, a, b, frames);
        }
        for (int f = 0; f < kMaxFrames; ++f) {
            const float v = y[f] * line[f] * velocityGain;
            mixLeft[f] += panLeft * v;
            mixRight[f] += panRight * v;
        }
    }
    return finishMovingLevelChunk(voice, a, b, frames);
}

}  // namespace spoolcraft::voicechunk
