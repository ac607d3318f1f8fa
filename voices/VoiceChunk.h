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

// True when `frames` steps from `position` stay, with a margin, below `limit`. Positions
// never fall (the step is not negative), so the first read and the position after the last
// step decide. That position is bounded from p + n * step with a margin far above the
// rounding of n serial additions (n * 2^-53 relative); NaN and infinity fail every test.
inline bool runFits(double position, double step, int frames, double limit) {
    const double last = position + step * static_cast<double>(frames);
    const double bound = last + 1e-6 * (1.0 + std::fabs(last));
    return step >= 0.0 && position >= 1.0 && bound < limit;
}

// What a run that needs no checks stays below: the last unclamped read, and the crossfade
// and the loop end, or the end where a tape without a loop stops (4 samples before its end).
inline double runLimitOf(const TapeSlot& tape, bool loopMode) {
    const int32_t count = static_cast<int32_t>(tape.samples.size());
    if (loopMode && tape.loopLength > 0)
        return static_cast<double>(std::min({count - 2, tape.loopEnd - tape.crossfade, tape.loopEnd}));
    return static_cast<double>(count - 4);
}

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
    double runLimit = 0.0;    // runLimitOf the tape

    TapeCursor() = default;
    TapeCursor(const TapeSlot& tape, double startPosition, float frameStep, bool loopMode) {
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
        runLimit = runLimitOf(tape, loopMode);
    }
};

// How far a read at position p is into its loop's crossfade, as the fade angle 0 to pi/2.
inline float fadeAngle(const TapeCursor& cursor, double p) {
    return static_cast<float>((p - cursor.fadeStart) / cursor.crossfade) * kHalfPi;
}

// additionsExact (below) for a step known to be a widened float, nonzero: the binade tests
// alone.
inline bool additionsExactOfFloatStep(double position, double end, double step) {
    const uint64_t start = std::bit_cast<uint64_t>(position) >> 52;
    return position > 0.0 && step > 0.0 && start == std::bit_cast<uint64_t>(end) >> 52 &&
           start <= (std::bit_cast<uint64_t>(step) >> 52) + 29;
}

// Whether the serial additions of `step` that take `position` to `end` (the closed form
// position + n * step) are every one exact, so that the closed form is what they come to:
// the step is a widened float (at most 24 significant bits, so n * step is exact for n up to
// 2^29) with no bit below the position's last place, and start and end share a binade,
// where every multiple of that place is a double. Positive values only; a zero step adds
// zeros, which the closed form adds too.
inline bool additionsExact(double position, double end, double step) {
    constexpr uint64_t kBelowFloat = (uint64_t{1} << 29) - 1;  // mantissa bits a float lacks
    return step == 0.0 ||
           ((std::bit_cast<uint64_t>(step) & kBelowFloat) == 0 && additionsExactOfFloatStep(position, end, step));
}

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

struct ChunkGains {
    float gainA = 1.0f;
    float gainB = 0.0f;
};

// Whether every read of `frameCount` frames from `position` on keeps its taps inside the
// tape, with the same margin as plainRun, at a step the kernel's positions hold.
inline bool kernelReadsInside(const TapeCursor& cursor, double position, int frameCount) {
    return cursor.step < fastreads::kMaxStep &&
           runFits(position, cursor.step, frameCount, static_cast<double>(cursor.count - 2));
}
// The kernel's form of `frames` reads from `position` on: frame f reads at
// position + f * step.
inline fastreads::FastRead fastReadAt(const int16_t* samples, double position, double step, float gain) {
    const int32_t i = static_cast<int32_t>(position);
    const double fraction = position - static_cast<double>(i);
    return fastreads::FastRead{samples + i - 1, static_cast<uint32_t>(fraction * fastreads::kFractionScale + 0.5),
                               static_cast<uint32_t>(step * fastreads::kFractionScale + 0.5),
                               gain * kSampleScale * 0.5f};
}

inline fastreads::FastRead fastReadAt(const TapeCursor& cursor, double position, float gain) {
    return fastReadAt(cursor.samples, position, cursor.step, gain);
}
// Frames the kernel adds (whole groups of four), and frames it may read (see FastReads.h),
// which the tape bounds must cover.
inline int paddedToGroups(int frames) { return (frames + 3) & ~3; }
inline int kernelReadFrames(int frames) { return (frames + 7) & ~7; }

// Whether the vector kernel may read this sound over `readFrames` frames: a plain run
// (which keeps every read's taps inside the tape, with a margin above the kernel's
// fixed-point rounding of at most 33 * 2^-25 of a sample) with a step the 8.24 positions hold.
inline bool fastRun(const TapeCursor& cursor, int readFrames) {
    return cursor.step < fastreads::kMaxStep && SoundPass::plainRun(cursor, readFrames);
}


