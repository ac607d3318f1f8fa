// One instance of the shipped plug-in on the test host, with the few things the instrument
// tests do over and over: set a parameter by its plain value (as text, the way a host
// offers typing a value), render a stretch of frames in host-sized blocks with MIDI at
// absolute frame positions, and collect what came out.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/EventList.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {

// How the host hands over its outputs.
enum class Outputs {
    Stereo,      // two distinct buffers: the effects chain runs
    NullSecond,  // output 1 is a null pointer: a mono block
    SameBuffer,  // one buffer passed twice: a mono block
};

void PrintTo(Outputs outputs, std::ostream* out);

struct Render {
    std::vector<float> left;
    std::vector<float> right;  // a copy of left for the mono forms
};

class TestInstrument {
public:
    // Loads the module, sets rate and block size and switches processing on (the first
    // prepare loads the tapes synchronously).
    explicit TestInstrument(float sampleRate = 44100.0f, int32_t blockSize = 256);

    PluginHost& host() { return host_; }
    bool ok() const { return host_.ok(); }
    float sampleRate() const { return sampleRate_; }
    int32_t blockSize() const { return blockSize_; }

    // effString2Parameter with the value written out; false when the plug-in refused it.
    bool setPlain(int index, float plain);
    // A choice or switch by its text ("Tape", "on").
    bool setText(int index, const std::string& text);
    // Every parameter back to the normalised value it had after construction.
    void restoreDefaults();

    // Processing off and on again: the instrument is reset (voices, tails, gains).
    void restart();
    // effSetSampleRate / effSetBlockSize, then resume, as a host does after a change.
    void changeRate(float sampleRate);
    void changeBlockSize(int32_t blockSize);

    // Renders frames in blocks of blockSize() (the last one shorter). Each message is sent
    // with the block that holds its frame, at its offset in that block.
    Render render(int frames, const std::vector<MidiMessage>& messages = {}, Outputs outputs = Outputs::Stereo);
    // One block of any length (the host need not announce it), with messages at their
    // offsets in it; appends to out.
    void renderBlock(int32_t frames, const std::vector<MidiMessage>& messages, Render& out,
                     Outputs outputs = Outputs::Stereo);

private:
    PluginHost host_;
    std::vector<float> defaults_;
    float sampleRate_;
    int32_t blockSize_;
};

// Notes at one frame, all with one velocity.
std::vector<MidiMessage> chordOn(int32_t frame, const std::vector<int>& keys, int velocity);
std::vector<MidiMessage> chordOff(int32_t frame, const std::vector<int>& keys);
// a followed by b.
template <class T>
std::vector<T> joined(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Largest magnitude of both channels (NaN and infinities propagate as infinity).
float peak(const Render& render);
bool allFinite(const Render& render);
// Index of the first sample that is not exactly 0, or -1.
int firstNonZero(const std::vector<float>& samples);

}  // namespace spoolcraft::test
