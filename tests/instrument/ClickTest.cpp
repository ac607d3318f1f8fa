// Key clicks through the shipped plug-in. Flute keys without a tape get no voice but still
// click, and keys 66 to 70 have silent tapes: a voice that adds nothing, so its key-off
// click is heard alone. Every click holds 16384 (half of full scale), and a click lands in
// both sides at once, so a mono block hears gain * 0.5.
#include <string>
#include <vector>

#include "tests/instrument/PlayingTest.h"

namespace spoolcraft::test {
namespace {

using namespace tapes;

constexpr int kNoTapeKey = 50;
constexpr int kSilentKey = 66;
constexpr double kClickRead = kClickValue / 32768.0;

class Clicks : public PlayingTest {
protected:
    void SetUp() override {
        PlayingTest::SetUp();
        set(kModel, "Flute");
        set(kModelB, "Flute");
    }
};

struct KeyOnCase {
    const char* name;
    const char* keyOn;
    int levelPercent;
    int velocity;
    double gain;
};

class KeyOnClick : public Clicks, public ::testing::WithParamInterface<KeyOnCase> {};

TEST_P(KeyOnClick, SoundsWithTheVelocityAndLevelLaw) {
    const KeyOnCase c = GetParam();
    set(kKeyOn, c.keyOn);
    set(kKeyOnLevel, std::to_string(c.levelPercent));
    const std::vector<float> out = play(100, {{0, noteOn(0, kNoTapeKey, static_cast<uint8_t>(c.velocity))}});
    const double expected = c.gain * kClickRead;
    if (c.gain > 0.0) {
        EXPECT_NEAR(c.gain, laws::keyOnClickGain(c.velocity, c.levelPercent), 1e-6);
    }
    for (int f = 0; f < 100; ++f) ASSERT_NEAR(out[static_cast<size_t>(f)], expected, floatTolerance(expected)) << f;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyOnClick,
    ::testing::Values(KeyOnCase{"FullLevelFullVelocity", "On", 100, 127, 0.5},
                      KeyOnCase{"FullLevelVelocityOne", "On", 100, 1, (0.4 / 127.0 + 0.6) * 0.5},
                      KeyOnCase{"DefaultLevel", "On", 35, 100, (100 * 0.4 / 127.0 + 0.6) * 0.35 * 0.35 * 0.5},
                      KeyOnCase{"HalfLevel", "On", 50, 64, (64 * 0.4 / 127.0 + 0.6) * 0.25 * 0.5},
                      KeyOnCase{"SwitchedOff", "Off", 100, 127, 0.0}, KeyOnCase{"LevelZero", "On", 0, 127, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

struct KeyOffCase {
    const char* name;
    int key;
    const char* keyOff;
    int levelPercent;
    bool pedal;
    double gain;
};

class KeyOffClick : public Clicks, public ::testing::WithParamInterface<KeyOffCase> {};

TEST_P(KeyOffClick, SoundsWhenAVoiceWithATapeIsReleased) {
    const KeyOffCase c = GetParam();
    set(kKeyOff, c.keyOff);
    set(kKeyOffLevel, std::to_string(c.levelPercent));
    const auto key = static_cast<uint8_t>(c.key);
    std::vector<TimedMessage> messages = {{0, noteOn(0, key, 127)}, {200, noteOff(0, key)}};
    if (c.pedal) messages.insert(messages.begin(), {0, controlChange(0, 64, 127)});
    const std::vector<float> out = play(300, messages);
    for (int f = 0; f < 200; ++f) ASSERT_EQ(out[static_cast<size_t>(f)], 0.0f) << f;
    const double expected = c.gain * kClickRead;
    if (c.gain > 0.0) {
        EXPECT_NEAR(c.gain, laws::keyOffClickGain(c.levelPercent), 1e-9);
    }
    for (int f = 200; f < 300; ++f) ASSERT_NEAR(out[static_cast<size_t>(f)], expected, floatTolerance(expected)) << f;
}

INSTANTIATE_TEST_SUITE_P(Table, KeyOffClick,
                         ::testing::Values(KeyOffCase{"FullLevel", kSilentKey, "On", 100, false, 0.3},
                                           KeyOffCase{"DefaultLevel", kSilentKey, "On", 25, false, 0.25 * 0.25 * 0.3},
                                           KeyOffCase{"WhileThePedalHoldsTheNote", kSilentKey, "On", 50, true, 0.075},
                                           KeyOffCase{"SwitchedOff", kSilentKey, "Off", 100, false, 0.0},
                                           KeyOffCase{"LevelZero", kSilentKey, "On", 0, false, 0.0},
                                           KeyOffCase{"NoVoiceNoClick", kNoTapeKey, "On", 100, false, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Nine clicks in one block: eight players take the first eight, and the ninth replaces the
// player drawn from the instrument's generator. The generator starts at 12345 in a new
// instance and, with no voice sounding in mono blocks, only the clicks draw from it: one
// draw picks each click ((s >> 8) & 7 gives click k + 1, 100 * (k + 1) samples), one more
// picks the player to cut off.
TEST_F(Clicks, NinthClickReplacesARandomPlayer) {
    set(kKeyOnLevel, "100");
    set(kKeyOn, "On");
    std::vector<TimedMessage> messages;
    for (int i = 0; i < 9; ++i) messages.push_back({0, noteOn(0, static_cast<uint8_t>(43 + i), 127)});
    const std::vector<float> out = play(1000, messages);

    uint32_t state = 12345;
    const auto draw = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) & 7u);
    };
    int length[8];
    for (int& l : length) l = clickSamples(draw() + 1);
    const int ninth = clickSamples(draw() + 1);
    length[draw()] = ninth;

    const double perClick = 0.5 * kClickRead;
    for (int f = 0; f < 1000; ++f) {
        int playing = 0;
        for (int l : length) playing += f < l ? 1 : 0;
        ASSERT_NEAR(out[static_cast<size_t>(f)], playing * perClick, 1e-6) << "frame " << f;
    }
    EXPECT_NEAR(out[0], 8 * perClick, 1e-6) << "eight players at most";
}

}  // namespace
}  // namespace spoolcraft::test
