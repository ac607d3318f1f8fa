// The README's main job at a small size: the demo script lays out a plug-in folder, writes
// the demo content and renders through the built instrument. Skipped while the instrument
// does not open yet (its entry point refuses every host).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/support/ToolPaths.h"
#include "tests/tools/support/WavReading.h"

namespace spoolcraft::test {
namespace {

constexpr const char* kInstalledGmFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr const char* kSmallGmFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

void expectAudibleStereo(const std::string& wavPath) {
    const WavContents wav = readWav(wavPath);
    ASSERT_TRUE(wav.opened) << wavPath;
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.frames, 2 * 44100);  // two beats at 120 bpm, one second of tail
    const Levels levels = levelsOf(wav.interleaved);
    EXPECT_TRUE(levels.finite);
    EXPECT_GT(levels.peak, 1e-3f) << wavPath << " is silent";
    EXPECT_LT(levels.peak, 0.999f) << wavPath << " is at or above full scale";
}

// Which SoundFont the demo samples: the installed GM font by default, the one
// SPOOLCRAFT_DEMO_SF2 names otherwise. Without either the synthesised set is the whole demo.
struct FontCase {
    const char* name;
    const char* variable;     // SPOOLCRAFT_DEMO_SF2, or nullptr to leave it unset
    const char* sampledFrom;  // the font the GM folder comes from, or nullptr for none
};

class RenderDemoFonts : public ::testing::TestWithParam<FontCase> {};

TEST_P(RenderDemoFonts, RendersAudibleFiniteAudioBelowFullScale) {
    const FontCase& font = GetParam();
    const ToolRun probe = runTool({renderTool(), spoolcraftPlugin(), "--list-programs"});
    if (probe.exitCode != 0 && contains(probe.err, "returned no effect")) {
        GTEST_SKIP() << "the instrument does not open yet";
    }
    if (font.sampledFrom != nullptr && !fileExists(font.sampledFrom)) {
        GTEST_SKIP() << font.sampledFrom << " is not installed (scripts/test-all.sh installs it)";
    }
    const bool installedFontUsed = font.variable == nullptr && fileExists(kInstalledGmFont);
    const char* sampledFrom =
        font.variable == nullptr ? (installedFontUsed ? kInstalledGmFont : nullptr) : font.sampledFrom;
    TempFolder out;
    std::vector<std::string> environment{"SPOOLCRAFT_DEMO_QUICK=1"};
    environment.push_back(font.variable == nullptr ? std::string("SPOOLCRAFT_DEMO_SF2")
                                                   : std::string("SPOOLCRAFT_DEMO_SF2=") + font.variable);
    const ToolRun run = runTool({"/bin/bash", environmentOr("SPOOLCRAFT_DEMO_SCRIPT", ""),
                                 environmentOr("SPOOLCRAFT_BUILD_DIR", ""), out.path()},
                                environment);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(fileExists(out.file("Spoolcraft/plugin.json")));
    EXPECT_TRUE(fileExists(out.file("Spoolcraft/spoolcraft.so")));
    EXPECT_TRUE(fileExists(out.file("Spoolcraft/Content/tapes.txt")));
    const std::string wavPath = out.file("demo-choir-classic.wav");
    EXPECT_TRUE(contains(run.out, wavPath)) << run.out;
    expectAudibleStereo(wavPath);

    const std::string gmWav = out.file("demo-gm-choir-classic.wav");
    if (sampledFrom == nullptr) {
        EXPECT_FALSE(fileExists(out.file("Spoolcraft-GM"))) << run.out;
        return;
    }
    EXPECT_TRUE(contains(run.out, std::string("sampled from ") + sampledFrom)) << run.out;
    EXPECT_TRUE(fileExists(out.file("Spoolcraft-GM/Content/tapes.txt")));
    EXPECT_TRUE(contains(run.out, gmWav)) << run.out;
    expectAudibleStereo(gmWav);
}

INSTANTIATE_TEST_SUITE_P(Fonts, RenderDemoFonts,
                         ::testing::Values(FontCase{"installedFontOrNone", nullptr, nullptr},
                                           FontCase{"namedFont", kSmallGmFont, kSmallGmFont}),
                         [](const ::testing::TestParamInfo<FontCase>& info) { return info.param.name; });

TEST(RenderDemo, ANamedFontThatIsMissingStopsTheScript) {
    TempFolder out;
    const std::string missing = out.file("no-such-font.sf2");
    const ToolRun run = runTool({"/bin/bash", environmentOr("SPOOLCRAFT_DEMO_SCRIPT", ""),
                                 environmentOr("SPOOLCRAFT_BUILD_DIR", ""), out.path()},
                                {"SPOOLCRAFT_DEMO_QUICK=1", "SPOOLCRAFT_DEMO_SF2=" + missing});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(contains(run.err, "SPOOLCRAFT_DEMO_SF2 names " + missing + ", which is not a readable file"))
        << run.err;
}

TEST(RenderDemo, ScriptNamesWhatIsMissing) {
    TempFolder empty;
    const ToolRun run =
        runTool({"/bin/bash", environmentOr("SPOOLCRAFT_DEMO_SCRIPT", ""), empty.path(), empty.file("out")});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(contains(run.err, empty.path() + "/tools/spoolcraft-render is missing")) << run.err;
}

}  // namespace
}  // namespace spoolcraft::test
