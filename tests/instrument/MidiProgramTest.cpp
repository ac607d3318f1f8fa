// Program selection by MIDI through the shipped plug-in: controller 3 and program change
// apply a factory program's values at once, tell the host nothing and reset nothing, so a
// held note keeps sounding; the next note plays the new program.
#include <string>
#include <utility>
#include <vector>

#include "tests/instrument/PlayingTest.h"

namespace spoolcraft::test {
namespace {

using namespace tapes;

struct ProgramCase {
    const char* name;
    MidiMessage message;
    int program;  // -1: the message is ignored
    std::vector<std::pair<ParameterIndex, const char*>> shows;
    int16_t nextNoteReads;  // what key 62 reads afterwards
};

class MidiProgram : public PlayingTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(MidiProgram, ChangesTheValuesAndLeavesTheSoundPlaying) {
    const ProgramCase& c = GetParam();
    std::vector<float> before(57);
    for (int i = 0; i < 57; ++i) before[static_cast<size_t>(i)] = host.getParameter(i);
    host.clearCalls();

    constexpr int kNextNote = 1000;
    constexpr int kFrames = 5000;
    const std::vector<float> out =
        play(kFrames, {{0, noteOn(0, 60, 127)}, {300, c.message}, {kNextNote, noteOn(0, 62, 127)}});

    EXPECT_EQ(host.countCalls(vst::audioMasterAutomate), 0u);
    EXPECT_EQ(host.countCalls(vst::audioMasterUpdateDisplay), 0u);
    EXPECT_EQ(host.dispatch(vst::effGetProgram), c.program < 0 ? 0 : c.program);
    if (c.program < 0) {
        for (int i = 0; i < 57; ++i)
            EXPECT_EQ(host.getParameter(i), before[static_cast<size_t>(i)]) << "parameter " << i;
    }
    for (const auto& [index, text] : c.shows) EXPECT_EQ(host.parameterDisplay(index), text) << "parameter " << index;

    // The held choir note reads the same constant whatever the new program does to pitch
    // and envelope times; a reset would have silenced it.
    const double held = monoHeld(60, 1.0, 0.0, choirValue(60));
    for (int f = kSteadyFrame; f < kNextNote; ++f)
        ASSERT_NEAR(out[static_cast<size_t>(f)], held, floatTolerance(held)) << "frame " << f;
    // Past the new program's attack and key-on click.
    const double both = held + monoHeld(62, 1.0, 0.0, c.nextNoteReads);
    for (int f = kFrames - 400; f < kFrames; ++f)
        ASSERT_NEAR(out[static_cast<size_t>(f)], both, floatTolerance(both)) << "frame " << f;
}

// Program 5 "Violins Dream": model Violins, atk 30, rel 500, age 35, dlon on, level 0.9.
// Program 35 "Slow Tape Choir": model Choir, tspeed -35, atk 80, flavflt 30, level -0.6.
const std::vector<std::pair<ParameterIndex, const char*>> kDream = {
    {kModel, "Violins"}, {kAttack, "30"}, {kRelease, "500"}, {kAge, "35"}, {kDelayOn, "On"}, {kLevel, "0.9"}};
const std::vector<std::pair<ParameterIndex, const char*>> kSlowTape = {
    {kModel, "Choir"}, {kTapeSpeed, "-35"}, {kAttack, "80"}, {kFlavourFlutter, "30"}, {kLevel, "-0.6"}};

INSTANTIATE_TEST_SUITE_P(
    Table, MidiProgram,
    ::testing::Values(ProgramCase{"ControllerThree", controlChange(0, 3, 5), 5, kDream, kViolinValue},
                      ProgramCase{"ProgramChange", programChange(0, 5), 5, kDream, kViolinValue},
                      ProgramCase{"ProgramChangeOnAnotherChannel", programChange(0, 5, 9), 5, kDream, kViolinValue},
                      ProgramCase{"ControllerThreeLastProgram", controlChange(0, 3, 35), 35, kSlowTape, choirValue(62)},
                      ProgramCase{"ProgramChangeOutOfRange", programChange(0, 36), -1, {}, choirValue(62)},
                      ProgramCase{"ControllerThreeOutOfRange", controlChange(0, 3, 100), -1, {}, choirValue(62)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spoolcraft::test
