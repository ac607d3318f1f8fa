// Filter states and output samples below 1e-15 in magnitude are stored as exactly 0, so
// decaying tails end instead of crawling through the denormal range.
#pragma once

#include <cmath>

namespace spoolcraft {

constexpr float kTinyMagnitude = 1e-15f;

inline float flushTiny(float v) { return std::fabs(v) < kTinyMagnitude ? 0.0f : v; }

}  // namespace spoolcraft
