// The reference walk of one voice over one chunk, the plain path every fast form of a chunk
// is tested against: read and advance its tapes, loop or end them, step the envelope and add
// the voice into the chunk's mix.
//
// The work runs in passes over the chunk instead of frame by frame, with the same
// arithmetic in the same order: a walk along each tape (the serial position updates, which
// also find where a tape ends, and the gathering of the four taps of every read), then the
// interpolation of all reads at once (independent per frame, so it runs as vector code),
// then envelope and mix. Everything fixed for the chunk (loop mode, whether a sound is loud
// enough to be read, pitch steps, loop fields) is decided before, and so is whether the
// walk can skip its checks: in nearly every chunk no read needs a clamped tap and no
// crossfade, loop end or tape end comes up, and the four taps of a read are one 8-byte copy.
//
// Frames past the end of a sound contribute exact zeros, which leave every sum unchanged:
// the mix starts at +0 and only ever adds non-negative zeros or non-zero values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dsp/EqualPowerFade.h"
#include "voices/ChunkReads.h"
#include "voices/ClearFrames.h"
#include "voices/CubicRead.h"
#include "voices/Voice.h"

namespace spoolcraft::voicechunk {

// The four samples around a read, s[i - 1] to s[i + 2]: one 8-byte copy from the tape
// where no tap needs clamping.
struct Taps {
    int16_t a;
    int16_t b;
    int16_t d;
    int16_t e;
};
static_assert(sizeof(Taps) == 4 * sizeof(int16_t));

// One sound of a voice over one chunk. Left uninitialised on purpose (it is large and
// lives on the stack per voice and chunk): walk or markAbsent fills what is read.
struct SoundPass {
    double readAt[kMaxFrames + 1];  // position read in frame f; readAt[f + 1] after its step
    int frames;                     // frames in which the tape was present
    bool ended;                     // the tape ran out in its last frame (or was absent)
    // The four taps and the fraction of every read, as arrays for the interpolation.
    Taps taps[kMaxFrames];
    float x[kMaxFrames];
    float value[kMaxFrames];
    int fadeFrames[kMaxFrames];  // frames inside the loop crossfade
    int fadeCount;

    void markAbsent() {
        frames = 0;
        ended = true;
    }

    // Frame in which the tape ran out; past the chunk when it lasts.
    int endFrame() const { return ended ? frames - 1 : kMaxFrames + 1; }

    // The taps as cubicRead takes them. Far outside the tape all four are the end sample
    // with fraction 0, which interpolates to that sample exactly, as cubicRead answers.
    void gather(const int16_t* samples, int32_t count, int f, double p) {
        // 1 <= p < count - 2 is exactly the range where no tap needs clamping.
        if (p >= 1.0 && p < static_cast<double>(count - 2)) {
            const int32_t i = static_cast<int32_t>(p);
            x[f] = static_cast<float>(p - static_cast<double>(i));
            std::memcpy(&taps[f], samples + i - 1, sizeof(Taps));
        } else if (p < static_cast<double>(count) && p > -2.0) {
            const int32_t i = static_cast<int32_t>(p);
            x[f] = static_cast<float>(p - static_cast<double>(i));
            const auto tap = [&](int32_t k) { return samples[std::clamp(k, 0, count - 1)]; };
            taps[f] = Taps{tap(i - 1), tap(i), tap(i + 1), tap(i + 2)};
        } else {
            const int16_t edge = samples[p <= -2.0 ? 0 : count - 1];
            taps[f] = Taps{edge, edge, edge, edge};
            x[f] = 0.0f;
        }
    }

    // Tapes stream from memory, one cache line every chunk or two per voice; asking for the
    // next chunk's samples now hides most of the wait.
    static void prefetchNextChunk(const TapeCursor& cursor, int frameCount) {
        const double ahead = cursor.position + cursor.step * static_cast<double>(2 * frameCount);
        if (ahead >= 0.0 && ahead < static_cast<double>(cursor.count)) {
            __builtin_prefetch(cursor.samples + static_cast<int32_t>(ahead));
        }
    }

    // True when no read of the chunk needs a clamped tap and the walk reaches no crossfade,
    // loop end or tape end: the common case, walked without those checks.
    static bool plainRun(const TapeCursor& cursor, int frameCount) {
        return runFits(cursor.position, cursor.step, frameCount, cursor.runLimit);
    }

    // plainRun's walk: the same reads and positions as the checked walk below.
    template <bool kRead>
    void walkPlain(const TapeCursor& cursor, int frameCount) {
        const int16_t* const samples = cursor.samples;
        const double step = cursor.step;
        double p = cursor.position;
        for (int f = 0; f < frameCount; ++f) {
            readAt[f] = p;
            if constexpr (kRead) {
                const int32_t i = static_cast<int32_t>(p);
                x[f] = static_cast<float>(p - static_cast<double>(i));
                std::memcpy(&taps[f], samples + i - 1, sizeof(Taps));
            }
            p += step;
        }
        readAt[frameCount] = p;
        frames = frameCount;
        ended = false;
        fadeCount = 0;
        if constexpr (kRead) {
            for (int f = frameCount; f < kMaxFrames; ++f) {
                taps[f] = Taps{};
                x[f] = 0.0f;
            }
        }
    }

