/*
 * Drives one plug-in from both sides: requests go out through the function pointers of its effect
 * record, and the plug-in's own calls come back through one static callback that finds the host
 * object again. Both constructors lead to open(), which stores the effect record once it has
 * passed the checks, so a null effect_ stands for a failed load as well as a closed plug-in. The
 * stereo and mono process functions choose output pointers over the host's buffers and meet in
 * processRaw. Sample rate and block size are kept so that the callback can answer with them.
 */
#include "tests/support/PluginHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace spoolcraft::test {

namespace {

// The plug-in may call back before the host has had a chance to set effect->user (the
// version query, calls from inside VSTPluginMain); those reach the host being opened.
thread_local PluginHost* tOpening = nullptr;

constexpr const char* kHostName = "Spoolcraft Test Host";
constexpr size_t kReceivedCapacity = 4096;

}  // namespace

PluginHost::PluginHost(const std::string& path, HostOptions options) : options_(options) {
    // Sized before open(), because the plug-in may call back from inside its entry function and
    // answer() stores into these slots without growing them.
    calls_.resize(options_.callCapacity);
    received_.resize(kReceivedCapacity);
    if (path.empty()) {
        error_ = "no plug-in path given (is SPOOLCRAFT_PLUGIN set?)";
        return;
    }
    // RTLD_NOW resolves the symbols at load time, so a missing one is reported here through
    // dlerror() and not in the middle of a test.
    module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) {
        const char* reason = dlerror();
        error_ = "cannot load " + path + ": " + (reason ? reason : "unknown error");
        return;
    }
    auto entry = reinterpret_cast<vst::PluginEntryProc>(dlsym(module_, "VSTPluginMain"));
    // Older plug-ins export the same entry under the name "main".
    if (!entry) entry = reinterpret_cast<vst::PluginEntryProc>(dlsym(module_, "main"));
    // module_ stays set on this path, so the destructor still unloads the library.
    if (!entry) {
        error_ = path + " exports no VSTPluginMain";
        return;
    }
    open(entry);
}

PluginHost::PluginHost(vst::PluginEntryProc entry, HostOptions options) : options_(options) {
    calls_.resize(options_.callCapacity);
    received_.resize(kReceivedCapacity);
    open(entry);
}

void PluginHost::open(vst::PluginEntryProc entry) {
    tOpening = this;
    vst::AEffect* effect = entry(options_.nullCallback ? nullptr : &PluginHost::callback);
    tOpening = nullptr;
    if (!effect) {
        error_ = "VSTPluginMain returned null";
        return;
    }
    // Checked before the record is used further. On a mismatch effect_ stays null, and close()
    // then sends nothing through its dispatcher.
    if (effect->magic != vst::kEffectMagic) {
        error_ = "the effect record has the wrong magic";
        return;
    }
    // Both assignments must come before effOpen: dispatch() does nothing while effect_ is null,
    // and tOpening is already cleared, so callbacks made during effOpen find this host through
    // effect->user.
    effect->user = this;
    effect_ = effect;
    // Hosts open every plug-in before anything else; some create their inner state only now.
    dispatch(vst::effOpen);
}

PluginHost::~PluginHost() {
    // Must come before dlclose, since effClose runs code that lives in the module.
    close();
    if (module_) dlclose(module_);
}

std::string PluginHost::modulePath() {
    const char* path = std::getenv("SPOOLCRAFT_PLUGIN");
    return path ? path : "";
}

void PluginHost::close() {
    if (!effect_) return;
    vst::AEffect* effect = effect_;
    // Cleared first, so a second close(), such as the destructor's, sends no second effClose. The
    // call below goes through the local copy because dispatch() would now refuse it.
    effect_ = nullptr;
    effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f);
}

intptr_t PluginHost::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (!effect_) return 0;
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string PluginHost::text(int32_t opcode, int32_t index, size_t bufferSize) {
    // At least one byte, so that the NUL written at the end has a place. With bufferSize 4 the
    // buffer starts as "xxx" plus NUL; a plug-in that writes AB without a terminator yields "ABx".
    std::vector<char> buffer(bufferSize < 1 ? 1 : bufferSize, 'x');
    buffer[buffer.size() - 1] = '\0';
    dispatch(opcode, index, 0, buffer.data());
    return std::string(buffer.data());
}

bool PluginHost::setParameterText(int32_t index, const std::string& text) {
    // The opcode passes a mutable pointer; the copy keeps the caller's string unchanged whatever
    // the plug-in writes there.
    std::string copy = text;
    return dispatch(vst::effString2Parameter, index, 0, copy.data()) != 0;
}

