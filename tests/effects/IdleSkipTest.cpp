// The chain's idle skip: a chain that skips resting blocks against one that renders every
// block, fed the same script of notes (noise bursts with active voices), silences and
// setting changes. Their outputs and random generators must agree bit for bit, before and
// after every rest, and the skipping one must really skip once the tails have died away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "ClosedForm.h"
#include "effects/chain/EffectsChain.h"

namespace spoolcraft::test {
namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

ChainSettings idleSettings() {
    ChainSettings s;
    s.compressorOn = true;
    s.equaliserOn = true;
    s.eqLowDb = 6.0f;
    s.delayOn = true;
    s.reverbOn = true;
    return s;
}

// One step of a script: a number of blocks, with or without a sounding note, and an
// optional settings change at its start.
struct Step {
    int blocks;
    bool note;
    std::function<void(ChainSettings&)> change;
};

struct Scenario {
    const char* name;
    ChainSettings settings;
    std::vector<Step> steps;
    bool expectRest;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

struct Played {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<int> restingAfterBlock;
    uint32_t randomState;
};

Played play(const Scenario& scenario, bool skip) {
    auto chain = std::make_unique<EffectsChain>();
    chain->prepare(kRate, scenario.settings.levelDb, dsp::detectSimdPath());
    chain->setIdleSkip(skip);
    ChainSettings s = scenario.settings;
    dsp::RandomGenerator random;
    Played out;
    uint32_t seed = 1;
    for (const Step& step : scenario.steps) {
        if (step.change) {
            step.change(s);
        }
        for (int b = 0; b < step.blocks; ++b) {
            std::vector<float> l(kBlock, 0.0f);
            std::vector<float> r(kBlock, 0.0f);
            if (step.note) {
                l = test::noise(kBlock, 0.5f, seed++);
                r = test::noise(kBlock, 0.5f, seed++);
            }
            chain->process(l.data(), r.data(), kBlock, s, step.note ? 3 : 0, random);
            out.left.insert(out.left.end(), l.begin(), l.end());
            out.right.insert(out.right.end(), r.begin(), r.end());
            out.restingAfterBlock.push_back(chain->restingBlocks());
        }
    }
    out.randomState = random.state;
    return out;
}

int blocksOf(float seconds) { return static_cast<int>(seconds * kRate / kBlock); }

class IdleSkipTest : public testing::TestWithParam<Scenario> {};

TEST_P(IdleSkipTest, SkippingChangesNothingAndHappensOnlyOnceTheTailsHaveDied) {
    const Scenario& scenario = GetParam();
    const Played skipping = play(scenario, true);
    const Played rendering = play(scenario, false);
    ASSERT_EQ(skipping.left.size(), rendering.left.size());
    for (size_t i = 0; i < skipping.left.size(); ++i) {
        ASSERT_EQ(skipping.left[i], rendering.left[i]) << "frame " << i;
        ASSERT_EQ(skipping.right[i], rendering.right[i]) << "frame " << i;
    }
    EXPECT_EQ(skipping.randomState, rendering.randomState);
    // Both find the same blocks at rest; each of them renders exact silence in the chain
    // that does render it, so nothing was cut short.
    EXPECT_EQ(skipping.restingAfterBlock, rendering.restingAfterBlock);
    int previous = 0;
    for (size_t b = 0; b < rendering.restingAfterBlock.size(); ++b) {
        if (rendering.restingAfterBlock[b] > previous) {
            for (int i = 0; i < kBlock; ++i) {
                ASSERT_EQ(rendering.left[b * kBlock + i], 0.0f) << "block " << b;
                ASSERT_EQ(rendering.right[b * kBlock + i], 0.0f) << "block " << b;
            }
        }
        previous = rendering.restingAfterBlock[b];
    }
    if (scenario.expectRest) {
        EXPECT_GT(skipping.restingAfterBlock.back(), 0);
    } else {
        EXPECT_EQ(skipping.restingAfterBlock.back(), 0);
    }
}

ChainSettings with(std::function<void(ChainSettings&)> change) {
    ChainSettings s = idleSettings();
    change(s);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, IdleSkipTest,
    testing::Values(
        Scenario{"SilenceThenNote", idleSettings(), {{blocksOf(1.0f), false, {}}, {blocksOf(0.5f), true, {}}}, true},
        // The reverb and the delay ring on after the note; a second note comes after rest.
        Scenario{"TailsDieThenNote",
                 with([](ChainSettings& s) {
                     s.reverbTimeSeconds = 1.0f;
                     s.delayTimeMs = 150.0f;
                 }),
                 {{blocksOf(0.3f), true, {}}, {blocksOf(10.0f), false, {}}, {blocksOf(0.3f), true, {}}},
                 true},
        // A long reverb, a long delay feedback: resting comes late, if at all, never early.
        Scenario{"LongTails",
                 with([](ChainSettings& s) {
                     s.reverbTimeSeconds = 8.0f;
                     s.delayFeedbackPercent = 90.0f;
                     s.delayTimeMs = 2000.0f;
                 }),
                 {{blocksOf(0.2f), true, {}}, {blocksOf(6.0f), false, {}}, {blocksOf(0.2f), true, {}}},
                 false},
        // Changes while resting: glides and switches wake the chain for as long as they move.
        Scenario{"ChangesWhileResting",
                 idleSettings(),
                 {{blocksOf(1.0f), false, {}},
                  {blocksOf(0.5f), false, [](ChainSettings& s) { s.levelDb = 6.0f; }},
                  {blocksOf(0.5f), false, [](ChainSettings& s) { s.delayTimeMs = 900.0f; }},
                  {blocksOf(0.5f), false, [](ChainSettings& s) { s.delayMixPercent = 80.0f; }},
                  {blocksOf(0.5f), false, [](ChainSettings& s) { s.reverbOn = false; }},
                  {blocksOf(0.5f), false, [](ChainSettings& s) { s.compressorThresholdDb = -40.0f; }},
                  {blocksOf(0.5f), false,
                   [](ChainSettings& s) {
                       s.reverbOn = true;
                       s.compressorOn = false;
                       s.eqHighDb = 9.0f;
                   }},
                  {blocksOf(0.3f), true, {}}},
                 true},
        Scenario{"DriveOnlyRests",
                 with([](ChainSettings& s) { s.flavourDrivePercent = 60.0f; }),
                 {{blocksOf(0.2f), true, {}}, {blocksOf(10.0f), false, {}}, {blocksOf(0.2f), true, {}}},
                 true},
        // A flavour mode's noise and hiss are part of the sound and draw from the generator.
        Scenario{"FlavourModeKeepsAwake",
                 with([](ChainSettings& s) { s.flavourMode = 1; }),
                 {{blocksOf(0.1f), true, {}}, {blocksOf(2.0f), false, {}}},
                 false},
        Scenario{"HissKeepsAwake",
                 with([](ChainSettings& s) { s.flavourNoisePercent = 10.0f; }),
                 {{blocksOf(2.0f), false, {}}},
                 false}),
    [](const testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// Asleep, the chain writes nothing but the silence it was given, block after block.
TEST(IdleSkip, RestingBlocksAreSilentAndCostNoRandomDraws) {
    auto chain = std::make_unique<EffectsChain>();
    const ChainSettings s = idleSettings();
    chain->prepare(kRate, s.levelDb, dsp::detectSimdPath());
    dsp::RandomGenerator random;
    std::vector<float> l(kBlock);
    std::vector<float> r(kBlock);
    for (int b = 0; b < blocksOf(1.0f); ++b) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        chain->process(l.data(), r.data(), kBlock, s, 0, random);
    }
    EXPECT_GT(chain->restingBlocks(), blocksOf(0.5f));
    EXPECT_EQ(random.state, dsp::RandomGenerator::kSeed);
    EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](float v) { return v == 0.0f; }));
}

}  // namespace
}  // namespace spoolcraft::test
