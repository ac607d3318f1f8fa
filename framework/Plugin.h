// The framework base class: everything of one plug-in instance that the host touches,
// and the virtual operations through which the instrument takes part.
//
// Which thread may call what. Every entry point here, in the dispatcher and in the entry
// trampolines begins its comment with one of these tags, so `grep -rn '\[audio\]'` lists
// everything the audio thread runs:
//   [control]  the host's control thread: programs, state, texts, resume, close. The host
//              makes one such call at a time.
//   [audio]    the host's audio thread: processReplacing and the events right before it.
//              No allocation, lock, wait or file access.
//   [any]      any thread, also while the others run: plain reads of fixed data or single
//              atomic accesses.
// "[control | audio]" means either, never both at once; what follows the tag says when.
// tests/layout checks that every public member function here and in the instrument has one.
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
    // [any] the thread the host opens the plug-in on; nothing is shared until the entry
    // point returns.
    Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Virtual operations in the order of their slots; the instrument overrides the first
    // four (prepare, reset, render and the destructor).
    // [control] effClose, or the entry point's failure path.
    virtual ~Plugin();
    // [control | audio] resume, or the first block after a rate or size change.
    virtual void prepare(double sampleRate, int maxBlockSize);
    // [control | audio] resume, or the first block after a program or state load.
    virtual void reset();
    // [audio] once per block, after prepare.
    virtual void render(ProcessContext& context) = 0;
    // [audio] after render; applied to every output sample when not exactly 1.
    virtual float outputGain();
    // [any] on the thread that stored the value.
    virtual void parameterChanged(int index, float plainValue);
    // [control] instrument bytes appended to a saved state.
    virtual void getExtraState(std::vector<uint8_t>& out);
    // [control] instrument bytes of a loaded state.
    virtual void setExtraState(const uint8_t* data, uint32_t size);
    // [control] a display text or a descriptor; true when out holds the text.
    virtual bool formatParameter(int index, std::string& out, float plainValue);

    // --- Parameters ---
    // [control] instrument constructor only: appends the record and a cell holding its default.
    int addParameter(const ParameterInfo& info);
    // [any] the table is fixed once the constructor has run.
    int parameterCount() const { return static_cast<int>(params.size()); }
    // [any]
    bool validParameter(int index) const { return index >= 0 && index < parameterCount(); }
    // [any] out-of-range indices read 0.
    float getParameterValue(int index) const;
    // [any] out-of-range indices read 0.
    int getParameterInt(int index) const;
    // [any] out-of-range indices read 0.
    float getNormalizedValue(int index) const;
    // [any] a count that grows with every stored value, so a reader can keep what it derived
    // from the values until it changes. Loaded with acquire: a reader that sees a count also
    // sees every value stored before it was raised.
    uint32_t parameterGeneration() const { return parameterGeneration_.load(std::memory_order_acquire); }
    // [control] non-finite values and bad indices are ignored; the host is not told.
    void setParameterPlain(int index, float plain);
    // [any] the host's setParameter: clamps to 0..1, ignores non-finite values and bad
    // indices; the host is not told.
    void setParameterNormalized(int index, float normalized);
    // [control] as setParameterPlain, then tells the host through audioMasterAutomate;
    // nothing happens when the plain value is already the current one.
    void setParameterPlainNotify(int index, float plain);
    // [control] the display text (formatParameter, else the kind's rule).
    std::string getParameterText(int index);
    // [control] text entry, read as in the C locale; true when a value was set.
    bool setParameterFromText(int index, const char* text);

    // --- Programs and state ---
    // [control] instrument constructor only.
    void addProgram(std::string programName, std::vector<float> plainValues);
    // [control] instrument constructor only. Values start at every parameter's default;
    // later overrides of one index win. Overrides naming no parameter are skipped.
    void addProgram(std::string programName, const ParameterOverride* overrides, size_t count);
    // [any] the list is fixed once the constructor has run.
    int programCount() const { return static_cast<int>(programs.size()); }
    // [control] applies the program (locked groups excepted), tells the host, and asks for
    // one reset before the next block. Bad indices do nothing.
    void setProgram(int index);
    // [any] the name the host sees for a program; "Default" when none are registered.
    const char* programName(int index) const;
    // [control] rebuilds chunkBuffer; returns its size.
    size_t saveState();
    // [control] true when the chunk was accepted; a refused chunk changes nothing.
    bool loadState(const uint8_t* data, size_t size);

    // --- Descriptor and bulk values ---
    // [control] rebuilds descriptorText.
    void buildDescriptor();
    // [control] counts must match the parameter count; answers the count applied or 0.
    int32_t setAllPlainValues(const float* plainValues, int32_t count);
    // [control] answers the parameter count.
    int32_t getAllPlainValues(float* plainValues) const;

    // --- MPE settings and locks ---
    // [any] the bindings are fixed once the constructor has run.
    bool mpeBound() const { return mpeEnableParam >= 0; }
    // [any] bits of the lock groups that are switched on; 0 when nothing is bound.
    uint8_t lockBits() const;
    // [any]
    bool isLocked(int index, uint8_t bits) const;
    // [control] the "MPEs" vendor request (1 reads, 2 writes the host's record).
    intptr_t handleMpeRequest(intptr_t subCommand, void* record);

    // --- Host conversation ---
    // [any] calls the host once the record exists; 0 without a host. The audio thread asks
    // only for the time and sends its events; automation goes from the control thread.
    intptr_t callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    // [audio] effProcessEvents, immediately before processBlock.
    void queueEvents(const vst::VstEvents* events);
    // [audio] processReplacing. Allocates nothing, locks nothing.
    void processBlock(float** inputs, float** outputs, int32_t sampleFrames);
    // [control] processing switched on.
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

// [any] writes "[plugin] ", the formatted text and a newline to standard error.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mpc
