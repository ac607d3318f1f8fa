// The neutral chain written out from its textbook forms, for comparing what the plug-in
// did with the voice mix: the always-present 22 Hz rumble high-pass (the cookbook form,
// D = 1.4142), the state-variable low-pass at min(cutoff, 0.45 fs) with damping 1/0.9, and
// the one-pole gain glides. The shelves and the peak at 0 dB are identities and are left
// out. Filter coefficients are designed in single precision as the instrument stores them
// (at 22 Hz the rounding of cos w0 alone moves the corner by about 1 %); the filtering
// itself runs in double precision.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace spoolcraft::test {

constexpr double kPi = 3.14159265358979323846;
// The limiter's look-ahead: the whole chain's latency.
constexpr int kChainLatency = 47;

inline std::vector<double> rumbleHighpass(const std::vector<float>& x, double fs) {
    const float rate = static_cast<float>(fs);
    const float w0 = 2.0f * 3.1415927f * std::min(22.0f, 0.49f * rate) / rate;
    const float c = std::cos(w0);
    const float alpha = std::sin(w0) / 1.4142f;
    const float a0 = 1.0f + alpha;
    const double b0 = (1.0f + c) / 2.0f / a0, b1 = -(1.0f + c) / a0, b2 = b0;
    const double a1 = -2.0f * c / a0, a2 = (1.0f - alpha) / a0;
    std::vector<double> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        y[n] = b0 * x[n] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x[n];
        y2 = y1;
        y1 = y[n];
    }
    return y;
}

inline std::vector<double> svfLowpass(const std::vector<double>& x, double cutoffHz, double fs) {
    const float rate = static_cast<float>(fs);
    const float f = cutoffHz < 20.0 ? 20.0f : std::min(static_cast<float>(cutoffHz), 0.45f * rate);
    const float g = std::tan(3.1415927f * f / rate);
    const float k = 1.111111f;
    const float a1f = 1.0f / (1.0f + g * (g + k));
    const double a1 = a1f, a2 = g * a1f, a3 = g * (g * a1f);
    std::vector<double> y(x.size());
    double ic1 = 0, ic2 = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        const double d = x[n] - ic2;
        const double bp = a1 * ic1 + a2 * d;
        const double lp = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0 * bp - ic1;
        ic2 = 2.0 * lp - ic2;
        y[n] = lp;
    }
    return y;
}

// A one-pole glide from `from` towards the target of each frame, with time constant
// seconds; every frame moves before it is used.
inline std::vector<double> onePoleGlide(double from, const std::vector<double>& targets, double seconds, double fs) {
    const double c = 1.0 - std::exp(-1.0 / (seconds * fs));
    std::vector<double> g(targets.size());
    double v = from;
    for (size_t n = 0; n < targets.size(); ++n) {
        v += (targets[n] - v) * c;
        g[n] = v;
    }
    return g;
}

// The voice-count gain's resting value for m sounding voices.
inline double voiceCountGain(int voices) { return 1.0 / std::sqrt(1.0 + 0.12 * std::max(voices - 1, 0)); }

inline double decibels(double db) { return std::pow(10.0, db / 20.0); }

}  // namespace spoolcraft::test
