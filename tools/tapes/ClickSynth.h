// Short mechanical key clicks: a sharp tick, a ringing of the key mechanism and a dull
// thump, each a little different, eight per model.
#pragma once

#include <cstdint>
#include <vector>

namespace spoolcraft::tools {

constexpr float kClickPeak = 0.5f;

// model 0..3, click 1..8. Deterministic for the same arguments.
std::vector<int16_t> synthClick(int model, int click);

}  // namespace spoolcraft::tools
