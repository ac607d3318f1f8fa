/*
 * Checks the three text operations that folder discovery rests on: normalising a path, taking its
 * parent and taking its last name. They work on the characters alone, so the paths need not exist.
 */
#include <gtest/gtest.h>

#include "tapes/PathText.h"

namespace spoolcraft::test {
namespace {

struct PathCase {
    const char* input;
    const char* expected;
};

// Backslashes count as separators when the end is trimmed, and one leading slash survives, so
// "///" and "\\" both become "/" rather than an empty path.
TEST(PathText, NormaliseTurnsBackslashesAndDropsTrailingSeparators) {
    const PathCase cases[] = {
        {"C:\\Plugins\\Instrument\\", "C:/Plugins/Instrument"},
        {"/media/plugins/Instrument/", "/media/plugins/Instrument"},
        {"/a/b///", "/a/b"},
        {"/", "/"},
        {"///", "/"},
        {"\\", "/"},
        {"", ""},
        {"a", "a"},
        {"a\\b/c", "a/b/c"},
    };
    for (const PathCase& c : cases) EXPECT_EQ(normalisePath(c.input), c.expected) << c.input;
}

// The root is its own parent, while a name without a slash has an empty one; a walk upwards must
// stop at either.
TEST(PathText, ParentIsTheTextBeforeTheLastSlash) {
    const PathCase cases[] = {
        {"/opt/vst/VST/instrument.so", "/opt/vst/VST"},
        {"/opt", "/"},
        {"/", "/"},
        {"instrument.so", ""},
        {"", ""},
        {"a/b", "a"},
        {"a/", "a"},
    };
    for (const PathCase& c : cases) EXPECT_EQ(parentOf(c.input), c.expected) << c.input;
}

TEST(PathText, NameIsTheTextAfterTheLastSlash) {
    const PathCase cases[] = {
        {"/opt/vst/VST", "VST"},
        {"/x/Instrument.bundle/Contents/MacOS", "MacOS"},
        {"instrument.so", "instrument.so"},
        {"/", ""},
        {"a/", ""},
        {"", ""},
    };
    for (const PathCase& c : cases) EXPECT_EQ(nameOf(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace spoolcraft::test
