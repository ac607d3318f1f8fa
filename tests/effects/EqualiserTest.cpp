/*
 * Checks the four-band equaliser against textbook filter curves and checks when it recomputes its
 * coefficients. Most tests prepare it for a rate, hand it gains through update and then judge the
 * designed coefficients directly, without running audio. Only the flat-gain test sends samples
 * through process. Update has to follow prepare or reset, since that is where the bands are
 * designed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ClosedForm.h"
#include "effects/equaliser/Equaliser.h"
#include "effects/filters/BiquadDesign.h"

namespace spoolcraft::test {
namespace {

using test::Form;

// Gains are in decibels, from the lowest band to the highest; all other settings keep their
// defaults.
ChainSettings gains(float low, float lowMid, float highMid, float high) {
    ChainSettings s;
    s.equaliserOn = 1.0f;
    s.eqLowDb = low;
    s.eqLowMidDb = lowMid;
    s.eqHighMidDb = highMid;
    s.eqHighDb = high;
    return s;
}

// The bands run in series, so their linear magnitudes multiply. Built from the closed forms alone,
// this shares no code with the design functions under test.
double expectedEqGain(const ChainSettings& s, double fs, double f) {
    // Corners must stay below half the sample rate. At 8000 Hz the high shelf moves from 8000 to
    // 3920 Hz, while the 2600 Hz peak stays where it is.
    const auto limited = [&](double hz) { return std::max(std::min(hz, 0.49 * fs), 1.0); };
    return test::cookbookMagnitude(Form::LowShelf, limited(110), fs, 1.4, s.eqLowDb, f) *
           test::cookbookMagnitude(Form::Peak, limited(420), fs, 1.8, s.eqLowMidDb, f) *
           test::cookbookMagnitude(Form::Peak, limited(2600), fs, 1.8, s.eqHighMidDb, f) *
           test::cookbookMagnitude(Form::HighShelf, limited(8000), fs, 1.4, s.eqHighDb, f);
}

// Multiplies the magnitudes of the coefficients the equaliser really holds for one channel, as the
// counterpart of expectedEqGain.
double designedEqGain(const Equaliser& eq, int channel, double fs, double f) {
    double g = 1.0;
    for (int i = 0; i < Equaliser::kBandCount; ++i) {
        g *= test::magnitude(eq.band(channel, i).coefficients, f, fs);
    }
    return g;
}

struct EqCase {
    ChainSettings settings;
    float sampleRate;
};

class EqualiserResponse : public ::testing::TestWithParam<EqCase> {};

TEST_P(EqualiserResponse, BandsFollowTheirTextbookForms) {
    const EqCase& c = GetParam();
    Equaliser eq;
    eq.prepare(c.sampleRate, dsp::SimdPath::Plain);
    eq.update(c.settings);
    for (double f : {30.0, 110.0, 420.0, 1000.0, 2600.0, 5000.0, 7800.0, 8000.0, 15000.0}) {
        // Close to half the rate the comparison is left out. At 16000 Hz the limit is 7920, so
        // 7800 is still checked and 8000 is not.
        if (f >= 0.495 * c.sampleRate) {
            continue;
        }
        for (int channel = 0; channel < 2; ++channel) {
            // Compared in decibels so that boosts and cuts are judged equally strictly. Both
            // channels are checked because each holds its own coefficients.
            EXPECT_NEAR(test::toDb(designedEqGain(eq, channel, c.sampleRate, f)),
                        test::toDb(expectedEqGain(c.settings, c.sampleRate, f)), 0.02)
                << f << " Hz";
        }
    }
}

// The rates of 16000 and 8000 Hz are there for the limited high shelf corner; at the others every
// band keeps its nominal frequency.
INSTANTIATE_TEST_SUITE_P(Gains, EqualiserResponse,
                         ::testing::Values(EqCase{gains(0, 0, 0, 0), 44100.0f},
                                           EqCase{gains(12, -12, 12, -12), 48000.0f},
                                           EqCase{gains(-12, 6, -3, 12), 96000.0f},
                                           EqCase{gains(3, 3, 3, 12), 16000.0f},
                                           EqCase{gains(12, 12, 12, 12), 8000.0f}));

TEST(Equaliser, FlatGainsLeaveTheSignalUnchanged) {
    Equaliser eq;
    eq.prepare(44100.0f, dsp::SimdPath::Plain);
    eq.update(gains(0, 0, 0, 0));
    std::vector<float> left = test::noise(2000, 0.8f, 11);
    std::vector<float> right = test::noise(2000, 0.8f, 12);
    // process overwrites its buffers, so the input is copied first.
    const std::vector<float> inLeft = left;
    const std::vector<float> inRight = right;
    eq.process(left.data(), right.data(), 2000);
    // Transparent to within the rounding of the designs (a thousandth of a decibel).
    for (int i = 0; i < 2000; ++i) {
        // A thousandth of a decibel is a factor of about 1.000115, which shifts a sample of 0.8 by
        // 0.00009 and stays within this tolerance.
        EXPECT_NEAR(left[i], inLeft[i], 1e-4f);
        EXPECT_NEAR(right[i], inRight[i], 1e-4f);
    }
}

TEST(Equaliser, HighShelfAtTwelveDecibelsGivesSixAtItsCorner) {
    Equaliser eq;
    eq.prepare(48000.0f, dsp::SimdPath::Plain);
    eq.update(gains(0, 0, 0, 12));
    // A shelf reaches half its decibel gain at the corner: 6 of 12 dB at 8000 Hz. The next two
    // checks cover the full gain well above it and almost none well below.
    EXPECT_NEAR(test::toDb(designedEqGain(eq, 0, 48000.0, 8000.0)), 6.0, 0.02);
    EXPECT_NEAR(test::toDb(designedEqGain(eq, 0, 48000.0, 20000.0)), 12.0, 0.3);
    EXPECT_NEAR(test::toDb(designedEqGain(eq, 0, 48000.0, 500.0)), 0.0, 0.1);
}

// Settings that the folded key eqlow + 31 eqlomid + 977 eqhimid + 29791 eqhigh cannot tell
// apart: each change must still be heard.
TEST(Equaliser, EveryGainChangeRedesignsEvenWhenAFoldedKeyWouldCollide) {
    struct Collision {
        ChainSettings before;
        ChainSettings after;
    };
    // Two kinds of collision. In the first and last pair the terms match, as 31 * 0.1 = 3.1. In
    // the middle two the high band adds 29791 * 12 = 357492, where neighbouring floats lie about
    // 0.03 apart, so a change of 0.01 or less is lost.
    const Collision cases[] = {
        {gains(3.1f, 0, 0, 0), gains(0, 0.1f, 0, 0)},
        {gains(0, 0, 0, 12), gains(0.001f, 0, 0, 12)},
        {gains(-12, 0, 0, 12), gains(-11.99f, 0, 0, 12)},
        {gains(7.75f, 0, 0, 0), gains(0, 0.25f, 0, 0)},  // both fold to exactly 7.75
    };
    for (const Collision& c : cases) {
        Equaliser eq;
        eq.prepare(44100.0f, dsp::SimdPath::Plain);
        eq.update(c.before);
        const int designs = eq.designCount();
        eq.update(c.after);
        // Exactly one more design: the change is noticed, and it costs a single redesign.
        EXPECT_EQ(eq.designCount(), designs + 1);
        const BiquadCoefficients low = designLowShelf(110.0f, 44100.0f, 1.4f, c.after.eqLowDb);
        const BiquadCoefficients lowMid = designPeak(420.0f, 44100.0f, 1.8f, c.after.eqLowMidDb);
        // Exact equality works because the same design functions are called with the same
        // arguments. Looking at one band per channel shows that both channels were updated.
        EXPECT_EQ(eq.band(0, 0).coefficients, low);
        EXPECT_EQ(eq.band(1, 1).coefficients, lowMid);
    }
}

TEST(Equaliser, RedesignsOnlyOnChangeAndAlwaysAfterReset) {
    Equaliser eq;
    eq.prepare(44100.0f, dsp::SimdPath::Plain);
    // -1 dB on the low band alone folds to -1, the value a reset cache once held.
    const ChainSettings s = gains(-1.0f, 0, 0, 0);
    eq.update(s);
    EXPECT_EQ(eq.designCount(), 1);
    eq.update(s);
    eq.update(s);
    EXPECT_EQ(eq.designCount(), 1);
    eq.reset();
    eq.update(s);
    // The settings did not change, so the extra design comes from the reset alone, which must
    // forget the remembered gains.
    EXPECT_EQ(eq.designCount(), 2);
    // 20 Hz lies well below the 110 Hz corner, where the shelf gives nearly its full -1 dB. This
    // confirms that the new design is the right one and not merely counted.
    EXPECT_NEAR(test::toDb(designedEqGain(eq, 0, 44100.0, 20.0)), -1.0, 0.05);
}

}  // namespace
}  // namespace spoolcraft::test
