/*
 * Checks the clicks a key makes on being pressed and lifted: which click tape is picked, at what
 * gain, from which model and in which of the eight players. A shared fixture loads models 0 and 3
 * with click tapes that differ, then the tests press or lift keys and look into the engine's
 * players. The random generator's state ties this together: tests save it before a key event and
 * replay the same steps to know which tape or player must come up, so the order of the draws is
 * itself under test.
 */
#include "EngineFixture.h"
#include "dsp/Rounding.h"

namespace spoolcraft::test {
namespace {

class Clicks : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        for (int model : {0, 3}) {
            tapes.fillNotes(model, constantTape(4000, 1000, 3000, 2000, 100));
            // Every click tape has its own length and value, so a player shows which one it got.
            for (int k = 1; k <= kClickCount; ++k)
                tapes.set(model).clickSlot(k) = constantTape(100 + k, static_cast<int16_t>(1000 * k + model));
            tapes.setReady(model);
        }
        notes.polyphony = 40;
        notes.keyOnClick = true;
        notes.keyOffClick = true;
    }
    // Replays the one draw that picks a click: bits 8 to 10 of the new state give 0 to 7, plus 1
    // for the slot, so 0x500 gives slot 6. The state must be saved just before the key event, as
    // each draw moves the generator on.
    const TapeSlot* expectedClick(int model, uint32_t stateBefore) {
        return &tapes.set(model).clickSlot(static_cast<int>((nextState(stateBefore) >> 8) & 7u) + 1);
    }
};

struct KeyOnGainCase {
    float levelPercent;
    float keyOn;
    int velocity;
    double gain;  // negative: no click
};

class KeyOnClickGain : public Clicks, public ::testing::WithParamInterface<KeyOnGainCase> {};

// The gain is (velocity x 0.4 / 127 + 0.6) x level squared x 0.5. Velocity 127 at 100 % gives 1 x
// 1 x 0.5 = 0.5; velocity 100 at 35 % gives 0.915 x 0.1225 x 0.5 = 0.056. A level of 0 starts no
// player at all.
TEST_P(KeyOnClickGain, FollowsLevelSquaredAndVelocity) {
    const KeyOnGainCase c = GetParam();
    notes.keyOnLevelPercent = c.levelPercent;
    notes.keyOnClick = dsp::switchOn(c.keyOn);
    const uint32_t before = random.state;
    press(60, c.velocity);
    if (c.gain < 0.0) {
        EXPECT_EQ(busyClickPlayers(), 0);
        return;
    }
    ASSERT_EQ(busyClickPlayers(), 1);
    EXPECT_EQ(engine.clickPlayers[0].tape, expectedClick(0, before));
    EXPECT_EQ(engine.clickPlayers[0].index, 0);
    EXPECT_NEAR(engine.clickPlayers[0].gain, c.gain, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyOnClickGain,
                         ::testing::Values(KeyOnGainCase{100.0f, 1.0f, 127, 0.5},
                                           KeyOnGainCase{100.0f, 1.0f, 1, (0.4 / 127.0 + 0.6) * 0.5},
                                           KeyOnGainCase{35.0f, 1.0f, 100, (40.0 / 127.0 + 0.6) * 0.35 * 0.35 * 0.5},
                                           KeyOnGainCase{0.0f, 1.0f, 127, -1.0}, KeyOnGainCase{100.0f, 0.0f, 127, -1.0},
                                           KeyOnGainCase{100.0f, 0.49f, 127, -1.0},
                                           KeyOnGainCase{100.0f, 0.5f, 127, 0.5}));

struct KeyOffGainCase {
    float levelPercent;
    float keyOff;
    double gain;
};

class KeyOffClickGain : public Clicks, public ::testing::WithParamInterface<KeyOffGainCase> {};

// The full gain is 0.3, and a level of 25 % gives 0.3 x 0.25 squared = 0.01875.
TEST_P(KeyOffClickGain, FollowsLevelSquared) {
    const KeyOffGainCase c = GetParam();
    notes.keyOnClick = false;
    notes.keyOffLevelPercent = c.levelPercent;
    notes.keyOffClick = dsp::switchOn(c.keyOff);
    press(60);
    // Saved after the press, because starting the note draws from the same generator.
    const uint32_t before = random.state;
    lift(60);
    if (c.gain < 0.0) {
        EXPECT_EQ(busyClickPlayers(), 0);
        return;
    }
    ASSERT_EQ(busyClickPlayers(), 1);
    EXPECT_EQ(engine.clickPlayers[0].tape, expectedClick(0, before));
    EXPECT_NEAR(engine.clickPlayers[0].gain, c.gain, 1e-7);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyOffClickGain,
                         ::testing::Values(KeyOffGainCase{100.0f, 1.0f, 0.3}, KeyOffGainCase{25.0f, 1.0f, 0.01875},
                                           KeyOffGainCase{0.0f, 1.0f, -1.0}, KeyOffGainCase{100.0f, 0.0f, -1.0}));

struct ClickModelCase {
    bool readyA, readyB;
    float blendPercent;
    int keyOnModel;   // -1: no click
    int keyOffModel;  // -1: no click
};

class ClickModel : public Clicks, public ::testing::WithParamInterface<ClickModelCase> {};

// The key-on click falls back to the ready sound; the key-off click follows the blend alone.
TEST_P(ClickModel, FollowsTheBlend) {
    const ClickModelCase c = GetParam();
    tapes.library.ready[0].store(c.readyA ? 1 : 0);
    tapes.library.ready[3].store(c.readyB ? 1 : 0);
    notes.blendPercent = c.blendPercent;
    uint32_t before = random.state;
    press(60);
    if (c.keyOnModel < 0) {
        EXPECT_EQ(busyClickPlayers(), 0);
    } else {
        ASSERT_EQ(busyClickPlayers(), 1);
        EXPECT_EQ(engine.clickPlayers[0].tape, expectedClick(c.keyOnModel, before));
    }
    // Frees the player the key-on click took, so the count below is of the key-off click alone and
    // that click lands in player 0.
    engine.clickPlayers[0].tape = nullptr;
    before = random.state;
    lift(60);
    if (c.keyOffModel < 0) {
        EXPECT_EQ(busyClickPlayers(), 0);
    } else {
        ASSERT_EQ(busyClickPlayers(), 1);
        EXPECT_EQ(engine.clickPlayers[0].tape, expectedClick(c.keyOffModel, before));
    }
}

// Model 3 takes over from a blend of 50. With model 0 not ready and a blend of 0, the press falls
// back to model 3, while the lift stays with 0 and makes no click.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClickModel,
    ::testing::Values(ClickModelCase{true, true, 0.0f, 0, 0}, ClickModelCase{true, true, 49.0f, 0, 0},
                      ClickModelCase{true, true, 50.0f, 3, 3}, ClickModelCase{false, true, 0.0f, 3, -1},
                      ClickModelCase{true, false, 100.0f, 0, -1}, ClickModelCase{false, true, 100.0f, 3, 3}));

