// Where the shipped plug-in looks for its tapes, heard through the plug-in itself: a copy of
// the built module is installed in a real folder layout, content folders with tapes of
// different values are placed around it, and a fresh host process (instrument_probe) plays
// a note. The level of the note tells which content folder was used; a silent note and the
// one log line tell that no manifest was found where the plug-in looked.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/instrument/PlayingSupport.h"
#include "tests/tapes/ChildProcess.h"
#include "tests/tapes/TestFiles.h"

namespace spoolcraft::test {
namespace {

constexpr const char* kNotFoundLine = "[plugin] Spoolcraft: tapes.txt not found\n";

// The tape values of the content folders: the one the rule must pick, and decoys.
constexpr int16_t kChosen = 16384;
constexpr int16_t kDecoy = 8192;

// A plug-in folder's content: the manifest, key 60 and eight clicks, all of one value.
void writeTapeContent(const std::string& pluginFolder, int16_t value) {
    const std::string content = pluginFolder + "/Content";
    writeFile(content + "/tapes.txt", "tape choir\nnote 60 0 0 0 1.0\n");
    writeFile(content + "/Tapes/choir/60.wav", constantTapeWav(value, 4096));
    for (int click = 1; click <= 8; ++click)
        writeFile(content + "/Tapes/choir/click" + std::to_string(click) + ".wav", constantTapeWav(value, 64));
}

size_t countOf(const std::string& text, const std::string& line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++count;
    return count;
}

float numberIn(const std::map<std::string, std::string>& report, const std::string& key) {
    const auto found = report.find(key);
    if (found == report.end()) return -1.0f;
    float value = -1.0f;
    std::from_chars(found->second.data(), found->second.data() + found->second.size(), value);
    return value;
}

struct DiscoveryCase {
    const char* name;
    const char* library;               // where the module copy lies, below the tree
    std::vector<std::string> markers;  // folders holding plugin.json
    std::vector<std::string> decoys;   // plug-in folders with content the rule must not use
    const char* chosen;                // the folder whose content must sound; null: none found
    std::optional<std::string> pluginFolderVariable = std::nullopt;  // MPC_PLUGIN_FOLDER; "@" is the tree
    bool deleteModule = false;
};

void PrintTo(const DiscoveryCase& c, std::ostream* os) { *os << c.name; }

class FolderDiscovery : public ::testing::TestWithParam<DiscoveryCase> {
protected:
    static std::string modulePath() { return PluginHost::modulePath(); }
    static std::string probePath() {
        const char* path = std::getenv("SPOOLCRAFT_INSTRUMENT_PROBE");
        return path != nullptr ? path : "";
    }

    std::string inTree(const std::string& relative) const { return relative.empty() ? tree.path() : tree / relative; }

