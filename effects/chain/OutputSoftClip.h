// The soft clip after the limiter, and the full-scale guard at the very end of the chain.
#pragma once

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.h"

namespace spoolcraft {

// The largest float below 1.
constexpr float kBelowFullScale = 0.99999994f;
// Up to this magnitude the soft clip passes a sample unchanged.
constexpr float kSoftClipBend = 0.9f;

// Leaves everything up to 0.9 untouched and bends larger values smoothly towards 1, so the
// output never reaches magnitude 1. In float arithmetic 0.9 + 0.1 tanh rounds to exactly 1
// from a magnitude of about 1.7 on, so the bend is held at the largest float below 1.
inline float outputSoftClip(float x) {
    const float magnitude = std::fabs(x);
    if (magnitude <= kSoftClipBend) {
        return x;
    }
    const float bent =
        std::min(kSoftClipBend + 0.1f * dsp::fastTanh(10.0f * (magnitude - kSoftClipBend)), kBelowFullScale);
    return x < 0.0f ? -bent : bent;
}

// The delay and the reverb are added after the soft clip, and their sum can reach or pass
// full scale. Only such samples are touched: they are held at the largest float below 1,
// so every valid output passes bit for bit and no output reaches the host at 1 or beyond.
inline float fullScaleGuard(float x) { return x >= 1.0f ? kBelowFullScale : (x <= -1.0f ? -kBelowFullScale : x); }

// Whether any sample's magnitude exceeds the threshold (NaN counts as not). Counts rather
// than branches, so it vectorises.
inline bool anyBeyond(const float* samples, int numFrames, float threshold) {
    int count = 0;
    for (int i = 0; i < numFrames; ++i) {
        count += std::fabs(samples[i]) > threshold ? 1 : 0;
    }
    return count > 0;
}

}  // namespace spoolcraft
