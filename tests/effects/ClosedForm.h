// Reference responses computed from the textbook formulas in double precision, written
// here independently of the code under test, plus measuring helpers.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

#include "effects/filters/Biquad.h"

namespace spoolcraft::test {

constexpr double kPi = 3.14159265358979323846;

enum class Form { Lowpass, Highpass, Bandpass, Peak, LowShelf, HighShelf };

struct Coefficients {
    double b0, b1, b2, a0, a1, a2;
};

// The cookbook forms with alpha = sin(w0)/D and A = 10^(dB/40); f0 is used as given.
inline Coefficients cookbook(Form form, double f0, double fs, double divisor, double gainDb) {
    const double w0 = 2.0 * kPi * f0 / fs;
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / divisor;
    const double a = std::pow(10.0, gainDb / 40.0);
    const double s = 2.0 * std::sqrt(a) * alpha;
    switch (form) {
        case Form::Lowpass: return {(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha};
        case Form::Highpass: return {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};
        case Form::Bandpass: return {alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha};
        case Form::Peak: return {1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a};
        case Form::LowShelf:
            return {a * ((a + 1) - (a - 1) * c + s), 2 * a * ((a - 1) - (a + 1) * c), a * ((a + 1) - (a - 1) * c - s),
                    (a + 1) + (a - 1) * c + s,       -2 * ((a - 1) + (a + 1) * c),    (a + 1) + (a - 1) * c - s};
        case Form::HighShelf:
            return {a * ((a + 1) + (a - 1) * c + s), -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - s),
                    (a + 1) - (a - 1) * c + s,       2 * ((a - 1) - (a + 1) * c),      (a + 1) - (a - 1) * c - s};
    }
    return {1, 0, 0, 1, 0, 0};
}

inline std::complex<double> response(const Coefficients& k, double f, double fs) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);
    const std::complex<double> z2 = z1 * z1;
    return (k.b0 + k.b1 * z1 + k.b2 * z2) / (k.a0 + k.a1 * z1 + k.a2 * z2);
}

inline double magnitude(const Coefficients& k, double f, double fs) { return std::abs(response(k, f, fs)); }

inline double cookbookMagnitude(Form form, double f0, double fs, double divisor, double gainDb, double f) {
    return magnitude(cookbook(form, f0, fs, divisor, gainDb), f, fs);
}

// The response of designed float coefficients.
inline double magnitude(const BiquadCoefficients& c, double f, double fs) {
    return magnitude(Coefficients{c.b0, c.b1, c.b2, 1.0, c.a1, c.a2}, f, fs);
}

inline double toDb(double gain) { return 20.0 * std::log10(gain); }

// The bilinear-transformed second-order low-pass 1/(s^2 + k s + 1) with its cutoff
// prewarped: the trapezoidal state-variable filter's exact response.
inline double svfLowpassMagnitude(double cutoffHz, double fs, double damping, double f) {
    const double omega = std::tan(kPi * f / fs) / std::tan(kPi * cutoffHz / fs);
    const double re = 1.0 - omega * omega;
    const double im = damping * omega;
    return 1.0 / std::sqrt(re * re + im * im);
}

// Amplitude of the steady-state response to a unit sine, by a least-squares fit of sine
// and cosine over the frames after the settling time.
inline double measureSineGain(const std::function<float(float)>& process, double f, double fs, int settleFrames,
                              int measureFrames) {
    const double w = 2.0 * kPi * f / fs;
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (int n = 0; n < settleFrames + measureFrames; ++n) {
        const float y = process(static_cast<float>(std::sin(w * n)));
        if (n >= settleFrames) {
            const double s = std::sin(w * n);
            const double c = std::cos(w * n);
            ss += s * s;
            cc += c * c;
            sc += s * c;
            ys += y * s;
            yc += y * c;
        }
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::sqrt(a * a + b * b);
}

// The instrument's generator, stepped here from its definition.
struct ReferenceRandom {
    uint32_t state = 12345;
    float draw() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(state)) / 2147483648.0f;
    }
};

// Seeded uniform noise in [-amplitude, amplitude).
inline std::vector<float> noise(int frames, float amplitude, uint32_t seed) {
    std::vector<float> out(frames);
    uint32_t s = seed;
    for (float& v : out) {
        s = s * 1103515245u + 12345u;
        v = amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

}  // namespace spoolcraft::test
