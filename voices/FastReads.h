// The vector form of a chunk's tape reads, for chunks whose reads need no clamped tap, meet
// no crossfade or tape end and step less than kMaxStep samples per frame (nearly all of
// them). The scalar walk in ReferenceWalk.h stays the reference; this form reads the same
// positions to within 2^-20 of a sample and adds the same Catmull-Rom values to within
// float rounding.
//
// Positions are kept relative to the chunk's first whole sample, as unsigned 8.24 fixed
// point, so that four frames step with one integer add. The four taps a, b, d, e of a read
// enter as exact integer combinations,
//     2 * catmullRom = 2b + x * ((d - a) + x * ((2a + 4d - 5b - e) + x * (3b + e - a - 3d))),
// which every instruction set forms from 16-bit pairs without rounding; the factor 2 is
// taken out of the gain.
//
// Deliberately free of inline functions: the 32-bit ARM kernel is compiled for NEON, and
// an inline function emitted there could be picked by the linker for the VFP-only path.
#pragma once

#include <cstdint>

#include "dsp/SimdPath.h"

namespace spoolcraft::fastreads {

constexpr double kFractionScale = 16777216.0;  // 2^24: one sample in fixed point
constexpr double kMaxStep = 7.5;               // 32 frames stay below 256 samples

// One sound's reads over a chunk: frame f reads at base[1] + (position + f * step) / 2^24.
struct FastRead {
    const int16_t* base;  // the tape at the first read's whole sample, minus one
    uint32_t position;    // fraction of the first read, 0 to 2^24
    uint32_t step;        // per frame
    float gain;           // blend gain * sample scale / 2
};

// Adds groups * 4 frames of the sum of the reads (one or two): into left alone when right
// is null, else times panLeft into left and times panRight into right.
using ReadKernel = void (*)(const FastRead* reads, int readCount, int groups, float panLeft, float panRight,
                            float* left, float* right);

void readsSse2(const FastRead* reads, int readCount, int groups, float panLeft, float panRight, float* left,
               float* right);
void readsAvx2(const FastRead* reads, int readCount, int groups, float panLeft, float panRight, float* left,
               float* right);
void readsNeon(const FastRead* reads, int readCount, int groups, float panLeft, float panRight, float* left,
               float* right);

// One sound's chunk inside its loop's crossfade, for the fade kernel: two reads of the same
// tape a whole loop apart, "here" and "earlier", at the same fixed-point positions from
// their bases and the same step, mixed with equal-power gains that turn each group of four
// frames: c' = c - (a c + b s), s' = s - (a s - b c).
struct FadeRead {
    const int16_t* hereBase;  // as FastRead::base
    const int16_t* earlierBase;
    uint32_t position;  // as FastRead, shared by both reads
    uint32_t step;
    float gain;         // as FastRead
    float outGains[4];  // c of frames 0 to 3, for "here"
    float inGains[4];   // s of frames 0 to 3, for "earlier"
    float turnA;        // a = 1 - cos of four frames' angle
    float turnB;        // b = sin of it
};

// Writes (does not add) groups * 4 values c * here + s * earlier. Reads like a ReadKernel.
using FadeKernel = void (*)(const FadeRead& read, int groups, float* values);

void fadeNeon(const FadeRead& read, int groups, float* values);

// Adds groups * 4 frames of one row of values, or the sum of two (second not null), times
// panLeft into left and times panRight into right: a faded sound's way into the mix.
using PanKernel = void (*)(const float* first, const float* second, int groups, float panLeft, float panRight,
                           float* left, float* right);

void panNeon(const float* first, const float* second, int groups, float panLeft, float panRight, float* left,
             float* right);

// Adds groups * 4 frames of a row of values times a gain line and a velocity gain,
// ((row * line) * velocityGain), times panLeft into left and times panRight into right: a
// moving-level voice's way into the mix.
using LineKernel = void (*)(const float* row, const float* line, int groups, float velocityGain, float panLeft,
                            float panRight, float* left, float* right);

void lineNeon(const float* row, const float* line, int groups, float velocityGain, float panLeft, float panRight,
              float* left, float* right);

// The kernel of a path, or null for the plain path (and for a path this build lacks). On
// x86-64 the SSE2 path reads eight frames at a time with AVX2 where the processor has AVX2
// and FMA, unless `wider` is false. A kernel may read (not add) up to 7 frames past the
// groups it is given.
ReadKernel readKernelFor(dsp::SimdPath path, bool wider = true);

// The fade kernel of the instruction set a read kernel belongs to, or null where it has none
// (x86-64 reads its crossfades through the read kernel alone).
FadeKernel fadeKernelOf(ReadKernel kernel);
// The same for the pan kernel (null: the compiler's own loop serves).
PanKernel panKernelOf(ReadKernel kernel);
// The same for the line kernel.
LineKernel lineKernelOf(ReadKernel kernel);

}  // namespace spoolcraft::fastreads
