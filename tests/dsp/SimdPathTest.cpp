// Which instruction set the audio loops run on: found from the processor, and forced to the
// plain reference by SPOOLCRAFT_SIMD=plain. ctest tells each run which path the processor it
// runs on should give (SPOOLCRAFT_EXPECTED_SIMD: armhf runs once on a model without NEON).
#include <gtest/gtest.h>

#include <cstdlib>

#include "dsp/SimdPath.h"
#include "tests/support/SimdRequest.h"

namespace spoolcraft::test {
namespace {

TEST(SimdPath, DetectedPathFitsTheTarget) {
    const dsp::SimdPath path = dsp::detectSimdPath();
#if defined(__x86_64__)
    // The x86-64 path names what this processor has.
    EXPECT_TRUE(dsp::runsSse2(path));
    EXPECT_EQ(dsp::runsAvx(path), __builtin_cpu_supports("avx") != 0);
    EXPECT_EQ(dsp::runsAvx2(path), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"));
#elif defined(__aarch64__)
    EXPECT_EQ(path, dsp::SimdPath::Neon);
#endif
    if (const char* expected = std::getenv("SPOOLCRAFT_EXPECTED_SIMD")) {
        EXPECT_STREQ(dsp::simdPathName(path), expected);
    }
}

TEST(SimdPath, OnlyPlainInTheEnvironmentForcesThePlainPath) {
    struct Case {
        const char* value;  // null: not set
        bool plain;
    };
    const Case cases[] = {{nullptr, false}, {"plain", true}, {"", false},
                          {"PLAIN", false}, {"neon", false}, {"plain ", false}};
    for (const Case& c : cases) {
        const spoolcraft::test::SimdRequest request(c.value);
        const dsp::SimdPath expected = c.plain ? dsp::SimdPath::Plain : dsp::detectSimdPath();
        EXPECT_EQ(dsp::chooseSimdPath(), expected) << (c.value ? c.value : "(unset)");
    }
}

TEST(SimdPath, NamesEveryPath) {
    EXPECT_STREQ(dsp::simdPathName(dsp::SimdPath::Plain), "plain");
    EXPECT_STREQ(dsp::simdPathName(dsp::SimdPath::Sse2), "sse2");
    EXPECT_STREQ(dsp::simdPathName(dsp::SimdPath::Neon), "neon");
    EXPECT_STREQ(dsp::simdPathName(dsp::SimdPath::Avx), "avx");
    EXPECT_STREQ(dsp::simdPathName(dsp::SimdPath::Avx2), "avx2");
    EXPECT_STREQ(dsp::simdPathName(static_cast<dsp::SimdPath>(7)), "plain");
}

}  // namespace
}  // namespace spoolcraft::test
