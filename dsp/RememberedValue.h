// The last result of a costly pure function of at most two floats, computed again only when
// an input changes. Block settings convert through exp and exp10 every block, yet hardly ever
// move; a remembered result is the very value the function would give, so nothing changes
// but the cost. Inputs compare by their bits, so -0 and +0 or two NaNs differ as the
// function may see them differ.
#pragma once

#include <bit>
#include <cstdint>

namespace dsp {

struct RememberedValue {
    uint64_t inputBits = 0;
    bool known = false;
    float output = 0.0f;

    template <typename Compute>
    float of(float first, float second, Compute&& compute) {
        const uint64_t bits =
            (static_cast<uint64_t>(std::bit_cast<uint32_t>(first)) << 32) | std::bit_cast<uint32_t>(second);
        if (!known || bits != inputBits) {
            inputBits = bits;
            known = true;
            output = compute(first, second);
        }
        return output;
    }
};

}  // namespace dsp
