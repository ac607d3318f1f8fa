/*
 * Makes the parts of a tone that repeats with its loop. choosePeriod uses cyclesNear to find a
 * loop length holding whole cycles, WaveTable stores one cycle of summed harmonics for reading at
 * any phase, the two gain functions give resonance weights at a frequency, and loopedNoise filters
 * noise around the loop.
 */
#include "tools/tapes/PeriodicTone.h"

#include <cmath>
#include <numbers>

namespace spoolcraft::tools {

// 440 Hz over 57330 samples gives 572 cycles. The floor of 1 keeps a very low tone from becoming a
// loop without any cycle.
int64_t cyclesNear(double frequencyHz, int32_t loopSamples) {
    const auto cycles = static_cast<int64_t>(std::llround(frequencyHz * loopSamples / kTapeRateHz));
    return cycles < 1 ? 1 : cycles;
}

// Tries every length and measures the error in octaves, so sharp and flat count alike. The strict
// comparison keeps the shortest of equally good lengths. The frequency must be above zero for the
// logarithm.
LoopPeriod choosePeriod(double frequencyHz, int32_t minSamples, int32_t maxSamples) {
    LoopPeriod best{minSamples, cyclesNear(frequencyHz, minSamples)};
    double bestError = INFINITY;
    for (int32_t length = minSamples; length <= maxSamples; ++length) {
        const LoopPeriod candidate{length, cyclesNear(frequencyHz, length)};
        const double error = std::fabs(std::log2(candidate.frequencyHz() / frequencyHz));
        if (error < bestError) {
            bestError = error;
            best = candidate;
        }
    }
    return best;
}

// Sums sines, so phase 0 starts a harmonic at zero. Needs a phase for each amplitude that isn't
// zero.
WaveTable::WaveTable(const std::vector<double>& amplitudes, const std::vector<double>& phases) {
    std::array<double, kSize> sum{};
    for (size_t h = 0; h < amplitudes.size(); ++h) {
        if (amplitudes[h] == 0.0) continue;
        // Rotating a unit phasor is far cheaper than a sine per point and exact enough.
        const double step = 2.0 * std::numbers::pi * static_cast<double>(h + 1) / kSize;
        const double cosStep = std::cos(step);
        const double sinStep = std::sin(step);
        double re = std::cos(phases[h]);
        double im = std::sin(phases[h]);
        for (int n = 0; n < kSize; ++n) {
            sum[static_cast<size_t>(n)] += amplitudes[h] * im;
            // Held apart because the next line still needs the old re.
            const double nextRe = re * cosStep - im * sinStep;
            im = re * sinStep + im * cosStep;
            re = nextRe;
        }
    }
    for (int n = 0; n < kSize; ++n) samples_[static_cast<size_t>(n)] = static_cast<float>(sum[static_cast<size_t>(n)]);
    // Repeats the first point, so interpolation from the last one needs no wrap.
    samples_[kSize] = samples_[0];
}

float WaveTable::at(double phaseCycles) const {
    // Folds negative phases too: -0.25 becomes 0.75, position 3072.
    phaseCycles -= std::floor(phaseCycles);
    const double position = phaseCycles * kSize;
    auto index = static_cast<int>(position);
    // A tiny negative phase can round to exactly 1.0; the clamp then reads the repeated point with
    // fraction 1.
    if (index >= kSize) index = kSize - 1;
    const auto fraction = static_cast<float>(position - index);
    const float a = samples_[static_cast<size_t>(index)];
    const float b = samples_[static_cast<size_t>(index) + 1];
    return a + (b - a) * fraction;
}

// Detune is 0 at the centre and equal in size an octave either side. With centre 440, bandwidth
// 120 and gain 1, 880 Hz gives about 0.18. Divides by the frequency, so it must not be 0.
double resonanceGain(double frequencyHz, const Resonance& resonance) {
    const double q = resonance.centreHz / resonance.bandwidthHz;
    const double detune = frequencyHz / resonance.centreHz - resonance.centreHz / frequencyHz;
    return resonance.gain / std::sqrt(1.0 + q * q * detune * detune);
}

// Centre 800 and bandwidth 80 give 10 at 800 Hz and about 0.33 at 1600 Hz.
double resonatorGain(double frequencyHz, const Resonance& resonance) {
    const double centreSquared = resonance.centreHz * resonance.centreHz;
    const double below = centreSquared - frequencyHz * frequencyHz;
    const double damping = frequencyHz * resonance.bandwidthHz;
    return centreSquared / std::sqrt(below * below + damping * damping);
}

namespace {

// Band-pass biquad with 0 dB at its centre.
struct BandPass {
    // The coefficient of x1 is zero in this band-pass, so there is no b1. The second row is the
    // filter's memory, which carries over between calls.
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    explicit BandPass(const Resonance& band) {
        const double w = 2.0 * std::numbers::pi * band.centreHz / kTapeRateHz;
        const double alpha = std::sin(w) / (2.0 * band.centreHz / band.bandwidthHz);
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos(w) / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double process(double x) {
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        // Older values move first, or x1 and y1 would be overwritten before being handed on.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

}  // namespace

// All bands filter the same white noise, drawn up front, so the generator advances by loopSamples
// whatever the bands are.
std::vector<float> loopedNoise(int32_t loopSamples, const std::vector<Resonance>& bands, dsp::RandomGenerator& random) {
    const auto length = static_cast<size_t>(loopSamples);
    std::vector<double> white(length);
    for (double& value : white) value = random.draw();
    std::vector<double> sum(length, 0.0);
    for (const Resonance& band : bands) {
        BandPass filter(band);
        // The first pass only settles the filter into the loop; the second is kept.
        for (int pass = 0; pass < 2; ++pass) {
            // In the second pass sample 0 meets the memory left by the loop's last samples, which
            // joins end to start.
            for (size_t i = 0; i < length; ++i) {
                const double y = filter.process(white[i]);
                if (pass == 1) sum[i] += band.gain * y;
            }
        }
    }
    double energy = 0.0;
    for (double value : sum) energy += value * value;
    // Without bands the sum is zero, and so is the scale, which avoids dividing by zero.
    const double scale = energy > 0.0 ? 1.0 / std::sqrt(energy / static_cast<double>(length)) : 0.0;
    std::vector<float> noise(length);
    for (size_t i = 0; i < length; ++i) noise[i] = static_cast<float>(sum[i] * scale);
    return noise;
}

}  // namespace spoolcraft::tools
