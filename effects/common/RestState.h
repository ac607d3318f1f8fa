// When a stage counts as at rest. Every stored signal value (filter states, line contents,
// the compressor's envelope) below kRestMagnitude, 1e-10 or -200 dBFS, is set to exactly zero
// once the whole stage is that quiet and the chain's input is silent: no path from a state
// to the output gains more than 54 dB (level, make-up and equaliser at their maximum), so
// the cut lies below -140 dBFS at the output. A stage at rest whose input is silent gives
// silence and keeps its state, so skipping its work changes nothing.
#pragma once

#include <cmath>
#include <cstdint>

namespace spoolcraft {

constexpr float kRestMagnitude = 1e-10f;

// The largest magnitude among count values.
inline float peakMagnitude(const float* values, int count) {
    float peak = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float m = std::fabs(values[i]);
        peak = m > peak ? m : peak;
    }
    return peak;
}

// The largest magnitude among the newest count values written to a ring of capacity
// mask + 1 whose next write goes to position (all of it when count reaches the capacity).
inline float newestPeak(const float* ring, uint32_t mask, uint32_t position, int count) {
    const uint32_t capacity = mask + 1;
    const uint32_t n = static_cast<uint32_t>(count) < capacity ? static_cast<uint32_t>(count) : capacity;
    const uint32_t start = (position - n) & mask;
    if (start + n <= capacity) {
        return peakMagnitude(ring + start, static_cast<int>(n));
    }
    const float first = peakMagnitude(ring + start, static_cast<int>(capacity - start));
    const float second = peakMagnitude(ring, static_cast<int>(n - (capacity - start)));
    return first > second ? first : second;
}

}  // namespace spoolcraft
