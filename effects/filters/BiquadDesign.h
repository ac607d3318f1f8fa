// Coefficient design for the effects chain's Biquad sections: the classic cookbook
// forms. Every design limits its frequency to at least 1 Hz and then to at most 0.49 of the
// sample rate (so the ceiling wins at rates under 2 Hz), and takes a divisor D in place of
// 2Q (alpha = sin(w0)/D). These need trigonometry, so stages call them only when an input of
// the design changed.
#pragma once

#include "effects/filters/Biquad.h"

namespace spoolcraft {

// The design frequency after the chain's limits: at least 1 Hz, then at most 0.49 fs.
float limitDesignFrequency(float frequencyHz, float sampleRate);

BiquadCoefficients designHighpass(float frequencyHz, float sampleRate, float divisor);
BiquadCoefficients designLowpass(float frequencyHz, float sampleRate, float divisor);
// Band-pass with 0 dB at the centre frequency.
BiquadCoefficients designBandpass(float frequencyHz, float sampleRate, float divisor);
BiquadCoefficients designPeak(float frequencyHz, float sampleRate, float divisor, float gainDb);
BiquadCoefficients designLowShelf(float frequencyHz, float sampleRate, float divisor, float gainDb);
BiquadCoefficients designHighShelf(float frequencyHz, float sampleRate, float divisor, float gainDb);

}  // namespace spoolcraft
