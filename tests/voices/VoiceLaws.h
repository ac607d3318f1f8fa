// The voice engine's laws in closed form, in double precision, for expected values in tests
// that drive the engine directly or through the plug-in (a mono block carries the raw voice
// mix: 0.5 * left + 0.5 * right of every voice, no effects).
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace spoolcraft::test::laws {

inline double panAngle(int key) { return (std::clamp((key - 60) * 0.012, -0.4, 0.4) + 1.0) * std::numbers::pi / 4.0; }
inline double panLeft(int key) { return std::cos(panAngle(key)) * 1.4142; }
inline double panRight(int key) { return std::sin(panAngle(key)) * 1.4142; }

inline double velocityGain(int velocity, double amountPercent) {
    return 1.0 + (velocity / 127.0 - 1.0) * amountPercent * 0.01;
}

// Gains of sound A and B; a sound at 0.0005 or below is not read at all.
inline double blendGainA(double blendPercent) {
    const double g = std::cos(blendPercent * 0.01 * std::numbers::pi / 2.0);
    return g > 0.0005 ? g : 0.0;
}
inline double blendGainB(double blendPercent) {
    const double g = std::sin(blendPercent * 0.01 * std::numbers::pi / 2.0);
    return g > 0.0005 ? g : 0.0;
}

// One channel of a voice at full envelope level whose sounds read the given sample values.
inline double heldChannel(double pan, double velocity, double blendPercent, double sampleA, double sampleB) {
    const double y = blendGainA(blendPercent) * sampleA / 32768.0 + blendGainB(blendPercent) * sampleB / 32768.0;
    return 0.5 * pan * y * velocity;
}

inline double keyOnClickGain(int velocity, double levelPercent) {
    return (velocity * 0.4 / 127.0 + 0.6) * (levelPercent * 0.01) * (levelPercent * 0.01) * 0.5;
}
inline double keyOffClickGain(double levelPercent) { return (levelPercent * 0.01) * (levelPercent * 0.01) * 0.3; }

inline double bendSemitones(int lsb, int msb, double range) {
    return ((msb * 128 + lsb) - 8192) / 8192.0 * std::round(range);
}

}  // namespace spoolcraft::test::laws
