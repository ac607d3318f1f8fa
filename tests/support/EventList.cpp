/*
 * Packs MIDI messages into the plug-in interface's event structures and presents them as one
 * pointer list. Adding stores the event in a deque and its address in the pointer vector; a change
 * marks the list dirty, and the next events() call rebuilds the header block.
 */
#include "tests/support/EventList.h"

#include <cstddef>
#include <cstring>

namespace spoolcraft::test {

// The channel occupies the low four bits of the status byte, so channel 1 gives 0x91 and 16 wraps
// round to 0. Key and velocity pass through unchecked, which lets a test send odd values.
MidiMessage noteOn(int32_t frame, uint8_t key, uint8_t velocity, uint8_t channel) {
    return {frame, static_cast<uint8_t>(0x90 | (channel & 0x0F)), key, velocity};
}

MidiMessage noteOff(int32_t frame, uint8_t key, uint8_t channel) {
    return {frame, static_cast<uint8_t>(0x80 | (channel & 0x0F)), key, 0};
}

MidiMessage controlChange(int32_t frame, uint8_t controller, uint8_t value, uint8_t channel) {
    return {frame, static_cast<uint8_t>(0xB0 | (channel & 0x0F)), controller, value};
}

MidiMessage programChange(int32_t frame, uint8_t program, uint8_t channel) {
    return {frame, static_cast<uint8_t>(0xC0 | (channel & 0x0F)), program, 0};
}

EventList::EventList(const std::vector<MidiMessage>& messages) {
    for (const MidiMessage& message : messages) add(message);
}

void EventList::add(const MidiMessage& message) {
    vst::VstMidiEvent event{};
    event.type = vst::kVstMidiType;
    event.byteSize = sizeof(vst::VstMidiEvent);
    event.deltaFrames = message.frame;
    event.midiData[0] = static_cast<char>(message.status);
    event.midiData[1] = static_cast<char>(message.data1);
    event.midiData[2] = static_cast<char>(message.data2);
    midi_.push_back(event);
    // The pointer vector alone holds the order of the list, across MIDI, system-exclusive and null
    // entries.
    pointers_.push_back(reinterpret_cast<vst::VstEvent*>(&midi_.back()));
    dirty_ = true;
}

void EventList::addSysEx(int32_t frame) {
    vst::VstEvent event{};
    event.type = vst::kVstSysExType;
    event.byteSize = sizeof(vst::VstEvent);
    event.deltaFrames = frame;
    other_.push_back(event);
    pointers_.push_back(&other_.back());
    dirty_ = true;
}

void EventList::addNull() {
    pointers_.push_back(nullptr);
    dirty_ = true;
}

void EventList::clear() {
    midi_.clear();
    other_.clear();
    pointers_.clear();
    dirty_ = true;
}

vst::VstEvents* EventList::events() {
    if (dirty_) {
        constexpr size_t kPointersAt = offsetof(vst::VstEvents, events) / sizeof(intptr_t);
        // The block is made of pointer-sized words to give the structure its alignment. Refilling
        // it with zeros clears pointers left from a longer list and leaves two empty slots after
        // the last entry.
        header_.assign(kPointersAt + pointers_.size() + 2, 0);
        auto* list = reinterpret_cast<vst::VstEvents*>(header_.data());
        list->numEvents = static_cast<int32_t>(pointers_.size());
        // An empty vector may hand out a null data pointer, which memcpy does not accept even for
        // zero bytes.
        if (!pointers_.empty())
            std::memcpy(header_.data() + kPointersAt, pointers_.data(), pointers_.size() * sizeof(vst::VstEvent*));
        dirty_ = false;
    }
    return reinterpret_cast<vst::VstEvents*>(header_.data());
}

}  // namespace spoolcraft::test
