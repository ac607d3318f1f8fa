// The effects chain as a host hears it: the shipped module renders the same notes once
// into one output (a mono block: the raw voice mix) and once into two (the chain runs),
// and the stereo result is compared with the chain's closed form applied to the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "instrument/ParameterIndex.h"
#include "tests/instrument/ChainReference.h"
#include "tests/instrument/TestInstrument.h"

namespace spoolcraft::test {
namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;
constexpr double kLimiterCeiling = 0.84;

float cubicClip(float x) {
    if (x >= 1.5f) return 1.0f;
    if (x <= -1.5f) return -1.0f;
    return x - 0.14814815f * x * x * x;
}

double maxDifference(const std::vector<float>& a, const std::vector<float>& b, int from, int to) {
    double worst = 0.0;
    for (int n = from; n < to; ++n) worst = std::max(worst, std::fabs(static_cast<double>(a[n]) - b[n]));
    return worst;
}

// ---------------------------------------------------------------------------------------
// Stereo output = the chain applied to the voice mix.

class StereoAgainstMono : public ::testing::TestWithParam<Outputs> {};

// Two held notes, the second a little later: the voice-count gain starts gliding from 1
// towards 1/sqrt(1.12) in the block in which the second voice starts.
TEST_P(StereoAgainstMono, StereoIsTheVoiceMixThroughTheNeutralChain) {
    const int frames = 12000;
    const int secondNote = 3000;
    const std::vector<MidiMessage> notes = {noteOn(0, 60, 100), noteOn(secondNote, 67, 90)};

    TestInstrument stereo(kRate, kBlock);
    TestInstrument mono(kRate, kBlock);
    ASSERT_TRUE(stereo.ok() && mono.ok());
    for (TestInstrument* instrument : {&stereo, &mono}) ASSERT_TRUE(instrument->setPlain(kCutoff, 20000.0f));
    const Render wet = stereo.render(frames, notes, Outputs::Stereo);
    const Render dry = mono.render(frames, notes, GetParam());
    ASSERT_EQ(dry.left, dry.right);

    // Only the chain delays: the mix starts at once, the stereo output 47 samples later.
    ASSERT_EQ(firstNonZero(dry.left), 0);
    EXPECT_EQ(firstNonZero(wet.left), kChainLatency);
    EXPECT_EQ(firstNonZero(wet.right), kChainLatency);

    // The chain is linear here and both channels get the same gains, so the sum of the two
    // outputs is the mono mix through it.
    const std::vector<double> filtered = svfLowpass(rumbleHighpass(dry.left, kRate), 20000.0, kRate);
    std::vector<double> voiceTargets(frames);
    const int secondBlockStart = secondNote / kBlock * kBlock;
    for (int n = 0; n < frames; ++n) voiceTargets[n] = voiceCountGain(n < secondBlockStart ? 1 : 2);
    const std::vector<double> voiceGain = onePoleGlide(1.0, voiceTargets, 0.06, kRate);
    const double levelGain = decibels(-3.0);

    double worst = 0.0;
    double loudest = 0.0;
    for (int n = 0; n + kChainLatency < frames; ++n) {
        const double expected = levelGain * voiceGain[n] * filtered[n];
        const double got = static_cast<double>(wet.left[n + kChainLatency]) + wet.right[n + kChainLatency];
        worst = std::max(worst, std::fabs(got - expected));
        loudest = std::max(loudest, std::fabs(expected));
    }
    // The 22 Hz high-pass runs in single precision with its poles 0.002 from the unit
    // circle; its rounding noise alone reaches about 5e-4 at the lowest frequencies.
    EXPECT_LT(worst, 1.5e-3) << "largest deviation from the closed form";
    // The comparison means something only if the notes were loud and the gain moved.
    EXPECT_GT(loudest, 0.3);
    EXPECT_LT(voiceGain[frames - 1], 0.96);
}

INSTANTIATE_TEST_SUITE_P(MonoForms, StereoAgainstMono, ::testing::Values(Outputs::NullSecond, Outputs::SameBuffer),
                         [](const auto& info) {
                             return std::string(info.param == Outputs::NullSecond ? "NullSecondOutput"
                                                                                  : "SameBufferTwice");
                         });

TEST(OutputLevel, LevelScalesTheStereoOutputAndLeavesTheMonoMixAlone) {
    const int frames = 6000;
    const std::vector<MidiMessage> notes = {noteOn(0, 55, 110), noteOn(100, 64, 80)};
    TestInstrument loud(kRate, kBlock);
    TestInstrument quiet(kRate, kBlock);
    ASSERT_TRUE(loud.ok() && quiet.ok());
    ASSERT_TRUE(quiet.setPlain(kLevel, -20.0f));
    quiet.restart();  // the level gain rests at the new value instead of gliding there

    const Render loudStereo = loud.render(frames, notes);
    const Render quietStereo = quiet.render(frames, notes);
    const double ratio = decibels(-20.0 - -3.0);
    double worst = 0.0;
    for (int n = 0; n < frames; ++n) {
        worst = std::max(worst, std::fabs(quietStereo.left[n] - ratio * loudStereo.left[n]));
        worst = std::max(worst, std::fabs(quietStereo.right[n] - ratio * loudStereo.right[n]));
    }
    EXPECT_LT(worst, 2e-6);
    EXPECT_GT(peak(loudStereo), 0.3f);

    loud.restart();
    quiet.restart();
    const Render loudMono = loud.render(frames, notes, Outputs::NullSecond);
    const Render quietMono = quiet.render(frames, notes, Outputs::NullSecond);
    EXPECT_EQ(loudMono.left, quietMono.left);
    EXPECT_GT(peak(loudMono), 0.3f);
}

// A level change between blocks glides with a 10 ms time constant from the next block on,
// heard 47 samples later.
TEST(OutputLevel, ALevelChangeGlidesWithItsTimeConstant) {
    const int frames = 8192;
    const int change = 2048;  // a block boundary
    const std::vector<MidiMessage> notes = {noteOn(0, 62, 120)};
    TestInstrument steady(kRate, kBlock);
    TestInstrument moved(kRate, kBlock);
    ASSERT_TRUE(steady.ok() && moved.ok());
    const Render reference = steady.render(frames, notes);
    Render got = moved.render(change, notes);
    ASSERT_TRUE(moved.setPlain(kLevel, -15.0f));
    const Render rest = moved.render(frames - change);
    got.left.insert(got.left.end(), rest.left.begin(), rest.left.end());

    const double from = decibels(-3.0);
    std::vector<double> targets(frames - change, decibels(-15.0));
    const std::vector<double> glide = onePoleGlide(from, targets, 0.01, kRate);
    double worst = 0.0;
    for (int n = 0; n < frames; ++n) {
        const int gainFrame = n - kChainLatency;
        const double gain = gainFrame < change ? from : glide[gainFrame - change];
        worst = std::max(worst, std::fabs(got.left[n] - reference.left[n] * gain / from));
    }
    EXPECT_LT(worst, 5e-6);
}

// ---------------------------------------------------------------------------------------
// Output magnitude.

struct Setting {
    int index;
    float plain;
};

struct LoudCase {
    const char* name;
    std::vector<Setting> settings;
    // Without the delay and the reverb nothing follows the limiter but the soft clip,
    // which leaves its 0.84 alone.
    bool heldAtCeiling;
};

const std::vector<Setting> kCompressorBoost = {{kCompOn, 1}, {kCompThreshold, 0}, {kCompRatio, 1}, {kCompGain, 18}};
const std::vector<Setting> kEqualiserBoost = {
    {kEqOn, 1}, {kEqLow, 12}, {kEqLowMid, 12}, {kEqHighMid, 12}, {kEqHigh, 12}};
const std::vector<Setting> kFlavourAndDrive = {
    {kFlavourMode, 1}, {kFlavourDepth, 100}, {kFlavourDrive, 100}, {kFlavourNoise, 100}};
const std::vector<Setting> kToneBoost = {{kFormant, 100}, {kCutoff, 20000}};
const std::vector<Setting> kDelayFull = {
    {kDelayOn, 1}, {kDelayTime, 20}, {kDelayFeedback, 90}, {kDelayMix, 100}, {kDelayBellGain, 100}};
const std::vector<Setting> kReverbFull = {
    {kReverbOn, 1}, {kReverbMix, 100}, {kReverbTime, 8}, {kReverbWidth, 100}, {kReverbPreDelay, 0}};

void PrintTo(const LoudCase& c, std::ostream* out) { *out << c.name; }

class LoudOutput : public ::testing::TestWithParam<LoudCase> {};

// Forty full-scale voices at full velocity and +24 dB: the limiter holds 0.84, and what the
// space effects add after it still ends below full scale.
TEST_P(LoudOutput, StaysBelowFullScale) {
    const LoudCase& c = GetParam();
    TestInstrument instrument(kRate, 512);
    ASSERT_TRUE(instrument.ok());
    const std::vector<Setting> base = {{kPoly, 40}, {kLevel, 24}, {kVelAmp, 0}};
    for (const Setting& s : joined(base, c.settings)) {
        if (s.index == kFlavourMode) {
            ASSERT_TRUE(instrument.setText(s.index, "Radio"));
        } else {
            ASSERT_TRUE(instrument.setPlain(s.index, s.plain)) << s.index;
        }
    }
    instrument.restart();
    std::vector<int> keys;
    for (int key = 38; key <= 77; ++key) keys.push_back(key);
    const Render out = instrument.render(17640, joined(chordOn(0, keys, 127), chordOff(13230, keys)));
    const float loudest = peak(out);
    EXPECT_LT(loudest, 1.0f) << c.name;
    if (c.heldAtCeiling) {
        EXPECT_LE(loudest, kLimiterCeiling + 1e-6) << c.name;
    }
    EXPECT_GT(loudest, 0.5f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LoudOutput,
    ::testing::Values(LoudCase{"Neutral", {}, true}, LoudCase{"CompressorMakeUp", kCompressorBoost, true},
                      LoudCase{"EqualiserBoost", kEqualiserBoost, true},
                      LoudCase{"FlavourDriveAndHiss", kFlavourAndDrive, true}, LoudCase{"ToneBoost", kToneBoost, true},
                      LoudCase{"DelayFullFeedback", kDelayFull, false}, LoudCase{"ReverbFullMix", kReverbFull, false},
                      LoudCase{"Everything",
                               joined(joined(joined(kCompressorBoost, kEqualiserBoost),
                                             joined(kFlavourAndDrive, kToneBoost)),
                                      joined(kDelayFull, kReverbFull)),
                               false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Tails.

// A short chord through delay and reverb, then a long tail: no sample ever lies between 0
// and 1e-15 in magnitude, and the tail ends in exact silence.
TEST(Tail, TinySamplesAreExactlyZero) {
    TestInstrument instrument(kRate, kBlock);
    ASSERT_TRUE(instrument.ok());
    for (const Setting& s : std::vector<Setting>{
             {kDelayOn, 1}, {kDelayTime, 30}, {kReverbOn, 1}, {kReverbTime, 0.3f}, {kReverbMix, 40}, {kRelease, 5}})
        ASSERT_TRUE(instrument.setPlain(s.index, s.plain));
    const int frames = static_cast<int>(2.5f * kRate);
    const Render out = instrument.render(frames, joined(chordOn(0, {57, 64}, 120), chordOff(2205, {57, 64})));
    int tiny = 0;
    int lastSound = -1;
    for (int n = 0; n < frames; ++n) {
        for (float v : {out.left[n], out.right[n]}) {
            if (v != 0.0f && std::fabs(v) < 1e-15f) ++tiny;
            if (v != 0.0f) lastSound = n;
        }
    }
    EXPECT_EQ(tiny, 0);
    EXPECT_GT(lastSound, static_cast<int>(0.3f * kRate)) << "the tail rang on";
    EXPECT_LT(lastSound, frames - static_cast<int>(0.25f * kRate)) << "the tail ended";
}

// ---------------------------------------------------------------------------------------
// Delay.

struct DelayCase {
    const char* name;
    float rate;
    float timeMs;
    float ratioPercent;
    bool reachedByRateChange;  // the instrument played at 44.1 kHz before
};

void PrintTo(const DelayCase& c, std::ostream* out) {
    *out << c.timeMs << " ms, ratio " << c.ratioPercent << " % at " << c.rate << " Hz";
}

class DelayRepeats : public ::testing::TestWithParam<DelayCase> {};

// With the mix at 100 % only the taps are heard: the left repeat is the chain's output
// dltime later, the right one at half level and shortened by a positive ratio; both
// through the delay's cubic clip. Feedback adds nothing until a repeat has gone round once.
TEST_P(DelayRepeats, RepeatsComeAtTheDelayTime) {
    const DelayCase& c = GetParam();
    const double delay = c.timeMs * 0.001 * c.rate;
    const double r = c.ratioPercent * 0.005;
    const int leftDelay = static_cast<int>(std::lround(delay * (1.0 - std::max(-r, 0.0))));
    const int rightDelay = static_cast<int>(std::lround(delay * (1.0 - std::max(r, 0.0))));
    const int feedbackArrives = kChainLatency + leftDelay + std::min(leftDelay, rightDelay);
    const int frames = feedbackArrives + leftDelay / 2 + 512;

    TestInstrument plain(c.reachedByRateChange ? 44100.0f : c.rate, kBlock);
    TestInstrument single(c.reachedByRateChange ? 44100.0f : c.rate, kBlock);
    TestInstrument fed(c.reachedByRateChange ? 44100.0f : c.rate, kBlock);
    ASSERT_TRUE(plain.ok() && single.ok() && fed.ok());
    for (TestInstrument* delayed : {&single, &fed}) {
        ASSERT_TRUE(delayed->setPlain(kDelayOn, 1));
        ASSERT_TRUE(delayed->setPlain(kDelayTime, c.timeMs));
        ASSERT_TRUE(delayed->setPlain(kDelayRatio, c.ratioPercent));
        ASSERT_TRUE(delayed->setPlain(kDelayMix, 100));
    }
    ASSERT_TRUE(single.setPlain(kDelayFeedback, 0));
    ASSERT_TRUE(fed.setPlain(kDelayFeedback, 50));
    if (c.reachedByRateChange) {
        for (TestInstrument* instrument : {&plain, &single, &fed}) {
            instrument->render(4096, {noteOn(0, 50, 127)});
            instrument->changeRate(c.rate);
        }
    }
    const std::vector<MidiMessage> note = {noteOn(0, 60, 100)};
    const Render dry = plain.render(frames, note);
    const Render once = single.render(frames, note);
    const Render repeated = fed.render(frames, note);
    ASSERT_EQ(firstNonZero(dry.left), kChainLatency);

    double worstLeft = 0.0;
    double worstRight = 0.0;
    for (int n = 0; n < frames; ++n) {
        const float left = n >= leftDelay ? cubicClip(dry.left[n - leftDelay]) : 0.0f;
        const float right = n >= rightDelay ? cubicClip(0.5f * dry.right[n - rightDelay]) : 0.0f;
        worstLeft = std::max(worstLeft, std::fabs(static_cast<double>(once.left[n]) - left));
        worstRight = std::max(worstRight, std::fabs(static_cast<double>(once.right[n]) - right));
    }
    // The tap time is dltime * 0.001 * fs in float arithmetic: a fraction of a sample off a
    // whole number at most, far less than one sample's change of the signal.
    EXPECT_LT(worstLeft, 5e-4);
    EXPECT_LT(worstRight, 5e-4);
    EXPECT_GT(peak(once), 0.2f);

    EXPECT_EQ(maxDifference(repeated.left, once.left, 0, feedbackArrives - 2), 0.0) << "feedback came early";
    EXPECT_GT(maxDifference(repeated.left, once.left, feedbackArrives - 2, feedbackArrives + 256), 1e-3)
        << "no second repeat";
}

INSTANTIATE_TEST_SUITE_P(Times, DelayRepeats,
                         ::testing::Values(DelayCase{"Even44k", 44100.0f, 100.0f, 0.0f, false},
                                           DelayCase{"RightHalf48k", 48000.0f, 250.0f, 100.0f, true},
                                           DelayCase{"LeftHalf96k", 96000.0f, 20.0f, -100.0f, true},
                                           DelayCase{"Longest8k", 8000.0f, 1500.0f, 50.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Reverb.

// A short chord: with the reverb on, its output is the dry output until the first
// reflection (pre-delay plus the shortest line) and rings long after the dry sound ended;
// with it off, the dry tail ends in exact silence. Switching the reverb off silences the
// tail at once, and switching it on again starts from silence.
TEST(Reverb, TailOnlyWhileSwitchedOn) {
    const int frames = static_cast<int>(kRate);
    const std::vector<MidiMessage> chord = joined(chordOn(0, {52, 59, 64}, 120), chordOff(2205, {52, 59, 64}));
    TestInstrument dryInstrument(kRate, kBlock);
    TestInstrument wetInstrument(kRate, kBlock);
    ASSERT_TRUE(dryInstrument.ok() && wetInstrument.ok());
    for (TestInstrument* instrument : {&dryInstrument, &wetInstrument}) {
        ASSERT_TRUE(instrument->setPlain(kRelease, 5));
        ASSERT_TRUE(instrument->setPlain(kReverbMix, 50));
        ASSERT_TRUE(instrument->setPlain(kReverbPreDelay, 12));
        ASSERT_TRUE(instrument->setPlain(kReverbDiffusion, 60));
    }
    ASSERT_TRUE(wetInstrument.setPlain(kReverbOn, 1));
    const Render dry = dryInstrument.render(frames, chord);
    const Render wet = wetInstrument.render(frames, chord);

    // Pre-delay 12 ms (529 samples, read one sample short) and the shortest line: 1087
    // samples scaled by 0.68 (0.25 + 0.3 + 0.5), less 5 samples of modulation.
    const int onset = kChainLatency;
    const int firstReflection = onset + 528 + static_cast<int>(0.68 * 1.05 * 1087) - 5;
    EXPECT_EQ(maxDifference(wet.left, dry.left, 0, firstReflection), 0.0);
    EXPECT_EQ(maxDifference(wet.right, dry.right, 0, firstReflection), 0.0);
    EXPECT_GT(maxDifference(wet.left, dry.left, firstReflection, firstReflection + 2048), 1e-3);

    const int quietFrom = frames / 2;
    EXPECT_EQ(maxDifference(dry.left, std::vector<float>(frames, 0.0f), quietFrom, frames), 0.0);
    EXPECT_EQ(maxDifference(dry.right, std::vector<float>(frames, 0.0f), quietFrom, frames), 0.0);
    double tailEnergy = 0.0;
    for (int n = quietFrom; n < frames; ++n) tailEnergy += wet.left[n] * wet.left[n] + wet.right[n] * wet.right[n];
    EXPECT_GT(std::sqrt(tailEnergy / (2.0 * (frames - quietFrom))), 1e-3) << "reverb tail";

    ASSERT_TRUE(wetInstrument.setPlain(kReverbOn, 0));
    const Render off = wetInstrument.render(2048);
    EXPECT_EQ(peak(off), 0.0f);
    ASSERT_TRUE(wetInstrument.setPlain(kReverbOn, 1));
    const Render onAgain = wetInstrument.render(8192);
    EXPECT_EQ(peak(onAgain), 0.0f);
}

}  // namespace
}  // namespace spoolcraft::test
