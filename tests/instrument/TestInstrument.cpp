/*
 * Drives one plug-in instance through the test host and gathers its output for the tests to
 * measure. The constructor records the starting parameter values, then sets rate and block size
 * before it resumes processing. Rendering cuts a stretch of frames into blocks, moves each message
 * to an offset within its block and appends the host's output to a growing result. The stored
 * block size decides where those cuts fall, so it changes together with the host's. Free functions
 * build chords and examine the rendered samples.
 */
#include "tests/instrument/TestInstrument.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace spoolcraft::test {

TestInstrument::TestInstrument(float sampleRate, int32_t blockSize)
    : host_(PluginHost::modulePath()), sampleRate_(sampleRate), blockSize_(blockSize) {
    // After a failed load defaults_ stays empty, so restoreDefaults does nothing; callers check
    // ok() first.
    if (!host_.ok()) return;
    // The block path calls the host for the transport every block; nothing here reads it.
    host_.setRecording(false);
    for (int i = 0; i < host_.numParams(); ++i) defaults_.push_back(host_.getParameter(i));
    host_.setSampleRate(sampleRate);
    host_.setBlockSize(blockSize);
    host_.reserveFrames(blockSize);
    host_.resume();
}

bool TestInstrument::setPlain(int index, float plain) {
    char text[64] = {};
    // Writes the shortest digits that read back as the same float, without an exponent and
    // whatever the locale, so 0.25 becomes "0.25". to_chars adds no terminator, hence the byte
    // held back for it.
    const auto result = std::to_chars(text, text + sizeof text - 1, plain, std::chars_format::fixed);
    *result.ptr = '\0';
    return host_.setParameterText(index, text);
}

bool TestInstrument::setText(int index, const std::string& text) { return host_.setParameterText(index, text); }

void TestInstrument::restoreDefaults() {
    for (size_t i = 0; i < defaults_.size(); ++i) host_.setParameter(static_cast<int32_t>(i), defaults_[i]);
}

void TestInstrument::restart() {
    host_.suspend();
    host_.resume();
}

void TestInstrument::changeRate(float sampleRate) {
    sampleRate_ = sampleRate;
    host_.setSampleRate(sampleRate);
    host_.resume();
}

void TestInstrument::changeBlockSize(int32_t blockSize) {
    // render() steps by this value, so it has to match what the host announces.
    blockSize_ = blockSize;
    host_.setBlockSize(blockSize);
    host_.reserveFrames(blockSize);
    host_.resume();
}

Render TestInstrument::render(int frames, const std::vector<MidiMessage>& messages, Outputs outputs) {
    Render out;
    out.left.reserve(static_cast<size_t>(frames));
    out.right.reserve(static_cast<size_t>(frames));
    std::vector<MidiMessage> sorted = messages;
    // The sort must be stable: messages at the same frame keep the caller's order, such as a
    // note-off placed before a note-on.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
    size_t next = 0;
    for (int start = 0; start < frames; start += blockSize_) {
        const int32_t n = std::min(blockSize_, frames - start);
        std::vector<MidiMessage> block;
        // With blocks of 256, 600 frames render as 256, 256 and 88, and a message at frame 300
        // goes into the second block at offset 44. Messages at or beyond the end of the stretch
        // are not sent, and a negative frame is moved to 0.
        while (next < sorted.size() && sorted[next].frame < start + n) {
            MidiMessage m = sorted[next++];
            m.frame = std::max(0, m.frame - start);
            block.push_back(m);
        }
        renderBlock(n, block, out, outputs);
    }
    return out;
}

void TestInstrument::renderBlock(int32_t frames, const std::vector<MidiMessage>& messages, Render& out,
                                 Outputs outputs) {
    if (!messages.empty()) host_.sendMidi(messages);
    switch (outputs) {
        case Outputs::Stereo: host_.processStereo(frames); break;
        case Outputs::NullSecond: host_.processMono(frames); break;
        case Outputs::SameBuffer: host_.processSameBuffer(frames); break;
    }
    // Appending lets successive calls with the same Render build one continuous signal.
    out.left.insert(out.left.end(), host_.left().begin(), host_.left().end());
    out.right.insert(out.right.end(), host_.right().begin(), host_.right().end());
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the enum's namespace;
// failure messages then show the words instead of a number.
void PrintTo(Outputs outputs, std::ostream* out) {
    switch (outputs) {
        case Outputs::Stereo: *out << "two outputs"; break;
        case Outputs::NullSecond: *out << "second output null"; break;
        case Outputs::SameBuffer: *out << "one buffer twice"; break;
    }
}

// Keys and velocity are narrowed to a byte without a check, so callers keep them within the MIDI
// range of 0 to 127.
std::vector<MidiMessage> chordOn(int32_t frame, const std::vector<int>& keys, int velocity) {
    std::vector<MidiMessage> out;
    for (int key : keys) out.push_back(noteOn(frame, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)));
    return out;
}

std::vector<MidiMessage> chordOff(int32_t frame, const std::vector<int>& keys) {
    std::vector<MidiMessage> out;
    for (int key : keys) out.push_back(noteOff(frame, static_cast<uint8_t>(key)));
    return out;
}

float peak(const Render& render) {
    float p = 0.0f;
    for (const std::vector<float>* channel : {&render.left, &render.right}) {
        for (float v : *channel) {
            // std::max(p, NaN) would return p and hide the bad sample, so it is caught first;
            // infinity then fails a test for an upper limit. An empty render has peak 0.
            if (!std::isfinite(v)) return std::numeric_limits<float>::infinity();
            p = std::max(p, std::fabs(v));
        }
    }
    return p;
}

bool allFinite(const Render& render) {
    const auto finite = [](float v) { return std::isfinite(v); };
    return std::all_of(render.left.begin(), render.left.end(), finite) &&
           std::all_of(render.right.begin(), render.right.end(), finite);
}

// The comparison is exact: the faintest sample counts, and so does NaN, while negative zero does
// not.
int firstNonZero(const std::vector<float>& samples) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0.0f) return static_cast<int>(i);
    return -1;
}

}  // namespace spoolcraft::test
