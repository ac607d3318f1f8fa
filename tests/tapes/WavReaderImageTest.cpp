// The WAV reader on byte images built here: malformed and hostile files, format variants sox
// does not write, and the exact sample conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tapes/WavReader.h"
#include "tests/tapes/TestFiles.h"

namespace spoolcraft::test {
namespace {

// Builds WAV images byte by byte and checks what parseWav, toTapeSample, loadTape and
// readBinaryFile make of them. Chunks with true or false sizes are joined by riffImage; a table of
// such images decides which parse and with what shape, and single tests then check exact sample
// values. The last group writes images into a temporary folder, because loadTape and
// readBinaryFile take paths. It also pins down what each function leaves in its output after a
// failure: parseWav and readBinaryFile empty it, while loadTape keeps the old samples.
struct Chunk {
    std::string id;
    std::vector<uint8_t> body;
    std::optional<uint32_t> declaredSize = std::nullopt;  // a size field that lies about the body
};

std::vector<uint8_t> riffImage(const std::vector<Chunk>& chunks, std::optional<uint32_t> riffSize = std::nullopt) {
    // The four zero bytes hold the place of the RIFF size, which is known only once all the chunks
    // are in.
    std::vector<uint8_t> image = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Chunk& chunk : chunks) {
        image.insert(image.end(), chunk.id.begin(), chunk.id.end());
        appendLe32(image, chunk.declaredSize.value_or(static_cast<uint32_t>(chunk.body.size())));
        image.insert(image.end(), chunk.body.begin(), chunk.body.end());
        // Chunks start on even offsets, and the pad byte is not counted in the chunk's size. A
        // chunk with a declared size gets none, so a truncated image ends exactly where its body
        // does.
        if (!chunk.declaredSize && chunk.body.size() % 2 == 1) image.push_back(0);
    }
    // The size leaves out the first 8 bytes, the id and the field itself. A caller can override
    // it, as the case that wraps to offset 0 does.
    const uint32_t size = riffSize.value_or(static_cast<uint32_t>(image.size() - 8));
    // Writes the size over bytes 4 to 7, lowest byte first.
    for (int i = 0; i < 4; ++i) image[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(size >> (8 * i));
    return image;
}

std::vector<uint8_t> fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::vector<uint8_t> body;
    appendLe16(body, tag);
    appendLe16(body, channels);
    appendLe32(body, rate);
    // Whole bytes per sample: 16 channels of 16 bits give a 32-byte frame. For 12 bits the
    // division gives 1, which does not matter, as that case must be refused.
    appendLe32(body, rate * channels * (bits / 8u));
    appendLe16(body, static_cast<uint16_t>(channels * (bits / 8u)));
    appendLe16(body, bits);
    return body;
}

// Extensible format: cbSize, valid bits, channel mask and the 16-byte sub-format, cut to
// `size` bytes.
std::vector<uint8_t> extensibleFmtBody(uint16_t channels, uint16_t bits, uint16_t subFormat, size_t size = 40) {
    std::vector<uint8_t> body = fmtBody(0xFFFE, channels, 44100, bits);
    appendLe16(body, 22);
    appendLe16(body, bits);
    appendLe32(body, 4);
    // The sub-format starts at byte 24 of the body, and its first two bytes carry the real format
    // tag. A body cut to 24 bytes therefore ends just before the tag.
    appendLe16(body, subFormat);
    body.insert(body.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    // In full the body is 16 + 2 + 2 + 4 + 16 = 40 bytes; a smaller size drops its tail.
    body.resize(size);
    return body;
}

std::vector<uint8_t> pcm16Data(size_t frames, int16_t value = 1000, size_t channels = 1) {
    std::vector<uint8_t> body;
    // The cast keeps the bit pattern, so a negative value is stored in two's complement.
    for (size_t i = 0; i < frames * channels; ++i) appendLe16(body, static_cast<uint16_t>(value));
    return body;
}

std::vector<uint8_t> floatData(const std::vector<float>& values) {
    std::vector<uint8_t> body;
    // The bits are copied rather than the value converted, so the file holds the exact float,
    // beyond full scale or not.
    for (float v : values) appendLe32(body, std::bit_cast<uint32_t>(v));
    return body;
}

Chunk fmt16(uint16_t channels = 1, uint32_t rate = 44100) { return {"fmt ", fmtBody(1, channels, rate, 16)}; }

struct ImageCase {
    const char* name;
    std::vector<uint8_t> image;
    bool parses;
    // Left at 0 in the cases that must fail, where the test does not look at it.
    size_t frames;    // when it parses
    size_t channels;  // when it parses
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class WavImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(WavImage, ParsesOrFailsAsExpected) {
    const ImageCase& c = GetParam();
    WavAudio audio;
    audio.sampleRate = 1.0;
    // Two channels of three samples match no expected shape, so old contents left in place would
    // show whether parsing succeeds or fails.
    audio.channels.assign(2, std::vector<float>(3, 0.5f));  // left over from an earlier file
    ASSERT_EQ(parseWav(c.image, audio), c.parses);
    if (c.parses) {
        ASSERT_EQ(audio.channels.size(), c.channels);
        for (const auto& channel : audio.channels) EXPECT_EQ(channel.size(), c.frames);
    } else {
        // After a failure there may be no channels or empty ones; either passes, but no old sample
        // may remain.
        for (const auto& channel : audio.channels) EXPECT_TRUE(channel.empty());
    }
}

// Offsets of the hostile cases: a 16-byte fmt chunk spans 12..36, so a chunk header after it
// sits at 36 and its body at 44.
constexpr uint32_t kWrapToStart = 0xFFFFFFFFu - 44 + 1;    // 44 + s is exactly 2^32
// The value is 0xFFFFFFF8. Added to the body offset 44 it makes 2^32 + 36, which a 32-bit sum cuts
// to 36, so a scan using one would read the same header for ever.
constexpr uint32_t kWrapToItself = 0xFFFFFFFFu - 44 + 37;  // 44 + s wraps to 36, the same header

// The cases sit close to the limits. 16 channels parse and 17 do not. A data chunk counts only
// after a usable fmt chunk, and when there are two of those the later one decides. A data size
// beyond the end of the file is cut to what is there: 140 bytes under a declared 400 still make 70
// mono frames. The 64-bit float case has 512 bytes, 64 whole frames, so its failure is not for
// want of data. Any other chunk whose size runs past the end stops the scan, though valid data
// follows it.
std::vector<ImageCase> imageCases() {
    return {
        {"plain16BitMono", riffImage({fmt16(), {"data", pcm16Data(64)}}), true, 64, 1},
        {"sixteenChannels", riffImage({fmt16(16), {"data", pcm16Data(64, 1, 16)}}), true, 64, 16},
        {"seventeenChannels", riffImage({fmt16(17), {"data", pcm16Data(64, 1, 17)}}), false, 0, 0},
        {"noChannels", riffImage({fmt16(0), {"data", pcm16Data(64)}}), false, 0, 0},
        {"rateZero", riffImage({fmt16(1, 0), {"data", pcm16Data(64)}}), false, 0, 0},
        {"float64Bit", riffImage({{"fmt ", fmtBody(3, 1, 44100, 64)}, {"data", pcm16Data(256)}}), false, 0, 0},
        {"pcm12Bit", riffImage({{"fmt ", fmtBody(1, 1, 44100, 12)}, {"data", pcm16Data(64)}}), false, 0, 0},
        {"float16Bit", riffImage({{"fmt ", fmtBody(3, 1, 44100, 16)}, {"data", pcm16Data(64)}}), false, 0, 0},
        {"otherFormatTag", riffImage({{"fmt ", fmtBody(2, 1, 44100, 16)}, {"data", pcm16Data(64)}}), false, 0, 0},
        {"dataBeforeFmt", riffImage({{"data", pcm16Data(64)}, fmt16()}), false, 0, 0},
        {"noDataChunk", riffImage({fmt16(), {"LIST", std::vector<uint8_t>(10, 0)}}), false, 0, 0},
        {"fmtTooShortIsSkipped", riffImage({{"fmt ", std::vector<uint8_t>(14, 1)}, {"data", pcm16Data(64)}}), false, 0,
         0},
        {"laterFmtOverrides", riffImage({{"fmt ", fmtBody(1, 1, 44100, 8)}, fmt16(2), {"data", pcm16Data(64, 7, 2)}}),
         true, 64, 2},
        {"extensible24BitPcm",
         riffImage({{"fmt ", extensibleFmtBody(1, 24, 1)}, {"data", std::vector<uint8_t>(3 * 64, 0)}}), true, 64, 1},
        {"extensibleFloat",
         riffImage({{"fmt ", extensibleFmtBody(2, 32, 3)}, {"data", std::vector<uint8_t>(8 * 64, 0)}}), true, 64, 2},
        {"extensibleFmtShorterThan26",
         riffImage({{"fmt ", extensibleFmtBody(1, 24, 1, 24)}, {"data", std::vector<uint8_t>(3 * 64, 0)}}), false, 0,
         0},
        {"truncatedData", riffImage({fmt16(), {"data", pcm16Data(70), 400}}), true, 70, 1},
        {"truncatedDataWithPartialFrame",
         [] {
             std::vector<uint8_t> image = riffImage({fmt16(), {"data", pcm16Data(70), 400}});
             // One byte after 70 whole frames is half a sample, and it must be dropped rather than
             // counted as frame 71.
             image.push_back(0x55);
             return image;
         }(),
         true, 70, 1},
        {"dataShorterThanOneFrame", riffImage({fmt16(2), {"data", {1, 2, 3}}}), false, 0, 0},
        {"emptyData", riffImage({fmt16(), {"data", {}}}), false, 0, 0},
        {"oddChunkBeforeData", riffImage({fmt16(), {"abc ", {1, 2, 3}}, {"data", pcm16Data(64)}}), true, 64, 1},
        // A chunk size near 4 GiB: a 32-bit offset would wrap back into the file.
        {"dataSizeNear4GiBReadsToTheEnd", riffImage({fmt16(), {"data", pcm16Data(80), 0xFFFFFFFFu}}), true, 80, 1},
        {"chunkSizeNear4GiBEndsTheScan", riffImage({fmt16(), {"junk", {}, 0xFFFFFFF0u}, {"data", pcm16Data(64)}}),
         false, 0, 0},
        {"oddChunkSizeNear4GiB", riffImage({fmt16(), {"junk", {}, 0xFFFFFFFFu}, {"data", pcm16Data(64)}}), false, 0, 0},
        {"chunkSizeWrappingToItsOwnHeader", riffImage({fmt16(), {"junk", {}, kWrapToItself}, {"data", pcm16Data(64)}}),
         false, 0, 0},
        // Wrapped to offset 0, "RIFF" would read as a chunk whose size (36) leads to the data.
        {"chunkSizeWrappingToTheStart", riffImage({fmt16(), {"junk", {}, kWrapToStart}, {"data", pcm16Data(64)}}, 36),
         false, 0, 0},
        {"fmtSizeNear4GiB", riffImage({{"fmt ", fmtBody(1, 1, 44100, 16), 0xFFFFFFF0u}, {"data", pcm16Data(64)}}),
         false, 0, 0},
        {"notRiff",
         [] {
             std::vector<uint8_t> image = riffImage({fmt16(), {"data", pcm16Data(64)}});
             // RIFX marks the big-endian form of the format. The rest of the image is valid, so
             // only the id can cause the refusal.
             image[0] = 'R', image[1] = 'I', image[2] = 'F', image[3] = 'X';
             return image;
         }(),
         false, 0, 0},
        {"notWave",
         [] {
             std::vector<uint8_t> image = riffImage({fmt16(), {"data", pcm16Data(64)}});
             // Byte 11 is the last letter of WAVE; everything else stays valid.
             image[11] = 'X';
             return image;
         }(),
         false, 0, 0},
        {"headerOnly", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, 0, 0},
        {"tooShort", {'R', 'I', 'F', 'F'}, false, 0, 0},
        {"empty", {}, false, 0, 0},
    };
}

INSTANTIATE_TEST_SUITE_P(Images, WavImage, ::testing::ValuesIn(imageCases()),
                         [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

TEST(WavImageValues, SampleRateIsTheFilesAndDefaultsTo44100WhenParsingFails) {
    WavAudio audio;
    ASSERT_TRUE(parseWav(riffImage({fmt16(1, 96000), {"data", pcm16Data(64)}}), audio));
    EXPECT_EQ(audio.sampleRate, 96000.0);
    // The same object still holds 96000 from the call before, and this image says 96000 too, so
    // 44100 can only come from the failure path.
    EXPECT_FALSE(parseWav(riffImage({fmt16(17, 96000), {"data", pcm16Data(64)}}), audio));
    EXPECT_EQ(audio.sampleRate, 44100.0);
}

TEST(WavImageValues, ChannelsAreDeinterleavedFrameByFrame) {
    std::vector<uint8_t> data;
    for (int frame = 0; frame < 64; ++frame) {
        // The channels run in opposite directions at different steps, so swapped or shifted
        // samples cannot match. Frame 10 holds 20 and -40; the cast stores -40 as 65496, its two's
        // complement.
        appendLe16(data, static_cast<uint16_t>(frame * 2));
        appendLe16(data, static_cast<uint16_t>(-frame * 4));
    }
    WavAudio audio;
    ASSERT_TRUE(parseWav(riffImage({fmt16(2), {"data", data}}), audio));
    for (int frame = 0; frame < 64; ++frame) {
        EXPECT_EQ(audio.channels[0][static_cast<size_t>(frame)], static_cast<float>(frame * 2) / 32768.0f);
        EXPECT_EQ(audio.channels[1][static_cast<size_t>(frame)], static_cast<float>(-frame * 4) / 32768.0f);
    }
}

TEST(WavImageValues, Extensible24BitSamplesKeepTheirSign) {
    // 0x800000 is the most negative 24-bit value, 0x7FFFFF the largest, 0xFFFFFF is -1.
    std::vector<uint8_t> data = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF};
    // The three samples take the first 9 bytes, and zeros fill the rest up to 64 frames.
    data.resize(3 * 64, 0);
    WavAudio audio;
    ASSERT_TRUE(parseWav(riffImage({{"fmt ", extensibleFmtBody(1, 24, 1)}, {"data", data}}), audio));
    // Only right if the top bit of the third byte is taken as the sign; read as unsigned, 0x800000
    // would come out as +1.
    EXPECT_EQ(audio.channels[0][0], -1.0f);
    EXPECT_EQ(audio.channels[0][1], 8388607.0f / 8388608.0f);
    EXPECT_EQ(audio.channels[0][2], -1.0f / 8388608.0f);
}

TEST(WavImageValues, FloatSamplesAreKeptAsStored) {
    std::vector<float> values = {1.5f, -2.0f, 0.25f};
    values.resize(64, 0.0f);
    WavAudio audio;
    ASSERT_TRUE(parseWav(riffImage({{"fmt ", fmtBody(3, 1, 44100, 32)}, {"data", floatData(values)}}), audio));
    // Values beyond full scale survive parsing; limiting them is left to the conversion to tape
    // samples.
    EXPECT_EQ(audio.channels[0][0], 1.5f);
    EXPECT_EQ(audio.channels[0][1], -2.0f);
    EXPECT_EQ(audio.channels[0][2], 0.25f);
}

struct ConversionCase {
    float value;
    int16_t tapeSample;
};

// Cutting differs from rounding at 0.5: 16383.5 becomes 16383, where rounding would give 16384.
// Since -1 maps to -32767, only values below -1 can reach -32768, as -2 does through the clamp.
TEST(TapeConversion, ScalesBy32767ClampsAndTruncatesTowardZero) {
    const ConversionCase cases[] = {
        {32767.0f / 32768.0f, 32766},  // a 16-bit 32767
        {-1.0f, -32767},               // a 16-bit -32768
        {1.5f, 32767},
        {-2.0f, -32768},
        {0.0f, 0},
        {127.0f / 128.0f, 32511},  // an 8-bit 255
        {0.5f, 16383},
        {-0.5f, -16383},
        {1.0f / 32768.0f, 0},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0},  // a broken float file stays silent there
    };
    for (const ConversionCase& c : cases) EXPECT_EQ(toTapeSample(c.value), c.tapeSample) << "value " << c.value;
}

// GoogleTest makes a new object for each test, so each gets its own folder and the file names
// cannot clash.
class TapeFile : public ::testing::Test {
protected:
    // Returns the full path, so a test can write an image and load it in one expression.
    std::string write(const std::string& name, const std::vector<uint8_t>& image) {
        const std::string path = folder / name;
        writeFile(path, image);
        return path;
    }
    TempFolder folder;
};

TEST_F(TapeFile, FloatExtremesAreClampedIntoTheTape) {
    std::vector<float> values = {1.5f, -2.0f};
    values.resize(64, 0.0f);
    std::vector<int16_t> tape;
    ASSERT_TRUE(loadTape(
        write("float.wav", riffImage({{"fmt ", fmtBody(3, 1, 44100, 32)}, {"data", floatData(values)}})), tape));
    ASSERT_EQ(tape.size(), 64u);
    EXPECT_EQ(tape[0], 32767);
    EXPECT_EQ(tape[1], -32768);
}

TEST_F(TapeFile, EightBitSamplesAreUnsigned) {
    std::vector<uint8_t> data(64, 128);
    data[1] = 255;
    data[2] = 0;
    std::vector<int16_t> tape;
    ASSERT_TRUE(loadTape(write("u8.wav", riffImage({{"fmt ", fmtBody(1, 1, 44100, 8)}, {"data", data}})), tape));
    EXPECT_EQ(tape[0], 0);
    EXPECT_EQ(tape[1], 32511);
    // The byte 0 is (0 - 128) / 128 = -1, hence -32767 and not -32768.
    EXPECT_EQ(tape[2], -32767);
}

TEST_F(TapeFile, NeedsAtLeast64Frames) {
    std::vector<int16_t> tape = {1, 2, 3};
    EXPECT_FALSE(loadTape(write("63.wav", riffImage({fmt16(), {"data", pcm16Data(63)}})), tape));
    // The refused file must not touch the output. The longer file below must then replace these
    // three samples, not add to them.
    EXPECT_EQ(tape, (std::vector<int16_t>{1, 2, 3}));
    ASSERT_TRUE(loadTape(write("64.wav", riffImage({fmt16(), {"data", pcm16Data(64, 16384)}})), tape));
    // 16384 / 32768 is 0.5, and 0.5 * 32767 is cut to 16383.
    EXPECT_EQ(tape, std::vector<int16_t>(64, 16383));
}

TEST_F(TapeFile, FirstChannelOfAStereoFileBecomesTheTape) {
    std::vector<uint8_t> data;
    for (int frame = 0; frame < 64; ++frame) {
        appendLe16(data, 8192);
        // The right channel is the exact opposite of the left, so a mix of both would give
        // silence, and the wrong channel negative samples.
        appendLe16(data, static_cast<uint16_t>(-8192));
    }
    std::vector<int16_t> tape;
    ASSERT_TRUE(loadTape(write("stereo.wav", riffImage({fmt16(2), {"data", data}})), tape));
    EXPECT_EQ(tape, std::vector<int16_t>(64, 8191));  // 0.25 * 32767 truncated
}

// One vector goes through all four failures and is compared at the end, so a change made by any of
// them shows. They fail at different points: no file, a refused format, no header, and a path that
// is not a file.
TEST_F(TapeFile, FailuresLeaveTheSamplesAsTheyWere) {
    const std::vector<int16_t> before = {5, 6, 7};
    std::vector<int16_t> tape = before;
    EXPECT_FALSE(loadTape(folder / "missing.wav", tape));
    EXPECT_FALSE(loadTape(write("bad.wav", riffImage({fmt16(17), {"data", pcm16Data(64, 1, 17)}})), tape));
    EXPECT_FALSE(loadTape(write("empty.wav", {}), tape));
    EXPECT_FALSE(loadTape(folder.path(), tape));  // a folder opens but cannot be read
    EXPECT_EQ(tape, before);
}

TEST_F(TapeFile, ReadBinaryFileReadsEverythingAndReportsFailures) {
    // 32891 bytes is an odd length, so a reader working in blocks of an even size meets a partly
    // filled last one.
    std::vector<uint8_t> big(16384 * 2 + 123);
    // Because 7 is odd, the pattern takes all 256 byte values before it repeats, and a lost or
    // shifted byte shows in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    // Old contents, to show that a read replaces the vector rather than adding to it.
    std::vector<uint8_t> bytes = {9};
    ASSERT_TRUE(readBinaryFile(write("big.bin", big), bytes));
    EXPECT_EQ(bytes, big);
    ASSERT_TRUE(readBinaryFile(write("empty.bin", {}), bytes));
    EXPECT_TRUE(bytes.empty());
    bytes = {9};
    EXPECT_FALSE(readBinaryFile(folder / "missing.bin", bytes));
    // A failed read empties the output, unlike loadTape, which keeps what its caller had.
    EXPECT_TRUE(bytes.empty());
    bytes = {9};
    EXPECT_FALSE(readBinaryFile(folder.path(), bytes));
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace spoolcraft::test
