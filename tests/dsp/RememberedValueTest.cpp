#include "dsp/RememberedValue.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dsp/Units.h"

namespace spoolcraft::test {
namespace {

// A sequence of block inputs, with whether the function must run for each: only a change of
// either input's bits computes again, and every answer is the function's own.
TEST(RememberedValue, ComputesAgainOnlyWhenAnInputsBitsChange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step {
        float first;
        float second;
        bool computes;
    };
    const Step steps[] = {
        {-6.0f, 48000.0f, true}, {-6.0f, 48000.0f, false}, {-6.0f, 44100.0f, true},  {-3.0f, 44100.0f, true},
        {0.0f, 44100.0f, true},  {-0.0f, 44100.0f, true},  {-0.0f, 44100.0f, false}, {nan, 44100.0f, true},
        {nan, 44100.0f, false},  {-3.0f, 44100.0f, true},
    };
    dsp::RememberedValue remembered;
    int calls = 0;
    const auto compute = [&](float db, float rate) {
        ++calls;
        return dsp::decibelsToGain(db) + 1.0f / rate;
    };
    for (const Step& step : steps) {
        const int before = calls;
        const float value = remembered.of(step.first, step.second, compute);
        EXPECT_EQ(calls - before, step.computes ? 1 : 0) << step.first << ' ' << step.second;
        const float expected = dsp::decibelsToGain(step.first) + 1.0f / step.second;
        EXPECT_EQ(std::bit_cast<uint32_t>(value), std::bit_cast<uint32_t>(expected)) << step.first;
    }
}

}  // namespace
}  // namespace spoolcraft::test
