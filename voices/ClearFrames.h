#pragma once

#include <cstdint>
#include <cstring>

namespace spoolcraft::voicechunk {

// Zeroes a chunk buffer with plain stores. A loop storing a constant zero becomes a call to
// memset on 32-bit ARM, which costs several times these few stores; a zero the compiler
// cannot see through keeps them.
template <int kCount>
void clearFrames(float* frames) {
    static_assert(kCount % 4 == 0);
    uint64_t zero = 0;
    asm("" : "+r"(zero));
    for (int f = 0; f < kCount; f += 4) {
        std::memcpy(frames + f, &zero, sizeof zero);
        std::memcpy(frames + f + 2, &zero, sizeof zero);
    }
}

}  // namespace spoolcraft::voicechunk
