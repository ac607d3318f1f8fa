// A looping sound's chunk through its crossfade and loop end: where its positions go (in
// closed form where the walk's additions are exact), and the two kernel reads and their
// equal-power mix that make its values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dsp/EqualPowerFade.h"
#include "voices/ChunkReads.h"
#include "voices/ClearFrames.h"
#include "voices/FastReads.h"

namespace spoolcraft::voicechunk {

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
           (earlierFrames == 0 ||
            kernelReadsInside(cursor, earlierFromOf(cursor, run), kernelReadFrames(earlierFrames)));
}

// The gains of a crossfade's frames from its first frame in the chunk: the first four
// frames' (out and in), and the turn that moves four frames' gains on by four frames,
// c' = c - (a c + b s), s' = s - (a s - b c) with a = 1 - cos x and b = sin x (the form whose
// rounding stays near an ulp per turn). Where the crossfade spans many frames in small steps
// (nearly always: turnsApply) at most 10 turns stay within 2e-6 of the polynomial's gains,
// inside what the kernel paths may differ by.
struct FadeTurn {
    float out[4];
    float in[4];
    float a;
    float b;
};

// The angle of the chunk's first frame in the crossfade (as fadeAngle has it), and the
// angle per frame, in single precision.
struct FadeAngles {
    float first;
    float perFrame;
};
inline FadeAngles fadeAnglesOf(const TapeCursor& cursor, const LoopRun& run) {
    const double anglePerSample = static_cast<double>(dsp::kHalfPi) / cursor.crossfade;
    const double first = cursor.position + cursor.step * static_cast<double>(run.fadeFrom);
    return {static_cast<float>((first - cursor.fadeStart) * anglePerSample),
            static_cast<float>(cursor.step * anglePerSample)};
}

inline bool turnsApply(int fadeFrames, FadeAngles angles) { return fadeFrames > 8 && 4.0f * angles.perFrame <= 0.25f; }

inline FadeTurn fadeTurnOf(FadeAngles angles) {
    // Taylor series of sin x and 1 - cos x: below 1e-11 off for x up to 0.25.
    const auto sinOf = [](float x) {
        const float x2 = x * x;
        return x * (1.0f - x2 / 6.0f * (1.0f - x2 / 20.0f * (1.0f - x2 / 42.0f)));
    };
    const auto oneMinusCosOf = [](float x) {
        const float x2 = x * x;
        return 0.5f * x2 * (1.0f - x2 / 12.0f * (1.0f - x2 / 30.0f * (1.0f - x2 / 56.0f)));
    };
    const float turn = 4.0f * angles.perFrame;
    FadeTurn t;
    t.b = sinOf(turn);
    t.a = oneMinusCosOf(turn);
#if defined(__ARM_NEON) || defined(__SSE2__)
    // Each of the four frames from the polynomial: independent lanes, vector code.
    for (int lane = 0; lane < 4; ++lane) {
        const dsp::FadeGains gains =
            dsp::equalPowerGainsInside(angles.first + angles.perFrame * static_cast<float>(lane));
        t.out[lane] = gains.out;
        t.in[lane] = gains.in;
    }
#else
    // Without vectors the polynomial gives the first frame alone and one-frame turns the
    // three after it (three turns more, as small).
    const dsp::FadeGains gains = dsp::equalPowerGainsInside(angles.first);
    t.out[0] = gains.out;
    t.in[0] = gains.in;
    const float frameB = sinOf(angles.perFrame);
    const float frameA = oneMinusCosOf(angles.perFrame);
    for (int lane = 1; lane < 4; ++lane) {
        t.out[lane] = t.out[lane - 1] - (frameA * t.out[lane - 1] + frameB * t.in[lane - 1]);
        t.in[lane] = t.in[lane - 1] - (frameA * t.in[lane - 1] - frameB * t.out[lane - 1]);
    }
#endif
    return t;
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
    // A chunk inside the crossfade throughout (nearly every one that meets it) goes through
    // the fade kernel where there is one: both reads and their mix at once, straight into
    // the values (the two reads lie a whole loop apart, so they step together).
    void read(const TapeCursor& cursor, const LoopRun& run, int frameCount, float gain, fastreads::ReadKernel kernel,
              fastreads::FadeKernel fadeKernel) {
        if (fadeKernel != nullptr && run.fadeFrom == 0 && run.beforeEnd == frameCount) {
            const FadeAngles angles = fadeAnglesOf(cursor, run);
            if (turnsApply(frameCount, angles)) {
                // "earlier" starts a whole loop length below the position, which a double
                // holds exactly: the same fraction, so its read is "here"'s, that many samples
                // back.
                const fastreads::FastRead hereRead = fastReadAt(cursor, cursor.position, gain);
                const int16_t* const earlierBase = hereRead.base - static_cast<int32_t>(cursor.loopLength);
                const FadeTurn turn = fadeTurnOf(angles);
                fastreads::FadeRead fade{
                    hereRead.base, earlierBase, hereRead.position, hereRead.step, hereRead.gain, {}, {},
                    turn.a,        turn.b};
                for (int lane = 0; lane < 4; ++lane) {
                    fade.outGains[lane] = turn.out[lane];
                    fade.inGains[lane] = turn.in[lane];
                }
                const int padded = paddedToGroups(frameCount);
                fadeKernel(fade, padded / 4, value);
                for (int f = padded; f < kMaxFrames; ++f) value[f] = 0.0f;
                return;
            }
        }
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

    // The values from the two reads: the gains of the crossfade's frames turned on four
    // frames at a time (FadeTurn) where that applies, else each from the polynomial. Both
    // loops are independent lanes without calls: vector code.
    void fade(const TapeCursor& cursor, const LoopRun& run) {
        for (int f = 0; f < run.fadeFrom; ++f) value[f] = here[f];
        const FadeAngles angles = fadeAnglesOf(cursor, run);
        const int fadeFrames = run.beforeEnd - run.fadeFrom;
        const float* const fadingHere = here + run.fadeFrom;
        const float* const fadingEarlier = earlier + run.fadeFrom;
        float* const fading = value + run.fadeFrom;
        if (turnsApply(fadeFrames, angles)) {
            const FadeTurn turn = fadeTurnOf(angles);
            const float a = turn.a;
            const float b = turn.b;
#if defined(__ARM_NEON) || defined(__SSE2__)
            // Four lanes: one vector value where the build has vectors; separate values on
            // 32-bit ARM's VFP, where the vector form would only add moves.
            using Lanes = float __attribute__((vector_size(16)));
            Lanes c;
            Lanes s;
            std::memcpy(&c, turn.out, sizeof c);
            std::memcpy(&s, turn.in, sizeof s);
#else
            float c[4];
            float s[4];
            std::memcpy(c, turn.out, sizeof c);
            std::memcpy(s, turn.in, sizeof s);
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
                    dsp::equalPowerGainsInside(angles.first + angles.perFrame * static_cast<float>(k));
                fading[k] = gains.out * fadingHere[k] + gains.in * fadingEarlier[k];
            }
        }
        for (int f = run.beforeEnd; f < kMaxFrames; ++f) value[f] = earlier[f];
    }
};

}  // namespace spoolcraft::voicechunk
