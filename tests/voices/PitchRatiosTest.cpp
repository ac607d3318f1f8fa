// The pitch pass of each instruction set against the plain one, bit for bit: phases all over
// the turn and on the folds of the sine (a quarter, a half, three quarters), drift from -1
// to 1, and chunk pitches from deep below to far above, out to where the power of two
// clamps. The plain pass is the reference the renderer's behaviour tests hold.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "dsp/SimdPath.h"
#include "voices/PitchRatios.h"

namespace spoolcraft::test {
namespace {

using namespace spoolcraft::pitch;

struct Lcg {
    uint32_t state;
    float unit() {  // [0, 1) in steps of 2^-24, as the voices' phases start
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) * 0x1p-24f;
    }
};

TEST(PitchRatios, EveryPathGivesThePlainRatiosBitForBit) {
    const PitchRatios tested = pitchRatiosFor(dsp::detectSimdPath());
    if (tested == &pitchRatiosPlain) GTEST_SKIP() << "this processor takes the plain pitch pass";
    constexpr int kVoices = 40;
    const float specialPhases[] = {0.0f,
                                   0.25f,
                                   0.5f,
                                   0.75f,
                                   std::nextafter(0.25f, 0.0f),
                                   std::nextafter(0.25f, 1.0f),
                                   std::nextafter(0.5f, 0.0f),
                                   std::nextafter(0.75f, 1.0f),
                                   std::nextafter(1.0f, 0.0f),
                                   0x1p-24f};
    const PitchTerms terms[] = {{0.0f, 0.0f, 0.0f},      {0.0f, 14.0f, 1.0f},     {-1200.0f, 7.0f, 0.35f},
                                {2400.0f, 14.0f, 0.8f},  {123.456f, 3.3f, 0.01f}, {-4800.0f, 14.0f, 1.0f},
                                {160000.0f, 0.0f, 0.0f},    // clamps high
                                {-160000.0f, 0.0f, 0.0f}};  // clamps low
    Lcg random{99u};
    for (int round = 0; round < 200; ++round) {
        std::vector<float> wow(kVoices), flutter(kVoices), drift(kVoices);
        for (int i = 0; i < kVoices; ++i) {
            wow[i] = random.unit();
            flutter[i] = random.unit();
            drift[i] = 2.0f * random.unit() - 1.0f;
        }
        if (round < 10) {
            for (int i = 0; i < kVoices; ++i) wow[i] = specialPhases[(i + round) % std::size(specialPhases)];
            for (int i = 0; i < kVoices; ++i) flutter[i] = specialPhases[(3 * i + round) % std::size(specialPhases)];
        }
        const PitchTerms& t = terms[round % std::size(terms)];
        const int count = 1 + round % kVoices;
        std::vector<float> plain(kVoices), fast(kVoices);
        pitchRatiosPlain(wow.data(), flutter.data(), drift.data(), count, t, plain.data());
        tested(wow.data(), flutter.data(), drift.data(), count, t, fast.data());
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(fast[i]), std::bit_cast<uint32_t>(plain[i]))
                << "round " << round << " voice " << i << ": wow " << wow[i] << " flutter " << flutter[i] << " drift "
                << drift[i] << " base " << t.baseCents;
    }
}

}  // namespace
}  // namespace spoolcraft::test
