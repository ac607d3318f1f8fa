// The chain's loops that carry nothing from one sample to the next: a constant gain into
// another buffer (the limiter's input and output, the reverb's input), the flush of tiny
// samples at the end of the chain, the reverb's pre-delay, wet mix and its return added with
// its width and level. The plain loops are the reference; x86-64 builds vectorise them as
// they stand. On ARM a NEON table runs the same operations in the same order four samples
// wide (32-bit builds would keep float vector code on scalar VFP, and aarch64's own
// vectorisation of the plain loops measured slower); 32-bit NEON flushes subnormal values to
// zero, so there results may differ below 1e-37. NaN passes as in the plain loops. A stage
// picks its table once, in prepare.
#pragma once

#include "dsp/SimdPath.h"

namespace spoolcraft {

struct ChainKernels {
    // to[i] = from[i] * gain (to may be from).
    void (*scale)(const float* from, float* to, int numFrames, float gain);
    // to[i] = flushTiny(from[i] * gain) (to may be from).
    void (*scaleFlushing)(const float* from, float* to, int numFrames, float gain);
    // Both channels times gain into toLeft and toRight; returns how many frames have a
    // larger magnitude max(|left|, |right|) above the ceiling after it (std::max's answer,
    // so a NaN left sample counts as not above).
    int (*scaleCountingAbove)(const float* left, const float* right, float* toLeft, float* toRight, int numFrames,
                              float gain, float ceiling);
    // samples[i] = flushTiny(samples[i]); returns how many results have a magnitude of at
    // least 1.
    int (*flushCountingFullScale)(float* samples, int numFrames);
    // mid = (wetLeft + wetRight) / 2, side = (wetLeft - wetRight) / 2 * width;
    // left += level (mid + side), right += level (mid - side).
    void (*addReturn)(float* left, float* right, const float* wetLeft, const float* wetRight, int numFrames,
                      float level, float width);
    // to[i] = (left[i] + right[i]) * 0.5: the reverb's mono input.
    void (*midInto)(const float* left, const float* right, float* to, int numFrames);
    // out[i] = a + (newer[i - 1] - a) * fraction with a = newer[i]: a delay line's linear
    // interpolation between neighbours, over a stretch of a line that does not wrap.
    void (*interpolateBack)(const float* newer, float* out, int numFrames, float fraction);
    // The reverb's wet mix from its output pairs {left, right, left, ...}:
    // x += wet (outputGain pair - x) on each channel.
    void (*mixWetPairs)(float* left, float* right, const float* pairs, int numFrames, float wet, float outputGain);
};

ChainKernels chainKernelsPlain();
#if defined(__arm__) || defined(__aarch64__)
ChainKernels chainKernelsNeon();
#endif
// The table for the path: NEON on ARM with a NEON path, the plain loops elsewhere.
ChainKernels chainKernelsFor(dsp::SimdPath path);

}  // namespace spoolcraft
