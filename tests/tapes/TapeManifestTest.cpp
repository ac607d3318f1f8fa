// The manifest grammar and the loop rule, on manifest text typed into the tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tapes/TapeManifest.h"
#include "tests/tapes/TestFiles.h"

namespace spoolcraft {

// Beside its type, where the test framework's lookup finds it.
void PrintTo(const NoteLine& l, std::ostream* os) {
    *os << "{" << l.key << ", " << l.loopEnd << ", " << l.loopLength << ", " << l.crossfade << "}";
}

}  // namespace spoolcraft

namespace spoolcraft::test {
namespace {

std::vector<NoteLine> notesOf(const std::string& manifest, const std::string& key) {
    return sectionNoteLines(manifest, findSection(manifest, key));
}

TEST(ManifestSection, HeaderIsFoundByTextSearchAnywhere) {
    const std::string manifest =
        "# cello is recorded again: tape cello pending\n"
        "note 50 1 2 3 1.0\n"
        "tape cello\n"
        "note 51 1 2 3 1.0\n"
        "tape choirs\n"
        "note 52 1 2 3 1.0\n";
    // The comment's "tape cello" is the first occurrence, so its next lines are the body,
    // up to the real header.
    EXPECT_EQ(notesOf(manifest, "cello"), (std::vector<NoteLine>{{50, 1, 2, 3}}));
    // "tape choirs" holds "tape choir".
    EXPECT_EQ(notesOf(manifest, "choir"), (std::vector<NoteLine>{{52, 1, 2, 3}}));
    EXPECT_FALSE(findSection(manifest, "flute").found);
    EXPECT_TRUE(notesOf(manifest, "flute").empty());
}

TEST(ManifestSection, HeaderWithoutLineFeedHasNoBody) {
    const std::string manifest = "tape choir\nnote 43 1 2 3 1.0\ntape violins";
    const ManifestSection section = findSection(manifest, "violins");
    EXPECT_TRUE(section.found);
    EXPECT_EQ(section.bodyStart, std::string::npos);
    EXPECT_TRUE(sectionNoteLines(manifest, section).empty());
}

TEST(ManifestSection, BodyEndsAtTheNextTapeLineOrTheEnd) {
    const std::string manifest =
        "tape flute\n"
        "\n"
        "some words\n"
        "note 60 100000 50000 2000 1.0\n"
        " note 61 1 2 3 1.0\n"  // not at the line start
        "Note 62 1 2 3 1.0\n"   // case matters
        "note\t63 1 2 3 1.0\n"  // "note" must be followed by a space
        "note 64 1 2 3 1.0\n"
        "tape \n"  // any line beginning "tape " ends the section
        "note 65 1 2 3 1.0\n";
    EXPECT_EQ(notesOf(manifest, "flute"), (std::vector<NoteLine>{{60, 100000, 50000, 2000}, {64, 1, 2, 3}}));
}

TEST(ManifestSection, LastLineWithoutLineFeedCounts) {
    EXPECT_EQ(notesOf("tape cello\nnote 70 9 8 7 0.5", "cello"), (std::vector<NoteLine>{{70, 9, 8, 7}}));
}

TEST(ManifestSection, CarriageReturnsReadLikePlainLineFeeds) {
    const std::string lf =
        "tape choir\nnote 43 210000 150000 4000 1.0\nnote 44 205000 150000 4000 1.0\ntape cello\nnote 43 190000 120000 "
        "3000 1.0\n";
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    for (const char* key : {"choir", "cello"}) {
        EXPECT_EQ(notesOf(crlf, key), notesOf(lf, key)) << key;
        EXPECT_FALSE(notesOf(lf, key).empty()) << key;
    }
}

TEST(ManifestSection, KeysOutsideTheTapeRangeAreIgnored) {
    const std::string manifest =
        "tape choir\nnote 42 1 2 3 1\nnote 43 1 2 3 1\nnote 77 1 2 3 1\nnote 78 1 2 3 1\nnote -60 1 2 3 1\n";
    EXPECT_EQ(notesOf(manifest, "choir"), (std::vector<NoteLine>{{43, 1, 2, 3}, {77, 1, 2, 3}}));
}

TEST(ManifestSection, LinesForTheSameKeyAllCountInFileOrder) {
    EXPECT_EQ(notesOf("tape choir\nnote 50 1 2 3 1\nnote 50 4 5 6 1\n", "choir"),
              (std::vector<NoteLine>{{50, 1, 2, 3}, {50, 4, 5, 6}}));
}

struct NoteLineCase {
    const char* text;
    bool parses;
    NoteLine line;
};

TEST(NoteLineReading, NeedsAllFiveValues) {
    const NoteLineCase cases[] = {
        {"note 60 500000 200000 4000 1.0", true, {60, 500000, 200000, 4000}},
        {"note 60 500000 200000 4000 7", true, {60, 500000, 200000, 4000}},
        {"note 60 500000 200000 4000 -.5e3", true, {60, 500000, 200000, 4000}},
        {"note 60 500000 200000 4000 inf", true, {60, 500000, 200000, 4000}},
        {"note 60 500000 200000 4000 1e999", true, {60, 500000, 200000, 4000}},
        {"note   +60\t-5  0 -1 2", true, {60, -5, 0, -1}},
        {"note 60 1 2 3 4 extra words", true, {60, 1, 2, 3}},
        {"note 60 1 2 3 4\r", true, {60, 1, 2, 3}},
        {"note 60 1 2 3\r\n", false, {}},
        {"note 60 1 2 3", false, {}},
        {"note 60 1 2 3 x", false, {}},
        {"note 60 1 2 3 .", false, {}},
        {"note 60 1 2 3 -", false, {}},
        {"note 60 1 2 3 +-1", false, {}},
        {"note 60 1.5 2 3 4", false, {}},  // the second value stops at '.', the third fails
        {"note sixty 1 2 3 4", false, {}},
        {"note 60 2147483647 -2147483648 0 1", true, {60, 2147483647, -2147483648, 0}},
        // Beyond the 32-bit range the reading is rejected rather than wrapped.
        {"note 60 2147483648 0 0 1", false, {}},
        {"note 60 -2147483649 0 0 1", false, {}},
        {"note 60 99999999999999999999 0 0 1", false, {}},
    };
    for (const NoteLineCase& c : cases) {
        NoteLine line{1, 1, 1, 1};
        EXPECT_EQ(parseNoteLine(c.text, 0, line), c.parses) << c.text;
        if (c.parses) {
            EXPECT_EQ(line, c.line) << c.text;
        }
    }
}

TEST(NoteLineReading, FourValuesFollowedByALetterLineAreIgnored) {
    const std::string manifest = "tape choir\nnote 60 1 2 3\nnext line\nnote 61 4 5 6 1.0\n";
    EXPECT_EQ(notesOf(manifest, "choir"), (std::vector<NoteLine>{{61, 4, 5, 6}}));
}

TEST(NoteLineReading, TheFormattedReadCarriesOnAcrossLineFeeds) {
    // White space between values includes line feeds, so a number on the next line completes
    // a four-value line (that next line is then looked at as a line of its own as well).
    const std::string manifest = "tape choir\nnote 60 1 2 3\n1.0\nnote 61 4 5 6 1.0\n";
    EXPECT_EQ(notesOf(manifest, "choir"), (std::vector<NoteLine>{{60, 1, 2, 3}, {61, 4, 5, 6}}));
}

TEST(NoteLineReading, StopsAtAZeroByte) {
    const std::string manifest = std::string("tape choir\nnote 60 1 2 3 ") + '\0' + " 1.0\nnote 61 1 2 3 1\n";
    EXPECT_EQ(notesOf(manifest, "choir"), (std::vector<NoteLine>{{61, 1, 2, 3}}));
}

struct LoopCase {
    size_t samples;
    NoteLine line;
    int32_t loopEnd;
    int32_t loopLength;
    int32_t crossfade;
};

TEST(LoopRule, AcceptsOrRejectsTheManifestsLoop) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const LoopCase cases[] = {
        {44100, {60, 10, 5, 1}, 44096, 0, 1},                        // 5 < 1 + 1000
        {300000, {60, 500000, 200000, 4000}, 299996, 200000, 4000},  // end clipped to n - 4
        {300000, {60, 250000, 200000, 4000}, 250000, 200000, 4000},
        {300000, {60, 250000, 5000, 4000}, 250000, 5000, 4000},  // exactly crossfade + 1000
        {300000, {60, 250000, 4999, 4000}, 299996, 0, 4000},
        {300000, {60, 200000, 200000, 0}, 200000, 200000, 0},  // ends exactly at its length
        {300000, {60, 199999, 200000, 0}, 299996, 0, 0},
        {300000, {60, -5, 2000, 0}, 299996, 0, 0},
        {300000, {60, 250000, 2000, -5000}, 250000, 2000, -5000},
        // A crossfade near the 32-bit limit: crossfade + 1000 must not wrap to a negative number.
        {300000, {60, 250000, 200000, kMax - 500}, 299996, 0, kMax - 500},
        {300000, {60, 250000, 200000, kMax}, 299996, 0, kMax},
        {300000, {60, kMax, kMax, kMax - 1000}, 299996, 0, kMax - 1000},
        {64, {60, 0, 0, 0}, 60, 0, 0},
        {64, {60, 100, 0, -1000}, 60, 0, -1000},
    };
    for (const LoopCase& c : cases) {
        TapeSlot slot;
        slot.samples.assign(c.samples, 0);
        applyLoopRule(slot, c.line);
        EXPECT_EQ(slot.loopEnd, c.loopEnd) << c.samples << " samples, line " << ::testing::PrintToString(c.line);
        EXPECT_EQ(slot.loopLength, c.loopLength) << c.samples << " samples, line " << ::testing::PrintToString(c.line);
        EXPECT_EQ(slot.crossfade, c.crossfade) << c.samples << " samples, line " << ::testing::PrintToString(c.line);
    }
}

TEST(ManifestFile, ReadTextFileReadsBytesUnchanged) {
    TempFolder folder;
    std::string bytes = "tape choir\r\nnote 43 1 2 3 1.0\r\n";
    bytes.push_back('\0');
    bytes += std::string(20000, 'x');  // more than one read
    writeFile(folder / "tapes.txt", bytes);
    std::string text = "old";
    ASSERT_TRUE(readTextFile(folder / "tapes.txt", text));
    EXPECT_EQ(text, bytes);

    writeFile(folder / "empty.txt", std::string_view());
    text = "old";
    EXPECT_TRUE(readTextFile(folder / "empty.txt", text));
    EXPECT_EQ(text, "");

    text = "old";
    EXPECT_FALSE(readTextFile(folder / "missing.txt", text));
    EXPECT_EQ(text, "");
    text = "old";
    EXPECT_FALSE(readTextFile(folder.path(), text));
    EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace spoolcraft::test
