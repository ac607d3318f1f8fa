// cmake --install of this build: the tools, the reference pages and a plug-in folder with its
// factory tapes that works where it lands (the installed probe plays the installed module, which finds its
// folder by its marker), and a Content/ of the user's that a second install leaves alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/support/ToolPaths.h"

namespace spoolcraft::test {
namespace {

ToolRun install(const std::string& prefix) {
    return runTool({environmentOr("SPOOLCRAFT_CMAKE", "cmake"), "--install", environmentOr("SPOOLCRAFT_BUILD_DIR", "."),
                    "--prefix", prefix});
}

TEST(Install, PutsTheToolsDocsAndAWorkingPluginFolderInPlace) {
    TempFolder prefix;
    const ToolRun run = install(prefix.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* file :
         {"bin/spoolcraft-render", "bin/spoolcraft-live", "bin/spoolcraft-tapes", "bin/spoolcraft-docs",
          "bin/spoolcraft-probe", "share/doc/Spoolcraft/README.md", "share/doc/Spoolcraft/parameters.md",
          "share/doc/Spoolcraft/programs.md", "lib/vst/Spoolcraft/plugin.json", "lib/vst/Spoolcraft/spoolcraft.so",
          "lib/vst/Spoolcraft/Content/tapes.txt", "lib/vst/Spoolcraft/Content/Tapes/flute/60.wav"}) {
        EXPECT_TRUE(fileExists(prefix.file(file))) << file;
    }
    EXPECT_EQ(readText(prefix.file("lib/vst/Spoolcraft/plugin.json")),
              "{\"name\":\"Spoolcraft\",\"vendor\":\"RUNE987\"}\n");
    // The tapes are sampled from FluidR3_GM where Debian's fluid-soundfont-gm is installed, with
    // its licence beside them; synthesised elsewhere.
    const bool sampled =
        fileExists("/usr/share/sounds/sf2/FluidR3_GM.sf2") && fileExists("/usr/share/doc/fluid-soundfont-gm/copyright");
    EXPECT_EQ(fileExists(prefix.file("lib/vst/Spoolcraft/Content/SOUNDFONT-LICENCE.txt")), sampled);
    EXPECT_TRUE(contains(run.out, sampled ? "wrote tapes sampled from" : "wrote synthesised tapes")) << run.out;

    // No MPC_PLUGIN_FOLDER: the module finds its folder beside itself.
    const ToolRun probe = runTool(
        {prefix.file("bin/spoolcraft-probe"), prefix.file("lib/vst/Spoolcraft/spoolcraft.so")}, {"MPC_PLUGIN_FOLDER"});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_TRUE(contains(probe.out, "instrument: yes\n")) << probe.out;
    EXPECT_TRUE(contains(probe.out, "played:     key 60, peak ")) << probe.out;
    EXPECT_FALSE(contains(probe.out, "silent")) << probe.out;
}

TEST(Install, KeepsAContentFolderThatHoldsAnything) {
    TempFolder prefix;
    const std::string content = prefix.file("lib/vst/Spoolcraft/Content");
    std::filesystem::create_directories(content + "/Tapes/cello");
    writeBytes(content + "/Tapes/cello/60.wav", "my own recording");
    const ToolRun run = install(prefix.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "Kept: " + content)) << run.out;
    EXPECT_EQ(readText(content + "/Tapes/cello/60.wav"), "my own recording");
    EXPECT_FALSE(fileExists(content + "/tapes.txt"));
    EXPECT_TRUE(fileExists(prefix.file("lib/vst/Spoolcraft/spoolcraft.so")));
}

}  // namespace
}  // namespace spoolcraft::test
