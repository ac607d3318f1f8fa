#include "tools/render/TempoMap.h"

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

const TempoSegment& TempoMap::segmentAt(double seconds) const {
    size_t found = 0;
    for (size_t i = 1; i < segments_.size() && segments_[i].startSeconds <= seconds; ++i) found = i;
    return segments_[found];
}

double TempoMap::beatsAt(double seconds) const {
    const TempoSegment& segment = segmentAt(seconds);
    return segment.startBeats + (seconds - segment.startSeconds) * segment.bpm / 60.0;
}

double TempoMap::bpmAt(double seconds) const { return segmentAt(seconds).bpm; }

double TempoMap::secondsAtBeats(double beats) const {
    size_t found = 0;
    for (size_t i = 1; i < segments_.size() && segments_[i].startBeats <= beats; ++i) found = i;
    const TempoSegment& segment = segments_[found];
    return segment.startSeconds + (beats - segment.startBeats) * 60.0 / segment.bpm;
}

}  // namespace spoolcraft::tools
