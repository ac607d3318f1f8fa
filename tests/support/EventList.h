// A host-side list of events in the plug-in interface's own format, built before it is
// sent so that sending it allocates nothing.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "framework/VstAbi.h"

namespace spoolcraft::test {

struct MidiMessage {
    int32_t frame = 0;  // deltaFrames; may be negative or past the block on purpose
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

MidiMessage noteOn(int32_t frame, uint8_t key, uint8_t velocity, uint8_t channel = 0);
MidiMessage noteOff(int32_t frame, uint8_t key, uint8_t channel = 0);
MidiMessage controlChange(int32_t frame, uint8_t controller, uint8_t value, uint8_t channel = 0);
MidiMessage programChange(int32_t frame, uint8_t program, uint8_t channel = 0);

class EventList {
public:
    EventList() = default;
    explicit EventList(const std::vector<MidiMessage>& messages);
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    void add(const MidiMessage& message);
    // A system-exclusive event (type kVstSysExType) with no payload.
    void addSysEx(int32_t frame);
    // A null entry in the pointer list.
    void addNull();
    void clear();
    int32_t size() const { return static_cast<int32_t>(pointers_.size()); }

    // The list as the host passes it; valid until the next change. Builds the header on
    // the first call after a change (that call allocates, later ones do not).
    vst::VstEvents* events();

private:
    std::deque<vst::VstMidiEvent> midi_;  // deque: element addresses stay put
    std::deque<vst::VstEvent> other_;
    std::vector<vst::VstEvent*> pointers_;
    std::vector<intptr_t> header_;  // VstEvents with room for every pointer
    bool dirty_ = true;
};

}  // namespace spoolcraft::test
