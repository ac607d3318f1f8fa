// spoolcraft-tapes factory: the tapes that scripts/package.sh and cmake --install ship.
// Sampled from Debian's FluidR3_GM they must be clean for check, loop on every key and add
// no step at any seam; the synthesised set stays what synth writes; a font under another
// licence, a missing font and a folder that holds content are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/tools/support/ToolPaths.h"

namespace spoolcraft::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kFluidFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
const std::string kFluidCopyright = "/usr/share/doc/fluid-soundfont-gm/copyright";

bool fluidInstalled() { return fileExists(kFluidFont) && fileExists(kFluidCopyright); }

json checkJson(const std::string& folder) {
    const ToolRun run = runTool({tapesTool(), "check", "--json", folder});
    // With exceptions turned off, bad output gives a discarded value instead of a throw, and the
    // message can then show the first 400 characters of it.
    json document = json::parse(run.out, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << run.out.substr(0, 400) << run.err;
    // The process's exit code goes in beside the report's own status, so a caller can compare
    // both. A non-zero exit is not a failure here; that is left to the test.
    document["exitCode"] = run.exitCode;
    return document;
}

TEST(FactoryContent, TheSampledSetIsCleanLoopsEveryKeyAndAddsNoStepAtAnySeam) {
    if (!fluidInstalled()) GTEST_SKIP() << "Debian's fluid-soundfont-gm is not installed: the sampled set is not made";
    TempFolder folder;
    const ToolRun run = runTool({tapesTool(), "factory", "--content", "gm", folder.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "sampled from " + kFluidFont)) << run.out;
    const json report = checkJson(folder.path());
    EXPECT_EQ(report["exitCode"], 0);
    EXPECT_EQ(report["status"], 0);
    EXPECT_EQ(report["problems"], 0);
    EXPECT_EQ(report["warnings"], 0);
    // 140 is 4 times 35, the same count of tapes that the synthesised set is held to below.
    EXPECT_EQ(report["acceptedKeys"], 140);
    double largestSeam = 0.0;
    for (const json& model : report["models"]) {
        for (const json& key : model["keys"]) {
            const std::string where = model["model"].get<std::string>() + " " + std::to_string(key["key"].get<int>());
            // An ASSERT, so that the loop fields of a key that was not accepted are not read.
            ASSERT_EQ(key["state"], "accepted") << where;
            EXPECT_TRUE(key["loop"]["accepted"].get<bool>()) << where;
            // "At most 1.00" as the tools print it: the jump adds no step beyond the tape's own.
            EXPECT_LT(key["loop"]["seam"].get<double>(), 1.005) << where;
            largestSeam = std::max(largestSeam, key["loop"]["seam"].get<double>());
        }
    }
    // This only records the figure in the test report. The limit is enforced key by key above, so
    // the largest seam can be followed over time without changing the result.
    RecordProperty("largest_seam", std::to_string(largestSeam));
    const std::string licence = readText(folder.file("Content/SOUNDFONT-LICENCE.txt"));
    EXPECT_TRUE(contains(licence, "FluidR3_GM")) << licence.substr(0, 400);
    EXPECT_TRUE(contains(licence, "MIT license")) << licence.substr(0, 400);
    EXPECT_TRUE(contains(licence, "Frank Wen")) << licence.substr(0, 400);
    // The comparison is exact, down to the newline at the end.
    EXPECT_EQ(readText(folder.file("plugin.json")), "{\"name\":\"Spoolcraft\",\"vendor\":\"RUNE987\"}\n");
}

TEST(FactoryContent, TheSynthesisedSetIsWhatSynthWrites) {
    TempFolder factory, synth;
    ASSERT_EQ(runTool({tapesTool(), "factory", "-q", "--content", "synth", factory.path()}).exitCode, 0);
    ASSERT_EQ(runTool({tapesTool(), "synth", "-q", synth.path()}).exitCode, 0);
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(synth.path())) {
        // The recursive walk also yields the folders themselves, which have no content to compare.
        if (!entry.is_regular_file()) continue;
        // The path relative to synth's folder is what pairs a file with its counterpart in the
        // factory folder.
        const std::string relative = fs::relative(entry.path(), synth.path()).string();
        EXPECT_EQ(readText(factory.file(relative)), readText(entry.path().string())) << relative;
        ++files;
    }
    // The sum is 2 + 4 * 43 = 174. Without the count, a synth run that wrote nothing would pass,
    // since the loop would have nothing to compare.
    EXPECT_EQ(files, 2u + 4u * (35u + 8u));  // plugin.json, tapes.txt, the tapes and clicks
    // The walk covers synth's files only, so a licence file that only factory wrote has to be
    // looked for by name. It belongs to the sampled set alone.
    EXPECT_FALSE(fileExists(factory.file("Content/SOUNDFONT-LICENCE.txt")));
}

