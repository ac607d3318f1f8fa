// Every factory program played through the shipped module, selected by the host and by
// MIDI: a short chord comes out finite, audible and below full scale.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "instrument/ParameterIndex.h"
#include "tests/instrument/TestInstrument.h"

namespace spoolcraft::test {
namespace {

constexpr int kProgramCount = 36;
constexpr float kRate = 44100.0f;
constexpr int kChordFrames = 11025;   // 0.25 s held
constexpr int kReleaseFrames = 4410;  // then 0.1 s after the keys went up
const std::vector<int> kChord = {48, 55, 60, 64, 67};

// One instance per way of selecting, shared by all programs: the tapes load once.
class FactoryPrograms : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        byHost = std::make_unique<TestInstrument>(kRate, 256);
        byMidi = std::make_unique<TestInstrument>(kRate, 256);
    }
    static void TearDownTestSuite() {
        byHost.reset();
        byMidi.reset();
    }

    // The chord, held and released, in one render.
    static Render playChord(TestInstrument& instrument, std::vector<MidiMessage> before = {}) {
        const std::vector<MidiMessage> messages =
            joined(joined(before, chordOn(0, kChord, 100)), chordOff(kChordFrames, kChord));
        return instrument.render(kChordFrames + kReleaseFrames, messages);
    }

    static std::vector<float> normalisedValues(TestInstrument& instrument) {
        std::vector<float> values;
        for (int i = 0; i < kParameterCount; ++i) values.push_back(instrument.host().getParameter(i));
        return values;
    }

    static inline std::unique_ptr<TestInstrument> byHost;
    static inline std::unique_ptr<TestInstrument> byMidi;
};

void expectPlayable(const Render& out, const std::string& program) {
    EXPECT_TRUE(allFinite(out)) << program;
    const float loudest = peak(out);
    EXPECT_LT(loudest, 1.0f) << program;
    EXPECT_GT(loudest, 0.01f) << program << " is silent";
}

TEST_P(FactoryPrograms, SelectedByTheHostPlaysAChord) {
    ASSERT_TRUE(byHost->ok());
    const int program = GetParam();
    byHost->host().setProgram(program);
    ASSERT_EQ(byHost->host().dispatch(vst::effGetProgram), program);
    const std::string name = byHost->host().programName();
    expectPlayable(playChord(*byHost), name);
}

// A program change selects the same values as the host's selection, ahead of the notes of
// its own block; nothing is reset, so the previous program's tail may still ring.
TEST_P(FactoryPrograms, SelectedByMidiPlaysAChord) {
    ASSERT_TRUE(byHost->ok() && byMidi->ok());
    const int program = GetParam();
    byHost->host().setProgram(program);
    const std::string name = byHost->host().programName();
    const Render out = playChord(*byMidi, {programChange(0, static_cast<uint8_t>(program))});
    EXPECT_EQ(byMidi->host().dispatch(vst::effGetProgram), program);
    EXPECT_EQ(normalisedValues(*byMidi), normalisedValues(*byHost)) << name;
    expectPlayable(out, name);
}

INSTANTIATE_TEST_SUITE_P(All, FactoryPrograms, ::testing::Range(0, kProgramCount),
                         [](const auto& info) { return "Program" + std::to_string(info.param); });

// Controller 3 selects like a program change; numbers past the last program change nothing.
TEST(MidiProgramSelection, ControllerThreeSelectsAndUnknownNumbersAreIgnored) {
    TestInstrument instrument(kRate, 256);
    ASSERT_TRUE(instrument.ok());
    instrument.render(512, {controlChange(0, 3, 26)});
    EXPECT_EQ(instrument.host().dispatch(vst::effGetProgram), 26);
    EXPECT_EQ(instrument.host().programName(), "Echo Chamber");

    std::vector<float> before;
    for (int i = 0; i < kParameterCount; ++i) before.push_back(instrument.host().getParameter(i));
    const Render out = instrument.render(
        kChordFrames,
        joined({programChange(0, 36), programChange(0, 127), controlChange(0, 3, 40)}, chordOn(0, kChord, 100)));
    EXPECT_EQ(instrument.host().dispatch(vst::effGetProgram), 26);
    for (int i = 0; i < kParameterCount; ++i) EXPECT_EQ(instrument.host().getParameter(i), before[i]) << i;
    EXPECT_TRUE(allFinite(out));
    EXPECT_GT(peak(out), 0.01f);
    EXPECT_LT(peak(out), 1.0f);
}

}  // namespace
}  // namespace spoolcraft::test
