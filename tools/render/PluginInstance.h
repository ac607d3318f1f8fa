// One VST 2.4 plug-in loaded the way a host loads it: dlopen, VSTPluginMain with the host
// callback, then every request through the effect record's dispatcher. The host callback
// answers the version query (2400), the time request, the sample rate and block size once
// started, and the process level given at load; every other request answers 0.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/VstAbi.h"
#include "tools/render/HostTransport.h"

namespace spoolcraft::tools {

// The workstation's vendor-specific request for the plug-in's JSON descriptor.
constexpr int32_t kDescriptorRequest = vst::fourCharCode('M', 'P', 'c', 's');
constexpr intptr_t kDescriptorGetText = 1;

// The answers to the process-level request (the published VST 2.4 values) a host gives.
enum class ProcessLevel : int32_t {
    Realtime = 2,  // called from a live audio thread
    Offline = 4,   // rendering to a file, as fast as it can
};

struct BlockMidiEvent {
    int32_t deltaFrames = 0;
    uint8_t bytes[3] = {0, 0, 0};
};

class PluginInstance {
public:
    // Throws ToolError for a missing file, a file that is no loadable library, a library
    // without VSTPluginMain, a null effect record or one without the VST magic.
    static std::unique_ptr<PluginInstance> load(const std::string& path,
                                                ProcessLevel processLevel = ProcessLevel::Offline);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    const vst::AEffect& effect() const { return *effect_; }
    const std::string& path() const { return path_; }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

    std::string effectName();
    std::string vendorName();
    int32_t vendorVersion() { return static_cast<int32_t>(dispatch(vst::effGetVendorVersion)); }
    int numParameters() const { return effect_->numParams; }
    int numPrograms() const { return effect_->numPrograms; }
    int numOutputs() const { return effect_->numOutputs; }
    bool savesChunks() const { return (effect_->flags & vst::effFlagsProgramChunks) != 0; }

    std::string parameterName(int index);
    std::string parameterDisplay(int index);
    std::string parameterLabel(int index);
    // The plug-in's own text entry; false when it refused the text.
    bool setParameterText(int index, const std::string& text);
    float getParameter(int index) { return effect_->getParameter(effect_, index); }
    void setParameter(int index, float normalised) { effect_->setParameter(effect_, index, normalised); }

    // Names of all programs, read without changing the current one where the plug-in
    // answers the indexed name request.
    std::vector<std::string> programNames();
    int currentProgram();
    void setProgram(int index);

    // The descriptor text when the plug-in answers the vendor request, else nothing.
    std::optional<std::string> descriptor();

    // Throw ToolError when the plug-in has no chunk or refuses one.
    std::vector<uint8_t> saveState();
    void loadState(std::span<const uint8_t> chunk);

    // Sample rate, block size and processing on, with the transport's tempo map.
    void start(double sampleRate, int blockSize, const TempoMap& tempo);
    void stop();
    // Room for this many events per block. A block with no more events than that allocates
    // nothing, so a real-time host calls this before its audio thread starts.
    void reserveEvents(size_t capacity);
    // One block: the events of the block, then processReplacing into the outputs
    // (numOutputs buffers of at least `frames` floats, cleared here first; `frames` at most
    // the block size given to start). More events than reserved make room first.
    void processBlock(std::span<const BlockMidiEvent> events, int64_t blockStart, float* const* outputs, int frames);

    HostTransport& transport() { return transport_; }

private:
    PluginInstance() = default;
    static intptr_t hostCallback(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                 float opt);
    std::string textRequest(int32_t opcode, int32_t index);

    std::string path_;
    void* library_ = nullptr;
    vst::AEffect* effect_ = nullptr;
    ProcessLevel processLevel_ = ProcessLevel::Offline;
    double sampleRate_ = 0.0;  // 0 until started: the host cannot tell
    int blockSize_ = 0;
    bool running_ = false;
    bool keepLoaded_ = false;
    HostTransport transport_;
    std::vector<std::vector<float>> inputBuffers_;
    std::vector<float*> inputPointers_;
    std::vector<vst::VstMidiEvent> midiEvents_;
    std::vector<uint8_t> eventList_;  // a VstEvents header with room for every pointer
};

}  // namespace spoolcraft::tools
