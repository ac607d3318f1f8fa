// One short MIDI message as the instrument sees it, and the fixed queues that hold them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/VstAbi.h"

namespace mpc {

struct MidiEvent {
    int32_t frame = 0;  // offset from the start of the block, never negative
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t size = 0;  // meaningful bytes, 1 to 3, derived from the status byte
};

// Enough for any real block; anything beyond is dropped rather than grown.
constexpr int kMaxEvents = 1024;

struct EventQueue {
    std::array<MidiEvent, kMaxEvents> events{};
    int32_t count = 0;
};

// The host's event list in its own format with room for every queued output event. The
// first two members mirror vst::VstEvents, so a pointer to this block can be handed over
// as one.
struct HostEventList {
    int32_t numEvents = 0;
    intptr_t reserved = 0;
    vst::VstEvent* events[kMaxEvents] = {};
};
static_assert(offsetof(HostEventList, events) == offsetof(vst::VstEvents, events));

struct OutputEventQueue : EventQueue {
    std::array<vst::VstMidiEvent, kMaxEvents> hostEvents{};
    HostEventList hostList;
};

// Meaningful bytes of a message with this status byte.
constexpr uint8_t midiMessageSize(uint8_t status) {
    if (status < 0xF0) return (status >= 0xC0 && status <= 0xDF) ? 2 : 3;
    if (status == 0xF2) return 3;
    if (status == 0xF1 || status == 0xF3) return 2;
    return 1;
}

}  // namespace mpc
