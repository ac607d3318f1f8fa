/*
 * Checks the lookahead limiter bit for bit against a slow reference that rescans its window each
 * frame, against closed-form gain curves, and against itself with input gain and output flush
 * folded in. Buffers are processed in place, so tests that compare samples with the input copy it
 * first. The limiter is prepared with a rate and a SIMD path before use, then carries its delay,
 * window and gain from call to call, so block sizes must not show in the output. One gain serves
 * both channels, which lets a quiet constant channel act as a gain meter while the other one
 * peaks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "ClosedForm.h"
#include "dsp/FlushTiny.h"
#include "dsp/SimdPath.h"
#include "effects/limiter/LookaheadLimiter.h"

namespace spoolcraft::test {
namespace {

constexpr float kCeiling = 0.84f;
// A window of 48 frames holds the newest sample and the 47 before it, so a sample leaves 47 frames
// after it came in.
constexpr int kLatency = 47;

// The limiter as first described: a plain scan of the 48 required gains per sample, plus
// the two rules that keep float rounding in check (output gain at most the sample's own
// required gain; the sum back at 48 after 48 unlimited frames).
struct ScanLimiter {
    float ceiling = kCeiling;
    float release = 0.0f;
    float gain = 1.0f;
    float sum = 48.0f;
    float left[48] = {};
    float right[48] = {};
    // Slot p of left, right, required and minima belongs to the same frame, so one index moves
    // through all four rings.
    float required[48];
    float minima[48];
    int p = 0;
    int unlimited = 0;

    // The release is the share of the remaining gap to 1 that the gain closes per frame. At 48
    // kHz, 0.160 * fs is 7680 frames, which gives about 0.00013.
    explicit ScanLimiter(float fs) : release(1.0f - std::exp(-1.0f / (0.160f * fs))) {
        // An empty delay counts as unlimited. Both rings have to start at 1 to agree with sum,
        // which starts at 48.
        std::fill(std::begin(required), std::end(required), 1.0f);
        std::fill(std::begin(minima), std::end(minima), 1.0f);
    }

    void process(float& l, float& r) {
        const float peak = std::max(std::fabs(l), std::fabs(r));
        // A peak exactly at the ceiling keeps gain 1, and a silent frame never reaches the
        // division. A peak of 1.68 gives 0.84 / 1.68 = 0.5.
        required[p] = peak > ceiling ? ceiling / peak : 1.0f;
        float mn = 1.0f;
        for (float v : required) {
            mn = std::min(mn, v);
        }
        // Swaps the minimum of 48 frames ago for the newest one, so this must come before
        // minima[p] is overwritten. A lone required gain of 0.5 holds mn at 0.5 for 48 frames and
        // takes 0.5 off each time: 47.5, 47, and so on down to 24.
        sum = sum + mn - minima[p];
        minima[p] = mn;
        unlimited = mn == 1.0f ? unlimited + 1 : 0;
        // By now all 48 minima are 1 and the exact total is 48, so rounding error gathered by the
        // additions and subtractions can be dropped.
        if (unlimited >= 48) {
            sum = 48.0f;
        }
        const int q = (p + 1) % 48;
        // A fall follows the average of the 48 minima at once, while a rise is held to the
        // release. After a lone spike the average is back at 1 within 48 frames, but the gain
        // needs thousands.
        gain = std::min(sum * 0.020833334f, gain + (1.0f - gain) * release);
        // required[q] is the required gain of the sample leaving now.
        const float applied = std::min(gain, required[q]);
        const float outL = left[q] * applied;
        const float outR = right[q] * applied;
        left[p] = l;
        right[p] = r;
        p = q;
        l = outL;
        r = outR;
    }
};

struct Signal {
    const char* name;
    std::function<void(std::vector<float>&, std::vector<float>&)> make;
};

// The sign flips every period / 2 samples in whole numbers: 2 flips at each sample, 7 makes runs
// of 3. The right side is the negated left, so both channels ask for the same gain.
void square(std::vector<float>& l, std::vector<float>& r, int period, float amplitude) {
    for (size_t i = 0; i < l.size(); ++i) {
        l[i] = (static_cast<int>(i) / (period / 2 > 0 ? period / 2 : 1)) % 2 == 0 ? amplitude : -amplitude;
        r[i] = -l[i];
    }
}

const Signal kSignals[] = {
    {"random +-2",
     [](auto& l, auto& r) {
         l = test::noise(static_cast<int>(l.size()), 2.0f, 21);
         r = test::noise(static_cast<int>(r.size()), 2.0f, 22);
     }},
    {"random +-20",
     [](auto& l, auto& r) {
         l = test::noise(static_cast<int>(l.size()), 20.0f, 23);
         // The right side stays under the ceiling, so the left alone drives the gain that both
         // receive.
         r = test::noise(static_cast<int>(r.size()), 0.5f, 24);
     }},
    {"random bursts",
     [](auto& l, auto& r) {
         l = test::noise(static_cast<int>(l.size()), 1.0f, 25);
         r = test::noise(static_cast<int>(r.size()), 1.0f, 26);
         // Stretches of 300 frames take the scales 8, 0.3 and 1.5 in turn. The quiet one outlasts
         // the 48-frame window, so the rule that restores the sum to 48 comes into play.
         for (size_t i = 0; i < l.size(); ++i) {
             const float scale = ((i / 300) % 3 == 0) ? 8.0f : ((i / 300) % 3 == 1 ? 0.3f : 1.5f);
             l[i] *= scale;
             r[i] *= scale;
         }
     }},
    {"single spikes",
     [](auto& l, auto& r) {
         std::fill(l.begin(), l.end(), 0.1f);
         std::fill(r.begin(), r.end(), -0.1f);
         // The right spike comes 7 frames after the left one, so the required gain drops from 0.5
         // to 0.0084 while the first fade is still running. With 48000 frames the last i is 43309,
         // which keeps i + 7 inside the buffer.
         for (size_t i = 100; i < l.size(); i += 4801) {
             l[i] = 1.68f;
             r[i + 7] = -100.0f;
         }
     }},
    {"spike trains",
     [](auto& l, auto& r) {
         std::fill(l.begin(), l.end(), 0.8f);
         std::fill(r.begin(), r.end(), 0.0f);
         // Spikes 23 frames apart alternate between -3 and 5, since 23 is odd. Each full window
         // holds at least two neighbours, so its minimum settles at 0.84 / 5 = 0.168 and never
         // returns to 1.
         for (size_t i = 0; i < l.size(); i += 23) {
             l[i] = (i % 2) ? 5.0f : -3.0f;
         }
     }},
    {"square period 2", [](auto& l, auto& r) { square(l, r, 2, 1.0f); }},
    {"square period 7", [](auto& l, auto& r) { square(l, r, 7, 1.0f); }},
    {"square period 96", [](auto& l, auto& r) { square(l, r, 96, 1.0f); }},
    {"square period 1000", [](auto& l, auto& r) { square(l, r, 1000, 1.0f); }},
    {"square at 4", [](auto& l, auto& r) { square(l, r, 200, 4.0f); }},
};

class LimiterSignals : public ::testing::TestWithParam<Signal> {};

TEST_P(LimiterSignals, NeverExceedsTheCeilingAndMatchesTheScan) {
    const int frames = 48000;
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    GetParam().make(left, right);

    ScanLimiter reference(48000.0f);
    std::vector<float> expectedLeft = left;
    std::vector<float> expectedRight = right;
    for (int i = 0; i < frames; ++i) {
        reference.process(expectedLeft[i], expectedRight[i]);
    }

    LookaheadLimiter limiter;
    limiter.prepare(48000.0f, dsp::SimdPath::Plain);
    // Blocks of uneven size, so the state carries across calls.
    for (int start = 0, size = 1; start < frames; start += size, size = size % 200 + 37) {
        // The sizes run 1, 38, 75, 112 and so on, between 37 and 236 after the first, so calls end
        // both within a window and well beyond one.
        limiter.process(left.data() + start, right.data() + start, std::min(size, frames - start));
    }
    float peak = 0.0f;
    for (int i = 0; i < frames; ++i) {
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    // One rounding of x * (0.84 / |x|) is all that can stand above the ceiling.
    EXPECT_LE(peak, std::nextafter(kCeiling, 1.0f)) << GetParam().name;
    // The comparison is exact: however the limiter finds its window minimum, its sums and products
    // must round as the scan's do.
    EXPECT_EQ(left, expectedLeft) << GetParam().name;
    EXPECT_EQ(right, expectedRight) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Signals, LimiterSignals, ::testing::ValuesIn(kSignals), [](const auto& info) {
    std::string name = info.param.name;
    // Test names may hold only letters, digits and underscores, and must differ. "random +-2"
    // becomes "random___2".
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

TEST(LookaheadLimiter, BelowTheCeilingTheSignalIsDelayedBy47SamplesUnchanged) {
    const int frames = 5000;
    std::vector<float> left = test::noise(frames, 0.8399f, 31);
    std::vector<float> right = test::noise(frames, 0.8399f, 32);
    const std::vector<float> inLeft = left;
    const std::vector<float> inRight = right;
    LookaheadLimiter limiter;
    limiter.prepare(44100.0f, dsp::SimdPath::Plain);
    limiter.process(left.data(), right.data(), frames);
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(left[i], i < kLatency ? 0.0f : inLeft[i - kLatency]) << i;
        ASSERT_EQ(right[i], i < kLatency ? 0.0f : inRight[i - kLatency]) << i;
    }
    EXPECT_EQ(limiter.gain(), 1.0f);
}

// A lone 1.68 (twice the ceiling) comes out at 0.84; the quiet signal before it fades
// linearly to half over 47 samples, and afterwards the gain recovers with the release.
TEST(LookaheadLimiter, SingleSpikeFadesInLinearlyAndReleasesSlowly) {
    const float fs = 48000.0f;
    const int spikeAt = 200;
    const int frames = spikeAt + kLatency + 2000;
    // The right side stays at 0.1 throughout, so its output divided by 0.1 is the gain that the
    // spike on the left causes.
    std::vector<float> left(frames, 0.1f);
    std::vector<float> right(frames, 0.1f);
    left[spikeAt] = 1.68f;
    LookaheadLimiter limiter;
    limiter.prepare(fs, dsp::SimdPath::Plain);
    limiter.process(left.data(), right.data(), frames);

    EXPECT_NEAR(left[spikeAt + kLatency], 0.84f, 1e-6f);
    for (int j = 0; j < kLatency; ++j) {
        // Output frame spikeAt + j carries input spikeAt + j - 47 with gain 1 - (j + 1)/96.
        EXPECT_NEAR(right[spikeAt + j], 0.1f * (1.0f - (j + 1) / 96.0f), 1e-6f) << j;
    }
    EXPECT_FLOAT_EQ(right[spikeAt - 1], 0.1f);

    const double release = 1.0 - std::exp(-1.0 / (0.160 * fs));
    // Each frame leaves 1 - release of the gap to 1, starting from 0.5 as the spike leaves. After
    // 500 frames the gain is about 1 - 0.5 * 0.937 = 0.53.
    for (int k : {100, 500, 1500}) {
        const double expected = 1.0 - 0.5 * std::pow(1.0 - release, k);
        EXPECT_NEAR(right[spikeAt + kLatency + k] / 0.1f, expected, 2e-4) << k;
    }
}

TEST(LookaheadLimiter, SteadyFullScaleSquareComesOutAtTheCeiling) {
    const int frames = 48000;
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    // Every sample has magnitude 1, so the required gain is a constant 0.84 and the average
    // settles there once the rings are full.
    square(left, right, 100, 1.0f);
    LookaheadLimiter limiter;
    limiter.prepare(48000.0f, dsp::SimdPath::Plain);
    limiter.process(left.data(), right.data(), frames);
    EXPECT_NEAR(limiter.gain(), 0.84f, 1e-6f);
    for (int i = frames - 500; i < frames; ++i) {
        EXPECT_NEAR(std::fabs(left[i]), 0.84f, 1e-6f) << i;
    }
}

TEST(LookaheadLimiter, ResetEmptiesTheDelay) {
    LookaheadLimiter limiter;
    limiter.prepare(44100.0f, dsp::SimdPath::Plain);
    // Leaves the delay full of loud samples and the gain far below 1. The later exact 0.5 at frame
    // 47 shows that reset clears the gain history as well as the samples.
    std::vector<float> left(200, 3.0f);
    std::vector<float> right(200, 3.0f);
    limiter.process(left.data(), right.data(), 200);
    limiter.reset();
    std::vector<float> quiet(60, 0.5f);
    std::vector<float> quietRight(60, 0.5f);
    limiter.process(quiet.data(), quietRight.data(), 60);
    for (int i = 0; i < kLatency; ++i) {
        EXPECT_EQ(quiet[i], 0.0f);
    }
    EXPECT_EQ(quiet[kLatency], 0.5f);
    EXPECT_EQ(limiter.gain(), 1.0f);
}

// A block the limiter vouches for lies within the ceiling; a block that limits is not
// vouched for, nor are the first blocks after a reset, before a window has passed.
TEST(LookaheadLimiter, VouchesOnlyForBlocksThatTookTheShortWay) {
    LookaheadLimiter limiter;
    limiter.prepare(48000.0f, dsp::SimdPath::Plain);
    std::vector<float> left = test::noise(128, 0.8f, 41);
    std::vector<float> right = test::noise(128, 0.8f, 42);
    // 32 frames are fewer than the 48 of a window, so even quiet input earns no promise yet.
    limiter.process(left.data(), right.data(), 32);
    EXPECT_FALSE(limiter.outputWithinCeiling());
    for (int block = 0; block < 4; ++block) {
        left = test::noise(128, 0.8f, 43 + block);
        right = test::noise(128, 0.8f, 53 + block);
        limiter.process(left.data(), right.data(), 128);
    }
    EXPECT_TRUE(limiter.outputWithinCeiling());
    for (int i = 0; i < 128; ++i) {
        EXPECT_LE(std::max(std::fabs(left[i]), std::fabs(right[i])), kCeiling) << i;
    }
    // The buffers still hold the last output, all within the ceiling, so this one sample is what
    // forces the block to limit.
    left[70] = 3.0f;
    limiter.process(left.data(), right.data(), 128);
    EXPECT_FALSE(limiter.outputWithinCeiling());
}

// The gain before the limiter and the flush after it, folded into the limiter, against
// separate passes through a plain limiter: quiet noise with tiny samples, a burst that
// limits and then recovers (the gain glides), silence. On x86-64 and aarch64 the same bits;
// 32-bit NEON flushes subnormals to zero, so there 1e-37 is allowed.
TEST(LookaheadLimiter, FoldedGainAndFlushGiveWhatSeparatePassesGive) {
#if defined(__arm__) && !defined(__aarch64__)
    const float tolerance = 1e-37f;
#else
    const float tolerance = 0.0f;
#endif
    struct Phase {
        float amplitude;
        int frames;
    };
    // After the gain of 0.7 only the 3.0 phase passes the ceiling, at up to 2.1. The 20000 frames
    // after it leave room for the slow recovery, and both limiters keep their state from phase to
    // phase.
    const Phase phases[] = {{0.5f, 2000}, {1e-15f, 700}, {3.0f, 300}, {0.6f, 20000}, {0.0f, 3000}};
    for (const dsp::SimdPath path : {dsp::SimdPath::Plain, dsp::detectSimdPath()}) {
        LookaheadLimiter separate;
        LookaheadLimiter folded;
        separate.prepare(48000.0f, dsp::SimdPath::Plain);
        folded.prepare(48000.0f, path);
        const float gain = 0.7f;
        int flushedBlocks = 0;
        uint32_t seed = 60;
        for (const Phase& phase : phases) {
            std::vector<float> l = test::noise(phase.frames, phase.amplitude, ++seed);
            std::vector<float> r = test::noise(phase.frames, phase.amplitude, ++seed);
            // Puts one tiny sample amid the louder phases too, and into the silence.
            l[phase.frames / 2] = 1e-16f;
            std::vector<float> sl = l, sr = r;
            const int blockLengths[] = {128, 1, 37, 300};
            for (int start = 0, k = 0; start < phase.frames; ++k) {
                const int n = std::min(blockLengths[k % 4], phase.frames - start);
                float* a = sl.data() + start;
                float* b = sr.data() + start;
                for (int i = 0; i < n; ++i) {
                    a[i] = a[i] * gain;
                    b[i] = b[i] * gain;
                }
                separate.process(a, b, n);
                for (int i = 0; i < n; ++i) {
                    a[i] = flushTiny(a[i]);
                    b[i] = flushTiny(b[i]);
                }
                float* c = l.data() + start;
                float* d = r.data() + start;
                folded.process(c, d, n, gain, true);
                // The flush is done only in blocks that report it. For the others it remains the
                // caller's job, done here before comparing.
                if (folded.outputFlushed()) {
                    ++flushedBlocks;
                } else {
                    for (int i = 0; i < n; ++i) {
                        c[i] = flushTiny(c[i]);
                        d[i] = flushTiny(d[i]);
                    }
                }
                EXPECT_EQ(folded.outputFlushed(), folded.outputWithinCeiling());
                start += n;
            }
            for (int i = 0; i < phase.frames; ++i) {
                ASSERT_LE(std::fabs(sl[i] - l[i]), tolerance) << dsp::simdPathName(path) << " frame " << i;
                ASSERT_LE(std::fabs(sr[i] - r[i]), tolerance) << dsp::simdPathName(path) << " frame " << i;
            }
        }
        // Each path plays 231 blocks. Without this count the test could pass with the folded flush
        // never taken.
        EXPECT_GT(flushedBlocks, 50);
        EXPECT_FLOAT_EQ(separate.gain(), folded.gain());
    }
}

}  // namespace
}  // namespace spoolcraft::test
