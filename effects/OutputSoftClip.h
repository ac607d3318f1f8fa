// The soft clip after the limiter, and the full-scale guard at the very end of the chain.
#pragma once

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.h"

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
    const float bent = std::min(0.9f + 0.1f * dsp::fastTanh(10.0f * (magnitude - 0.9f)), kBelowFullScale);
    return x < 0.0f ? -bent : bent;
}

// The delay and the reverb are added after the soft clip, and their sum can reach or pass
// full scale. Only such samples are touched: they are held at the largest float below 1,
// so every valid output passes bit for bit and no output reaches the host at 1 or beyond.
inline float fullScaleGuard(float x) {
    if (x >= 1.0f) return kBelowFullScale;
    if (x <= -1.0f) return -kBelowFullScale;
    return x;
}

}  // namespace spoolcraft
