// Choice and integer parameters are read as the nearest whole number, halves away from zero.
#pragma once

#include <cmath>

namespace spoolcraft {

inline int roundedInt(float plain) {
    // Parameters never leave their range; the guard only keeps the conversion defined.
    if (!(std::fabs(plain) < 1.0e9f)) return plain > 0.0f ? 1000000000 : (plain < 0.0f ? -1000000000 : 0);
    return static_cast<int>(std::round(plain));
}

}  // namespace spoolcraft
