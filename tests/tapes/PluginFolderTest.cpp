// Folder discovery from given inputs: the environment value, a library path and markers,
// either recorded or real files in a temporary tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tapes/PluginFolder.h"
#include "tests/tapes/TestFiles.h"

namespace spoolcraft::test {
namespace {

TEST(PluginFolderEnvironment, EmptyCountsAsUnsetAndValuesAreNormalised) {
    // A known starting value shows that a false return leaves the caller's string alone.
    std::string folder = "unchanged";
    EXPECT_FALSE(pluginFolderFromEnvironment(nullptr, folder));
    EXPECT_FALSE(pluginFolderFromEnvironment("", folder));
    EXPECT_EQ(folder, "unchanged");

    struct Case {
        const char* value;
        const char* folder;
    };
    const Case cases[] = {
        {"/media/plugins/Instrument/", "/media/plugins/Instrument"},
        {"/", "/"},
        {"C:\\Plugins\\Instrument\\", "C:/Plugins/Instrument"},
        {"/does/not/exist", "/does/not/exist"},  // never checked on disk
        {"relative/folder//", "relative/folder"},
    };
    for (const Case& c : cases) {
        // Stops at the first failure, because folder would still hold the previous case's value
        // and the comparison would mislead.
        ASSERT_TRUE(pluginFolderFromEnvironment(c.value, folder)) << c.value;
        EXPECT_EQ(folder, c.folder) << c.value;
    }
}

// Records every marker file asked for; the listed ones exist.
struct RecordedMarkers {
    // Full marker file paths, compared as exact text, so the root's marker has to be written
    // "//plugin.json".
    std::vector<std::string> present;
    std::vector<std::string> asked;

