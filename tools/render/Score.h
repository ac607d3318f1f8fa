// What the render host plays: timed short MIDI messages and the tempo they were written in.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/render/TempoMap.h"

namespace spoolcraft::tools {

struct TimedMidiEvent {
    double seconds = 0.0;
    uint8_t bytes[3] = {0, 0, 0};
    uint8_t size = 3;
};

struct Score {
    std::vector<TimedMidiEvent> events;  // in time order
    TempoMap tempo;
    double endSeconds = 0.0;  // the last event (or the end of the last track)
};

inline bool isNoteOn(const TimedMidiEvent& event) { return (event.bytes[0] & 0xF0) == 0x90 && event.bytes[2] > 0; }

}  // namespace spoolcraft::tools
