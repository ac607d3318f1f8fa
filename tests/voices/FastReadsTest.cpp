// Each read kernel this processor runs against a plain walk of the same 8.24 fixed-point
// positions, computed in double from the same integer taps: one read and two, panned and
// not, every group count of a chunk, steps from slow to the largest the kernels take, on
// full-scale noise that touches both ends of the 16-bit range. The tape ends exactly where
// the kernels' reading may end (the taps of 7 frames past the groups), so a read beyond that
// is caught by the address sanitizer, and frames past the groups must stay untouched.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "dsp/SimdPath.h"
#include "voices/FastReads.h"

namespace spoolcraft::test {
namespace {

using fastreads::FastRead;
using fastreads::ReadKernel;

// The kernels add float sums of exact integer coefficients: at a gain that maps full scale
// to 1 the rounding stays far below 2e-6 (-114 dBFS) per sample.
constexpr double kTolerance = 2e-6;
constexpr float kFullScaleGain = 1.0f / 65536.0f;  // 2 * catmullRom of full scale -> 1
constexpr int kMaxGroups = 8;
constexpr int kSlackFrames = 7;

struct NamedKernel {
    std::string name;
    ReadKernel kernel;
};

std::vector<NamedKernel> kernelsOfThisProcessor() {
    std::vector<NamedKernel> kernels;
    const dsp::SimdPath path = dsp::detectSimdPath();
    const ReadKernel narrow = fastreads::readKernelFor(path, false);
    const ReadKernel wide = fastreads::readKernelFor(path, true);
    if (narrow != nullptr) kernels.push_back({dsp::simdPathName(path), narrow});
    if (wide != nullptr && wide != narrow) kernels.push_back({std::string(dsp::simdPathName(path)) + "-wide", wide});
    return kernels;
}

struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state;
    }
};

// Noise over the whole 16-bit range, with runs of the extremes, which drive every integer
// coefficient to its largest magnitude.
std::vector<int16_t> noiseTape(int count, uint32_t seed) {
    Lcg random{seed};
    std::vector<int16_t> tape(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint32_t r = random.next();
        int16_t v = static_cast<int16_t>(r >> 16);
        if ((r & 0x70) == 0) v = (i & 1) != 0 ? int16_t{32767} : int16_t{-32768};
        tape[static_cast<size_t>(i)] = v;
    }
    return tape;
}

// 2 * catmullRom at the fixed-point position, as FastReads.h writes it.
double twiceCubic(const int16_t* base, uint32_t position) {
    const int16_t* t = base + (position >> 24);
    const double a = t[0], b = t[1], d = t[2], e = t[3];
    const double x = static_cast<double>(position & 0xFFFFFFu) / 16777216.0;
    return 2.0 * b + x * ((d - a) + x * ((2.0 * a + 4.0 * d - 5.0 * b - e) + x * (3.0 * b + e - a - 3.0 * d)));
}

struct StepCase {
    double step;  // samples per frame
    const char* what;
};

const StepCase kSteps[] = {
    {1.0, "unity"},
    {0.25, "two octaves down"},
    {0.5, "an octave down"},
    {0.918749, "44.1 kHz tape at 48 kHz"},
    {1.0594631, "a semitone up"},
    {1.3333, "just under a third more"},
    {2.0, "an octave up"},
    {3.71, "most of two octaves up"},
    {4.5, "beyond two octaves"},
    {7.4999, "the largest step"},
};

class FastReadsKernel : public ::testing::TestWithParam<int> {};

