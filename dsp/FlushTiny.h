// Filter states and output samples below 1e-15 in magnitude are stored as exactly 0, so
// decaying tails end instead of crawling through the denormal range.
#pragma once

#include <cmath>

#include "dsp/FloatPair.h"
#include "dsp/IsaNamespace.h"

namespace spoolcraft {

SPOOLCRAFT_ISA_BEGIN

constexpr float kTinyMagnitude = 1e-15f;

inline float flushTiny(float v) { return std::fabs(v) < kTinyMagnitude ? 0.0f : v; }

// The same on both lanes of a pair.
inline dsp::FloatPair flushTiny(dsp::FloatPair v) {
    return dsp::absPair(v) < kTinyMagnitude ? dsp::splatPair(0.0f) : v;
}

SPOOLCRAFT_ISA_END

}  // namespace spoolcraft
