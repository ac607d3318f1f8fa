/*
 * Checks the tone filters in two ways: by the gain of sines sent through both channels, and by how
 * many designs an update makes. The expected gain is the product of five closed-form sections
 * worked out from the same settings. An update has to follow each reset before any processing,
 * because a reset makes the next update design everything again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ClosedForm.h"
#include "effects/tone/ToneFilters.h"

namespace spoolcraft::test {
namespace {

using test::Form;

struct ToneCase {
    float clean;
    float formant;
    float cutoffHz;
    float sampleRate;
};

// The five sections in series, each from its textbook form at the frequencies and gains
// the tone controls call for.
double expectedToneGain(const ToneCase& c, double f) {
    const double fs = c.sampleRate;
    const double on = c.clean >= 0.5f ? 1.0 : 0.0;
    const double amount = c.formant / 100.0;
    // The lower limit is tested first: 10 Hz counts as 20 Hz, while 20000 Hz at a rate of 16000 Hz
    // becomes 7200 Hz.
    const double cutoff = c.cutoffHz < 20.0f ? 20.0 : std::min<double>(c.cutoffHz, 0.45 * fs);
    // Clean moves the high-pass from 22 to 117 Hz and cuts the upper shelf by 9 dB. A formant of
    // 50 gives 4.5 dB at the 1400 Hz peak and 3 dB on the 3000 Hz shelf. With both off, those
    // gains are 0 dB and the sections pass the signal unchanged.
    return test::cookbookMagnitude(Form::Highpass, 22.0 + 95.0 * on, fs, 1.4142, 0.0, f) *
           test::cookbookMagnitude(Form::HighShelf, std::min(5500.0, 0.49 * fs), fs, 1.4, -9.0 * on, f) *
           test::cookbookMagnitude(Form::Peak, 1400.0, fs, 1.6, 9.0 * amount, f) *
           test::cookbookMagnitude(Form::HighShelf, 3000.0, fs, 1.4, 6.0 * amount, f) *
           test::svfLowpassMagnitude(cutoff, fs, 1.0 / 0.9, f);
}

const ToneCase kToneCases[] = {
    {0.0f, 0.0f, 20000.0f, 48000.0f},    {1.0f, 0.0f, 20000.0f, 48000.0f},  {0.0f, 100.0f, 8000.0f, 44100.0f},
    {0.0f, -100.0f, 16000.0f, 96000.0f}, {1.0f, -100.0f, 2000.0f, 8000.0f}, {1.0f, 50.0f, 20000.0f, 16000.0f},
    {0.0f, 0.0f, 10.0f, 44100.0f},
};

class ToneResponse : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ToneResponse, BothChannelsFollowTheSeriesOfTheirSections) {
    const ToneCase& c = GetParam();
    ToneFilters tone;
    tone.prepare(c.sampleRate, dsp::SimdPath::Plain);
    ChainSettings settings;
    settings.clean = c.clean >= 0.5f;
    settings.formantPercent = c.formant;
    settings.cutoffHz = c.cutoffHz;
    tone.update(settings);
    for (double f : {60.0, 200.0, 1400.0, 3000.0, 6000.0, 12000.0}) {
        // At 8000 Hz the bound is 3600 Hz, so 6000 and 12000 Hz are left out.
        if (f >= 0.45 * c.sampleRate) {
            continue;
        }
        tone.reset();
        tone.update(settings);
        float right = 0.0f;
        double rightError = 0.0;
        const double measured = test::measureSineGain(
            [&](float x) {
                float left = x;
                right = x;
                tone.process(&left, &right, 1);
                // Keeps the largest gap between the channels over the whole run, settling
                // included; equal input must give exactly equal output.
                rightError = std::max(rightError, static_cast<double>(std::fabs(left - right)));
                return left;
            },
            f, c.sampleRate, static_cast<int>(c.sampleRate / 2), 8000);
        const double expected = expectedToneGain(c, f);
        // Below -60 dB a tiny absolute error is a large one in decibels, so deep stopband gains
        // are compared linearly, as with the 20 Hz cutoff measured at 12000 Hz.
        if (expected > 1e-3) {
            EXPECT_NEAR(test::toDb(measured), test::toDb(expected), 0.05) << f << " Hz";
        } else {
            EXPECT_NEAR(measured, expected, 1e-4) << f << " Hz";
        }
        EXPECT_EQ(rightError, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, ToneResponse, ::testing::ValuesIn(kToneCases));

TEST(ToneFilters, DesignsOnlyWhatChangedAndEverythingAfterReset) {
    ToneFilters tone;
    tone.prepare(44100.0f, dsp::SimdPath::Plain);
    ChainSettings settings;
    tone.update(settings);
    EXPECT_EQ(tone.designCount(), 3);  // clean, formant, cutoff
    tone.update(settings);
    EXPECT_EQ(tone.designCount(), 3);

    using Change = void (*)(ChainSettings&);
    const Change changes[] = {[](ChainSettings& s) { s.clean = true; },
                              [](ChainSettings& s) { s.formantPercent = 40.0f; },
                              [](ChainSettings& s) { s.cutoffHz = 900.0f; }};
    int expected = 3;
    // The changes pile up in the same settings, so each step differs from the last in one control
    // and adds one design: 3, 4, 5, then 6. The repeated update must add none.
    for (const Change change : changes) {
        change(settings);
        tone.update(settings);
        EXPECT_EQ(tone.designCount(), ++expected);
        tone.update(settings);
        EXPECT_EQ(tone.designCount(), expected);
    }
    // A switch set to the state it has is no change.
    settings.clean = true;
    tone.update(settings);
    EXPECT_EQ(tone.designCount(), expected);

    // The settings are the same as before, yet all three designs are made again, taking the count
    // from 6 to 9; the counter itself survives the reset.
    tone.reset();
    tone.update(settings);
    EXPECT_EQ(tone.designCount(), expected + 3);
}

}  // namespace
}  // namespace spoolcraft::test
