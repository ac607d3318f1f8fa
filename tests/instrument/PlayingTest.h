// The shipped plug-in playing the instrument tapes (tests/support/InstrumentTapes.h) at
// 44.1 kHz, where a key on its own tape reads one sample per frame. The voices are set to
// sound steadily: no wobble (`age` and `flavflt` 0), no clicks, full level 1 ms after the
// note starts, velocity without effect, release over 5 ms. Parameters are typed in as a
// host's panel does. Blocks are mono (the same buffer twice): the output is the raw voice
// mix, 0.5 * (left + right) of every voice, with no effect in the way.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "instrument/ParameterIndex.h"
#include "tests/support/EventList.h"
#include "tests/support/InstrumentTapes.h"
#include "tests/support/PluginHost.h"
#include "tests/voices/VoiceLaws.h"

namespace spoolcraft::test {

// How a block's outputs are handed over.
enum class Layout { SameBuffer, OneOutput, Stereo };

// A message at a frame counted from the start of a play() call.
struct TimedMessage {
    int frame;
    MidiMessage message;
};

constexpr float kRateHz = 44100.0f;
constexpr int kBlockFrames = 128;
// 1 ms of attack at 44.1 kHz reaches full level in its 45th step; checks start later.
constexpr int kSteadyFrame = 64;

class PlayingTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Suspends, sets the rate, resumes: the next block prepares for it.
    void restartAt(float rateHz);
    // Text entry (effString2Parameter); the test fails when the plug-in refuses the text.
    void set(ParameterIndex index, const std::string& text);

    // Renders `frames` frames in blocks of `blockFrames`, each block's messages sent just
    // before it, and returns the left output of every frame.
    std::vector<float> play(int frames, const std::vector<TimedMessage>& messages = {}, int blockFrames = kBlockFrames);

    PluginHost host{PluginHost::modulePath()};
    Layout layout = Layout::SameBuffer;
};

// One voice at full level in a mono block, reading sampleA from sound A and sampleB from
// sound B: both pan sides of the voice land in the one buffer.
inline double monoHeld(int key, double velocityGain, double blendPercent, double sampleA, double sampleB = 0.0) {
    using namespace spoolcraft::test::laws;
    return heldChannel(panLeft(key), velocityGain, blendPercent, sampleA, sampleB) +
           heldChannel(panRight(key), velocityGain, blendPercent, sampleA, sampleB);
}

// Relative tolerance for a 32-bit float result against a double closed form.
inline double floatTolerance(double expected) { return 2e-6 * std::abs(expected) + 1e-7; }

}  // namespace spoolcraft::test
