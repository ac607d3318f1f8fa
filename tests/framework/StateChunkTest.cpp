// The "MPCP" state chunk: saved by the shipped plug-in, and loaded from chunks built here
// byte by byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/framework/RecordingInstrument.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

// Saves and loads plug-in state through the host and checks which chunks are accepted, what they
// change and what the plug-in is told. A builder writes chunks field by field, so tests can also
// make ones that a save would not give: old or later versions, wrong counts, missing tails. The
// first fixture loads the plug-in module and judges it by the normalized values the host reads.
// The second runs the recording instrument, whose counters show extra bytes, resets and change
// reports. The constants are parameter indices and a total that must match the plug-in's own
// parameter order.
constexpr int kParams = 57;
constexpr int kKeyOnLevel = 3;  // keyonlvl: 0..100 %
constexpr int kAge = 9;         // age: 0..100 %, default 30
constexpr int kCutoff = 11;     // cutoff: 200..20000 Hz, log

struct Record {
    std::string id;
    float plain;
    float normalized = -1.0f;  // written only for version 2 and up
};

// Layout: four magic bytes, version, record count, the records, then the length of the extra bytes
// and the bytes themselves. The count is passed apart from the records so that a test can make it
// lie, and the extra length can be left out to end the chunk after the last record.
std::vector<uint8_t> buildChunk(uint32_t version, const std::vector<Record>& records, uint32_t count,
                                const std::vector<uint8_t>& extra = {}, bool writeExtraLength = true) {
    std::vector<uint8_t> chunk = {'M', 'P', 'C', 'P'};
    auto u32 = [&](uint32_t v) {
        // Lowest byte first, whatever the machine's own order: 57 becomes 57, 0, 0, 0.
        for (int s = 0; s < 32; s += 8) chunk.push_back(static_cast<uint8_t>(v >> s));
    };
    auto f32 = [&](float f) {
        uint32_t bits;
        // Copies the bit pattern without converting it, so NaN and infinity reach the chunk as
        // they are.
        std::memcpy(&bits, &f, 4);
        u32(bits);
    };
    u32(version);
    u32(count);
    for (const Record& r : records) {
        // The length takes one byte, so an id must not be longer than 255 characters.
        chunk.push_back(static_cast<uint8_t>(r.id.size()));
        chunk.insert(chunk.end(), r.id.begin(), r.id.end());
        f32(r.plain);
        if (version >= 2) f32(r.normalized);
    }
    if (writeExtraLength) u32(static_cast<uint32_t>(extra.size()));
    chunk.insert(chunk.end(), extra.begin(), extra.end());
    return chunk;
}

// The honest form: the count matches the records, and an extra length of zero follows.
std::vector<uint8_t> buildChunk(uint32_t version, const std::vector<Record>& records) {
    return buildChunk(version, records, static_cast<uint32_t>(records.size()));
}

// Comparing bits is stricter than comparing floats: 0.0 and -0.0 differ, and a NaN equals itself.
uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

class StateChunk : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.ok()) << host.error(); }
    // Normalized values in index order, used as a snapshot to show that a load changed nothing.
    std::vector<float> allValues() {
        std::vector<float> values;
        for (int i = 0; i < kParams; ++i) values.push_back(host.getParameter(i));
        return values;
    }
    PluginHost host{PluginHost::modulePath()};
};

