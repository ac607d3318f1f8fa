// One audio block: prepare and reset when due, order the queued events, read the host's
// transport, clear the outputs and hand everything to the instrument's render.
#include "framework/DenormalGuard.h"
#include "framework/Plugin.h"

namespace mpc {

namespace {

// Stable, in place and allocation-free; a block rarely holds more than a few events.
void sortByFrame(MidiEvent* events, int32_t count) {
    // Insertion sort: the entries before i are already in order, and each new one is shifted left
    // to its place. Frames 5, 2, 9 become 2, 5, 9 with one move, and a queue that arrives sorted
    // costs one comparison per event.
    for (int32_t i = 1; i < count; ++i) {
        const MidiEvent moving = events[i];
        int32_t j = i;
        // The strict comparison keeps events of equal frame in arrival order; with >= a note-off
        // and a note-on queued for the same frame would swap places.
        while (j > 0 && events[j - 1].frame > moving.frame) {
            events[j] = events[j - 1];
            --j;
        }
        events[j] = moving;
    }
}

// Copies only the fields the host flagged as valid, so the rest keep the ProcessContext defaults,
// such as 120 for the tempo and 4/4 for the time signature.
void readTransport(const vst::VstTimeInfo& time, ProcessContext& context) {
    const int32_t flags = time.flags;
    context.hasTransport = true;
    context.isPlaying = (flags & vst::kVstTransportPlaying) != 0;
    context.isRecording = (flags & vst::kVstTransportRecording) != 0;
    context.isLooping = (flags & vst::kVstTransportCycleActive) != 0;
    context.tempoValid = (flags & vst::kVstTempoValid) != 0;
    context.ppqValid = (flags & vst::kVstPpqPosValid) != 0;
    if (context.tempoValid) context.tempo = time.tempo;
    if (context.ppqValid) context.ppqPosition = time.ppqPos;
    if (flags & vst::kVstBarsValid) context.barStartPosition = time.barStartPos;
    if (flags & vst::kVstCyclePosValid) {
        context.loopStart = time.cycleStartPos;
        context.loopEnd = time.cycleEndPos;
    }
    if (flags & vst::kVstTimeSigValid) {
        context.timeSigNumerator = time.timeSigNumerator;
        context.timeSigDenominator = time.timeSigDenominator;
    }
    // No flag guards this field, so it is taken whenever the host answers at all.
    context.samplePosition = time.samplePos;
}

// Compares channel addresses, so it recognises a buffer the host passed as both input and output.
bool isInput(const float* channel, float* const* inputs, int32_t numInputs) {
    if (!inputs) return false;
    for (int32_t i = 0; i < numInputs; ++i) {
        if (inputs[i] == channel) return true;
    }
    return false;
}

}  // namespace

// [audio] allocates nothing, locks nothing.
void Plugin::processBlock(float** inputs, float** outputs, int32_t sampleFrames) {
    const DenormalGuard denormalGuard;

    if (!prepared) {
        // With no block size known yet, the length of this first block stands in for it.
        prepare(sampleRate, maxBlockSize > 0 ? maxBlockSize : sampleFrames);
        prepared = true;
    }
    // Reading and clearing in one step means a request made after this point survives until the
    // next block. The acquire pairs with the release stores in setProgram and loadState, so the
    // values they wrote beforehand are visible to reset.
    if (resetRequested.exchange(false, std::memory_order_acq_rel)) reset();
    if (sampleFrames > maxBlockSize) maxBlockSize = sampleFrames;

    sortByFrame(inputEvents.events.data(), inputEvents.count);
    for (int32_t i = 0; i < inputEvents.count; ++i) {
        MidiEvent& event = inputEvents.events[static_cast<size_t>(i)];
        // Clamping after the sort cannot disturb the order: in a block of 64 frames, events at 70
        // and 90 both land on 63, still in sequence.
        if (event.frame >= sampleFrames) event.frame = sampleFrames - 1;
    }

    ProcessContext context;
    context.inputs = inputs;
    context.outputs = outputs;
    context.numInputs = numInputs;
    context.numOutputs = numOutputs;
    context.numFrames = sampleFrames;
    context.events = inputEvents.events.data();
    context.numEvents = inputEvents.count;
    context.sampleRate = sampleRate;

    constexpr intptr_t kWantedTimeFlags = vst::kVstPpqPosValid | vst::kVstTempoValid | vst::kVstBarsValid |
                                          vst::kVstCyclePosValid | vst::kVstTimeSigValid;
    // The host answers with the address of its own time record, or 0, in which case the context
    // keeps its "no host transport" defaults.
    const intptr_t answer = callHost(vst::audioMasterGetTime, 0, kWantedTimeFlags, nullptr, 0.0f);
    if (answer != 0) readTransport(*reinterpret_cast<const vst::VstTimeInfo*>(answer), context);

    // A channel that is also an input is processed in place and keeps its samples.
    for (int32_t c = 0; c < numOutputs; ++c) {
        float* channel = outputs[c];
        if (!channel || isInput(channel, inputs, numInputs)) continue;
        for (int32_t f = 0; f < sampleFrames; ++f) channel[f] = 0.0f;
    }

    // Cleared before render, so events left unsent from an earlier block are dropped here.
    outputEvents.count = 0;
    render(context);

    const float gain = outputGain();
    if (gain != 1.0f) {
        for (int32_t c = 0; c < numOutputs; ++c) {
            float* channel = outputs[c];
            if (!channel) continue;
            for (int32_t f = 0; f < sampleFrames; ++f) channel[f] *= gain;
        }
    }

    // Emptied only after render, because context.events points straight into this queue.
    inputEvents.count = 0;

    if (outputEvents.count > 0 && sendsMidi && hostCallback && effect) {
        HostEventList& list = outputEvents.hostList;
        for (int32_t i = 0; i < outputEvents.count; ++i) {
            const MidiEvent& source = outputEvents.events[static_cast<size_t>(i)];
            vst::VstMidiEvent& host = outputEvents.hostEvents[static_cast<size_t>(i)];
            // Zeroes the fields not set below, such as noteLength and detune, since the slot still
            // holds the previous block's event.
            host = vst::VstMidiEvent{};
            host.type = vst::kVstMidiType;
            host.byteSize = sizeof(vst::VstMidiEvent);
            host.deltaFrames = source.frame;
            host.midiData[0] = static_cast<char>(source.status);
            host.midiData[1] = static_cast<char>(source.data1);
            host.midiData[2] = static_cast<char>(source.data2);
            // The pointer refers to storage inside outputEvents, not to a local, so it stays valid
            // throughout the host call.
            list.events[i] = reinterpret_cast<vst::VstEvent*>(&host);
        }
        list.numEvents = outputEvents.count;
        list.reserved = 0;
        callHost(vst::audioMasterProcessEvents, 0, 0, reinterpret_cast<vst::VstEvents*>(&list), 0.0f);
        outputEvents.count = 0;
    }
}

// [control] processing being switched on: events queued before it are dropped.
void Plugin::resume() {
    if (!prepared) {
        prepare(sampleRate, maxBlockSize);
        prepared = true;
    }
    // A pending resetRequested is left set, so the next block may reset once more.
    reset();
    inputEvents.count = 0;
}

}  // namespace mpc
