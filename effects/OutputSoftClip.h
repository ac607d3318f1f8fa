// The soft clip after the limiter.
#pragma once

#include <cmath>

namespace spoolcraft {

// Leaves everything up to 0.9 untouched and bends larger values smoothly towards 1, so the
// output never reaches magnitude 1.
inline float outputSoftClip(float x) {
    const float magnitude = std::fabs(x);
    if (magnitude <= 0.9f) {
        return x;
    }
    const float bent = 0.9f + 0.1f * std::tanh(10.0f * (magnitude - 0.9f));
    return x < 0.0f ? -bent : bent;
}

}  // namespace spoolcraft
