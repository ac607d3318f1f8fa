/*
 * Turns one sample position into the time record a plug-in asks for: seconds from the sample rate,
 * then beats and tempo from the tempo map. Call configure before a render, as it also rewinds the
 * position and arms the start flag again, then moveTo for each block.
 */
#include "tools/render/HostTransport.h"

#include <cmath>

namespace spoolcraft::tools {

void HostTransport::configure(double sampleRate, const TempoMap& tempo) {
    sampleRate_ = sampleRate;
    tempo_ = tempo;
    samplePosition_ = 0;
    started_ = false;
}

void HostTransport::moveTo(int64_t samplePosition) { samplePosition_ = samplePosition; }

const vst::VstTimeInfo* HostTransport::timeInfo() {
    constexpr int kBeatsPerBar = 4;
    const double seconds = static_cast<double>(samplePosition_) / sampleRate_;
    const double beats = tempo_.beatsAt(seconds);
    info_ = {};
    info_.samplePos = static_cast<double>(samplePosition_);
    info_.sampleRate = sampleRate_;
    info_.nanoSeconds = seconds * 1e9;
    info_.ppqPos = beats;
    info_.tempo = tempo_.bpmAt(seconds);
    // At beat 9.5 this gives floor(9.5 / 4) * 4 = 8.
    info_.barStartPos = std::floor(beats / kBeatsPerBar) * kBeatsPerBar;
    info_.timeSigNumerator = kBeatsPerBar;
    info_.timeSigDenominator = 4;
    info_.flags = vst::kVstTransportPlaying | vst::kVstNanosValid | vst::kVstPpqPosValid | vst::kVstTempoValid |
                  vst::kVstBarsValid | vst::kVstTimeSigValid;
    // The first answer tells the plug-in that the transport has just started.
    if (!started_) info_.flags |= vst::kVstTransportChanged;
    // Only configure resets this, so a later moveTo does not report a transport change.
    started_ = true;
    return &info_;
}

}  // namespace spoolcraft::tools
