// The one rounding rule for plain values: the nearest whole number, halves away from zero.
// Choice and integer parameters are read this way.
#pragma once

#include <climits>
#include <cmath>

namespace dsp {

// NaN reads as 0; values beyond the int range saturate, so the conversion is always defined.
inline int roundToInt(float value) {
    if (!(value == value)) return 0;
    const float rounded = std::round(value);
    if (rounded >= 2147483648.0f) return INT_MAX;
    if (rounded <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(rounded);
}

// A switch is on from half way up.
inline bool switchOn(float plainValue) { return plainValue >= 0.5f; }

}  // namespace dsp
