// The demo recordings of the four sound models, synthesised: a breathy vowel-like choir, a
// bowed low string, a breathy flute and a bright string ensemble. Each note tape holds an
// onset, then a tone that repeats exactly every loop length, and ends with a fade over the
// crossfade that makes the instrument's equal-power loop crossfade come out at constant
// level (cos t · fade + sin t = 1).
#pragma once

#include <cstdint>
#include <vector>

#include "tools/tapes/LoopVerdict.h"

namespace spoolcraft::tools {

constexpr int32_t kNoteTapeSamples = 3 * 44100;
constexpr int32_t kNoteCrossfadeSamples = 4410;  // 100 ms: long enough to hide any wobble
constexpr int32_t kLoopEndFromTapeEnd = 64;
constexpr int32_t kShortestLoopSamples = 57330;  // 1.3 s
constexpr int32_t kLongestLoopSamples = 66150;   // 1.5 s
constexpr float kNotePeak = 0.5f;                // -6 dBFS leaves the mix its headroom

struct NoteTape {
    std::vector<int16_t> samples;
    LoopPoints loop;
    int32_t steadyFromSample = 0;  // onset, vibrato and breath have settled from here on
    double frequencyHz = 0.0;      // of the tone as recorded (whole cycles per loop)
};

// model: 0 choir, 1 cello, 2 flute, 3 violins. Deterministic for the same arguments.
NoteTape synthNoteTape(int model, int key);

double keyFrequencyHz(int key);

}  // namespace spoolcraft::tools
