/*
 * Turns a frequency, a sample rate, a divisor and, for peaks and shelves, a gain in decibels into
 * the coefficients a Biquad runs. Every design limits the frequency, takes the cosine and alpha
 * from it, forms six raw coefficients and hands them to normalise, which divides by a0 and keeps
 * the poles stable. Nothing is kept between calls.
 */
#include "effects/filters/BiquadDesign.h"

#include <algorithm>
#include <cmath>

#include "dsp/Units.h"

namespace spoolcraft {

namespace {

struct DesignTerms {
    float cosW0;
    float alpha;
};

// The divisor goes straight under the sine, so for a quality Q it is 2Q. It must not be zero.
DesignTerms designTerms(float frequencyHz, float sampleRate, float divisor) {
    const float w0 = 2.0f * dsp::kPi * limitDesignFrequency(frequencyHz, sampleRate) / sampleRate;
    return {std::cos(w0), std::sin(w0) / divisor};
}

// Half the decibels, because the gain enters squared: at its centre a peak gives (alpha * a) /
// (alpha / a), which is a * a.
float shelfAmplitude(float gainDb) { return dsp::decibelsToGain(0.5f * gainDb); }

BiquadCoefficients normalise(float b0, float b1, float b2, float a0, float a1, float a2) {
    BiquadCoefficients c{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
    // Near 0 Hz at high rates cos(w0) rounds to 1 and the rounded pole pair can land on or
    // just outside the unit circle, where the section would slowly grow without bound. Such
    // a section has its poles moved just inside the stability triangle (|a2| < 1,
    // 1 + a1 + a2 > 0, 1 - a1 + a2 > 0), tested on the stored values; every design of
    // 5 Hz or more at the usual rates passes untouched.
    c.a2 = std::clamp(c.a2, std::nextafter(-1.0f, 0.0f), std::nextafter(1.0f, 0.0f));
    // Summed in double, as float rounding could hide the tiny margin. With a1 = -2 and a2 clamped
    // to 1 - 2^-24 the sum is -2^-24; one step of a1 to -2 + 2^-23 makes it +2^-24 and ends the
    // loop.
    for (int step = 0; step < 64 && 1.0 + static_cast<double>(c.a1) + c.a2 <= 0.0; ++step) {
        c.a1 = std::nextafter(c.a1, 0.0f);
    }
    for (int step = 0; step < 64 && 1.0 - static_cast<double>(c.a1) + c.a2 <= 0.0; ++step) {
        c.a1 = std::nextafter(c.a1, 0.0f);
    }
    return c;
}

}  // namespace

// The cap is applied last, so it wins over the 1 Hz floor. Staying below half the sample rate
// keeps the sine, and so alpha, above zero for a positive divisor.
float limitDesignFrequency(float frequencyHz, float sampleRate) {
    return std::min(std::max(frequencyHz, 1.0f), 0.49f * sampleRate);
}

// The three numerator terms sum to zero, which blocks a constant input.
BiquadCoefficients designHighpass(float frequencyHz, float sampleRate, float divisor) {
    const auto [cosW0, alpha] = designTerms(frequencyHz, sampleRate, divisor);
    const float b = (1.0f + cosW0) / 2.0f;
    return normalise(b, -(1.0f + cosW0), b, 1.0f + alpha, -2.0f * cosW0, 1.0f - alpha);
}

BiquadCoefficients designLowpass(float frequencyHz, float sampleRate, float divisor) {
    const auto [cosW0, alpha] = designTerms(frequencyHz, sampleRate, divisor);
    const float b = (1.0f - cosW0) / 2.0f;
    return normalise(b, 1.0f - cosW0, b, 1.0f + alpha, -2.0f * cosW0, 1.0f - alpha);
}

BiquadCoefficients designBandpass(float frequencyHz, float sampleRate, float divisor) {
    const auto [cosW0, alpha] = designTerms(frequencyHz, sampleRate, divisor);
    return normalise(alpha, 0.0f, -alpha, 1.0f + alpha, -2.0f * cosW0, 1.0f - alpha);
}

// At 0 dB a is 1 and numerator equals denominator, the case Biquad::passesThrough looks for.
BiquadCoefficients designPeak(float frequencyHz, float sampleRate, float divisor, float gainDb) {
    const auto [cosW0, alpha] = designTerms(frequencyHz, sampleRate, divisor);
    const float a = shelfAmplitude(gainDb);
    return normalise(1.0f + alpha * a, -2.0f * cosW0, 1.0f - alpha * a, 1.0f + alpha / a, -2.0f * cosW0,
                     1.0f - alpha / a);
}

// Gain is a * a at 0 Hz and 1 at half the sample rate.
BiquadCoefficients designLowShelf(float frequencyHz, float sampleRate, float divisor, float gainDb) {
    const auto [cosW0, alpha] = designTerms(frequencyHz, sampleRate, divisor);
    const float a = shelfAmplitude(gainDb);
    const float s = 2.0f * std::sqrt(a) * alpha;
    return normalise(a * ((a + 1.0f) - (a - 1.0f) * cosW0 + s), 2.0f * a * ((a - 1.0f) - (a + 1.0f) * cosW0),
                     a * ((a + 1.0f) - (a - 1.0f) * cosW0 - s), (a + 1.0f) + (a - 1.0f) * cosW0 + s,
                     -2.0f * ((a - 1.0f) + (a + 1.0f) * cosW0), (a + 1.0f) + (a - 1.0f) * cosW0 - s);
}

// The low shelf with the sign of each cosine term flipped, so the ends swap gains.
BiquadCoefficients designHighShelf(float frequencyHz, float sampleRate, float divisor, float gainDb) {
    const auto [cosW0, alpha] = designTerms(frequencyHz, sampleRate, divisor);
    const float a = shelfAmplitude(gainDb);
    const float s = 2.0f * std::sqrt(a) * alpha;
    return normalise(a * ((a + 1.0f) + (a - 1.0f) * cosW0 + s), -2.0f * a * ((a - 1.0f) + (a + 1.0f) * cosW0),
                     a * ((a + 1.0f) + (a - 1.0f) * cosW0 - s), (a + 1.0f) - (a - 1.0f) * cosW0 + s,
                     2.0f * ((a - 1.0f) - (a + 1.0f) * cosW0), (a + 1.0f) - (a - 1.0f) * cosW0 - s);
}

}  // namespace spoolcraft
