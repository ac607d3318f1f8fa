// The compressor's non-recursive steps over a stretch of frames, four frames at a time with
// NEON intrinsics on ARM (where 32-bit builds would keep float vectors on scalar VFP, and
// aarch64 builds leave the level-to-gain curve scalar). Each
// lane does exactly what the compressor's scalar loops do, in the same order, so the results
// are the same bit for bit: no value these steps handle is subnormal (levels are held above
// the smallest normal before the logarithm, and 2^x is held to normal results).
//
// A file of spoolcraft_simd_sources, built only for ARM: call these only on a path other than
// dsp::SimdPath::Plain (on 32-bit ARM that path means the processor has NEON).
#pragma once

#include "effects/compressor/CompressorValues.h"

namespace spoolcraft::compressorkernels {

// levels[i] = the larger magnitude of left[i] and right[i].
void peakLevelsNeon(const float* left, const float* right, float* levels, int count);

// gains[i] = the target gain for the detector envelope levels[i]. Both arrays hold count
// rounded up to a multiple of four; the extra lanes are computed and ignored.
void targetGainsNeon(const float* levels, float* gains, int count, const CompressorBlockValues& values);

// left[i] and right[i] times makeupGain times gains[i].
void applyGainsNeon(float* left, float* right, const float* gains, float makeupGain, int count);

}  // namespace spoolcraft::compressorkernels
