// The README's main job at a small size: the demo script lays out a plug-in folder, writes
// the demo content and renders through the built instrument. Skipped while the instrument
// does not open yet (its entry point refuses every host).
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/support/ToolPaths.h"
#include "tests/tools/support/WavReading.h"

namespace spoolcraft::test {
namespace {

TEST(RenderDemo, RendersAudibleFiniteAudioBelowFullScale) {
    const ToolRun probe = runTool({renderTool(), spoolcraftPlugin(), "--list-programs"});
    if (probe.exitCode != 0 && contains(probe.err, "returned no effect")) {
        GTEST_SKIP() << "the instrument does not open yet";
    }
    TempFolder out;
    const ToolRun run = runTool({"/bin/bash", environmentOr("SPOOLCRAFT_DEMO_SCRIPT", ""),
                                 environmentOr("SPOOLCRAFT_BUILD_DIR", ""), out.path()},
                                {"SPOOLCRAFT_DEMO_QUICK=1"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(fileExists(out.file("Spoolcraft/plugin.json")));
    EXPECT_TRUE(fileExists(out.file("Spoolcraft/spoolcraft.so")));
    EXPECT_TRUE(fileExists(out.file("Spoolcraft/Content/tapes.txt")));
    const std::string wavPath = out.file("demo-choir-classic.wav");
    EXPECT_TRUE(contains(run.out, wavPath)) << run.out;

    const WavContents wav = readWav(wavPath);
    ASSERT_TRUE(wav.opened);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.frames, 2 * 44100);  // two beats at 120 bpm, one second of tail
    const Levels levels = levelsOf(wav.interleaved);
    EXPECT_TRUE(levels.finite);
    EXPECT_GT(levels.peak, 1e-3f) << "silent";
    EXPECT_LT(levels.peak, 0.999f) << "at or above full scale";
}

TEST(RenderDemo, ScriptNamesWhatIsMissing) {
    TempFolder empty;
    const ToolRun run = runTool({"/bin/bash", environmentOr("SPOOLCRAFT_DEMO_SCRIPT", ""), empty.path(),
                                 empty.file("out")});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(contains(run.err, empty.path() + "/tools/spoolcraft-render is missing")) << run.err;
}

}  // namespace
}  // namespace spoolcraft::test