TEST_F(StateChunk, SavedChunkHasTheDocumentedShape) {
    const std::vector<uint8_t> chunk = host.getChunk();
    // 12 header bytes, 57 records with 9 bytes each besides the id, 327 bytes of ids and 4 for the
    // extra length make 856. Fatal, since fixed offsets are read below.
    ASSERT_EQ(chunk.size(), 856u);
    const std::vector<uint8_t> header = {'M', 'P', 'C', 'P', 2, 0, 0, 0, 57, 0, 0, 0};
    EXPECT_TRUE(std::equal(header.begin(), header.end(), chunk.begin()));
    EXPECT_EQ(chunk[12], 5);  // "level"
    EXPECT_EQ(std::string(chunk.begin() + 13, chunk.begin() + 18), "level");
    float plain, normalized;
    std::memcpy(&plain, &chunk[18], 4);
    std::memcpy(&normalized, &chunk[22], 4);
    EXPECT_EQ(plain, -3.0f);
    // Level runs from -40 to 24 dB, so -3 gives 37 / 64.
    EXPECT_EQ(normalized, 0.578125f);
    EXPECT_EQ(std::vector<uint8_t>(chunk.end() - 4, chunk.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(StateChunk, RoundTripRestoresEveryValueBitForBit) {
    // Multiples of 0.618 without their whole part spread the values over 0 to 1: 0.618, 0.236,
    // 0.854 and so on.
    for (int i = 0; i < kParams; ++i) host.setParameter(i, std::fmod(0.6180339f * static_cast<float>(i + 1), 1.0f));
    // Read back from the plug-in, so the comparison is with what it holds and not with the numbers
    // sent.
    const std::vector<float> saved = allValues();
    const std::vector<uint8_t> chunk = host.getChunk();

    PluginHost other(PluginHost::modulePath());
    ASSERT_TRUE(other.ok());
    ASSERT_EQ(other.setChunk(chunk), 1);
    for (int i = 0; i < kParams; ++i)
        EXPECT_EQ(bitsOf(other.getParameter(i)), bitsOf(saved[static_cast<size_t>(i)])) << i;
    EXPECT_EQ(other.dispatch(vst::effGetProgram), 0);
    EXPECT_EQ(other.countCalls(vst::audioMasterAutomate), 0u);  // a load tells the host nothing
}

TEST_F(StateChunk, NormalizedValueIsUsedOnlyWhenItAgreesWithThePlainValue) {
    ASSERT_EQ(
        host.setChunk(buildChunk(2, {{"keyonlvl", 50.0f, 0.9f}, {"age", 80.0f, 0.8f}, {"cutoff", 2000.0f, 0.5f}})), 1);
    // 0.9 would mean 90 %, but the plain value says 50. The plain value wins and gives 50 / 100.
    EXPECT_EQ(host.getParameter(kKeyOnLevel), 0.5f);  // disagreed: 50 normalised again
    EXPECT_EQ(host.getParameter(kAge), 0.8f);
    // On the log scale the middle of 200 to 20000 is 200 * sqrt(100) = 2000, so the two values
    // agree and 0.5 is taken as stored.
    EXPECT_EQ(host.getParameter(kCutoff), 0.5f);
}

TEST_F(StateChunk, NormalizedValueOutsideTheRangeIsNotTrusted) {
    ASSERT_EQ(host.setChunk(buildChunk(2, {{"age", 100.0f, 1.5f}})), 1);
    // 1.5 is dropped and the plain value used: 100 of 100 gives 1.0.
    EXPECT_EQ(host.getParameter(kAge), 1.0f);
}

TEST_F(StateChunk, VersionOneRestoresFromPlainValues) {
    ASSERT_EQ(host.setChunk(buildChunk(1, {{"age", 75.0f}, {"cutoff", 2000.0f}, {"level", -8.0f}})), 1);
    EXPECT_EQ(host.getParameter(kAge), 0.75f);
    // Compared with a tolerance, because this value has to be worked out through a logarithm.
    EXPECT_FLOAT_EQ(host.getParameter(kCutoff), 0.5f);
    // Level at -8 dB: (-8 + 40) / 64 = 0.5.
    EXPECT_EQ(host.getParameter(0), 0.5f);
}

TEST_F(StateChunk, LaterVersionsReadAsVersionTwo) {
    ASSERT_EQ(host.setChunk(buildChunk(7, {{"age", 75.0f, 0.75f}, {"start", 10.0f, 0.1f}})), 1);
    EXPECT_EQ(host.getParameter(kAge), 0.75f);
    EXPECT_EQ(host.getParameter(10), 0.1f);
}

TEST_F(StateChunk, UnknownIdsAreSkipped) {
    ASSERT_EQ(
        host.setChunk(buildChunk(2, {{"age", 75.0f, 0.75f}, {"nosuchparam", 1.0f, 1.0f}, {"start", 10.0f, 0.1f}})), 1);
    EXPECT_EQ(host.getParameter(kAge), 0.75f);
    // The record after the unknown one still lands, so the unknown one was stepped over by its
    // full length.
    EXPECT_EQ(host.getParameter(10), 0.1f);
    // One id is a prefix of "age", the other extends it; neither may match.
    EXPECT_EQ(host.setChunk(buildChunk(2, {{"ag", 5.0f, 0.05f}, {"ageX", 5.0f, 0.05f}})), 1);
    EXPECT_EQ(host.getParameter(kAge), 0.75f);  // ids match by their whole length
}

TEST_F(StateChunk, ARecordWithoutAFiniteValueKeepsItsParameter) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ASSERT_EQ(host.setChunk(buildChunk(2, {{"age", nan, nan}, {"start", 10.0f, 0.1f}, {"cutoff", inf, 0.5f}})), 1);
    // Nothing was loaded for age, so it still has its default, 30 of 100.
    EXPECT_EQ(host.getParameter(kAge), 0.3f);
    EXPECT_EQ(host.getParameter(10), 0.1f);
    // A second, untouched instance supplies the default cutoff. The infinite plain value rules the
    // record out even though its normalized 0.5 is usable.
    PluginHost fresh(PluginHost::modulePath());
    EXPECT_EQ(host.getParameter(kCutoff), fresh.getParameter(kCutoff));
    ASSERT_EQ(host.setChunk(buildChunk(2, {{"age", 40.0f, nan}})), 1);  // a bad normalised value: plain is used
    EXPECT_EQ(host.getParameter(kAge), 0.4f);
}

// A refused chunk changes nothing at all, also when its first records were readable.
TEST_F(StateChunk, ATruncatedChunkIsRefusedWhole) {
    // Level moves from its default of -3 to 0 dB, so applying the first record before finding the
    // cut would show in the snapshot.
    std::vector<Record> records = {{"level", 0.0f, 0.625f}, {"model", 2.0f, 2.0f / 3.0f},
                                   {"poly", 40.0f, 1.0f},   {"keyonlvl", 99.0f, 0.99f},
                                   {"keyon", 0.0f, 0.0f},   {"keyofflvl", 1.0f, 0.01f}};
    std::vector<uint8_t> chunk = buildChunk(2, records);
    // Each record is a length byte, the id and two floats. Four of them after the header put the
    // fifth at 12 + 14 + 14 + 13 + 17 = 70.
    const size_t fifthRecord = 12 + (1 + 5 + 8) + (1 + 5 + 8) + (1 + 4 + 8) + (1 + 8 + 8);
    const std::vector<float> before = allValues();
    // The cuts fall inside the fifth id, right after its length byte, inside its plain value,
    // after the first record's length byte, and right after the header that promises six records.
    for (size_t cut : {fifthRecord + 3, fifthRecord + 1, fifthRecord + 9, size_t{13}, size_t{12}}) {
        std::vector<uint8_t> truncated(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(host.setChunk(truncated), 0) << cut;
        EXPECT_EQ(allValues(), before) << cut;
    }
}

TEST_F(StateChunk, ACountBeyondTheRecordsIsRefused) {
    const std::vector<float> before = allValues();
    // The count says two but one record is there. Only the four zero bytes of the extra length
    // follow, too few for a second record: after a length byte of 0, three bytes remain for two
    // floats.
    EXPECT_EQ(host.setChunk(buildChunk(2, {{"age", 75.0f, 0.75f}}, 2)), 0);
    EXPECT_EQ(allValues(), before);
}

TEST_F(StateChunk, ShortOrForeignChunksAreRefused) {
    const std::vector<float> before = allValues();
    std::vector<uint8_t> good = buildChunk(2, {{"age", 75.0f, 0.75f}});
    // One byte less than the 12-byte header.
    std::vector<uint8_t> eleven(good.begin(), good.begin() + 11);
    std::vector<uint8_t> foreign = good;
    foreign[3] = 'X';
    EXPECT_EQ(host.setChunk(eleven), 0);
    EXPECT_EQ(host.setChunk(foreign), 0);
    EXPECT_EQ(host.setChunk({}), 0);
    EXPECT_EQ(allValues(), before);
}

TEST_F(StateChunk, AnEmptyChunkIsAcceptedAndChangesNothing) {
    const std::vector<float> before = allValues();
    // With a count of 0 the chunk is just 12 bytes, so a missing extra length is no reason to
    // refuse it.
    EXPECT_EQ(host.setChunk(buildChunk(2, {}, 0, {}, false)), 1);  // header only
    EXPECT_EQ(allValues(), before);
}

// --- Extra state and resets, with an instrument that keeps extra bytes ---

class ExtraState : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok());
        plugin = RecordingInstrument::last;
    }
    // Built from an entry function instead of a module, so the test can reach the instance through
    // last.
    PluginHost host{&RecordingInstrument::entry};
    RecordingInstrument* plugin = nullptr;
};

