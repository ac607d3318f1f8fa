// The compressor's non-recursive steps over a stretch of frames: the louder channel's
// magnitude, the level-to-gain curve, and the gains applied. The plain loops are the
// reference; x86-64 builds vectorise them as they stand. On ARM, NEON kernels run them four
// frames at a time (32-bit builds would keep float vectors on scalar VFP, and aarch64 builds
// leave the level-to-gain curve scalar). Each lane does exactly what the plain loops do, in
// the same order, so the results are the same bit for bit: no value these steps handle is
// subnormal (levels are held above the smallest normal before the logarithm, and 2^x is
// held to normal results). The stage picks its table once, in prepare.
//
// The NEON kernels are a file of spoolcraft_simd_sources, built only for ARM.
#pragma once

#include "dsp/SimdPath.h"
#include "dsp/Target.h"
#include "effects/compressor/CompressorValues.h"

namespace spoolcraft {

struct CompressorKernels {
    // levels[i] = the larger magnitude of left[i] and right[i].
    void (*peakLevels)(const float* left, const float* right, float* levels, int count);
    // gains[i] = the target gain for the detector envelope levels[i]. Both arrays hold count
    // rounded up to a multiple of four; the extra lanes are computed and ignored.
    void (*targetGains)(const float* levels, float* gains, int count, const CompressorBlockValues& values);
    // left[i] and right[i] times makeupGain times gains[i].
    void (*applyGains)(float* left, float* right, const float* gains, float makeupGain, int count);
};

CompressorKernels compressorKernelsPlain();
#if SPOOLCRAFT_TARGET_ARM
CompressorKernels compressorKernelsNeon();
#endif
// The table for the path: NEON on ARM with a NEON path, the plain loops elsewhere.
CompressorKernels compressorKernelsFor(dsp::SimdPath path);

}  // namespace spoolcraft
