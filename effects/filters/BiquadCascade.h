// A stereo cascade of Biquad sections, optionally followed by the state-variable low-pass,
// run on 4-lane vectors: two sections share a vector (lanes: first left, first right, second
// left, second right), the second one frame behind the first, so one vector step advances
// both; a lone section runs on pairs of lanes {left, right} instead, with nothing to
// interleave. Each lane does exactly what Biquad::process (and SvfLowpass::process) does, in the
// same order, so the output equals running the sections one after another, sample by sample.
// The sections stay the state of record: loaded before a block, stored back after it.
//
// A file of spoolcraft_simd_sources: call it only on a path other than dsp::SimdPath::Plain
// (on 32-bit ARM that path means the processor has NEON). There its NEON arithmetic flushes
// subnormal values to zero, so results can differ from the scalar sections' below 1e-38.
#pragma once

#include "effects/filters/Biquad.h"
#include "effects/filters/SvfLowpass.h"

namespace spoolcraft {

struct StereoBiquad {
    Biquad* left;
    Biquad* right;
};

struct StereoSvf {
    SvfLowpass* left;
    SvfLowpass* right;
};

constexpr int kMaxCascadeSections = 4;

// Runs sectionCount (1 to kMaxCascadeSections) sections in order, then the low-pass if
// lowpass.left is not null, from the input buffers into the output buffers. An output buffer
// may be its input buffer; otherwise they must not overlap.
void runBiquadCascade(const StereoBiquad* sections, int sectionCount, StereoSvf lowpass, const float* inLeft,
                      const float* inRight, float* outLeft, float* outRight, int numFrames);

}  // namespace spoolcraft
