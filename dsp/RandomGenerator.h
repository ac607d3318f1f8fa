// A 32-bit linear congruential generator. The instrument owns the one instance; note
// handling, the voice renderer and the flavour stage all step it on the audio thread, so the
// order of draws is part of what the instrument sounds like. The tape synthesiser uses the
// same sequence for its own, separate instances.
#pragma once

#include <cstdint>

namespace dsp {

struct RandomGenerator {
    static constexpr uint32_t kSeed = 12345;
    static constexpr uint32_t kMultiplier = 1664525u;
    static constexpr uint32_t kIncrement = 1013904223u;
    static constexpr float kDrawScale = 4.656612873077392578125e-10f;  // 2^-31

    // Four generators run side by side, for the loops that draw four values at once: k steps
    // from s give kJumpMultiplier[k - 1] * s + kJumpIncrement[k - 1], all modulo 2^32 (that is
    // a^k s + c (a^(k-1) + ... + 1)), so each lane jumps four steps at a time with the last pair.
    // The formatter reads these products as pointer declarations.
    // clang-format off
    static constexpr uint32_t kJumpMultiplier[4] = {kMultiplier, kMultiplier * kMultiplier,
                                                    kMultiplier * kMultiplier * kMultiplier,
                                                    kMultiplier * kMultiplier * kMultiplier * kMultiplier};
    static constexpr uint32_t kJumpIncrement[4] = {
        kIncrement, kMultiplier * kIncrement + kIncrement,
        kMultiplier * (kMultiplier * kIncrement + kIncrement) + kIncrement,
        kMultiplier * (kMultiplier * (kMultiplier * kIncrement + kIncrement) + kIncrement) + kIncrement};
    // clang-format on

    uint32_t state = kSeed;

    // Advances the state and returns the new one.
    uint32_t step() {
        state = state * kMultiplier + kIncrement;
        return state;
    }

    // One step, read as a signed 32-bit value scaled into [-1, 1).
    float draw() { return static_cast<float>(static_cast<int32_t>(step())) * kDrawScale; }
};

}  // namespace dsp
