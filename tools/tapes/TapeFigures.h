// The pictures of one tape for the report, as inline SVG: the waveform across its loop seam
// and its level over time with the loop marked.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tools/tapes/LoopVerdict.h"

namespace spoolcraft::tools {

// 20 ms either side of the loop end, on one time axis with the jump at 0: the tape before
// the loop end, the tape around the jump target (before 0 what the crossfade fades in, after
// 0 what plays on), and what a voice plays at unit speed. The crossfade span is shaded.
// A click shows as a step in the played line, a phase jump as two reads out of step.
std::string seamFigure(std::span<const int16_t> tape, const LoopPoints& loop, std::string_view label);

// The level in dBFS per 10 ms over the whole tape, the loop and its crossfade marked (a
// loop length of 0: none).
std::string levelFigure(std::span<const int16_t> tape, const LoopPoints& loop, std::string_view label);

}  // namespace spoolcraft::tools