    // Walks up to frameCount frames along the tape; with kRead also gathers every read.
    template <bool kRead>
    void walk(const TapeCursor& cursor, int frameCount) {
        if constexpr (kRead) prefetchNextChunk(cursor, frameCount);
        if (plainRun(cursor, frameCount)) {
            walkPlain<kRead>(cursor, frameCount);
            return;
        }
        // Locals, so that the stores into this pass cannot be taken to change the cursor.
        const int16_t* const samples = cursor.samples;
        const int32_t count = cursor.count;
        const double step = cursor.step;
        const bool loops = cursor.loops;
        const double fadeStart = cursor.fadeStart;
        const double loopEnd = cursor.loopEnd;
        const double loopLength = cursor.loopLength;
        const double endPosition = cursor.endPosition;
        double p = cursor.position;
        int fades = 0;
        ended = false;
        frames = frameCount;
        for (int f = 0; f < frameCount; ++f) {
            readAt[f] = p;
            if constexpr (kRead) {
                if (loops && p >= fadeStart) fadeFrames[fades++] = f;
                gather(samples, count, f, p);
            }
            p += step;
            if (loops) {
                if (p >= loopEnd) p -= loopLength;
            } else if (!(p < endPosition)) {
                ended = true;
                frames = f + 1;
                break;
            }
        }
        readAt[frames] = p;
        fadeCount = fades;
        if constexpr (kRead) {
            for (int f = frames; f < kMaxFrames; ++f) {
                taps[f] = Taps{};
                x[f] = 0.0f;
            }
        }
    }

    // The positions of a chunk whose reads the vector kernel made: plainRun holds, so the
    // tape neither loops nor ends in it.
    void advance(const TapeCursor& cursor, int frameCount) {
        const double step = cursor.step;
        const double start = cursor.position;
        if (additionsExact(start, start + step * static_cast<double>(frameCount), step)) {
            // Every partial sum is exact too: independent frames, which vectorise.
            for (int f = 0; f <= frameCount; ++f) readAt[f] = start + step * static_cast<double>(f);
        } else {
            double p = start;
            for (int f = 0; f < frameCount; ++f) {
                readAt[f] = p;
                p += step;
            }
            readAt[frameCount] = p;
        }
        frames = frameCount;
        ended = false;
        fadeCount = 0;
    }

    void interpolate() {
        for (int f = 0; f < kMaxFrames; ++f)
            value[f] = catmullRom(static_cast<float>(taps[f].a), static_cast<float>(taps[f].b),
                                  static_cast<float>(taps[f].d), static_cast<float>(taps[f].e), x[f]);
    }

    // Over the crossfade before loopEnd the read fades by the equal-power law into the read
    // one loop length earlier.
    void crossfade(const TapeCursor& cursor) {
        for (int k = 0; k < fadeCount; ++k) {
            const int f = fadeFrames[k];
            const double p = readAt[f];
            const float earlier = cubicRead(cursor.samples, cursor.count, p - cursor.loopLength);
            if (cursor.crossfade == 0.0) {
                // An accepted loop without crossfade is only reached here by a voice that
                // passed loopEnd while not looping; it reads where the loop would take it.
                value[f] = earlier;
                continue;
            }
            const dsp::FadeGains fade = dsp::equalPowerGains(fadeAngle(cursor, p));
            value[f] = fade.out * value[f] + fade.in * earlier;
        }
    }

    void addTo(float* y, float gain) const {
        for (int f = 0; f < kMaxFrames; ++f) y[f] += gain * value[f] * kSampleScale;
    }
};

template <bool kRead>
void walkSound(const TapeCursor& cursor, int frameCount, float gain, SoundPass& pass, float* y) {
    pass.walk<kRead>(cursor, frameCount);
    if constexpr (kRead) {
        pass.interpolate();
        pass.crossfade(cursor);
        pass.addTo(y, gain);
    }
}

// Adds `frameCount` frames (at most kMaxFrames) of the voice into mixLeft/mixRight, which
// hold kMaxFrames values each. The voice is not idle and has at least one tape.
// kReadA/kReadB: the sound's blend gain is above kAudibleGain. readFast(cursor, gain, pass,
// y) may read a present, read sound another way, adding into y and filling the pass as the
// walk would (true), or leave it to the walk (false); the plain path passes walkOnly.
// Every sound through the walk.
struct WalkOnly {
    bool operator()(const TapeCursor&, float, SoundPass&, float*) const { return false; }
};
constexpr WalkOnly walkOnly;

template <bool kReadA, bool kReadB, typename ReadFast>
void walkChunk(Voice& voice, const TapeCursor& a, const TapeCursor& b, ChunkGains gains, int frameCount,
               ReadFast&& readFast, float* mixLeft, float* mixRight) {
    float y[kMaxFrames];
    clearFrames<kMaxFrames>(y);
    SoundPass soundA;
    SoundPass soundB;
    if (voice.tapeA == nullptr) {
        soundA.markAbsent();
    } else if (!kReadA || !readFast(a, gains.gainA, soundA, y)) {
        walkSound<kReadA>(a, frameCount, gains.gainA, soundA, y);
    }
    if (voice.tapeB == nullptr) {
        soundB.markAbsent();
    } else if (!kReadB || !readFast(b, gains.gainB, soundB, y)) {
        walkSound<kReadB>(b, frameCount, gains.gainB, soundB, y);
    }

    // In this frame the voice has neither tape left: its reads are dropped and it ends.
    const int runOutFrame = std::max(soundA.endFrame(), soundB.endFrame());
    const int soundingFrames = std::min(frameCount, runOutFrame);
    for (int f = soundingFrames; f < kMaxFrames; ++f) y[f] = 0.0f;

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
        for (int f = 0; f < kMaxFrames; ++f) {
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
        voice.positionA = soundA.readAt[std::min(processedFrames, soundA.frames)];
        if (soundA.ended && soundA.frames <= processedFrames) voice.tapeA = nullptr;
    }
    if (voice.tapeB != nullptr) {
        voice.positionB = soundB.readAt[std::min(processedFrames, soundB.frames)];
        if (soundB.ended && soundB.frames <= processedFrames) voice.tapeB = nullptr;
    }
}

}  // namespace spoolcraft::voicechunk
