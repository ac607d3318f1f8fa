// The entry point's work and the four functions stored in the effect record. Each is a
// thin trampoline: find the instance, check the host's arguments, call one member, and
// never let an exception reach the host.
#include "framework/PluginEntry.h"

#include <new>

#include "framework/Dispatcher.h"
#include "framework/Plugin.h"

namespace mpc {

namespace {

// [any] the instance behind a record this entry point made: a record without the effect
// magic (not ours, or already torn) yields null, as does a null record or object.
Plugin* pluginOf(vst::AEffect* effect) {
    if (!effect || effect->magic != vst::kEffectMagic) return nullptr;
    return static_cast<Plugin*>(effect->object);
}

// [control], except effProcessEvents: [audio].
intptr_t dispatcherEntry(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                         float opt) noexcept {
    Plugin* plugin = pluginOf(effect);
    if (!plugin) return 0;
    if (opcode == vst::effClose) {
        delete plugin;
        delete effect;
        return 0;
    }
    try {
        return dispatch(*plugin, opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;  // only memory exhaustion throws here; the request simply fails
    }
}

// [any]
void setParameterEntry(vst::AEffect* effect, int32_t index, float value) noexcept {
    Plugin* plugin = pluginOf(effect);
    if (!plugin) return;
    plugin->setParameterNormalized(index, value);
}

// [any]
float getParameterEntry(vst::AEffect* effect, int32_t index) noexcept {
    Plugin* plugin = pluginOf(effect);
    if (!plugin) return 0.0f;
    return plugin->getNormalizedValue(index);
}

// [audio]
void processReplacingEntry(vst::AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames) noexcept {
    Plugin* plugin = pluginOf(effect);
    // Without somewhere to write there is nothing to do; queued events wait for the next block.
    if (!plugin || sampleFrames < 1 || !outputs || !outputs[0]) return;
    try {
        plugin->processBlock(inputs, outputs, sampleFrames);
    } catch (...) {
        // The audio path throws nothing; this only keeps the host alive if that breaks.
    }
}

}  // namespace

vst::AEffect* createEffect(vst::HostCallback hostCallback, InstrumentFactory factory) noexcept {
    if (hostCallback && hostCallback(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;

    Plugin* plugin = nullptr;
    try {
        plugin = factory ? factory() : nullptr;
    } catch (...) {
        plugin = nullptr;
    }
    if (!plugin) return nullptr;

    auto* effect = new (std::nothrow) vst::AEffect{};
    if (!effect) {
        delete plugin;
        return nullptr;
    }
    effect->magic = vst::kEffectMagic;
    effect->dispatcher = dispatcherEntry;
    effect->process = nullptr;
    effect->setParameter = setParameterEntry;
    effect->getParameter = getParameterEntry;
    effect->numPrograms = plugin->programs.empty() ? 1 : plugin->programCount();
    effect->numParams = plugin->parameterCount();
    effect->numInputs = plugin->numInputs;
    effect->numOutputs = plugin->numOutputs;
    effect->flags = vst::effFlagsCanReplacing | vst::effFlagsProgramChunks;
    if (plugin->isInstrument) effect->flags |= vst::effFlagsIsSynth;
    effect->initialDelay = plugin->initialDelay;
    effect->realQualities = 0;
    effect->offQualities = 0;
    effect->ioRatio = 1.0f;
    effect->object = plugin;
    effect->user = nullptr;
    effect->uniqueID = plugin->uniqueId;
    effect->version = plugin->version;
    effect->processReplacing = processReplacingEntry;
    effect->processDoubleReplacing = nullptr;

    plugin->effect = effect;
    plugin->hostCallback = hostCallback;
    return effect;
}

}  // namespace mpc
