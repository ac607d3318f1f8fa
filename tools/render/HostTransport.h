// The musical position the render host reports to the plug-in: sample position, tempo and
// beats that follow the render and the score's tempo map, always playing, in 4/4.
#pragma once

#include <cstdint>

#include "framework/VstAbi.h"
#include "tools/render/TempoMap.h"

namespace spoolcraft::tools {

class HostTransport {
public:
    void configure(double sampleRate, const TempoMap& tempo);
    // Start of the next block, in frames since the render began.
    void moveTo(int64_t samplePosition);
    // Answer to the plug-in's time request; valid until the next call.
    const vst::VstTimeInfo* timeInfo();

private:
    vst::VstTimeInfo info_{};
    TempoMap tempo_;
    double sampleRate_ = 44100.0;
    int64_t samplePosition_ = 0;
    bool started_ = false;
};

}  // namespace spoolcraft::tools
