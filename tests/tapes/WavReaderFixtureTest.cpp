// The WAV reader on files written by sox (tests/tapes/make_wav_fixtures.py): every file holds
// a few special samples followed by a ramp, both computable here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tapes/WavReader.h"

namespace spoolcraft::test {
namespace {

// Checks parseWav and loadTape on files written by sox, against samples computed again here. Each
// case pairs a file with a pattern function that rebuilds its raw samples; expectedFloat turns
// those into the floats parseWav must give, and the tape samples are held against a short table of
// special values and then the computed ramp. Two more tests look at the channels after the first
// and at a chunk of odd length before the data. The files must hold exactly kFrames frames, since
// the patterns are filled to that length and the size checks compare with it.
constexpr size_t kFrames = 100;

std::string fixturePath(const std::string& name) {
    const char* folder = std::getenv("SPOOLCRAFT_WAV_FIXTURES");
    if (folder == nullptr) {
        // ADD_FAILURE records the failure without leaving the function, which still has to return
        // a string.
        ADD_FAILURE() << "SPOOLCRAFT_WAV_FIXTURES is not set: run this test through ctest";
        return name;
    }
    return std::string(folder) + "/" + name;
}

// The raw sample patterns the fixture script wrote, as integers (or floats for f32).
std::vector<double> patternU8() {
    std::vector<double> v = {128, 255, 0, 1, 129};
    // The ramp is computed from the index in the file, not from the end of the special samples: it
    // starts at i = 5 with 185, and i = 7 gives 259 % 256 = 3.
    for (size_t i = v.size(); i < kFrames; ++i) v.push_back(static_cast<double>((i * 37) % 256));
    return v;
}
std::vector<double> patternS16() {
    std::vector<double> v = {32767, -32768, 0, 1, -1, 16384, -16384};
    // The remainder becomes signed before 32768 is taken off, since an unsigned difference would
    // wrap. i = 7 gives 55433 - 32768 = 22665, and i = 9 gives 5735 - 32768 = -27033.
    for (size_t i = v.size(); i < kFrames; ++i)
        v.push_back(static_cast<double>(static_cast<int64_t>((i * 7919) % 65536) - 32768));
    return v;
}
std::vector<double> patternS24() {
    std::vector<double> v = {8388607, -8388608, 0, 512, -512};
    for (size_t i = v.size(); i < kFrames; ++i) {
        v.push_back(static_cast<double>(static_cast<int64_t>((i * 104729) % 16777216) - 8388608));
    }
    return v;
}
std::vector<double> patternS32() {
    std::vector<double> v = {2147483647.0, -2147483648.0, 65536, 131072, -131072};
    // The products need 64 bits: i = 5 already gives 13272178805, which leaves 387276917 modulo
    // 2^32 and becomes -1760206731.
    for (uint64_t i = v.size(); i < kFrames; ++i) {
        v.push_back(static_cast<double>(static_cast<int64_t>((i * 2654435761ull) % 4294967296ull) - 2147483648ll));
    }
    return v;
}
std::vector<double> patternF32() {
    std::vector<double> v = {0.5, -0.25, 1.0, -1.0, 0.75};
    // Sixteenths from -0.5 to 0.4375, all exact in binary, so the comparison needs no tolerance.
    // Frame 50 gives (2 - 8) / 16 = -0.375.
    for (size_t i = v.size(); i < kFrames; ++i) v.push_back((static_cast<double>(i % 16) - 8.0) / 16.0);
    return v;
}

enum class Encoding { Unsigned8, Signed16, Signed24, Signed32, Float32 };

// What the reader must make of one raw sample, in -1..+1.
double expectedFloat(Encoding encoding, double raw) {
    // Integers are divided by half their range, so the most negative value gives exactly -1 while
    // the largest stays just below +1: 32767 / 32768 for 16 bits. Unsigned 8-bit samples are first
    // moved so that 128 becomes zero. Floats pass through unscaled.
    switch (encoding) {
        case Encoding::Unsigned8: return (raw - 128.0) / 128.0;
        case Encoding::Signed16: return raw / 32768.0;
        case Encoding::Signed24: return raw / 8388608.0;
        case Encoding::Signed32: return raw / 2147483648.0;
        case Encoding::Float32: return raw;
    }
    return 0.0;
}

struct FixtureCase {
    const char* file;
    Encoding encoding;
    std::vector<double> (*pattern)();
    size_t channels;
    double sampleRate;
    uint16_t formatTagInFile;  // what sox wrote, so the case covers what its name says
    // Tape values for the first frames, written out by hand; its length also tells the test where
    // the computed ramp takes over.
    std::vector<int16_t> specialTapeSamples;
};

// GoogleTest finds this by its name and argument type, and prints the file name for a failing case
// instead of the bytes of the struct.
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A failed read is
    // recorded here and the caller goes on with what it got.
    EXPECT_TRUE(readBinaryFile(path, bytes)) << path;
    return bytes;
}

class SoxFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(SoxFixture, DecodesEveryChannelAndConvertsTheFirst) {
    const FixtureCase& c = GetParam();
    const std::vector<uint8_t> bytes = fileBytes(fixturePath(c.file));
    // The format tag sits at bytes 20 and 21, after the 12-byte RIFF header and the 8-byte fmt
    // chunk header, so 22 bytes must be there before it is read.
    ASSERT_GE(bytes.size(), 22u);
    EXPECT_EQ(bytes[20] | (bytes[21] << 8), c.formatTagInFile);

    WavAudio audio;
    ASSERT_TRUE(parseWav(bytes, audio));
    EXPECT_EQ(audio.sampleRate, c.sampleRate);
    ASSERT_EQ(audio.channels.size(), c.channels);
    // This has to stop the test on a mismatch, because the loop below indexes every channel-0
    // sample up to kFrames.
    for (const auto& channel : audio.channels) ASSERT_EQ(channel.size(), kFrames);

