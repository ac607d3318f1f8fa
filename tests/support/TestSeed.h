// Seeds of the seeded random tests. SPOOLCRAFT_TEST_SEED, set to a decimal number, takes the
// place of every built-in seed, so that a failure can be replayed with the seed it reports:
//   SPOOLCRAFT_TEST_SEED=12 build/release/tests/instrument/instrument_robustness
// A seeded test starts with
//   const uint32_t seed = testSeed(builtIn);
//   SCOPED_TRACE(seedNote(seed));
// so that every failure in it names the seed.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace spoolcraft::test {

inline constexpr const char* kTestSeedVariable = "SPOOLCRAFT_TEST_SEED";

// The override when it is set, else the built-in seed. An override that is not a number
// fails the test rather than quietly running the built-in seed instead.
inline uint32_t testSeed(uint32_t builtIn) {
    const char* text = std::getenv(kTestSeedVariable);
    if (!text || !*text) return builtIn;
    uint32_t seed = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, seed);
    if (error != std::errc() || stop != end) {
        ADD_FAILURE() << kTestSeedVariable << "=" << text << " is not a seed (0 to 4294967295)";
        return builtIn;
    }
    return seed;
}

inline std::string seedNote(uint32_t seed) {
    const std::string number = std::to_string(seed);
    return "seed " + number + " (" + kTestSeedVariable + "=" + number + " replays it)";
}

}  // namespace spoolcraft::test
