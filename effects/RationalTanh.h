// A rational approximation of tanh, exact to within a few thousandths and reaching +-1 at
// +-4.97. The space effects use it to saturate what they write back into their lines, so
// no feedback loop can grow past magnitude 1.
#pragma once

namespace spoolcraft {

inline float rationalTanh(float x) {
    if (x > 4.97f) {
        return 1.0f;
    }
    if (x < -4.97f) {
        return -1.0f;
    }
    const float x2 = x * x;
    const float x4 = x2 * x2;
    const float x6 = x4 * x2;
    return x * (x6 + 378.0f * x4 + 17325.0f * x2 + 135135.0f) / (28.0f * x6 + 3150.0f * x4 + 62370.0f * x2 + 135135.0f);
}

}  // namespace spoolcraft