void PluginHost::setParameter(int32_t index, float normalized) {
    if (effect_) effect_->setParameter(effect_, index, normalized);
}

float PluginHost::getParameter(int32_t index) { return effect_ ? effect_->getParameter(effect_, index) : 0.0f; }

void PluginHost::setSampleRate(float rate) {
    // Stored before the dispatch, so a plug-in that asks for the rate while handling this opcode
    // already gets the new one.
    sampleRate_ = rate;
    dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate);
}

void PluginHost::setBlockSize(int32_t frames) {
    blockSize_ = frames;
    dispatch(vst::effSetBlockSize, 0, frames);
}

void PluginHost::sendEvents(EventList& list) { dispatch(vst::effProcessEvents, 0, 0, list.events()); }

void PluginHost::sendMidi(const std::vector<MidiMessage>& messages) {
    EventList list(messages);
    sendEvents(list);
}

void PluginHost::reserveFrames(int32_t frames) { ensureFrames(frames); }

// Growing can move the storage: the process functions fetch data() after this call, and spans
// taken earlier from left() or right() become invalid. A negative count is treated as 0.
void PluginHost::ensureFrames(int32_t frames) {
    const auto needed = static_cast<size_t>(frames > 0 ? frames : 0);
    if (left_.size() < needed) left_.resize(needed, 0.0f);
    if (right_.size() < needed) right_.resize(needed, 0.0f);
}

// Covers the full length of both buffers, beyond the last block too. Before the first
// reserveFrames() or block they are empty, and this does nothing.
void PluginHost::fillOutputs(float value) {
    std::fill(left_.begin(), left_.end(), value);
    std::fill(right_.begin(), right_.end(), value);
}

void PluginHost::processStereo(int32_t frames) {
    ensureFrames(frames);
    outputs_[0] = left_.data();
    outputs_[1] = right_.data();
    mono_ = false;
    processRaw(nullptr, outputs_, frames);
}

void PluginHost::processMono(int32_t frames) {
    ensureFrames(frames);
    outputs_[0] = left_.data();
    outputs_[1] = nullptr;
    mono_ = true;
    processRaw(nullptr, outputs_, frames);
}

void PluginHost::processSameBuffer(int32_t frames) {
    ensureFrames(frames);
    outputs_[0] = left_.data();
    outputs_[1] = left_.data();
    mono_ = true;
    processRaw(nullptr, outputs_, frames);
}

void PluginHost::processRaw(float** inputs, float** outputs, int32_t frames) {
    // Clamped for the spans of left() and right(), while the plug-in receives the count unchanged.
    // Those spans view the host's buffers, so a caller passing other outputs reads the result from
    // its own.
    frames_ = frames > 0 ? frames : 0;
    if (effect_ && effect_->processReplacing) effect_->processReplacing(effect_, inputs, outputs, frames);
}

std::span<const float> PluginHost::right() const {
    const std::vector<float>& channel = mono_ ? left_ : right_;
    return {channel.data(), static_cast<size_t>(frames_)};
}

