// A rational approximation of tanh, exact to within a few thousandths and reaching +-1 at
// +-4.97. The space effects use it to saturate what they write back into their lines, so
// no feedback loop can grow past magnitude 1.
#pragma once

#include "dsp/FloatPair.h"
#include "dsp/IsaNamespace.h"

namespace spoolcraft {

SPOOLCRAFT_ISA_BEGIN

// Where the ratio reaches +-1.
constexpr float kRationalTanhLimit = 4.97f;

// Written once for a float or any vector of floats that has GCC's operators (dsp::FloatPair,
// SSE2's and AVX's vectors): each lane sees the scalar operations in the same order. Both
// limits are selected rather than branched on, so loops over several lines vectorise; the
// ratio of a huge x (even a NaN from overflow) is simply not chosen.
template <class Lanes>
[[gnu::always_inline]] inline Lanes rationalTanhLanes(Lanes x) {
    const Lanes x2 = x * x;
    const Lanes x4 = x2 * x2;
    const Lanes x6 = x4 * x2;
    const Lanes ratio =
        x * (x6 + 378.0f * x4 + 17325.0f * x2 + 135135.0f) / (28.0f * x6 + 3150.0f * x4 + 62370.0f * x2 + 135135.0f);
    const Lanes one = Lanes{} + 1.0f;
    const Lanes low = x < -kRationalTanhLimit ? -one : ratio;
    return x > kRationalTanhLimit ? one : low;
}

inline float rationalTanh(float x) { return rationalTanhLanes(x); }

// The same on both lanes of a pair.
inline dsp::FloatPair rationalTanh(dsp::FloatPair x) { return rationalTanhLanes(x); }

SPOOLCRAFT_ISA_END

}  // namespace spoolcraft
