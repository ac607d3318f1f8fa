// A fast path's stereo rendering against the plain path's: how far apart they lie, sample
// by sample, and how loud the plain one gets (a comparison of near-silence proves nothing).
// The chain's SSE2 paths compute the plain loops' values exactly; the NEON ones may differ
// by float rounding, held to 1e-5 (-100 dBFS) per sample.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "dsp/SimdPath.h"

namespace spoolcraft::test {

struct PathDifference {
    float worst = 0.0f;    // largest difference of a sample, either side
    float loudest = 0.0f;  // largest magnitude of the plain left side
};

inline PathDifference differenceOf(const std::vector<float>& plainLeft, const std::vector<float>& plainRight,
                                   const std::vector<float>& fastLeft, const std::vector<float>& fastRight) {
    PathDifference d;
    for (size_t i = 0; i < plainLeft.size(); ++i) {
        d.worst = std::max({d.worst, std::fabs(plainLeft[i] - fastLeft[i]), std::fabs(plainRight[i] - fastRight[i])});
        d.loudest = std::max(d.loudest, std::fabs(plainLeft[i]));
    }
    return d;
}

inline float fastPathTolerance(dsp::SimdPath fast) { return dsp::runsSse2(fast) ? 0.0f : 1e-5f; }

}  // namespace spoolcraft::test
