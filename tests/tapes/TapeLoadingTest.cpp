// Loading the tape library from real files in the test content folder, on the test's own
// thread: manifest sections, note tapes, loops, clicks and what gets published.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tapes/PluginFolder.h"
#include "tapes/TapeLoading.h"
#include "tests/tapes/ContentFolderFixture.h"
#include "tests/tapes/TestFiles.h"

namespace spoolcraft::test {
namespace {

// A 16-bit sample v after loading: v/32768 * 32767 truncated, that is one step toward zero.
int16_t loaded(int v) { return static_cast<int16_t>(v > 0 ? v - 1 : (v < 0 ? v + 1 : 0)); }

// Builds the samples a slot should hold after a constant tape of value v is loaded: 4321 becomes
// 4320 and -1234 becomes -1233. The default of 64 frames is also the shortest tape that loads, as
// the 63-frame tape in BadTapesLeaveSilentKeysInAReadyModel shows.
std::vector<int16_t> constant(int v, size_t frames = 64) { return std::vector<int16_t>(frames, loaded(v)); }

// Kept at namespace scope because recordLog is a plain function with no context argument. It
// outlives each test, so SetUp has to empty it.
std::vector<std::string> loggedLines;
// Copies the text, so the caller's pointer need only be valid during the call. Being noexcept, a
// failed allocation here ends the process instead of throwing into the loader.
void recordLog(const char* text) noexcept { loggedLines.emplace_back(text); }

class TapeLoading : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests share one folder on disk. Leftover files would break those that rely on
        // something being absent, such as tapes.txt in the missing manifest test.
        clearContent();
        loggedLines.clear();
    }

    // Only loadAllTapes needs the manifest on disk; tests that call loadModelTapes pass the text
    // directly.
    static void writeManifest(std::string_view text) { writeContentFile("tapes.txt", text); }

    // A key counts as loaded when its slot holds samples, whatever its loop fields say. The result
    // is in ascending key order, so expected lists don't depend on the order of the manifest
    // lines.
    static std::vector<int> loadedKeys(const TapeSet& set) {
        std::vector<int> keys;
        for (int key = kFirstTapeKey; key <= kLastTapeKey; ++key) {
            if (!set.noteSlot(key).samples.empty()) keys.push_back(key);
        }
        return keys;
    }

    // GoogleTest builds a new fixture object for each test, so every test starts with a fresh
    // library.
    TapeLibrary library;
};

TEST_F(TapeLoading, ContentFolderIsTheTestPluginFolder) {
    EXPECT_EQ(contentFolder(), pluginFolderForTests() + "/Content");
}

TEST_F(TapeLoading, OneModelWithNotesLoopsAndClicks) {
    const std::string manifest =
        "tape choir\n"
        "note 43 1500 1200 100 1.0\n"
        "note 60 10 5 1 1.0\n"
        "note 77 1500 1200 100 1.0\n";
    writeConstantTape("choir", "43", 4321, 2000);
    writeConstantTape("choir", "60", -1234, 44100);
    writeConstantTape("choir", "77", 77, 2000);
    writeClicks("choir", 100);

    loadModelTapes(library, 0, manifest);

    const TapeSet* set = library.readySet(0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->noteSlot(43).samples, constant(4321, 2000));
    // This loop is accepted unchanged: 1500 is within 2000 - 4 = 1996, the length 1200 is at least
    // 100 + 1000, and the loop end is not below the length.
    EXPECT_EQ(set->noteSlot(43).loopEnd, 1500);
    EXPECT_EQ(set->noteSlot(43).loopLength, 1200);
    EXPECT_EQ(set->noteSlot(43).crossfade, 100);
    // The loop of key 60 is rejected: 5 < 1 + 1000.
    EXPECT_EQ(set->noteSlot(60).samples, constant(-1234, 44100));
    // A rejected loop puts the end at the sample count minus 4, here 44100 - 4, and sets the
    // length to 0. The crossfade is still taken from the manifest line.
    EXPECT_EQ(set->noteSlot(60).loopEnd, 44096);
    EXPECT_EQ(set->noteSlot(60).loopLength, 0);
    EXPECT_EQ(set->noteSlot(60).crossfade, 1);
    EXPECT_EQ(loadedKeys(*set), (std::vector<int>{43, 60, 77}));
    for (int click = 1; click <= kClickCount; ++click) {
        const TapeSlot& slot = set->clickSlot(click);
        // Click n is expected to hold the base value plus n, so a click loaded into the wrong slot
        // would show. No manifest line applies to clicks, so their loop fields stay 0 rather than
        // becoming the sample count minus 4.
        EXPECT_EQ(slot.samples, constant(100 + click)) << click;
        EXPECT_EQ(slot.loopEnd, 0);
        EXPECT_EQ(slot.loopLength, 0);
        EXPECT_EQ(slot.crossfade, 0);
    }
    for (int model = 1; model < kModelCount; ++model) {
        EXPECT_EQ(library.sets[model], nullptr);
        EXPECT_EQ(library.readySet(model), nullptr);
    }
}

