// Whatever the host does with parameters, rates and block sizes, a few notes come out as
// finite audio below full scale: every parameter at either end of its range at every rate
// and block size, a seeded random sweep of all parameters between blocks, values that are
// not numbers, and sample-rate changes between blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "instrument/ParameterIndex.h"
#include "tests/instrument/TestInstrument.h"
#include "tests/support/TestSeed.h"

namespace spoolcraft::test {
namespace {

MidiMessage pitchBend(int32_t frame, int value) {
    return {frame, 0xE0, static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>((value >> 7) & 0x7F)};
}

MidiMessage channelPressure(int32_t frame, uint8_t value) { return {frame, 0xD0, value, 0}; }

// The lowest, middle and highest key with tapes, full velocity, every controller the
// voices read at its maximum, and one key released while the others ring.
std::vector<MidiMessage> fewNotes(int32_t releaseFrame) {
    return {noteOn(0, 43, 127),      noteOn(0, 60, 127),   noteOn(0, 77, 127),       controlChange(0, 1, 127),
            channelPressure(0, 127), pitchBend(20, 16383), noteOff(releaseFrame, 60)};
}

// Reproducible on every target: the instrument's own kind of generator, not the library's.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_;
    }
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }  // [0, 1)
    int below(int n) { return static_cast<int>((next() >> 8) % static_cast<uint32_t>(n)); }

private:
    uint32_t state_;
};

// ---------------------------------------------------------------------------------------
// Every parameter at 0 and at 1.

class ParameterExtremes : public ::testing::TestWithParam<float> {};

TEST_P(ParameterExtremes, EveryParameterAtEitherEndPlaysAtEveryBlockSize) {
    const float rate = GetParam();
    TestInstrument instrument(rate, 64);
    ASSERT_TRUE(instrument.ok());
    for (const int32_t blockSize : {1, 64, 4096}) {
        instrument.changeBlockSize(blockSize);
        // One whole long block; single-sample blocks cost their per-block work on every
        // frame, so they get a shorter stretch.
        const int frames = blockSize == 1 ? 128 : blockSize == 64 ? 1024 : 4096;
        const std::vector<MidiMessage> notes = fewNotes(frames / 2);
        for (int index = 0; index < kParameterCount; ++index) {
            for (const float normalised : {0.0f, 1.0f}) {
                instrument.restoreDefaults();
                instrument.host().setParameter(index, normalised);
                instrument.restart();
                ASSERT_EQ(instrument.host().getParameter(index), normalised);
                const Render out = instrument.render(frames, notes);
                const std::string what = instrument.host().parameterName(index) + " at " + std::to_string(normalised) +
                                         ", " + std::to_string(rate) + " Hz, blocks of " + std::to_string(blockSize);
                ASSERT_TRUE(allFinite(out)) << what;
                EXPECT_LT(peak(out), 1.0f) << what;
                EXPECT_GT(peak(out), 0.0f) << what << " is silent";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ParameterExtremes, ::testing::Values(8000.0f, 44100.0f, 96000.0f, 192000.0f),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)) + "Hz"; });

// ---------------------------------------------------------------------------------------
// A random walk through all parameters.

struct SweepCase {
    float rate;
    int blocks;
    uint32_t seed;
};

void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.rate << " Hz, seed " << c.seed; }

class RandomSweep : public ::testing::TestWithParam<SweepCase> {};

