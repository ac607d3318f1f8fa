// Every loop of the reverb's feedback network that this build and processor have, run
// directly against the plain loop on the same lines and input: runs across line wraps,
// modulation offsets that move the reads, saturating input and long silence. The x86-64
// loops (SSE2 and, where the processor has it, AVX) keep the plain loop's operations and
// order, so they agree bit for bit; NEON is allowed 1e-5 (-100 dBFS) per sample, as in
// ReverbSimdTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ClosedForm.h"
#include "dsp/SimdPath.h"
#include "effects/space/ReverbNetwork.h"

namespace spoolcraft::test {
namespace {

using Loop = std::function<void(ReverbNetworkLines&, const ReverbNetworkBlock&, const ReverbNetworkFrames&)>;

struct Network {
    std::vector<std::vector<float>> storage;
    ReverbNetworkLines lines;
};

// What the lines have written since they were emptied: all of it, or for each line a count
// below, at or above its read distances (about 95 to 227 samples), down to none.
enum class Written { All, Some };
constexpr uint32_t kSomeWritten[ReverbNetworkLines::kLineCount] = {0, 30, 99, 117, 135, 500, 5, 221};

// Lines of 256 to 512 samples, filled with noise (or zeros), positions near their ends so the
// runs wrap.
Network makeNetwork(Written written, bool zeroed = false) {
    Network net;
    for (int i = 0; i < ReverbNetworkLines::kLineCount; ++i) {
        const int capacity = i < 4 ? 256 : 512;
        net.storage.push_back(zeroed ? std::vector<float>(static_cast<size_t>(capacity), 0.0f)
                                     : test::noise(capacity, 0.5f, 40 + i));
        net.lines.data[i] = net.storage.back().data();
        net.lines.mask[i] = static_cast<uint32_t>(capacity - 1);
        net.lines.position[i] = static_cast<uint32_t>(capacity - 7 - 3 * i);
        net.lines.damping[i] = 0.01f * static_cast<float>(i);
        net.lines.written[i] =
            written == Written::All ? static_cast<uint32_t>(capacity) : std::min<uint32_t>(kSomeWritten[i], capacity);
    }
    return net;
}

struct Played {
    std::vector<float> output;
    Network net;
};

Played play(const Loop& loop, float inputLevel, Network net) {
    Played p{{}, std::move(net)};
    ReverbNetworkBlock block;
    for (int i = 0; i < ReverbNetworkLines::kLineCount; ++i) {
        block.length[i] = 100.0f + 17.3f * static_cast<float>(i);
        block.gain[i] = 0.9f - 0.01f * static_cast<float>(i);
        block.maxDelay[i] = 240.0f;
    }
    block.dampingCoefficient = 0.4f;
    const std::vector<float> input = test::noise(2000, inputLevel, 50);
    const int runs[] = {32, 1, 7, 32, 200, 31, 3};
    int start = 0;
    for (int k = 0; start < 2000; ++k) {
        const int n = std::min(runs[k % 7], 2000 - start);
        std::vector<float> in(input.begin() + start, input.begin() + start + n);
        if (start > 1000) {
            std::fill(in.begin(), in.end(), 0.0f);  // the tail
        }
        std::vector<float> out(2 * static_cast<size_t>(n));
        const float phase = 0.37f * static_cast<float>(k);
        loop(p.net.lines, block, {in.data(), out.data(), n, 4.9f * std::sin(phase), -4.9f * std::cos(phase)});
        p.output.insert(p.output.end(), out.begin(), out.end());
        start += n;
    }
    return p;
}

std::vector<std::pair<std::string, Loop>> fastLoops() {
    std::vector<std::pair<std::string, Loop>> loops;
#if defined(__SSE2__)
    loops.emplace_back("sse2", runReverbNetworkSse2);
#endif
#if defined(__x86_64__)
    if (dsp::runsAvx(dsp::detectSimdPath())) {
        loops.emplace_back("avx", runReverbNetworkAvx);
    }
#endif
#if defined(__aarch64__) || defined(__arm__)
    if (dsp::detectSimdPath() == dsp::SimdPath::Neon) {
        loops.emplace_back("neon", runReverbNetworkNeon);
    }
#endif
    return loops;
}

TEST(ReverbNetworkLoops, EveryFastLoopMatchesThePlainLoop) {
    const auto loops = fastLoops();
    if (loops.empty()) {
        GTEST_SKIP() << "no SIMD loop runs on this processor";
    }
    for (const auto& [level, written] : {std::pair{0.3f, Written::All}, std::pair{6.0f, Written::All},
                                         std::pair{0.3f, Written::Some}}) {  // 6: the line writes saturate
        const Played plain = play(runReverbNetworkPlain, level, makeNetwork(written));
        for (const auto& [name, loop] : loops) {
            const Played fast = play(loop, level, makeNetwork(written));
            const float tolerance = name == "neon" ? 1e-5f : 0.0f;
            float worst = 0.0f;
            for (size_t i = 0; i < plain.output.size(); ++i) {
                worst = std::max(worst, std::fabs(plain.output[i] - fast.output[i]));
            }
            for (int line = 0; line < ReverbNetworkLines::kLineCount; ++line) {
                EXPECT_EQ(plain.net.lines.position[line], fast.net.lines.position[line]) << name;
                for (size_t j = 0; j < plain.net.storage[line].size(); ++j) {
                    worst = std::max(worst, std::fabs(plain.net.storage[line][j] - fast.net.storage[line][j]));
                }
            }
            EXPECT_LE(worst, tolerance) << name << " at input level " << level;
        }
        EXPECT_GT(*std::max_element(plain.output.begin(), plain.output.end()), 0.01f);
    }
}

// An emptied line reads silence from before it was emptied: lines that have written only
// some samples since play exactly as full lines whose older samples are zeros, and count
// what they write up to their capacity.
TEST(ReverbNetworkLoops, ReadsFromBeforeTheLinesWereEmptiedAreSilence) {
    const Played emptied = play(runReverbNetworkPlain, 0.3f, makeNetwork(Written::Some));
    Network zeroed = makeNetwork(Written::Some);
    for (int i = 0; i < ReverbNetworkLines::kLineCount; ++i) {
        ReverbNetworkLines& lines = zeroed.lines;
        const uint32_t capacity = lines.mask[i] + 1;
        for (uint32_t distance = lines.written[i] + 1; distance <= capacity; ++distance)
            lines.data[i][(lines.position[i] - distance) & lines.mask[i]] = 0.0f;
        lines.written[i] = capacity;
    }
    const Played silent = play(runReverbNetworkPlain, 0.3f, std::move(zeroed));
    EXPECT_EQ(emptied.output, silent.output);
    for (int i = 0; i < ReverbNetworkLines::kLineCount; ++i)
        EXPECT_EQ(emptied.net.lines.written[i], emptied.net.lines.mask[i] + 1) << "line " << i << " is full again";
}

}  // namespace
}  // namespace spoolcraft::test
