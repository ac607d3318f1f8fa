// Folder discovery for real: a copy of this test program (which holds the tape code) is
// placed in plug-in folder layouts and started there, so each run computes the process's
// content folder afresh from its own memory map and the markers on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tests/tapes/ChildProcess.h"
#include "tests/tapes/TestFiles.h"

namespace spoolcraft::test {
namespace {

using Environment = std::map<std::string, std::optional<std::string>>;

// Each test gets its own tree, so markers and copies from one test cannot affect another. The
// usual order is install, place markers, then probe, since the child looks for the markers while
// it runs.
class InstalledCopy : public ::testing::Test {
protected:
    // Copies the test program to tree/relativePath, as an installer places the library.
    std::string install(const std::string& relativePath) {
        const std::string target = tree / relativePath;
        // copy_file does not create missing folders, and it fails if the target already exists, so
        // a path can be installed once per tree.
        makeFolders(std::filesystem::path(target).parent_path().string());
        std::filesystem::copy_file(ownProgramPath(), target);
        return target;
    }

    void placeMarker(const std::string& relativeFolder) { writeFile(tree / (relativeFolder + "/plugin.json"), "{}"); }

    // Starts the copy with the probe mode in its environment and returns the key=value lines it
    // prints. An absent pluginFolderVariable means the child runs with MPC_PLUGIN_FOLDER unset,
    // which differs from passing an empty string. A failed start or exit is recorded without
    // stopping here; a key missing from the report then makes the caller's at() throw.
    std::map<std::string, std::string> probe(const std::string& program, const std::string& mode = "report",
                                             std::optional<std::string> pluginFolderVariable = std::nullopt) {
        const Environment environment = {{"SPOOLCRAFT_FOLDER_PROBE", mode},
                                         {"MPC_PLUGIN_FOLDER", pluginFolderVariable}};
        const ChildResult child = runChild(program, {}, environment);
        EXPECT_TRUE(child.started) << program;
        EXPECT_EQ(child.exitCode, 0) << child.output;
        return parseKeyValueLines(child.output);
    }

    TempFolder tree;
};

struct LayoutCase {
    const char* name;
    const char* library;
    std::vector<std::string> markers;
    const char* folder;  // relative to the tree
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class InstalledLayout : public InstalledCopy, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(InstalledLayout, FindsThePluginFolderFromTheLibrarysOwnPath) {
    const LayoutCase& c = GetParam();
    const std::string program = install(c.library);
    for (const std::string& marker : c.markers) placeMarker(marker);
    const auto report = probe(program);
    EXPECT_EQ(report.at("library"), program);
    EXPECT_EQ(report.at("folder"), tree / c.folder);
    // The division binds tighter than the plus, so the suffix is appended to the finished folder
    // path.
    EXPECT_EQ(report.at("tapes"), tree / c.folder + "/Content/tapes.txt");
}

// The layouts without a marker are deep enough that the four folders searched stay inside the
// temporary tree. For vstFolder these are VST, Instrument, b and a; for bundle the search starts
// beside the bundle with c, b, a and the tree itself. A shallower layout would let a stray
// plugin.json above the tree change the result. The last argument turns each case name into the
// test's suffix, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Layouts, InstalledLayout,
    ::testing::Values(
        LayoutCase{"plainWithMarker", "plug/Instrument/instrument", {"plug/Instrument"}, "plug/Instrument"},
        LayoutCase{"markerInGrandparent", "p/x/y/instrument", {"p"}, "p"},
        LayoutCase{"ownFolderWinsOverParent", "p/x/instrument", {"p", "p/x"}, "p/x"},
        // The marker is the fifth folder up, beyond the search: the library's own folder is used.
        LayoutCase{"markerTooFarUp", "a/b/c/d/instrument", {""}, "a/b/c/d"},
        LayoutCase{"vstFolder", "a/b/Instrument/VST/instrument", {}, "a/b/Instrument"},
        LayoutCase{"vstFolderWithMarkerAbove", "a/b/Instrument/VST/instrument", {"a"}, "a"},
        LayoutCase{"bundle",
                   "a/b/c/Instrument.bundle/Contents/MacOS/instrument",
                   {},
                   "a/b/c/Instrument.bundle/Contents/Resources"},
        LayoutCase{"bundleWithMarkerBeside", "a/b/c/Instrument.bundle/Contents/MacOS/instrument", {"a/b/c"}, "a/b/c"}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST_F(InstalledCopy, EnvironmentVariableDecidesUnlessEmpty) {
    const std::string program = install("plug/Instrument/instrument");
    // With this marker in place the library's own folder would be found, so a different answer
    // shows that the variable took precedence.
    placeMarker("plug/Instrument");
    struct Case {
        std::optional<std::string> value;
        std::string folder;
        std::string tapes;
    };
    // None of the folders given in the variable has to exist. "/" stays the root, and "/Content"
    // is appended to it without merging the slashes, hence "//Content/tapes.txt". The empty value
    // gives the same result as the unset one.
    const Case cases[] = {
        {"/media/plugins/Instrument/", "/media/plugins/Instrument", "/media/plugins/Instrument/Content/tapes.txt"},
        {"/", "/", "//Content/tapes.txt"},
        {"C:\\Plugins\\Instrument\\", "C:/Plugins/Instrument", "C:/Plugins/Instrument/Content/tapes.txt"},
        {"", tree / "plug/Instrument", tree / "plug/Instrument/Content/tapes.txt"},
        {std::nullopt, tree / "plug/Instrument", tree / "plug/Instrument/Content/tapes.txt"},
    };
    for (const Case& c : cases) {
        const auto report = probe(program, "report", c.value);
        EXPECT_EQ(report.at("folder"), c.folder) << c.value.value_or("(unset)");
        EXPECT_EQ(report.at("tapes"), c.tapes) << c.value.value_or("(unset)");
    }
}

// The child reports once, changes the variable and reports again. The plug-in folder follows the
// change, but the content folder keeps the value of its first use, so the variable has to be set
// before anything asks for a content path.
TEST_F(InstalledCopy, ContentFolderIsFixedAtItsFirstUse) {
    const std::string program = install("plug/Instrument/instrument");
    const auto report = probe(program, "change-later", "/first/choice");
    EXPECT_EQ(report.at("tapes"), "/first/choice/Content/tapes.txt");
    EXPECT_EQ(report.at("folderLater"), "/somewhere/else");
    EXPECT_EQ(report.at("tapesLater"), "/first/choice/Content/tapes.txt");
}

TEST_F(InstalledCopy, LibraryReplacedOnDiskIsStillFoundByItsName) {
    const std::string program = install("plug/Instrument/VST/instrument");
    // Linux adds " (deleted)" to the map line of a file removed while it is mapped. The reported
    // path must come without that mark, or the folder search would start from a wrong name.
    const auto report = probe(program, "delete-self");
    // Proves that the child really removed its file; otherwise the checks below would pass without
    // meeting the mark.
    EXPECT_FALSE(std::filesystem::exists(program));
    EXPECT_EQ(report.at("library"), program);
    // No marker exists here, so the result comes from the rule that a folder named VST stands for
    // its parent.
    EXPECT_EQ(report.at("folder"), tree / "plug/Instrument");
}

}  // namespace
}  // namespace spoolcraft::test
