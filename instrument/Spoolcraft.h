// The instrument: the framework's one concrete plug-in. It owns every part of an instance
// as plain members and composes each block from the voice engine and the effects chain.
#pragma once

#include <cstdint>

#include "framework/Plugin.h"
#include "instrument/RandomGenerator.h"

namespace spoolcraft {

class Spoolcraft : public mpc::Plugin {
public:
    static constexpr const char* kName = "Spoolcraft";
    static constexpr const char* kVendor = "RUNE987";
    static constexpr int32_t kUniqueId = vst::fourCharCode('Q', 'z', '4', 'w');
    static constexpr int32_t kVersion = 1000;

    Spoolcraft();
    ~Spoolcraft() override;

    void prepare(double sampleRate, int maxBlockSize) override;
    void reset() override;
    void render(mpc::ProcessContext& context) override;

private:
    // Voice engine: adds the voices for frames [begin, end) into left and right (which may
    // be the same buffer). Silent until the voices land.
    void renderVoices(float* left, float* right, int32_t begin, int32_t end);
    // Note handling for one event at its frame.
    void handleEvent(const mpc::MidiEvent& event);
    // Effects chain over the whole block, in place; only for two distinct buffers.
    void processEffects(float* left, float* right, int32_t numFrames);

    float sampleRateHz_ = 44100.0f;  // copy of the rate given to prepare, for the stages
    RandomGenerator random_;
};

}  // namespace spoolcraft
