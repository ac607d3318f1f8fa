// The per-frame work of one voice over one chunk: read and advance its tapes, loop or end
// them, step the envelope and add the voice into the chunk's mix.
//
// The work runs in passes over the chunk instead of frame by frame, with the same
// arithmetic in the same order: first the tape positions (a cheap serial walk that also
// finds where a tape ends), then the tape reads (independent per frame, so the processor
// overlaps them), then envelope and mix. Everything fixed for the chunk (loop mode,
// whether a sound is loud enough to be read, pitch steps, loop fields) is decided before.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "voices/CubicRead.h"
#include "voices/Voice.h"

namespace spoolcraft::voicechunk {

constexpr int kMaxFrames = 32;
constexpr float kSampleScale = 1.0f / 32768.0f;  // exact: a power of two
constexpr float kHalfPi = 1.57079637f;
// Below this gain a sound is not read, but its position still moves so that it is in
// place when the blend changes.
constexpr float kAudibleGain = 0.0005f;

// One sound's tape as the chunk sees it, with the loop fields widened once per chunk.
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

    // Walks up to frameCount frames: readAt[f] is the position read in frame f, readAt[f + 1]
    // the one after its step. Returns the number of frames in which the tape was present;
    // `ended` says that it ran out in the last of them.
    int walk(int frameCount, double* readAt, bool& ended) const {
        double p = position;
        ended = false;
        for (int f = 0; f < frameCount; ++f) {
            readAt[f] = p;
            p += step;
            if (loops) {
                if (p >= loopEnd) p -= loopLength;
            } else if (!(p < endPosition)) {
                readAt[f + 1] = p;
                ended = true;
                return f + 1;
            }
        }
        readAt[frameCount] = p;
        return frameCount;
    }
};

struct ChunkGains {
    float gainA = 1.0f;
    float gainB = 0.0f;
};

// One sound over the chunk: where it was read and how long it lasted.
struct SoundWalk {
    double readAt[kMaxFrames + 1];
    int frames = 0;      // frames in which the tape was present
    bool ended = true;   // the tape ran out (or was absent from the start)
    // Frame in which the tape ran out; kMaxFrames + 1 when it lasts the chunk.
    int endFrame() const { return ended ? frames - 1 : kMaxFrames + 1; }
};

// The four taps and the fraction of every read of one sound in a chunk, laid out so that
// the interpolation runs over whole arrays (the compiler turns it into vector code).
struct TapeReads {
    int32_t a[kMaxFrames];
    int32_t b[kMaxFrames];
    int32_t d[kMaxFrames];
    int32_t e[kMaxFrames];
    float x[kMaxFrames];
    float value[kMaxFrames];
    int fadeFrames[kMaxFrames];  // frames inside the loop crossfade
    int fadeCount = 0;
};

// Taps as cubicRead takes them. Far outside the tape all four are the end sample with
// fraction 0, which interpolates to that sample exactly, as cubicRead answers.
inline void gatherTaps(const TapeCursor& cursor, const double* readAt, int frames, TapeReads& reads) {
    const int16_t* samples = cursor.samples;
    const int32_t count = cursor.count;
    reads.fadeCount = 0;
    for (int f = 0; f < frames; ++f) {
        const double p = readAt[f];
        if (cursor.loops && p >= cursor.fadeStart) reads.fadeFrames[reads.fadeCount++] = f;
        if (p < static_cast<double>(count) && p > -2.0) {
            const int32_t i = static_cast<int32_t>(p);
            reads.x[f] = static_cast<float>(p - static_cast<double>(i));
            if (i >= 1 && i + 2 < count) {
                const int16_t* s = samples + i;
                reads.a[f] = s[-1];
                reads.b[f] = s[0];
                reads.d[f] = s[1];
                reads.e[f] = s[2];
            } else {
                const auto tap = [&](int32_t k) { return samples[std::clamp(k, 0, count - 1)]; };
                reads.a[f] = tap(i - 1);
                reads.b[f] = tap(i);
                reads.d[f] = tap(i + 1);
                reads.e[f] = tap(i + 2);
            }
        } else {
            const int16_t edge = samples[p <= -2.0 ? 0 : count - 1];
            reads.a[f] = reads.b[f] = reads.d[f] = reads.e[f] = edge;
            reads.x[f] = 0.0f;
        }
    }
    for (int f = frames; f < kMaxFrames; ++f) {
        reads.a[f] = reads.b[f] = reads.d[f] = reads.e[f] = 0;
        reads.x[f] = 0.0f;
    }
}

inline void interpolate(TapeReads& reads) {
    for (int f = 0; f < kMaxFrames; ++f)
        reads.value[f] = catmullRom(static_cast<float>(reads.a[f]), static_cast<float>(reads.b[f]),
                                    static_cast<float>(reads.d[f]), static_cast<float>(reads.e[f]), reads.x[f]);
}

