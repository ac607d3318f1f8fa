#pragma once

#include <math.h>

namespace dsp {

// Exp, power and log ratio for control-rate code (parameter mapping, envelope design), in
// double through exp10 and log10, rounded once to float. libm's expf, logf and powf carry a
// symbol version from glibc 2.27, exp, log and pow one from 2.29: either would raise the
// oldest glibc the ARM modules run on, while exp10 and log10 keep each architecture's first
// version. The double work leaves the float results within one unit in the last place of
// the float library functions' (both are all but always the correctly rounded values).
// exp10 is a GNU extension of <math.h>, hence the global names.

// base^exponent for base > 0, or base == 0 with exponent > 0 (which gives 0); x^0 is 1.
inline float precisePow(float base, float exponent) noexcept {
    if (exponent == 0.0f) return 1.0f;
    return static_cast<float>(::exp10(static_cast<double>(exponent) * ::log10(static_cast<double>(base))));
}

// ln(a) / ln(b) for positive a and b, b != 1.
inline float preciseLogRatio(float a, float b) noexcept {
    return static_cast<float>(::log10(static_cast<double>(a)) / ::log10(static_cast<double>(b)));
}

// 10^x.
inline float preciseExp10(float x) noexcept { return static_cast<float>(::exp10(static_cast<double>(x))); }

// e^x.
inline float preciseExp(float x) noexcept {
    constexpr double kLog10OfE = 0.43429448190325182765;
    return static_cast<float>(::exp10(static_cast<double>(x) * kLog10OfE));
}

}  // namespace dsp
