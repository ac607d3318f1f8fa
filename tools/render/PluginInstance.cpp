#include "tools/render/PluginInstance.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "tools/common/ToolError.h"
#include "tools/render/ElfMachine.h"

namespace spoolcraft::tools {

namespace {

constexpr int32_t kHostVstVersion = 2400;
// Generous text buffers: many plug-ins write past the published name limits.
constexpr size_t kTextBufferBytes = 256;

// The instance being created: the plug-in may call back from inside VSTPluginMain, before
// the host could store itself in the effect record.
thread_local PluginInstance* gInstanceBeingOpened = nullptr;

}  // namespace

intptr_t PluginInstance::hostCallback(vst::AEffect* effect, int32_t opcode, int32_t, intptr_t, void*, float) {
    PluginInstance* instance = gInstanceBeingOpened;
    if (effect != nullptr && effect->resvd1 != 0) instance = reinterpret_cast<PluginInstance*>(effect->resvd1);
    switch (opcode) {
        case vst::audioMasterVersion: return kHostVstVersion;
        case vst::audioMasterGetTime:
            return instance != nullptr ? reinterpret_cast<intptr_t>(instance->transport_.timeInfo()) : 0;
        case vst::audioMasterGetCurrentProcessLevel:
            return instance != nullptr ? static_cast<intptr_t>(instance->processLevel_) : 0;
        case vst::audioMasterGetSampleRate:
            return instance != nullptr ? static_cast<intptr_t>(std::lround(instance->sampleRate_)) : 0;
        case vst::audioMasterGetBlockSize: return instance != nullptr ? instance->blockSize_ : 0;
        default: return 0;
    }
}

std::unique_ptr<PluginInstance> PluginInstance::load(const std::string& path, ProcessLevel processLevel) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw ToolError("cannot open plug-in " + inQuotes(path) + ": " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) throw ToolError("cannot open plug-in " + inQuotes(path) + ": not a regular file");

    requireThisMachine(path, "host");

    // A name without a slash would be looked up in the library search path instead.
    const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
    std::unique_ptr<PluginInstance> instance(new PluginInstance());
    instance->path_ = path;
    instance->processLevel_ = processLevel;
    instance->library_ = ::dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (instance->library_ == nullptr) {
        const char* why = ::dlerror();
        throw ToolError(inQuotes(path) + " is not a VST2 plug-in: it cannot be loaded as a shared library (" +
                        (why != nullptr ? why : "unknown reason") + ")");
    }
    void* symbol = ::dlsym(instance->library_, "VSTPluginMain");
    // Older Linux plug-ins export the same entry point under its first name only.
    if (symbol == nullptr) symbol = ::dlsym(instance->library_, "main");
    if (symbol == nullptr) {
        throw ToolError(inQuotes(path) + " is not a VST2 plug-in: it exports no VSTPluginMain (nor the older main)");
    }

    const auto entry = reinterpret_cast<vst::PluginEntryProc>(symbol);
    gInstanceBeingOpened = instance.get();
    vst::AEffect* effect = entry(&PluginInstance::hostCallback);
    gInstanceBeingOpened = nullptr;
    if (effect == nullptr) {
        throw ToolError("plug-in " + inQuotes(path) +
                        " refused to start: VSTPluginMain returned no effect (it may have refused the host's version)");
    }
    if (effect->magic != vst::kEffectMagic) {
        // The record is not ours to close, and code of the library may still be running.
        instance->keepLoaded_ = true;
        throw ToolError(inQuotes(path) + " is not a VST2 plug-in: its effect record lacks the VST magic");
    }
    instance->effect_ = effect;
    effect->resvd1 = reinterpret_cast<intptr_t>(instance.get());
    // Asked before opening, as hosts ask it; the answer changes nothing here.
    instance->dispatch(vst::effGetVstVersion);
    instance->dispatch(vst::effOpen);
    return instance;
}

PluginInstance::~PluginInstance() {
    if (effect_ != nullptr) {
        stop();
        dispatch(vst::effClose);
        effect_ = nullptr;
    }
    if (library_ != nullptr && !keepLoaded_) ::dlclose(library_);
}

intptr_t PluginInstance::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string PluginInstance::textRequest(int32_t opcode, int32_t index) {
    char buffer[kTextBufferBytes] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[kTextBufferBytes - 1] = '\0';
    return buffer;
}

std::string PluginInstance::effectName() { return textRequest(vst::effGetEffectName, 0); }
std::string PluginInstance::vendorName() { return textRequest(vst::effGetVendorString, 0); }
std::string PluginInstance::parameterName(int index) { return textRequest(vst::effGetParamName, index); }
std::string PluginInstance::parameterDisplay(int index) { return textRequest(vst::effGetParamDisplay, index); }
std::string PluginInstance::parameterLabel(int index) { return textRequest(vst::effGetParamLabel, index); }

bool PluginInstance::setParameterText(int index, const std::string& text) {
    std::string copy = text;
    return dispatch(vst::effString2Parameter, index, 0, copy.data()) != 0;
}

int PluginInstance::currentProgram() { return static_cast<int>(dispatch(vst::effGetProgram)); }
void PluginInstance::setProgram(int index) { dispatch(vst::effSetProgram, 0, index); }

std::vector<std::string> PluginInstance::programNames() {
    std::vector<std::string> names;
    bool indexedWorks = true;
    for (int i = 0; i < numPrograms(); ++i) {
        char buffer[kTextBufferBytes] = {};
        if (dispatch(vst::effGetProgramNameIndexed, i, 0, buffer) == 0) {
            indexedWorks = false;
            break;
        }
        buffer[kTextBufferBytes - 1] = '\0';
        names.emplace_back(buffer);
    }
    if (indexedWorks) return names;

    // Older plug-ins name only the current program: visit each and come back.
    names.clear();
    const int current = currentProgram();
    for (int i = 0; i < numPrograms(); ++i) {
        setProgram(i);
        names.push_back(textRequest(vst::effGetProgramName, 0));
    }
    setProgram(current);
    return names;
}

