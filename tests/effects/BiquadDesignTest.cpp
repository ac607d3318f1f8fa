#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ClosedForm.h"
#include "effects/filters/Biquad.h"
#include "effects/filters/BiquadDesign.h"

namespace spoolcraft::test {
namespace {

using test::Form;

struct DesignCase {
    Form form;
    float frequencyHz;
    float sampleRate;
    float divisor;
    float gainDb;
    float expectedDesignHz;  // after the 0.49 fs / 1 Hz limits
};

BiquadCoefficients design(const DesignCase& c) {
    switch (c.form) {
        case Form::Lowpass: return designLowpass(c.frequencyHz, c.sampleRate, c.divisor);
        case Form::Highpass: return designHighpass(c.frequencyHz, c.sampleRate, c.divisor);
        case Form::Bandpass: return designBandpass(c.frequencyHz, c.sampleRate, c.divisor);
        case Form::Peak: return designPeak(c.frequencyHz, c.sampleRate, c.divisor, c.gainDb);
        case Form::LowShelf: return designLowShelf(c.frequencyHz, c.sampleRate, c.divisor, c.gainDb);
        case Form::HighShelf: return designHighShelf(c.frequencyHz, c.sampleRate, c.divisor, c.gainDb);
    }
    return {};
}

// The response at the centre frequency, known from the forms without evaluating them:
// Q = D/2 for the low- and high-pass, 0 dB for the band-pass, the full gain for the peak
// and half of it for the shelves.
double centreGain(const DesignCase& c) {
    switch (c.form) {
        case Form::Lowpass:
        case Form::Highpass: return c.divisor / 2.0;
        case Form::Bandpass: return 1.0;
        case Form::Peak: return std::pow(10.0, c.gainDb / 20.0);
        case Form::LowShelf:
        case Form::HighShelf: return std::pow(10.0, c.gainDb / 40.0);
    }
    return 1.0;
}

// Every form the chain uses, at the frequencies and rates it meets, including designs
// pushed down to 0.49 fs at low rates and up to 1 Hz.
const DesignCase kDesignCases[] = {
    {Form::Highpass, 22.0f, 44100.0f, 1.4142f, 0.0f, 22.0f},
    {Form::Highpass, 117.0f, 48000.0f, 1.4142f, 0.0f, 117.0f},
    {Form::Highpass, 350.0f, 8000.0f, 1.4142f, 0.0f, 350.0f},
    {Form::Highpass, 1000.0f, 192000.0f, 1.4142f, 0.0f, 1000.0f},
    {Form::Highpass, 0.25f, 8000.0f, 1.4142f, 0.0f, 1.0f},
    {Form::Lowpass, 4500.0f, 44100.0f, 1.8f, 0.0f, 4500.0f},
    {Form::Lowpass, 3000.0f, 48000.0f, 2.8f, 0.0f, 3000.0f},
    {Form::Lowpass, 7500.0f, 8000.0f, 1.4f, 0.0f, 3920.0f},
    {Form::Lowpass, 7500.0f, 11025.0f, 1.4f, 0.0f, 5402.25f},
    {Form::Bandpass, 1200.0f, 44100.0f, 6.0f, 0.0f, 1200.0f},
    {Form::Bandpass, 8000.0f, 8000.0f, 6.0f, 0.0f, 3920.0f},
    {Form::Bandpass, 200.0f, 192000.0f, 6.0f, 0.0f, 200.0f},
    {Form::Peak, 1400.0f, 44100.0f, 1.6f, 9.0f, 1400.0f},
    {Form::Peak, 1400.0f, 48000.0f, 1.6f, -9.0f, 1400.0f},
    {Form::Peak, 420.0f, 96000.0f, 1.8f, 12.0f, 420.0f},
    {Form::Peak, 2600.0f, 8000.0f, 1.8f, -12.0f, 2600.0f},
    {Form::Peak, 2600.0f, 44100.0f, 1.8f, 0.0f, 2600.0f},
    {Form::LowShelf, 110.0f, 44100.0f, 1.4f, 12.0f, 110.0f},
    {Form::LowShelf, 110.0f, 192000.0f, 1.4f, -12.0f, 110.0f},
    {Form::LowShelf, 110.0f, 8000.0f, 1.4f, 6.0f, 110.0f},
    {Form::HighShelf, 8000.0f, 44100.0f, 1.4f, 12.0f, 8000.0f},
    {Form::HighShelf, 8000.0f, 16000.0f, 1.4f, 12.0f, 7840.0f},
    {Form::HighShelf, 5500.0f, 8000.0f, 1.4f, -9.0f, 3920.0f},
    {Form::HighShelf, 3000.0f, 48000.0f, 1.4f, -6.0f, 3000.0f},
    {Form::HighShelf, 5500.0f, 96000.0f, 1.4f, 0.0f, 5500.0f},
};

class BiquadDesignResponse : public ::testing::TestWithParam<DesignCase> {};

TEST_P(BiquadDesignResponse, MatchesTheCookbookFormAtTheLimitedFrequency) {
    const DesignCase& c = GetParam();
    EXPECT_FLOAT_EQ(limitDesignFrequency(c.frequencyHz, c.sampleRate), c.expectedDesignHz);

    const BiquadCoefficients coefficients = design(c);
    const double f0 = c.expectedDesignHz;
    const double fs = c.sampleRate;
    for (double ratio : {0.125, 0.25, 0.5, 0.8, 1.0, 1.25, 2.0, 4.0, 8.0}) {
        const double f = ratio * f0;
        if (f >= 0.499 * fs || f < 2.0) {
            continue;
        }
        const double expected = test::cookbookMagnitude(c.form, f0, fs, c.divisor, c.gainDb, f);
        const double actual = test::magnitude(coefficients, f, fs);
        // Float coefficients resolve a design far below fs / 500 coarsely: there the low
        // end of the response may be off by a little more.
        const bool veryLow = f0 < fs / 500.0;
        const double toleranceDb = veryLow ? 0.1 + 0.03 * std::max(0.0, -test::toDb(expected) - 20.0) : 0.02;
        EXPECT_NEAR(test::toDb(actual), test::toDb(expected), toleranceDb) << "at " << f << " Hz";
    }
    EXPECT_NEAR(test::magnitude(coefficients, f0, fs), centreGain(c), 2e-3 * centreGain(c));
}

INSTANTIATE_TEST_SUITE_P(Forms, BiquadDesignResponse, ::testing::ValuesIn(kDesignCases));

// A sine through the section itself, so the transposed direct form is checked, not just
// the coefficients.
TEST(Biquad, SineThroughTheSectionHasTheCookbookGain) {
    struct SineCase {
        DesignCase design;
        double probeHz;
    };
    const SineCase cases[] = {
        {{Form::Peak, 1400.0f, 44100.0f, 1.6f, 9.0f, 1400.0f}, 1400.0},
        {{Form::Lowpass, 3000.0f, 48000.0f, 2.8f, 0.0f, 3000.0f}, 4000.0},
        {{Form::Highpass, 350.0f, 44100.0f, 1.4142f, 0.0f, 350.0f}, 200.0},
        {{Form::HighShelf, 8000.0f, 16000.0f, 1.4f, 12.0f, 7840.0f}, 6000.0},
        {{Form::LowShelf, 110.0f, 48000.0f, 1.4f, -12.0f, 110.0f}, 60.0},
    };
    for (const SineCase& c : cases) {
        Biquad section;
        section.coefficients = design(c.design);
        const double measured = test::measureSineGain([&](float x) { return section.process(x); }, c.probeHz,
                                                      c.design.sampleRate, 20000, 20000);
        const double expected = test::cookbookMagnitude(c.design.form, c.design.expectedDesignHz, c.design.sampleRate,
                                                        c.design.divisor, c.design.gainDb, c.probeHz);
        EXPECT_NEAR(test::toDb(measured), test::toDb(expected), 0.01) << c.probeHz << " Hz";
    }
}

TEST(Biquad, BlockProcessingEqualsSampleProcessing) {
    Biquad a;
    a.coefficients = designPeak(1000.0f, 44100.0f, 1.6f, 6.0f);
    Biquad b = a;
    std::vector<float> block = test::noise(500, 1.0f, 7);
    std::vector<float> samples = block;
    b.processBlock(block.data(), static_cast<int>(block.size()));
    for (float& s : samples) {
        s = a.process(s);
    }
    EXPECT_EQ(block, samples);
    EXPECT_EQ(a.z1, b.z1);
    EXPECT_EQ(a.z2, b.z2);
}

TEST(Biquad, ResetClearsTheStateAndKeepsTheCoefficients) {
    Biquad a;
    a.coefficients = designLowpass(500.0f, 44100.0f, 1.4142f);
    const BiquadCoefficients designed = a.coefficients;
    a.process(1.0f);
    a.reset();
    EXPECT_EQ(a.z1, 0.0f);
    EXPECT_EQ(a.z2, 0.0f);
    EXPECT_EQ(a.coefficients, designed);
}

// Under 2 Hz the 1 Hz floor would lie past Nyquist: the ceiling wins and every design is
// still a stable section.
TEST(BiquadDesign, RatesUnderTwoHertzDesignBelowNyquist) {
    for (float fs : {0.5f, 1.0f, 1.9f}) {
        EXPECT_FLOAT_EQ(limitDesignFrequency(1000.0f, fs), 0.49f * fs);
        EXPECT_FLOAT_EQ(limitDesignFrequency(0.0f, fs), 0.49f * fs);
        for (const BiquadCoefficients& c :
             {designHighpass(20.0f, fs, 1.4142f), designBandpass(500.0f, fs, 6.0f), designPeak(100.0f, fs, 1.8f, 12.0f),
              designHighShelf(8000.0f, fs, 1.4f, 12.0f)}) {
            EXPECT_LT(std::fabs(c.a2), 1.0f) << fs;
            EXPECT_GT(1.0 + static_cast<double>(c.a1) + c.a2, 0.0) << fs;
            EXPECT_GT(1.0 - static_cast<double>(c.a1) + c.a2, 0.0) << fs;
        }
    }
}

// Near 0 Hz at high rates the rounded coefficients put a pole on or outside the unit
// circle; the design pulls it back inside, so even a 1 Hz design stays finite forever.
TEST(BiquadDesign, DesignsAtOneHertzAreStableAtEveryRate) {
    for (float fs : {8000.0f, 11025.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        const BiquadCoefficients designs[] = {
            designHighpass(1.0f, fs, 1.4142f),      designLowpass(1.0f, fs, 1.4142f),
            designBandpass(1.0f, fs, 6.0f),         designPeak(1.0f, fs, 1.8f, 12.0f),
            designLowShelf(1.0f, fs, 1.4f, -12.0f), designHighShelf(1.0f, fs, 1.4f, 12.0f),
        };
        for (const BiquadCoefficients& c : designs) {
            EXPECT_LT(std::fabs(c.a2), 1.0f) << fs;
            EXPECT_GT(1.0 + static_cast<double>(c.a1) + c.a2, 0.0) << fs;
            EXPECT_GT(1.0 - static_cast<double>(c.a1) + c.a2, 0.0) << fs;
            Biquad section;
            section.coefficients = c;
            std::vector<float> input = test::noise(1 << 17, 1.0f, 3);
            section.processBlock(input.data(), static_cast<int>(input.size()));
            float peak = 0.0f;
            for (float v : input) {
                peak = std::max(peak, std::fabs(v));
            }
            EXPECT_TRUE(std::isfinite(peak)) << fs;
            EXPECT_LT(peak, 1e4f) << fs;
        }
    }
}

}  // namespace
}  // namespace spoolcraft::test
