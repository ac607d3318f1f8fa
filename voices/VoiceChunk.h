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
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/EqualPowerFade.h"
#include "voices/ChunkReads.h"
#include "voices/ClearFrames.h"
#include "voices/CubicRead.h"
#include "voices/FadeRun.h"
#include "voices/FastReads.h"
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

// Whether the vector kernel may read this sound over `readFrames` frames: a plain run
// (which keeps every read's taps inside the tape, with a margin above the kernel's
// fixed-point rounding of at most 33 * 2^-25 of a sample) with a step the 8.24 positions hold.
inline bool fastRun(const TapeCursor& cursor, int readFrames) {
    return cursor.step < fastreads::kMaxStep && SoundPass::plainRun(cursor, readFrames);
}

// The common chunk, tried before any cursor is built: a sustained voice whose read tapes
// all allow the vector kernel and whose other tapes move without looping or ending. The
// kernel adds the reads, panned, straight into the mix, with blend, sustain level and
// velocity in the read gains. False, with nothing done, where the chunk is not of that form.
// limitA/limitB: runLimitOf each present tape in the call's loop mode.
inline bool fastSustainedChunk(Voice& voice, float stepA, float stepB, bool readA, bool readB, double limitA,
                               double limitB, ChunkGains gains, int frameCount, fastreads::ReadKernel kernel,
                               float* mixLeft, float* mixRight) {
    const TapeSlot* const tapeA = voice.tapeA;
    const TapeSlot* const tapeB = voice.tapeB;
    readA = readA && tapeA != nullptr;
    readB = readB && tapeB != nullptr;
    if (!(readA || readB)) return false;
    const double a = static_cast<double>(stepA);
    const double b = static_cast<double>(stepB);
    // The kernel works in groups of four frames and may read further (kernelReadFrames);
    // the padding frames are added past the chunk's end, into mix frames nobody uses.
    const int readFrames = kernelReadFrames(frameCount);
    const auto fits = [&](const TapeSlot* tape, double position, double step, bool read, double limit) {
        if (tape == nullptr) return true;
        return read ? step < fastreads::kMaxStep && runFits(position, step, readFrames, limit)
                    : runFits(position, step, frameCount, limit);
    };
    if (!fits(tapeA, voice.positionA, a, readA, limitA) || !fits(tapeB, voice.positionB, b, readB, limitB))
        return false;

    Envelope& envelope = voice.envelope;
    const float level = envelope.sustainLevel * voice.velocityGain;
    envelope.level = envelope.sustainLevel;
    fastreads::FastRead reads[2];
    int readCount = 0;
    if (readA) reads[readCount++] = fastReadAt(tapeA->samples.data(), voice.positionA, a, gains.gainA * level);
    if (readB) reads[readCount++] = fastReadAt(tapeB->samples.data(), voice.positionB, b, gains.gainB * level);
    // The positions move on before the call, which then has nothing left to keep across it.
    if (tapeA != nullptr) voice.positionA = advancedPosition(voice.positionA, a, frameCount);
    if (tapeB != nullptr) voice.positionB = advancedPosition(voice.positionB, b, frameCount);
    kernel(reads, readCount, paddedToGroups(frameCount) / 4, voice.panLeft, voice.panRight, mixLeft, mixRight);
    return true;
}

// A chunk of a looping sound that meets its crossfade, through the kernel, added into y:
// "here" until the crossfade, the equal-power mix of both through it, "earlier" after the
// loop end. False, with nothing done to y, where a read would leave the tape or the chunk
// does not fit that form.
inline bool fastFadeChunk(const TapeCursor& cursor, int frameCount, float gain, fastreads::ReadKernel kernel,
                          SoundPass& pass, float* y) {
    if (!fadeRunFits(cursor, frameCount)) return false;
    const LoopRun run = loopRunOf<true>(cursor, frameCount, pass.readAt);
    pass.frames = frameCount;
    pass.ended = false;
    pass.fadeCount = 0;
    if (!fadeReadsInside(cursor, run, frameCount)) return false;
    FadeBuffers fade;
    fade.read(cursor, run, frameCount, gain, kernel, fastreads::fadeKernelOf(kernel));
    // Frames past the chunk's end are cleared by the caller.
    for (int f = 0; f < kMaxFrames; ++f) y[f] += fade.value[f];
    return true;
}

// One read sound of a chunk through the kernel into y: a plain run, or one through its
// loop crossfade. False, with nothing done, where neither form fits.
inline bool fastPlaySound(const TapeCursor& cursor, int frameCount, float gain, fastreads::ReadKernel kernel,
                          SoundPass& pass, float* y) {
    const int padded = paddedToGroups(frameCount);
    if (fastRun(cursor, kernelReadFrames(frameCount))) {
        const fastreads::FastRead read = fastReadAt(cursor, cursor.position, gain);
        kernel(&read, 1, padded / 4, 1.0f, 1.0f, y, nullptr);
        pass.advance(cursor, frameCount);
        return true;
    }
    return fastFadeChunk(cursor, frameCount, gain, kernel, pass, y);
}

// How one sound of a sustained voice takes a chunk on the fast path.
// The run and the end are set by planSound for the forms that have them (left unset
// otherwise: zeroing them costs a call to memset on 32-bit ARM).
struct SoundPlan {
    enum class Form { Absent, Run, Fade } form = Form::Absent;
    bool read = false;  // the kernel reads it (a Run) or its fade run (a Fade)
    LoopRun run;        // a Fade's frames
    double end;         // the position after the chunk, for a Run or a Fade
};

