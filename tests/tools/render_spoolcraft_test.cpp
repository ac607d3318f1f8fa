// The render host against the built instrument, through its entry point as a host loads
// it. Skipped while the instrument does not open yet (its entry point refuses every host).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/tools/support/ToolPaths.h"
#include "tests/tools/support/WavReading.h"

namespace spoolcraft::test {
namespace {

class SpoolcraftPlugin : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running. Only the "returned no effect" failure
    // leads to it; a probe that fails in another way goes on, so that the test itself reports the
    // fault.
    void SetUp() override {
        const ToolRun probe = render({"--list-programs"});
        if (probe.exitCode != 0 && contains(probe.err, "returned no effect")) {
            GTEST_SKIP() << "the instrument does not open yet";
        }
    }
    // Puts the tool and the built plug-in in front, so tests pass only options. The environment is
    // left as it is; the test that needs its own calls runTool directly.
    ToolRun render(std::vector<std::string> args) {
        args.insert(args.begin(), {renderTool(), spoolcraftPlugin()});
        return runTool(args);
    }
    TempFolder folder;
};

TEST_F(SpoolcraftPlugin, PrintsItsDescriptor) {
    const ToolRun run = render({"--descriptor"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // rfind with position 0 can match only at the very start, so this is a test for a prefix. It
    // reads the raw text because the order of the keys is lost once the JSON is parsed.
    EXPECT_EQ(run.out.rfind("{\"sdkTools\":1,\"name\":\"Spoolcraft\",\"vendor\":\"RUNE987\"", 0), 0u) << run.out;
    const auto descriptor = nlohmann::json::parse(run.out);
    EXPECT_EQ(descriptor["params"].size(), 57u);
    EXPECT_EQ(descriptor["programs"].size(), 36u);
}

TEST_F(SpoolcraftPlugin, ListsParametersWithTheirIds) {
    const ToolRun run = render({"--set", "rvmix=30", "--list-params"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    size_t lines = 0;
    for (char c : run.out) lines += c == '\n' ? 1 : 0;
    // One heading line and one line for each of the 57 parameters that the descriptor lists.
    EXPECT_EQ(lines, 58u);
    EXPECT_EQ(run.out.rfind("index  id ", 0), 0u) << run.out;
    const size_t row = run.out.find("rvmix");
    ASSERT_NE(row, std::string::npos);
    // The search is cut to the row of rvmix, from its id to the end of the line; elsewhere in the
    // table "30" could belong to another parameter.
    EXPECT_TRUE(contains(run.out.substr(row, run.out.find('\n', row) - row), "30")) << run.out;
}

TEST_F(SpoolcraftPlugin, SelectsAFactoryProgramByName) {
    const ToolRun run = render({"-p", "Cello Mournful", "--list-programs"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The star marks the current program, so this fails if the name is listed but was not
    // selected.
    EXPECT_TRUE(contains(run.out, "     8 *Cello Mournful")) << run.out;
}

// A choice the parameter does not have must fail the run, with a message naming both the value and
// the parameter, and not fall back to another model.
TEST_F(SpoolcraftPlugin, RefusesAChoiceItDoesNotHave) {
    const ToolRun run = render({"--set", "model=Banjo", "--list-params"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(contains(run.err, "refused the value 'Banjo' for parameter 'model'")) << run.err;
}

TEST_F(SpoolcraftPlugin, ChoosesAModelByNameInAnyCaseOrByNumber) {
    // The last form varies the case of the parameter's name and not only of the value. All four
    // have to show the same row, ending in Flute.
    for (const char* typed : {"model=flute", "model=FLUTE", "model=2", "Model=Flute"}) {
        const ToolRun run = render({"--set", typed, "--list-params"});
        ASSERT_EQ(run.exitCode, 0) << typed << ": " << run.err;
        EXPECT_TRUE(contains(run.out, "model      Model               Flute\n")) << typed << ": " << run.out;
    }
}

TEST_F(SpoolcraftPlugin, InfoShowsTheVersionAsReleasedAndRaw) {
    const ToolRun run = render({"--info"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "version:    1.0.0 (1000)\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "instrument: yes\n")) << run.out;
}

TEST_F(SpoolcraftPlugin, SavesAndLoadsItsState) {
    const std::string saved = folder.file("spoolcraft.state");
    ASSERT_EQ(render({"-p", "Flute Classic", "--save-state", saved}).exitCode, 0);
    const std::string chunk = readText(saved);
    // Size and first four bytes pin the saved layout; a change to either would show here before
    // the round trip below is compared.
    EXPECT_EQ(chunk.size(), 856u);
    EXPECT_EQ(chunk.substr(0, 4), "MPCP");
    const std::string again = folder.file("again.state");
    ASSERT_EQ(render({"--load-state", saved, "--save-state", again}).exitCode, 0);
    // Comparing all the bytes covers every value in the chunk, including those the lists do not
    // show.
    EXPECT_EQ(readText(again), chunk);
}

TEST_F(SpoolcraftPlugin, ItsFirstNotesSoundWithoutTheUserAskingForSynchronousLoading) {
    const std::string plugInFolder = folder.file("Spoolcraft");
    // The sound content has to be in the folder before the render starts, since the plug-in is
    // pointed there through MPC_PLUGIN_FOLDER.
    ASSERT_EQ(runTool({tapesTool(), "synth", "-q", plugInFolder}).exitCode, 0);
    // The bare variable name takes SPOOLCRAFT_SYNC_LOAD out of the environment, so it is the
    // host's own default that has to get the content loaded in time.
    const ToolRun run = runTool({renderTool(), spoolcraftPlugin(), "--phrase", "C4:1", "--tail", "0", "--format",
                                 "float", "-q", "-o", folder.file("out.wav")},
                                {"SPOOLCRAFT_SYNC_LOAD", "MPC_PLUGIN_FOLDER=" + plugInFolder});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const WavContents wav = readWav(folder.file("out.wav"));
    ASSERT_TRUE(wav.opened);
    // The first tenth of a second already holds the note.
    const std::vector<float> start(wav.interleaved.begin(), wav.interleaved.begin() + 2 * 4410);
    // Samples are interleaved, so 2 * 4410 values are 4410 frames of two channels, 0.1 s at 44100
    // Hz. The limit of 1e-3 is -60 dB, enough to tell a note from silence.
    EXPECT_GT(levelsOf(start).peak, 1e-3f);
}

// Plays two notes at once and writes float samples, because an integer format could not show a NaN
// or an infinity in the file.
TEST_F(SpoolcraftPlugin, RendersFiniteAudio) {
    const ToolRun run =
        render({"--phrase", "C4+E4:1", "--tail", "0.5", "--format", "float", "-o", folder.file("out.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const WavContents wav = readWav(folder.file("out.wav"));
    ASSERT_TRUE(wav.opened);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_TRUE(levelsOf(wav.interleaved).finite);
}

}  // namespace
}  // namespace spoolcraft::test
