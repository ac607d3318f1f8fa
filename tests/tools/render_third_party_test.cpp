// The render host against VST2 instruments written by others (Debian's Kars and amsynth):
// what works with them shows the host speaks the interface as other hosts do. Skipped,
// with a message, where a synth is not installed.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/support/ToolPaths.h"
#include "tests/tools/support/WavReading.h"

namespace spoolcraft::test {
namespace {

struct ThirdPartySynth {
    const char* name;
    std::string (*path)();
    const char* program;       // a program to select by name
    const char* programRow;    // how --list-programs then shows it
    const char* assignment;    // a --set by parameter name
    const char* parameterRow;  // part of the --list-params row it leads to
    int parameterCount;
    bool savesChunks;
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Rows of two parameter tables: equal names, values equal or within a relative 1e-4.
void expectSameValues(const std::string& table, const std::string& expected) {
    const auto rows = linesOf(table);
    const auto expectedRows = linesOf(expected);
    ASSERT_EQ(rows.size(), expectedRows.size());
    ASSERT_GT(rows.size(), 1u);
    for (size_t i = 1; i < rows.size(); ++i) {
        std::istringstream a(rows[i]);
        std::istringstream b(expectedRows[i]);
        std::string indexA, nameA, valueA, indexB, nameB, valueB;
        a >> indexA >> nameA >> valueA;
        b >> indexB >> nameB >> valueB;
        EXPECT_EQ(nameA, nameB);
        double x = 0.0, y = 0.0;
        const bool numbers = std::from_chars(valueA.data(), valueA.data() + valueA.size(), x).ec == std::errc() &&
                             std::from_chars(valueB.data(), valueB.data() + valueB.size(), y).ec == std::errc();
        if (numbers) {
            EXPECT_NEAR(x, y, 1e-4 * (std::fabs(y) + 1e-3)) << rows[i] << " / " << expectedRows[i];
        } else {
            EXPECT_EQ(valueA, valueB);
        }
    }
}

class ThirdParty : public ::testing::TestWithParam<ThirdPartySynth> {
protected:
    void SetUp() override {
        plugin_ = GetParam().path();
        if (!fileExists(plugin_)) GTEST_SKIP() << GetParam().name << " is not installed at " << plugin_;
    }
    // The synth may keep files below HOME; it gets a folder of its own.
    ToolRun render(std::vector<std::string> args) {
        args.insert(args.begin(), {renderTool(), plugin_});
        return runTool(args, {"HOME=" + folder.path()});
    }
    std::string plugin_;
    TempFolder folder;
};

TEST_P(ThirdParty, RendersTheDemoAsFiniteSound) {
    const ToolRun run = render({"--demo", "--tail", "1", "--format", "float", "-o", folder.file("demo.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const WavContents wav = readWav(folder.file("demo.wav"));
    ASSERT_TRUE(wav.opened);
    EXPECT_EQ(wav.frames, 11 * 44100);  // 16 beats at 96 bpm and the tail
    const Levels levels = levelsOf(wav.interleaved);
    EXPECT_TRUE(levels.finite);
    EXPECT_GT(levels.peak, 0.01f);
    EXPECT_GT(levels.rms, 0.001);
}

TEST_P(ThirdParty, SelectsAProgramByName) {
    const ToolRun run = render({"-p", GetParam().program, "--list-programs"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, GetParam().programRow)) << run.out;
}

TEST_P(ThirdParty, SetsAParameterByName) {
    const ToolRun run = render({"--set", GetParam().assignment, "--list-params"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, GetParam().parameterRow)) << run.out;
}

TEST_P(ThirdParty, ListsEveryParameter) {
    const ToolRun run = render({"--list-params"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    size_t lines = 0;
    for (char c : run.out) lines += c == '\n' ? 1 : 0;
    EXPECT_EQ(lines, static_cast<size_t>(GetParam().parameterCount) + 1) << run.out;
    EXPECT_EQ(run.out.rfind("index  name", 0), 0u) << "no id column without a descriptor";
}

TEST_P(ThirdParty, StateRoundTrip) {
    const std::string saved = folder.file("program.state");
    const ToolRun save = render({"-p", GetParam().program, "--save-state", saved});
    if (!GetParam().savesChunks) {
        EXPECT_NE(save.exitCode, 0);
        EXPECT_TRUE(contains(save.err, "does not save its state as a chunk")) << save.err;
        return;
    }
    ASSERT_EQ(save.exitCode, 0) << save.err;
    const std::string again = folder.file("again.state");
    ASSERT_EQ(render({"--load-state", saved, "--save-state", again}).exitCode, 0);
    EXPECT_EQ(readText(again), readText(saved));
    // The loaded state sets every parameter as selecting the program did (to the digits
    // the synth keeps in its state).
    expectSameValues(render({"--load-state", saved, "--list-params"}).out,
                     render({"-p", GetParam().program, "--list-params"}).out);
}

INSTANTIATE_TEST_SUITE_P(Synths, ThirdParty,
                         ::testing::Values(ThirdPartySynth{"Kars", karsPlugin, "default", "     0 *Default",
                                                           "Volume=50", "Volume   50.000000 %", 3, false},
                                           ThirdPartySynth{"amsynth", amsynthPlugin, "Pianola", "     9 *Pianola",
                                                           "amp_release=1", "amp_release        1 s", 41, true}),
                         [](const ::testing::TestParamInfo<ThirdPartySynth>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace spoolcraft::test
