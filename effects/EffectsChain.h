// Everything after the voice mix. One block: tone filters, flavour (with distortion and
// hiss), compressor, equaliser, voice-count and level gain, the look-ahead limiter and the
// output soft clip, the stereo delay, the reverb send, and a final soft clip and flush of
// tiny samples.
// The chain delays the signal by the limiter's 47 samples.
//
// Audio thread only, after prepare. Nothing allocates outside prepare.
#pragma once

#include "dsp/RandomGenerator.h"
#include "effects/ChainSettings.h"
#include "effects/Compressor.h"
#include "effects/Equaliser.h"
#include "effects/FlavourStage.h"
#include "effects/LookaheadLimiter.h"
#include "effects/OutputGain.h"
#include "effects/OutputSoftClip.h"
#include "effects/ReverbSend.h"
#include "effects/SpaceEngine.h"
#include "effects/SpaceSettings.h"
#include "effects/ToneFilters.h"

namespace spoolcraft {

class EffectsChain {
public:
    // Sizes the delay and reverb lines for the rate (the chain's only allocation) and
    // resets. A rate that is not a positive finite number counts as 44100 Hz.
    void prepare(float sampleRate, float levelDb);
    // Clears every signal state, sets the gains to their resting values (the level gain at
    // levelDb without a glide) and makes every cached filter design itself afresh.
    void reset(float levelDb);
    // Rewrites both buffers in place. activeVoiceCount: voices whose envelope is not idle.
    void process(float* left, float* right, int numFrames, const ChainSettings& settings, int activeVoiceCount,
                 dsp::RandomGenerator& random);

    float sampleRate() const { return sampleRate_; }
    bool prepared() const { return prepared_; }
    const ToneFilters& toneFilters() const { return tone_; }
    const FlavourStage& flavour() const { return flavour_; }
    const Compressor& compressor() const { return compressor_; }
    const Equaliser& equaliser() const { return equaliser_; }
    const OutputGain& outputGain() const { return outputGain_; }
    const LookaheadLimiter& limiter() const { return limiter_; }
    const ReverbSend& reverbSend() const { return reverbSend_; }
    const SpaceEngine& delayEngine() const { return delayEngine_; }
    const SpaceEngine& reverbEngine() const { return reverbEngine_; }

private:
    float sampleRate_ = 44100.0f;
    bool prepared_ = false;
    ToneFilters tone_;
    FlavourStage flavour_;
    Compressor compressor_;
    Equaliser equaliser_;
    OutputGain outputGain_;
    LookaheadLimiter limiter_;
    ReverbSend reverbSend_;
    SpaceEngine delayEngine_;
    SpaceEngine reverbEngine_;
};

// The delay instance's settings for the chain's parameters.
SpaceSettings delaySpaceSettings(const ChainSettings& settings);

}  // namespace spoolcraft
