// The tournament against a scan for the first voice of the lowest score: a seeded stream
// of single-score changes over scores drawn from a few values (so that equals are common),
// with infinities, on 40 voices as the engine has them and on all 64 leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "voices/QuietestTournament.h"

namespace spoolcraft::test {
namespace {

int firstOfLowest(const std::vector<float>& scores) {
    int quietest = 0;
    for (int v = 1; v < static_cast<int>(scores.size()); ++v)
        if (scores[static_cast<size_t>(v)] < scores[static_cast<size_t>(quietest)]) quietest = v;
    return quietest;
}

TEST(QuietestTournament, WinsAsAScanForTheFirstOfTheLowest) {
    const float kInfinity = std::numeric_limits<float>::infinity();
    const float kValues[] = {0.25f, 0.5f, 0.5f, 3.0f, 3.25f, kInfinity, 0.0f, -0.0f};
    for (const int voices : {1, 40, 64}) {
        uint32_t state = 11u + static_cast<uint32_t>(voices);
        const auto next = [&] {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        std::vector<float> scores(static_cast<size_t>(voices));
        for (float& s : scores) s = kValues[next() % 8];
        QuietestTournament tournament;
        tournament.rebuild(scores.data(), voices);
        ASSERT_EQ(tournament.winner(), firstOfLowest(scores));
        for (int change = 0; change < 20000; ++change) {
            const int v = static_cast<int>(next() % static_cast<uint32_t>(voices));
            scores[static_cast<size_t>(v)] = kValues[next() % 8];
            tournament.update(v, scores[static_cast<size_t>(v)]);
            ASSERT_EQ(tournament.winner(), firstOfLowest(scores)) << voices << " voices, change " << change;
        }
        for (float& s : scores) s = kInfinity;
        tournament.rebuild(scores.data(), voices);
        EXPECT_EQ(tournament.winner(), 0) << "every score infinity";
    }
}

}  // namespace
}  // namespace spoolcraft::test