// A sound's plan over the chunk: a plain run (read by the kernel, or only moved), or a
// chunk through its loop crossfade (read as a fade run, or only moved through the loop
// end). False where neither fits or a read would leave the tape.
inline bool planSound(const TapeSlot* tape, const TapeCursor& cursor, bool read, int frameCount,
                      SoundPlan& plan) {
    plan.read = read;
    if (tape == nullptr) {
        plan.form = SoundPlan::Form::Absent;
        return true;
    }
    if (read ? fastRun(cursor, kernelReadFrames(frameCount)) : SoundPass::plainRun(cursor, frameCount)) {
        plan.form = SoundPlan::Form::Run;
        plan.end = advancedPosition(cursor.position, cursor.step, frameCount);
        return true;
    }
    if (!fadeRunFits(cursor, frameCount)) return false;
    plan.form = SoundPlan::Form::Fade;
    plan.run = loopRunOf<false>(cursor, frameCount, nullptr);
    plan.end = plan.run.end;
    return !read || fadeReadsInside(cursor, plan.run, frameCount);
}

// A sustained voice in a chunk where a sound meets its loop crossfade, which
// fastSustainedChunk leaves: the plain runs go through the kernel straight into the mix, a
// fade run's two reads into buffers and from there, faded, into the mix, all with sustain
// level, velocity and pan in the gains. False, with nothing done, where a sound fits
// neither form.
template <bool kReadA, bool kReadB>
bool fastSustainedFadeChunk(Voice& voice, const TapeCursor& a, const TapeCursor& b, ChunkGains gains, int frameCount,
                            fastreads::ReadKernel kernel, float* mixLeft, float* mixRight) {
    SoundPlan planA;
    SoundPlan planB;
    if (!planSound(voice.tapeA, a, kReadA, frameCount, planA) || !planSound(voice.tapeB, b, kReadB, frameCount, planB))
        return false;
    Envelope& envelope = voice.envelope;
    const float level = envelope.sustainLevel * voice.velocityGain;
    envelope.level = envelope.sustainLevel;
    const float panLeft = voice.panLeft;
    const float panRight = voice.panRight;

    fastreads::FastRead reads[2];
    int readCount = 0;
    const auto runRead = [&](const SoundPlan& plan, const TapeCursor& cursor, float gain) {
        if (plan.read && plan.form == SoundPlan::Form::Run) reads[readCount++] = fastReadAt(cursor, cursor.position, gain * level);
    };
    runRead(planA, a, gains.gainA);
    runRead(planB, b, gains.gainB);
    // Padding frames past the chunk's end go into mix frames nobody uses.
    if (readCount > 0) kernel(reads, readCount, paddedToGroups(frameCount) / 4, panLeft, panRight, mixLeft, mixRight);

    const bool fadeA = planA.read && planA.form == SoundPlan::Form::Fade;
    const bool fadeB = planB.read && planB.form == SoundPlan::Form::Fade;
    FadeBuffers first;
    FadeBuffers second;
    const fastreads::FadeKernel fadeKernel = fadeA || fadeB ? fastreads::fadeKernelOf(kernel) : nullptr;
    if (fadeA) first.read(a, planA.run, frameCount, gains.gainA * level, kernel, fadeKernel);
    if (fadeB) (fadeA ? second : first).read(b, planB.run, frameCount, gains.gainB * level, kernel, fadeKernel);
    // Frames past the chunk's end go into mix frames nobody uses. 32-bit ARM's plain build
    // has no vectors for these loops, so the NEON kernel (where the processor has NEON) makes
    // them there; the other builds vectorise them.
#if defined(__arm__) && !defined(__aarch64__)
    if (const fastreads::PanKernel pan = fadeA || fadeB ? fastreads::panKernelOf(kernel) : nullptr; pan != nullptr) {
        pan(first.value, fadeA && fadeB ? second.value : nullptr, kMaxFrames / 4, panLeft, panRight, mixLeft, mixRight);
    } else
#endif
    if (fadeA && fadeB) {
        for (int f = 0; f < kMaxFrames; ++f) {
            const float v = first.value[f] + second.value[f];
            mixLeft[f] += panLeft * v;
            mixRight[f] += panRight * v;
        }
    } else if (fadeA || fadeB) {
        for (int f = 0; f < kMaxFrames; ++f) {
            const float v = first.value[f];
            mixLeft[f] += panLeft * v;
            mixRight[f] += panRight * v;
        }
    }

    if (planA.form != SoundPlan::Form::Absent) voice.positionA = planA.end;
    if (planB.form != SoundPlan::Form::Absent) voice.positionB = planB.end;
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
    // Only a release leaves Sustain, and releases happen between spans.
    if (kernel != nullptr && voice.envelope.stage == EnvelopeStage::Sustain &&
        fastSustainedFadeChunk<kReadA, kReadB>(voice, a, b, gains, frameCount, kernel, mixLeft, mixRight))
        return;
    float y[kMaxFrames];
    clearFrames<kMaxFrames>(y);
    SoundPass soundA;
    SoundPass soundB;
    if (voice.tapeA == nullptr) {
        soundA.markAbsent();
    } else if (!kReadA || kernel == nullptr || !fastPlaySound(a, frameCount, gains.gainA, kernel, soundA, y)) {
        playSound<kReadA>(a, frameCount, gains.gainA, soundA, y);
    }
    if (voice.tapeB == nullptr) {
        soundB.markAbsent();
    } else if (!kReadB || kernel == nullptr || !fastPlaySound(b, frameCount, gains.gainB, kernel, soundB, y)) {
        playSound<kReadB>(b, frameCount, gains.gainB, soundB, y);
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