TEST_F(ExtraState, ExtraBytesGoOutAndComeBack) {
    plugin->extraOut = {1, 2, 3, 250};
    const std::vector<uint8_t> chunk = host.getChunk();
    // The last eight bytes are the length, 4 with its low byte first, and then the bytes as given.
    EXPECT_EQ(std::vector<uint8_t>(chunk.end() - 8, chunk.end()), (std::vector<uint8_t>{4, 0, 0, 0, 1, 2, 3, 250}));
    ASSERT_EQ(host.setChunk(chunk), 1);
    EXPECT_EQ(plugin->extraIn, plugin->extraOut);
}

TEST_F(ExtraState, ShortOrMissingExtraBlocksAreIgnored) {
    std::vector<uint8_t> chunk = buildChunk(2, {{"gain", 0.0f, 0.625f}}, 1, {9, 9, 9});
    // Three extra bytes stand at the end with the four length bytes before them, so the low byte
    // of the length is seventh from the end.
    chunk[chunk.size() - 7] = 4;  // claims four bytes, holds three
    EXPECT_EQ(host.setChunk(chunk), 1);
    EXPECT_EQ(host.setChunk(buildChunk(2, {{"gain", 0.0f, 0.625f}}, 1, {}, false)), 1);
    EXPECT_EQ(host.setChunk(buildChunk(2, {{"gain", 0.0f, 0.625f}}, 1, {}, true)), 1);  // L = 0
    // None of the three loads passes extra bytes on, not even the one with a valid length of zero,
    // yet their parameters are applied.
    EXPECT_EQ(plugin->extraCalls, 0);
    EXPECT_EQ(host.getParameter(RecordingInstrument::kGain), 0.625f);
}

