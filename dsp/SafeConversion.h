// Conversions from floating point to integers that are defined for every input, for the
// lengths and phases that stages derive from the sample rate.
#pragma once

#include <cmath>
#include <cstdint>

namespace dsp {

// A float-to-integer cast is undefined for NaN and for values outside the target's range;
// these stay defined for every input: NaN gives 0, anything beyond the range its nearer end.
inline int32_t saturatingTruncate(double value) noexcept {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

inline int32_t saturatingFloor(double value) noexcept { return saturatingTruncate(std::floor(value)); }

// The fractional part of a phase that advances by step: step is brought into [0, 1) so a
// rate far below any real one cannot push the phase out of the range a cast can take.
inline float wrapUnitStep(float step) noexcept {
    if (!std::isfinite(step)) return 0.0f;
    const float wrapped = step - std::floor(step);
    return wrapped < 1.0f ? wrapped : 0.0f;
}

}  // namespace dsp
