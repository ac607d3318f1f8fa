// Where the beats fall in time: a list of tempo segments, used to give the plug-in a
// musical position that follows the render and to place phrase notes.
#pragma once

#include <cstddef>
#include <vector>

namespace spoolcraft::tools {

struct TempoSegment {
    double startSeconds = 0.0;
    double startBeats = 0.0;  // quarter notes since the start
    double bpm = 120.0;
};

class TempoMap {
public:
    explicit TempoMap(double bpm = 120.0);

    // Changes must come in time order; a change at the time of the last one replaces it.
    void changeAt(double seconds, double bpm);

    double beatsAt(double seconds) const;
    double bpmAt(double seconds) const;
    double secondsAtBeats(double beats) const;
    const std::vector<TempoSegment>& segments() const { return segments_; }

private:
    const TempoSegment& segmentAt(double seconds) const;

    std::vector<TempoSegment> segments_;
};

}  // namespace spoolcraft::tools
