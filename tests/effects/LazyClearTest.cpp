// Lines emptied lazily read exactly as lines zeroed at once: a delay or reverb that was full
// of an old tail, cleared (reset, switched on again, settled), plays from then on the same
// bit for bit as a freshly prepared one, also while its taps glide, jump and wrap.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ClosedForm.h"
#include "dsp/SimdPath.h"
#include "effects/space/DelayLine.h"
#include "effects/space/SpaceEngine.h"

namespace spoolcraft::test {
namespace {

// The line alone: after a lazy clear, every read the caller announced equals the read of a
// line zeroed at once, for reads near and far, across the first lap's end.
TEST(LazyClear, LineReadsAsAZeroedLine) {
    struct Case {
        int frames;     // per block
        float nearest;  // delays read in a block, gliding from one end to the other
        float farthest;
    };
    const Case cases[] = {{128, 1.0f, 1.0f},       {128, 300.5f, 300.5f}, {64, 1000.0f, 1100.0f},
                          {333, 4000.0f, 4090.0f}, {1, 2.0f, 4093.0f},    {128, 4093.0f, 4093.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.nearest << " to " << c.farthest);
        DelayLine eager;
        DelayLine lazy;
        ASSERT_TRUE(eager.allocate(4096));
        ASSERT_TRUE(lazy.allocate(4096));
        const std::vector<float> old = test::noise(5000, 1.0f, 7);
        for (float x : old) lazy.write(x);
        lazy.clearLazily();
        const std::vector<float> input = test::noise(3 * 4096, 1.0f, 8);
        size_t n = 0;
        while (n + static_cast<size_t>(c.frames) <= input.size()) {
            lazy.prepareReads(c.frames, c.nearest, c.farthest);
            for (int i = 0; i < c.frames; ++i, ++n) {
                const float t = c.frames > 1 ? static_cast<float>(i) / static_cast<float>(c.frames - 1) : 0.0f;
                const float delay = c.nearest + (c.farthest - c.nearest) * t;
                ASSERT_EQ(lazy.read(delay), eager.read(delay)) << "frame " << n;
                lazy.write(input[n]);
                eager.write(input[n]);
            }
        }
    }
}

// Allocated again, at its own capacity (zeroed in place) or another (new memory), a line
// that was written, and perhaps emptied lazily since, reads silence at every distance and
// writes from the start.
TEST(LazyClear, AllocatedAgainReadsSilence) {
    for (const int capacity : {4096, 256, 65536}) {
        for (const bool lazilyEmptied : {false, true}) {
            SCOPED_TRACE(testing::Message() << capacity << (lazilyEmptied ? ", emptied lazily first" : ""));
            DelayLine line;
            ASSERT_TRUE(line.allocate(4096));
            for (int n = 0; n < 5000; ++n) line.write(0.25f + static_cast<float>(n % 7));
            if (lazilyEmptied) line.clearLazily();
            ASSERT_TRUE(line.allocate(capacity));
            EXPECT_EQ(line.writePosition(), 0u);
            for (uint32_t i = 0; i < line.capacity(); ++i) ASSERT_EQ(line.data()[i], 0.0f) << "sample " << i;
        }
    }
}

std::vector<float> playBlocks(SpaceEngine& engine, const std::vector<float>& in, int blockFrames, bool wobble,
                              SpaceSettings settings) {
    std::vector<float> left = in;
    std::vector<float> right(in.rbegin(), in.rend());
    std::vector<float> out;
    for (size_t start = 0; start + static_cast<size_t>(blockFrames) <= in.size();
         start += static_cast<size_t>(blockFrames)) {
        if (wobble) {
            // The tap time jumps and glides, the ratio flips, the reverb's size steps.
            const size_t block = start / static_cast<size_t>(blockFrames);
            settings.delayTimeMs = block % 40 < 20 ? 250.0f : 1900.0f;
            settings.delayRatio = block % 7 < 3 ? 0.4f : -0.3f;
            settings.reverbSize = block % 11 < 5 ? 0.1f : 0.9f;
        }
        engine.process(left.data() + start, right.data() + start, blockFrames, settings);
        out.insert(out.end(), left.begin() + static_cast<long>(start),
                   left.begin() + static_cast<long>(start) + blockFrames);
        out.insert(out.end(), right.begin() + static_cast<long>(start),
                   right.begin() + static_cast<long>(start) + blockFrames);
    }
    return out;
}

// The engine: full lines, then reset or a switch off and on, against a fresh engine.
TEST(LazyClear, EmptiedSpaceEnginePlaysAsAFreshOne) {
    struct Case {
        const char* what;
        bool delay;
        bool reverb;
        bool switchOffAndOn;  // else reset
        bool wobble;
        int blockFrames;
    };
    const Case cases[] = {
        {"delay reset", true, false, false, false, 128},
        {"delay off and on", true, false, true, false, 128},
        {"delay off and on, taps moving", true, false, true, true, 128},
        {"delay, long blocks", true, false, true, true, 1000},
        {"reverb reset", false, true, false, false, 128},
        {"reverb reset, size moving", false, true, false, true, 256},
        {"reverb off and on", false, true, true, false, 64},
    };
    for (dsp::SimdPath path : {dsp::SimdPath::Plain, dsp::chooseSimdPath()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << dsp::simdPathName(path));
            SpaceSettings on;
            on.delayOn = c.delay;
            on.reverbOn = c.reverb;
            on.feedback = 0.8f;
            on.delayMix = 0.7f;
            SpaceEngine used;
            SpaceEngine fresh;
            used.prepare(48000.0f, path);
            fresh.prepare(48000.0f, path);
            // Three seconds fill every line, the delay's longest included.
            playBlocks(used, test::noise(3 * 48000, 0.9f, 11), c.blockFrames, true, on);
            if (c.switchOffAndOn) {
                SpaceSettings off = on;
                off.delayOn = false;
                off.reverbOn = false;
                playBlocks(used, test::noise(c.blockFrames, 0.9f, 12), c.blockFrames, false, off);
                if (c.reverb) used.reset();  // the chain resets the reverb instance while it is off
            } else {
                used.reset();
            }
            const std::vector<float> after = test::noise(3 * 48000, 0.9f, 13);
            EXPECT_EQ(playBlocks(used, after, c.blockFrames, c.wobble, on),
                      playBlocks(fresh, after, c.blockFrames, c.wobble, on));
        }
    }
}

}  // namespace
}  // namespace spoolcraft::test