// Before every block all 57 parameters take new random values; blocks have random lengths
// the host never announced, and random notes, pedal, bend and wheel come and go.
TEST_P(RandomSweep, AllParametersChangingBetweenBlocksStayFiniteAndBelowFullScale) {
    const SweepCase& c = GetParam();
    TestInstrument instrument(c.rate, 512);
    ASSERT_TRUE(instrument.ok());
    const uint32_t seed = testSeed(c.seed);
    SCOPED_TRACE(seedNote(seed));
    Lcg random(seed);
    const int32_t blockSizes[] = {1, 7, 64, 333, 512, 4096};
    Render all;
    bool sounded = false;
    for (int block = 0; block < c.blocks; ++block) {
        for (int index = 0; index < kParameterCount; ++index) instrument.host().setParameter(index, random.unit());
        // Keep some notes audible: level in its upper half, the reverb and delay mixes as drawn.
        instrument.host().setParameter(kLevel, 0.5f + 0.5f * random.unit());
        const int32_t frames = blockSizes[random.below(6)];
        std::vector<MidiMessage> messages;
        for (int m = random.below(4); m > 0; --m) {
            const int32_t at = random.below(frames);
            const auto key = static_cast<uint8_t>(24 + random.below(80));
            switch (random.below(6)) {
                case 0:
                case 1: messages.push_back(noteOn(at, key, static_cast<uint8_t>(1 + random.below(127)))); break;
                case 2: messages.push_back(noteOff(at, key)); break;
                case 3: messages.push_back(controlChange(at, 64, static_cast<uint8_t>(random.below(128)))); break;
                case 4: messages.push_back(pitchBend(at, random.below(16384))); break;
                default: messages.push_back(controlChange(at, 1, static_cast<uint8_t>(random.below(128)))); break;
            }
        }
        Render out;
        instrument.renderBlock(frames, messages, out);
        ASSERT_TRUE(allFinite(out)) << "block " << block;
        ASSERT_LT(peak(out), 1.0f) << "block " << block;
        sounded = sounded || peak(out) > 0.01f;
    }
    EXPECT_TRUE(sounded);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSweep,
                         ::testing::Values(SweepCase{8000.0f, 160, 11}, SweepCase{44100.0f, 160, 12},
                                           SweepCase{96000.0f, 100, 13}, SweepCase{192000.0f, 100, 14}),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param.rate)) + "Hz"; });

// A host may hand over a block far longer than the size it announced: the reverb works
// through it in chunks, and nothing is sized by the announced length.
TEST(BlockLength, FarLongerThanAnnouncedPlays) {
    TestInstrument instrument(44100.0f, 256);
    ASSERT_TRUE(instrument.ok());
    instrument.host().setProgram(29);  // delay and reverb with long feedback
    Render out;
    instrument.renderBlock(66150, joined(chordOn(0, {43, 60, 77}, 127), chordOff(44100, {43, 60, 77})), out);
    instrument.renderBlock(3, {}, out);
    instrument.renderBlock(44100, {}, out);
    ASSERT_TRUE(allFinite(out));
    EXPECT_LT(peak(out), 1.0f);
    EXPECT_GT(peak(out), 0.1f);
}

// ---------------------------------------------------------------------------------------
// Values that are not numbers.

// NaN and the infinities leave every parameter as it was, so an instrument that receives
// them between all blocks sounds bit for bit like one that never did.
TEST(NonFiniteValues, AreIgnoredBySetParameter) {
    TestInstrument sprayed(44100.0f, 128);
    TestInstrument clean(44100.0f, 128);
    ASSERT_TRUE(sprayed.ok() && clean.ok());
    for (TestInstrument* instrument : {&sprayed, &clean}) instrument->host().setProgram(26);  // delay and reverb
    const float nonFinite[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::quiet_NaN()};
    const std::vector<MidiMessage> chord = joined(chordOn(0, {50, 57, 62}, 110), chordOff(6000, {50, 57, 62}));
    Render a;
    Render b;
    for (int start = 0, block = 0; start < 16384; start += 128, ++block) {
        for (int index = 0; index < kParameterCount; ++index) {
            sprayed.host().setParameter(index, nonFinite[(index + block) % 4]);
            ASSERT_EQ(sprayed.host().getParameter(index), clean.host().getParameter(index)) << index;
        }
        std::vector<MidiMessage> messages;
        for (const MidiMessage& m : chord) {
            if (m.frame >= start && m.frame < start + 128)
                messages.push_back({m.frame - start, m.status, m.data1, m.data2});
        }
        sprayed.renderBlock(128, messages, a);
        clean.renderBlock(128, messages, b);
    }
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_GT(peak(a), 0.1f);
    for (const char* text : {"nan", "inf", "-inf", "1e99"}) {
        const float before = sprayed.host().getParameter(kDelayTime);
        EXPECT_FALSE(sprayed.setText(kDelayTime, text)) << text;
        EXPECT_EQ(sprayed.host().getParameter(kDelayTime), before) << text;
    }
}

