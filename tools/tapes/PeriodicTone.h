// Building blocks for tapes that loop without a seam: every partial, vibrato cycle and
// noise grain repeats after exactly one loop length, so the sample after the loop end is
// the sample the loop start already holds. Phases are counted in whole numbers of cycles
// per loop, with integer arithmetic, so two passes of the loop are identical bit for bit.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dsp/RandomGenerator.h"

namespace spoolcraft::tools {

constexpr int kTapeRateHz = 44100;

// A loop length and the whole number of cycles of a tone within it; the tone's frequency
// is what those cycles give, as close as the search could bring it to the one wanted.
struct LoopPeriod {
    int32_t lengthSamples = 0;
    int64_t cycles = 0;
    double frequencyHz() const { return static_cast<double>(cycles) * kTapeRateHz / lengthSamples; }
};

// The length between the two bounds whose whole cycles come closest to the frequency.
LoopPeriod choosePeriod(double frequencyHz, int32_t minSamples, int32_t maxSamples);

// Whole cycles in a loop of the given length for a frequency near the wanted one.
int64_t cyclesNear(double frequencyHz, int32_t loopSamples);

// Position within the loop, in cycles of a partial with `cycles` cycles per loop: [0, 1).
inline double loopPhase(int64_t sampleIndex, int64_t cycles, int32_t loopSamples) {
    const int64_t withinLoop = sampleIndex % loopSamples;
    return static_cast<double>((cycles * withinLoop) % loopSamples) / loopSamples;
}

// One band-limited cycle, read with linear interpolation.
class WaveTable {
public:
    static constexpr int kSize = 4096;
    // amplitudes[h - 1] and phases[h - 1] (radians) of harmonics 1, 2, ...
    WaveTable(const std::vector<double>& amplitudes, const std::vector<double>& phases);
    float at(double phaseCycles) const;

private:
    std::array<float, kSize + 1> samples_{};
};

struct Resonance {
    double centreHz = 1000.0;
    double bandwidthHz = 100.0;
    double gain = 1.0;
};

// Magnitude of a second-order band-pass, `gain` at its centre, at the frequency.
double resonanceGain(double frequencyHz, const Resonance& resonance);
// Magnitude of a second-order resonant low-pass (a formant of a vocal tract): 1 at 0 Hz,
// centre / bandwidth at its centre. `gain` is not used.
double resonatorGain(double frequencyHz, const Resonance& resonance);

// White noise through band-pass filters, one loop long, filtered around the loop so its
// end runs smoothly into its start. Peak-free scale: RMS about 1.
std::vector<float> loopedNoise(int32_t loopSamples, const std::vector<Resonance>& bands, dsp::RandomGenerator& random);

// 0 at the start, 1 from `lengthSamples` on, with zero slope at both ends.
inline double smoothRise(int64_t index, int64_t lengthSamples) {
    if (index >= lengthSamples) return 1.0;
    if (index <= 0) return 0.0;
    const double x = static_cast<double>(index) / static_cast<double>(lengthSamples);
    return x * x * (3.0 - 2.0 * x);
}

}  // namespace spoolcraft::tools
