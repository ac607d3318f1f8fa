// The one-line status a musician watches while playing: how much of each period the
// plug-in takes, the output peak, xruns and the keys held. Read from the meters by the
// main thread a few times a second and redrawn in place on a terminal.
#pragma once

#include <cstdint>
#include <string>

#include "tools/live/LiveMeters.h"

namespace spoolcraft::tools {

struct StatusReading {
    double averageShare = 0.0;  // of the periods since the last reading, 0..1 and beyond
    double worstShare = 0.0;    // the busiest single period since the last reading
    float peak = 0.0f;          // largest output magnitude since the last reading
    uint32_t xruns = 0;         // since the start
    uint32_t notesHeld = 0;
};

class StatusMeter {
public:
    explicit StatusMeter(LiveMeters& meters) : meters_(meters) {}
    // What happened since the previous call; the per-reading values start again from zero.
    StatusReading read();

private:
    LiveMeters& meters_;
    uint64_t busySeen_ = 0;
    uint64_t periodSeen_ = 0;
};

// "dsp  12.5% (worst  20.0%)  peak  -6.0 dBFS  xruns 0  notes 3"; a silent output shows
// "-inf dBFS".
std::string statusText(const StatusReading& reading);
std::string decibelsFullScale(float magnitude);

// Redraws one line on standard error when it is a terminal and showing was asked for.
class StatusLine {
public:
    explicit StatusLine(bool wanted);
    ~StatusLine();
    void show(const std::string& text);
    // Ends the line so later messages start on a fresh one.
    void finish();
    bool enabled() const { return enabled_; }

private:
    bool enabled_ = false;
    bool drawn_ = false;
};

}  // namespace spoolcraft::tools
