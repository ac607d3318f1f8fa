// The framework base class: everything of one plug-in instance that the host touches,
// and the virtual operations through which the instrument takes part.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/MidiEvent.h"
#include "framework/ParameterInfo.h"
#include "framework/ProcessContext.h"
#include "framework/VstAbi.h"

namespace mpc {

struct Program {
    std::string name;
    std::vector<float> values;  // plain values in parameter index order; may be shorter
};

struct ParameterOverride {
    int32_t index;
    float plainValue;
};

class Plugin {
public:
    Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Virtual operations in the order of their slots; the instrument overrides the first
    // four (prepare, reset, render and the destructor).
    virtual ~Plugin();
    // Control thread (resume) or audio thread (first block after a rate or size change).
    virtual void prepare(double sampleRate, int maxBlockSize);
    // Control thread (resume) or audio thread (first block after a program or state load).
    virtual void reset();
    // Audio thread, once per block.
    virtual void render(ProcessContext& context) = 0;
    // Audio thread, after render; applied to every output sample when not exactly 1.
    virtual float outputGain();
    // The thread that changed the value.
    virtual void parameterChanged(int index, float plainValue);
    // Control thread: instrument bytes appended to a saved state.
    virtual void getExtraState(std::vector<uint8_t>& out);
    // Control thread: instrument bytes of a loaded state.
    virtual void setExtraState(const uint8_t* data, uint32_t size);
    // Any thread that asks for a display text; true when out holds the text.
    virtual bool formatParameter(int index, std::string& out, float plainValue);

    // --- Parameters ---
    // Instrument constructor only: appends the record and a cell holding its default.
    int addParameter(const ParameterInfo& info);
    int parameterCount() const { return static_cast<int>(params.size()); }
    bool validParameter(int index) const { return index >= 0 && index < parameterCount(); }
    // Any thread. Out-of-range indices read 0.
    float getParameterValue(int index) const;
    int getParameterInt(int index) const;
    float getNormalizedValue(int index) const;
    // Any thread: a count that grows with every stored value, so a reader can keep what it
    // derived from the values until it changes. Loaded with acquire: a reader that sees a
    // count also sees every value stored before it was raised.
    uint32_t parameterGeneration() const { return parameterGeneration_.load(std::memory_order_acquire); }
    // Control thread. Non-finite values and bad indices are ignored; the host is not told.
    void setParameterPlain(int index, float plain);
    // Any thread (the host's setParameter): clamps to 0..1, ignores non-finite values
    // and bad indices; the host is not told.
    void setParameterNormalized(int index, float normalized);
    // Control thread. As setParameterPlain, then tells the host through
    // audioMasterAutomate; nothing happens when the plain value is already the current one.
    void setParameterPlainNotify(int index, float plain);
    // Control thread: the display text (formatParameter, else the kind's rule).
    std::string getParameterText(int index);
    // Control thread: text entry, read as in the C locale; true when a value was set.
    bool setParameterFromText(int index, const char* text);

    // --- Programs and state ---
    // Instrument constructor only.
    void addProgram(std::string programName, std::vector<float> plainValues);
    // Values start at every parameter's default; later overrides of one index win.
    // Overrides naming no parameter are skipped.
    void addProgram(std::string programName, const ParameterOverride* overrides, size_t count);
    int programCount() const { return static_cast<int>(programs.size()); }
    // Control thread: applies the program (locked groups excepted), tells the host, and
    // asks for one reset before the next block. Bad indices do nothing.
    void setProgram(int index);
    // The name the host sees for a program; "Default" when none are registered.
    const char* programName(int index) const;
    // Control thread: rebuilds chunkBuffer; returns its size.
    size_t saveState();
    // Control thread. True when the chunk was accepted; a refused chunk changes nothing.
    bool loadState(const uint8_t* data, size_t size);

    // --- Descriptor and bulk values (control thread) ---
    // Rebuilds descriptorText.
    void buildDescriptor();
    // Counts must match the parameter count; answers the count applied or 0.
    int32_t setAllPlainValues(const float* plainValues, int32_t count);
    int32_t getAllPlainValues(float* plainValues) const;

    // --- MPE settings and locks ---
    bool mpeBound() const { return mpeEnableParam >= 0; }
    // Bits of the lock groups that are switched on; 0 when nothing is bound.
    uint8_t lockBits() const;
    bool isLocked(int index, uint8_t bits) const;
    // Control thread: the "MPEs" vendor request (1 reads, 2 writes the host's record).
    intptr_t handleMpeRequest(intptr_t subCommand, void* record);

    // --- Host conversation ---
    // Calls the host once the record exists; 0 without a host.
    intptr_t callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    // Audio thread, immediately before processBlock.
    void queueEvents(const vst::VstEvents* events);
    // Audio thread.
    void processBlock(float** inputs, float** outputs, int32_t sampleFrames);
    // Control thread; processing switched on.
    void resume();

    // --- Header fields; the instrument sets them in its constructor ---
    vst::AEffect* effect = nullptr;
    vst::HostCallback hostCallback = nullptr;
    const char* name = "";
    const char* vendor = "";
    int32_t uniqueId = 0;
    int32_t version = 0;
    bool isInstrument = false;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    bool receivesMidi = false;
    bool sendsMidi = false;
    int32_t initialDelay = 0;
    int32_t tailSize = 0;

    std::vector<ParameterInfo> params;
    // One cell per parameter, allocated once so its address never changes: the audio
    // thread reads while the control thread writes, each access a single relaxed atomic.
    std::vector<std::unique_ptr<std::atomic<float>>> values;
    std::vector<Program> programs;

    // Parameter bindings for MPE settings and locks; -1 is unbound. Bound all or none.
    int32_t lockParamA = -1;
    int32_t mpeEnableParam = -1;
    int32_t mpeZoneParam = -1;
    int32_t mpeChannelsParam = -1;
    int32_t mpeBendRangeParam = -1;
    int32_t lockParamB = -1;
    // Per parameter index, the lock groups it belongs to (bit 1: group A, bit 2: group B).
    std::vector<uint8_t> lockMask;

    // Written by the host's program change and by program selection over MIDI on the
    // audio thread.
    std::atomic<int32_t> currentProgram{0};
    // Written by the control thread while processing is off.
    double sampleRate = 44100.0;
    int32_t maxBlockSize = 128;
    bool prepared = false;
    // Set by program, state and bulk loads on the control thread; taken by the next block.
    std::atomic<bool> resetRequested{false};

    std::vector<uint8_t> chunkBuffer;  // valid for the host until the next save
    std::string descriptorText;        // valid for the host until the next request

    EventQueue inputEvents;
    OutputEventQueue outputEvents;

private:
    // Stores a normalised value (clamped) and reports the plain value; false and nothing
    // stored when the value is not finite or the index is out of range.
    bool storeNormalized(int index, float normalized);

    // Raised with release after each value store (see parameterGeneration).
    std::atomic<uint32_t> parameterGeneration_{0};
};

// Writes "[plugin] ", the formatted text and a newline to standard error.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mpc
