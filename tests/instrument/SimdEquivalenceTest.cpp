// The fast paths against the plain reference, through the shipped module: two instances side
// by side, one constructed with SPOOLCRAFT_SIMD=plain in the environment (the instrument picks
// its path once, at construction), one without, play the same phrase in lockstep. Every
// factory program, stereo and mono blocks, a block length that is no multiple of any vector
// width.
//
// Tolerance. Mono blocks leave out the effects, so they compare the voices and note handling
// alone: every sample within 1e-5 (-100 dBFS). Stereo blocks run the chain, whose tone
// high-pass (a float biquad at 22 Hz, poles a few thousandths from the unit circle) carries
// rounding noise with a gain of several thousand: one unit in the last place more or less
// at its input moves its output by up to about 1e-3, nearly all of it at 22 Hz and below.
// A fast path that only rounds differently cannot meet -100 dBFS after the chain; stereo
// samples agree within 3e-3 (-50 dBFS), far below what a wrong gain, pan, tap or position
// would give.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/instrument/TestInstrument.h"
#include "tests/support/SimdRequest.h"

namespace spoolcraft::test {
namespace {

using test::controlChange;
using test::programChange;

constexpr int kProgramCount = 36;
constexpr float kRate = 48000.0f;
constexpr float kVoicesTolerance = 1e-5f;  // -100 dBFS, mono: no chain
constexpr float kChainTolerance = 3e-3f;   // -50 dBFS, stereo: through the tone high-pass
constexpr int kPhraseFrames = 24000;       // 0.5 s

std::unique_ptr<TestInstrument> instrumentOnPath(const char* simd, int32_t blockSize) {
    const test::SimdRequest request(simd);
    return std::make_unique<TestInstrument>(kRate, blockSize);
}

test::MidiMessage pitchBend(int32_t frame, int value14) {
    return {frame, 0xE0, static_cast<uint8_t>(value14 & 0x7F), static_cast<uint8_t>((value14 >> 7) & 0x7F)};
}

// Chords, a bend up and back, the sustain pedal holding released keys while a second chord
// comes in, a program change in the middle of it all, then everything released into the tail.
std::vector<MidiMessage> phrase(int program) {
    const uint8_t next = static_cast<uint8_t>((program + 1) % kProgramCount);
    std::vector<MidiMessage> m = chordOn(0, {48, 55, 60, 64, 67}, 100);
    m = joined(m, {pitchBend(2000, 8192 + 3000), pitchBend(4000, 16383), controlChange(4700, 64, 127)});
    m = joined(m, chordOff(5300, {55, 64}));
    m = joined(m, chordOn(6300, {43, 62, 71, 77}, 70));
    m = joined(m, {programChange(8001, next), pitchBend(9300, 2000), pitchBend(10600, 8192)});
    m = joined(m, chordOff(12000, {48, 60, 67, 62}));
    m = joined(m, {controlChange(13300, 64, 0)});
    m = joined(m, chordOff(14600, {43, 71, 77}));
    return m;
}

struct BlockCase {
    const char* name;
    Outputs outputs;
    int32_t blockSize;
    float tolerance;
};

void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }

const BlockCase kBlockCases[] = {
    {"stereo_128", Outputs::Stereo, 128, kChainTolerance},
    {"stereo_61", Outputs::Stereo, 61, kChainTolerance},
    {"mono_128", Outputs::SameBuffer, 128, kVoicesTolerance},
    {"mono_61", Outputs::SameBuffer, 61, kVoicesTolerance},
};

struct Difference {
    float largest = 0.0f;
    size_t at = 0;
    bool finite = true;
};

Difference compare(const std::vector<float>& a, const std::vector<float>& b) {
    Difference d;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const float delta = std::fabs(a[i] - b[i]);
        if (!std::isfinite(a[i]) || !std::isfinite(b[i])) d.finite = false;
        if (delta > d.largest) d = {delta, i, d.finite};
    }
    return d;
}

class SimdEquivalence : public ::testing::TestWithParam<BlockCase> {};

TEST_P(SimdEquivalence, EveryFactoryProgramMatchesThePlainPath) {
    const BlockCase& c = GetParam();
    const std::unique_ptr<TestInstrument> fast = instrumentOnPath(nullptr, c.blockSize);
    const std::unique_ptr<TestInstrument> plain = instrumentOnPath("plain", c.blockSize);
    ASSERT_TRUE(fast->ok() && plain->ok());

    for (int program = 0; program < kProgramCount; ++program) {
        for (TestInstrument* instrument : {fast.get(), plain.get()}) {
            instrument->host().setProgram(program);
            instrument->restart();  // no tail of the previous program
        }
        const std::string name = fast->host().programName();
        const std::vector<MidiMessage> messages = phrase(program);
        const Render a = fast->render(kPhraseFrames, messages, c.outputs);
        const Render b = plain->render(kPhraseFrames, messages, c.outputs);
        ASSERT_EQ(a.left.size(), b.left.size());
        EXPECT_GT(peak(b), 0.001f) << name << ": the phrase should sound";
        for (const auto& [side, da] :
             {std::pair{"left", compare(a.left, b.left)}, std::pair{"right", compare(a.right, b.right)}}) {
            EXPECT_TRUE(da.finite) << name << " " << side;
            EXPECT_LT(da.largest, c.tolerance)
                << name << " " << side << ": fast and plain differ by " << da.largest << " ("
                << 20.0 * std::log10(std::max(da.largest, 1e-30f)) << " dBFS) at frame " << da.at;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, SimdEquivalence, ::testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spoolcraft::test
