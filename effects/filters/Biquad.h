// Second-order filter section shared by every stage of the effects chain. Transposed direct
// form II: two states, coefficients already divided by a0. The left and right section of a
// stereo filter are two Biquads carrying the same coefficients.
#pragma once

#include <cmath>

#include "dsp/FloatPair.h"
#include "dsp/IsaNamespace.h"

namespace spoolcraft {

struct BiquadCoefficients {
    // Pass-through until a design function sets real values.
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;

    friend bool operator==(const BiquadCoefficients&, const BiquadCoefficients&) = default;
};

struct Biquad {
    BiquadCoefficients coefficients;
    float z1 = 0.0f;
    float z2 = 0.0f;

    // Clears the signal state; the coefficients stay.
    void reset() {
        z1 = 0.0f;
        z2 = 0.0f;
    }

    // The larger magnitude of the two states.
    float statePeak() const { return std::fmax(std::fabs(z1), std::fabs(z2)); }

    // Whether the section would pass its input through unchanged and keep its states at 0:
    // a 0 dB design (b0 1, b1 = a1, b2 = a2) with both states 0 gives y = x, and both new
    // states are the difference of two equal products, exactly 0. Such a section can be left
    // out of a block (its output differs at most in the sign of a zero).
    bool passesThrough() const {
        const BiquadCoefficients& c = coefficients;
        return c.b0 == 1.0f && c.b1 == c.a1 && c.b2 == c.a2 && z1 == 0.0f && z2 == 0.0f;
    }

    float process(float x) {
        const BiquadCoefficients& c = coefficients;
        const float y = c.b0 * x + z1;
        z1 = z2 + c.b1 * x - c.a1 * y;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    }

    // Runs a whole buffer in place with the state held in registers.
    void processBlock(float* samples, int numFrames) {
        const BiquadCoefficients c = coefficients;
        float s1 = z1;
        float s2 = z2;
        for (int i = 0; i < numFrames; ++i) {
            const float x = samples[i];
            const float y = c.b0 * x + s1;
            s1 = s2 + c.b1 * x - c.a1 * y;
            s2 = c.b2 * x - c.a2 * y;
            samples[i] = y;
        }
        z1 = s1;
        z2 = s2;
    }
};

SPOOLCRAFT_ISA_BEGIN

// A left and a right section run side by side as the two lanes of a dsp::FloatPair: the
// same arithmetic as Biquad::process on each lane. Loaded from and stored back to the two
// sections around a block, so the sections stay the state of record.
struct BiquadPair {
    dsp::FloatPair b0, b1, b2, a1, a2;
    dsp::FloatPair z1, z2;

    BiquadPair(const Biquad& left, const Biquad& right)
        : b0{left.coefficients.b0, right.coefficients.b0},
          b1{left.coefficients.b1, right.coefficients.b1},
          b2{left.coefficients.b2, right.coefficients.b2},
          a1{left.coefficients.a1, right.coefficients.a1},
          a2{left.coefficients.a2, right.coefficients.a2},
          z1{left.z1, right.z1},
          z2{left.z2, right.z2} {}

    void storeTo(Biquad& left, Biquad& right) const {
        left.z1 = z1[0];
        left.z2 = z2[0];
        right.z1 = z1[1];
        right.z2 = z2[1];
    }

    dsp::FloatPair process(dsp::FloatPair x) {
        const dsp::FloatPair y = b0 * x + z1;
        z1 = z2 + b1 * x - a1 * y;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

SPOOLCRAFT_ISA_END

}  // namespace spoolcraft
