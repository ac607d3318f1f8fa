// The test host speaks the real interface: a synth built by someone else loads, answers
// and sounds through it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <vector>

#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

// Plays one note on an installed synth and checks that it answers basic questions and gives
// finite, audible sound. Each test case takes a plug-in path and is skipped if the file is missing
// or cannot be loaded, so a machine without these synths does not fail. The host sets rate and
// block size, resumes, starts processing, runs the blocks, then stops and suspends in the reverse
// order.
class ThirdPartySynth : public testing::TestWithParam<const char*> {};

bool exists(const char* path) {
    struct stat info;
    return stat(path, &info) == 0;
}

TEST_P(ThirdPartySynth, LoadsAnswersAndSounds) {
    const char* path = GetParam();
    if (!exists(path)) GTEST_SKIP() << path << " is not installed";
    PluginHost host(path);
    if (!host.ok()) GTEST_SKIP() << path << " cannot be loaded here: " << host.error();

    EXPECT_FALSE(host.effectName().empty());
    EXPECT_GT(host.numParams(), 0);
    EXPECT_TRUE(host.effect()->flags & vst::effFlagsIsSynth);
    const int32_t outputs = host.effect()->numOutputs;
    ASSERT_GE(outputs, 1);

    constexpr int32_t kFrames = 256;
    // Rate and block size are set while the plug-in is suspended, before resume, so that it can
    // prepare for them.
    host.setSampleRate(48000.0f);
    host.setBlockSize(kFrames);
    host.resume();
    host.dispatch(vst::effStartProcess);

    std::vector<std::vector<float>> buffers(static_cast<size_t>(outputs), std::vector<float>(kFrames, 0.0f));
    std::vector<float*> pointers;
    // These pointers stay valid because the buffers are not resized afterwards.
    for (auto& buffer : buffers) pointers.push_back(buffer.data());
    std::vector<float> silentInput(kFrames, 0.0f);
    // At least one input pointer, even for a synth with no inputs, so the array is not empty. The
    // entries share one silent buffer.
    std::vector<float*> inputs(static_cast<size_t>(std::max(host.effect()->numInputs, 1)), silentInput.data());

    double energy = 0.0;
    bool finite = true;
    // 40 blocks of 256 frames are 10240 frames, about 213 ms at 48 kHz. The note is released after
    // 30 blocks, 160 ms, which leaves ten blocks of its release.
    for (int block = 0; block < 40; ++block) {
        if (block == 0) host.sendMidi({noteOn(0, 60, 110)});
        if (block == 30) host.sendMidi({noteOff(0, 60)});
        host.processRaw(inputs.data(), pointers.data(), kFrames);
        for (const auto& buffer : buffers)
            for (float sample : buffer) {
                // Once false it stays false, so one bad sample in any block is enough to fail.
                finite = finite && std::isfinite(sample);
                energy += static_cast<double>(sample) * sample;
            }
    }
    host.dispatch(vst::effStopProcess);
    host.suspend();
    EXPECT_TRUE(finite);
    EXPECT_GT(energy, 1e-6) << host.effectName() << " stayed silent";
}

// Runs the test once per path, so each synth passes, fails or is skipped on its own.
INSTANTIATE_TEST_SUITE_P(Debian, ThirdPartySynth,
                         testing::Values("/usr/lib/vst/Kars-vst.so", "/usr/lib/vst/amsynth_vst.so"));

}  // namespace
}  // namespace spoolcraft::test