// The position after `frameCount` serial steps, as the walk adds them: in closed form where
// that is exactly the same (nearly always), else one addition at a time.
inline double advancedPosition(double position, double step, int frameCount) {
    const double end = position + step * static_cast<double>(frameCount);
    if (additionsExact(position, end, step)) return end;
    for (int f = 0; f < frameCount; ++f) position += step;
    return position;
}

// The same for the step of a float (a zero step takes the serial additions of zeros, which
// leave the position as it is, as the closed form would).
inline double advancedPosition(double position, float step, int frameCount) {
    const double wide = static_cast<double>(step);
    const double end = position + wide * static_cast<double>(frameCount);
    if (additionsExactOfFloatStep(position, end, wide)) return end;
    for (int f = 0; f < frameCount; ++f) position += wide;
    return position;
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

// Where the positions of a looping sound go over a chunk that may meet its crossfade and
// loop end, exactly as the walk's serial additions take them: they rise from the cursor's
// position until the loop end takes them back one loop length (at most once in a chunk,
// which the callers check), then rise again below the crossfade. Frames [0, fadeFrom) read
// before the crossfade, [fadeFrom, beforeEnd) inside it, [beforeEnd, frameCount) after the
// loop end took them back.
struct LoopRun {
    int fadeFrom;
    int beforeEnd;  // frameCount where the loop end is not reached
    bool wraps;     // the loop end took the positions back, after frame beforeEnd - 1
    double end;     // the position after the chunk
};

// The smallest k in [low, high] with start + k * step >= limit, or high + 1 where there is
// none, for exact additions (so every start + k * step is what the walk has): a guess from
// one division, checked and corrected against those exact values.
inline int firstReaching(double start, double step, double limit, int low, int high) {
    const auto at = [&](int frame) { return start + step * static_cast<double>(frame); };
    // Nearly always the whole span is on one side of the limit.
    if (low > high || at(low) >= limit) return low;
    if (at(high) < limit) return high + 1;
    // In between, at(low) < limit <= at(high): the step is positive.
    const double guess = (limit - start) / step;
    int k = guess > static_cast<double>(low) ? std::min(high, static_cast<int>(guess)) : low;
    while (k > low && at(k - 1) >= limit) --k;
    while (at(k) < limit) ++k;
    return k;
}

// The LoopRun of a chunk from a looping cursor below its loop end; with kStore also the
// walk's positions into readAt[0..frameCount]. In closed form where the additions are exact
// (nearly always), else one addition at a time as the walk makes them.
template <bool kStore>
LoopRun loopRunOf(const TapeCursor& cursor, int frameCount, double* readAt) {
    const double start = cursor.position;
    const double step = cursor.step;
    LoopRun run;
    double p;
    if (additionsExact(start, start + step * static_cast<double>(frameCount), step)) {
        const int reaching = firstReaching(start, step, cursor.loopEnd, 1, frameCount);
        run.wraps = reaching <= frameCount;
        run.beforeEnd = run.wraps ? reaching : frameCount;
        run.fadeFrom = firstReaching(start, step, cursor.fadeStart, 0, run.beforeEnd - 1);
        if constexpr (kStore)
            for (int f = 0; f < run.beforeEnd; ++f) readAt[f] = start + step * static_cast<double>(f);
        p = start + step * static_cast<double>(run.beforeEnd);
    } else {
        p = start;
        run.wraps = false;
        run.beforeEnd = frameCount;
        run.fadeFrom = 0;
        for (int f = 0; f < frameCount; ++f) {
            if constexpr (kStore) readAt[f] = p;
            run.fadeFrom += p < cursor.fadeStart ? 1 : 0;  // rising positions: a count of those below
            p += step;
            if (p >= cursor.loopEnd) {
                run.wraps = true;
                run.beforeEnd = f + 1;
                break;
            }
        }
    }
    if (run.wraps) p -= cursor.loopLength;
    const int rest = frameCount - run.beforeEnd;
    if (additionsExact(p, p + step * static_cast<double>(rest), step)) {
        if constexpr (kStore)
            for (int f = 0; f <= rest; ++f) readAt[run.beforeEnd + f] = p + step * static_cast<double>(f);
        run.end = p + step * static_cast<double>(rest);
    } else {
        for (int f = run.beforeEnd; f < frameCount; ++f) {
            if constexpr (kStore) readAt[f] = p;
            p += step;
        }
        if constexpr (kStore) readAt[frameCount] = p;
        run.end = p;
    }
    return run;
}

// Whether a chunk of a looping sound may be read as a LoopRun with the kernel: below its
// loop end, and the read one loop length earlier (which is where the positions go on after
// the loop end) starts well before the crossfade, so that a loop at least as long as the
// chunk's walk brings the positions back below it and they wrap at most once.
inline bool fadeRunFits(const TapeCursor& cursor, int frameCount) {
    return cursor.loops && cursor.crossfade > 0.0 && cursor.position < cursor.loopEnd &&
           cursor.position - cursor.loopLength + cursor.step * static_cast<double>(frameCount) < cursor.fadeStart;
}

// Where a fade run's two reads start, and whether the kernel may make them inside the tape:
// "here" at the walk's positions up to the loop end, "earlier" one loop length back from
// the first frame in the crossfade to the chunk's end (frame fadeFrom + k is its frame k).
inline double earlierFromOf(const TapeCursor& cursor, const LoopRun& run) {
    return cursor.position + cursor.step * static_cast<double>(run.fadeFrom) - cursor.loopLength;
}
inline bool fadeReadsInside(const TapeCursor& cursor, const LoopRun& run, int frameCount) {
    const int earlierFrames = frameCount - run.fadeFrom;
    return kernelReadsInside(cursor, cursor.position, kernelReadFrames(run.beforeEnd)) &&
           (earlierFrames == 0 || kernelReadsInside(cursor, earlierFromOf(cursor, run), kernelReadFrames(earlierFrames)));
}

// Zeroes a chunk buffer with plain stores. A loop storing a constant zero becomes a call to
// memset on 32-bit ARM, which costs several times these few stores; a zero the compiler
// cannot see through keeps them.
template <int kCount>
void clearFrames(float* frames) {
    static_assert(kCount % 4 == 0);
    uint64_t zero = 0;
    asm("" : "+r"(zero));
    for (int f = 0; f < kCount; f += 4) {
        std::memcpy(frames + f, &zero, sizeof zero);
        std::memcpy(frames + f + 2, &zero, sizeof zero);
    }
}

// A fade run over the whole chunk, frame f at index f: the two reads, "here" at the walk's
// positions up to the loop end and "earlier" from the first frame in the crossfade to the
// chunk's end (the kernel's padding reaches 3 frames past it), and the sound's values:
// "here" before the crossfade, the equal-power mix of both through it, "earlier" after the
// loop end. Values past the chunk's end are finite, for frames nobody uses.
struct FadeBuffers {
    float here[kMaxFrames + 4];
    float earlier[kMaxFrames + 4];
    float value[kMaxFrames + 4];

    // The reads, where fadeReadsInside holds, with the sound's gain in them, and the values.
    void read(const TapeCursor& cursor, const LoopRun& run, int frameCount, float gain, fastreads::ReadKernel kernel) {
        clearFrames<kMaxFrames + 4>(here);
        clearFrames<kMaxFrames + 4>(earlier);
        const fastreads::FastRead hereRead = fastReadAt(cursor, cursor.position, gain);
        kernel(&hereRead, 1, paddedToGroups(run.beforeEnd) / 4, 1.0f, 1.0f, here, nullptr);
        const int earlierFrames = frameCount - run.fadeFrom;
        if (earlierFrames > 0) {
            const fastreads::FastRead earlierRead = fastReadAt(cursor, earlierFromOf(cursor, run), gain);
            kernel(&earlierRead, 1, paddedToGroups(earlierFrames) / 4, 1.0f, 1.0f, earlier + run.fadeFrom, nullptr);
        }
        fade(cursor, run);
    }

    // The angle as fadeAngle has it, stepped in single precision from the crossfade's first
    // frame: within a few 1e-7 of it over a chunk. Where the crossfade spans many frames in
    // small steps (nearly always) only four frames take their gains from the polynomial; the
    // others turn those four on by four frames at a time, c' = c - (a c + b s),
    // s' = s - (a s - b c) with a = 1 - cos x and b = sin x (the form whose rounding stays
    // near an ulp per turn): at most 10 turns, within 2e-6 of the polynomial's gains, inside
    // what this path may differ by. Both loops are independent lanes without calls: vector code.
    void fade(const TapeCursor& cursor, const LoopRun& run) {
        for (int f = 0; f < run.fadeFrom; ++f) value[f] = here[f];
        const double anglePerSample = static_cast<double>(kHalfPi) / cursor.crossfade;
        const double first = cursor.position + cursor.step * static_cast<double>(run.fadeFrom);
        const float firstAngle = static_cast<float>((first - cursor.fadeStart) * anglePerSample);
        const float anglePerFrame = static_cast<float>(cursor.step * anglePerSample);
        const int fadeFrames = run.beforeEnd - run.fadeFrom;
        const float* const fadingHere = here + run.fadeFrom;
        const float* const fadingEarlier = earlier + run.fadeFrom;
        float* const fading = value + run.fadeFrom;
        const float turn = 4.0f * anglePerFrame;
        if (fadeFrames > 8 && turn <= 0.25f) {
            // Four lanes: one vector value where the build has vectors; separate values on
            // 32-bit ARM's VFP, where the vector form would only add moves.
            // Taylor series of sin x and 1 - cos x: below 1e-11 off for x up to 0.25.
            const auto sinOf = [](float x) {
                const float x2 = x * x;
                return x * (1.0f - x2 / 6.0f * (1.0f - x2 / 20.0f * (1.0f - x2 / 42.0f)));
            };
            const auto oneMinusCosOf = [](float x) {
                const float x2 = x * x;
                return 0.5f * x2 * (1.0f - x2 / 12.0f * (1.0f - x2 / 30.0f * (1.0f - x2 / 56.0f)));
            };
            const float b = sinOf(turn);
            const float a = oneMinusCosOf(turn);
#if defined(__ARM_NEON) || defined(__SSE2__)
            using Lanes = float __attribute__((vector_size(16)));
            Lanes c;
            Lanes s;
            for (int lane = 0; lane < 4; ++lane) {
                const dsp::FadeGains gains =
                    dsp::equalPowerGainsInside(firstAngle + anglePerFrame * static_cast<float>(lane));
                c[lane] = gains.out;
                s[lane] = gains.in;
            }
#else
            // Without vectors the polynomial gives the first frame alone and one-frame turns
            // the three after it (three turns more, as small).
            float c[4];
            float s[4];
            const dsp::FadeGains gains = dsp::equalPowerGainsInside(firstAngle);
            c[0] = gains.out;
            s[0] = gains.in;
            const float frameB = sinOf(anglePerFrame);
            const float frameA = oneMinusCosOf(anglePerFrame);
            for (int lane = 1; lane < 4; ++lane) {
                c[lane] = c[lane - 1] - (frameA * c[lane - 1] + frameB * s[lane - 1]);
                s[lane] = s[lane - 1] - (frameA * s[lane - 1] - frameB * c[lane - 1]);
            }
#endif
            // The last group may write up to 3 frames past the crossfade (inside the
            // buffers); what follows is written after it.
            for (int group = 0; group < fadeFrames; group += 4) {
#if defined(__ARM_NEON) || defined(__SSE2__)
                Lanes h;
                Lanes e;
                std::memcpy(&h, fadingHere + group, sizeof h);
                std::memcpy(&e, fadingEarlier + group, sizeof e);
                const Lanes v = c * h + s * e;
                std::memcpy(fading + group, &v, sizeof v);
                const Lanes turned = c - (a * c + b * s);
                s = s - (a * s - b * c);
                c = turned;
#else
                for (int lane = 0; lane < 4; ++lane)
                    fading[group + lane] = c[lane] * fadingHere[group + lane] + s[lane] * fadingEarlier[group + lane];
                for (int lane = 0; lane < 4; ++lane) {
                    const float turned = c[lane] - (a * c[lane] + b * s[lane]);
                    s[lane] = s[lane] - (a * s[lane] - b * c[lane]);
                    c[lane] = turned;
                }
#endif
            }
        } else {
            for (int k = 0; k < fadeFrames; ++k) {
                // Reads from the crossfade's start to before the loop end: angles 0 to pi/2.
                const dsp::FadeGains gains =
                    dsp::equalPowerGainsInside(firstAngle + anglePerFrame * static_cast<float>(k));
                fading[k] = gains.out * fadingHere[k] + gains.in * fadingEarlier[k];
            }
        }
        for (int f = run.beforeEnd; f < kMaxFrames; ++f) value[f] = earlier[f];
    }
};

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
    fade.read(cursor, run, frameCount, gain, kernel);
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
struct SoundPlan {
    enum class Form { Absent, Run, Fade } form = Form::Absent;
    bool read = false;  // the kernel reads it (a Run) or its fade run (a Fade)
    LoopRun run{};      // a Fade's frames
    double end = 0.0;   // the position after the chunk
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
    if (fadeA) first.read(a, planA.run, frameCount, gains.gainA * level, kernel);
    if (fadeB) (fadeA ? second : first).read(b, planB.run, frameCount, gains.gainB * level, kernel);
    // Frames past the chunk's end go into mix frames nobody uses.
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
