#include "tools/tapes/TapePitch.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace spoolcraft::tools {

namespace {

constexpr double kRateHz = 44100.0;
constexpr int64_t kShortestLag = 22;    // 2 kHz
constexpr int64_t kLongestLag = 1102;   // 40 Hz
constexpr int64_t kWindow = 2048;       // more than four periods of the lowest key (98 Hz)
constexpr double kDipThreshold = 0.2;   // a difference this low marks a period
constexpr double kClearest = 0.5;       // above: no clear pitch
constexpr double kDeeperAtDouble = 0.1; // a dip at twice the lag this much deeper is the period

}  // namespace

double centsBetween(double frequencyHz, double referenceHz) { return 1200.0 * std::log2(frequencyHz / referenceHz); }

PitchReading measureTapePitch(std::span<const int16_t> tape, int64_t centre) {
    PitchReading reading;
    const auto size = static_cast<int64_t>(tape.size());
    const int64_t window = std::min(kWindow, size - kLongestLag);
    if (window < 4 * kShortestLag) return reading;
    const int64_t start = std::clamp(centre - (window + kLongestLag) / 2, int64_t{0}, size - window - kLongestLag);
    const auto x = [&](int64_t i) { return static_cast<double>(tape[static_cast<size_t>(start + i)]); };
    // difference[lag] normalised by its running mean over the shorter lags.
    std::vector<double> normalised(static_cast<size_t>(kLongestLag + 2), 1.0);
    double runningSum = 0.0;
    for (int64_t lag = 1; lag <= kLongestLag + 1 && lag + window <= size - start; ++lag) {
        double difference = 0.0;
        for (int64_t j = 0; j < window; ++j) {
            const double d = x(j) - x(j + lag);
            difference += d * d;
        }
        runningSum += difference;
        normalised[static_cast<size_t>(lag)] = runningSum > 0.0 ? difference * static_cast<double>(lag) / runningSum : 1.0;
    }
    int64_t period = 0;
    for (int64_t lag = kShortestLag; lag <= kLongestLag; ++lag) {
        if (normalised[static_cast<size_t>(lag)] < kDipThreshold) {
            while (lag + 1 <= kLongestLag && normalised[static_cast<size_t>(lag + 1)] < normalised[static_cast<size_t>(lag)]) ++lag;
            period = lag;
            break;
        }
    }
    if (period == 0) {
        period = kShortestLag;
        for (int64_t lag = kShortestLag; lag <= kLongestLag; ++lag) {
            if (normalised[static_cast<size_t>(lag)] < normalised[static_cast<size_t>(period)]) period = lag;
        }
    }
    // A strong second harmonic (formants, chorus) dips at half the period first: the dip at
    // twice the lag, when clearly deeper, is the period.
    if (const int64_t twice = 2 * period; twice + 2 <= kLongestLag) {
        int64_t deepest = twice;
        for (int64_t lag = twice - 2; lag <= twice + 2; ++lag) {
            if (normalised[static_cast<size_t>(lag)] < normalised[static_cast<size_t>(deepest)]) deepest = lag;
        }
        if (normalised[static_cast<size_t>(deepest)] < normalised[static_cast<size_t>(period)] - kDeeperAtDouble) period = deepest;
    }
    const double here = normalised[static_cast<size_t>(period)];
    reading.clarity = std::clamp(1.0 - here, 0.0, 1.0);
    if (here > kClearest) return reading;
    const double before = normalised[static_cast<size_t>(period - 1)];
    const double after = normalised[static_cast<size_t>(period + 1)];
    const double curvature = before - 2.0 * here + after;
    const double shift = curvature > 0.0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
    reading.found = true;
    reading.frequencyHz = kRateHz / (static_cast<double>(period) + shift);
    return reading;
}

}  // namespace spoolcraft::tools