TEST_F(ExtraState, AnAcceptedLoadResetsOnceAtTheNextBlock) {
    // Uses up a reset left pending by loading, so the baseline is steady.
    host.processStereo(16);
    const int resets = plugin->resetCalls;
    // Loading the plug-in's own current state still asks for a reset, and two loads before a block
    // share one.
    ASSERT_EQ(host.setChunk(host.getChunk()), 1);
    ASSERT_EQ(host.setChunk(host.getChunk()), 1);
    host.processStereo(16);
    host.processStereo(16);
    EXPECT_EQ(plugin->resetCalls, resets + 1);
}

TEST_F(ExtraState, ARefusedLoadAsksForNoReset) {
    std::vector<uint8_t> chunk = host.getChunk();
    // 20 bytes end inside the first record: 12 for the header, 5 for the length and "gain", and 3
    // of the plain value's 4.
    chunk.resize(20);
    EXPECT_EQ(host.setChunk(chunk), 0);
    EXPECT_FALSE(plugin->resetRequested.load());
    EXPECT_EQ(plugin->changeCalls, 0);
}

TEST_F(ExtraState, ParametersChangedByALoadAreReported) {
    // A single record, because the instrument remembers just the latest change.
    ASSERT_EQ(host.setChunk(buildChunk(2, {{"voices", 42.0f, 0.42f}})), 1);
    EXPECT_EQ(plugin->lastChangedIndex, RecordingInstrument::kVoices);
    // The plug-in hears the plain value, 42, and not the normalized 0.42.
    EXPECT_EQ(plugin->lastChangedValue, 42.0f);
}

}  // namespace
}  // namespace spoolcraft::test
