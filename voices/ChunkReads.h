// The pieces of a chunk's tape reads that every form of the chunk shares: one sound's tape
// as the chunk sees it, the tests that decide whether a run needs checks, the closed form
// of its positions, and the vector kernel's form of its reads.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "dsp/EqualPowerFade.h"
#include "voices/FastReads.h"
#include "voices/Voice.h"

namespace spoolcraft::voicechunk {

constexpr int kMaxFrames = 32;
constexpr float kSampleScale = 1.0f / 32768.0f;  // exact: a power of two
// Below this gain a sound is not read, but its position still moves so that it is in
// place when the blend changes.
constexpr float kAudibleGain = 0.0005f;

// True when `frames` steps from `position` stay, with a margin, below `limit`. Positions
// never fall (the step is not negative), so the first read and the position after the last
// step decide. That position is bounded from p + n * step with a margin far above the
// rounding of n serial additions (n * 2^-53 relative); NaN and infinity fail every test.
inline bool runFits(double position, double step, int frames, double limit) {
    const double last = position + step * static_cast<double>(frames);
    const double bound = last + 1e-6 * (1.0 + std::fabs(last));
    return step >= 0.0 && position >= 1.0 && bound < limit;
}

// Below this position (and from 1 on) every run of a chunk fits below `limit` (runFits over
// kernelReadFrames(kMaxFrames) frames) at any step the kernel takes, 0 to kMaxStep: the
// first test of the tight chunk forms, one compare a tape where runFits makes five
// operations. It stays a sample further below the limit than runFits's bound can reach
// (last <= p + 240, bound <= (p + 240) (1 + 1e-6) + 1e-6), so the rounding of either is
// far inside it; limits at or below 241 give nothing below them.
inline double quickRunLimit(double limit) { return limit - 2e-6 * limit - 241.0; }
static_assert(fastreads::kMaxStep * ((kMaxFrames + 7) & ~7) == 240.0, "quickRunLimit's margin");

// 1 <= position < limit as one unsigned compare: non-negative doubles order as their bits,
// so the position's bits less those of 1 must lie below the limit's span (0 for limits at or
// below 1, which nothing passes); positions below 1, negative ones and NaN wrap or lie above
// every span of a finite limit.
inline uint64_t spanFromOne(double limit) {
    return limit > 1.0 ? std::bit_cast<uint64_t>(limit) - std::bit_cast<uint64_t>(1.0) : 0;
}
inline bool insideSpanFromOne(double position, uint64_t span) {
    return std::bit_cast<uint64_t>(position) - std::bit_cast<uint64_t>(1.0) < span;
}

// Whether a float step is one the kernel takes, from 0 (not -0) to below kMaxStep: on the
// bits, where non-negative floats order as their values, and negative ones and NaN lie
// above every one of them.
constexpr uint32_t kKernelStepBoundBits = std::bit_cast<uint32_t>(static_cast<float>(fastreads::kMaxStep));
inline bool kernelTakesStep(float step) { return std::bit_cast<uint32_t>(step) < kKernelStepBoundBits; }

// What a run that needs no checks stays below: the last unclamped read, and the crossfade
// and the loop end, or the end where a tape without a loop stops (4 samples before its end).
// In doubles, exact for any 32-bit fields: the loop rule keeps a crossfade down to the 32-bit
// minimum, where the loop end less the crossfade leaves the 32-bit range (and 64-bit integers
// would cost 32-bit ARM a library call to convert).
inline double runLimitOf(const TapeSlot& tape, bool loopMode) {
    const int32_t count = static_cast<int32_t>(tape.samples.size());
    if (loopMode && tape.loopLength > 0) {
        const double beforeFade = static_cast<double>(tape.loopEnd) - static_cast<double>(tape.crossfade);
        return std::min(static_cast<double>(std::min(count - 2, tape.loopEnd)), beforeFade);
    }
    return static_cast<double>(count - 4);
}

// One sound's tape as the chunk sees it, with the loop fields widened once per chunk.
struct TapeCursor {
    const int16_t* samples = nullptr;
    int32_t count = 0;
    double position = 0.0;
    double step = 0.0;
    bool loops = false;      // loop mode and the tape has a loop
    double fadeStart = 0.0;  // loopEnd - crossfade
    double crossfade = 0.0;
    double loopEnd = 0.0;
    double loopLength = 0.0;
    double endPosition = 0.0;  // without a loop the tape stops here, 4 samples before its end
    double runLimit = 0.0;     // runLimitOf the tape