// Over the crossfade before loopEnd the read fades by the equal-power law into the read one
// loop length earlier.
inline void crossfadeReads(const TapeCursor& cursor, const double* readAt, TapeReads& reads) {
    for (int k = 0; k < reads.fadeCount; ++k) {
        const int f = reads.fadeFrames[k];
        const double p = readAt[f];
        const float earlier = cubicRead(cursor.samples, cursor.count, p - cursor.loopLength);
        if (cursor.crossfade == 0.0) {
            // An accepted loop without crossfade is only reached here by a voice that passed
            // loopEnd while not looping; it reads where the loop would have taken it.
            reads.value[f] = earlier;
            continue;
        }
        const float t = static_cast<float>((p - cursor.fadeStart) / cursor.crossfade) * kHalfPi;
        reads.value[f] = std::cos(t) * reads.value[f] + std::sin(t) * earlier;
    }
}

template <bool kRead>
void addSound(const TapeCursor& cursor, const SoundWalk& walk, int frames, float gain, float* y) {
    if constexpr (kRead) {
        const int end = std::min(walk.frames, frames);
        if (end <= 0) return;
        TapeReads reads;
        gatherTaps(cursor, walk.readAt, end, reads);
        interpolate(reads);
        crossfadeReads(cursor, walk.readAt, reads);
        for (int f = 0; f < end; ++f) y[f] += gain * reads.value[f] * kSampleScale;
    }
}

// Adds `frameCount` frames (at most kMaxFrames) of the voice into mixLeft/mixRight. The
// voice is not idle and has at least one tape. kReadA/kReadB: the sound's blend gain is
// above kAudibleGain.
template <bool kReadA, bool kReadB>
void renderVoiceChunk(Voice& voice, const TapeCursor& a, const TapeCursor& b, ChunkGains gains, int frameCount,
                      float* mixLeft, float* mixRight) {
    SoundWalk walkA;
    SoundWalk walkB;
    if (voice.tapeA != nullptr) walkA.frames = a.walk(frameCount, walkA.readAt, walkA.ended);
    if (voice.tapeB != nullptr) walkB.frames = b.walk(frameCount, walkB.readAt, walkB.ended);

    // In this frame the voice has neither tape left: its reads are dropped and it ends.
    const int runOutFrame = std::max(walkA.endFrame(), walkB.endFrame());
    const int soundingFrames = std::min(frameCount, runOutFrame);

    float y[kMaxFrames];
    for (int f = 0; f < soundingFrames; ++f) y[f] = 0.0f;
    addSound<kReadA>(a, walkA, soundingFrames, gains.gainA, y);
    addSound<kReadB>(b, walkB, soundingFrames, gains.gainB, y);

    Envelope& envelope = voice.envelope;
    const float velocityGain = voice.velocityGain;
    const float panLeft = voice.panLeft;
    const float panRight = voice.panRight;
    int processedFrames = soundingFrames;
    bool envelopeEnded = false;
    if (envelope.stage == EnvelopeStage::Sustain) {
        // Only a release leaves Sustain, and releases happen between spans.
        const float level = envelope.sustainLevel;
        if (soundingFrames > 0) envelope.level = level;
        for (int f = 0; f < soundingFrames; ++f) {
            const float v = y[f] * level * velocityGain;
            mixLeft[f] += panLeft * v;
            mixRight[f] += panRight * v;
        }
    } else {
        Envelope local = envelope;
        for (int f = 0; f < soundingFrames; ++f) {
            const float v = y[f] * local.step() * velocityGain;
            mixLeft[f] += panLeft * v;
            mixRight[f] += panRight * v;
            if (local.stage == EnvelopeStage::Idle) {
                processedFrames = f + 1;
                envelopeEnded = true;
                break;
            }
        }
        envelope.stage = local.stage;
        envelope.level = local.level;
    }
    if (!envelopeEnded && soundingFrames < frameCount) {
        envelope.clear();
        processedFrames = soundingFrames + 1;  // the run-out frame still moved the tapes
    }

    if (voice.tapeA != nullptr) {
        voice.positionA = walkA.readAt[std::min(processedFrames, walkA.frames)];
        if (walkA.ended && walkA.frames <= processedFrames) voice.tapeA = nullptr;
    }
    if (voice.tapeB != nullptr) {
        voice.positionB = walkB.readAt[std::min(processedFrames, walkB.frames)];
        if (walkB.ended && walkB.frames <= processedFrames) voice.tapeB = nullptr;
    }
}

}  // namespace spoolcraft::voicechunk
