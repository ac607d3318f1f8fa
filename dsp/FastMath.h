// Branch-free float approximations of the transcendental functions the audio loops need,
// so no loop calls into libm per sample (and no module needs libm's newest symbol
// versions). Each states its input range and its largest error there; the tests hold every
// one of them to that against the library function. Written with plain arithmetic and
// selects, so the compiler can vectorise loops that call them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace dsp {

namespace fastmath_detail {

// 1.5 * 2^23: adding and subtracting it rounds a float of magnitude below 2^22 to the
// nearest integer in the default rounding mode.
constexpr float kRoundingBias = 12582912.0f;

// Written so that a NaN gives low.
inline float clampTo(float x, float low, float high) {
    const float above = x > low ? x : low;
    return above < high ? above : high;
}

// Horner coefficients, highest power first, of the series below: kept apart so that a
// vector form of a function (written with intrinsics where the compiler cannot vectorise
// the plain one) evaluates the very same polynomial.
// Near-minimax polynomial for 2^f on [-0.5, 0.5] (2.5e-9 before float rounding).
inline constexpr float kExp2Series[] = {1.5461444695632573e-4f,
                                        1.3400428177416093e-3f,
                                        9.618056678532362e-3f,
                                        5.550327226670846e-2f,
                                        2.402265092228873e-1f,
                                        6.931472067028324e-1f,
                                        1.0f};
// sin(2 pi r) / r in powers of r^2 on a quarter turn: the odd Taylor series to the 11th power.
inline constexpr float kSinOfTurnsSeries[] = {-15.0946426f, 42.0586929f,  -76.7058563f,
                                              81.6052475f,  -41.3417015f, 6.28318548f};

}  // namespace fastmath_detail

constexpr float kLog2Of10 = 3.3219280948873622f;
constexpr float kLog2OfE = 1.4426950408889634f;
constexpr float kDecibelsPerLog2 = 6.0205999132796239f;  // 20 log10(2)

// Where an approximation scales its argument first (e^x is 2^(x log2 e)), the rounding of
// the scaled argument adds a relative error of up to 7e-8 |x|: nothing at audio's small
// arguments, a few ulp at the ends of the range. The bounds below say so.

// 2^x. Relative error below 3e-7 (about 2 ulp) for x in [-126, 127]; x is held to that
// range, so the result is always a finite normal float (NaN gives 2^-126).
inline float fastExp2(float x) {
    using namespace fastmath_detail;
    x = clampTo(x, -126.0f, 127.0f);
    const float whole = (x + kRoundingBias) - kRoundingBias;
    const float f = x - whole;  // in [-0.5, 0.5]
    float p = kExp2Series[0];
    for (size_t k = 1; k < std::size(kExp2Series); ++k) p = p * f + kExp2Series[k];
    const int32_t exponent = static_cast<int32_t>(whole) + 127;
    return p * std::bit_cast<float>(static_cast<uint32_t>(exponent) << 23);
}

// log2(x). Absolute error below 2e-7 + 6e-8 |log2 x| (the result's own rounding) for every
// positive normal float; zero, negative, subnormal and NaN inputs count as the smallest
// normal float (result -126), infinity as 2^128.
inline float fastLog2(float x) {
    constexpr float kSmallestNormal = 1.17549435e-38f;
    x = x > kSmallestNormal ? x : kSmallestNormal;
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    // Split x = 2^e * m with m in [sqrt(1/2), sqrt(2)): offsetting by the bits of sqrt(1/2)
    // before taking the exponent moves the cut from 1 to sqrt(1/2).
    constexpr uint32_t kSqrtHalfBits = 0x3f3504f3u;
    const int32_t e = static_cast<int32_t>(bits - kSqrtHalfBits) >> 23;
    const float m = std::bit_cast<float>(bits - (static_cast<uint32_t>(e) << 23));
    // log2(m) = t * g(t^2) with t = (m - 1) / (m + 1), |t| <= 0.1716.
    const float t = (m - 1.0f) / (m + 1.0f);
    const float s = t * t;
    float g = 0.5957596069010724f;
    g = g * s + 0.9615889466940929f;
    g = g * s + 2.8853904219618323f;
    return static_cast<float>(e) + t * g;
}

