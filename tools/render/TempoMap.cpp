#include "tools/render/TempoMap.h"

#include <algorithm>

namespace spoolcraft::tools {

TempoMap::TempoMap(double bpm) { segments_.push_back({0.0, 0.0, bpm}); }

void TempoMap::changeAt(double seconds, double bpm) {
    const TempoSegment& last = segments_.back();
    if (seconds <= last.startSeconds) {
        segments_.back().bpm = bpm;
        return;
    }
    const double beats = last.startBeats + (seconds - last.startSeconds) * last.bpm / 60.0;
    segments_.push_back({seconds, beats, bpm});
}

// The last segment that starts at or before the time (the first for a time before them all, or
// NaN), found by bisection: the starts rise, and a renderer asks once a block.
const TempoSegment& TempoMap::segmentAt(double seconds) const {
    const auto after = std::partition_point(segments_.begin() + 1, segments_.end(),
                                            [seconds](const TempoSegment& s) { return s.startSeconds <= seconds; });
    return *(after - 1);
}

double TempoMap::beatsAt(double seconds) const {
    const TempoSegment& segment = segmentAt(seconds);
    return segment.startBeats + (seconds - segment.startSeconds) * segment.bpm / 60.0;
}

double TempoMap::bpmAt(double seconds) const { return segmentAt(seconds).bpm; }

double TempoMap::secondsAtBeats(double beats) const {
    const auto after = std::partition_point(segments_.begin() + 1, segments_.end(),
                                            [beats](const TempoSegment& s) { return s.startBeats <= beats; });
    const TempoSegment& segment = *(after - 1);
    return segment.startSeconds + (beats - segment.startBeats) * 60.0 / segment.bpm;
}

}  // namespace spoolcraft::tools
