#include "instrument/Spoolcraft.h"

#include <algorithm>

#include "instrument/FactoryPrograms.h"
#include "instrument/ParameterIndex.h"
#include "instrument/ParameterTable.h"
#include "instrument/SettingsReaders.h"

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

// The loader may still be filling a tape set: it finishes the model in progress and is
// joined before the sets go. The effect lines follow as members (the reverb's first).
Spoolcraft::~Spoolcraft() {
    loader_.stop();
    for (auto& set : tapes_.sets) set.reset();
}

void Spoolcraft::logTapeMessage(const char* text) noexcept { mpc::logMessage("%s", text); }

// The block size is not needed: every stage works on whatever span it is given.
void Spoolcraft::prepare(double rate, int) {
    sampleRateHz_ = static_cast<float>(rate);
    effects_.prepare(sampleRateHz_, getParameterValue(kLevel), simdPath_);
    voices_.prepare(sampleRateHz_, simdPath_);
    // Only the first prepare starts loading; a refused thread leaves every model silent.
    loader_.start(currentModel());
    reset();
}

void Spoolcraft::reset() {
    effects_.reset(getParameterValue(kLevel));
    voices_.reset();
}

// [audio] renders between the sorted events, handing each event to note handling at
// its frame; a mono block (one output, or the same buffer twice) skips the effects.
void Spoolcraft::render(mpc::ProcessContext& context) {
    float* left = context.outputs[0];
    float* right = (context.numOutputs < 2 || !context.outputs[1]) ? left : context.outputs[1];
    const int32_t numFrames = context.numFrames;
    std::fill(left, left + numFrames, 0.0f);
    if (right != left) std::fill(right, right + numFrames, 0.0f);

    // Between its render calls the block changes the voices only through note handling.
    voices_.keepStealScores(true);
    int32_t position = 0;
    for (int32_t i = 0; i < context.numEvents; ++i) {
        const mpc::MidiEvent& event = context.events[i];
        if (event.frame > position) {
            refreshBlockSettings();
            voices_.render(left, right, position, event.frame, renderSettings_, random_);
            position = event.frame;
        }
        handleEvent(event);
    }
    refreshBlockSettings();
    voices_.render(left, right, position, numFrames, renderSettings_, random_);
    voices_.keepStealScores(false);

    if (right != left) effects_.process(left, right, numFrames, chainSettings_, voices_.activeVoiceCount(), random_);
}

void Spoolcraft::refreshBlockSettings() {
    // The generation is taken before the values: a store during the reading raises it
    // again, so the next call reads once more.
    if (!blockSettingsStamp_.renew(parameterGeneration())) return;
    renderSettings_ = readRenderSettings();
    chainSettings_ = readChainSettings();
}

// A program selected by MIDI stores values, so the next event reads them again.
const NoteSettings& Spoolcraft::noteSettings() {
    if (noteSettingsStamp_.renew(parameterGeneration())) noteSettings_ = readNoteSettings();
    return noteSettings_;
}

void Spoolcraft::handleEvent(const mpc::MidiEvent& event) {
    const int program = voices_.handleEvent(event.status, event.data1, event.data2, noteSettings(), tapes_, random_);
    if (program >= 0) selectProgramFromMidi(program);
}

void Spoolcraft::selectProgramFromMidi(int index) {
    if (index < 0 || index >= programCount()) return;
    currentProgram = index;
    const mpc::Program& program = programs[static_cast<size_t>(index)];
    const int count = std::min(parameterCount(), static_cast<int>(program.values.size()));
    for (int i = 0; i < count; ++i) setParameterPlain(i, program.values[static_cast<size_t>(i)]);
}

NoteSettings Spoolcraft::readNoteSettings() const {
    return spoolcraft::readNoteSettings([this](ParameterIndex i) { return getParameterValue(i); });
}

VoiceRenderSettings Spoolcraft::readRenderSettings() const {
    return spoolcraft::readVoiceRenderSettings([this](ParameterIndex i) { return getParameterValue(i); });
}

int Spoolcraft::currentModel() const { return std::clamp(getParameterInt(kModel), 0, kModelCount - 1); }

ChainSettings Spoolcraft::readChainSettings() const {
    return spoolcraft::readChainSettings([this](ParameterIndex i) { return getParameterValue(i); });
}

mpc::Plugin* createInstrument() { return new Spoolcraft(); }

}  // namespace spoolcraft