// e^x. Relative error below 3e-7 + 7e-8 |x| for x in [-87, 88]; held to that range.
inline float fastExp(float x) { return fastExp2(x * kLog2OfE); }

// e^x - 1, accurate where x is small (one-pole coefficients are 1 - e^(-1/samples)):
// relative error below 3e-7 for |x| < 0.5, below 1e-6 + 7e-8 |x| elsewhere in [-87, 88].
inline float fastExpm1(float x) {
    // Taylor series to x^8 / 8! inside |x| < 0.5 (truncation below 1e-8 relative).
    float p = 1.0f / 40320.0f;
    p = p * x + 1.0f / 5040.0f;
    p = p * x + 1.0f / 720.0f;
    p = p * x + 1.0f / 120.0f;
    p = p * x + 1.0f / 24.0f;
    p = p * x + 1.0f / 6.0f;
    p = p * x + 0.5f;
    p = p * x + 1.0f;
    const float series = p * x;
    const float large = fastExp(x) - 1.0f;
    return (x < 0.5f && x > -0.5f) ? series : large;
}

// 10^(db / 20). Relative error below 3e-7 + 1e-8 |db| for db in [-758, 764].
inline float fastDecibelsToGain(float db) { return fastExp2(db * (kLog2Of10 / 20.0f)); }

// 20 log10(gain). Absolute error below 1.2e-6 dB + 1.2e-7 of the result for every positive
// normal gain; zero, negative and NaN gains give
// about -758.6 dB.
inline float fastGainToDecibels(float gain) { return kDecibelsPerLog2 * fastLog2(gain); }

// tanh(x). Absolute error below 2e-7 for every finite x.
inline float fastTanh(float x) {
    // tanh(x) = sign(x) (1 - 2 / (e^(2|x|) + 1)); past |x| = 9.1 it is 1 in float.
    const float magnitude = fastmath_detail::clampTo(x < 0.0f ? -x : x, 0.0f, 9.1f);
    // Near zero the subtraction would cancel; the series is exact to float there.
    const float square = magnitude * magnitude;
    const float small = magnitude * (1.0f + square * (-1.0f / 3.0f + square * (2.0f / 15.0f)));
    const float large = 1.0f - 2.0f / (fastExp2(2.0f * kLog2OfE * magnitude) + 1.0f);
    const float value = magnitude < 0.05f ? small : large;
    return x < 0.0f ? -value : value;
}

// sin(2 pi turns): the sine of an angle given in whole turns, as the voices' phases are.
// Absolute error below 2e-7 for every finite input (the reduction to [-1/4, 1/4] turn is
// exact; NaN stays NaN). The odd Taylor series of sin to the 11th power on a quarter turn,
// whose truncation (6e-8) is below the float rounding of the result.
inline float fastSinOfTurns(float turns) {
    using namespace fastmath_detail;
    // Nearest whole turn; at 2^22 turns and beyond every float is a multiple of half a turn.
    const float whole = (turns + kRoundingBias) - kRoundingBias;
    float r = turns - whole;  // in [-1/2, 1/2], exactly
    // sin(2 pi r) = sin(2 pi (1/2 - r)): fold onto [-1/4, 1/4] (both differences exact).
    r = r > 0.25f ? 0.5f - r : r;
    r = r < -0.25f ? -0.5f - r : r;
    const float s = r * r;
    float p = kSinOfTurnsSeries[0];  // -(2 pi)^11 / 11!
    for (size_t k = 1; k < std::size(kSinOfTurnsSeries); ++k) p = p * s + kSinOfTurnsSeries[k];
    return r * p;
}

}  // namespace dsp
