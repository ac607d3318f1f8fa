// Chooses a tape's loop: end, length and crossfade that the instrument's loader accepts,
// inside the sustained part of the recording (after the attack, before any decay), with
// the crossfade's two reads matched on the waveform so the seam cannot be heard.
//
// The crossfade's two reads are the tape at p and at p - loopLength over the crossfade
// before the loop end. The finder compares them by normalised cross-correlation: first on
// a four-times decimated copy over every loop length that fits, then at full rate around
// the best few. Periodic material correlates near 1 at whole numbers of periods; of the
// loops that come close to the best one, the longest wins. Noise-like material correlates
// nowhere: it gets the longest loop and a long crossfade, which then hides the jump.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tools/tapes/LoopVerdict.h"

namespace spoolcraft::tools {

struct LoopSearch {
    int32_t pitchedCrossfadeSamples = 4410;  // 100 ms: long enough to hide slow wobble
    int32_t noiseCrossfadeSamples = 11025;   // 250 ms: for material that never repeats
    int32_t shortestCrossfadeSamples = 256;  // below this a crossfade is itself a click
    int32_t shortestLoopSamples = 4410;      // 100 ms: a shorter loop buzzes at its own rate
    double matchedCorrelation = 0.5;         // at or above: the two reads move together
    double closeToBest = 0.02;               // loops this close to the best count as good
};

struct LoopChoice {
    bool found = false;
    LoopPoints points;         // when found
    double correlation = 0.0;  // of the two reads over the crossfade, -1..1, times the
                               // ratio of their levels (quieter / louder)
    bool matched = false;      // correlation reached matchedCorrelation
    int32_t sustainStart = 0;  // the sustained part of the recording, in samples
    int32_t sustainEnd = 0;
    std::string note;  // why there is no loop
};

// samples: the tape at 44.1 kHz, full scale ±1.
LoopChoice findLoop(std::span<const float> samples, const LoopSearch& search = {});

// Normalised cross-correlation of two equally long stretches; 0 when either is silent.
double normalisedCorrelation(std::span<const float> a, std::span<const float> b);

}  // namespace spoolcraft::tools
