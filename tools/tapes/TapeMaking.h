// A recording at 44.1 kHz made into a tape the instrument plays: its loop found, the
// crossfade prepared, 16-bit samples, and the seam measured.
//
// The instrument's crossfade is equal-power: cos t · (tape at p) + sin t · (tape one loop
// earlier). Two reads that move together then swell by up to 3 dB halfway. For a matched
// loop the tape's own stretch before the loop end is faded by tan(π/4 − t/2) instead, which
// turns the sum into the amplitude-complementary (1 − sin t) · A + sin t · B that keeps the
// level of correlated reads; the tape then ends at the loop end (plus the reader's four
// samples), since a one-shot read past the faded stretch would jump back to full level.
// Noise-like material keeps the equal-power law, which is right for uncorrelated reads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/tapes/LoopFinder.h"

namespace spoolcraft::tools {

struct MadeTape {
    std::vector<int16_t> samples;
    LoopChoice loop;  // loop.found false: the note line gets no loop and it plays once
    bool crossfadeShaped = false;
    double seam = 0.0;           // seamMeasure of the written tape, 0 without a loop
    int64_t clippedSamples = 0;  // beyond full scale before the conversion
};

// 16-bit samples as the tape writer stores them: scaled by 32767, rounded, clamped.
int16_t tapeSampleOf(float value);

MadeTape makeTape(std::span<const float> samples, const LoopSearch& search = {});

// What a looping voice reads at position p (unit speed, p >= 0 a tape index): the tape
// before the crossfade, across it the instrument's equal-power mix of the tape at p and one
// loop earlier, from the loop end on the earlier read alone. Indices beyond the tape read
// its nearest end.
double loopReadAt(std::span<const int16_t> tape, const LoopPoints& loop, int64_t p);

// The largest step between frames of a unit-speed loop read around the loop (the crossfade,
// the jump and what follows), relative to the largest step between frames of the tape.
// About 1 when the seam adds nothing; a jump shows as a larger value.
double seamMeasure(std::span<const int16_t> tape, const LoopPoints& loop);

// The manifest's note line for a tape: "note KEY END LENGTH FADE 1.0"; without a loop the
// loop end is the tape's last playable sample and the length 0, which the loader reads as
// "play once".
std::string noteLineFor(int key, const MadeTape& tape);

}  // namespace spoolcraft::tools
