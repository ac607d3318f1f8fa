// The flavour stage's draws and its per-sample shaping (saturation and mix of the colour,
// distortion, hiss) four frames at a time with NEON intrinsics on 32-bit ARM, where the
// compiler keeps float vectors on scalar VFP. Each lane does what the stage's stretch loops
// do, in the same order, dividing on VFP (dsp/NeonDivide.h), so the results are the same
// but for subnormal values, which NEON flushes to zero. The draws are integer steps of the
// generator and its exact values.
//
// A file of spoolcraft_simd_sources, built only for 32-bit ARM: call these only on a path
// other than dsp::SimdPath::Plain (that path means the processor has NEON).
#pragma once

#include "dsp/RandomGenerator.h"
#include "effects/flavour/FlavourValues.h"

namespace spoolcraft::flavourkernels {

// count draws, as count calls of random.draw() would give them and leave the generator.
void drawManyNeon(dsp::RandomGenerator& random, float* out, int count);

// Both channels of a stretch in place: with colour, the filtered samples saturated, mixed
// with their colour draw and blended in by depth; with drive, the soft distortion; with hiss,
// each channel's hiss draw added. The draws of a frame lie side by side: colour left, colour
// right (with colour), hiss left, hiss right (with hiss).
void shapeNeon(float* left, float* right, const float* filteredLeft, const float* filteredRight, const float* draws,
               int numFrames, const FlavourBlockValues& v, bool colour, bool drive, bool hiss);

}  // namespace spoolcraft::flavourkernels
