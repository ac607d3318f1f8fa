/*
 * Runs the whole effects chain on synthetic noise, constants and silence, and checks promises that
 * hold across its stages: peak level, gain glides, cached filter designs, block-size independence,
 * refusal to run and freedom from allocation. A test usually builds its own chain, prepares it
 * with a rate, a starting level and a SIMD path, then sends buffers through the run helper, which
 * cuts them into process calls that overwrite them in place. Filter and gain state lives in the
 * chain and the noise state in the caller's random generator, so two runs compare equal only if
 * both start fresh. Results are read from the buffers or from the chain's accessors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ClosedForm.h"
#include "effects/chain/EffectsChain.h"
#include "tests/support/AllocationCounter.h"

namespace spoolcraft::test {
namespace {

using test::Form;

// Fields not set here, the level among them, keep their defaults. Tests that must not hear a level
// glide therefore prepare the chain with the levelDb of these same settings.
ChainSettings everythingOn() {
    ChainSettings s;
    s.clean = 1.0f;
    s.formantPercent = 60.0f;
    s.cutoffHz = 9000.0f;
    s.compressorOn = 1.0f;
    s.equaliserOn = 1.0f;
    s.eqLowDb = 4.0f;
    s.eqLowMidDb = -3.0f;
    s.eqHighMidDb = 2.0f;
    s.eqHighDb = 5.0f;
    s.delayOn = 1.0f;
    s.delayBellGainPercent = 50.0f;
    s.reverbOn = 1.0f;
    s.flavourMode = 3.0f;
    s.flavourDrivePercent = 30.0f;
    s.flavourNoisePercent = 20.0f;
    return s;
}

// Processes in place and takes the length from the left buffer alone, so the right one must be at
// least as long. Chain and generator carry on from where the previous call left them, which lets a
// test continue a signal over several calls.
void run(EffectsChain& chain, std::vector<float>& left, std::vector<float>& right, const ChainSettings& s, int voices,
         dsp::RandomGenerator& random, int blockSize = 128) {
    const int frames = static_cast<int>(left.size());
    for (int start = 0; start < frames; start += blockSize) {
        // The last block may be short: 4800 frames in blocks of 128 make 37 full blocks and one of
        // 64.
        chain.process(left.data() + start, right.data() + start, std::min(blockSize, frames - start), s, voices,
                      random);
    }
}

struct BoundCase {
    const char* name;
    ChainSettings settings;
    // Scale of the noise. The test adds spikes of four times this value, so the case with 40
    // reaches 160 at the input.
    float amplitude;
};

// Stacks gain on gain ahead of the limiter: level, compressor makeup, four raised equaliser bands
// and full flavour drive and noise. Delay and reverb are not switched on here, as the bound is
// stated without them.
ChainSettings loudFirstPass() {
    ChainSettings s;
    s.levelDb = 24.0f;
    s.formantPercent = 100.0f;
    s.cutoffHz = 20000.0f;
    s.compressorOn = 1.0f;
    s.compressorThresholdDb = 0.0f;
    // A ratio of 1 takes nothing off above the threshold, so the 18 dB of makeup, a factor of
    // about 7.9, arrives undiminished.
    s.compressorRatio = 1.0f;
    s.compressorMakeupDb = 18.0f;
    s.equaliserOn = 1.0f;
    s.eqLowDb = s.eqLowMidDb = s.eqHighMidDb = s.eqHighDb = 12.0f;
    s.flavourMode = 1.0f;
    s.flavourDepthPercent = 100.0f;
    s.flavourDrivePercent = 100.0f;
    s.flavourNoisePercent = 100.0f;
    return s;
}

class ChainOutputBound : public ::testing::TestWithParam<BoundCase> {};

// Everything before the limiter can only make the signal louder; the limiter and the 0.9
// soft clip still hold it below 1.
TEST_P(ChainOutputBound, StaysBelowOneWithoutDelayOrReverb) {
    const BoundCase& c = GetParam();
    EffectsChain chain;
    // Preparing with the case's own level puts the gain on its target at once. With another value
    // the first milliseconds would run at a gliding gain and test less than the full level.
    chain.prepare(48000.0f, c.settings.levelDb, dsp::detectSimdPath());
    std::vector<float> left = test::noise(24000, c.amplitude, 61);
    std::vector<float> right = test::noise(24000, c.amplitude, 62);
    // Single spikes on the left channel only, 24 of them starting at the very first sample, make
    // the limiter meet sudden peaks and uneven channels, not just steady noise.
    for (size_t i = 0; i < left.size(); i += 1000) {
        left[i] = c.amplitude * 4.0f;
    }
    dsp::RandomGenerator random;
    run(chain, left, right, c.settings, 40, random);
    float peak = 0.0f;
    for (size_t i = 0; i < left.size(); ++i) {
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    EXPECT_LT(peak, 1.0f) << c.name;
    // The tighter limit is what the chain really holds; the factor 1.00001 only leaves room for
    // float rounding. The check before it states the plainer promise of staying below full scale.
    EXPECT_LT(peak, 0.84f * (1.0f + 1e-5f)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Settings, ChainOutputBound,
                         ::testing::Values(BoundCase{"neutral", ChainSettings{}, 1.0f},
                                           BoundCase{"neutral loud",
                                                     [] {
                                                         // A lambda called on the spot, because one field has
                                                         // to change inside an initialiser.
                                                         ChainSettings s;
                                                         s.levelDb = 24.0f;
                                                         return s;
                                                     }(),
                                                     4.0f},
                                           BoundCase{"first pass at its loudest", loudFirstPass(), 1.0f},
                                           BoundCase{"first pass very loud input", loudFirstPass(), 40.0f}),
                         [](const auto& info) {
                             // googletest does not take spaces in test names, so "neutral loud"
                             // becomes "neutral_loud". Names must also stay unique within the
                             // suite.
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// The gain moves towards 1 / sqrt(1 + 0.12 (voices - 1)) as a one-pole with a 60 ms time constant,
// starting from 1 after prepare.
TEST(EffectsChain, VoiceCountGainFollowsItsTargetWithSixtyMilliseconds) {
    const float fs = 48000.0f;
    EffectsChain chain;
    chain.prepare(fs, 0.0f, dsp::detectSimdPath());
    ChainSettings s;
    s.levelDb = 0.0f;
    dsp::RandomGenerator random;
    std::vector<float> left(4800, 0.1f);
    std::vector<float> right(4800, 0.1f);
    run(chain, left, right, s, 1, random);
    // With one voice the target is 1 as well, so the gain must not move at all and exact equality
    // is fair.
    EXPECT_EQ(chain.outputGain().voiceGain, 1.0f);

    // The examples of the rule: two voices about 0.945, sixteen about 0.598.
    EXPECT_NEAR(voiceCountGainTarget(2), 0.945f, 1e-3f);
    EXPECT_NEAR(voiceCountGainTarget(16), 0.598f, 1e-3f);
    // The bare formula would give 1 / sqrt(0.88), about 1.066, for no voices. The target is held
    // at 1 so that silence never raises the gain.
    EXPECT_EQ(voiceCountGainTarget(0), 1.0f);
    for (int voices : {2, 16, 40}) {
        const double target = 1.0 / std::sqrt(1.0 + 0.12 * (voices - 1));
        EffectsChain fresh;
        fresh.prepare(fs, 0.0f, dsp::detectSimdPath());
        std::vector<float> l(2880, 0.1f);  // 60 ms
        std::vector<float> r(2880, 0.1f);
        run(fresh, l, r, s, voices, random);
        // After one time constant a share of exp(-1), about 0.368, of the distance is left. For 16
        // voices that is 0.598 + 0.402 * 0.368, about 0.746.
        EXPECT_NEAR(fresh.outputGain().voiceGain, target + (1.0 - target) * std::exp(-1.0), 2e-4) << voices;
        std::vector<float> longer(48000, 0.1f);
        std::vector<float> longerRight(48000, 0.1f);
        run(fresh, longer, longerRight, s, voices, random);
        // Another second brings the total to more than 17 time constants, so what remains is float
        // rounding and not glide.
        EXPECT_NEAR(fresh.outputGain().voiceGain, target, 1e-4) << voices;
    }
}

// The level gain follows the same one-pole law with 10 ms, checked downwards and upwards. The
// input is silence, so the test also shows that the gain advances without any signal.
TEST(EffectsChain, LevelGainGlidesWithTenMilliseconds) {
    struct LevelCase {
        float fromDb;
        float toDb;
        // True where the gain must end up bit-equal to its target, not merely close to it.
        bool landsExactly;
    };
    // The float one-pole stops moving once a step is below half a unit in the last place;
    // only for small gains is that inside the 1e-6 at which the gain lands on its target.
    const LevelCase cases[] = {{-3.0f, -23.0f, false}, {0.0f, -40.0f, true}, {-40.0f, 24.0f, false}};
    // At this rate 10 ms are exactly 441 frames, so one time constant ends on a block boundary.
    const float fs = 44100.0f;
    for (const LevelCase& c : cases) {
        EffectsChain chain;
        chain.prepare(fs, c.fromDb, dsp::detectSimdPath());
        const double start = std::pow(10.0, c.fromDb / 20.0);
        EXPECT_NEAR(chain.outputGain().levelGain, start, 1e-6 * start);
        ChainSettings s;
        s.levelDb = c.toDb;
        const double target = std::pow(10.0, c.toDb / 20.0);
        dsp::RandomGenerator random;
        std::vector<float> left(441, 0.0f);  // 10 ms
        std::vector<float> right(441, 0.0f);
        run(chain, left, right, s, 1, random, 441);
        // From -3 dB to -23 dB the gain runs from 0.708 to 0.071 and must stand near 0.305 here.
        // The tolerance scales with the larger end, as the cases span gains from 0.01 to about
        // 15.8.
        EXPECT_NEAR(chain.outputGain().levelGain, target + (start - target) * std::exp(-1.0),
                    2e-4 * std::max(start, target));
        std::vector<float> longer(44100, 0.0f);
        std::vector<float> longerRight(44100, 0.0f);
        run(chain, longer, longerRight, s, 1, random);
        EXPECT_NEAR(chain.outputGain().levelGain, target, 5e-5 * target);
        if (c.landsExactly) {
            // Compared with the chain's own float target; the double computed above could differ
            // from it in the last digits.
            EXPECT_EQ(chain.outputGain().levelGain, chain.outputGain().levelTarget);
        }
    }
}

TEST(EffectsChain, ResetPutsTheLevelGainOnItsValueWithoutAGlide) {
    EffectsChain chain;
    chain.prepare(48000.0f, -3.0f, dsp::detectSimdPath());
    chain.reset(6.0f);
    // 6 dB is a gain of about 1.995. No block has been processed since the reset, so a gain that
    // merely began to glide would still stand at 0.708.
    EXPECT_NEAR(chain.outputGain().levelGain, std::pow(10.0, 6.0 / 20.0), 1e-5);
    EXPECT_EQ(chain.outputGain().levelGain, chain.outputGain().levelTarget);
    EXPECT_EQ(chain.outputGain().voiceGain, 1.0f);
}

TEST(EffectsChain, SamplesBelowTheFlushLevelAreExactlyZero) {
    for (const ChainSettings& s : {ChainSettings{}, everythingOn()}) {
        EffectsChain chain;
        chain.prepare(44100.0f, s.levelDb, dsp::detectSimdPath());
        std::vector<float> left(44100);
        std::vector<float> right(44100);
        for (int i = 0; i < 44100; ++i) {
            // The left channel decays through the flush level of 1e-15 after about 8300 samples,
            // while the right one lies far below it from the start.
            left[i] = 1e-3f * std::exp(-i / 300.0f) * std::sin(0.05f * i);
            right[i] = 1e-20f * (i % 2 ? 1.0f : -1.0f);
        }
        dsp::RandomGenerator random;
        // The flavour noise would cover the silence this test looks for, so it is turned off even
        // for the settings with everything on.
        ChainSettings quiet = s;
        quiet.flavourNoisePercent = 0.0f;
        quiet.flavourMode = 0.0f;
        run(chain, left, right, quiet, 1, random);
        int zeros = 0;
        for (int i = 0; i < 44100; ++i) {
            ASSERT_TRUE(left[i] == 0.0f || std::fabs(left[i]) >= 1e-15f) << i;
            ASSERT_TRUE(right[i] == 0.0f || std::fabs(right[i]) >= 1e-15f) << i;
            zeros += right[i] == 0.0f;
        }
        // Shows that flushing really took place; the checks in the loop would also pass if no
        // sample ever became zero.
        EXPECT_GT(zeros, 0);
    }
}

TEST(EffectsChain, CachesDesignOnlyOnChangeAndAfterEveryResetOrRateChange) {
    EffectsChain chain;
    chain.prepare(44100.0f, -3.0f, dsp::detectSimdPath());
    ChainSettings s = everythingOn();
    dsp::RandomGenerator random;
    std::vector<float> left(1280, 0.0f);
    std::vector<float> right(1280, 0.0f);
    run(chain, left, right, s, 1, random);

    // Order of the counts: tone filters, flavour, equaliser, reverb send, delay bell. The expected
    // vectors below depend on it.
    const auto counts = [&] {
        return std::vector<int>{chain.toneFilters().designCount(), chain.flavour().designCount(),
                                chain.equaliser().designCount(), chain.reverbSend().designCount(),
                                chain.delayEngine().delay().bellDesignCount()};
    };
    const std::vector<int> afterFirst = counts();
    // The run was ten blocks of 128 frames with constant settings, yet each design was made only
    // once; the tone filters count three designs per round.
    EXPECT_EQ(afterFirst, (std::vector<int>{3, 1, 1, 1, 1}));
    run(chain, left, right, s, 1, random);
    EXPECT_EQ(counts(), afterFirst);

    s.eqHighMidDb = 2.5f;
    s.reverbLowCutHz = 300.0f;
    run(chain, left, right, s, 1, random);
    // One equaliser gain and the reverb low cut changed, so just those two counters go from 1 to
    // 2.
    EXPECT_EQ(counts(), (std::vector<int>{3, 1, 2, 2, 1}));

    chain.reset(s.levelDb);
    run(chain, left, right, s, 1, random);
    // A reset makes the tone filters, flavour, equaliser and reverb send design again, three more
    // for the tone filters and one for each of the others. The delay bell keeps its design, so its
    // count stays at 1.
    EXPECT_EQ(counts(), (std::vector<int>{6, 2, 3, 3, 1}));

    // A new rate: every cached design is made for it before the first block is heard.
    const float fs = 16000.0f;
    chain.prepare(fs, s.levelDb, dsp::detectSimdPath());
    run(chain, left, right, s, 1, random, 64);
    const auto& eq = chain.equaliser();
    // The high shelf's usual 8000 Hz corner is limited to 0.49 of the rate, here 7840 Hz.
    // Coefficients left over from 44100 Hz would miss this value.
    EXPECT_NEAR(test::magnitude(eq.band(0, 3).coefficients, 7000.0, fs),
                test::cookbookMagnitude(Form::HighShelf, 0.49 * fs, fs, 1.4, s.eqHighDb, 7000.0), 1e-4);
    EXPECT_NEAR(test::magnitude(chain.toneFilters().channel(1).cleanShelf.coefficients, 6000.0, fs),
                test::cookbookMagnitude(Form::HighShelf, 5500.0, fs, 1.4, -9.0, 6000.0), 1e-4);
    // At its corner this highpass must pass 0.707 of the amplitude, which is -3 dB.
    EXPECT_NEAR(test::magnitude(chain.toneFilters().channel(0).highpass.coefficients, 117.0, fs), 1.4142 / 2, 1e-3);
    EXPECT_NEAR(test::magnitude(chain.flavour().channel(0).lowpass.coefficients, 7000.0, fs),
                test::cookbookMagnitude(Form::Lowpass, 7500.0, fs, 1.4, 0.0, 7000.0), 1e-4);
    // The 300 Hz are the reverbLowCutHz set earlier in this test, so the changed setting must
    // survive both the reset and the new rate.
    EXPECT_NEAR(test::magnitude(chain.reverbSend().lowCut(1).coefficients, 300.0, fs), 1.4142 / 2, 1e-3);
    // With delayBellGainPercent at 50 the bell is expected to be neutral, a gain of 1 at 1200 Hz.
    EXPECT_NEAR(test::magnitude(chain.delayEngine().delay().path(0).bell.coefficients, 1200.0, fs), 1.0, 1e-4);
}

// Every stage carries its state across calls, so the way a signal is cut into blocks
// changes nothing.
TEST(EffectsChain, BlockSizeDoesNotChangeTheResult) {
    const ChainSettings s = everythingOn();
    std::vector<float> reference;
    // 3000 frames do not divide evenly by 128 or 37, so short last blocks are covered too, down to
    // single frames. The first size supplies the reference.
    for (int blockSize : {1000, 128, 37, 1}) {
        EffectsChain chain;
        chain.prepare(48000.0f, s.levelDb, dsp::detectSimdPath());
        std::vector<float> left = test::noise(3000, 0.7f, 63);
        std::vector<float> right = test::noise(3000, 0.7f, 64);
        // A fresh generator for each size draws the same noise sequence; a shared one would make
        // the flavour noise differ between runs.
        dsp::RandomGenerator random;
        run(chain, left, right, s, 3, random, blockSize);
        left.insert(left.end(), right.begin(), right.end());
        if (reference.empty()) {
            reference = left;
        } else {
            // Exact equality on purpose: a tolerance would hide state that is updated per block
            // instead of per sample.
            EXPECT_EQ(left, reference) << blockSize;
        }
    }
}

TEST(EffectsChain, LongBlocksPassTheReverbInChunks) {
    ChainSettings s;
    s.reverbOn = 1.0f;
    s.reverbMixPercent = 100.0f;
    EffectsChain chunked;
    EffectsChain whole;
    chunked.prepare(44100.0f, s.levelDb, dsp::detectSimdPath());
    whole.prepare(44100.0f, s.levelDb, dsp::detectSimdPath());
    std::vector<float> a = test::noise(5000, 0.5f, 65);
    std::vector<float> b = a;
    std::vector<float> ar = test::noise(5000, 0.5f, 66);
    std::vector<float> br = ar;
    dsp::RandomGenerator r1;
    dsp::RandomGenerator r2;
    // One call with all 5000 frames against fifty calls of 100. Each chain has its own generator,
    // so both start from the same random state.
    whole.process(a.data(), ar.data(), 5000, s, 1, r1);
    run(chunked, b, br, s, 1, r2, 100);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ar, br);
}

// Nothing reads the chain's output back, so a chain whose reverb had a long tail when it
// was switched off sounds, once switched on again, exactly like one whose reverb never
// ran: neither the lines nor the send's low-cut keep anything of the old signal.
TEST(EffectsChain, ReverbSwitchedOffAndOnStartsFromSilence) {
    ChainSettings on;
    on.reverbOn = 1.0f;
    on.reverbMixPercent = 100.0f;
    // Far longer than the gap below, which is 128 frames or about 3 ms, so an old tail could not
    // have died away by itself.
    on.reverbTimeSeconds = 8.0f;
    ChainSettings off = on;
    off.reverbOn = 0.0f;

    std::vector<float> before[2];
    std::vector<float> after[2];
    // Pass 0 never runs the reverb before the gap, pass 1 fills it first. Everything else, seeds
    // included, is identical, so any later difference must come from the old tail.
    for (int withTail = 0; withTail < 2; ++withTail) {
        EffectsChain chain;
        chain.prepare(44100.0f, on.levelDb, dsp::detectSimdPath());
        dsp::RandomGenerator random;
        std::vector<float> left = test::noise(8192, 0.8f, 67);
        std::vector<float> right = test::noise(8192, 0.8f, 68);
        run(chain, left, right, withTail ? on : off, 1, random);
        before[withTail] = left;
        std::vector<float> gapLeft(128, 0.0f);
        std::vector<float> gapRight(128, 0.0f);
        run(chain, gapLeft, gapRight, off, 1, random);
        std::vector<float> laterLeft = test::noise(8192, 0.3f, 69);
        std::vector<float> laterRight = test::noise(8192, 0.3f, 70);
        run(chain, laterLeft, laterRight, on, 1, random);
        laterLeft.insert(laterLeft.end(), laterRight.begin(), laterRight.end());
        after[withTail] = laterLeft;
    }
    const auto largestDifference = [](const std::vector<float>& a, const std::vector<float>& b) {
        float d = 0.0f;
        for (size_t i = 0; i < a.size(); ++i) {
            d = std::max(d, std::fabs(a[i] - b[i]));
        }
        return d;
    };
    // Without this guard the equality below would also hold if the reverb had never sounded.
    EXPECT_GT(largestDifference(before[0], before[1]), 0.1f);  // the tail was there
    EXPECT_EQ(after[0], after[1]);                             // and does not come back
}

// Three calls must be refused: on an unprepared chain, with the same buffer for both channels, and
// with zero frames.
TEST(EffectsChain, LeavesTheBuffersAloneWhenItCannotRun) {
    std::vector<float> left = test::noise(128, 0.5f, 69);
    const std::vector<float> in = left;
    dsp::RandomGenerator random;
    EffectsChain unprepared;
    unprepared.process(left.data(), left.data() + 64, 64, everythingOn(), 1, random);
    EXPECT_EQ(left, in);

    EffectsChain chain;
    chain.prepare(44100.0f, 0.0f, dsp::detectSimdPath());
    chain.process(left.data(), left.data(), 128, everythingOn(), 1, random);  // one buffer for both
    EXPECT_EQ(left, in);
    chain.process(left.data(), left.data() + 64, 0, everythingOn(), 1, random);
    EXPECT_EQ(left, in);
    // The settings ask for flavour noise, so an untouched seed shows that the refused calls
    // returned before drawing a random number.
    EXPECT_EQ(random.state, dsp::RandomGenerator::kSeed);
}

TEST(EffectsChain, ProcessingAllocatesNothing) {
    EffectsChain chain;
    chain.prepare(48000.0f, -3.0f, dsp::detectSimdPath());
    std::vector<float> left = test::noise(48000, 0.9f, 70);
    std::vector<float> right = test::noise(48000, 0.9f, 71);
    dsp::RandomGenerator random;
    ChainSettings s = everythingOn();
    // Counting starts only once the buffers, the chain and its lines exist, so whatever is counted
    // comes from the calls below.
    test::startCounting();
    for (int start = 0; start + 128 <= 48000; start += 128) {
        // The switches change at different intervals, reverb every 4096 frames and delay every
        // 6144, so all four on and off combinations occur. The high band moves every 1024 frames,
        // which brings filter redesigns into the counted stretch.
        s.reverbOn = (start / 4096) % 2 ? 1.0f : 0.0f;
        s.delayOn = (start / 6144) % 2 ? 1.0f : 0.0f;
        s.eqHighDb = static_cast<float>((start / 1024) % 5);
        chain.process(left.data() + start, right.data() + start, 128, s, 8, random);
    }
    chain.reset(-3.0f);
    // A block much longer than the usual 128 frames, right after a reset, must not need extra
    // memory either.
    chain.process(left.data(), right.data(), 4096, s, 8, random);
    // Preparing again at the same rate reuses the lines.
    chain.prepare(48000.0f, -3.0f, dsp::detectSimdPath());
    EXPECT_EQ(test::stopCounting(), 0u);
}

}  // namespace
}  // namespace spoolcraft::test

namespace spoolcraft::test {
namespace {

// Preparing may run on the audio thread: without memory for the lines it must not throw,
// and the chain goes on without delay and reverb.
TEST(EffectsChain, PreparesWithoutMemoryForTheLinesAndRunsWithoutSpaceEffects) {
    EffectsChain chain;
    // Failure is limited to the prepare call, as the vectors built further down need working
    // allocations.
    test::failAllocations(true);
    EXPECT_NO_THROW(chain.prepare(48000.0f, -3.0f, dsp::detectSimdPath()));
    test::failAllocations(false);
    // The chain itself counts as prepared although its delay and reverb engines do not; callers
    // must not take one for the other.
    EXPECT_TRUE(chain.prepared());
    EXPECT_FALSE(chain.delayEngine().prepared());
    EXPECT_FALSE(chain.reverbEngine().prepared());

    std::vector<float> left = test::noise(4096, 0.9f, 72);
    std::vector<float> right = test::noise(4096, 0.9f, 73);
    dsp::RandomGenerator random;
    // The settings still request delay and reverb, so processing has to pass over the missing
    // engines and keep the rest running.
    run(chain, left, right, everythingOn(), 4, random);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float v) { return std::isfinite(v) && std::fabs(v) < 1.0f; }));

    // With memory back, the next prepare brings the space effects back.
    chain.prepare(48000.0f, -3.0f, dsp::detectSimdPath());
    EXPECT_TRUE(chain.delayEngine().prepared());
    EXPECT_TRUE(chain.reverbEngine().prepared());
}

}  // namespace
}  // namespace spoolcraft::test