    TapeCursor() = default;
    // Every member from the list (members set in the body would take their zeros first,
    // which 32-bit ARM makes with a call to memset).
    TapeCursor(const TapeSlot& tape, double startPosition, float frameStep, bool loopMode)
        : samples(tape.samples.data()),
          count(static_cast<int32_t>(tape.samples.size())),
          position(startPosition),
          step(static_cast<double>(frameStep)),
          loops(loopMode && tape.loopLength > 0),
          fadeStart(static_cast<double>(tape.loopEnd) - static_cast<double>(tape.crossfade)),
          crossfade(static_cast<double>(tape.crossfade)),
          loopEnd(static_cast<double>(tape.loopEnd)),
          loopLength(static_cast<double>(tape.loopLength)),
          endPosition(static_cast<double>(count) - 4.0),
          runLimit(runLimitOf(tape, loopMode)) {}
};

// How far a read at position p is into its loop's crossfade, as the fade angle 0 to pi/2.
inline float fadeAngle(const TapeCursor& cursor, double p) {
    return static_cast<float>((p - cursor.fadeStart) / cursor.crossfade) * dsp::kHalfPi;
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
// A read's gain as the kernel takes it: samples to full scale, and the factor 2 of its
// cubic taken out.
inline float readGainOf(float gain) { return gain * kSampleScale * 0.5f; }

// The same with the read's gain already in the kernel's form.
inline fastreads::FastRead fastReadOf(const int16_t* samples, double position, double step, float readGain) {
    const int32_t i = static_cast<int32_t>(position);
    const double fraction = position - static_cast<double>(i);
    return fastreads::FastRead{samples + i - 1, static_cast<uint32_t>(fraction * fastreads::kFractionScale + 0.5),
                               static_cast<uint32_t>(step * fastreads::kFractionScale + 0.5), readGain};
}
inline fastreads::FastRead fastReadAt(const int16_t* samples, double position, double step, float gain) {
    return fastReadOf(samples, position, step, readGainOf(gain));
}

inline fastreads::FastRead fastReadAt(const TapeCursor& cursor, double position, float gain) {
    return fastReadAt(cursor.samples, position, cursor.step, gain);
}
// Frames the kernel adds (whole groups of four), and frames it may read (see FastReads.h),
// which the tape bounds must cover.
inline int paddedToGroups(int frames) { return (frames + 3) & ~3; }
inline int kernelReadFrames(int frames) { return (frames + 7) & ~7; }

// additionsExactOfFloatStep for additions that climb into a higher binade, as a note's first
// chunks do from position 0: still exact where the position has no bit below the last place
// of the end's binade. Every partial sum is then a multiple of that place below the end's
// binade's top, so a double; and the end, a multiple of it, is exact too. Positive float
// steps, non-negative positions (0 included; none below the smallest normal double).
inline bool additionsExactUpTo(double position, double end, double step) {
    constexpr uint64_t kMantissa = (uint64_t{1} << 52) - 1;
    const uint64_t bits = std::bit_cast<uint64_t>(position);
    const uint64_t start = bits >> 52;
    const uint64_t top = std::bit_cast<uint64_t>(end) >> 52;
    if (!(position >= 0.0 && step > 0.0 && top <= (std::bit_cast<uint64_t>(step) >> 52) + 29)) return false;
    if (position == 0.0) return end > 0.0;  // no addition at all leaves a -0 as it is
    if (start == 0 || top < start || top - start > 52) return false;
    return (bits & kMantissa & ((uint64_t{1} << (top - start)) - 1)) == 0;
}

// advancedPosition's rarer cases, out of line so that the chunk forms stay as small as before:
// the closed form `end` where the additions climb exactly (additionsExactUpTo), else the
// additions one at a time.
[[gnu::noinline]] inline double advancedAcrossBinades(double position, double end, double step, int frameCount) {
    constexpr uint64_t kBelowFloat = (uint64_t{1} << 29) - 1;  // mantissa bits a float lacks
    if ((std::bit_cast<uint64_t>(step) & kBelowFloat) == 0 && additionsExactUpTo(position, end, step)) return end;
    for (int f = 0; f < frameCount; ++f) position += step;
    return position;
}

// The position after `frameCount` serial steps, as the walk adds them: in closed form where
// that is exactly the same (nearly always), else advancedAcrossBinades.
inline double advancedPosition(double position, double step, int frameCount) {
    const double end = position + step * static_cast<double>(frameCount);
    if (additionsExact(position, end, step)) return end;
    return advancedAcrossBinades(position, end, step, frameCount);
}

// The same for a position of at least 1 and a step of at least 0 (what the tight chunk's
// tests leave), without the sign tests: the binades decide. A zero step of either sign ends
// where it started either way (the serial additions of +0, the closed form's -0).
inline double advancedRisingPosition(double position, float step, int frameCount) {
    const double wide = static_cast<double>(step);
    const double end = position + wide * static_cast<double>(frameCount);
    const uint64_t start = std::bit_cast<uint64_t>(position) >> 52;
    if (start == std::bit_cast<uint64_t>(end) >> 52 && start <= (std::bit_cast<uint64_t>(wide) >> 52) + 29) return end;
    for (int f = 0; f < frameCount; ++f) position += wide;
    return position;
}

// The same for the step of a float (a zero step takes the serial additions of zeros, which
// leave the position as it is, as the closed form would).
inline double advancedPosition(double position, float step, int frameCount) {
    const double wide = static_cast<double>(step);
    const double end = position + wide * static_cast<double>(frameCount);
    if (additionsExactOfFloatStep(position, end, wide)) return end;
    return advancedAcrossBinades(position, end, wide, frameCount);
}

}  // namespace spoolcraft::voicechunk
