// The lowest of up to 64 scores, kept through changes of one score at a time: a tournament
// tree whose node n holds the lowest score below it and its voice, the first of equals.
// A change climbs from its leaf only as far as the winners change, so a steal that follows
// another reads its voice at once instead of scanning every voice again.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace spoolcraft {

struct QuietestTournament {
    static constexpr int kLeaves = 64;
    // Nodes 1 to kLeaves - 1; node n's children are 2n and 2n + 1; node kLeaves + v is
    // voice v's leaf. Voices past the last scored one score infinity.
    std::array<float, 2 * kLeaves> score{};
    std::array<uint8_t, 2 * kLeaves> voice{};

    // Scores of voices 0 to count - 1 (count at most kLeaves).
    void rebuild(const float* scores, int count) {
        for (int v = 0; v < kLeaves; ++v) {
            score[static_cast<size_t>(kLeaves + v)] = v < count ? scores[v] : std::numeric_limits<float>::infinity();
            voice[static_cast<size_t>(kLeaves + v)] = static_cast<uint8_t>(v);
        }
        for (int node = kLeaves - 1; node >= 1; --node) playNode(node);
    }

    // Voice v now scores s.
    void update(int v, float s) {
        score[static_cast<size_t>(kLeaves + v)] = s;
        for (int node = (kLeaves + v) / 2; node >= 1; node /= 2) {
            const int before = voice[static_cast<size_t>(node)];
            playNode(node);
            // Another voice still wins here with its unchanged score: nothing above moves.
            if (voice[static_cast<size_t>(node)] == before && before != v) return;
        }
    }

    // The first voice of the lowest score (voice 0 where every score is infinity).
    int winner() const { return voice[1]; }

private:
    // The right child wins only with a lower score, so equals go to the lower voice.
    void playNode(int node) {
        const size_t left = static_cast<size_t>(2 * node);
        const size_t right = left + 1;
        const size_t won = score[right] < score[left] ? right : left;
        score[static_cast<size_t>(node)] = score[won];
        voice[static_cast<size_t>(node)] = voice[won];
    }
};

}  // namespace spoolcraft