// ---------------------------------------------------------------------------------------
// Sample-rate changes.

// Zero crossings of one channel over a stretch: twice the frequency times the duration.
int zeroCrossings(const std::vector<float>& samples, int from, int to) {
    int count = 0;
    for (int n = from + 1; n < to; ++n)
        if ((samples[n - 1] < 0.0f) != (samples[n] < 0.0f)) ++count;
    return count;
}

struct RateStep {
    float requested;
    bool resume;      // a host resumes after a change; without it the next block prepares
    float effective;  // the rate the instrument must play at afterwards
};

// One instance through a series of rates, changed between blocks while notes sound: after
// each change the same key plays at the same pitch (its tape period is 100 samples at
// 44.1 kHz: 441 Hz) and the delay and reverb keep working. Rates that are no rate at all,
// and rates far outside what a device runs at, are ignored.
TEST(SampleRateChanges, BetweenBlocksKeepTheInstrumentPlaying) {
    const RateStep steps[] = {
        {8000.0f, true, 8000.0f},
        {192000.0f, true, 192000.0f},
        {96000.0f, false, 96000.0f},
        {0.0f, true, 96000.0f},
        {std::numeric_limits<float>::quiet_NaN(), true, 96000.0f},
        {-44100.0f, false, 96000.0f},
        {0.5f, true, 96000.0f},
        {1e-30f, true, 96000.0f},
        {1e9f, true, 96000.0f},
        {2e9f, false, 96000.0f},
        {22050.0f, true, 22050.0f},
        {44100.0f, false, 44100.0f},
    };
    TestInstrument instrument(44100.0f, 256);
    ASSERT_TRUE(instrument.ok());
    ASSERT_TRUE(instrument.setPlain(kAge, 0));        // no wobble: the pitch is the tape's
    ASSERT_TRUE(instrument.setPlain(kCutoff, 3000));  // leaves the fundamental, thins the rest
    ASSERT_TRUE(instrument.setPlain(kKeyOn, 0));
    ASSERT_TRUE(instrument.setPlain(kDelayOn, 1));
    ASSERT_TRUE(instrument.setPlain(kDelayMix, 10));
    ASSERT_TRUE(instrument.setPlain(kReverbOn, 1));
    ASSERT_TRUE(instrument.setPlain(kReverbMix, 10));
    instrument.render(4096, {noteOn(0, 69, 100), noteOn(0, 52, 90)});  // sounding when the rate changes
    for (const RateStep& step : steps) {
        instrument.host().setSampleRate(step.requested);
        if (step.resume) instrument.host().resume();
        const float fs = step.effective;
        const int frames = static_cast<int>(0.3f * fs);
        // Voices sounding before the change stop at the reset that comes with the new rate.
        const Render out = instrument.render(frames, {noteOff(0, 52), noteOn(0, 69, 100)});
        ASSERT_TRUE(allFinite(out)) << step.requested;
        EXPECT_LT(peak(out), 1.0f) << step.requested;
        const int from = static_cast<int>(0.15f * fs);
        const double seconds = (frames - from) / static_cast<double>(fs);
        EXPECT_NEAR(zeroCrossings(out.left, from, frames), 2.0 * 441.0 * seconds, 3.0) << step.requested;
        instrument.render(512, {noteOff(0, 69)});
    }
}

}  // namespace
}  // namespace spoolcraft::test
