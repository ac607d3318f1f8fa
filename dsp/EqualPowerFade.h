// The two gains of an equal-power fade, cos t for what fades out and sin t for what fades
// in, at a fade angle t from 0 to pi/2. A short polynomial instead of libm, because a loop
// crossfade needs them for every sample: both come from the Cephes single-precision kernels
// on [-pi/4, pi/4] around the middle of the fade, sin(pi/4 + u) = (sin u + cos u) / sqrt 2
// and cos(pi/4 + u) = (cos u - sin u) / sqrt 2. Largest error against the exact gains below
// 3e-7 for t in [0, pi/2] (tested); plain arithmetic, so loops that call it vectorise.
// Angles outside the fade (a read far past it at an extreme pitch) and NaN take the gains
// of the nearest end: the polynomial grows without bound outside its range.
#pragma once

namespace dsp {

// pi/2 rounded to float: the angle at which a fade is complete.
constexpr float kHalfPi = 1.57079637f;

struct FadeGains {
    float out;  // cos t
    float in;   // sin t
};

// The gains at an angle already inside the fade, 0 to pi/2 (what a crossfade computes from
// a read inside it): the polynomial alone, the same values as equalPowerGains there.
inline FadeGains equalPowerGainsInside(float angle) {
    constexpr float kQuarterPi = 0.785398163f;
    constexpr float kHalfSqrt2 = 0.707106781f;
    const float u = angle - kQuarterPi;
    const float u2 = u * u;
    const float sinU = u + u * u2 * (-1.6666654611e-1f + u2 * (8.3321608736e-3f + u2 * -1.9515295891e-4f));
    const float cosU = 1.0f - 0.5f * u2 +
                       u2 * u2 * (4.166664568298827e-2f + u2 * (-1.388731625493765e-3f + u2 * 2.443315711809948e-5f));
    return FadeGains{(cosU - sinU) * kHalfSqrt2, (cosU + sinU) * kHalfSqrt2};
}

inline FadeGains equalPowerGains(float angle) {
    // Comparisons rather than fmin/fmax, which are library calls on the baseline targets;
    // written so that NaN takes 0 as fmax would.
    const float low = angle > 0.0f ? angle : 0.0f;
    return equalPowerGainsInside(low < kHalfPi ? low : kHalfPi);
}

}  // namespace dsp