TEST(FactoryContent, AutomaticChoosesTheSampledSetOnlyWhenTheFontIsThere) {
    TempFolder without;
    // Naming a font that does not exist makes the choice the same on every machine, so this half
    // runs whether or not the package is installed. No --content is given, which leaves the choice
    // to the tool.
    const ToolRun synthesised =
        runTool({tapesTool(), "factory", "--sf2", without.file("none.sf2"), without.file("Spoolcraft")});
    ASSERT_EQ(synthesised.exitCode, 0) << synthesised.err;
    EXPECT_TRUE(contains(synthesised.out, "wrote synthesised tapes")) << synthesised.out;
    EXPECT_FALSE(fileExists(without.file("Spoolcraft/Content/SOUNDFONT-LICENCE.txt")));
    // The skip stands after the first half on purpose: the fallback has been tested by now, and a
    // failure found there still counts as one.
    if (!fluidInstalled()) GTEST_SKIP() << "Debian's fluid-soundfont-gm is not installed";
    TempFolder with;
    // Neither --content nor --sf2 is given here, so the tool has to find the installed font by
    // itself.
    const ToolRun sampled = runTool({tapesTool(), "factory", with.path()});
    ASSERT_EQ(sampled.exitCode, 0) << sampled.err;
    EXPECT_TRUE(contains(sampled.out, "sampled from")) << sampled.out;
    EXPECT_TRUE(fileExists(with.file("Content/SOUNDFONT-LICENCE.txt")));
}

TEST(FactoryContent, RefusesFontsItMayNotShipAndContentThatIsThere) {
    TempFolder folder;
    const std::string timFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    const std::string timCopyright = "/usr/share/doc/timgm6mb-soundfont/copyright";
    // Each case pairs extra arguments with a part of the message expected for it, so a refusal for
    // some other reason does not pass.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--content", "gm", "--sf2", folder.file("missing.sf2")}, "install Debian's fluid-soundfont-gm"},
        {{"--content", "gm", "--sf2", kFluidFont, "--copyright", folder.file("missing")},
         "cannot be shipped without the font's licence"},
        {{"--content", "gm", "--sf2", timFont, "--copyright", timCopyright},
         "does not release FluidR3_GM under the MIT licence"},
    };
    for (const auto& c : cases) {
        // args[3] is the path after --sf2, so a new case must keep its arguments in that order or
        // this test looks at the wrong one.
        if (contains(c.args[3], "TimGM6mb") && !fileExists(timCopyright)) continue;  // timgm6mb-soundfont not installed
        std::vector<std::string> args = {tapesTool(), "factory"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // All cases share one target folder. That works because each refusal must leave no Content
        // behind, which is checked at the end of every round.
        args.push_back(folder.file("Spoolcraft"));
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitCode, 1) << c.says;
        EXPECT_TRUE(contains(run.err, c.says)) << run.err;
        EXPECT_FALSE(fs::exists(folder.file("Spoolcraft/Content"))) << c.says;
    }
    const ToolRun wrong = runTool({tapesTool(), "factory", "--content", "timgm", folder.file("Spoolcraft")});
    // An unknown word for --content is a usage error and gives 2, whereas the refusals above and
    // below give 1.
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(contains(wrong.err, "choose gm, synth or auto")) << wrong.err;

    // A folder with one tape list stands for a user's own content; the synthesised set is asked
    // for so that no font is needed to reach the refusal.
    fs::create_directories(folder.file("Mine/Content"));
    writeBytes(folder.file("Mine/Content/tapes.txt"), "tape cello\n");
    const ToolRun kept = runTool({tapesTool(), "factory", "--content", "synth", folder.file("Mine")});
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_TRUE(contains(kept.err, "is not empty")) << kept.err;
    // The refusal must come before anything is written, so the file has to read back as it was.
    EXPECT_EQ(readText(folder.file("Mine/Content/tapes.txt")), "tape cello\n");
}

}  // namespace
}  // namespace spoolcraft::test