    const std::vector<double> raw = c.pattern();
    // Up to 24 bits every sample is exact in a float; 32-bit integers round to 24 bits.
    const double tolerance = c.encoding == Encoding::Signed32 ? 1e-7 : 0.0;
    for (size_t i = 0; i < kFrames; ++i) {
        EXPECT_NEAR(audio.channels[0][i], expectedFloat(c.encoding, raw[i]), tolerance) << "frame " << i;
    }

    std::vector<int16_t> tape;
    ASSERT_TRUE(loadTape(fixturePath(c.file), tape));
    ASSERT_EQ(tape.size(), kFrames);
    for (size_t i = 0; i < c.specialTapeSamples.size(); ++i) {
        EXPECT_EQ(tape[i], c.specialTapeSamples[i]) << "special sample " << i;
    }
    for (size_t i = c.specialTapeSamples.size(); i < kFrames; ++i) {
        // The tape scale is 32767 and the fraction is cut off: an 8-bit 185 is 57 / 128, times
        // 32767 is 14591.55, so 14591 is expected.
        const double expected = std::trunc(expectedFloat(c.encoding, raw[i]) * 32767.0);
        // For 32-bit input the rounding to a float can move the product across a whole number, so
        // the cut value may differ by one.
        EXPECT_NEAR(tape[i], expected, c.encoding == Encoding::Signed32 ? 1.0 : 0.0) << "frame " << i;
    }
}

constexpr uint16_t kPcm = 1;
constexpr uint16_t kFloat = 3;
constexpr uint16_t kExtensible = 0xFFFE;

// Scaling by 32767 after dividing by 32768 loses a little: 32767 becomes 32766, 1 falls to 0, and
// 16384 gives 16383.5, cut to 16383.
const std::vector<int16_t> kS16Specials = {32766, -32767, 0, 0, 0, 16383, -16383};

INSTANTIATE_TEST_SUITE_P(
    Formats, SoxFixture,
    ::testing::Values(
        FixtureCase{"u8.wav", Encoding::Unsigned8, patternU8, 1, 44100.0, kPcm, {0, 32511, -32767, -32511, 255}},
        FixtureCase{"s16.wav", Encoding::Signed16, patternS16, 1, 48000.0, kPcm, kS16Specials},
        FixtureCase{"s24.wav", Encoding::Signed24, patternS24, 1, 44100.0, kExtensible, {32766, -32767, 0, 1, -1}},
        FixtureCase{"s24-plain.wav", Encoding::Signed24, patternS24, 1, 44100.0, kPcm, {32766, -32767, 0, 1, -1}},
        // 2^31 - 1 rounds to exactly 1.0 as a float, so it keeps the full 32767.
        FixtureCase{"s32.wav", Encoding::Signed32, patternS32, 1, 22050.0, kExtensible, {32767, -32767, 0, 1, -1}},
        FixtureCase{"s32-plain.wav", Encoding::Signed32, patternS32, 1, 22050.0, kPcm, {32767, -32767, 0, 1, -1}},
        FixtureCase{"f32.wav", Encoding::Float32, patternF32, 1, 44100.0, kFloat, {16383, -8191, 32767, -32767, 24575}},
        FixtureCase{
            "f32-3ch.wav", Encoding::Float32, patternF32, 3, 44100.0, kFloat, {16383, -8191, 32767, -32767, 24575}},
        FixtureCase{"s16-stereo.wav", Encoding::Signed16, patternS16, 2, 44100.0, kPcm, kS16Specials},
        FixtureCase{"s16-odd-chunk.wav", Encoding::Signed16, patternS16, 1, 48000.0, kPcm, kS16Specials}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        // GoogleTest takes only letters, digits and underscores in a parameter name, so
        // s24-plain.wav runs as s24_plain.
        for (char& ch : name) {
            if (ch == '-') ch = '_';
        }
        return name;
    });

TEST(SoxFixtureChannels, FurtherChannelsAreDecodedButNotUsedForTheTape) {
    WavAudio stereo;
    ASSERT_TRUE(parseWav(fileBytes(fixturePath("s16-stereo.wav")), stereo));
    ASSERT_EQ(stereo.channels.size(), 2u);
    // Exact equality holds because these small whole numbers and their division by a power of two
    // lose nothing in a float.
    for (size_t i = 0; i < kFrames; ++i) EXPECT_EQ(stereo.channels[1][i], (1000.0f + static_cast<float>(i)) / 32768.0f);

    WavAudio three;
    ASSERT_TRUE(parseWav(fileBytes(fixturePath("f32-3ch.wav")), three));
    ASSERT_EQ(three.channels.size(), 3u);
    EXPECT_EQ(three.channels[1][50], 0.125f);
    EXPECT_EQ(three.channels[2][50], -0.125f);
}

TEST(SoxFixtureChunks, OddSizedChunkBeforeDataIsSkippedWithItsPadByte) {
    const std::vector<uint8_t> bytes = fileBytes(fixturePath("s16-odd-chunk.wav"));
    // The chunk really is there, 3 bytes long, where the scan meets it.
    ASSERT_GE(bytes.size(), 44u);
    // With a 16-byte fmt chunk the next header starts at 12 + 8 + 16 = 36. Its size is at 40, its
    // 3 bytes at 44 to 46 and the pad byte at 47, which puts the data header at 48.
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "odd ");
    EXPECT_EQ(bytes[40], 3);
    EXPECT_EQ(std::string(bytes.begin() + 48, bytes.begin() + 52), "data");
}

}  // namespace
}  // namespace spoolcraft::test