std::optional<std::string> PluginInstance::descriptor() {
    char* text = nullptr;
    const intptr_t length = dispatch(vst::effVendorSpecific, kDescriptorRequest, kDescriptorGetText, &text);
    if (length <= 0 || text == nullptr) return std::nullopt;
    return std::string(text, static_cast<size_t>(length));
}

std::vector<uint8_t> PluginInstance::saveState() {
    if (!savesChunks()) throw ToolError("plug-in " + inQuotes(path_) + " does not save its state as a chunk");
    void* data = nullptr;
    const intptr_t size = dispatch(vst::effGetChunk, 0, 0, &data);
    if (size <= 0 || data == nullptr) throw ToolError("plug-in " + inQuotes(path_) + " gave no state chunk");
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

void PluginInstance::loadState(std::span<const uint8_t> chunk) {
    if (!savesChunks()) throw ToolError("plug-in " + inQuotes(path_) + " does not load its state from a chunk");
    if (chunk.empty()) throw ToolError("the state chunk is empty");
    // A NUL past the end, not counted in the size: plug-ins whose chunk is text may read it
    // as a C string (amsynth does), and would otherwise run off the buffer.
    std::vector<uint8_t> copy(chunk.begin(), chunk.end());
    copy.push_back(0);
    if (dispatch(vst::effSetChunk, 0, static_cast<intptr_t>(chunk.size()), copy.data()) != 0) return;
    // Many plug-ins answer 0 even when they took the chunk; they then give it back unchanged.
    void* data = nullptr;
    const intptr_t size = dispatch(vst::effGetChunk, 0, 0, &data);
    const auto* now = static_cast<const uint8_t*>(data);
    if (data == nullptr || size != static_cast<intptr_t>(chunk.size()) ||
        !std::equal(chunk.begin(), chunk.end(), now)) {
        throw ToolError("plug-in " + inQuotes(path_) + " refused the state chunk");
    }
}

void PluginInstance::start(double sampleRate, int blockSize, const TempoMap& tempo) {
    if (effect_->processReplacing == nullptr && effect_->process == nullptr) {
        throw ToolError("plug-in " + inQuotes(path_) + " offers no audio processing function");
    }
    transport_.configure(sampleRate, tempo);
    sampleRate_ = sampleRate;
    blockSize_ = blockSize;
    dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(vst::effSetBlockSize, 0, blockSize);
    inputBuffers_.assign(static_cast<size_t>(std::max(effect_->numInputs, 0)),
                         std::vector<float>(static_cast<size_t>(blockSize), 0.0f));
    inputPointers_.clear();
    for (auto& buffer : inputBuffers_) inputPointers_.push_back(buffer.data());
    dispatch(vst::effMainsChanged, 0, 1);
    dispatch(vst::effStartProcess);
    running_ = true;
}

void PluginInstance::stop() {
    if (!running_) return;
    dispatch(vst::effStopProcess);
    dispatch(vst::effMainsChanged, 0, 0);
    running_ = false;
}

void PluginInstance::reserveEvents(size_t capacity) {
    if (capacity <= midiEvents_.size()) return;
    midiEvents_.assign(capacity, vst::VstMidiEvent{});
    // The header declares two pointers; the list really holds one per event.
    const size_t headerBytes = offsetof(vst::VstEvents, events) + sizeof(vst::VstEvent*) * capacity;
    eventList_.assign(std::max(headerBytes, sizeof(vst::VstEvents)), 0);
}

void PluginInstance::processBlock(std::span<const BlockMidiEvent> events, int64_t blockStart, float* const* outputs,
                                  int frames) {
    transport_.moveTo(blockStart);
    if (!events.empty()) {
        reserveEvents(events.size());
        auto* list = reinterpret_cast<vst::VstEvents*>(eventList_.data());
        list->numEvents = static_cast<int32_t>(events.size());
        auto** slots = reinterpret_cast<vst::VstEvent**>(eventList_.data() + offsetof(vst::VstEvents, events));
        for (size_t i = 0; i < events.size(); ++i) {
            vst::VstMidiEvent& midi = midiEvents_[i];
            midi = vst::VstMidiEvent{};
            midi.type = vst::kVstMidiType;
            midi.byteSize = sizeof(vst::VstMidiEvent);
            midi.deltaFrames = events[i].deltaFrames;
            for (int b = 0; b < 3; ++b) midi.midiData[b] = static_cast<char>(events[i].bytes[b]);
            slots[i] = reinterpret_cast<vst::VstEvent*>(&midi);
        }
        dispatch(vst::effProcessEvents, 0, 0, list);
    }
    for (int channel = 0; channel < numOutputs(); ++channel)
        std::fill(outputs[channel], outputs[channel] + frames, 0.0f);
    for (auto& buffer : inputBuffers_) std::fill(buffer.begin(), buffer.end(), 0.0f);
    float** inputs = inputPointers_.empty() ? nullptr : inputPointers_.data();
    if (effect_->processReplacing != nullptr) {
        effect_->processReplacing(effect_, inputs, const_cast<float**>(outputs), frames);
    } else if (effect_->process != nullptr) {
        effect_->process(effect_, inputs, const_cast<float**>(outputs), frames);
    }
}

}  // namespace spoolcraft::tools