TEST_F(TapeLoading, LoopExamplesOnRealTapes) {
    writeConstantTape("cello", "60", 1000, 300000);
    writeConstantTape("cello", "61", 1000, 300000);
    loadModelTapes(library, 1,
                   "tape cello\n"
                   "note 60 500000 200000 4000 1.0\n"
                   "note 61 250000 200000 2147483000 1.0\n");
    const TapeSet* set = library.readySet(1);
    ASSERT_NE(set, nullptr);
    // The manifest's end of 500000 lies beyond the tape, so it is clipped to 300000 - 4. The loop
    // itself survives because 200000 is at least 4000 + 1000.
    EXPECT_EQ(set->noteSlot(60).loopEnd, 299996);
    EXPECT_EQ(set->noteSlot(60).loopLength, 200000);
    EXPECT_EQ(set->noteSlot(60).crossfade, 4000);
    // crossfade + 1000 beyond the 32-bit range still rejects the loop.
    EXPECT_EQ(set->noteSlot(61).loopEnd, 299996);
    // In 32 bits, 2147483000 + 1000 would wrap to -2147483296, and any positive length would then
    // pass the check. The sum has to be formed in a wider type or avoided.
    EXPECT_EQ(set->noteSlot(61).loopLength, 0);
    EXPECT_EQ(set->noteSlot(61).crossfade, 2147483000);
}

