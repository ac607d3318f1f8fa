// The pitch of every active voice over one chunk, as frequency ratios: two sines (wow and
// flutter), the cents they and the drift add to the chunk's base pitch, and the power of
// two of those cents. One function per instruction set, chosen once; each gives the plain
// one's ratios bit for bit.
#pragma once

#include "dsp/SimdPath.h"

namespace spoolcraft::pitch {

// What every voice of the chunk shares.
struct PitchTerms {
    float baseCents;          // tuning, tape speed, bend and vibrato
    float flutterDepthCents;  // the flavour's flutter
    float age;                // the transport's wobble, 0 to 1
};

// ratio[i] = 2^(cents_i / 1200) for voices 0 to count - 1, from their wow and flutter phases
// (in turns) and drift. The arrays hold whole groups of four (count rounded up); the lanes
// past count are computed from whatever they hold, and their ratios are not for use.
using PitchRatios = void (*)(const float* wowPhase, const float* flutterPhase, const float* drift, int count,
                             PitchTerms terms, float* ratio);

void pitchRatiosPlain(const float* wowPhase, const float* flutterPhase, const float* drift, int count, PitchTerms terms,
                      float* ratio);
void pitchRatiosNeon(const float* wowPhase, const float* flutterPhase, const float* drift, int count, PitchTerms terms,
                     float* ratio);

// The NEON form on ARM (on 32-bit ARM where the processor has NEON); elsewhere the plain
// one, which the compiler vectorises by itself (SSE2).
PitchRatios pitchRatiosFor(dsp::SimdPath path);

}  // namespace spoolcraft::pitch
