// The pitch of a recorded tone near an expected one, by autocorrelation: no FFT, and the
// result does not depend on how loud the tone is or on its phase.
#pragma once

#include <vector>

namespace spoolcraft::test {

struct PitchEstimate {
    double hz = 0.0;
    double clarity = 0.0;  // normalised autocorrelation at the period found, 1 for a pure tone
};

// Searches periods within a semitone either side of expectedHz, then refines the best lag
// by a parabola through its neighbours.
PitchEstimate estimatePitch(const std::vector<float>& samples, double sampleRateHz, double expectedHz);

double centsBetween(double hz, double referenceHz);
double keyHz(int midiKey);  // equal temperament, A4 (69) = 440 Hz
// Largest magnitude, and its level in dBFS (-inf for silence).
float peakOf(const std::vector<float>& samples);
double dbfs(float magnitude);

}  // namespace spoolcraft::test
