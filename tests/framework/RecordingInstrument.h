// A small instrument for framework tests: a few parameters of every kind, and a record of
// what the framework asked of it. Its render copies the block's events; it can also write
// a constant into the outputs and ask for an output gain.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/Plugin.h"
#include "framework/PluginEntry.h"

namespace spoolcraft::test {

// Stands in for a real instrument and lets a test see and steer what the framework does with it.
// The constructor describes the plug-in, registers four parameters and publishes the instance
// through a static pointer, which is how a test reaches an object created behind the host
// callback. The overrides count calls and keep the latest arguments, while a few public fields,
// set by the test, decide what rendering writes, which gain is returned and which extra bytes are
// saved.
class RecordingInstrument : public mpc::Plugin {
public:
    // These values double as parameter indices, so their order must match the order of the
    // addParameter calls in the constructor.
    enum Index : int { kGain = 0, kVoices, kSwitch, kMode, kCount };

    RecordingInstrument() {
        name = "Recorder";
        vendor = "Test";
        uniqueId = vst::fourCharCode('T', 'e', 's', 't');
        version = 7;
        isInstrument = true;
        numOutputs = 2;

        mpc::ParameterInfo gain;
        gain.id = "gain";
        gain.name = "Gain";
        gain.unit = "dB";
        gain.min = -40.0f;
        gain.max = 24.0f;
        // Normalized, this default is (-3 + 40) / 64 = 0.578125.
        gain.defaultValue = -3.0f;
        gain.decimals = 1;
        addParameter(gain);

        mpc::ParameterInfo voices;
        voices.kind = mpc::ParameterKind::Int;
        voices.id = "voices";
        voices.name = "Voices";
        voices.min = 0.0f;
        voices.max = 100.0f;
        voices.defaultValue = 10.0f;
        voices.decimals = 0;
        addParameter(voices);

        mpc::ParameterInfo onOff;
        onOff.kind = mpc::ParameterKind::Bool;
        onOff.id = "switch";
        onOff.name = "Switch";
        addParameter(onOff);

        // The last argument is the default choice, index 1 or "B". Four choices give plain values
        // 0 to 3, so "D" is 1.0 when normalized.
        addParameter(mpc::makeChoiceParameter("mode", "Mode", {"A", "B", "C", "D"}, 1));
        last = this;
    }
    ~RecordingInstrument() override {
        // Clears the pointer only if it is still this instance's, so destroying an older instance
        // does not hide a newer one.
        if (last == this) last = nullptr;
    }

    void prepare(double rate, int blockSize) override {
        ++prepareCalls;
        preparedRate = rate;
        preparedBlockSize = blockSize;
    }
    void reset() override { ++resetCalls; }
    void render(mpc::ProcessContext& context) override {
        ++renderCalls;
        lastContext = context;
        // Keeps the count as reported, even if it is above kMaxEvents; the copy below stops at the
        // size of the array.
        eventCount = context.numEvents;
        for (int i = 0; i < context.numEvents && i < mpc::kMaxEvents; ++i)
            events[static_cast<size_t>(i)] = context.events[i];
        // Zero means "leave the outputs alone", so this field cannot be used to write silence.
        if (writeValue != 0.0f) {
            for (int c = 0; c < context.numOutputs; ++c)
                if (context.outputs[c])
                    for (int f = 0; f < context.numFrames; ++f) context.outputs[c][f] = writeValue;
        }
    }
    float outputGain() override { return gainFactor; }
    void parameterChanged(int index, float plainValue) override {
        ++changeCalls;
        lastChangedIndex = index;
        lastChangedValue = plainValue;
    }
    void getExtraState(std::vector<uint8_t>& out) override { out = extraOut; }
    // Copies the bytes, so the test can compare them after the call. The counter tells a call with
    // no bytes from no call at all.
    void setExtraState(const uint8_t* data, uint32_t size) override {
        extraIn.assign(data, data + size);
        ++extraCalls;
    }

    static vst::AEffect* entry(vst::HostCallback callback) {
        return mpc::createEffect(callback, []() -> mpc::Plugin* { return new RecordingInstrument(); });
    }

    // Shared by all instances: the one constructed last wins. Being inline, it can be defined in
    // this header.
    static inline RecordingInstrument* last = nullptr;

    int prepareCalls = 0;
    int resetCalls = 0;
    int renderCalls = 0;
    int changeCalls = 0;
    int extraCalls = 0;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    // -1 is no valid index, so it shows that no change has been reported yet.
    int lastChangedIndex = -1;
    float lastChangedValue = 0.0f;
    mpc::ProcessContext lastContext;
    std::array<mpc::MidiEvent, mpc::kMaxEvents> events{};
    int eventCount = 0;
    float writeValue = 0.0f;
    float gainFactor = 1.0f;
    std::vector<uint8_t> extraOut;
    std::vector<uint8_t> extraIn;
};

}  // namespace spoolcraft::test
