// The cubic read against its definition, bit for bit: Catmull-Rom of the four taps around
// the position, each tap beyond an end repeating the end sample. Positions step finely
// across both ends of tapes from one sample to many, where the read takes its short cuts.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "voices/CubicRead.h"

namespace spoolcraft::test {
namespace {

float definedRead(const std::vector<int16_t>& tape, double position) {
    const auto count = static_cast<int64_t>(tape.size());
    const auto i = static_cast<int64_t>(std::trunc(position));
    const float x = static_cast<float>(position - static_cast<double>(i));
    const auto tap = [&](int64_t k) {
        return static_cast<float>(tape[static_cast<size_t>(std::clamp<int64_t>(k, 0, count - 1))]);
    };
    return catmullRom(tap(i - 1), tap(i), tap(i + 1), tap(i + 2), x);
}

TEST(CubicRead, IsCatmullRomOfTheClampedTaps) {
    for (const int count : {1, 2, 3, 4, 5, 64}) {
        std::vector<int16_t> tape(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) tape[static_cast<size_t>(k)] = static_cast<int16_t>((k * 7919) % 65536 - 32768);
        for (double position = -1.9; position < count + 3.0; position += 0.0625) {
            const float read = cubicRead(tape.data(), count, position);
            ASSERT_EQ(std::bit_cast<uint32_t>(read), std::bit_cast<uint32_t>(definedRead(tape, position)))
                << count << " samples at " << position;
        }
    }
}

}  // namespace
}  // namespace spoolcraft::test