    TempFolder tree;
};

TEST_P(FolderDiscovery, ThePluginPlaysTheTapesOfTheFolderItFinds) {
    const DiscoveryCase& c = GetParam();
    ASSERT_FALSE(modulePath().empty());
    ASSERT_FALSE(probePath().empty());

    const std::string library = inTree(c.library);
    makeFolders(std::filesystem::path(library).parent_path().string());
    std::filesystem::copy_file(modulePath(), library);
    for (const std::string& marker : c.markers) writeFile(inTree(marker) + "/plugin.json", "{}");
    for (const std::string& decoy : c.decoys) writeTapeContent(inTree(decoy), kDecoy);
    if (c.chosen != nullptr) writeTapeContent(inTree(c.chosen), kChosen);

    std::optional<std::string> variable = c.pluginFolderVariable;
    if (variable && !variable->empty() && (*variable)[0] == '@') *variable = tree.path() + variable->substr(1);
    const std::map<std::string, std::optional<std::string>> environment = {{"SPOOLCRAFT_SYNC_LOAD", "1"},
                                                                           {"MPC_PLUGIN_FOLDER", variable}};
    std::vector<std::string> arguments = {library};
    if (c.deleteModule) arguments.push_back("delete-module");

    const ChildResult child = runChild(probePath(), arguments, environment, true);
    ASSERT_TRUE(child.started);
    ASSERT_EQ(child.exitCode, 0) << child.output << child.errors;
    const auto report = parseKeyValueLines(child.output);

    if (c.chosen != nullptr) {
        EXPECT_NEAR(numberIn(report, "held"), heldLevel(kChosen), 1e-6) << child.output;
        EXPECT_NEAR(numberIn(report, "click"), keyOnClickLevel(kChosen), 1e-6) << child.output;
        EXPECT_EQ(countOf(child.errors, kNotFoundLine), 0u) << child.errors;
    } else {
        EXPECT_EQ(numberIn(report, "peak"), 0.0f) << child.output;
        EXPECT_EQ(countOf(child.errors, kNotFoundLine), 1u) << child.errors;
    }
}

const DiscoveryCase kCases[] = {
    {"plainLayoutWithMarker", "plug/Instrument/spoolcraft.so", {"plug/Instrument"}, {"plug"}, "plug/Instrument"},
    {"plainLayoutWithoutMarker", "plug/Instrument/spoolcraft.so", {}, {"plug"}, "plug/Instrument"},
    {"markerInTheParentFolder",
     "plug/Instrument/lib/spoolcraft.so",
     {"plug/Instrument"},
     {"plug/Instrument/lib"},
     "plug/Instrument"},
    {"ownFolderMarkerWinsOverTheParents", "p/x/spoolcraft.so", {"p", "p/x"}, {"p"}, "p/x"},
    {"markerFourthFolderUp", "p/a/b/c/spoolcraft.so", {"p"}, {"p/a/b/c"}, "p"},
    {"markerFifthFolderUpIsNotSeen", "p/a/b/c/d/spoolcraft.so", {"p"}, {"p"}, nullptr},
    {"markerTooFarUpLeavesTheOwnFolder", "p/a/b/c/d/spoolcraft.so", {"p"}, {"p"}, "p/a/b/c/d"},
    {"vstFolderBelongsToTheFolderAbove",
     "plug/Instrument/VST/spoolcraft.so",
     {},
     {"plug/Instrument/VST", "plug"},
     "plug/Instrument"},
    {"vstFolderWithItsOwnMarker",
     "plug/Instrument/VST/spoolcraft.so",
     {"plug/Instrument/VST"},
     {"plug/Instrument"},
     "plug/Instrument/VST"},
    {"vstFolderWithMarkerFurtherUp", "plug/Instrument/VST/spoolcraft.so", {"plug"}, {"plug/Instrument"}, "plug"},
    {"bundleUsesItsResources",
     "plug/Instrument.bundle/Contents/MacOS/spoolcraft.so",
     {},
     {"plug/Instrument.bundle/Contents/MacOS", "plug/Instrument.bundle/Contents", "plug/Instrument.bundle"},
     "plug/Instrument.bundle/Contents/Resources"},
    {"bundleWithMarkerBesideIt",
     "plug/Instrument.bundle/Contents/MacOS/spoolcraft.so",
     {"plug"},
     {"plug/Instrument.bundle/Contents/Resources"},
     "plug"},
    // The search starts beside the bundle: markers inside it are not looked at.
    {"markersInsideTheBundleAreIgnored",
     "plug/Instrument.bundle/Contents/MacOS/spoolcraft.so",
     {"plug/Instrument.bundle/Contents/MacOS", "plug/Instrument.bundle"},
     {"plug/Instrument.bundle/Contents/MacOS"},
     "plug/Instrument.bundle/Contents/Resources"},
    {"variableNamesTheFolder",
     "plug/Instrument/spoolcraft.so",
     {"plug/Instrument"},
     {"plug/Instrument"},
     "elsewhere/Instrument",
     "@/elsewhere/Instrument"},
    {"variableWithBackslashesAndTrailingSeparators",
     "plug/Instrument/spoolcraft.so",
     {"plug/Instrument"},
     {"plug/Instrument"},
     "elsewhere/Instrument",
     "@/elsewhere\\Instrument\\\\"},
    {"emptyVariableCountsAsUnset",
     "plug/Instrument/spoolcraft.so",
     {"plug/Instrument"},
     {"elsewhere"},
     "plug/Instrument",
     ""},
    // The variable is believed without a check: no manifest there means no tapes at all.
    // "/" stays the root: the manifest is looked for as //Content/tapes.txt, which no machine has.
    {"variableAtTheRoot", "plug/Instrument/spoolcraft.so", {"plug/Instrument"}, {"plug/Instrument"}, nullptr, "/"},
    {"variableNamingAFolderWithoutContent",
     "plug/Instrument/spoolcraft.so",
     {"plug/Instrument"},
     {"plug/Instrument"},
     nullptr,
     "@/elsewhere/Instrument"},
    {"moduleRemovedAfterLoading",
     "plug/Instrument/VST/spoolcraft.so",
     {},
     {"plug/Instrument/VST"},
     "plug/Instrument",
     std::nullopt,
     true},
};

INSTANTIATE_TEST_SUITE_P(Layouts, FolderDiscovery, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DiscoveryCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace spoolcraft::test
