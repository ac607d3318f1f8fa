// A rational approximation of tanh, exact to within a few thousandths and reaching +-1 at
// +-4.97. The space effects use it to saturate what they write back into their lines, so
// no feedback loop can grow past magnitude 1.
#pragma once

#include "dsp/FloatPair.h"
#include "dsp/IsaNamespace.h"

namespace spoolcraft {

SPOOLCRAFT_ISA_BEGIN

inline float rationalTanh(float x) {
    const float x2 = x * x;
    const float x4 = x2 * x2;
    const float x6 = x4 * x2;
    const float ratio =
        x * (x6 + 378.0f * x4 + 17325.0f * x2 + 135135.0f) / (28.0f * x6 + 3150.0f * x4 + 62370.0f * x2 + 135135.0f);
    // Selected rather than branched on, so loops over several lines vectorise; the ratio
    // of a huge x (even a NaN from overflow) is simply not chosen.
    return x > 4.97f ? 1.0f : (x < -4.97f ? -1.0f : ratio);
}

// The same on both lanes of a pair.
inline dsp::FloatPair rationalTanh(dsp::FloatPair x) {
    const dsp::FloatPair x2 = x * x;
    const dsp::FloatPair x4 = x2 * x2;
    const dsp::FloatPair x6 = x4 * x2;
    const dsp::FloatPair ratio =
        x * (x6 + 378.0f * x4 + 17325.0f * x2 + 135135.0f) / (28.0f * x6 + 3150.0f * x4 + 62370.0f * x2 + 135135.0f);
    const dsp::FloatPair low = x < -4.97f ? dsp::splatPair(-1.0f) : ratio;
    return x > 4.97f ? dsp::splatPair(1.0f) : low;
}

SPOOLCRAFT_ISA_END

}  // namespace spoolcraft
