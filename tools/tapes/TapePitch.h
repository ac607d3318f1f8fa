// The fundamental of a tape, measured so a report can say how far a key lies from the
// pitch it should play: the cumulative-mean normalised difference of one stretch (the YIN
// method), whose first clear dip is the period, refined between samples by a parabola.
// Independent of level and phase; an octave error needs a dip at the half period, which a
// harmonic-rich tone does not give.
#pragma once

#include <cstdint>
#include <span>

namespace spoolcraft::tools {

struct PitchReading {
    bool found = false;       // a clear period between 40 Hz and 2 kHz
    double frequencyHz = 0.0; // when found
    double clarity = 0.0;     // 1 - the normalised difference at the period: 1 for a steady tone
};

// tape: 44.1 kHz samples; centre: the sample the measured stretch (about 75 ms) is centred
// on, moved inwards when the tape is shorter.
PitchReading measureTapePitch(std::span<const int16_t> tape, int64_t centre);

double centsBetween(double frequencyHz, double referenceHz);

}  // namespace spoolcraft::tools
