/*
 * Runs the chain's sample loops one frame at a time in standard C++ and chooses which set of loops
 * a caller gets. The functions work on the caller's arrays and keep nothing between calls.
 * chainKernelsPlain returns them as a table, and chainKernelsFor returns either that table or the
 * NEON one, so callers go through the same entries on both.
 */
#include <algorithm>
#include <cmath>

#include "dsp/FlushTiny.h"
#include "effects/common/ChainKernels.h"

namespace spoolcraft {

namespace {

void scalePlain(const float* from, float* to, int numFrames, float gain) {
    for (int i = 0; i < numFrames; ++i) {
        to[i] = from[i] * gain;
    }
}

void scaleFlushingPlain(const float* from, float* to, int numFrames, float gain) {
    for (int i = 0; i < numFrames; ++i) {
        to[i] = flushTiny(from[i] * gain);
    }
}

int scaleCountingAbovePlain(const float* left, const float* right, float* toLeft, float* toRight, int numFrames,
                            float gain, float ceiling) {
    // Counts rather than branches, so it vectorises.
    int count = 0;
    for (int i = 0; i < numFrames; ++i) {
        const float l = left[i] * gain;
        const float r = right[i] * gain;
        toLeft[i] = l;
        toRight[i] = r;
        // std::max returns its first argument unless that is smaller, so a NaN on the left
        // compares as not above, and a NaN on the right leaves the left magnitude to decide.
        count += std::max(std::fabs(l), std::fabs(r)) > ceiling ? 1 : 0;
    }
    return count;
}

int flushCountingFullScalePlain(float* samples, int numFrames) {
    int count = 0;
    for (int i = 0; i < numFrames; ++i) {
        const float x = flushTiny(samples[i]);
        samples[i] = x;
        count += std::fabs(x) >= 1.0f ? 1 : 0;
    }
    return count;
}

void addReturnPlain(float* left, float* right, const float* wetLeft, const float* wetRight, int numFrames, float level,
                    float width) {
    for (int i = 0; i < numFrames; ++i) {
        const float mid = (wetLeft[i] + wetRight[i]) / 2.0f;
        const float side = (wetLeft[i] - wetRight[i]) / 2.0f * width;
        left[i] = left[i] + level * (mid + side);
        right[i] = right[i] + level * (mid - side);
    }
}

void midIntoPlain(const float* left, const float* right, float* to, int numFrames) {
    for (int i = 0; i < numFrames; ++i) {
        to[i] = (left[i] + right[i]) * 0.5f;
    }
}

// Frame 0 reads newer[-1], which must exist. Writing in place would turn this into a recursion,
// since each frame would read the output just stored before it.
void interpolateBackPlain(const float* newer, float* out, int numFrames, float fraction) {
    for (int i = 0; i < numFrames; ++i) {
        const float a = newer[i];
        out[i] = a + (newer[i - 1] - a) * fraction;
    }
}

void mixWetPairsPlain(float* left, float* right, const float* pairs, int numFrames, float wet, float outputGain) {
    for (int i = 0; i < numFrames; ++i) {
        left[i] = left[i] + wet * (outputGain * pairs[2 * i] - left[i]);
        right[i] = right[i] + wet * (outputGain * pairs[2 * i + 1] - right[i]);
    }
}

}  // namespace

// Same order as the NEON table: the entries are matched by position.
ChainKernels chainKernelsPlain() {
    return {scalePlain,     scaleFlushingPlain, scaleCountingAbovePlain, flushCountingFullScalePlain,
            addReturnPlain, midIntoPlain,       interpolateBackPlain,    mixWetPairsPlain};
}

// On targets other than ARM the path is ignored; on ARM each value but Plain selects NEON.
ChainKernels chainKernelsFor(dsp::SimdPath path) {
#if SPOOLCRAFT_TARGET_ARM
    if (path != dsp::SimdPath::Plain) {
        return chainKernelsNeon();
    }
#else
    (void)path;
#endif
    return chainKernelsPlain();
}

}  // namespace spoolcraft