std::vector<uint8_t> PluginHost::getChunk() {
    void* data = nullptr;
    const intptr_t size = dispatch(vst::effGetChunk, 0, 0, &data);
    if (size <= 0 || !data) return {};
    // The memory belongs to the plug-in, which hands back its address and size; copying at once
    // frees the result from its lifetime.
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

intptr_t PluginHost::setChunk(const std::vector<uint8_t>& chunk) {
    std::vector<uint8_t> copy = chunk;  // the plug-in must not rely on the host's buffer
    return dispatch(vst::effSetChunk, 0, static_cast<intptr_t>(copy.size()), copy.empty() ? nullptr : copy.data());
}

namespace {
// Sent as the index of effVendorSpecific, with the sub-command in value: 1 fetches the descriptor
// text, 2 sets the plain values, 3 reads them.
constexpr int32_t kDescriptorRequest = vst::fourCharCode('M', 'P', 'c', 's');
}

std::string PluginHost::descriptor() {
    const char* text = nullptr;
    const intptr_t length = dispatch(vst::effVendorSpecific, kDescriptorRequest, 1, &text);
    if (length <= 0 || !text) return {};
    return std::string(text, static_cast<size_t>(length));
}

std::vector<float> PluginHost::getPlainValues() {
    // The request carries no capacity, so the plug-in must write at most numParams() floats. The
    // count it returns then trims the list; zero or less gives an empty one.
    std::vector<float> values(static_cast<size_t>(numParams()));
    const intptr_t count = dispatch(vst::effVendorSpecific, kDescriptorRequest, 3, values.data());
    values.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return values;
}

intptr_t PluginHost::setPlainValues(const std::vector<float>& values) {
    // Layout: an int32 count, then the floats without padding. Three values take 4 + 12 = 16
    // bytes.
    std::vector<uint8_t> request(sizeof(int32_t) + values.size() * sizeof(float));
    const auto count = static_cast<int32_t>(values.size());
    std::memcpy(request.data(), &count, sizeof count);
    if (!values.empty()) std::memcpy(request.data() + sizeof count, values.data(), values.size() * sizeof(float));
    return dispatch(vst::effVendorSpecific, kDescriptorRequest, 2, request.data());
}

std::vector<HostCall> PluginHost::calls() const {
    // The acquire load pairs with the release store in answer(): entries below the count are
    // completely written, even when the plug-in called from another thread.
    const size_t count = std::min(callCount_.load(std::memory_order_acquire), calls_.size());
    return std::vector<HostCall>(calls_.begin(), calls_.begin() + static_cast<std::ptrdiff_t>(count));
}

std::vector<MidiMessage> PluginHost::receivedMidi() const {
    return std::vector<MidiMessage>(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(receivedCount_));
}

size_t PluginHost::countCalls(int32_t opcode) const {
    size_t n = 0;
    for (const HostCall& call : calls())
        if (call.opcode == opcode) ++n;
    return n;
}

void PluginHost::clearCalls() {
    // Resets the counters and leaves the old entries to be overwritten. Received MIDI and the
    // version query count are kept.
    callCount_.store(0, std::memory_order_release);
    dropped_.store(0, std::memory_order_relaxed);
}

intptr_t PluginHost::callback(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                              float opt) {
    PluginHost* host = (effect && effect->user) ? static_cast<PluginHost*>(effect->user) : tOpening;
    // With neither effect->user nor an opening on this thread there is no host to ask, but the
    // version query still gets a usable answer.
    if (!host) return opcode == vst::audioMasterVersion ? vst::kVstVersion : 0;
    return host->answer(opcode, index, value, ptr, opt);
}

intptr_t PluginHost::answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (recording_.load(std::memory_order_relaxed)) {
        // The entry is filled before the count that publishes it. Load and store are separate
        // steps, so this relies on one thread calling back at a time.
        const size_t slot = callCount_.load(std::memory_order_relaxed);
        if (slot < calls_.size()) {
            calls_[slot] = HostCall{opcode, index, value, opt};
            callCount_.store(slot + 1, std::memory_order_release);
        } else {
            dropped_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    switch (opcode) {
        case vst::audioMasterVersion: ++versionQueries_; return options_.refuseVersion ? 0 : vst::kVstVersion;
        case vst::audioMasterGetTime: return reinterpret_cast<intptr_t>(timeInfo_);
        // The answer is an integer, so a fraction is cut off: 44100.5 is reported as 44100.
        case vst::audioMasterGetSampleRate: return static_cast<intptr_t>(sampleRate_);
        case vst::audioMasterGetBlockSize: return blockSize_;
        case vst::audioMasterProcessEvents: {
            const auto* list = static_cast<const vst::VstEvents*>(ptr);
            if (!list) return 0;
            vst::VstEvent* const* entries = vst::eventEntries(list);
            // Stops when the list is full; further events are dropped without being counted, and
            // the answer is still 1.
            for (int32_t i = 0; i < list->numEvents && receivedCount_ < received_.size(); ++i) {
                const vst::VstEvent* event = entries[i];
                if (!event || event->type != vst::kVstMidiType) continue;
                const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(event);
                received_[receivedCount_++] =
                    MidiMessage{midi->deltaFrames, static_cast<uint8_t>(midi->midiData[0]),
                                static_cast<uint8_t>(midi->midiData[1]), static_cast<uint8_t>(midi->midiData[2])};
            }
            return 1;
        }
        case vst::audioMasterGetVendorString:
        case vst::audioMasterGetProductString:
            // The name takes 21 bytes with its NUL, so ptr must offer at least that much room.
            if (ptr) std::strcpy(static_cast<char*>(ptr), kHostName);
            return 1;
        default: return 0;
    }
}

}  // namespace spoolcraft::test
