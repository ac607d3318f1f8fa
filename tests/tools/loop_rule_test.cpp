// The loop rule the tape writer checks against: what the instrument's loader does with a
// manifest line's loop points.
#include <gtest/gtest.h>

#include "tools/tapes/LoopVerdict.h"

namespace spoolcraft::test {
namespace {

using namespace spoolcraft::tools;

struct LoopCase {
    const char* name;
    int64_t samples;
    LoopPoints points;
    bool accepted;
    int32_t loopEnd;
    int32_t loopLength;
};

class LoopRuleCases : public ::testing::TestWithParam<LoopCase> {};

TEST_P(LoopRuleCases, AsTheLoaderJudges) {
    const LoopVerdict verdict = judgeLoop(GetParam().samples, GetParam().points);
    EXPECT_EQ(verdict.accepted, GetParam().accepted) << verdict.reason;
    EXPECT_EQ(verdict.loopEnd, GetParam().loopEnd);
    EXPECT_EQ(verdict.loopLength, GetParam().loopLength);
    EXPECT_EQ(verdict.reason.empty(), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoopRuleCases,
                         ::testing::Values(
                             // 5 < 1 + 1000: rejected, the tape plays to four samples before its end.
                             LoopCase{"TooShortForItsCrossfade", 44100, {10, 5, 1}, false, 44096, 0},
                             // The end is cut to the tape, the loop stays.
                             LoopCase{"EndPastTheTape", 300000, {500000, 200000, 4000}, true, 299996, 200000},
                             LoopCase{"ShortestLoopKept", 100000, {90000, 5000, 4000}, true, 90000, 5000},
                             LoopCase{"OneSampleShorterDropped", 100000, {90000, 4999, 4000}, false, 99996, 0},
                             LoopCase{"LoopStartingAtTheTapeStart", 100000, {60000, 60000, 4000}, true, 60000, 60000},
                             LoopCase{"LoopStartingBeforeTheTape", 100000, {60000, 60001, 4000}, false, 99996, 0},
                             LoopCase{"CutEndThenTooEarly", 50000, {90000, 49997, 1000}, false, 49996, 0}),
                         [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spoolcraft::test
