// MIDI from the host into the fixed input queue.
#include "framework/Plugin.h"

namespace mpc {

// [audio] immediately before the block. Events gather until the next block takes
// them; beyond the queue's capacity they are dropped.
void Plugin::queueEvents(const vst::VstEvents* list) {
    if (!list || list->numEvents < 1) return;
    const vst::VstEvent* const* entries = vst::eventEntries(list);
    for (int32_t i = 0; i < list->numEvents; ++i) {
        const vst::VstEvent* event = entries[i];
        if (!event || event->type != vst::kVstMidiType) continue;
        if (inputEvents.count >= kMaxEvents) return;
        const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(event);
        MidiEvent& queued = inputEvents.events[static_cast<size_t>(inputEvents.count++)];
        queued.frame = midi->deltaFrames < 0 ? 0 : midi->deltaFrames;
        queued.status = static_cast<uint8_t>(midi->midiData[0]);
        queued.data1 = static_cast<uint8_t>(midi->midiData[1]);
        queued.data2 = static_cast<uint8_t>(midi->midiData[2]);
        queued.size = midiMessageSize(queued.status);
    }
}

}  // namespace mpc
