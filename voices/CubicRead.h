// Four-point Catmull-Rom read of a 16-bit tape at a fractional position. Taps beyond either
// end of the tape repeat the end sample, so a read just before the tape's start (possible
// inside a crossfade) returns the first sample's neighbourhood, and one far outside returns
// the end sample itself.
#pragma once

#include <algorithm>
#include <cstdint>

namespace spoolcraft {

inline float catmullRom(float a, float b, float d, float e, float x) {
    return b + x * ((d - a) * 0.5f + x * (a - 2.5f * b + 2.0f * d - e * 0.5f + x * (1.5f * (b - d) + (e - a) * 0.5f)));
}

// `count` is at least 1.
inline float cubicRead(const int16_t* samples, int32_t count, double position) {
    // From index count on (and at -2 and below) all four taps are the same end sample, and
    // the cubic of four equal taps is exactly that sample; answering early also keeps the
    // integer conversion below in range for positions that ran far away.
    if (!(position < static_cast<double>(count))) return samples[count - 1];
    if (position <= -2.0) return samples[0];

    const int32_t i = static_cast<int32_t>(position);  // toward zero
    const float x = static_cast<float>(position - static_cast<double>(i));
    if (i >= 1 && i + 2 < count) {
        const int16_t* s = samples + i;
        return catmullRom(s[-1], s[0], s[1], s[2], x);
    }
    // Before position 1 (every note's first frames) only the tap before the start repeats
    // the first sample: the taps the clamps below give, without them.
    if (i == 0 && count >= 3) return catmullRom(samples[0], samples[0], samples[1], samples[2], x);
    const auto tap = [&](int32_t k) { return static_cast<float>(samples[std::clamp(k, 0, count - 1)]); };
    return catmullRom(tap(i - 1), tap(i), tap(i + 1), tap(i + 2), x);
}

}  // namespace spoolcraft
