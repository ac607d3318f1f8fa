// The soft clip after the limiter, and again at the very end of the chain.
#pragma once

#include <algorithm>
#include <cmath>

namespace spoolcraft {

// The largest float below 1.
constexpr float kBelowFullScale = 0.99999994f;

// Leaves everything up to 0.9 untouched and bends larger values smoothly towards 1, so the
// output never reaches magnitude 1. In float arithmetic 0.9 + 0.1 tanh rounds to exactly 1
// from a magnitude of about 1.7 on, so the bend is held at the largest float below 1.
inline float outputSoftClip(float x) {
    const float magnitude = std::fabs(x);
    if (magnitude <= 0.9f) {
        return x;
    }
    const float bent = std::min(0.9f + 0.1f * std::tanh(10.0f * (magnitude - 0.9f)), kBelowFullScale);
    return x < 0.0f ? -bent : bent;
}

}  // namespace spoolcraft
