// The chain's vector loops against their plain references on the same input: the chain
// kernels (gain, gain with the flush, gain with the ceiling count, flush with the full-scale
// count, the reverb's pre-delay, wet mix and return) over NaN, infinities, subnormals and
// the thresholds' neighbours at every length around the vector width, and the biquad
// cascade against Biquad and SvfLowpass run sample by sample for every section count, with
// and without the low-pass, in place and not. On x86-64 the vector code keeps the
// reference's operations and order and agrees bit for bit; 32-bit NEON flushes subnormals to
// zero, so there 1e-37 is allowed for the kernels, and on ARM 1e-5 (-100 dBFS) for the
// cascade, whose vector code the compiler may fuse differently from the references here.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ClosedForm.h"
#include "dsp/SimdPath.h"
#include "effects/common/ChainKernels.h"
#include "effects/filters/BiquadCascade.h"
#include "effects/filters/BiquadDesign.h"

namespace spoolcraft::test {
namespace {

float kernelTolerance() {
#if defined(__arm__) && !defined(__aarch64__)
    return 1e-37f;
#else
    return 0.0f;
#endif
}

float cascadeTolerance() {
#if defined(__x86_64__)
    return 0.0f;
#else
    return 1e-5f;
#endif
}

void expectClose(const std::vector<float>& plain, const std::vector<float>& fast, float tolerance, const char* what) {
    ASSERT_EQ(plain.size(), fast.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        if (std::isnan(plain[i])) {
            EXPECT_TRUE(std::isnan(fast[i])) << what << " at " << i;
        } else if (std::isinf(plain[i])) {
            EXPECT_EQ(plain[i], fast[i]) << what << " at " << i;
        } else {
            EXPECT_LE(std::fabs(plain[i] - fast[i]), tolerance) << what << " at " << i << ": " << plain[i];
        }
    }
}

// Awkward values first, then noise across the thresholds the kernels test (0.84, 1).
std::vector<float> awkwardSignal(int noiseFrames, uint32_t seed) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> v = {0.0f,
                            -0.0f,
                            1.0f,
                            -1.0f,
                            std::nextafter(1.0f, 0.0f),
                            -std::nextafter(1.0f, 0.0f),
                            0.84f,
                            -0.85f,
                            nan,
                            0.3f,
                            inf,
                            -inf,
                            1e-15f,
                            -1e-15f,
                            std::nextafter(1e-15f, 0.0f),
                            1e-40f,
                            -1e-40f,
                            nan,
                            2.0f,
                            nan,
                            0.9f,
                            -3.0f};
    const std::vector<float> n = test::noise(noiseFrames, 1.3f, seed);
    v.insert(v.end(), n.begin(), n.end());
    return v;
}

class ChainKernelsTest : public testing::Test {
protected:
    void SetUp() override {
        if (dsp::detectSimdPath() == dsp::SimdPath::Plain) {
            GTEST_SKIP() << "this processor has no SIMD path";
        }
    }
    const ChainKernels plain = chainKernelsPlain();
    const ChainKernels fast = chainKernelsFor(dsp::detectSimdPath());
    const std::vector<float> left = awkwardSignal(150, 5);
    const std::vector<float> right = awkwardSignal(150, 6);
};

TEST_F(ChainKernelsTest, EveryKernelMatchesItsPlainLoop) {
    // Every length from empty to two vectors and a tail at every start within a vector, and
    // the whole signal; the right channel runs a few samples behind so NaN meets numbers.
    struct Run {
        int start;
        int length;
    };
    std::vector<Run> runs;
    for (int start = 0; start < 4; ++start) {
        for (int length = 0; length <= 9; ++length) {
            runs.push_back({start, length});
        }
    }
    runs.push_back({0, static_cast<int>(left.size()) - 3});
    for (const Run& run : runs) {
        const auto slice = [&](const std::vector<float>& v, int offset) {
            return std::vector<float>(v.begin() + run.start + offset, v.begin() + run.start + offset + run.length);
        };
        const std::vector<float> l = slice(left, 0);
        const std::vector<float> r = slice(right, 3);
        SCOPED_TRACE(testing::Message() << "start " << run.start << ", length " << run.length);

        for (const float gain : {1.0f, 0.7f, 1.9f}) {
            std::vector<float> a(run.length), b(run.length);
            plain.scale(l.data(), a.data(), run.length, gain);
            fast.scale(l.data(), b.data(), run.length, gain);
            expectClose(a, b, kernelTolerance(), "scale");
            plain.scaleFlushing(l.data(), a.data(), run.length, gain);
            fast.scaleFlushing(l.data(), b.data(), run.length, gain);
            expectClose(a, b, kernelTolerance(), "scale and flush");

            std::vector<float> al(run.length), ar(run.length), bl(run.length), br(run.length);
            const int plainCount =
                plain.scaleCountingAbove(l.data(), r.data(), al.data(), ar.data(), run.length, gain, 0.84f);
            const int fastCount =
                fast.scaleCountingAbove(l.data(), r.data(), bl.data(), br.data(), run.length, gain, 0.84f);
            EXPECT_EQ(plainCount, fastCount) << "gain " << gain;
            expectClose(al, bl, kernelTolerance(), "scaled left");
            expectClose(ar, br, kernelTolerance(), "scaled right");
        }

        std::vector<float> a = l;
        std::vector<float> b = l;
        EXPECT_EQ(plain.flushCountingFullScale(a.data(), run.length),
                  fast.flushCountingFullScale(b.data(), run.length));
        expectClose(a, b, kernelTolerance(), "flush");

        std::vector<float> al = l, ar = l, bl = l, br = l;
        plain.addReturn(al.data(), ar.data(), l.data(), r.data(), run.length, 0.6f, 0.8f);
        fast.addReturn(bl.data(), br.data(), l.data(), r.data(), run.length, 0.6f, 0.8f);
        expectClose(al, bl, kernelTolerance(), "return left");
        expectClose(ar, br, kernelTolerance(), "return right");

        std::vector<float> mid(run.length), quick(run.length);
        plain.midInto(l.data(), r.data(), mid.data(), run.length);
        fast.midInto(l.data(), r.data(), quick.data(), run.length);
        expectClose(mid, quick, kernelTolerance(), "mid");
        // newer[-1] is the sample before the run.
        const std::vector<float> line = slice(left, 1);
        const float* newer = line.data() + 1;
        for (const float fraction : {0.0f, 0.25f, 0.999f}) {
            plain.interpolateBack(newer, mid.data(), run.length - 1 > 0 ? run.length - 1 : 0, fraction);
            fast.interpolateBack(newer, quick.data(), run.length - 1 > 0 ? run.length - 1 : 0, fraction);
            expectClose(mid, quick, kernelTolerance(), "interpolation");
        }

        std::vector<float> pairs(2 * run.length);
        for (int i = 0; i < run.length; ++i) {
            pairs[2 * i] = r[i];
            pairs[2 * i + 1] = l[run.length - 1 - i];
        }
        al = l, ar = r, bl = l, br = r;
        plain.mixWetPairs(al.data(), ar.data(), pairs.data(), run.length, 0.3f, 2.2f);
        fast.mixWetPairs(bl.data(), br.data(), pairs.data(), run.length, 0.3f, 2.2f);
        expectClose(al, bl, kernelTolerance(), "wet left");
        expectClose(ar, br, kernelTolerance(), "wet right");
    }
}

TEST_F(ChainKernelsTest, CountsAreThoseOfTheLoopsTheyReplace) {
    // Frames whose larger magnitude exceeds 0.84: a NaN on the left hides the right, a NaN on
    // the right does not; samples of magnitude 1 or more after the flush, NaN not among them.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> l = {0.5f, nan, 0.9f, 0.1f, -0.85f, 0.84f, 0.0f, nan, 1.0f};
    std::vector<float> r = {0.9f, 0.9f, nan, 0.1f, 0.0f, -0.84f, -2.0f, nan, -1.0f};
    std::vector<float> ol(l.size()), orr(l.size());
    for (const ChainKernels& k : {plain, fast}) {
        EXPECT_EQ(k.scaleCountingAbove(l.data(), r.data(), ol.data(), orr.data(), 9, 1.0f, 0.84f), 5);
        std::vector<float> x = {1.0f, -1.0f, 0.99f, nan, 1e-16f, -7.0f, 0.5f, 1e30f, 0.0f};
        EXPECT_EQ(k.flushCountingFullScale(x.data(), 9), 4);
        EXPECT_EQ(x[4], 0.0f);
    }
}

struct CascadeCase {
    const char* name;
    int sections;
    bool lowpass;
    bool inPlace;
};

void PrintTo(const CascadeCase& c, std::ostream* os) { *os << c.name; }

class BiquadCascadeTest : public testing::TestWithParam<CascadeCase> {};

TEST_P(BiquadCascadeTest, MatchesTheSectionsRunSampleBySample) {
    if (dsp::detectSimdPath() == dsp::SimdPath::Plain) {
        GTEST_SKIP() << "this processor has no SIMD path";
    }
    const CascadeCase& c = GetParam();
    const float rate = 48000.0f;
    const BiquadCoefficients designs[kMaxCascadeSections] = {
        designHighpass(40.0f, rate, 1.4142f), designPeak(1400.0f, rate, 1.6f, 7.0f),
        designHighShelf(3000.0f, rate, 1.4f, -5.0f), designLowpass(9000.0f, rate, 0.9f)};
    Biquad reference[2][kMaxCascadeSections];
    Biquad vector[2][kMaxCascadeSections];
    SvfLowpass referenceLowpass[2];
    SvfLowpass vectorLowpass[2];
    StereoBiquad sections[kMaxCascadeSections];
    for (int s = 0; s < c.sections; ++s) {
        for (int ch = 0; ch < 2; ++ch) {
            reference[ch][s].coefficients = designs[s];
            vector[ch][s].coefficients = designs[s];
        }
        sections[s] = {&vector[0][s], &vector[1][s]};
    }
    for (int ch = 0; ch < 2; ++ch) {
        referenceLowpass[ch].design(ch == 0 ? 5000.0f : 7000.0f, rate);
        vectorLowpass[ch] = referenceLowpass[ch];
    }
    const StereoSvf lowpass = c.lowpass ? StereoSvf{&vectorLowpass[0], &vectorLowpass[1]} : StereoSvf{nullptr, nullptr};

    // Noise, then silence long enough for the states to flush, in uneven blocks.
    std::vector<float> in[2] = {test::noise(3000, 0.8f, 21), test::noise(3000, 0.8f, 22)};
    std::fill(in[0].begin() + 700, in[0].end(), 0.0f);
    std::fill(in[1].begin() + 700, in[1].end(), 0.0f);
    std::vector<float> expected[2] = {in[0], in[1]};
    for (int ch = 0; ch < 2; ++ch) {
        for (float& x : expected[ch]) {
            for (int s = 0; s < c.sections; ++s) {
                x = reference[ch][s].process(x);
            }
            if (c.lowpass) {
                x = referenceLowpass[ch].process(x);
            }
        }
    }
    std::vector<float> out[2] = {in[0], in[1]};
    const int blockLengths[] = {128, 1, 3, 37, 256, 300};
    for (int start = 0, k = 0; start < 3000; ++k) {
        const int n = std::min(blockLengths[k % 6], 3000 - start);
        if (c.inPlace) {
            runBiquadCascade(sections, c.sections, lowpass, out[0].data() + start, out[1].data() + start,
                             out[0].data() + start, out[1].data() + start, n);
        } else {
            runBiquadCascade(sections, c.sections, lowpass, in[0].data() + start, in[1].data() + start,
                             out[0].data() + start, out[1].data() + start, n);
        }
        start += n;
    }
    for (int ch = 0; ch < 2; ++ch) {
        expectClose(expected[ch], out[ch], cascadeTolerance(), ch == 0 ? "left" : "right");
        for (int s = 0; s < c.sections; ++s) {
            EXPECT_NEAR(reference[ch][s].z1, vector[ch][s].z1, cascadeTolerance());
            EXPECT_NEAR(reference[ch][s].z2, vector[ch][s].z2, cascadeTolerance());
        }
        EXPECT_NEAR(referenceLowpass[ch].ic1, vectorLowpass[ch].ic1, cascadeTolerance());
        EXPECT_NEAR(referenceLowpass[ch].ic2, vectorLowpass[ch].ic2, cascadeTolerance());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, BiquadCascadeTest,
    testing::Values(CascadeCase{"OneSection", 1, false, false}, CascadeCase{"OneSectionLowpassInPlace", 1, true, true},
                    CascadeCase{"OneSectionLowpass", 1, true, false}, CascadeCase{"TwoSectionsInPlace", 2, false, true},
                    CascadeCase{"TwoSectionsLowpass", 2, true, false},
                    CascadeCase{"ThreeSectionsLowpass", 3, true, true}, CascadeCase{"FourSections", 4, false, false}),
    [](const testing::TestParamInfo<CascadeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace spoolcraft::test
