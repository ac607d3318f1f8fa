#include "instrument/Spoolcraft.h"

#include "framework/InstrumentFactory.h"
#include "instrument/FactoryPrograms.h"
#include "instrument/ParameterIndex.h"
#include "instrument/ParameterTable.h"

namespace spoolcraft {

// Touches no file and starts nothing: loading waits for the first prepare.
Spoolcraft::Spoolcraft() {
    name = kName;
    vendor = kVendor;
    uniqueId = kUniqueId;
    version = kVersion;
    isInstrument = true;
    numInputs = 0;
    numOutputs = 2;
    sampleRate = 44100.0;
    maxBlockSize = 128;

    registerParameterTable(*this);
    if (parameterCount() != kParameterCount)
        mpc::logMessage("Spoolcraft: parameter count mismatch (%d vs %d)", parameterCount(),
                        static_cast<int>(kParameterCount));
    registerFactoryPrograms(*this);
}

Spoolcraft::~Spoolcraft() = default;

// The block size is not needed: every stage works on whatever span it is given.
void Spoolcraft::prepare(double rate, int) {
    sampleRateHz_ = static_cast<float>(rate);
    reset();
}

void Spoolcraft::reset() {}

// Audio thread. Renders between the sorted events, handing each event to note handling at
// its frame; a mono block (one output, or the same buffer twice) skips the effects.
void Spoolcraft::render(mpc::ProcessContext& context) {
    float* left = context.outputs[0];
    float* right = (context.numOutputs < 2 || !context.outputs[1]) ? left : context.outputs[1];
    const int32_t numFrames = context.numFrames;
    for (int32_t f = 0; f < numFrames; ++f) left[f] = 0.0f;
    if (right != left)
        for (int32_t f = 0; f < numFrames; ++f) right[f] = 0.0f;

    int32_t position = 0;
    for (int32_t i = 0; i < context.numEvents; ++i) {
        const mpc::MidiEvent& event = context.events[i];
        if (event.frame > position) {
            renderVoices(left, right, position, event.frame);
            position = event.frame;
        }
        handleEvent(event);
    }
    renderVoices(left, right, position, numFrames);

    if (right != left) processEffects(left, right, numFrames);
}

void Spoolcraft::renderVoices(float*, float*, int32_t, int32_t) {}

void Spoolcraft::handleEvent(const mpc::MidiEvent&) {}

void Spoolcraft::processEffects(float*, float*, int32_t) {}

}  // namespace spoolcraft

mpc::Plugin* mpc::createInstrument() { return new spoolcraft::Spoolcraft(); }