TEST_F(TapeLoading, CarriageReturnLineEndsLoadTheSameTapes) {
    const std::string lf = "tape flute\nnote 50 3000 2000 500 1.0\nnote 51 3000 2000 500 1.0\ntape violins\n";
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    writeConstantTape("flute", "50", 500, 4000);
    writeConstantTape("flute", "51", 510, 4000);

    TapeLibrary withCrlf;
    // Both libraries load the same model from the same tape files, so a difference between them
    // can only come from the line ends.
    loadModelTapes(library, 2, lf);
    loadModelTapes(withCrlf, 2, crlf);
    const TapeSet* a = library.readySet(2);
    const TapeSet* b = withCrlf.readySet(2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Pins one side to a fixed list; otherwise the comparison below would also pass if neither
    // manifest loaded anything.
    EXPECT_EQ(loadedKeys(*a), (std::vector<int>{50, 51}));
    for (int key = kFirstTapeKey; key <= kLastTapeKey; ++key) {
        EXPECT_EQ(a->noteSlot(key).samples, b->noteSlot(key).samples) << key;
        EXPECT_EQ(a->noteSlot(key).loopEnd, b->noteSlot(key).loopEnd) << key;
        EXPECT_EQ(a->noteSlot(key).loopLength, b->noteSlot(key).loopLength) << key;
        EXPECT_EQ(a->noteSlot(key).crossfade, b->noteSlot(key).crossfade) << key;
    }
}

TEST_F(TapeLoading, HeaderInsideACommentBecomesTheHeader) {
    writeConstantTape("flute", "50", 50);
    writeConstantTape("flute", "51", 51);
    loadModelTapes(library, 2,
                   "# see tape flute below\n"
                   "note 50 0 0 0 1.0\n"
                   "tape flute\n"
                   "note 51 0 0 0 1.0\n");
    const TapeSet* set = library.readySet(2);
    ASSERT_NE(set, nullptr);
    // The body starts on the line after the first match and ends at the real header, so the line
    // for 51 is not read although its tape exists.
    EXPECT_EQ(loadedKeys(*set), (std::vector<int>{50}));
}

TEST_F(TapeLoading, HeaderAtTheVeryEndMakesTheModelReadyWithoutNotes) {
    writeConstantTape("violins", "43", 43);
    writeClicks("violins", 400);
    // The last header has no line feed, so its section has no body. The line for key 43 belongs to
    // choir, which is why the violins tape for 43 stays unloaded.
    loadModelTapes(library, 3, "tape choir\nnote 43 0 0 0 1.0\ntape violins");
    const TapeSet* set = library.readySet(3);
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(loadedKeys(*set).empty());
    EXPECT_EQ(set->clickSlot(8).samples, constant(408));
}

TEST_F(TapeLoading, OnlyKeys43To77AndWellFormedLinesLoad) {
    // Tapes exist for the refused keys too, so their absence from the result comes from the
    // manifest rules and not from a missing file.
    for (const char* key : {"42", "43", "60", "61", "77", "78"}) writeConstantTape("choir", key, 7);
    loadModelTapes(library, 0,
                   "tape choir\n"
                   "note 42 0 0 0 1.0\n"
                   "note 43 0 0 0 1.0\n"
                   "note 60 0 0 0\n"  // four values, and the next line begins with a letter
                   "note 61 0 0 0 1.0\n"
                   "note 77 0 0 0 1.0\n"
                   "note 78 0 0 0 1.0\n");
    const TapeSet* set = library.readySet(0);
    ASSERT_NE(set, nullptr);
    // Reading the fifth value for key 60 runs on past the line feed and stops at the "n" of the
    // next line. That next line is still read on its own, so 61 loads.
    EXPECT_EQ(loadedKeys(*set), (std::vector<int>{43, 61, 77}));
}

TEST_F(TapeLoading, LaterLineForTheSameKeyWinsWhenItsTapeLoads) {
    // With 10000 frames both loops for key 50 would be accepted as written, so the values checked
    // below show which line was applied last.
    writeConstantTape("choir", "50", 5, 10000);
    loadModelTapes(library, 0,
                   "tape choir\n"
                   "note 50 8000 5000 100 1.0\n"
                   "note 50 9000 6000 200 1.0\n"
                   "note 51 9000 6000 200 1.0\n");  // no tape for 51: the slot stays untouched
    const TapeSet* set = library.readySet(0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->noteSlot(50).loopEnd, 9000);
    EXPECT_EQ(set->noteSlot(50).loopLength, 6000);
    EXPECT_EQ(set->noteSlot(50).crossfade, 200);
    EXPECT_TRUE(set->noteSlot(51).samples.empty());
    EXPECT_EQ(set->noteSlot(51).loopEnd, 0);
    EXPECT_EQ(set->noteSlot(51).loopLength, 0);
    EXPECT_EQ(set->noteSlot(51).crossfade, 0);
}

TEST_F(TapeLoading, BadTapesLeaveSilentKeysInAReadyModel) {
    writeContentFile("Tapes/cello/44.wav", "not a wave file");
    writeConstantTape("cello", "45", 45, 63);  // one frame short
    // Three ways to fail in one section: key 43 has no file, 44 is not a wave file and 45 is too
    // short. None of them keeps the model from becoming ready.
    loadModelTapes(library, 1, "tape cello\nnote 43 0 0 0 1\nnote 44 0 0 0 1\nnote 45 0 0 0 1\n");
    const TapeSet* set = library.readySet(1);
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(loadedKeys(*set).empty());
}

TEST_F(TapeLoading, AbsentSectionPublishesClicksButStaysNotReady) {
    writeClicks("flute", 300);
    writeConstantTape("flute", "43", 43);
    loadModelTapes(library, 2, "tape choir\nnote 43 0 0 0 1.0\n");
    EXPECT_EQ(library.ready[2].load(std::memory_order_acquire), 0);
    EXPECT_EQ(library.readySet(2), nullptr);
    // The set is published even though the flag stays 0. readySet hides it, so the test has to
    // look at the pointer directly.
    ASSERT_NE(library.sets[2], nullptr);
    EXPECT_TRUE(loadedKeys(*library.sets[2]).empty());
    EXPECT_EQ(library.sets[2]->clickSlot(1).samples, constant(301));
}

TEST_F(TapeLoading, EmptyManifestCreatesFourSetsWithClicksAndNoneReady) {
    // An empty file still counts as a manifest: nothing is logged and the sets are created, unlike
    // when the file is missing.
    writeManifest("");
    // The position in this list is the model number. Each model gets its own click base, so click
    // 3 of model 2 holds 3003 before loading and a mix-up between models would show.
    const char* keys[] = {"choir", "cello", "flute", "violins"};
    for (int model = 0; model < kModelCount; ++model)
        writeClicks(keys[model], static_cast<int16_t>(1000 * (model + 1)));
    loadAllTapes(library, 0, recordLog);
    EXPECT_TRUE(loggedLines.empty());
    for (int model = 0; model < kModelCount; ++model) {
        ASSERT_NE(library.sets[model], nullptr) << model;
        EXPECT_EQ(library.ready[model].load(std::memory_order_acquire), 0) << model;
        for (int click = 1; click <= kClickCount; ++click) {
            EXPECT_EQ(library.sets[model]->clickSlot(click).samples, constant(1000 * (model + 1) + click));
        }
    }
}

TEST_F(TapeLoading, AllModelsFromOneManifest) {
    // The sections are deliberately out of model order. Flute has a header but no notes and still
    // becomes ready, while cello has no header and does not.
    writeManifest("tape violins\nnote 70 0 0 0 1\ntape choir\nnote 43 0 0 0 1\ntape flute\n");
    writeConstantTape("violins", "70", 70);
    writeConstantTape("choir", "43", 43);
    loadAllTapes(library, 1, recordLog);
    EXPECT_EQ(library.ready[0].load(std::memory_order_acquire), 1);
    EXPECT_EQ(library.ready[1].load(std::memory_order_acquire), 0);
    EXPECT_EQ(library.ready[2].load(std::memory_order_acquire), 1);
    EXPECT_EQ(library.ready[3].load(std::memory_order_acquire), 1);
    for (int model = 0; model < kModelCount; ++model) EXPECT_NE(library.sets[model], nullptr);
    EXPECT_EQ(library.readySet(3)->noteSlot(70).samples, constant(70));
    EXPECT_EQ(library.readySet(0)->noteSlot(43).samples, constant(43));
}

TEST_F(TapeLoading, MissingManifestIsReportedOnceAndNothingIsCreated) {
    writeClicks("choir", 100);
    loadAllTapes(library, 0, recordLog);
    // The whole list is compared, so one message per model would fail. The clicks written above
    // show that no set is made even when there is something to load.
    EXPECT_EQ(loggedLines, (std::vector<std::string>{"Spoolcraft: tapes.txt not found"}));
    for (int model = 0; model < kModelCount; ++model) {
        EXPECT_EQ(library.sets[model], nullptr);
        EXPECT_EQ(library.ready[model].load(std::memory_order_acquire), 0);
    }
}

TEST_F(TapeLoading, StopRequestBeforeTheFirstModelCreatesNothing) {
    writeManifest("tape choir\n");
    // Set before the call, with a manifest in place, so the absence of sets is due to the request
    // and not to a missing file.
    library.stopRequested.store(1, std::memory_order_seq_cst);
    loadAllTapes(library, 0, recordLog);
    for (int model = 0; model < kModelCount; ++model) EXPECT_EQ(library.sets[model], nullptr);
}

TEST(TapeLog, DefaultWriterPutsOnePrefixedLineOnStandardError) {
    TempFolder folder;
    const std::string capture = folder / "stderr.txt";
    // Text still buffered from earlier output must leave before the descriptor is switched, or it
    // would end up in the capture file.
    std::fflush(stderr);
    // Keeps a second descriptor for the real standard error, so that it can be put back after the
    // capture.
    const int saved = dup(STDERR_FILENO);
    std::FILE* file = std::fopen(capture.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    dup2(fileno(file), STDERR_FILENO);
    writeTapeLog("Spoolcraft: tapes.txt not found");
    // Has to come before the descriptor is restored; otherwise buffered text would go to the real
    // standard error and the capture would miss it.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::fclose(file);
    std::string text;
    std::FILE* in = std::fopen(capture.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char buffer[256];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, got);
    std::fclose(in);
    // Comparing the whole file also catches a second line, a missing line feed or a doubled
    // prefix.
    EXPECT_EQ(text, "[plugin] Spoolcraft: tapes.txt not found\n");
}

TEST(ModelOrder, CurrentModelFirstThenTheOthersAscending) {
    using Order = std::array<int, kModelCount>;
    EXPECT_EQ(modelLoadOrder(0), (Order{0, 1, 2, 3}));
    EXPECT_EQ(modelLoadOrder(1), (Order{1, 0, 2, 3}));
    EXPECT_EQ(modelLoadOrder(2), (Order{2, 0, 1, 3}));
    EXPECT_EQ(modelLoadOrder(3), (Order{3, 0, 1, 2}));
    // Numbers outside the range are clamped to the nearest model: -4 gives the order for 0, and 9
    // the order for 3.
    EXPECT_EQ(modelLoadOrder(-4), (Order{0, 1, 2, 3}));
    EXPECT_EQ(modelLoadOrder(9), (Order{3, 0, 1, 2}));
}

}  // namespace
}  // namespace spoolcraft::test