TEST_P(FastReadsKernel, MatchesThePlainFixedPointWalk) {
    const std::vector<NamedKernel> kernels = kernelsOfThisProcessor();
    if (GetParam() >= static_cast<int>(kernels.size())) GTEST_SKIP() << "no such kernel on this processor";
    const NamedKernel& k = kernels[static_cast<size_t>(GetParam())];
    SCOPED_TRACE(k.name);
    Lcg random{12345u};
    int compared = 0;
    for (const StepCase& s : kSteps) {
        for (int groups = 1; groups <= kMaxGroups; ++groups) {
            // Two reads either at positions of their own or in step (the same position and
            // step from their bases), which the kernels read with shared positions.
            for (const auto& [readCount, inStep] : {std::pair{1, false}, std::pair{2, false}, std::pair{2, true}}) {
                for (const bool panned : {false, true}) {
                    SCOPED_TRACE(std::string(s.what) + ", groups " + std::to_string(groups) + ", reads " +
                                 std::to_string(readCount) + (inStep ? " in step" : "") +
                                 (panned ? ", panned" : ", mono"));
                    const int frames = 4 * groups;
                    const uint32_t step = static_cast<uint32_t>(s.step * 16777216.0 + 0.5);
                    std::vector<std::vector<int16_t>> tapes;
                    FastRead reads[2];
                    const uint32_t sharedPosition = random.next() >> 8;
                    for (int r = 0; r < readCount; ++r) {
                        const uint32_t position = inStep ? sharedPosition : random.next() >> 8;
                        // Exactly the taps the kernels may touch: through the last tap of
                        // frame frames + kSlackFrames - 1 (counted wide: at the largest steps
                        // that frame lies beyond what 8.24 positions hold).
                        const uint64_t last = position + static_cast<uint64_t>(frames + kSlackFrames - 1) * step;
                        tapes.push_back(noiseTape(static_cast<int>(last >> 24) + 4, random.next()));
                        reads[r] =
                            FastRead{tapes.back().data(), position, step, (r == 0 ? 0.7f : 0.45f) * kFullScaleGain};
                    }
                    const float panLeft = panned ? 0.8f : 1.0f;
                    const float panRight = 0.35f;
                    constexpr float kSentinel = 1234.5f;
                    std::vector<float> left(kMaxGroups * 4 + 8, kSentinel), right(kMaxGroups * 4 + 8, kSentinel);
                    for (int f = 0; f < frames; ++f) {
                        left[static_cast<size_t>(f)] = 0.01f * static_cast<float>(f);
                        right[static_cast<size_t>(f)] = -0.02f * static_cast<float>(f);
                    }
                    k.kernel(reads, readCount, groups, panLeft, panRight, left.data(), panned ? right.data() : nullptr);
                    for (int f = 0; f < frames; ++f) {
                        double sum = 0.0;
                        for (int r = 0; r < readCount; ++r)
                            sum += static_cast<double>(reads[r].gain) *
                                   twiceCubic(reads[r].base, reads[r].position + static_cast<uint32_t>(f) * step);
                        const double expectLeft = 0.01 * f + (panned ? panLeft * sum : sum);
                        ASSERT_NEAR(left[static_cast<size_t>(f)], expectLeft, kTolerance) << "frame " << f;
                        if (panned) {
                            ASSERT_NEAR(right[static_cast<size_t>(f)], -0.02 * f + panRight * sum, kTolerance)
                                << "frame " << f;
                        }
                        ++compared;
                    }
                    for (size_t f = static_cast<size_t>(frames); f < left.size(); ++f) {
                        ASSERT_EQ(left[f], kSentinel) << "frame " << f << " is past the groups";
                        ASSERT_EQ(right[f], kSentinel) << "frame " << f << " is past the groups";
                    }
                }
            }
        }
    }
    // Every step, the three read forms and both output forms, 4 + 8 + ... + 32 frames each.
    EXPECT_EQ(compared, static_cast<int>(std::size(kSteps)) * 6 * 144);
}

// The baseline kernel of the path, and the wider one where the processor has it.
INSTANTIATE_TEST_SUITE_P(Kernels, FastReadsKernel, ::testing::Values(0, 1));

// The line kernel (32-bit ARM's NEON) adds what the compiler's own loop adds, bit for bit:
// the same products in the same order, on values far from the subnormals NEON flushes.
TEST(LineKernel, AddsWhatThePlainLoopAdds) {
    const fastreads::LineKernel line = fastreads::lineKernelOf(fastreads::readKernelFor(dsp::detectSimdPath()));
    if (line == nullptr) GTEST_SKIP() << "the compiler's loop is this build's only form";
    constexpr int kFrames = 32;
    Lcg random{17u};
    const auto value = [&] { return static_cast<float>(static_cast<int32_t>(random.next())) * 0x1p-31f; };
    float row[kFrames], gains[kFrames], left[kFrames], right[kFrames], plainLeft[kFrames], plainRight[kFrames];
    for (int f = 0; f < kFrames; ++f) {
        row[f] = value();
        gains[f] = f < 29 ? 0.5f + 0.5f * value() : 0.0f;  // a line that ends three frames early
        plainLeft[f] = left[f] = value();
        plainRight[f] = right[f] = value();
    }
    const float velocityGain = 0.63f, panLeft = 0.81f, panRight = 0.58f;
    line(row, gains, kFrames / 4, velocityGain, panLeft, panRight, left, right);
    for (int f = 0; f < kFrames; ++f) {
        const float v = row[f] * gains[f] * velocityGain;
        plainLeft[f] += panLeft * v;
        plainRight[f] += panRight * v;
        ASSERT_EQ(std::bit_cast<uint32_t>(left[f]), std::bit_cast<uint32_t>(plainLeft[f])) << "frame " << f;
        ASSERT_EQ(std::bit_cast<uint32_t>(right[f]), std::bit_cast<uint32_t>(plainRight[f])) << "frame " << f;
    }
}

}  // namespace
}  // namespace spoolcraft::test