TEST_F(Clicks, KeyOffClickSoundsWhileThePedalHoldsTheNote) {
    notes.keyOnClick = false;
    pedal(true);
    press(60);
    lift(60);
    EXPECT_EQ(busyClickPlayers(), 1);
}

TEST_F(Clicks, EveryReleasedVoiceOfTheKeyClicks) {
    notes.keyOnClick = false;
    press(60);
    press(60);
    lift(60);
    EXPECT_EQ(busyClickPlayers(), 2);
}

TEST_F(Clicks, KeyOnClickSoundsAlsoWhenTheNoteGetsNoTape) {
    // With this slot empty and model 3 not ready, neither side of the blend has a tape for key 60.
    tapes.set(0).noteSlot(60) = TapeSlot{};
    tapes.library.ready[3].store(0);
    press(60);
    EXPECT_EQ(engine.activeVoiceCount(), 0);
    EXPECT_EQ(busyClickPlayers(), 1);
}

TEST_F(Clicks, NinthClickReplacesARandomPlayer) {
    uint32_t state = random.state;
    for (int i = 0; i < 8; ++i) {
        press(50 + i, 10 + i);
        state = nextState(nextState(nextState(state)));  // click, then the two tape phases
    }
    ASSERT_EQ(busyClickPlayers(), 8);
    ASSERT_EQ(random.state, state);
    // With the players full, a press draws the click first and then the player it replaces; the
    // two tape phases follow, four draws in all.
    const uint32_t clickDraw = nextState(state);
    const uint32_t playerDraw = nextState(clickDraw);
    press(70, 127);
    const ClickPlayer& replaced = engine.clickPlayers[(playerDraw >> 8) & 7u];
    EXPECT_EQ(replaced.tape, &tapes.set(0).clickSlot(static_cast<int>((clickDraw >> 8) & 7u) + 1));
    EXPECT_EQ(replaced.index, 0);
    EXPECT_NEAR(replaced.gain, (127 * 0.4 / 127 + 0.6) * 0.35 * 0.35 * 0.5, 1e-6);
    EXPECT_EQ(busyClickPlayers(), 8);
    EXPECT_EQ(random.state, nextState(nextState(playerDraw)));
}

TEST_F(Clicks, TooShortClickIsSkippedButDrawn) {
    // A tape of 7 samples is too short to start a player, yet the press still uses three draws, so
    // the random sequence stays the same as with a click that sounds.
    for (int k = 1; k <= kClickCount; ++k) tapes.set(0).clickSlot(k) = constantTape(7, 1000);
    const uint32_t before = random.state;
    press(60);
    EXPECT_EQ(busyClickPlayers(), 0);
    EXPECT_EQ(random.state, nextState(nextState(nextState(before))));
}

TEST_F(Clicks, ClickPlaysItsWholeTapeOnceIntoBothSides) {
    for (int k = 1; k <= kClickCount; ++k) tapes.set(0).clickSlot(k) = constantTape(100, 10000);
    tapes.set(0).noteSlot(60) = TapeSlot{};  // the click alone
    tapes.library.ready[3].store(0);
    notes.keyOnLevelPercent = 100.0f;
    press(60, 127);
    const StereoBlock out = play(150);
    // Gain 0.5 at full level and velocity, times half of 10000 / 32768: about 0.0763 on each side.
    const float expected = 0.5f * (0.5f * 10000.0f / 32768.0f);
    for (int f = 0; f < 100; ++f) {
        ASSERT_EQ(out.left[static_cast<size_t>(f)], expected) << f;
        ASSERT_EQ(out.right[static_cast<size_t>(f)], expected) << f;
    }
    for (int f = 100; f < 150; ++f) ASSERT_EQ(out.left[static_cast<size_t>(f)], 0.0f) << f;
    EXPECT_EQ(busyClickPlayers(), 0);
}

}  // namespace
}  // namespace spoolcraft::test
