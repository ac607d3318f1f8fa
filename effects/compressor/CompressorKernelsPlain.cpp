/*
 * Provides the compressor's per-stretch steps as scalar loops and selects between them and the
 * NEON set. The level-to-gain curve comes from the shared targetGain, so only the looping is done
 * here.
 */
#include "effects/compressor/CompressorKernels.h"

#include <cmath>

#include "effects/compressor/GainCurve.h"

namespace spoolcraft {

namespace {

void peakLevelsPlain(const float* left, const float* right, float* levels, int count) {
    for (int i = 0; i < count; ++i) {
        const float a = std::fabs(left[i]);
        const float b = std::fabs(right[i]);
        levels[i] = a < b ? b : a;  // std::max, written so it vectorises
    }
}

// Touches exactly count entries, with no padding needed, as each level is handled alone.
void targetGainsPlain(const float* levels, float* gains, int count, const CompressorBlockValues& values) {
    for (int i = 0; i < count; ++i) {
        gains[i] = targetGain(levels[i], values);
    }
}

// Neither channel depends on the other, so two passes give the same values as one.
void applyGainsPlain(float* left, float* right, const float* gains, float makeupGain, int count) {
    for (int i = 0; i < count; ++i) {
        left[i] = left[i] * makeupGain * gains[i];
    }
    for (int i = 0; i < count; ++i) {
        right[i] = right[i] * makeupGain * gains[i];
    }
}

}  // namespace

CompressorKernels compressorKernelsPlain() { return {peakLevelsPlain, targetGainsPlain, applyGainsPlain}; }

CompressorKernels compressorKernelsFor(dsp::SimdPath path) {
#if SPOOLCRAFT_TARGET_ARM
    if (path != dsp::SimdPath::Plain) {
        return compressorKernelsNeon();
    }
#endif
    (void)path;
    return compressorKernelsPlain();
}

}  // namespace spoolcraft
