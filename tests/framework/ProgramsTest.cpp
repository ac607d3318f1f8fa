// Program registration and selection, with an instrument that has a few programs.
#include <gtest/gtest.h>

#include "tests/framework/RecordingInstrument.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

// Checks how programs are stored, selected and reported to the host, first on an instrument with
// three small programs, then on a plug-in loaded from its module. The instrument's constructor
// adds its programs after the base constructor has registered four parameters, whose defaults fill
// the gaps in a list of overrides. The fixture's host creates the instrument, whose base
// constructor leaves a static pointer to it, so tests can act through the host and look inside the
// plug-in. Tests clear the host's call log or take a baseline count before the step they measure.
class WithPrograms : public RecordingInstrument {
public:
    WithPrograms() {
        const mpc::ParameterOverride loud[] = {{kGain, 12.0f}, {kMode, 3.0f}, {kGain, 6.0f}};
        addProgram("Loud", loud, std::size(loud));
        addProgram("Short", std::vector<float>{-40.0f, 50.0f});  // two values of four
        const mpc::ParameterOverride bad[] = {{-1, 5.0f}, {kCount, 5.0f}, {kVoices, 99.0f}};
        addProgram("Bad Indices", bad, std::size(bad));
    }
    // Hides the base class's entry, so the host gets an instance with programs; the base
    // constructor still records it in last.
    static vst::AEffect* entry(vst::HostCallback callback) {
        return mpc::createEffect(callback, []() -> mpc::Plugin* { return new WithPrograms(); });
    }
};

class Programs : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok());
        // The host member is built before SetUp runs, so last already points at this fixture's
        // instance. The pointer is borrowed and is not deleted here.
        plugin = RecordingInstrument::last;
    }
    PluginHost host{&WithPrograms::entry};
    RecordingInstrument* plugin = nullptr;
};

TEST_F(Programs, OverridesStartFromTheDefaultsAndTheLastPairWins) {
    const mpc::Program& loud = plugin->programs[0];
    // Gain is listed as 12 and then 6, so 6 stays; voices and switch have no pair and keep their
    // defaults, 10 and 0.
    EXPECT_EQ(loud.values, (std::vector<float>{6.0f, 10.0f, 0.0f, 3.0f}));
    EXPECT_EQ(plugin->programs[2].values, (std::vector<float>{-3.0f, 99.0f, 0.0f, 1.0f}));  // bad indices skipped
    EXPECT_EQ(host.effect()->numPrograms, 3);
    EXPECT_EQ(host.programNameIndexed(1), "Short");
}

TEST_F(Programs, SelectingAppliesTheValuesAndTellsTheHost) {
    host.clearCalls();
    host.setProgram(0);
    EXPECT_EQ(host.dispatch(vst::effGetProgram), 0);
    EXPECT_EQ(host.programName(), "Loud");
    EXPECT_FLOAT_EQ(plugin->getParameterValue(RecordingInstrument::kGain), 6.0f);
    EXPECT_EQ(plugin->getParameterInt(RecordingInstrument::kMode), 3);
    // Two values changed (gain, mode): one automate call each, then one display update.
    const auto calls = host.calls();
    // Fatal on a mismatch, because the lines below index the three calls.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].opcode, vst::audioMasterAutomate);
    EXPECT_EQ(calls[0].index, RecordingInstrument::kGain);
    // The host is told normalized values: gain runs from -40 to 24, so 6 dB gives (6 + 40) / 64.
    EXPECT_FLOAT_EQ(calls[0].opt, 46.0f / 64.0f);
    EXPECT_EQ(calls[1].index, RecordingInstrument::kMode);
    EXPECT_EQ(calls[1].opt, 1.0f);
    EXPECT_EQ(calls[2].opcode, vst::audioMasterUpdateDisplay);

    host.clearCalls();
    host.setProgram(0);  // again: values are applied again, but none changed
    EXPECT_EQ(host.countCalls(vst::audioMasterAutomate), 0u);
    EXPECT_EQ(host.countCalls(vst::audioMasterUpdateDisplay), 1u);
}

TEST_F(Programs, AShortProgramLeavesTheRestAlone) {
    // Mode is moved off its default of 1, so a program that filled its missing values with
    // defaults would be caught.
    plugin->setParameterPlain(RecordingInstrument::kMode, 2.0f);
    host.setProgram(1);
    EXPECT_FLOAT_EQ(plugin->getParameterValue(RecordingInstrument::kGain), -40.0f);
    EXPECT_EQ(plugin->getParameterInt(RecordingInstrument::kVoices), 50);
    EXPECT_EQ(plugin->getParameterInt(RecordingInstrument::kMode), 2);
}

TEST_F(Programs, BadIndicesChangeNothing) {
    host.clearCalls();
    // Three programs make 0 to 2 valid; 3 is the first index past the end.
    for (int bad : {3, -1, 1000}) host.setProgram(bad);
    EXPECT_EQ(host.dispatch(vst::effGetProgram), 0);
    EXPECT_TRUE(host.calls().empty());
    EXPECT_FALSE(plugin->resetRequested.load());
    char name[32] = "New";
    // Renaming through the host has no effect either: program 0 keeps its registered name.
    host.dispatch(vst::effSetProgramName, 0, 0, name);
    EXPECT_EQ(host.programNameIndexed(0), "Loud");
}

TEST_F(Programs, ABurstOfChangesResetsOnceAtTheNextBlock) {
    // One block first, so that a reset still pending from loading is not counted below.
    host.processStereo(16);
    const int resets = plugin->resetCalls;
    host.setProgram(0);
    host.setProgram(1);
    host.setProgram(2);
    EXPECT_EQ(plugin->resetCalls, resets);  // nothing on the control thread
    host.processStereo(16);
    // The second block shows that the request was used up by the first and does not repeat.
    host.processStereo(16);
    EXPECT_EQ(plugin->resetCalls, resets + 1);
}

TEST(InstrumentPrograms, SelectingAFactoryProgramThroughThePlugin) {
    PluginHost host(PluginHost::modulePath());
    ASSERT_TRUE(host.ok()) << host.error();
    host.clearCalls();
    host.setProgram(3);  // "Choir Cathedral": ten of its thirteen pairs differ from the defaults
    EXPECT_EQ(host.dispatch(vst::effGetProgram), 3);
    EXPECT_EQ(host.programName(), "Choir Cathedral");
    EXPECT_EQ(host.countCalls(vst::audioMasterAutomate), 10u);
    EXPECT_EQ(host.countCalls(vst::audioMasterUpdateDisplay), 1u);
    // The value sent with each automate call must equal exactly what the host reads back for that
    // index.
    for (const auto& call : host.calls()) {
        if (call.opcode == vst::audioMasterAutomate) {
            EXPECT_EQ(call.opt, host.getParameter(call.index));
        }
    }
    host.clearCalls();
    // A refused index leaves the earlier selection, 3, in place instead of falling back to 0.
    host.setProgram(36);
    EXPECT_EQ(host.dispatch(vst::effGetProgram), 3);
    EXPECT_TRUE(host.calls().empty());
}

}  // namespace
}  // namespace spoolcraft::test
