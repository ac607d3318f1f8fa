/*
 * Takes the host from setup to rendered samples: SetUp configures and resumes it, and play() cuts
 * a timeline of messages into blocks and joins their left outputs. The host keeps its state
 * between play() calls, so a note held in one call carries on into the next.
 */
#include "tests/instrument/PlayingTest.h"

#include <algorithm>

namespace spoolcraft::test {

void PlayingTest::SetUp() {
    // A fatal failure here also keeps the test body from running.
    ASSERT_TRUE(host.ok()) << host.error();
    host.setSampleRate(kRateHz);
    host.setBlockSize(kBlockFrames);
    set(kAge, "0");
    set(kFlavourFlutter, "0");
    set(kKeyOn, "Off");
    set(kKeyOff, "Off");
    set(kAttack, "1");
    set(kRelease, "5");
    set(kVelAmp, "0");
    host.resume();
}

void PlayingTest::restartAt(float rateHz) {
    host.suspend();
    host.setSampleRate(rateHz);
    host.resume();
}

void PlayingTest::set(ParameterIndex index, const std::string& text) {
    EXPECT_TRUE(host.setParameterText(index, text)) << "parameter " << index << " refused " << text;
}

std::vector<float> PlayingTest::play(int frames, const std::vector<TimedMessage>& messages, int blockFrames) {
    std::vector<float> out;
    out.reserve(static_cast<size_t>(frames));
    for (int start = 0; start < frames; start += blockFrames) {
        const int n = std::min(blockFrames, frames - start);
        std::vector<MidiMessage> block;
        for (const TimedMessage& m : messages) {
            // The half-open window puts each message in one block: with 128-frame blocks, frame
            // 300 falls in the block starting at 256, at offset 44. Messages at or past `frames`
            // are not sent.
            if (m.frame >= start && m.frame < start + n) {
                MidiMessage message = m.message;
                // Replaces whatever frame the message was built with.
                message.frame = m.frame - start;
                block.push_back(message);
            }
        }
        if (!block.empty()) host.sendMidi(block);
        switch (layout) {
            case Layout::SameBuffer: host.processSameBuffer(n); break;
            case Layout::OneOutput: host.processMono(n); break;
            case Layout::Stereo: host.processStereo(n); break;
        }
        out.insert(out.end(), host.left().begin(), host.left().end());
    }
    return out;
}

}  // namespace spoolcraft::test