    // The returned function keeps a pointer to this object, so the object must outlive it and stay
    // where it is.
    MarkerCheck check() {
        return [this](const std::string& file) {
            // Recorded before the answer is known, so a marker that is found also appears, as the
            // last entry.
            asked.push_back(file);
            for (const std::string& p : present) {
                if (p == file) return true;
            }
            return false;
        };
    }
};

// The asked list pins the order and number of lookups as well as the result: nearest folder first,
// ending at the first marker found.
struct LayoutCase {
    const char* libraryPath;
    std::vector<std::string> markers;
    const char* folder;
    std::vector<std::string> asked;
};

TEST(PluginFolderLayout, PlainVstAndBundleLayouts) {
    // Take the first case: VST, vst, opt and the root are asked in turn, none has a marker, and
    // the library's folder is called VST, so its parent /opt/vst is the answer. The root's marker
    // reads "//plugin.json" because "/plugin.json" is appended to "/". The search also ends at the
    // root, so "/instrument.so" is asked about once and not four times.
    const LayoutCase cases[] = {
        {"/opt/vst/VST/instrument.so",
         {},
         "/opt/vst",
         {"/opt/vst/VST/plugin.json", "/opt/vst/plugin.json", "/opt/plugin.json", "//plugin.json"}},
        {"/opt/vst/VST/instrument.so",
         {"/opt/plugin.json"},
         "/opt",
         {"/opt/vst/VST/plugin.json", "/opt/vst/plugin.json", "/opt/plugin.json"}},
        {"/x/Instrument.bundle/Contents/MacOS/instrument.so",
         {},
         "/x/Instrument.bundle/Contents/Resources",
         {"/x/plugin.json", "//plugin.json"}},
        {"/x/Instrument.bundle/Contents/MacOS/instrument.so", {"/x/plugin.json"}, "/x", {"/x/plugin.json"}},
        // Only the folder holding the bundle and above count; a marker inside the bundle does not.
        {"/x/Instrument.bundle/Contents/MacOS/instrument.so",
         {"/x/Instrument.bundle/Contents/MacOS/plugin.json"},
         "/x/Instrument.bundle/Contents/Resources",
         {"/x/plugin.json", "//plugin.json"}},
        // MacOS without Contents above it is a plain folder.
        {"/x/MacOS/instrument.so", {}, "/x/MacOS", {"/x/MacOS/plugin.json", "/x/plugin.json", "//plugin.json"}},
        // Four candidates at most: the fifth folder up is never asked.
        {"/a/b/c/d/e/instrument.so",
         {"/a/plugin.json"},
         "/a/b/c/d/e",
         {"/a/b/c/d/e/plugin.json", "/a/b/c/d/plugin.json", "/a/b/c/plugin.json", "/a/b/plugin.json"}},
        {"/a/b/c/d/e/instrument.so",
         {"/a/b/plugin.json"},
         "/a/b",
         {"/a/b/c/d/e/plugin.json", "/a/b/c/d/plugin.json", "/a/b/c/plugin.json", "/a/b/plugin.json"}},
        {"/instrument.so", {}, "/", {"//plugin.json"}},
        // No '/' at all: no parent, no search, no plug-in folder.
        {"instrument.so", {}, "", {}},
        {"", {}, "", {}},
        {"C:\\Plugins\\Instrument\\VST\\instrument.so",
         {},
         "C:/Plugins/Instrument",
         {"C:/Plugins/Instrument/VST/plugin.json", "C:/Plugins/Instrument/plugin.json", "C:/Plugins/plugin.json",
          "C:/plugin.json"}},
    };
    for (const LayoutCase& c : cases) {
        // A fresh recorder for each case keeps earlier lookups out of asked. The folder has to be
        // computed first, since that call fills the list.
        RecordedMarkers markers{c.markers, {}};
        EXPECT_EQ(pluginFolderFromLibrary(c.libraryPath, markers.check()), c.folder) << c.libraryPath;
        EXPECT_EQ(markers.asked, c.asked) << c.libraryPath;
    }
}

class RealMarkers : public ::testing::Test {
protected:
    void placeMarker(const std::string& relativeFolder) { writeFile(tree / (relativeFolder + "/plugin.json"), "{}"); }
    // Uses the real file check in place of the recorder. The library itself is not created in
    // these tests: only its path is used, and just the marker files are opened.
    std::string folderFor(const std::string& relativeLibrary) {
        return pluginFolderFromLibrary(tree / relativeLibrary, markerFileOpens);
    }
    TempFolder tree;
};

// From a/b/c/d the search passes d, which has no marker, and stops at c without reaching a. From
// a/b it passes b and finds a; the marker further down in c plays no part.
TEST_F(RealMarkers, MarkerAtSeveralLevelsTheNearestWins) {
    placeMarker("a");
    placeMarker("a/b/c");
    makeFolders(tree / "a/b/c/d");
    EXPECT_EQ(folderFor("a/b/c/d/instrument.so"), tree / "a/b/c");
    EXPECT_EQ(folderFor("a/b/c/instrument.so"), tree / "a/b/c");  // own folder beats the parent's marker
    EXPECT_EQ(folderFor("a/b/instrument.so"), tree / "a");
}

// From top/1/2/3 the folders are 3, 2, 1 and top, so the marker is the fourth and last one tried.
// One level deeper they are 4, 3, 2 and 1; top is out of reach and the library's own folder is
// returned.
TEST_F(RealMarkers, OnlyFourFoldersAreSearched) {
    placeMarker("top");
    makeFolders(tree / "top/1/2/3/4");
    EXPECT_EQ(folderFor("top/1/2/3/instrument.so"), tree / "top");
    EXPECT_EQ(folderFor("top/1/2/3/4/instrument.so"), tree / "top/1/2/3/4");
}

TEST_F(RealMarkers, VstFolderAndBundleOnDisk) {
    makeFolders(tree / "a/b/Instrument/VST");
    EXPECT_EQ(folderFor("a/b/Instrument/VST/instrument.so"), tree / "a/b/Instrument");
    // A marker in the VST folder itself beats the rule that would pick its parent, because that
    // rule applies only when the search finds nothing.
    placeMarker("a/b/Instrument/VST");
    EXPECT_EQ(folderFor("a/b/Instrument/VST/instrument.so"), tree / "a/b/Instrument/VST");

    makeFolders(tree / "p/q/r/Instrument.bundle/Contents/MacOS");
    EXPECT_EQ(folderFor("p/q/r/Instrument.bundle/Contents/MacOS/instrument.so"),
              tree / "p/q/r/Instrument.bundle/Contents/Resources");
    // The search starts at r, the folder holding the bundle, so this marker is the second one
    // tried and replaces the Resources folder as the answer.
    placeMarker("p/q");
    EXPECT_EQ(folderFor("p/q/r/Instrument.bundle/Contents/MacOS/instrument.so"), tree / "p/q");
}

TEST(ContentPath, ContentFolderAndRelativePaths) {
    // An empty plug-in folder gives a relative path without a leading slash, so content is then
    // looked for below the working directory and not below the root.
    EXPECT_EQ(contentFolderFor(""), "Content");
    EXPECT_EQ(contentFolderFor("/"), "//Content");
    EXPECT_EQ(contentFolderFor("/media/plugins/Instrument"), "/media/plugins/Instrument/Content");

    struct Case {
        const char* folder;
        const char* relative;
        const char* path;
    };
    // The relative part has its backslashes turned and its leading and trailing separators
    // dropped, so "///Tapes" cannot restart the path at the root and "Tapes/" gives "/c/Tapes". A
    // lone "/" leaves nothing to append and the result keeps the joining slash, "/c/". The content
    // folder is taken as it is, so "//Content" keeps both slashes.
    const Case cases[] = {
        {"/media/plugins/Instrument/Content", "tapes.txt", "/media/plugins/Instrument/Content/tapes.txt"},
        {"//Content", "tapes.txt", "//Content/tapes.txt"},
        {"Content", "Tapes/choir/60.wav", "Content/Tapes/choir/60.wav"},
        {"/c", "/Tapes/choir/60.wav", "/c/Tapes/choir/60.wav"},
        {"/c", "///Tapes/choir/60.wav", "/c/Tapes/choir/60.wav"},
        {"/c", "\\Tapes\\choir\\60.wav", "/c/Tapes/choir/60.wav"},
        {"/c", "Tapes/", "/c/Tapes"},
        {"/c", "/", "/c/"},
    };
    for (const Case& c : cases) EXPECT_EQ(joinContentPath(c.folder, c.relative), c.path) << c.relative;
}

}  // namespace
}  // namespace spoolcraft::test
