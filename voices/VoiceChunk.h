// The per-frame work of one voice over one chunk: read and advance its tapes, loop or end
// them, step the envelope and add the voice into the chunk's mix.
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
#include <cmath>
#include <cstdint>
#include <cstring>

#include "voices/CubicRead.h"
#include "voices/FastReads.h"
#include "voices/Voice.h"

namespace spoolcraft::voicechunk {

constexpr int kMaxFrames = 32;
constexpr float kSampleScale = 1.0f / 32768.0f;  // exact: a power of two
constexpr float kHalfPi = 1.57079637f;
// Below this gain a sound is not read, but its position still moves so that it is in
// place when the blend changes.
constexpr float kAudibleGain = 0.0005f;

// The four samples around a read, s[i - 1] to s[i + 2]: one 8-byte copy from the tape
// where no tap needs clamping.
struct Taps {
    int16_t a;
    int16_t b;
    int16_t d;
    int16_t e;
};
static_assert(sizeof(Taps) == 4 * sizeof(int16_t));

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
};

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
    int fadeFrames[kMaxFrames];     // frames inside the loop crossfade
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
    // loop end or tape end: the common case, walked without those checks. Positions never
    // fall (the step is not negative), so the first read and the position after the last
    // step decide. That position is bounded from p + n * step with a margin far above the
    // rounding of n serial additions (n * 2^-53 relative); NaN and infinity fail every test.
    static bool plainRun(const TapeCursor& cursor, int frameCount) {
        const double last = cursor.position + cursor.step * static_cast<double>(frameCount);
        const double bound = last + 1e-6 * (1.0 + std::fabs(last));
        if (!(cursor.step >= 0.0 && cursor.position >= 1.0 && bound < static_cast<double>(cursor.count - 2)))
            return false;
        return cursor.loops ? (bound < cursor.fadeStart && bound < cursor.loopEnd) : bound < cursor.endPosition;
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
        double p = cursor.position;
        for (int f = 0; f < frameCount; ++f) {
            readAt[f] = p;
            p += step;
        }
        readAt[frameCount] = p;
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
            const float t = static_cast<float>((p - cursor.fadeStart) / cursor.crossfade) * kHalfPi;
            value[f] = std::cos(t) * value[f] + std::sin(t) * earlier;
        }
    }

    void addTo(float* y, float gain) const {
        for (int f = 0; f < kMaxFrames; ++f) y[f] += gain * value[f] * kSampleScale;
    }
};

struct ChunkGains {
    float gainA = 1.0f;
    float gainB = 0.0f;
};

// Whether the vector kernel may read this sound over `paddedFrames` frames: a plain run
// (which keeps every read's taps inside the tape, with a margin above the kernel's
// fixed-point rounding of at most 33 * 2^-25 of a sample) with a step the 8.24 positions hold.
inline bool fastRun(const TapeCursor& cursor, int paddedFrames) {
    return cursor.step < fastreads::kMaxStep && SoundPass::plainRun(cursor, paddedFrames);
}

inline fastreads::FastRead fastRead(const TapeCursor& cursor, float gain) {
    const int32_t i = static_cast<int32_t>(cursor.position);
    const double fraction = cursor.position - static_cast<double>(i);
    return fastreads::FastRead{cursor.samples + i - 1,
                               static_cast<uint32_t>(fraction * fastreads::kFractionScale + 0.5),
                               static_cast<uint32_t>(cursor.step * fastreads::kFractionScale + 0.5),
                               gain * kSampleScale * 0.5f};
}

// The positions after `frameCount` steps of both sounds, in two lanes: the same serial
// additions, rounded the same way, as the walk makes.
inline void advanceBoth(double& positionA, double& positionB, double stepA, double stepB, int frameCount) {
    using Pair = double __attribute__((vector_size(16)));
    Pair p = {positionA, positionB};
    const Pair step = {stepA, stepB};
    int f = 0;
    for (; f + 4 <= frameCount; f += 4) {
        p += step;
        p += step;
        p += step;
        p += step;
    }
    for (; f < frameCount; ++f) p += step;
    positionA = p[0];
    positionB = p[1];
}

