/*
 * Finds a tone's frequency by sliding a recording against itself and looking for the delay at
 * which it matches best. estimatePitch tries each whole-sample lag in a narrow band, then uses the
 * two neighbouring lags to place the peak between samples. The remaining functions are plain
 * conversions and a peak search, and nothing here keeps state between calls.
 */
#include "tests/tools/support/PitchEstimate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace spoolcraft::test {

namespace {

// Dividing by the energy of both overlapping stretches cancels the gain. A silent stretch, or a
// lag beyond the end, gives 0.
double normalisedCorrelation(const std::vector<float>& samples, size_t lag) {
    double product = 0.0;
    double early = 0.0;
    double late = 0.0;
    for (size_t i = 0; i + lag < samples.size(); ++i) {
        product += static_cast<double>(samples[i]) * samples[i + lag];
        early += static_cast<double>(samples[i]) * samples[i];
        late += static_cast<double>(samples[i + lag]) * samples[i + lag];
    }
    return early > 0.0 && late > 0.0 ? product / std::sqrt(early * late) : 0.0;
}

}  // namespace

PitchEstimate estimatePitch(const std::vector<float>& samples, double sampleRateHz, double expectedHz) {
    const double semitone = std::exp2(1.0 / 12.0);
    // At 48000 Hz and 440 Hz expected, the lags run from 102 to 116.
    const auto shortest = static_cast<size_t>(std::floor(sampleRateHz / (expectedHz * semitone)));
    const auto longest = static_cast<size_t>(std::ceil(sampleRateHz / (expectedHz / semitone)));
    PitchEstimate best;
    size_t bestLag = 0;
    // Starting at 2 and staying below half the length keeps bestLag - 1 and bestLag + 1 usable
    // below.
    for (size_t lag = std::max<size_t>(shortest, 2); lag <= longest && lag < samples.size() / 2; ++lag) {
        const double clarity = normalisedCorrelation(samples, lag);
        if (clarity > best.clarity) {
            best.clarity = clarity;
            bestLag = lag;
        }
    }
    if (bestLag == 0) return {};
    const double before = normalisedCorrelation(samples, bestLag - 1);
    const double after = normalisedCorrelation(samples, bestLag + 1);
    const double curvature = before - 2.0 * best.clarity + after;
    // Values 0.98, 1.00, 0.96 give a curvature of -0.06 and a shift of -0.17, towards the stronger
    // neighbour.
    const double shift = curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;
    best.hz = sampleRateHz / (static_cast<double>(bestLag) + shift);
    return best;
}

double centsBetween(double hz, double referenceHz) { return 1200.0 * std::log2(hz / referenceHz); }

double keyHz(int midiKey) { return 440.0 * std::exp2((midiKey - 69) / 12.0); }

float peakOf(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (float sample : samples) peak = std::max(peak, std::fabs(sample));
    return peak;
}

double dbfs(float magnitude) {
    return magnitude > 0.0f ? 20.0 * std::log10(static_cast<double>(magnitude))
                            : -std::numeric_limits<double>::infinity();
}

}  // namespace spoolcraft::test
