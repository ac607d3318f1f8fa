// Finding the file that holds this code: memory map lines, the map scan, the loader's answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tapes/LibraryFilePath.h"
#include "tests/tapes/ChildProcess.h"

namespace spoolcraft::test {
namespace {

// The C library's own reading of the line with the map format, as a second opinion.
MapsLine sscanfReading(const char* line) {
    // Starts zeroed because sscanf leaves a variable untouched when its conversion is not reached.
    // For "1000-2000 r-xp 0 0\n" the third skipped field finds no input, so %n is not reached and
    // position stays 0.
    MapsLine expected;
    unsigned long long start = 0, end = 0;
    // Room for the seven characters %7s may store plus the terminating null.
    char permissions[8] = {};
    int position = 0;
    // Skipped fields and %n do not count towards the result, so a complete line gives 3, not 7.
    // Permissions longer than seven characters spill into the next field: in "1000-2000 rwxpextra
    // 0 0 0 /long/permissions" %7s takes "rwxpext", the skipped fields take "ra", "0" and "0", and
    // the position is 24, at the third "0" and not at the path.
    expected.conversions = std::sscanf(line, "%llx-%llx %7s %*s %*s %*s %n", &start, &end, permissions, &position);
    // sscanf returns EOF, a negative number, when the input ends before the first conversion, as
    // for "" and "\n". The parser reports that as no conversions, the same as a mismatch such as
    // "zzzz-2000".
    if (expected.conversions == EOF) expected.conversions = 0;
    expected.startAddress = expected.conversions >= 1 ? start : 0;
    expected.endAddress = expected.conversions >= 2 ? end : 0;
    expected.pathPosition = position;
    return expected;
}

TEST(MapsLine, ReadsLikeTheFormattedInputOfTheCLibrary) {
    const char* lines[] = {
        "7f12a000-7f12b000 r-xp 00001000 08:01 1234   /opt/vst/instrument.so\n",
        "00400000-00452000 r-xp 00000000 fd:00 42 /usr/bin/host (deleted)\n",
        "7ffd1000-7ffd2000 rw-p 00000000 00:00 0 \n",
        "7ffd1000-7ffd2000 rw-p 00000000 00:00 0\n",
        "7ffd1000-7ffd2000 rw-p 00000000 00:00 0",
        "aaaab000-aaaac000 r--p 00000000 00:00 0                          [heap]\n",
        "ffffffffffff0000-ffffffffffff1000 --xp 00000000 00:00 0 [vsyscall]\n",
        "0x1000-0x2000 r-xp 0 0 0 /with/hex/prefix\n",
        "1000-2000 rwxpextra 0 0 0 /long/permissions\n",
        "1000-2000 r-xp 0 0\n",
        "1000-2000 r-xp\n",
        "1000-2000\n",
        "1000 2000 r-xp 0 0 0 /no/dash\n",
        "  1000-2000 r-xp 0 0 0 /leading/blank\n",
        "zzzz-2000 r-xp 0 0 0 /bad/start\n",
        "1000-zz r-xp 0 0 0 /bad/end\n",
        "1000-2000 r-xp 0 0 0 /path with spaces/lib.so\r\n",
        "",
        "\n",
    };
    // The addresses are compared only where the C library converted them, so the parser may leave
    // anything in an address it did not reach. The path position is compared for every line, which
    // also holds the parser to 0 on lines that are cut short.
    for (const char* line : lines) {
        const MapsLine expected = sscanfReading(line);
        const MapsLine actual = parseMapsLine(line);
        EXPECT_EQ(actual.conversions, expected.conversions) << line;
        if (expected.conversions >= 1) {
            EXPECT_EQ(actual.startAddress, expected.startAddress) << line;
        }
        if (expected.conversions >= 2) {
            EXPECT_EQ(actual.endAddress, expected.endAddress) << line;
        }
        EXPECT_EQ(actual.pathPosition, expected.pathPosition) << line;
    }
}

TEST(MapsLine, TypicalLineGivesRangeAndPathPosition) {
    const char* line = "7f12a000-7f12b000 r-xp 00001000 08:01 1234   /opt/vst/instrument.so\n";
    const MapsLine parsed = parseMapsLine(line);
    EXPECT_EQ(parsed.conversions, 3);
    EXPECT_EQ(parsed.startAddress, 0x7f12a000u);
    EXPECT_EQ(parsed.endAddress, 0x7f12b000u);
    // The position skips the run of blanks before the path but the line end is still there; taking
    // that off is left to the map scan.
    EXPECT_STREQ(line + parsed.pathPosition, "/opt/vst/instrument.so\n");
}

// A memory map written to a real file, scanned as the process's own would be.
MapsLookup lookUp(const std::string& text, uint64_t address) {
    // EXPECT_NE does not leave the function, so the null check after it returns an empty lookup
    // before the stream is used.
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return {};
    std::fputs(text.c_str(), file);
    // A stream needs repositioning between writing and reading, and the scan has to start at the
    // first line.
    std::rewind(file);
    MapsLookup lookup = findMappedFile(file, address);
    std::fclose(file);
    return lookup;
}

// A range includes its start and excludes its end: 0x1fff belongs to /first.so, 0x2000 to nothing.
// 0x3000 lies in two ranges and the earlier line wins, while 0x4000 is just past /wanted.so and
// falls to /later.so. The line that does not parse is passed over without ending the scan.
TEST(MapsScan, FirstLineHoldingTheAddressDecides) {
    const std::string maps =
        "1000-2000 r-xp 00000000 08:01 1 /first.so\n"
        "garbage\n"
        "3000-4000 r-xp 00000000 08:01 2 /wanted.so\n"
        "3000-5000 r-xp 00000000 08:01 3 /later.so\n";
    struct Case {
        uint64_t address;
        bool found;
        const char* path;
    };
    const Case cases[] = {
        {0x1000, true, "/first.so"},  {0x1fff, true, "/first.so"}, {0x2000, false, ""},
        {0x3000, true, "/wanted.so"}, {0x4000, true, "/later.so"}, {0x5000, false, ""},
    };
    for (const Case& c : cases) {
        const MapsLookup lookup = lookUp(maps, c.address);
        EXPECT_EQ(lookup.lineFound, c.found) << std::hex << c.address;
        EXPECT_EQ(lookup.path, c.path) << std::hex << c.address;
    }
}

TEST(MapsScan, PathLosesLineEndAndDeletedMark) {
    struct Case {
        const char* line;
        const char* path;
    };
    // The mark is " (deleted)", ten characters with its blank, and it is removed once, so a file
    // whose own name ends in the mark keeps that part. Blanks inside a path are part of it.
    const Case cases[] = {
        {"1000-2000 r-xp 0 08:01 1 /opt/vst/instrument.so (deleted)\n", "/opt/vst/instrument.so"},
        {"1000-2000 r-xp 0 08:01 1 /opt/vst/instrument.so\r\n", "/opt/vst/instrument.so"},
        {"1000-2000 r-xp 0 08:01 1 /opt/vst/instrument.so", "/opt/vst/instrument.so"},
        {"1000-2000 r-xp 0 08:01 1 /path with spaces/lib.so\n", "/path with spaces/lib.so"},
        {"1000-2000 r-xp 0 08:01 1 (deleted)\n", "(deleted)"},  // nine characters: too short to be the mark
        {"1000-2000 r-xp 0 08:01 1 /a (deleted) (deleted)\n", "/a (deleted)"},
    };
    for (const Case& c : cases) {
        const MapsLookup lookup = lookUp(c.line, 0x1800);
        EXPECT_TRUE(lookup.lineFound) << c.line;
        EXPECT_EQ(lookup.path, c.path) << c.line;
    }
}

// The first line has no path but its range holds 0x1800, so the scan stops there with lineFound
// set. Going on would return the second line's path for the same range.
TEST(MapsScan, AnEmptyPathStillDecidesSoTheLoaderIsAskedInstead) {
    const MapsLookup lookup = lookUp(
        "1000-2000 rw-p 00000000 00:00 0 \n"
        "1000-2000 r-xp 00000000 08:01 1 /never/reached.so\n",
        0x1800);
    EXPECT_TRUE(lookup.lineFound);
    EXPECT_EQ(lookup.path, "");
}

TEST(MapsScan, LinesLongerThanTheBufferAreReadInPieces) {
    // The first piece of the long line decides with what it holds; the rest is a line of its
    // own that does not parse.
    const std::string longPath = "/" + std::string(6000, 'p');
    const std::string maps = "1000-2000 r-xp 00000000 08:01 1 " + longPath + "\n";
    const MapsLookup lookup = lookUp(maps, 0x1800);
    EXPECT_TRUE(lookup.lineFound);
    // The first piece carries 4607 characters. The fields before the path take 32 of them, so 4575
    // characters of the 6001-character path remain.
    EXPECT_EQ(lookup.path, longPath.substr(0, 4607 - 32));
}

TEST(LoaderPath, RelativeNamesArePlacedBelowTheWorkingDirectory) {
    EXPECT_EQ(absoluteLoaderPath("instrument.so", "/work"), "/work/instrument.so");
    EXPECT_EQ(absoluteLoaderPath("sub/instrument.so", "/work"), "/work/sub/instrument.so");
    EXPECT_EQ(absoluteLoaderPath("/opt/instrument.so", "/work"), "/opt/instrument.so");
    // Without a working directory the relative name is returned as it is. An empty or null name
    // gives an empty path, not "/work/", so callers can tell that there is no answer.
    EXPECT_EQ(absoluteLoaderPath("instrument.so", nullptr), "instrument.so");
    EXPECT_EQ(absoluteLoaderPath("", "/work"), "");
    EXPECT_EQ(absoluteLoaderPath(nullptr, "/work"), "");
}

TEST(LibraryFile, IsTheProgramHoldingThisCode) {
    // The tape code is linked into this test program, so the program is "the library".
    EXPECT_EQ(libraryFilePath(), ownProgramPath());
}

}  // namespace
}  // namespace spoolcraft::test
