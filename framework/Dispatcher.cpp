/*
 * Turns the host's numbered requests into calls on the Plugin and packs the answers into the
 * return value or the memory behind ptr. dispatch first turns away opcodes out of range and
 * parameter requests with a bad index or a missing pointer, then handles the rest in one switch,
 * where an unhandled opcode gives 0. Changes of rate and block size are only stored and clear the
 * prepared flag. The state chunk and the descriptor are handed out as pointers into buffers the
 * plugin owns, so the host must neither free them nor count on them after the next request of that
 * kind.
 */
#include "framework/Dispatcher.h"

#include <cstring>
#include <string_view>

#include "dsp/SafeConversion.h"
#include "framework/NumberText.h"
#include "framework/TextCopy.h"

namespace mpc {

namespace {

// Answers by exact, case-sensitive match; a string not listed gets kCanDoDontKnow rather than a
// refusal.
intptr_t canDo(const Plugin& plugin, const char* text) {
    if (!text) return 0;
    const std::string_view capability(text);
    const bool takesMidi = plugin.isInstrument || plugin.receivesMidi;
    if (capability == "receiveVstEvents" || capability == "receiveVstMidiEvent")
        return takesMidi ? vst::kCanDoYes : vst::kCanDoNo;
    if (capability == "sendVstEvents" || capability == "sendVstMidiEvent")
        return plugin.sendsMidi ? vst::kCanDoYes : vst::kCanDoNo;
    if (capability == "receiveVstTimeInfo") return vst::kCanDoYes;
    // Without a binding the answer is 0, not the kCanDoNo that the refused capabilities get.
    if (capability == "MPE" || capability == "mpcMPESettings") return plugin.mpeBound() ? vst::kCanDoYes : 0;
    if (capability == "bypass" || capability == "offline") return vst::kCanDoNo;
    return vst::kCanDoDontKnow;
}

// "In 1", "Out 2", ... and the short "Out2".
intptr_t pinProperties(int32_t index, int32_t count, bool isOutput, void* ptr) {
    if (index < 0 || !ptr || index >= count) return 0;
    auto* pin = static_cast<vst::VstPinProperties*>(ptr);
    // Clears the whole record first, so fields not set below reach the host as zero instead of
    // whatever its memory held.
    std::memset(pin, 0, sizeof *pin);
    // Pins are counted from 0 but labelled from 1. The index is widened before the addition, which
    // therefore cannot overflow.
    const std::string number = formatInt(static_cast<long long>(index) + 1);
    const std::string prefix = isOutput ? "Out" : "In";
    copyText(pin->label, prefix + " " + number, sizeof pin->label - 1);
    copyText(pin->shortLabel, prefix + number, sizeof pin->shortLabel - 1);
    pin->flags = vst::kVstPinIsActive;
    // Only the first pin of a complete pair is marked. With three pins, index 0 is stereo, index 1
    // is its partner and index 2 has none, so neither of those two gets the flag.
    if (index % 2 == 0 && index + 1 < count) pin->flags |= vst::kVstPinIsStereo;
    return 1;
}

// Relies on dispatch, which has already checked the index and refused a null ptr for this opcode.
intptr_t parameterProperties(const ParameterInfo& info, void* ptr) {
    auto* properties = static_cast<vst::VstParameterProperties*>(ptr);
    std::memset(properties, 0, sizeof *properties);
    copyText(properties->label, info.name, sizeof properties->label - 1);
    copyText(properties->shortLabel, info.name, sizeof properties->shortLabel - 1);
    switch (info.kind) {
        case ParameterKind::Int:
        case ParameterKind::Choice:
            // Both kinds are shown to the host as whole numbers: a range of 0 to 3 gives the
            // limits 0 and 3 with steps of 1. A Float parameter keeps the zeroed flags.
            properties->flags = vst::kVstParameterUsesIntegerMinMax | vst::kVstParameterUsesIntStep;
            properties->minInteger = dsp::saturatingTruncate(info.min);
            properties->maxInteger = dsp::saturatingTruncate(info.max);
            properties->stepInteger = 1;
            properties->largeStepInteger = 1;
            break;
        case ParameterKind::Bool: properties->flags = vst::kVstParameterIsSwitch; break;
        case ParameterKind::Float:
        default: break;
    }
    return 1;
}

intptr_t descriptorRequest(Plugin& plugin, intptr_t subCommand, void* ptr) {
    if (!ptr) return 0;
    switch (subCommand) {
        // Here ptr is the place for a text pointer. The text is built anew for each request, and
        // the length returned leaves out the terminating zero.
        case kGetDescriptor:
            plugin.buildDescriptor();
            *static_cast<const char**>(ptr) = plugin.descriptorText.c_str();
            return static_cast<intptr_t>(plugin.descriptorText.size());
        case kSetPlainValues: {
            // A 32-bit count followed by that many floats.
            int32_t count;
            // Copied byte by byte, since ptr need not be aligned for an int32_t; the floats after
            // it are copied for the same reason.
            std::memcpy(&count, ptr, sizeof count);
            // Checked before the count sizes the vector and the copy, so a negative or oversized
            // one goes no further. With 10 parameters the host's block is 4 + 40 bytes.
            if (count != plugin.parameterCount()) return 0;
            std::vector<float> plainValues(static_cast<size_t>(count));
            std::memcpy(plainValues.data(), static_cast<const uint8_t*>(ptr) + sizeof count,
                        plainValues.size() * sizeof(float));
            return plugin.setAllPlainValues(plainValues.data(), count);
        }
        // Unlike the set request, the data has no leading count: the floats start at ptr, which
        // needs room for one per parameter, and the count is the return value.
        case kGetPlainValues: {
            std::vector<float> plainValues(static_cast<size_t>(plugin.parameterCount()));
            plugin.getAllPlainValues(plainValues.data());
            std::memcpy(ptr, plainValues.data(), plainValues.size() * sizeof(float));
            return plugin.parameterCount();
        }
        default: return 0;
    }
}

}  // namespace

// [control], except effProcessEvents: [audio], right before the block.
intptr_t dispatch(Plugin& plugin, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (opcode < 1 || opcode > vst::kLastEffectOpcode) return 0;
    auto* text = static_cast<char*>(ptr);
    // Checking these opcodes together lets their cases below index params and write to text
    // without tests of their own.
    const bool parameterOpcode = opcode == vst::effGetParamLabel || opcode == vst::effGetParamDisplay ||
                                 opcode == vst::effGetParamName || opcode == vst::effCanBeAutomated ||
                                 opcode == vst::effString2Parameter || opcode == vst::effGetParameterProperties;
    if (parameterOpcode) {
        if (!plugin.validParameter(index)) return 0;
        // effCanBeAutomated answers through the return value alone, so it needs no pointer.
        if (!ptr && opcode != vst::effCanBeAutomated) return 0;
    }
    const auto value32 = static_cast<int32_t>(value);  // only the low 32 bits carry meaning

    switch (opcode) {
        case vst::effSetProgram: plugin.setProgram(value32); return 0;
        case vst::effGetProgram: return plugin.currentProgram;
        case vst::effGetProgramName:
            if (text) copyText(text, plugin.programName(plugin.currentProgram), vst::kProgramNameChars);
            return 0;
        case vst::effGetParamLabel:
            copyText(text, plugin.params[static_cast<size_t>(index)].unit, vst::kParamTextChars);
            return 0;
        case vst::effGetParamDisplay: copyText(text, plugin.getParameterText(index), vst::kParamTextChars); return 0;
        case vst::effGetParamName:
            copyText(text, plugin.params[static_cast<size_t>(index)].name, vst::kParamTextChars);
            return 0;
        case vst::effSetSampleRate:
            // The comparisons are false for NaN, so it is ignored with the other bad rates.
            if (opt >= kMinSampleRateHz && opt <= kMaxSampleRateHz) {
                plugin.sampleRate = static_cast<double>(opt);
                // Whatever was prepared for the old rate no longer fits. A rejected rate leaves
                // this flag alone, so the current preparation stays in force.
                plugin.prepared = false;
            }
            return 0;
        case vst::effSetBlockSize:
            plugin.maxBlockSize = value32;
            plugin.prepared = false;
            return 0;
        case vst::effMainsChanged:
            // Only switching on has an effect; a zero value is accepted and does nothing.
            if (value32 != 0) plugin.resume();
            return 0;
        case vst::effGetChunk:
            if (!ptr) return 0;
            // Fills chunkBuffer before its address and size are read, as saving may move or resize
            // it.
            plugin.saveState();
            *static_cast<void**>(ptr) = plugin.chunkBuffer.data();
            return static_cast<intptr_t>(plugin.chunkBuffer.size());
        case vst::effSetChunk:
            // Tested on the full value, before the cast to size_t would turn -1 into an enormous
            // length.
            if (value < 0) return 0;
            return plugin.loadState(static_cast<const uint8_t*>(ptr), static_cast<size_t>(value)) ? 1 : 0;
        case vst::effProcessEvents: plugin.queueEvents(static_cast<const vst::VstEvents*>(ptr)); return 1;
        case vst::effCanBeAutomated: return plugin.params[static_cast<size_t>(index)].automatable ? 1 : 0;
        case vst::effString2Parameter: return plugin.setParameterFromText(index, text) ? 1 : 0;
        case vst::effGetProgramNameIndexed: {
            if (index < 0) return 0;
            // A null name stands for a program that does not exist and gives 0. With a valid index
            // and no text buffer the answer is still 1, so a host can probe for programs without
            // fetching names.
            const char* programText = plugin.programName(index);
            if (!programText) return 0;
            if (text) copyText(text, programText, vst::kProgramNameChars);
            return 1;
        }
        case vst::effGetInputProperties: return pinProperties(index, plugin.numInputs, false, ptr);
        case vst::effGetOutputProperties: return pinProperties(index, plugin.numOutputs, true, ptr);
        case vst::effGetPlugCategory: return plugin.isInstrument ? vst::kPlugCategSynth : vst::kPlugCategEffect;
        case vst::effGetEffectName:
            if (text) copyText(text, plugin.name, vst::kEffectNameChars);
            return 1;
        case vst::effGetVendorString:
            if (text) copyText(text, plugin.vendor, vst::kVendorStringChars);
            return 1;
        case vst::effGetProductString:
            if (text) copyText(text, plugin.name, vst::kProductStringChars);
            return 1;
        case vst::effGetVendorVersion: return plugin.version;
        case vst::effVendorSpecific:
            // For vendor requests index selects the family and value the command within it.
            if (index == kDescriptorRequest) return descriptorRequest(plugin, value32, ptr);
            if (index == kMpeRequest) return plugin.handleMpeRequest(value32, ptr);
            return 0;
        case vst::effCanDo: return canDo(plugin, text);
        case vst::effGetTailSize: return plugin.tailSize;
        case vst::effGetParameterProperties: return parameterProperties(plugin.params[static_cast<size_t>(index)], ptr);
        case vst::effGetVstVersion: return vst::kVstVersion;
        case vst::effSetProcessPrecision: return value32 == vst::kVstProcessPrecision32 ? 1 : 0;
        // An instrument counts as taking MIDI even when receivesMidi is false, the same rule canDo
        // applies.
        case vst::effGetNumMidiInputChannels: return (plugin.isInstrument || plugin.receivesMidi) ? 16 : 0;
        case vst::effGetNumMidiOutputChannels: return plugin.sendsMidi ? 16 : 0;
        default: return 0;
    }
}

}  // namespace mpc
