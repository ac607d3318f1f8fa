// A small VST 2.4 host for end-to-end tests.
//
// Loading:
//   PluginHost host(PluginHost::modulePath());        // dlopen + VSTPluginMain (or the older "main")
//   PluginHost host(path, {.refuseVersion = true});    // the host refuses the plug-in
//   PluginHost host(&myEntry);                         // an entry function linked into the test
//   if (!host.ok()) ... host.error() says why; effect() is null then.
// After VSTPluginMain the host sends effOpen, as hosts do. The destructor closes the
// plug-in (effClose) and unloads the module (dlclose).
//
// The host callback records every call (opcode, index, value, opt) into a list reserved
// in advance, so recording allocates nothing on the audio thread; calls beyond its
// capacity are counted in droppedCalls(). It answers:
//   audioMasterVersion        2400, or 0 with refuseVersion
//   audioMasterGetTime        the VstTimeInfo given to setTimeInfo (null by default)
//   audioMasterGetSampleRate  the rate last given to setSampleRate
//   audioMasterGetBlockSize   the size last given to setBlockSize
//   audioMasterGetVendorString / GetProductString   "Spoolcraft Test Host", answer 1
//   audioMasterProcessEvents  copies the MIDI events into receivedMidi() (capacity 4096), answer 1
//   everything else           0
//
// Processing uses buffers owned by the host. They grow only when a block is longer than
// any before (reserveFrames avoids that), so processing itself allocates nothing:
//   processStereo(n)      two distinct outputs
//   processMono(n)        output 0 only; output 1 is a null pointer
//   processSameBuffer(n)  the same buffer passed as outputs 0 and 1
// left() and right() show the last block (right() is left() for the mono forms).
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/VstAbi.h"
#include "tests/support/EventList.h"

namespace spoolcraft::test {

struct HostCall {
    int32_t opcode = 0;
    int32_t index = 0;
    intptr_t value = 0;
    float opt = 0.0f;
};

struct HostOptions {
    bool refuseVersion = false;  // answer 0 to audioMasterVersion
    bool nullCallback = false;   // pass no host callback at all
    size_t callCapacity = 1 << 16;
};

class PluginHost {
public:
    explicit PluginHost(const std::string& modulePath, HostOptions options = {});
    explicit PluginHost(vst::PluginEntryProc entry, HostOptions options = {});
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // The built plug-in, from the environment variable SPOOLCRAFT_PLUGIN (empty if unset).
    static std::string modulePath();

    bool ok() const { return effect_ != nullptr; }
    const std::string& error() const { return error_; }
    vst::AEffect* effect() const { return effect_; }

    // --- Requests ---
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    // Dispatches with a buffer of bufferSize bytes pre-filled with 'x' (so a missing NUL
    // shows) and returns the text up to the first NUL.
    std::string text(int32_t opcode, int32_t index = 0, size_t bufferSize = 256);
    std::string effectName() { return text(vst::effGetEffectName); }
    std::string vendorString() { return text(vst::effGetVendorString); }
    std::string productString() { return text(vst::effGetProductString); }
    std::string parameterName(int32_t index) { return text(vst::effGetParamName, index); }
    std::string parameterLabel(int32_t index) { return text(vst::effGetParamLabel, index); }
    std::string parameterDisplay(int32_t index) { return text(vst::effGetParamDisplay, index); }
    std::string programName() { return text(vst::effGetProgramName); }
    std::string programNameIndexed(int32_t index) { return text(vst::effGetProgramNameIndexed, index); }
    intptr_t canDo(const char* capability) { return dispatch(vst::effCanDo, 0, 0, const_cast<char*>(capability)); }
    // effString2Parameter; true when the plug-in took the text.
    bool setParameterText(int32_t index, const std::string& text);

    void setParameter(int32_t index, float normalized);
    float getParameter(int32_t index);
    int32_t numParams() const { return effect_ ? effect_->numParams : 0; }

    void setSampleRate(float rate);
    void setBlockSize(int32_t frames);
    void resume() { dispatch(vst::effMainsChanged, 0, 1); }
    void suspend() { dispatch(vst::effMainsChanged, 0, 0); }
    void setProgram(int32_t program) { dispatch(vst::effSetProgram, 0, program); }
    // effClose now; the destructor then only unloads the module.
    void close();

    // --- Events and blocks ---
    void sendEvents(EventList& list);                         // allocation-free once list.events() was built
    void sendMidi(const std::vector<MidiMessage>& messages);  // builds a list, allocates
    void reserveFrames(int32_t frames);
    void fillOutputs(float value);
    void processStereo(int32_t frames);
    void processMono(int32_t frames);
    void processSameBuffer(int32_t frames);
    void processRaw(float** inputs, float** outputs, int32_t frames);
    std::span<const float> left() const { return {left_.data(), static_cast<size_t>(frames_)}; }
    std::span<const float> right() const;

    // --- State and descriptor ---
    std::vector<uint8_t> getChunk();
    intptr_t setChunk(const std::vector<uint8_t>& chunk);
    std::string descriptor();
    std::vector<float> getPlainValues();                        // "MPcs" sub-command 3
    intptr_t setPlainValues(const std::vector<float>& values);  // "MPcs" sub-command 2, count = values.size()

    // --- The host callback's side ---
    void setTimeInfo(const vst::VstTimeInfo* info) { timeInfo_ = info; }
    void setRecording(bool on) { recording_.store(on, std::memory_order_relaxed); }
    std::vector<HostCall> calls() const;
    size_t countCalls(int32_t opcode) const;
    void clearCalls();
    size_t droppedCalls() const { return dropped_.load(std::memory_order_relaxed); }
    int32_t versionQueries() const { return versionQueries_; }
    // MIDI the plug-in sent to the host, in arrival order.
    std::vector<MidiMessage> receivedMidi() const;

private:
    static intptr_t callback(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    intptr_t answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    void open(vst::PluginEntryProc entry);
    void ensureFrames(int32_t frames);

    HostOptions options_;
    void* module_ = nullptr;
    vst::AEffect* effect_ = nullptr;
    std::string error_;

    const vst::VstTimeInfo* timeInfo_ = nullptr;
    float sampleRate_ = 44100.0f;
    int32_t blockSize_ = 512;
    int32_t versionQueries_ = 0;

    std::vector<HostCall> calls_;
    std::atomic<size_t> callCount_{0};
    std::atomic<size_t> dropped_{0};
    std::atomic<bool> recording_{true};

    std::vector<MidiMessage> received_;
    size_t receivedCount_ = 0;

    std::vector<float> left_;
    std::vector<float> right_;
    float* outputs_[2] = {nullptr, nullptr};
    int32_t frames_ = 0;
    bool mono_ = false;
};

}  // namespace spoolcraft::test