// A chunk of a sustained voice whose reads all allow the vector kernel: the kernel adds
// them, panned, straight into the mix, with blend, sustain level and velocity in the read
// gains. False, with nothing done, where a read sound is not a fast run.
template <bool kReadA, bool kReadB>
bool fastSustainedChunk(Voice& voice, const TapeCursor& a, const TapeCursor& b, ChunkGains gains, int frameCount,
                        fastreads::ReadKernel kernel, float* mixLeft, float* mixRight) {
    const bool readA = kReadA && voice.tapeA != nullptr;
    const bool readB = kReadB && voice.tapeB != nullptr;
    // The kernel works in groups of four frames. The padding frames are read and added past
    // the chunk's end, into mix frames nobody uses.
    const int padded = (frameCount + 3) & ~3;
    if (!(readA || readB) || (readA && !fastRun(a, padded)) || (readB && !fastRun(b, padded))) return false;
    // A sound that is not read moves without checks only where it cannot loop or end.
    const bool plainA = voice.tapeA != nullptr && (readA || SoundPass::plainRun(a, frameCount));
    const bool plainB = voice.tapeB != nullptr && (readB || SoundPass::plainRun(b, frameCount));

    Envelope& envelope = voice.envelope;
    const float level = envelope.sustainLevel * voice.velocityGain;
    envelope.level = envelope.sustainLevel;
    fastreads::FastRead reads[2];
    int readCount = 0;
    if (readA) reads[readCount++] = fastRead(a, gains.gainA * level);
    if (readB) reads[readCount++] = fastRead(b, gains.gainB * level);
    kernel(reads, readCount, padded / 4, voice.panLeft, voice.panRight, mixLeft, mixRight);

    double positionA = a.position;
    double positionB = b.position;
    advanceBoth(positionA, positionB, plainA ? a.step : 0.0, plainB ? b.step : 0.0, frameCount);
    if (plainA) voice.positionA = positionA;
    if (plainB) voice.positionB = positionB;
    SoundPass pass;
    if (voice.tapeA != nullptr && !plainA) {
        pass.walk<false>(a, frameCount);
        voice.positionA = pass.readAt[pass.frames];
        if (pass.ended) voice.tapeA = nullptr;
    }
    if (voice.tapeB != nullptr && !plainB) {
        pass.walk<false>(b, frameCount);
        voice.positionB = pass.readAt[pass.frames];
        if (pass.ended) voice.tapeB = nullptr;
    }
    return true;
}

// The reads of a chunk through the vector kernel into the zeroed y, with every frame's
// position kept as the walk keeps it; false, with nothing done, where a read sound is not a
// fast run.
template <bool kReadA, bool kReadB>
bool fastChunk(const Voice& voice, const TapeCursor& a, const TapeCursor& b, ChunkGains gains, int frameCount,
               fastreads::ReadKernel kernel, SoundPass& soundA, SoundPass& soundB, float* y) {
    const bool readA = kReadA && voice.tapeA != nullptr;
    const bool readB = kReadB && voice.tapeB != nullptr;
    const int padded = (frameCount + 3) & ~3;
    if (!(readA || readB) || (readA && !fastRun(a, padded)) || (readB && !fastRun(b, padded))) return false;
    fastreads::FastRead reads[2];
    int readCount = 0;
    if (readA) reads[readCount++] = fastRead(a, gains.gainA);
    if (readB) reads[readCount++] = fastRead(b, gains.gainB);
    kernel(reads, readCount, padded / 4, 1.0f, 1.0f, y, nullptr);
    for (int f = frameCount; f < padded; ++f) y[f] = 0.0f;

    if (voice.tapeA == nullptr) {
        soundA.markAbsent();
    } else if (readA) {
        soundA.advance(a, frameCount);
    } else {
        soundA.walk<false>(a, frameCount);
    }
    if (voice.tapeB == nullptr) {
        soundB.markAbsent();
    } else if (readB) {
        soundB.advance(b, frameCount);
    } else {
        soundB.walk<false>(b, frameCount);
    }
    return true;
}

template <bool kRead>
void playSound(const TapeCursor& cursor, int frameCount, float gain, SoundPass& pass, float* y) {
    pass.walk<kRead>(cursor, frameCount);
    if constexpr (kRead) {
        pass.interpolate();
        pass.crossfade(cursor);
        pass.addTo(y, gain);
    }
}

// Adds `frameCount` frames (at most kMaxFrames) of the voice into mixLeft/mixRight, which
// hold kMaxFrames values each. The voice is not idle and has at least one tape.
// kReadA/kReadB: the sound's blend gain is above kAudibleGain. A kernel (null on the plain
// path) reads the chunks that allow it; the others take the scalar walk.
template <bool kReadA, bool kReadB>
void renderVoiceChunk(Voice& voice, const TapeCursor& a, const TapeCursor& b, ChunkGains gains, int frameCount,
                      fastreads::ReadKernel kernel, float* mixLeft, float* mixRight) {
    float y[kMaxFrames];
    for (float& v : y) v = 0.0f;
    SoundPass soundA;
    SoundPass soundB;
    // Only a release leaves Sustain, and releases happen between spans.
    if (kernel != nullptr && voice.envelope.stage == EnvelopeStage::Sustain &&
        fastSustainedChunk<kReadA, kReadB>(voice, a, b, gains, frameCount, kernel, mixLeft, mixRight))
        return;
    if (kernel == nullptr || !fastChunk<kReadA, kReadB>(voice, a, b, gains, frameCount, kernel, soundA, soundB, y)) {
        if (voice.tapeA != nullptr) {
            playSound<kReadA>(a, frameCount, gains.gainA, soundA, y);
        } else {
            soundA.markAbsent();
        }
        if (voice.tapeB != nullptr) {
            playSound<kReadB>(b, frameCount, gains.gainB, soundB, y);
        } else {
            soundB.markAbsent();
        }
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
